// The combo box through its messages and through mouse and key input.
#include <string>

#include "ControlTest.h"

using namespace ctltest;

namespace {

// Fixture for tests that drive a combo box with real messages, clicks and keys, then compare the
// exact list of notifications its parent received. An extra, missing or reordered notice therefore
// fails a test, which is why the tests clear Notices() after any setup that produces some.
class ComboBoxTest : public ControlTest {
protected:
    // Fills the box in a fixed order that the tests rely on by index: Red 0, Green 1, Blue 2,
    // Black 3, White 4. A sorting style would break those numbers. The id comes back in each
    // expected notice.
    HWND MakeCombo(DWORD style, int id = 5)
    {
        HWND cb = Make(WC_COMBOBOXW, style, 10, 10, 160, 200, id);
        for (const char16_t* s : {u"Red", u"Green", u"Blue", u"Black", u"White"})
            SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return cb;
    }
    // Text beyond 63 characters is cut off, as the buffer also holds the terminating null.
    static std::u16string Text(HWND wnd)
    {
        WCHAR buffer[64] = {};
        GetWindowTextW(wnd, buffer, 64);
        return buffer;
    }
    static HWND ListOf(HWND cb)
    {
        COMBOBOXINFO info;
        SendMessageW(cb, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
        return info.hwndList;
    }
};

TEST_F(ComboBoxTest, DropDownListPicksAnItemWithTheMouse)
{
    HWND cb = MakeCombo(CBS_DROPDOWNLIST | WS_VSCROLL);
    EXPECT_FALSE(GetWindowLongW(cb, GWL_STYLE) & WS_VSCROLL); // the list's bar, not the field's
    RECT wr;
    GetWindowRect(cb, &wr);
    int fieldHeight = wr.bottom - wr.top;
    EXPECT_LT(fieldHeight, 40); // the window keeps the field's height; the rest is the list's
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), CB_ERR);

    // The point is on the field, away from the button: without an edit part, a click there opens
    // the list too.
    Click(cb, 40, 5);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    // The list is a separate window, so its clicks and pixels use its own coordinates, not the
    // combo box's.
    HWND list = ListOf(cb);
    ASSERT_TRUE(IsWindowVisible(list));
    RECT lr;
    GetWindowRect(list, &lr);
    EXPECT_EQ(lr.top, wr.bottom);
    EXPECT_EQ(lr.left, wr.left);
    int h = static_cast<int>(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(lr.bottom - lr.top, 5 * h + 2); // all five items fit in the dropped height

    // Two full rows lie above this point. With h at 16, y is 35, which is 3 pixels into the row of
    // item 2.
    Click(list, 20, 2 * h + 3);
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(cb), u"Blue");
    // The selection change is reported last, after the list has closed.
    EXPECT_EQ(Notices(),
              (std::vector<Notice>{
                  {CBN_SETFOCUS, 5}, {CBN_DROPDOWN, 5}, {CBN_SELENDOK, 5}, {CBN_CLOSEUP, 5}, {CBN_SELCHANGE, 5}}));
    // Focused and closed, the field shows the choice highlighted.
    EXPECT_EQ(GetFocus(), cb);
    // The sample must hit background, not a letter, so it is taken well to the right of the short
    // word.
    EXPECT_EQ(Pixel(cb, 100, fieldHeight / 2), Rgb(GetSysColor(COLOR_HIGHLIGHT)));

    // A press outside the dropped list dismisses it without a choice.
    Notices().clear();
    SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0);
    // The offset counts from the list's top, which touches the field's bottom. As the field is
    // under 40 high, the point clears the field as well: 16 pixels above it if the field is 24
    // high.
    Click(list, 20, -40);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Notices(), (std::vector<Notice>{{CBN_DROPDOWN, 5}, {CBN_SELENDCANCEL, 5}, {CBN_CLOSEUP, 5}}));
}

TEST_F(ComboBoxTest, KeysFindAndSelectionMessages)
{
    HWND cb = MakeCombo(CBS_DROPDOWNLIST);
    SetFocus(cb);
    Pump();
    Notices().clear();
    Key(Qt::Key_B, QStringLiteral("b")); // type-ahead: first item from the next one on
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 2);
    // The search now starts after Blue, so it reaches Black instead of finding Blue again.
    Key(Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 3);
    Key(Qt::Key_Down);
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 4);
    Key(Qt::Key_Down); // stays on the last item, no notification
    EXPECT_EQ(Notices(), (std::vector<Notice>(3, Notice{CBN_SELCHANGE, 5})));
    Key(Qt::Key_F4);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    // Up moves from 4 to 3 in the open list, and Return accepts it.
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 3);

    // The search begins after item start, so -1 begins at item 0, and "BL" after item 2 gives
    // Black. Case is ignored; the plain search accepts a prefix, the exact one needs the whole
    // text.
    struct Case {
        UINT msg;
        int start;
        const char16_t* text;
        LRESULT expected;
    } cases[] = {
        {CB_FINDSTRING, -1, u"bl", 2},         {CB_FINDSTRING, 2, u"BL", 3},
        {CB_FINDSTRINGEXACT, -1, u"black", 3}, {CB_FINDSTRINGEXACT, -1, u"bla", CB_ERR},
        {CB_SELECTSTRING, -1, u"wh", 4},       {CB_SELECTSTRING, -1, u"purple", CB_ERR},
    };
    // Order matters: "wh" selects item 4, and the failed search for "purple" must leave it
    // selected.
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(cb, c.msg, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)), c.expected);
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 4);
    // An index out of range returns an error and also removes the current selection.
    EXPECT_EQ(SendMessageW(cb, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(cb, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"green")), TRUE);
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 1);
    SendMessageW(cb, CB_DELETESTRING, 0, 0);
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 0); // the selection follows its item
    EXPECT_EQ(SendMessageW(cb, CB_GETCOUNT, 0, 0), 4);
}

TEST_F(ComboBoxTest, EditPartTypesAndReports)
{
    HWND cb = MakeCombo(CBS_DROPDOWN | CBS_UPPERCASE);
    COMBOBOXINFO info;
    SendMessageW(cb, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The edit part must be a child window of its own, or the clicks below would test the wrong
    // one.
    ASSERT_NE(info.hwndItem, cb);
    EXPECT_EQ(GetDlgCtrlID(info.hwndItem), kComboEditId);
    SendMessageW(cb, CB_LIMITTEXT, 4, 0);
    Click(info.hwndItem, 5, 5);
    EXPECT_EQ(GetFocus(), info.hwndItem);
    Notices().clear();
    // The key code stays the same; the text passed with it decides which letter is typed.
    for (QString s :
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")})
        Key(Qt::Key_A, s);
    EXPECT_EQ(Text(cb), u"ABCD"); // case and length limit applied
    Key(Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(Text(cb), u"ABC");
    // Four accepted letters and one backspace make five changes with two notices each. The refused
    // "e" adds none.
    EXPECT_EQ(Notices().size(), 10u); // CBN_EDITUPDATE and CBN_EDITCHANGE for each change
    EXPECT_EQ(Notices().back(), (Notice{CBN_EDITCHANGE, 5}));
    // Down in the edit part selects the next item and shows it, selected, in
    // the field's case; the limit holds only what is typed.
    SendMessageW(cb, CB_SETCURSEL, 0, 0);
    Notices().clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(Text(cb), u"GREEN");
    // The combo box's own change of the field is a selection, no edit.
    EXPECT_EQ(Notices(), (std::vector<Notice>{{CBN_SELCHANGE, 5}}));
    // Neither start value is an expected result, so outputs left unwritten would fail the checks.
    DWORD from = 9, to = 9;
    SendMessageW(cb, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 5u);
    // Only the button opens the list of an edit combo.
    Click(cb, 150, 5);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    Key(Qt::Key_Escape);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

TEST_F(ComboBoxTest, OwnerDrawnFieldAndList)
{
    std::vector<std::pair<UINT, UINT>> drawn; // item, state
    Current().measure = [](MEASUREITEMSTRUCT& m) {
        EXPECT_EQ(m.CtlType, ODT_COMBOBOX);
        // Item -1 stands for the field, which gets a different height from the rows so that the
        // two can't be confused.
        m.itemHeight = m.itemID == static_cast<UINT>(-1) ? 22 : 18;
    };
    Current().draw = [&](const DRAWITEMSTRUCT& d) {
        EXPECT_EQ(d.CtlType, ODT_COMBOBOX);
        drawn.emplace_back(d.itemID, d.itemState);
        COLORREF colour = static_cast<COLORREF>(d.itemData);
        // With nothing selected there is no item whose data could supply a colour, so the field is
        // painted black.
        HBRUSH b = CreateSolidBrush(d.itemID == static_cast<UINT>(-1) ? RGB(0, 0, 0) : colour);
        FillRect(d.hDC, &d.rcItem, b);
        DeleteObject(b);
    };
    // The handlers are set before the window exists, so measuring during creation already reaches
    // them.
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 10, 10, 160, 200, 6);
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255)})
        SendMessageW(cb, CB_ADDSTRING, 0, static_cast<LPARAM>(c));
    EXPECT_EQ(SendMessageW(cb, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 22);
    EXPECT_EQ(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0), 18);
    // Without CBS_HASSTRINGS the items are bare values, so the search compares the number itself,
    // not text.
    EXPECT_EQ(SendMessageW(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), RGB(0, 0, 255)), 2);
    SendMessageW(cb, CB_SETCURSEL, 1, 0);
    // qRgb sets the alpha byte, and the mask removes it for the comparison.
    EXPECT_EQ(Pixel(cb, 20, 12), qRgb(0, 160, 0) & 0xFFFFFF);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().first, 1u);
    EXPECT_TRUE(drawn.back().second & ODS_COMBOBOXEDIT);

    SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = ListOf(cb);
    // Rows are 18 high, so y is 45, the middle of item 2, which covers 36 to 53.
    EXPECT_EQ(Pixel(list, 30, 18 * 2 + 9), qRgb(0, 0, 255) & 0xFFFFFF);
    SendMessageW(cb, CB_SHOWDROPDOWN, FALSE, 0);
}

} // namespace
