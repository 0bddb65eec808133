/*
 * Tests the path, file, command line and delayed-operation helpers on a system with forward
 * slashes, where paths may still carry backslashes and drive letters. Path and command line rules
 * are checked on plain strings, the others on files in temporary folders. The delayed operations
 * pass through a list on disk: scheduling records an entry with the current boot id, and a later
 * run carries it out only under another id. A fixture replaces the boot id and the state folder,
 * so a restart can be played without one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "LxControls/WideFileUtils.h"
#include "base/File.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

using namespace lx;

namespace {

std::u16string U(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// One path with the four parts expected from it. The path itself is printed when a comparison
// fails.
struct PathCase {
    const char* path;
    const char* filePath;
    const char* fileDir;
    const char* fileName;
    const char* fileExt;
};

TEST(WideFileUtils, PathPartsWithBothSeparators)
{
    // Both separators count equally, also mixed in one path. The file path keeps its last
    // separator and the folder drops it, except for a root such as "C:\" or "/" and after a
    // doubled one ("dir//"). Only the last dot of the last part starts an extension: x.tar.gz
    // gives .gz, and a.b\c gives none.
    const PathCase cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "C:\\a", "b.txt", ".txt"},
        {"C:/a/b.txt", "C:/a/", "C:/a", "b.txt", ".txt"},
        {"/usr/share\\x.tar.gz", "/usr/share\\", "/usr/share", "x.tar.gz", ".gz"},
        {"C:\\", "C:\\", "C:\\", "", ""},
        {"\\a", "\\", "\\", "a", ""},
        {"/a", "/", "/", "a", ""},
        {"a/b.txt", "a/", "a", "b.txt", ".txt"},
        {"C:\\a.b\\c", "C:\\a.b\\", "C:\\a.b", "c", ""},
        {"/x/a.b/c", "/x/a.b/", "/x/a.b", "c", ""},
        {"name", "", "", "name", ""},
        {"dir//file", "dir//", "dir//", "file", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(WideExtractFilePath(U(c.path)), U(c.filePath)) << c.path;
        EXPECT_EQ(WideExtractFileDir(U(c.path)), U(c.fileDir)) << c.path;
        EXPECT_EQ(WideExtractFileName(U(c.path)), U(c.fileName)) << c.path;
        EXPECT_EQ(WideExtractFileExt(U(c.path)), U(c.fileExt)) << c.path;
    }
    // The dot belongs to the folder, so the new extension is appended to c instead of replacing
    // ".b\c".
    EXPECT_EQ(WideChangeFileExt(u"C:\\a.b\\c", u".ini"), u"C:\\a.b\\c.ini");
    EXPECT_EQ(WideChangeFileExt(u"/a.b/c", u".ini"), u"/a.b/c.ini");
    EXPECT_EQ(WideChangeFileExt(u"x.txt", u""), u"x");
    // An empty path becomes "/", and an added separator is a forward slash. One already there is
    // kept as it is, even a backslash.
    EXPECT_EQ(WideIncludeTrailingBackslash(u""), u"/");
    EXPECT_EQ(WideIncludeTrailingBackslash(u"a\\"), u"a\\");
    EXPECT_EQ(WideIncludeTrailingBackslash(u"a"), u"a/");
    // Just one separator is taken off, not the whole run.
    EXPECT_EQ(WideExcludeTrailingBackslash(u"a//"), u"a/");
    // Positions count from 1: in a/b\c the backslash is the fourth character. Below, 4 lies past
    // the end of "a/b" and gives false, not an error.
    EXPECT_EQ(WideLastDelimiter(u"\\", u"a/b\\c"), 4);
    EXPECT_TRUE(WideIsPathDelimiter(u"a/b", 2));
    EXPECT_FALSE(WideIsPathDelimiter(u"a/b", 4));
}

TEST(WideFileUtils, FoldersFilesAndLocks)
{
    testsupport::TempFolder folder;
    std::u16string base = U(folder.Path());
    EXPECT_THROW(WideForceDirectories(u""), EInOutError);
    // A bare drive name has nothing to create and counts as done.
    EXPECT_TRUE(WideForceDirectories(u"C:"));
    EXPECT_TRUE(WideForceDirectories(base + u"\\one/two\\three\\"));
    EXPECT_TRUE(WideDirectoryExists(base + u"/one/two/three"));
    // A regular file stands where a folder is needed. That is reported as false, whereas the empty
    // path above throws.
    base::WriteFileText(folder.File("blocker"), "x");
    EXPECT_FALSE(WideForceDirectories(base + u"/blocker/sub"));

    std::u16string file = base + u"\\one\\f.txt";
    // A file that does not exist yet and a blank name are both not in use.
    EXPECT_FALSE(IsFileInUse(file));
    EXPECT_FALSE(IsFileInUse(u"  "));
    THandle h = WideFileCreate(file);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WideFileExists(file));
    EXPECT_FALSE(WideDirectoryExists(file));
    EXPECT_TRUE(IsFileInUse(file));
    // The handle from WideFileCreate is open for writing, so an open that denies writing to others
    // must fail while it lives. One that denies nothing gets in.
    EXPECT_EQ(WideFileOpen(file, fmOpenRead | fmShareDenyWrite), INVALID_HANDLE_VALUE);
    THandle shared = WideFileOpen(file, fmOpenRead | fmShareDenyNone);
    EXPECT_NE(shared, INVALID_HANDLE_VALUE);
    WideFileClose(shared);
    // Both handles have to be closed before the file counts as free again.
    WideFileClose(h);
    EXPECT_FALSE(IsFileInUse(file));

    WideMoveFileEx(file, base + u"/moved.txt", 0);
    EXPECT_TRUE(WideFileExists(base + u"/moved.txt"));
    EXPECT_TRUE(WideDeleteFile(base + u"/moved.txt"));
    EXPECT_FALSE(WideFileExists(base + u"/moved.txt"));
}

TEST(WideFileUtils, FindFirstSkipsExcludedAttributes)
{
    testsupport::TempFolder folder;
    base::WriteFileText(folder.File("a.txt"), "aa");
    base::WriteFileText(folder.File("B.TXT"), "b");
    base::WriteFileText(folder.File("c.dat"), "c");
    base::CreateDirectories(folder.File("sub.txt"));
    TSearchRec rec;
    std::vector<std::string> names;
    // "*.txt" also finds B.TXT, since case is ignored. The folder sub.txt matches by name but is
    // left out because faDirectory is taken from the mask.
    for (int r = WideFindFirst(U(folder.Path()) + u"\\*.txt", faAnyFile & ~faDirectory, rec); r == 0;
         r = WideFindNext(rec))
        names.push_back(base::Utf16ToUtf8(rec.Name));
    WideFindClose(rec);
    // The order of a folder listing is not fixed, so the names are sorted. By byte value the
    // capital B comes before a.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt"}));
    EXPECT_NE(WideFindFirst(U(folder.Path()) + u"/*.none", faAnyFile, rec), 0);
    // A search without a match leaves no handle, so there is nothing to close.
    EXPECT_EQ(rec.FindHandle, nullptr);
}

TEST(WideFileUtils, FileTimesRoundTrip)
{
    testsupport::TempFolder folder;
    std::u16string file = U(folder.File("t.txt"));
    base::WriteFileText(folder.File("t.txt"), "x");
    TDateTime when = EncodeDateTime(2020, 2, 29, 13, 14, 15);
    EXPECT_TRUE(WideSetFileTimes(file, nullptr, &when, &when));
    TDateTime created, accessed, written;
    ASSERT_TRUE(WideGetFileTimes(file, created, accessed, written));
    // A date is counted in days, and a day has 86400000 ms, so this allows a difference of 2 ms
    // for rounding.
    EXPECT_NEAR(written, when, 1.0 / 86400000.0 * 2);
    EXPECT_FALSE(WideGetFileTimes(U(folder.Path()), created, accessed, written));
    EXPECT_EQ(FileTimeToLocalDateTime(LocalDateTimeToFileTime(when)), when);
    // A date of 1e12 days is beyond what a file time can hold and gives 0, not an overflowed
    // value.
    EXPECT_EQ(LocalDateTimeToFileTime(1e12).Value, 0u);
}

TEST(WideFileUtils, CommandLineParameters)
{
    // The first token is the program and is not counted, so two parameters remain. Quotes hold a
    // token with spaces together and are removed from it.
    WideSetCommandLine(u"\"/opt/prog dir/Discwright\" \"a quoted param\" -MakeLangRes:/tmp/x.xml");
    EXPECT_EQ(WideParamCount(), 2);
    EXPECT_EQ(WideParamStr(1), u"a quoted param");
    EXPECT_EQ(WideParamStr(2), u"-MakeLangRes:/tmp/x.xml");
    String value;
    // The value is all that follows the switch name, the colon included.
    EXPECT_TRUE(WideFindCmdLineSwitch(u"makelangres", u"-/", true, value));
    EXPECT_EQ(value, u":/tmp/x.xml");
    // With case respected the lower-case name no longer matches. Below, the name is right but "-"
    // is not among the allowed switch characters.
    EXPECT_FALSE(WideFindCmdLineSwitch(u"makelangres", u"-/", false, value));
    EXPECT_FALSE(WideFindCmdLineSwitch(u"MakeLangRes", u"/", false, value));
    // A pair of quotes before a token is skipped, not an empty parameter.
    WideSetCommandLine(u"prog \"\" after");
    EXPECT_EQ(WideParamCount(), 1);
    EXPECT_EQ(WideParamStr(1), u"after");

    // pos starts at 1 and moves past each token and its comma: "a" leaves it at 3, the empty token
    // at 4, and "b" at 5, one past the end. From there each call returns an empty text and leaves
    // pos alone, so a caller must test pos to tell the end from an empty token.
    int pos = 1;
    EXPECT_EQ(ExtractToken(u"a,,b", pos, u","), u"a");
    EXPECT_EQ(ExtractToken(u"a,,b", pos, u","), u"");
    EXPECT_EQ(ExtractToken(u"a,,b", pos, u","), u"b");
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(ExtractToken(u"a,,b", pos, u","), u"");
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(FormatString(u"%s-%d", u"x", 7), u"x-7");
}

TEST(WideFileUtils, ProgramPaths)
{
    String folder;
    // The folder goes out through the pointer without a trailing separator, the full path through
    // the result.
    String path = WideAppSubFilePath(u"Log", u"Log.txt", &folder);
    EXPECT_EQ(path, U(testsupport::ProgramFolder()) + u"/Log/Log.txt");
    EXPECT_EQ(folder, U(testsupport::ProgramFolder()) + u"/Log");
    EXPECT_EQ(WideAppFilePath(u"x.ini"), U(testsupport::ProgramFolder()) + u"/x.ini");
    EXPECT_EQ(WideExpandFileName(u"/a/./b/../c"), u"/a/c");
}

} // namespace

namespace {

// Operations delayed until the next restart, with the per-user state folder
// in a temporary one and the boot id given by the test.
class DelayedFileOperations : public ::testing::Test {
protected:
    // Must run before anything is scheduled, or entries would go into the user's real list. The
    // old value is kept as an optional, so that a variable that was not set can be told from an
    // empty one.
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_STATE_HOME")) m_savedState = old;
        ::setenv("XDG_STATE_HOME", m_state.File("state").c_str(), 1);
        // The reader looks at m_boot on each call, so a test changes the boot by setting the
        // member.
        SetBootIdReader([this] { return m_boot; });
    }
    // The reader holds a pointer to this fixture and has to be taken out before the fixture is
    // destroyed. The environment goes back to its old state, unset if it was unset.
    void TearDown() override
    {
        SetBootIdReader({});
        if (m_savedState)
            ::setenv("XDG_STATE_HOME", m_savedState->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }
    std::string MakeFile(const std::string& name)
    {
        const std::string path = m_files.File(name);
        EXPECT_TRUE(base::WriteFileText(path, "x"));
        return path;
    }
    // An empty target means deletion. With a target the same call records a move.
    static void ScheduleDeletion(const std::string& path) { WideMoveFileEx(U(path), u"", MOVEFILE_DELAY_UNTIL_REBOOT); }
    // lstat looks at the link itself, so a symlink counts as present whatever it points to.
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    // Plays a program start in the given boot: the id changes first, then the recorded operations
    // are run against it. The same id again stands for a second start without a restart.
    void Restart(const std::string& boot)
    {
        m_boot = boot;
        RunPendingFileOperations();
    }
    static std::string ListPath() { return base::Utf16ToUtf8(PendingFileOperationsPath()); }

    testsupport::TempFolder m_state, m_files;
    std::optional<std::string> m_savedState;
    std::string m_boot = "boot-1";
};

TEST_F(DelayedFileOperations, TheListLivesInTheProgramsStateFolder)
{
    EXPECT_EQ(ListPath(), m_state.File("state/Discwright/PendingFileOperations"));
    ::unsetenv("XDG_STATE_HOME");
    // Without XDG_STATE_HOME the list falls back to .local/state under the home folder. TearDown
    // puts the variable back.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
    EXPECT_EQ(ListPath(), home + "/.local/state/Discwright/PendingFileOperations");
}

TEST_F(DelayedFileOperations, AFileStaysInTheSameBootAndGoesAfterARestart)
{
    const std::string setup = MakeFile("setup.deb"), other = MakeFile("other.deb");
    ScheduleDeletion(setup);
    EXPECT_TRUE(Exists(setup)); // only recorded
    Restart("boot-1");
    EXPECT_TRUE(Exists(setup));
    EXPECT_TRUE(Exists(ListPath()));

    // Scheduled in this boot, so it waits for the restart after this one.
    m_boot = "boot-2";
    ScheduleDeletion(other);
    // Each entry keeps the boot it was made in: setup from boot-1 is now due, other from boot-2 is
    // not. The list has to survive with the entry that remains.
    Restart("boot-2");
    EXPECT_FALSE(Exists(setup));
    EXPECT_TRUE(Exists(other));
    Restart("boot-3");
    EXPECT_FALSE(Exists(other));
    // Once the last entry is done the list file itself is removed.
    EXPECT_FALSE(Exists(ListPath()));
}

TEST_F(DelayedFileOperations, ADelayedMoveHappensAfterARestart)
{
    const std::string from = MakeFile("from.txt"), to = m_files.File("to.txt");
    WideMoveFileEx(U(from), U(to), MOVEFILE_DELAY_UNTIL_REBOOT);
    // Scheduling touches neither file; the move waits for the run under another boot id.
    EXPECT_TRUE(Exists(from));
    Restart("boot-2");
    EXPECT_FALSE(Exists(from));
    EXPECT_TRUE(Exists(to));
}

TEST_F(DelayedFileOperations, OnlyRegularFilesAreDeletedAndSymlinksAreNotFollowed)
{
    const std::string target = MakeFile("target.txt"), link = m_files.File("link"), folder = m_files.File("folder");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ScheduleDeletion(link);
    ScheduleDeletion(folder);
    // The link, its target and the folder must all survive: neither a link nor a folder is a
    // regular file, and following the link would delete the target.
    Restart("boot-2");
    EXPECT_TRUE(Exists(target));
    EXPECT_TRUE(Exists(link));
    EXPECT_TRUE(Exists(folder));
    EXPECT_FALSE(Exists(ListPath())); // tried once, not again at every start
}

TEST_F(DelayedFileOperations, AnEntryWhoseFileIsGoneIsDropped)
{
    const std::string setup = MakeFile("setup.deb");
    ScheduleDeletion(setup);
    ASSERT_EQ(unlink(setup.c_str()), 0);
    Restart("boot-1"); // even in the same boot: there is nothing left to do
    EXPECT_FALSE(Exists(ListPath()));
}

TEST_F(DelayedFileOperations, ADamagedListIsIgnoredWithoutFailing)
{
    const std::string setup = MakeFile("setup.deb");
    ScheduleDeletion(setup);
    std::string list;
    ASSERT_TRUE(base::ReadFileText(ListPath(), list));
    // Three kinds of damage: no list at all, a list cut short by 3 bytes, and a whole list with
    // bytes after it. The last still holds a valid entry, yet nothing of it may be carried out.
    for (const std::string& damaged : {std::string("garbage"), list.substr(0, list.size() - 3), list + "extra"}) {
        ASSERT_TRUE(base::WriteFileText(ListPath(), damaged));
        EXPECT_NO_THROW(Restart("boot-2"));
        EXPECT_TRUE(Exists(setup)) << damaged;
    }
    // A new entry replaces the damaged list.
    ASSERT_TRUE(base::WriteFileText(ListPath(), "garbage"));
    // The loop left the boot at boot-2. The new entry has to come from an earlier boot, or the
    // restart below would find it not yet due.
    m_boot = "boot-1";
    ScheduleDeletion(setup);
    Restart("boot-2");
    EXPECT_FALSE(Exists(setup));
}

TEST_F(DelayedFileOperations, AnUnknownBootCarriesOutNothing)
{
    const std::string setup = MakeFile("setup.deb");
    ScheduleDeletion(setup);
    // An empty id means the boot is not known. It differs from boot-1 but must not pass for a
    // restart; the entry stays in the list and is carried out once a real id is read.
    Restart("");
    EXPECT_TRUE(Exists(setup));
    Restart("boot-2");
    EXPECT_FALSE(Exists(setup));
}

} // namespace
