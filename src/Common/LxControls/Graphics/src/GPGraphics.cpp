/*
 * Wraps a GDI+ image as a class library graphic that can be loaded, drawn, animated, assigned and
 * saved, and registers the file types it handles. The picture, its shown size and its animator sit
 * in a shared data block, m_data, which assignment between two graphics shares instead of copying.
 * Loading drops the block, stores the new image, reads its size and format, then applies the
 * animation setting. Saving picks an encoder from FormatGuid, which the subclasses preset. The
 * canvas class at the end lends a GDI device context from a GDI+ graphics object and must take it
 * back before GDI+ draws again.
 */
#include "LxControls/GPGraphics.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "LxControls/Quantizer.h"
#include "win32/WinGdi.h"

namespace lx {

// Several GDI+ formats share one result, so the way back through PixelFormatToGPPixelFormat can
// differ: 16bppRGB565 becomes pf16bit and returns as 16bppRGB555, and 32bppRGB returns as
// 32bppARGB. Formats not listed become pfCustom.
vcl::TPixelFormat GPPixelFormatToPixelFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat16bppRGB555:
    case PixelFormat16bppRGB565:
    case PixelFormat16bppARGB1555:
    case PixelFormat16bppGrayScale: return vcl::pf16bit;
    case PixelFormat24bppRGB: return vcl::pf24bit;
    case PixelFormat32bppRGB:
    case PixelFormat32bppPARGB:
    case PixelFormat32bppARGB: return vcl::pf32bit;
    case PixelFormat1bppIndexed: return vcl::pf1bit;
    case PixelFormat4bppIndexed: return vcl::pf4bit;
    case PixelFormat8bppIndexed: return vcl::pf8bit;
    default: return vcl::pfCustom;
    }
}

PixelFormat PixelFormatToGPPixelFormat(vcl::TPixelFormat format)
{
    switch (format) {
    case vcl::pf1bit: return PixelFormat1bppIndexed;
    case vcl::pf4bit: return PixelFormat4bppIndexed;
    case vcl::pf8bit: return PixelFormat8bppIndexed;
    case vcl::pf15bit:
    case vcl::pf16bit: return PixelFormat16bppRGB555;
    case vcl::pf24bit: return PixelFormat24bppRGB;
    case vcl::pf32bit: return PixelFormat32bppARGB;
    case vcl::pfCustom: return PixelFormat48bppRGB;
    // pfDevice ends here; RecreateBitmap rules it out before asking for a format.
    default: return 0;
    }
}

namespace {

int ScreenPixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    // 96 stands in when there is no screen context or it reports nothing usable, so ScreenSize
    // never scales by 0.
    return dpi > 0 ? dpi : 96;
}

// The size a picture with only a real resolution shows at on the screen; a
// resolution that rounds to 0 (or less) says nothing, and the pixel size
// stands.
int ScreenSize(int pixels, REAL dpi)
{
    const int resolution = static_cast<int>(std::lround(dpi));
    // A picture 300 pixels wide at 150 dpi shows at 300 * 96 / 150 = 192 on a 96 dpi screen.
    return resolution > 0 ? MulDiv(pixels, ScreenPixelsPerInch(), resolution) : pixels;
}

} // namespace

vcl::TClass& TGPGraphic::Class()
{
    // Built on first use, so it is ready even when the global registration object below asks for
    // it during start-up.
    static vcl::TClass cls(u"TGPGraphic", &vcl::TGraphic::Class());
    return cls;
}

TGPGraphic::TGPGraphic() : m_data(std::make_shared<TGPImageData>()) {}

// Does nothing unless the picture is animating. Otherwise it goes back to the first frame, and
// OnChange, if set, is called from within the destructor.
TGPGraphic::~TGPGraphic()
{
    try {
        SetAnimate(false);
    } catch (...) {
        // A picture that cannot select its first frame any more still goes.
    }
}

// Swaps in a fresh block instead of clearing the old one, because other graphics may share it. The
// animation is stopped first, while the image it is registered under is still at hand.
// PixelFormat, FormatGuid and the animate flag survive.
void TGPGraphic::ResetImage()
{
    if (m_data->Image) TGPImageAnimator::StopAnimate(m_data->Image.get(), this);
    m_data = std::make_shared<TGPImageData>();
}

// UpdateInfo and ApplyAnimate both read the image from m_data, so it is stored first.
void TGPGraphic::TakeImage(std::unique_ptr<TGPImage> image)
{
    m_data->Image = std::move(image);
    UpdateInfo();
    ApplyAnimate();
}

void TGPGraphic::LoadFromFile(const vcl::String& fileName)
{
    // The old picture goes before the new one is read, so a load that throws leaves the graphic
    // empty.
    ResetImage();
    TakeImage(m_bitmapMode ? TGPBitmap::CreateFromFile(fileName) : TGPImage::FromFile(fileName));
}

void TGPGraphic::LoadFromStream(vcl::TStream* stream)
{
    LoadFromStreamSized(stream, stream->Size() - stream->Position());
}

void TGPGraphic::LoadFromStreamSized(vcl::TStream* stream, LONGLONG size)
{
    ResetImage();
    // Nothing to read means an empty picture, which is how ReadData restores one that was saved
    // empty.
    if (size <= 0) return;
    TakeImage(m_bitmapMode ? TGPBitmap::CreateFromStream(stream, false, size) : TGPImage::FromStream(stream, size));
}

void TGPGraphic::UpdateInfo()
{
    TGPImage* image = m_data->Image.get();
    if (!image) {
        m_data->Width = m_data->Height = 0;
        PixelFormat = vcl::pfDevice;
        return;
    }
    const UINT flags = image->GetFlags();
    const SIZE pixels = image->GetSize();
    // Only an image with a real resolution but no real pixel size is scaled to the screen; others
    // show at one image pixel per screen pixel.
    if ((flags & ImageFlagsHasRealDPI) && !(flags & ImageFlagsHasRealPixelSize)) {
        m_data->Width = ScreenSize(pixels.cx, image->GetHorizontalResolution());
        m_data->Height = ScreenSize(pixels.cy, image->GetVerticalResolution());
    } else {
        m_data->Width = pixels.cx;
        m_data->Height = pixels.cy;
    }
    PixelFormat = GPPixelFormatToPixelFormat(image->GetPixelFormat());
    // Filled in once: a format set by a subclass or by an earlier load stays, so a TPNGImage that
    // loaded a JPEG still saves as PNG.
    if (FormatGuid == ImageFormatUndefined) FormatGuid = image->GetRawFormat();
}

// Brings the image in line with m_animate and is called after a load as well as after a switch, so
// the flag may be set before there is a picture.
void TGPGraphic::ApplyAnimate()
{
    TGPImage* image = m_data->Image.get();
    if (!image) return;
    if (m_animate) {
        // The callback is registered under this object, the same key that StopAnimate is given
        // later. It captures this, hence the stop in the destructor and in ResetImage.
        m_data->Animator = TGPImageAnimator::Animate(image, {this, [this](TGPImageAnimator&) { FrameChanged(); }});
        return;
    }
    // Cleared before FrameChanged runs, which would otherwise let the animator choose a frame
    // again after the first one was selected.
    m_data->Animator = nullptr;
    TGPImageAnimator::StopAnimate(image, this);
    if (image->TimeFrameCount() > 0) image->SelectActiveFrame(0);
    FrameChanged();
}

void TGPGraphic::FrameChanged()
{
    if (m_data->Animator) m_data->Animator->SelectFrame();
    if (OnChange) OnChange(this);
}

void TGPGraphic::SetAnimate(bool on)
{
    if (on == m_animate) return;
    // Stored before the call because ApplyAnimate decides by it.
    m_animate = on;
    ApplyAnimate();
}

// Switching the mode on replaces a picture of known size and format with a blank bitmap, even if
// the mode was on already, so it belongs before loading. Switching it off changes the flag alone.
void TGPGraphic::SetBitmapMode(bool on)
{
    m_bitmapMode = on;
    if (on) RecreateBitmap();
}

// Outside bitmap mode only an empty graphic may be given a size. The old pixels are not carried
// over, and with PixelFormat pfDevice just the numbers are recorded.
void TGPGraphic::SetSize(int width, int height)
{
    if (!m_bitmapMode && !Empty()) throw vcl::EInvalidGraphicOperation(u"Cannot change the size of This image type");
    m_data->Width = width;
    m_data->Height = height;
    RecreateBitmap();
}

void TGPGraphic::RecreateBitmap()
{
    // Kept in locals because ResetImage replaces the block that holds them; they are written back
    // to the new block at the end.
    const int width = m_data->Width, height = m_data->Height;
    if (width == 0 || height == 0 || PixelFormat == vcl::pfDevice) return;
    ResetImage();
    m_data->Image = TGPBitmap::CreateWithFormat(width, height, PixelFormatToGPPixelFormat(PixelFormat));
    m_data->Width = width;
    m_data->Height = height;
}

// ---- Drawing ----

void TGPGraphic::DrawTo(TGPGraphics* graphics, const GpRectF& rect)
{
    TGPImage* image = m_data->Image.get();
    if (!graphics || !image || rect.Width <= 0 || rect.Height <= 0) return;
    GpGraphics* g = graphics->Native();
    GraphicsState state = 0;
    // The caller's interpolation, smoothing and offset settings are saved here and put back after
    // the drawing.
    graphics->CheckStatus(GdipSaveGraphics(g, &state));
    graphics->CheckStatus(GdipSetInterpolationMode(g, Interpolation));
    graphics->CheckStatus(GdipSetSmoothingMode(g, Smoothing));
    // With the half offset a pixel covers the area from its own edge, so an enlarged picture is
    // not shifted by half a source pixel.
    graphics->CheckStatus(GdipSetPixelOffsetMode(g, PixelOffsetModeHalf));
    graphics->DrawImageRect(image, rect.X, rect.Y, rect.Width, rect.Height);
    graphics->CheckStatus(GdipRestoreGraphics(g, state));
}

// On a GDI+ canvas errors reach the caller; on a plain one they are swallowed. The first path
// reuses the canvas's own graphics object, the second makes one for the length of the call.
void TGPGraphic::Draw(vcl::TCanvas* canvas, const RECT& rect)
{
    if (Empty()) return;
    if (auto* gp = dynamic_cast<TGPCanvas*>(canvas)) {
        // The graphics object is busy while its device context is lent out, so the context goes
        // back first.
        gp->ReleaseGraphicsDC();
        DrawTo(gp->Graphics(), RectToGPRectF(rect));
        return;
    }
    HDC dc = canvas->Handle();
    if (!dc) return;
    try {
        TGPGraphics graphics(dc);
        DrawTo(&graphics, RectToGPRectF(rect));
    } catch (...) {
        // Drawing on a plain canvas never raises: nothing is drawn.
    }
}

// ---- Saving ----

void TGPGraphic::SaveToFile(const vcl::String& fileName)
{
    Save(&fileName, nullptr);
}
void TGPGraphic::SaveToStream(vcl::TStream* stream)
{
    Save(nullptr, stream);
}

// Exactly one of fileName and stream is expected to be set. A graphic without an image writes
// nothing and raises nothing.
void TGPGraphic::Save(const vcl::String* fileName, vcl::TStream* stream)
{
    TGPImage* image = m_data->Image.get();
    if (!image) return;
    const GUID format = FormatGuid == ImageFormatUndefined ? image->GetRawFormat() : FormatGuid;
    if (format == ImageFormatJPEG)
        SaveAsJPEG(fileName, stream);
    else if (format == ImageFormatPNG)
        SaveAsPNG(fileName, stream);
    else if (format == ImageFormatGIF)
        SaveAsGIF(fileName, stream);
    else if (format == ImageFormatTIFF)
        SaveAsTIFF(fileName, stream);
    else if (format == ImageFormatBMP)
        SaveAsBMP(fileName, stream);
    else if (format == ImageFormatIcon)
        SaveAsIcon(fileName, stream);
    else
        SaveAsFormat(image->GetRawFormat(), fileName, stream);
}

// FormatGuid wins over own, which counts only while FormatGuid is undefined. This is how a
// THEIFImage, which has no branch in Save, is still written as HEIF.
void TGPGraphic::SaveAsFormat(const GUID& own, const vcl::String* fileName, vcl::TStream* stream,
                              const TGPEncoderParameters* parameters)
{
    TGPImage* image = m_data->Image.get();
    if (!image) return;
    const GUID format = FormatGuid == ImageFormatUndefined ? own : FormatGuid;
    if (fileName)
        image->SaveToFileAs(*fileName, format, parameters);
    else
        image->SaveToStreamAs(stream, format, parameters);
}

void TGPGraphic::SaveAsJPEG(const vcl::String* fileName, vcl::TStream* stream)
{
    TGPEncoderParameters parameters;
    // The transformation takes the second slot only when it is not zero, so the encoder never
    // receives an unset entry.
    parameters.SetCount(Transformation ? 2 : 1);
    parameters.Set(0, MakeLongEncoderParameter(EncoderQuality, Quality));
    if (Transformation) parameters.Set(1, MakeLongEncoderParameter(EncoderTransformation, Transformation));
    const GUID format = FormatGuid == ImageFormatUndefined ? ImageFormatJPEG : FormatGuid;
    // Quality and transformation are meant for the JPEG encoder, so they are left out when
    // FormatGuid names another format.
    SaveAsFormat(ImageFormatJPEG, fileName, stream, format == ImageFormatJPEG ? &parameters : nullptr);
}

void TGPGraphic::SaveAsPNG(const vcl::String* fileName, vcl::TStream* stream)
{
    SaveAsFormat(ImageFormatPNG, fileName, stream);
}

void TGPGraphic::SaveAsTIFF(const vcl::String* fileName, vcl::TStream* stream)
{
    SaveAsFormat(ImageFormatTIFF, fileName, stream);
}

void TGPGraphic::SaveAsBMP(const vcl::String* fileName, vcl::TStream* stream)
{
    SaveAsFormat(ImageFormatBMP, fileName, stream);
}

void TGPGraphic::SaveAsIcon(const vcl::String* fileName, vcl::TStream* stream)
{
    SaveAsFormat(ImageFormatIcon, fileName, stream);
}

// The picture in at most 254 colours as an 8-bit indexed bitmap.
std::unique_ptr<TGPBitmap> TGPGraphic::QuantizedForGif()
{
    return TOctreeQuantizer(255, 8).Quantize(m_data->Image.get());
}

void TGPGraphic::SaveAsGIF(const vcl::String* fileName, vcl::TStream* stream)
{
    TGPImage* image = m_data->Image.get();
    if (!image) return;
    const GUID format = FormatGuid == ImageFormatUndefined ? ImageFormatGIF : FormatGuid;
    // An image that still holds its GIF source is saved from that, with no new palette; quantizing
    // would leave a single bitmap.
    if (image->KeepsSourceData() && image->GetRawFormat() == ImageFormatGIF) {
        SaveAsFormat(ImageFormatGIF, fileName, stream);
        return;
    }
    const LONGLONG start = stream ? stream->Position() : 0;
    try {
        std::unique_ptr<TGPBitmap> indexed = QuantizedForGif();
        if (fileName)
            indexed->SaveToFileAs(*fileName, format);
        else
            indexed->SaveToStreamAs(stream, format);
    } catch (const vcl::Exception&) {
        // GDI+ converts the picture itself.
        if (stream) {
            // A failed attempt may have written part of a file. The stream is cut back to where it
            // began before the second try, which also drops anything that lay beyond that point.
            stream->SetPosition(start);
            stream->SetSize(start);
        }
        SaveAsFormat(ImageFormatGIF, fileName, stream);
    }
}

// The layout is a four byte length followed by the encoded picture. The picture goes to memory
// first because its length has to be written ahead of it. An empty graphic writes length 0.
void TGPGraphic::WriteData(vcl::TStream* stream)
{
    vcl::TMemoryStream saved;
    SaveToStream(&saved);
    const DWORD size = static_cast<DWORD>(saved.Size());
    stream->WriteBuffer(&size, sizeof size);
    if (size) stream->WriteBuffer(saved.Memory(), size);
}

void TGPGraphic::ReadData(vcl::TStream* stream)
{
    DWORD size = 0;
    stream->ReadBuffer(&size, sizeof size);
    // The length limits the read to this picture, so other data may follow it in the stream.
    LoadFromStreamSized(stream, size);
}

// ---- Assignment ----

void TGPGraphic::Assign(vcl::TPersistent* source)
{
    if (auto* other = dynamic_cast<TGPGraphic*>(source)) {
        // Skipped when both already share the block. For a graphic assigned to itself, the reset
        // would throw away the very picture to be taken over.
        if (other->m_data != m_data) {
            ResetImage();
            m_data = other->m_data;
        }
        // FormatGuid is not taken over, so a TBMPImage assigned from a JPEG picture still saves as
        // BMP.
        PixelFormat = other->PixelFormat;
        return;
    }
    if (auto* bitmap = dynamic_cast<vcl::TBitmap*>(source)) {
        ResetImage();
        if (bitmap->Empty()) return;
        std::unique_ptr<TGPBitmap> copy = TGPBitmap::CreateFromHBITMAP(bitmap->Handle());
        m_data->Width = bitmap->Width();
        m_data->Height = bitmap->Height();
        PixelFormat = GPPixelFormatToPixelFormat(copy->GetPixelFormat());
        // The transparent colour is found as in BitmapToIcon: the set colour, or the bottom left
        // pixel. It is turned transparent in the copy, so the source bitmap stays as it is.
        if (bitmap->Transparent) {
            vcl::TColor key = bitmap->TransparentColor;
            if (key == vcl::clDefault) key = bitmap->Canvas()->Pixel(0, bitmap->Height() - 1);
            copy->MakeTransparent(ColorRefToARGB(vcl::ColorToRGB(key)));
        }
        m_data->Image = std::move(copy);
        return;
    }
    vcl::TGraphic::Assign(source);
}

void TGPGraphic::AssignTo(vcl::TPersistent* dest)
{
    if (auto* bitmap = dynamic_cast<vcl::TBitmap*>(dest)) {
        // The pixels straight over, alpha included (a BMP round trip would
        // lose the alpha of a 32-bit picture). The bitmap keeps them with
        // straight alpha, as a 32-bit BMP would hold them: the skin's blends
        // weigh each colour by its alpha themselves.
        TGPImage* image = m_data->Image.get();
        if (!image) return;
        const SIZE size = image->GetSize();
        // Whatever format the image has, drawing it into a 32-bit copy gives one known layout to
        // read the rows from.
        std::unique_ptr<TGPBitmap> copy = TGPBitmap::CreateWithFormat(size.cx, size.cy, PixelFormat32bppARGB);
        {
            // The block ends the graphics object before the copy is locked for reading.
            TGPGraphics graphics(copy.get());
            graphics.DrawImageRectRectI(image, NewGPRect(0, 0, size.cx, size.cy), 0, 0, size.cx, size.cy);
        }
        BitmapData data{};
        copy->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, data);
        QImage pixels(size.cx, size.cy, QImage::Format_ARGB32);
        for (int y = 0; y < size.cy; ++y)
            std::memcpy(pixels.scanLine(y), GetScanLineAddress(data, y), static_cast<size_t>(size.cx) * 4);
        copy->UnlockBits(data);
        // Changes the label without touching the bytes: red 255 at alpha 128 stays 255, where a
        // converting call would scale it to 128.
        pixels.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        bitmap->SetImage(pixels);
        return;
    }
    if (auto* graphic = dynamic_cast<TGPGraphic*>(dest)) {
        graphic->Assign(this);
        return;
    }
    vcl::TGraphic::AssignTo(dest);
}

// Two pictures are compared by their encoded bytes, so each call encodes both, and a different
// FormatGuid can make equal pixels unequal. If either has no image, they are equal only when they
// share one data block; two separate empty graphics differ.
bool TGPGraphic::Equals(vcl::TGraphic* other)
{
    auto* gp = dynamic_cast<TGPGraphic*>(other);
    if (!gp) return false;
    if (m_data->Image && gp->m_data->Image) {
        vcl::TMemoryStream mine, theirs;
        WriteData(&mine);
        gp->WriteData(&theirs);
        return mine.Bytes() == theirs.Bytes();
    }
    return m_data == gp->m_data;
}

std::unique_ptr<TGPGraphic> TGPGraphic::CreateThumbnail(int width, int height)
{
    TGPImage* image = m_data->Image.get();
    if (!image) return nullptr;
    try {
        const SIZE size = image->GetSize();
        const long long w = width, h = height;
        // Fits the thumbnail inside the wanted box without distortion, comparing by cross products
        // to avoid fractions. For a 400 x 200 picture, a 100 x 100 box gives 100 * 200 against 100
        // * 400, so the height shrinks to 50; a 300 x 100 box shrinks the width to 200. The
        // products are 64-bit so that large sizes do not overflow. A width or height of 0 or less
        // skips this step.
        if (width > 0 && height > 0 && w * size.cy != h * size.cx) {
            if (h * size.cx < w * size.cy)
                width = MulDiv(height, size.cx, size.cy);
            else
                height = MulDiv(width, size.cy, size.cx);
        }
        std::unique_ptr<TGPImage> thumbnail = image->GetThumbnailImage(static_cast<UINT>(width),
                                                                       static_cast<UINT>(height));
        if (!thumbnail) return nullptr;
        auto graphic = std::make_unique<TBMPImage>();
        const SIZE made = thumbnail->GetSize();
        graphic->PixelFormat = GPPixelFormatToPixelFormat(thumbnail->GetPixelFormat());
        // The fields are filled directly instead of through TakeImage, so the size is the
        // thumbnail's pixel size, unscaled by any resolution.
        graphic->m_data->Image = std::move(thumbnail);
        graphic->m_data->Width = made.cx;
        graphic->m_data->Height = made.cy;
        return graphic;
    } catch (const vcl::Exception&) {
        return nullptr;
    }
}

// ---- Subclasses ----

#define LX_GP_GRAPHIC_CLASS(Name, Format)                                                                              \
    vcl::TClass& Name::Class()                                                                                         \
    {                                                                                                                  \
        static vcl::TClass cls(u## #Name, &TGPGraphic::Class());                                                       \
        return cls;                                                                                                    \
    }                                                                                                                  \
    Name::Name()                                                                                                       \
    {                                                                                                                  \
        FormatGuid = Format;                                                                                           \
    }

// Each constructor only presets FormatGuid. Loading is inherited and does not check the file
// against it; the preset decides what Save writes.
LX_GP_GRAPHIC_CLASS(TJPEGImage, ImageFormatJPEG)
LX_GP_GRAPHIC_CLASS(TPNGImage, ImageFormatPNG)
LX_GP_GRAPHIC_CLASS(TGIFImage, ImageFormatGIF)
LX_GP_GRAPHIC_CLASS(TTIFImage, ImageFormatTIFF)
LX_GP_GRAPHIC_CLASS(THEIFImage, ImageFormatHEIF)
LX_GP_GRAPHIC_CLASS(TICONImage, ImageFormatIcon)
LX_GP_GRAPHIC_CLASS(TBMPImage, ImageFormatBMP)

#undef LX_GP_GRAPHIC_CLASS

// ---- Canvas ----

TGPCanvas::~TGPCanvas()
{
    ReleaseGraphicsDC();
}

// Without a graphics object this is an ordinary canvas. With one, the context is fetched once and
// kept until ReleaseGraphicsDC, and meanwhile the graphics object cannot be drawn on.
void TGPCanvas::CreateHandle()
{
    if (!m_graphics) {
        vcl::TCanvas::CreateHandle();
        return;
    }
    if (!m_dc) m_graphics->CheckStatus(GdipGetDC(m_graphics->Native(), &m_dc));
    SetHandle(m_dc);
}

void TGPCanvas::ReleaseGraphicsDC()
{
    if (!m_dc) return;
    // The canvas lets go of the handle before GDI+ takes it back, so it never holds a released
    // context. Clearing m_dc makes a second call harmless and lets CreateHandle fetch a new one.
    SetHandle(nullptr);
    GdipReleaseDC(m_graphics->Native(), std::exchange(m_dc, nullptr));
}

// ---- Registration ----

namespace {
template <typename T>
void Register(const vcl::String& extension, const vcl::String& description)
{
    vcl::TPicture::RegisterFileFormat(extension, description, T::Class(), [] { return std::make_unique<T>(); });
}

// Registers the extensions when the module starts and removes the classes when it ends. The class
// objects are first used inside the constructor, so they are destroyed after this object and are
// still valid in its destructor. Icon and BMP classes are not registered here.
struct GPGraphicsUnit {
    GPGraphicsUnit()
    {
        Register<TJPEGImage>(u"jfif", u"JPEG Image File");
        Register<TJPEGImage>(u"jpeg", u"JPEG Image File");
        Register<TJPEGImage>(u"jpg", u"JPEG Image File");
        Register<TPNGImage>(u"png", u"Portable Network Graphics");
        Register<TGIFImage>(u"gif", u"GIF CompuServe GIF");
        Register<TTIFImage>(u"tif", u"Tag Image File Format");
        Register<TTIFImage>(u"tiff", u"Tag Image File Format");
        Register<THEIFImage>(u"heic", u"High Efficiency Image File");
        Register<THEIFImage>(u"heif", u"High Efficiency Image File");
    }
    ~GPGraphicsUnit()
    {
        // Removal goes by class, so one call covers the three JPEG extensions.
        vcl::TPicture::UnregisterGraphicClass(TJPEGImage::Class());
        vcl::TPicture::UnregisterGraphicClass(TPNGImage::Class());
        vcl::TPicture::UnregisterGraphicClass(TGIFImage::Class());
        vcl::TPicture::UnregisterGraphicClass(TTIFImage::Class());
        vcl::TPicture::UnregisterGraphicClass(THEIFImage::Class());
    }
} g_gpGraphicsUnit;
} // namespace

} // namespace lx
