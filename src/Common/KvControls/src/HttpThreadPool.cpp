/*
 * Runs HTTP downloads on a limited set of worker threads, each with its own client and queue, so
 * that tasks for one host can share a kept connection. AddTask picks or creates a worker for the
 * task's host; when none is to be had, the task goes to the shared queue, which workers turn to
 * once their own is empty. Results reach the caller on the GUI thread. A worker that stays idle
 * retires, and a later AddTask joins its thread. The pool's m_lock guards the worker lists; a
 * worker's m_stateLock guards its current task, host and signal, and is taken after m_lock.
 */
#include "KvControls/HttpThreadPool.h"

#include <algorithm>
#include <chrono>
#include <strings.h>
#include <thread>

#include "KvControls/CookieMgr.h"
#include "LxControls/LxClasses.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "win32/Windows.h"

namespace kv {

// ---- callbacks and hooks -----------------------------------------------------

bool TCallbackId::Matches(const TCallbackId& other) const
{
    // A pair with both parts empty stands for no callback and matches nothing.
    if (Empty() || other.Empty()) return false;
    // An id without code stands for an object as a whole, so it matches any callback tied to that
    // object. CancelTasksOf relies on this.
    if (!HasCode || !other.HasCode) return Object == other.Object;
    if (Code != other.Code) return false;
    // With the same code, a missing object on either side acts as a wildcard; two given objects
    // must be equal.
    return !Object || !other.Object || Object == other.Object;
}

namespace {

// Runs a result or completion callback on the GUI thread and waits for it.
void OnGuiThread(const std::function<void()>& call)
{
    // The caller stays blocked until the call has run, so callbacks passed here may capture its
    // locals by reference.
    vcl::TThread::Synchronize(nullptr, call);
}

// Holds a queue's lock, with its list (newest first), for several steps.
class TLockedList {
public:
    explicit TLockedList(vcl::TThreadedQueue& queue) : m_queue(queue), m_list(queue.LockList()) {}
    ~TLockedList() { m_queue.UnlockList(); }
    // A copy would unlock the queue a second time when it is destroyed.
    TLockedList(const TLockedList&) = delete;
    TLockedList& operator=(const TLockedList&) = delete;
    std::vector<void*>& List() { return m_list; }

private:
    vcl::TThreadedQueue& m_queue;
    std::vector<void*>& m_list;
};

// Host and port of a URL as the pool compares them; false when it is not one.
bool HostPortOf(const std::string& url, std::string& host, std::string& port)
{
    std::string hostPort, path, document;
    if (!SplitUrl(url, hostPort, path, port, host, document)) return false;
    if (port.empty()) port = "80";
    return true;
}

} // namespace

// ---- tasks -------------------------------------------------------------------

THttpTask::THttpTask(std::string url, std::string postData, const void* owner)
    : m_url(std::move(url)), m_postData(std::move(postData)), m_owner(owner)
{
}

THttpTask::~THttpTask() = default;

// The derived tasks add their own result callback to these two.
bool THttpTask::Matches(const TCallbackId& id) const
{
    return OnProgress.Id.Matches(id) || OnComplete.Id.Matches(id);
}

bool THttpTask::Execute(THTTPClient& client)
{
    m_client = &client;
    // Undoes the changes even when the request throws. The client belongs to the worker and
    // outlives the task, while the cancel flag lies inside the task, so the client must not keep
    // its address.
    struct ClientRestore {
        THTTPClient& client;
        THttpProgress savedProgress;
        std::int64_t savedMaxBodySize;
        ~ClientRestore()
        {
            client.OnProgress = savedProgress;
            client.MaxBodySize = savedMaxBodySize;
            client.SetCancelFlag(nullptr);
        }
    } restore{client, client.OnProgress, client.MaxBodySize};
    client.MaxBodySize = MaxSize;
    // A cancel that comes before the request has a connection (while the
    // name is looked up or the connect is under way) must still stop it.
    client.SetCancelFlag(&m_cancelled);

    bool success = false;
    std::uint8_t result;
    do {
        client.OnProgress = OnProgress.Invoke;
        if (DataStream) {
            // Emptied on each pass, so a repeated download does not add to what an earlier one
            // left.
            DataStream->SetSize(0);
            success = client.GetToStream(m_url, m_postData, 0, 0, false, 0, *DataStream);
        } else if (!FilePath.empty()) {
            success = client.DownloadToFile(m_url, m_postData, 0, 0, false, true, true, FilePath);
        } else {
            // With neither a stream nor a file there is nowhere to put the body, and the task
            // fails without a request.
            success = false;
        }
        // Set to 0 for success or 1 for failure, so a 2 in the loop condition can come only from
        // OnComplete, which asks that way for another run. A cancelled task neither calls back nor
        // repeats.
        result = success ? 0 : 1;
        if (OnComplete && !Cancelled()) OnGuiThread([&] { OnComplete.Invoke(this, result); });
    } while (result == 2 && !Cancelled());
    return success;
}

void THttpTask::Fail()
{
    if (!OnComplete || Cancelled()) return;
    // Whatever the callback stores here is ignored: a task that ended by an exception is not
    // repeated.
    std::uint8_t result = 1;
    OnGuiThread([&] { OnComplete.Invoke(this, result); });
}

// Returns an empty document when the parser cannot be created or the text is not well-formed;
// callers test the result for that.
TXmlDocument XMLDocumentFromUTF8(const std::string& text)
{
    TXmlDocument document;
    if (FAILED(MsXmlCreateDocument(CLSID_DOMDocument, IID_IXMLDOMDocument, document.OutVoid()))) return {};
    std::string_view bytes = text;
    // The byte order mark belongs to the UTF-8 bytes and would otherwise end up as a character in
    // front of the XML.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    base::Bstr source(base::Utf8ToUtf16(bytes));
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Both tests are needed: loadXML reports a parse error through ok, with a return code that
    // FAILED does not catch.
    if (FAILED(document->loadXML(source.Get(), &ok)) || ok == VARIANT_FALSE) return {};
    return document;
}

THttpGetXMLTask::THttpGetXMLTask(std::string url, std::string postData, THttpXMLResult result, const void* owner)
    : THttpTask(std::move(url), std::move(postData), owner), m_result(std::move(result))
{
}

bool THttpGetXMLTask::Matches(const TCallbackId& id) const
{
    return THttpTask::Matches(id) || m_result.Id.Matches(id);
}

bool THttpGetXMLTask::Execute(THTTPClient& client)
{
    // The base class downloads into DataStream when there is one, so a memory stream is supplied
    // unless the caller set a stream of its own.
    if (!DataStream) DataStream = std::make_shared<lx::TAnsiStringStream>(std::string());
    const bool success = THttpTask::Execute(client);
    // State is read before the client serves another task, which would overwrite it. A timeout is
    // reported apart from other failures.
    m_status = success ? htsSuccess : client.State == hsTimeout ? htsTimeout : htsFailure;
    Deliver();
    return success;
}

void THttpGetXMLTask::Deliver()
{
    if (!m_result || Cancelled()) return;
    m_document.Reset();
    if (m_status == htsSuccess) {
        // Parsed here on the worker thread, so that the GUI thread only receives the finished
        // document.
        m_document = XMLDocumentFromUTF8(DataStream ? StreamText(*DataStream) : std::string());
        // A complete download that is not XML still reaches the caller as a failure.
        if (!m_document) m_status = htsFailure;
    }
    OnGuiThread([this] { m_result.Invoke(this, m_status, m_document); });
}

// Both callbacks hear of the failure, the base class's OnComplete first.
void THttpGetXMLTask::Fail()
{
    THttpTask::Fail();
    m_status = htsFailure;
    Deliver();
}

THttpGetFileTask::THttpGetFileTask(std::string url, std::string filePath, std::string postData, THttpFileResult result,
                                   const void* owner)
    : THttpTask(std::move(url), std::move(postData), owner), m_result(std::move(result))
{
    // With DataStream left empty, a path makes the base class choose the download to a file.
    FilePath = std::move(filePath);
}

bool THttpGetFileTask::Matches(const TCallbackId& id) const
{
    return THttpTask::Matches(id) || m_result.Id.Matches(id);
}

bool THttpGetFileTask::Execute(THTTPClient& client)
{
    // An empty path fails at once, without a request.
    const bool success = !FilePath.empty() && THttpTask::Execute(client);
    m_status = success ? htsSuccess : client.State == hsTimeout ? htsTimeout : htsFailure;
    Deliver();
    return success;
}

void THttpGetFileTask::Deliver()
{
    if (!m_result || Cancelled()) return;
    OnGuiThread([this] { m_result.Invoke(this, m_status, FilePath); });
}

void THttpGetFileTask::Fail()
{
    THttpTask::Fail();
    m_status = htsFailure;
    Deliver();
}

// ---- queue -------------------------------------------------------------------

THttpTaskQueue::~THttpTaskQueue()
{
    // The list holds raw pointers. RemoveIf turns them back into owners, and dropping its result
    // deletes the tasks.
    RemoveIf([](const THttpTask&) { return true; });
}

size_t THttpTaskQueue::Count() const
{
    return static_cast<size_t>(m_items.Count());
}

void THttpTaskQueue::Push(std::unique_ptr<THttpTask> task)
{
    // Ownership is given up only after Push has succeeded, so an exception there does not leak the
    // task. Once pushed it may already be running on a worker and must not be touched here.
    m_items.Push(task.get());
    task.release(); // the queue holds it now
}

std::unique_ptr<THttpTask> THttpTaskQueue::TakeOldest()
{
    // Workers take from the shared queue at once: the emptiness check and the
    // pop must be one step, as an empty queue's Pop raises.
    TLockedList locked(m_items);
    if (locked.List().empty()) return nullptr;
    // Takes back the ownership that Push gave up.
    return std::unique_ptr<THttpTask>(static_cast<THttpTask*>(m_items.Pop()));
}

// Hands the matching tasks to the caller in list order, newest first. match runs while the queue
// is locked; the tasks are destroyed later, by the caller, when the lock is gone.
std::vector<std::unique_ptr<THttpTask>> THttpTaskQueue::RemoveIf(const std::function<bool(const THttpTask&)>& match)
{
    TLockedList locked(m_items);
    auto& list = locked.List();
    std::vector<std::unique_ptr<THttpTask>> removed;
    for (auto it = list.begin(); it != list.end();) {
        auto* task = static_cast<THttpTask*>(*it);
        if (match(*task)) {
            removed.emplace_back(task);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

std::string THttpTaskQueue::PeekUrl() const
{
    TLockedList locked(m_items);
    // The URL is copied while the lock is held, as a worker could otherwise take and delete the
    // task meanwhile. An empty queue gives an empty text, which HostPortOf rejects.
    return locked.List().empty() ? std::string() : static_cast<THttpTask*>(m_items.Peek())->Url();
}

// ---- worker ------------------------------------------------------------------

THttpWorkerThread::THttpWorkerThread(THttpThreadPool& pool, std::string host, std::string port)
    : TThread(true), m_pool(pool), m_host(std::move(host)), m_port(std::move(port))
{
    // The thread is created suspended, so Execute does not run before these settings are made and
    // NewWorker has put the worker in the pool's list.
    m_client.KeepAlive = true;
    m_client.Timeout = 20000;
    m_client.AcceptEncoding = true;
}

THttpWorkerThread::~THttpWorkerThread()
{
    // The order matters: the terminate flag is up before Abort ends a blocking network call and
    // SetEvent ends a wait, so the worker sees it as soon as it comes free.
    Terminate();
    m_client.Abort();
    SetEvent();
    // Waited for here, not in the base destructor: Execute uses the members
    // that are gone by then. On the GUI thread the wait serves the worker's
    // synchronised callbacks.
    WaitFor();
}

bool THttpWorkerThread::Matches(const std::string& host, const std::string& port)
{
    // RunTask changes the current task, host and port on the worker's own thread, so they are read
    // under the lock.
    std::lock_guard<std::mutex> lock(m_stateLock);
    // An idle worker (no task running or queued, no connection kept) takes any host.
    if (!m_current && m_queue.Count() == 0 && !m_client.TcpClient().Connected()) return true;
    // A busy worker still accepts tasks for its own host: they wait in its queue and can use the
    // same connection.
    return strcasecmp(host.c_str(), m_host.c_str()) == 0 && strcasecmp(port.c_str(), m_port.c_str()) == 0;
}

bool THttpWorkerThread::Enqueue(std::unique_ptr<THttpTask> task, bool wake)
{
    m_queue.Push(std::move(task));
    // While CancelTasks has the worker paused no signal is needed, as it gives one itself at the
    // end. Without wake the task waits until the worker next looks at its queue.
    if (wake && !m_paused) SetEvent();
    return true;
}

void THttpWorkerThread::Wake()
{
    SetEvent();
}

std::vector<std::unique_ptr<THttpTask>> THttpWorkerThread::TakeQueue()
{
    return m_queue.RemoveIf([](const THttpTask&) { return true; });
}

bool THttpWorkerThread::CancelTasks(const TCallbackId& id)
{
    // Keeps the worker from taking its next task while the queue is being searched; Execute waits
    // on this flag after a task.
    m_paused = true;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_signalled = false;
    }
    const auto removed = m_queue.RemoveIf([&](const THttpTask& task) { return task.Matches(id); });
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        // The lock also keeps the running task alive here: RunTask clears m_current under it
        // before the task is deleted.
        if (m_current && m_current->Matches(id)) {
            std::string host, port;
            // The worker now counts as serving the host of its next queued task, so new tasks for
            // that host are sent to it.
            if (HostPortOf(m_queue.PeekUrl(), host, port)) {
                m_host = host;
                m_port = port;
            }
            // Cancel comes before Abort, so that the ended request already finds the task
            // cancelled and makes no callback. Its flag also holds when a new request begins,
            // which lowers the one set by Abort.
            m_current->Cancel();
            m_client.Abort();
        }
    }
    m_paused = false;
    // Makes up for the signal cleared above, so tasks left in the queue are not forgotten.
    SetEvent();
    // Tells whether queued tasks were removed; stopping the running one alone gives false.
    return !removed.empty();
}

bool THttpWorkerThread::RunsTaskOf(const void* owner)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_current && m_current->Owner() == owner;
}

// The flag changes under the lock, so a waiter cannot miss it between its test and its sleep. It
// stays up until Execute or CancelTasks clears it.
void THttpWorkerThread::SetEvent()
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_signalled = true;
    }
    m_event.notify_all();
}

bool THttpWorkerThread::WaitEvent(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    m_event.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled || Terminated(); });
    // False after a timeout, and also when the wait ended by termination without a signal, so
    // Execute tests Terminated() separately.
    return m_signalled;
}

bool THttpWorkerThread::TakeQueuedOrShared(std::unique_ptr<THttpTask>& task, bool shared)
{
    task = shared ? m_pool.m_shared.TakeOldest() : m_queue.TakeOldest();
    return task != nullptr;
}

void THttpWorkerThread::RunTask(std::unique_ptr<THttpTask> task)
{
    {
        // A task from the shared queue may be for another host; taking over its host and port
        // steers later tasks of that host to this worker.
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_current = task.get();
        std::string host, port;
        if (HostPortOf(task->Url(), host, port)) {
            m_host = host;
            m_port = port;
        }
    }
    // Runs on an exception too, and before the task parameter is destroyed, so m_current does not
    // point to a deleted task.
    struct ClearCurrent {
        THttpWorkerThread& worker;
        ~ClearCurrent()
        {
            std::lock_guard<std::mutex> lock(worker.m_stateLock);
            worker.m_current = nullptr;
        }
    } clear{*this};
    try {
        task->Execute(m_client);
    } catch (...) {
        // The caller hears of the failure before the worker ends.
        task->Fail();
        throw;
    }
}

void THttpWorkerThread::Execute()
{
    try {
        for (;;) {
            std::unique_ptr<THttpTask> task;
            // The worker's own queue comes before the shared one, as its tasks can use the
            // connection that is already open.
            if (TakeQueuedOrShared(task, false)) {
                RunTask(std::move(task));
                while (m_paused && !Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (Terminated()) break;
            if (TakeQueuedOrShared(task, true)) {
                RunTask(std::move(task));
                continue;
            }
            if (Terminated()) break;
            m_idle = true;
            const int keepAlive = m_client.KeepAliveRemaining() * 1000;
            // Say IdleTimeout is 60000 and the connection has 15 seconds left: the worker waits
            // 15000 ms, closes the connection and waits 45000 more. If the connection lasts longer
            // than IdleTimeout, the second wait is skipped, and the next round, now without a
            // connection, waits the full time.
            int idle = std::max(0, IdleTimeout - keepAlive);
            if (keepAlive > 0) {
                if (WaitEvent(keepAlive))
                    idle = 0;
                else
                    m_client.TcpClient().Close(); // the kept connection has expired
            }
            if (Terminated()) break;
            // RetireWorker refuses when a task has arrived in the meantime, and the loop then goes
            // on to fetch it.
            if (idle > 0 && !WaitEvent(idle) && m_pool.RetireWorker(this, false)) break;
            {
                // Cleared after the waits and before the queues are looked at again: a task pushed
                // before this point is found by that look, one pushed later raises the signal
                // anew.
                std::lock_guard<std::mutex> lock(m_stateLock);
                m_signalled = false;
            }
            m_idle = false;
        }
    } catch (...) {
        // Forced, as this thread ends in any case; its queued tasks pass to other workers.
        m_pool.RetireWorker(this, true);
        HandleException();
    }
    m_idle = false;
}

// ---- pool --------------------------------------------------------------------

THttpThreadPool::THttpThreadPool() = default;

THttpThreadPool::~THttpThreadPool()
{
    // Emptied first, so that the workers do not pick up shared tasks while Clear waits for them to
    // end.
    m_shared.RemoveIf([](const THttpTask&) { return true; });
    Clear();
}

size_t THttpThreadPool::WorkerCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_workers.size();
}

void THttpThreadPool::ReapFinished()
{
    std::vector<std::unique_ptr<THttpWorkerThread>> done;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            // A retiring worker can get here itself when it passes on its tasks through AddTask,
            // and a thread cannot join itself.
            if ((*it)->Finished() && (*it)->ThreadID() != GetCurrentThreadId()) {
                // Moved out of the list, so that the join happens after the lock is released.
                done.push_back(std::move(*it));
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    done.clear(); // joins threads that have already ended
}

bool THttpThreadPool::AddTask(std::unique_ptr<THttpTask> task, bool wake)
{
    ReapFinished();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Found and given the task under the lock, so the worker cannot retire in between.
    if (THttpWorkerThread* worker = FindWorkerFor(task->Url())) {
        worker->Enqueue(std::move(task), wake);
        return true;
    }
    // Reached when all MaxWorkers are taken by other hosts, or when the URL has no host to match.
    m_shared.Push(std::move(task));
    // A worker waiting on a kept connection to another host takes it now;
    // a busy one takes it after its own queue.
    for (auto& w : m_workers) w->Wake();
    return true;
}

THttpWorkerThread* THttpThreadPool::FindWorkerFor(const std::string& url)
{
    std::string host, port;
    if (!HostPortOf(url, host, port)) return nullptr;
    return FindOrCreateWorker(host, port);
}

THttpWorkerThread* THttpThreadPool::FindOrCreateWorker(const std::string& host, const std::string& port)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Matches also accepts an idle worker, so one of those is reused before a new thread is made.
    for (auto& w : m_workers)
        if (w->Matches(host, port)) return w.get();
    // The null result sends the task to the shared queue.
    if (m_workers.size() >= MaxWorkers) return nullptr;
    return NewWorker(host, port);
}

THttpWorkerThread* THttpThreadPool::NewWorker(const std::string& host, const std::string& port)
{
    auto worker = std::make_unique<THttpWorkerThread>(*this, host, port);
    THttpWorkerThread* raw = worker.get();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Listed before it starts, so the worker finds itself in m_workers when it retires.
        m_workers.push_back(std::move(worker));
    }
    raw->Start();
    // AddTask holds the pool's lock during this call, so the handler must not wait for another
    // thread that needs the pool.
    if (OnWorkerCreated) OnWorkerCreated(raw);
    return raw;
}

bool THttpThreadPool::RetireWorker(THttpWorkerThread* worker, bool force)
{
    std::vector<std::unique_ptr<THttpTask>> orphans;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // AddTask pushes under the same lock, so no task can arrive between this test and the
        // removal below.
        if (!force && (worker->QueueCount() > 0 || m_shared.Count() > 0)) return false;
        const auto it = std::find_if(m_workers.begin(), m_workers.end(),
                                     [worker](const auto& w) { return w.get() == worker; });
        if (it == m_workers.end()) return true; // being cleared: the pool already let it go
        // Kept, not destroyed: this runs on the worker's own thread, and its destructor would wait
        // for that very thread. ReapFinished or Clear destroys it later.
        m_retired.push_back(std::move(*it));
        m_workers.erase(it);
        orphans = worker->TakeQueue();
    }
    // Added after the lock is released. Just a forced retirement can leave tasks here, since the
    // test above refuses a worker that still has some.
    for (auto& task : orphans) AddTask(std::move(task), true);
    return true;
}

bool THttpThreadPool::CancelTasks(const TCallbackId& id)
{
    if (id.Empty()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_shared.RemoveIf([&](const THttpTask& task) { return task.Matches(id); });
    bool all = !m_workers.empty();
    // The call stands before all, so that every worker is asked even after one has returned false.
    // The result is true only when there are workers and each removed a queued task.
    for (auto& w : m_workers) all = w->CancelTasks(id) && all;
    return all;
}

void THttpThreadPool::CancelTasksOf(const void* owner)
{
    TCallbackId id;
    // With an object and no code, the id matches every callback tied to that object, whichever
    // function it calls.
    id.Object = owner;
    CancelTasks(id);
}

// Looks at running tasks only; one still in a queue does not count, so a caller that wants the
// owner left alone cancels before it waits.
bool THttpThreadPool::RunsTaskOf(const void* owner) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto runs = [owner](const auto& w) { return w->RunsTaskOf(owner); };
    return std::any_of(m_workers.begin(), m_workers.end(), runs) ||
           std::any_of(m_retired.begin(), m_retired.end(), runs);
}

bool THttpThreadPool::WaitForTasksOf(const void* owner, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The pool's lock is taken anew for each look and not held during the sleep, as a worker may
    // need it to finish.
    while (RunsTaskOf(owner)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // A worker may be inside a synchronised call to this thread: it is
        // served here (as TThread::WaitFor does), so that it can end.
        MSG msg;
        // PM_NOREMOVE leaves posted messages in place for the normal message loop.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void THttpThreadPool::Clear()
{
    std::vector<std::unique_ptr<THttpWorkerThread>> workers;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Emptied before the workers end: one that tries to retire meanwhile no longer finds
        // itself in the list and simply stops.
        workers = std::move(m_workers);
        m_workers.clear();
        for (auto& w : m_retired) workers.push_back(std::move(w));
        m_retired.clear();
    }
    // Joined outside the lock: an ending worker may still need it.
    workers.clear();
}

THttpThreadPool& GetHttpThreadPool()
{
    // The cookie store outlives the workers that use it.
    CookieManager();
    // Static objects are destroyed in reverse order of their construction, so the call above has
    // to stay in front of this line.
    static THttpThreadPool pool;
    return pool;
}

// ---- facade --------------------------------------------------------------------

bool THttpGet::GetXML(const std::string& url, const std::string& postData, THttpXMLResult result, const void* owner,
                      std::int64_t maxSize)
{
    auto task = std::make_unique<THttpGetXMLTask>(url, postData, std::move(result), owner);
    // Set before AddTask, after which the task belongs to the pool and may already be running.
    task->MaxSize = maxSize;
    return GetHttpThreadPool().AddTask(std::move(task), true);
}

bool GetXMLTask(const std::string& url, THttpXMLResult result, const void* owner)
{
    return THttpGet().GetXML(url, {}, std::move(result), owner);
}

bool THttpGet::GetFile(const std::string& url, const std::string& filePath, const void* owner, THttpFileResult result,
                       THttpProgressCallback progress, const std::string& postData, std::int64_t maxSize)
{
    auto task = std::make_unique<THttpGetFileTask>(url, filePath, postData, std::move(result), owner);
    // The callbacks, too, must be in place before the task is handed over.
    task->OnProgress = std::move(progress);
    task->MaxSize = maxSize;
    return GetHttpThreadPool().AddTask(std::move(task), true);
}

void THttpGet::CancelOwner(const void* owner)
{
    if (owner) GetHttpThreadPool().CancelTasksOf(owner);
}

bool THttpGet::WaitForOwner(const void* owner, int ms)
{
    // A null owner returns at once; passed on, it would match running tasks that have no owner.
    return !owner || GetHttpThreadPool().WaitForTasksOf(owner, ms);
}

void THttpGet::CancelCallback(const TCallbackId& id)
{
    if (!id.Empty()) GetHttpThreadPool().CancelTasks(id);
}

} // namespace kv
