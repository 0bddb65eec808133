/*
 * Exercises the log through its exported functions and checks the files it leaves on disk. Each
 * test redirects the program folder to a temporary one before KvLogInit, because the log folder is
 * worked out at that call. It closes the log before checking the file, and finally puts the usual
 * test program folder back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "testing/TestSupport.h"

namespace {

// Counts occurrences of the needle, moving on one character after each hit; with a line break as
// needle this is the number of lines.
int CountLines(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

TEST(Scrivel, AppendsFormattedLinesFromManyThreads)
{
    testsupport::TempFolder folder;
    base::SetProgramFolder(folder.Path());
    ASSERT_EQ(KvLogInit(u"Log.txt", -1, -1, 0), 0);
    KvLog(u"[Wellspring] plain");
    KvLogF(u"[Reelforge]:PlayMediaSrc(%I64d)(%s)", LONGLONG(123), u"{ID}");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) KvLogF(u"thread %d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    KvLogClose();

    std::string text;
    ASSERT_TRUE(base::ReadFileText(folder.File("Log/Log.txt"), text));
    EXPECT_NE(text.find("[Wellspring] plain\n"), std::string::npos);
    EXPECT_NE(text.find("[Reelforge]:PlayMediaSrc(123)({ID})\n"), std::string::npos);
    EXPECT_EQ(CountLines(text, " line "), 200);
    // Two lines from the main thread plus 4 threads times 50 lines.
    EXPECT_EQ(CountLines(text, "\n"), 202);

    // Appending keeps what is there; -1 as the second option starts afresh.
    ASSERT_EQ(KvLogInit(u"Log.txt", -1, 0, 0), 0);
    KvLog(u"again");
    KvLogClose();
    ASSERT_TRUE(base::ReadFileText(folder.File("Log/Log.txt"), text));
    // The 202 earlier lines survive and one is added.
    EXPECT_EQ(CountLines(text, "\n"), 203);
    ASSERT_EQ(KvLogInit(u"Log.txt", -1, -1, 0), 0);
    KvLogClose();
    // Opening with -1 empties the file, and nothing was logged before the close.
    EXPECT_EQ(base::FileSize(folder.File("Log/Log.txt")), 0);
    base::SetProgramFolder(testsupport::ProgramFolder());
}

TEST(Scrivel, FileNameNeverLeavesTheLogFolder)
{
    testsupport::TempFolder folder;
    base::SetProgramFolder(folder.Path());
    // Only the last path component is kept, so this opens escape.txt inside the Log folder.
    ASSERT_EQ(KvLogInit(u"../../escape.txt", -1, -1, 0), 0);
    KvLog(u"x");
    KvLogClose();
    EXPECT_TRUE(base::FileExists(folder.File("Log/escape.txt")));
    EXPECT_FALSE(base::FileExists(folder.File("escape.txt")));
    base::SetProgramFolder(testsupport::ProgramFolder());
}

} // namespace
