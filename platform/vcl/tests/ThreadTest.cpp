/*
 * Checks that threads and the thread-safe queue keep their promises about which thread runs what,
 * where errors end up and who frees the object. The thread tests build a suspended worker around a
 * lambda, attach handlers, start it and then either pump messages or wait for it. The queue tests
 * first pin the order of items and the error on an empty queue, then run producers and consumers
 * against one queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/Thread.h"

using namespace vcl;

namespace {

// Runs the application's message loop step by step until `done` holds.
template <typename Done>
void PumpUntil(Done done)
{
    while (!done()) Application()->HandleMessage();
}

// Starts suspended, so a test can attach its handlers before Start. The body receives the worker
// itself, which is how a lambda reaches the Synchronize made public here.
class Worker : public TThread {
public:
    explicit Worker(std::function<void(Worker*)> body) : TThread(true), m_body(std::move(body)) {}
    ~Worker() override
    {
        // The flag is the one sign of deletion a test can read once the worker has freed itself.
        if (gone) *gone = true;
    }
    using TThread::Synchronize;
    std::atomic<bool>* gone = nullptr;

protected:
    void Execute() override { m_body(this); }

private:
    std::function<void(Worker*)> m_body;
};

TEST(ThreadTest, SelfFreeingWorkerIsServedByTheMessageLoop)
{
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<bool> gone{false};
    std::thread::id synchronizedOn, terminatedOn;
    auto* worker = new Worker(
        [&](Worker* self) { self->Synchronize([&] { synchronizedOn = std::this_thread::get_id(); }); });
    // Everything is set before Start, because afterwards the worker may free itself at any moment
    // and the pointer must not be used.
    worker->gone = &gone;
    worker->FreeOnTerminate = true;
    worker->OnTerminate = [&](TObject*) { terminatedOn = std::this_thread::get_id(); };
    worker->Start();
    PumpUntil([&] { return gone.load(); });
    EXPECT_EQ(synchronizedOn, gui);
    EXPECT_EQ(terminatedOn, gui);
}

TEST(ThreadTest, ErrorsReachTheirOwners)
{
    // What a synchronised call raises is raised again in the worker.
    String caught;
    Worker raising([&](Worker* self) {
        try {
            self->Synchronize([] { throw EConvertError(u"bad value"); });
        } catch (const EConvertError& e) {
            caught = e.Message();
        }
    });
    raising.Start();
    // The worker is blocked in Synchronize while this thread waits, so WaitFor has to serve the
    // call; otherwise both would wait forever.
    raising.WaitFor();
    EXPECT_EQ(caught, u"bad value");

    // What escapes Execute is kept; what OnTerminate raises goes to the application, on its thread.
    std::string handled;
    std::thread::id handledOn;
    Application()->OnException = [&](TObject*, const std::exception& e) {
        handled = e.what();
        handledOn = std::this_thread::get_id();
    };
    Worker failing([](Worker*) { throw Exception(u"boom"); });
    failing.OnTerminate = [](TObject*) { throw Exception(u"late"); };
    failing.Start();
    failing.WaitFor();
    // The handler refers to locals of this test, so it is removed before an ASSERT can leave the
    // function.
    Application()->OnException = nullptr;
    ASSERT_TRUE(failing.FatalException);
    EXPECT_THROW(std::rethrow_exception(failing.FatalException), Exception);
    EXPECT_EQ(handled, "late");
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(ThreadTest, AWorkerNeverStartedEndsWithoutRunning)
{
    bool ran = false, terminated = false;
    {
        Worker idle([&](Worker*) { ran = true; });
        idle.OnTerminate = [&](TObject*) { terminated = true; };
        EXPECT_TRUE(idle.Suspended());
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(terminated);
}

TEST(ThreadedQueueTest, OrderErrorsAndLockedList)
{
    TThreadedQueue queue;
    try {
        queue.Pop();
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"List index out of bounds (-1)");
    }
    // The lock was left free: another thread can take it.
    std::thread([&] { EXPECT_EQ(queue.Count(), 0); }).join();
    int a = 1, b = 2;
    queue.Push(&a);
    queue.Push(&b);
    EXPECT_EQ(queue.Peek(), &a);
    std::vector<void*>& list = queue.LockList();
    // Push puts new items at the front and Pop takes from the back, so after a and b the list
    // reads b, a.
    EXPECT_EQ(list[0], &b);
    queue.UnlockList();
    EXPECT_TRUE(queue.Contains(&b));
    EXPECT_EQ(queue.Pop(), &a);
    EXPECT_EQ(queue.Pop(), &b);
}

TEST(ThreadedQueueTest, ManyProducersAndConsumers)
{
    TThreadedQueue queue;
    constexpr int Producers = 4, PerProducer = 2000;
    std::vector<int> values(Producers * PerProducer);
    std::vector<std::thread> workers;
    for (int p = 0; p < Producers; ++p)
        workers.emplace_back([&, p] {
            for (int i = 0; i < PerProducer; ++i) queue.Push(&values[static_cast<size_t>(p * PerProducer + i)]);
        });
    std::mutex seenMutex;
    std::set<void*> seen;
    std::atomic<int> taken{0};
    for (int c = 0; c < 4; ++c)
        workers.emplace_back([&] {
            while (taken.load() < Producers * PerProducer) {
                void* item = nullptr;
                // The empty check and the Pop share one lock; otherwise another consumer could
                // take the last item in between and Pop would raise.
                std::vector<void*>& list = queue.LockList();
                if (!list.empty()) item = queue.Pop(); // the lock is recursive
                queue.UnlockList();
                if (!item) continue;
                taken.fetch_add(1);
                std::lock_guard<std::mutex> lock(seenMutex);
                // A false result would mean the same pointer was handed out twice.
                EXPECT_TRUE(seen.insert(item).second);
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(seen.size(), values.size());
    EXPECT_EQ(queue.Count(), 0);
}

} // namespace
