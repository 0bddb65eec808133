/*
 * Checks the flat GDI+ calls by drawing into pixel memory that the tests own and then reading that
 * memory directly, so a result does not depend on the library's own getters. Frame holds the
 * pixels and wraps them as a bitmap, Render runs one drawing step from a patterned source onto
 * black, and Canvas keeps a bitmap and its graphics open for several steps. The fixtures start the
 * library before each test body and shut it down after it, so handles are released inside the body
 * or in TearDown before the shutdown. Files and streams are checked against independent sources:
 * ffmpeg and ffprobe output, and quantisation tables computed here.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"
#include "testing/HeifFixture.h"
#include "testing/TestSupport.h"
#include "win32/Surface.h"
#include "win32/WinGdi.h"

namespace {

// A 32bppARGB picture in its own memory, top-down or bottom-up.
struct Frame {
    int w, h;
    bool bottomUp;
    std::vector<uint32_t> mem;
    // The memory starts zeroed, which is transparent black. Widening the width before the
    // multiplication makes the product a size_t rather than an int.
    Frame(int width, int height, bool up = false) : w(width), h(height), bottomUp(up), mem(size_t(width) * height) {}
    // Takes a logical row counted from the top of the picture. For a bottom-up 5x3 frame, row 0 is
    // memory row 3 - 1 - 0 = 2, so it starts 10 pixels into the vector.
    uint32_t* Row(int y) { return mem.data() + size_t(bottomUp ? h - 1 - y : y) * w; }
    uint32_t& At(int x, int y) { return Row(y)[x]; }
    // The address of the top row of the picture, not of the start of the memory. In a bottom-up
    // frame that is the last row in memory, and the negative stride walks back from it.
    BYTE* Scan0() { return reinterpret_cast<BYTE*>(Row(0)); }
    // Bytes from one logical row to the next, negative when the rows run backwards: a 5-wide frame
    // gives 20 or -20. It has to agree with Scan0, or the bitmap would address memory outside the
    // vector.
    INT Stride() const { return bottomUp ? -w * 4 : w * 4; }
    // The bitmap works on this frame's memory without a copy, so the frame must outlive it and its
    // vector must not be resized meanwhile. The caller disposes of the returned bitmap.
    GpBitmap* Wrap()
    {
        GpBitmap* b = nullptr;
        EXPECT_EQ(GdipCreateBitmapFromScan0(w, h, Stride(), PixelFormat32bppARGB, Scan0(), &b), Ok);
        return b;
    }
};

// Gives an opaque colour that tells where a pixel came from: red follows x, green follows y and
// blue their sum. Pattern(5, 3) is 0xFF232708 (35, 39, 8). A neighbour to the right differs by 7
// in red and one below by 13 in green, both modulo 256, so a shift by one pixel shows up.
uint32_t Pattern(int x, int y)
{
    return 0xFF000000u | uint32_t(x * 7 % 256) << 16 | uint32_t(y * 13 % 256) << 8 | uint32_t((x + y) % 256);
}

// Writes through logical coordinates, so top-down and bottom-up frames hold the same picture
// although their memory differs. The plain function pointer accepts Pattern as well as lambdas
// that capture nothing.
void Fill(Frame& f, uint32_t (*colour)(int, int))
{
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) f.At(x, y) = colour(x, y);
}

class GdiPlus : public ::testing::Test {
protected:
    // If this fails, gtest skips the test body but still calls TearDown.
    void SetUp() override
    {
        GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(m_token); }
    // Zero until startup fills it in, so TearDown passes a defined value even after a failed
    // start.
    ULONG_PTR m_token = 0;
};

// Draws `src` through `draw` onto a black destination of the same layout.
template <typename Draw>
Frame Render(int w, int h, bool bottomUp, Draw draw)
{
    // The frames are declared before the bitmaps that use their memory and live until the function
    // returns. Both share one row order, so a bottomUp case exercises negative strides on the
    // reading and the writing side at once.
    Frame dst(w, h, bottomUp), src(w, h, bottomUp);
    Fill(src, Pattern);
    Fill(dst, [](int, int) { return 0xFF000000u; });
    GpBitmap* d = dst.Wrap();
    GpBitmap* s = src.Wrap();
    GpGraphics* g = nullptr;
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a Frame.
    EXPECT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(d), &g), Ok);
    draw(g, reinterpret_cast<GpImage*>(s));
    // The graphics goes first, as it draws on the image below it. Once all three handles are
    // released, the result is left in the memory of dst, which the caller then inspects.
    GdipDeleteGraphics(g);
    GdipDisposeImage(reinterpret_cast<GpImage*>(s));
    GdipDisposeImage(reinterpret_cast<GpImage*>(d));
    return dst;
}

// Uses TEST and not the fixture, so nothing has started the library for it. If it runs after
// fixture tests in the same process, it also relies on their shutdown having put the library back
// into the unstarted state.
TEST(GdiPlusStart, CallsFailUntilStarted)
{
    GpBitmap* b = nullptr;
    uint32_t px = 0;
    EXPECT_EQ(GdipCreateBitmapFromScan0(1, 1, 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(&px), &b),
              GdiplusNotInitialized);
    GpMatrix* m = nullptr;
    EXPECT_EQ(GdipCreateMatrix(&m), GdiplusNotInitialized);
}

// Goes both ways between bitmap and memory: a pixel set through the API must appear in the frame,
// and one written into the frame must be returned by the API. Different rows are used for the two,
// so a wrong sign of the stride is noticed.
TEST_F(GdiPlus, BitmapReadsAndWritesCallerMemoryInPlaceBothStrides)
{
    for (bool up : {false, true}) {
        Frame f(5, 3, up);
        GpBitmap* b = f.Wrap();
        // A half transparent colour must arrive unchanged. If the bitmap stored premultiplied
        // colours, the red 0x11 would come out roughly halved.
        ASSERT_EQ(GdipBitmapSetPixel(b, 4, 0, 0x80112233u), Ok);
        EXPECT_EQ(f.At(4, 0), 0x80112233u) << up;
        f.At(1, 2) = 0xFFABCDEFu;
        ARGB c = 0;
        ASSERT_EQ(GdipBitmapGetPixel(b, 1, 2, &c), Ok);
        EXPECT_EQ(c, 0xFFABCDEFu);
        // Column 5 is the first one past a 5-wide bitmap.
        EXPECT_EQ(GdipBitmapGetPixel(b, 5, 0, &c), InvalidParameter);
        UINT w = 0, h = 0;
        GdipGetImageWidth(reinterpret_cast<GpImage*>(b), &w);
        GdipGetImageHeight(reinterpret_cast<GpImage*>(b), &h);
        // Checks both sizes in one comparison: 5 * 10 + 3 = 53, while swapped sizes would give 35.
        EXPECT_EQ(w * 10 + h, 53u);
        GdipDisposeImage(reinterpret_cast<GpImage*>(b));
    }
    GpBitmap* bad = nullptr;
    uint32_t px[4];
    // Two 32-bit pixels need 8 bytes a row, so a stride of 4 must be refused.
    EXPECT_EQ(GdipCreateBitmapFromScan0(2, 2, 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(px), &bad),
              InvalidParameter);
}

TEST_F(GdiPlus, UnscaledDrawAtIntegerPointIsExactAndClipped)
{
    for (bool up : {false, true}) {
        Frame out = Render(16, 12, up, [](GpGraphics* g, GpImage* s) {
            // The clip covers [4, 12) x [3, 9) and the image lands on [2, 10) x [1, 7), so each of
            // them cuts the other and only [4, 10) x [3, 7) is drawn.
            GdipSetClipRectI(g, 4, 3, 8, 6, CombineModeReplace);
            GdipDrawImagePointRectI(g, s, 2, 1, 4, 3, 8, 6, UnitPixel);
        });
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                bool inClip = x >= 4 && x < 12 && y >= 3 && y < 9;
                bool drawn = x >= 2 && x < 10 && y >= 1 && y < 7;
                // Source (4, 3) is placed at (2, 1), so a destination pixel shows the source two
                // further right and two further down: (4, 3) shows Pattern(6, 5). Comparing for
                // equality also rules out smoothing of an unscaled copy.
                uint32_t want = inClip && drawn ? Pattern(x + 2, y + 2) : 0xFF000000u;
                ASSERT_EQ(out.At(x, y), want) << x << "," << y << " bottomUp=" << up;
            }
    }
}

// With the half offset, pixel centres lie at half coordinates. If that shift were applied to the
// destination but not to the source, each pixel would blend with its neighbours instead of
// matching the source exactly.
TEST_F(GdiPlus, HalfPixelOffsetLeavesUnscaledImagesOnTheirPixels)
{
    Frame dst = Render(6, 5, false, [](GpGraphics* g, GpImage* s) {
        GdipSetPixelOffsetMode(g, PixelOffsetModeHalf);
        EXPECT_EQ(GdipDrawImageRect(g, s, 0, 0, 6, 5), Ok);
    });
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.At(x, y), Pattern(x, y)) << x << "," << y;
}

TEST_F(GdiPlus, AClipIntersectedWithARectangleKeepsItsEdgePixels)
{
    // A polygon around the whole picture cut to a rectangle inside it: the
    // clip is that rectangle, its left and top rows included, whatever the
    // polygon's own edges or the row order.
    struct Case {
        GpPointF outline[4];
    };
    // Both outlines enclose the whole 16x12 picture, one with straight edges and one as a diamond
    // about (8, 6) reaching 17 sideways and 15 up and down. The corner (0, 0) lies inside the
    // diamond, since 8/17 + 6/15 is about 0.87 and less than 1.
    const Case cases[] = {
        {{{-2, -2}, {20, -2}, {20, 14}, {-2, 14}}},
        {{{8, -9}, {25, 6}, {8, 21}, {-9, 6}}},
    };
    for (const Case& c : cases)
        for (bool up : {false, true}) {
            // Capturing the case by reference is sound because Render calls the lambda before it
            // returns.
            Frame out = Render(16, 12, up, [&c](GpGraphics* g, GpImage* s) {
                GpPath* path = nullptr;
                GdipCreatePath(FillModeAlternate, &path);
                GdipAddPathPolygon(path, c.outline, 4);
                GdipSetClipPath(g, path, CombineModeReplace);
                // Must follow the path clip: the path replaces the clip and this call then cuts
                // it. In the other order the path would throw the rectangle away.
                GdipSetClipRectI(g, 4, 3, 8, 6, CombineModeIntersect);
                GdipDrawImageI(g, s, 0, 0);
                GdipDeletePath(path);
            });
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    const bool inClip = x >= 4 && x < 12 && y >= 3 && y < 9;
                    ASSERT_EQ(out.At(x, y), inClip ? Pattern(x, y) : 0xFF000000u)
                        << x << "," << y << " outline " << (&c - cases) << " bottomUp=" << up;
                }
        }
}

TEST_F(GdiPlus, ScalingMapsPixelCentresToIntegerPoints)
{
    Frame out = Render(16, 16, false, [](GpGraphics* g, GpImage* s) {
        GdipDrawImageRectRect(g, s, 0, 0, 16, 16, 0, 0, 8, 8, UnitPixel, nullptr, nullptr, nullptr);
    });
    // With pixel centres at integers, doubling sends destination 2i exactly to source i, where
    // interpolation has nothing to mix: (6, 6) shows Pattern(3, 3). Centres at halves would map it
    // to i - 0.25 and blend two pixels. Odd destination pixels lie between two source pixels and
    // are not compared.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out.At(2 * i, 2 * i), Pattern(i, i)) << i;
}

TEST_F(GdiPlus, WorldTransformsAndParallelograms)
{
    // A quarter turn about (8, 8) with prepended operations.
    Frame turned = Render(16, 16, false, [](GpGraphics* g, GpImage* s) {
        // Each prepended operation acts before those already set, so a point passes through these
        // calls from the last to the first. Source (5, 3) becomes (-3, -5), turns to (5, -3) and
        // moves to (13, 5).
        GdipTranslateWorldTransform(g, 8, 8, MatrixOrderPrepend);
        GdipRotateWorldTransform(g, 90, MatrixOrderPrepend);
        GdipTranslateWorldTransform(g, -8, -8, MatrixOrderPrepend);
        GdipDrawImageI(g, s, 0, 0);
    });
    // Clockwise on screen: source (x, y) lands at (16 - y, x).
    EXPECT_EQ(turned.At(16 - 3, 5), Pattern(5, 3));
    // The second point guards against a match by symmetry: (2, 10) becomes (-6, 2), then (-2, -6),
    // then (6, 2).
    EXPECT_EQ(turned.At(16 - 10, 2), Pattern(2, 10));

    // A parallelogram that mirrors left to right, in both stride layouts.
    for (bool up : {false, true}) {
        Frame mirrored = Render(10, 6, up, [](GpGraphics* g, GpImage* s) {
            // The points are where the source's top left, top right and bottom left corners go.
            // Thus x becomes 9 - x: column 0 lands on 9 and column 9 on 0, while the right edge at
            // 10 goes to -1. Starting from 10 instead of 9 would shift the mirrored columns by
            // one.
            GpPointF pts[3] = {{9, 0}, {-1, 0}, {9, 6}};
            GdipDrawImagePointsRect(g, s, pts, 3, 0, 0, 10, 6, UnitPixel, nullptr, nullptr, nullptr);
        });
        EXPECT_EQ(mirrored.At(9, 2), Pattern(0, 2));
        EXPECT_EQ(mirrored.At(0, 4), Pattern(9, 4));
    }
}

TEST_F(GdiPlus, PolygonClipsAndRegionsUseIntegerPixelCentres)
{
    Frame out = Render(12, 12, false, [](GpGraphics* g, GpImage* s) {
        GpPath* path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        // The triangle holds the points with x + y up to 10. Cut to the rows 0 to 2, it contains
        // (6, 2) with the sum 8 but not (9, 2) with 11. The point (6, 4) lies on the slanted edge
        // and is ruled out by the rectangle alone.
        GpPointF tri[3] = {{0, 0}, {10, 0}, {0, 10}};
        GdipAddPathPolygon(path, tri, 3);
        GdipSetClipPath(g, path, CombineModeReplace);
        GdipSetClipRectI(g, 0, 0, 12, 3, CombineModeIntersect);
        GdipDrawImageI(g, s, 0, 0);
        GdipDeletePath(path);
    });
    EXPECT_EQ(out.At(0, 0), Pattern(0, 0)); // corner pixel centre lies on the shape
    EXPECT_EQ(out.At(6, 2), Pattern(6, 2));
    EXPECT_EQ(out.At(6, 4), 0xFF000000u); // outside the intersected rectangle
    EXPECT_EQ(out.At(9, 2), 0xFF000000u); // outside the triangle

    // A new region covers the whole plane, which is why (7, 3) is visible after taking out only
    // the hole. The hole spans 2 to 5 in both directions.
    GpRegion* region = nullptr;
    ASSERT_EQ(GdipCreateRegion(&region), Ok);
    GpRect hole{2, 2, 4, 4};
    GdipCombineRegionRectI(region, &hole, CombineModeExclude);
    BOOL visible = TRUE;
    GdipIsVisibleRegionPointI(region, 3, 3, nullptr, &visible);
    EXPECT_FALSE(visible);
    GdipIsVisibleRegionPointI(region, 7, 3, nullptr, &visible);
    EXPECT_TRUE(visible);
    // The same region is now used as a clip, so hit testing and drawing have to agree about the
    // hole.
    Frame holed = Render(8, 8, false, [region](GpGraphics* g, GpImage* s) {
        GdipSetClipRegion(g, region, CombineModeReplace);
        GdipDrawImageI(g, s, 0, 0);
    });
    EXPECT_EQ(holed.At(3, 3), 0xFF000000u);
    EXPECT_EQ(holed.At(6, 1), Pattern(6, 1));
    // Emptying is the opposite of the initial state: (7, 3), visible a moment ago, must now be
    // outside.
    GdipSetEmpty(region);
    GdipIsVisibleRegionPointI(region, 7, 3, nullptr, &visible);
    EXPECT_FALSE(visible);
    GdipDeleteRegion(region);
}

TEST_F(GdiPlus, SourceOverBlendsByAlphaAndClearFills)
{
    Frame dst(4, 4), src(4, 4);
    Fill(dst, [](int, int) { return 0xFF0000FFu; });
    // The source has alpha 127 of 255, about 0.498. Over opaque blue that leaves red at 127 and
    // blue at 255 - 127 = 128, and the result stays opaque. The tolerance of 2 leaves room for
    // rounding.
    Fill(src, [](int, int) { return 0x7FFF0000u; });
    GpBitmap* d = dst.Wrap();
    GpBitmap* s = src.Wrap();
    GpGraphics* g = nullptr;
    GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(d), &g);
    GdipDrawImageI(g, reinterpret_cast<GpImage*>(s), 0, 0);
    GdipDeleteGraphics(g);
    uint32_t c = dst.At(1, 1);
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NEAR(int((c >> 16) & 0xFF), 127, 2);
    EXPECT_NEAR(int(c & 0xFF), 128, 2);

    // Clearing runs on a second graphics for the same bitmap, so the first one must have left the
    // bitmap usable when it was deleted.
    GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(d), &g);
    GdipGraphicsClear(g, 0xFF000000u);
    GdipDeleteGraphics(g);
    EXPECT_EQ(dst.At(3, 3), 0xFF000000u);
    GdipDisposeImage(reinterpret_cast<GpImage*>(s));
    GdipDisposeImage(reinterpret_cast<GpImage*>(d));
}

TEST_F(GdiPlus, MatrixOperations)
{
    GpMatrix* m = nullptr;
    ASSERT_EQ(GdipCreateMatrix(&m), Ok);
    // With the prepended scale below, the point (1, 1) is doubled to (2, 2) and then moved to (12,
    // 2). Had the scale been appended, x would be 22.
    GdipTranslateMatrix(m, 10, 0, MatrixOrderPrepend);
    GdipScaleMatrix(m, 2, 2, MatrixOrderPrepend); // scale first, then translate
    GpPointF p{1, 1};
    GdipTransformMatrixPoints(m, &p, 1);
    EXPECT_FLOAT_EQ(p.X, 12);
    EXPECT_FLOAT_EQ(p.Y, 2);
    // Appending multiplies the finished result, translation included: (12, 2) becomes (36, 6).
    GdipScaleMatrix(m, 3, 3, MatrixOrderAppend); // after everything
    p = {1, 1};
    GdipTransformMatrixPoints(m, &p, 1);
    EXPECT_FLOAT_EQ(p.X, 36);
    GpMatrix* inv = nullptr;
    // The clone is inverted and m stays as it was, which the rotation below relies on. The point
    // still holds (36, 6), so the inverse must bring it back to (1, 1).
    GdipCloneMatrix(m, &inv);
    ASSERT_EQ(GdipInvertMatrix(inv), Ok);
    GdipTransformMatrixPoints(inv, &p, 1);
    EXPECT_NEAR(p.X, 1, 1e-5);
    EXPECT_NEAR(p.Y, 1, 1e-5);
    // With all elements zero the determinant is zero, so no inverse exists and the call must
    // report that instead of dividing.
    GdipSetMatrixElements(inv, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(GdipInvertMatrix(inv), InvalidParameter);
    GdipRotateMatrix(m, 90, MatrixOrderAppend);
    FLOAT e[6];
    GdipGetMatrixElements(m, e);
    // EXPECT_FLOAT_EQ allows a few units in the last place, which around zero is next to nothing.
    // The matrix scales by 6 here, and 6 times a cosine computed in radians would leave a small
    // remainder and fail.
    EXPECT_FLOAT_EQ(e[0], 0); // exact for quarter turns
    // Quarters tell rounding from truncation: 3 gives 0.75 and then 1, -3 gives -0.75 and then -1,
    // 5 gives 1.25 and then 1, and 1 gives 0.25 and then 0. Truncation would turn the first two
    // into 0.
    GdipSetMatrixElements(inv, 0.25f, 0, 0, 0.25f, 0, 0);
    GpPoint pi[2] = {{3, -3}, {5, 1}}; // to the nearest integers
    ASSERT_EQ(GdipTransformMatrixPointsI(inv, pi, 2), Ok);
    EXPECT_EQ(pi[0].X, 1);
    EXPECT_EQ(pi[0].Y, -1);
    EXPECT_EQ(pi[1].X, 1);
    EXPECT_EQ(pi[1].Y, 0);
    GdipDeleteMatrix(inv);
    GdipDeleteMatrix(m);
}

TEST_F(GdiPlus, LockBitsInPlaceAndConverted)
{
    // A bottom-up frame, so the lock has to return an address and a stride that work with rows
    // running backwards in memory.
    Frame f(6, 4, true);
    Fill(f, Pattern);
    GpBitmap* b = f.Wrap();
    BitmapData data{};
    GpRect r{1, 1, 3, 2};
    ASSERT_EQ(GdipBitmapLockBits(b, &r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(static_cast<uint32_t*>(data.Scan0)[0], Pattern(1, 1));
    // The stride counts bytes and may be negative, so the step is taken on a byte pointer before
    // going back to pixels. Row 1, entry 2 of an area that begins at (1, 1) is the pixel (3, 2).
    auto* row1 = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + data.Stride);
    EXPECT_EQ(row1[2], Pattern(3, 2));
    // One lock at a time: the second is refused while the first is held, even though it only
    // reads. The unlock that follows is what allows the next lock to succeed.
    EXPECT_EQ(GdipBitmapLockBits(b, &r, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
    GdipBitmapUnlockBits(b, &data);

    // The requested format differs from the bitmap's own, so the pixels cannot be handed out in
    // place. What is written here is looked for in the frame only after the unlock.
    ASSERT_EQ(GdipBitmapLockBits(b, &r, ImageLockModeWrite, PixelFormat24bppRGB, &data), Ok);
    BYTE* px = static_cast<BYTE*>(data.Scan0) + data.Stride; // row 2, column 1
    px[0] = 1;
    px[1] = 2;
    px[2] = 3; // blue, green, red
    GdipBitmapUnlockBits(b, &data);
    // The three bytes are stored blue first, so 1, 2, 3 reads as red 3, green 2, blue 1. A 24-bit
    // format carries no alpha, and the pixel becomes opaque.
    EXPECT_EQ(f.At(1, 2), 0xFF030201u);
    GdipDisposeImage(reinterpret_cast<GpImage*>(b));
}

TEST_F(GdiPlus, EncodersWriteFilesThatDecodeBack)
{
    testsupport::TempFolder folder;
    Frame f(20, 10);
    // Four flat quarters: red and green on top, and the same with blue flipped below. (2, 2) is
    // 0xFFFF0000 and (15, 8) is 0xFF00FFFF. Four colours fit into a GIF palette, and the two
    // probed pixels lie away from the borders where JPEG smears most.
    Fill(f, [](int x, int y) { return (x < 10 ? 0xFFFF0000u : 0xFF00FF00u) ^ (y < 5 ? 0 : 0x000000FFu); });
    GpImage* img = reinterpret_cast<GpImage*>(f.Wrap());
    struct Case {
        const char* name;
        CLSID encoder;
        int tolerance;
    };
    // The tolerance is per colour channel. PNG and BMP lose nothing, GIF loses nothing with so few
    // colours, and JPEG is lossy even on flat areas.
    const Case cases[] = {{"a.png", CLSID_EncoderPng, 0},
                          {"a.bmp", CLSID_EncoderBmp, 0},
                          {"a.gif", CLSID_EncoderGif, 0},
                          {"a.jpg", CLSID_EncoderJpeg, 40}};
    for (const auto& c : cases) {
        std::u16string path = base::Utf8ToUtf16(folder.File(c.name));
        ASSERT_EQ(GdipSaveImageToFile(img, path.c_str(), &c.encoder, nullptr), Ok) << c.name;
        // The size is read by ffprobe, so a file that only this library could read back would
        // still fail. Taking the first five characters drops the line end after "20,10".
        std::string probe;
        ASSERT_TRUE(testsupport::Run(
            {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", folder.File(c.name)},
            &probe))
            << c.name;
        EXPECT_EQ(probe.substr(0, 5), "20,10") << c.name;
        GpBitmap* back = nullptr;
        ASSERT_EQ(GdipCreateBitmapFromFile(path.c_str(), &back), Ok) << c.name;
        for (auto [x, y] : {std::pair{2, 2}, std::pair{15, 8}}) {
            ARGB got = 0;
            GdipBitmapGetPixel(back, x, y, &got);
            // Blue, green and red are compared; alpha is left out.
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((f.At(x, y) >> shift) & 0xFF), c.tolerance) << c.name;
        }
        GdipDisposeImage(reinterpret_cast<GpImage*>(back));
    }
    GpBitmap* none = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromFile(u"/no/such.png", &none), FileNotFound);
    std::string junk = folder.File("junk.png");
    // The name ends in .png but the content does not, so the answer has to come from the bytes. It
    // must also differ from the FileNotFound of the path above.
    FILE* fp = fopen(junk.c_str(), "wb");
    fputs("not a picture", fp);
    fclose(fp);
    EXPECT_EQ(GdipCreateBitmapFromFile(base::Utf8ToUtf16(junk).c_str(), &none), UnknownImageFormat);
    GdipDisposeImage(img);

    // A folder or a named pipe where a picture is expected is refused at once.
    const std::string pipe = folder.File("pipe.png");
    // On POSIX systems opening a named pipe for reading waits until something opens it for
    // writing. A load that simply opened the path would therefore hang the whole run.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    for (const std::string& path : {folder.Path(), pipe}) {
        // Starts as Ok, so a load that never reported back could not pass for the expected
        // refusal.
        GpStatus status = Ok;
        EXPECT_TRUE(testsupport::ReturnsWithoutWriter(pipe, [&] {
            GpImage* loaded = nullptr;
            status = GdipLoadImageFromFile(base::Utf8ToUtf16(path).c_str(), &loaded);
        })) << path;
        EXPECT_EQ(status, AccessDenied) << path;
    }
}

constexpr uint32_t White = 0xFFFFFFFFu;

// A black picture with a graphics on it, released in order.
struct Canvas {
    Frame f;
    GpBitmap* bitmap = nullptr;
    GpGraphics* g = nullptr;
    Canvas(int w, int h, uint32_t background = 0xFF000000u) : f(w, h)
    {
        // One colour for all pixels makes the row order irrelevant, so the memory is filled
        // directly. It is done before the bitmap and its graphics exist.
        for (auto& px : f.mem) px = background;
        bitmap = f.Wrap();
        EXPECT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(bitmap), &g), Ok);
    }
    // Deletes the graphics before the image it draws on. The pixel memory goes last, because
    // members are destroyed only after this body has run.
    ~Canvas()
    {
        GdipDeleteGraphics(g);
        GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap));
    }
    // The rectangle is given in the coordinates in force on the graphics, so world, page and
    // container transforms and the clip all act on it. The brush lives for one call only.
    void Fill(float x, float y, float w, float h, ARGB colour = 0xFFFFFFFFu)
    {
        GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(colour, &brush);
        EXPECT_EQ(GdipFillRectangle(g, reinterpret_cast<GpBrush*>(brush), x, y, w, h), Ok);
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    }
    // The pixels that differ from `background`, as x0, y0, x1, y1 (exclusive);
    // x0 > x1 when there are none.
    std::array<int, 4> Ink(uint32_t background = 0xFF000000u) const
    {
        // Starts inside out, so the first differing pixel sets all four sides and an untouched
        // picture stays recognisable. In an 8x4 canvas a lone pixel at (3, 2) turns {8, 4, -1, -1}
        // into {3, 2, 4, 3}. The const_cast is needed because At is not const; nothing is written.
        std::array<int, 4> box{f.w, f.h, -1, -1};
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                if (const_cast<Frame&>(f).At(x, y) != background)
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
        return box;
    }
    // Every pixel is white inside [x0, x1) x [y0, y1) and black outside.
    ::testing::AssertionResult Exactly(int x0, int y0, int x1, int y1) const
    {
        // Compares full colours, so a grey edge pixel left by smoothing counts as a failure too.
        // It suits canvases that started black and were filled with white, and it stops at the
        // first wrong pixel and names it.
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                const uint32_t got = const_cast<Frame&>(f).At(x, y);
                if (got != (inside ? 0xFFFFFFFFu : 0xFF000000u))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << got;
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(GdiPlus, WorldPageAndContainerTransformsPlaceFills)
{
    struct Case {
        const char* name;
        void (*setup)(GpGraphics*);
        float x, y, w, h;
        int x0, y0, x1, y1;
    };
    // Each case gives a setup, the rectangle to fill in the resulting units and the device pixels
    // it must cover, with the right and bottom ends excluded.
    const Case cases[] = {
        {"world translate", [](GpGraphics* g) { GdipTranslateWorldTransform(g, 5, 3, MatrixOrderPrepend); }, 0, 0, 4, 4,
         5, 3, 9, 7},
        {"page scale 2", [](GpGraphics* g) { GdipSetPageScale(g, 2); }, 1, 1, 3, 2, 2, 2, 8, 6},
        {"points at 3/4",
         [](GpGraphics* g) {
             // A point is 1/72 inch and these bitmaps count 96 pixels to the inch, so a point is
             // 4/3 pixel. Scaled by 0.75 it is exactly one pixel, and the rectangle keeps its
             // numbers.
             GdipSetPageUnit(g, UnitPoint);
             GdipSetPageScale(g, 0.75f);
         },
         2, 2, 4, 4, 2, 2, 6, 6},
        {"eighth inches",
         [](GpGraphics* g) {
             // An eighth of an inch is 96 / 8 = 12 pixels. So x = 0.25 starts at 3 and a width of
             // 0.5 adds 6, ending at 9.
             GdipSetPageUnit(g, UnitInch);
             GdipSetPageScale(g, 0.125f);
         },
         0.25f, 0, 0.5f, 0.5f, 3, 0, 9, 6},
        {"world then page",
         [](GpGraphics* g) {
             // World and page scale multiply to 4: x runs from 1 * 4 = 4 over 2 * 4 = 8 pixels to
             // 12, and y from 4 to 8.
             GdipScaleWorldTransform(g, 2, 2, MatrixOrderPrepend);
             GdipSetPageScale(g, 2);
         },
         1, 1, 2, 1, 4, 4, 12, 8},
        {"container over world",
         [](GpGraphics* g) {
             // The container begins with its own identity transform on top of the outer one, so
             // the offsets add up to (5, 2). The container is left open, and the graphics is
             // deleted in that state.
             GdipTranslateWorldTransform(g, 2, 2, MatrixOrderPrepend);
             GraphicsContainer c = 0;
             GdipBeginContainer2(g, &c);
             GdipTranslateWorldTransform(g, 3, 0, MatrixOrderPrepend);
         },
         0, 0, 2, 2, 5, 2, 7, 4},
        {"container over page scale",
         [](GpGraphics* g) {
             // The outer page scale goes on acting underneath the container and the inner one
             // multiplies it. Unit 1 therefore starts at pixel 4 and is 4 pixels wide.
             GdipSetPageScale(g, 2);
             GraphicsContainer c = 0;
             GdipBeginContainer2(g, &c);
             GdipSetPageScale(g, 2);
         },
         1, 1, 1, 1, 4, 4, 8, 8},
    };
    for (const auto& c : cases) {
        // A new canvas for each case, since setups change the graphics and nothing resets it.
        Canvas cv(16, 16);
        c.setup(cv.g);
        cv.Fill(c.x, c.y, c.w, c.h);
        EXPECT_TRUE(cv.Exactly(c.x0, c.y0, c.x1, c.y1)) << c.name;
    }
    Canvas cv(4, 4);
    // Both variables start with values other than those expected at the end, so the getters must
    // really write them. The refused calls come first, followed by settings that have to be
    // accepted and read back.
    GpUnit unit = UnitPixel;
    FLOAT scale = 0;
    EXPECT_EQ(GdipSetPageUnit(cv.g, UnitWorld), InvalidParameter);
    EXPECT_EQ(GdipSetPageScale(cv.g, 0), InvalidParameter);
    EXPECT_EQ(GdipSetPageUnit(cv.g, UnitMillimeter), Ok);
    EXPECT_EQ(GdipSetPageScale(cv.g, 2.5f), Ok);
    GdipGetPageUnit(cv.g, &unit);
    GdipGetPageScale(cv.g, &scale);
    EXPECT_EQ(unit, UnitMillimeter);
    EXPECT_EQ(scale, 2.5f);
}

TEST_F(GdiPlus, ClipSetIntersectUnionAndReset)
{
    struct Case {
        const char* name;
        void (*setup)(GpGraphics*);
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {"replace", [](GpGraphics* g) { GdipSetClipRectI(g, 2, 2, 6, 6, CombineModeReplace); }, 2, 2, 8, 8},
        {"intersect",
         [](GpGraphics* g) {
             // [2, 8) x [2, 8) cut with [4, 14) x [0, 16) leaves [4, 8) x [2, 8).
             GdipSetClipRectI(g, 2, 2, 6, 6, CombineModeReplace);
             GdipSetClipRectI(g, 4, 0, 10, 16, CombineModeIntersect);
         },
         4, 2, 8, 8},
        {"union",
         [](GpGraphics* g) {
             // Two strips, 2 to 5 and 5 to 8, that share only an edge. Their union must show no
             // seam at column 5.
             GdipSetClipRectI(g, 2, 2, 3, 6, CombineModeReplace);
             GdipSetClipRectI(g, 5, 2, 3, 6, CombineModeUnion);
         },
         2, 2, 8, 8},
        {"reset",
         [](GpGraphics* g) {
             GdipSetClipRectI(g, 2, 2, 6, 6, CombineModeReplace);
             GdipResetClip(g);
         },
         0, 0, 16, 16},
        {"set in world, kept on the device",
         [](GpGraphics* g) {
             // A clip is placed with the transform in force when it is set. World 0 to 4 becomes
             // device 3 to 7 and stays there when the transform is reset afterwards.
             GdipTranslateWorldTransform(g, 3, 0, MatrixOrderPrepend);
             GdipSetClipRectI(g, 0, 0, 4, 4, CombineModeReplace);
             GdipResetWorldTransform(g);
         },
         3, 0, 7, 4},
        {"set under page scale",
         [](GpGraphics* g) {
             // The page scale counts as well: 1 to 3 becomes device 2 to 6, and setting the scale
             // back does not shrink the clip.
             GdipSetPageScale(g, 2);
             GdipSetClipRectI(g, 1, 1, 2, 2, CombineModeReplace);
             GdipSetPageScale(g, 1);
         },
         2, 2, 6, 6},
    };
    for (const auto& c : cases) {
        Canvas cv(16, 16);
        c.setup(cv.g);
        // The fill covers the whole canvas, so the white area is exactly the clip.
        cv.Fill(0, 0, 16, 16);
        EXPECT_TRUE(cv.Exactly(c.x0, c.y0, c.x1, c.y1)) << c.name;
    }
}

TEST_F(GdiPlus, SaveRestoreAndContainersBringBackTransformAndClip)
{
    { // a restored state drops every state saved after it
        Canvas cv(16, 16);
        GraphicsState outer = 0, inner = 0;
        ASSERT_EQ(GdipSaveGraphics(cv.g, &outer), Ok);
        // Transform, clip and page scale are all changed after the outer save, so the restore has
        // three things to undo. This clip lies at device 4 to 6.
        GdipTranslateWorldTransform(cv.g, 4, 0, MatrixOrderPrepend);
        GdipSetClipRectI(cv.g, 0, 0, 2, 2, CombineModeReplace);
        GdipSetPageScale(cv.g, 3);
        ASSERT_EQ(GdipSaveGraphics(cv.g, &inner), Ok);
        GdipTranslateWorldTransform(cv.g, 4, 0, MatrixOrderPrepend);
        ASSERT_EQ(GdipRestoreGraphics(cv.g, outer), Ok);
        EXPECT_EQ(GdipRestoreGraphics(cv.g, inner), Ok); // gone with `outer`: no effect
        FLOAT scale = 0;
        GdipGetPageScale(cv.g, &scale);
        EXPECT_EQ(scale, 1.0f);
        // Landing exactly on [1, 4) shows that the offset of 4, the clip and the scale of 3 are
        // all gone. Any of them left over would move, cut or enlarge the square.
        cv.Fill(1, 1, 3, 3);
        EXPECT_TRUE(cv.Exactly(1, 1, 4, 4));
    }
    { // inside a container the clip starts as the outer one and cannot leave it
        Canvas cv(16, 16);
        GdipSetClipRectI(cv.g, 0, 0, 8, 16, CombineModeReplace);
        GdipTranslateWorldTransform(cv.g, 1, 0, MatrixOrderPrepend);
        GraphicsContainer c = 0;
        ASSERT_EQ(GdipBeginContainer2(cv.g, &c), Ok);
        GpMatrix* m = nullptr;
        // Filled with nines so that GdipGetWorldTransform has to overwrite all six elements.
        // Inside the container it reports the identity, although the outer offset of 1 still acts
        // on drawing.
        GdipCreateMatrix2(9, 9, 9, 9, 9, 9, &m);
        GdipGetWorldTransform(cv.g, m);
        FLOAT e[6] = {};
        GdipGetMatrixElements(m, e);
        // The parentheses around the braced list keep the preprocessor from taking its commas as
        // separators between macro arguments.
        EXPECT_EQ(std::vector<FLOAT>(e, e + 6), (std::vector<FLOAT>{1, 0, 0, 1, 0, 0}));
        // Resetting inside the container returns to the outer clip, not to an unlimited one. The
        // fill from -1 to 15 maps to device 0 to 16 and still ends at 8.
        GdipResetClip(cv.g);
        cv.Fill(-1, 0, 16, 1);
        // Device 4 to 20 is cut by the outer clip at 8, so even a replacing clip leaves only 4 to
        // 8.
        GdipSetClipRectI(cv.g, 3, 0, 16, 16, CombineModeReplace); // world (3..) is device (4..)
        cv.Fill(-1, 2, 16, 1);
        // Ending the container brings the outer clip and the offset of 1 back. The offset is reset
        // next, so the last fill shows the clip alone, 0 to 8.
        ASSERT_EQ(GdipEndContainer(cv.g, c), Ok);
        GdipResetWorldTransform(cv.g);
        cv.Fill(0, 4, 16, 1);
        // Each fill used its own row, so one canvas keeps all three results apart. A tuple holds
        // the row and its first and end white column.
        for (auto [y, x0, x1] : {std::tuple{0, 0, 8}, std::tuple{2, 4, 8}, std::tuple{4, 0, 8}})
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(cv.f.At(x, y), x >= x0 && x < x1 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        GdipDeleteMatrix(m);
    }
}

TEST_F(GdiPlus, DashStylesLeaveGapsInProportion)
{
    // Draws a dashed line along row 4 and returns the share of lit pixels among the 48 columns
    // from 8 to 55; row receives the single columns. The patterns repeat after 4, 2, 6 and 8
    // pixels for a 1-wide pen, and each of these divides 48, so the phase of the pattern does not
    // change the share.
    auto coverage = [](GpDashStyle style, float width, std::vector<bool>* row) {
        Canvas cv(64, 8);
        GpPen* pen = nullptr;
        GdipCreatePen1(0xFFFFFFFFu, width, UnitWorld, &pen);
        EXPECT_EQ(GdipSetPenDashStyle(pen, style), Ok);
        // Starts as a style that no caller passes in, so the getter has to write it for the
        // comparison to hold.
        GpDashStyle back = DashStyleCustom;
        GdipGetPenDashStyle(pen, &back);
        EXPECT_EQ(back, style);
        GdipDrawLine(cv.g, pen, 0, 4, 64, 4);
        GdipDeletePen(pen);
        row->clear();
        int lit = 0;
        for (int x = 8; x < 56; ++x) { // whole periods of every pattern, ends left out
            row->push_back(cv.f.At(x, 4) != 0xFF000000u);
            lit += row->back();
        }
        return lit / 48.0;
    };
    std::vector<bool> row;
    EXPECT_EQ(coverage(DashStyleSolid, 1, &row), 1.0);
    // A dash is 3 pen widths long and its gap 1, so 3 of 4 pixels are lit. The margin of 0.1
    // allows for small differences in how the ends are drawn.
    const double dash = coverage(DashStyleDash, 1, &row);
    EXPECT_NEAR(dash, 0.75, 0.1);
    const double dot = coverage(DashStyleDot, 1, &row);
    EXPECT_NEAR(dot, 0.5, 0.1);
    // The share alone would also fit two lit and two dark pixels, so neighbours are compared too.
    for (size_t i = 1; i < row.size(); ++i) EXPECT_NE(row[i], row[i - 1]) << "dots alternate at " << i;
    // Dash and dot light 3 + 1 of 6 pixels; with a second dot it is 3 + 1 + 1 of 8.
    EXPECT_NEAR(coverage(DashStyleDashDot, 1, &row), 4.0 / 6, 0.1);
    EXPECT_NEAR(coverage(DashStyleDashDotDot, 1, &row), 5.0 / 8, 0.1);
    // Patterns scale with the pen: gaps of a 2-wide dotted pen are 2 pixels.
    EXPECT_NEAR(coverage(DashStyleDot, 2, &row), 0.5, 0.1);
    // Each pixel must match at least one neighbour, which rules out runs of a single pixel. The
    // first and last columns are skipped because the window may cut their runs.
    for (size_t i = 1; i + 1 < row.size(); ++i)
        EXPECT_TRUE(row[i] == row[i - 1] || row[i] == row[i + 1]) << "run of one at " << i;
    GpPen* pen = nullptr;
    GdipCreatePen1(0xFFFFFFFFu, 1, UnitWorld, &pen);
    // The custom style cannot be picked through this setter on a pen that was given no pattern.
    EXPECT_EQ(GdipSetPenDashStyle(pen, DashStyleCustom), InvalidParameter);
    EXPECT_EQ(GdipSetPenWidth(pen, 3), Ok);
    FLOAT w = 0;
    GdipGetPenWidth(pen, &w);
    EXPECT_EQ(w, 3.0f);
    GdipDeletePen(pen);
}

TEST_F(GdiPlus, ClonedBrushesOutliveTheirSourceAndImagesReportTheirBounds)
{
    Canvas cv(8, 4);
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(0xFF102030u, &brush);
    GpBrush* clone = nullptr;
    ASSERT_EQ(GdipCloneBrush(reinterpret_cast<GpBrush*>(brush), &clone), Ok);
    // The source goes before the clone is first used, so a clone that merely pointed at it would
    // be caught by the fill.
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    ASSERT_EQ(GdipFillRectangleI(cv.g, clone, 0, 0, 2, 2), Ok);
    GdipDeleteBrush(clone);
    EXPECT_EQ(cv.f.At(1, 1), 0xFF102030u);
    EXPECT_EQ(cv.f.At(2, 1), 0xFF000000u);

    // These variables begin with values other than the expected ones, so a getter that returned Ok
    // without writing would fail the checks below.
    ImageType type = ImageTypeUnknown;
    GpRectF bounds{};
    GpUnit unit = UnitWorld;
    GpImage* image = reinterpret_cast<GpImage*>(cv.bitmap);
    ASSERT_EQ(GdipGetImageType(image, &type), Ok);
    ASSERT_EQ(GdipGetImageBounds(image, &bounds, &unit), Ok);
    EXPECT_EQ(type, ImageTypeBitmap);
    EXPECT_EQ(unit, UnitPixel);
    EXPECT_EQ(bounds.Width, 8);
    EXPECT_EQ(bounds.Height, 4);

    Frame src(2, 2);
    Fill(src, Pattern);
    GpBitmap* s = src.Wrap();
    // Copies the single pixel (1, 1) to (5, 1); neither position is at the origin, so swapped
    // source and destination arguments would show.
    ASSERT_EQ(GdipDrawImageRectRectI(cv.g, reinterpret_cast<GpImage*>(s), 5, 1, 1, 1, 1, 1, 1, 1, UnitPixel, nullptr,
                                     nullptr, nullptr),
              Ok);
    EXPECT_EQ(cv.f.At(5, 1), Pattern(1, 1));
    GdipDisposeImage(reinterpret_cast<GpImage*>(s));
}

TEST_F(GdiPlus, AColourKeyLeavesTheKeyedPixelsUndrawn)
{
    // A bottom-up frame with a single row: memory and picture order are the same here, while the
    // stride passed on is negative.
    Frame src(4, 1, true);
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFFF00000u, 0xFF0000FFu};
    std::copy(std::begin(colours), std::end(colours), src.mem.begin());
    GpBitmap* s = src.Wrap();
    GpImageAttributes* attributes = nullptr;
    ASSERT_EQ(GdipCreateImageAttributes(&attributes), Ok);
    // The two colours bound each channel separately: red from 0xE0 to 0xFF, green and blue exactly
    // 0. Of the four pixels, 0xFF0000 and 0xF00000 fall inside and are left out, while green and
    // blue are drawn.
    ASSERT_EQ(GdipSetImageAttributesColorKeys(attributes, ColorAdjustTypeBitmap, TRUE, 0x00E00000u, 0xFFFF0000u), Ok);
    // The default key spans all colours. It must stay out of effect while the bitmap's own key is
    // on, and take over once that is switched off.
    ASSERT_EQ(GdipSetImageAttributesColorKeys(attributes, ColorAdjustTypeDefault, TRUE, 0, 0xFFFFFFFFu), Ok);
    struct Case {
        BOOL bitmapKey;
        std::array<uint32_t, 4> expected;
    };
    const Case cases[] = {{TRUE, {White, colours[1], White, colours[3]}},
                          {FALSE, {White, White, White, White}}}; // the default key: everything
    for (const auto& c : cases) {
        GdipSetImageAttributesColorKeys(attributes, ColorAdjustTypeBitmap, c.bitmapKey, 0x00E00000u, 0xFFFF0000u);
        // A white background, which is none of the source colours, so a pixel that was not drawn
        // can be told from one that was.
        Canvas cv(4, 2, White);
        ASSERT_EQ(GdipDrawImageRectRectI(cv.g, reinterpret_cast<GpImage*>(s), 0, 0, 4, 1, 0, 0, 4, 1, UnitPixel,
                                         attributes, nullptr, nullptr),
                  Ok);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(cv.f.At(x, 0), c.expected[size_t(x)]) << x << " key " << c.bitmapKey;
    }
    EXPECT_EQ(GdipSetImageAttributesColorKeys(attributes, ColorAdjustType(5), TRUE, 0, 0), InvalidParameter);
    GdipDisposeImageAttributes(attributes);
    GdipDisposeImage(reinterpret_cast<GpImage*>(s));
}

// Text needs the GUI application, as in the program.
class GdiPlusText : public GdiPlus {
protected:
    void SetUp() override
    {
        // Qt allows one application object per process and keeps using argc and argv for as long
        // as it lives. Statics create all of them once, at the first text test, and keep them for
        // the later ones.
        static int argc = 1;
        static char name[] = "gdiplus_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
        GdiPlus::SetUp();
        GpFontFamily* family = nullptr;
        ASSERT_EQ(GdipGetGenericFontFamilySansSerif(&family), Ok);
        ASSERT_EQ(GdipCreateFont(family, 20, FontStyleRegular, UnitPixel, &m_font), Ok);
        // The font has to stay usable without the family handle it was made from, so the handle is
        // given back at once.
        GdipDeleteFontFamily(family);
        GdipCreateSolidFill(0xFF000000u, &m_black);
    }
    void TearDown() override
    {
        // Brush and font are released before the base class shuts the library down.
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(m_black));
        GdipDeleteFont(m_font);
        GdiPlus::TearDown();
    }
    // The buffer holds 32 characters including the terminating zero, the usual limit for Windows
    // font names. It is zeroed first, so a failed call yields an empty name.
    static std::u16string FamilyName(GpFontFamily* family)
    {
        WCHAR name[32] = {};
        EXPECT_EQ(GdipGetFamilyName(family, name, 0), Ok);
        return name;
    }
    // The length -1 means that the text runs to its terminating zero. The default layout has no
    // width or height and so sets no bounds, and without a font of its own a call uses the
    // fixture's 20-pixel font.
    GpRectF Measure(GpGraphics* g, const char16_t* text, GpRectF layout = {0, 0, 0, 0},
                    const GpStringFormat* format = nullptr, INT* lines = nullptr, const GpFont* font = nullptr)
    {
        GpRectF box{};
        EXPECT_EQ(GdipMeasureString(g, text, -1, font ? font : m_font, &layout, format, &box, nullptr, lines), Ok);
        return box;
    }
    GpFont* m_font = nullptr;
    GpSolidFill* m_black = nullptr;
};

TEST_F(GdiPlusText, StringsLandAlignedInTheirRectangle)
{
    // The rectangle spans 10 to 150 across and 10 to 70 down, inside a canvas with a 10-pixel
    // margin, so text that leaves it on any side is still visible to Ink.
    const GpRectF rect{10, 10, 140, 60};
    const double em = 20;
    for (auto h : {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar})
        for (auto v : {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar}) {
            Canvas cv(160, 80, White);
            GpStringFormat* format = nullptr;
            GdipCreateStringFormat(0, 0, &format);
            ASSERT_EQ(GdipSetStringFormatAlign(format, h), Ok);
            ASSERT_EQ(GdipSetStringFormatLineAlign(format, v), Ok);
            ASSERT_EQ(GdipDrawString(cv.g, u"HHH", -1, m_font, &rect, format, reinterpret_cast<GpBrush*>(m_black)), Ok);
            const GpRectF box = Measure(cv.g, u"HHH", rect, format);
            GdipDeleteStringFormat(format);
            const auto ink = cv.Ink(White);
            // An untouched canvas gives x0 greater than x1, so this stops the case before
            // positions are read from an empty box.
            ASSERT_LT(ink[0], ink[2]) << h << v;
            const std::string where = "alignment " + std::to_string(h) + "," + std::to_string(v);
            // The ink lies in the measured box, and the box where the alignment says.
            EXPECT_GE(ink[0], box.X - 1) << where;
            EXPECT_LE(ink[2], box.X + box.Width + 1) << where;
            EXPECT_GE(ink[1], box.Y - 1) << where;
            EXPECT_LE(ink[3], box.Y + box.Height + 1) << where;
            const double inkX = (ink[0] + ink[2]) / 2.0, inkY = (ink[1] + ink[3]) / 2.0;
            // Horizontally the ink itself is compared with the rectangle: left near 10, middle
            // near 80 or right near 150. The 3 pixels allowed at the sides (0.15 * 20) leave room
            // for the space a font keeps beside its letters.
            switch (h) {
            case StringAlignmentNear: EXPECT_NEAR(ink[0], rect.X, 0.15 * em) << where; break;
            case StringAlignmentCenter: EXPECT_NEAR(inkX, rect.X + rect.Width / 2, 1.5) << where; break;
            case StringAlignmentFar: EXPECT_NEAR(ink[2], rect.X + rect.Width, 0.15 * em) << where; break;
            }
            // Vertically the measured box is compared, since capital letters do not fill the
            // height of a line. The box must start at 10, have its middle at 40 or end at 70; when
            // centred, the ink may be 3 pixels off.
            switch (v) {
            case StringAlignmentNear: EXPECT_NEAR(box.Y, rect.Y, 0.01) << where; break;
            case StringAlignmentCenter:
                EXPECT_NEAR(box.Y + box.Height / 2, rect.Y + rect.Height / 2, 0.5) << where;
                EXPECT_NEAR(inkY, rect.Y + rect.Height / 2, 0.15 * em) << where;
                break;
            case StringAlignmentFar: EXPECT_NEAR(box.Y + box.Height, rect.Y + rect.Height, 0.01) << where; break;
            }
            EXPECT_GE(ink[1], rect.Y) << where;
            EXPECT_LE(ink[3], rect.Y + rect.Height) << where;
        }
}

TEST_F(GdiPlusText, AnEmptyLayoutRectangleAlignsAboutItsPoint)
{
    GpStringFormat* format = nullptr;
    GdipCreateStringFormat(0, 0, &format);
    Canvas cv(8, 8);
    // Without width and height the rectangle shrinks to the point (50, 40), and alignment is
    // relative to that. Near puts the top left corner of the box there. The settings below put the
    // middle of the box at x = 50 and its bottom at y = 40. Nothing is drawn, so the small canvas
    // does not matter.
    const GpRectF left = Measure(cv.g, u"HHH", {50, 40, 0, 0}, format);
    GdipSetStringFormatAlign(format, StringAlignmentCenter);
    GdipSetStringFormatLineAlign(format, StringAlignmentFar);
    const GpRectF centred = Measure(cv.g, u"HHH", {50, 40, 0, 0}, format);
    GdipDeleteStringFormat(format);
    EXPECT_EQ(left.X, 50);
    EXPECT_EQ(left.Y, 40);
    EXPECT_NEAR(centred.X + centred.Width / 2, 50, 0.01);
    EXPECT_NEAR(centred.Y + centred.Height, 40, 0.01);
}

TEST_F(GdiPlusText, MeasuringGrowsWithTheTextAndHoldsItsInk)
{
    double lastWidth = 0, height = 0;
    for (const char16_t* text : {u"H", u"HH", u"HHHH", u"HHHH HHHH"}) {
        Canvas cv(240, 40, White);
        const GpRectF layout{5, 5, 0, 0};
        const GpRectF box = Measure(cv.g, text, layout);
        EXPECT_GT(box.Width, lastWidth) << base::Utf16ToUtf8(text);
        // Skipped for the first text, which has nothing to compare with. The texts are all one
        // line, so the height must not depend on their length.
        if (height != 0) {
            EXPECT_EQ(box.Height, height);
        }
        lastWidth = box.Width;
        height = box.Height;
        GdipDrawString(cv.g, text, -1, m_font, &layout, nullptr, reinterpret_cast<GpBrush*>(m_black));
        const auto ink = cv.Ink(White);
        EXPECT_GE(ink[0], box.X - 1);
        EXPECT_LE(ink[2], box.X + box.Width + 1);
        // A lower limit for the ink keeps the box honest: one that was far too wide would contain
        // the ink as well.
        EXPECT_GT(ink[2] - ink[0], box.Width * 0.6);
        EXPECT_GE(ink[1], box.Y - 1);
        EXPECT_LE(ink[3], box.Y + box.Height + 1);
    }
    // A length counts characters; line breaks (CR LF one) add lines.
    Canvas cv(8, 8);
    GpRectF layout{0, 0, 0, 0}, part{}, whole{};
    INT fitted = 0, lines = 0;
    // Two of four characters are measured, so the counts and the width must be those of "HH"
    // alone.
    GdipMeasureString(cv.g, u"HHHH", 2, m_font, &layout, nullptr, &part, &fitted, &lines);
    EXPECT_EQ(fitted, 2);
    EXPECT_EQ(lines, 1);
    EXPECT_FLOAT_EQ(part.Width, Measure(cv.g, u"HH").Width);
    // The 8 characters are five letters, CR LF as two, and a single LF. CR LF still ends just one
    // line, giving three lines. The widest of them is "HH", hence the same width as above.
    GdipMeasureString(cv.g, u"HH\r\nHH\nH", -1, m_font, &layout, nullptr, &whole, &fitted, &lines);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(fitted, 8);
    EXPECT_NEAR(whole.Height, 3 * part.Height, 0.5);
    EXPECT_FLOAT_EQ(whole.Width, part.Width);
}

TEST_F(GdiPlusText, WrappingTrimmingAndLineLimit)
{
    Canvas cv(8, 8);
    const char16_t* text = u"one two three four five six";
    const GpRectF oneLine = Measure(cv.g, text);
    INT lines = 0;
    // Half the width needed, with a height of 0 that sets no limit, so the text wraps into as many
    // lines as it takes.
    const GpRectF narrow{0, 0, oneLine.Width / 2, 0};
    const GpRectF wrapped = Measure(cv.g, text, narrow, nullptr, &lines);
    EXPECT_GE(lines, 2);
    EXPECT_LE(wrapped.Width, narrow.Width);
    GpStringFormat* format = nullptr;
    GdipCreateStringFormat(StringFormatFlagsNoWrap, 0, &format);
    // Without wrapping or trimming the line may run past the layout and is measured in full.
    EXPECT_FLOAT_EQ(Measure(cv.g, text, narrow, format, &lines).Width, oneLine.Width);
    EXPECT_EQ(lines, 1);
    // Trimming now cuts that single line down to the layout width. The format keeps this setting
    // for the checks that follow.
    GdipSetStringFormatTrimming(format, StringTrimmingEllipsisCharacter);
    EXPECT_LE(Measure(cv.g, text, narrow, format).Width, narrow.Width);
    // Only whole lines with a line limit.
    GdipSetStringFormatFlags(format, StringFormatFlagsLineLimit);
    // Room for two and a half lines: the third would be cut and must be dropped altogether. With
    // half a line of room below, not even the first one remains.
    const GpRectF twoLines{0, 0, narrow.Width, oneLine.Height * 2.5f};
    const GpRectF limited = Measure(cv.g, text, twoLines, format, &lines);
    EXPECT_EQ(lines, 2);
    EXPECT_LE(limited.Height, twoLines.Height);
    const GpRectF tooLow{0, 0, narrow.Width, oneLine.Height / 2};
    Measure(cv.g, text, tooLow, format, &lines);
    EXPECT_EQ(lines, 0);
    GdipDeleteStringFormat(format);
}

TEST_F(GdiPlusText, FontUnitsKeepTheirPageSize)
{
    GpFontFamily* family = nullptr;
    GdipGetFamily(m_font, &family);
    GpFont* points = nullptr;
    // 15 points at 96 pixels to the inch are 15 * 96 / 72 = 20 pixels, the size of the fixture's
    // font.
    ASSERT_EQ(GdipCreateFont(family, 15, FontStyleRegular, UnitPoint, &points), Ok); // 20 pixels
    GpFont* world = nullptr;
    ASSERT_EQ(GdipCreateFont(family, 20, FontStyleRegular, UnitWorld, &world), Ok);
    GdipDeleteFontFamily(family);
    Canvas cv(8, 8);
    const GpRectF pixels = Measure(cv.g, u"HHHH");
    EXPECT_NEAR(Measure(cv.g, u"HHHH", {}, nullptr, nullptr, points).Width, pixels.Width, 0.5);
    EXPECT_NEAR(Measure(cv.g, u"HHHH", {}, nullptr, nullptr, world).Width, pixels.Width, 0.5);
    // Results come back in page units, now two pixels each. The pixel font keeps its size on the
    // device and measures half as much, while the world font grows with the page and keeps its
    // number.
    GdipSetPageScale(cv.g, 2);
    // Same size on the page: half as many page units; a world font doubles with the page.
    EXPECT_NEAR(Measure(cv.g, u"HHHH").Width, pixels.Width / 2, 0.5);
    EXPECT_NEAR(Measure(cv.g, u"HHHH", {}, nullptr, nullptr, world).Width, pixels.Width, 0.5);
    GdipDeleteFont(points);
    GdipDeleteFont(world);
    GpFontFamily* sans = nullptr;
    GdipGetGenericFontFamilySansSerif(&sans);
    GpFont* bad = nullptr;
    // A font needs a size above zero and a unit that fixes its size; both refusals are checked
    // with a valid family, so nothing else can cause them.
    EXPECT_EQ(GdipCreateFont(sans, 0, FontStyleRegular, UnitPixel, &bad), InvalidParameter);
    EXPECT_EQ(GdipCreateFont(sans, 10, FontStyleRegular, UnitDisplay, &bad), InvalidParameter);
    GdipDeleteFontFamily(sans);
}

TEST_F(GdiPlusText, OneBitTextHasNoGreyPixels)
{
    for (auto hint : {TextRenderingHintSingleBitPerPixel, TextRenderingHintAntiAlias}) {
        Canvas cv(120, 40, White);
        ASSERT_EQ(GdipSetTextRenderingHint(cv.g, hint), Ok);
        const GpRectF layout{4, 4, 0, 0};
        GdipDrawString(cv.g, u"Sawgrass", -1, m_font, &layout, nullptr, reinterpret_cast<GpBrush*>(m_black));
        // Anything that is neither pure white nor pure black counts as grey. The antialiased round
        // shows that this count does find smoothed edges, so the zero in the one-bit round means
        // something.
        int grey = 0, black = 0;
        for (uint32_t px : cv.f.mem) {
            grey += px != White && px != 0xFF000000u;
            black += px == 0xFF000000u;
        }
        EXPECT_GT(black, 0) << hint;
        if (hint == TextRenderingHintSingleBitPerPixel) {
            EXPECT_EQ(grey, 0);
        } else {
            EXPECT_GT(grey, 0);
        }
    }
}

TEST_F(GdiPlusText, FamiliesByNameGenericAndInstalled)
{
    GpFontFamily* sans = nullptr;
    ASSERT_EQ(GdipGetGenericFontFamilySansSerif(&sans), Ok);
    const std::u16string sansName = FamilyName(sans);
    EXPECT_FALSE(sansName.empty());

    // A bogus non-null pointer, so the check below can see that a failed lookup clears the result.
    GpFontFamily* missing = reinterpret_cast<GpFontFamily*>(1);
    EXPECT_EQ(GdipCreateFontFamilyFromName(u"No Such Family Anywhere", nullptr, &missing), FontFamilyNotFound);
    EXPECT_EQ(missing, nullptr);
    // By name, in any case, spelled back as installed.
    std::u16string upper = sansName;
    // Changes the letters a to z only, whose capitals lie 32 lower; other characters stay as they
    // are.
    for (auto& c : upper) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    GpFontFamily* byName = nullptr;
    ASSERT_EQ(GdipCreateFontFamilyFromName(upper.c_str(), nullptr, &byName), Ok);
    EXPECT_EQ(FamilyName(byName), sansName);
    GdipDeleteFontFamily(byName);

    GpFontCollection* installed = nullptr;
    ASSERT_EQ(GdipNewInstalledFontCollection(&installed), Ok);
    GpFontCollection* again = nullptr;
    GdipNewInstalledFontCollection(&again);
    // Asking twice must give the same collection. It is shared, and the test does not delete it.
    EXPECT_EQ(again, installed);
    INT count = 0, found = 0;
    ASSERT_EQ(GdipGetFontCollectionFamilyCount(installed, &count), Ok);
    ASSERT_GT(count, 0);
    // One place more than reported, so a list longer than the count would be noticed through
    // found.
    std::vector<GpFontFamily*> families(size_t(count) + 1, nullptr);
    ASSERT_EQ(GdipGetFontCollectionFamilyList(installed, count + 1, families.data(), &found), Ok);
    EXPECT_EQ(found, count);
    bool listed = false;
    // The |= evaluates FamilyName for each entry even after a match, so its check covers the whole
    // list.
    for (INT i = 0; i < found; ++i) listed |= FamilyName(families[size_t(i)]) == sansName;
    EXPECT_TRUE(listed);
    GpFontFamily* clone = nullptr;
    ASSERT_EQ(GdipCloneFontFamily(families[0], &clone), Ok);
    EXPECT_EQ(FamilyName(clone), FamilyName(families[0]));
    GdipDeleteFontFamily(clone);
    GpFontFamily* inCollection = nullptr;
    EXPECT_EQ(GdipCreateFontFamilyFromName(sansName.c_str(), installed, &inCollection), Ok);
    GdipDeleteFontFamily(inCollection);
    GdipDeleteFontFamily(sans);
}

TEST_F(GdiPlusText, StringFormatsKeepTheirSettings)
{
    GpStringFormat* typographic = nullptr;
    ASSERT_EQ(GdipStringFormatGetGenericTypographic(&typographic), Ok);
    INT flags = 0;
    // Starts with a value other than the expected one, as the getter's result is not checked.
    StringTrimming trimming = StringTrimmingWord;
    GdipGetStringFormatFlags(typographic, &flags);
    GdipGetStringFormatTrimming(typographic, &trimming);
    EXPECT_EQ(flags, StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
    EXPECT_EQ(trimming, StringTrimmingNone);
    // The valid alignments are 0, 1 and 2. The refused value must not disturb the format, which is
    // changed and cloned next.
    EXPECT_EQ(GdipSetStringFormatAlign(typographic, StringAlignment(3)), InvalidParameter);
    GdipSetStringFormatAlign(typographic, StringAlignmentFar);
    GpStringFormat* clone = nullptr;
    GdipCloneStringFormat(typographic, &clone);
    StringAlignment align = StringAlignmentNear;
    GdipGetStringFormatAlign(clone, &align);
    EXPECT_EQ(align, StringAlignmentFar);
    GdipDeleteStringFormat(clone);
    GdipDeleteStringFormat(typographic);
}

} // namespace

namespace {

// An IStream over bytes in memory, for loading and saving through streams.
class MemoryStream : public IStream {
public:
    std::vector<BYTE> bytes;
    // Reading and writing share this one position. After saving into the stream, a test must set
    // it back to 0 itself before loading, since Seek is not available.
    size_t pos = 0;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are fixed and Release deletes nothing, because the tests keep these streams on
    // the stack.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Hands out what is left and reports S_FALSE when that is less than was asked for: with 20
    // bytes left and 32 wanted, it copies 20. A position at or past the end gives 0 bytes, and the
    // inner min keeps the subtraction from wrapping round.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const size_t n = std::min<size_t>(count, bytes.size() - std::min(pos, bytes.size()));
        // Skipped for zero bytes, as an empty vector may have no address to pass to memcpy.
        if (n) std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        if (read) *read = ULONG(n);
        return n == count ? S_OK : S_FALSE;
    }
    // Overwrites from the current position and grows the data only where the write passes its end:
    // 4 bytes at position 10 of 12 make it 14 long.
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (bytes.size() < pos + count) bytes.resize(pos + count);
        std::memcpy(bytes.data() + pos, buffer, count);
        pos += count;
        if (written) *written = count;
        return S_OK;
    }
    // Without seeking, decoders and encoders that take this stream have to manage with plain
    // sequential reads and writes.
    HRESULT Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULONGLONG) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULONGLONG, ULONGLONG*, ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULONGLONG, ULONGLONG, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULONGLONG, ULONGLONG, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

// Returns nothing when the file cannot be opened, which the caller notices by checking the size.
std::vector<BYTE> ReadAll(const std::string& path)
{
    std::vector<BYTE> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    // An int and not a byte, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(BYTE(c));
    fclose(f);
    return out;
}

// The caller disposes of the image. A failed load is recorded but does not end the test, so
// callers that need the image also check for null.
GpImage* LoadImage(const std::string& path)
{
    GpImage* img = nullptr;
    EXPECT_EQ(GdipLoadImageFromFile(base::Utf8ToUtf16(path).c_str(), &img), Ok) << path;
    return img;
}

// The 8x8 quantisation tables of a JPEG file (natural order), by table id.
std::vector<std::array<int, 64>> QuantTables(const std::vector<BYTE>& jpeg)
{
    // The file stores coefficients along diagonals; entry k tells where the k-th one belongs in
    // rows of eight. The third stored value (k = 2) goes to index 8, the start of the second row.
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    std::vector<std::array<int, 64>> tables(4);
    // Walks the segments after the two-byte start marker. Each is 0xFF, a marker byte and a
    // two-byte length, most significant byte first, which counts itself but not the marker. That
    // is why the step is 2 + length.
    for (size_t i = 2; i + 4 < jpeg.size();) {
        if (jpeg[i] != 0xFF) break;
        const int marker = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xDB)
            for (size_t p = i + 4; p < i + 2 + length; p += 65) {
                // One segment may hold several tables of 65 bytes, an id byte and 64 values. A
                // length of 67 means one table, 132 means two. The low half of the first byte is
                // the id.
                const int id = jpeg[p] & 0x0F;
                for (int k = 0; k < 64; ++k) tables[size_t(id)][size_t(zigzag[k])] = jpeg[p + 1 + size_t(k)];
            }
        // Compressed image data follows the scan header and is not divided into such segments, so
        // the walk ends here.
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    return tables;
}

// libjpeg's tables for a quality: the standard tables scaled, limited to baseline.
std::array<int, 64> LibjpegTable(bool chroma, int quality)
{
    static const int luma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int chromaBase[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                       24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                       99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    // Quality 90 gives a scale of 20 percent and 75 gives 50; below 50 the scale exceeds 100, so
    // 25 gives 200. The quality must be at least 1, as it is a divisor.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::array<int, 64> out{};
    // Adding 50 rounds the integer division. For the first luma value 16, quality 90 gives 370 /
    // 100 = 3 and quality 75 gives 850 / 100 = 8. The lower limit of 1 matters near quality 100,
    // where the result would be 0, and 255 is the largest value a baseline table can hold.
    for (int k = 0; k < 64; ++k)
        out[size_t(k)] = std::clamp(((chroma ? chromaBase : luma)[k] * scale + 50) / 100, 1, 255);
    return out;
}

} // namespace

TEST_F(GdiPlus, AnimatedGifFramesDelaysAndLoopCountMatchFfmpegsDecoding)
{
    testsupport::TempFolder folder;
    const std::string gif = folder.File("a.gif");
    // Five frames a second for 0.6 seconds make three frames of 200 ms. The loop value 0 asks for
    // endless repetition.
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=16x12:rate=5", "-t", "0.6", "-loop", "0", gif}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-i", gif, "-f", "rawvideo", "-pix_fmt", "rgba", folder.File("frames.rgba")}));
    const std::vector<BYTE> expected = ReadAll(folder.File("frames.rgba"));
    // Three full frames of 16x12 with 4 bytes a pixel, 2304 bytes in all. Checking this first
    // keeps the indexing below inside the vector.
    ASSERT_EQ(expected.size(), size_t(3 * 16 * 12 * 4));

    GpImage* img = LoadImage(gif);
    GUID raw{}, dimension{};
    GdipGetImageRawFormat(img, &raw);
    EXPECT_EQ(raw, ImageFormatGIF);
    ASSERT_EQ(GdipImageGetFrameDimensionsList(img, &dimension, 1), Ok);
    EXPECT_EQ(dimension, FrameDimensionTime);
    UINT frames = 0;
    ASSERT_EQ(GdipImageGetFrameCount(img, &FrameDimensionTime, &frames), Ok);
    ASSERT_EQ(frames, 3u);
    for (UINT i = 0; i < frames; ++i) {
        ASSERT_EQ(GdipImageSelectActiveFrame(img, &FrameDimensionTime, i), Ok);
        int differing = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                ARGB got = 0;
                GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(img), x, y, &got);
                // The frames follow one another without gaps. Frame 2, row 1, column 3 starts at
                // ((2 * 12 + 1) * 16 + 3) * 4 = 1612.
                const BYTE* want = &expected[((size_t(i) * 12 + size_t(y)) * 16 + size_t(x)) * 4];
                // The file has the bytes as red, green, blue, alpha, and they are put together as
                // ARGB. Differences are counted per frame, so a bad frame gives one message and
                // not 192.
                const ARGB wanted = ARGB(want[3]) << 24 | ARGB(want[0]) << 16 | ARGB(want[1]) << 8 | want[2];
                differing += got != wanted;
            }
        EXPECT_EQ(differing, 0) << "frame " << i;
    }
    // Frames count from 0, so 3 is the first index past the end.
    EXPECT_EQ(GdipImageSelectActiveFrame(img, &FrameDimensionTime, 3), InvalidParameter);

    UINT size = 0;
    // The size asked for here covers the item's header and the values behind it, so one block
    // holds both and item points at its start.
    ASSERT_EQ(GdipGetPropertyItemSize(img, PropertyTagFrameDelay, &size), Ok);
    std::vector<BYTE> block(size);
    auto* item = reinterpret_cast<PropertyItem*>(block.data());
    ASSERT_EQ(GdipGetPropertyItem(img, PropertyTagFrameDelay, size, item), Ok);
    ASSERT_EQ(item->length, 12u);
    EXPECT_EQ(item->type, PropertyTagTypeLong);
    // Three 4-byte values make the 12 bytes. Delays count hundredths of a second, so 200 ms is 20.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<const UINT*>(item->value)[i], 20u);
    ASSERT_EQ(GdipGetPropertyItemSize(img, PropertyTagLoopCount, &size), Ok);
    // item still points at the start of the block, which holds as long as the loop count needs no
    // more room than the three delays did.
    block.assign(size, 0);
    ASSERT_EQ(GdipGetPropertyItem(img, PropertyTagLoopCount, size, item), Ok);
    // A count of 0 stands for repeating forever, as the file was made.
    EXPECT_EQ(*static_cast<const WORD*>(item->value), 0);
    EXPECT_EQ(GdipGetPropertyItemSize(img, 0x1234, &size), PropertyNotFound);
    GdipDisposeImage(img);
}

TEST_F(GdiPlus, DecodedFormatsReportAlphaPixelFormatAndRawFormat)
{
    testsupport::TempFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        PixelFormat format;
        bool alpha;
        GUID raw;
    };
    const Case cases[] = {
        {"alpha.png", {"-pix_fmt", "rgba"}, PixelFormat32bppARGB, true, ImageFormatPNG},
        {"opaque.png", {"-pix_fmt", "rgb24"}, PixelFormat24bppRGB, false, ImageFormatPNG},
        {"photo.jpg", {"-pix_fmt", "yuvj444p"}, PixelFormat24bppRGB, false, ImageFormatJPEG},
        {"plain.bmp", {"-pix_fmt", "bgr24"}, PixelFormat24bppRGB, false, ImageFormatBMP},
    };
    for (const Case& c : cases) {
        // All files start from the same half transparent red, so whether alpha is reported depends
        // on the pixel format each case asks ffmpeg for.
        std::vector<std::string> args{"-f", "lavfi", "-i", "color=c=red@0.5:s=6x4", "-frames:v", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(folder.File(c.name));
        ASSERT_TRUE(testsupport::Ffmpeg(args)) << c.name;
        GpImage* img = LoadImage(folder.File(c.name));
        // Stops here on a failed load, before the null image reaches the getters.
        ASSERT_NE(img, nullptr);
        PixelFormat format = 0;
        UINT flags = 0;
        GUID raw{};
        GdipGetImagePixelFormat(img, &format);
        GdipGetImageFlags(img, &flags);
        GdipGetImageRawFormat(img, &raw);
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ((flags & ImageFlagsHasAlpha) != 0, c.alpha) << c.name;
        EXPECT_EQ(raw, c.raw) << c.name;
        GdipDisposeImage(img);
    }
    // A metafile has no decoder here.
    const std::string wmf = folder.File("a.wmf");
    FILE* f = fopen(wmf.c_str(), "wb");
    // fwrite with an explicit length, because the zero bytes in the literal would end a string
    // write early.
    fwrite("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\0\0\0\0\0\0", 1, 16, f);
    fclose(f);
    GpImage* none = nullptr;
    EXPECT_EQ(GdipLoadImageFromFile(base::Utf8ToUtf16(wmf).c_str(), &none), UnknownImageFormat);
}

TEST_F(GdiPlus, HeicPhotosOfPhoneCamerasDecode)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("IMG_0001.HEIC");
    ASSERT_TRUE(testsupport::WriteHeic(path, 160, 120));
    GpImage* img = LoadImage(path);
    ASSERT_NE(img, nullptr);
    UINT width = 0, height = 0;
    GUID raw{};
    PixelFormat format = 0;
    GdipGetImageWidth(img, &width);
    GdipGetImageHeight(img, &height);
    GdipGetImageRawFormat(img, &raw);
    GdipGetImagePixelFormat(img, &format);
    EXPECT_EQ(width, 160u);
    EXPECT_EQ(height, 120u);
    EXPECT_EQ(raw, ImageFormatHEIF);
    EXPECT_EQ(format, PixelFormat24bppRGB);
    // The red half stays on the left (within the encoder's loss).
    ARGB left = 0, right = 0;
    // One pixel well inside each half at middle height, away from the border where compression
    // mixes the colours. The wide limits of 200 and 60 separate red from blue without asking for
    // exact values.
    GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(img), 20, 60, &left);
    GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(img), 140, 60, &right);
    EXPECT_GT((left >> 16) & 0xFF, 200u);
    EXPECT_LT(left & 0xFF, 60u);
    EXPECT_GT(right & 0xFF, 200u);
    EXPECT_LT((right >> 16) & 0xFF, 60u);
    GdipDisposeImage(img);
}

TEST_F(GdiPlus, JpegQualityParameterGivesLibjpegsTables)
{
    Frame f(16, 16);
    Fill(f, Pattern);
    GpImage* img = reinterpret_cast<GpImage*>(f.Wrap());
    ULONG quality = 90;
    // The entry holds the address of quality, so assigning to that variable further down changes
    // what the encoder receives without rebuilding the list.
    EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
    // Without parameters the encoder must behave as for quality 75. Table 0 is compared with the
    // luma table and table 1 with the chroma table.
    for (auto [list, q] : {std::pair<const EncoderParameters*, int>{&params, 90}, {nullptr, 75}}) {
        MemoryStream out;
        ASSERT_EQ(GdipSaveImageToStream(img, &out, &CLSID_EncoderJpeg, list), Ok);
        const auto tables = QuantTables(out.bytes);
        EXPECT_EQ(tables[0], LibjpegTable(false, q)) << q;
        EXPECT_EQ(tables[1], LibjpegTable(true, q)) << q;
    }
    // One above the largest quality, 100.
    quality = 101;
    MemoryStream out;
    EXPECT_EQ(GdipSaveImageToStream(img, &out, &CLSID_EncoderJpeg, &params), InvalidParameter);
    // A valid quality again, so the refusal that follows comes from PNG not taking this parameter.
    quality = 90;
    EXPECT_EQ(GdipSaveImageToStream(img, &out, &CLSID_EncoderPng, &params), InvalidParameter);
    const CLSID unknown = MakeGuid("{557CF4FF-1A04-11D3-9A73-0000F81EF32E}");
    EXPECT_EQ(GdipSaveImageToStream(img, &out, &unknown, nullptr), UnknownImageFormat);
    GdipDisposeImage(img);
}

TEST_F(GdiPlus, EncoderListAndStreamsRoundTrip)
{
    UINT count = 0, size = 0;
    ASSERT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
    std::vector<ImageCodecInfo> encoders(count);
    ASSERT_EQ(GdipGetImageEncoders(count, size, encoders.data()), Ok);
    std::vector<GUID> formats;
    for (const auto& e : encoders) formats.push_back(e.FormatID);
    for (const GUID& wanted : {ImageFormatBMP, ImageFormatJPEG, ImageFormatGIF, ImageFormatPNG})
        EXPECT_NE(std::find(formats.begin(), formats.end(), wanted), formats.end());
    // The icon format is expected to be absent from the list of encoders.
    EXPECT_EQ(std::find(formats.begin(), formats.end(), ImageFormatIcon), formats.end());

    Frame f(5, 3);
    Fill(f, Pattern);
    GpImage* img = reinterpret_cast<GpImage*>(f.Wrap());
    // Uses the encoders as the list reports them, so each entry must work and lead back to its own
    // format. Only format and width are compared, as JPEG does not keep exact pixels.
    for (const auto& e : encoders) {
        MemoryStream stream;
        ASSERT_EQ(GdipSaveImageToStream(img, &stream, &e.Clsid, nullptr), Ok);
        stream.pos = 0;
        GpImage* back = nullptr;
        ASSERT_EQ(GdipLoadImageFromStream(&stream, &back), Ok);
        GUID raw{};
        UINT w = 0;
        GdipGetImageRawFormat(back, &raw);
        GdipGetImageWidth(back, &w);
        EXPECT_EQ(raw, e.FormatID);
        EXPECT_EQ(w, 5u);
        GdipDisposeImage(back);
    }
    GpImage* thumb = nullptr;
    // A zero width selects the default of 120, while the given height of 7 is used as it is; the
    // 5x3 proportions are not kept.
    ASSERT_EQ(GdipGetImageThumbnail(img, 0, 7, &thumb, nullptr, nullptr), Ok);
    UINT tw = 0, th = 0;
    GdipGetImageWidth(thumb, &tw);
    GdipGetImageHeight(thumb, &th);
    EXPECT_EQ(tw, 120u);
    EXPECT_EQ(th, 7u);
    GdipDisposeImage(thumb);
    GdipDisposeImage(img);
}

TEST_F(GdiPlus, IndexedBitmapsKeepTheirPaletteThroughGif)
{
    GpBitmap* b = nullptr;
    // With no memory passed in, the bitmap allocates its own pixels, and the stride of 0 is not
    // used for a layout.
    ASSERT_EQ(GdipCreateBitmapFromScan0(4, 2, 0, PixelFormat8bppIndexed, nullptr, &b), Ok);
    INT size = 0;
    GdipGetImagePaletteSize(reinterpret_cast<GpImage*>(b), &size);
    // Eight bytes for the flags and the count, then 256 entries of 4 bytes: 1032, even before a
    // palette has been set.
    EXPECT_EQ(size, 8 + 256 * 4);
    // Room for the same eight bytes and three entries. Count must match what was reserved, since
    // Entries runs on past the struct's own end.
    std::vector<BYTE> block(8 + 3 * 4);
    auto* palette = reinterpret_cast<ColorPalette*>(block.data());
    palette->Flags = 0;
    palette->Count = 3;
    palette->Entries[0] = 0xFF102030;
    palette->Entries[1] = 0xFFA0B0C0;
    palette->Entries[2] = 0xFF0000FF;
    ASSERT_EQ(GdipSetImagePalette(reinterpret_cast<GpImage*>(b), palette), Ok);
    BitmapData data{};
    ASSERT_EQ(GdipBitmapLockBits(b, nullptr, ImageLockModeWrite, PixelFormat8bppIndexed, &data), Ok);
    // The values written are palette indices from 0 to 2, all within the three entries. Rows are
    // found through the returned stride, which may be larger than the four pixels.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) static_cast<BYTE*>(data.Scan0)[y * data.Stride + x] = BYTE((x + y) % 3);
    GdipBitmapUnlockBits(b, &data);

    MemoryStream stream;
    ASSERT_EQ(GdipSaveImageToStream(reinterpret_cast<GpImage*>(b), &stream, &CLSID_EncoderGif, nullptr), Ok);
    stream.pos = 0;
    GpBitmap* back = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromStream(&stream, &back), Ok);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            ARGB got = 0;
            GdipBitmapGetPixel(back, x, y, &got);
            // Compares colours and not indices, so the encoder may reorder the palette as long as
            // each pixel keeps its exact colour.
            EXPECT_EQ(got, palette->Entries[(x + y) % 3]) << x << "," << y;
        }
    GdipDisposeImage(reinterpret_cast<GpImage*>(back));
    GdipDisposeImage(reinterpret_cast<GpImage*>(b));
}

TEST_F(GdiPlus, HatchBrushesAndColourMatrices)
{
    Canvas c(16, 16);
    GpHatch* hatch = nullptr;
    ASSERT_EQ(GdipCreateHatchBrush(HatchStyleCross, 0xFFFFFFFFu, 0xFF0000FFu, &hatch), Ok);
    EXPECT_EQ(GdipFillRectangleI(c.g, reinterpret_cast<GpBrush*>(hatch), 0, 0, 16, 16), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(hatch));
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) white += c.f.At(x, y) == White;
    // A tile is 8x8 and holds one row and one column of lines: 8 + 8 - 1 = 15 pixels. The 16x16
    // canvas takes four tiles, hence 60.
    EXPECT_EQ(white, 4 * 15); // two lines a tile each way, their crossings counted once
    EXPECT_EQ(c.f.At(3, 3), 0xFF0000FFu);

    // Grey through the luminance weights, as a greyscale matrix draws it.
    Frame src(1, 1);
    src.At(0, 0) = 0xFFFF0000u;
    GpBitmap* red = src.Wrap();
    GpImageAttributes* attributes = nullptr;
    GdipCreateImageAttributes(&attributes);
    // Each row says what one input channel adds to the red, green, blue and alpha outputs. Pure
    // red gives 0.299 * 255, about 76 or 0x4C, in all three colours, and the fourth row passes
    // alpha through.
    ColorMatrix grey{{{0.299f, 0.299f, 0.299f, 0, 0},
                      {0.587f, 0.587f, 0.587f, 0, 0},
                      {0.114f, 0.114f, 0.114f, 0, 0},
                      {0, 0, 0, 1, 0},
                      {0, 0, 0, 0, 1}}};
    ASSERT_EQ(GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeBitmap, TRUE, &grey, nullptr,
                                                ColorMatrixFlagsDefault),
              Ok);
    EXPECT_EQ(GdipDrawImageRectRectI(c.g, reinterpret_cast<GpImage*>(red), 0, 0, 1, 1, 0, 0, 1, 1, UnitPixel,
                                     attributes, nullptr, nullptr),
              Ok);
    EXPECT_EQ(c.f.At(0, 0), 0xFF4C4C4Cu);
    GdipDisposeImageAttributes(attributes);
    GdipDisposeImage(reinterpret_cast<GpImage*>(red));
}

TEST_F(GdiPlus, GraphicsOnADeviceContextAndGdiBitmapsAndRegions)
{
    QImage white(8, 6, QImage::Format_ARGB32_Premultiplied);
    white.fill(0xFFFFFFFFu);
    HBITMAP hbitmap = win32::BitmapFromImage(white);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hbitmap);
    // The graphics must take over the origin of the device context, so the 3x2 fill at (0, 0)
    // covers columns 2 to 4 and rows 1 to 2.
    SetViewportOrgEx(dc, 2, 1, nullptr); // logical (0, 0) is pixel (2, 1)
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(dc, &g), Ok);
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(0xFFFF0000u, &brush);
    GdipFillRectangleI(g, reinterpret_cast<GpBrush*>(brush), 0, 0, 3, 2);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    // The graphics is deleted before the pixels are read, so anything it still held back has to be
    // in the bitmap by then.
    GdipDeleteGraphics(g);
    // A reference to the image inside the GDI bitmap, valid only until that bitmap is deleted.
    const QImage& drawn = *win32::BitmapImage(hbitmap);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(drawn.pixel(x, y), (x >= 2 && x < 5 && y >= 1 && y < 3) ? 0xFFFF0000u : 0xFFFFFFFFu)
                << x << "," << y;
    // The bitmap is taken out of the context first; it is still used below, and GDI does not
    // delete a bitmap that is selected.
    SelectObject(dc, old);
    DeleteDC(dc);

    GpBitmap* copy = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromHBITMAP(hbitmap, nullptr, &copy), Ok);
    ARGB px = 0;
    GdipBitmapGetPixel(copy, 2, 1, &px);
    EXPECT_EQ(px, 0xFFFF0000u);
    HBITMAP back = nullptr;
    // The picture has now gone from GDI to GDI+ and back, and the same pixel is checked after each
    // step.
    ASSERT_EQ(GdipCreateHBITMAPFromBitmap(copy, &back, 0), Ok);
    EXPECT_EQ(win32::BitmapImage(back)->pixel(2, 1), 0xFFFF0000u);
    DeleteObject(back);
    GdipDisposeImage(reinterpret_cast<GpImage*>(copy));
    DeleteObject(hbitmap);

    HRGN two = CreateRectRgn(1, 1, 4, 3);
    HRGN other = CreateRectRgn(6, 2, 7, 5);
    // The two rectangles do not touch, so the region cannot be reduced to a single box on the way.
    CombineRgn(two, two, other, RGN_OR);
    GpRegion* region = nullptr;
    ASSERT_EQ(GdipCreateRegionHrgn(two, &region), Ok);
    BOOL inside = FALSE;
    // Right and bottom edges are excluded, as in GDI: column 4 is already outside the first
    // rectangle, and in the second, row 4 is the last one inside and row 5 is out.
    for (auto [x, y, want] : {std::tuple{1, 1, TRUE}, {3, 2, TRUE}, {4, 2, FALSE}, {6, 4, TRUE}, {6, 5, FALSE}}) {
        GdipIsVisibleRegionPointI(region, x, y, nullptr, &inside);
        EXPECT_EQ(inside, want) << x << "," << y;
    }
    HRGN again = nullptr;
    ASSERT_EQ(GdipGetRegionHRgn(region, nullptr, &again), Ok);
    EXPECT_TRUE(EqualRgn(again, two));
    DeleteObject(again);
    DeleteObject(other);
    DeleteObject(two);
    GdipDeleteRegion(region);
}

TEST_F(GdiPlus, DcOfAnImageGraphicsWritesBackAndDrawingGoesOn)
{
    Canvas c(4, 3);
    HDC dc = nullptr;
    // Between GdipGetDC and GdipReleaseDC the picture is drawn through GDI. The frame is checked
    // only after the release, which must have brought the pixels back.
    ASSERT_EQ(GdipGetDC(c.g, &dc), Ok);
    RECT all{0, 0, 4, 3};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    ASSERT_EQ(GdipReleaseDC(c.g, dc), Ok);
    // GDI colours carry no alpha, yet the pixel has to come back opaque.
    EXPECT_EQ(c.f.At(3, 2), 0xFFFF0000u);
    // The same graphics must work again after the release, and must keep what GDI drew around the
    // new pixel.
    c.Fill(0, 0, 1, 1);
    EXPECT_EQ(c.f.At(0, 0), White);
    EXPECT_EQ(c.f.At(1, 0), 0xFFFF0000u);
}
TEST_F(GdiPlus, AScaledImageCoversItsEdgePixels)
{
    Frame src(16, 12);
    Fill(src, [](int, int) { return 0xFF0000FFu; });
    GpBitmap* s = src.Wrap();
    Canvas c(16, 12);
    EXPECT_EQ(GdipDrawImageRect(c.g, reinterpret_cast<GpImage*>(s), 0, 0, 8, 6), Ok);
    // The picture is halved from 16x12 to 8x6. Sampling beyond the source border must not leave
    // the first or last row or column undrawn. The box only asks that these pixels differ from
    // black, so blended edge colours are allowed.
    EXPECT_EQ(c.Ink(), (std::array<int, 4>{0, 0, 8, 6}));
    GdipDisposeImage(reinterpret_cast<GpImage*>(s));
}
