// Download tasks and the process-wide pool of HTTP worker threads.
//
// Workers are class-library threads; the result and completion callbacks
// run on the GUI thread through TThread::Synchronize, so that thread's
// message loop must be running for them to arrive. What ends a worker goes to
// the application's exception handler.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KvControls/HTTPClient.h"
#include "com/ComPtr.h"
#include "msxml/MsXml.h"
#include "vcl/Thread.h"

namespace kv {

// ---- callbacks -------------------------------------------------------------

// The identity of a method pointer: its code and its object.
struct TCallbackId {
    std::array<unsigned char, 2 * sizeof(void*)> Code{};
    bool HasCode = false;
    const void* Object = nullptr;

    bool Empty() const { return !HasCode && !Object; }
    // Either code empty: the objects are equal. Both codes set: the codes are
    // equal and, when both objects are set, the objects too.
    bool Matches(const TCallbackId& other) const;
};

template <typename... Args>
struct THttpCallback {
    std::function<void(Args...)> Invoke;
    TCallbackId Id;
    explicit operator bool() const { return static_cast<bool>(Invoke); }
};

// A callback to `method` of `object`, identified by both.
template <typename T, typename... Args>
THttpCallback<Args...> Bind(T* object, void (T::*method)(Args...))
{
    static_assert(sizeof(method) <= sizeof(TCallbackId::Code));
    THttpCallback<Args...> callback;
    callback.Invoke = [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); };
    std::memcpy(callback.Id.Code.data(), &method, sizeof(method));
    callback.Id.HasCode = true;
    callback.Id.Object = object;
    return callback;
}

// The identity of a method pointer, for cancelling by callback.
template <typename T, typename R, typename... Args>
TCallbackId CallbackId(T* object, R (T::*method)(Args...))
{
    TCallbackId id;
    std::memcpy(id.Code.data(), &method, sizeof(method));
    id.HasCode = true;
    id.Object = object;
    return id;
}

// ---- tasks -------------------------------------------------------------------

class THttpTask;
class THttpWorkerThread;

enum THttpStatus : std::uint8_t { htsSuccess = 1, htsFailure = 2, htsTimeout = 3 };

using THttpProgressCallback = THttpCallback<THTTPClient*, std::int64_t, std::int64_t>;
// Result byte: 0 success, 1 failure; the callback may set 2 to run the task again.
using THttpCompletionCallback = THttpCallback<THttpTask*, std::uint8_t&>;

class THttpTask {
public:
    THttpTask(std::string url, std::string postData, const void* owner);
    virtual ~THttpTask();
    THttpTask(const THttpTask&) = delete;
    THttpTask& operator=(const THttpTask&) = delete;

    virtual bool Execute(THTTPClient& client);
    virtual bool Matches(const TCallbackId& id) const;

    const std::string& Url() const { return m_url; }
    const std::string& PostData() const { return m_postData; }
    const void* Owner() const { return m_owner; }
    bool Cancelled() const { return m_cancelled; }
    void Cancel() { m_cancelled = true; }
    THTTPClient* Client() const { return m_client; }

    THttpProgressCallback OnProgress;
    THttpCompletionCallback OnComplete;
    // Downloads into memory go to this stream; into a file, to FilePath.
    std::shared_ptr<vcl::TStream> DataStream;
    std::string FilePath;
    // The largest body the task takes (the client's MaxBodySize); 0 = no limit.
    std::int64_t MaxSize = 0;

    // Reports failure to the task's callbacks without running it, for a task
    // that can no longer run (its worker ended).
    virtual void Fail();

private:
    std::string m_url;
    std::string m_postData;
    const void* m_owner;
    std::atomic<bool> m_cancelled{false};
    THTTPClient* m_client = nullptr;
};

using TXmlDocument = com::ComPtr<IXMLDOMDocument>;
class THttpGetXMLTask;
class THttpGetFileTask;
using THttpXMLResult = THttpCallback<THttpGetXMLTask*, std::uint8_t, TXmlDocument>;
using THttpFileResult = THttpCallback<THttpGetFileTask*, std::uint8_t, const std::string&>;

// A new document parsed from UTF-8 text; empty when it does not parse.
TXmlDocument XMLDocumentFromUTF8(const std::string& text);

class THttpGetXMLTask : public THttpTask {
public:
    THttpGetXMLTask(std::string url, std::string postData, THttpXMLResult result, const void* owner);
    bool Execute(THTTPClient& client) override;
    bool Matches(const TCallbackId& id) const override;
    void Fail() override;
    std::uint8_t Status() const { return m_status; }
    const TXmlDocument& Document() const { return m_document; }

private:
    void Deliver();
    THttpXMLResult m_result;
    std::uint8_t m_status = 0;
    TXmlDocument m_document;
};

class THttpGetFileTask : public THttpTask {
public:
    THttpGetFileTask(std::string url, std::string filePath, std::string postData, THttpFileResult result,
                     const void* owner);
    bool Execute(THTTPClient& client) override;
    bool Matches(const TCallbackId& id) const override;
    void Fail() override;
    std::uint8_t Status() const { return m_status; }

private:
    void Deliver();
    THttpFileResult m_result;
    std::uint8_t m_status = 0;
};

// ---- pool --------------------------------------------------------------------

class THttpThreadPool;

// The class library's thread-safe FIFO holding tasks it owns while they wait.
class THttpTaskQueue {
public:
    THttpTaskQueue() = default;
    ~THttpTaskQueue();
    THttpTaskQueue(const THttpTaskQueue&) = delete;
    THttpTaskQueue& operator=(const THttpTaskQueue&) = delete;

    size_t Count() const;
    void Push(std::unique_ptr<THttpTask> task);
    // The oldest task, or none when the queue is empty.
    std::unique_ptr<THttpTask> TakeOldest();
    // Removes and returns every task that `match` accepts, newest first.
    std::vector<std::unique_ptr<THttpTask>> RemoveIf(const std::function<bool(const THttpTask&)>& match);
    std::string PeekUrl() const;

private:
    mutable vcl::TThreadedQueue m_items;
};

// Made suspended; the pool starts it. Its owner frees it, from the GUI thread
// or from another worker once it has finished.
class THttpWorkerThread : public vcl::TThread {
public:
    THttpWorkerThread(THttpThreadPool& pool, std::string host, std::string port);
    ~THttpWorkerThread() override;

    bool Matches(const std::string& host, const std::string& port);
    bool Enqueue(std::unique_ptr<THttpTask> task, bool wake);
    bool CancelTasks(const TCallbackId& id);
    // True while the task it runs is one of `owner`.
    bool RunsTaskOf(const void* owner);
    // Sets the event, so a waiting worker looks for work again.
    void Wake();
    // Takes every queued task (the worker is ending).
    std::vector<std::unique_ptr<THttpTask>> TakeQueue();
    size_t QueueCount() const { return m_queue.Count(); }
    THTTPClient& Client() { return m_client; }
    static constexpr int IdleTimeout = 30000;

protected:
    void Execute() override;

private:
    void RunTask(std::unique_ptr<THttpTask> task);
    bool WaitEvent(int milliseconds); // true when signalled
    void SetEvent();
    bool TakeQueuedOrShared(std::unique_ptr<THttpTask>& task, bool shared);

    THttpThreadPool& m_pool;
    THTTPClient m_client;
    THttpTaskQueue m_queue;
    std::mutex m_stateLock; // current task, initial host and port, the event
    std::condition_variable m_event;
    bool m_signalled = false;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_idle{false};
    THttpTask* m_current = nullptr;
    std::string m_host, m_port;
};

class THttpThreadPool {
public:
    THttpThreadPool();
    ~THttpThreadPool();
    THttpThreadPool(const THttpThreadPool&) = delete;
    THttpThreadPool& operator=(const THttpThreadPool&) = delete;

    bool AddTask(std::unique_ptr<THttpTask> task, bool wake = true);
    THttpWorkerThread* FindWorkerFor(const std::string& url);
    THttpWorkerThread* FindOrCreateWorker(const std::string& host, const std::string& port);
    bool CancelTasks(const TCallbackId& id);
    void CancelTasksOf(const void* owner);
    // Waits until no worker runs a task of `owner` any more, serving the
    // workers' synchronised calls meanwhile (call it on the GUI thread);
    // false when one still runs after `ms`. A task that has ended has
    // closed its files: a download's partial file is gone.
    bool WaitForTasksOf(const void* owner, int ms);
    void Clear();
    size_t WorkerCount() const;
    size_t SharedCount() const { return m_shared.Count(); }

    static constexpr size_t MaxWorkers = 10;
    std::function<void(THttpWorkerThread*)> OnWorkerCreated;

private:
    friend class THttpWorkerThread;
    THttpWorkerThread* NewWorker(const std::string& host, const std::string& port);
    // A worker about to end by itself: leaves the list unless work came in.
    // `force` (the worker failed) retires it whatever its queue holds; its
    // tasks are handed to the pool again.
    bool RetireWorker(THttpWorkerThread* worker, bool force);
    void ReapFinished();
    bool RunsTaskOf(const void* owner) const;

    THttpTaskQueue m_shared;
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<THttpWorkerThread>> m_workers;
    std::vector<std::unique_ptr<THttpWorkerThread>> m_retired;
};

// The process-wide pool, made on first use.
THttpThreadPool& GetHttpThreadPool();

// The facade most callers use.
class THttpGet {
public:
    int Timeout = 60000;
    // `maxSize`: the largest body taken, in bytes; 0 = no limit.
    bool GetXML(const std::string& url, const std::string& postData, THttpXMLResult result, const void* owner,
                std::int64_t maxSize = 0);
    bool GetFile(const std::string& url, const std::string& filePath, const void* owner, THttpFileResult result,
                 THttpProgressCallback progress, const std::string& postData = {}, std::int64_t maxSize = 0);
    void CancelOwner(const void* owner);
    // See THttpThreadPool::WaitForTasksOf.
    bool WaitForOwner(const void* owner, int ms);
    void CancelCallback(const TCallbackId& id);
};

bool GetXMLTask(const std::string& url, THttpXMLResult result, const void* owner);

} // namespace kv
