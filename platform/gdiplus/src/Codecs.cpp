// Image decoders and encoders: giflib for GIF (frames, delays, loop count),
// libheif for HEIF photos (read only), Qt's image plug-ins for the other
// formats; files and IStreams.
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <libheif/heif.h>

#include "Objects.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"

using gdip::Started;

namespace {

// One row for each format: the ids callers choose it by, the texts reported in ImageCodecInfo, and
// the name under which Qt's plug-ins know it. Whether the format can be read or written is not
// stored but asked of CanEncode and CanDecode.
struct Codec {
    CLSID clsid;
    GUID format;
    const WCHAR* name;
    const WCHAR* description;
    const WCHAR* extensions;
    const WCHAR* mime;
    const char* qtFormat; // Qt's name of the format
};

inline constexpr CLSID CLSID_DecoderIcon = MakeGuid("{557CF407-1A04-11D3-9A73-0000F81EF32E}");
inline constexpr CLSID CLSID_DecoderHeif = MakeGuid("{557CF408-1A04-11D3-9A73-0000F81EF32E}");

// CodecList hands out pointers to these texts, so they must last as long as the process. The order
// here is the order in which codecs are reported, and the same clsid serves in the encoder and the
// decoder list.
const Codec kCodecs[] = {
    {CLSID_EncoderBmp, ImageFormatBMP, u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", "bmp"},
    {CLSID_EncoderJpeg, ImageFormatJPEG, u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg",
     "jpeg"},
    {CLSID_EncoderGif, ImageFormatGIF, u"Built-in GIF Codec", u"GIF", u"*.GIF", u"image/gif", "gif"},
    {CLSID_EncoderTiff, ImageFormatTIFF, u"Built-in TIFF Codec", u"TIFF", u"*.TIF;*.TIFF", u"image/tiff", "tiff"},
    {CLSID_EncoderPng, ImageFormatPNG, u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png", "png"},
    {CLSID_DecoderIcon, ImageFormatIcon, u"Built-in ICO Codec", u"ICO", u"*.ICO", u"image/x-icon", "ico"},
    {CLSID_DecoderHeif, ImageFormatHEIF, u"Built-in HEIF Codec", u"HEIF", u"*.HEIC;*.HEIF", u"image/heif", "heif"},
};

// GIF is written by giflib; the others need Qt's writer for the format. Icons
// are read only.
bool CanEncode(const Codec& c)
{
    if (c.format == ImageFormatGIF) return true;
    if (c.format == ImageFormatIcon || c.format == ImageFormatHEIF) return false;
    // Depends on the plug-ins installed, so the list of encoders can differ between machines.
    return QImageWriter::supportedImageFormats().contains(c.qtFormat);
}

bool CanDecode(const Codec& c)
{
    return c.format == ImageFormatGIF || c.format == ImageFormatHEIF ||
           QImageReader::supportedImageFormats().contains(c.qtFormat);
}

const Codec* EncoderByClsid(const CLSID& clsid)
{
    // A format that is known but cannot be written here gives null, just as an unknown clsid does.
    for (const Codec& c : kCodecs)
        if (c.clsid == clsid && CanEncode(c)) return &c;
    return nullptr;
}

const Codec* CodecByFormat(const GUID& format)
{
    for (const Codec& c : kCodecs)
        if (c.format == format) return &c;
    return nullptr;
}

// The raw format from the file's first bytes; metafiles are recognised so
// that they can be refused, Undefined for anything else.
GUID Sniff(const QByteArray& b)
{
    // The length is passed along because some signatures contain zero bytes, and it is checked
    // first so that a short file is not read past its end.
    auto starts = [&](const char* sig, qsizetype n) {
        return b.size() >= n && std::memcmp(b.constData(), sig, n) == 0;
    };
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormatGIF;
    if (starts("\x89PNG\r\n\x1a\n", 8)) return ImageFormatPNG;
    if (starts("\xFF\xD8\xFF", 3)) return ImageFormatJPEG;
    if (starts("BM", 2)) return ImageFormatBMP;
    // TIFF comes in two byte orders: II is little-endian and MM big-endian, each followed by 42,
    // the '*', in that order.
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return ImageFormatTIFF;
    if (starts("\0\0\1\0", 4)) return ImageFormatIcon;
    if (heif_check_filetype(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<int>(b.size())) ==
        heif_filetype_yes_supported)
        return ImageFormatHEIF;
    // A WMF may start with a placeable header or directly with the plain one. kCodecs has no row
    // for either metafile format, so DecodeWithQt turns them down.
    if (starts("\xD7\xCD\xC6\x9A", 4) || starts("\1\0\x09\0", 4)) return ImageFormatWMF;
    // EMF keeps its signature at offset 40 of the header, so at least 44 bytes must be there.
    if (b.size() >= 44 && std::memcmp(b.constData() + 40, " EMF", 4) == 0) return ImageFormatEMF;
    return ImageFormatUndefined;
}

// ---- GIF through giflib ----

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        // Closing also frees the frames and colour maps that DGifSlurp stored, so nothing pointing
        // into them may outlive the GifFileType.
        DGifCloseFile(gif, &error);
    }
};

// A read position over bytes owned by the caller; giflib carries a pointer to it in UserData.
struct MemoryInput {
    const QByteArray* bytes;
    qsizetype pos = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    // Gives what is left when more is asked for: with 10 bytes remaining, a request for 16 returns
    // 10 and the next one 0, which giflib takes as a failed read.
    const qsizetype n = std::min<qsizetype>(count, in->bytes->size() - in->pos);
    std::memcpy(buffer, in->bytes->constData() + in->pos, static_cast<size_t>(n));
    in->pos += n;
    return static_cast<int>(n);
}

// The NETSCAPE2.0 application block's loop count, if the file has one.
std::optional<WORD> LoopCount(const GifFileType& gif)
{
    auto search = [](const ExtensionBlock* blocks, int count) -> std::optional<WORD> {
        // A match needs two neighbouring blocks, the application's name and the data that
        // continues it, so the last block is never tried as a first.
        for (int i = 0; i + 1 < count; ++i) {
            // The data block holds a 1 and then the count, low byte first: 1, 0x2C, 0x01 means 300
            // loops.
            const ExtensionBlock& app = blocks[i];
            const ExtensionBlock& data = blocks[i + 1];
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount >= 11 &&
                std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
                data.ByteCount >= 3 && data.Bytes[0] == 1)
                return static_cast<WORD>(data.Bytes[1] | (data.Bytes[2] << 8));
        }
        return std::nullopt;
    };
    // giflib keeps extensions read before a picture with that picture, and those after the last
    // one in the file's own list. A loop count usually stands before the first picture, so it
    // tends to turn up in the second search.
    if (auto n = search(gif.ExtensionBlocks, gif.ExtensionBlockCount)) return n;
    for (int i = 0; i < gif.ImageCount; ++i)
        if (auto n = search(gif.SavedImages[i].ExtensionBlocks, gif.SavedImages[i].ExtensionBlockCount)) return n;
    return std::nullopt;
}

// Draws one frame's opaque pixels onto the canvas.
void PaintFrame(QImage& canvas, const SavedImage& frame, const ColorMapObject& map, int transparent)
{
    const GifImageDesc& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
        // A frame has its own offset on the logical screen and may stick out of it; rows and
        // columns outside are skipped one by one, while the index into the raster still counts
        // them.
        const int cy = d.Top + y;
        if (cy < 0 || cy >= canvas.height()) continue;
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(cy));
        for (int x = 0; x < d.Width; ++x) {
            const int cx = d.Left + x;
            const int k =
                frame.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(d.Width) + static_cast<size_t>(x)];
            // Skipped pixels keep what earlier frames left on the canvas. `transparent` is -1 when
            // the frame names no transparent colour, which no index equals. An index beyond the
            // colour map is skipped as well.
            if (cx < 0 || cx >= canvas.width() || k == transparent || k >= map.ColorCount) continue;
            const GifColorType& c = map.Colors[k];
            row[cx] = qRgb(c.Red, c.Green, c.Blue);
        }
    }
}

void AppendLong(std::vector<BYTE>& v, DWORD x)
{
    // Low byte first, whatever the machine's order: 10 is stored as 0A 00 00 00.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}

// Every frame composed on the logical screen as the disposal modes ask;
// pixels no frame covered stay transparent.
GpStatus DecodeGif(const QByteArray& bytes, GpBitmap** out)
{
    // giflib reads through this object until it is closed. It is declared before `gif`, so it is
    // destroyed after it.
    MemoryInput input{&bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadMemory, &error));
    // DGifSlurp reads the whole file at once, so a file that breaks off in a later frame is
    // refused as a whole.
    if (!gif || DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0)
        return UnknownImageFormat;
    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_ARGB32);
    if (canvas.isNull()) return OutOfMemory;
    // A new QImage holds arbitrary memory; 0 makes each pixel fully transparent.
    canvas.fill(0);
    std::vector<QImage> frames;
    std::vector<BYTE> delays;
    bool anyControl = false, anyTransparent = false;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        // These values stand for a frame without a control block: no delay, no transparent colour,
        // nothing to dispose of.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        if (DGifSavedExtensionToGCB(gif.get(), i, &gcb) == GIF_OK) anyControl = true;
        // A frame's own colour map goes before the one shared by the whole file; with neither, its
        // indices mean nothing and the file is refused.
        const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        if (!map || !frame.RasterBits) return UnknownImageFormat;
        anyTransparent = anyTransparent || gcb.TransparentColor != NO_TRANSPARENT_COLOR;
        // The copy is taken before the frame is painted and only when it has to be put back
        // afterwards, as it costs a whole canvas.
        const QImage before = gcb.DisposalMode == DISPOSE_PREVIOUS ? canvas.copy() : QImage();
        PaintFrame(canvas, frame, *map, gcb.TransparentColor);
        // What is stored is the whole composed picture, so any frame can be shown without
        // replaying the ones before it. Disposal comes after this copy, since it changes only what
        // the next frame is painted on.
        frames.push_back(canvas.copy());
        // Added for frames without a control block too, so entry i always belongs to frame i:
        // three frames give 12 bytes.
        AppendLong(delays, static_cast<DWORD>(gcb.DelayTime));
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            const GifImageDesc& d = frame.ImageDesc;
            // The frame's rectangle is cut to the canvas: Top -2 with Height 5 clears rows 0 to 2.
            for (int y = std::max(0, d.Top); y < std::min(canvas.height(), d.Top + d.Height); ++y)
                for (int x = std::max(0, d.Left); x < std::min(canvas.width(), d.Left + d.Width); ++x)
                    reinterpret_cast<QRgb*>(canvas.scanLine(y))[x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    GpBitmap* b = gdip::NewBitmap(frames.front(), PixelFormat32bppARGB, false);
    b->rawFormat = ImageFormatGIF;
    b->flags = ImageFlagsHasRealPixelSize | ImageFlagsColorSpaceRGB | (anyTransparent ? ImageFlagsHasAlpha : 0);
    b->frameDimension = FrameDimensionTime;
    // With one frame the list stays empty, as the bitmap itself already holds that picture.
    // `frames` is moved from here, so it must not be used below.
    if (frames.size() > 1) b->frames = std::move(frames);
    // The delays are attached as soon as one frame had a control block; a file with none gets no
    // delay property at all.
    if (anyControl) b->properties.push_back({PropertyTagFrameDelay, PropertyTagTypeLong, std::move(delays)});
    if (std::optional<WORD> loops = LoopCount(*gif))
        b->properties.push_back({PropertyTagLoopCount,
                                 PropertyTagTypeShort,
                                 {static_cast<BYTE>(*loops & 0xFF), static_cast<BYTE>(*loops >> 8)}});
    *out = b;
    return Ok;
}

// ---- HEIF through libheif ----

struct HeifFree {
    // One deleter for the three libheif types; the overload picks the release call that fits the
    // pointer.
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// The primary picture, turned and mirrored as the file says it is seen.
GpStatus DecodeHeif(const QByteArray& bytes, GpBitmap** out)
{
    std::unique_ptr<heif_context, HeifFree> context(heif_context_alloc());
    if (!context) return OutOfMemory;
    heif_image_handle* rawHandle = nullptr;
    // The context refers to `bytes` instead of copying them, so they must stay unchanged until it
    // is freed.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), static_cast<size_t>(bytes.size()),
                                                   nullptr)
                .code != heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return UnknownImageFormat;
    std::unique_ptr<heif_image_handle, HeifFree> handle(rawHandle);
    heif_image* rawImage = nullptr;
    // Asking for interleaved RGBA lets libheif convert whatever the file stores, so a single
    // QImage format fits the result. Null options keep libheif's defaults, under which the file's
    // turns and mirrors are applied.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return UnknownImageFormat;
    std::unique_ptr<heif_image, HeifFree> image(rawImage);
    int stride = 0;
    // Rows may be padded, so `stride` can exceed width * 4 and has to be passed on to QImage.
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0) return UnknownImageFormat;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const PixelFormat format = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    // Only a view of libheif's memory, which is released together with `image` when the function
    // ends; the bitmap is made from a converted picture.
    const QImage rgba(plane, width, height, stride, QImage::Format_RGBA8888);
    GpBitmap* b = gdip::NewBitmap(rgba.convertToFormat(gdip::QtFormat(format)), format, false);
    b->rawFormat = ImageFormatHEIF;
    b->flags = ImageFlagsHasRealPixelSize | ImageFlagsColorSpaceRGB | (alpha ? ImageFlagsHasAlpha : 0);
    *out = b;
    return Ok;
}

GpStatus DecodeWithQt(const QByteArray& bytes, const GUID& raw, GpBitmap** out)
{
    // Metafiles and unrecognised data have no row in the table and end here as UnknownImageFormat.
    const Codec* codec = CodecByFormat(raw);
    if (!codec || !CanDecode(*codec)) return UnknownImageFormat;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, codec->qtFormat);
    // The pixels stay as they are stored, even if the file carries an orientation; DecodeHeif, by
    // contrast, returns the picture already turned.
    reader.setAutoTransform(false);
    QImage img = reader.read();
    if (img.isNull()) return UnknownImageFormat;
    const bool alpha = img.hasAlphaChannel();
    const bool palette = img.colorCount() > 0;
    UINT flags = ImageFlagsHasRealPixelSize | ImageFlagsHasRealDPI |
                 (img.isGrayscale() ? ImageFlagsColorSpaceGRAY : ImageFlagsColorSpaceRGB);
    PixelFormat format = PixelFormat24bppRGB;
    if (alpha) {
        flags |= ImageFlagsHasAlpha;
        format = PixelFormat32bppARGB;
    } else if (palette) {
        // A palette picture is widened to 32 bits even when it is opaque; the alpha flag is set
        // only by the branch above.
        format = PixelFormat32bppARGB;
    }
    // Qt counts dots per metre, and an inch is 0.0254 m.
    const double dpiX = img.dotsPerMeterX() * 0.0254, dpiY = img.dotsPerMeterY() * 0.0254;
    GpBitmap* b = gdip::NewBitmap(img.convertToFormat(gdip::QtFormat(format)), format, false);
    b->rawFormat = raw;
    b->flags = flags;
    // 2835 dots per metre give 72.009, which rounds to 72.01; a resolution of 0 falls back to 96.
    b->dpiX = dpiX > 0 ? static_cast<REAL>(std::round(dpiX * 100) / 100) : 96;
    b->dpiY = dpiY > 0 ? static_cast<REAL>(std::round(dpiY * 100) / 100) : 96;
    *out = b;
    return Ok;
}

GpStatus Decode(const QByteArray& bytes, GpBitmap** out)
{
    *out = nullptr;
    // The content picks the decoder, not the file's extension, so a PNG named .jpg still loads.
    const GUID raw = Sniff(bytes);
    if (raw == ImageFormatGIF) return DecodeGif(bytes, out);
    if (raw == ImageFormatHEIF) return DecodeHeif(bytes, out);
    return DecodeWithQt(bytes, raw, out);
}

std::string FilePath(const WCHAR* filename)
{
    return base::NormalizeSeparators(base::Utf16ToUtf8(base::View(filename)));
}

// A regular file only: a named pipe is refused, never waited on.
GpStatus ReadFile(const WCHAR* filename, QByteArray* bytes)
{
    const std::string path = FilePath(filename);
    std::vector<std::uint8_t> content;
    // The read gives only success or failure, so a second look at the path tells a file that is
    // there but unreadable from one that is missing.
    if (!base::ReadFileBytes(path, content))
        return QFile::exists(QString::fromStdString(path)) ? AccessDenied : FileNotFound;
    *bytes = QByteArray(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size()));
    return Ok;
}

GpStatus ReadStream(IStream* stream, QByteArray* bytes)
{
    constexpr ULONG kChunk = 1 << 16;
    for (;;) {
        // The buffer grows by 64 KiB before each read and is cut back to what arrived. Only a read
        // of 0 bytes ends the loop, as a stream may deliver less than asked: 100,000 bytes can
        // come as 65,536, 34,464 and 0.
        const qsizetype at = bytes->size();
        bytes->resize(at + kChunk);
        ULONG read = 0;
        HRESULT hr = stream->Read(bytes->data() + at, kChunk, &read);
        bytes->resize(at + std::min(read, kChunk));
        if (FAILED(hr)) return Win32Error;
        if (read == 0) return Ok;
    }
}

GpStatus LoadFile(const WCHAR* filename, GpBitmap** bitmap)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!filename || !bitmap) return InvalidParameter;
    *bitmap = nullptr;
    QByteArray bytes;
    GpStatus s = ReadFile(filename, &bytes);
    // Decode runs only on a complete read; after any failure up to here *bitmap stays null.
    return s != Ok ? s : Decode(bytes, bitmap);
}

GpStatus LoadStream(IStream* stream, GpBitmap** bitmap)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!stream || !bitmap) return InvalidParameter;
    *bitmap = nullptr;
    QByteArray bytes;
    GpStatus s = ReadStream(stream, &bytes);
    return s != Ok ? s : Decode(bytes, bitmap);
}

// ---- Encoding ----

struct GifMap {
    std::vector<QRgb> palette;
    std::vector<GifByteType> index; // one byte a pixel, rows top-down
    // Index of the palette entry to be left transparent, or -1 for none.
    int transparent = -1;
};

// An indexed picture keeps its palette; any other is reduced to at most 256
// colours, exactly when it has no more, else through a 6x7x6 colour cube.
GifMap MapForGif(const QImage& source)
{
    GifMap m;
    const int w = source.width(), h = source.height();
    m.index.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    auto at = [&](int x, int y) -> GifByteType& {
        return m.index[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    };
    if (source.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = source.colorTable();
        m.palette.assign(table.begin(), table.end());
        // A GIF frame can name a single transparent index, so the first entry with less than half
        // alpha is taken and the search stops there.
        for (size_t k = 0; k < m.palette.size() && m.transparent < 0; ++k)
            if (qAlpha(m.palette[k]) < 128) m.transparent = static_cast<int>(k);
        // Scan lines of a QImage are padded to 4 bytes while `index` is packed, so each row is
        // copied on its own: a width of 5 copies 5 bytes out of 8.
        for (int y = 0; y < h; ++y) std::memcpy(&at(0, y), source.constScanLine(y), static_cast<size_t>(w));
        return m;
    }
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    bool exact = true;
    for (int y = 0; y < h && exact; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Alpha becomes all or nothing at 128. Opaque colours always carry 0xFF in the top
            // byte, so 0 can stand for transparent without clashing with black.
            QRgb c = qAlpha(row[x]) < 128 ? 0 : (row[x] | 0xFF000000u);
            size_t k = 0;
            while (k < m.palette.size() && m.palette[k] != c) ++k;
            if (k == m.palette.size()) {
                // A 257th colour ends both loops. The indices written so far no longer matter, as
                // the cube pass below writes each pixel anew.
                if (m.palette.size() == 256) {
                    exact = false;
                    break;
                }
                m.palette.push_back(c);
                if (c == 0) m.transparent = static_cast<int>(k);
            }
            at(x, y) = static_cast<GifByteType>(k);
        }
    }
    if (exact) return m;
    m.palette.clear();
    // The cube has 6 * 7 * 6 = 252 entries, 0 to 251, so the transparent entry pushed after it is
    // number 252. It is there even when no pixel uses it.
    m.transparent = 252;
    // The nesting fixes the numbering as r * 42 + g * 6 + b, which the index formula below relies
    // on; the loops must keep this order.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) m.palette.push_back(qRgb(r * 51, g * 255 / 6, b * 51));
    m.palette.push_back(0);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb c = row[x];
            // Each channel goes to its nearest step. For 200,100,50 red gives 225 / 51 = 4, green
            // 727 / 255 = 2 and blue 75 / 51 = 1, so the index is 168 + 12 + 1 = 181, whose colour
            // is 204,85,51.
            int k = qAlpha(c) < 128
                        ? 252
                        : ((qRed(c) + 25) / 51) * 42 + ((qGreen(c) * 6 + 127) / 255) * 6 + (qBlue(c) + 25) / 51;
            at(x, y) = static_cast<GifByteType>(k);
        }
    }
    return m;
}

int WriteMemory(GifFileType* gif, const GifByteType* data, int count)
{
    // UserData is the QByteArray that EncodeGif passed to EGifOpen; the file builds up in memory.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), count);
    return count;
}

bool EncodeGif(const QImage& source, QByteArray* out)
{
    const GifMap m = MapForGif(source);
    const int w = source.width(), h = source.height();
    // GIF colour maps have a power of two as their size: 5 colours need 3 bits and 8 entries, and
    // the 253 of the cube need 8 bits. One bit is the least, even for a single colour.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(m.palette.size())) ++bits;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(1 << bits, nullptr),
                                                                   GifFreeMapObject);
    if (!map) return false;
    for (int k = 0; k < (1 << bits); ++k) {
        // Entries beyond the palette are filled with black; no pixel points to them.
        QRgb c = k < static_cast<int>(m.palette.size()) ? m.palette[static_cast<size_t>(k)] : 0;
        map->Colors[k] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                          static_cast<GifByteType>(qBlue(c))};
    }
    int error = 0;
    GifFileType* gif = EGifOpen(out, WriteMemory, &error);
    if (!gif) return false;
    // Asks for GIF89a, the version that knows the graphics control extension used for
    // transparency. The screen descriptor writes the header, so this must come before it.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map.get()) == GIF_OK;
    // The extension applies to the picture that follows it, so it is written before the image
    // descriptor. A picture without transparency gets none.
    if (ok && m.transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = m.transparent;
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }
    // A null map means that the picture uses the colours given with the screen descriptor.
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    // `ok` is part of the condition, so the first line that fails ends the loop.
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif,
                         const_cast<GifByteType*>(m.index.data()) + static_cast<size_t>(y) * static_cast<size_t>(w),
                         w) == GIF_OK;
    // Runs after a failure too, since closing also frees `gif`. It writes the end of the file as
    // well, so an error here spoils a result that was good until now.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok;
}

struct EncodeOptions {
    int quality = -1; // Qt's default, libjpeg's 75
    // 0 means none: Transformed returns the picture unchanged for it.
    ULONG transformation = 0;
};

inline constexpr ULONG EncoderValueTransformRotate90 = 13, EncoderValueTransformFlipVertical = 17;

// Only the JPEG encoder takes parameters: a quality of 0..100 and a
// rotation or flip.
GpStatus ReadParameters(const Codec& codec, const EncoderParameters* params, EncodeOptions* o)
{
    if (!params) return Ok;
    // One unsuitable parameter refuses the whole save instead of being ignored. For formats other
    // than JPEG that is any parameter at all, though a list with a count of 0 passes. If a
    // parameter is repeated, the last one counts.
    for (UINT i = 0; i < params->Count; ++i) {
        const EncoderParameter& p = params->Parameter[i];
        if (codec.format != ImageFormatJPEG || p.Type != EncoderParameterValueTypeLong || p.NumberOfValues != 1 ||
            !p.Value)
            return InvalidParameter;
        const ULONG v = *static_cast<const ULONG*>(p.Value);
        if (p.Guid == EncoderQuality && v <= 100)
            o->quality = static_cast<int>(v);
        else if (p.Guid == EncoderTransformation && v >= EncoderValueTransformRotate90 &&
                 v <= EncoderValueTransformFlipVertical)
            o->transformation = v;
        else
            return InvalidParameter;
    }
    return Ok;
}

QImage Transformed(const QImage& img, ULONG transformation)
{
    // Handles 13 to 17, the range ReadParameters lets through; three quarter turns, then a mirror
    // left to right and one top to bottom.
    switch (transformation) {
    case 13: return img.transformed(QTransform().rotate(90));
    case 14: return img.transformed(QTransform().rotate(180));
    case 15: return img.transformed(QTransform().rotate(270));
    case 16: return img.mirrored(true, false);
    case 17: return img.mirrored(false, true);
    default: return img;
    }
}

// Builds the complete file in `out`; the callers pass it on to a file or a stream only when this
// returns Ok.
GpStatus Encode(GpImage* image, const CLSID* encoder, const void* params, QByteArray* out)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!image || !encoder) return InvalidParameter;
    if (image->locked) return WrongState;
    const Codec* codec = EncoderByClsid(*encoder);
    if (!codec) return UnknownImageFormat;
    EncodeOptions options;
    if (GpStatus s = ReadParameters(*codec, static_cast<const EncoderParameters*>(params), &options); s != Ok) return s;
    // The picture is put into top-down order first, so that a turn or flip acts on what is seen
    // and not on the stored row order.
    QImage img = Transformed(gdip::Upright(*image), options.transformation);
    // GIF leaves before the resolution is set, so dpiX and dpiY are not stored in it.
    if (codec->format == ImageFormatGIF) return EncodeGif(img, out) ? Ok : Win32Error;
    // These two are written without an alpha channel.
    if (codec->format == ImageFormatJPEG || codec->format == ImageFormatBMP)
        img = img.convertToFormat(QImage::Format_RGB32);
    // The reverse of the conversion in DecodeWithQt: 96 / 0.0254 is 3779.5, stored as 3780.
    img.setDotsPerMeterX(static_cast<int>(std::lround(image->dpiX / 0.0254)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(image->dpiY / 0.0254)));
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, codec->qtFormat);
    writer.setQuality(options.quality);
    return writer.write(img) ? Ok : Win32Error;
}

GpStatus WriteStream(IStream* stream, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Pieces of at most 1 MiB keep the count within a ULONG: 2.5 MiB go out as 1, 1 and 0.5
        // MiB. A piece written only in part counts as a failure and is not continued.
        const ULONG count = static_cast<ULONG>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        ULONG written = 0;
        if (FAILED(stream->Write(bytes.constData() + done, count, &written)) || written != count) return Win32Error;
        done += count;
    }
    return Ok;
}

GpStatus CodecList(UINT count, UINT size, ImageCodecInfo* out, bool (*usable)(const Codec&), DWORD kind)
{
    UINT n = 0;
    for (const Codec& c : kCodecs) n += usable(c) ? 1 : 0;
    // Both numbers must be exactly what CodecListSize reported for the same `usable`; otherwise
    // nothing is written to `out`.
    if (!out || count != n || size != n * sizeof(ImageCodecInfo)) return GenericError;
    for (const Codec& c : kCodecs) {
        // The same test as in the count above, so exactly n entries are filled.
        if (!usable(c)) continue;
        *out++ = ImageCodecInfo{c.clsid,
                                c.format,
                                c.name,
                                nullptr,
                                c.description,
                                c.extensions,
                                c.mime,
                                kind | ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin,
                                1,
                                0,
                                0,
                                nullptr,
                                nullptr};
    }
    return Ok;
}

GpStatus CodecListSize(UINT* count, UINT* size, bool (*usable)(const Codec&))
{
    if (!count || !size) return InvalidParameter;
    *count = 0;
    // Counts with the predicate that the matching CodecList call uses, which makes the two results
    // agree.
    for (const Codec& c : kCodecs) *count += usable(c) ? 1 : 0;
    *size = *count * sizeof(ImageCodecInfo);
    return Ok;
}

} // namespace

extern "C" {

GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap)
{
    return LoadFile(filename, bitmap);
}
GpStatus GdipCreateBitmapFromFileICM(const WCHAR* filename, GpBitmap** bitmap)
{
    // Loads exactly as the call without ICM does; no colour profile is applied here.
    return LoadFile(filename, bitmap);
}

GpStatus GdipLoadImageFromFile(const WCHAR* filename, GpImage** image)
{
    GpBitmap* b = nullptr;
    GpStatus s = LoadFile(filename, &b);
    // On failure `b` is still null, so the caller's pointer is cleared rather than left as it was.
    if (image) *image = b;
    return s;
}

GpStatus GdipLoadImageFromFileICM(const WCHAR* filename, GpImage** image)
{
    return GdipLoadImageFromFile(filename, image);
}

GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap)
{
    return LoadStream(stream, bitmap);
}
GpStatus GdipCreateBitmapFromStreamICM(IStream* stream, GpBitmap** bitmap)
{
    return LoadStream(stream, bitmap);
}

GpStatus GdipLoadImageFromStream(IStream* stream, GpImage** image)
{
    GpBitmap* b = nullptr;
    GpStatus s = LoadStream(stream, &b);
    if (image) *image = b;
    return s;
}

GpStatus GdipLoadImageFromStreamICM(IStream* stream, GpImage** image)
{
    return GdipLoadImageFromStream(stream, image);
}

GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* encoder, const void* params)
{
    if (!filename) return InvalidParameter;
    QByteArray bytes;
    // Encoding comes before the file is opened: opening truncates it, and a picture that cannot be
    // encoded must not cost the caller an existing file.
    if (GpStatus s = Encode(image, encoder, params, &bytes); s != Ok) return s;
    QFile f(QString::fromStdString(FilePath(filename)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Win32Error;
    // Fewer bytes written than encoded is reported as an error.
    return f.write(bytes) == bytes.size() ? Ok : Win32Error;
}

GpStatus GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder, const void* params)
{
    if (!stream) return InvalidParameter;
    QByteArray bytes;
    // The stream is not touched until the whole picture has been encoded.
    if (GpStatus s = Encode(image, encoder, params, &bytes); s != Ok) return s;
    return WriteStream(stream, bytes);
}

GpStatus GdipGetImageEncodersSize(UINT* count, UINT* size)
{
    // The size and the list must be asked with the same predicate, here CanEncode, or CodecList
    // refuses the caller's numbers.
    return CodecListSize(count, size, CanEncode);
}
GpStatus GdipGetImageDecodersSize(UINT* count, UINT* size)
{
    return CodecListSize(count, size, CanDecode);
}

GpStatus GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders)
{
    return CodecList(count, size, encoders, CanEncode, ImageCodecFlagsEncoder);
}

GpStatus GdipGetImageDecoders(UINT count, UINT size, ImageCodecInfo* decoders)
{
    // Differs from the encoder list in its predicate and in the flag that marks each entry; icons
    // and HEIF can appear only here.
    return CodecList(count, size, decoders, CanDecode, ImageCodecFlagsDecoder);
}

} // extern "C"
