// The skinned page control: which parts of an item draw the tabs and the
// frame, the hot tab under the scripted user's mouse, and the page rules it
// keeps from the class library's page control.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "LxControls/LxPageControl.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;
using namespace lx;
using namespace std::chrono_literals;

namespace {

// Tests a page control drawn from skin items, on a sample form that SetUp builds and shows for
// each test. FormDeleter lets a unique_ptr own that form, and controls a test creates with the
// form as owner are freed along with it. LoadLayoutItems feeds the skin engine made-up items, so
// the choice of tab and frame parts can be checked apart from the real skin. The other tests use
// the form's own page controls through the mouse, the keyboard and pixels read from the screen.
struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("skinbars"));
        m_form->Show();
        m_user.WaitIdle();
    }
    testsupport::ScriptedUser m_user{2s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
};

// Writes a skin file of tab-control items with differing part layouts into
// the skin folder's neighbour and loads it.
void LoadLayoutItems()
{
    // The file has to lie in the skin path, because LoadSkinFile is given its bare name.
    const std::filesystem::path file = std::filesystem::path(base::Utf16ToUtf8(SkinEngine()->SkinPath())) /
                                       "PageLayoutsTest.xml";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the engine reads it.
    std::ofstream(file) << R"(<?xml version="1.0"?>
<Skin>
  <Item name="TabsFirstFrameNamed">
    <Part Name="Tab"><State/><State/><State/></Part>
    <Part Name="frame"><State/><State/><State/></Part>
    <Part Name="Extra"><State/></Part>
  </Item>
  <Item name="TabsFirstFrameTwoStates">
    <Part Name="Tab"><State/><State/><State/></Part>
    <Part Name="Other"><State/><State/></Part>
  </Item>
  <Item name="TabsFirstThreeStateSecond">
    <Part Name="Tab"><State/><State/><State/></Part>
    <Part Name="Other"><State/><State/><State/></Part>
  </Item>
  <Item name="FrameFirst">
    <Part Name="Frame"><State/><State/></Part>
    <Part Name="Tab"><State/><State/><State/></Part>
  </Item>
  <Item name="OnePart">
    <Part Name="Tab"><State/><State/><State/></Part>
  </Item>
</Skin>
)";
    ASSERT_TRUE(SkinEngine()->LoadSkinFile(u"PageLayoutsTest.xml"));
    // The file can go at once: the engine keeps the loaded items, and the test selects them by
    // name afterwards.
    std::filesystem::remove(file);
}

TEST_F(PageControlTest, ItemLayoutChoosesTabAndFrameParts)
{
    LoadLayoutItems();
    // A second part is the frame if it is called frame, in either case, or has two states. If
    // neither part shows itself to be the frame, part 0 draws both tabs and frame. An item with a
    // single part has a frame but no tab part.
    const struct {
        const char16_t* item;
        int tabPart; // part index, -1 for none
        int framePart;
        bool frameIsPart1;
    } cases[] = {
        {u"TabsFirstFrameNamed", 0, 1, true},
        {u"TabsFirstFrameTwoStates", 0, 1, true},
        {u"TabsFirstThreeStateSecond", 0, 0, false},
        {u"FrameFirst", 1, 0, false},
        {u"OnePart", -1, 0, false},
        {u"TabControl", 1, 0, false}, // the default skin: frame first
    };
    auto* pages = new TLxPageControl(m_form.get());
    pages->SetParent(m_form.get());
    // One control goes through all the rows, so each change of skin name must choose the parts
    // afresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(base::Utf16ToUtf8(c.item));
        // Sets the name through the published property, the way a form file or a designer would.
        SetPropValue(pages, u"SkinName", c.item);
        TSkinItem* item = pages->Item();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(pages->TabPart(), c.tabPart < 0 ? nullptr : item->GetPartByIndex(c.tabPart));
        EXPECT_EQ(pages->FramePart(), item->GetPartByIndex(c.framePart));
        EXPECT_EQ(pages->FrameIsPart1(), c.frameIsPart1);
    }
    // An unknown name isn't an error: it leaves the control without an item, and painting must
    // cope with the null parts.
    pages->SetSkinName(u"NoSuchTabControl");
    EXPECT_EQ(pages->Item(), nullptr);
    EXPECT_EQ(pages->FramePart(), nullptr);
    pages->Repaint(); // the plain page control paints
}

TEST_F(PageControlTest, HotTabFollowsTheMouseAndClicksSwitchPages)
{
    // The same steps for tabs along the top and along the side, as both hit testing and the strip
    // depend on the orientation.
    for (const char16_t* name : {u"TopPages", u"SidePages"}) {
        SCOPED_TRACE(base::Utf16ToUtf8(name));
        auto& pages = m_user.ControlAs<TLxPageControl>(*m_form, name);
        ASSERT_NE(pages.Item(), nullptr);
        const RECT second = pages.TabRect(1);
        const POINT centre{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
        m_user.MoveTo(pages, centre);
        EXPECT_EQ(pages.HotTab(), 1);
        const RECT strip = pages.TabStripRect();
        EXPECT_TRUE(PtInRect(&strip, centre));
        m_user.Click(pages, centre);
        EXPECT_EQ(pages.ActivePageIndex(), 1);
        EXPECT_TRUE(pages.Pages(1)->Visible());
        EXPECT_FALSE(pages.Pages(0)->Visible());
        const RECT display = pages.DisplayRect();
        m_user.MoveTo(pages, POINT{(display.left + display.right) / 2, (display.top + display.bottom) / 2});
        EXPECT_EQ(pages.HotTab(), -1);
        // Goes back to the tab first, because the hot tab was already cleared over the page area
        // and leaving the control would prove nothing.
        m_user.MoveTo(pages, centre);
        m_user.MoveTo(*m_form, POINT{5, 5});
        EXPECT_EQ(pages.HotTab(), -1);
    }
}

TEST_F(PageControlTest, HidingTheActiveTabActivatesTheNeighbour)
{
    auto& pages = m_user.ControlAs<TLxPageControl>(*m_form, u"TopPages");
    pages.SetActivePageIndex(1);
    pages.Pages(1)->SetTabVisible(false);
    // Tab indexes count visible tabs only, while page indexes don't change: hiding page 1 gives it
    // tab index -1 and moves page 2 to tab 1.
    EXPECT_EQ(pages.Pages(1)->TabIndex(), -1);
    EXPECT_EQ(pages.Pages(2)->TabIndex(), 1);
    EXPECT_NE(pages.ActivePageIndex(), 1);
    EXPECT_NE(pages.ActivePage(), nullptr);
    EXPECT_TRUE(dynamic_cast<TLxTabSheet*>(pages.Pages(0)) != nullptr);
    // The page class must be registered by name, as form loading creates its objects from class
    // names.
    EXPECT_NE(FindClass(u"TLxTabSheet"), nullptr);
}

// A form docked into the skinned page control shows on a skinned page of its
// own; a person's double click on that page's tab undocks it.
TEST_F(PageControlTest, ADockedFormGetsASkinnedPageAndADoubleClickUndocksIt)
{
    auto& pages = m_user.ControlAs<TLxPageControl>(*m_form, u"TopPages");
    // Switched on before ManualDock, since the page control has to be a dock site to take the
    // form.
    pages.SetDockSite(true);
    const int before = pages.PageCount();
    // Owned by the sample form, so it lives on after its page is removed and is freed with that
    // form.
    auto* docked = new TForm(m_form.get(), 0);
    docked->SetCaption(u"Docked notes");
    docked->Show();
    ASSERT_TRUE(docked->ManualDock(&pages));
    m_user.WaitIdle();
    ASSERT_EQ(pages.PageCount(), before + 1);
    TTabSheet* page = pages.DockPage(docked);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(dynamic_cast<TLxTabSheet*>(page), nullptr);
    EXPECT_EQ(pages.ActivePage(), page);
    EXPECT_EQ(page->Caption(), u"Docked notes");
    // TabRect takes a tab index, which differs from the page index once a tab is hidden.
    const RECT tab = pages.TabRect(page->TabIndex());
    m_user.DoubleClick(pages, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
    EXPECT_EQ(docked->HostDockSite(), nullptr);
    EXPECT_EQ(docked->Parent(), nullptr);
    EXPECT_EQ(pages.PageCount(), before);
}

// Transparent shows the parent's background around the tabs; without it the
// control's own colour is there.
TEST_F(PageControlTest, TransparentShowsTheParentAroundTheTabs)
{
    auto& pages = m_user.ControlAs<TLxPageControl>(*m_form, u"TopPages");
    // Magenta and green read the same in TColor's blue, green, red order and in Qt's red, green,
    // blue, so the pixel compares without swapping bytes.
    const TColor parent = static_cast<TColor>(0x00FF00FF), own = static_cast<TColor>(0x0000FF00);
    m_form->SetColor(parent);
    pages.SetColor(own);
    const RECT last = pages.TabRect(pages.PageCount() - 1);
    // Halfway between the last tab and the control's right edge, at the height of the tabs, where
    // neither a tab nor a page covers the background.
    const POINT beside{(last.right + pages.Width()) / 2, (last.top + last.bottom) / 2};
    ASSERT_LT(last.right + 4, pages.Width()) << "room beside the tabs";
    const QRgb parentRgb = qRgb(0xFF, 0x00, 0xFF) & 0xFFFFFF, ownRgb = qRgb(0x00, 0xFF, 0x00) & 0xFFFFFF;
    // Goes back to true at the end, so that switching is tested in both directions.
    for (bool transparent : {true, false, true}) {
        pages.SetTransparent(transparent);
        pages.Invalidate();
        // Waits for the repaint; the pixel would otherwise still show the earlier setting.
        m_user.WaitIdle();
        EXPECT_EQ(m_user.Pixel(pages, beside.x, beside.y) & 0xFFFFFF, transparent ? parentRgb : ownRgb)
            << "transparent " << transparent;
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab, pressed while the focus is in the control,
// turn the pages forward and back, wrapping and passing over hidden tabs.
TEST_F(PageControlTest, CtrlTabTurnsThePages)
{
    auto& pages = m_user.ControlAs<TLxPageControl>(*m_form, u"TopPages");
    const RECT first = pages.TabRect(0);
    // Clicking the first tab gives the control the focus the keys need and makes page 0 the start.
    m_user.Click(pages, POINT{(first.left + first.right) / 2, (first.top + first.bottom) / 2});
    ASSERT_EQ(pages.ActivePageIndex(), 0);
    m_user.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages.ActivePageIndex(), 1);
    // Qt reports Tab with Shift as Key_Backtab. The first press goes from page 1 to 0, the second
    // wraps to 2.
    m_user.Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    m_user.Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages.ActivePageIndex(), 2) << "back from the first wraps to the last";
    pages.Pages(0)->SetTabVisible(false);
    // From page 2 the next page would wrap to 0, but its tab is hidden, so the turn goes on to 1.
    m_user.Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages.ActivePageIndex(), 1) << "the hidden tab's page is passed over";
}

} // namespace
