#include <gtest/gtest.h>

#include "base/File.h"
#include "base/Path.h"
#include "base/Process.h"

TEST(Path, SeparatorsAndParts)
{
    EXPECT_EQ(base::NormalizeSeparators("Skin\\Default/a.xml"), "Skin/Default/a.xml");
    EXPECT_EQ(base::JoinPath("/opt/app/", "\\Log\\Log.txt"), "/opt/app/Log/Log.txt");
    EXPECT_EQ(base::FileNameOf("a\\b/c.dll"), "c.dll");
    EXPECT_EQ(base::FolderOf("a\\b/c.dll"), "a/b");
    EXPECT_EQ(base::FolderOf("c.dll"), "");
    EXPECT_EQ(base::ExtensionOf("x/y.tar.gz"), ".gz");
    EXPECT_EQ(base::ExtensionOf("x.d/y"), "");
    EXPECT_EQ(base::ChangeExtension("a/b.mpg", ".png"), "a/b.png");
}

TEST(Path, ModuleNamesMapToSharedObjects)
{
    EXPECT_EQ(base::MapModuleFileName("Layerloom.dll"), "Layerloom.so");
    EXPECT_EQ(base::MapModuleFileName("TransitionPlugs\\Mistveil.DLL"), "TransitionPlugs/Mistveil.so");
    EXPECT_EQ(base::MapModuleFileName("plain.so"), "plain.so");
}

TEST(Path, ContainmentResolvesDotDot)
{
    EXPECT_TRUE(base::IsInsideFolder("/opt/app/Log/x.txt", "/opt/app"));
    EXPECT_TRUE(base::IsInsideFolder("/opt/app", "/opt/app/"));
    EXPECT_FALSE(base::IsInsideFolder("/opt/app/../etc/passwd", "/opt/app"));
    EXPECT_FALSE(base::IsInsideFolder("/opt/application", "/opt/app"));
    EXPECT_EQ(base::ProgramFilePath("../outside.so"), "");
    EXPECT_EQ(base::ProgramFilePath("Wellspring.so"), base::ProgramFolder() + "/Wellspring.so");
}

TEST(File, AtomicWriteAndRead)
{
    std::string folder = base::MakeTempFolder("dwbase");
    ASSERT_FALSE(folder.empty());
    std::string path = folder + "/sub/file.bin";
    EXPECT_FALSE(base::WriteFileText(path, "x"));        // missing folder: refused, nothing left
    ASSERT_TRUE(base::CreateDirectories(folder + "/sub"));
    ASSERT_TRUE(base::WriteFileText(path, std::string("a\0b", 3)));
    std::string back;
    ASSERT_TRUE(base::ReadFileText(path, back));
    EXPECT_EQ(back, std::string("a\0b", 3));
    EXPECT_EQ(base::FileSize(path), 3);
    EXPECT_TRUE(base::RemoveTree(folder));
    EXPECT_FALSE(base::DirectoryExists(folder));
}

TEST(Process, RunsWithArgumentVectorNotShell)
{
    base::ProcessResult r = base::RunProcess({"echo", "a;b", "$(id)"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "a;b $(id)\n");

    r = base::RunProcess({"cat"}, {.standardInput = "piped"});
    EXPECT_EQ(r.output, "piped");

    EXPECT_FALSE(base::RunProcess({"no-such-program-here"}).started);
    EXPECT_EQ(base::RunProcess({"sh", "-c", "exit 3"}).exitCode, 3);
}

TEST(Process, InputAndOutputFiles)
{
    std::string folder = base::MakeTempFolder("dwproc");
    ASSERT_TRUE(base::WriteFileText(folder + "/in.txt", "from a file"));
    base::ProcessResult r = base::RunProcess({"sh", "-c", "cat; echo oops >&2"},
                                             {.inputFile = folder + "/in.txt", .outputFile = folder + "/out.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "oops\n");   // only standard error is kept
    std::string out;
    ASSERT_TRUE(base::ReadFileText(folder + "/out.txt", out));
    EXPECT_EQ(out, "from a file");
    EXPECT_FALSE(base::RunProcess({"cat"}, {.inputFile = folder + "/missing"}).started);
    base::RemoveTree(folder);
}

TEST(Process, StopFlagEndsALongRun)
{
    std::atomic<bool> stop{true};
    base::ProcessResult r = base::RunProcess({"sleep", "30"}, {.stop = &stop});
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.exitCode, 0);
}
