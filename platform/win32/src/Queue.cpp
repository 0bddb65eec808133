// The message queues: one per thread, the GUI thread's fed by Qt input and
// woken through Qt's event loop; sent messages across threads; timers; the
// paint messages made from invalidation; capture and mouse-leave tracking.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "Desktop.h"
#include "Internal.h"
#include "base/Time.h"
#include "base/WString.h"

namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

// Lives on the sending thread's stack while the queue holds a pointer to it. That works because
// SendMessageW does not return until done is set, and result and done are written under g_mutex.
struct SentItem {
    HWND wnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

// Input as it arrived. Its keys change the key state when the message is read,
// so GetKeyState answers for the message being handled, not for input queued
// behind it. A mouse message aimed at the window under the pointer goes to
// the window that holds the capture when it is read, as a release queued
// behind the press that took the capture must.
struct InputItem {
    MSG msg;
    std::vector<KeyChange> keys;
    bool underPointer = false;
};

// quit is a flag rather than a queued message, so WM_QUIT can be held back until posted messages
// and input that match have been read. cv is what threads other than the GUI thread sleep on.
struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<InputItem> input;
    std::deque<SentItem*> sent;
    bool quit = false;
    int quitCode = 0;
    std::condition_variable cv;
};

// elapse is kept beside due so that a tick can rearm itself; thread is the one whose queue reads
// produce the WM_TIMER.
struct Timer {
    HWND wnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
    DWORD thread;
};

std::mutex g_mutex; // queues, timers, sent items
std::condition_variable g_sentDone;
std::map<DWORD, ThreadQueue> g_queues;
std::vector<Timer> g_timers;
// Ids handed out for timers that have neither a window nor an id.
UINT_PTR g_nextTimerId = 0x10000;
DWORD g_guiThread = 0;
// The Qt event loop level our own loop (GetMessage, PeekMessage) waits at,
// inside Qt's event processing, or -1. A loop begun further in (a Qt dialog
// or menu opened by an event handled meanwhile) is not ours.
int g_ourWaitLevel = -1;
// Set while a wake from RequestPump is under way, so that a burst of posts costs one Qt event.
// Guarded by g_mutex.
bool g_pumpRequested = false;
// Raised only by ProcessSent, so InSendMessage is true for messages from another thread and not
// for direct calls on the same thread. It is a count because such a handler can read the queue and
// serve further sent messages.
thread_local int t_inSend = 0;

HWND g_capture = nullptr;
HWND g_mouseWindow = nullptr;
bool g_mouseNonClient = false;
POINT g_cursor{};
POINT g_msgPos{};
DWORD g_msgTime = 0;
// Bit 0x8000 means the key is down; bit 1 flips at each fresh press.
SHORT g_keys[256] = {};
// Text produced by a key press, waiting for TranslateMessage to claim it by the serial carried in
// the message's lParam.
std::map<BYTE, std::u16string> g_chars;

class Pump : public QObject {
public:
    static constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 0x3A1);
    Pump()
    {
        // Starting it again replaces the earlier deadline, so one timer is enough for whichever
        // win32 timer is next.
        m_wake.setSingleShot(true);
        QObject::connect(&m_wake, &QTimer::timeout, this, [this] { Drain(); });
    }
    void ArmWake(int ms) { m_wake.start(std::max(0, ms)); }

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() == kWake) Drain();
    }

private:
    void Drain();
    QTimer m_wake;
};

Pump* g_pump = nullptr;

// Qt raises this level for each nested QEventLoop::exec, but not for a plain processEvents call,
// so a changed level shows that another loop has begun.
int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Our loop waits, and no other loop has begun inside its wait: it serves the
// queue itself once Qt's event processing returns to it.
bool OurLoopServes()
{
    // For example, if our loop waits at level 0 and a dialog runs exec, the level becomes 1, the
    // two differ, and Drain must serve the queue.
    return g_ourWaitLevel >= 0 && g_ourWaitLevel == LoopLevel();
}

// Qt's event processing for our own loop, on the GUI thread.
void ProcessQtEvents(QEventLoop::ProcessEventsFlags flags)
{
    // The old level is restored because these calls nest: a handler run from here may read the
    // queue itself, perhaps from inside a dialog's loop.
    const int saved = g_ourWaitLevel;
    g_ourWaitLevel = LoopLevel();
    QCoreApplication::processEvents(flags);
    g_ourWaitLevel = saved;
}

// Creates an empty queue at the first use of a thread id. References stay valid as other threads
// are added, since std::map does not move its elements. The lookup may insert, which is why
// callers that touch the contents hold g_mutex.
ThreadQueue& QueueOf(DWORD thread)
{
    return g_queues[thread];
}

// Zero for both ends means no filter, as in GetMessage.
bool InRange(UINT msg, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

bool MatchesWindow(HWND filter, HWND wnd)
{
    // A window filter also admits messages for its descendants.
    return !filter || wnd == filter || (IsLive(wnd) && IsChild(filter, wnd));
}

// The GUI thread sleeps inside Qt, where a condition variable would not reach it, so it gets a
// posted event instead.
void Wake(DWORD thread)
{
    if (thread == g_guiThread) {
        if (g_pump) QCoreApplication::postEvent(g_pump, new QEvent(Pump::kWake));
    } else {
        QueueOf(thread).cv.notify_all();
    }
}

// Runs what other threads sent to this one, oldest first, until none is left.
void ProcessSent()
{
    for (;;) {
        SentItem* item = nullptr;
        {
            std::lock_guard lock(g_mutex);
            auto& q = QueueOf(GetCurrentThreadId());
            if (q.sent.empty()) return;
            item = q.sent.front();
            q.sent.pop_front();
        }
        // The lock is released before the window procedure runs, as the procedure may post, send
        // or set timers, and those take the same non-recursive mutex. A window that has died
        // answers 0, so its sender is still released.
        ++t_inSend;
        LRESULT r = IsLive(item->wnd) ? CallProc(item->wnd, item->msg, item->wParam, item->lParam) : 0;
        --t_inSend;
        {
            std::lock_guard lock(g_mutex);
            // Once done is set and the lock released, the sender may return and the item is gone.
            // The notification therefore uses the global g_sentDone and touches nothing in the
            // item.
            item->result = r;
            item->done = true;
        }
        g_sentDone.notify_all();
    }
}

// Finds the first match in arrival order and leaves the ones it skips in place. Messages for dead
// windows are dropped on the way, even when the caller is only peeking.
bool TakeFrom(std::deque<MSG>& list, HWND filter, UINT first, UINT last, bool remove, MSG* out)
{
    for (auto it = list.begin(); it != list.end();) {
        if (it->hwnd && !IsLive(it->hwnd)) {
            it = list.erase(it);
            continue;
        }
        if (MatchesWindow(filter, it->hwnd) && InRange(it->message, first, last)) {
            *out = *it;
            if (remove) list.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}

void ApplyKeys(const InputItem& item)
{
    // Called when an item leaves the queue, whether it is read or discarded.
    for (const KeyChange& k : item.keys) SetKeyDown(k.vk, k.down);
}

// The window the message goes to when it is read.
MSG Routed(const InputItem& item)
{
    MSG m = item.msg;
    HWND capture = IsLive(g_capture) ? g_capture : nullptr;
    if (!item.underPointer || !capture || m.hwnd == capture) return m;
    POINT client = m.pt;
    // The message was built for another window's client area, so lParam is worked out again from
    // the screen point for the capturing window.
    ScreenToClient(capture, &client);
    m.hwnd = capture;
    m.lParam = MAKELPARAM(client.x, client.y);
    return m;
}

bool TakeInput(std::deque<InputItem>& list, HWND filter, UINT first, UINT last, bool remove, MSG* out)
{
    for (auto it = list.begin(); it != list.end();) {
        if (it->msg.hwnd && !IsLive(it->msg.hwnd)) {
            // The keys still count although the window is gone; otherwise a release aimed at a
            // destroyed window would leave its key down for good.
            ApplyKeys(*it);
            it = list.erase(it);
            continue;
        }
        // Routing comes before filtering, so a filter on the capturing window sees the redirected
        // message. The queued item keeps its first target, and a later read routes it afresh.
        const MSG m = Routed(*it);
        if (MatchesWindow(filter, m.hwnd) && InRange(m.message, first, last)) {
            *out = m;
            if (remove) {
                ApplyKeys(*it);
                list.erase(it);
            }
            return true;
        }
        ++it;
    }
    return false;
}

HWND FindPaintWindow(HWND wnd, HWND filter)
{
    // A hidden window cuts off its whole subtree. A window with redraw off is passed over below,
    // but its children are still searched.
    if (!(wnd->style & WS_VISIBLE) || TopLevelOf(wnd)->layeredContent) return nullptr;
    if ((wnd->ncDirty || !wnd->update.isEmpty()) && wnd->redraw && MatchesWindow(filter, wnd)) return wnd;
    for (auto it = wnd->children.rbegin(); it != wnd->children.rend(); ++it)
        if (HWND found = FindPaintWindow(*it, filter)) return found;
    return nullptr;
}

// WM_PAINT is not stored in a queue: it is made from the windows' state at each read. Reading it
// does not empty the update region, so the same window is reported again until something else
// does.
bool TakePaint(HWND filter, UINT first, UINT last, MSG* out)
{
    if (!InRange(WM_PAINT, first, last) || !IsGuiThread()) return false;
    // The bound ends the loop if a WM_NCPAINT handler keeps marking its frame dirty.
    for (int guard = 0; guard < 10000; ++guard) {
        HWND found = nullptr;
        auto tops = TopLevels();
        for (auto it = tops.rbegin(); it != tops.rend() && !found; ++it)
            if (!(*it)->minimized) found = FindPaintWindow(*it, filter);
        if (!found) return false;
        if (found->update.isEmpty()) {
            // Only the frame is out of date: it is painted while the queue is read.
            found->ncDirty = false;
            // The flag is cleared before the send, so a frame marked again by the handler gets
            // another pass. The list of top-level windows is fetched anew each time, since the
            // handler may change it.
            SendMessageW(found, WM_NCPAINT, 1, 0);
            continue;
        }
        *out = MSG{found, WM_PAINT, 0, 0, GetTickCount(), g_msgPos};
        return true;
    }
    return false;
}

// Takes the first due timer in the order they were added, not the one longest overdue.
bool TakeTimer(HWND filter, UINT first, UINT last, bool remove, MSG* out)
{
    if (!InRange(WM_TIMER, first, last)) return false;
    std::lock_guard lock(g_mutex);
    DWORD self = GetCurrentThreadId();
    auto now = Clock::now();
    for (auto& t : g_timers) {
        if (t.thread != self || t.due > now || !MatchesWindow(filter, t.wnd)) continue;
        *out = MSG{t.wnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), g_msgPos};
        // Counted from now, not from the old due time, so missed ticks do not pile up: a 100 ms
        // timer read 350 ms late gives one message and is due again 100 ms later. A peek leaves it
        // due.
        if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
        return true;
    }
    return false;
}

// Sets or resets a timer; returns its id.
UINT_PTR AddTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    std::lock_guard lock(g_mutex);
    const auto due = Clock::now() + std::chrono::milliseconds(elapse);
    for (auto& t : g_timers)
        if (t.wnd == wnd && t.id == id && (wnd || id)) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            // 0 is SetTimer's failure result, so a window timer with id 0 reports 1.
            return wnd ? (id ? id : 1) : id;
        }
    if (!wnd && !id) id = g_nextTimerId++;
    // Window timers belong to the GUI thread whichever thread sets them; windowless ones belong to
    // the caller.
    g_timers.push_back(Timer{wnd, id, elapse, proc, due, wnd ? g_guiThread : GetCurrentThreadId()});
    return wnd ? (id ? id : 1) : id;
}

// Sets the order of service: posted messages, input, quit, painting, then timers. A message posted
// before PostQuitMessage is therefore still delivered first, while a steady flow of posts holds
// back painting and timers.
bool PeekInternal(HWND filter, UINT first, UINT last, bool remove, bool takeQuit, MSG* out)
{
    {
        std::lock_guard lock(g_mutex);
        auto& q = QueueOf(GetCurrentThreadId());
        if (TakeFrom(q.posted, filter, first, last, remove, out)) return true;
        if (TakeInput(q.input, filter, first, last, remove, out)) {
            if (remove) {
                // Only input that is removed moves the values behind GetMessagePos and
                // GetMessageTime; a peek leaves them alone.
                g_msgPos = out->pt;
                g_msgTime = out->time;
            }
            return true;
        }
        // Drain passes takeQuit as false, so the flag stays set for the program's own loop to
        // find.
        if (takeQuit && q.quit && InRange(WM_QUIT, first, last)) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), g_msgPos};
            if (remove) q.quit = false;
            return true;
        }
    }
    // These run after the lock is released: TakePaint may call a window procedure, and TakeTimer
    // takes the mutex itself.
    if (TakePaint(filter, first, last, out)) return true;
    return TakeTimer(filter, first, last, remove, out);
}

// Returns -1 when this thread has no timers and 0 when one is overdue.
int MillisToNextTimer()
{
    std::lock_guard lock(g_mutex);
    DWORD self = GetCurrentThreadId();
    auto now = Clock::now();
    long long best = -1;
    for (const auto& t : g_timers) {
        if (t.thread != self) continue;
        // The cast drops fractions: 4.6 ms becomes 4. Callers add 1 and wait 5, so they do not
        // wake just before the timer is due.
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
        ms = std::max(0LL, ms);
        if (best < 0 || ms < best) best = ms;
    }
    return static_cast<int>(best);
}

// Qt's loop is woken when the GUI thread's next timer is due; nothing else
// would end its wait then.
void ArmWakeForTimers()
{
    const int ms = MillisToNextTimer();
    if (ms >= 0) g_pump->ArmWake(ms + 1);
}

// A return does not promise a message, only that it is worth looking again; GetMessageW loops for
// that reason.
void WaitForInput()
{
    if (IsGuiThread()) {
        ArmWakeForTimers();
        ProcessQtEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    std::unique_lock lock(g_mutex);
    auto& q = QueueOf(GetCurrentThreadId());
    if (!q.posted.empty() || !q.sent.empty() || q.quit) return;
    // MillisToNextTimer locks the same mutex, so it must be free during the call.
    lock.unlock();
    int ms = MillisToNextTimer();
    lock.lock();
    if (ms >= 0)
        q.cv.wait_for(lock, std::chrono::milliseconds(ms + 1));
    else
        q.cv.wait(lock);
}

void Pump::Drain()
{
    {
        // Cleared before serving, so a message posted by a handler during this run can ask for
        // another wake.
        std::lock_guard lock(g_mutex);
        g_pumpRequested = false;
    }
    // Sent messages are served whichever loop is running, because another thread is blocked until
    // they finish.
    ProcessSent();
    if (OurLoopServes()) return;
    // A loop that is not ours (a Qt dialog or menu, or a test's event
    // processing) runs: the queue is served from here so windows keep working,
    // and the timers that are not due yet wake it again.
    MSG msg;
    while (PeekInternal(nullptr, 0, 0, true, false, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Threads waiting on a send get their turn between messages, not just after the whole
        // queue is empty.
        ProcessSent();
    }
    ArmWakeForTimers();
}

LRESULT RealDispatch(const MSG* msg)
{
    if (!msg || !msg->hwnd) {
        // A windowless timer has only its callback, so it is run here; other messages without a
        // window are ignored.
        if (msg && msg->message == WM_TIMER && msg->lParam)
            reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // The window may have been destroyed between reading the message and dispatching it.
    if (!IsLive(msg->hwnd)) return 0;
    // TakeTimer puts the callback in lParam. When there is one, it replaces the call to the window
    // procedure.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

} // namespace

// Scroll functions are defined in Scroll.cpp under these names.
int ScrollSetInfo(HWND, int, const SCROLLINFO*, BOOL);
BOOL ScrollGetInfo(HWND, int, SCROLLINFO*);
int ScrollSetPos(HWND, int, int, BOOL);
BOOL ScrollSetRange(HWND, int, int, int, BOOL);

// The unchanged table, from which Redirects starts and to which an entry can be set back.
const RedirectTable& OriginalRedirects()
{
    static const RedirectTable table{ScrollSetInfo,  ScrollGetInfo, ScrollSetPos,
                                     ScrollSetRange, RealDispatch,  RealDispatch};
    return table;
}

// A changeable copy. DispatchMessageW and DispatchMessageA look up their target here at each call,
// so a replaced entry takes effect at once.
RedirectTable& Redirects()
{
    static RedirectTable table = OriginalRedirects();
    return table;
}

void EnsureApplication()
{
    if (!QCoreApplication::instance()) {
        // QApplication keeps referring to argc and argv for its whole life, so they must be static
        // and not locals.
        static int argc = 1;
        static char name[] = "discwright";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    EnsureGuiThread();
}

void EnsureGuiThread()
{
    if (g_pump || !QCoreApplication::instance()) return;
    // Only the thread that owns the application may become the GUI thread. The pump is created
    // there because Qt delivers a QObject's events on the thread it belongs to, and Drain must run
    // on this one.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    g_guiThread = GetCurrentThreadId();
    g_pump = new Pump;
}

bool IsGuiThread()
{
    // False on all threads until EnsureGuiThread has succeeded.
    return g_guiThread != 0 && GetCurrentThreadId() == g_guiThread;
}

// Ten posts in one handler lead to one wake, since the flag stays set until Drain starts.
void RequestPump()
{
    if (!g_pump) return;
    {
        std::lock_guard lock(g_mutex);
        if (g_pumpRequested) return;
        g_pumpRequested = true;
    }
    QCoreApplication::postEvent(g_pump, new QEvent(Pump::kWake));
}

// The keys travel with the message and change the key state only when it leaves the queue.
void PostInput(const MSG& msg, std::vector<KeyChange> keys, bool underPointer)
{
    {
        std::lock_guard lock(g_mutex);
        QueueOf(g_guiThread).input.push_back(InputItem{msg, std::move(keys), underPointer});
    }
    RequestPump();
}

bool HasPostedMessage(HWND wnd, UINT first, UINT last)
{
    std::lock_guard lock(g_mutex);
    // Looks at posted messages alone, not input, and at this exact window, not its children.
    for (const MSG& m : QueueOf(g_guiThread).posted)
        if (m.hwnd == wnd && InRange(m.message, first, last)) return true;
    return false;
}

void KillTimersOf(HWND wnd)
{
    std::lock_guard lock(g_mutex);
    std::erase_if(g_timers, [&](const Timer& t) { return t.wnd == wnd; });
}

void PurgeMessagesOf(HWND wnd)
{
    std::lock_guard lock(g_mutex);
    for (auto& [thread, q] : g_queues) {
        std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == wnd; });
        std::erase_if(q.input, [&](const InputItem& item) {
            if (item.msg.hwnd != wnd) return false;
            // As when reading, discarded input still updates the key state.
            ApplyKeys(item);
            return true;
        });
    }
}

LRESULT CallProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Reads the window directly, so callers check IsLive first.
    WNDPROC proc = wnd->proc;
    return proc ? proc(wnd, msg, wParam, lParam) : DefWindowProcW(wnd, msg, wParam, lParam);
}

void SetMessagePos(POINT screen, DWORD time)
{
    g_cursor = screen;
    g_msgPos = screen;
    g_msgTime = time;
}

POINT LastCursorPos()
{
    return g_cursor;
}
// Null once the window has been destroyed, even if the pointer has not moved since.
HWND LastMouseWindow()
{
    return IsLive(g_mouseWindow) ? g_mouseWindow : nullptr;
}

void SetKeyDown(int vk, bool down)
{
    if (vk < 0 || vk > 255) return;
    if (down) {
        // The toggle flips only on the change from up to down, so auto-repeat leaves it alone.
        // From 0, a press gives 0x8001, release 1, the next press 0x8000 and release 0.
        if (!(g_keys[vk] & 0x8000)) g_keys[vk] ^= 1;
        g_keys[vk] |= static_cast<SHORT>(0x8000);
    } else {
        g_keys[vk] &= 1;
    }
}

int g_lastKeyPressed = 0;

void NoteKeyPressed(int vk)
{
    g_lastKeyPressed = vk;
}

int LastKeyPressed()
{
    return g_lastKeyPressed;
}

void StashChar(BYTE serial, std::u16string text)
{
    std::lock_guard lock(g_mutex);
    // A later key press with the same serial replaces text that was not claimed.
    g_chars[serial] = std::move(text);
}

void NoteMouseOver(HWND wnd, bool nonClient, POINT screen)
{
    g_cursor = screen;
    HWND prev = g_mouseWindow;
    bool prevNc = g_mouseNonClient;
    g_mouseWindow = wnd;
    g_mouseNonClient = nonClient;
    if (!IsLive(prev) || (prev == wnd && prevNc == nonClient)) return;
    // Client area and frame are tracked apart, so moving from a window's client area to its own
    // frame counts as leaving the client area.
    DWORD bit = prevNc ? kTrackNonClient : kTrackClient;
    if (prev->trackFlags & bit) {
        // Tracking is good for one leave message; the window must call TrackMouseEvent again for
        // the next.
        prev->trackFlags &= ~bit;
        PostMessageW(prev, prevNc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    }
}

void ResetMouseTracking(HWND wnd)
{
    if (g_mouseWindow == wnd) g_mouseWindow = nullptr;
}

void CancelCaptureIf(HWND wnd)
{
    // Walks up from the capturing window, so capture held by a descendant of wnd ends too. No
    // WM_CAPTURECHANGED is sent here, unlike in ReleaseCapture.
    for (HWND c = g_capture; c; c = IsLive(c) ? c->parent : nullptr)
        if (c == wnd) {
            g_capture = nullptr;
            return;
        }
}

} // namespace win32

using namespace win32;

// ---- Posting and sending ----
BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IsForeign(wnd)) return PostForeign(wnd, msg, wParam, lParam);
    if (wnd == HWND_BROADCAST) {
        for (HWND t : TopLevels()) PostMessageW(t, msg, wParam, lParam);
        return TRUE;
    }
    if (!wnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    // Only the GUI thread tests the window here. A message another thread posts to a dead window
    // is queued and then dropped by TakeFrom.
    if (IsGuiThread() && !IsLive(wnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(g_mutex);
        if (!g_guiThread) return FALSE;
        QueueOf(g_guiThread).posted.push_back(MSG{wnd, msg, wParam, lParam, GetTickCount(), g_msgPos});
    }
    if (IsGuiThread())
        RequestPump();
    else
        Wake(g_guiThread);
    return TRUE;
}

BOOL PostThreadMessageW(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard lock(g_mutex);
        // This creates the queue if the thread has not read one yet, so messages posted early are
        // kept for its first read.
        QueueOf(thread).posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), g_msgPos});
    }
    if (thread == g_guiThread && IsGuiThread())
        RequestPump();
    else
        Wake(thread);
    return TRUE;
}

void PostQuitMessage(int code)
{
    std::lock_guard lock(g_mutex);
    auto& q = QueueOf(GetCurrentThreadId());
    // Nothing is queued: PeekInternal builds WM_QUIT from the flag, and a second call before that
    // replaces the exit code.
    q.quit = true;
    q.quitCode = code;
}

LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wnd == HWND_BROADCAST) {
        // A handler may destroy other top-level windows during the broadcast, so the loop runs
        // over a copy and tests each window again.
        auto tops = TopLevels();
        for (HWND t : tops)
            if (IsLive(t)) SendMessageW(t, msg, wParam, lParam);
        return 0;
    }
    // Before a GUI thread exists, the procedure runs directly on the calling thread.
    if (IsGuiThread() || !g_guiThread) return IsLive(wnd) ? CallProc(wnd, msg, wParam, lParam) : 0;
    // Another thread: the message runs on the window's (GUI) thread while this one waits.
    SentItem item{wnd, msg, wParam, lParam};
    {
        std::lock_guard lock(g_mutex);
        QueueOf(g_guiThread).sent.push_back(&item);
    }
    Wake(g_guiThread);
    std::unique_lock lock(g_mutex);
    // All senders share g_sentDone, so each checks its own item after a wake. Testing under the
    // lock also covers a reply that came before the wait began. The waiting thread does not serve
    // its own queue meanwhile.
    g_sentDone.wait(lock, [&] { return item.done; });
    return item.result;
}

LRESULT SendMessageTimeoutW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT, DWORD_PTR* result)
{
    LRESULT r = SendMessageW(wnd, msg, wParam, lParam);
    if (result) *result = static_cast<DWORD_PTR>(r);
    return TRUE;
}

BOOL InSendMessage()
{
    return t_inSend > 0;
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* process)
{
    if (IsForeign(wnd)) {
        // For another process's window only the process id is filled in; the thread id is returned
        // as 0.
        auto state = QueryForeign(wnd);
        if (process) *process = state ? state->pid : 0;
        return 0;
    }
    if (process) *process = GetCurrentProcessId();
    return IsLive(wnd) ? g_guiThread : 0;
}

// ---- Reading the queue ----
BOOL GetMessageW(MSG* msg, HWND wnd, UINT first, UINT last)
{
    EnsureGuiThread();
    for (;;) {
        ProcessSent();
        // WM_QUIT gives FALSE, which ends the usual message loop.
        if (PeekInternal(wnd, first, last, true, true, msg)) return msg->message != WM_QUIT;
        WaitForInput();
    }
}

BOOL PeekMessageW(MSG* msg, HWND wnd, UINT first, UINT last, UINT flags)
{
    if (IsForeign(wnd)) {
        // Another process's queue can only be looked at, not read.
        if ((flags & PM_REMOVE) || !msg || !PeekForeign(wnd, first, last)) return FALSE;
        *msg = MSG{wnd, first, 0, 0, GetTickCount(), g_msgPos};
        return TRUE;
    }
    EnsureGuiThread();
    ProcessSent();
    // Qt has to run first, as it is the source of input. Drain leaves the queue alone during this
    // call, so messages that arrive are still there for the peek below.
    if (IsGuiThread()) {
        ProcessQtEvents(QEventLoop::AllEvents);
        ProcessSent();
    }
    return PeekInternal(wnd, first, last, (flags & PM_REMOVE) != 0, true, msg);
}

BOOL WaitMessage()
{
    MSG msg;
    ProcessSent();
    // Peeks without removing, so the message that ends the wait is still there for the next read.
    if (PeekInternal(nullptr, 0, 0, false, true, &msg)) return TRUE;
    WaitForInput();
    return TRUE;
}

DWORD GetQueueStatus(UINT flags)
{
    std::lock_guard lock(g_mutex);
    auto& q = QueueOf(GetCurrentThreadId());
    DWORD status = 0;
    if (!q.posted.empty()) status |= QS_POSTMESSAGE;
    if (!q.input.empty()) status |= QS_MOUSEBUTTON | QS_KEY;
    if (!q.sent.empty()) status |= QS_SENDMESSAGE;
    // The same bits go into both halves: with only posted messages, QS_POSTMESSAGE (0x0008) gives
    // 0x00080008.
    return (status & flags) << 16 | (status & flags);
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // The serial sits in bits 16 to 23: an lParam of 0x001E0001 gives 0x1E.
    auto serial = static_cast<BYTE>((static_cast<DWORD>(msg->lParam) >> 16) & 0xFF);
    std::u16string text;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_chars.find(serial);
        if (it == g_chars.end()) return FALSE;
        text = std::move(it->second);
        // Claimed once, so translating the same message again returns FALSE and posts no second
        // character.
        g_chars.erase(it);
    }
    UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // One message per UTF-16 unit, so a character outside the basic plane arrives as two. The lock
    // is already released, since PostMessageW takes it.
    for (WCHAR c : text) PostMessageW(msg->hwnd, charMsg, c, msg->lParam);
    return !text.empty();
}

LRESULT DispatchMessageW(const MSG* msg)
{
    return Redirects().DispatchMessageW(msg);
}
LRESULT DispatchMessageA(const MSG* msg)
{
    return Redirects().DispatchMessageA(msg);
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (!name || !*name) return 0;
    // The prefix keeps a message name apart from an atom added under the same bare name.
    return AddAtomW((std::u16string(u"WM:") + std::u16string(base::View(name))).c_str());
}

DWORD GetMessagePos()
{
    // The casts keep the low 16 bits of each coordinate, so negative ones survive: (-5, 20)
    // becomes 0x0014FFFB, and the reader sign-extends each half.
    return MAKELONG(static_cast<WORD>(g_msgPos.x), static_cast<WORD>(g_msgPos.y));
}
LONG GetMessageTime()
{
    return static_cast<LONG>(g_msgTime);
}

// ---- Timers ----
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (wnd && !IsLive(wnd)) return 0;
    // With an interval of 0 a timer would be due at each look at the queue, and a loop that reads
    // until empty would not finish.
    elapse = std::max<UINT>(elapse, 10);
    const UINT_PTR result = AddTimer(wnd, id, elapse, proc);
    // Our own loop arms the wake when it waits.
    if (g_pump && IsGuiThread() && !OurLoopServes()) ArmWakeForTimers();
    return result;
}

BOOL KillTimer(HWND wnd, UINT_PTR id)
{
    std::lock_guard lock(g_mutex);
    auto before = g_timers.size();
    // Ticks are made when the queue is read, so a timer killed before that leaves no tick behind.
    std::erase_if(g_timers, [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
    return before != g_timers.size();
}

// ---- Capture and mouse ----
HWND SetCapture(HWND wnd)
{
    HWND old = IsLive(g_capture) ? g_capture : nullptr;
    // A dead or null window changes nothing; the present holder is just returned.
    if (!IsLive(wnd)) return old;
    g_capture = wnd;
    // The new holder is already in place, so GetCapture gives the right answer inside this
    // handler. Capturing the same window again sends nothing.
    if (old && old != wnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = IsLive(g_capture) ? g_capture : nullptr;
    // Cleared before the send, so a handler that calls ReleaseCapture itself finds no holder and
    // does not recurse.
    g_capture = nullptr;
    if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return IsLive(g_capture) ? g_capture : nullptr;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (!track) return FALSE;
    HWND wnd = track->hwndTrack;
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = 0;
        if (IsLive(g_mouseWindow)) {
            if (g_mouseWindow->trackFlags & kTrackClient)
                track->dwFlags = TME_LEAVE;
            else if (g_mouseWindow->trackFlags & kTrackNonClient)
                track->dwFlags = TME_LEAVE | TME_NONCLIENT;
            track->hwndTrack = g_mouseWindow;
        }
        return TRUE;
    }
    if (!IsLive(wnd)) return FALSE;
    DWORD bit = (track->dwFlags & TME_NONCLIENT) ? kTrackNonClient : kTrackClient;
    if (track->dwFlags & TME_CANCEL) {
        if (track->dwFlags & TME_LEAVE) wnd->trackFlags &= ~bit;
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    // If the pointer is already elsewhere, no later move would trigger the leave, so it is posted
    // at once and no flag is set.
    bool over = g_mouseWindow == wnd && g_mouseNonClient == (bit == kTrackNonClient);
    if (!over) {
        PostMessageW(wnd, bit == kTrackNonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    // NoteMouseOver looks at this flag when the pointer moves on, and clears it as it posts the
    // leave message.
    wnd->trackFlags |= bit;
    return TRUE;
}

BOOL GetCursorPos(POINT* p)
{
    if (!p) return FALSE;
    *p = g_cursor;
    return TRUE;
}

namespace {
// SetCursorPos clamps to this; when it is empty, GetClipCursor reports the whole screen.
std::optional<RECT> g_clipCursor;
} // namespace

BOOL ClipCursor(const RECT* rect)
{
    if (rect)
        g_clipCursor = *rect;
    else
        g_clipCursor.reset();
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (!rect) return FALSE;
    *rect = g_clipCursor ? *g_clipCursor : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (g_clipCursor) {
        // Right and bottom are exclusive: a clip from 0 to 800 allows x up to 799. The inner max
        // keeps the upper bound from falling below the lower one for an empty rectangle, which
        // std::clamp requires.
        x = std::clamp<int>(x, g_clipCursor->left, std::max(g_clipCursor->left, g_clipCursor->right - 1));
        y = std::clamp<int>(y, g_clipCursor->top, std::max(g_clipCursor->top, g_clipCursor->bottom - 1));
    }
    // Stored at once, so GetCursorPos agrees before Qt reports the move.
    g_cursor = POINT{x, y};
    QCursor::setPos(x, y);
    return TRUE;
}

SHORT GetKeyState(int vk)
{
    // The result is negative while the key is down, as 0x8000 is the sign bit of a SHORT. Codes
    // outside the table read as up.
    return (vk >= 0 && vk < 256) ? g_keys[vk] : 0;
}
SHORT GetAsyncKeyState(int vk)
{
    return GetKeyState(vk);
}
