// The open project as the main window holds it: the project manager, the
// media source manager and the undo steps (project::LedgerlyMgr,
// WellspringMgr, UndoRedoMgr point at them while it lives), the source page
// of step 0 and what the project's parts ask of the windows.
#pragma once

#include <functional>
#include <memory>

#include "Project/LedgerlyMgr.h"
#include "Project/MediaSrcPage.h"
#include "Project/ProjectFeedback.h"
#include "Project/WellspringMgr.h"
#include "vcl/Forms.h"

namespace app {

class TDVDFrmMain;

// The menu step's side of the project: the page that owns the menu manager
// implements it and registers with the host.
class IMenuPart {
public:
    virtual ~IMenuPart() = default;
    // Fresh managers were made: the menu joins them (before a load fills them).
    virtual void ManagersMade() = 0;
    // The sources are shown again after a project was made or opened.
    virtual void ProjectFilled(bool loaded) = 0;
    // An undo or a redo changed these parts (project::CHANGED_* bits).
    virtual void PartsRestored(int mask) = 0;
    // The person changed the sources.
    virtual void SourcesChanged() = 0;
    // A text is being edited in place: the undo keys belong to it.
    virtual bool EditingText() const = 0;
};

class TProjectHost : public project::IProjectFeedback {
public:
    explicit TProjectHost(TDVDFrmMain& window);
    ~TProjectHost();
    TProjectHost(const TProjectHost&) = delete;
    TProjectHost& operator=(const TProjectHost&) = delete;

    // The managers of a new project, in place of the open one's; the page is
    // emptied and filled again when it next shows, or by Refill.
    void Renew();
    // After a project was made or opened: the page shows its sources (and
    // the menu follows a loaded project's file).
    void Refill(bool loaded = false);
    void SetMenuPart(IMenuPart* part);
    IMenuPart* MenuPart() const { return m_menuPart; }
    // An undo or a redo is running.
    bool UndoBusy() const { return m_undoBusy; }
    // Runs after the host has followed an undo or a redo.
    std::function<void()> OnAfterUndoRedo;

    // The page of step 0, made on the first visit (the step's factory).
    vcl::TCustomForm* CreateSourcePage(vcl::TCustomForm* owner);
    // Before the page shows: the first time, the list from the manager.
    void FillSourcePage();
    project::TFrmMediaSrc* SourcePage() const { return m_page; }
    bool HasTitleWithSource() const;

    // The person changed the sources: a new undo step (unless the change
    // recorded its own), and the steps follow.
    void SourcesChanged();
    // After an undo or a redo: the parts that changed are shown again.
    void AfterUndoRedo(bool undo);
    // Ctrl+Z and Ctrl+Y of the window; true when the key was one of them.
    bool HandleUndoKeys(WORD key, vcl::TShiftState shift);

    project::TLedgerly& Ledgerly() { return *m_ledgerly; }
    project::TWellspring& Sources() { return *m_sources; }
    project::TUndoRedoMgr& Undo() { return *m_undo; }

    // project::IProjectFeedback
    void RunProjectLoad(const lx::String& path, const std::function<void()>& load) override;
    void ShowErrorList(const lx::String& key, const std::vector<lx::String>& items) override;
    void ShowNotice(const lx::String& key, const lx::String& detail) override;

private:
    void MakeManagers();
    void FreeManagers();

    TDVDFrmMain& m_window;
    std::unique_ptr<project::TUndoRedoMgr> m_undo;
    std::unique_ptr<project::TWellspring> m_sources;
    std::unique_ptr<project::TLedgerly> m_ledgerly;
    project::TFrmMediaSrc* m_page = nullptr;
    bool m_undoBusy = false;
    IMenuPart* m_menuPart = nullptr;
};

} // namespace app
