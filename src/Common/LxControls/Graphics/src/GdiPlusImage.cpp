// Images and bitmaps of the object layer: loading with the source bytes kept
// for GIF, saving, frames for the animator, transparency.
#include <cstring>

#include "LxControls/GdiPlusObjects.h"
#include "com/ComPtr.h"

namespace lx {

namespace {

// The raw formats whose source bytes an image keeps: GIF for its frames,
// and the metafiles (which this GDI+ does not decode).
bool KeepsSource(const GUID& raw)
{
    return raw == ImageFormatGIF || raw == ImageFormatWMF || raw == ImageFormatEMF;
}

// Copies size bytes from the stream's position (0: the rest) into memory.
std::unique_ptr<vcl::TMemoryStream> CopyToMemory(vcl::TStream* stream, LONGLONG size)
{
    auto memory = std::make_unique<vcl::TMemoryStream>();
    const LONGLONG count = size > 0 ? size : stream->Size() - stream->Position();
    if (count > 0) memory->CopyFrom(stream, count);
    memory->SetPosition(0);
    return memory;
}

// The status check of the loaders, which have no object yet to keep the status.
void Check(GpStatus status)
{
    if (status != Ok) std::rethrow_exception(GdiplusStatusException(status));
}

} // namespace

TGPImage::TGPImage(GpImage* native, bool owns, GpStatus status) : m_native(native), m_owns(owns)
{
    LastStatus = status;
}

TGPImage::~TGPImage()
{
    m_source.reset();
    if (m_owns && m_native) GdipDisposeImage(m_native);
}

std::unique_ptr<TGPImage> TGPImage::CreateImageObject(GpImage* native)
{
    ImageType type = ImageTypeUnknown;
    GdipGetImageType(native, &type);
    if (type != ImageTypeBitmap) {
        GdipDisposeImage(native);
        throw ArgumentException(u"InvalidImage");
    }
    return std::make_unique<TGPBitmap>(native, true);
}

std::unique_ptr<TGPImage> TGPImage::FromFile(const std::u16string& name, bool useICM)
{
    GpImage* native = nullptr;
    Check(useICM ? GdipLoadImageFromFileICM(name.c_str(), &native) : GdipLoadImageFromFile(name.c_str(), &native));
    std::unique_ptr<TGPImage> image = CreateImageObject(native);
    image->KeepSourceData(name);
    return image;
}

std::unique_ptr<TGPImage> TGPImage::FromIStream(IStream* stream, bool useICM)
{
    ULONGLONG start = 0;
    if (stream) stream->Seek(0, STREAM_SEEK_CUR, &start);
    GpImage* native = nullptr;
    Check(useICM ? GdipLoadImageFromStreamICM(stream, &native) : GdipLoadImageFromStream(stream, &native));
    std::unique_ptr<TGPImage> image = CreateImageObject(native);
    stream->Seek(static_cast<LONGLONG>(start), STREAM_SEEK_SET, nullptr);
    image->KeepSourceData(stream);
    return image;
}

std::unique_ptr<TGPImage> TGPImage::FromStream(vcl::TStream* stream, LONGLONG size, bool useICM)
{
    std::unique_ptr<vcl::TMemoryStream> memory = CopyToMemory(stream, size);
    vcl::TMemoryStream* copy = memory.get();
    com::ComPtr<TGPStreamAdapter> adapter = com::ComPtr<TGPStreamAdapter>::Adopt(
        TGPStreamAdapter::Create(memory.release(), soOwned));
    GpImage* native = nullptr;
    Check(useICM ? GdipLoadImageFromStreamICM(adapter.Get(), &native)
                 : GdipLoadImageFromStream(adapter.Get(), &native));
    std::unique_ptr<TGPImage> image = CreateImageObject(native);
    image->KeepSourceData(copy);
    return image;
}

void TGPImage::KeepSource(std::unique_ptr<vcl::TMemoryStream> source)
{
    source->SetPosition(0);
    m_source = std::move(source);
}

void TGPImage::KeepSourceData(const std::u16string& fileName)
{
    if (!KeepsSource(GetRawFormat())) return;
    auto copy = std::make_unique<vcl::TMemoryStream>();
    copy->LoadFromFile(fileName);
    KeepSource(std::move(copy));
}

void TGPImage::KeepSourceData(vcl::TStream* stream)
{
    if (!KeepsSource(GetRawFormat())) return;
    const LONGLONG at = stream->Position();
    stream->SetPosition(0);
    KeepSource(CopyToMemory(stream, 0));
    stream->SetPosition(at);
}

void TGPImage::KeepSourceData(IStream* stream)
{
    TOleStream ole(stream);
    KeepSourceData(&ole);
}

bool TGPImage::WritesKeptBytes(const GUID& format)
{
    // A null format means there is no encoder: the kept bytes are never
    // written in its place under a name of another format.
    return KeepsSourceData() && format != GUID{} && format == GetRawFormat();
}

void TGPImage::Save(const std::u16string& fileName, const ImageCodecInfo& encoder,
                    const TGPEncoderParameters* parameters)
{
    if (WritesKeptBytes(encoder.FormatID)) {
        m_source->SaveToFile(fileName);
        return;
    }
    const std::vector<BYTE> block = parameters ? parameters->ToNative() : std::vector<BYTE>();
    CheckStatus(
        GdipSaveImageToFile(m_native, fileName.c_str(), &encoder.Clsid, block.empty() ? nullptr : block.data()));
}

void TGPImage::SaveToStream(vcl::TStream* stream, const ImageCodecInfo& encoder, const TGPEncoderParameters* parameters)
{
    if (WritesKeptBytes(encoder.FormatID)) {
        m_source->SaveToStream(stream);
        return;
    }
    const std::vector<BYTE> block = parameters ? parameters->ToNative() : std::vector<BYTE>();
    com::ComPtr<TGPStreamAdapter> adapter = com::ComPtr<TGPStreamAdapter>::Adopt(TGPStreamAdapter::Create(stream));
    CheckStatus(GdipSaveImageToStream(m_native, adapter.Get(), &encoder.Clsid, block.empty() ? nullptr : block.data()));
}

void TGPImage::SaveToFileAs(const std::u16string& fileName, const GUID& format, const TGPEncoderParameters* parameters)
{
    Save(fileName, GetEncoderByFormat(format), parameters);
}

void TGPImage::SaveToStreamAs(vcl::TStream* stream, const GUID& format, const TGPEncoderParameters* parameters)
{
    SaveToStream(stream, GetEncoderByFormat(format), parameters);
}

UINT TGPImage::GetFlags()
{
    UINT flags = 0;
    CheckStatus(GdipGetImageFlags(m_native, &flags));
    return flags;
}

GUID TGPImage::GetRawFormat()
{
    GUID format{};
    CheckStatus(GdipGetImageRawFormat(m_native, &format));
    return format;
}

PixelFormat TGPImage::GetPixelFormat()
{
    PixelFormat format = 0;
    CheckStatus(GdipGetImagePixelFormat(m_native, &format));
    return format;
}

REAL TGPImage::GetHorizontalResolution()
{
    REAL dpi = 0;
    CheckStatus(GdipGetImageHorizontalResolution(m_native, &dpi));
    return dpi;
}

REAL TGPImage::GetVerticalResolution()
{
    REAL dpi = 0;
    CheckStatus(GdipGetImageVerticalResolution(m_native, &dpi));
    return dpi;
}

void TGPImage::GetPhysicalDimension(REAL& width, REAL& height)
{
    GpRectF bounds{};
    GpUnit unit = UnitPixel;
    CheckStatus(GdipGetImageBounds(m_native, &bounds, &unit));
    width = bounds.Width;
    height = bounds.Height;
}

SIZE TGPImage::GetSize()
{
    REAL w = 0, h = 0;
    GetPhysicalDimension(w, h);
    return {static_cast<LONG>(w), static_cast<LONG>(h)};
}

UINT TGPImage::GetFrameDimensionsCount()
{
    UINT count = 0;
    CheckStatus(GdipImageGetFrameDimensionsCount(m_native, &count));
    return count;
}

UINT TGPImage::GetFrameCount(const GUID& dimension)
{
    UINT count = 0;
    CheckStatus(GdipImageGetFrameCount(m_native, &dimension, &count));
    return count;
}

std::unique_ptr<TGPImage> TGPImage::GetThumbnailImage(UINT width, UINT height)
{
    GpImage* thumbnail = nullptr;
    if (GdipGetImageThumbnail(m_native, width, height, &thumbnail, nullptr, nullptr) != Ok) return nullptr;
    return std::make_unique<TGPBitmap>(thumbnail, true);
}

void TGPImage::TakeNative(GpImage* native)
{
    if (m_owns && m_native) GdipDisposeImage(m_native);
    m_native = native;
    m_owns = true;
    m_source.reset();
}

void TGPImage::MakeTransparent(ARGB colour)
{
    if (GetRawFormat() == ImageFormatIcon) throw InvalidOperationException(u"CantMakeIconTransparent");
    const SIZE size = GetSize();
    std::unique_ptr<TGPBitmap> copy = TGPBitmap::CreateWithFormat(size.cx, size.cy, PixelFormat32bppARGB);
    {
        TGPGraphics graphics(copy.get());
        graphics.Clear(0x00FFFFFFu);
        TGPImageAttributes attributes;
        attributes.CheckStatus(
            GdipSetImageAttributesColorKeys(attributes.Native(), ColorAdjustTypeDefault, TRUE, colour, colour));
        graphics.DrawImageRectRectI(this, NewGPRect(0, 0, size.cx, size.cy), 0, 0, size.cx, size.cy, UnitPixel,
                                    &attributes);
    }
    TGPImage& made = *copy;
    made.m_owns = false;
    TakeNative(made.m_native);
}

UINT TGPImage::TimeFrameCount()
{
    UINT count = 0;
    return GdipImageGetFrameCount(m_native, &FrameDimensionTime, &count) == Ok ? count : 0;
}

std::optional<std::vector<DWORD>> TGPImage::FrameDelayProperty()
{
    UINT size = 0;
    if (GdipGetPropertyItemSize(m_native, PropertyTagFrameDelay, &size) != Ok) return std::nullopt;
    std::vector<BYTE> block(size);
    auto* item = reinterpret_cast<PropertyItem*>(block.data());
    if (GdipGetPropertyItem(m_native, PropertyTagFrameDelay, size, item) != Ok) return std::nullopt;
    std::vector<DWORD> delays(item->length / sizeof(DWORD));
    if (!delays.empty()) std::memcpy(delays.data(), item->value, delays.size() * sizeof(DWORD));
    return delays;
}

bool TGPImage::SelectActiveFrame(UINT index)
{
    return GdipImageSelectActiveFrame(m_native, &FrameDimensionTime, index) == Ok;
}

// ---- Bitmaps ----

namespace {
template <typename Load>
std::unique_ptr<TGPBitmap> MakeBitmap(Load load)
{
    GpBitmap* native = nullptr;
    Check(load(&native));
    return std::make_unique<TGPBitmap>(reinterpret_cast<GpImage*>(native), true);
}
} // namespace

std::unique_ptr<TGPBitmap> TGPBitmap::FromNativeImage(GpImage* native, bool owns)
{
    return std::make_unique<TGPBitmap>(native, owns);
}

std::unique_ptr<TGPBitmap> TGPBitmap::CreateFromFile(const std::u16string& name, bool useICM)
{
    std::unique_ptr<TGPBitmap> bitmap = MakeBitmap([&](GpBitmap** out) {
        return useICM ? GdipCreateBitmapFromFileICM(name.c_str(), out) : GdipCreateBitmapFromFile(name.c_str(), out);
    });
    bitmap->KeepSourceData(name);
    return bitmap;
}

std::unique_ptr<TGPBitmap> TGPBitmap::CreateFromStream(vcl::TStream* stream, bool useICM, LONGLONG size)
{
    std::unique_ptr<vcl::TMemoryStream> memory = CopyToMemory(stream, size);
    vcl::TMemoryStream* copy = memory.get();
    com::ComPtr<TGPStreamAdapter> adapter = com::ComPtr<TGPStreamAdapter>::Adopt(
        TGPStreamAdapter::Create(memory.release(), soOwned));
    std::unique_ptr<TGPBitmap> bitmap = MakeBitmap([&](GpBitmap** out) {
        return useICM ? GdipCreateBitmapFromStreamICM(adapter.Get(), out)
                      : GdipCreateBitmapFromStream(adapter.Get(), out);
    });
    bitmap->KeepSourceData(copy);
    return bitmap;
}

std::unique_ptr<TGPBitmap> TGPBitmap::CreateFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                                      BYTE* scan0)
{
    return MakeBitmap(
        [&](GpBitmap** out) { return GdipCreateBitmapFromScan0(width, height, stride, format, scan0, out); });
}

std::unique_ptr<TGPBitmap> TGPBitmap::CreateWithFormat(INT width, INT height, PixelFormat format)
{
    return CreateFromScan0(width, height, 0, format, nullptr);
}

std::unique_ptr<TGPBitmap> TGPBitmap::CreateFromHBITMAP(HBITMAP hbitmap, HGDIOBJ palette)
{
    return MakeBitmap([&](GpBitmap** out) { return GdipCreateBitmapFromHBITMAP(hbitmap, palette, out); });
}

void TGPBitmap::LockBits(const GpRect* rect, UINT flags, PixelFormat format, BitmapData& data)
{
    CheckStatus(GdipBitmapLockBits(NativeBitmap(), rect, flags, format, &data));
}

void TGPBitmap::UnlockBits(BitmapData& data)
{
    CheckStatus(GdipBitmapUnlockBits(NativeBitmap(), &data));
}

} // namespace lx
