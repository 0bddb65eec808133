/*
 * Checks downloads that worker threads carry out while their results come back on the thread that
 * serves the message loop. A test hands tasks to a pool with a Receiver as owner and callback
 * target; the Receiver records what arrives under its lock, and WaitUntil serves messages until a
 * condition on those records holds. Then the records, the files on disk and the pool's counters
 * are compared. A test that stopped serving messages would wait in vain for its results. The
 * answers come from a Python peer started for each test or from scripted servers that can hold a
 * response back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <mutex>

#include "KvControls/HttpThreadPool.h"
#include "LxControls/LxClasses.h"
#include "Peers.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"

using namespace kv;
using kvtest::ServeMessages;

namespace {

// Owner of callbacks; records what arrives and on which thread the result
// and completion callbacks ran.
struct Receiver {
    std::mutex lock;
    std::vector<std::pair<int, std::string>> xml;   // status, root element name
    std::vector<std::pair<int, std::string>> files; // status, path
    std::vector<int> completions;
    std::int64_t progressed = 0;
    int progressCalls = 0;
    std::vector<std::thread::id> resultThreads;

    void OnXml(THttpGetXMLTask*, std::uint8_t status, TXmlDocument document)
    {
        std::string root;
        // Without a document the root name stays empty, which is how the failures appear in the
        // records.
        if (document) {
            com::ComPtr<IXMLDOMElement> element;
            BSTR name = nullptr;
            if (document->get_documentElement(element.Out()) == S_OK && element->get_tagName(&name) == S_OK) {
                root = base::Utf16ToUtf8(base::View(name));
                // The caller owns the string that get_tagName returns and has to free it.
                SysFreeString(name);
            }
        }
        Add([&] {
            xml.emplace_back(status, root);
            resultThreads.push_back(std::this_thread::get_id());
        });
    }
    void OnFile(THttpGetFileTask*, std::uint8_t status, const std::string& path)
    {
        Add([&] {
            files.emplace_back(status, path);
            resultThreads.push_back(std::this_thread::get_id());
        });
    }
    void OnComplete(THttpTask*, std::uint8_t& result)
    {
        Add([&] {
            completions.push_back(result);
            resultThreads.push_back(std::this_thread::get_id());
        });
    }
    // Unlike the other callbacks this one notes no thread, so AllResultsOn says nothing about
    // where progress is reported.
    void OnProgress(THTTPClient*, std::int64_t done, std::int64_t)
    {
        Add([&] {
            progressed = done;
            ++progressCalls;
        });
    }
    template <typename F>
    void Add(F f)
    {
        std::lock_guard<std::mutex> l(lock);
        f();
    }
    // Serves the message loop meanwhile: that is where results arrive.
    template <typename P>
    bool WaitUntil(P done, int ms = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                // The lock covers the condition alone and is released before ServeMessages: the
                // callbacks that run there take the same mutex, which is not recursive. For the
                // same reason the condition must not lock it itself.
                std::lock_guard<std::mutex> l(lock);
                if (done()) return true;
            }
            // The time is looked at after the condition, so the condition is tested at least once,
            // even with a wait of 0.
            if (std::chrono::steady_clock::now() >= end) return false;
            ServeMessages();
        }
    }
    bool AllResultsOn(std::thread::id thread)
    {
        std::lock_guard<std::mutex> l(lock);
        return std::all_of(resultThreads.begin(), resultThreads.end(), [&](auto id) { return id == thread; });
    }
};

std::unique_ptr<THttpGetFileTask> FileTask(const std::string& url, const std::string& path, Receiver& r)
{
    // The receiver goes in twice, as the callback's target and as the owner, the key by which
    // CancelTasksOf finds the task.
    auto task = std::make_unique<THttpGetFileTask>(url, path, "", Bind(&r, &Receiver::OnFile), &r);
    task->OnProgress = Bind(&r, &Receiver::OnProgress);
    return task;
}

} // namespace

class ThreadPoolTest : public ::testing::Test {
protected:
    // A fresh peer for each test lets the connection count in /stats start anew.
    void SetUp() override { ASSERT_TRUE(peer.Start({"http"})); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(peer.port) + path; }
    kvtest::PythonPeer peer;
    testsupport::TempFolder folder;
};

TEST_F(ThreadPoolTest, XmlTasksDeliverADocumentOrAFailure)
{
    Receiver r;
    THttpGet get;
    ASSERT_TRUE(get.GetXML(Url("/xml"), "", Bind(&r, &Receiver::OnXml), &r));
    ASSERT_TRUE(GetXMLTask(Url("/badxml"), Bind(&r, &Receiver::OnXml), &r));
    // Nothing is expected to listen on the free port, so this task fails at connecting, while
    // /badxml fails with an answer at hand.
    ASSERT_TRUE(
        GetXMLTask("http://127.0.0.1:" + std::to_string(kvtest::FreePort()) + "/", Bind(&r, &Receiver::OnXml), &r));
    ASSERT_TRUE(r.WaitUntil([&] { return r.xml.size() == 3; }));
    // The three results may arrive in any order; sorting by status and then by name puts the
    // success first, as htsSuccess is the lower value.
    std::sort(r.xml.begin(), r.xml.end());
    EXPECT_EQ(r.xml[0], std::make_pair(int(htsSuccess), std::string("update")));
    EXPECT_EQ(r.xml[1], std::make_pair(int(htsFailure), std::string()));
    EXPECT_EQ(r.xml[2], std::make_pair(int(htsFailure), std::string()));
    EXPECT_TRUE(r.AllResultsOn(std::this_thread::get_id()));
}

TEST_F(ThreadPoolTest, TasksForOneHostShareAWorkerAndItsConnection)
{
    Receiver r;
    // Declared after the receiver, so the pool is destroyed first and the receiver still exists
    // while it is torn down. The other tests keep this order too.
    THttpThreadPool pool;
    ASSERT_TRUE(pool.AddTask(FileTask(Url("/plain?n=10"), folder.File("a"), r)));
    ASSERT_TRUE(pool.AddTask(FileTask(Url("/plain?n=20"), folder.File("b"), r)));
    ASSERT_TRUE(r.WaitUntil([&] { return r.files.size() == 2; }));
    EXPECT_EQ(pool.WorkerCount(), 1u);
    EXPECT_EQ(r.files[0].first, htsSuccess);
    EXPECT_EQ(r.files[1].first, htsSuccess);
    std::ifstream b(folder.File("b"));
    std::string text;
    b >> text;
    // n=20 yields the first 20 letters, a to t. Bytes left over from the first task's response on
    // the shared connection would show up here.
    EXPECT_EQ(text, "abcdefghijklmnopqrst");
    THTTPClient stats;
    lx::TAnsiStringStream count("");
    ASSERT_TRUE(stats.GetToStream(Url("/stats"), "", 0, 0, false, 0, count));
    EXPECT_EQ(count.DataString, "2"); // one for both tasks, one for this question
}

TEST_F(ThreadPoolTest, CancellingAnOwnerAbortsItsTransferAndDropsItsQueue)
{
    Receiver owner, other;
    THttpThreadPool pool;
    ASSERT_TRUE(pool.AddTask(FileTask(Url("/slow"), folder.File("slow"), owner)));
    ASSERT_TRUE(pool.AddTask(FileTask(Url("/plain?n=5"), folder.File("queued"), owner)));
    // Progress shows that the slow transfer is under way, so the cancel has to break off a running
    // task as well as drop the waiting one.
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.progressed > 0; }));
    pool.CancelTasksOf(&owner);
    // Another owner's task for the same host must still get through, which shows that the cancel
    // goes by owner and does not leave the host blocked.
    ASSERT_TRUE(pool.AddTask(FileTask(Url("/plain?n=5"), folder.File("later"), other)));
    ASSERT_TRUE(other.WaitUntil([&] { return other.files.size() == 1; }));
    EXPECT_EQ(other.files[0].first, htsSuccess);
    // Gives a result posted for the cancelled owner by mistake the chance to arrive before the
    // records are checked.
    ServeMessages(100);
    std::lock_guard<std::mutex> l(owner.lock);
    EXPECT_TRUE(owner.files.empty());
    EXPECT_FALSE(std::ifstream(folder.File("queued")).good());
}

namespace {

class ThrowingTask : public THttpTask {
public:
    using THttpTask::THttpTask;
    bool Execute(THTTPClient&) override { throw std::runtime_error("broken task"); }
};

} // namespace

TEST_F(ThreadPoolTest, ATaskThatRaisesReportsFailureAndItsWorkerLeaves)
{
    Receiver r;
    int handled = 0;
    std::thread::id handledOn;
    // The handler belongs to the whole application and captures locals of this test, so it is
    // taken out again before they go out of scope.
    vcl::Application()->OnException = [&](vcl::TObject*, const std::exception&) {
        ++handled;
        handledOn = std::this_thread::get_id();
    };
    {
        // The inner scope ends the pool before the handler is removed, so its workers are finished
        // with it by then.
        THttpThreadPool pool;
        auto thrower = std::make_unique<ThrowingTask>(Url("/plain"), "", &r);
        thrower->OnComplete = Bind(&r, &Receiver::OnComplete);
        ASSERT_TRUE(pool.AddTask(std::move(thrower), false));
        // Goes to the same host as the throwing task and must still be done although that task's
        // worker leaves.
        ASSERT_TRUE(pool.AddTask(FileTask(Url("/plain?n=5"), folder.File("after"), r)));
        ASSERT_TRUE(r.WaitUntil([&] { return r.completions.size() == 1 && r.files.size() == 1; }));
        EXPECT_EQ(r.completions[0], 1);
        EXPECT_EQ(r.files[0].first, htsSuccess);
        // The exception may reach the handler later than the two results, so messages are served
        // for up to 100 rounds of 10 ms more.
        for (int i = 0; i < 100 && handled == 0; ++i) ServeMessages(10);
    }
    vcl::Application()->OnException = nullptr;
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    EXPECT_TRUE(r.AllResultsOn(std::this_thread::get_id()));
}

TEST_F(ThreadPoolTest, AnEleventhHostWaitsInTheSharedQueue)
{
    // Shared by the eleven scripts, hence atomic, and declared before the servers that refer to
    // it.
    std::atomic<bool> release{false};
    std::vector<std::unique_ptr<kvtest::ScriptedServer>> servers;
    for (int i = 0; i < 11; ++i)
        servers.push_back(std::make_unique<kvtest::ScriptedServer>([&](int fd) {
            kvtest::ReadBytes(fd, 16);
            // The header promises four bytes but two are sent, so the client reports progress and
            // then stays in the middle of the body until "cd" follows.
            kvtest::WriteBytes(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nab");
            // Gives up after 500 rounds of 10 ms, so a failed check cannot leave the servers
            // hanging.
            for (int t = 0; t < 500 && !release; ++t) kvtest::Pause(10);
            kvtest::WriteBytes(fd, "cd");
        }));
    Receiver r;
    THttpThreadPool pool;
    for (int i = 0; i < 10; ++i) {
        pool.AddTask(FileTask("http://127.0.0.1:" + std::to_string(servers[i]->Port()) + "/",
                              folder.File("f" + std::to_string(i)), r));
        // Waits for a progress report before the next task is added: for i = 0 one call is enough,
        // for i = 9 it takes ten.
        ASSERT_TRUE(r.WaitUntil([&] { return r.progressCalls > i; }));
    }
    EXPECT_EQ(pool.WorkerCount(), 10u);
    pool.AddTask(FileTask("http://127.0.0.1:" + std::to_string(servers[10]->Port()) + "/", folder.File("f10"), r));
    // Ten workers are busy with ten other ports, so no worker for this host exists and the task
    // lands in the shared queue, without an eleventh worker being made.
    EXPECT_EQ(pool.SharedCount(), 1u);
    EXPECT_EQ(pool.WorkerCount(), 10u);
    // Lets the ten downloads finish and a worker take up the waiting task; the eleventh server
    // then finds the flag set and does not hold back.
    release = true;
    ASSERT_TRUE(r.WaitUntil([&] { return r.files.size() == 11; }, 20000));
    for (const auto& f : r.files) EXPECT_EQ(f.first, htsSuccess) << f.second;
}

namespace {

// A download whose worker is held up before it has a connection (as while
// the host's name is looked up) until the task is cancelled.
class HeldDownload : public THttpGetFileTask {
public:
    using THttpGetFileTask::THttpGetFileTask;
    // Set on the worker and polled by the test, hence atomic.
    std::atomic<bool> started{false};
    bool Execute(THTTPClient& client) override
    {
        started = true;
        for (int i = 0; i < 500 && !Cancelled(); ++i) kvtest::Pause(10);
        // Goes on into the real download even when cancelled, so the base class has to notice the
        // cancel itself before it touches the file.
        return THttpGetFileTask::Execute(client);
    }
};

} // namespace

TEST_F(ThreadPoolTest, ACancelBeforeTheConnectionExistsKeepsTheFile)
{
    const std::string file = folder.File("kept.bin");
    std::ofstream(file) << "old";
    // Last checked two days ago: the download asks the server again.
    timespec times[2];
    // The first entry is the access time, moved back by two days; UTIME_OMIT in the second leaves
    // the modification time as it is.
    times[0].tv_sec = time(nullptr) - 2 * 86400;
    times[0].tv_nsec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    Receiver owner, other;
    THttpThreadPool pool;
    auto task = std::make_unique<HeldDownload>(Url("/plain?n=5"), file, "", Bind(&owner, &Receiver::OnFile), &owner);
    // The pool owns the task after the move, so this pointer is used just up to the cancel; later
    // the task may be gone.
    HeldDownload* held = task.get();
    ASSERT_TRUE(pool.AddTask(std::move(task)));
    for (int i = 0; i < 500 && !held->started; ++i) kvtest::Pause(10);
    ASSERT_TRUE(held->started);
    // The worker is inside Execute but has no connection yet, so there is no transfer for the
    // cancel to break off.
    pool.CancelTasksOf(&owner);
    // The same host's next task runs on the same worker after the held one.
    ASSERT_TRUE(pool.AddTask(FileTask(Url("/plain?n=3"), folder.File("next"), other)));
    ASSERT_TRUE(other.WaitUntil([&] { return other.files.size() == 1; }));
    EXPECT_EQ(other.files[0].first, htsSuccess);
    // With the next task's result in, the held one is over, so the file can be read without racing
    // the worker.
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    std::lock_guard<std::mutex> l(owner.lock);
    EXPECT_TRUE(owner.files.empty());
}
