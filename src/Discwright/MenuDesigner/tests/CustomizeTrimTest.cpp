// The position bars' trimming rules as tables: the one- and thirty-second
// steps (also for media longer than the bar has units, and without a
// length), the marks dragged, the time edits typed, stored portions loaded.
#include <gtest/gtest.h>

#include "MenuDesigner/CustomizeTrim.h"

namespace {

using namespace menudesign::trim;

TEST(CustomizeTrim, StepsOfOneAndThirtySeconds)
{
    struct Case {
        double length;
        int second, thirty;
    } cases[] = {
        {100, 100, 3000},       {5, 2000, kBarMax}, // thirty seconds cover the whole bar
        {10000, 1, 30},         {20000, 1, 15},     // a unit is two seconds: one unit, never zero
        {400000, 1, 1},                             // thirty seconds are less than a unit
        {0, kBarMax, kBarMax},                      // no length: the whole bar is one step
        {-3, kBarMax, kBarMax},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecondUnits(c.length), c.second) << c.length;
        EXPECT_EQ(ThirtySecondUnits(c.length), c.thirty) << c.length;
    }
}

TEST(CustomizeTrim, BarAndMilliseconds)
{
    EXPECT_EQ(BarToMs(2500, 100), 25000);
    EXPECT_EQ(BarToMs(1, 20000), 2000);
    EXPECT_EQ(BarToMs(5000, 0), 0);
    EXPECT_EQ(MsToBar(25000, 100), 2500);
    EXPECT_EQ(MsToBar(999999, 100), kBarMax);
    EXPECT_EQ(MsToBar(1000, 0), 0);
    EXPECT_EQ(MsToBar(-5, 100), 0);
}

TEST(CustomizeTrim, DraggingAMarkKeepsOneToThirtySeconds)
{
    // 100 s of media: a second is 100 units, thirty seconds 3000.
    struct Case {
        bool startMark;
        int start, end;
        TCut expected;
    } cases[] = {
        {true, 1000, 2000, {1000, 2000, 1000}},
        {true, 1000, 9000, {1000, 4000, 1000}},  // end pulled to 30 s after the start
        {true, 1950, 2000, {1950, 2050, 1950}},  // end pushed to 1 s after the start
        {true, 9950, 9990, {9900, 10000, 9900}}, // no room after the start: the start gives way
        {false, 1000, 9000, {6000, 9000, 9000}}, // start pulled to 30 s before the end
        {false, 1000, 1050, {950, 1050, 1050}},  // start pushed to 1 s before the end
        {false, 0, 50, {0, 100, 100}},           // no room before the end: the end gives way
    };
    for (const Case& c : cases) {
        const TCut got = c.startMark ? DragStart(c.start, c.end, 100) : DragEnd(c.start, c.end, 100);
        EXPECT_EQ(got, c.expected) << c.startMark << " " << c.start << ".." << c.end;
    }
    // Media longer than the bar has units: the portion still has a length.
    const TCut longMedia = DragStart(500, 500, 20000);
    EXPECT_EQ(longMedia, (TCut{500, 501, 500}));
    EXPECT_EQ(DragEnd(500, 500, 20000), (TCut{499, 500, 500}));
    // Without a length the whole bar is the portion.
    EXPECT_EQ(DragStart(300, 400, 0), (TCut{0, kBarMax, 0}));
}

TEST(CustomizeTrim, TypedTimes)
{
    struct Case {
        LONGLONG start, end, newStart, newEnd;
    } cases[] = {
        {5000, 20000, 5000, 20000},
        {5000, 60000, 30000, 35000},  // start pulled up / end pulled down to 30 s
        {20000, 20000, 19000, 21000}, // equal: 1 s apart
        {500, 0, 0, 1500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartTimeChanged(c.start, c.end), c.newStart) << c.start << ".." << c.end;
        EXPECT_EQ(EndTimeChanged(c.start, c.end, 100), c.newEnd) << c.start << ".." << c.end;
    }
    // An end typed equal to the start never passes the media's end.
    EXPECT_EQ(EndTimeChanged(9500, 9500, 10.2), 10200);
    EXPECT_EQ(EndTimeChanged(1000, 1000, 0), 0);
}

TEST(CustomizeTrim, LoadingAPortion)
{
    const TLoadedPortion range = LoadPortion(10000, 25000, 100);
    EXPECT_FALSE(range.SingleFrame);
    EXPECT_EQ(range.Cut, (TCut{1000, 2500, 1000}));
    const TLoadedPortion frame = LoadPortion(40000, 40000, 100);
    EXPECT_TRUE(frame.SingleFrame);
    EXPECT_EQ(frame.Cut, (TCut{0, 3000, 4000}));
    // A video shorter than thirty seconds shows its whole length.
    EXPECT_EQ(LoadPortion(2000, 2000, 10).Cut, (TCut{0, kBarMax, 2000}));
    EXPECT_EQ(LoadPortion(0, 90000, 10).Cut, (TCut{0, kBarMax, 0}));
    EXPECT_EQ(LoadPortion(0, 30000, 0).Cut, (TCut{0, 0, 0}));
}

} // namespace
