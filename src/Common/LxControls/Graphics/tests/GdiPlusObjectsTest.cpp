/*
 * Checks a C++ wrapper over the flat GDI+ calls through its public surface: status codes turned
 * into exceptions, rectangle helpers, the adapter that shows a class library stream as an IStream,
 * images, and drawing. Each case builds its own objects and shares nothing with the others but the
 * small helpers at the top. Image cases start from a GIF that ffmpeg makes on the spot and compare
 * against ffmpeg's own decoding, so the expected pixels do not come from the code under test.
 * Drawing cases paint into a 32-bit bitmap in memory and read single pixels back, counting a pixel
 * as painted when its alpha is not 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "LxControls/GdiPlusObjects.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"
#include "win32/Surface.h"

namespace {

using namespace lx;

// The path is UTF-8 here, while the stream wants UTF-16, hence the conversion.
std::vector<BYTE> ReadAll(const std::string& path)
{
    vcl::TMemoryStream m;
    m.LoadFromFile(base::Utf8ToUtf16(path));
    return m.Bytes();
}

// A three-frame GIF of 16 x 12 pixels made by ffmpeg, with its frames as RGBA.
struct GifFixture {
    // Must stay the first member: the initializer of gif calls folder.File, and members are built
    // in declaration order. It is also destroyed last, after the strings and bytes that came from
    // it.
    testsupport::TempFolder folder;
    std::string gif = folder.File("a.gif");
    std::vector<BYTE> rgba; // every frame, as ffmpeg decodes them
    GifFixture()
    {
        // 0.6 seconds at 5 frames a second give the three frames. The checks are EXPECT and not
        // ASSERT because ASSERT returns from the function, which a constructor does not allow.
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=16x12:rate=5", "-t", "0.6", gif}));
        // Raw RGBA without headers: a frame takes 16 x 12 x 4 = 768 bytes and the frames follow
        // one another, so frame 0 is the first 768 bytes of rgba.
        EXPECT_TRUE(testsupport::Ffmpeg({"-i", gif, "-f", "rawvideo", "-pix_fmt", "rgba", folder.File("f.rgba")}));
        rgba = ReadAll(folder.File("f.rgba"));
    }
};

TEST(GdiPlusObjects, StatusExceptionsByClassAndText)
{
    // The class is held by reference because std::type_info cannot be copied; typeid objects live
    // until the program ends.
    struct Case {
        GpStatus status;
        const std::type_info& type;
        const char16_t* text;
    };
    // The mapping is not one to one. Win32Error shares class and text with GenericError,
    // InsufficientBuffer counts as out of memory, and the bare number 21 has to end in the text
    // for unknown statuses instead of passing silently.
    const Case cases[] = {
        {GenericError, typeid(ExternalException), u"GdiplusGenericError"},
        {InvalidParameter, typeid(ArgumentException), u"GdiplusInvalidParameter"},
        {InsufficientBuffer, typeid(OutOfMemoryException), u"GdiplusInsufficientBuffer"},
        {Win32Error, typeid(ExternalException), u"GdiplusGenericError"},
        {WrongState, typeid(InvalidOperationException), u"GdiplusWrongState"},
        {FileNotFound, typeid(FileNotFoundException), u"GdiplusFileNotFound"},
        {ValueOverflow, typeid(OverflowException), u"GdiplusOverflow"},
        {NotTrueTypeFont, typeid(ArgumentException), u"GdiplusNotTrueTypeFont_NoName"},
        {PropertyNotSupported, typeid(ArgumentException), u"GdiplusPropertyNotSupportedError"},
        {static_cast<GpStatus>(21), typeid(ExternalException), u"GdiplusUnknown"},
    };
    for (const Case& c : cases) {
        TGPMatrix matrix;
        try {
            // Any wrapper object will do for this call; a fresh matrix per case keeps LastStatus
            // from carrying over from the case before.
            matrix.CheckStatus(c.status);
            ADD_FAILURE() << c.status << " did not raise";
        } catch (const GDIPlusException& e) {
            // typeid on a reference to a polymorphic object gives its dynamic type, so the thrown
            // class must match exactly. A class derived from the expected one would fail here,
            // though a catch clause would accept it.
            EXPECT_EQ(typeid(e), c.type) << c.status;
            EXPECT_EQ(e.Message(), c.text) << c.status;
        }
        // The status has to be stored before the exception leaves CheckStatus, otherwise a caller
        // that catches it could not ask for the code afterwards.
        EXPECT_EQ(matrix.LastStatus, c.status);
    }
}

TEST(GdiPlusObjects, RectangleRoundingIntersectionAndScanLines)
{
    // Halves must come out as 0 and 10. Rounding half up would give 1 and 11.
    const RECT r = GPRectFToRect(NewGPRectF(0.5f, 0.5f, 10.5f, 10.5f));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 10);
    GpRectF out{};
    // The two rectangles share only the edge x = 5, and a shared edge without area does not count
    // as an intersection.
    EXPECT_FALSE(IntersectGPRectF(out, NewGPRectF(0, 0, 5, 5), NewGPRectF(5, 0, 5, 5)));
    // The overlap runs from 4 to 5 across and from 1 to 5 down, which gives the width 1 and the
    // height 4 below.
    EXPECT_TRUE(IntersectGPRectF(out, NewGPRectF(0, 0, 5, 5), NewGPRectF(4, 1, 5, 5)));
    EXPECT_EQ(out.Width, 1);
    EXPECT_EQ(out.Height, 4);

    // Rows are found from Scan0 in both memory orders.
    for (bool bottomUp : {false, true}) {
        // Two pixels of 4 bytes make a stride of 8 with no padding. The vector is declared before
        // the bitmap and so outlives it, which GDI+ requires of pixel memory handed in by the
        // caller.
        std::vector<DWORD> pixels(2 * 3);
        // Only the first pixel of a row is marked, with the row number in its low byte. In the
        // bottom-up case row 0 goes to memory row 2, that is index 4, and row 2 to index 0.
        for (DWORD y = 0; y < 3; ++y) pixels[(bottomUp ? 2 - y : y) * 2] = 0xFF000000u | y;
        // Scan0 is the address of the top row, not of the lowest address: bottom-up it lies 2 x 8
        // = 16 bytes in, and the stride of -8 walks back from there.
        BYTE* scan0 = reinterpret_cast<BYTE*>(pixels.data()) + (bottomUp ? 2 * 8 : 0);
        auto bitmap = TGPBitmap::CreateFromScan0(2, 3, bottomUp ? -8 : 8, PixelFormat32bppARGB, scan0);
        BitmapData data{};
        // A null rectangle locks the whole bitmap. The lock has to be closed with UnlockBits and
        // the same data.
        bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, data);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(*reinterpret_cast<DWORD*>(GetScanLineAddress(data, row)), 0xFF000000u | DWORD(row)) << bottomUp;
        bitmap->UnlockBits(data);
    }
}

// A memory stream that records the moves it is asked for and can fail.
class ProbeStream : public vcl::TMemoryStream {
public:
    LONGLONG lastMove = 0;
    bool failReads = false;
    LONGLONG Read(void* buffer, LONGLONG count) override
    {
        // Throws as a real stream would, so the adapter has an exception to keep from crossing the
        // COM interface.
        if (failReads) throw vcl::EStreamError(u"read error");
        return TMemoryStream::Read(buffer, count);
    }
    LONGLONG Seek(LONGLONG offset, vcl::TSeekOrigin origin) override
    {
        // Recorded before the base class acts, so the requested offset is known whatever the base
        // class makes of a move far past the end.
        lastMove = offset;
        return TMemoryStream::Seek(offset, origin);
    }
};

// An IStream that takes what is written and records the piece sizes.
class SinkStream : public vcl::TMemoryStream {
public:
    std::vector<LONGLONG> pieces;
    LONGLONG Write(const void* buffer, LONGLONG count) override
    {
        pieces.push_back(count);
        return TMemoryStream::Write(buffer, count);
    }
};

// The adapter treats the stream's position at its creation as its own zero. Seek and the size in
// Stat follow that origin, while CountBytes reports the whole stream.
TEST(GdiPlusObjects, StreamAdapterSeesTheStreamFromItsOrigin)
{
    ProbeStream stream;
    std::vector<BYTE> bytes(300);
    // Each byte holds its own index, wrapping after 255, so the value read tells the position it
    // came from.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i);
    stream.WriteBuffer(bytes.data(), LONGLONG(bytes.size()));
    // Has to happen before the adapter is created, because this position becomes the origin.
    stream.SetPosition(100);
    auto adapter = com::ComPtr<TGPStreamAdapter>::Adopt(TGPStreamAdapter::Create(&stream));
    // Starts at a value other than 0, so that the 0 expected below proves that Seek wrote the
    // result.
    ULONGLONG at = 99;
    ASSERT_EQ(adapter->Seek(0, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at, 0u);
    BYTE b = 0;
    ULONG read = 0;
    ASSERT_EQ(adapter->Read(&b, 1, &read), S_OK);
    EXPECT_EQ(b, 100);
    UINT count = 0;
    adapter->CountBytes(&count);
    // 300 is the full length, the 100 bytes before the origin included; the size in Stat below is
    // 300 - 100 = 200.
    EXPECT_EQ(count, 300u);
    STATSTG stat{};
    adapter->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize, 200u);
    // The valid origins are 0 to 2, so 3 is the first one past them.
    EXPECT_EQ(adapter->Seek(0, 3, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(adapter->Read(nullptr, 1, &read), STG_E_INVALIDPOINTER);

    // The whole 64-bit move reaches the stream.
    const LONGLONG far = (LONGLONG(1) << 32) + 5;
    adapter->Seek(far, STREAM_SEEK_CUR, nullptr);
    EXPECT_EQ(stream.lastMove, far);

    // A failing read is reported as a failure, with nothing read.
    stream.failReads = true;
    // A value other than 0, so that the check below shows that the failing call reset the count.
    read = 7;
    EXPECT_TRUE(FAILED(adapter->Read(&b, 1, &read)));
    EXPECT_EQ(read, 0u);
}

TEST(GdiPlusObjects, StreamAdapterCopiesInMebibytePiecesUpToTheEnd)
{
    vcl::TMemoryStream source;
    // 2.5 MiB, or 2,621,440 bytes: less than the 3 MiB asked for below and no whole number of
    // pieces, so one copy covers both a short last piece and the end of the source.
    std::vector<BYTE> bytes((5u << 20) / 2, 0x5A);
    source.WriteBuffer(bytes.data(), LONGLONG(bytes.size()));
    source.SetPosition(0);
    auto adapter = com::ComPtr<TGPStreamAdapter>::Adopt(TGPStreamAdapter::Create(&source));
    SinkStream target;
    auto sink = com::ComPtr<TGPStreamAdapter>::Adopt(TGPStreamAdapter::Create(&target));
    ULONGLONG read = 0, written = 0;
    // Reaching the end before the requested count is still S_OK; the two counters carry the real
    // amount.
    ASSERT_EQ(adapter->CopyTo(sink.Get(), 3u << 20, &read, &written), S_OK);
    EXPECT_EQ(read, bytes.size());
    EXPECT_EQ(written, bytes.size());
    // 1,048,576 twice and then 524,288 add up to the 2,621,440 bytes. No empty write may follow
    // the last piece, as it would show up here as a 0.
    EXPECT_EQ(target.pieces, (std::vector<LONGLONG>{1 << 20, 1 << 20, 1 << 19}));
}

TEST(GdiPlusObjects, AGifKeepsItsBytesAsGifAndSavesFrameZeroAsPng)
{
    GifFixture fixture;
    std::unique_ptr<TGPImage> image = TGPImage::FromFile(base::Utf8ToUtf16(fixture.gif));
    // The image still holds the bytes it was loaded from. Saving in the same format relies on
    // them, since a new encoding could lose frames or differ in its bytes.
    ASSERT_TRUE(image->KeepsSourceData());
    EXPECT_EQ(image->TimeFrameCount(), 3u);
    ASSERT_TRUE(image->SelectActiveFrame(0));

    vcl::TMemoryStream asGif;
    image->SaveToStreamAs(&asGif, ImageFormatGIF);
    // Equality of the whole file, so all three frames survive although one frame is selected.
    EXPECT_EQ(asGif.Bytes(), ReadAll(fixture.gif));

    const std::string png = fixture.folder.File("frame.png");
    image->SaveToFileAs(base::Utf8ToUtf16(png), ImageFormatPNG);
    ASSERT_TRUE(testsupport::Ffmpeg({"-i", png, "-f", "rawvideo", "-pix_fmt", "rgba", fixture.folder.File("p.rgba")}));
    const std::vector<BYTE> decoded = ReadAll(fixture.folder.File("p.rgba"));
    ASSERT_EQ(decoded.size(), size_t(16 * 12 * 4));
    // std::equal runs to the end of decoded, whose size was just checked as 768 bytes, so the
    // comparison covers frame 0 of rgba and leaves the later frames out.
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), fixture.rgba.begin()));

    // No icon encoder: an error, and the GIF bytes are not written under the icon's name.
    const std::string ico = fixture.folder.File("a.ico");
    EXPECT_THROW(image->SaveToFileAs(base::Utf8ToUtf16(ico), ImageFormatIcon), GDIPlusException);
    // The failure must also leave no file behind, not even an empty one, so the encoder has to be
    // found before the target is created.
    EXPECT_EQ(std::fopen(ico.c_str(), "rb"), nullptr);
}

TEST(GdiPlusObjects, LoadingFromAClassLibraryStreamAndMakingAColourTransparent)
{
    GifFixture fixture;
    vcl::TMemoryStream stream;
    const char prefix[] = "xyz";
    // Three bytes without the terminating null that the array also holds. They put the GIF at an
    // offset, so loading has to start at the current position and not at 0.
    stream.WriteBuffer(prefix, 3);
    const std::vector<BYTE> gif = ReadAll(fixture.gif);
    stream.WriteBuffer(gif.data(), LONGLONG(gif.size()));
    stream.SetPosition(3);
    std::unique_ptr<TGPImage> image = TGPImage::FromStream(&stream);
    // Loading leaves the stream just behind the image, at 3 plus the size of the GIF.
    EXPECT_EQ(stream.Position(), LONGLONG(3 + gif.size()));
    vcl::TMemoryStream kept;
    image->SaveToStreamAs(&kept, ImageFormatGIF);
    // The kept bytes start at the GIF itself; the prefix must not be among them.
    EXPECT_EQ(kept.Bytes(), gif);

    ARGB corner = 0;
    GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(image->Native()), 0, 0, &corner);
    // Uses the colour actually found in the corner, so at least that pixel is sure to match.
    image->MakeTransparent(corner);
    ARGB after = 1;
    GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(image->Native()), 0, 0, &after);
    EXPECT_EQ(after >> 24, 0u);
    // After a pixel change the source bytes no longer describe the picture. If they were kept,
    // saving as GIF would write the old image.
    EXPECT_FALSE(image->KeepsSourceData());
    EXPECT_THROW(TGPImage::FromFile(u"/no/such.gif"), FileNotFoundException);
}

// On failure it records the error and returns 0, which reads as a transparent pixel. ASSERT cannot
// be used here because the function returns a value.
ARGB PixelAt(TGPBitmap& bitmap, INT x, INT y)
{
    ARGB colour = 0;
    EXPECT_EQ(Ok, GdipBitmapGetPixel(bitmap.NativeBitmap(), x, y, &colour));
    return colour;
}

// Page scale, world transform and clip together decide where a fill lands;
// a container and a saved state each bring the outer settings back.
TEST(GdiPlusObjects, GraphicsPageTransformClipContainersAndSavedStates)
{
    std::unique_ptr<TGPBitmap> bitmap = TGPBitmap::CreateWithFormat(60, 60, PixelFormat32bppARGB);
    TGPGraphics graphics(bitmap.get());
    graphics.SetPageUnit(UnitPixel);
    graphics.SetPageScale(2);
    // World coordinates are shifted first and scaled by the page afterwards: device = 2 x (world +
    // 5). So 0 lands on 10 and 10 on 30.
    graphics.TranslateTransform(5, 5);
    // The clip is given in world coordinates too: x from 0 to 5 becomes device 10 to 20, y from 0
    // to 10 becomes 10 to 30.
    graphics.SetClip({0, 0, 5, 10});
    TGPSolidBrush red(0xFFFF0000u);
    graphics.FillRectangle(&red, 0, 0, 10, 10); // device 10..30, clipped to x < 20

    // The three probes tell the settings apart: (12, 12) is inside, x = 25 is in the rectangle but
    // beyond the clip, and x = 8 lies left of the shifted origin.
    EXPECT_EQ(PixelAt(*bitmap, 12, 12), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*bitmap, 25, 12) >> 24, 0u);
    EXPECT_EQ(PixelAt(*bitmap, 8, 12) >> 24, 0u);

    const SmoothingMode smoothing = graphics.GetSmoothingMode();
    // Taken while clip, translation and smoothing are still the outer ones; what is changed from
    // here on must be undone by Restore.
    const GraphicsState saved = graphics.Save();
    graphics.ResetClip();
    graphics.RotateTransform(90);
    graphics.SetSmoothingMode(SmoothingModeAntiAlias);
    // The container is opened after the rotation, so ending it must bring back the rotated
    // transform and not the one saved before.
    const GraphicsContainer container = graphics.BeginContainer();
    graphics.TranslateTransform(100, 100);
    graphics.EndContainer(container);
    TGPMatrix world;
    graphics.GetTransform(&world);
    GpPointF probe{1, 0};
    world.TransformPoint(probe);
    // The rotation acts before the translation: (1, 0) turns to (0, 1) and moves to (5, 6). A
    // trace of the container's shift by 100 would show here, and the page scale does not enter the
    // world transform.
    EXPECT_FLOAT_EQ(probe.X, 5);
    EXPECT_FLOAT_EQ(probe.Y, 6);
    graphics.Restore(saved);

    EXPECT_EQ(graphics.GetSmoothingMode(), smoothing);
    graphics.GetTransform(&world);
    probe = {1, 0};
    world.TransformPoint(probe);
    // Without the rotation (1, 0) just moves by (5, 5) to (6, 5).
    EXPECT_FLOAT_EQ(probe.X, 6);
    EXPECT_FLOAT_EQ(probe.Y, 5);
    graphics.FillRectangle(&red, 10, 0, 1, 1); // device 30..32, still clipped away
    EXPECT_EQ(PixelAt(*bitmap, 31, 11) >> 24, 0u);

    graphics.ResetTransform();
    graphics.SetPageScale(1);
    EXPECT_FLOAT_EQ(graphics.GetPageScale(), 1);
    EXPECT_EQ(graphics.GetPageUnit(), UnitPixel);
}

TEST(GdiPlusObjects, MatrixTranslateAndRotateActBeforeOrAfterItsTransform)
{
    struct Case {
        GpMatrixOrder order;
        GpPointF expected; // of the point (1, 0) under "translate by (10, 0), then rotate by 90"
    };
    // With prepend the later rotation acts first: (1, 0) turns to (0, 1) and then moves to (10,
    // 1). With append it acts last: (1, 0) moves to (11, 0) and then turns to (0, 11).
    const Case cases[] = {{MatrixOrderPrepend, {10, 1}}, {MatrixOrderAppend, {0, 11}}};
    for (const Case& c : cases) {
        TGPMatrix matrix;
        matrix.Translate(10, 0, c.order);
        matrix.Rotate(90, c.order);
        GpPointF point{1, 0};
        matrix.TransformPoint(point);
        // The float comparison allows 4 units in the last place, which next to an expected 0 is
        // almost nothing. A quarter turn with a cosine of about -4e-8 instead of 0 would fail the
        // append case.
        EXPECT_FLOAT_EQ(point.X, c.expected.X) << c.order;
        EXPECT_FLOAT_EQ(point.Y, c.expected.Y) << c.order;
    }
}

TEST(GdiPlusObjects, StringsAreMeasuredAndDrawnByTheFormatsAlignment)
{
    win32::EnsureApplication(); // text is laid out by the GUI application's fonts
    std::unique_ptr<TGPBitmap> bitmap = TGPBitmap::CreateWithFormat(200, 40, PixelFormat32bppARGB);
    TGPGraphics graphics(bitmap.get());
    graphics.SetPageUnit(UnitPixel);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    EXPECT_EQ(graphics.GetTextRenderingHint(), TextRenderingHintAntiAlias);
    std::unique_ptr<TGPFont> font = TGPFont::CreateByName(u"DejaVu Sans", nullptr, 16, FontStyleRegular, UnitPixel);
    TGPStringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentFar);
    format.SetFormatFlags(StringFormatFlagsNoWrap);
    EXPECT_EQ(format.GetAlignment(), StringAlignmentCenter);
    EXPECT_EQ(format.GetLineAlignment(), StringAlignmentFar);
    EXPECT_EQ(format.GetFormatFlags(), StringFormatFlagsNoWrap);

    const GpRectF layout{0, 0, 200, 40};
    const GpRectF box = graphics.MeasureString(u"Menu", font.get(), layout, &format);
    // Stops the case if nothing was measured, since the position checks below say little about an
    // empty box.
    ASSERT_GT(box.Width, 10);
    // Centred in a width of 200 puts the middle of the box at 100; far alignment in a height of 40
    // puts its lower edge at 40. One pixel of tolerance absorbs fractional font metrics.
    EXPECT_NEAR(box.X + box.Width / 2, 100, 1);
    EXPECT_NEAR(box.Y + box.Height, 40, 1);

    TGPSolidBrush ink(0xFF000000u);
    graphics.DrawString(u"Menu", font.get(), layout, &format, &ink);
    int inside = 0, outside = 0;
    for (INT y = 0; y < 40; ++y)
        for (INT x = 0; x < 200; ++x) {
            // The box is widened by a pixel on each side, because antialiased edges may touch the
            // neighbouring pixel.
            const bool inBox = x >= box.X - 1 && x <= box.X + box.Width + 1 && y >= box.Y - 1 &&
                               y <= box.Y + box.Height + 1;
            if (PixelAt(*bitmap, x, y) >> 24) ++(inBox ? inside : outside);
        }
    // The lower limit shows that text was drawn at all; without it an empty bitmap would pass the
    // check on the outside.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(GdiPlusObjects, RefusedGraphicsOperationsRaise)
{
    win32::EnsureApplication();
    std::unique_ptr<TGPBitmap> bitmap = TGPBitmap::CreateWithFormat(8, 8, PixelFormat32bppARGB);
    TGPGraphics graphics(bitmap.get());
    TGPPen pen(0xFF000000u);
    TGPStringFormat format;
    TGPSolidBrush ink(0xFF000000u);
    // Each lambda has a type of its own, so std::function is what lets them share an array. The
    // cases are an unsuitable unit, null objects, a custom dash style on a pen without a pattern,
    // and the number 7 where an alignment is expected.
    const std::function<void()> refused[] = {
        [&] { graphics.SetPageUnit(UnitWorld); },
        [&] { graphics.SetTransform(nullptr); },
        [&] {
            graphics.MeasureString(u"x", nullptr, {0, 0, 8, 8});
        },
        [&] {
            graphics.DrawString(u"x", nullptr, {0, 0, 8, 8}, &format, &ink);
        },
        // A null image is not drawn as nothing: the call is refused.
        [&] { graphics.DrawImageRect(nullptr, 0, 0, 8, 8); },
        [&] { graphics.DrawImageRectI(nullptr, 0, 0, 8, 8); },
        [&] { pen.SetDashStyle(DashStyleCustom); },
        [&] { format.SetAlignment(static_cast<StringAlignment>(7)); },
    };
    // EXPECT_THROW catches by reference, so classes derived from ArgumentException pass as well.
    // The index in the message tells which call went wrong.
    for (size_t i = 0; i < std::size(refused); ++i) EXPECT_THROW(refused[i](), ArgumentException) << i;
    // The pen has to remain usable after the refused style.
    pen.SetDashStyle(DashStyleDot);
    EXPECT_EQ(pen.GetDashStyle(), DashStyleDot);
}

} // namespace
