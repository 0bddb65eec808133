/*
 * Tests threads, the shared singleton, lists, streams and the windowless timer of the class
 * library. The thread tests rely on the main thread: OnTerminate handlers run there, either while
 * it waits in WaitFor or while it handles messages, so a test that does neither would not see
 * them. Small helper classes count steps, constructions and deletions, which makes lifetime and
 * ownership visible from outside the objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LxControls/LxClasses.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "win32/WinUser.h"

using namespace lx;

namespace {

std::string Text(const Exception& e)
{
    return base::Utf16ToUtf8(e.Message());
}

// Adds 1 to a shared counter per step and leaves the number of steps as its result, which WaitFor
// hands back. It is created suspended, so handlers can be set before Start. The counter is held by
// reference and must outlive the thread.
class CountingThread : public TLxThread {
public:
    CountingThread(std::atomic<int>& counter, int steps) : TLxThread(true), m_counter(counter), m_steps(steps) {}

protected:
    void Execute() override
    {
        // Terminated is asked before each step, so a thread told to stop before it starts adds
        // nothing.
        for (int i = 0; i < m_steps && !Terminated(); ++i) m_counter.fetch_add(1);
        ReturnValue = m_steps;
    }

private:
    std::atomic<int>& m_counter;
    int m_steps;
};

class ThrowingThread : public TLxThread {
public:
    ThrowingThread() : TLxThread(true) {}

protected:
    void Execute() override { throw Exception(u"boom"); }
};

TEST(LxThread, RunsWaitsAndSynchronisesOnTerminate)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> counter{0};
    std::vector<std::unique_ptr<CountingThread>> threads;
    int terminated = 0;
    for (int i = 0; i < 8; ++i) {
        threads.push_back(std::make_unique<CountingThread>(counter, 1000));
        // OnTerminate runs on the main thread, so the plain counter is safe.
        threads.back()->OnTerminate = [&](TObject*) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            ++terminated;
        };
    }
    for (auto& t : threads) EXPECT_TRUE(t->Suspended());
    for (auto& t : threads) t->Start();
    // No message loop runs in this test, so WaitFor itself has to serve the OnTerminate calls. By
    // the last return all 8 have run.
    for (auto& t : threads) EXPECT_EQ(t->WaitFor(), 1000u);
    EXPECT_EQ(counter.load(), 8000);
    EXPECT_EQ(terminated, 8);
    for (auto& t : threads) EXPECT_TRUE(t->Finished());
}

// An exception that leaves Execute must end up in FatalException instead of ending the process,
// and WaitFor still returns.
TEST(LxThread, KeepsTheFatalExceptionAndSkipsATerminatedStart)
{
    ThrowingThread thrower;
    thrower.Start();
    thrower.WaitFor();
    EXPECT_TRUE(thrower.FatalException);

    std::atomic<int> counter{0};
    {
        CountingThread never(counter, 10);
        never.Terminate();
        never.Start();
        never.WaitFor();
    }
    {
        // Destroying a thread that was never started must neither hang nor run Execute. The
        // counter stays 0 for both blocks.
        CountingThread destroyedSuspended(counter, 10);
    }
    EXPECT_EQ(counter.load(), 0);
}

// The destructor sets a flag that lives outside the object, so the test can see the deletion
// without touching freed memory.
class SelfFreeingThread : public CountingThread {
public:
    SelfFreeingThread(std::atomic<int>& counter, std::atomic<bool>& gone) : CountingThread(counter, 5), m_gone(gone) {}
    ~SelfFreeingThread() override { m_gone = true; }

private:
    std::atomic<bool>& m_gone;
};

TEST(LxThread, FreesItselfOnTerminate)
{
    std::atomic<int> counter{0};
    std::atomic<bool> gone{false};
    bool terminated = false;
    // A bare pointer, since the thread deletes itself. After Start the test must not use it again,
    // only the flags and the counter.
    auto* t = new SelfFreeingThread(counter, gone);
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](TObject*) { terminated = true; };
    t->Start();
    // The application's ordinary message loop serves OnTerminate and the freeing.
    while (!gone) vcl::Application()->HandleMessage();
    EXPECT_TRUE(terminated);
    EXPECT_EQ(counter.load(), 5);
}

// Counts its own constructions and destructions. The counts are atomic because Create and Release
// are called from several threads at once.
class Shared : public TSingleton {
public:
    static std::atomic<int> made;
    static std::atomic<int> freed;
    Shared() { ++made; }
    ~Shared() override { ++freed; }
};
std::atomic<int> Shared::made{0};
std::atomic<int> Shared::freed{0};

TEST(Singleton, OneInstanceFreedOnTheLastRelease)
{
    // The counts are static and would carry over if the test ran again in the same process.
    Shared::made = 0;
    Shared::freed = 0;
    Shared* a = TSingleton::Create<Shared>();
    Shared* b = TSingleton::Create<Shared>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->ShareCount(), 2);
    TSingleton::Release<Shared>();
    EXPECT_EQ(Shared::freed.load(), 0);
    TSingleton::Release<Shared>();
    EXPECT_EQ(Shared::freed.load(), 1);

    // Concurrent users see one live instance at a time.
    Shared* holder = TSingleton::Create<Shared>();
    std::vector<std::thread> users;
    for (int i = 0; i < 8; ++i)
        users.emplace_back([holder] {
            for (int j = 0; j < 500; ++j) {
                EXPECT_EQ(TSingleton::Create<Shared>(), holder);
                TSingleton::Release<Shared>();
            }
        });
    for (auto& u : users) u.join();
    EXPECT_EQ(holder->ShareCount(), 1);
    TSingleton::Release<Shared>();
    // One instance for each half of the test: the 8 * 500 = 4000 Create calls in the threads added
    // none.
    EXPECT_EQ(Shared::made.load(), 2);
    EXPECT_EQ(Shared::freed.load(), 2);
}

struct Tracked : TObject {
    explicit Tracked(int& deaths) : m_deaths(deaths) {}
    ~Tracked() override { ++m_deaths; }
    int& m_deaths;
};

TEST(Lists, ObjectEventAndIdentLists)
{
    int deaths = 0;
    {
        // An owning list deletes what Remove takes out, while Extract gives the object back to the
        // caller alive. That is why kept is deleted by hand below and the deaths end at 2, not 3.
        TLxObjectList owning(true);
        std::vector<TListNotification> seen;
        owning.OnNotify = [&](TObject*, TListNotification n) { seen.push_back(n); };
        auto* kept = new Tracked(deaths);
        auto* dropped = new Tracked(deaths);
        owning.Add(kept);
        owning.Add(dropped);
        EXPECT_EQ(owning.Extract(kept), kept);
        EXPECT_EQ(deaths, 0);
        // Remove returns the index the item had: 0, because extracting kept moved dropped down
        // from 1.
        EXPECT_EQ(owning.Remove(dropped), 0);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(seen, (std::vector<TListNotification>{lnAdded, lnAdded, lnExtracted, lnDeleted}));
        delete kept;
    }
    EXPECT_EQ(deaths, 2);

    TLxEventList events;
    int x, y;
    EXPECT_EQ(events.Add({&x, &y}), 0);
    // An equal pair is not added twice. The index of the first one comes back and the count stays
    // 1.
    EXPECT_EQ(events.Add({&x, &y}), 0);
    EXPECT_EQ(events.Count(), 1);
    EXPECT_EQ(events.Capacity(), 4);
    EXPECT_THROW(events.Delete(1), EListError);
    try {
        // The capacity may not fall below the count, which is 1 here.
        events.SetCapacity(0);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(Text(e), "List capacity out of bounds (0)");
    }

    TIdentList idents;
    idents.Sorted = true;
    int changes = 0;
    idents.OnChange = [&](TObject*) { ++changes; };
    for (int id : {30, 10, 20}) idents.Add(id, nullptr);
    EXPECT_EQ(idents.Idents(0), 10);
    EXPECT_EQ(idents.Idents(2), 30);
    // Without a choice of Duplicates a known ident is ignored: its index in 10, 20, 30 is returned
    // and OnChange stays silent, so the changes stay at 3.
    EXPECT_EQ(idents.Add(20, nullptr), 1);
    EXPECT_EQ(changes, 3);
    idents.Duplicates = dupError;
    EXPECT_THROW(idents.Add(20, nullptr), EListError);
    idents.Duplicates = dupAccept;
    idents.Add(20, nullptr);
    EXPECT_EQ(idents.Count(), 4);
    EXPECT_EQ(idents.IndexOf(99), -1);
    EXPECT_THROW(idents.Objects(4), EListError);
}

TEST(Streams, StringStreamTempMemoryAndFileErrors)
{
    TAnsiStringStream s("abcdef");
    s.Seek(2, soBeginning);
    // Writing cuts off what follows: "abcdef" with X at position 2 becomes "abX", not "abXdef".
    s.Write("X", 1);
    EXPECT_EQ(s.DataString, "abX");
    // From the end the offset counts backwards: 3 - 1 = 2. A position past the end is held at the
    // length, 3.
    EXPECT_EQ(s.Seek(1, soEnd), 2);
    EXPECT_EQ(s.Seek(100, soBeginning), 3);

    const char bytes[] = "xyz";
    TTempMemoryStream view(bytes, 3);
    char out[4] = {};
    EXPECT_EQ(view.Read(out, 10), 3);
    try {
        view.Write("a", 1);
        FAIL();
    } catch (const EStreamError& e) {
        EXPECT_EQ(Text(e), "not support write.");
    }
    try {
        TWideFileStream missing(u"/nonexistent/x.bin", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        // Only the start is compared, since the system's own reason follows and its wording can
        // differ.
        EXPECT_EQ(Text(e).rfind("Cannot open file \"/nonexistent/x.bin\". ", 0), 0u);
    }
    EXPECT_THROW(TWideFileStream(u"/nonexistent/x.bin", fmCreate), EFCreateError);
}

TEST(WndLessTimer, ArmsOnlyWithAHandlerAndFiresWhileDispatching)
{
    TWndLessTimer idle;
    EXPECT_EQ(idle.TimerId(), 0u);
    // An interval alone must not arm the timer; without a handler the id stays 0.
    idle.SetInterval(5);
    EXPECT_EQ(idle.TimerId(), 0u);

    TLxTimer timer;
    int fired = 0;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++fired;
    });
    EXPECT_NE(timer.TimerId(), 0u);
    MSG msg;
    // Timers fire only while messages are dispatched. The 5000 rounds with a 1 ms sleep bound the
    // wait to some seconds if the timer never comes.
    for (int i = 0; i < 5000 && fired == 0; ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (!fired) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(fired, 0);
    timer.SetEnabled(false);
    EXPECT_EQ(timer.TimerId(), 0u);
}

} // namespace
