/*
 * Checks the reduction of 32-bit pixels to an indexed picture of at most 255 colours, first on
 * plain pixel arrays and then through a GDI+ bitmap. The array cases go through one helper that
 * builds a new quantizer each time, so no tree carries over from one picture to the next. In the
 * palettes the colours come first and the entry at the index of the colour limit holds 0xFF000000.
 * The GDI+ case has to start the library before it makes a bitmap.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LxControls/GdiPlusObjects.h"
#include "LxControls/Quantizer.h"
#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"
#include "vcl/System.h"

using namespace lx;

namespace {

// The multiplication copies v into the three colour bytes, so v has to be 0 to 255: Grey(126) is
// 0xFF7E7E7E.
DWORD Grey(int v)
{
    return 0xFF000000u | static_cast<DWORD>(v) * 0x010101u;
}

// The height follows from the pixel count, which has to be a multiple of width, since the division
// drops a remainder. Rows are packed top to bottom, so the stride is width x 4 bytes.
TIndexedPicture QuantizeAll(int maxColors, int bits, const std::vector<DWORD>& pixels, int width)
{
    TOctreeQuantizer q(maxColors, bits);
    int height = static_cast<int>(pixels.size()) / width;
    return q.QuantizePixels(pixels.data(), width, height, width * 4);
}

TEST(OctreeQuantizer, CreationErrors)
{
    struct Case {
        int colors, bits;
        const char16_t* message;
    } cases[] = {
        {256, 8, u"The number of colors should be less than 256"},
        {300, 0, u"The number of colors should be less than 256"},
        {255, 0, u"This should be between 1 and 8"},
        {255, 9, u"This should be between 1 and 8"},
    };
    // The second case breaks both rules and expects the message about colours, so that check has
    // to come first.
    for (const Case& c : cases) {
        try {
            TOctreeQuantizer q(c.colors, c.bits);
            ADD_FAILURE() << c.colors << " " << c.bits;
        } catch (const vcl::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The outermost accepted values: 255 colours with 8 bits, and a depth of 1.
    EXPECT_NO_THROW(TOctreeQuantizer(255, 8));
    EXPECT_NO_THROW(TOctreeQuantizer(2, 1));
}

// 1-bit tree: dark greys (top bit 0) share leaf 0, 200 is leaf 1. Dark
// average (126 + 126 + 0 + 0 + 0) / 5 = 50. Row 0, left to right:
//   126: v = 126 -> 50, error +76: current row +1 gets 608, +2 304; ...
//   126: v = 126 + (608 + 21) / 42 = 140 -> 200 (index 1), error -60
//   0:   v = 0 + (304 - 480 + 21) / 42 -> 0 -> index 0
// Row 1 runs right to left: 0, 0 (both below 0 after the spread, index 0),
// then 200 + (268 - 200 - 400 + 21) / 42 = 193 -> index 1.
TEST(OctreeQuantizer, HandComputedStuckiCase)
{
    TIndexedPicture p = QuantizeAll(3, 1, {Grey(126), Grey(126), Grey(0), Grey(200), Grey(0), Grey(0)}, 3);
    EXPECT_EQ(p.Palette[0], Grey(50));
    EXPECT_EQ(p.Palette[1], Grey(200));
    // Two leaves give two colours; entry 2 stays unused at 0 and entry 3, the colour limit, holds
    // the opaque black.
    EXPECT_EQ(p.Palette[2], 0u);
    EXPECT_EQ(p.Palette[3], 0xFF000000u);
    // The indexes are stored left to right in both rows, although the second row is processed from
    // the right.
    EXPECT_EQ(p.Indexes, (std::vector<BYTE>{0, 1, 0, 1, 0, 0}));
}

TEST(OctreeQuantizer, SingleColourAndTransparentPictures)
{
    // Twelve equal pixels, four wide, give three rows. With one colour the average is exact and
    // there is no error to spread, so index 0 is right for each pixel.
    TIndexedPicture one = QuantizeAll(255, 8, std::vector<DWORD>(12, 0xFF336699), 4);
    EXPECT_EQ(one.Palette[0], 0xFF336699u);
    EXPECT_EQ(one.Palette[255], 0xFF000000u);
    for (BYTE i : one.Indexes) EXPECT_EQ(i, 0);
    // Alpha plays no part: a fully transparent picture is quantized by its colours.
    std::vector<DWORD> clear{0x00FF0000, 0x0000FF00, 0x00FF0000, 0x0000FF00};
    TIndexedPicture t = QuantizeAll(255, 8, clear, 2);
    // The palette follows the order of the tree and not of appearance: red is the first pixel, yet
    // green gets entry 0. The entries come out opaque although the pixels had alpha 0.
    EXPECT_EQ(t.Palette[0], 0xFF00FF00u);
    EXPECT_EQ(t.Palette[1], 0xFFFF0000u);
    EXPECT_EQ(t.Indexes, (std::vector<BYTE>{1, 0, 1, 0}));
}

TEST(OctreeQuantizer, ManyColoursFitTheBudget)
{
    std::vector<DWORD> pixels;
    // The largest product, 299 x 7919 = 2,367,781, is below 0x1000000, so the modulo changes
    // nothing and the 300 colours are all different, more than the palette can hold.
    for (int i = 0; i < 300; ++i) pixels.push_back(0xFF000000u | static_cast<DWORD>(i * 7919 % 0x1000000));
    TIndexedPicture p = QuantizeAll(255, 8, pixels, 20);
    std::set<BYTE> used(p.Indexes.begin(), p.Indexes.end());
    // A std::set is sorted, so its last element is the highest index in use. At most 253 means at
    // most 254 colours, which leaves entry 255 free.
    EXPECT_LE(*used.rbegin(), 253);
    EXPECT_EQ(p.Palette[255], 0xFF000000u);
    int colours = 0;
    // Colours are opaque, so even a black one is not 0 and is counted; only unused entries are 0.
    for (int i = 0; i < 255; ++i) colours += p.Palette[static_cast<size_t>(i)] != 0;
    EXPECT_LE(colours, 254);
    // The lower limit catches a reduction that merges far more leaves than the budget demands.
    EXPECT_GT(colours, 100);
}

// Through GDI+: an 8bppIndexed bitmap whose palette and indexes are the
// quantizer's; entries between the colours and the transparent one keep the
// new bitmap's black.
TEST(OctreeQuantizer, QuantizesAGdiPlusBitmap)
{
    ULONG_PTR token = 0;
    // Version 1 of the startup structure, with no debug callback and nothing suppressed.
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    std::vector<DWORD> pixels{0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000};
    // Two pixels of 4 bytes a row, hence the stride of 8. The pixel vector has to live as long as
    // the bitmap, because GDI+ reads from the memory it is given.
    std::unique_ptr<TGPBitmap> source = TGPBitmap::CreateFromScan0(2, 2, 8, PixelFormat32bppARGB,
                                                                   reinterpret_cast<BYTE*>(pixels.data()));
    TOctreeQuantizer q(255, 8);
    std::unique_ptr<TGPBitmap> result = q.Quantize(source.get());
    EXPECT_EQ(result->GetPixelFormat(), PixelFormat8bppIndexed);
    EXPECT_EQ(result->GetSize().cx, 2);
    // GDI+ reports the palette's size in bytes and not in entries. The buffer has to be made from
    // that size before the palette is fetched into it.
    INT size = 0;
    ASSERT_EQ(GdipGetImagePaletteSize(result->Native(), &size), Ok);
    TGPColorPalette palette;
    palette.FromSize(size);
    ASSERT_EQ(GdipGetImagePalette(result->Native(), palette.Data(), size), Ok);
    ASSERT_EQ(palette.Count(), 256u);
    EXPECT_EQ(palette.Data()->Entries[0], 0xFF0000FFu);
    EXPECT_EQ(palette.Data()->Entries[1], 0xFFFF0000u);
    EXPECT_EQ(palette.Data()->Entries[2], 0xFF000000u);
    EXPECT_EQ(palette.Data()->Entries[255], 0xFF000000u);
    BitmapData data{};
    result->LockBits(nullptr, ImageLockModeRead, PixelFormat8bppIndexed, data);
    // One byte per pixel. The rows are reached through the stride, since GDI+ pads rows to 4 bytes
    // and these hold only 2.
    const std::vector<BYTE> indexes{GetScanLineAddress(data, 0)[0], GetScanLineAddress(data, 0)[1],
                                    GetScanLineAddress(data, 1)[0], GetScanLineAddress(data, 1)[1]};
    result->UnlockBits(data);
    // Blue has entry 0 and red entry 1, so the rows red, blue and blue, red become 1, 0 and 0, 1.
    EXPECT_EQ(indexes, (std::vector<BYTE>{1, 0, 0, 1}));

    // A failing GDI+ call raises the exception of its status.
    TGPImage nothing(nullptr, false);
    TOctreeQuantizer failing(255, 8);
    EXPECT_THROW(failing.Quantize(&nothing), ArgumentException);
    GdiplusShutdown(token);
}

} // namespace
