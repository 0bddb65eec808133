/*
 * GoogleTest cases for the text and identifier types under the COM layer: UTF-8, UTF-16 and
 * Windows-1252 conversion, caseless comparison, GUID text and BSTR memory. Conversions are checked
 * against exact code units or bytes, written as escapes so that the encoding of the source does
 * not matter. Strings from the Sys calls are raw allocations, which the test frees itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/Bstr.h"
#include "base/Guid.h"
#include "base/WString.h"

TEST(Utf, RoundTripsIncludingSurrogatePairs)
{
    const std::u16string text = u"a\u00e9\u4e2d\U0001F600z";
    EXPECT_EQ(base::Utf8ToUtf16(base::Utf16ToUtf8(text)), text);
    // U+1F600 is the pair D83D DE00 in UTF-16 but a single four-byte sequence in UTF-8, not two
    // three-byte ones.
    EXPECT_EQ(base::Utf16ToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
}

TEST(Utf, InvalidInputBecomesReplacementCharacters)
{
    EXPECT_EQ(base::Utf8ToUtf16("a\xC3"), u"a\uFFFD");                   // cut sequence
    // Each byte of a refused sequence gives its own replacement character, so two bytes give two
    // and the surrogate below gives three.
    EXPECT_EQ(base::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");           // overlong
    EXPECT_EQ(base::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // surrogate
    EXPECT_EQ(base::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Ansi, Windows1252MapsBothWays)
{
    EXPECT_EQ(base::AnsiToUtf16("\x80\xE9\x9F"), u"\u20AC\u00E9\u0178");
    // U+4E2D has no Windows-1252 byte and becomes a question mark, so this direction can lose
    // text.
    EXPECT_EQ(base::Utf16ToAnsi(u"\u20AC\u00E9\u4e2d"), "\x80\xE9?");
}

TEST(WString, CaseInsensitiveCompare)
{
    EXPECT_EQ(base::WStrICmp(u"Stra\u00dfe\u00c9", u"STRA\u00dfE\u00e9"), 0);
    EXPECT_LT(base::WStrICmp(u"abc", u"ABD"), 0);
    EXPECT_EQ(base::WStrICmp(nullptr, u""), 0);
    EXPECT_TRUE(base::WEqualsNoCase(u"\u0430\u0431", u"\u0410\u0411"));
}

TEST(Guid, RegistryFormRoundTrip)
{
    GUID g;
    ASSERT_TRUE(base::GuidFromString(std::u16string_view(u"{f6d90f11-9c73-11d3-b32e-00c04f990bb4}"), &g));
    // Lower-case digits are accepted, but the output is upper case with braces.
    EXPECT_EQ(base::GuidToString(g), u"{F6D90F11-9C73-11D3-B32E-00C04F990BB4}");
    EXPECT_EQ(g, MakeGuid("{F6D90F11-9C73-11D3-B32E-00C04F990BB4}"));
    EXPECT_EQ(g.Data1, 0xF6D90F11u);
    EXPECT_EQ(g.Data4[7], 0xB4);

    GUID fresh;
    ASSERT_EQ(CoCreateGuid(&fresh), S_OK);
    GUID back;
    ASSERT_TRUE(base::GuidFromString(base::GuidToStringA(fresh), &back));
    EXPECT_EQ(back, fresh);
    GUID other;
    CoCreateGuid(&other);
    EXPECT_FALSE(other == fresh);
}

TEST(Guid, MalformedTextIsRefused)
{
    GUID g;
    for (const char* bad :
         {"", "{F6D90F11-9C73-11D3-B32E-00C04F990BB4", "F6D90F11x9C73-11D3-B32E-00C04F990BB4",
          "{G6D90F11-9C73-11D3-B32E-00C04F990BB4}", "{F6D90F11-9C73-11D3-B32E-00C04F990BB}", "../../etc/passwd"})
        EXPECT_FALSE(base::GuidFromString(std::string_view(bad), &g)) << bad;
}

TEST(Bstr, LengthPrefixAndTerminator)
{
    BSTR s = SysAllocString(u"hello");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(SysStringByteLen(s), 10u);
    uint32_t prefix;
    // The four bytes before the text hold its size in bytes without the terminator: 5 characters
    // of 2 bytes make 10.
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    EXPECT_EQ(s[5], 0);

    // Embedded zeros are kept by length.
    BSTR z = SysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(SysStringLen(z), 3u);
    EXPECT_EQ(z[2], u'b');

    // The call may move the string, so it takes the address of s and the old pointer must not be
    // used afterwards.
    EXPECT_TRUE(SysReAllocString(&s, u"other text"));
    EXPECT_EQ(SysStringLen(s), 10u);
    SysFreeString(s);
    SysFreeString(z);
    SysFreeString(nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(Bstr, ComparisonTreatsNullAsEmpty)
{
    base::Bstr a(u"Abc"), b(u"abc"), empty(u"");
    EXPECT_NE(BstrCompare(a.Get(), b.Get()), 0);
    EXPECT_EQ(BstrCompare(a.Get(), b.Get(), true), 0);
    EXPECT_EQ(BstrCompare(nullptr, empty.Get()), 0);
    EXPECT_LT(BstrCompare(b.Get(), base::Bstr(u"abcd").Get()), 0);
    base::Bstr copy = a;
    // A copy has its own allocation, so neither object frees the other's text.
    EXPECT_NE(copy.Get(), a.Get());
    EXPECT_EQ(copy.View(), u"Abc");
}
