// The skinned tree view through the scripted user: expanding and collapsing,
// hit tests, check-box clicks handed to OnCheckItem, the item height and
// expansion with a single click.
#include "ListViewFixture.h"

using namespace vcl;
using namespace lx;

namespace {

using TreeViewTest = lxtest::ListViewsFormTest;

POINT LabelCentre(TTreeNode* node)
{
    RECT r = node->DisplayRect(true);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The point left of a node's label whose hit test gives `flag`, found by walking left.
std::optional<POINT> PointWith(TLxTreeView& tree, TTreeNode* node, UINT flag)
{
    RECT r = node->DisplayRect(true);
    int y = (r.top + r.bottom) / 2;
    for (int x = r.left; x >= 0; --x) {
        TVHITTESTINFO hit;
        hit.pt = POINT{x, y};
        SendMessageW(tree.Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if ((hit.flags & flag) && hit.hItem == node->ItemId()) return hit.pt;
    }
    return std::nullopt;
}

TEST_F(TreeViewTest, ButtonsExpandAndCollapseAndHitTestsNameTheParts)
{
    TLxTreeView& tree = Tree();
    TTreeNode* scenes = tree.Items()->GetFirstNode()->GetNextSibling();
    ASSERT_FALSE(scenes->Expanded());
    std::optional<POINT> button = PointWith(tree, scenes, TVHT_ONITEMBUTTON);
    ASSERT_TRUE(button);
    EXPECT_TRUE(tree.GetHitTestInfoAt(button->x, button->y) & (1u << htOnButton));
    m_user.Click(tree, *button);
    EXPECT_TRUE(scenes->Expanded());
    EXPECT_TRUE(scenes->GetFirstChild()->IsVisible());
    m_user.Click(tree, *button);
    EXPECT_FALSE(scenes->Expanded());

    POINT label = LabelCentre(tree.Items()->GetFirstNode());
    EXPECT_TRUE(tree.GetHitTestInfoAt(label.x, label.y) & (1u << htOnLabel));
    EXPECT_EQ(tree.GetNodeAt(label.x, label.y), tree.Items()->GetFirstNode());
    EXPECT_EQ(tree.GetNodeAt(label.x, tree.ClientHeight() - 2), nullptr);
    // A click on a label without ClickExpand only selects.
    m_user.Click(tree, LabelCentre(scenes));
    EXPECT_TRUE(scenes->Selected());
    EXPECT_FALSE(scenes->Expanded());
}

TEST_F(TreeViewTest, ClickExpandTogglesANodeWithOneClick)
{
    TLxTreeView& tree = Tree();
    tree.SetClickExpand(true);
    TTreeNode* scenes = tree.Items()->GetFirstNode()->GetNextSibling();
    m_user.Click(tree, LabelCentre(scenes));
    EXPECT_TRUE(scenes->Expanded());
    EXPECT_FALSE(scenes->GetFirstChild()->Expanded()); // not recursive
    m_user.Click(tree, LabelCentre(scenes));
    EXPECT_FALSE(scenes->Expanded());
}

TEST_F(TreeViewTest, CheckBoxClicksGoToOnCheckItemWhichDecides)
{
    TLxTreeView& tree = Tree();
    tree.SetCheckboxes(true);
    m_user.WaitIdle();
    TTreeNode* node = tree.Items()->GetFirstNode()->GetFirstChild();
    node->SetStateIndex(2); // checked
    std::vector<bool> reported;
    tree.OnCheckItem = [&](TObject*, TTreeNode*, bool checked) { reported.push_back(checked); };
    std::optional<POINT> box = PointWith(tree, node, TVHT_ONITEMSTATEICON);
    ASSERT_TRUE(box);
    m_user.Click(tree, *box);
    EXPECT_EQ(reported, std::vector<bool>{true});
    EXPECT_TRUE(tree.GetNodeChecked(node)); // the handler left it checked
    tree.OnCheckItem = [&](TObject*, TTreeNode* n, bool checked) {
        reported.push_back(checked);
        n->SetStateIndex(checked ? 1 : 2);
    };
    m_user.Click(tree, *box);
    EXPECT_FALSE(tree.GetNodeChecked(node));
    m_user.DoubleClick(tree, *box); // each press reports the state it finds
    ASSERT_GE(reported.size(), 3u);
    EXPECT_FALSE(reported[2]);

    // A node without a state image is not checked.
    node->SetStateIndex(0);
    EXPECT_FALSE(tree.GetNodeChecked(node));

    tree.SetCheckboxes(false);
    m_user.WaitIdle();
    EXPECT_FALSE(GetWindowLongW(tree.Handle(), GWL_STYLE) & TVS_CHECKBOXES);
    EXPECT_FALSE(PointWith(tree, node, TVHT_ONITEMSTATEICON));
}

TEST_F(TreeViewTest, ItemHeightSetsEveryRowAndMinusOneGivesTheDefaultBack)
{
    TLxTreeView& tree = Tree();
    auto rowHeight = [&] {
        RECT r = tree.Items()->GetFirstNode()->DisplayRect(false);
        return r.bottom - r.top;
    };
    EXPECT_EQ(rowHeight(), 22); // as the sample form sets it
    tree.SetItemHeight(24);
    EXPECT_EQ(rowHeight(), 24);
    RECT second = tree.Items()->GetFirstNode()->GetFirstChild()->DisplayRect(false);
    EXPECT_EQ(second.top, 24);
    tree.SetItemHeight(-1);
    int standard = rowHeight();
    EXPECT_NE(standard, 24);
    EXPECT_GT(standard, 0);
    // The height outlives a new window.
    tree.SetItemHeight(30);
    tree.RecreateWnd();
    tree.HandleNeeded();
    EXPECT_EQ(rowHeight(), 30);
}

} // namespace
