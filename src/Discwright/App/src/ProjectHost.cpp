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

TProjectHost::TProjectHost(TDVDFrmMain& window) : window_(window)
{
    project::LatchkitLib.Load();
    MakeManagers();
    project::SetProjectFeedback(this);
}

TProjectHost::~TProjectHost()
{
    if (project::ProjectFeedback() == this)
        project::SetProjectFeedback(nullptr);
    FreeManagers();
}

// The one owner of the project's managers: the globals point at these.
void TProjectHost::MakeManagers()
{
    undo_ = std::make_unique<project::TUndoRedoMgr>();
    project::UndoRedoMgr = undo_.get();
    sources_ = std::make_unique<project::TWellspring>();
    project::WellspringMgr = sources_.get();
    const lx::String thumbnails = shell::GetTempWorkFolder() + u"Thumbnail";
    shell::ForceFolder(thumbnails);
    sources_->SetTempPath(thumbnails);
    ledgerly_ = std::make_unique<project::TLedgerly>();
    project::LedgerlyMgr = ledgerly_.get();
    ledgerly_->AddProjectData(ledgerly_->Options().OptionData());
    ledgerly_->AddProjectData(sources_->ProjectData.Get());
    undo_->OnUndo = [this] { AfterUndoRedo(true); };
    undo_->OnRedo = [this] { AfterUndoRedo(false); };
}

void TProjectHost::FreeManagers()
{
    project::WellspringMgr = nullptr;
    project::UndoRedoMgr = nullptr;
    project::LedgerlyMgr = nullptr;
    sources_.reset();
    undo_.reset();
    ledgerly_.reset();
}

void TProjectHost::Renew()
{
    // The page lets go of the old project's rows before its managers go.
    if (page_) {
        page_->OnSourcesChanged = nullptr;
        page_->ClearTitles();
    }
    FreeManagers();
    MakeManagers();
    if (menuPart_)
        menuPart_->ManagersMade();
}

void TProjectHost::SetMenuPart(IMenuPart* part)
{
    menuPart_ = part;
    if (menuPart_)
        menuPart_->ManagersMade();
}

void TProjectHost::ProjectLoaded()
{
    Refill();
    if (menuPart_)
        menuPart_->ProjectFilled(true);
}

void TProjectHost::Refill()
{
    if (page_ && page_->HandleAllocated())
        FillSourcePage();
    if (menuPart_)
        menuPart_->ProjectFilled(false);
}

vcl::TCustomForm* TProjectHost::CreateSourcePage(vcl::TCustomForm* owner)
{
    page_ = new project::TFrmMediaSrc(owner);
    return page_;
}

void TProjectHost::FillSourcePage()
{
    // Once the page sits in the window: its list makes its window on the first fill.
    if (!page_ || page_->OnSourcesChanged)
        return;
    page_->RebuildFromWellspring();
    // A project without sources starts with one empty title.
    if (page_->TitleCount() == 0)
        page_->AddTitle();
    // The state the person starts from.
    undo_->Push(sources_->ProjectData.Get(), false);
    page_->OnSourcesChanged = [this](vcl::TObject*) { SourcesChanged(); };
}

bool TProjectHost::HasTitleWithSource() const
{
    return page_ && page_->HasTitleWithSource();
}

void TProjectHost::SourcesChanged()
{
    if (!sources_->UndoSnapshotTaken)
        undo_->Push(sources_->ProjectData.Get(), true);
    sources_->UndoSnapshotTaken = false;
    sources_->MenusOutdated = true;
    sources_->Modified = true;
    if (menuPart_)
        menuPart_->SourcesChanged();
    window_.ProjectPartChanged();
}

void TProjectHost::AfterUndoRedo(bool undo)
{
    const int mask = ledgerly_->Document().GetChangePart();
    if ((mask & project::CHANGED_SOURCES) && page_) {
        page_->RebuildInProgress = !undo;
        page_->RebuildFromWellspring();
        page_->RebuildInProgress = false;
        sources_->MenusOutdated = true;
    }
    sources_->UndoSnapshotTaken = false;
    if (menuPart_)
        menuPart_->PartsRestored(mask);
    window_.ProjectPartChanged();
    if (OnAfterUndoRedo)
        OnAfterUndoRedo();
}

bool TProjectHost::HandleUndoKeys(WORD key, vcl::TShiftState shift)
{
    if (!(shift & (1u << vcl::ssCtrl)) || (key != kKeyZ && key != kKeyY) || undoBusy_)
        return false;
    if (page_ && (page_->MediaSrcList->IsEditing() || page_->MediaSrcList->IsDragging()))
        return false;
    if (menuPart_ && menuPart_->EditingText())
        return false;
    undoBusy_ = true;
    if (key == kKeyZ)
        undo_->Undo();
    else
        undo_->Redo();
    undoBusy_ = false;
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
    shell::ShowErrorList(&window_, items, key);
}

void TProjectHost::ShowNotice(const lx::String& key, const lx::String& detail)
{
    const lx::String text = lx::Translate(key) + (detail.empty() ? lx::String() : u"\n" + detail);
    shell::ShowMsgBoxFor(&window_, lx::TranslateDef(u"INF_INFO", u"Information"), text, 2, 1, 3);
}

} // namespace app
