// Threads: Synchronize sends a message to a hidden window of the GUI thread
// (the caller waits for the answer); Queue posts one. Both are served by
// whatever message loop the GUI thread runs.
#include "vcl/Thread.h"

#include <algorithm>
#include <deque>
#include <system_error>

#include "base/WString.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace vcl {
namespace {

constexpr UINT kRunMethod = WM_USER + 0x51;

// A Synchronize call on its way to the GUI thread and the exception it raised there.
struct SyncCall {
    const std::function<void()>* method;
    std::exception_ptr error;
};

std::mutex g_queueMutex;
std::deque<std::function<void()>> g_queued;

void RunQueued()
{
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(g_queueMutex);
            if (g_queued.empty()) return;
            next = std::move(g_queued.front());
            g_queued.pop_front();
        }
        try {
            next();
        } catch (...) {
            Application()->HandleException(nullptr);
        }
    }
}

HWND SyncWindow()
{
    static HWND wnd = AllocateHWnd([](TMessage& m) {
        if (m.Msg == kRunMethod) {
            if (auto* call = reinterpret_cast<SyncCall*>(m.WParam)) {
                try {
                    (*call->method)();
                } catch (...) {
                    call->error = std::current_exception();
                }
            } else {
                RunQueued();
            }
            return;
        }
        m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
    });
    return wnd;
}

// Hands an exception of a worker to the application's handler on the GUI thread.
void HandToApplication(TThread* thread, std::exception_ptr error)
{
    TThread::Synchronize(thread, [thread, error] {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            Application()->HandleException(thread);
        }
    });
}

} // namespace

TThread::TThread(bool createSuspended)
{
    SyncWindow(); // made on the GUI thread, before any worker needs it
    m_handle = CreateThread(nullptr, 0, &TThread::Run, this, CREATE_SUSPENDED, &m_threadId);
    if (!createSuspended) Start();
}

TThread::~TThread()
{
    // Being destroyed by its owner, the object must not also free itself.
    FreeOnTerminate = false;
    if (!m_finished) {
        Terminate();
        try {
            Start();
        } catch (const EThread&) {
            // It never ran and cannot run now: nothing to wait for.
        }
        if (m_started) WaitFor();
    }
    // Past DoTerminate the thread only returns; its handle can be closed once it has.
    if (m_started) WaitForSingleObject(m_handle, INFINITE);
    CloseHandle(m_handle);
}

void TThread::Start()
{
    if (m_started.exchange(true)) return;
    try {
        ResumeThread(m_handle);
    } catch (const std::system_error& e) {
        m_started = false;
        throw EThread(u"Thread creation error: " + base::Utf8ToUtf16(e.code().message()));
    }
}

DWORD TThread::Run(LPVOID self)
{
    auto* t = static_cast<TThread*>(self);
    t->m_threadId = GetCurrentThreadId();
    // A thread terminated before it started skips its work but still ends the usual way.
    if (!t->m_terminated) {
        try {
            t->Execute();
        } catch (...) {
            t->FatalException = std::current_exception();
        }
    }
    DWORD result = t->ReturnValue;
    bool freeSelf = t->FreeOnTerminate;
    try {
        t->DoTerminate();
    } catch (...) {
        HandToApplication(t, std::current_exception());
    }
    t->m_finished = true;
    if (freeSelf) Queue(nullptr, [t] { delete t; });
    return result;
}

void TThread::DoTerminate()
{
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::HandleException()
{
    HandToApplication(this, std::current_exception());
}

DWORD TThread::WaitFor()
{
    if (!m_started) return ReturnValue;
    HANDLE h = m_handle;
    while (MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        // Serves sent messages (Synchronize) without taking anything from the queue.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        CheckSynchronize();
    }
    return ReturnValue;
}

void TThread::Synchronize(TThread*, const std::function<void()>& method)
{
    HWND wnd = SyncWindow();
    if (GetWindowThreadProcessId(wnd, nullptr) == GetCurrentThreadId()) {
        method();
        return;
    }
    SyncCall call{&method, nullptr};
    SendMessageW(wnd, kRunMethod, reinterpret_cast<WPARAM>(&call), 0);
    if (call.error) std::rethrow_exception(call.error);
}

void TThread::Queue(TThread*, std::function<void()> method)
{
    {
        std::lock_guard lock(g_queueMutex);
        g_queued.push_back(std::move(method));
    }
    PostMessageW(SyncWindow(), kRunMethod, 0, 0);
}

bool TThread::CheckSynchronize()
{
    bool any;
    {
        std::lock_guard lock(g_queueMutex);
        any = !g_queued.empty();
    }
    RunQueued();
    return any;
}

// ---- TThreadedQueue ----

void* TThreadedQueue::Push(void* item)
{
    std::lock_guard lock(m_lock);
    m_list.insert(m_list.begin(), item);
    return item;
}

void* TThreadedQueue::Pop()
{
    std::lock_guard lock(m_lock);
    void* item = Peek();
    m_list.pop_back();
    return item;
}

void* TThreadedQueue::Peek()
{
    std::lock_guard lock(m_lock);
    if (m_list.empty()) ListIndexError(-1);
    return m_list.back();
}

int TThreadedQueue::Count()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_list.size());
}

void TThreadedQueue::Clear()
{
    std::lock_guard lock(m_lock);
    m_list.clear();
}

std::vector<void*>& TThreadedQueue::LockList()
{
    m_lock.lock();
    return m_list;
}

void TThreadedQueue::UnlockList()
{
    m_lock.unlock();
}

bool TThreadedQueue::Contains(void* item)
{
    std::lock_guard lock(m_lock);
    return std::find(m_list.begin(), m_list.end(), item) != m_list.end();
}

} // namespace vcl
