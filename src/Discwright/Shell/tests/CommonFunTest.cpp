// The shell's common helpers: time texts, font sizes, work folders, the
// guarded recursive delete and free disk space on real folders.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <QFontDatabase>

#include "LxControls/SysConfigs.h"
#include "Shell/CommonFun.h"
#include "base/WString.h"
#include "vcl/Classes.h"
#include "win32/Surface.h"

namespace fs = std::filesystem;
using shell::String;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a literal.
        char pattern[] = "/tmp/shell-test-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Joining an empty name adds a separator, so W() without an argument ends in a slash.
    String W(const std::string& sub = "") const { return base::Utf8ToUtf16((path / sub).string()); }
};

TEST(TimeTexts, FormatAndParse)
{
    // 3661 is 3600 + 60 + 1: one hour, one minute and one second.
    EXPECT_EQ(shell::SecondsToTimeText(3661), u"01:01:01");
    EXPECT_EQ(shell::SecondsToTimeText(0), u"00:00:00");
    // The flag picks the unit of the result: true gives seconds, 3600 + 120 + 3 = 3723, and false
    // gives milliseconds, 3723456 with the fraction of .456.
    EXPECT_EQ(shell::ParseTimeText(u"1:02:03", true), 3723);
    EXPECT_EQ(shell::ParseTimeText(u"01:02:03.456", false), 3723456);
    EXPECT_EQ(shell::ParseTimeText(u"01:02:03", false), 3723000);
    EXPECT_EQ(shell::ParseTimeText(u" 1: 2: 3", true), 3723);
    // Text that is no time throws here, while HmsToSeconds below counts such parts as 0.
    EXPECT_THROW(shell::ParseTimeText(u"ab:02:03", true), lx::EConvertError);
    EXPECT_THROW(shell::ParseTimeText(u"", true), lx::EConvertError);
}

TEST(TimeTexts, HmsToSeconds)
{
    // With two parts the first is hours and the last is seconds, so "5:30" gives 18000 + 30 =
    // 18030. A single part is seconds, and a part that is no number adds nothing: "x:1:2" is 60 +
    // 2.
    const struct {
        const char16_t* text;
        int seconds;
    } cases[] = {{u"1:02:03", 3723}, {u"5:30", 5 * 3600 + 30}, {u"42", 42}, {u"x:1:2", 62}, {u"", 0}};
    for (const auto& c : cases) EXPECT_EQ(shell::HmsToSeconds(c.text), c.seconds) << base::Utf16ToUtf8(c.text);
}

TEST(SmallTexts, ExtensionsCodesAndNames)
{
    EXPECT_EQ(shell::StripFileExt(u"movie.part.mpg"), u"movie.part");
    // A name without a dot gives the empty text, not the name itself, so callers cannot take the
    // result as a name unchecked.
    EXPECT_EQ(shell::StripFileExt(u"movie"), u"");
    // The lowest byte is the first letter: 0x4D is M, then 0x50 P, 0x34 4 and 0x32 2.
    EXPECT_EQ(shell::FourCCToText(0x3234504D), u"MP42");
    EXPECT_TRUE(shell::SameFirstThreeChars(u"abcdef", u"ABCxyz"));
    EXPECT_FALSE(shell::SameFirstThreeChars(u"abd", u"abc"));
}

TEST(FontNames, EachFamilyOnceWithoutItsFoundry)
{
    // Qt's font database can only be asked once the application object exists.
    win32::EnsureApplication();
    vcl::TStringList names;
    shell::GetInstalledFontNames(&names);
    ASSERT_GT(names.Count(), 0);
    std::set<std::u16string> unique;
    for (int i = 0; i < names.Count(); ++i) {
        const std::u16string name = names.Strings(i);
        // Qt adds the foundry in brackets to a family that several foundries supply; cutting that
        // off could leave the same name twice, which the set below would show.
        EXPECT_EQ(name.find(u" ["), std::u16string::npos) << base::Utf16ToUtf8(name);
        EXPECT_TRUE(unique.insert(name).second) << base::Utf16ToUtf8(name);
    }
    // No family is lost: each of Qt's, without its foundry, is in the list.
    for (const QString& family : QFontDatabase::families()) {
        const std::u16string name = family.section(QStringLiteral(" ["), 0, 0).toStdU16String();
        EXPECT_TRUE(unique.count(name)) << family.toStdString();
    }
}

TEST(FontSizes, SnapToTheList)
{
    // 8, 96 and 196 stay as they are, and 11, 21 and 97 go up to a larger entry. Sizes outside the
    // list, 5 as well as 200, give 40 and not the nearest end.
    const int cases[][2] = {{11, 12}, {21, 24}, {200, 40}, {5, 40}, {96, 96}, {8, 8}, {97, 106}, {196, 196}};
    for (const auto& c : cases) EXPECT_EQ(shell::SnapFontSize(c[0]), c[1]) << c[0];
}

TEST(FontSizes, ScaledBackFromTheSavedResolution)
{
    // The resolution is a global that ScaledFontSize reads, so the old value is kept and put back
    // for the tests that follow.
    const int saved = shell::SavedPixelsPerInch;
    // The size is scaled by 96/120: 8 becomes 6.4 and 9 becomes 7.2, which come out as 6 and 7. At
    // 96 the factor is 1.
    shell::SavedPixelsPerInch = 120;
    EXPECT_EQ(shell::ScaledFontSize(8), 6); // 6.4
    EXPECT_EQ(shell::ScaledFontSize(9), 7); // 7.2
    shell::SavedPixelsPerInch = 96;
    EXPECT_EQ(shell::ScaledFontSize(8), 8);
    shell::SavedPixelsPerInch = saved;
}

// Outputs under the desktop's documents folder, what can be made again under
// the cache folder ($XDG_CACHE_HOME, else ~/.cache).
TEST(WorkFolders, OutputsUnderTheDocumentsFolderCachesUnderTheCacheFolder)
{
    TempDir home;
    fs::create_directories(home.path / "config");
    // The documents folder is given relative to $HOME, so both HOME and XDG_CONFIG_HOME must point
    // into the test's folder before it is looked up.
    std::ofstream(home.path / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    fs::create_directories(home.path / "Papers");
    // Copies the value, since a later setenv may invalidate getenv's pointer. nullopt keeps "not
    // set" apart from "set but empty", so that the variable can be unset again afterwards.
    const auto saveVariable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
    const auto restoreVariable = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const auto savedHome = saveVariable("HOME");
    const auto savedConfig = saveVariable("XDG_CONFIG_HOME");
    const auto savedCache = saveVariable("XDG_CACHE_HOME");
    ::setenv("HOME", home.path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
    // The configuration is global to the program; this copy is assigned back at the end.
    lx::TConfig saved = lx::ProgramConfig;
    lx::ProgramConfig.Init(home.W("settings.ini"), u"");

    EXPECT_EQ(shell::GetUserDocumentsPath(), home.W("Papers/"));
    // The product name becomes a folder of its own below the documents folder, with DVDFolder
    // inside it.
    lx::ProgramConfig.WriteString(u"Product", u"ProductName", u"Mine");
    EXPECT_EQ(shell::GetDVDWorkFolder(), home.W("Papers/Mine/DVDFolder/"));
    EXPECT_EQ(shell::GetProductWorkFolder(), home.W("Papers/Mine/"));

    const struct {
        const char* cacheHome; // null: not set
        const char* cache;
    } cases[] = {
        {"/elsewhere/cache", "/elsewhere/cache/Discwright/"},
        {nullptr, ".cache/Discwright/"},
        {"relative/cache", ".cache/Discwright/"}, // not absolute: ignored, as the XDG rules say
    };
    for (const auto& c : cases) {
        restoreVariable("XDG_CACHE_HOME", c.cacheHome ? std::optional<std::string>(c.cacheHome) : std::nullopt);
        // An expected path that starts with a slash is complete; the others lie below the test's
        // home.
        const std::u16string cache = c.cache[0] == '/' ? base::Utf8ToUtf16(c.cache) : home.W(c.cache);
        EXPECT_EQ(shell::GetUserCachePath(), cache) << (c.cacheHome ? c.cacheHome : "unset");
        EXPECT_EQ(shell::GetTempWorkFolder(), cache + u"Temp/") << (c.cacheHome ? c.cacheHome : "unset");
    }

    // The checks above use EXPECT, which carries on after a failure, so a failed one does not skip
    // this clean-up.
    lx::ProgramConfig = saved;
    restoreVariable("HOME", savedHome);
    restoreVariable("XDG_CONFIG_HOME", savedConfig);
    restoreVariable("XDG_CACHE_HOME", savedCache);
}

TEST(Folders, ForceFolderMakesAndMarksOnlyWhatItCreates)
{
    TempDir dir;
    EXPECT_TRUE(shell::ForceFolder(dir.W("a/b/c/")));
    EXPECT_TRUE(fs::is_directory(dir.path / "a/b/c"));
    // The missing parent is marked as well as the last folder asked for.
    EXPECT_TRUE(shell::IsProgramFolder(dir.W("a")));
    EXPECT_TRUE(shell::IsProgramFolder(dir.W("a/b/c")));
    EXPECT_FALSE(shell::IsProgramFolder(dir.W())); // it existed before
    EXPECT_FALSE(shell::ForceFolder(u""));
    // A plain file stands where a parent folder would be needed, so nothing can be made below it.
    std::ofstream(dir.path / "file") << "x";
    EXPECT_FALSE(shell::ForceFolder(dir.W("file/sub")));
}

TEST(Folders, RecreateEmptiesOnlyTheProgramsFolders)
{
    TempDir dir;
    // A folder of the person's: its files stay.
    fs::create_directories(dir.path / "mine");
    // This folder was made without ForceFolder and so bears no mark; that is why RecreateFolder
    // refuses it.
    std::ofstream(dir.path / "mine/keep.txt") << "precious";
    EXPECT_FALSE(shell::RecreateFolder(dir.W("mine/")));
    EXPECT_TRUE(fs::exists(dir.path / "mine/keep.txt"));

    // A link into it is not followed either.
    fs::create_directory_symlink(dir.path / "mine", dir.path / "link");
    EXPECT_FALSE(shell::RecreateFolder(dir.W("link")));
    EXPECT_TRUE(fs::exists(dir.path / "mine/keep.txt"));

    // A folder the program made is emptied and made again.
    ASSERT_TRUE(shell::ForceFolder(dir.W("work/Temp")));
    std::ofstream(dir.path / "work/Temp/old.vob") << "x";
    // Also made without ForceFolder and unmarked, yet it goes along with the marked folder that
    // holds it.
    fs::create_directories(dir.path / "work/Temp/sub");
    EXPECT_TRUE(shell::RecreateFolder(dir.W("work/Temp/")));
    EXPECT_FALSE(fs::exists(dir.path / "work/Temp/old.vob"));
    EXPECT_FALSE(fs::exists(dir.path / "work/Temp/sub"));
    // The new folder is marked again, so it can be emptied the next time too.
    EXPECT_TRUE(shell::IsProgramFolder(dir.W("work/Temp")));

    // A missing folder is simply made.
    EXPECT_TRUE(shell::RecreateFolder(dir.W("fresh")));
    EXPECT_TRUE(fs::is_directory(dir.path / "fresh"));
}

TEST(DiskSpace, StatvfsOfAnyPath)
{
    TempDir dir;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(dir.path.c_str(), &info), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // before the multiplication so that the product is formed in 64 bits.
    const int64_t expected = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    const int64_t free = shell::GetFreeDiskSpace(dir.W());
    EXPECT_GT(free, 0);
    // Another writer may take or give a little meanwhile.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * 1024 * 1024);
    // A folder still to be made counts with the file system above it.
    EXPECT_NEAR(static_cast<double>(shell::GetFreeDiskSpace(dir.W("not/yet"))), static_cast<double>(expected),
                64.0 * 1024 * 1024);
    EXPECT_EQ(shell::GetFreeDiskSpace(u""), -1);
    // A network share path has no answer here and gives -1, the same as an empty path.
    EXPECT_EQ(shell::GetFreeDiskSpace(u"\\\\server\\share"), -1);
}

} // namespace
