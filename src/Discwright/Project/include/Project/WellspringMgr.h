// The program's side of the media source manager (Wellspring.h): the manager
// object of the open project with its project part, the editing platform's
// resource factory, the title moves and removals that the source page
// collects, and the change flags that decide whether the menus must be
// rebuilt and the project saved. One instance per open project
// (WellspringMgr).
#pragma once

#include <memory>
#include <vector>

#include "LxControls/LxBase.h"
#include "Project/MediaResource.h"
#include "Wellspring.h"
#include "com/ComPtr.h"

namespace project {

class TWellspring : public vcl::TObject {
public:
    TWellspring();
    ~TWellspring() override;
    TWellspring(const TWellspring&) = delete;
    TWellspring& operator=(const TWellspring&) = delete;

    // Creates the manager from the program folder; true when it and its
    // project part are held.
    bool Init();

    // The folder in which the sources write their thumbnails (created when
    // missing).
    bool SetTempPath(const String& folder);
    // Appends a title set to the manager's list (no OnChange).
    bool AddTitleInMediaMgr(IMediaSrc* title);
    std::unique_ptr<TPhotoResource> CreatePhotoResource(const String& path) const;

    // The three list operations take the titles collected in TitlesToMove or
    // TitlesToDelete and empty the list whatever happens.
    // Moves the titles before (insertBefore) or after the target title.
    void SetMoveTitleSet(IMediaSrc* target, bool insertBefore);
    // One place by MoveStep (-1 towards the start, 1 towards the end).
    void StepMoveTitleSet();
    void DeleteSelectTitleset();

    void Changed();
    // Fires OnCallFailed: a call of the manager or of one of its titles failed.
    void CallFailed();

    com::ComPtr<IWellspring> SourceManager;
    com::ComPtr<IProjectData> ProjectData;
    std::unique_ptr<TSourceFactory> SourceFactory;

    // After a successful change of the top-level list.
    vcl::TNotifyEvent OnChange;
    // After a manager call failed: what the list shows may no longer be what
    // the manager holds, so its owner builds it again from the manager.
    vcl::TNotifyEvent OnCallFailed;

    std::vector<com::ComPtr<IMediaSrc>> TitlesToMove;
    std::vector<com::ComPtr<IMediaSrc>> TitlesToDelete;
    int MoveStep = 1;
    int SlideshowCounter = 0;
    int TitleCounter = 0;
    bool MenusOutdated = false;
    bool ContentEdited = false;
    bool ItemsRearranged = false;
    bool UndoSnapshotTaken = false;
    bool Modified = false;

private:
    // Runs one list operation over the collected titles, then empties them.
    void ApplyToTitles(std::vector<com::ComPtr<IMediaSrc>>& titles, const char16_t* operation,
                       const std::function<HRESULT(IMediaSrc** array, INT count)>& call);
};

// The open project's manager wrapper, owned by the main window; null while
// no project is open.
extern TWellspring* WellspringMgr;

} // namespace project
