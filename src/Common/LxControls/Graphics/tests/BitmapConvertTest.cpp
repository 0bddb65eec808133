/*
 * Checks how pictures are loaded into bitmaps, turned grey, copied, masked by alpha and converted
 * to GDI+ bitmaps and icons. Input comes either from files that Qt or ffmpeg writes to a temporary
 * folder, so ffmpeg has to be available, or from pixels set directly through Px. Results are
 * mostly read back through Px as 32-bit values, with tolerances where a codec or colour conversion
 * may round.
 */
#include <gtest/gtest.h>

#include "LxControls/BitmapConvert.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "win32/Surface.h"

namespace {

using namespace lx;

std::u16string U16(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// Returns a reference into the scan line, so tests both set and read pixels with it. Pixels are
// addressed as 32-bit values even when the bitmap says pf24bit, in which case the tests expect
// 0xFF in the fourth byte. The coordinates must lie inside the bitmap.
DWORD& Px(vcl::TBitmap& b, int x, int y)
{
    return static_cast<DWORD*>(b.ScanLine(y))[x];
}

TEST(BitmapConvert, LoadersGiveThirtyTwoBitsForAlphaAndTwentyFourForJpeg)
{
    testsupport::TempFolder folder;
    QImage translucent(6, 4, QImage::Format_ARGB32);
    translucent.fill(0x80FF0000u);
    ASSERT_TRUE(translucent.save(QString::fromStdString(folder.File("alpha.png"))));
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=6x4", "-frames:v", "1", folder.File("photo.jpg")}));
    struct Case {
        const char* name;
        vcl::TPixelFormat format;
        BYTE alpha;
    };
    for (const Case& c : {Case{"alpha.png", vcl::pf32bit, 128}, Case{"photo.jpg", vcl::pf24bit, 255}}) {
        std::unique_ptr<vcl::TGraphic> graphic = LoadImageFileAsGraphic(U16(folder.File(c.name)));
        auto* bitmap = dynamic_cast<vcl::TBitmap*>(graphic.get());
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(bitmap->PixelFormat, c.format) << c.name;
        EXPECT_EQ(bitmap->Width(), 6);
        EXPECT_NEAR(int(Px(*bitmap, 2, 2) >> 24), c.alpha, 1) << c.name;
    }
    // A missing file gives null from these two loaders, whereas LoadBitmapFile further down
    // throws.
    EXPECT_EQ(LoadImageFileAsGraphic(u"/no/such.png"), nullptr);
    EXPECT_EQ(LoadGPGraphicFile(u"/no/such.png"), nullptr);

    const std::string bmp = folder.File("a.bmp");
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=6x4", "-frames:v", "1", "-pix_fmt", "bgr24", bmp}));
    std::unique_ptr<vcl::TBitmap> loaded = LoadBitmapFile(U16(bmp));
    EXPECT_EQ(loaded->PixelFormat, vcl::pf24bit);
    ASSERT_EQ(loaded->Width(), 6);
    ASSERT_EQ(loaded->Height(), 4);
    EXPECT_NEAR(int(Px(*loaded, 5, 3) & 0xFF), 255, 2); // blue, through ffmpeg's colour conversion
    EXPECT_EQ(Px(*loaded, 5, 3) & 0xFFFF00, 0u);
    EXPECT_THROW(LoadBitmapFile(u"/no/such.bmp"), vcl::Exception);
}

// The skin's blends weigh each pixel by its alpha: the loaded bitmap keeps
// colours straight, as the picture file holds them.
TEST(BitmapConvert, LoadedTranslucentPixelsKeepTheirColour)
{
    testsupport::TempFolder folder;
    // Straight and premultiplied colours differ most at low alpha: white at alpha 45 would read 45
    // instead of 255 in each colour if it came back premultiplied.
    const QRgb pixels[] = {qRgba(255, 255, 255, 45), qRgba(0, 0, 0, 70), qRgba(0x20, 0x80, 0xF0, 128),
                           qRgba(200, 10, 90, 200), qRgba(12, 34, 56, 255)};
    QImage picture(5, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 5; ++x) picture.setPixel(x, 0, pixels[x]);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder.File("translucent.png"))));
    std::unique_ptr<vcl::TGraphic> graphic = LoadImageFileAsGraphic(U16(folder.File("translucent.png")));
    auto* bitmap = dynamic_cast<vcl::TBitmap*>(graphic.get());
    ASSERT_NE(bitmap, nullptr);
    for (int x = 0; x < 5; ++x) {
        const DWORD p = Px(*bitmap, x, 0); // B, G, R, A in memory
        // The alpha has to match exactly; only the colours may be off by 1.
        EXPECT_EQ(p >> 24, DWORD(qAlpha(pixels[x]))) << x;
        EXPECT_NEAR(int(p >> 16 & 0xFF), qRed(pixels[x]), 1) << x;
        EXPECT_NEAR(int(p >> 8 & 0xFF), qGreen(pixels[x]), 1) << x;
        EXPECT_NEAR(int(p & 0xFF), qBlue(pixels[x]), 1) << x;
    }
}

TEST(BitmapConvert, GreySparesTheTransparentColourAndKeepsAlpha)
{
    vcl::TBitmap b;
    b.PixelFormat = vcl::pf32bit;
    b.SetSize(3, 1);
    Px(b, 0, 0) = 0xFFFF00FFu; // magenta
    Px(b, 1, 0) = 0xFF102030u;
    Px(b, 2, 0) = 0x80402010u;
    // The magenta pixel equals the colour to spare and stays, while the other two turn grey.
    MakeBitmapGray(&b, vcl::clFuchsia);
    EXPECT_EQ(Px(b, 0, 0), 0xFFFF00FFu);
    // The weights 77, 150 and 29 add up to 256, so the shift by 8 keeps the range and the 128
    // rounds. Here 1232 + 4800 + 1392 + 128 = 7552, which gives 29.
    const DWORD g1 = (77 * 0x10 + 150 * 0x20 + 29 * 0x30 + 128) >> 8;
    EXPECT_EQ(Px(b, 1, 0), 0xFF000000u | g1 << 16 | g1 << 8 | g1);
    // With clNone no colour is spared, so the magenta pixel now turns grey as well: 27158 >> 8 =
    // 106.
    MakeBitmapGray(&b, vcl::clNone);
    const DWORD g0 = (77 * 255 + 150 * 0 + 29 * 255 + 128) >> 8;
    EXPECT_EQ(Px(b, 0, 0), 0xFF000000u | g0 << 16 | g0 << 8 | g0);
    // The alpha has come through both passes unchanged.
    EXPECT_EQ(Px(b, 2, 0) >> 24, 0x80u);
}

TEST(BitmapConvert, GreyCopiesOfARectangle)
{
    vcl::TBitmap source;
    source.PixelFormat = vcl::pf24bit;
    source.SetSize(6, 4);
    // Red rises by 40 with each column and the other colours stay 0, so a grey value tells which
    // source column it came from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) Px(source, x, y) = 0xFF000000u | DWORD(x * 40) << 16;
    Px(source, 1, 3) = 0xFF00FF00u; // bottom-left of the copied rectangle: its transparent colour
    // The same green a second time, at (2, 0) of the copy, where it has to be recognised as
    // transparent.
    Px(source, 3, 1) = 0xFF00FF00u;

    // The rectangle leaves out its right and bottom edges, so it is 3 by 3. With 2 as the last
    // argument a 24-bit source yields a 32-bit bitmap of zeros, while a 32-bit source, tried at
    // the end, yields the grey picture.
    std::unique_ptr<vcl::TBitmap> zero = CreateGrayBitmap(&source, RECT{1, 1, 4, 4}, 2);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->PixelFormat, vcl::pf32bit);
    EXPECT_EQ(zero->Width(), 3);
    EXPECT_EQ(zero->Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(*zero, x, y), 0u);

    std::unique_ptr<vcl::TBitmap> grey = CreateGrayBitmap(&source, RECT{1, 1, 4, 4}, 0);
    EXPECT_EQ(grey->PixelFormat, vcl::pf24bit);
    EXPECT_EQ(Px(*grey, 2, 0) & 0xFFFFFF, 0x00FF00u); // the transparent green stays
    // Pixel (1, 1) of the copy is (2, 2) of the source, where red is 80: 6288 >> 8 = 24.
    const DWORD g = (77 * 80 + 128) >> 8;
    EXPECT_EQ(Px(*grey, 1, 1) & 0xFFFFFF, g << 16 | g << 8 | g);
    EXPECT_EQ(CreateGrayBitmap(nullptr, RECT{0, 0, 1, 1}, 0), nullptr);

    source.PixelFormat = vcl::pf32bit;
    std::unique_ptr<vcl::TBitmap> copied = CreateGrayBitmap(&source, RECT{1, 1, 4, 4}, 2);
    EXPECT_EQ(Px(*copied, 1, 1) & 0xFFFFFF, g << 16 | g << 8 | g);
}

TEST(BitmapConvert, PixelCopiesNeedEqualFormats)
{
    vcl::TBitmap a, b;
    a.PixelFormat = vcl::pf24bit;
    b.PixelFormat = vcl::pf32bit;
    a.SetSize(2, 2);
    b.SetSize(2, 2);
    Px(a, 1, 1) = 0xFF123456u;
    // The formats differ, so nothing is copied and b keeps the opaque white of a new bitmap.
    CopyBitmapPixels(&b, &a);
    EXPECT_EQ(Px(b, 1, 1), 0xFFFFFFFFu);
    b.PixelFormat = vcl::pf24bit;
    CopyBitmapPixels(&b, &a);
    EXPECT_EQ(Px(b, 1, 1), 0xFF123456u);

    vcl::TBitmap part;
    ASSERT_TRUE(CopyBitmapRect(&a, RECT{1, 1, 2, 2}, &part));
    EXPECT_EQ(part.Width(), 1);
    EXPECT_EQ(Px(part, 0, 0), 0xFF123456u);
    // A refused format must leave the target alone, so part still has the width from the copy
    // before.
    a.PixelFormat = vcl::pfCustom;
    EXPECT_FALSE(CopyBitmapRect(&a, RECT{0, 0, 1, 1}, &part));
    EXPECT_EQ(part.Width(), 1);

    b.PixelFormat = vcl::pf32bit;
    // The rectangle covers column 1 in both rows; column 0 keeps its full alpha.
    SetBitmapRectAlpha(&b, RECT{1, 0, 2, 2}, 0x40);
    EXPECT_EQ(Px(b, 1, 1) >> 24, 0x40u);
    EXPECT_EQ(Px(b, 0, 1) >> 24, 0xFFu);
    // The mask has to be made before SetBitmapAlpha clears the alpha. Even the partial alpha 0x40
    // gives black here, and alpha 0 gives white.
    std::unique_ptr<vcl::TBitmap> mask = CreateAlphaMaskBitmap(&b);
    SetBitmapAlpha(&b, 0);
    std::unique_ptr<vcl::TBitmap> clear = CreateAlphaMaskBitmap(&b);
    EXPECT_EQ(Px(*mask, 1, 1), 0xFF000000u);
    EXPECT_EQ(Px(*clear, 1, 1), 0xFFFFFFFFu);
    // The bitmap a still has the format pfCustom from above, for which no mask is made.
    EXPECT_EQ(CreateAlphaMaskBitmap(&a), nullptr);
}

TEST(BitmapConvert, GdiBitmapsBecomeUprightGdiPlusBitmapsWithTheirAlpha)
{
    win32::EnsureApplication(); // icons are made through Qt's pixmaps
    QImage pixels(3, 2, QImage::Format_ARGB32);
    // Opposite corners are set so that a picture turned upside down would fail both checks.
    pixels.setPixel(0, 0, 0x80102030u); // top-left
    pixels.setPixel(2, 1, 0xFFA0B0C0u); // bottom-right
    HBITMAP hbitmap = win32::BitmapFromImage(pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    std::unique_ptr<TGPBitmap> bitmap;
    ASSERT_TRUE(HBitmapToGPBitmap(hbitmap, bitmap));
    ARGB topLeft = 0, bottomRight = 0;
    GdipBitmapGetPixel(bitmap->NativeBitmap(), 0, 0, &topLeft);
    GdipBitmapGetPixel(bitmap->NativeBitmap(), 2, 1, &bottomRight);
    // Premultiplying changes the colours of the translucent pixel, so only its alpha is compared.
    // The opaque pixel is unaffected and is compared whole.
    EXPECT_EQ(topLeft >> 24, 0x80u); // the fourth byte as it is
    EXPECT_EQ(bottomRight, 0xFFA0B0C0u);
    // The conversion does not take over the HBITMAP, so it is deleted here.
    DeleteObject(hbitmap);

    vcl::TBitmap icon;
    icon.PixelFormat = vcl::pf32bit;
    icon.SetSize(4, 4);
    EXPECT_NE(BitmapToAlphaIcon(&icon), nullptr);
    EXPECT_NE(BitmapToIcon(&icon), nullptr);
}

} // namespace
