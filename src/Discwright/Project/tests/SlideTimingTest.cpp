// The slideshow editor's timing rules that need no platform: the duration
// edits' texts, and which slide a transition found on the track belongs to.
#include <gtest/gtest.h>

#include <set>

#include "Project/SlideClips.h"
#include "Project/SlideTiming.h"
#include "base/WString.h"

namespace {

using namespace project;

// Comparing in UTF-8 lets a failed check print the duration as plain characters.
std::string Narrow(const String& text)
{
    return base::Utf16ToUtf8(text);
}

TEST(DurationText, RoundsToMillisecondsInTheShortestForm)
{
    struct Case {
        double seconds;
        const char16_t* text;
    };
    // Rounding comes before the trailing zeros are dropped: 2.0004 becomes 2.000 and then "2",
    // while 0.1236 goes up to "0.124".
    const Case cases[] = {{4, u"4"},   {1.5, u"1.5"}, {0.1234, u"0.123"}, {0.1236, u"0.124"},
                          {32, u"32"}, {0, u"0"},     {2.0004, u"2"}};
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

TEST(DurationEdits, TypedTextsAreNormalised)
{
    struct Case {
        const char16_t* typed;
        const char16_t* kept;
    };
    // Whole numbers are held to 1..32 and texts with a point to 0.1..32.0, so "0" gives "1" but
    // "0.0" gives "0.1". Further decimals are cut, not rounded: "2.37" keeps "2.3", and "0.05" is
    // cut to 0.0 and then raised to "0.1". An empty text stays empty, so the box can be cleared
    // before typing.
    const Case cases[] = {
        {u"45", u"32"},    {u"0", u"1"},      {u".5", u"0.5"},    {u"5.", u"5.0"},   {u"007", u"7"},
        {u"00.5", u"0.5"}, {u"2.37", u"2.3"}, {u"40.5", u"32.0"}, {u"0.05", u"0.1"}, {u"32", u"32"},
        {u"4", u"4"},      {u"", u""},        {u"000", u"1"},     {u"0.0", u"0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrow(NormaliseDurationText(c.typed)), Narrow(c.kept)) << Narrow(c.typed);
}

TEST(DurationEdits, KeyReleaseSnapsFractionsUpToHalves)
{
    struct Case {
        const char16_t* typed;
        const char16_t* snapped;
    };
    // A fraction goes up to .5 or to the next whole number, which loses its point. "2." and "2.0"
    // have nothing to snap and keep their form.
    const Case cases[] = {{u"2.3", u"2.5"}, {u"2.7", u"3"},   {u"2.5", u"2.5"}, {u"2.", u"2."},
                          {u"4", u"4"},     {u"2.0", u"2.0"}, {u"0.1", u"0.5"}, {u"31.9", u"32"}};
    for (const auto& c : cases) EXPECT_EQ(Narrow(SnapDurationText(c.typed)), Narrow(c.snapped)) << Narrow(c.typed);
}

TEST(DurationEdits, ButtonsStepByHalvesNotBelowAHalfAndKeepAPoint)
{
    EXPECT_EQ(StepDurationText(u"2", 0.5), u"2.5");
    // Unlike snapping, a step that lands on a whole number keeps the ".0".
    EXPECT_EQ(StepDurationText(u"2.5", 0.5), u"3.0");
    EXPECT_EQ(StepDurationText(u"1", -0.5), u"0.5");
    EXPECT_EQ(StepDurationText(u"0.5", -0.5), u"0.5");
    // An empty box counts as zero.
    EXPECT_EQ(StepDurationText(u"", 0.5), u"0.5");
}

TEST(DurationEdits, OnlyDigitsOnePointAndBackspaceAreTyped)
{
    EXPECT_TRUE(DurationKeyAccepted(u"2", u'5'));
    EXPECT_TRUE(DurationKeyAccepted(u"2", u'.'));
    // The first argument is the text already in the box, so its point rules out a second one.
    EXPECT_FALSE(DurationKeyAccepted(u"2.5", u'.'));
    EXPECT_TRUE(DurationKeyAccepted(u"2.5", u'\b'));
    EXPECT_FALSE(DurationKeyAccepted(u"2", u'a'));
    EXPECT_FALSE(DurationKeyAccepted(u"2", u'-'));

    String text = u"12.5";
    // The caret stands just after the point. Deleting the point alone would turn 12.5 into 125, so
    // the fraction goes with it.
    EXPECT_TRUE(DurationBackspace(text, 3));
    EXPECT_EQ(text, u"12");
    text = u"12.5";
    // False means the text was left untouched: here a digit precedes the caret, and at 0 nothing
    // does.
    EXPECT_FALSE(DurationBackspace(text, 4));
    EXPECT_FALSE(DurationBackspace(text, 0));
    EXPECT_EQ(text, u"12.5");
}

TEST(TransitionOwner, MatchesTheSlideItEndsOrStartsInsideOfWithinATolerance)
{
    const std::vector<TSlideSpan> slides{{0, 4}, {4, 4}, {8, 4}};
    struct Case {
        double start, length;
        int owner;
    };
    // The end is tried against the slides' ends: 2+2 is 4, where slide 0 ends. 8+0.5 meets no
    // slide's end, so its start inside slide 2 decides.
    const Case cases[] = {
        {2, 2, 0},
        {6, 2, 1},
        {10, 2, 2},
        // As long as its slide: it starts where the slide does and is
        // matched by its end.
        {0, 4, 0},
        {4, 4, 1},
        // Track times rounded to the track's scale.
        {3.9999, 0.0001, 0},
        {4.0001, 3.9995, 1},
        {7.9996, 0.0004, 1},
        // At or after the last slide's start.
        {8, 0.5, 2},
        {12, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransitionOwner(slides, c.start, c.length), c.owner) << c.start << "+" << c.length;
    // This one is over at 0.5, before the only slide starts at 1, so it has no owner.
    EXPECT_EQ(TransitionOwner({{1, 4}}, 0, 0.5), -1);
    EXPECT_EQ(TransitionOwner({}, 0, 0.5), -1);
}

TEST(TransitionPicker, PicksInsideTheRangeAndVariesWithinOneGo)
{
    TTransitionPicker picker;
    EXPECT_EQ(picker.Pick(0), -1);
    EXPECT_EQ(picker.Pick(1), 0);
    std::set<int> seen;
    // Slides handled in the same clock tick must not all get one transition.
    for (int i = 0; i < 64; ++i) {
        const int pick = picker.Pick(8);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, 8);
        seen.insert(pick);
    }
    // A picker that repeated itself would leave one value here; 64 picks out of 8 pass a bound of
    // 3 with ample room for chance.
    EXPECT_GT(seen.size(), 3u);
}

} // namespace
