/*
 * Checks the INI settings helpers on real files, each test in a temporary folder of its own.
 * Values are written through TConfig, the free functions, vcl::TIniFile or as raw text, then read
 * back by another of these paths or compared byte for byte. That fixes both the reading rules and
 * the exact form on disk. Several steps build on the file left by the step before, so their order
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "LxControls/SysConfigs.h"
#include "base/File.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/IniFiles.h"

using namespace lx;

namespace {

std::u16string U(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

TEST(IniUtils, RoundTripsOfEveryKind)
{
    testsupport::TempFolder folder;
    TConfig config;
    config.Init(U(folder.File("prog.ini")), u"extra");
    config.WriteString(u"System", u"Name", u"caf\u00E9 \u4E2D");
    config.WriteInteger(u"System", u"Count", -42);
    config.WriteBool(u"System", u"On", true);
    // The 456 milliseconds matter: the exact comparison below fails if the text form drops them.
    TDateTime when = EncodeDateTime(2026, 12, 17, 1, 2, 3, 456);
    config.WriteDateTime(u"System", u"When", when);
    config.WriteString(u"Other", u"k", u"v");
    // Sections and keys match without regard to case, so this replaces the first value instead of
    // adding a line. The spelling and place of the first write stay, hence Name=again at the top
    // of the text below.
    config.WriteString(u"system", u"name", u"again");

    EXPECT_EQ(config.ReadString(u"SYSTEM", u"NAME", u""), u"again");
    EXPECT_EQ(config.ReadInteger(u"System", u"Count", 0), -42);
    EXPECT_TRUE(config.ReadBool(u"System", u"On", false));
    EXPECT_EQ(config.ReadDateTime(u"System", u"When", 0), when);
    EXPECT_EQ(config.ReadString(u"Other", u"k", u""), u"v");
    EXPECT_EQ(config.ReadString(u"Other", u"missing", u"def"), u"def");
    EXPECT_TRUE(config.ValueExists(u"system", u"WHEN"));
    config.DeleteKey(u"System", u"When");
    EXPECT_FALSE(config.ValueExists(u"System", u"When"));

    std::vector<String> keys;
    IniReadSection(config.IniFile, u"System", keys);
    EXPECT_EQ(keys, (std::vector<String>{u"Name", u"Count", u"On"}));
    // The vector still holds three names here, so the empty result also shows that a section that
    // does not exist clears it.
    IniReadSection(config.IniFile, u"None", keys);
    EXPECT_TRUE(keys.empty());

    std::string text;
    base::ReadFileText(folder.File("prog.ini"), text);
    // The whole format in one string: a UTF-8 byte-order mark, CRLF line ends, true stored as 1,
    // keys in the order first written and no blank line between sections. The deleted When leaves
    // no trace.
    EXPECT_EQ(text, "\xEF\xBB\xBF[System]\r\nName=again\r\nCount=-42\r\nOn=1\r\n[Other]\r\nk=v\r\n");

    EXPECT_EQ(IniReadStringA(folder.File("prog.ini"), "Other", "k", ""), "v");
    // The narrow functions convert text rather than copy bytes: the single byte E9 goes into a
    // UTF-8 file and comes back through the wide reader as U+00E9.
    IniWriteStringA(folder.File("prog.ini"), "Ansi", "e", "\xE9");
    EXPECT_EQ(config.ReadString(u"Ansi", u"e", u""), u"\u00E9");
}

TEST(IniUtils, ReadingRules)
{
    testsupport::TempFolder folder;
    std::string path = folder.File("r.ini");
    base::WriteFileText(path, "[S]\nlong=" + std::string(3000, 'x') +
                                  "\nhex=0x10\nHEX=0X\ndollar=$1F\ntwo=2\nzero=0\nabc=abc\nq=\"quoted\"\n"
                                  "big=99999999999\n");
    String file = U(path);
    // A read cuts the value: 2047 of the 3000 characters come back.
    EXPECT_EQ(IniReadString(file, u"S", u"long", u"").size(), 2047u);
    EXPECT_EQ(IniReadInteger(file, u"S", u"hex", 0), 16);
    EXPECT_EQ(IniReadInteger(file, u"S", u"HEX", 7), 16); // keys ignore case: the first one wins
    // The dollar sign marks hexadecimal too: 1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(IniReadInteger(file, u"S", u"dollar", 0), 31);
    // 99999999999 does not fit a 32-bit integer (at most 2147483647), so the default comes back,
    // not a wrapped or clamped number.
    EXPECT_EQ(IniReadInteger(file, u"S", u"big", 5), 5);
    // A number other than 0 counts as true. Text that is no number, such as abc below, gives the
    // default.
    EXPECT_TRUE(IniReadBool(file, u"S", u"two", false));
    EXPECT_FALSE(IniReadBool(file, u"S", u"zero", true));
    EXPECT_TRUE(IniReadBool(file, u"S", u"abc", true));
    EXPECT_EQ(IniReadString(file, u"S", u"q", u""), u"quoted");
    // A prefix without digits is no number, so the default 9 is returned. It needs a new file
    // because in the first one the HEX line was hidden behind hex.
    base::WriteFileText(path, "[S]\nx=0X\n");
    EXPECT_EQ(IniReadInteger(file, u"S", u"x", 9), 9);
    // A missing file reads as an empty one.
    EXPECT_EQ(IniReadString(U(folder.File("none.ini")), u"S", u"k", u"d"), u"d");
    // Flush must also return quietly on a config that Init never gave a file.
    TConfig empty;
    empty.Flush();
}

TEST(IniUtils, DateTimesInTheFixedFormAndOldLocaleForms)
{
    TDateTime value;
    const TDateTime expected = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(DateTimeToIniText(expected), u"2024-03-05 14:07:09");
    ASSERT_TRUE(IniTextToDateTime(u"2024-03-05 14:07:09", value));
    EXPECT_EQ(value, expected);
    ASSERT_TRUE(IniTextToDateTime(u"2024-03-05", value));
    EXPECT_EQ(value, EncodeDateTime(2024, 3, 5, 0, 0, 0));
    // Old values in a locale's short form (this test runs in the C locale: month first).
    ASSERT_TRUE(IniTextToDateTime(u"3/5/2024 2:07:09 PM", value));
    EXPECT_EQ(value, expected);
    // A two-digit year 24 becomes 2024, and seconds left out count as 0.
    ASSERT_TRUE(IniTextToDateTime(u"3/5/24 14:07", value));
    EXPECT_EQ(value, EncodeDateTime(2024, 3, 5, 14, 7, 0));
    ASSERT_TRUE(IniTextToDateTime(u"2024/03/05 14:07:09", value));
    EXPECT_EQ(value, expected);
    // Each text breaks one rule: no date at all, month 13, 30 February, hour 25, and a date
    // without a year. They must be refused, not rolled over into the next month or day.
    for (const char16_t* bad : {u"yesterday", u"2024-13-01", u"2/30/2024", u"2024-03-05 25:00", u"1/2"})
        EXPECT_FALSE(IniTextToDateTime(bad, value)) << base::Utf16ToUtf8(bad);

    testsupport::TempFolder folder;
    base::WriteFileText(folder.File("d.ini"), "[S]\nold=12/31/1999 11:59:59 PM\nbad=never\n");
    String file = U(folder.File("d.ini"));
    EXPECT_EQ(IniReadDateTime(file, u"S", u"old", 0), EncodeDateTime(1999, 12, 31, 23, 59, 59));
    // Text that is no date and a missing key both give the caller's default. The two defaults
    // differ, so the calls cannot be confused.
    EXPECT_EQ(IniReadDateTime(file, u"S", u"bad", 1.5), 1.5);
    EXPECT_EQ(IniReadDateTime(file, u"S", u"none", 2.5), 2.5);
}

TEST(IniUtils, WritesKeepTheFileEncoding)
{
    testsupport::TempFolder folder;
    std::string path = folder.File("u16.ini");
    // The length is passed because UTF-16 text holds zero bytes, where a plain C string would end.
    // The low byte comes first: 34 6C is U+6C34.
    std::string bytes("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x34\x6C\r\0\n\0", 20);
    base::WriteFileBytes(path, bytes.data(), bytes.size());
    EXPECT_EQ(IniReadString(U(path), u"S", u"k", u""), u"\u6C34");
    IniWriteString(U(path), u"S", u"n", u"1");
    std::vector<uint8_t> after;
    base::ReadFileBytes(path, after);
    ASSERT_GE(after.size(), 2u);
    // A file converted to UTF-8 would start with EF, so FF shows that the write kept UTF-16.
    EXPECT_EQ(after[0], 0xFF);
    EXPECT_EQ(IniReadString(U(path), u"S", u"k", u""), u"\u6C34");
}

// The settings helpers and the class library's INI files are one reader and
// writer: what one path writes the other reads back unchanged.
TEST(IniUtils, AgreeWithTheClassLibraryIniFiles)
{
    // Latin, Chinese and Cyrillic letters together fit no single ANSI code page, so a path that
    // goes through one would lose some of them.
    const String name = u"Zoë Müller, 中文, Проект";
    testsupport::TempFolder folder;
    const String byHelpers = U(folder.File("helpers.ini"));
    IniWriteString(byHelpers, u"User", u"Name", name);
    EXPECT_EQ(vcl::TIniFile(byHelpers).ReadString(u"User", u"Name", u""), name);

    const String byLibrary = U(folder.File("library.ini"));
    vcl::TIniFile(byLibrary).WriteString(u"User", u"Name", name);
    EXPECT_EQ(IniReadString(byLibrary, u"User", u"Name", u""), name);

    // A file in UTF-8 without a byte-order mark, as earlier versions wrote them.
    base::WriteFileText(folder.File("plain.ini"), "[User]\nName=Zo\xC3\xAB M\xC3\xBCller\n");
    EXPECT_EQ(vcl::TIniFile(U(folder.File("plain.ini"))).ReadString(u"User", u"Name", u""), u"Zoë Müller");
}

// A settings file with one line of megabytes: the line is left out, the
// others read; the file as kept follows writes here and changes made by
// another program.
TEST(IniUtils, AnOverLongLineIsLeftOutAndTheFileFollowsChanges)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("long.ini");
    // 20 << 20 is 20971520 characters, far above the line bound. The keys on both sides show that
    // reading goes on after the line is dropped.
    ASSERT_TRUE(base::WriteFileText(path, "[S]\r\na=1\r\nhuge=" + std::string(20 << 20, 'x') + "\r\nb=2\r\n"));
    TConfig config;
    config.Init(U(path), u"");
    EXPECT_EQ(config.ReadInteger(u"S", u"a", 0), 1);
    EXPECT_EQ(config.ReadInteger(u"S", u"b", 0), 2);
    EXPECT_FALSE(config.ValueExists(u"S", u"huge"));
    // (compared as truth values: a failure would print megabytes)
    EXPECT_TRUE(config.ReadString(u"S", u"huge", u"none") == u"none");

    // Within the bound a line is kept whole (values are cut only when read).
    const std::string longest(vcl::TCustomIniFile::kLongestLine - 2, 'y');
    config.WriteString(u"S", u"c", U(longest));
    EXPECT_TRUE(vcl::TIniFile(U(path)).ReadString(u"S", u"c", u"") == U(longest));
    std::string text;
    ASSERT_TRUE(base::ReadFileText(path, text));
    // The write puts out the lines as kept in memory, so the over-long line disappears from the
    // file too.
    EXPECT_TRUE(text == "[S]\r\na=1\r\nb=2\r\nc=" + longest + "\r\n") << text.size() << " bytes";

    // This bypasses the config on purpose: the next read has to notice that the file changed and
    // drop what was kept, including b.
    ASSERT_TRUE(base::WriteFileText(path, "[S]\r\na=9\r\n"));
    EXPECT_EQ(config.ReadInteger(u"S", u"a", 0), 9);
    EXPECT_FALSE(config.ValueExists(u"S", u"b"));
}

TEST(IniUtils, ReadOnlyFilesRefuseWrites)
{
    testsupport::TempFolder folder;
    // Permission bits do not stop root, so the write would succeed and the test would fail for no
    // reason.
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    std::string ro = folder.File("ro.ini");
    base::WriteFileText(ro, "[S]\nk=1\n");
    chmod(ro.c_str(), 0444);
    try {
        IniWriteString(U(ro), u"S", u"k", u"2");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(base::Utf16ToUtf8(e.Message()), "Unable to write to " + ro);
    }
    // The refused write must leave the old value readable, both in the file and in what is kept of
    // it.
    EXPECT_EQ(IniReadString(U(ro), u"S", u"k", u""), u"1");
}

} // namespace
