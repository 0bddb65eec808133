/*
 * Pins down the printf-style formatting functions by comparing their output with literal text. One
 * table covers the conversions of the wide formatter; separate tests cover the narrow one, fixed
 * buffers and characters beyond 16 bits.
 */
#include <gtest/gtest.h>

#include <climits>

#include "base/Format.h"
#include "base/WString.h"

using base::WFormat;

TEST(WFormat, TableOfConversions)
{
    const char16_t wide[] = u"wide";
    struct Case {
        std::u16string got;
        std::u16string want;
    };
    // Two results are easy to misread: %hd keeps the low 16 bits, so 70000 prints as 70000 - 65536
    // = 4464, and 2.25 to one decimal gives 2.2 because the exact tie goes to the even digit.
    const Case cases[] = {
        {WFormat(u"%d|%5d|%-5d|%05d", 42, 42, 42, -42), u"42|   42|42   |-0042"},
        {WFormat(u"%ld %lu", LONG(-7), ULONG(4000000000u)), u"-7 4000000000"},
        {WFormat(u"%I64d %lld", LONGLONG(-1234567890123LL), LONGLONG(LLONG_MAX)),
         u"-1234567890123 9223372036854775807"},
        {WFormat(u"%I64u %I64x", ULONGLONG(18446744073709551615ULL), ULONGLONG(0xABCDEF0123ULL)),
         u"18446744073709551615 abcdef0123"},
        {WFormat(u"%x %X %08X %#x", 255u, 255u, 0xBEEFu, 16u), u"ff FF 0000BEEF 0x10"},
        {WFormat(u"%s|%S", wide, "narrow"), u"wide|narrow"},
        {WFormat(u"%ls|%hs", wide, "narrow"), u"wide|narrow"},
        {WFormat(u"[%10s][%-6s][%.2s]", wide, wide, wide), u"[      wide][wide  ][wi]"},
        {WFormat(u"%c%c%C", int(u'\u00e9'), int(u'x'), int('y')), u"\u00e9xy"},
        {WFormat(u"%f %.2f %e %g %g", 1.5, 3.14159, 12345.678, 0.0001, 1e20),
         u"1.500000 3.14 1.234568e+04 0.0001 1e+20"},
        {WFormat(u"%*d|%.*f", 4, 7, 1, 2.25), u"   7|2.2"},
        {WFormat(u"100%%"), u"100%"},
        {WFormat(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {WFormat(u"%hd %hu", 70000, 70000), u"4464 4464"},
        {WFormat(u"[%s, %d]", u"file.cpp", 12), u"[file.cpp, 12]"},
        {WFormat(u"%+d % d", 5, 5), u"+5  5"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::Utf16ToUtf8(c.got), base::Utf16ToUtf8(c.want));
}

// In the narrow formatter %s takes narrow text and %S wide text, the reverse of WFormat.
TEST(WFormat, NarrowFormatSwapsStringMeanings)
{
    EXPECT_EQ(base::AFormat("%s/%S/%d", "a", u"\u00fc", 3), "a/\u00fc/3");
}

TEST(WFormat, BufferIsAlwaysTerminatedAndReportsCuts)
{
    WCHAR buf[6];
    // Five digits and the terminator just fill the six units. One character more gives -1, yet the
    // buffer still holds the first five.
    EXPECT_EQ(base::WFormatBuf(buf, 6, u"%d", 12345), 5);
    EXPECT_EQ(std::u16string(buf), u"12345");
    EXPECT_EQ(base::WFormatBuf(buf, 6, u"%s", u"toolong"), -1);
    EXPECT_EQ(std::u16string(buf), u"toolo");
}

TEST(WFormat, TextOutsideTheBmpPassesThrough)
{
    // The character takes two UTF-16 units or four UTF-8 bytes; both inputs must arrive as the
    // same pair.
    EXPECT_EQ(WFormat(u"<%s>", u"\U0001F600"), u"<\U0001F600>");
    EXPECT_EQ(WFormat(u"%S", "\xF0\x9F\x98\x80"), u"\U0001F600");
}
