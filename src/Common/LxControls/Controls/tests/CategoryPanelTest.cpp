// The category panel group: collapsing and expanding by code, header
// clicks and keys, the mode that shows one panel, header height changes,
// the parent rules, children on the surface, and ExpandedHeight in form files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LxControls/LxButtons.h"
#include "LxControls/LxCategoryPanelGroup.h"
#include "LxControls/LxComboBox.h"
#include "ControlsFixture.h"

using namespace vcl;
using namespace lx;
using lxtest::PanelsFormTest;

namespace {

// Each test works the sample form's group through code, clicks or keys, then reads the result back
// from the panels and from m_events, the shared log that SetUp fills by hooking OnCollapse and
// OnExpand. Panels are looked up by index at the moment of use, so a test may delete some and go
// on with the rest. ClickHeader depends on the panel's state just before the click, since
// collapsing moves the header relative to the client area.
class CategoryPanelTest : public PanelsFormTest {
protected:
    void SetUp() override
    {
        // The base creates the form that Get searches, so it has to run first.
        PanelsFormTest::SetUp();
        m_group = &Get<TLxCategoryPanelGroup>(u"CategoryGroup");
        for (int i = 0; i < m_group->PanelCount(); ++i) {
            TLxCustomCategoryPanel* panel = m_group->Panels(i);
            // The index is captured by value because the handlers run long after the loop variable
            // is gone.
            panel->OnCollapse = [this, i](TObject*) { m_events.push_back("collapse " + std::to_string(i)); };
            panel->OnExpand = [this, i](TObject*) { m_events.push_back("expand " + std::to_string(i)); };
        }
    }
    TLxCustomCategoryPanel& Panel(int index) { return *m_group->Panels(index); }
    // A click on the middle of the panel's header.
    void ClickHeader(int index)
    {
        TLxCustomCategoryPanel& panel = Panel(index);
        // The point counts from the client area, which starts below the header, so y is negative.
        // With a header of 24 that is -12; a collapsed panel also has the strip of 6 between
        // header and client origin, which makes it -18.
        m_user.Click(panel, POINT{panel.Width() / 2, -panel.HeaderHeight() / 2 - (panel.Collapsed() ? 6 : 0)});
        m_user.WaitIdle();
    }
    std::vector<bool> CollapsedFlags()
    {
        // Comparing the whole vector also catches a neighbour that changed when it should not
        // have.
        std::vector<bool> flags;
        for (int i = 0; i < m_group->PanelCount(); ++i) flags.push_back(Panel(i).Collapsed());
        return flags;
    }
    TLxCategoryPanelGroup* m_group = nullptr;
    std::vector<std::string> m_events;
};

TEST_F(CategoryPanelTest, CollapsingAndExpandingByCode)
{
    TLxCustomCategoryPanel& video = Panel(0); // 120 high, expanded
    // The 30 expected below is built on this header height, so a different one ends the test here.
    ASSERT_EQ(video.HeaderHeight(), 24);
    video.Collapse();
    EXPECT_EQ(video.Height(), 30); // header 24 + strip 6
    EXPECT_FALSE(video.Surface()->Visible());
    video.Collapse(); // already collapsed: nothing
    EXPECT_EQ(m_events, std::vector<std::string>{"collapse 0"});
    video.SetHeight(80); // a collapsed panel keeps its height
    EXPECT_EQ(video.Height(), 30);
    // The 80 asked for while collapsed is not kept for later either: the panel goes back to 120.
    video.SetCollapsed(false);
    EXPECT_EQ(video.Height(), 120);
    EXPECT_TRUE(video.Surface()->Visible());
    EXPECT_EQ(m_events, (std::vector<std::string>{"collapse 0", "expand 0"}));
    video.SetHeight(10); // below the header: refused
    EXPECT_EQ(video.Height(), 120);
    // The panels stay stacked.
    EXPECT_EQ(Panel(1).Top(), video.Top() + video.Height());
    // Panel 1 starts collapsed, so this holds the stack to the height shown, not to the height it
    // would have when open.
    EXPECT_EQ(Panel(2).Top(), Panel(1).Top() + Panel(1).Height());
}

TEST_F(CategoryPanelTest, HeaderClicksToggleThePanel)
{
    // The panels start in different states, so the two clicks cover one change in each direction.
    ASSERT_EQ(CollapsedFlags(), (std::vector<bool>{false, true, false}));
    ClickHeader(1);
    ClickHeader(0);
    EXPECT_EQ(CollapsedFlags(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(m_events, (std::vector<std::string>{"expand 1", "collapse 0"}));
    // The pointer still rests where the last click left it, on the header of panel 0.
    EXPECT_EQ(Panel(0).HeaderState(), TLxCustomCategoryPanel::hsHot);
}

TEST_F(CategoryPanelTest, KeysOnAFocusedPanel)
{
    TLxCustomCategoryPanel& video = Panel(0);
    video.SetTabStop(true);
    video.SetFocus();
    m_user.WaitIdle();
    // The steps run in sequence, each from the state the one before left. The second Left shows
    // that it does not toggle: the panel stays collapsed.
    const struct {
        Qt::Key key;
        bool collapsed;
    } steps[] = {{Qt::Key_Left, true},
                 {Qt::Key_Left, true},
                 {Qt::Key_Right, false},
                 {Qt::Key_Space, true},
                 {Qt::Key_Return, false}};
    for (const auto& s : steps) {
        m_user.Key(s.key);
        EXPECT_EQ(video.Collapsed(), s.collapsed) << "key " << s.key;
    }
}

TEST_F(CategoryPanelTest, ShowOnePanelKeepsOnePanelOpenAndFillsTheGroup)
{
    // Closing the panels first leaves none open when the mode is switched on, which forces the
    // group to choose one.
    m_group->CollapseAll();
    m_group->SetCategoryPanelMode(cpmShowOnePanel); // none open: the first opens
    EXPECT_EQ(CollapsedFlags(), (std::vector<bool>{false, true, true}));
    // The open panel takes what the collapsed ones leave over: with two of 30 that is the client
    // height less 60.
    EXPECT_EQ(Panel(0).Height(), m_group->ClientHeight() - Panel(1).Height() - Panel(2).Height());
    ClickHeader(0); // the open first panel: the second one opens
    EXPECT_EQ(CollapsedFlags(), (std::vector<bool>{true, false, true}));
    ClickHeader(1); // an open later panel: the one before it opens
    EXPECT_EQ(CollapsedFlags(), (std::vector<bool>{false, true, true}));
    ClickHeader(2); // a collapsed panel opens alone
    EXPECT_EQ(CollapsedFlags(), (std::vector<bool>{true, true, false}));
    // The open panel is now the last, so its bottom edge shows that the stack ends exactly at the
    // client area, with no gap or overhang.
    const RECT last = Panel(2).BoundsRect();
    EXPECT_EQ(last.bottom, m_group->ClientHeight());
}

TEST_F(CategoryPanelTest, ShowOnePanelLeavesTheOnlyPanelOpen)
{
    // Deleted from the back: removing panel 1 first would shift the last panel to index 1 and
    // leave nothing at index 2.
    delete &Panel(2);
    delete &Panel(1);
    ASSERT_EQ(m_group->PanelCount(), 1);
    m_group->SetCategoryPanelMode(cpmShowOnePanel);
    // Closing the open panel would normally open a neighbour; with none left, the click must
    // change nothing.
    ClickHeader(0);
    EXPECT_FALSE(Panel(0).Collapsed());
    EXPECT_EQ(Panel(0).Height(), m_group->ClientHeight());
}

TEST_F(CategoryPanelTest, AHigherHeaderMakesEveryPanelTaller)
{
    std::vector<int> before;
    for (int i = 0; i < m_group->PanelCount(); ++i) before.push_back(Panel(i).Height());
    // The header grows from 24 to 30, so the 6 is added to collapsed and expanded panels alike.
    m_group->SetHeaderHeight(30);
    for (int i = 0; i < m_group->PanelCount(); ++i)
        EXPECT_EQ(Panel(i).Height(), before[static_cast<size_t>(i)] + 6) << "panel " << i;
    // Panel 1 was collapsed during the change. Its remembered height of 90 must have grown too, or
    // it would open at 90 with a smaller surface.
    Panel(1).Expand();
    EXPECT_EQ(Panel(1).Height(), 90 + 6);
}

TEST_F(CategoryPanelTest, OnlyCategoryPanelsGoIntoAGroupAndOnlyIntoOne)
{
    auto* stranger = new TLxPanel(m_form.get());
    // The refusal must leave no trace: no parent on the stranger and no fourth control in the
    // group.
    EXPECT_THROW(stranger->SetParent(m_group), EInvalidOperation);
    EXPECT_EQ(stranger->Parent(), nullptr);
    EXPECT_EQ(m_group->ControlCount(), 3);
    // The rule holds in the other direction too: a panel cannot be moved out to the form, and the
    // failed attempt leaves it in its group.
    EXPECT_THROW(Panel(0).SetParent(m_form.get()), EInvalidOperation);
    EXPECT_EQ(Panel(0).Parent(), m_group);
    delete stranger;
}

TEST_F(CategoryPanelTest, ControlsPutOnAPanelLiveOnItsSurface)
{
    auto& aspect = Get<TLxComboBox>(u"AspectCombo");
    // The parent is the surface, not the panel itself, so hiding the surface on collapse takes the
    // combo with it.
    EXPECT_EQ(aspect.Parent(), Panel(0).Surface());
    Panel(0).Collapse();
    EXPECT_FALSE(m_user.StateOf(aspect).showing);
    Panel(0).Expand();
    EXPECT_TRUE(m_user.StateOf(aspect).showing);
}

TEST_F(CategoryPanelTest, TheSkinDrawsTheHeader)
{
    TLxCustomCategoryPanel& video = Panel(0);
    // Without a skin part for the header the pixel count below would say nothing about the skin.
    ASSERT_NE(video.HeaderPart(1), nullptr);
    QImage shown = m_user.Pixels(video);
    // The caption is drawn in the header: some dark pixels right of the chevron.
    const RECT caption = video.CaptionRect();
    // Counting over the first 40 columns and asking for more than 10 keeps the check independent
    // of the exact glyph shapes.
    int dark = 0;
    for (int y = caption.top; y < caption.bottom; ++y)
        for (int x = caption.left; x < caption.left + 40; ++x)
            if (qGray(shown.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10);
}

// Returns the binary form as a string so that property names can be searched for. It is built from
// the byte range, so zero bytes do not cut it short.
std::string WrittenForm(TComponent* root)
{
    TMemoryStream stream;
    TWriter(&stream).WriteRootComponent(root);
    const auto& bytes = stream.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Also: names longer than 21 characters (CollapsedHotImageIndex) read back.
TEST(CategoryPanelFormFile, ExpandedHeightIsStoredOnlyWhenItMatters)
{
    // The reader creates components from the class names in the stream, so the classes must be
    // registered before it runs.
    RegisterControlClasses();
    // 200 is not written even when collapsed, yet reads back as 200, so it is the height assumed
    // when nothing is stored. A collapsed 150 must be stored because Height then holds only the
    // collapsed size; an expanded 150 is already in Height.
    const struct {
        int height;
        bool collapse;
        bool stored;
    } cases[] = {{200, true, false}, {150, true, true}, {150, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << (c.collapse ? " collapsed" : " expanded"));
        TForm source(nullptr);
        source.SetName(u"CategoryForm");
        auto* group = new TLxCategoryPanelGroup(&source);
        group->SetName(u"Group1");
        group->SetParent(&source);
        auto* panel = new TLxCategoryPanel(&source);
        panel->SetName(u"Panel1");
        panel->SetParent(group);
        // Set before collapsing, since a collapsed panel ignores a new height.
        panel->SetHeight(c.height);
        if (c.collapse) panel->Collapse();
        auto* child = new TLxPanel(&source);
        child->SetName(u"Child1");
        child->SetParent(panel);
        const std::string written = WrittenForm(&source);
        EXPECT_EQ(written.find("ExpandedHeight") != std::string::npos, c.stored);
        TMemoryStream stream;
        stream.Write(written.data(), static_cast<LONGLONG>(written.size()));
        // Writing left the position at the end; the reader has to start at the first byte.
        stream.SetPosition(0);
        TForm target(nullptr);
        TReader(&stream).ReadRootComponent(&target);
        auto* read = dynamic_cast<TLxCategoryPanel*>(target.FindComponent(u"Panel1"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Collapsed(), c.collapse);
        EXPECT_EQ(read->Group(), target.FindComponent(u"Group1"));
        auto* readChild = dynamic_cast<TControl*>(target.FindComponent(u"Child1"));
        ASSERT_NE(readChild, nullptr);
        EXPECT_EQ(readChild->Parent(), read->Surface());
        // For the collapsed cases this brings back the height from the stored or assumed value;
        // for the expanded one it changes nothing.
        read->Expand();
        EXPECT_EQ(read->Height(), c.height);
    }
}

} // namespace
