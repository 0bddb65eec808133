// Small general classes: a worker-thread base, lists, a timer without a
// window, a shared-instance base and three streams. The worker-thread base
// and the locked FIFO queue are the class library's (vcl/Thread.h): their
// calls to the main thread are served by its message loop.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "LxControls/LxBase.h"
#include "LxControls/WideFileUtils.h"
#include "vcl/Thread.h"

namespace lx {

using vcl::EThread;
using vcl::TNotifyEvent;
using vcl::TObject;
using vcl::TThreadedQueue;

// The base of the program's worker threads.
class TLxThread : public vcl::TThread {
public:
    using TThread::TThread;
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
    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear();
    bool OwnsObjects;
    std::function<void(TObject* item, TListNotification action)> OnNotify;

protected:
    virtual void Notify(TObject* item, TListNotification action);

private:
    std::vector<TObject*> m_items;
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
    const TMethod& Items(int index) const { return m_items[static_cast<size_t>(index)]; }
    int IndexOf(const TMethod& method) const;
    int Count() const { return m_count; }
    int Capacity() const { return static_cast<int>(m_items.size()); }
    void SetCapacity(int capacity);

private:
    void Grow();
    std::vector<TMethod> m_items;
    int m_count = 0;
};

using vcl::dupAccept;
using vcl::dupError;
using vcl::dupIgnore;
using vcl::TDuplicates;

class TIdentList : public TObject {
public:
    ~TIdentList() override { OnChange = nullptr; }
    int Add(int32_t ident, TObject* object);
    int IndexOf(int32_t ident) const;
    TObject* FindObject(int32_t ident) const;
    bool Find(int32_t ident, int& index) const;
    int32_t Idents(int index) const;
    TObject* Objects(int index) const;
    int Count() const { return m_count; }
    int Capacity() const { return static_cast<int>(m_items.size()); }
    bool Sorted = false;
    TDuplicates Duplicates = dupIgnore;
    TNotifyEvent OnChange;

private:
    void InsertAt(int index, int32_t ident, TObject* object);
    struct Pair {
        int32_t ident;
        TObject* object;
    };
    std::vector<Pair> m_items;
    int m_count = 0;
};

// A thread timer of the window layer: fires while the creating thread
// dispatches its messages.
class TWndLessTimer : public TObject {
public:
    TWndLessTimer();
    ~TWndLessTimer() override;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    UINT Interval() const { return m_interval; }
    void SetInterval(UINT value);
    void SetOnTimer(TNotifyEvent handler);
    UINT_PTR TimerId() const { return m_timerId; }
    // The timer callback: routes the timer identifier to its object.
    static void Fire(UINT_PTR id);

private:
    void UpdateTimer();
    bool m_enabled = true;
    UINT m_interval = 1000;
    TNotifyEvent m_onTimer;
    UINT_PTR m_timerId = 0;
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
        slot->m_shareCount.fetch_add(1);
        return slot;
    }
    template <typename T>
    static void Release()
    {
        std::unique_lock<std::mutex> lock(SlotMutex());
        T*& slot = Slot<T>();
        if (slot && slot->m_shareCount.fetch_sub(1) == 1) {
            T* object = slot;
            slot = nullptr;
            lock.unlock();
            delete object;
        }
    }
    int32_t ShareCount() const { return m_shareCount.load(); }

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
    std::atomic<int32_t> m_shareCount{0};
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
    THandle m_handle = INVALID_HANDLE_VALUE;
};

// A read-only view of memory the creator keeps.
class TTempMemoryStream : public TStream {
public:
    TTempMemoryStream(const void* memory, LONGLONG size) : m_memory(static_cast<const BYTE*>(memory)), m_size(size) {}
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void*, LONGLONG) override; // EStreamError "not support write."
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG) override;

private:
    const BYTE* m_memory;
    LONGLONG m_size;
    LONGLONG m_position = 0;
};

} // namespace lx
