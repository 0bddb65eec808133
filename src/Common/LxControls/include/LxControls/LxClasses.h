// Small general classes: a worker-thread base, a locked FIFO queue, lists,
// a timer without a window, a shared-instance base and three streams.
//
// The thread base brings the class library's thread with it: suspended
// start, Terminate/Terminated, WaitFor, FreeOnTerminate, OnTerminate and
// Synchronize, whose calls the main thread serves in CheckSynchronize (and
// while it waits for a thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "LxControls/LxBase.h"
#include "LxControls/WideFileUtils.h"

namespace lx {

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// Runs the calls other threads handed to the main thread; answers whether
// any ran. The main thread is the one that first used this unit.
bool CheckSynchronize();
bool IsMainThread();
// The application object's exception handler; unset by default.
extern std::function<void(std::exception_ptr)> ApplicationHandleException;

class TLxThread : public TObject {
public:
    // The thread is made suspended and started unless createSuspended.
    // EThread "Thread creation error: %s" when it cannot be made.
    explicit TLxThread(bool createSuspended);
    ~TLxThread() override;
    TLxThread(const TLxThread&) = delete;
    TLxThread& operator=(const TLxThread&) = delete;

    void Start();   // also Resume
    void Resume() { Start(); }
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }
    bool Suspended() const { return !started_; }
    int WaitFor();
    // Runs `method` on the main thread and waits for it.
    void Synchronize(const std::function<void()>& method);
    void HandleException();

    bool FreeOnTerminate = false;
    TNotifyEvent OnTerminate;
    int ReturnValue = 0;
    std::exception_ptr FatalException;

protected:
    virtual void Execute() = 0;
    virtual void DoTerminate();

private:
    void ThreadProc();
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable startSignal_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    bool started_ = false;
};

class TThreadedQueue : public TObject {
public:
    TThreadedQueue() = default;
    ~TThreadedQueue() override { Clear(); }
    void* Push(void* item);
    void* Pop();    // "List index out of bounds (-1)" when empty
    void* Peek();   // the same
    int Count();
    void Clear();
    // The queue's list, newest first, with the lock held until UnlockList.
    std::vector<void*>& LockList();
    void UnlockList();
    bool Contains(void* item);

private:
    std::recursive_mutex lock_;
    std::vector<void*> list_;   // newest at index 0
};

enum TListNotification { lnAdded = 0, lnExtracted = 1, lnDeleted = 2 };

class TLxObjectList : public TObject {
public:
    explicit TLxObjectList(bool ownsObjects) : OwnsObjects(ownsObjects) {}
    ~TLxObjectList() override;
    int Add(TObject* item);
    void Insert(int index, TObject* item);
    TObject* Extract(TObject* item);
    int Remove(TObject* item);
    void Delete(int index);
    int IndexOf(TObject* item) const;
    TObject* Items(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();
    bool OwnsObjects;
    std::function<void(TObject* item, TListNotification action)> OnNotify;

protected:
    virtual void Notify(TObject* item, TListNotification action);

private:
    std::vector<TObject*> items_;
};

// A method pointer: code and data, compared as a pair.
struct TMethod {
    void* Code = nullptr;
    void* Data = nullptr;
    bool operator==(const TMethod& o) const { return Code == o.Code && Data == o.Data; }
};

class TLxEventList : public TObject {
public:
    int Add(const TMethod& method);
    int Remove(const TMethod& method);
    void Delete(int index);
    const TMethod& Items(int index) const { return items_[static_cast<size_t>(index)]; }
    int IndexOf(const TMethod& method) const;
    int Count() const { return count_; }
    int Capacity() const { return static_cast<int>(items_.size()); }
    void SetCapacity(int capacity);

private:
    void Grow();
    std::vector<TMethod> items_;
    int count_ = 0;
};

enum TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TIdentList : public TObject {
public:
    ~TIdentList() override { OnChange = nullptr; }
    int Add(int32_t ident, TObject* object);
    int IndexOf(int32_t ident) const;
    TObject* FindObject(int32_t ident) const;
    bool Find(int32_t ident, int& index) const;
    int32_t Idents(int index) const;
    TObject* Objects(int index) const;
    int Count() const { return count_; }
    int Capacity() const { return static_cast<int>(items_.size()); }
    bool Sorted = false;
    TDuplicates Duplicates = dupIgnore;
    TNotifyEvent OnChange;

private:
    void InsertAt(int index, int32_t ident, TObject* object);
    struct Pair {
        int32_t ident;
        TObject* object;
    };
    std::vector<Pair> items_;
    int count_ = 0;
};

// A thread timer of the window layer: fires while the creating thread
// dispatches its messages.
class TWndLessTimer : public TObject {
public:
    TWndLessTimer();
    ~TWndLessTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    UINT Interval() const { return interval_; }
    void SetInterval(UINT value);
    void SetOnTimer(TNotifyEvent handler);
    UINT_PTR TimerId() const { return timerId_; }
    // The timer callback: routes the timer identifier to its object.
    static void Fire(UINT_PTR id);

private:
    void UpdateTimer();
    bool enabled_ = true;
    UINT interval_ = 1000;
    TNotifyEvent onTimer_;
    UINT_PTR timerId_ = 0;
};

class TLxTimer : public TWndLessTimer {};

// One shared instance of each subclass per process: Create<T>() makes it
// the first time and counts every call; Release() frees it on the last.
class TSingleton : public TObject {
public:
    template <typename T>
    static T* Create()
    {
        static_assert(std::is_base_of_v<TSingleton, T>);
        std::lock_guard<std::mutex> lock(SlotMutex());
        T*& slot = Slot<T>();
        if (!slot) slot = new T();
        slot->shareCount_.fetch_add(1);
        return slot;
    }
    template <typename T>
    static void Release()
    {
        std::unique_lock<std::mutex> lock(SlotMutex());
        T*& slot = Slot<T>();
        if (slot && slot->shareCount_.fetch_sub(1) == 1) {
            T* object = slot;
            slot = nullptr;
            lock.unlock();
            delete object;
        }
    }
    int32_t ShareCount() const { return shareCount_.load(); }

protected:
    TSingleton() = default;

private:
    static std::mutex& SlotMutex();
    template <typename T>
    static T*& Slot()
    {
        static T* slot = nullptr;
        return slot;
    }
    std::atomic<int32_t> shareCount_{0};
};

class TAnsiStringStream : public TStream {
public:
    explicit TAnsiStringStream(std::string text) : DataString(std::move(text)) {}
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;
    std::string DataString;
    int32_t Position = 0;
};

class TWideFileStream : public TStream {
public:
    // mode fmCreate makes the file; other modes open it (WideFileOpen).
    // EFCreateError / EFOpenError with the expanded name and the system message.
    TWideFileStream(const String& fileName, unsigned mode);
    ~TWideFileStream() override;
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;
    const String FileName;

private:
    THandle handle_ = INVALID_HANDLE_VALUE;
};

// A read-only view of memory the creator keeps.
class TTempMemoryStream : public TStream {
public:
    TTempMemoryStream(const void* memory, LONGLONG size) : memory_(static_cast<const BYTE*>(memory)), size_(size) {}
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void*, LONGLONG) override;   // EStreamError "not support write."
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG) override;

private:
    const BYTE* memory_;
    LONGLONG size_;
    LONGLONG position_ = 0;
};

} // namespace lx
