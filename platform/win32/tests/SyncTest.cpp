/*
 * Exercises the kernel-style objects of the Win32 layer: named and owned mutexes, events, threads
 * and global atoms. The waits use a zero or short timeout where they must fail and INFINITE where
 * another thread is due to signal. The thread routines report back through an event, an exit code
 * or a global flag, which the tests read after the wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win32/Windows.h"

namespace {

TEST(SyncTest, NamedMutexMarksTheSingleInstance)
{
    HANDLE first = CreateMutexW(nullptr, FALSE, u"Dw Test Instance");
    ASSERT_TRUE(first);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE second = CreateMutexW(nullptr, FALSE, u"Dw Test Instance");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(second);
    CloseHandle(first);
    // The name lives only as long as a handle to it is open; with both closed, this call creates a
    // new mutex.
    HANDLE again = CreateMutexW(nullptr, FALSE, u"Dw Test Instance");
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
}

DWORD Worker(LPVOID param)
{
    SetEvent(static_cast<HANDLE>(param));
    return 17;
}

// Clean-up that runs after a thread's routine has returned, as a library's
// thread-exit handler does; slow, so that a signal given too early shows.
std::atomic<bool> g_cleanedUp{false};
struct SlowThreadCleanUp {
    ~SlowThreadCleanUp()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_cleanedUp = true;
    }
};
thread_local SlowThreadCleanUp* t_cleanUpUser = nullptr;

DWORD WorkerWithThreadCleanUp(LPVOID)
{
    // Constructed when the routine passes here and destroyed as the thread exits, after the 3 has
    // been returned.
    thread_local SlowThreadCleanUp cleanUp;
    t_cleanUpUser = &cleanUp;
    return 3;
}

TEST(SyncTest, AThreadIsSignalledOnlyAfterItsThreadCleanUp)
{
    HANDLE thread = CreateThread(nullptr, 0, WorkerWithThreadCleanUp, nullptr, 0, nullptr);
    ASSERT_TRUE(thread);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The flag is set only after a 100 ms sleep in the destructor, so a handle signalled when the
    // routine returns would still find it false.
    EXPECT_TRUE(g_cleanedUp);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(SyncTest, EventsThreadsAndWaits)
{
    HANDLE autoReset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    HANDLE thread = CreateThread(nullptr, 0, Worker, autoReset, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoReset, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT); // auto reset
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 17u);
    CloseHandle(thread);

    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE both[] = {autoReset, manual};
    // The result carries the index of the signalled handle: autoReset was used up by the earlier
    // wait, so manual at index 1 answers.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    CloseHandle(autoReset);
    CloseHandle(manual);

    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    DWORD other = 0;
    // A mutex lets its owner wait again without blocking, so the refusal can only be seen from
    // another thread.
    std::thread t([&] { other = WaitForSingleObject(mutex, 0); });
    t.join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // Ownership was taken once, at creation, so the second release has nothing to give back.
    EXPECT_FALSE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(SyncTest, AtomsAreCountedAndCaseInsensitive)
{
    ATOM a = GlobalAddAtomW(u"C:\\Projects\\Disc.dwp");
    ASSERT_GE(a, 0xC000);
    // The same atom comes back and its count rises to 2, so the first delete below leaves it
    // findable and the second removes it.
    EXPECT_EQ(GlobalAddAtomW(u"c:\\projects\\disc.DWP"), a);
    WCHAR name[64];
    GlobalGetAtomNameW(a, name, 64);
    EXPECT_EQ(std::u16string(name), u"C:\\Projects\\Disc.dwp");
    GlobalDeleteAtom(a);
    EXPECT_EQ(GlobalFindAtomW(u"C:\\Projects\\Disc.dwp"), a);
    GlobalDeleteAtom(a);
    EXPECT_EQ(GlobalFindAtomW(u"C:\\Projects\\Disc.dwp"), 0);
}

} // namespace
