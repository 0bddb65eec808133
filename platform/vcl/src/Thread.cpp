// Threads: Synchronize sends a message to a hidden window of the GUI thread
// (the caller waits for the answer); Queue posts one.
#include "vcl/Thread.h"

#include <deque>
#include <mutex>

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace vcl {
namespace {

constexpr UINT kRunMethod = WM_USER + 0x51;

std::mutex g_queueMutex;
std::deque<std::function<void()>> g_queued;

void RunQueued()
{
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(g_queueMutex);
            if (g_queued.empty())
                return;
            next = std::move(g_queued.front());
            g_queued.pop_front();
        }
        try {
            next();
        } catch (const std::exception&) {
            Application()->HandleException(nullptr);
        }
    }
}

HWND SyncWindow()
{
    static HWND wnd = AllocateHWnd([](TMessage& m) {
        if (m.Msg == kRunMethod) {
            if (m.WParam)
                (*reinterpret_cast<const std::function<void()>*>(m.WParam))();
            else
                RunQueued();
            return;
        }
        m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
    });
    return wnd;
}

} // namespace

TThread::TThread(bool createSuspended)
{
    SyncWindow();   // made on the GUI thread, before any worker needs it
    handle_ = CreateThread(nullptr, 0, &TThread::Run, this, CREATE_SUSPENDED, &threadId_);
    if (!createSuspended)
        Start();
}

TThread::~TThread()
{
    if (started_ && !finished_) {
        Terminate();
        WaitFor();
    }
    // Past Execute the thread only returns; its handle can be closed once it has.
    if (started_)
        WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
}

void TThread::Start()
{
    if (started_)
        return;
    started_ = true;
    ResumeThread(handle_);
}

DWORD TThread::Run(LPVOID self)
{
    auto* t = static_cast<TThread*>(self);
    t->threadId_ = GetCurrentThreadId();
    try {
        t->Execute();
    } catch (const std::exception&) {
        // An exception ends the thread; its return value stays as Execute left it.
    }
    DWORD result = t->ReturnValue;
    bool freeSelf = t->FreeOnTerminate;
    if (t->OnTerminate)
        Synchronize(t, [t] { t->OnTerminate(t); });
    t->finished_ = true;
    if (freeSelf)
        Queue(nullptr, [t] { delete t; });
    return result;
}

DWORD TThread::WaitFor()
{
    if (!started_)
        return ReturnValue;
    HANDLE h = handle_;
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
    SendMessageW(wnd, kRunMethod, reinterpret_cast<WPARAM>(&method), 0);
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

} // namespace vcl
