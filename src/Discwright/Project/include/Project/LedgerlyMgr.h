// The program's side of the project manager (Ledgerly.h): the project
// document with its file, auto-save, undo and redo across the parts and its
// error list (TLedgerlyObj), the disc options (TProjectOption), and the step
// counters of undo and redo (TUndoRedoMgr). One of each exists while a
// project is open: LedgerlyMgr and UndoRedoMgr, owned by the main window.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Ledgerly.h"
#include "LxControls/LxBase.h"
#include "com/ComPtr.h"

namespace project {

using lx::String;

// Bits of the change mask asked after an undo or a redo.
inline constexpr int CHANGED_SOURCES = 1;
inline constexpr int CHANGED_OPTIONS = 2;
inline constexpr int CHANGED_MENU = 4;

// The file name of the crash-recovery backup: a project loaded from it has
// no name of its own.
inline constexpr char16_t kBackupProjectName[] = u"ProjectBak.vdw";

class TLedgerlyObj : public vcl::TObject {
public:
    TLedgerlyObj();
    bool Init();

    bool AddProjectData(IProjectData* part);
    bool UndoOperation(int step);
    bool RedoOperation(int step);
    // A failed save is reported and changes nothing: the project keeps its
    // name, its path and its saved step.
    bool SaveProject(const String& path);
    bool SetAutoSave(const String& path, int seconds);
    bool EnableAutoSave(bool on);
    // Loads the file; after a successful load the paths of the source files
    // that were missing, then of those that could not be read (and were left
    // out), are appended to `lostFiles`, and the menu items that could not
    // be read as saved (left out, or brought into range) to `unreadMenuItems`;
    // both are cleared from the manager's error list. Runs on a worker thread.
    bool LoadProject(const String& path, std::vector<String>& lostFiles, std::vector<String>& unreadMenuItems);
    // Which parts the last undo or redo changed (CHANGED_* bits). A part
    // that cannot be asked counts as changed, so that its view is refreshed.
    int GetChangePart();

    com::ComPtr<IProjectDoc> ProjectDoc;
    com::ComPtr<ILedgerly> Ledgerly;
    com::ComPtr<IErrorHandler> ErrorHandler;

    bool ProjectNamed = false;
    String ProjectPath;
    String AutoSavePath;
    bool MenuStepActive = false;
    bool SourcesChanged = false;
    bool LoadResult = false;

private:
    bool ChangedPart(_tagProjectDataType type, const char16_t* what);
    void CollectLostFiles(std::vector<String>& lostFiles);
    void CollectErrors(LONG code, std::vector<String>& paths);
};

class TProjectOption : public vcl::TObject {
public:
    TProjectOption();
    bool Init();

    bool QueryAspect(int& value) const;
    bool QueryQuality(int& value) const;
    bool QueryVideoStandard(int& value) const;
    bool QueryPlayMode(int& value) const;
    // The value, 0 when it cannot be read.
    int GetAspect() const;
    int GetQuality() const;
    int GetVideoStandard() const;
    int GetPlayMode() const;
    String GetVolumeLabel() const;
    bool GetDiscType(int& value) const;

    bool TrySetAspect(int value);
    bool TrySetQuality(int value);
    void SetAspect(int value) { TrySetAspect(value); }
    void SetQuality(int value) { TrySetQuality(value); }
    bool SetVolumeLabel(const String& label);
    // OnChange fires whatever the result: the disc type box shows what it
    // holds either way.
    bool SetDiscType(int value);

    IProjectData* OptionData() const { return m_data.Get(); }

    com::ComPtr<IProjectOption> Option;
    // After a setter succeeded (for the disc type: after every setter call).
    vcl::TNotifyEvent OnChange;

private:
    bool Query(HRESULT (IProjectOption::*getter)(INT*), const char16_t* what, int& value) const;
    bool Set(HRESULT (IProjectOption::*setter)(INT), const char16_t* what, int value);
    void FireChange();

    com::ComPtr<IProjectData> m_data;
};

class TLedgerly : public vcl::TObject {
public:
    TLedgerly();
    ~TLedgerly() override;
    TLedgerly(const TLedgerly&) = delete;
    TLedgerly& operator=(const TLedgerly&) = delete;

    void AddProjectData(IProjectData* part);
    // Loads through the progress form (ProjectFeedback), shows the files that
    // were missing under "INF_LostSource" and answers the load's result.
    bool LoadProject(const String& path);

    TLedgerlyObj& Document() { return *m_document; }
    TProjectOption& Options() { return *m_options; }

    // Called on the GUI thread when a load ends, with its result.
    std::function<void(bool)> OnLoaded;

private:
    std::unique_ptr<TProjectOption> m_options;
    std::unique_ptr<TLedgerlyObj> m_document;
};

class TUndoRedoMgr : public vcl::TObject {
public:
    TUndoRedoMgr();
    ~TUndoRedoMgr() override;

    // Records the state of a part as a step: a new step with `advance`, the
    // current one again without it (the second part of a two-part edit).
    void Push(IProjectData* part, bool advance);
    void Undo();
    void Redo();
    bool IsModified() const { return Current != Saved; }
    void SetSaved() { Saved = Current; }
    void ResetOperation(IProjectData* part);
    // [Option] UndoLimit of the settings, at least 1 (default 30).
    static int UndoLimit();

    int Current = 0;
    int Top = 0;
    int Bottom = 0;
    int Saved = 0;
    std::function<void()> OnUndo;
    std::function<void()> OnRedo;
};

// The open project's objects, owned by the main window; null while none is open.
extern TLedgerly* LedgerlyMgr;
extern TUndoRedoMgr* UndoRedoMgr;

} // namespace project
