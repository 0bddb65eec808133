// The list box through its messages and through mouse and key input.
#include <string>

#include "ControlTest.h"

using namespace ctltest;

namespace {

class ListBoxTest : public ControlTest {
protected:
    // LBS_NOTIFY is added to the given style, as without it the selection and double-click notices
    // that the tests compare would not come.
    HWND MakeList(DWORD style, int height = 100)
    {
        HWND lb = Make(WC_LISTBOXW, style | LBS_NOTIFY, 10, 10, 150, height);
        return lb;
    }
    // Makes "Item A", "Item B" and so on. The label stays a letter for up to 26 items, and they
    // share their first letter, which the type-ahead check relies on.
    static void Fill(HWND lb, int count)
    {
        for (int i = 0; i < count; ++i) {
            std::u16string text = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    // The length does not count the terminating zero, hence the extra character; the length
    // returned by the second message then cuts it off again. The index must exist, since an error
    // answer is -1 and would be taken as a length.
    static std::u16string Text(HWND lb, int index)
    {
        std::u16string s(static_cast<size_t>(SendMessageW(lb, LB_GETTEXTLEN, index, 0)) + 1, u'\0');
        s.resize(static_cast<size_t>(SendMessageW(lb, LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data()))));
        return s;
    }
};

TEST_F(ListBoxTest, ItemsSortFindAndData)
{
    HWND lb = MakeList(LBS_SORT);
    for (const char16_t* s : {u"pear", u"Apple", u"banana", u"apricot"})
        SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The sort ignores case and gives Apple, apricot, banana, pear. The search table counts on
    // these places.
    EXPECT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(Text(lb, 0), u"Apple");
    EXPECT_EQ(Text(lb, 1), u"apricot");
    EXPECT_EQ(Text(lb, 3), u"pear");
    // The search begins after the start item: from 0 the prefix finds apricot at 1, and from 1 it
    // runs past the end and finds Apple at 0. A start of -1 begins with the first item. The exact
    // search does not accept a prefix, so "apri" fails.
    struct Case {
        int start;
        const char16_t* text;
        bool exact;
        LRESULT expected;
    } cases[] = {
        {-1, u"AP", false, 0}, // prefix, case-insensitive, from the start
        {0, u"ap", false, 1},  // searching after the start item
        {1, u"ap", false, 0},  // wraps round
        {-1, u"APRICOT", true, 1}, {-1, u"apri", true, LB_ERR}, {-1, u"kiwi", false, LB_ERR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(lb, c.exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, static_cast<WPARAM>(c.start),
                               reinterpret_cast<LPARAM>(c.text)),
                  c.expected)
            << std::string(c.text, c.text + 4);
    EXPECT_EQ(SendMessageW(lb, LB_SETITEMDATA, 2, 0x1234), LB_OKAY);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 2, 0), 0x1234);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 9, 0), LB_ERR);
    SendMessageW(lb, LB_SETCURSEL, 3, 0);
    // Deleting returns the number of items left. The selected "pear" moves from 3 to 2 because
    // apricot went before it.
    EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 1, 0), 3);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2); // the selection follows its item
    // Now the selected item itself goes, and the selection is gone with it; it does not pass to a
    // neighbour.
    EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 2, 0), 2);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, GeometryTopIndexAndScrolling)
{
    HWND lb = MakeList(WS_VSCROLL, 100);
    Fill(lb, 20);
    // The item height depends on the font, so the positions below are given as multiples of it.
    int h = static_cast<int>(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(h, 10);
    RECT r;
    ASSERT_EQ(SendMessageW(lb, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.top, 2 * h);
    EXPECT_EQ(r.bottom, 3 * h);
    // The low word is the item and the high word tells whether the point was outside. Item 2
    // starts at 2 * h, so one pixel below that is inside it.
    EXPECT_EQ(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 2 * h + 1)), MAKELONG(2, 0));
    EXPECT_TRUE(GetWindowLongW(lb, GWL_STYLE) & WS_VSCROLL);

    SendMessageW(lb, LB_SETTOPINDEX, 5, 0);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 5);
    SendMessageW(lb, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 0);
    SendMessageW(lb, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
    // Rectangles are given relative to the view, so the item just above the top index lies at a
    // negative position and is not an error.
    EXPECT_EQ(r.top, -h);
    // The bar counts items here and not pixels.
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), 5);
    // The last page stays full: the top index stops where the last item is the last visible one.
    SendMessageW(lb, LB_SETTOPINDEX, 19, 0);
    RECT client;
    GetClientRect(lb, &client);
    int top = static_cast<int>(SendMessageW(lb, LB_GETTOPINDEX, 0, 0));
    // The division counts whole items. With a client height of 100 and items of 16, six fit, and
    // the top index stops at 14 when asked for 19.
    EXPECT_EQ(top, 20 - client.bottom / h);
    SendMessageW(lb, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 0);
    SendMessageW(lb, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 1);
    // Past the last item: the nearest item, flagged outside.
    SendMessageW(lb, LB_SETTOPINDEX, 0, 0);
    SendMessageW(lb, LB_RESETCONTENT, 0, 0);
    Fill(lb, 2);
    // Two items end at 2 * h, so 5 * h is past them: the answer is item 1 in the low word and 1
    // for outside in the high word.
    EXPECT_EQ(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 5 * h)), MAKELONG(1, 1));
    EXPECT_FALSE(GetWindowLongW(lb, GWL_STYLE) & WS_VSCROLL); // no bar when everything fits
}

TEST_F(ListBoxTest, SingleSelectionByMouseAndKeys)
{
    HWND lb = MakeList(0);
    Fill(lb, 10);
    int h = static_cast<int>(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
    // Two pixels below the upper edge of item 3, with the list still at the top.
    Click(lb, 20, 3 * h + 2);
    EXPECT_EQ(GetFocus(), lb);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 3);
    // The press gives the focus first and selects then, and the notices come in this order. The 7
    // is the default id in Make.
    EXPECT_EQ(Notices(), (std::vector<Notice>{{LBN_SETFOCUS, 7}, {LBN_SELCHANGE, 7}}));
    Notices().clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 4);
    Key(Qt::Key_End);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 9);
    EXPECT_GT(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 0); // scrolled to show the caret
    // The typed text counts and not the key code, which is a different letter here. The search
    // starts after item 9, the last one, and so comes to item 0.
    Key(Qt::Key_C, QStringLiteral("i"));                  // type-ahead wraps to the next "i..." item
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 0);
    // One notice for each of the three keys, and no further one for the scrolling in between.
    EXPECT_EQ(Notices(), (std::vector<Notice>(3, Notice{LBN_SELCHANGE, 7})));
    Notices().clear();
    // Back to the top, so that an item's position is again its index times the height.
    SendMessageW(lb, LB_SETTOPINDEX, 0, 0);
    Mouse(lb, QEvent::MouseButtonDblClick, 20, h + 2);
    // The double click counts as a press of its own, so it needs its release to end the mouse
    // input.
    Mouse(lb, QEvent::MouseButtonRelease, 20, h + 2);
    EXPECT_EQ(Notices().back(), (Notice{LBN_DBLCLK, 7}));
    // The selected item is drawn in the highlight colour.
    EXPECT_EQ(Pixel(lb, 140, h + h / 2), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
    // x = 140 is right of the short texts in the 150 pixel wide box, so the pixel shows the item's
    // background and not a letter. Item 2 is not selected and checks the opposite case.
    EXPECT_EQ(Pixel(lb, 140, 2 * h + h / 2), Rgb(GetSysColor(COLOR_WINDOW)));
}

TEST_F(ListBoxTest, ExtendedAndMultipleSelection)
{
    HWND ext = MakeList(LBS_EXTENDEDSEL);
    Fill(ext, 8);
    int h = static_cast<int>(SendMessageW(ext, LB_GETITEMHEIGHT, 0, 0));
    // Selects item 1. The press that follows has no modifier key, so it must drop this selection
    // again; otherwise the count after the drag would be 4.
    Click(ext, 10, h + 2);
    // Dragging with the button down extends the selection from the anchor.
    Mouse(ext, QEvent::MouseButtonPress, 10, 2 * h + 2);
    Mouse(ext, QEvent::MouseMove, 10, 4 * h + 2);
    Mouse(ext, QEvent::MouseButtonRelease, 10, 4 * h + 2);
    // From item 2 to item 4, both ends included.
    EXPECT_EQ(SendMessageW(ext, LB_GETSELCOUNT, 0, 0), 3);
    int sel[8] = {};
    ASSERT_EQ(SendMessageW(ext, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(sel)), 3);
    EXPECT_EQ(sel[0], 2);
    EXPECT_EQ(sel[2], 4);
    // The anchor stays where the press was and the caret goes with the pointer. Extending by key
    // starts from these two.
    EXPECT_EQ(SendMessageW(ext, LB_GETANCHORINDEX, 0, 0), 2);
    EXPECT_EQ(SendMessageW(ext, LB_GETCARETINDEX, 0, 0), 4);
    // Shift+Down extends from the anchor.
    Key(Qt::Key_Down, {}, Qt::ShiftModifier);
    // The caret goes to 5 while the anchor stays at 2, so 2 to 5 are selected.
    EXPECT_EQ(SendMessageW(ext, LB_GETSELCOUNT, 0, 0), 4);
    // The first index is 6 and the last is 3, so 3 to 6 are taken out of the selection and item 2
    // is left.
    SendMessageW(ext, LB_SELITEMRANGEEX, 6, 3); // last before first: deselect
    EXPECT_EQ(SendMessageW(ext, LB_GETSELCOUNT, 0, 0), 1);
    // Setting the current selection is for single-selection lists, so a list with several
    // selections answers with an error.
    EXPECT_EQ(SendMessageW(ext, LB_SETCURSEL, 1, 0), LB_ERR);

    // Placed beside the first list with an id of its own. The height h is used for it too, as both
    // lists have the same kind of items.
    HWND multi = Make(WC_LISTBOXW, LBS_MULTIPLESEL | LBS_NOTIFY, 200, 10, 150, 100, 8);
    Fill(multi, 5);
    Click(multi, 10, 1 * h + 2);
    Click(multi, 10, 3 * h + 2);
    Click(multi, 10, 1 * h + 2); // a second click deselects
    // Item 1 was switched on and off again, item 3 stayed on.
    EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(multi, LB_GETSEL, 3, 0), 1);
    // Space switches the caret item. The caret is on item 1 because that was clicked last,
    // although the click had deselected it.
    Key(Qt::Key_Space);
    EXPECT_EQ(SendMessageW(multi, LB_GETSEL, 1, 0), 1);
    // The index -1 stands for the whole list.
    SendMessageW(multi, LB_SETSEL, FALSE, -1);
    EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(ListBoxTest, OwnerDrawFixedAndVariable)
{
    std::vector<UINT> drawn;
    // Answers 24 for item 0 and for a request that names no item (-1), and 10 + 4 * index
    // otherwise: 14, 18 and 22 for the items 1 to 3.
    Current().measure = [](MEASUREITEMSTRUCT& m) {
        EXPECT_EQ(m.CtlType, ODT_LISTBOX);
        m.itemHeight = m.itemID == static_cast<UINT>(-1) || m.itemID == 0 ? 24 : 10 + m.itemID * 4;
    };
    // Colours each item by its state and its data, so a pixel tells which item was drawn there:
    // data 20 gives a blue of 200 - 20 = 180.
    Current().draw = [&](const DRAWITEMSTRUCT& d) {
        drawn.push_back(d.itemID);
        HBRUSH b = CreateSolidBrush((d.itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200 - d.itemData));
        FillRect(d.hDC, &d.rcItem, b);
        DeleteObject(b);
    };
    HWND fixed = MakeList(LBS_OWNERDRAWFIXED, 120);
    for (int i = 0; i < 3; ++i)
        SendMessageW(fixed, LB_ADDSTRING, 0, static_cast<LPARAM>(i * 10)); // no strings: the value is the item data
    // With a fixed height there is one value for the list, so item 2 reports 24 and not the 18
    // that the handler would give for index 2.
    EXPECT_EQ(SendMessageW(fixed, LB_GETITEMHEIGHT, 2, 0), 24);
    EXPECT_EQ(SendMessageW(fixed, LB_GETITEMDATA, 1, 0), 10);
    // The list holds no strings, so the search compares the value itself, and 20 belongs to item
    // 2.
    EXPECT_EQ(SendMessageW(fixed, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 20), 2);
    SendMessageW(fixed, LB_SETCURSEL, 1, 0);
    // Rows of 24 pixels: y = 36 is the middle of row 1, which is selected, and y = 60 is the
    // middle of row 2.
    EXPECT_EQ(Pixel(fixed, 50, 24 + 12), qRgb(200, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(fixed, 50, 48 + 12), qRgb(0, 0, 180) & 0xFFFFFF);
    // Three rows end at 72, so y = 77 is empty space that the list itself has to fill.
    EXPECT_EQ(Pixel(fixed, 50, 3 * 24 + 5), Rgb(GetSysColor(COLOR_WINDOW))); // below the items
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 2u), drawn.end());

    // With LBS_HASSTRINGS the list keeps real texts although the parent draws, so the text can be
    // read back below.
    HWND variable = Make(WC_LISTBOXW, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 200, 10, 150, 120, 9);
    for (const char16_t* s : {u"a", u"b", u"c", u"d"})
        SendMessageW(variable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    RECT r;
    SendMessageW(variable, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r));
    // The heights of the items 0 to 2 add up to 56, and item 3 is 10 + 3 * 4 = 22 high.
    EXPECT_EQ(r.top, 24 + 14 + 18);
    EXPECT_EQ(r.bottom - r.top, 22);
    // y = 39 is one pixel into item 2, which spans 38 to 56, so the search has to add up the
    // single heights.
    EXPECT_EQ(SendMessageW(variable, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 24 + 14 + 1)), MAKELONG(2, 0));
    EXPECT_EQ(Text(variable, 2), u"c");
    // The new height stands in the low word. The items below have to move with it: item 1 goes
    // from 24 to 40.
    SendMessageW(variable, LB_SETITEMHEIGHT, 0, MAKELPARAM(40, 0));
    SendMessageW(variable, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 40);
}

} // namespace
