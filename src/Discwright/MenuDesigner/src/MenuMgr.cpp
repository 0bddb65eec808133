/*
 * Keeps a tree view, a page editor and a menu model on one shared position, the pair of title and
 * chapter index: -1/-1 is the main page, 2/-1 the page of the third title, 2/0 the page with its
 * first chapter. Picks in the tree and in the editor both write that pair, and ShowCurrentPage
 * turns it into a page. A rebuild runs in a fixed order: main page mark, tree, index check,
 * display. While code here changes the editor, m_updating is set so that EditorChanged does not
 * report those changes as the user's.
 */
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
    // Scopes can nest: Reload sets the flag and ShowCurrentPage sets it again, so the inner one
    // puts back true and only the outer one ends the update.
    explicit TFlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagScope() { m_flag = m_old; }
    // A copy would write the old value back a second time, at the end of its own scope.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

// The handlers installed here capture this, and the destructor writes to the tree again, so the
// tree must outlive this object.
TMenuMgr::TMenuMgr(vcl::TCustomTreeView* tree, const TMenuEditorFactory& makeEditor) : m_tree(tree)
{
    // A failed load leaves m_model null; the editor and the structure manager are still built and
    // are handed the null pointer.
    if (LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuMgr, IID_IMenuMgr, m_model.OutVoid()) < 0) m_model.Reset();
    if (m_model) m_model->QueryInterface(IID_IProjectData, m_projectData.OutVoid());
    m_editor = makeEditor(m_model.Get());
    m_editor->OnChange = [this](TDiagramItem* sender, int kind) { EditorChanged(sender, kind); };
    m_editor->OnSelect = [this](TDiagramItem* item) { return ItemSelected(item); };
    m_editor->OnItemActivate = [this](TDiagramItem* item) { ItemActivated(item); };
    // Saved before the handler is replaced, so that TreeMouseDown can pass each click on to it.
    m_oldMouseDown = m_tree->OnMouseDown;
    m_tree->OnMouseDown = [this](vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
        TreeMouseDown(sender, button, shift, x, y);
    };
    m_tree->OnKeyUp = [this](vcl::TObject* sender, WORD& key, vcl::TShiftState shift) {
        TreeKeyUp(sender, key, shift);
    };
    m_tree->OnEditing = [this](vcl::TObject*, vcl::TTreeNode* node, bool& allow) { TreeEditing(node, allow); };
    m_tree->OnEdited = [this](vcl::TObject*, vcl::TTreeNode* node, vcl::String& text) { TreeEdited(node, text); };
    m_structMgr = std::make_unique<TMenuStructMgr>(m_tree, m_model.Get(), nullptr);
    m_timer = std::make_unique<vcl::TTimer>(nullptr);
    m_timer->SetOnTimer([this](vcl::TObject*) { TimerTick(); });
}

TMenuMgr::~TMenuMgr()
{
    // The timer goes first because its tick calls the editor. The model goes last because the
    // structure manager and the editor were given its raw pointer.
    m_timer.reset();
    m_structMgr.reset();
    m_tree->OnMouseDown = nullptr;
    m_tree->OnKeyUp = nullptr;
    m_tree->OnEditing = nullptr;
    m_tree->OnEdited = nullptr;
    m_sources.Reset();
    m_projectData.Reset();
    m_editor.reset();
    m_model.Reset();
}

// ---------------------------------------------------------------- binding

int TMenuMgr::AttachMediaSources(IWellspring* sources)
{
    // The sources are kept only once the model has accepted them; on failure the result is 1 and
    // the earlier m_sources stay.
    if (!sources || !m_model || m_model->SetSourceManager(sources) < 0) return 1;
    m_sources = com::ComPtr<IWellspring>(sources);
    return 0;
}

bool TMenuMgr::ApplyTemplate(IMenuTemplate* menuTemplate)
{
    return menuTemplate && m_model && m_model->ApplyTemplate(menuTemplate) >= 0;
}

int TMenuMgr::CreateFromTemplate(IMenuTemplate* menuTemplate, int aspect, int mode)
{
    // The aspect is stored before the checks, so it changes even when the call returns 1.
    m_aspect = aspect;
    if (!menuTemplate || !m_model) return 1;
    // Pages are created only for mode 1; with another mode the call just records the aspect and
    // returns 0.
    if (mode == 1 && m_model->CreatePages(menuTemplate, aspect, 0, 0) >= 0) {
        TFlagScope updating(m_updating);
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
    if (!m_model || m_model->GetTemplateID(id.Out()) < 0) return {};
    return id.Str();
}

void TMenuMgr::SetTemplateFile(const std::u16string& path)
{
    m_editor->SetEmptyPageFile(path);
}

int TMenuMgr::UpdateMenus(bool noMenu)
{
    // Stays 1 unless the model updated its pages and at least one source exists.
    int result = 1;
    {
        // The inner block ends the update before the timer is restarted.
        TFlagScope updating(m_updating);
        if (m_model && m_sources) {
            m_structMgr->SetNoMenu(noMenu);
            const int count = SourceCount();
            // UpdatePages stands first in the condition, so the model is updated even when there
            // are no sources.
            if (m_model->UpdatePages() >= 0 && count > 0) {
                RefreshMainPageMark();
                RebuildTree();
                NormalizeIndexes();
                ShowCurrentPage();
                if (noMenu && OnSelect) OnSelect(nullptr);
                result = 0;
            } else {
                m_editor->ClearPage();
                if (OnSelect) OnSelect(nullptr);
            }
        }
    }
    RestartTimer(800);
    return result;
}

int TMenuMgr::Reload()
{
    TFlagScope updating(m_updating);
    // The mark comes first because NormalizeIndexes reads it to decide whether -1 is a valid
    // title. The tree comes before the display because ShowCurrentPage takes its first node for
    // the main page.
    RefreshMainPageMark();
    RebuildTree();
    NormalizeIndexes();
    ShowCurrentPage();
    return 0;
}

void TMenuMgr::RebuildStructure(bool flag)
{
    if (!m_editor || !flag) return;
    // The editor is left empty: RebuildStructureTree renews the tree and the indexes but shows no
    // page.
    m_editor->ClearPage();
    RebuildStructureTree();
}

void TMenuMgr::ClearPageIfNoTitles()
{
    if (SourceCount() < 1) m_editor->ClearPage();
}

void TMenuMgr::RefreshMainPageMark()
{
    INT exists = 0;
    com::ComPtr<IMenuPage> page;
    // A successful call is not enough: the model must also hand out a page and report exactly 1
    // for its existence.
    m_mainPageMark = m_model && m_model->GetMainPage(&exists, page.Out()) >= 0 && page && exists == 1;
}

void TMenuMgr::RebuildTree()
{
    m_structMgr->SetSources(m_sources.Get());
    m_structMgr->Rebuild();
    m_currentPageNode = nullptr; // the old nodes are gone
}

void TMenuMgr::RebuildStructureTree()
{
    TFlagScope updating(m_updating);
    RefreshMainPageMark();
    RebuildTree();
    NormalizeIndexes();
}

// ---------------------------------------------------------------- position

int TMenuMgr::SourceCount() const
{
    INT count = 0;
    // A missing source list and a failed count both read as zero, so callers need only one test.
    if (!m_sources || m_sources->GetMediaSrcCount(&count) < 0) return 0;
    return count;
}

com::ComPtr<IMediaSrc> TMenuMgr::Source(int index) const
{
    com::ComPtr<IMediaSrc> source;
    // Only a negative index is refused here; the upper bound is left to GetMediaSrc, and its
    // failure gives a null pointer.
    if (m_sources && index >= 0 && m_sources->GetMediaSrc(index, source.Out()) < 0) source.Reset();
    return source;
}

void TMenuMgr::NormalizeIndexes()
{
    // Brings the position back into range. With 3 sources, 5/2 becomes 2/-1. With 4 chapters in
    // title 1, 1/4 becomes 1/-1, as the last chapter is 3. Without a main page, -1 becomes title
    // 0.
    if (m_titleIndex == -1) {
        // The main page does not depend on the sources, so this return comes before they are
        // counted.
        if (m_mainPageMark) {
            m_chapterIndex = -1;
            return;
        }
        m_titleIndex = 0;
        m_chapterIndex = -1;
    }
    INT count = 0;
    if (!m_sources || m_sources->GetMediaSrcCount(&count) < 0 || count <= 0) {
        // With no sources, the title 0 set above is taken back as well.
        m_titleIndex = m_chapterIndex = -1;
        return;
    }
    if (m_titleIndex > count - 1) {
        m_titleIndex = count - 1;
        m_chapterIndex = -1;
        return;
    }
    INT chapters = 0;
    auto source = Source(m_titleIndex);
    if (!source || source->GetChapterCount(&chapters) < 0 || chapters <= 0 || m_chapterIndex > chapters - 1)
        m_chapterIndex = -1;
}

void TMenuMgr::SetTitleIndex(int index)
{
    // Moves the position without showing it. The chapter index survives if the new title has that
    // chapter, otherwise it falls back to -1.
    m_titleIndex = index;
    NormalizeIndexes();
}

void TMenuMgr::ShowCurrentPage()
{
    if (!m_model) return;
    TFlagScope updating(m_updating);
    if (m_titleIndex == -1) {
        if (!m_mainPageMark) {
            m_editor->ClearPage();
            return;
        }
        ShowMainPage();
        // The main page's node is the first one in the tree, and TreeEditing counts on this too.
        // For title and chapter pages the tree selection is left to the callers.
        m_currentPageNode = m_tree->Items()->GetFirstNode();
        if (m_currentPageNode) m_tree->SetSelected(m_currentPageNode);
    } else if (m_chapterIndex == -1) {
        ShowTitlePage();
    } else {
        ShowChapterPage();
    }
}

void TMenuMgr::ShowFoundPage(int kind, const char16_t* failure, const std::function<HRESULT(IMenuPage**, INT*)>& find)
{
    // The find callback supplies the page and the frame to focus; the rest is common to the three
    // page kinds. If finding or preparing fails, the editor keeps what it showed before. A
    // standard exception is logged and goes no further.
    try {
        com::ComPtr<IMenuPage> page;
        INT frameIndex = -1;
        if (find(page.Out(), &frameIndex) < 0 || !page || m_model->PreparePage(page.Get()) < 0) return;
        m_editor->ShowPage(SourceCount(), kind, page.Get(), frameIndex);
    } catch (const std::exception&) {
        shell::LogText(failure);
    }
}

void TMenuMgr::ShowMainPage()
{
    ShowFoundPage(MENU_PAGE_MAIN, u"ShowMainPage -> except", [this](IMenuPage** page, INT* frameIndex) {
        INT exists = 0;
        *frameIndex = -1;
        const HRESULT hr = m_model->GetMainPage(&exists, page);
        // GetMainPage can succeed while reporting that no main page exists; that is turned into a
        // failure so that ShowFoundPage stops.
        return hr >= 0 && exists != 1 ? E_FAIL : hr;
    });
}

void TMenuMgr::ShowTitlePage()
{
    ShowFoundPage(MENU_PAGE_TITLE, u"ShowTitlePage -> except", [this](IMenuPage** page, INT* frameIndex) {
        return m_model->FindTitlePage(m_titleIndex, page, frameIndex);
    });
}

void TMenuMgr::ShowChapterPage()
{
    ShowFoundPage(MENU_PAGE_CHAPTER, u"ShowChapterPage -> except", [this](IMenuPage** page, INT* frameIndex) {
        return m_model->FindChapterPage(m_titleIndex, m_chapterIndex, page, frameIndex);
    });
}

// ---------------------------------------------------------------- navigation

void TMenuMgr::EnterMainPage()
{
    m_titleIndex = m_chapterIndex = -1;
    {
        TFlagScope updating(m_updating);
        ShowMainPage();
    }
    SelectCurrentNode();
}

void TMenuMgr::EnterTitlePage()
{
    // From a chapter page this goes up to its own title, 2/3 to 2/-1; from the main page it goes
    // to title 0.
    m_chapterIndex = -1;
    if (m_titleIndex == -1) m_titleIndex = 0;
    SelectCurrentNode();
    TFlagScope updating(m_updating);
    ShowTitlePage();
}

void TMenuMgr::EnterChapterPage()
{
    // Opens the first chapter of the current title. CanEnterChapterPage tells whether that title
    // has chapters.
    m_chapterIndex = 0;
    SelectCurrentNode();
    TFlagScope updating(m_updating);
    ShowChapterPage();
}

void TMenuMgr::EnterTreePage(int step)
{
    const auto& pages = m_structMgr->PageNodes();
    const auto at = std::find(pages.begin(), pages.end(), m_currentPageNode);
    if (at == pages.end()) return;
    // The difference is signed, so step -1 from the first page gives -1 and is refused below; with
    // 4 pages, step 1 from index 3 gives 4 and is refused too.
    const auto index = (at - pages.begin()) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(pages.size())) return;
    SelectTreeNode(pages[static_cast<size_t>(index)]);
    SelectCurrentNode();
}

void TMenuMgr::StepTitle(int step)
{
    // The range is not checked here; HasNextTitle and HasPrevTitle answer that for a step of 1 or
    // -1.
    m_titleIndex += step;
    SelectCurrentNode();
    ShowCurrentPage();
}

void TMenuMgr::SelectTreeNode(vcl::TTreeNode* node)
{
    const TtitleInfo* info = InfoOf(node);
    if (!info) return;
    // Entries and the main page node carry their own position. Any other page node takes the
    // position of its first child, or leaves the indexes alone if it has no children.
    if (!info->PageNode || info->MainPageNode) {
        m_titleIndex = info->Title;
        m_chapterIndex = info->Chapter;
        m_mainPageMark = info->MainPageNode;
        ShowCurrentPage();
        // An entry's page is the page shown now.
        if (!info->PageNode && InfoOf(node->Parent()) && InfoOf(node->Parent())->PageNode)
            m_currentPageNode = node->Parent();
        return;
    }
    if (node->Count() > 0) {
        const TtitleInfo* first = InfoOf(node->GetFirstChild());
        if (!first) return;
        m_titleIndex = first->Title;
        m_chapterIndex = first->Chapter;
    }
    m_currentPageNode = node;
    ShowCurrentPage();
}

void TMenuMgr::SelectCurrentNode()
{
    // The selection is cleared first, so a position with no matching node leaves nothing selected.
    // The first match in tree order wins.
    m_tree->SetSelected(nullptr);
    vcl::TTreeNodes* nodes = m_tree->Items();
    for (int i = 0; i < nodes->Count(); ++i) {
        vcl::TTreeNode* node = nodes->Item(i);
        const TtitleInfo* info = InfoOf(node);
        if (!info || info->Title != m_titleIndex || info->Chapter != m_chapterIndex) continue;
        m_tree->SetSelected(node);
        if (info->PageNode) {
            m_currentPageNode = node;
        } else if (InfoOf(node->Parent()) && InfoOf(node->Parent())->PageNode) {
            m_currentPageNode = node->Parent();
        }
        return;
    }
}

// ---------------------------------------------------------------- queries

bool TMenuMgr::CanEnterTitlePage() const
{
    // True from the main page or a chapter page, false when a title page is already the position.
    return SourceCount() > 0 && !(m_titleIndex != -1 && m_chapterIndex == -1);
}

bool TMenuMgr::CanEnterChapterPage() const
{
    // Chapters are entered from a title page only, so the main page and a chapter page both answer
    // false.
    if (m_titleIndex == -1 || m_chapterIndex != -1 || m_titleIndex >= SourceCount()) return false;
    INT chapters = 0;
    auto source = Source(m_titleIndex);
    return source && source->GetChapterCount(&chapters) >= 0 && chapters > 0;
}

bool TMenuMgr::HasModelPage(HRESULT (IMenuMgr::*get)(IMenuPage*, IMenuPage**)) const
{
    if (!m_model || m_titleIndex == -1) return false;
    com::ComPtr<IMenuPage> shown, other;
    INT frameIndex = -1;
    // The page at the current position is looked up first, then handed to the given model method,
    // which must succeed and return another page. The main page always answers false.
    const HRESULT found = m_chapterIndex == -1
                              ? m_model->FindTitlePage(m_titleIndex, shown.Out(), &frameIndex)
                              : m_model->FindChapterPage(m_titleIndex, m_chapterIndex, shown.Out(), &frameIndex);
    return found >= 0 && shown && (m_model.Get()->*get)(shown.Get(), other.Out()) >= 0 && other;
}

bool TMenuMgr::HasNextTreePage() const
{
    const auto& pages = m_structMgr->PageNodes();
    // RebuildTree clears m_currentPageNode, so this and HasPrevTreePage answer false until a page
    // node is set again.
    const auto at = std::find(pages.begin(), pages.end(), m_currentPageNode);
    return at != pages.end() && at + 1 != pages.end();
}

bool TMenuMgr::HasPrevTreePage() const
{
    const auto& pages = m_structMgr->PageNodes();
    const auto at = std::find(pages.begin(), pages.end(), m_currentPageNode);
    return at != pages.end() && at != pages.begin();
}

int TMenuMgr::GetTitleCount() const
{
    return SourceCount();
}

bool TMenuMgr::HasNextTitle() const
{
    const int title = GetCurrentTitleIndex();
    // With 3 titles, index 1 has a next title and index 2 has none; a negative index answers
    // false.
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
    // Switching the timer off and on starts the interval afresh, so quick picks in a row keep
    // putting off the tick.
    m_timer->SetEnabled(false);
    m_timer->SetInterval(ms);
    m_timer->SetEnabled(true);
}

void TMenuMgr::TreeMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y)
{
    m_editor->HideFloatingTools();
    if (m_oldMouseDown) m_oldMouseDown(sender, button, shift, x, y);
    vcl::TTreeNode* node = m_tree->GetNodeAt(x, y);
    const vcl::THitTests hit = m_tree->GetHitTestInfoAt(x, y);
    // A click on the expand button or the indent only works the tree and must not change the page.
    if (!node || (hit & ((1u << vcl::htOnButton) | (1u << vcl::htOnIndent)))) return;
    ActivateNode(node);
}

void TMenuMgr::TreeKeyUp(vcl::TObject*, WORD& key, vcl::TShiftState)
{
    // The four arrow keys have adjacent codes from VK_LEFT to VK_DOWN. Acting on release means a
    // held key shows only the node it ends on.
    if (key < VK_LEFT || key > VK_DOWN || !m_tree->Selected()) return;
    m_editor->HideFloatingTools();
    ActivateNode(m_tree->Selected());
}

// Picking a node in the tree: an entry of the shown page focuses its frame,
// any other node shows its page.
void TMenuMgr::ActivateNode(vcl::TTreeNode* node)
{
    // The null test matters: a root node has a null parent, which would otherwise equal an unset
    // m_currentPageNode.
    if (m_currentPageNode && (node == m_currentPageNode || node->Parent() == m_currentPageNode)) {
        if (const TtitleInfo* info = InfoOf(node)) m_editor->FocusFrameOf(info->Title, info->Chapter);
    } else {
        SelectTreeNode(node);
    }
    m_editor->HideFloatingTools();
    RestartTimer(800);
}

void TMenuMgr::TreeEditing(vcl::TTreeNode* node, bool& allowEdit)
{
    allowEdit = !(m_mainPageMark && node == m_tree->Items()->GetFirstNode());
    // False while a tree edit runs, which keeps EditorChanged from reporting the rename that
    // TreeEdited reports itself.
    m_renameIdle = !allowEdit;
    if (allowEdit && m_tree->EditHandle()) SendMessageW(m_tree->EditHandle(), EM_LIMITTEXT, 50, 0);
}

void TMenuMgr::TreeEdited(vcl::TTreeNode* node, std::u16string& text)
{
    if (m_titleIndex == -1 || base::Trim(text).empty()) {
        // The main page has no name to set and a blank name is refused, so the node gets its old
        // text back.
        text = node->Text();
        m_renameIdle = true;
        return;
    }
    // The editor's label is tried first; if that returns false, the name is written straight to
    // the source, as its alias or as a chapter label.
    if (!m_editor->SetLabelCaption(m_titleIndex, m_chapterIndex, text)) {
        if (auto source = Source(m_titleIndex)) {
            if (m_chapterIndex == -1) {
                source->SetAlias(base::Bstr(text).Get());
            } else {
                source->SetChapterLabel(m_chapterIndex, base::Bstr(text).Get());
            }
        }
    }
    if (!m_renameIdle) {
        if (m_chapterIndex == -1) {
            if (OnTitleRename) OnTitleRename(m_titleIndex, text);
        } else if (OnChapterRename) {
            OnChapterRename(nullptr);
        }
    }
    // Set only after the label was changed and the rename reported, so one tree edit gives one
    // report.
    m_renameIdle = true;
}

void TMenuMgr::TimerTick()
{
    // Makes the timer fire once for each RestartTimer.
    m_timer->SetEnabled(false);
    m_editor->HideFloatingTools();
}

// ---------------------------------------------------------------- editor callbacks

void TMenuMgr::EditorChanged(TDiagramItem* sender, int kind)
{
    const TMenuItemInfo info = sender ? m_editor->InfoOf(sender) : TMenuItemInfo();
    // Label and chapter changes are handled ahead of the m_updating test, so they are reported
    // during an update too. A label showing its placeholder is not a rename and falls through to
    // the general change.
    if (kind == mcLabelText && info.kind == TMenuItemInfo::label && info.Title >= 0 && !info.ShowsPlaceholder) {
        if (m_tree->Selected()) m_tree->Selected()->SetText(info.Caption);
        if (!m_renameIdle) return;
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
    if (m_updating) return;
    if (OnChange) OnChange(nullptr);
    if (info.kind == TMenuItemInfo::frame && kind == mcContent && OnFrameContentChange) OnFrameContentChange(nullptr);
}

bool TMenuMgr::ItemSelected(TDiagramItem* item)
{
    const TMenuItemInfo info = item ? m_editor->InfoOf(item) : TMenuItemInfo();
    if (info.kind != TMenuItemInfo::other && info.Title >= 0) {
        // The item already lies on the shown page, so only the position and the tree selection
        // follow it and no page is shown anew.
        m_titleIndex = info.Title;
        m_chapterIndex = info.Chapter;
        SelectCurrentNode();
    }
    return OnSelect ? OnSelect(item) : false;
}

void TMenuMgr::ItemActivated(TDiagramItem* item)
{
    int title = -1, chapter = -1;
    // The two locals only serve the test; FollowFocusedTarget asks again and writes the answer
    // into the position.
    if (m_editor->FocusedTarget(title, chapter)) {
        // Another page is shown now: the item is gone with the old one.
        FollowFocusedTarget();
        return;
    }
    // The label itself starts its edit: a click made up at the pointer
    // would land on whatever lies there by the time it arrives.
    if (item && m_editor->InfoOf(item).kind == TMenuItemInfo::label) m_editor->BeginLabelEdit(item);
}

void TMenuMgr::FollowFocusedTarget()
{
    if (!m_editor->FocusedTarget(m_titleIndex, m_chapterIndex)) return;
    SelectCurrentNode();
    // SelectTreeNode clears the mark when an entry is picked, and ShowCurrentPage would then empty
    // the editor instead of showing the main page.
    if (m_titleIndex == -1) RefreshMainPageMark();
    ShowCurrentPage();
}

} // namespace menudesign
