/*
 * Shows the structure of a DVD menu in a tree view. Rebuild draws either the menu pages from the
 * model or, when there is no menu, a plain list of sources and their chapters. In the menu tree
 * each title page holds one entry per frame group, and the chapter pages of a title hang below its
 * entry. Nodes carry a raw pointer to a TtitleInfo in Data, while m_records owns the records, so
 * both must be cleared together through ClearTree.
 */
#include "MenuDesigner/MenuStructMgr.h"

#include "LxControls/LxLanguage.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "vcl/Graphics.h"

namespace menudesign {

namespace {

// Null comes back both for a null object and for one that lacks the interface, so callers need
// just one check.
template <typename T>
com::ComPtr<T> As(IUnknown* object, REFIID iid)
{
    com::ComPtr<T> out;
    if (object) object->QueryInterface(iid, out.OutVoid());
    return out;
}

// Callers pass a zero-based index plus one, so index 0 is shown as the translated text followed by
// 1.
std::u16string Numbered(const char16_t* key, int number)
{
    return lx::Translate(key) + base::Utf8ToUtf16(std::to_string(number));
}

// The page's records of its own node: caption, no link.
std::unique_ptr<TtitleInfo> PageRecord(const std::u16string& caption, bool titlePage)
{
    auto info = std::make_unique<TtitleInfo>();
    info->Caption = caption;
    info->Title = info->Chapter = kPageNodeIndex;
    info->PageNode = true;
    info->TitlePageNode = titlePage;
    return info;
}

} // namespace

// The first title t0 and first chapter c0 decide the case. With t0 = 2 and c0 = -1, group 1 links
// to title 3 as a whole; with t0 = 2 and c0 = 6 it links to chapter 7 of title 2. A page without a
// range gives -1 for both.
void LinkOfGroup(IMenuPage* page, int group, int& title, int& chapter)
{
    INT t0 = -1, last = -1, c0 = -1, lastChapter = -1;
    if (!page || page->GetPageRange(&t0, &last, &c0, &lastChapter) < 0) t0 = c0 = -1;
    if (t0 == -1) {
        title = chapter = -1;
    } else if (c0 == -1) {
        title = t0 + group;
        chapter = -1;
    } else {
        title = t0;
        chapter = c0 + group;
    }
}

// The draw handler captures this object and the destructor still uses the tree, so the tree must
// outlive the manager.
TMenuStructMgr::TMenuStructMgr(vcl::TCustomTreeView* tree, IMenuMgr* model, IWellspring* sources)
    : m_tree(tree), m_model(model), m_sources(sources)
{
    m_tree->OnCustomDrawItem = [this](vcl::TCustomTreeView*, vcl::TTreeNode* node, vcl::TCustomDrawState state,
                                      bool& defaultDraw) { CustomDrawItem(node, state, defaultDraw); };
    m_tree->SetShowHint(false);
}

TMenuStructMgr::~TMenuStructMgr()
{
    ClearTree();
    m_tree->OnCustomDrawItem = nullptr;
}

void TMenuStructMgr::ClearTree()
{
    vcl::TTreeNodes* nodes = m_tree->Items();
    nodes->BeginUpdate();
    // Each Data pointer is reset before the records go, so that no node points at a freed record
    // while the nodes are being removed.
    for (int i = 0; i < nodes->Count(); ++i) nodes->Item(i)->Data = nullptr;
    m_records.clear();
    m_pageNodes.clear();
    nodes->Clear();
    nodes->EndUpdate();
}

void TMenuStructMgr::Rebuild()
{
    m_pageNodes.clear();
    if (m_noMenu) {
        BuildTitleList();
    } else {
        BuildMenuTree();
    }
}

// A null parent makes a root node. A null record leaves Data for a later GiveRecord, or unset for
// good.
vcl::TTreeNode* TMenuStructMgr::AddNode(vcl::TTreeNode* parent, const std::u16string& caption,
                                        std::unique_ptr<TtitleInfo> info)
{
    vcl::TTreeNode* node = parent ? m_tree->Items()->AddChild(parent, caption) : m_tree->Items()->Add(nullptr, caption);
    if (info) GiveRecord(node, std::move(info));
    return node;
}

void TMenuStructMgr::GiveRecord(vcl::TTreeNode* node, std::unique_ptr<TtitleInfo> info)
{
    // The pointer is taken before the move empties `info`. It stays valid as m_records grows,
    // since the vector moves only the owning pointers.
    node->Data = info.get();
    m_records.push_back(std::move(info));
}

void TMenuStructMgr::BuildMenuTree()
{
    if (!m_model) return;
    vcl::TTreeNodes* nodes = m_tree->Items();
    nodes->BeginUpdate();
    // ClearTree has its own BeginUpdate and EndUpdate, which nest inside this pair, so the tree is
    // not redrawn until everything is in place.
    ClearTree();
    INT exists = 0;
    com::ComPtr<IMenuPage> mainPage;
    // A successful call is not enough: the main page is shown only if the model also reports that
    // it exists.
    if (m_model->GetMainPage(&exists, mainPage.Out()) >= 0 && exists == 1) {
        auto info = std::make_unique<TtitleInfo>();
        // The record's caption and the text of the node come from two different translation keys.
        info->Caption = lx::Translate(u"MenuMgr_MainPage");
        info->PageNode = info->MainPageNode = true;
        m_pageNodes.push_back(AddNode(nullptr, lx::Translate(u"MenuMgr_MainMenu"), std::move(info)));
    }
    INT count = 0;
    if (m_model->GetTitlePageCount(&count) >= 0) {
        for (INT i = 0; i < count; ++i) {
            com::ComPtr<IMenuPage> page;
            if (m_model->GetTitlePage(i, page.Out()) >= 0 && page) AddTitlePage(page.Get(), i);
        }
    }
    m_tree->FullExpand();
    nodes->EndUpdate();
}

// The page node is created without a record and gets one when its first entry is added. A page
// without frame groups, or without a layout, therefore stays in the tree with no record.
void TMenuStructMgr::AddTitlePage(IMenuPage* page, int index)
{
    const std::u16string caption = Numbered(u"MenuMgr_TitlePage", index + 1);
    vcl::TTreeNode* pageNode = AddNode(nullptr, caption, nullptr);
    m_pageNodes.push_back(pageNode);
    com::ComPtr<IMenuLayout> layout;
    INT groups = 0;
    if (page->GetLayout(layout.Out()) < 0 || !layout || layout->GetFrameGroupCount(&groups) < 0) return;
    for (INT g = 0; g < groups; ++g) {
        auto info = std::make_unique<TtitleInfo>();
        info->Caption = GroupCaption(g, layout.Get(), CaptionMode::title);
        LinkOfGroup(page, g, info->Title, info->Chapter);
        // Title and caption are copied out because the record is moved away in the AddNode call
        // below, and the title is still needed to find the chapter pages.
        const int title = info->Title;
        const std::u16string entryCaption = info->Caption;
        vcl::TTreeNode* entry = AddNode(pageNode, entryCaption, std::move(info));
        if (!InfoOf(pageNode)) GiveRecord(pageNode, PageRecord(caption, true));
        AddChapterPages(title, entry);
    }
}

void TMenuStructMgr::AddChapterPages(int title, vcl::TTreeNode* parent)
{
    INT count = 0;
    // Compared with S_OK and not just tested for failure, so another success code such as S_FALSE
    // also means that there are no chapter pages.
    if (m_model->GetChapterPageCount(title, &count) != S_OK || count <= 0) return;
    // Chapters are counted across all pages of one title, so the counter is reset here and not per
    // page. If the first page shows six chapters, it uses 0 to 5 and the second page goes on at 6.
    m_chapterCounter = 0;
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IMenuPage> page;
        com::ComPtr<IMenuLayout> layout;
        if (m_model->GetChapterPage(title, i, page.Out()) < 0 || !page || page->GetLayout(layout.Out()) < 0 || !layout)
            continue;
        // The number comes from the model index, so pages after a skipped one keep their own
        // number.
        const std::u16string caption = Numbered(u"MenuMgr_chapterPage", i + 1);
        vcl::TTreeNode* pageNode = AddNode(parent, caption, nullptr);
        m_pageNodes.push_back(pageNode);
        INT groups = 0;
        if (layout->GetFrameGroupCount(&groups) < 0) continue;
        for (INT g = 0; g < groups; ++g) {
            auto info = std::make_unique<TtitleInfo>();
            info->Caption = GroupCaption(g, layout.Get(), CaptionMode::chapter);
            LinkOfGroup(page.Get(), g, info->Title, info->Chapter);
            const std::u16string entryCaption = info->Caption;
            AddNode(pageNode, entryCaption, std::move(info));
            if (!InfoOf(pageNode)) GiveRecord(pageNode, PageRecord(caption, false));
        }
    }
}

// Takes the text from the source behind the group's visible frame element. If several fit, the
// last text read wins; if none does, the caption is empty. In chapter mode each call also moves
// m_chapterCounter on, so groups must be asked in order and only once.
std::u16string TMenuStructMgr::GroupCaption(int group, IMenuLayout* layout, CaptionMode mode)
{
    std::u16string caption;
    INT size = 0;
    if (layout->GetFrameGroupSize(group, &size) < 0) return caption;
    for (INT i = 0; i < size; ++i) {
        com::ComPtr<IUnknown> element;
        if (layout->GetFrameGroupElement(group, i, element.Out()) < 0) continue;
        auto vision = As<IMenuVisionElement>(element.Get(), IID_IMenuVisionElement);
        INT visible = 0, kind = 0;
        if (!vision || vision->GetVisible(&visible) < 0 || visible != 1 || vision->GetKind(&kind) < 0 ||
            kind != MENU_ELEMENT_FRAME)
            continue;
        auto link = As<IMenuLinkElement>(element.Get(), IID_IMenuLinkElement);
        com::ComPtr<IMediaSrc> source;
        if (!link || link->GetSource(source.Out()) < 0 || !source) continue;
        base::Bstr text;
        if (mode == CaptionMode::title) {
            if (source->GetAlias(text.Out()) >= 0) caption = text.Str();
        } else {
            LONGLONG start = 0;
            base::Bstr thumbnail;
            // Start time and thumbnail are fetched only because the call returns them with the
            // text.
            if (source->GetChapterInfo(m_chapterCounter, &start, text.Out(), thumbnail.Out()) >= 0)
                caption = text.Str();
            // Counted even when the chapter's text could not be read, so that the following frames
            // still match their chapters.
            ++m_chapterCounter;
        }
    }
    return caption;
}

// These nodes get no TtitleInfo, so code that reads a node's record must allow for null in this
// mode.
void TMenuStructMgr::BuildTitleList()
{
    vcl::TTreeNodes* nodes = m_tree->Items();
    nodes->BeginUpdate();
    ClearTree();
    INT count = 0;
    if (m_sources && m_sources->GetMediaSrcCount(&count) >= 0) {
        for (INT i = 0; i < count; ++i) {
            com::ComPtr<IMediaSrc> source;
            _tagMediaSrcType type{};
            if (m_sources->GetMediaSrc(i, source.Out()) < 0 || !source || source->GetMediaSrcType(&type) < 0) continue;
            base::Bstr alias;
            source->GetAlias(alias.Out());
            vcl::TTreeNode* titleNode = AddNode(nullptr, alias.Str(), nullptr);
            INT chapters = 0;
            // If the chapters cannot be counted, the title itself stays in the list without
            // children.
            if (source->GetChapterCount(&chapters) < 0) continue;
            for (INT c = 0; c < chapters; ++c) {
                base::Bstr label;
                source->GetChapterLabel(c, label.Out());
                AddNode(titleNode, label.Str(), nullptr);
            }
        }
    }
    m_tree->FullExpand();
    nodes->EndUpdate();
}

void TMenuStructMgr::CustomDrawItem(vcl::TTreeNode*, vcl::TCustomDrawState state, bool& defaultDraw)
{
    // Only the font colour is changed. Because defaultDraw is true, the tree then paints the item
    // itself with that colour.
    if (state & vcl::cdsSelected) m_tree->Canvas()->Font()->SetColor(vcl::clBlue);
    defaultDraw = true;
}

} // namespace menudesign
