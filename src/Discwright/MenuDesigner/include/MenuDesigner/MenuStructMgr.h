// The menu structure tree of the menu step: one node per menu page and,
// under each page node, one entry per title or chapter that the page shows.
// Each node carries a record that says which page picking it shows; the page
// nodes are kept in build order, the order of the next and previous page
// commands. With the empty ("No Menu") template the tree lists the titles and
// their chapters instead, without records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "shared/MediaSource.h"
#include "vcl/ComCtrls.h"

namespace menudesign {

// Title and chapter of the page nodes of title and chapter pages.
inline constexpr int kPageNodeIndex = -100000;

struct TtitleInfo {
    bool PageNode = false;
    bool TitlePageNode = false;
    bool MainPageNode = false;
    std::u16string Caption;
    int Title = -1;
    int Chapter = -1;
};

inline TtitleInfo* InfoOf(const vcl::TTreeNode* node)
{
    return node ? static_cast<TtitleInfo*>(node->Data) : nullptr;
}

// The title and chapter that frame group g of a page shows: (-1, -1) on a
// page without titles, (first title + g, -1) on a title page, (title, first
// chapter + g) on a chapter page.
void LinkOfGroup(IMenuPage* page, int group, int& title, int& chapter);

class TMenuStructMgr {
public:
    TMenuStructMgr(vcl::TCustomTreeView* tree, IMenuMgr* model, IWellspring* sources);
    ~TMenuStructMgr();
    TMenuStructMgr(const TMenuStructMgr&) = delete;
    TMenuStructMgr& operator=(const TMenuStructMgr&) = delete;

    void SetSources(IWellspring* sources) { m_sources = com::ComPtr<IWellspring>(sources); }
    bool NoMenu() const { return m_noMenu; }
    void SetNoMenu(bool on) { m_noMenu = on; }
    void Rebuild();
    const std::vector<vcl::TTreeNode*>& PageNodes() const { return m_pageNodes; }
    vcl::TCustomTreeView* Tree() const { return m_tree; }

private:
    enum class CaptionMode { title, chapter };
    void ClearTree();
    void BuildMenuTree();
    void BuildTitleList();
    void AddTitlePage(IMenuPage* page, int index);
    void AddChapterPages(int title, vcl::TTreeNode* parent);
    vcl::TTreeNode* AddNode(vcl::TTreeNode* parent, const std::u16string& caption, std::unique_ptr<TtitleInfo> info);
    void GiveRecord(vcl::TTreeNode* node, std::unique_ptr<TtitleInfo> info);
    std::u16string GroupCaption(int group, IMenuLayout* layout, CaptionMode mode);
    void CustomDrawItem(vcl::TTreeNode* node, vcl::TCustomDrawState state, bool& defaultDraw);

    vcl::TCustomTreeView* m_tree;
    com::ComPtr<IMenuMgr> m_model;
    com::ComPtr<IWellspring> m_sources;
    bool m_noMenu = false;
    std::vector<vcl::TTreeNode*> m_pageNodes;
    std::vector<std::unique_ptr<TtitleInfo>> m_records;
    int m_chapterCounter = 0;
};

} // namespace menudesign
