/*
 * Scales small hand-made pictures with the resampling functions and compares the resulting bytes
 * with values worked out beforehand. A picture owns its bytes and lends them to a scaler as an
 * ImageRect, which may cover just a part of it. Targets mostly start with a marker byte, so a test
 * can tell written pixels from those left alone. The scalers return 1 when they have done the work
 * and 0 when they refuse it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "shared/Resample.h"

namespace {

// Fills new pictures, padding included, so that a stray write shows up as a changed byte.
constexpr BYTE kUntouched = 0x77;

// A picture of 1, 3 or 4 bytes per pixel; Px addresses image rows, bottom-up
// or top-down as the picture says.
struct Picture {
    int width;
    int height;
    int bytes;
    int stride;
    bool bottomUp;
    std::vector<BYTE> bits;

    // stride has to be declared before bits, because members are initialised in the order of
    // declaration and bits is sized from it. Rows are not rounded up to four bytes: 5 pixels of 3
    // bytes give a stride of 15 unless pad adds more.
    Picture(int w, int h, int bytesPerPixel, bool isBottomUp = true, int pad = 0)
        : width(w), height(h), bytes(bytesPerPixel), stride(w * bytesPerPixel + pad), bottomUp(isBottomUp),
          bits(static_cast<size_t>(stride) * h, kUntouched)
    {
    }
    BYTE* Px(int x, int r)
    {
        // In a bottom-up picture of height 3, image row 0 is memory row 2.
        const int row = bottomUp ? height - 1 - r : r;
        return bits.data() + static_cast<size_t>(row) * stride + x * bytes;
    }
    void Fill(int x, int r, BYTE value, BYTE alpha = 255)
    {
        BYTE* p = Px(x, r);
        for (int c = 0; c < bytes; ++c) p[c] = value;
        if (bytes == 4) p[3] = alpha;
    }
    // The result points into bits, so the picture must outlive it. Nothing is checked here, which
    // lets a test build a rectangle that leaves the picture. The direction of the rows is not
    // passed on; bottomUp matters to Px alone.
    ImageRect Rect(int left, int top, int w, int h)
    {
        return {bits.data(), width, height, stride, bytes * 8, left, top, w, h};
    }
    ImageRect Whole() { return Rect(0, 0, width, height); }
};

Picture Pattern(int w, int h, int bytes, bool bottomUp = true)
{
    Picture p(w, h, bytes, bottomUp);
    // 37 is odd, so up to 256 neighbouring bytes all differ, and a shifted or swapped pixel cannot
    // go unseen in these small pictures.
    for (size_t i = 0; i < p.bits.size(); ++i) p.bits[i] = static_cast<BYTE>(i * 37 + 11);
    return p;
}

TEST(Resample, BilinearTwoByTwoToThreeByThreeCopiesItsEdges)
{
    Picture src(2, 2, 4);
    src.Fill(0, 0, 10, 1);  // top-left
    src.Fill(1, 0, 101, 2); // top-right
    src.Fill(0, 1, 200, 3); // bottom-left
    src.Fill(1, 1, 41, 4);  // bottom-right
    Picture dst(3, 3, 4);
    ASSERT_EQ(ScaleRgb32(src.Whole(), dst.Whole(), SCALE_BILINEAR), 1);

    // Target pixel 1 lies halfway between two source pixels, and fractions are cut off: (10 + 101)
    // / 2 gives 55. The centre is blended from the row means 55 and 120, which gives 87, where the
    // exact mean of the four would be 88. The last row and column are copied, not blended.
    const int expected[3][3] = {{10, 55, 101}, {105, 87, 101}, {200, 200, 41}};
    // Alpha is not blended either: the centre keeps the 1 of the top-left pixel.
    const int alpha[3][3] = {{1, 1, 2}, {1, 1, 2}, {3, 3, 4}};
    for (int r = 0; r < 3; ++r) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(dst.Px(x, r)[0], expected[r][x]) << x << "," << r;
            EXPECT_EQ(dst.Px(x, r)[2], expected[r][x]) << x << "," << r;
            EXPECT_EQ(dst.Px(x, r)[3], alpha[r][x]) << x << "," << r;
        }
    }
}

TEST(Resample, EqualRectanglesReproduceTheSource)
{
    // With equal sizes each target pixel falls exactly on a source pixel, so even the blending
    // modes must return the same bytes, alpha included.
    for (int mode : {SCALE_BILINEAR, SCALE_NEAREST, SCALE_BILINEAR2, SCALE_CUBIC}) {
        Picture src = Pattern(5, 4, 4);
        Picture dst(5, 4, 4);
        ASSERT_EQ(ScaleRgb32(src.Whole(), dst.Whole(), mode), 1) << mode;
        EXPECT_EQ(dst.bits, src.bits) << mode;
    }
    Picture src24 = Pattern(5, 3, 3);
    Picture dst24(5, 3, 3);
    ASSERT_EQ(ScaleRgb24Nearest(src24.Whole(), dst24.Whole()), 1);
    EXPECT_EQ(dst24.bits, src24.bits);
    for (int mode : {SCALE_BILINEAR, SCALE_NEAREST}) {
        Picture src8 = Pattern(7, 3, 1);
        Picture dst8(7, 3, 1);
        ASSERT_EQ(ScaleGray8(src8.Whole(), dst8.Whole(), mode), 1);
        EXPECT_EQ(dst8.bits, src8.bits) << mode;
    }
}

TEST(Resample, OnePixelSourceFillsTheTarget)
{
    // A single pixel has no right or lower neighbour to blend with, so the scalers have to manage
    // without reading one.
    Picture one(1, 1, 4);
    one.Fill(0, 0, 90, 200);
    for (int mode : {SCALE_BILINEAR, SCALE_NEAREST, SCALE_CUBIC}) {
        Picture dst(3, 2, 4);
        ASSERT_EQ(ScaleRgb32(one.Whole(), dst.Whole(), mode), 1) << mode;
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(dst.Px(x, r)[1], 90) << mode;
                EXPECT_EQ(dst.Px(x, r)[3], 200) << mode;
            }
    }
    Picture gray(1, 1, 1, false);
    *gray.Px(0, 0) = 55;
    Picture plane(4, 2, 1, false);
    ASSERT_EQ(ScaleLumaPlane(gray.Whole(), plane.Whole(), SCALE_BILINEAR), 1);
    EXPECT_EQ(plane.bits, std::vector<BYTE>(8, 55));
    // The nearest gray scaler accepts a 1 x 1 target, while the bilinear and box ones refuse a
    // target one pixel wide.
    Picture single(1, 1, 1, false);
    ASSERT_EQ(ScaleGray8Nearest(gray.Whole(), single.Whole()), 1);
    EXPECT_EQ(single.bits[0], 55);
}

TEST(Resample, RefusedCasesWriteNothing)
{
    Picture src = Pattern(4, 4, 4);
    Picture gray = Pattern(4, 4, 1);
    using Scaler = std::function<int(const ImageRect&, const ImageRect&)>;
    // The scalers are brought to one signature so that the same bad input can go through each; the
    // lambda supplies the extra argument of the compositing one.
    const std::vector<std::pair<const char*, Scaler>> scalers = {
        {"bilinear", ScaleRgb32Bilinear},
        {"nearest", ScaleRgb32Nearest},
        {"cubic", ScaleRgb32Cubic},
        {"over", [](const ImageRect& s, const ImageRect& d) { return ScaleRgb32Over(s, d, 0); }},
    };
    for (const auto& [name, scale] : scalers) {
        // A target one pixel wide or one pixel high is refused, whatever its other side measures.
        for (auto [w, h] : {std::pair{1, 3}, std::pair{3, 1}}) {
            Picture dst(4, 4, 4);
            EXPECT_EQ(scale(src.Whole(), dst.Rect(0, 0, w, h)), 0) << name;
            EXPECT_EQ(dst.bits, std::vector<BYTE>(dst.bits.size(), kUntouched)) << name;
        }
        Picture dst(4, 4, 4);
        // Left 2 plus width 3 ends at column 5, outside a picture of 4 columns.
        EXPECT_EQ(scale(src.Whole(), dst.Rect(2, 2, 3, 2)), 0) << name << ": rectangle outside the picture";
        ImageRect noPixels = src.Whole();
        noPixels.bits = nullptr;
        EXPECT_EQ(scale(noPixels, dst.Whole()), 0) << name;
    }
    const std::vector<std::pair<const char*, Scaler>> gray8 = {
        {"gray bilinear", ScaleGray8Bilinear},
        {"gray box", ScaleGray8Box},
        {"luma", [](const ImageRect& s, const ImageRect& d) { return ScaleLumaPlane(s, d, 0); }},
        {"chroma", [](const ImageRect& s, const ImageRect& d) { return ScaleChromaPlane(s, d, 1); }},
    };
    for (const auto& [name, scale] : gray8) {
        Picture dst(4, 4, 1);
        EXPECT_EQ(scale(gray.Whole(), dst.Rect(0, 0, 1, 4)), 0) << name;
        EXPECT_EQ(dst.bits, std::vector<BYTE>(dst.bits.size(), kUntouched)) << name;
    }
    Picture dst(4, 4, 4);
    EXPECT_EQ(ScaleMaskToAlpha(gray.Whole(), dst.Rect(0, 0, 4, 1)), 0);
    EXPECT_EQ(ScaleMaskMultiplyAlpha(gray.Whole(), dst.Rect(0, 0, 1, 4)), 0);
    EXPECT_EQ(ScaleRgb32(src.Whole(), dst.Whole(), 4), 0);
    // The gray picture can serve as its own target because a refused call writes nothing; cubic is
    // not offered for 8-bit pictures.
    EXPECT_EQ(ScaleGray8(gray.Whole(), gray.Whole(), SCALE_CUBIC), 0);
    // One check at the end covers the three refused calls above that were aimed at dst.
    EXPECT_EQ(dst.bits, std::vector<BYTE>(dst.bits.size(), kUntouched));
}

TEST(Resample, NearestAndBoxPositions)
{
    // Rounded positions: 4 -> 2 takes columns 0 and 2; an enlargement keeps
    // its last samples inside the rectangle.
    Picture src(4, 1, 1, false);
    for (int x = 0; x < 4; ++x) *src.Px(x, 0) = static_cast<BYTE>(10 * (x + 1));
    Picture half(2, 1, 1, false);
    ASSERT_EQ(ScaleGray8Nearest(src.Whole(), half.Whole()), 1);
    EXPECT_EQ(half.bits, (std::vector<BYTE>{10, 30}));
    Picture wide(9, 1, 1, false);
    ASSERT_EQ(ScaleGray8Nearest(src.Rect(2, 0, 2, 1), wide.Whole()), 1);
    // Column x reads position x * 2 / 9, rounded: 2 gives 0.44 and takes 30, 3 gives 0.67 and
    // takes 40. Column 7 gives 1.56, which would round to 2, so it is held at the last sample.
    EXPECT_EQ(wide.bits, (std::vector<BYTE>{30, 30, 30, 40, 40, 40, 40, 40, 40}));

    // Box: means of 2x2 samples; the last column reuses the rectangle's last
    // column and the last row samples the last source row.
    Picture box(4, 2, 1, false);
    const BYTE values[2][4] = {{0, 40, 80, 120}, {8, 48, 88, 128}};
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 4; ++x) *box.Px(x, r) = values[r][x];
    Picture out(3, 2, 1, false);
    ASSERT_EQ(ScaleGray8Box(box.Whole(), out.Whole()), 1);
    // The three target columns stand at source columns 0, 1 and 3. A mean spans a column's own
    // position and that of the next one: 24 comes from 0, 40, 8, 48, and 84 from 40, 120, 48, 128.
    // The last column has just 120 and 128, which give 124.
    EXPECT_EQ(out.bits, (std::vector<BYTE>{24, 84, 124, 8, 48, 128}));
}

TEST(Resample, CubicKeepsFlatPicturesFlatWhenSmoothing)
{
    Picture src(16, 16, 4);
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) src.Fill(x, r, 90, 200);
    // One size shrinks and the other enlarges. Flat input stays at exactly 90 only if the filter
    // weights add up to one at each position, so a rounding drift would show here.
    for (auto [w, h] : {std::pair{5, 4}, std::pair{40, 33}}) {
        Picture dst(w, h, 4);
        ASSERT_EQ(ScaleRgb32Cubic(src.Whole(), dst.Whole()), 1);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(dst.Px(x, r)[1], 90) << w << ": " << x << "," << r;
                ASSERT_EQ(dst.Px(x, r)[3], 200);
            }
    }
}

TEST(Resample, LumaPlaneGetsBlackMarginsOnlyOnItsRows)
{
    Picture src(4, 2, 1, false);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 4; ++x) *src.Px(x, r) = 200;
    Picture plane(8, 4, 1, false, 2); // stride 10
    ASSERT_EQ(ScaleLumaPlane(src.Whole(), plane.Rect(2, 1, 4, 2), SCALE_BILINEAR), 1);
    for (int r = 0; r < 4; ++r) {
        const BYTE* row = plane.bits.data() + r * plane.stride;
        // The loop runs over the whole stride, because the black margin also covers the two
        // padding bytes at the end of a written row.
        for (int x = 0; x < plane.stride; ++x) {
            const bool inRows = r == 1 || r == 2;
            const BYTE expected = !inRows ? kUntouched : (x >= 2 && x < 6 ? 200 : 16);
            EXPECT_EQ(row[x], expected) << x << "," << r;
        }
    }
}

TEST(Resample, ChromaPlanesWalkLumaCoordinatesInSteps)
{
    // 4x4 luma with 2x2 chroma [10 20; 30 40].
    std::vector<BYTE> y(16, 100), u = {10, 20, 30, 40}, v = {50, 60, 70, 80};
    const Yuv420Planes src{y.data(), u.data(), v.data(), 4, 2, 2};
    const ImageRect srcRect{y.data(), 4, 4, 4, 8, 0, 0, 4, 4};
    for (int mode : {SCALE_NEAREST, SCALE_BILINEAR}) {
        // The targets start at 0, a value that no source plane holds, so a sample left unwritten
        // would fail the comparison.
        std::vector<BYTE> ty(16, 0), tu(4, 0), tv(4, 0);
        const Yuv420Planes dst{ty.data(), tu.data(), tv.data(), 4, 2, 2};
        ASSERT_EQ(ScaleYuv420(srcRect, src, {ty.data(), 4, 4, 4, 8, 0, 0, 4, 4}, dst, mode), 1);
        EXPECT_EQ(tu, u) << mode;
        EXPECT_EQ(tv, v) << mode;
        EXPECT_EQ(ty, y) << mode;
    }
    // Down to 2x2: the one chroma row is the last, taken from source chroma
    // row (0 + 4 - 1) / 2 = 1.
    std::vector<BYTE> ty(4, 0), tu(1, 0), tv(1, 0);
    const Yuv420Planes dst{ty.data(), tu.data(), tv.data(), 2, 1, 1};
    ASSERT_EQ(ScaleYuv420(srcRect, src, {ty.data(), 2, 2, 2, 8, 0, 0, 2, 2}, dst, SCALE_NEAREST), 1);
    EXPECT_EQ(tu[0], 30);
    EXPECT_EQ(tv[0], 70);
    // The rule against targets one pixel wide holds for the planar scaler too.
    EXPECT_EQ(ScaleYuv420(srcRect, src, {ty.data(), 2, 2, 2, 8, 0, 0, 1, 2}, dst, SCALE_NEAREST), 0);
}

TEST(Resample, CompositingAndMasks)
{
    Picture src(2, 2, 4);
    src.Fill(0, 0, 200, 128);
    src.Fill(1, 0, 200, 128);
    src.Fill(0, 1, 200, 0);
    src.Fill(1, 1, 200, 255);
    Picture dst(2, 2, 4);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 2; ++x) dst.Fill(x, r, 100, 0);
    // 2 -> 2: only (0, 0) is interpolated; the others are edge samples.
    ASSERT_EQ(ScaleRgb32Over(src.Whole(), dst.Whole(), 0), 1);
    EXPECT_EQ(dst.Px(0, 0)[0], 150); // (128 * 200 + 127 * 100) / 255
    // The interpolated pixel also takes on alpha, going from 0 to 128, unlike the edge pixels
    // checked below.
    EXPECT_EQ(dst.Px(0, 0)[3], 128);
    EXPECT_EQ(dst.Px(0, 1)[0], 100); // alpha 0 leaves the target
    EXPECT_EQ(dst.Px(1, 1)[0], 200); // alpha 255 replaces it
    EXPECT_EQ(dst.Px(1, 1)[3], 0);   // edge pixels keep the target alpha

    Picture mask(2, 2, 1);
    *mask.Px(0, 0) = 0;
    *mask.Px(1, 0) = 77;
    *mask.Px(0, 1) = 128;
    *mask.Px(1, 1) = 255;
    Picture target(2, 2, 4);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 2; ++x) target.Fill(x, r, 60, 200);
    // The copy is taken before the first mask is applied, since that call changes target in place.
    Picture multiplied = target;
    ASSERT_EQ(ScaleMaskToAlpha(mask.Whole(), target.Whole()), 1);
    // Mask 0 clears the colour along with the alpha, while mask 77 below leaves the colour and
    // replaces alpha 200 by 77.
    EXPECT_EQ(std::vector<BYTE>(target.Px(0, 0), target.Px(0, 0) + 4), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<BYTE>(target.Px(1, 0), target.Px(1, 0) + 4), (std::vector<BYTE>{60, 60, 60, 77}));
    ASSERT_EQ(ScaleMaskMultiplyAlpha(mask.Whole(), multiplied.Whole()), 1);
    EXPECT_EQ(multiplied.Px(0, 0)[1], 0);
    EXPECT_EQ(multiplied.Px(0, 1)[3], 100); // 128 * 200 / 255
    EXPECT_EQ(multiplied.Px(1, 1)[3], 200);
}

TEST(Resample, RotationFitFactor)
{
    // The factor depends on the rectangle's size and not on its pixels, so a null pointer will do
    // here.
    const ImageRect rect{nullptr, 160, 120, 640, 32, 0, 0, 160, 120};
    EXPECT_DOUBLE_EQ(RotationFitFactor(rect, 0), 1.0);
    EXPECT_DOUBLE_EQ(RotationFitFactor(rect, 180), 1.0);
    EXPECT_DOUBLE_EQ(RotationFitFactor(rect, -360), 1.0);
    // On its side the picture is 120 wide and 160 high; to fit a height of 120 it shrinks by 120 /
    // 160 = 0.75. Half turns and full turns keep the outline, so they need no shrinking.
    EXPECT_DOUBLE_EQ(RotationFitFactor(rect, 90), 0.75);
    EXPECT_DOUBLE_EQ(RotationFitFactor(rect, 45), 0.75);
}

} // namespace
