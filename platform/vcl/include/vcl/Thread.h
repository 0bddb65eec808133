// Worker threads in the class library's shape: Execute on the thread,
// Synchronize (run on the GUI thread and wait) and Queue (run there later).
#pragma once

#include <atomic>
#include <functional>

#include "vcl/System.h"

namespace vcl {

class TThread : public TObject {
public:
    // Call from the GUI thread; the thread starts at once unless suspended.
    explicit TThread(bool createSuspended);
    ~TThread() override;   // terminates and waits unless the thread frees itself
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }
    // Waits for the end of Execute while the GUI thread keeps serving Synchronize calls.
    DWORD WaitFor();
    DWORD ThreadID() const { return threadId_; }
    bool FreeOnTerminate = false;
    DWORD ReturnValue = 0;
    TNotifyEvent OnTerminate;   // runs on the GUI thread after Execute

    static void Synchronize(TThread* thread, const std::function<void()>& method);
    static void Queue(TThread* thread, std::function<void()> method);
    // Runs what worker threads queued (the message loop does this on its own).
    static bool CheckSynchronize();

protected:
    virtual void Execute() = 0;
    void Synchronize(const std::function<void()>& method) { Synchronize(this, method); }
    void Queue(std::function<void()> method) { Queue(this, std::move(method)); }

private:
    static DWORD Run(LPVOID self);
    HANDLE handle_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    bool started_ = false;
};

} // namespace vcl
