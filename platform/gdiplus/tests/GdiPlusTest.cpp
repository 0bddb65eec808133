#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"
#include "testing/TestSupport.h"

namespace {

// A 32bppARGB picture in its own memory, top-down or bottom-up.
struct Frame {
    int w, h;
    bool bottomUp;
    std::vector<uint32_t> mem;
    Frame(int width, int height, bool up = false) : w(width), h(height), bottomUp(up), mem(size_t(width) * height) {}
    uint32_t* Row(int y) { return mem.data() + size_t(bottomUp ? h - 1 - y : y) * w; }
    uint32_t& At(int x, int y) { return Row(y)[x]; }
    BYTE* Scan0() { return reinterpret_cast<BYTE*>(Row(0)); }
    INT Stride() const { return bottomUp ? -w * 4 : w * 4; }
    GpBitmap* Wrap()
    {
        GpBitmap* b = nullptr;
        EXPECT_EQ(GdipCreateBitmapFromScan0(w, h, Stride(), PixelFormat32bppARGB, Scan0(), &b), Ok);
        return b;
    }
};

uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x * 7 % 256) << 16 | uint32_t(y * 13 % 256) << 8 | uint32_t((x + y) % 256); }

void Fill(Frame& f, uint32_t (*colour)(int, int))
{
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) f.At(x, y) = colour(x, y);
}

class GdiPlus : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(m_token); }
    ULONG_PTR m_token = 0;
};

// Draws `src` through `draw` onto a black destination of the same layout.
template <typename Draw>
Frame Render(int w, int h, bool bottomUp, Draw draw)
{
    Frame dst(w, h, bottomUp), src(w, h, bottomUp);
    Fill(src, Pattern);
    Fill(dst, [](int, int) { return 0xFF000000u; });
    GpBitmap* d = dst.Wrap();
    GpBitmap* s = src.Wrap();
    GpGraphics* g = nullptr;
    EXPECT_EQ(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(d), &g), Ok);
    draw(g, reinterpret_cast<GpImage*>(s));
    GdipDeleteGraphics(g);
    GdipDisposeImage(reinterpret_cast<GpImage*>(s));
    GdipDisposeImage(reinterpret_cast<GpImage*>(d));
    return dst;
}

TEST(GdiPlusStart, CallsFailUntilStarted)
{
    GpBitmap* b = nullptr;
    uint32_t px = 0;
    EXPECT_EQ(GdipCreateBitmapFromScan0(1, 1, 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(&px), &b),
              GdiplusNotInitialized);
    GpMatrix* m = nullptr;
    EXPECT_EQ(GdipCreateMatrix(&m), GdiplusNotInitialized);
}

TEST_F(GdiPlus, BitmapReadsAndWritesCallerMemoryInPlaceBothStrides)
{
    for (bool up : {false, true}) {
        Frame f(5, 3, up);
        GpBitmap* b = f.Wrap();
        ASSERT_EQ(GdipBitmapSetPixel(b, 4, 0, 0x80112233u), Ok);
        EXPECT_EQ(f.At(4, 0), 0x80112233u) << up;
        f.At(1, 2) = 0xFFABCDEFu;
        ARGB c = 0;
        ASSERT_EQ(GdipBitmapGetPixel(b, 1, 2, &c), Ok);
        EXPECT_EQ(c, 0xFFABCDEFu);
        EXPECT_EQ(GdipBitmapGetPixel(b, 5, 0, &c), InvalidParameter);
        UINT w = 0, h = 0;
        GdipGetImageWidth(reinterpret_cast<GpImage*>(b), &w);
        GdipGetImageHeight(reinterpret_cast<GpImage*>(b), &h);
        EXPECT_EQ(w * 10 + h, 53u);
        GdipDisposeImage(reinterpret_cast<GpImage*>(b));
    }
    GpBitmap* bad = nullptr;
    uint32_t px[4];
    EXPECT_EQ(GdipCreateBitmapFromScan0(2, 2, 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(px), &bad), InvalidParameter);
}

TEST_F(GdiPlus, UnscaledDrawAtIntegerPointIsExactAndClipped)
{
    for (bool up : {false, true}) {
        Frame out = Render(16, 12, up, [](GpGraphics* g, GpImage* s) {
            GdipSetClipRectI(g, 4, 3, 8, 6, CombineModeReplace);
            GdipDrawImagePointRectI(g, s, 2, 1, 4, 3, 8, 6, UnitPixel);
        });
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                bool inClip = x >= 4 && x < 12 && y >= 3 && y < 9;
                bool drawn = x >= 2 && x < 10 && y >= 1 && y < 7;
                uint32_t want = inClip && drawn ? Pattern(x + 2, y + 2) : 0xFF000000u;
                ASSERT_EQ(out.At(x, y), want) << x << "," << y << " bottomUp=" << up;
            }
    }
}

TEST_F(GdiPlus, AClipIntersectedWithARectangleKeepsItsEdgePixels)
{
    // A polygon around the whole picture cut to a rectangle inside it: the
    // clip is that rectangle, its left and top rows included, whatever the
    // polygon's own edges or the row order.
    struct Case {
        GpPointF outline[4];
    };
    const Case cases[] = {
        {{{-2, -2}, {20, -2}, {20, 14}, {-2, 14}}},
        {{{8, -9}, {25, 6}, {8, 21}, {-9, 6}}},
    };
    for (const Case& c : cases)
        for (bool up : {false, true}) {
            Frame out = Render(16, 12, up, [&c](GpGraphics* g, GpImage* s) {
                GpPath* path = nullptr;
                GdipCreatePath(FillModeAlternate, &path);
                GdipAddPathPolygon(path, c.outline, 4);
                GdipSetClipPath(g, path, CombineModeReplace);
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
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out.At(2 * i, 2 * i), Pattern(i, i)) << i;
}

TEST_F(GdiPlus, WorldTransformsAndParallelograms)
{
    // A quarter turn about (8, 8) with prepended operations.
    Frame turned = Render(16, 16, false, [](GpGraphics* g, GpImage* s) {
        GdipTranslateWorldTransform(g, 8, 8, MatrixOrderPrepend);
        GdipRotateWorldTransform(g, 90, MatrixOrderPrepend);
        GdipTranslateWorldTransform(g, -8, -8, MatrixOrderPrepend);
        GdipDrawImageI(g, s, 0, 0);
    });
    // Clockwise on screen: source (x, y) lands at (16 - y, x).
    EXPECT_EQ(turned.At(16 - 3, 5), Pattern(5, 3));
    EXPECT_EQ(turned.At(16 - 10, 2), Pattern(2, 10));

    // A parallelogram that mirrors left to right, in both stride layouts.
    for (bool up : {false, true}) {
        Frame mirrored = Render(10, 6, up, [](GpGraphics* g, GpImage* s) {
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
        GpPointF tri[3] = {{0, 0}, {10, 0}, {0, 10}};
        GdipAddPathPolygon(path, tri, 3);
        GdipSetClipPath(g, path, CombineModeReplace);
        GdipSetClipRectI(g, 0, 0, 12, 3, CombineModeIntersect);
        GdipDrawImageI(g, s, 0, 0);
        GdipDeletePath(path);
    });
    EXPECT_EQ(out.At(0, 0), Pattern(0, 0));     // corner pixel centre lies on the shape
    EXPECT_EQ(out.At(6, 2), Pattern(6, 2));
    EXPECT_EQ(out.At(6, 4), 0xFF000000u);       // outside the intersected rectangle
    EXPECT_EQ(out.At(9, 2), 0xFF000000u);       // outside the triangle

    GpRegion* region = nullptr;
    ASSERT_EQ(GdipCreateRegion(&region), Ok);
    GpRect hole{2, 2, 4, 4};
    GdipCombineRegionRectI(region, &hole, CombineModeExclude);
    BOOL visible = TRUE;
    GdipIsVisibleRegionPointI(region, 3, 3, nullptr, &visible);
    EXPECT_FALSE(visible);
    GdipIsVisibleRegionPointI(region, 7, 3, nullptr, &visible);
    EXPECT_TRUE(visible);
    Frame holed = Render(8, 8, false, [region](GpGraphics* g, GpImage* s) {
        GdipSetClipRegion(g, region, CombineModeReplace);
        GdipDrawImageI(g, s, 0, 0);
    });
    EXPECT_EQ(holed.At(3, 3), 0xFF000000u);
    EXPECT_EQ(holed.At(6, 1), Pattern(6, 1));
    GdipSetEmpty(region);
    GdipIsVisibleRegionPointI(region, 7, 3, nullptr, &visible);
    EXPECT_FALSE(visible);
    GdipDeleteRegion(region);
}

TEST_F(GdiPlus, SourceOverBlendsByAlphaAndClearFills)
{
    Frame dst(4, 4), src(4, 4);
    Fill(dst, [](int, int) { return 0xFF0000FFu; });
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
    GdipTranslateMatrix(m, 10, 0, MatrixOrderPrepend);
    GdipScaleMatrix(m, 2, 2, MatrixOrderPrepend);   // scale first, then translate
    GpPointF p{1, 1};
    GdipTransformMatrixPoints(m, &p, 1);
    EXPECT_FLOAT_EQ(p.X, 12);
    EXPECT_FLOAT_EQ(p.Y, 2);
    GdipScaleMatrix(m, 3, 3, MatrixOrderAppend);    // after everything
    p = {1, 1};
    GdipTransformMatrixPoints(m, &p, 1);
    EXPECT_FLOAT_EQ(p.X, 36);
    GpMatrix* inv = nullptr;
    GdipCloneMatrix(m, &inv);
    ASSERT_EQ(GdipInvertMatrix(inv), Ok);
    GdipTransformMatrixPoints(inv, &p, 1);
    EXPECT_NEAR(p.X, 1, 1e-5);
    EXPECT_NEAR(p.Y, 1, 1e-5);
    GdipSetMatrixElements(inv, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(GdipInvertMatrix(inv), InvalidParameter);
    GdipRotateMatrix(m, 90, MatrixOrderAppend);
    FLOAT e[6];
    GdipGetMatrixElements(m, e);
    EXPECT_FLOAT_EQ(e[0], 0);   // exact for quarter turns
    GdipDeleteMatrix(inv);
    GdipDeleteMatrix(m);
}

TEST_F(GdiPlus, LockBitsInPlaceAndConverted)
{
    Frame f(6, 4, true);
    Fill(f, Pattern);
    GpBitmap* b = f.Wrap();
    BitmapData data{};
    GpRect r{1, 1, 3, 2};
    ASSERT_EQ(GdipBitmapLockBits(b, &r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(static_cast<uint32_t*>(data.Scan0)[0], Pattern(1, 1));
    auto* row1 = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + data.Stride);
    EXPECT_EQ(row1[2], Pattern(3, 2));
    EXPECT_EQ(GdipBitmapLockBits(b, &r, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
    GdipBitmapUnlockBits(b, &data);

    ASSERT_EQ(GdipBitmapLockBits(b, &r, ImageLockModeWrite, PixelFormat24bppRGB, &data), Ok);
    BYTE* px = static_cast<BYTE*>(data.Scan0) + data.Stride;   // row 2, column 1
    px[0] = 1; px[1] = 2; px[2] = 3;                           // blue, green, red
    GdipBitmapUnlockBits(b, &data);
    EXPECT_EQ(f.At(1, 2), 0xFF030201u);
    GdipDisposeImage(reinterpret_cast<GpImage*>(b));
}

TEST_F(GdiPlus, EncodersWriteFilesThatDecodeBack)
{
    testsupport::TempFolder folder;
    Frame f(20, 10);
    Fill(f, [](int x, int y) { return (x < 10 ? 0xFFFF0000u : 0xFF00FF00u) ^ (y < 5 ? 0 : 0x000000FFu); });
    GpImage* img = reinterpret_cast<GpImage*>(f.Wrap());
    struct Case { const char* name; CLSID encoder; int tolerance; };
    const Case cases[] = {{"a.png", CLSID_EncoderPng, 0}, {"a.bmp", CLSID_EncoderBmp, 0},
                          {"a.gif", CLSID_EncoderGif, 0}, {"a.jpg", CLSID_EncoderJpeg, 40}};
    for (const auto& c : cases) {
        std::u16string path = base::Utf8ToUtf16(folder.File(c.name));
        ASSERT_EQ(GdipSaveImageToFile(img, path.c_str(), &c.encoder, nullptr), Ok) << c.name;
        std::string probe;
        ASSERT_TRUE(testsupport::Run({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                                      folder.File(c.name)}, &probe)) << c.name;
        EXPECT_EQ(probe.substr(0, 5), "20,10") << c.name;
        GpBitmap* back = nullptr;
        ASSERT_EQ(GdipCreateBitmapFromFile(path.c_str(), &back), Ok) << c.name;
        for (auto [x, y] : {std::pair{2, 2}, std::pair{15, 8}}) {
            ARGB got = 0;
            GdipBitmapGetPixel(back, x, y, &got);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((f.At(x, y) >> shift) & 0xFF), c.tolerance) << c.name;
        }
        GdipDisposeImage(reinterpret_cast<GpImage*>(back));
    }
    GpBitmap* none = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromFile(u"/no/such.png", &none), FileNotFound);
    std::string junk = folder.File("junk.png");
    FILE* fp = fopen(junk.c_str(), "wb");
    fputs("not a picture", fp);
    fclose(fp);
    EXPECT_EQ(GdipCreateBitmapFromFile(base::Utf8ToUtf16(junk).c_str(), &none), UnknownImageFormat);
    GdipDisposeImage(img);
}

} // namespace
