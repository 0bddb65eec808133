/*
 * Exercises Win32 menus shown through Qt: menu handles and their items, popups, the menu bar and
 * the window menu. Where a test needs to see messages, it installs a lambda through
 * CurrentHandler() that records or answers them, then makes its window and works the menu with key
 * presses or messages. TrackPopupMenu returns only when the menu has closed, so the code that
 * plays the user is registered beforehand with WhenMenuShows or WhenNextMenuShows. Choices
 * reported by WM_COMMAND are checked after Pump() has run the queue, and painting is checked by
 * reading pixels back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <functional>

#include "TestWindows.h"
#include "win32/Automation.h"
#include "testing/MenuKeys.h"

using namespace testwin;

using testsupport::Press;
using testsupport::WhenMenuShows;
using testsupport::WhenNextMenuShows;

namespace {

// Holds the single window of a test, so that it is destroyed even when an ASSERT leaves the test
// body early.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override { TestClass(); }
    void TearDown() override
    {
        // The handler goes first: it captures locals of the test body by reference, these are gone
        // by now, and DestroyWindow still sends messages.
        CurrentHandler() = nullptr;
        // A test may have made no window, or destroyed it itself, so the handle is checked before
        // use.
        if (IsWindow(wnd)) DestroyWindow(wnd);
        Pump();
    }
    // Remembers only the latest window. A second call in one test would leave the first window
    // without cleanup.
    HWND Make(DWORD style)
    {
        wnd = CreateWindowExW(0, TestClass(), u"Menus", style | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
        return wnd;
    }
    HWND wnd = nullptr;
};

// Covers the menu as a data structure, without showing it: insertion, lookup by position and by
// command, state changes, and who owns a submenu.
TEST_F(MenuTest, ItemsAreKeptAndChanged)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 21, u"Inner");
    AppendMenuW(menu, MF_STRING, 10, u"&Open\tCtrl+O");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    MENUITEMINFOW info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
    info.fType = MFT_RADIOCHECK;
    info.fState = MFS_CHECKED;
    info.wID = 11;
    info.dwTypeData = const_cast<LPWSTR>(u"First");
    // TRUE makes the 0 a position, so the new item lands in front of the three appended ones. The
    // order is then 11, 10, separator, submenu, which gives the count of 4 and puts the submenu at
    // position 3.
    ASSERT_TRUE(InsertMenuItemW(menu, 0, TRUE, &info));
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 0), 11u);
    EXPECT_EQ(GetSubMenu(menu, 3), sub);

    WCHAR text[32] = {};
    MENUITEMINFOW read;
    read.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    read.dwTypeData = text;
    // The capacity of text in characters, which bounds what the call may write there.
    read.cch = 32;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 10, FALSE, &read));
    EXPECT_EQ(std::u16string(text), u"&Open\tCtrl+O");
    // By command, items of submenus are found too.
    EXPECT_EQ(CheckMenuItem(menu, 21, MF_BYCOMMAND | MF_CHECKED), 0u);
    // CheckMenuItem returns the state from before the call: 0 the first time, MF_CHECKED now,
    // which proves that the first call took effect.
    EXPECT_EQ(CheckMenuItem(menu, 21, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    // MF_BYCOMMAND is zero, so without a position flag the 10 is a command id.
    EnableMenuItem(menu, 10, MF_GRAYED);
    ASSERT_TRUE(GetMenuItemInfoW(menu, 10, FALSE, &read));
    EXPECT_EQ(read.fState & MFS_GRAYED, MFS_GRAYED);

    // RemoveMenu leaves the submenu alive, DeleteMenu and DestroyMenu end it.
    EXPECT_TRUE(RemoveMenu(menu, 3, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub));
    // Attached again so that DestroyMenu has a submenu to take down with its parent.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(sub));
}

// Shows the same menu twice: first with the choice as the return value and the drawing checked,
// then with the choice sent as a message.
TEST_F(MenuTest, PopupWithOwnerDrawnItemsIsMeasuredPaintedAndChosen)
{
    std::vector<UINT> drawn;
    // Runs parallel to drawn: states[i] belongs to the item whose data is drawn[i].
    std::vector<UINT> states;
    int initPopups = 0;
    CurrentHandler() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT& r) {
        if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            EXPECT_EQ(mis->CtlType, ODT_MENU);
            mis->itemWidth = 140;
            mis->itemHeight = 30;
            r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            // For an owner-drawn item the last argument of AppendMenuW is plain data, not text. It
            // comes back here as 101 or 102 and tells the items apart.
            drawn.push_back(static_cast<UINT>(dis->itemData));
            states.push_back(dis->itemState);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dis->hDC, &dis->rcItem, red);
            DeleteObject(red);
            r = TRUE;
            return true;
        }
        // Only counted. Returning false leaves the message to its normal handling.
        if (m == WM_INITMENUPOPUP) ++initPopups;
        return false;
    };
    Make(WS_POPUP);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_OWNERDRAW, 1, reinterpret_cast<LPCWSTR>(101));
    AppendMenuW(menu, MF_OWNERDRAW | MF_CHECKED, 2, reinterpret_cast<LPCWSTR>(102));
    AppendMenuW(menu, MF_STRING, 3, u"Plain");
    QImage shown;
    WhenMenuShows([&](QWidget* popup) {
        EXPECT_GE(popup->height(), 60) << "two measured items of 30 pixels";
        // Grabbed before the keys are pressed, since Return closes the menu.
        shown = popup->grab().toImage();
        // Nothing is selected at first, so the first Down reaches item 1 and the second item 2,
        // the one that Return chooses.
        Press(popup, Qt::Key_Down);
        Press(popup, Qt::Key_Down);
        Press(popup, Qt::Key_Return);
    });
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, wnd, nullptr));
    EXPECT_EQ(chosen, 2u);
    EXPECT_EQ(initPopups, 1);
    ASSERT_FALSE(drawn.empty());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 102u), drawn.end());
    bool checkedSeen = false;
    // An item may be painted more than once, so one drawing of item 102 with the checked state is
    // enough.
    for (size_t i = 0; i < drawn.size(); ++i) checkedSeen |= drawn[i] == 102u && (states[i] & ODS_CHECKED);
    EXPECT_TRUE(checkedSeen);
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) red += (shown.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
    // Two items of 140 by 30 pixels would give 8400 red ones. The bound of 2800 leaves room for
    // style and layout differences.
    EXPECT_GT(red, 140 * 20) << "the owner's drawing is what the menu shows";

    // Without TPM_RETURNCMD the choice arrives as WM_COMMAND.
    std::vector<WPARAM> commands;
    // Replaces the first handler, so the owner-draw messages are no longer answered by the test in
    // this round.
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_COMMAND) commands.push_back(wp);
        return false;
    };
    WhenMenuShows([](QWidget* popup) {
        // With nothing selected, Up wraps to the last item, the plain one with id 3.
        Press(popup, Qt::Key_Up);
        Press(popup, Qt::Key_Return);
    });
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 100, 100, 0, wnd, nullptr));
    Pump();
    // The braces hold one element with the value 3, not three elements.
    EXPECT_EQ(commands, std::vector<WPARAM>{3});
    DestroyMenu(menu);
}

// Follows a menu bar from SetMenu to the end of its window: the room it takes, its background, hit
// testing and a click.
TEST_F(MenuTest, MenuBarTakesPartOfTheFrameAndPaintsItsBackground)
{
    Make(WS_OVERLAPPEDWINDOW);
    RECT before;
    GetClientRect(wnd, &before);
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING, 7, u"&Go");
    AppendMenuW(bar, MF_STRING, 8, u"&Help");
    ASSERT_TRUE(SetMenu(wnd, bar));
    EXPECT_EQ(GetMenu(wnd), bar);
    RECT after;
    GetClientRect(wnd, &after);
    // The window keeps its size, so the height of the bar comes off the client area.
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));

    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    MENUINFO mi;
    mi.fMask = MIM_BACKGROUND;
    // The brush stays in use by the bar for painting, so it is deleted only at the end, after the
    // window and its menu are gone.
    mi.hbrBack = green;
    SetMenuInfo(bar, &mi);
    DrawMenuBar(wnd);
    UpdateWindow(wnd);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    RECT wr;
    GetWindowRect(wnd, &wr);
    // The middle of the bar relative to the window's top edge. If the client area began 50 pixels
    // down and the bar were 20 high, this would be 50 - 10 = 40.
    int bandY = origin.y - wr.top - GetSystemMetrics(SM_CYMENU) / 2;
    // x = 280 in a window 300 wide lies right of both short captions, where only background shows.
    // Green 160 is 0xA0.
    EXPECT_EQ(Pixel(wnd, 280, bandY), 0x00A000u);
    EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 10, wr.top + bandY)), HTMENU);

    // A click on a plain bar item chooses it.
    std::vector<WPARAM> commands;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_COMMAND) commands.push_back(wp);
        return false;
    };
    // Non-client messages carry screen coordinates. Twelve pixels from the left edge is within the
    // first item, whose id is 7.
    SendMessageW(wnd, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(wr.left + 12, wr.top + bandY));
    Pump();
    EXPECT_EQ(commands, std::vector<WPARAM>{7});
    DestroyWindow(wnd);
    EXPECT_FALSE(IsMenu(bar)) << "the menu bar goes with its window";
    DeleteObject(green);
}

// The window menu is opened as Alt+Space would open it, and the chosen entry must come back as
// WM_SYSCOMMAND.
TEST_F(MenuTest, WindowMenuOpensWithAltSpaceAndSendsSystemCommands)
{
    std::vector<WPARAM> commands;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
        // SC_KEYMENU has to pass through, because it is the command that opens the menu. The
        // others are recorded and swallowed, so SC_CLOSE does not close the window.
        if (m == WM_SYSCOMMAND && wp != SC_KEYMENU) {
            commands.push_back(wp);
            r = 0;
            return true;
        }
        return false;
    };
    Make(WS_OVERLAPPEDWINDOW);
    HMENU menu = GetSystemMenu(wnd, FALSE);
    EXPECT_EQ(GetMenuItemCount(menu), 7);
    EXPECT_EQ(GetSystemMenu(wnd, FALSE), menu);
    WhenMenuShows([](QWidget* popup) {
        Press(popup, Qt::Key_Up); // the last item: Close
        Press(popup, Qt::Key_Return);
    });
    // Bit 29 of lParam is the flag for Alt being held down.
    SendMessageW(wnd, WM_SYSCHAR, u' ', 1 << 29);
    Pump();
    EXPECT_EQ(commands, std::vector<WPARAM>{SC_CLOSE});
    // TRUE resets the window menu: the call returns null and the handle fetched earlier stops
    // being valid.
    EXPECT_EQ(GetSystemMenu(wnd, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(menu));
}

// A person works the menu bar with the keyboard: Alt or F10 enter it, the
// arrows move, Enter and Down open, Esc steps back, letters pick by mnemonic.
TEST_F(MenuTest, MenuBarWorksFromTheKeyboard)
{
    // Never cleared during the test, so the expected lists grow: {30}, then {30, 20}, then {30,
    // 20, 11}.
    std::vector<WPARAM> commands;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_COMMAND) commands.push_back(wp);
        return false;
    };
    Make(WS_OVERLAPPEDWINDOW);
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 10, u"&Open");
    AppendMenuW(file, MF_STRING, 11, u"&Save");
    HMENU edit = CreatePopupMenu();
    AppendMenuW(edit, MF_STRING, 20, u"&Copy");
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), u"&Edit");
    AppendMenuW(bar, MF_STRING, 30, u"&Help");
    SetMenu(wnd, bar);
    Pump();

    // One keystroke, pumped after the press and again after the release. When the key opens a
    // menu, the code for that menu must already be registered. Alt's own release carries no
    // modifier, since Alt is up by then.
    auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QKeyEvent release(QEvent::KeyRelease, k, k == Qt::Key_Alt ? Qt::NoModifier : mods, text);
        QApplication::sendEvent(win32::WindowWidget(wnd), &press);
        Pump();
        QApplication::sendEvent(win32::WindowWidget(wnd), &release);
        Pump();
    };
    // Whether the bar item shows highlighted.
    auto hot = [&](const char16_t* caption) {
        POINT center;
        // The caption is given without its ampersand, and the point comes back in screen
        // coordinates. That is why the window's origin is subtracted before reading pixels.
        EXPECT_TRUE(win32::LocateMenuBarItem(wnd, caption, center));
        RECT wr;
        GetWindowRect(wnd, &wr);
        // Paints whatever is pending, so that the pixels show the current state.
        UpdateWindow(wnd);
        // qRgb sets the alpha byte, which is masked off to compare with the plain colour from
        // Pixel.
        QRgb highlight = qRgb(GetRValue(GetSysColor(COLOR_HIGHLIGHT)), GetGValue(GetSysColor(COLOR_HIGHLIGHT)),
                              GetBValue(GetSysColor(COLOR_HIGHLIGHT))) &
                         0x00FFFFFF;
        // Looks at 21 pixels across the middle of the item, because the letters of the caption may
        // cover some of them.
        for (int x = center.x - 10; x <= center.x + 10; ++x)
            if (Pixel(wnd, x - wr.left, center.y - wr.top) == highlight) return true;
        return false;
    };

    key(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(hot(u"File"));
    key(Qt::Key_Right);
    EXPECT_FALSE(hot(u"File"));
    EXPECT_TRUE(hot(u"Edit"));
    key(Qt::Key_Left);
    key(Qt::Key_Left); // wraps to the last item
    EXPECT_TRUE(hot(u"Help"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(hot(u"Help"));
    EXPECT_TRUE(commands.empty());

    // F10, then Enter on a plain item chooses it.
    key(Qt::Key_F10);
    // F10 starts at File, so one step left wraps to Help, the plain item with id 30.
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    EXPECT_EQ(commands, std::vector<WPARAM>{30});
    EXPECT_FALSE(hot(u"Help"));

    // Down opens the menu with its first item chosen; Right goes on to the next menu.
    QString firstActive, secondActive;
    WhenNextMenuShows([&](QWidget* popup) {
        firstActive = static_cast<QMenu*>(popup)->activeAction()->text();
        // Registered before Right is pressed, since that key brings up the next menu.
        WhenNextMenuShows(
            [&](QWidget* next) {
                secondActive = static_cast<QMenu*>(next)->activeAction()->text();
                Press(next, Qt::Key_Return);
            },
            popup);
        Press(popup, Qt::Key_Right);
    });
    key(Qt::Key_F10);
    key(Qt::Key_Down);
    EXPECT_EQ(firstActive, QStringLiteral("&Open"));
    EXPECT_EQ(secondActive, QStringLiteral("&Copy"));
    EXPECT_EQ(commands, (std::vector<WPARAM>{30, 20}));

    // Alt with a letter opens by mnemonic; Esc in the menu goes back to the bar.
    WhenNextMenuShows([](QWidget* popup) { Press(popup, Qt::Key_Escape); });
    key(Qt::Key_E, Qt::AltModifier, QStringLiteral("e"));
    EXPECT_TRUE(hot(u"Edit"));
    // In the bar, a letter alone picks by mnemonic.
    WhenNextMenuShows([](QWidget* popup) {
        // The menu opens with Open already selected, so one Down reaches Save, id 11.
        Press(popup, Qt::Key_Down);
        Press(popup, Qt::Key_Return);
    });
    key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_EQ(commands, (std::vector<WPARAM>{30, 20, 11}));
    EXPECT_FALSE(hot(u"File"));

    // A click elsewhere ends the keyboard use of the bar.
    key(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(hot(u"File"));
    // Local (150, 120) plus the window's origin (50, 50) gives the global point (200, 170), which
    // is in the client area and off the bar.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(150, 120), QPointF(200, 170), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(win32::WindowWidget(wnd), &click);
    Pump();
    EXPECT_FALSE(hot(u"File"));
}

} // namespace
