// The sample form of tab controls driven as a person drives it: clicking tabs
// above, beside and in rows, the scroll arrows of a strip, Ctrl+Tab.
#include <gtest/gtest.h>

#include <memory>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/ComCtrls.h"

using namespace vcl;
using testsupport::ScriptedUser;

namespace {

using namespace std::chrono_literals;

// Each test gets a fresh sample form, shown and settled before the first click, and steers it
// through one scripted user. Tabs are clicked at the middle of the rectangle the control reports
// at that moment, so the clicks follow tabs that change rows or scroll. The outcome is read back
// from the control's properties and tab rectangles, from which child controls are showing, and in
// one case from a drawn pixel.
class TabsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("tabs"));
        m_form->Show();
        m_user.WaitIdle();
    }
    void TearDown() override { m_form.reset(); }
    template <typename T = TControl>
    T& Get(const String& name)
    {
        return m_user.ControlAs<T>(*m_form, name);
    }
    static POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    void ClickTab(TCustomTabControl& tabs, int index) { m_user.Click(tabs, Center(tabs.TabRect(index))); }

    struct FormDeleter {
        void operator()(TCustomForm* f) const { delete f; }
    };
    ScriptedUser m_user{2s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
};

TEST_F(TabsFormTest, ClickingTabsShowsTheirPagesOnTopAndOnTheSide)
{
    auto& pages = Get<TPageControl>(u"Pages");
    EXPECT_EQ(pages.ActivePage(), &Get(u"GeneralPage"));
    EXPECT_TRUE(m_user.StateOf(Get(u"AutoPlayCheck")).showing);
    EXPECT_FALSE(m_user.StateOf(Get(u"VideoPanel")).showing);
    ClickTab(pages, 1);
    EXPECT_EQ(pages.ActivePage(), &Get(u"VideoPage"));
    EXPECT_TRUE(m_user.StateOf(Get(u"VideoPanel")).showing);
    EXPECT_FALSE(m_user.StateOf(Get(u"AutoPlayCheck")).showing);

    auto& side = Get<TPageControl>(u"SidePages");
    RECT first = side.TabRect(0), third = side.TabRect(2);
    EXPECT_EQ(first.left, third.left); // stacked down the left side
    EXPECT_LT(first.right, side.DisplayRect().left);
    ClickTab(side, 2);
    EXPECT_EQ(side.ActivePage(), &Get(u"BurnSide"));
    EXPECT_TRUE(m_user.StateOf(Get(u"BurnSidePanel")).showing);
    EXPECT_FALSE(m_user.StateOf(Get(u"DiscSidePanel")).showing);

    // Ctrl+Tab while the focus is on the control turns to the next page.
    EXPECT_TRUE(m_user.StateOf(side).focused);
    // The key press names no control, so it relies on the focus the tab click left here.
    m_user.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(side.ActivePage(), &Get(u"DiscSide"));
}

TEST_F(TabsFormTest, ATabOfAFarRowComesNextToThePage)
{
    auto& rows = Get<TTabControl>(u"RowTabs");
    ASSERT_GE(rows.RowCount(), 2);
    int last = rows.Tabs()->Count() - 1;
    // Taken before the click, because selecting a tab moves its row: the last tab must end at
    // exactly this bottom, and tab 0 above it.
    int nearRowBottom = rows.TabRect(0).bottom;
    ASSERT_LT(rows.TabRect(last).bottom, nearRowBottom);
    int changes = 0;
    rows.OnChange = [&](TObject*) { ++changes; };
    ClickTab(rows, last);
    EXPECT_EQ(rows.TabIndex(), last);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rows.TabRect(last).bottom, nearRowBottom);
    EXPECT_LT(rows.TabRect(0).bottom, nearRowBottom);
    // The selected tab is open to the page: its face colour runs over the frame line.
    RECT r = rows.TabRect(last);
    QRgb px = m_user.Pixel(rows, (r.left + r.right) / 2, r.bottom);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // COLORREF keeps red in its low byte and QRgb in a higher one, so both are rebuilt by channel;
    // qRgb also makes both opaque, which leaves alpha out of the comparison.
    EXPECT_EQ(qRgb(qRed(px), qGreen(px), qBlue(px)), qRgb(GetRValue(face), GetGValue(face), GetBValue(face)));
}

TEST_F(TabsFormTest, TheArrowsScrollAStripOfTabsThatDoesNotFit)
{
    auto& strip = Get<TTabControl>(u"StripTabs");
    RECT client = strip.ClientRect();
    int last = strip.Tabs()->Count() - 1;
    ASSERT_GT(strip.TabRect(last).right, client.right);
    RECT first = strip.TabRect(0);
    // The arrows are taken as squares 2 pixels smaller than a tab's height. With tabs 20 high,
    // arrow is 18 and the click lands 9 pixels in from the right edge and 9 above the tabs'
    // bottom.
    int arrow = first.bottom - first.top - 2;
    POINT forward{client.right - arrow / 2, first.bottom - arrow / 2};
    for (int i = 0; i < last; ++i) m_user.Click(strip, forward);
    // Two arrows' width is kept free at the right, so the last tab is not covered by them when it
    // is clicked below.
    EXPECT_LE(strip.TabRect(last).right, client.right - 2 * arrow);
    EXPECT_LT(strip.TabRect(0).right, 0 + 3);
    ClickTab(strip, last);
    EXPECT_EQ(strip.TabIndex(), last);
}

} // namespace
