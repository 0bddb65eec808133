#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "Objects.h"
#include "base/Path.h"
#include "base/WString.h"

namespace gdip {

namespace {
std::atomic<int>& StartCount()
{
    static std::atomic<int> count{0};
    return count;
}
}

bool Started() { return StartCount().load() > 0; }

namespace {
QTransform Shifted(const GpImage& image, double shift)
{
    QTransform t = QTransform::fromTranslate(shift, shift);
    if (!image.flipped) return t;
    return t * QTransform(1, 0, 0, -1, 0, image.height);
}
}

QTransform DeviceFromGdi(const GpImage& image)
{
    return Shifted(image, 0.5);
}

QTransform PixelDeviceFromGdi(const GpImage& image)
{
    return Shifted(image, 0.0);
}

QTransform ShapeDeviceFromGdi(const GpImage& image)
{
    return Shifted(image, 0.5 - 1.0 / 32);
}

QTransform GdiFromStorage(const GpImage& image)
{
    return DeviceFromGdi(image).inverted();
}

QRgb ToQRgb(ARGB c) { return static_cast<QRgb>(c); }

} // namespace gdip

using gdip::Started;

namespace {

QImage::Format QtFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat32bppARGB: return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB: return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat32bppRGB: return QImage::Format_RGB32;
    case PixelFormat24bppRGB: return QImage::Format_BGR888;
    default: return QImage::Format_Invalid;
    }
}

GpBitmap* NewBitmap(QImage image, PixelFormat format, bool flipped)
{
    auto* b = new GpBitmap;
    b->width = image.width();
    b->height = image.height();
    b->image = std::move(image);
    b->format = format;
    b->flipped = flipped;
    return b;
}

// A GIF writer for one frame: the picture is reduced to at most 256 colours
// (exactly when it has no more, else through a 6x7x6 colour cube).
bool SaveGif(const QImage& source, const std::string& path)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    std::vector<QRgb> palette;
    std::vector<GifByteType> index(static_cast<size_t>(w) * static_cast<size_t>(h));
    bool exact = true;
    int transparent = -1;
    for (int y = 0; y < h && exact; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb c = qAlpha(row[x]) < 128 ? 0 : (row[x] | 0xFF000000u);
            size_t k = 0;
            while (k < palette.size() && palette[k] != c) ++k;
            if (k == palette.size()) {
                if (palette.size() == 256) { exact = false; break; }
                palette.push_back(c);
                if (c == 0) transparent = static_cast<int>(k);
            }
            index[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<GifByteType>(k);
        }
    }
    if (!exact) {
        palette.clear();
        transparent = 252;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b) palette.push_back(qRgb(r * 51, g * 255 / 6, b * 51));
        palette.push_back(0);
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                QRgb c = row[x];
                int k = qAlpha(c) < 128 ? 252
                      : ((qRed(c) + 25) / 51) * 42 + ((qGreen(c) * 6 + 127) / 255) * 6 + (qBlue(c) + 25) / 51;
                index[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<GifByteType>(k);
            }
        }
    }
    int bits = 1;
    while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return false;
    for (int k = 0; k < (1 << bits); ++k) {
        QRgb c = k < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(k)] : 0;
        map->Colors[k] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)), static_cast<GifByteType>(qBlue(c))};
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    bool ok = gif != nullptr;
    if (ok) {
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK;
        if (ok && transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = transparent;
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
        }
        ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, index.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w) == GIF_OK;
        if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    }
    GifFreeMapObject(map);
    return ok;
}

} // namespace

extern "C" {

GpStatus GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*)
{
    if (!token || !input) return InvalidParameter;
    ++gdip::StartCount();
    *token = 1;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR)
{
    if (gdip::StartCount() > 0) --gdip::StartCount();
}

void* GdipAlloc(size_t size) { return std::malloc(size); }
void GdipFree(void* p) { std::free(p); }

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!bitmap || width <= 0 || height <= 0) return InvalidParameter;
    *bitmap = nullptr;
    QImage::Format qf = QtFormat(format);
    if (qf == QImage::Format_Invalid) return InvalidParameter;
    if (!scan0) {
        QImage owned(width, height, qf);
        if (owned.isNull()) return OutOfMemory;
        owned.fill(0);
        *bitmap = NewBitmap(std::move(owned), format, false);
        return Ok;
    }
    const int bytesPerPixel = format == PixelFormat24bppRGB ? 3 : 4;
    const long long rowBytes = static_cast<long long>(width) * bytesPerPixel;
    if (stride == 0 || std::llabs(stride) < rowBytes) return InvalidParameter;
    if (stride > 0) {
        *bitmap = NewBitmap(QImage(scan0, width, height, stride, qf), format, false);
    } else {
        // Bottom-up memory: view it from its lowest row, upside down.
        BYTE* lowest = scan0 + static_cast<long long>(height - 1) * stride;
        *bitmap = NewBitmap(QImage(lowest, width, height, -stride, qf), format, true);
    }
    return Ok;
}

GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!filename || !bitmap) return InvalidParameter;
    *bitmap = nullptr;
    std::string path = base::NormalizeSeparators(base::Utf16ToUtf8(base::View(filename)));
    QImageReader reader(QString::fromStdString(path));
    QImage img = reader.read();
    if (img.isNull()) {
        return reader.error() == QImageReader::FileNotFoundError ? FileNotFound : UnknownImageFormat;
    }
    *bitmap = NewBitmap(img.convertToFormat(QImage::Format_ARGB32), PixelFormat32bppARGB, false);
    return Ok;
}

GpStatus GdipLoadImageFromFile(const WCHAR* filename, GpImage** image)
{
    GpBitmap* b = nullptr;
    GpStatus s = GdipCreateBitmapFromFile(filename, &b);
    if (image) *image = b;
    return s;
}

GpStatus GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* encoder, const void*)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!image || !filename || !encoder) return InvalidParameter;
    if (image->locked) return WrongState;
    std::string path = base::NormalizeSeparators(base::Utf16ToUtf8(base::View(filename)));
    QImage upright = image->flipped ? image->image.mirrored(false, true) : image->image;
    if (*encoder == CLSID_EncoderGif) return SaveGif(upright, path) ? Ok : Win32Error;
    const char* fmt = *encoder == CLSID_EncoderPng ? "PNG" : *encoder == CLSID_EncoderJpeg ? "JPEG"
                    : *encoder == CLSID_EncoderBmp ? "BMP" : nullptr;
    if (!fmt) return UnknownImageFormat;
    if (*encoder == CLSID_EncoderJpeg || *encoder == CLSID_EncoderBmp) upright = upright.convertToFormat(QImage::Format_RGB32);
    QImageWriter writer(QString::fromStdString(path), fmt);
    return writer.write(upright) ? Ok : Win32Error;
}

GpStatus GdipCloneImage(GpImage* image, GpImage** clone)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!image || !clone) return InvalidParameter;
    QImage copy = image->flipped ? image->image.mirrored(false, true) : image->image.copy();
    *clone = NewBitmap(std::move(copy), image->format, false);
    return Ok;
}

GpStatus GdipDisposeImage(GpImage* image)
{
    if (!image) return InvalidParameter;
    delete image;
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width)
{
    if (!image || !width) return InvalidParameter;
    *width = static_cast<UINT>(image->width);
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height)
{
    if (!image || !height) return InvalidParameter;
    *height = static_cast<UINT>(image->height);
    return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format)
{
    if (!image || !format) return InvalidParameter;
    *format = image->format;
    return Ok;
}

namespace {
int StorageRow(const GpImage& image, int y) { return image.flipped ? image.height - 1 - y : y; }
}

GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color)
{
    if (!bitmap || !color || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return InvalidParameter;
    QRgb c = bitmap->image.pixel(x, StorageRow(*bitmap, y));
    if (bitmap->image.format() == QImage::Format_ARGB32_Premultiplied) c = qUnpremultiply(c);
    *color = static_cast<ARGB>(c);
    return Ok;
}

GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color)
{
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return InvalidParameter;
    if (bitmap->locked) return WrongState;
    QRgb c = static_cast<QRgb>(color);
    if (bitmap->image.format() == QImage::Format_ARGB32_Premultiplied) c = qPremultiply(c);
    bitmap->image.setPixel(x, StorageRow(*bitmap, y), c);
    return Ok;
}

GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    if (!bitmap || !data) return InvalidParameter;
    if (bitmap->locked) return WrongState;
    GpRect r = rect ? *rect : GpRect{0, 0, bitmap->width, bitmap->height};
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > bitmap->width ||
        r.Y + r.Height > bitmap->height)
        return InvalidParameter;
    QImage::Format qf = QtFormat(format);
    if (qf == QImage::Format_Invalid) return InvalidParameter;
    const int bpp = format == PixelFormat24bppRGB ? 3 : 4;
    data->Width = static_cast<UINT>(r.Width);
    data->Height = static_cast<UINT>(r.Height);
    data->PixelFormat = format;
    if (format == bitmap->format) {
        // In place: the caller sees the bitmap's own rows, top-down.
        int top = StorageRow(*bitmap, r.Y);
        BYTE* row0 = bitmap->image.bits() + static_cast<long long>(top) * bitmap->image.bytesPerLine() + r.X * bpp;
        data->Stride = bitmap->flipped ? -static_cast<INT>(bitmap->image.bytesPerLine())
                                       : static_cast<INT>(bitmap->image.bytesPerLine());
        data->Scan0 = row0;
    } else {
        QImage region = bitmap->image.copy(r.X, bitmap->flipped ? bitmap->height - r.Y - r.Height : r.Y, r.Width, r.Height);
        if (bitmap->flipped) region = region.mirrored(false, true);
        bitmap->lockBuffer = region.convertToFormat(qf);
        data->Stride = static_cast<INT>(bitmap->lockBuffer.bytesPerLine());
        data->Scan0 = bitmap->lockBuffer.bits();
    }
    bitmap->locked = true;
    bitmap->lockRect = r;
    bitmap->lockFlags = flags;
    bitmap->lockData = *data;
    return Ok;
}

GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data)
{
    if (!bitmap || !data) return InvalidParameter;
    if (!bitmap->locked) return WrongState;
    if (!bitmap->lockBuffer.isNull()) {
        if (bitmap->lockFlags & ImageLockModeWrite) {
            QImage back = bitmap->lockBuffer.convertToFormat(bitmap->image.format());
            const GpRect& r = bitmap->lockRect;
            const int bpp = bitmap->format == PixelFormat24bppRGB ? 3 : 4;
            for (int y = 0; y < r.Height; ++y) {
                BYTE* dst = bitmap->image.scanLine(StorageRow(*bitmap, r.Y + y)) + r.X * bpp;
                std::memcpy(dst, back.constScanLine(y), static_cast<size_t>(r.Width * bpp));
            }
        }
        bitmap->lockBuffer = QImage();
    }
    bitmap->locked = false;
    return Ok;
}

} // extern "C"
