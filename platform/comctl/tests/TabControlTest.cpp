// The tab control through its messages and through mouse and key input: tab
// rows, side positions, scroll arrows, hit tests, images and highlight.
#include <string>

#include "ControlTest.h"
#include "win32/Surface.h"

using namespace ctltest;

namespace {

// Drives a tab control with window messages and simulated clicks and keys, then checks its
// answers, item rectangles, recorded notifications and pixels. Tests build the control with
// MakeTabs, or with Make and Add, and read the geometry back through ItemRect and Display. The
// centres of those rectangles are fed to Click and HitTest, so most positions do not depend on
// font size. Notifications pile up in the list behind Notifies until a test clears it, and the
// notify and draw hooks on Current() stay set until replaced.
class TabControlTest : public ControlTest {
protected:
    HWND MakeTabs(DWORD style, int width, int height, std::initializer_list<const char16_t*> texts, int id = 9)
    {
        HWND tc = Make(WC_TABCONTROLW, style, 10, 10, width, height, id);
        for (const char16_t* text : texts) Add(tc, text);
        Pump();
        return tc;
    }
    static int Add(HWND tc, const char16_t* text, int image = -1)
    {
        // The struct is not zeroed; the mask limits the control to the fields filled in below.
        TCITEMW item;
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<LPWSTR>(text);
        item.iImage = image;
        // The present item count is used as the insert index, so each tab is appended, and the new
        // index is returned.
        return static_cast<int>(SendMessageW(tc, TCM_INSERTITEMW, SendMessageW(tc, TCM_GETITEMCOUNT, 0, 0),
                                             reinterpret_cast<LPARAM>(&item)));
    }
    static RECT ItemRect(HWND tc, int index)
    {
        RECT r{};
        // A failed request is reported but does not stop the test, and the zeroed rectangle is
        // returned.
        EXPECT_TRUE(SendMessageW(tc, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    static POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    static int HitTest(HWND tc, POINT p, UINT* flags = nullptr)
    {
        // Only the point goes in; the control answers with the index, or -1 for a miss, and writes
        // the kind of hit into flags.
        TCHITTESTINFO info;
        info.pt = p;
        int index = static_cast<int>(SendMessageW(tc, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if (flags) *flags = info.flags;
        return index;
    }
    static RECT Display(HWND tc)
    {
        RECT r;
        GetClientRect(tc, &r);
        // FALSE turns a window rectangle into the display area inside it, so the client rectangle
        // has to be loaded first.
        SendMessageW(tc, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    static std::u16string Text(HWND tc, int index)
    {
        WCHAR buffer[32] = {};
        TCITEMW item;
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 32;
        SendMessageW(tc, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        // The return converts the buffer to a string of its own, so the local array may go out of
        // scope. Text beyond 31 characters would not fit.
        return buffer;
    }
    std::vector<UINT>& Notifies() { return Current().notifications; }
};

TEST_F(TabControlTest, ItemsAreInsertedChangedAndDeleted)
{
    HWND tc = MakeTabs(0, 300, 200, {u"One", u"Two", u"Three"});
    EXPECT_EQ(SendMessageW(tc, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 0);                       // the first tab came selected
    EXPECT_EQ(SendMessageW(tc, TCM_SETCURSEL, static_cast<WPARAM>(-1), 0), 0); // answers the previous selection
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), -1);
    // This -1 is the previous selection, cleared two lines up. The next -1 means failure, because
    // tab 2 is selected by then.
    EXPECT_EQ(SendMessageW(tc, TCM_SETCURSEL, 2, 0), -1);
    EXPECT_EQ(SendMessageW(tc, TCM_SETCURSEL, 7, 0), -1); // out of range: refused
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Notifies().empty()); // setting by message does not notify

    TCITEMW item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(u"Zero");
    item.lParam = 42;
    // Inserting at 0 shifts the others up by one, so "Three" goes from index 2 to 3 and takes the
    // selection along.
    EXPECT_EQ(SendMessageW(tc, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 3); // the selection moves with its tab
    EXPECT_EQ(Text(tc, 0), u"Zero");
    EXPECT_EQ(Text(tc, 3), u"Three");
    TCITEMW got;
    got.mask = TCIF_PARAM;
    SendMessageW(tc, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.lParam, 42);

    // With only TCIF_TEXT in the mask, the change leaves the item's lParam alone.
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(u"A much longer caption");
    RECT before = ItemRect(tc, 1);
    SendMessageW(tc, TCM_SETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_GT(ItemRect(tc, 1).right - ItemRect(tc, 1).left, before.right - before.left); // tabs fit their text
    // The tab after the widened one has moved along, leaving no gap or overlap.
    EXPECT_EQ(ItemRect(tc, 2).left, ItemRect(tc, 1).right);

    EXPECT_TRUE(SendMessageW(tc, TCM_DELETEITEM, 3, 0));
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), -1); // the selected tab went
    // Three items remain, 0 to 2, so the same index is now out of range.
    EXPECT_FALSE(SendMessageW(tc, TCM_DELETEITEM, 3, 0));
    SendMessageW(tc, TCM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageW(tc, TCM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(TabControlTest, ClickSelectsATabAndTheParentMayRefuse)
{
    HWND tc = MakeTabs(0, 300, 200, {u"One", u"Two", u"Three"});
    SendMessageW(tc, TCM_SETCURSEL, 0, 0);
    POINT p = Center(ItemRect(tc, 2));
    Click(tc, p.x, p.y);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 2);
    // The list was not cleared beforehand, so this also requires that creation and TCM_SETCURSEL
    // recorded nothing.
    EXPECT_EQ(Notifies(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));

    Notifies().clear();
    // A nonzero answer to TCN_SELCHANGING refuses the change. TCN_SELCHANGE then fails to appear,
    // while NM_CLICK is still sent.
    Current().notify = [](const NMHDR& h) -> LRESULT { return h.code == TCN_SELCHANGING; };
    p = Center(ItemRect(tc, 1));
    Click(tc, p.x, p.y);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Notifies(), (std::vector<UINT>{TCN_SELCHANGING, NM_CLICK}));

    // Below the tabs, on the page: nothing.
    Current().notify = nullptr;
    // The refusing hook is gone by now, so a selection that stays at 2 is owed to the place of the
    // click.
    Notifies().clear();
    RECT d = Display(tc);
    Click(tc, Center(d).x, Center(d).y);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Notifies().empty());
}

TEST_F(TabControlTest, ArrowKeysMoveTheSelection)
{
    HWND tc = MakeTabs(0, 300, 200, {u"One", u"Two", u"Three"});
    SendMessageW(tc, TCM_SETCURSEL, 1, 0);
    SetFocus(tc);
    Pump();
    // Cleared after the focus change, so that the first entry checked at the end comes from a key
    // press.
    Notifies().clear();
    Key(Qt::Key_Right);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 2);
    Key(Qt::Key_Right); // stays on the last tab
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 2);
    Key(Qt::Key_Home);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Notifies().front(), TCN_KEYDOWN);
}

// Each side: the tabs lie along that side, the display area beside them, and
// a hit on a tab finds it.
TEST_F(TabControlTest, SidePositionsPlaceTabsAndDisplayArea)
{
    // The side name labels failures and also picks the branch of checks below.
    struct Case {
        DWORD style;
        const char* side;
    };
    // TCS_RIGHT and TCS_BOTTOM share one bit value; TCS_VERTICAL decides which of the two is
    // meant.
    for (const Case& c : {Case{0, "top"}, Case{TCS_BOTTOM, "bottom"}, Case{TCS_VERTICAL, "left"},
                          Case{TCS_VERTICAL | TCS_RIGHT, "right"}}) {
        SCOPED_TRACE(c.side);
        HWND tc = MakeTabs(c.style, 300, 240, {u"One", u"Two"});
        RECT client, d = Display(tc), t0 = ItemRect(tc, 0), t1 = ItemRect(tc, 1);
        GetClientRect(tc, &client);
        std::string side = c.side;
        if (side == "top") {
            EXPECT_EQ(t0.top, t1.top);
            EXPECT_LT(t0.right, d.right);
            EXPECT_GE(d.top, t0.bottom);
            // The page keeps a 4 pixel margin on the side away from the tabs: a client area 240
            // high gives a display bottom of 236.
            EXPECT_EQ(d.bottom, client.bottom - 4);
        } else if (side == "bottom") {
            EXPECT_EQ(t0.bottom, t1.bottom);
            EXPECT_LE(d.bottom, t0.top);
            EXPECT_EQ(d.top, 4);
        } else if (side == "left") {
            EXPECT_EQ(t0.left, t1.left);
            EXPECT_EQ(t1.top, t0.bottom); // side tabs run down the side
            EXPECT_GE(d.left, t0.right);
            EXPECT_EQ(d.right, client.right - 4);
        } else {
            EXPECT_EQ(t0.right, t1.right);
            EXPECT_EQ(t1.top, t0.bottom);
            EXPECT_LE(d.right, t0.left);
            EXPECT_EQ(d.left, 4);
        }
        UINT flags = 0;
        EXPECT_EQ(HitTest(tc, Center(t1), &flags), 1);
        EXPECT_EQ(flags, TCHT_ONITEMLABEL);
        EXPECT_EQ(HitTest(tc, Center(d), &flags), -1);
        EXPECT_EQ(flags, TCHT_NOWHERE);
        // The larger rectangle around a display area gives the window back.
        RECT back = d;
        // TRUE is the inverse of the call in Display, so the round trip must end at the client
        // rectangle exactly.
        SendMessageW(tc, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
        EXPECT_TRUE(EqualRect(&back, &client));
        // Each case creates its control at the same place with the same id, so the old one goes
        // first.
        DestroyWindow(tc);
    }
}

TEST_F(TabControlTest, MultiLineRowsKeepTheSelectedRowNextToThePage)
{
    HWND tc = MakeTabs(TCS_MULTILINE, 200, 200,
                       {u"First tab", u"Second tab", u"Third tab", u"Fourth tab", u"Fifth tab", u"Sixth tab"});
    int rows = static_cast<int>(SendMessageW(tc, TCM_GETROWCOUNT, 0, 0));
    // Fatal, because the checks below need a second row to move.
    ASSERT_GE(rows, 2);
    RECT d = Display(tc);
    SendMessageW(tc, TCM_SETCURSEL, 0, 0);
    // Kept as the fixed line where the selected row ends; the clicked tab's row must land on it
    // later.
    int pageRowBottom = ItemRect(tc, 0).bottom;
    EXPECT_GE(d.top, pageRowBottom);
    // The rows are stretched to the full width.
    RECT client;
    GetClientRect(tc, &client);
    int last = 5;
    EXPECT_EQ(ItemRect(tc, last).right, client.right - 2);
    // The page lies below the rows, so a smaller top means a row farther from it.
    EXPECT_LT(ItemRect(tc, last).top, ItemRect(tc, 0).top);

    // Clicking a tab of a far row brings its row next to the page.
    POINT p = Center(ItemRect(tc, last));
    Click(tc, p.x, p.y);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), last);
    EXPECT_EQ(ItemRect(tc, last).bottom, pageRowBottom);
    EXPECT_LT(ItemRect(tc, 0).top, ItemRect(tc, last).top);
    // Hit testing has to follow the new row order, not the one from before the click.
    EXPECT_EQ(HitTest(tc, Center(ItemRect(tc, 0))), 0);

    // Ragged rows keep their natural widths.
    SetWindowLongW(tc, GWL_STYLE, GetWindowLongW(tc, GWL_STYLE) | TCS_RAGGEDRIGHT);
    // No STYLESTRUCT is passed, so the new style can only be read from the window, where it is
    // already stored.
    SendMessageW(tc, WM_STYLECHANGED, GWL_STYLE, 0);
    EXPECT_LT(ItemRect(tc, last).right, client.right - 2);
}

TEST_F(TabControlTest, ScrollArrowsShowTabsThatDoNotFit)
{
    HWND tc = MakeTabs(0, 160, 120, {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo"});
    EXPECT_EQ(SendMessageW(tc, TCM_GETROWCOUNT, 0, 0), 1);
    RECT client;
    GetClientRect(tc, &client);
    // Fatal, because without a tab past the right edge there would be nothing to scroll.
    ASSERT_GT(ItemRect(tc, 4).right, client.right);
    RECT first = ItemRect(tc, 0);
    // The forward arrow is the last square of the strip.
    int arrow = first.bottom - first.top - 2;
    // Aims at the arrow's middle. If a tab is 20 high, arrow is 18 and the click lands 9 left of
    // the client edge; the back arrow's middle is then 18 + 9 = 27 from it.
    Click(tc, client.right - arrow / 2, first.top + arrow / 2);
    EXPECT_EQ(ItemRect(tc, 1).left, first.left); // the second tab leads now
    EXPECT_LT(ItemRect(tc, 0).right, ItemRect(tc, 1).left + 1);
    EXPECT_EQ(SendMessageW(tc, TCM_GETCURSEL, 0, 0), 0); // scrolling does not select

    // The back arrow, just before it.
    Click(tc, client.right - arrow - arrow / 2, first.top + arrow / 2);
    EXPECT_EQ(ItemRect(tc, 0).left, first.left);

    // Selecting a tab out of view scrolls it in.
    SendMessageW(tc, TCM_SETCURSEL, 4, 0);
    // The two arrows cover the end of the strip, so a tab counts as in view only if it ends before
    // them, 36 pixels from the edge with arrows of 18.
    EXPECT_LE(ItemRect(tc, 4).right, client.right - 2 * arrow);
    EXPECT_GE(ItemRect(tc, 4).left, 0);
}

TEST_F(TabControlTest, ImagesHighlightAndOwnerDraw)
{
    HIMAGELIST images = ImageList_Create(12, 12, ILC_COLOR32, 2, 2);
    QImage strip(24, 12, QImage::Format_ARGB32);
    strip.fill(qRgb(255, 0, 0));
    HBITMAP bitmap = win32::BitmapFromImage(strip);
    // The 24 pixel strip is cut into two 12 pixel images, so one call returns index 0 and leaves a
    // count of 2. Both are red.
    EXPECT_EQ(ImageList_Add(images, bitmap, nullptr), 0);
    // The image list holds its own copy of the pixels, so the bitmap can go.
    DeleteObject(bitmap);
    EXPECT_EQ(ImageList_GetImageCount(images), 2);

    HWND tc = Make(WC_TABCONTROLW, 0, 10, 10, 300, 200);
    // Set before any tab is added, which is why this test does not start with MakeTabs.
    SendMessageW(tc, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    Add(tc, u"Picture", 1);
    Add(tc, u"Plain");
    // Selecting the other tab leaves tab 0 unselected for the pixel checks below.
    SendMessageW(tc, TCM_SETCURSEL, 1, 0);
    RECT r = ItemRect(tc, 0);
    UINT flags = 0;
    // Twelve pixels into the tab: 6 to reach the image and 6 more to its middle.
    EXPECT_EQ(HitTest(tc, POINT{r.left + 6 + 6, (r.top + r.bottom) / 2}, &flags), 0);
    EXPECT_EQ(flags, TCHT_ONITEMICON);
    EXPECT_EQ(HitTest(tc, POINT{r.right - 8, (r.top + r.bottom) / 2}, &flags), 0);
    EXPECT_EQ(flags, TCHT_ONITEMLABEL);
    // The image is drawn in the tab, centred with its text.
    bool red = false;
    // Scans along the tab's middle and stops at the first red pixel, so the exact start of the
    // centred content does not matter.
    for (int x = r.left; x < r.right && !red; ++x)
        red = Pixel(tc, x, (r.top + r.bottom) / 2 + 1) == Rgb(RGB(255, 0, 0));
    EXPECT_TRUE(red);

    // A highlighted tab is filled with the highlight colour.
    EXPECT_TRUE(SendMessageW(tc, TCM_HIGHLIGHTITEM, 0, MAKELONG(TRUE, 0)));
    TCITEMW state;
    state.mask = TCIF_STATE;
    state.dwStateMask = TCIS_HIGHLIGHTED;
    SendMessageW(tc, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(state.dwState, TCIS_HIGHLIGHTED);
    // Four pixels in from the corner shows the tab's fill, away from its text and image.
    EXPECT_EQ(Pixel(tc, r.right - 4, r.top + 4), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
    SendMessageW(tc, TCM_HIGHLIGHTITEM, 0, MAKELONG(FALSE, 0));
    EXPECT_EQ(Pixel(tc, r.right - 4, r.top + 4), Rgb(GetSysColor(COLOR_BTNFACE)));
    DestroyWindow(tc);
    // The control does not own the list, so the test frees it, after the window that used it is
    // gone.
    ImageList_Destroy(images);

    // Owner-drawn tabs are drawn by the parent, the selected one said so.
    std::vector<std::pair<UINT, UINT>> drawn;
    Current().draw = [&drawn](const DRAWITEMSTRUCT& dis) {
        EXPECT_EQ(dis.CtlType, ODT_TAB);
        drawn.emplace_back(dis.itemID, dis.itemState);
    };
    tc = MakeTabs(TCS_OWNERDRAWFIXED, 300, 200, {u"One", u"Two"});
    SendMessageW(tc, TCM_SETCURSEL, 1, 0);
    // Drops whatever was drawn during creation and selection, so only the coming repaint counts.
    drawn.clear();
    UpdateWindow(m_top);
    Pump();
    // Exact equality demands one draw per tab, in index order, with a state of 0 for the
    // unselected one.
    EXPECT_EQ(drawn, (std::vector<std::pair<UINT, UINT>>{{0u, 0u}, {1u, ODS_SELECTED}}));
}

} // namespace
