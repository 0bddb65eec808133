/*
 * GoogleTest cases that pin down what the base helpers for paths, files and child processes
 * promise their callers. The path cases compare strings, some of them built from the current
 * folder or the program folder. The file cases and one process case work on the real disk, in a
 * temporary folder that they make first and remove last, so a failed ASSERT in between leaves it
 * behind. The process cases start real programs such as echo, cat, sh and sleep and read back the
 * exit code, the output and the started and stopped flags.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "base/File.h"
#include "base/Path.h"
#include "base/Process.h"

TEST(Path, SeparatorsAndParts)
{
    EXPECT_EQ(base::NormalizeSeparators("Skin\\Default/a.xml"), "Skin/Default/a.xml");
    // A separator at the start of the second part does not make it absolute, and the two that meet
    // at the joint become one.
    EXPECT_EQ(base::JoinPath("/opt/app/", "\\Log\\Log.txt"), "/opt/app/Log/Log.txt");
    EXPECT_EQ(base::FileNameOf("a\\b/c.dll"), "c.dll");
    EXPECT_EQ(base::FolderOf("a\\b/c.dll"), "a/b");
    EXPECT_EQ(base::FolderOf("c.dll"), "");
    EXPECT_EQ(base::ExtensionOf("x/y.tar.gz"), ".gz");
    // The dot belongs to the folder "x.d", so only the last component may supply an extension.
    EXPECT_EQ(base::ExtensionOf("x.d/y"), "");
    EXPECT_EQ(base::ChangeExtension("a/b.mpg", ".png"), "a/b.png");
}

TEST(Path, ModuleNamesMapToSharedObjects)
{
    EXPECT_EQ(base::MapModuleFileName("Layerloom.dll"), "Layerloom.so");
    // The extension is matched without regard to case, while the folder part stays and gets
    // forward slashes.
    EXPECT_EQ(base::MapModuleFileName("TransitionPlugs\\Mistveil.DLL"), "TransitionPlugs/Mistveil.so");
    EXPECT_EQ(base::MapModuleFileName("plain.so"), "plain.so");
}

TEST(Path, ContainmentResolvesDotDot)
{
    EXPECT_TRUE(base::IsInsideFolder("/opt/app/Log/x.txt", "/opt/app"));
    EXPECT_TRUE(base::IsInsideFolder("/opt/app", "/opt/app/"));
    // Resolved first, the path is "/opt/etc/passwd"; a plain prefix test would have accepted it.
    EXPECT_FALSE(base::IsInsideFolder("/opt/app/../etc/passwd", "/opt/app"));
    // The match has to end at a separator, or "/opt/app" would claim its sibling
    // "/opt/application".
    EXPECT_FALSE(base::IsInsideFolder("/opt/application", "/opt/app"));
    EXPECT_EQ(base::PathBelowFolder("/opt/app/Log/x.txt", "/opt/app/"), "Log/x.txt");
    EXPECT_EQ(base::PathBelowFolder("/tmp/../opt/./app/Log/../x.txt", "/opt/app"), "x.txt");
    // An empty string means the folder itself and nullopt means outside, so callers must not treat
    // the two alike.
    EXPECT_EQ(base::PathBelowFolder("/opt/app", "/opt/app"), "");
    EXPECT_EQ(base::PathBelowFolder("/opt/application/x", "/opt/app"), std::nullopt);
    EXPECT_EQ(base::ProgramFilePath("../outside.so"), "");
    EXPECT_EQ(base::ProgramFilePath("Wellspring.so"), base::ProgramFolder() + "/Wellspring.so");
}

TEST(Path, AbsolutePathsAgainstTheCurrentFolder)
{
    char here[4096];
    ASSERT_TRUE(::getcwd(here, sizeof here));
    const std::string cwd = here;
    // Empty input stays empty instead of turning into the current folder. In the second row "." is
    // dropped and ".." takes "b" away, which leaves "/a/c".
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"/a/./b/../c", "/a/c"},
        {"\\a\\b", "/a/b"},
        {"media/pic.png", cwd + "/media/pic.png"},
        {"./media/../pic.png", cwd + "/pic.png"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(base::AbsolutePath(path), expected) << path;
}

TEST(File, AtomicWriteAndRead)
{
    std::string folder = base::MakeTempFolder("dwbase");
    ASSERT_FALSE(folder.empty());
    std::string path = folder + "/sub/file.bin";
    EXPECT_FALSE(base::WriteFileText(path, "x")); // missing folder: refused, nothing left
    ASSERT_TRUE(base::CreateDirectories(folder + "/sub"));
    // The length is given because a plain C string would end at the zero byte and the test would
    // write one byte instead of three.
    ASSERT_TRUE(base::WriteFileText(path, std::string("a\0b", 3)));
    std::string back;
    ASSERT_TRUE(base::ReadFileText(path, back));
    EXPECT_EQ(back, std::string("a\0b", 3));
    EXPECT_EQ(base::FileSize(path), 3);
    EXPECT_TRUE(base::RemoveTree(folder));
    EXPECT_FALSE(base::DirectoryExists(folder));
}

TEST(File, OnlyRegularFilesAreRead)
{
    const std::string folder = base::MakeTempFolder("dwread");
    ASSERT_FALSE(folder.empty());
    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(base::ReadFileBytes(folder, bytes));
    // Reading this device reports end of file at once, so without a check of the file type it
    // would pass for an empty file.
    EXPECT_FALSE(base::ReadFileBytes("/dev/null", bytes));
    std::string text;
    EXPECT_FALSE(base::ReadFileText(folder, text));
    const auto anyChunk = [](const std::uint8_t*, size_t) { return true; };
    EXPECT_FALSE(base::ReadFileChunks(folder, anyChunk));
    EXPECT_FALSE(base::ReadFileChunks("/dev/null", anyChunk));

    // A pipe without a writer must be refused, not waited on, by every reader.
    const std::vector<std::function<bool()>> readers{
        [&pipe] {
            std::vector<std::uint8_t> read;
            return base::ReadFileBytes(pipe, read);
        },
        [&pipe, &anyChunk] { return base::ReadFileChunks(pipe, anyChunk); },
    };
    for (const auto& reader : readers) {
        // The reader gets its own thread, so an open that blocks shows up as a timeout here
        // instead of hanging the test.
        auto pending = std::async(std::launch::async, reader);
        if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // The future's destructor waits for its task, so a stuck reader has to be released
            // first. Opening the write end lets its open return and closing it gives end of file;
            // O_NONBLOCK keeps this open from blocking when no reader is there.
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "reading a named pipe waited for a writer";
        } else {
            EXPECT_FALSE(pending.get());
        }
    }
    EXPECT_TRUE(base::RemoveTree(folder));
}

TEST(File, ChunksGiveTheWholeFileOrStopWhenTheSinkSaysSo)
{
    const std::string folder = base::MakeTempFolder("dwchunks");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/big.bin";
    // 204807 bytes is an odd count, so chunks of any even size end in a shorter last one.
    std::vector<std::uint8_t> bytes(200 * 1024 + 7);
    // The pattern starts 7, 38, 69 and wraps at 256, so index 9 holds 286 - 256 = 30.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    ASSERT_TRUE(base::WriteFileBytes(path, bytes.data(), bytes.size()));

    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(base::ReadFileChunks(path, [&](const std::uint8_t* data, size_t size) {
        whole.insert(whole.end(), data, data + size);
        return true;
    }));
    EXPECT_EQ(whole, bytes);

    int calls = 0;
    // The first call compares 1 < 2 and goes on, the second 2 < 2 and stops. A stop asked for by
    // the sink still counts as success, so true alone does not prove that the whole file was seen.
    EXPECT_TRUE(base::ReadFileChunks(path, [&](const std::uint8_t*, size_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(base::RemoveTree(folder));
}

TEST(Process, RunsWithArgumentVectorNotShell)
{
    // With a shell in between, the semicolon would split the command and "$(id)" would be replaced
    // by its output.
    base::ProcessResult r = base::RunProcess({"echo", "a;b", "$(id)"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "a;b $(id)\n");

    r = base::RunProcess({"cat"}, {.standardInput = "piped"});
    EXPECT_EQ(r.output, "piped");

    // A program that cannot be found is told by the started flag, not by an exit code.
    EXPECT_FALSE(base::RunProcess({"no-such-program-here"}).started);
    EXPECT_EQ(base::RunProcess({"sh", "-c", "exit 3"}).exitCode, 3);
}

TEST(Process, InputAndOutputFiles)
{
    std::string folder = base::MakeTempFolder("dwproc");
    ASSERT_TRUE(base::WriteFileText(folder + "/in.txt", "from a file"));
    // cat copies in.txt to standard output, which goes to out.txt, while the echo goes to standard
    // error.
    base::ProcessResult r = base::RunProcess({"sh", "-c", "cat; echo oops >&2"},
                                             {.inputFile = folder + "/in.txt", .outputFile = folder + "/out.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "oops\n"); // only standard error is kept
    std::string out;
    ASSERT_TRUE(base::ReadFileText(folder + "/out.txt", out));
    EXPECT_EQ(out, "from a file");
    EXPECT_FALSE(base::RunProcess({"cat"}, {.inputFile = folder + "/missing"}).started);
    base::RemoveTree(folder);
}

TEST(Process, StopFlagEndsALongRun)
{
    // The flag is set before the run begins. Were it ignored, sleep would end by itself with code
    // 0 and both checks below would fail.
    std::atomic<bool> stop{true};
    base::ProcessResult r = base::RunProcess({"sleep", "30"}, {.stop = &stop});
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.exitCode, 0);
}
