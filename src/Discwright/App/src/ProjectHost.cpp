/*
 * Owns the undo, source and ledgerly managers of the open project and keeps the project globals
 * pointing at them. Renew swaps them for fresh ones and Refill then shows their content on the
 * source page and in the menu part, so the two belong together in this order. Edits on the page
 * come in through SourcesChanged, which records an undo step; undo and redo end in AfterUndoRedo,
 * which rebuilds what changed. It also shows load progress, errors and notices for the project
 * code.
 */
#include "App/ProjectHost.h"

#include "App/MainForm.h"
#include "LxControls/LxLanguage.h"
#include "Project/LatchkitLib.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "Shell/ProcessForm.h"

namespace app {

namespace {
constexpr WORD kKeyY = 'Y', kKeyZ = 'Z';
} // namespace

TProjectHost::TProjectHost(TDVDFrmMain& window) : m_window(window)
{
    project::LatchkitLib.Load();
    MakeManagers();
    project::SetProjectFeedback(this);
}

TProjectHost::~TProjectHost()
{
    if (project::ProjectFeedback() == this) project::SetProjectFeedback(nullptr);
    FreeManagers();
}

// The one owner of the project's managers: the globals point at these.
void TProjectHost::MakeManagers()
{
    m_undo = std::make_unique<project::TUndoRedoMgr>();
    // Each global is set before the next manager is made, so a manager constructed later can
    // already find the earlier ones.
    project::UndoRedoMgr = m_undo.get();
    m_sources = std::make_unique<project::TWellspring>();
    project::WellspringMgr = m_sources.get();
    const lx::String thumbnails = shell::GetTempWorkFolder() + u"Thumbnail";
    shell::ForceFolder(thumbnails);
    m_sources->SetTempPath(thumbnails);
    m_ledgerly = std::make_unique<project::TLedgerly>();
    project::LedgerlyMgr = m_ledgerly.get();
    m_ledgerly->AddProjectData(m_ledgerly->Options().OptionData());
    m_ledgerly->AddProjectData(m_sources->ProjectData.Get());
    m_undo->OnUndo = [this] { AfterUndoRedo(true); };
    m_undo->OnRedo = [this] { AfterUndoRedo(false); };
}

void TProjectHost::FreeManagers()
{
    // The globals go to null first, so code that runs while the managers are destroyed finds no
    // half-destroyed one through them.
    project::WellspringMgr = nullptr;
    project::UndoRedoMgr = nullptr;
    project::LedgerlyMgr = nullptr;
    m_sources.reset();
    m_undo.reset();
    m_ledgerly.reset();
}

void TProjectHost::Renew()
{
    // The page lets go of the old project's rows before its managers go.
    if (m_page) {
        // Without the handler, ClearTitles cannot record an undo step or mark an edit. A null
        // handler also tells FillSourcePage to fill the page again.
        m_page->OnSourcesChanged = nullptr;
        m_page->ClearTitles();
    }
    FreeManagers();
    MakeManagers();
    if (m_menuPart) m_menuPart->ManagersMade();
}

void TProjectHost::SetMenuPart(IMenuPart* part)
{
    m_menuPart = part;
    if (m_menuPart) m_menuPart->ManagersMade();
}

void TProjectHost::Refill(bool loaded)
{
    // A page whose window is not made yet is skipped here; FillSourcePage has to be called for it
    // later.
    if (m_page && m_page->HandleAllocated()) FillSourcePage();
    if (m_menuPart) m_menuPart->ProjectFilled(loaded);
}

vcl::TCustomForm* TProjectHost::CreateSourcePage(vcl::TCustomForm* owner)
{
    m_page = new project::TFrmMediaSrc(owner);
    return m_page;
}

void TProjectHost::FillSourcePage()
{
    // Once the page sits in the window: its list makes its window on the first fill.
    if (!m_page || m_page->OnSourcesChanged) return;
    m_page->RebuildFromWellspring();
    // A project without sources starts with one empty title.
    if (m_page->TitleCount() == 0) m_page->AddTitle();
    // The state the person starts from.
    m_undo->Push(m_sources->ProjectData.Get(), false);
    // Hooked up last, so that the rebuild and the first empty title are not taken for edits; from
    // here on it also marks the page as filled.
    m_page->OnSourcesChanged = [this](vcl::TObject*) { SourcesChanged(); };
}

bool TProjectHost::HasTitleWithSource() const
{
    return m_page && m_page->HasTitleWithSource();
}

void TProjectHost::SourcesChanged()
{
    // A step already recorded for this change is not pushed twice; the flag is then reset for the
    // next change.
    if (!m_sources->UndoSnapshotTaken) m_undo->Push(m_sources->ProjectData.Get(), true);
    m_sources->UndoSnapshotTaken = false;
    m_sources->MenusOutdated = true;
    m_sources->Modified = true;
    if (m_menuPart) m_menuPart->SourcesChanged();
    m_window.ProjectPartChanged();
}

void TProjectHost::AfterUndoRedo(bool undo)
{
    const int mask = m_ledgerly->Document().GetChangePart();
    if ((mask & project::CHANGED_SOURCES) && m_page) {
        m_page->RebuildInProgress = !undo;
        m_page->RebuildFromWellspring();
        m_page->RebuildInProgress = false;
        m_sources->MenusOutdated = true;
    }
    m_sources->UndoSnapshotTaken = false;
    if (m_menuPart) m_menuPart->PartsRestored(mask);
    m_window.ProjectPartChanged();
    if (OnAfterUndoRedo) OnAfterUndoRedo();
}

bool TProjectHost::HandleUndoKeys(WORD key, vcl::TShiftState shift)
{
    // m_undoBusy turns away a second key that arrives while an undo is still rebuilding the pages.
    if (!(shift & (1u << vcl::ssCtrl)) || (key != kKeyZ && key != kKeyY) || m_undoBusy) return false;
    if (m_page && (m_page->MediaSrcList->IsEditing() || m_page->MediaSrcList->IsDragging())) return false;
    if (m_menuPart && m_menuPart->EditingText()) return false;
    m_undoBusy = true;
    if (key == kKeyZ)
        m_undo->Undo();
    else
        m_undo->Redo();
    m_undoBusy = false;
    return true;
}

void TProjectHost::RunProjectLoad(const lx::String& path, const std::function<void()>& load)
{
    // The load reports what it lost itself.
    shell::ShowLoadProjectProgress(path, [&load](const lx::String&, std::vector<lx::String>&) {
        load();
        return true;
    });
}

void TProjectHost::ShowErrorList(const lx::String& key, const std::vector<lx::String>& items)
{
    shell::ShowErrorList(&m_window, items, key);
}

void TProjectHost::ShowNotice(const lx::String& key, const lx::String& detail)
{
    const lx::String text = lx::Translate(key) + (detail.empty() ? lx::String() : u"\n" + detail);
    shell::ShowMsgBoxFor(&m_window, lx::TranslateDef(u"INF_INFO", u"Information"), text, shell::mkError, 1, 3);
}

} // namespace app
