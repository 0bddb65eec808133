#include "MenuDesigner/MenuMgr.h"

#include <exception>

#include "Latchkit.h"
#include "Shell/CommonFun.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace menudesign {

namespace {

// Sets a flag for a scope and puts the old value back.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = old_; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

} // namespace

TMenuMgr::TMenuMgr(vcl::TCustomTreeView* tree, const TMenuEditorFactory& makeEditor) : tree_(tree)
{
    if (LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuMgr, IID_IMenuMgr, model_.OutVoid()) < 0) model_.Reset();
    if (model_) model_->QueryInterface(IID_IProjectData, projectData_.OutVoid());
    editor_ = makeEditor(model_.Get());
    editor_->OnChange = [this](TDiagramItem* sender, int kind) { EditorChanged(sender, kind); };
    editor_->OnSelect = [this](TDiagramItem* item) { return ItemSelected(item); };
    editor_->OnItemActivate = [this](TDiagramItem* item) { ItemActivated(item); };
    oldMouseDown_ = tree_->OnMouseDown;
    tree_->OnMouseDown = [this](vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
        TreeMouseDown(sender, button, shift, x, y);
    };
    tree_->OnKeyUp = [this](vcl::TObject* sender, WORD& key, vcl::TShiftState shift) { TreeKeyUp(sender, key, shift); };
    tree_->OnEditing = [this](vcl::TObject*, vcl::TTreeNode* node, bool& allow) { TreeEditing(node, allow); };
    tree_->OnEdited = [this](vcl::TObject*, vcl::TTreeNode* node, vcl::String& text) { TreeEdited(node, text); };
    structMgr_ = std::make_unique<TMenuStructMgr>(tree_, model_.Get(), nullptr);
    timer_ = std::make_unique<vcl::TTimer>(nullptr);
    timer_->SetOnTimer([this](vcl::TObject*) { TimerTick(); });
}

TMenuMgr::~TMenuMgr()
{
    timer_.reset();
    structMgr_.reset();
    tree_->OnMouseDown = nullptr;
    tree_->OnKeyUp = nullptr;
    tree_->OnEditing = nullptr;
    tree_->OnEdited = nullptr;
    sources_.Reset();
    projectData_.Reset();
    editor_.reset();
    model_.Reset();
}

// ---------------------------------------------------------------- binding

int TMenuMgr::AttachMediaSources(IWellspring* sources)
{
    if (!sources || !model_ || model_->SetSourceManager(sources) < 0) return 1;
    sources_ = com::ComPtr<IWellspring>(sources);
    return 0;
}

bool TMenuMgr::ApplyTemplate(IMenuTemplate* menuTemplate)
{
    return menuTemplate && model_ && model_->ApplyTemplate(menuTemplate) >= 0;
}

int TMenuMgr::CreateFromTemplate(IMenuTemplate* menuTemplate, int aspect, int mode)
{
    aspect_ = aspect;
    if (!menuTemplate || !model_) return 1;
    if (mode == 1 && model_->CreatePages(menuTemplate, aspect, 0, 0) >= 0) {
        TFlagScope updating(updating_);
        RefreshMainPageMark();
        RebuildTree();
        NormalizeIndexes();
        ShowCurrentPage();
    }
    return 0;
}

std::u16string TMenuMgr::GetTemplateID() const
{
    base::Bstr id;
    if (!model_ || model_->GetTemplateID(id.Out()) < 0) return {};
    return id.Str();
}

void TMenuMgr::SetTemplateFile(const std::u16string& path) { editor_->SetEmptyPageFile(path); }

int TMenuMgr::UpdateMenus(bool noMenu)
{
    int result = 1;
    {
        TFlagScope updating(updating_);
        if (model_ && sources_) {
            structMgr_->SetNoMenu(noMenu);
            const int count = SourceCount();
            if (model_->UpdatePages() >= 0 && count > 0) {
                RefreshMainPageMark();
                RebuildTree();
                NormalizeIndexes();
                ShowCurrentPage();
                if (noMenu && OnSelect) OnSelect(nullptr);
                result = 0;
            } else {
                editor_->ClearPage();
                if (OnSelect) OnSelect(nullptr);
            }
        }
    }
    RestartTimer(800);
    return result;
}

int TMenuMgr::Reload()
{
    TFlagScope updating(updating_);
    RefreshMainPageMark();
    RebuildTree();
    NormalizeIndexes();
    ShowCurrentPage();
    return 0;
}

void TMenuMgr::RebuildStructure(bool flag)
{
    if (!editor_ || !flag) return;
    editor_->ClearPage();
    RebuildStructureTree();
}

void TMenuMgr::ClearPageIfNoTitles()
{
    if (SourceCount() < 1) editor_->ClearPage();
}

void TMenuMgr::RefreshMainPageMark()
{
    INT exists = 0;
    com::ComPtr<IMenuPage> page;
    mainPageMark_ = model_ && model_->GetMainPage(&exists, page.Out()) >= 0 && page && exists == 1;
}

void TMenuMgr::RebuildTree()
{
    structMgr_->SetSources(sources_.Get());
    structMgr_->Rebuild();
    currentPageNode_ = nullptr;   // the old nodes are gone
}

void TMenuMgr::RebuildStructureTree()
{
    TFlagScope updating(updating_);
    RefreshMainPageMark();
    RebuildTree();
    NormalizeIndexes();
}

// ---------------------------------------------------------------- position

int TMenuMgr::SourceCount() const
{
    INT count = 0;
    if (!sources_ || sources_->GetMediaSrcCount(&count) < 0) return 0;
    return count;
}

com::ComPtr<IMediaSrc> TMenuMgr::Source(int index) const
{
    com::ComPtr<IMediaSrc> source;
    if (sources_ && index >= 0 && sources_->GetMediaSrc(index, source.Out()) < 0) source.Reset();
    return source;
}

void TMenuMgr::NormalizeIndexes()
{
    if (titleIndex_ == -1) {
        if (mainPageMark_) {
            chapterIndex_ = -1;
            return;
        }
        titleIndex_ = 0;
        chapterIndex_ = -1;
    }
    INT count = 0;
    if (!sources_ || sources_->GetMediaSrcCount(&count) < 0 || count <= 0) {
        titleIndex_ = chapterIndex_ = -1;
        return;
    }
    if (titleIndex_ > count - 1) {
        titleIndex_ = count - 1;
        chapterIndex_ = -1;
        return;
    }
    INT chapters = 0;
    auto source = Source(titleIndex_);
    if (!source || source->GetChapterCount(&chapters) < 0 || chapters <= 0 || chapterIndex_ > chapters - 1)
        chapterIndex_ = -1;
}

void TMenuMgr::SetTitleIndex(int index)
{
    titleIndex_ = index;
    NormalizeIndexes();
}

void TMenuMgr::ShowCurrentPage()
{
    if (!model_) return;
    TFlagScope updating(updating_);
    if (titleIndex_ == -1) {
        if (!mainPageMark_) {
            editor_->ClearPage();
            return;
        }
        ShowMainPage();
        currentPageNode_ = tree_->Items()->GetFirstNode();
        if (currentPageNode_) tree_->SetSelected(currentPageNode_);
    } else if (chapterIndex_ == -1) {
        ShowTitlePage();
    } else {
        ShowChapterPage();
    }
}

void TMenuMgr::ShowFoundPage(int kind, const char16_t* failure,
                             const std::function<HRESULT(IMenuPage**, INT*)>& find)
{
    try {
        com::ComPtr<IMenuPage> page;
        INT frameIndex = -1;
        if (find(page.Out(), &frameIndex) < 0 || !page || model_->PreparePage(page.Get()) < 0) return;
        editor_->ShowPage(SourceCount(), kind, page.Get(), frameIndex);
    } catch (const std::exception&) {
        shell::LogText(failure);
    }
}

void TMenuMgr::ShowMainPage()
{
    ShowFoundPage(MENU_PAGE_MAIN, u"ShowMainPage -> except", [this](IMenuPage** page, INT* frameIndex) {
        INT exists = 0;
        *frameIndex = -1;
        const HRESULT hr = model_->GetMainPage(&exists, page);
        return hr >= 0 && exists != 1 ? E_FAIL : hr;
    });
}

void TMenuMgr::ShowTitlePage()
{
    ShowFoundPage(MENU_PAGE_TITLE, u"ShowTitlePage -> except", [this](IMenuPage** page, INT* frameIndex) {
        return model_->FindTitlePage(titleIndex_, page, frameIndex);
    });
}

void TMenuMgr::ShowChapterPage()
{
    ShowFoundPage(MENU_PAGE_CHAPTER, u"ShowChapterPage -> except", [this](IMenuPage** page, INT* frameIndex) {
        return model_->FindChapterPage(titleIndex_, chapterIndex_, page, frameIndex);
    });
}

// ---------------------------------------------------------------- navigation

void TMenuMgr::EnterMainPage()
{
    titleIndex_ = chapterIndex_ = -1;
    {
        TFlagScope updating(updating_);
        ShowMainPage();
    }
    SelectCurrentNode();
}

void TMenuMgr::EnterTitlePage()
{
    chapterIndex_ = -1;
    if (titleIndex_ == -1) titleIndex_ = 0;
    SelectCurrentNode();
    TFlagScope updating(updating_);
    ShowTitlePage();
}

void TMenuMgr::EnterChapterPage()
{
    chapterIndex_ = 0;
    SelectCurrentNode();
    TFlagScope updating(updating_);
    ShowChapterPage();
}

void TMenuMgr::EnterTreePage(int step)
{
    const auto& pages = structMgr_->PageNodes();
    const auto at = std::find(pages.begin(), pages.end(), currentPageNode_);
    if (at == pages.end()) return;
    const auto index = (at - pages.begin()) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(pages.size())) return;
    SelectTreeNode(pages[static_cast<size_t>(index)]);
    SelectCurrentNode();
}

void TMenuMgr::StepTitle(int step)
{
    titleIndex_ += step;
    SelectCurrentNode();
    ShowCurrentPage();
}

void TMenuMgr::SelectTreeNode(vcl::TTreeNode* node)
{
    const TtitleInfo* info = InfoOf(node);
    if (!info) return;
    if (!info->PageNode || info->MainPageNode) {
        titleIndex_ = info->Title;
        chapterIndex_ = info->Chapter;
        mainPageMark_ = info->MainPageNode;
        ShowCurrentPage();
        // An entry's page is the page shown now.
        if (!info->PageNode && InfoOf(node->Parent()) && InfoOf(node->Parent())->PageNode)
            currentPageNode_ = node->Parent();
        return;
    }
    if (node->Count() > 0) {
        const TtitleInfo* first = InfoOf(node->GetFirstChild());
        if (!first) return;
        titleIndex_ = first->Title;
        chapterIndex_ = first->Chapter;
    }
    currentPageNode_ = node;
    ShowCurrentPage();
}

void TMenuMgr::SelectCurrentNode()
{
    tree_->SetSelected(nullptr);
    vcl::TTreeNodes* nodes = tree_->Items();
    for (int i = 0; i < nodes->Count(); ++i) {
        vcl::TTreeNode* node = nodes->Item(i);
        const TtitleInfo* info = InfoOf(node);
        if (!info || info->Title != titleIndex_ || info->Chapter != chapterIndex_) continue;
        tree_->SetSelected(node);
        if (info->PageNode) {
            currentPageNode_ = node;
        } else if (InfoOf(node->Parent()) && InfoOf(node->Parent())->PageNode) {
            currentPageNode_ = node->Parent();
        }
        return;
    }
}

// ---------------------------------------------------------------- queries

bool TMenuMgr::CanEnterTitlePage() const
{
    return SourceCount() > 0 && !(titleIndex_ != -1 && chapterIndex_ == -1);
}

bool TMenuMgr::CanEnterChapterPage() const
{
    if (titleIndex_ == -1 || chapterIndex_ != -1 || titleIndex_ >= SourceCount()) return false;
    INT chapters = 0;
    auto source = Source(titleIndex_);
    return source && source->GetChapterCount(&chapters) >= 0 && chapters > 0;
}

bool TMenuMgr::HasModelPage(HRESULT (IMenuMgr::*get)(IMenuPage*, IMenuPage**)) const
{
    if (!model_ || titleIndex_ == -1) return false;
    com::ComPtr<IMenuPage> shown, other;
    INT frameIndex = -1;
    const HRESULT found = chapterIndex_ == -1 ? model_->FindTitlePage(titleIndex_, shown.Out(), &frameIndex)
                                              : model_->FindChapterPage(titleIndex_, chapterIndex_, shown.Out(), &frameIndex);
    return found >= 0 && shown && (model_.Get()->*get)(shown.Get(), other.Out()) >= 0 && other;
}

bool TMenuMgr::HasNextTreePage() const
{
    const auto& pages = structMgr_->PageNodes();
    const auto at = std::find(pages.begin(), pages.end(), currentPageNode_);
    return at != pages.end() && at + 1 != pages.end();
}

bool TMenuMgr::HasPrevTreePage() const
{
    const auto& pages = structMgr_->PageNodes();
    const auto at = std::find(pages.begin(), pages.end(), currentPageNode_);
    return at != pages.end() && at != pages.begin();
}

int TMenuMgr::GetTitleCount() const { return SourceCount(); }

bool TMenuMgr::HasNextTitle() const
{
    const int title = GetCurrentTitleIndex();
    return title >= 0 && title < GetTitleCount() - 1;
}

bool TMenuMgr::HasPrevTitle() const
{
    const int title = GetCurrentTitleIndex();
    return title > 0 && title < GetTitleCount();
}

// ---------------------------------------------------------------- tree events

void TMenuMgr::RestartTimer(UINT ms)
{
    timer_->SetEnabled(false);
    timer_->SetInterval(ms);
    timer_->SetEnabled(true);
}

void TMenuMgr::TreeMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y)
{
    editor_->HideFloatingTools();
    if (oldMouseDown_) oldMouseDown_(sender, button, shift, x, y);
    vcl::TTreeNode* node = tree_->GetNodeAt(x, y);
    const vcl::THitTests hit = tree_->GetHitTestInfoAt(x, y);
    if (!node || (hit & ((1u << vcl::htOnButton) | (1u << vcl::htOnIndent)))) return;
    ActivateNode(node);
}

void TMenuMgr::TreeKeyUp(vcl::TObject*, WORD& key, vcl::TShiftState)
{
    if (key < VK_LEFT || key > VK_DOWN || !tree_->Selected()) return;
    editor_->HideFloatingTools();
    ActivateNode(tree_->Selected());
}

// Picking a node in the tree: an entry of the shown page focuses its frame,
// any other node shows its page.
void TMenuMgr::ActivateNode(vcl::TTreeNode* node)
{
    if (currentPageNode_ && (node == currentPageNode_ || node->Parent() == currentPageNode_)) {
        if (const TtitleInfo* info = InfoOf(node)) editor_->FocusFrameOf(info->Title, info->Chapter);
    } else {
        SelectTreeNode(node);
    }
    editor_->HideFloatingTools();
    RestartTimer(800);
}

void TMenuMgr::TreeEditing(vcl::TTreeNode* node, bool& allowEdit)
{
    allowEdit = !(mainPageMark_ && node == tree_->Items()->GetFirstNode());
    renameIdle_ = !allowEdit;
    if (allowEdit && tree_->EditHandle()) SendMessageW(tree_->EditHandle(), EM_LIMITTEXT, 50, 0);
}

void TMenuMgr::TreeEdited(vcl::TTreeNode* node, std::u16string& text)
{
    if (titleIndex_ == -1 || base::Trim(text).empty()) {
        text = node->Text();
        renameIdle_ = true;
        return;
    }
    if (!editor_->SetLabelCaption(titleIndex_, chapterIndex_, text)) {
        if (auto source = Source(titleIndex_)) {
            if (chapterIndex_ == -1) {
                source->SetAlias(base::Bstr(text).Get());
            } else {
                source->SetChapterLabel(chapterIndex_, base::Bstr(text).Get());
            }
        }
    }
    if (!renameIdle_) {
        if (chapterIndex_ == -1) {
            if (OnTitleRename) OnTitleRename(titleIndex_, text);
        } else if (OnChapterRename) {
            OnChapterRename(nullptr);
        }
    }
    renameIdle_ = true;
}

void TMenuMgr::TimerTick()
{
    timer_->SetEnabled(false);
    editor_->HideFloatingTools();
}

// ---------------------------------------------------------------- editor callbacks

void TMenuMgr::EditorChanged(TDiagramItem* sender, int kind)
{
    const TMenuItemInfo info = sender ? editor_->InfoOf(sender) : TMenuItemInfo();
    if (kind == mcLabelText && info.kind == TMenuItemInfo::label && info.Title >= 0 && !info.ShowsPlaceholder) {
        if (tree_->Selected()) tree_->Selected()->SetText(info.Caption);
        if (!renameIdle_) return;
        if (info.Chapter == -1) {
            if (OnTitleRename) OnTitleRename(info.Title, info.Caption);
        } else if (OnChapterRename) {
            OnChapterRename(nullptr);
        }
        return;
    }
    if (kind == mcChapters) {
        if (OnChaptersChange) OnChaptersChange(nullptr);
        return;
    }
    if (updating_) return;
    if (OnChange) OnChange(nullptr);
    if (info.kind == TMenuItemInfo::frame && kind == mcContent && OnFrameContentChange)
        OnFrameContentChange(nullptr);
}

bool TMenuMgr::ItemSelected(TDiagramItem* item)
{
    const TMenuItemInfo info = item ? editor_->InfoOf(item) : TMenuItemInfo();
    if (info.kind != TMenuItemInfo::other && info.Title >= 0) {
        titleIndex_ = info.Title;
        chapterIndex_ = info.Chapter;
        SelectCurrentNode();
    }
    return OnSelect ? OnSelect(item) : false;
}

void TMenuMgr::ItemActivated(TDiagramItem* item)
{
    int title = -1, chapter = -1;
    if (editor_->FocusedTarget(title, chapter)) {
        // Another page is shown now: the item is gone with the old one.
        FollowFocusedTarget();
        return;
    }
    // The label itself starts its edit: a click made up at the pointer
    // would land on whatever lies there by the time it arrives.
    if (item && editor_->InfoOf(item).kind == TMenuItemInfo::label) editor_->BeginLabelEdit(item);
}

void TMenuMgr::FollowFocusedTarget()
{
    if (!editor_->FocusedTarget(titleIndex_, chapterIndex_)) return;
    SelectCurrentNode();
    if (titleIndex_ == -1) RefreshMainPageMark();
    ShowCurrentPage();
}

} // namespace menudesign
