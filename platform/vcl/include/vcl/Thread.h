// Worker threads in the class library's shape: Execute on the thread,
// Synchronize (run on the GUI thread and wait) and Queue (run there later),
// both served by the GUI thread's ordinary message loop; and a locked FIFO
// queue of untyped pointers for handing work between threads.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "vcl/System.h"

namespace vcl {

class EThread : public Exception {
public:
    using Exception::Exception;
};

class TThread : public TObject {
public:
    // Call from the GUI thread; the thread starts at once unless suspended.
    explicit TThread(bool createSuspended);
    // Terminates and waits; a thread that never started is started so that
    // it ends the usual way (Execute skipped, OnTerminate run).
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // The operating-system thread is made here: EThread "Thread creation error: %s" when it cannot be.
    void Start();
    void Resume() { Start(); }
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    bool Finished() const { return m_finished; }
    bool Suspended() const { return !m_started; }
    // Waits for the end of Execute while the GUI thread keeps serving Synchronize calls.
    DWORD WaitFor();
    DWORD ThreadID() const { return m_threadId; }
    bool FreeOnTerminate = false;
    DWORD ReturnValue = 0;
    TNotifyEvent OnTerminate; // runs on the GUI thread after Execute
    // What escaped Execute; the thread ended there.
    std::exception_ptr FatalException;
    // From a handler on the worker: hands the exception being handled to the
    // application's exception handler, on the GUI thread, and waits for it.
    void HandleException();

    // Runs `method` on the GUI thread and waits; what it raises is raised again here.
    static void Synchronize(TThread* thread, const std::function<void()>& method);
    static void Queue(TThread* thread, std::function<void()> method);
    // Runs what worker threads queued (the message loop does this on its own).
    static bool CheckSynchronize();

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate on the GUI thread; what it raises goes to the application.
    virtual void DoTerminate();
    void Synchronize(const std::function<void()>& method) { Synchronize(this, method); }
    void Queue(std::function<void()> method) { Queue(this, std::move(method)); }

private:
    static DWORD Run(LPVOID self);
    HANDLE m_handle = nullptr;
    DWORD m_threadId = 0;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_started{false};
};

// A FIFO queue of pointers it does not own. Every call holds the lock for its
// own step; LockList/UnlockList hold it (recursively) across several.
class TThreadedQueue : public TObject {
public:
    TThreadedQueue() = default;
    ~TThreadedQueue() override { Clear(); }
    TThreadedQueue(const TThreadedQueue&) = delete;
    TThreadedQueue& operator=(const TThreadedQueue&) = delete;
    void* Push(void* item); // answers the item
    // The oldest item; EListError "List index out of bounds (-1)" when empty.
    void* Pop();
    void* Peek(); // the same without removing it
    int Count();
    void Clear();
    // The queue's list, newest first, with the lock held until UnlockList.
    std::vector<void*>& LockList();
    void UnlockList();
    bool Contains(void* item);

private:
    std::recursive_mutex m_lock;
    std::vector<void*> m_list; // newest at index 0
};

} // namespace vcl
