/*
 * Checks the message queue of the Win32 layer and how Qt events turn into its messages: posting
 * and sending, timers, painting, mouse, keys, dropped files and redirected functions. A test
 * usually installs a recording handler through CurrentHandler(), makes windows with Make, feeds in
 * messages or Qt events, and lets Pump() or RunLoop() deliver them before it compares the record.
 * Much depends on when a queued message is read: capture and key state are judged at that moment,
 * so several tests queue a whole batch of input before pumping once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <thread>

#include "TestWindows.h"

using namespace testwin;

namespace {

// Keeps track of the windows a test makes and offers a plain message loop for tests that end by
// posting WM_QUIT.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override { TestClass(); }
    void TearDown() override
    {
        // Cleared before the windows are destroyed, as the handler refers to locals of a test body
        // that has already returned.
        CurrentHandler() = nullptr;
        // Parents come before their children in this list and take them along when destroyed,
        // hence the IsWindow check for each handle.
        for (HWND w : created)
            if (IsWindow(w)) DestroyWindow(w);
        Pump();
    }
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr)
    {
        HWND wnd = CreateWindowExW(0, TestClass(), u"Q", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        created.push_back(wnd);
        return wnd;
    }
    // Runs GetMessage until the handler posts WM_QUIT.
    static int RunLoop()
    {
        // GetMessageW returns 0 for WM_QUIT, which ends the loop. The value given to
        // PostQuitMessage is then in wParam and becomes the result.
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    }
    std::vector<HWND> created;
};

// Posted messages wait for the loop, while a message sent within the same thread calls the handler
// directly.
TEST_F(QueueTest, PostedMessagesArriveInOrderAndSentOnesRunAtOnce)
{
    std::vector<UINT> order;
    CurrentHandler() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m >= WM_USER && m < WM_USER + 10) {
            // Stores the offset from WM_USER, so the expected order reads as small numbers.
            order.push_back(m - WM_USER);
            if (m == WM_USER + 3) PostQuitMessage(42);
            return true;
        }
        return false;
    };
    HWND wnd = Make(WS_POPUP, 0, 0, 10, 10);
    PostMessageW(wnd, WM_USER + 1, 0, 0);
    PostMessageW(wnd, WM_USER + 2, 0, 0);
    PostMessageW(wnd, WM_USER + 3, 0, 0);
    // Sent last but handled first, because no loop has yet read the three posted messages. The
    // record is therefore 9, 1, 2, 3.
    SendMessageW(wnd, WM_USER + 9, 0, 0);
    EXPECT_EQ(RunLoop(), 42);
    EXPECT_EQ(order, (std::vector<UINT>{9, 1, 2, 3}));

    MSG msg;
    PostMessageW(wnd, WM_USER + 4, 0, 0);
    // The filter admits just this one message. PM_NOREMOVE leaves it in the queue, the next call
    // takes it out, and the third finds nothing.
    EXPECT_TRUE(PeekMessageW(&msg, wnd, WM_USER + 4, WM_USER + 4, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, wnd, WM_USER + 4, WM_USER + 4, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, wnd, WM_USER + 4, WM_USER + 4, PM_REMOVE));
}

// A message sent from another thread must run on the thread that owns the window, and its result
// must travel back to the sender.
TEST_F(QueueTest, SendFromWorkerThreadRunsOnGuiThread)
{
    DWORD gui = GetCurrentThreadId();
    DWORD handledOn = 0;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
        if (m == WM_USER + 1) {
            handledOn = GetCurrentThreadId();
            r = static_cast<LRESULT>(wp * 2);
            return true;
        }
        if (m == WM_USER + 2) {
            PostQuitMessage(0);
            return true;
        }
        return false;
    };
    HWND wnd = Make(WS_POPUP, 0, 0, 10, 10);
    // Written by the worker and read here after join, whereas handledOn is set in the handler.
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        answer = SendMessageW(wnd, WM_USER + 1, 21, 0);
        // Posted only after the send has returned and the answer is stored, so the loop cannot end
        // before the reply to 21, which is 42, has arrived.
        PostMessageW(wnd, WM_USER + 2, 0, 0);
    });
    // The loop must run before join: the worker waits in SendMessageW until this thread serves it,
    // and joining first would leave both waiting for each other.
    RunLoop();
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(handledOn, gui);
}

// Global because a timer procedure is a plain function pointer and cannot capture a test's locals.
std::atomic<int> g_procTicks{0};
void TickProc(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_procTicks;
}

// Covers both kinds of timer: one that sends WM_TIMER to a window and one without a window that
// calls a procedure.
TEST_F(QueueTest, TimersAreDeliveredByTheLoop)
{
    int ticks = 0;
    CurrentHandler() = [&](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        // The order of the conditions matters: ticks goes up only for timer 7, and the third tick
        // stops the timer and the loop.
        if (m == WM_TIMER && wp == 7 && ++ticks == 3) {
            KillTimer(w, 7);
            PostQuitMessage(0);
        }
        return m == WM_TIMER;
    };
    HWND wnd = Make(WS_POPUP, 0, 0, 10, 10);
    EXPECT_NE(SetTimer(wnd, 7, 15, nullptr), 0u);
    RunLoop();
    EXPECT_EQ(ticks, 3);
    // The handler has already killed the timer, so there is none left to kill.
    EXPECT_FALSE(KillTimer(wnd, 7));

    g_procTicks = 0;
    // Without a window the id passed in is not used. The returned one identifies the timer and is
    // needed to kill it.
    UINT_PTR id = SetTimer(nullptr, 0, 10, TickProc);
    MSG msg;
    while (g_procTicks < 2 && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    KillTimer(nullptr, id);
    // At least two, not exactly two, since the loop only promises to go on until that many ticks
    // have come.
    EXPECT_GE(g_procTicks.load(), 2);
}

// A loop that is not ours (a Qt dialog's or menu's) serves the queue as ours
// does: posted messages arrive and timers keep ticking, a longer timer set
// later holding back none that is due sooner. So it does when that loop
// begins inside ours, from a Qt event handled while ours waits.
TEST_F(QueueTest, ALoopThatIsNotOursServesTheQueue)
{
    // The same checks run twice, first with the Qt loop alone and then with it nested in a call of
    // PeekMessageW.
    for (const bool insideOurs : {false, true}) {
        SCOPED_TRACE(insideOurs ? "begun while our loop waits" : "run on its own");
        HWND wnd = Make(WS_POPUP, 0, 0, 10, 10);
        QEventLoop loop;
        int ticks = 0;
        bool posted = false;
        // Installed anew in each round, because it refers to the loop and counters of that round.
        CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
            if (m == WM_USER + 1) posted = true;
            if (m == WM_TIMER && wp == 7 && ++ticks == 3) loop.quit();
            return m == WM_TIMER || m == WM_USER + 1;
        };
        const auto run = [&] {
            SetTimer(wnd, 7, 15, nullptr);
            // The long timer is set after the short one on purpose. If it replaced the earlier
            // deadline, timer 7 would not tick three times before the loop is stopped.
            SetTimer(wnd, 8, 60000, nullptr);
            PostMessageW(wnd, WM_USER + 1, 0, 0);
            // Bounded: a loop left without its messages ends here.
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
        };
        if (insideOurs) {
            // The zero-delay timer fires while PeekMessageW processes Qt events, so run() starts
            // its loop inside that call. PM_NOREMOVE is enough, as only the waiting matters here.
            QTimer::singleShot(0, run);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        } else {
            run();
        }
        KillTimer(wnd, 7);
        KillTimer(wnd, 8);
        EXPECT_TRUE(posted);
        // Three ticks mean that the handler ended the loop. Had the three-second limit ended it
        // for lack of messages, the count would be lower.
        EXPECT_EQ(ticks, 3);
    }
}

// Checks the order of the paint messages, that the pixels land in the right place, and that a
// painted window stays quiet.
TEST_F(QueueTest, InvalidationPaintsFrameBackgroundThenClient)
{
    std::vector<UINT> order;
    CurrentHandler() = [&](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
        if (m == WM_NCPAINT || m == WM_ERASEBKGND || m == WM_PAINT) order.push_back(m);
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            // BeginPaint marks the invalid area as painted. Without it WM_PAINT would keep coming.
            HDC dc = BeginPaint(w, &ps);
            RECT rc{0, 0, 10, 10};
            HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
            FillRect(dc, &rc, b);
            DeleteObject(b);
            EndPaint(w, &ps);
            r = 0;
            return true;
        }
        return false;
    };
    // Created hidden, so that ShowWindow sets off the first painting.
    HWND wnd = Make(WS_POPUP | WS_BORDER, 0, 0, 40, 40);
    ShowWindow(wnd, SW_SHOWNA);
    Pump();
    // Showing paints frame and background at once; the client paint comes
    // from the queue (activation may repaint the frame in between).
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], WM_NCPAINT);
    EXPECT_EQ(order[1], WM_ERASEBKGND);
    EXPECT_EQ(order.back(), WM_PAINT);
    EXPECT_EQ(std::count(order.begin(), order.end(), WM_PAINT), 1);
    EXPECT_EQ(Pixel(wnd, 1, 1), 0x00FF00u); // client origin is inside the 1-pixel border
    // Window point (20, 20) is client point (19, 19), outside the 10 by 10 green square, so the
    // white background shows.
    EXPECT_EQ(Pixel(wnd, 20, 20), 0xFFFFFFu);
    order.clear();
    RECT part{0, 0, 5, 5};
    // FALSE asks for no erasing, which is why WM_PAINT arrives without WM_ERASEBKGND before it.
    InvalidateRect(wnd, &part, FALSE);
    Pump();
    EXPECT_EQ(order, (std::vector<UINT>{WM_PAINT}));
    order.clear();
    // A second pump with nothing invalid must bring no further painting.
    Pump();
    EXPECT_TRUE(order.empty());
}

// Holds the function that was in the table before, so that the hook can pass the call on.
LRESULT (*g_realDispatch)(const MSG*) = nullptr;
int g_hooked = 0;
// Counts and forwards, so messages still reach their window while the hook is in place.
LRESULT CountingDispatch(const MSG* msg)
{
    ++g_hooked;
    return g_realDispatch(msg);
}

int g_scrollHook = 0;
int (*g_realSetScrollInfo)(HWND, int, const SCROLLINFO*, BOOL) = nullptr;
// Forwards its arguments unchanged, so the scroll bar really changes behind the hook.
int HookSetScrollInfo(HWND w, int bar, const SCROLLINFO* si, BOOL redraw)
{
    ++g_scrollHook;
    return g_realSetScrollInfo(w, bar, si, redraw);
}

// Swaps entries of the redirect table for hooks and checks that calls go through them. Redirect
// returns the previous entry, which is used both for forwarding and for putting the table back.
TEST_F(QueueTest, RedirectedFunctionsGoThroughTheTable)
{
    int seen = 0;
    // The increment yields a nonzero value, so the handler counts the message and reports it as
    // handled in one expression.
    CurrentHandler() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) { return m == WM_USER + 1 && ++seen; };
    HWND wnd = Make(WS_POPUP, 0, 0, 50, 50);
    g_realDispatch = win32::Redirect(&win32::RedirectTable::DispatchMessageW, &CountingDispatch);
    g_hooked = 0;
    PostMessageW(wnd, WM_USER + 1, 0, 0);
    Pump();
    // Put back before the checks, as the table is shared and later tests would otherwise run
    // through the hook.
    win32::Redirect(&win32::RedirectTable::DispatchMessageW, g_realDispatch);
    EXPECT_EQ(seen, 1);
    // Pump may dispatch other messages as well, so the count is only bounded from below.
    EXPECT_GE(g_hooked, 1);

    g_realSetScrollInfo = win32::Redirect(&win32::RedirectTable::SetScrollInfo, &HookSetScrollInfo);
    g_scrollHook = 0;
    SetScrollRange(wnd, SB_HORZ, 0, 10, FALSE); // reaches SetScrollInfo through the table as well
    SCROLLINFO si;
    // Only the position is marked as valid, so the range of 0 to 10 set before stays, and 4 lies
    // within it.
    si.fMask = SIF_POS;
    si.nPos = 4;
    SetScrollInfo(wnd, SB_HORZ, &si, FALSE);
    win32::Redirect(&win32::RedirectTable::SetScrollInfo, g_realSetScrollInfo);
    EXPECT_EQ(g_scrollHook, 1);
    EXPECT_EQ(GetScrollPos(wnd, SB_HORZ), 4);
    EXPECT_EQ(win32::Redirects().SetScrollInfo, win32::OriginalRedirects().SetScrollInfo);
}

// Turns a point relative to the window's outer corner into a screen point. For a window at (100,
// 100), (100, 10) becomes (200, 110).
QPoint GlobalOf(HWND top, int x, int y)
{
    RECT wr;
    GetWindowRect(top, &wr);
    return QPoint(wr.left + x, wr.top + y);
}

// Feeds a Qt mouse event to the widget of the top-level window, even when the point lies over a
// child, since finding the child is part of what is tested. The argument button is the one that
// changed and buttons are those held afterwards, so a release passes the left button and then
// none.
void SendMouse(HWND top, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* w = win32::WindowWidget(top);
    QMouseEvent e(type, QPointF(x, y), QPointF(GlobalOf(top, x, y)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Walks one window with a child through plain moves, the caption, capture and leave tracking. The
// record is cleared between the steps, so the indexes start at 0 again.
TEST_F(QueueTest, QtMouseInputBecomesMessagesAndCaptureRoutesIt)
{
    struct Seen {
        HWND wnd;
        UINT msg;
        WPARAM wParam;
        POINT pt;
    };
    std::vector<Seen> seen;
    CurrentHandler() = [&](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT&) {
        if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK) ||
            m == WM_MOUSELEAVE || m == WM_NCMOUSELEAVE)
            seen.push_back(Seen{w, m, wp, MAKEPOINT(lp)});
        return false;
    };
    HWND top = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 150);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
    Pump();
    RECT cr;
    GetWindowRect(child, &cr);
    // The child's corner relative to the top window's outer corner. It includes the frame and
    // caption, which the position (10, 10) in the client area does not.
    int cx = cr.left - 100, cy = cr.top - 100;

    SendMouse(top, QEvent::MouseMove, cx + 5, cy + 6, Qt::NoButton, Qt::NoButton);
    Pump();
    // Exactly one message: the Pump above has already delivered whatever creating the windows
    // caused.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wnd, child);
    EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(seen[0].pt.x, 5);
    EXPECT_EQ(seen[0].pt.y, 6);

    // The caption band is non-client: WM_NCMOUSEMOVE with HTCAPTION and screen coordinates.
    seen.clear();
    SendMouse(top, QEvent::MouseMove, 100, 10, Qt::NoButton, Qt::NoButton);
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_NCMOUSEMOVE));
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(HTCAPTION));
    // Window x of 100 plus the window's left edge at 100 gives 200 on the screen.
    EXPECT_EQ(seen[0].pt.x, 200);

    // With capture, the mouse goes to the child wherever it is, in its client coordinates.
    seen.clear();
    SetCapture(child);
    // The child is only 50 by 50, so this point is well outside it. Its x is still reported
    // relative to the child, as 120.
    SendMouse(top, QEvent::MouseButtonPress, cx + 120, cy + 80, Qt::LeftButton, Qt::LeftButton);
    SendMouse(top, QEvent::MouseButtonRelease, cx + 120, cy + 80, Qt::LeftButton, Qt::NoButton);
    Pump();
    // Released only after pumping, because the receiver is decided when a message is read, not
    // when the event is queued.
    ReleaseCapture();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].wnd, child);
    EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(seen[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(seen[0].pt.x, 120);
    EXPECT_EQ(seen[1].msg, static_cast<UINT>(WM_LBUTTONUP));

    // Mouse leave tracking: leaving the child's client area posts WM_MOUSELEAVE once.
    seen.clear();
    SendMouse(top, QEvent::MouseMove, cx + 5, cy + 5, Qt::NoButton, Qt::NoButton);
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = child;
    // One request covers one leave, so the second move outside must not produce another message.
    TrackMouseEvent(&tme);
    SendMouse(top, QEvent::MouseMove, cx + 100, cy + 60, Qt::NoButton, Qt::NoButton);
    SendMouse(top, QEvent::MouseMove, cx + 101, cy + 60, Qt::NoButton, Qt::NoButton);
    Pump();
    int leaves = 0;
    // Each comparison adds 0 or 1. The moves recorded along the way are ignored.
    for (const Seen& s : seen) leaves += s.wnd == child && s.msg == WM_MOUSELEAVE;
    EXPECT_EQ(leaves, 1);

    // Non-client tracking: leaving the caption for the client area posts WM_NCMOUSELEAVE.
    seen.clear();
    SendMouse(top, QEvent::MouseMove, 100, 10, Qt::NoButton, Qt::NoButton);
    tme.dwFlags = TME_LEAVE | TME_NONCLIENT;
    // The same structure is used again, now for the frame of the top window.
    tme.hwndTrack = top;
    TrackMouseEvent(&tme);
    SendMouse(top, QEvent::MouseMove, 150, 100, Qt::NoButton, Qt::NoButton);
    Pump();
    int ncLeaves = 0;
    for (const Seen& s : seen) ncLeaves += s.wnd == top && s.msg == WM_NCMOUSELEAVE;
    EXPECT_EQ(ncLeaves, 1);
}

// Press and release come in one batch from the display server, before the
// press is handled: the release goes to the window that the press gave the
// capture to (a combo box's list), and the click after it, once the capture
// is let go, to the window under the pointer again.
TEST_F(QueueTest, QueuedClicksFollowTheCaptureAsTheyAreRead)
{
    // One button message, with the state that GetKeyState gave while it was being handled.
    struct Seen {
        HWND wnd;
        UINT msg;
        bool buttonDown;
    };
    std::vector<Seen> seen;
    HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
    HWND opener = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
    HWND other = Make(WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, top);
    // A separate top-level window, away from the pointer, so only the capture can bring it a
    // message.
    HWND list = Make(WS_POPUP | WS_VISIBLE, 100, 200, 50, 50);
    CurrentHandler() = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_LBUTTONDOWN && m != WM_LBUTTONUP) return false;
        // A negative value means that the high bit is set: the button is down as of this message.
        seen.push_back(Seen{w, m, GetKeyState(VK_LBUTTON) < 0});
        // The capture changes while the release is already waiting in the queue, which is the case
        // under test.
        if (w == opener && m == WM_LBUTTONDOWN) SetCapture(list);
        if (w == list && m == WM_LBUTTONUP) ReleaseCapture();
        return false;
    };
    Pump();
    SendMouse(top, QEvent::MouseButtonPress, 10, 10, Qt::LeftButton, Qt::LeftButton);
    SendMouse(top, QEvent::MouseButtonRelease, 10, 10, Qt::LeftButton, Qt::NoButton);
    // The second click is queued before the first is handled. Its x of 110 lies in other, which
    // spans 100 to 150.
    SendMouse(top, QEvent::MouseButtonPress, 110, 10, Qt::LeftButton, Qt::LeftButton);
    SendMouse(top, QEvent::MouseButtonRelease, 110, 10, Qt::LeftButton, Qt::NoButton);
    Pump();
    ASSERT_EQ(seen.size(), 4u);
    // The first release happens over opener but goes to list. The button state alternates with the
    // messages, although the button was already up before the first was read.
    const Seen expected[] = {{opener, WM_LBUTTONDOWN, true},
                             {list, WM_LBUTTONUP, false},
                             {other, WM_LBUTTONDOWN, true},
                             {other, WM_LBUTTONUP, false}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].wnd, expected[i].wnd) << "message " << i;
        EXPECT_EQ(seen[i].msg, expected[i].msg) << "message " << i;
        EXPECT_EQ(seen[i].buttonDown, expected[i].buttonDown) << "message " << i;
    }
}

// Keys typed faster than they are handled: each key's message is handled
// with the modifiers that were down when it was pressed.
TEST_F(QueueTest, KeyStateAnswersForTheMessageBeingHandled)
{
    std::vector<std::pair<WPARAM, bool>> controlAt;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        // Control's own key message is left out, so just the letters are recorded, each with
        // Control's state at that time.
        if (m == WM_KEYDOWN && wp != VK_CONTROL) controlAt.emplace_back(wp, GetKeyState(VK_CONTROL) < 0);
        return false;
    };
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    SetFocus(top);
    Pump();
    auto send = [&](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(win32::WindowWidget(top), &e);
    };
    // All six events are queued before the pump. By then Control is up again, so an answer from
    // the latest state would be false for A as well.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    send(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    send(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier);
    Pump();
    const std::vector<std::pair<WPARAM, bool>> expected{{'A', true}, {'B', false}};
    EXPECT_EQ(controlAt, expected);
}

// A Qt drop with two local files must arrive as one WM_DROPFILES with the names and the drop
// point.
TEST_F(QueueTest, DroppedFilesArriveAsWmDropFiles)
{
    std::vector<std::u16string> files;
    POINT at{};
    BOOL inClient = FALSE;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m != WM_DROPFILES) return false;
        auto drop = reinterpret_cast<HDROP>(wp);
        inClient = DragQueryPoint(drop, &at);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            WCHAR name[MAX_PATH];
            DragQueryFileW(drop, i, name, MAX_PATH);
            files.emplace_back(name);
        }
        // DragFinish frees the drop, so the names have been copied into files before this.
        DragFinish(drop);
        return true;
    };
    HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
    DragAcceptFiles(top, TRUE);
    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/a.mpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/b c.vob"))});
    // The window has no frame, so the widget point (10, 12) is also the client point expected
    // below.
    QDropEvent drop(QPointF(10, 12), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the widget: QApplication's routing of drops needs a drag in progress.
    static_cast<QObject*>(win32::WindowWidget(top))->event(&drop);
    Pump();
    EXPECT_EQ(files, (std::vector<std::u16string>{u"/tmp/a.mpg", u"/tmp/b c.vob"}));
    EXPECT_TRUE(inClient);
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(at.y, 12);
}

// One typed letter gives three messages: the press yields WM_KEYDOWN and WM_CHAR, the release
// WM_KEYUP.
TEST_F(QueueTest, KeysBecomeVirtualKeysAndCharacters)
{
    std::vector<std::pair<UINT, WPARAM>> seen;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_KEYUP || m == WM_SETFOCUS) seen.emplace_back(m, wp);
        return false;
    };
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
    SetFocus(child);
    Pump();
    // Drops the focus message caused by SetFocus. As the handler also records WM_SETFOCUS, the
    // count of three shows that typing moves no focus.
    seen.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(win32::WindowWidget(top), &press);
    QApplication::sendEvent(win32::WindowWidget(top), &release);
    Pump();
    ASSERT_EQ(seen.size(), 3u);
    // Key messages carry the virtual key, 'A' whatever the case, while WM_CHAR carries the typed
    // character 'a'.
    EXPECT_EQ(seen[0], std::make_pair(static_cast<UINT>(WM_KEYDOWN), static_cast<WPARAM>('A')));
    EXPECT_EQ(seen[1], std::make_pair(static_cast<UINT>(WM_CHAR), static_cast<WPARAM>('a')));
    EXPECT_EQ(seen[2], std::make_pair(static_cast<UINT>(WM_KEYUP), static_cast<WPARAM>('A')));
}

// Registering a name again must give the same number, regardless of upper or lower case, and
// another name a different one.
TEST_F(QueueTest, RegisteredMessagesAreStable)
{
    UINT a = RegisterWindowMessageW(u"DwSomething");
    // Registered messages start at 0xC000, above the range that begins at WM_USER.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"dwsomething"), a);
    EXPECT_NE(RegisterWindowMessageW(u"DwOther"), a);
}

} // namespace
