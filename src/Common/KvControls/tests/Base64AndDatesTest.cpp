/*
 * Checks the text conversions against fixed expected values: Base64 with and without padding,
 * Internet dates in both directions, and splitting a string at a delimiter. The date tests share
 * one reference moment, built from numbers instead of parsed, so a parser error cannot hide in the
 * expected value. ParseInternetDate and Fetch consume the string they are given, so the tests pass
 * named strings and check what is left.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KvControls/CookieMgr.h"
#include "KvControls/LxSockets.h"

using namespace kv;

TEST(Base64, FollowsRfc4648ForEveryRemainder)
{
    struct Case {
        const char* in;
        const char* padded;
        const char* bare;
    };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"user:pass", "dXNlcjpwYXNz", "dXNlcjpwYXNz"},
        {"\xff\xfe\x00", "//4A", "//4A"},
    };
    for (const Case& c : cases) {
        // A C string ends at its first NUL, so the last case would shrink to two bytes and encode
        // as "//4=". Its length of 3 is given explicitly.
        const std::string in = c.in[0] == '\xff' ? std::string("\xff\xfe\x00", 3) : std::string(c.in);
        std::string out;
        Base64Encode(in, false, out);
        EXPECT_EQ(out, c.padded) << c.in;
        Base64Encode(in, true, out);
        EXPECT_EQ(out, c.bare) << c.in;
    }
}

namespace {

TDateTime Expected()
{
    TDateTime d;
    EXPECT_TRUE(TryEncodeDateTime(1994, 11, 6, 8, 49, 37, d));
    return d;
}

bool SameSecond(TDateTime a, TDateTime b)
{
    // The difference is in days; half a second of tolerance absorbs floating-point rounding.
    return std::fabs(a - b) * SecondsPerDay < 0.5;
}

} // namespace

TEST(InternetDate, ParsesTheThreeFormsAlike)
{
    const char* forms[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT",
        "Sunday, 06-Nov-94 08:49:37 GMT",
        "Sun Nov  6 08:49:37 1994",
        "Sun,06 Nov 1994 08:49:37 GMT",
    };
    for (const char* form : forms) {
        std::string text = form;
        EXPECT_TRUE(SameSecond(ParseInternetDate(text), Expected())) << form;
    }
    std::string fixed = "Sun, 06 Nov 1994 08:49:37 GMT";
    ParseInternetDate(fixed);
    EXPECT_EQ(fixed, "GMT");
}

TEST(InternetDate, TwoDigitYearsAndBadInput)
{
    std::string y79 = "06-Nov-79 00:00:00 GMT";
    std::string y80 = "06-Nov-80 00:00:00 GMT";
    EXPECT_EQ(DecodeDateTime(ParseInternetDate(y79)).year, 2079);
    EXPECT_EQ(DecodeDateTime(ParseInternetDate(y80)).year, 1980);
    for (const char* bad : {"", "garbage", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT"}) {
        std::string text = bad;
        EXPECT_EQ(ParseInternetDate(text), 0) << bad;
    }
}

TEST(InternetDate, ZonesShiftOnlyWhenNumeric)
{
    const TDateTime gmt = InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT");
    const TDateTime plus = InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 +0130");
    // 08:49:37 at +0130 is 07:19:37 GMT, 1.5 hours earlier. Subtracting two local times cancels
    // the machine's own offset.
    EXPECT_NEAR((gmt - plus) * 24.0, 1.5, 1e-6);
    EXPECT_EQ(ZoneOffset("GMT"), 0);
    EXPECT_EQ(ZoneOffset("+01x0"), 0);
    EXPECT_NEAR(ZoneOffset("-0230") * 24.0, -2.5, 1e-9);
    EXPECT_EQ(InternetDateToLocal(""), 0);
}

TEST(InternetDate, FormatsTheFixedForm)
{
    EXPECT_EQ(FormatInternetDate(Expected()), "SUN, 06 Nov 1994 08:49:37 GMT");
    TDateTime local = Expected() + LocalUtcOffset();
    EXPECT_EQ(LocalToGmtText(local), "SUN, 06 Nov 1994 08:49:37 GMT");
}

TEST(Fetch, SplitsAtTheDelimiter)
{
    std::string text = "Abc-Def";
    EXPECT_EQ(Fetch(text, "-"), "Abc");
    EXPECT_EQ(text, "Def");
    // With no delimiter left, the whole rest is returned and the source becomes empty.
    EXPECT_EQ(Fetch(text, "-"), "Def");
    EXPECT_EQ(text, "");
    std::string mixed = "oneXtwo";
    // With these flags the lower-case "x" also matches the "X".
    EXPECT_EQ(Fetch(mixed, "x", true, false), "one");
    EXPECT_EQ(mixed, "two");
}
