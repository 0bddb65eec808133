// The tree view sample form the way a person uses it: opening and closing
// nodes with their buttons and the keyboard, selecting, ticking check boxes,
// editing a label in place and looking at what the selection shows.
#include <gtest/gtest.h>

#include <memory>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/ComCtrls.h"

using namespace vcl;
using testsupport::ScriptedUser;

namespace {

using namespace std::chrono_literals;

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

class TreeViewFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("treeview"));
        m_form->Show();
        m_user.WaitIdle();
    }
    static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The middle of a node's expand button: the indent column left of its images.
    static POINT Button(TCustomTreeView& tree, TTreeNode* node)
    {
        RECT row = node->DisplayRect(false);
        return POINT{node->Level() * tree.Indent() + tree.Indent() / 2, Middle(row).y};
    }
    ScriptedUser m_user{2s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
};

TEST_F(TreeViewFormTest, ButtonsKeysAndSelection)
{
    auto& menus = m_user.ControlAs<TTreeView>(*m_form, u"MenuTree");
    TTreeNodes* nodes = menus.Items();
    TTreeNode* scenes = nodes->GetFirstNode()->GetNextSibling();
    ASSERT_EQ(scenes->Text(), u"Scene selection");
    std::vector<String> events;
    menus.OnExpanded = [&](TObject*, TTreeNode* n) { events.push_back(u"expanded " + n->Text()); };
    menus.OnCollapsed = [&](TObject*, TTreeNode* n) { events.push_back(u"collapsed " + n->Text()); };
    menus.OnChange = [&](TObject*, TTreeNode* n) { events.push_back(u"selected " + n->Text()); };

    EXPECT_EQ(menus.GetHitTestInfoAt(Button(menus, scenes).x, Button(menus, scenes).y), 1u << htOnButton);
    m_user.Click(menus, Button(menus, scenes));
    EXPECT_TRUE(scenes->Expanded());
    EXPECT_TRUE(scenes->GetFirstChild()->IsVisible());

    m_user.Click(menus, Middle(scenes->DisplayRect(true)));
    EXPECT_EQ(menus.Selected(), scenes);
    m_user.Key(Qt::Key_Down);
    EXPECT_EQ(menus.Selected(), scenes->GetFirstChild());
    m_user.Key(Qt::Key_Left); // to the parent
    EXPECT_EQ(menus.Selected(), scenes);
    m_user.Key(Qt::Key_Left); // closes it
    EXPECT_FALSE(scenes->Expanded());
    EXPECT_EQ(events, (std::vector<String>{u"expanded Scene selection", u"selected Scene selection", u"selected Page 1",
                                           u"selected Scene selection", u"collapsed Scene selection"}));

    // A double click on a label opens and closes the node.
    m_user.DoubleClick(menus, Middle(scenes->DisplayRect(true)));
    EXPECT_TRUE(scenes->Expanded());
}

TEST_F(TreeViewFormTest, CheckBoxesAndLabelEditing)
{
    auto& burn = m_user.ControlAs<TTreeView>(*m_form, u"BurnTree");
    TTreeNode* party = burn.Items()->GetFirstNode()->Item(1);
    EXPECT_EQ(party->StateIndex(), 1);
    RECT label = party->DisplayRect(true);
    POINT box{label.left - 8, Middle(label).y};
    EXPECT_EQ(burn.GetHitTestInfoAt(box.x, box.y), (1u << htOnItem) | (1u << htOnStateIcon));
    m_user.Click(burn, box);
    EXPECT_EQ(party->StateIndex(), 2);
    m_user.Click(burn, box);
    EXPECT_EQ(party->StateIndex(), 1);

    auto& menus = m_user.ControlAs<TTreeView>(*m_form, u"MenuTree");
    TTreeNode* beach = menus.Selected();
    ASSERT_NE(beach, nullptr);
    ASSERT_EQ(beach->Text(), u"Chapter 2: The beach");
    // A first click focuses the tree on the selected node; a second on its label edits it.
    POINT at{beach->DisplayRect(true).left + 6, Middle(beach->DisplayRect(true)).y};
    m_user.Click(menus, at);
    m_user.Click(menus, at);
    m_user.WaitUntil([&] { return menus.IsEditing(); }, "the label editor");
    m_user.Type(u"Chapter 2: Sunset");
    m_user.Key(Qt::Key_Return);
    EXPECT_FALSE(menus.IsEditing());
    EXPECT_EQ(beach->Text(), u"Chapter 2: Sunset");

    // The focused selection is drawn in the highlight colour.
    // (The picture is of the whole window, its border included.)
    RECT sel = beach->DisplayRect(true);
    RECT wr;
    GetWindowRect(menus.Handle(), &wr);
    POINT corner = menus.ClientToScreen(POINT{sel.right - 2, sel.top + 3});
    EXPECT_EQ(m_user.Pixel(menus, corner.x - wr.left, corner.y - wr.top),
              static_cast<QRgb>(qRgb(GetRValue(GetSysColor(COLOR_HIGHLIGHT)), GetGValue(GetSysColor(COLOR_HIGHLIGHT)),
                                     GetBValue(GetSysColor(COLOR_HIGHLIGHT))) &
                                0xFFFFFF));
}

} // namespace
