#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/File.h"
#include "testing/TestSupport.h"

namespace {

using testsupport::TempFolder;

// A fixture of this run only: the Matroska muxer gives every file it writes
// a random segment id, so two makings of it differ and each copy shows which
// making it came from.
std::vector<std::string> FixtureArgs(const std::string& runToken, const std::string& output)
{
    return {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-metadata", "comment=" + runToken, output};
}

std::string ReadAll(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(base::ReadFileText(path, text)) << path;
    return text;
}

// Child processes and threads of this one ask for the same fixture at the
// same moment: every copy is the one fixture made once.
TEST(FixtureCacheTest, CallersAtTheSameTimeGetOneMaking)
{
    const TempFolder folder;
    const std::string token = std::filesystem::path(folder.Path()).filename().string();
    constexpr int kProcesses = 3;
    constexpr int kThreads = 3;

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char byte;
            (void)::read(gate[0], &byte, 1); // returns when the parent opens the gate
            const bool made = testsupport::Ffmpeg(
                FixtureArgs(token, folder.File("process" + std::to_string(i) + ".mkv")));
            ::_exit(made ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);

    std::promise<void> start;
    const std::shared_future<void> started = start.get_future().share();
    std::vector<std::future<bool>> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(std::async(std::launch::async, [&, i] {
            started.wait();
            return testsupport::Ffmpeg(FixtureArgs(token, folder.File("thread" + std::to_string(i) + ".mkv")));
        }));
    }
    ::close(gate[1]);
    start.set_value();

    for (auto& thread : threads) EXPECT_TRUE(thread.get());
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::string first = ReadAll(folder.File("process0.mkv"));
    ASSERT_FALSE(first.empty());
    for (int i = 1; i < kProcesses; ++i)
        EXPECT_TRUE(ReadAll(folder.File("process" + std::to_string(i) + ".mkv")) == first) << "process " << i;
    for (int i = 0; i < kThreads; ++i)
        EXPECT_TRUE(ReadAll(folder.File("thread" + std::to_string(i) + ".mkv")) == first) << "thread " << i;
}

} // namespace
