/*
 * Checks off-screen drawing: canvases over bitmaps, colour names, pictures read from files and
 * image lists. The tests draw into a TBitmap and read single pixels back, so no window is made,
 * but win32::EnsureApplication() comes first in each test. Two colour orders meet here: TColor and
 * RGB() hold red in the lowest byte, while scan lines and QImage pixels hold it in bits 16 to 23.
 * The same red is therefore 0x0000FF in one and 0xFF0000 in the other.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/Graphics.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

TEST(GraphicsTest, CanvasDrawsWithPenBrushAndFont)
{
    win32::EnsureApplication();
    TBitmap bmp;
    bmp.SetSize(40, 30);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(RECT{0, 0, 40, 30});
    c->Pen()->SetColor(clBlue);
    c->Brush()->SetColor(clRed);
    // The pen draws the outline and the brush fills the inside, so (2, 2) is blue and (5, 5) is
    // red.
    c->Rectangle(2, 2, 10, 10);
    c->MoveTo(0, 20);
    c->LineTo(10, 20);
    EXPECT_EQ(c->Pixel(2, 2), static_cast<TColor>(ColorToRGB(clBlue)));
    EXPECT_EQ(c->Pixel(5, 5), static_cast<TColor>(ColorToRGB(clRed)));
    EXPECT_EQ(c->Pixel(9, 20), static_cast<TColor>(ColorToRGB(clBlue)));
    // A line leaves out its end point: LineTo(10, 20) paints x from 0 to 9, and x = 10 keeps the
    // white fill.
    EXPECT_EQ(c->Pixel(10, 20), static_cast<TColor>(ColorToRGB(clWhite)));
    auto* row = static_cast<DWORD*>(bmp.ScanLine(5));
    EXPECT_EQ(row[5] & 0x00FFFFFF, 0xFF0000u); // 0xAARRGGBB word
    // The row points into the bitmap's own pixels, so a write through it shows on the canvas at
    // once. Rows run from 0 to 29 for a height of 30.
    row[30] = 0xFF00FF00;
    EXPECT_EQ(c->Pixel(30, 5), static_cast<TColor>(RGB(0, 255, 0)));
    EXPECT_THROW(bmp.ScanLine(30), EInvalidOperation);

    c->Font()->SetHeight(-14);
    SIZE s = c->TextExtent(u"Text");
    EXPECT_GT(s.cx, 0);
    EXPECT_EQ(c->TextHeight(u"Text"), s.cy);
    c->Font()->SetStyle(1u << fsBold);
    // Compared with the normal width taken above; equal is accepted, because a bold face need not
    // be wider.
    EXPECT_GE(c->TextWidth(u"Text"), s.cx);

    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(StringToColor(u"clRed"), clRed);
    EXPECT_EQ(ColorToString(0x123456), u"$00123456");
    EXPECT_THROW(StringToColor(u"nonsense"), EConvertError);
}

TEST(GraphicsTest, PicturesLoadThroughQtReaders)
{
    win32::EnsureApplication();
    testsupport::TempFolder tmp;
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(qRgba(255, 0, 0, 255));
    // The single transparent pixel; the drawing check at the end relies on it.
    img.setPixel(0, 0, qRgba(0, 0, 0, 0));
    for (const char* ext : {"png", "bmp", "jpg", "ico"})
        ASSERT_TRUE(img.save(QString::fromStdString(tmp.File(std::string("p.") + ext))));
    // Qt reads GIF but does not write it.
    ASSERT_TRUE(testsupport::Run(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=4x4", "-frames:v", "1", tmp.File("p.gif")}));
    for (const char* ext : {"png", "bmp", "jpg", "gif", "ico"}) {
        TPicture pic;
        pic.LoadFromFile(base::Utf8ToUtf16(tmp.File(std::string("p.") + ext)));
        EXPECT_EQ(pic.Width(), 4) << ext;
        EXPECT_EQ(pic.Height(), 4) << ext;
        TBitmap* b = pic.Bitmap();
        EXPECT_EQ(b->Width(), 4);
        QRgb p = b->Image().pixel(2, 1);
        // A threshold rather than an exact 255, since JPEG is lossy.
        EXPECT_GT(qRed(p), 200) << ext;
    }
    TPicture pic;
    EXPECT_THROW(pic.LoadFromFile(base::Utf8ToUtf16(tmp.File("x.xyz"))), EInvalidOperation);
    std::ofstream(tmp.File("bad.png")) << "not a picture";
    EXPECT_THROW(pic.LoadFromFile(base::Utf8ToUtf16(tmp.File("bad.png"))), EStreamError);

    // Drawing a picture with transparent pixels keeps what was under them.
    TPicture png;
    png.LoadFromFile(base::Utf8ToUtf16(tmp.File("p.png")));
    TBitmap target;
    target.SetSize(4, 3);
    target.Canvas()->Brush()->SetColor(clLime);
    target.Canvas()->FillRect(RECT{0, 0, 4, 3});
    target.Canvas()->Draw(0, 0, png.Graphic());
    EXPECT_EQ(target.Canvas()->Pixel(0, 0), static_cast<TColor>(RGB(0, 255, 0)));
    EXPECT_EQ(target.Canvas()->Pixel(2, 2), static_cast<TColor>(RGB(255, 0, 0)));
}

TEST(GraphicsTest, ImageListCutsAndDrawsImages)
{
    win32::EnsureApplication();
    TImageList list(nullptr);
    list.SetSize(8, 8);
    TBitmap strip;
    strip.SetSize(24, 8);
    strip.Canvas()->Brush()->SetColor(clFuchsia);
    strip.Canvas()->FillRect(RECT{0, 0, 24, 8});
    strip.Canvas()->Brush()->SetColor(clBlue);
    strip.Canvas()->FillRect(RECT{8, 0, 16, 8});
    // The 24 pixel strip is cut into 24 / 8 = 3 images, and the result is the index of the first.
    // Images 0 and 2 are wholly the mask colour; image 1 is blue.
    EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    TBitmap target;
    target.SetSize(8, 8);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(RECT{0, 0, 8, 8});
    list.Draw(target.Canvas(), 0, 0, 0); // fully masked: nothing drawn
    EXPECT_EQ(target.Canvas()->Pixel(3, 3), static_cast<TColor>(RGB(255, 255, 255)));
    list.Draw(target.Canvas(), 0, 0, 1);
    EXPECT_EQ(target.Canvas()->Pixel(3, 3), static_cast<TColor>(RGB(0, 0, 255)));
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.Delete(5), EListError);
}

} // namespace
