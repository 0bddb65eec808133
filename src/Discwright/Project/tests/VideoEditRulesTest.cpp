// The video edit dialog's rules without a window: every orientation cell
// against the geometry of turning and mirroring, the combos' mappings, the
// trim markers' gap and the watermark's fractions.
#include <gtest/gtest.h>

#include <array>

#include "Corvanta.h"
#include "Project/VideoEditRules.h"

namespace {

using namespace project;

// A picture transform as a 2 x 2 integer matrix (y upwards).
using Matrix = std::array<int, 4>;

// Row-major product for column vectors: Mul(a, b) applies b first and then a, so swapping the
// arguments gives a different picture once a quarter turn meets a single mirror.
Matrix Mul(const Matrix& a, const Matrix& b)
{
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}

Matrix Turn(int angle)
{
    // The double remainder brings negative angles into 0 to 359, so -90 is taken as 270. With y
    // upwards, 90 sends (1, 0) to (0, 1), which is counterclockwise. An angle that is no quarter
    // turn falls to the identity.
    switch ((angle % 360 + 360) % 360) {
    case 90: return {0, -1, 1, 0};
    case 180: return {-1, 0, 0, -1};
    case 270: return {0, 1, -1, 0};
    default: return {1, 0, 0, 1};
    }
}

Matrix Mirror(int mode)
{
    switch (mode) {
    // A horizontal mirror negates x and a vertical one y. Both together equal Turn(180), which
    // lets a half turn be held as a mirror.
    case MIRROR_HORIZONTAL: return {-1, 0, 0, 1};
    case MIRROR_VERTICAL: return {1, 0, 0, -1};
    case MIRROR_BOTH: return {-1, 0, 0, -1};
    default: return {1, 0, 0, 1};
    }
}

// What the processor shows: turned first, then mirrored.
Matrix Picture(TOrientation o)
{
    return Mul(Mirror(o.Mirror), Turn(o.Angle));
}

TEST(VideoEditOrientation, EveryCellShowsThePictureTheButtonAsksFor)
{
    const TOrientationButton buttons[] = {TOrientationButton::Clockwise, TOrientationButton::CounterClockwise,
                                          TOrientationButton::HorizontalMirror, TOrientationButton::VerticalMirror};
    // In the order of `buttons`, since both are indexed by b. Clockwise is Turn(270) because the
    // stored angles run counterclockwise.
    const Matrix applied[] = {Turn(270), Turn(90), Mirror(MIRROR_HORIZONTAL), Mirror(MIRROR_VERTICAL)};
    for (int mirror = 0; mirror < 4; ++mirror)
        for (int angle : {0, 90, 270})
            for (int b = 0; b < 4; ++b) {
                const auto next = NextOrientation({mirror, angle}, buttons[b]);
                ASSERT_TRUE(next) << mirror << "," << angle;
                // The button acts on the picture as shown, so its matrix goes on the left, after
                // the mirror. Pictures are compared, not cells, because two cells can look alike:
                // (3, 90) and (0, 270) give the same matrix.
                EXPECT_EQ(Picture(*next), Mul(applied[b], Picture({mirror, angle})))
                    << "from (" << mirror << ", " << angle << ") button " << b;
                EXPECT_NE(next->Angle, 180);
            }
    EXPECT_FALSE(NextOrientation({0, 180}, TOrientationButton::Clockwise));
}

TEST(VideoEditOrientation, TheCellsThatWereWrong)
{
    // Behind a single mirror the stored angle runs the other way: a counterclockwise press on (1,
    // 90) shows as a turn by -90 in the cell, giving (1, 0).
    EXPECT_EQ(NextOrientation({1, 90}, TOrientationButton::CounterClockwise), (TOrientation{1, 0}));
    EXPECT_EQ(NextOrientation({2, 90}, TOrientationButton::CounterClockwise), (TOrientation{2, 0}));
    EXPECT_EQ(NextOrientation({3, 270}, TOrientationButton::VerticalMirror), (TOrientation{1, 270}));
}

TEST(VideoEditOrientation, FourClockwisePressesComeBack)
{
    TOrientation o{};
    // Exact cells this time: the second press makes a half turn, held as both mirrors at angle 0,
    // and the third leaves that form for plain 90.
    const TOrientation expected[] = {{0, 270}, {3, 0}, {0, 90}, {0, 0}};
    for (const TOrientation& e : expected) {
        o = *NextOrientation(o, TOrientationButton::Clockwise);
        EXPECT_EQ(o, e);
    }
    const auto h = NextOrientation({}, TOrientationButton::HorizontalMirror);
    EXPECT_EQ(NextOrientation(*h, TOrientationButton::VerticalMirror), (TOrientation{3, 0}));
}

TEST(VideoEditCombos, IndexesAndValues)
{
    struct Case {
        int (*valueOf)(int);
        int (*indexOf)(int);
        int index, value;
    } cases[] = {
        {ZoomValueOfIndex, ZoomIndexOfValue, 0, 0},
        {ZoomValueOfIndex, ZoomIndexOfValue, 5, 5},
        {EffectValueOfIndex, EffectIndexOfValue, 3, EFFECT_NEGATIVE},
        {EffectValueOfIndex, EffectIndexOfValue, 4, EFFECT_EMBOSS},
        {InterlacingValueOfIndex, InterlacingIndexOfValue, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valueOf(c.index), c.value);
        EXPECT_EQ(c.indexOf(c.value), c.index);
    }
    // No selection (-1) falls back to ZOOM_FIT, and values without an entry select index 0.
    EXPECT_EQ(ZoomValueOfIndex(-1), ZOOM_FIT);
    EXPECT_EQ(ZoomIndexOfValue(9), 0);
    EXPECT_EQ(EffectIndexOfValue(8), 0);
    EXPECT_EQ(InterlacingIndexOfValue(7), 0);
}

TEST(VideoEditTrim, MarkersKeepOneSecondApartAndInsideTheBar)
{
    // The gap is 100 bar units: an end wanted at 250 with the start at 200 moves to 300.
    EXPECT_DOUBLE_EQ(KeptCutEnd(200, 250, 1000), 300);
    // The bar's end wins over the gap: 950 + 100 would be 1050, so the end stops at 1000, only 50
    // from the start.
    EXPECT_DOUBLE_EQ(KeptCutEnd(950, 960, 1000), 1000);
    EXPECT_DOUBLE_EQ(KeptCutEnd(100, 700, 1000), 700);
    EXPECT_DOUBLE_EQ(KeptCutStart(480, 500), 400);
    EXPECT_DOUBLE_EQ(KeptCutStart(100, 500), 100);
    EXPECT_DOUBLE_EQ(CutOfSeconds(1, 2, 200), 100);
    EXPECT_DOUBLE_EQ(SecondsOfCut(100, 2, 200), 1);
    // A clip of zero length gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(CutOfSeconds(1, 0, 200), 0);
}

TEST(VideoEditWatermark, FractionsOfThePicture)
{
    const TFractionRect r = WatermarkFractions(80, 60, 40, 30, 160, 120);
    EXPECT_FLOAT_EQ(r.Left, 0.5f);
    EXPECT_FLOAT_EQ(r.Top, 0.5f);
    EXPECT_FLOAT_EQ(r.Right, 0.75f);
    EXPECT_FLOAT_EQ(r.Bottom, 0.75f);
    // 150 + 40 = 190 passes the width of 160, so the right edge is held at 1; likewise 140 against
    // 120 below.
    const TFractionRect past = WatermarkFractions(150, 100, 40, 40, 160, 120);
    EXPECT_FLOAT_EQ(past.Right, 1.0f);
    EXPECT_FLOAT_EQ(past.Bottom, 1.0f);
    const TFractionRect none = WatermarkFractions(10, 10, 10, 10, 0, 120);
    EXPECT_FLOAT_EQ(none.Left + none.Top + none.Right + none.Bottom, 0.0f);
}

} // namespace
