/*
 * Checks that the C++ readers undo what the Python scrambler writes. Most tests run the script
 * through Scramble, which returns its output without line ends, then hand that value to
 * DescrambleText as UTF-16 or to DecryptString as bytes, so script and library must agree. One
 * test holds a fixed stored value instead, which catches a change made to both sides at once. The
 * two readers report failure differently: DescrambleText gives empty text, DecryptString gives -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "Veilmark.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

// The scrambler the settings are made with, run as a person runs it.
std::string Scramble(const std::vector<std::string>& args)
{
    // The system's interpreter starts faster than a user's shim in the path.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv{python, testsupport::SourceFolder() + "/scripts/scramble-value"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    // Not ASSERT, since a fatal assertion cannot be used in a function that returns a value; after
    // a failed run the caller goes on with whatever was printed.
    EXPECT_TRUE(testsupport::Run(argv, &out)) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::u16string Wide(const std::string& utf8)
{
    return base::Utf8ToUtf16(utf8);
}

struct RoundTrip {
    const char* text;
    const char* key;
    const char* padding;
};

TEST(Veilmark, ScramblerOutputDescramblesToTheSameText)
{
    // Declared before the table, which keeps only its c_str() pointer.
    const std::string longText(130, 'x'); // 127 units above a 3-unit key's length
    const RoundTrip cases[] = {
        {"https://updates.example/check?p=%s&v=%s", "CodeKey", "0"},
        {"https://updates.example/check?p=%s&v=%s", "CodeKey", "7"},
        {"", "k", "3"},
        {"x", "a long key with many units, longer than the text", "0"},
        {"Grüße – €uro ✓", "Schlüssel", "1"},
        {longText.c_str(), "abc", "0"},
    };
    for (const auto& c : cases) {
        std::string stored = Scramble({"--key", c.key, "--padding", c.padding, c.text});
        EXPECT_EQ(veilmark::DescrambleText(Wide(stored), Wide(c.key)), Wide(c.text))
            << "text '" << c.text << "' key '" << c.key << "' padding " << c.padding;
    }
}

TEST(Veilmark, StoredFormStaysReadable)
{
    // Written once by scripts/scramble-value; settings files in use hold values like it.
    const std::u16string stored =
        u"22412271224A224F226222052236220C2240224E225B22702246224B226A221B225B22472252227022532275225022112279225C"
        u"225A22402272220A2202224E2234224C2205226F221B2208224CBFA60D0F225A";
    EXPECT_EQ(veilmark::DescrambleText(stored, u"CodeKey"), u"https://updates.example/check?p=%s&v=%s");
    std::u16string lower = stored;
    // Stored hexadecimal digits must read the same in either case.
    for (auto& c : lower) c = base::ToLower(c);
    EXPECT_EQ(veilmark::DescrambleText(lower, u"CodeKey"), u"https://updates.example/check?p=%s&v=%s");
}

TEST(Veilmark, MalformedValuesGiveEmptyText)
{
    const std::u16string good = Wide(Scramble({"--key", "CodeKey", "--padding", "0", "https://a.example/"}));
    // Fatal, because the cases below damage this value and prove nothing unless it reads correctly
    // whole.
    ASSERT_EQ(veilmark::DescrambleText(good, u"CodeKey"), u"https://a.example/");

    std::u16string badDigit = good;
    // Index 5 falls in the second group of four digits, so the first unit stays intact.
    badDigit[5] = u'G';
    const std::u16string cut = good.substr(4); // one unit fewer than the check unit's length
    struct Case {
        const char* what;
        std::u16string stored;
        std::u16string key;
    };
    const Case cases[] = {
        {"empty value", u"", u"CodeKey"},
        {"empty key", good, u""},
        {"digits not a multiple of four", good.substr(0, good.size() - 2), u"CodeKey"},
        {"not a hexadecimal digit", badDigit, u"CodeKey"},
        {"length past the stored units", cut, u"CodeKey"},
        {"key whose units give no segment length", good, u"2<"}, // 50 and 60, multiples of 5
    };
    for (const auto& c : cases) EXPECT_EQ(veilmark::DescrambleText(c.stored, c.key), u"") << c.what;
}

TEST(Veilmark, WrongKeyDoesNotGiveTheText)
{
    const std::u16string stored = Wide(Scramble({"--key", "CodeKey", "https://a.example/"}));
    // Asks only that the result differs, since a wrong key may yield other text instead of an
    // empty one.
    EXPECT_NE(veilmark::DescrambleText(stored, u"CodeKez"), u"https://a.example/");
}

TEST(Veilmark, DecryptStringReadsAgentValuesIntoTheCallersBuffer)
{
    // The text is 24 ASCII characters plus two that take several bytes in UTF-8 but one each in
    // Windows-1252, so the result is 26 bytes.
    const std::string stored = Scramble({"--agent", "https://support.example/ü€"});
    char out[10240];
    // Windows-1252: ü is 0xFC, € is 0x80.
    const std::string expected = "https://support.example/\xFC\x80";
    ASSERT_EQ(DecryptString(stored.c_str(), out, sizeof out), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(out), expected);

    // 26 bytes and the terminator fit exactly; the returned length leaves the terminator out.
    char exact[27];
    EXPECT_EQ(DecryptString(stored.c_str(), exact, sizeof exact), 26);
    // One byte short: the call fails whole and leaves an empty string, not a truncated one.
    char small[26];
    EXPECT_EQ(DecryptString(stored.c_str(), small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST(Veilmark, DecryptStringEdgeCases)
{
    // The old content is put back before later calls too, so an empty buffer shows that the call
    // itself wrote the terminator.
    char out[64] = "left over";
    EXPECT_EQ(DecryptString("", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    const std::string emptyText = Scramble({"--agent", ""});
    strcpy(out, "left over");
    EXPECT_EQ(DecryptString(emptyText.c_str(), out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    strcpy(out, "left over");
    // Five digits cannot be split into groups of four.
    EXPECT_EQ(DecryptString("12345", out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(DecryptString(nullptr, out, sizeof out), -1);
    EXPECT_EQ(DecryptString(emptyText.c_str(), nullptr, 10), -1);
    // A value scrambled with another key is not an agent value.
    const std::string other = Scramble({"--key", "CodeKey", "--padding", "0", "https://a.example/"});
    const int n = DecryptString(other.c_str(), out, sizeof out);
    // Either outcome passes: a failure, or a success with different text.
    EXPECT_TRUE(n < 0 || std::string(out) != "https://a.example/");
}

} // namespace
