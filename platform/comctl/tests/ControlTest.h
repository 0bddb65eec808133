// A test parent window for the controls: it records the notifications it
// gets, answers owner-draw requests through per-test handlers, and feeds
// mouse and key input through the window layer's Qt border.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "comctl/CommCtrl.h"
#include "win32/Surface.h"

namespace ctltest {

// One WM_COMMAND as the parent got it: the notification code from the high word of wParam, the
// control id from the low word. The defaulted comparison lets a test compare a whole vector of
// notices, so order and count are checked together.
struct Notice {
    WORD code;
    int id;
    bool operator==(const Notice&) const = default;
};

// What the parent has recorded and how it answers. An empty handler is allowed: WM_NOTIFY is then
// answered with 0, and the owner-draw messages still return TRUE with their structure left as it
// came.
struct Parent {
    std::vector<Notice> notices;
    // WM_NOTIFY codes in arrival order, and a per-test answer to them.
    std::vector<UINT> notifications;
    std::function<LRESULT(NMHDR&)> notify;
    std::function<void(MEASUREITEMSTRUCT&)> measure;
    std::function<void(const DRAWITEMSTRUCT&)> draw;
};

// One object shared by the fixture and the window procedure, which is a plain function and has no
// other way to reach the running test. Being a local static of an inline function, it is the same
// object in each source file that includes this header.
inline Parent& Current()
{
    static Parent parent;
    return parent;
}

// Also serves as the procedure of the plain child windows in ItemViewTest, which are made from the
// same window class.
inline LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Parent& p = Current();
    switch (msg) {
    case WM_COMMAND: p.notices.push_back(Notice{HIWORD(wParam), LOWORD(wParam)}); return 0;
    case WM_NOTIFY: {
        auto& hdr = *reinterpret_cast<NMHDR*>(lParam);
        // Recorded before the handler runs, so the code is on the list whatever the handler
        // answers and also when there is none.
        p.notifications.push_back(hdr.code);
        return p.notify ? p.notify(hdr) : 0;
    }
    case WM_MEASUREITEM:
        if (p.measure) p.measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DRAWITEM:
        if (p.draw) p.draw(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    default: return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

// Runs Qt's events first and then the window layer's queue, as posted messages are not handled
// until someone takes them out.
inline void Pump()
{
    QApplication::processEvents();
    MSG msg;
    // The bound ends the loop when handling a message keeps posting another, so a test fails on
    // its checks instead of hanging.
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCommonControls();
        // The window class outlives a test while the fixture object is made anew for each one, so
        // the flag has to be static to register the class once per process.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc;
            wc.lpfnWndProc = ParentProc;
            wc.lpszClassName = u"DwControlTestParent";
            wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            RegisterClassW(&wc);
            registered = true;
        }
        // Cleared before the window exists, so what creation sends is not answered by an earlier
        // test's handlers.
        Current() = Parent{};
        m_top = CreateWindowExW(0, u"DwControlTestParent", u"Parent", WS_POPUP | WS_VISIBLE, 20, 20, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // A test that stops between press and release would otherwise leave the capture set when
        // its window goes.
        if (GetCapture()) ReleaseCapture();
        DestroyWindow(m_top);
        Pump();
        Current() = Parent{};
    }
    // For a child window the menu parameter carries the control id. The default 7 is the id that
    // tests expect back in their notices; a second control in the same test passes its own.
    HWND Make(LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id = 7)
    {
        HWND wnd = CreateWindowExW(0, cls, nullptr, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_top,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        Pump();
        return wnd;
    }
    // Mouse input at a client point of wnd, as Qt delivers it to the top-level window.
    void Mouse(HWND wnd, QEvent::Type type, int x, int y, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        POINT p{x, y};
        // A null target window means the screen, which gives the global position that the Qt event
        // needs besides the local one.
        MapWindowPoints(wnd, nullptr, &p, 1);
        HWND top = GetAncestor(wnd, GA_ROOT);
        RECT wr;
        GetWindowRect(top, &wr);
        // Qt names the button that caused the event, and a move has none. The held buttons are
        // given separately below: a move inside a drag still reports the left button held, a
        // release reports none.
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The local position counts from the corner of the window rectangle. With the parent at
        // 20,20, point 5 of a borderless child at 10 is 35 on the screen and 15 in the event.
        QMouseEvent e(type, QPointF(p.x - wr.left, p.y - wr.top), QPointF(p.x, p.y), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons, Qt::NoModifier);
        // Sent to the top-level widget and not to wnd, so that finding the child under the point,
        // or the one with the capture, is part of what is tested.
        QApplication::sendEvent(win32::WindowWidget(top), &e);
        Pump();
    }
    void Click(HWND wnd, int x, int y)
    {
        Mouse(wnd, QEvent::MouseButtonPress, x, y);
        Mouse(wnd, QEvent::MouseButtonRelease, x, y);
    }
    // There is no target window to pass: the keys enter at the top level, so a test must first put
    // the focus where it wants them. The text is independent of the key code, and an empty text
    // gives a key without a character.
    void Key(int qtKey, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
        QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(win32::WindowWidget(m_top), &press);
        QApplication::sendEvent(win32::WindowWidget(m_top), &release);
        Pump();
    }
    // What the window shows at a client point, as 0x00RRGGBB.
    static QRgb Pixel(HWND wnd, int x, int y)
    {
        // Brings pending painting to an end before the surface is read; otherwise the pixel could
        // still show the state before the last message.
        UpdateWindow(GetAncestor(wnd, GA_ROOT));
        Pump();
        POINT p{x, y};
        // The sum at the end has two steps: from wnd to the root's client area here, then from
        // there to the root's window corner by adding origin minus wr. The mask takes off the
        // alpha byte, so results compare with plain colour values.
        MapWindowPoints(wnd, GetAncestor(wnd, GA_ROOT), &p, 1);
        RECT client;
        GetClientRect(GetAncestor(wnd, GA_ROOT), &client);
        POINT origin{0, 0};
        ClientToScreen(GetAncestor(wnd, GA_ROOT), &origin);
        RECT wr;
        GetWindowRect(GetAncestor(wnd, GA_ROOT), &wr);
        return win32::WindowSurface(wnd)->pixel(p.x + origin.x - wr.left, p.y + origin.y - wr.top) & 0x00FFFFFF;
    }
    // COLORREF keeps red in the low byte and QRgb keeps it in the high one: RGB(1, 2, 3) is
    // 0x030201 and becomes 0x010203 here.
    static QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0x00FFFFFF; }
    // Given by reference, so a test can clear the list between two steps and then compare just
    // what the next step adds.
    std::vector<Notice>& Notices() { return Current().notices; }
    std::vector<UINT>& Notifications() { return Current().notifications; }
    HWND m_top = nullptr;
};

} // namespace ctltest
