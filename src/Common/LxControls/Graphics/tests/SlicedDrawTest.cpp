/*
 * Checks nine-slice drawing, where margins cut a picture into corners, edges and a centre that are
 * stretched separately, and the regions that go with it. The drawing cases paint from one memory
 * DC to another and read pixels back; the source gives each piece its own colour, so the colour
 * found at a point names the piece drawn there. The region cases build regions from a bitmap's
 * pixels and stretch their rectangles by the same margin rule. A fixture makes sure that the GUI
 * application exists before a case runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "LxControls/SlicedDraw.h"
#include "vcl/Graphics.h"
#include "win32/Surface.h"

using namespace lx;

namespace {

// A 30 x 30 source with 10-pixel margins: each of the nine pieces has its own colour.
constexpr COLORREF kPieceColour[3][3] = {
    {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
    {RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)},
    {RGB(128, 0, 0), RGB(0, 128, 0), RGB(0, 0, 128)},
};
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory DC with its own bitmap, filled with white at the start so that an untouched pixel can
// be told from a drawn one. It owns both handles and frees them in its destructor.
struct Canvas {
    Canvas(int w, int h) : dc(CreateCompatibleDC(nullptr)), bitmap(CreateCompatibleBitmap(nullptr, w, h))
    {
        // The DC's original bitmap is kept because it has to be selected again before the own one
        // can be deleted.
        old = SelectObject(dc, bitmap);
        Fill(0, 0, w, h, kWhite);
    }
    ~Canvas()
    {
        // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the
        // old one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    void Fill(int l, int t, int r, int b, COLORREF c)
    {
        HBRUSH brush = CreateSolidBrush(c);
        // FillRect leaves out the right and bottom edge, so rectangles that share an edge do not
        // overlap.
        RECT rect{l, t, r, b};
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
    // Takes logical coordinates, so a shifted window origin applies here just as it does to
    // drawing into the same DC.
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// The source picture: the piece in row r and column c covers 10 x 10 pixels from (c x 10, r x 10).
struct NineSlice : Canvas {
    NineSlice() : Canvas(30, 30)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) Fill(c * 10, r * 10, c * 10 + 10, r * 10 + 10, kPieceColour[r][c]);
    }
};

class SlicedDraw : public ::testing::Test {
protected:
    void SetUp() override { win32::EnsureApplication(); }
};

TEST_F(SlicedDraw, EveryPieceSelectorDrawsItsPieces)
{
    NineSlice src;
    // The four destination margins all differ, and differ from the source margins, so a side that
    // is mixed up or taken from the wrong set moves an edge and shows.
    const TSliceMargins sm{10, 10, 10, 10}, dm{12, 8, 14, 6};
    const int W = 60, H = 50;
    // Which of the nine cells (rows top to bottom, columns left to right) each selector draws.
    const char* cells[9] = {"111111111", "111101111", "000010000", "100100100", "010010010",
                            "001001001", "111000000", "000111000", "000000111"};
    for (BYTE piece = 0; piece < 9; ++piece) {
        // The canvas is 10 pixels larger than the target, which starts at (5, 5). That leaves a
        // white frame of 5 pixels in which drawing outside the rectangle would be seen. A new
        // canvas for each selector keeps pieces of the previous one out.
        Canvas dst(W + 10, H + 10);
        RECT destRect{5, 5, 5 + W, 5 + H};
        ASSERT_TRUE(DrawSliced(dst.dc, destRect, src.dc, RECT{0, 0, 30, 30}, sm, dm, kSliceOpaque, 0, piece, nullptr));
        for (int y = 0; y < H + 10; ++y)
            for (int x = 0; x < W + 10; ++x) {
                // Position within the target rectangle; negative or too large values belong to the
                // white frame.
                int lx = x - 5, ly = y - 5;
                COLORREF want = kWhite;
                if (lx >= 0 && ly >= 0 && lx < W && ly < H) {
                    // The expected cell comes from the destination margins alone: below the near
                    // margin it is 0, from the size less the far margin on it is 2, and 1 in
                    // between.
                    int col = lx < dm.Left ? 0 : lx < W - dm.Right ? 1 : 2;
                    int row = ly < dm.Top ? 0 : ly < H - dm.Bottom ? 1 : 2;
                    // The centre alone fills the rectangle; the middle column
                    // spans the width and the middle row the height.
                    if (piece == kPieceCentre)
                        want = kPieceColour[1][1];
                    else if (piece == kPieceMiddleColumn)
                        want = kPieceColour[row][1];
                    else if (piece == kPieceMiddleRow)
                        want = kPieceColour[1][col];
                    else if (cells[piece][row * 3 + col] == '1')
                        want = kPieceColour[row][col];
                }
                // ASSERT stops at the first wrong pixel; otherwise a shifted edge would report up
                // to 70 x 60 = 4200 failures.
                ASSERT_EQ(dst.At(x, y), want) << "piece " << int(piece) << " at " << x << "," << y;
            }
    }
}

TEST_F(SlicedDraw, TopRowIsOnlyItsMarginHigh)
{
    NineSlice src;
    Canvas dst(40, 40);
    ASSERT_TRUE(DrawSliced(dst.dc, RECT{0, 0, 40, 40}, src.dc, RECT{0, 0, 30, 30}, {10, 10, 10, 10}, {10, 12, 10, 10},
                           kSliceOpaque, 0, kPieceTopRow, nullptr));
    // The destination's top margin is 12, so y = 11 is the last line of the row and y = 12 is
    // already untouched, although the target goes on to 40.
    EXPECT_EQ(dst.At(0, 11), kPieceColour[0][0]);
    EXPECT_EQ(dst.At(20, 11), kPieceColour[0][1]);
    EXPECT_EQ(dst.At(0, 12), kWhite);
    EXPECT_EQ(dst.At(39, 39), kWhite);
}

TEST_F(SlicedDraw, ZeroMarginsStretchTheWholePicture)
{
    NineSlice src;
    Canvas dst(60, 60);
    ASSERT_TRUE(DrawSliced(dst.dc, RECT{0, 0, 60, 60}, src.dc, RECT{0, 0, 30, 30}, {}, {5, 5, 5, 5}, kSliceOpaque, 0,
                           kPieceAll, nullptr));
    // With source margins of 0 there is nothing to cut, and the destination margins of 5 have no
    // effect. The picture is stretched as a whole by 60 / 30 = 2, so target 19 shows source pixel
    // 9 in the first piece and target 20 shows source pixel 10 in the next.
    EXPECT_EQ(dst.At(19, 19), kPieceColour[0][0]);
    EXPECT_EQ(dst.At(20, 20), kPieceColour[1][1]);
    EXPECT_EQ(dst.At(59, 59), kPieceColour[2][2]);
}

TEST_F(SlicedDraw, EmptyPartsNeitherFailNorHang)
{
    NineSlice src;
    Canvas dst(20, 20);
    RECT all{0, 0, 30, 30};
    // A target without width is refused with FALSE, and so is the mode 3 in the next call.
    EXPECT_FALSE(DrawSliced(dst.dc, RECT{0, 0, 0, 10}, src.dc, all, {10, 10, 10, 10}, {1, 1, 1, 1}, 0, 0, 0, nullptr));
    EXPECT_FALSE(DrawSliced(dst.dc, RECT{0, 0, 10, 10}, src.dc, all, {10, 10, 10, 10}, {1, 1, 1, 1}, 3, 0, 0, nullptr));
    // In these cases the call itself is valid and only some pieces have no area. Such pieces have
    // to be skipped and the call still reports success; the first case, for instance, has a target
    // of 1 pixel against margins of 10 + 10.
    struct Case {
        RECT dest, source;
        TSliceMargins sm, dm;
        BYTE mode, piece;
    } cases[] = {
        {{0, 0, 1, 1}, all, {10, 10, 10, 10}, {10, 10, 10, 10}, kSliceOpaque, kPieceAll},   // target inside its margins
        {{0, 0, 15, 15}, all, {15, 15, 15, 15}, {10, 10, 10, 10}, kSliceOpaque, kPieceAll}, // source without middle
        {{0, 0, 20, 20}, all, {10, 10, 10, 10}, {0, 0, 0, 0}, kSliceColourKey, kPieceBorder}, // no destination margins
        {{0, 0, 20, 20}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, kSliceAlpha, kPieceAll},   // empty source
        {{0, 0, 20, 20}, all, {30, 30, 0, 0}, {20, 20, 0, 0}, kSliceAlpha, kPieceCentre},     // centre without pixels
    };
    for (const Case& c : cases)
        EXPECT_TRUE(DrawSliced(dst.dc, c.dest, src.dc, c.source, c.sm, c.dm, c.mode, 0, c.piece, nullptr));
}

TEST_F(SlicedDraw, ClipLimitsOneCallAndIsGivenBack)
{
    NineSlice src;
    Canvas dst(40, 40);
    // A window origin other than (0, 0) shows two things: that the clip and the target are both
    // taken in logical coordinates, and that the origin is the same after the call.
    SetWindowOrgEx(dst.dc, 2, 3, nullptr);
    RECT clip{0, 0, 10, 10};
    ASSERT_TRUE(DrawSliced(dst.dc, RECT{0, 0, 30, 30}, src.dc, RECT{0, 0, 30, 30}, {10, 10, 10, 10}, {10, 10, 10, 10},
                           kSliceOpaque, 0, kPieceAll, &clip));
    EXPECT_EQ(dst.At(9, 9), kPieceColour[0][0]);
    EXPECT_EQ(dst.At(10, 10), kWhite);
    // GetClipRgn needs an existing region to copy into, so an empty one is made first. It returns
    // 0 when the DC has no clip region.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dst.dc, rgn), 0); // no clip before, none after
    POINT origin{};
    GetWindowOrgEx(dst.dc, &origin);
    EXPECT_EQ(origin.x, 2);
    EXPECT_EQ(origin.y, 3);
    GetWindowOrgEx(src.dc, &origin);
    EXPECT_EQ(origin.x, 0);
    // A clip of the caller's own stays as it was.
    IntersectClipRect(dst.dc, 0, 0, 20, 20);
    ASSERT_TRUE(DrawSliced(dst.dc, RECT{0, 0, 30, 30}, src.dc, RECT{0, 0, 30, 30}, {}, {}, kSliceOpaque, 0, 0, &clip));
    RECT box{};
    GetClipBox(dst.dc, &box);
    // The clip passed to the call ends at 10 and the caller's at 20. Finding 20 shows that the
    // narrower clip was taken away again without removing the caller's.
    EXPECT_EQ(box.right, 20);
    DeleteObject(rgn);
}

TEST_F(SlicedDraw, ColourKeyAndAlphaModes)
{
    NineSlice src;
    Canvas dst(30, 30);
    // The key colour is left out; a key that does not occur draws everything.
    ASSERT_TRUE(DrawSliced(dst.dc, RECT{0, 0, 30, 30}, src.dc, RECT{0, 0, 30, 30}, {10, 10, 10, 10}, {10, 10, 10, 10},
                           kSliceColourKey, kPieceColour[1][1], kPieceAll, nullptr));
    // The key is the colour of the centre piece, so the white of the canvas remains there.
    EXPECT_EQ(dst.At(15, 15), kWhite);
    EXPECT_EQ(dst.At(5, 5), kPieceColour[0][0]);
    // Draws over the result of the first call, so the centre that was left white has to be filled
    // now.
    ASSERT_TRUE(DrawSliced(dst.dc, RECT{0, 0, 30, 30}, src.dc, RECT{0, 0, 30, 30}, {10, 10, 10, 10}, {10, 10, 10, 10},
                           kSliceColourKey, RGB(1, 2, 3), kPieceAll, nullptr));
    EXPECT_EQ(dst.At(15, 15), kPieceColour[1][1]);

    // Per-pixel alpha: a half-transparent red source over white, (255 x 128 + 128) >> 8 = 128.
    Canvas alpha(4, 4);
    auto* bits = reinterpret_cast<DWORD*>(win32::BitmapImage(alpha.bitmap)->bits());
    // The 4 x 4 pixels get alpha 0x80 = 128 with full red. The colour is not premultiplied by the
    // alpha, as the red of 255 shows.
    std::fill(bits, bits + 16, 0x80FF0000);
    Canvas back(8, 8);
    ASSERT_TRUE(DrawSliced(back.dc, RECT{0, 0, 8, 8}, alpha.dc, RECT{0, 0, 4, 4}, {1, 1, 1, 1}, {2, 2, 2, 2},
                           kSliceAlpha, 0, kPieceAll, nullptr));
    EXPECT_EQ(back.At(4, 4), RGB(255, 128, 128));
    // The corner piece and the middle have the same value, so no pixel may be blended by two
    // pieces: a second blend would already give 64.
    EXPECT_EQ(back.At(0, 0), RGB(255, 128, 128));
    ASSERT_TRUE(
        DrawSliced(back.dc, RECT{0, 0, 8, 8}, alpha.dc, RECT{0, 0, 4, 4}, {}, {}, kSliceAlpha, 0, kPieceAll, nullptr));
    // The second blend starts from the first result: (128 x 128 + 128) >> 8 = 16512 >> 8 = 64 for
    // green and blue. Without margins the picture is drawn in one piece.
    EXPECT_EQ(back.At(4, 4), RGB(255, 64, 64));
}

TEST_F(SlicedDraw, DrawSlicedBitmapSelectsTheBitmap)
{
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 30, 30);
    {
        // The painting DC lives only in this block. A bitmap can be selected into one DC at a
        // time, so this one has to be gone before DrawSlicedBitmap selects the bitmap into its
        // own.
        HDC paint = CreateCompatibleDC(nullptr);
        SelectObject(paint, bitmap);
        HBRUSH brush = CreateSolidBrush(kPieceColour[2][2]);
        RECT all{0, 0, 30, 30};
        FillRect(paint, &all, brush);
        DeleteObject(brush);
        DeleteDC(paint);
    }
    Canvas dst(30, 30);
    EXPECT_TRUE(DrawSlicedBitmap(dst.dc, RECT{0, 0, 30, 30}, bitmap, RECT{0, 0, 30, 30}, {10, 10, 10, 10},
                                 {10, 10, 10, 10}, kSliceOpaque, 0, kPieceAll, nullptr));
    EXPECT_EQ(dst.At(29, 29), kPieceColour[2][2]);
    EXPECT_TRUE(DeleteObject(bitmap)); // given back by the memory DC
}

// ---- Regions ----

vcl::TBitmap* MakeBitmap(int w, int h, DWORD fill)
{
    // The caller owns the bitmap and has to delete it.
    auto* b = new vcl::TBitmap;
    b->SetSize(w, h);
    // Each row is fetched through ScanLine, so the loop does not depend on the order of the rows
    // in memory.
    for (int y = 0; y < h; ++y) std::fill_n(static_cast<DWORD*>(b->ScanLine(y)), w, fill);
    return b;
}

TEST_F(SlicedDraw, RegionsOfOpaquePixels)
{
    std::unique_ptr<vcl::TBitmap> bmp(MakeBitmap(12, 3, 0xFF102030));
    // Clears the alpha of the first five pixels in row 0; the other 31 of the 36 pixels stay
    // opaque.
    for (int x = 0; x < 5; ++x) static_cast<DWORD*>(bmp->ScanLine(0))[x] = 0x00FFFFFF;
    // Without a key colour the alpha decides which pixels belong to the region: in row 0 that
    // starts at x = 5.
    HRGN region = CreateBitmapRegion(bmp.get(), RECT{0, 0, 12, 3}, vcl::clNone);
    ASSERT_TRUE(region);
    EXPECT_FALSE(PtInRegion(region, 4, 0));
    EXPECT_TRUE(PtInRegion(region, 5, 0));
    EXPECT_TRUE(PtInRegion(region, 11, 0));
    EXPECT_TRUE(PtInRegion(region, 0, 1));
    DeleteObject(region);

    // A colour key on a 24-bit bitmap ignores the alpha byte; coordinates are relative to rect.
    bmp->PixelFormat = vcl::pf24bit;
    static_cast<DWORD*>(bmp->ScanLine(1))[11] = 0x00FFFFFF;
    // The rectangle starts at x = 1, so region coordinates are one less than bitmap columns: the
    // white columns 1 to 4 of row 0 become 0 to 3, and the white pixel at column 11 of row 1
    // becomes 10.
    RGNDATA* data = CreateBitmapRegionData(bmp.get(), RECT{1, 0, 12, 3}, vcl::clWhite);
    ASSERT_TRUE(data);
    // The size is a header of 32 bytes plus 16 bytes, four 32-bit numbers, for each rectangle.
    EXPECT_EQ(GetRegionDataSize(data), 32 + 16 * data->rdh.nCount);
    HRGN fromData = CreateRegionFromData(data);
    EXPECT_FALSE(PtInRegion(fromData, 3, 0));
    EXPECT_TRUE(PtInRegion(fromData, 4, 0));
    EXPECT_FALSE(PtInRegion(fromData, 10, 1));
    EXPECT_TRUE(PtInRegion(fromData, 9, 1));
    DeleteObject(fromData);
    // The data is a plain C allocation that belongs to the caller, so it goes back with free and
    // not with delete.
    std::free(data);

    // A format of 1 bit per pixel gives no region, just as a null bitmap does, and null data has
    // the size 0.
    bmp->PixelFormat = vcl::pf1bit;
    EXPECT_EQ(CreateBitmapRegion(bmp.get(), RECT{0, 0, 12, 3}, vcl::clNone), nullptr);
    EXPECT_EQ(CreateBitmapRegion(nullptr, RECT{0, 0, 12, 3}, vcl::clNone), nullptr);
    EXPECT_EQ(GetRegionDataSize(nullptr), 0u);
}

// Builds region data with a single rectangle, for which the structure itself has just enough room.
// The caller releases it with free.
RGNDATA* OneRect(RECT r)
{
    auto* data = static_cast<RGNDATA*>(std::calloc(1, sizeof(RGNDATA)));
    data->rdh = RGNDATAHEADER{};
    data->rdh.nCount = 1;
    data->Buffer[0] = r;
    return data;
}

TEST_F(SlicedDraw, StretchRegionDataByTheNineSliceRule)
{
    // The source is always 30 x 30. sm and tm are the source and target margins, tw and th the
    // target size; x and y are mapped independently, so a case can stretch one and leave the
    // other.
    struct Case {
        RECT in;
        TSliceMargins sm, tm;
        int tw, th;
        RECT out;
    } cases[] = {
        // Same size and margins: unchanged.
        {{3, 4, 27, 26}, {10, 10, 10, 10}, {10, 10, 10, 10}, 30, 30, {3, 4, 27, 26}},
        // Margins kept, middle tripled: 15 -> 10 + 5 x 3; 25 -> 50 - 5 from the far side.
        {{15, 0, 25, 30}, {10, 10, 10, 10}, {10, 10, 10, 10}, 50, 30, {25, 0, 45, 30}},
        // Target 15 narrower than its margins 10 + 10: margins 10 - round(2.5) = 8,
        // source middle 10 + 5; 15 - 8 - 8 is not above 0. The whole width maps onto 0..15.
        {{0, 0, 30, 30}, {10, 10, 10, 10}, {10, 10, 10, 10}, 15, 30, {0, 0, 15, 30}},
        // Margins scaled: 5 -> 10 by a scale of 2.
        {{5, 5, 30, 30}, {10, 10, 10, 10}, {20, 20, 20, 20}, 60, 60, {10, 10, 60, 60}},
    };
    for (const Case& c : cases) {
        RGNDATA* data = OneRect(c.in);
        // The rectangles are rewritten in place, so the result is read from the same buffer, and
        // their number must not change.
        EXPECT_TRUE(StretchRegionData(data, RECT{0, 0, 30, 30}, c.sm, c.tm, c.tw, c.th));
        const RECT& r = data->Buffer[0];
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
        EXPECT_EQ(data->rdh.nCount, 1u);
        std::free(data);
    }
    // Target margins 0 with a negative target: nothing to share out, no division by zero.
    RGNDATA* data = OneRect({0, 0, 30, 30});
    // The width of -5 takes the path for a target smaller than its margins, where the shortfall is
    // shared out between the margins; here their sum is 0. Only the return value is checked.
    EXPECT_TRUE(StretchRegionData(data, RECT{0, 0, 30, 30}, {10, 10, 10, 10}, {}, -5, 30));
    std::free(data);
}

} // namespace
