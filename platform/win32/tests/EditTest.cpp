/*
 * Drives a Win32 edit control that runs on Qt and checks its text, selection, notifications and
 * painted pixels. The fixture puts each edit inside a popup window. Keys and mouse moves enter as
 * Qt events at the popup's widget, while other commands go straight to the edit with SendMessageW.
 * Notifications come back to the popup as WM_COMMAND, where the handler stores their codes for the
 * tests to count. An edit needs the focus before keys are sent, so the helper that creates it also
 * focuses it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "TestWindows.h"

using namespace testwin;

namespace {

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestClass();
        // The handler captures the fixture, so it must not outlive the test; TearDown clears it.
        // It answers only the colour message, and for that it sets r and returns true.
        CurrentHandler() = [this](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
            // The high word of wParam holds the notification code, the low word the control's id,
            // which is not recorded.
            if (m == WM_COMMAND) notes.push_back(HIWORD(wp));
            if (m == WM_CTLCOLOREDIT && hollow) {
                SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
                r = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
                return true;
            }
            (void)lp;
            return false;
        };
        top = CreateWindowExW(0, TestClass(), u"T", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    }
    void TearDown() override
    {
        // Cleared before the window goes, so messages sent during destruction no longer reach this
        // fixture. Destroying top also destroys the edits still inside it, so a test need not do
        // that itself.
        CurrentHandler() = nullptr;
        DestroyWindow(top);
        Pump();
    }
    // Makes a focused edit, 200 pixels wide, at (10, 10) in top. The style is added to the child
    // and visible bits, and a test that needs several lines passes a larger height.
    HWND Edit(DWORD style, LPCWSTR text = u"", int h = 24)
    {
        HWND e = CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", text, WS_CHILD | WS_VISIBLE | style, 10, 10, 200, h, top,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
        SetFocus(e);
        Pump();
        // Creation and focus may already have sent notifications; dropping them after the pump
        // lets a test count only what it causes itself.
        notes.clear();
        return e;
    }
    std::u16string Text(HWND e)
    {
        // One more unit than the length leaves room for the terminator, and the resize cuts it off
        // again: "abc" gets a buffer of 4 units, 3 are copied, and the result has size 3.
        std::u16string s(static_cast<size_t>(GetWindowTextLengthW(e)) + 1, u'\0');
        s.resize(static_cast<size_t>(GetWindowTextW(e, s.data(), static_cast<int>(s.size()))));
        return s;
    }
    std::pair<DWORD, DWORD> Sel(HWND e)
    {
        // The pointers receive full 32-bit positions, while the message's own result has only 16
        // bits for each. Equal values mean a bare caret with nothing selected.
        DWORD s = 0, t = 0;
        SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
        return {s, t};
    }
    // Keys as a person types them: Qt key events at the top-level window.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        // sendEvent delivers at once and takes no ownership, so both events can live on the stack.
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(win32::WindowWidget(top), &press);
        QApplication::sendEvent(win32::WindowWidget(top), &release);
        Pump();
    }
    // The key code ignores case and the text carries the real character: 'c' and 'C' both send
    // Key_A + 2. Characters that are not letters go as Key_unknown, so the edit can learn them
    // from the text alone. Only plain A to Z map to real key codes.
    void Type(const QString& text)
    {
        for (QChar c : text)
            Key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    // The position is relative to top, which has no border, so adding its window corner gives the
    // screen position. `buttons` is the state after the event: a release passes NoButton although
    // the left button caused it.
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
    {
        RECT wr;
        GetWindowRect(top, &wr);
        QMouseEvent e(type, QPointF(x, y), QPointF(wr.left + x, wr.top + y),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(win32::WindowWidget(top), &e);
        Pump();
    }
    // Counts since the last clear of notes; a test that wants a fresh count clears the list first.
    int Count(WORD code) const { return static_cast<int>(std::count(notes.begin(), notes.end(), code)); }

    HWND top = nullptr;
    // When set, the popup answers WM_CTLCOLOREDIT with a null brush and transparent text, so what
    // lies under the edit's text stays visible.
    bool hollow = false;
    // Notification codes in order of arrival.
    std::vector<WORD> notes;
};

TEST_F(EditTest, TypedTextSelectionAndChangeNotifications)
{
    HWND e = Edit(ES_AUTOHSCROLL);
    Type(QStringLiteral("hello"));
    EXPECT_EQ(Text(e), u"hello");
    // One notification for each typed character, not one for the whole word.
    EXPECT_EQ(Count(EN_CHANGE), 5);
    EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
    // The caret stands at 5 after typing, so two steps left with Shift select 3 to 5, the "lo".
    // The next typed character replaces it, which turns "hello" into "help".
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Sel(e), std::make_pair(3u, 5u));
    Type(QStringLiteral("p"));
    EXPECT_EQ(Text(e), u"help");
    // Home drops any selection and puts the caret at 0, so Delete takes the 'h' and the backspace
    // that follows has nothing before it.
    Key(Qt::Key_Home);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Text(e), u"elp");
    Key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(Text(e), u"elp") << "backspace at the start deletes nothing";

    // The window's text: WM_SETTEXT replaces it, clears the modified flag and reports one change.
    notes.clear();
    SetWindowTextW(e, u"abc");
    EXPECT_EQ(Count(EN_CHANGE), 1);
    EXPECT_FALSE(SendMessageW(e, EM_GETMODIFY, 0, 0));
    // An end of -1 means the end of the text, here 3. The replacement then swaps "bc" for "XY" and
    // leaves the caret behind it.
    SendMessageW(e, EM_SETSEL, 1, -1);
    EXPECT_EQ(Sel(e), std::make_pair(1u, 3u));
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"XY"));
    EXPECT_EQ(Text(e), u"aXY");
    // A start of -1 removes the selection; the caret stays at 3, where the replacement ended.
    SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Sel(e), std::make_pair(3u, 3u));
}

// A handler that swallows a key before the edit's own handling: the program's
// key filters (masked and spin edits) work this way.
TEST_F(EditTest, KeyFilterRunsBeforeTheEdit)
{
    HWND e = Edit(0);
    auto* original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(e, GWLP_WNDPROC));
    // A window procedure is a plain function pointer, so the lambda below cannot capture anything
    // and has to find the previous procedure in a static.
    static WNDPROC s_original;
    s_original = original;
    SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                          // Returning 0 without calling the previous procedure drops the
                          // character. Other messages and the digits pass on, so "a1b2" leaves
                          // "12".
                          if (m == WM_CHAR && (wp < '0' || wp > '9')) return 0;
                          return CallWindowProcW(s_original, w, m, wp, lp);
                      }));
    Type(QStringLiteral("a1b2"));
    EXPECT_EQ(Text(e), u"12");
}

TEST_F(EditTest, StylesShapeWhatMayBeTyped)
{
    // A limit of 0 means the case sets none and leaves the edit's default in place.
    struct Case {
        DWORD style;
        int limit;
        QString typed;
        std::u16string expected;
    };
    const Case cases[] = {
        {ES_UPPERCASE, 0, QStringLiteral("aBc"), u"ABC"}, {ES_LOWERCASE, 0, QStringLiteral("aBc"), u"abc"},
        {ES_NUMBER, 0, QStringLiteral("1a2"), u"12"},     {ES_READONLY, 0, QStringLiteral("abc"), u""},
        {0, 3, QStringLiteral("abcde"), u"abc"},
    };
    for (const Case& c : cases) {
        HWND e = Edit(c.style);
        if (c.limit) SendMessageW(e, EM_SETLIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        Type(c.typed);
        EXPECT_EQ(Text(e), c.expected) << c.typed.toStdString();
        // With a limit of 3, "abcde" loses 'd' and 'e', and the refusal has to be reported at
        // least once.
        if (c.limit) {
            EXPECT_GT(Count(EN_MAXTEXT), 0);
            // The limit holds typing only: the program's own text is kept whole.
            SendMessageW(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"abcdef"));
            EXPECT_EQ(Text(e), u"abcdef");
        }
        // The next round creates its own edit at the same place with the same id, so this one goes
        // first.
        DestroyWindow(e);
    }
}

TEST_F(EditTest, ClipboardUndoAndPasswordEdits)
{
    HWND e = Edit(0, u"copy me");
    // Positions 0 to 4 cover "copy", leaving " me" with its leading space after the cut.
    SendMessageW(e, EM_SETSEL, 0, 4);
    EXPECT_EQ(Sel(e), std::make_pair(0u, 4u));
    SendMessageW(e, WM_CUT, 0, 0);
    EXPECT_EQ(Text(e), u" me");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy"));
    SendMessageW(e, EM_SETSEL, 3, 3);
    // The caret is at 3, the end of " me". V is the 22nd letter, so Ctrl+V carries control
    // character 22 as its text.
    Key(Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    EXPECT_EQ(Text(e), u" mecopy");
    EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
    SendMessageW(e, WM_UNDO, 0, 0);
    // Checks only that the pasted join is gone, not the exact text the undo leaves.
    EXPECT_EQ(Text(e).find(u"mecopy"), std::u16string::npos) << "the paste is undone";

    // A password edit shows its mask character and never gives its text to the clipboard.
    SendMessageW(e, EM_SETPASSWORDCHAR, u'#', 0);
    EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), u'#');
    // A known text goes in first, so a copy that wrongly reached the clipboard would show as a
    // change.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    SendMessageW(e, EM_SETSEL, 0, -1);
    SendMessageW(e, WM_COPY, 0, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The edit was created with style 0, so setting the mask character must also have switched on
    // the style bit.
    EXPECT_EQ(GetWindowLongPtrW(e, GWL_STYLE) & ES_PASSWORD, static_cast<LONG_PTR>(ES_PASSWORD));

    // The chosen character is the one drawn: two masks give two pictures.
    UpdateWindow(e);
    // UpdateWindow has painted what was pending, so this picture really shows the first mask and
    // the later comparison is between two finished paintings.
    QImage hashes = win32::GrabWindow(e);
    SendMessageW(e, EM_SETPASSWORDCHAR, u'*', 0);
    UpdateWindow(e);
    EXPECT_NE(win32::GrabWindow(e), hashes);
}

// As with the system's edit, the selection stays when the focus leaves and
// shows again when it comes back; ES_NOHIDESEL keeps showing it.
TEST_F(EditTest, SelectionOutlivesTheFocusAndHidesWithIt)
{
    for (DWORD style : {DWORD{0}, DWORD{ES_NOHIDESEL}}) {
        HWND e = Edit(style, u"MMMMMMMM");
        SendMessageW(e, EM_SETSEL, 0, -1);
        UpdateWindow(e);
        // Looks along one pixel row for the blue of the highlight. White fails the red test and
        // black text fails the blue one, so neither counts; more than 5 hits are needed, so a few
        // coloured glyph edges are not enough.
        auto highlighted = [&] {
            QImage shot = win32::GrabWindow(e);
            int blue = 0;
            for (int x = 2; x < 60; ++x) blue += qBlue(shot.pixel(x, 12)) > 150 && qRed(shot.pixel(x, 12)) < 120;
            return blue > 5;
        };
        EXPECT_TRUE(highlighted());
        SetFocus(top);
        UpdateWindow(e);
        // The range is the same for both styles; only its drawing may depend on the focus.
        EXPECT_EQ(Sel(e), std::make_pair(0u, 8u));
        EXPECT_EQ(highlighted(), style == ES_NOHIDESEL);
        SetFocus(e);
        UpdateWindow(e);
        EXPECT_TRUE(highlighted());
        DestroyWindow(e);
    }
}

TEST_F(EditTest, FocusedEditShowsItsCaret)
{
    for (DWORD style : {DWORD{0}, DWORD{ES_MULTILINE}}) {
        HWND e = Edit(style, u"MM", 40);
        // An empty selection at the end leaves no highlight that could change with the focus, so a
        // difference between the pictures comes from the caret.
        SendMessageW(e, EM_SETSEL, 2, 2);
        UpdateWindow(e);
        QImage focused = win32::GrabWindow(e);
        SetFocus(top);
        UpdateWindow(e);
        EXPECT_NE(win32::GrabWindow(e), focused) << style;
        DestroyWindow(e);
    }
}

TEST_F(EditTest, MouseDragSelects)
{
    HWND e = Edit(0, u"wwwwwwwwww");
    RECT wr, cr;
    GetWindowRect(e, &wr);
    GetWindowRect(top, &cr);
    // Turns the edit's screen corner into a position relative to top, then goes 4 right and 10
    // down. With the edit at (10, 10) that is (14, 20), just inside the left frame and before the
    // middle of the first letter.
    int x = wr.left - cr.left + 4, y = wr.top - cr.top + 10;
    Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton);
    // 150 pixels further is still inside the 200-wide edit but past the last letter, so the
    // selection reaches 10.
    Mouse(QEvent::MouseMove, x + 150, y, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, x + 150, y, Qt::NoButton);
    EXPECT_EQ(Sel(e), std::make_pair(0u, 10u));
    // The drag must let go of the mouse capture when the button comes up, or later mouse input
    // would still go to the edit.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(EditTest, PaintsTextInTheFrameAndCanBeTransparent)
{
    HWND e = Edit(0, u"MMMM");
    RECT client;
    GetClientRect(e, &client);
    EXPECT_EQ(client.right, 200 - 4) << "the client edge is the window's non-client frame";
    UpdateWindow(top);
    QImage shot = win32::GrabWindow(e);
    // Counts dark pixels where the four letters stand; the loops keep 2 pixels away from the top,
    // bottom and left sides.
    int dark = 0;
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 2; x < 60; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10) << "the text is drawn into the window's surface";
    // x = 150 lies to the right of the short text, so this pixel shows background only.
    EXPECT_EQ(shot.pixel(150, 12) & 0xFFFFFF, 0xFFFFFFu) << "an opaque edit fills its background";

    // The parent answers WM_CTLCOLOREDIT with a hollow brush: its own (white
    // class brush) background is replaced by grey to show through.
    hollow = true;
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    HDC dc = GetDC(e);
    // Paints straight into the edit's client area; the grey survives only if the edit's next
    // painting fills nothing.
    FillRect(dc, &client, grey);
    ReleaseDC(e, dc);
    DeleteObject(grey);
    SendMessageW(e, WM_PAINT, 0, 0);
    // FALSE asks for no background erase, which could otherwise cover the grey before the text is
    // drawn.
    InvalidateRect(e, nullptr, FALSE);
    UpdateWindow(e);
    shot = win32::GrabWindow(e);
    EXPECT_EQ(shot.pixel(150, 12) & 0xFFFFFF, 0x808080u);
}

TEST_F(EditTest, MemoLinesAndScrollInformation)
{
    HWND m = Edit(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, u"one\r\ntwo\r\nthree", 60);
    EXPECT_EQ(Text(m), u"one\r\ntwo\r\nthree");
    EXPECT_EQ(SendMessageW(m, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(m, EM_LINEINDEX, 2, 0), 10);
    EXPECT_EQ(SendMessageW(m, EM_LINEFROMCHAR, 6, 0), 1);
    EXPECT_EQ(SendMessageW(m, EM_LINELENGTH, 10, 0), 5);
    // EM_GETLINE reads the buffer's capacity from its first 16-bit unit, so that has to be set
    // before the call. The copy need not end in a terminator, so only the 3 returned units are
    // compared.
    WCHAR line[16] = {};
    *reinterpret_cast<WORD*>(line) = 15;
    EXPECT_EQ(SendMessageW(m, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 3);
    EXPECT_EQ(std::u16string(line, 3), u"two");
    SendMessageW(m, EM_SETSEL, 5, 8);
    EXPECT_EQ(Sel(m), std::make_pair(5u, 8u));

    // Enter breaks the line where the caret is.
    SendMessageW(m, EM_SETSEL, 3, 3);
    // Position 3 is just behind "one", before its line break. Enter adds another break there, so
    // the 'x' gets a line of its own between "one" and "two".
    Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Type(QStringLiteral("x"));
    EXPECT_EQ(Text(m), u"one\r\nx\r\ntwo\r\nthree");

    // Many lines: the vertical scroll information follows, and WM_VSCROLL
    // (what a skinned scroll bar sends) scrolls the text.
    std::u16string many;
    for (int i = 0; i < 40; ++i) many += u"line\r\n";
    SetWindowTextW(m, many.c_str());
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m, SB_VERT, &si));
    // A range larger than one page means there is something to scroll.
    EXPECT_GT(si.nMax, static_cast<int>(si.nPage));
    EXPECT_EQ(si.nPos, 0);
    // Each line-down moves the first visible line by one, from 0 to 2, and the scroll position has
    // to follow.
    SendMessageW(m, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageW(m, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageW(m, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    GetScrollInfo(m, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 2);
    si.fMask = SIF_TRACKPOS;
    si.nTrackPos = 10;
    SetScrollInfo(m, SB_VERT, &si, FALSE);
    SCROLLINFO track;
    // Stores position 10 before the message is sent, then passes the same 10 in its high word, as
    // at the end of a thumb drag.
    track.fMask = SIF_POS;
    track.nPos = 10;
    SetScrollInfo(m, SB_VERT, &track, FALSE);
    SendMessageW(m, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
    EXPECT_EQ(SendMessageW(m, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
    EXPECT_TRUE(std::count(notes.begin(), notes.end(), EN_VSCROLL) > 0);
}

} // namespace
