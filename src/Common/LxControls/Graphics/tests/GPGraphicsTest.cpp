/*
 * Checks the graphic classes built on GDI+: what they write when saving, how they react to size
 * changes, how thumbnails are made, and how animation and drawing behave. The tests load small
 * sample pictures that ffmpeg writes to a temporary folder, so ffmpeg has to be available.
 * Expected results mostly come from a second path through the same library, such as a fresh load
 * of the file or a save with explicit parameters, and are compared by bytes, by single pixels or
 * by the set of colours.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "LxControls/GPGraphics.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "win32/Surface.h"

namespace {

using namespace lx;

std::u16string U16(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// Collects the distinct colours of the frame that is currently active. Positions and frequencies
// are lost, so equal sets suggest equal frames without proving it. The cast requires an image that
// is a bitmap, because GdipBitmapGetPixel works on nothing else.
std::set<ARGB> Colours(TGPImage& image)
{
    const SIZE size = image.GetSize();
    std::set<ARGB> colours;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            ARGB c = 0;
            GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(image.Native()), x, y, &c);
            colours.insert(c);
        }
    return colours;
}

// A 24-bit bitmap with a smooth ramp: far more than 256 colours.
void Ramp(vcl::TBitmap& bitmap, int w, int h)
{
    bitmap.SetSize(w, h);
    bitmap.PixelFormat = vcl::pf24bit;
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<DWORD*>(bitmap.ScanLine(y));
        // Red depends on the column and green on the row. At 64 by 64 each takes 64 different
        // values, from 0 to 251, which makes 4096 colours.
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | DWORD(x * 255 / w) << 16 | DWORD(y * 255 / h) << 8 | 0x40;
    }
}

TEST(GPGraphics, GifsKeepTheirBytesAndBitmapsAreQuantized)
{
    testsupport::TempFolder folder;
    const std::string gif = folder.File("a.gif");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=16x12:rate=5", "-t", "0.6", gif}));
    vcl::TPicture picture;
    picture.LoadFromFile(U16(gif));
    auto* loaded = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Width(), 16);
    vcl::TMemoryStream saved;
    loaded->SaveToStream(&saved);
    vcl::TMemoryStream original;
    original.LoadFromFile(U16(gif));
    // A GIF that was loaded and not changed has to be written back byte for byte, without being
    // encoded again.
    EXPECT_EQ(saved.Bytes(), original.Bytes());

    vcl::TBitmap bitmap;
    Ramp(bitmap, 64, 64);
    TGIFImage fromBitmap;
    // A bitmap brings no GIF data along, so saving has to encode it and reduce its colours to a
    // palette.
    fromBitmap.Assign(&bitmap);
    vcl::TMemoryStream quantized;
    fromBitmap.SaveToStream(&quantized);
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    quantized.SetPosition(0);
    std::unique_ptr<TGPImage> back = TGPImage::FromStream(&quantized);
    EXPECT_EQ(back->GetRawFormat(), ImageFormatGIF);
    const size_t colours = Colours(*back).size();
    // The upper limit shows that the 4096 colours were reduced, the lower one that they did not
    // collapse into a handful.
    EXPECT_LE(colours, 254u);
    EXPECT_GT(colours, 100u);

    // The stored-property form reads back an equal picture.
    vcl::TMemoryStream property;
    loaded->WriteData(&property);
    property.SetPosition(0);
    TGIFImage read;
    read.ReadData(&property);
    // ReadData has to consume exactly what WriteData wrote, or whatever follows in a stream would
    // be read from the wrong place.
    EXPECT_EQ(property.Position(), property.Size());
    EXPECT_TRUE(read.Equals(loaded));
    EXPECT_FALSE(read.Equals(&fromBitmap));
    // A graphic of another class is unequal too, even though fromBitmap was made from this one.
    EXPECT_FALSE(read.Equals(&bitmap));
}

TEST(GPGraphics, JpegSavesAtQualityNinetyAndAPngLoadsAJpeg)
{
    testsupport::TempFolder folder;
    const std::string jpg = folder.File("photo.jpg");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24", "-frames:v", "1", jpg}));
    TJPEGImage jpeg;
    jpeg.LoadFromFile(U16(jpg));
    EXPECT_EQ(jpeg.PixelFormat, vcl::pf24bit);
    vcl::TMemoryStream ours;
    jpeg.SaveToStream(&ours);

    // The same picture through GDI+ with quality 90 given by hand.
    TGPEncoderParameters parameters;
    parameters.SetCount(1);
    parameters.Set(0, MakeLongEncoderParameter(EncoderQuality, 90));
    vcl::TMemoryStream direct;
    jpeg.GetImage()->SaveToStreamAs(&direct, ImageFormatJPEG, &parameters);
    EXPECT_EQ(ours.Bytes(), direct.Bytes());
    vcl::TMemoryStream standard;
    jpeg.GetImage()->SaveToStreamAs(&standard, ImageFormatJPEG);
    // The default quality has to give other bytes, otherwise the equality above would not show
    // that 90 was used.
    EXPECT_NE(ours.Bytes(), standard.Bytes());

    TPNGImage png;
    png.LoadFromFile(U16(jpg));
    const std::string out = folder.File("out.png");
    png.SaveToFile(U16(out));
    std::unique_ptr<TGPImage> written = TGPImage::FromFile(U16(out));
    // The picture was loaded from a JPEG, yet the class decides the format in which it is saved.
    EXPECT_EQ(written->GetRawFormat(), ImageFormatPNG);
    EXPECT_EQ(written->GetSize().cx, 32);
}

TEST(GPGraphics, SizeChangesThumbnailsAndIcons)
{
    testsupport::TempFolder folder;
    const std::string pngFile = folder.File("a.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=8x8", "-frames:v", "1", pngFile}));
    TPNGImage png;
    png.LoadFromFile(U16(pngFile));
    try {
        png.SetSize(4, 4);
        // Reached only if SetSize does not throw; the handler then checks the message letter by
        // letter.
        ADD_FAILURE() << "a loaded PNG changed its size";
    } catch (const vcl::EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), u"Cannot change the size of This image type");
    }

    TGPGraphic big;
    // Bitmap mode is set before the size, and the graphic then holds a real 1000 by 1000 image
    // although nothing was loaded.
    big.SetBitmapMode(true);
    big.SetSize(1000, 1000);
    ASSERT_FALSE(big.Empty());
    EXPECT_EQ(big.GetImage()->GetSize().cx, 1000);
    std::unique_ptr<TGPGraphic> thumb = big.CreateThumbnail(160, 120);
    ASSERT_NE(thumb, nullptr);
    EXPECT_NE(dynamic_cast<TBMPImage*>(thumb.get()), nullptr);
    // The thumbnail keeps the proportions: the smaller of 160 / 1000 and 120 / 1000 applies to
    // both sides, which gives 120 by 120.
    EXPECT_EQ(thumb->Width(), 120);
    EXPECT_EQ(thumb->Height(), 120);
    EXPECT_EQ(TGPGraphic().CreateThumbnail(10, 10), nullptr);

    // No icon encoder: the save fails and writes nothing.
    TICONImage icon;
    icon.Assign(&png);
    const std::string ico = folder.File("a.ico");
    EXPECT_THROW(icon.SaveToFile(U16(ico)), vcl::Exception);
    EXPECT_FALSE(std::ifstream(ico).good());
}

TEST(GPGraphics, AnimationStopsOnFrameZeroAndDrawsOnCanvases)
{
    win32::EnsureApplication();
    testsupport::TempFolder folder;
    const std::string gif = folder.File("a.gif");
    // At 5 frames a second, 0.6 seconds make three frames, numbered 0 to 2.
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=16x12:rate=5", "-t", "0.6", gif}));
    TGIFImage image;
    image.LoadFromFile(U16(gif));
    std::unique_ptr<TGPImage> reference = TGPImage::FromFile(U16(gif));
    const std::set<ARGB> first = Colours(*reference);
    int changes = 0;
    // The handler is attached after loading, so only changes from the animation steps are counted.
    image.OnChange = [&](vcl::TObject* sender) {
        EXPECT_EQ(sender, &image);
        ++changes;
    };
    image.SetAnimate(true);
    EXPECT_TRUE(AnimatorThreadRunning());
    // Moves to the last frame, so the comparison below can hold only if stopping goes back to
    // frame 0.
    image.GetImage()->SelectActiveFrame(2);
    image.SetAnimate(false);
    EXPECT_FALSE(AnimatorThreadRunning());
    // Starting, selecting the frame and stopping together report a single change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Colours(*image.GetImage()), first);

    // On a bitmap's canvas and on a canvas of a GDI+ graphics.
    vcl::TBitmap target;
    target.SetSize(16, 12);
    // The target has the picture's own size, so nothing is scaled and a pixel can be compared
    // exactly.
    image.Draw(target.Canvas(), RECT{0, 0, 16, 12});
    ARGB drawn = 0, wanted = 0;
    GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(reference->Native()), 3, 3, &wanted);
    drawn = target.Image().pixel(3, 3);
    EXPECT_EQ(drawn, wanted);
    // The canvas uses the graphics and the graphics uses the surface; this order of declaration
    // destroys them from the canvas back to the surface.
    std::unique_ptr<TGPBitmap> surface = TGPBitmap::CreateWithFormat(16, 12, PixelFormat32bppARGB);
    TGPGraphics graphics(surface.get());
    TGPCanvas canvas(&graphics);
    canvas.Brush()->SetColor(vcl::clRed);
    canvas.FillRect(RECT{0, 0, 16, 12});   // through the context
    image.Draw(&canvas, RECT{0, 0, 8, 6}); // the context goes back first
    ARGB corner = 0, outside = 0;
    GdipBitmapGetPixel(surface->NativeBitmap(), 0, 0, &corner);
    GdipBitmapGetPixel(surface->NativeBitmap(), 12, 10, &outside);
    // The picture covers only the top left 8 by 6 pixels: the red has to be gone at (0, 0) and
    // still be there at (12, 10).
    EXPECT_NE(corner, 0xFFFF0000u);
    EXPECT_EQ(outside, 0xFFFF0000u);
}

} // namespace
