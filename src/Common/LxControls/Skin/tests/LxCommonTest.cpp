// Layout and text helpers.
#include <gtest/gtest.h>

#include "LxControls/LxCommon.h"

using namespace lx;

namespace {

// The layout, fitting and number-text helpers are called with fixed inputs and compared with
// results worked out by hand. No window or shared state is involved, so the tests can run in any
// order.
TEST(LxCommonTest, ButtonLayoutPlacesGlyphAndCaption)
{
    int gl = -1, gt = -1, tl = -1, tt = -1;
    // The offset of 1 is added to all four results: the glyph starts at 4 + 1 = 5 and the caption
    // at 4 + 16 + 4 + 1 = 25.
    CalcButtonLayout(blGlyphTop, taCenter, taAlignTop, 80, 60, 16, 16, 30, 13, 1, 4, 4, gl, gt, tl, tt);
    EXPECT_EQ(gt, 5);
    EXPECT_EQ(tt, 25);
    EXPECT_EQ(gl, (80 - 16) / 2 + 1);
    EXPECT_EQ(tl, (80 - 30) / 2 + 1);
    CalcButtonLayout(blGlyphLeft, taCenter, taVerticalCenter, 100, 30, 16, 16, 40, 13, 0, 4, 4, gl, gt, tl, tt);
    EXPECT_EQ(gl, (100 - 40 - 16 - 4) / 2);
    EXPECT_EQ(tl, gl + 16 + 4);
    EXPECT_EQ(gt, 7);
    CalcButtonLayout(blGlyphRight, taRightJustify, taAlignBottom, 100, 30, 16, 16, 40, 13, 0, 4, 4, gl, gt, tl, tt);
    EXPECT_EQ(gl, 100 - 16 - 4);
    EXPECT_EQ(tl, 100 - 16 - 40 - 4 - 4);
    EXPECT_EQ(tt, 30 - 13 - 4);
    int untouched = 123;
    // A layout value of 4 matches no case, and the outputs must then keep what the caller had in
    // them.
    CalcButtonLayout(4, taCenter, taAlignTop, 1, 1, 1, 1, 1, 1, 0, 0, 0, untouched, untouched, untouched, untouched);
    EXPECT_EQ(untouched, 123);
}

TEST(LxCommonTest, FitRectangles)
{
    const RECT box{0, 0, 200, 200};
    // Without stretching, 400x300 is halved to 200x150 and centred at top 25, but 100x50 is not
    // enlarged. An empty picture gets the whole box instead of a division by zero.
    const struct {
        int w, h;
        bool stretch, proportional, center;
        RECT expected;
    } cases[] = {
        {400, 300, false, true, true, {0, 25, 200, 175}}, {100, 50, false, true, false, {0, 0, 100, 50}},
        {100, 50, true, false, true, {0, 0, 200, 200}},   {50, 100, true, true, true, {50, 0, 150, 200}},
        {0, 0, true, true, false, {0, 0, 200, 200}},
    };
    for (const auto& c : cases) {
        const RECT r = CalcFitRect(box, c.w, c.h, c.stretch, c.proportional, c.center);
        EXPECT_TRUE(r.left == c.expected.left && r.top == c.expected.top && r.right == c.expected.right &&
                    r.bottom == c.expected.bottom)
            << c.w << "x" << c.h << " gives " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(LxCommonTest, ByteCountsAsText)
{
    // Units step by 1024, and zero carries none. TB is the last unit, so 1100TB does not move on
    // to a larger one.
    const struct {
        uint64_t bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"0"},
        {5, u"5B"},
        {1023, u"1023B"},
        {1024, u"1KB"},
        {1536, u"1.5KB"},
        {1048576, u"1MB"},
        {5368709120ull, u"5GB"},
        {1ull << 40, u"1TB"},
        {1100ull * 1024 * 1024 * 1024 * 1024, u"1100TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileSizeToStr(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(FormatFileSize(2, 1024 + 256), u"1.25KB");
}

TEST(LxCommonTest, TrailingZerosGoAfterThePointOnly)
{
    // "120" has no point and keeps its zero, while "1.0 " loses its trailing space as well.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {{u"2.50", u"2.5"}, {u"3.00", u"3"}, {u"120", u"120"}, {u"1.0 ", u"1"}, {u"10.05", u"10.05"}};
    for (const auto& c : cases) EXPECT_EQ(TrimTrailingZeros(c.in), c.out);
}

} // namespace
