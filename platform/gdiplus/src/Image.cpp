/*
 * Backs the flat GDI+ bitmap calls with Qt's QImage. Pixel storage may be upside down: the flipped
 * flag records that, and code that addresses rows goes through StorageRow, Upright or the
 * transforms so callers see top-down pictures. Creating, cloning and making thumbnails need a
 * prior GdiplusStartup, and each produces a new bitmap through NewBitmap that GdipDisposeImage
 * later deletes. A lock hands out either the bitmap's own rows or a converted copy, and the
 * matching unlock writes that copy back. While the locked flag is set, pixel writes, palette
 * changes, frame switches and thumbnails return WrongState.
 */
#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Objects.h"
#include "base/Path.h"
#include "base/WString.h"

namespace gdip {

namespace {
// Counts startups not yet matched by a shutdown. The function-local static is initialised on first
// use, so the order of static construction in other files does not matter.
std::atomic<int>& StartCount()
{
    static std::atomic<int> count{0};
    return count;
}
} // namespace

bool Started()
{
    return StartCount().load() > 0;
}

namespace {
// Shifts first and flips second, because Qt applies the left factor of a product first. With
// height 10 and shift 0.5, y = 0 becomes 0.5 and then 10 - 0.5 = 9.5, the centre of storage row 9,
// which is where StorageRow puts picture row 0. Reversing the order would give 10.5, outside the
// image.
QTransform Shifted(const GpImage& image, double shift)
{
    QTransform t = QTransform::fromTranslate(shift, shift);
    if (!image.flipped) return t;
    return t * QTransform(1, 0, 0, -1, 0, image.height);
}
} // namespace

QTransform DeviceFromGdi(const GpImage& image)
{
    return Shifted(image, 0.5);
}

// Without the half-pixel shift, whole coordinates land on pixel edges: picture y = 0 maps to
// storage y = 0, or to y = height when flipped.
QTransform PixelDeviceFromGdi(const GpImage& image)
{
    return Shifted(image, 0.0);
}

// The shift is 0.46875, so points fall 1/32 pixel short of the centres that DeviceFromGdi hits.
// When flipped, y = 0 in a 10-row image maps to 9.53125.
QTransform ShapeDeviceFromGdi(const GpImage& image)
{
    return Shifted(image, 0.5 - 1.0 / 32);
}

// Maps storage positions back to GDI+ coordinates, undoing both the half-pixel shift and the flip.
QTransform GdiFromStorage(const GpImage& image)
{
    return DeviceFromGdi(image).inverted();
}

// ARGB and QRgb both pack alpha, red, green and blue from the high byte down, so a cast is enough.
// Alpha is not multiplied in.
QRgb ToQRgb(ARGB c)
{
    return static_cast<QRgb>(c);
}

} // namespace gdip

using gdip::Started;

namespace gdip {

// Format_Invalid is the answer for an unsupported format, and callers must test for it before
// making an image. The 24-bit case uses BGR888 because GDI+ stores blue first in memory.
QImage::Format QtFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat32bppARGB: return QImage::Format_ARGB32;
    case PixelFormat32bppPARGB: return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat32bppRGB: return QImage::Format_RGB32;
    case PixelFormat24bppRGB: return QImage::Format_BGR888;
    case PixelFormat8bppIndexed: return QImage::Format_Indexed8;
    default: return QImage::Format_Invalid;
    }
}

// Any format not named here counts as 4 bytes, so the result only means something after QtFormat
// has accepted the format.
int BytesPerPixel(PixelFormat f)
{
    return f == PixelFormat24bppRGB ? 3 : f == PixelFormat8bppIndexed ? 1 : 4;
}

QImage Upright(const GpImage& image)
{
    return image.flipped ? image.image.mirrored(false, true) : image.image;
}

// The size is read before the image is moved from. The caller owns the returned bitmap.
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

} // namespace gdip

using gdip::BytesPerPixel;
using gdip::NewBitmap;
using gdip::QtFormat;

namespace {

// A new 8bppIndexed bitmap starts with 256 opaque black entries.
QImage WithIndexedPalette(QImage image)
{
    // Only an empty table is filled, so a palette the image already carries is kept.
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() == 0)
        image.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
    return image;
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
    // A shutdown without a matching startup leaves the count at zero, so the next startup still
    // makes Started() true.
    if (gdip::StartCount() > 0) --gdip::StartCount();
}

void* GdipAlloc(size_t size)
{
    return std::malloc(size);
}
void GdipFree(void* p)
{
    std::free(p);
}

// With a null scan0 the bitmap owns zeroed pixels and stride is ignored. Otherwise the QImage
// wraps the caller's memory without copying, so that memory must outlive the bitmap, and drawing
// into one changes the other.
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
        // QImage leaves new pixels uninitialised.
        owned.fill(0);
        *bitmap = NewBitmap(WithIndexedPalette(std::move(owned)), format, false);
        return Ok;
    }
    // Computed in 64 bits so a huge width cannot overflow. Three 24-bit pixels need 9 bytes, so
    // strides 12 and -12 pass and 8 is refused.
    const long long rowBytes = static_cast<long long>(width) * BytesPerPixel(format);
    if (stride == 0 || std::llabs(stride) < rowBytes) return InvalidParameter;
    // A negative stride means scan0 is the top row and later rows lie lower in memory. For height
    // 3 and stride -12, the view starts at scan0 - 24 with stride 12; its row 0 is picture row 2,
    // hence flipped is true.
    if (stride > 0) {
        *bitmap = NewBitmap(WithIndexedPalette(QImage(scan0, width, height, stride, qf)), format, false);
    } else {
        // Bottom-up memory: view it from its lowest row, upside down.
        BYTE* lowest = scan0 + static_cast<long long>(height - 1) * stride;
        *bitmap = NewBitmap(WithIndexedPalette(QImage(lowest, width, height, -stride, qf)), format, true);
    }
    return Ok;
}

GpStatus GdipCloneImage(GpImage* image, GpImage** clone)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!image || !clone) return InvalidParameter;
    // The clone is stored top-down whatever the source was, so its flipped flag is false. A plain
    // assignment in the upright case would share the pixel buffer, which may be the caller's own
    // memory; copy() forces separate pixels.
    QImage copy = image->flipped ? image->image.mirrored(false, true) : image->image.copy();
    GpBitmap* b = NewBitmap(std::move(copy), image->format, false);
    b->rawFormat = image->rawFormat;
    b->flags = image->flags;
    b->dpiX = image->dpiX;
    b->dpiY = image->dpiY;
    b->frameDimension = image->frameDimension;
    b->frames = image->frames;
    b->properties = image->properties;
    *clone = b;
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

GpStatus GdipGetImageType(GpImage* image, ImageType* type)
{
    if (!image || !type) return InvalidParameter;
    *type = ImageTypeBitmap;
    return Ok;
}

// The bounds are in pixels from the origin and do not depend on the resolution.
GpStatus GdipGetImageBounds(GpImage* image, GpRectF* bounds, GpUnit* unit)
{
    if (!image || !bounds || !unit) return InvalidParameter;
    *bounds = {0, 0, static_cast<FLOAT>(image->width), static_cast<FLOAT>(image->height)};
    *unit = UnitPixel;
    return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format)
{
    if (!image || !format) return InvalidParameter;
    *format = image->format;
    return Ok;
}

namespace {
// Turns a picture row into a storage row and, being its own inverse, back again. In a flipped
// image of height 10, row 0 is stored at 9 and row 9 at 0.
int StorageRow(const GpImage& image, int y)
{
    return image.flipped ? image.height - 1 - y : y;
}
} // namespace

GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color)
{
    if (!bitmap || !color || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return InvalidParameter;
    QRgb c = bitmap->image.pixel(x, StorageRow(*bitmap, y));
    // Callers work with straight alpha, while this format stores colours already multiplied by it.
    if (bitmap->image.format() == QImage::Format_ARGB32_Premultiplied) c = qUnpremultiply(c);
    *color = static_cast<ARGB>(c);
    return Ok;
}

GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color)
{
    if (!bitmap || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return InvalidParameter;
    if (bitmap->locked) return WrongState;
    QRgb c = static_cast<QRgb>(color);
    // For example, 0x80FF0000 is stored as 0x80800000: red is scaled by the alpha of 128/255.
    if (bitmap->image.format() == QImage::Format_ARGB32_Premultiplied) c = qPremultiply(c);
    bitmap->image.setPixel(x, StorageRow(*bitmap, y), c);
    return Ok;
}

// Only one lock may be open at a time. When the requested format equals the bitmap's, Scan0 points
// straight into its pixels; otherwise it points into lockBuffer, and edits reach the bitmap only
// at unlock.
GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data)
{
    if (!bitmap || !data) return InvalidParameter;
    if (bitmap->locked) return WrongState;
    // A null rectangle locks the whole bitmap.
    GpRect r = rect ? *rect : GpRect{0, 0, bitmap->width, bitmap->height};
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > bitmap->width ||
        r.Y + r.Height > bitmap->height)
        return InvalidParameter;
    QImage::Format qf = QtFormat(format);
    if (qf == QImage::Format_Invalid) return InvalidParameter;
    const int bpp = BytesPerPixel(format);
    data->Width = static_cast<UINT>(r.Width);
    data->Height = static_cast<UINT>(r.Height);
    data->PixelFormat = format;
    if (format == bitmap->format) {
        // In place: the caller sees the bitmap's own rows, top-down.
        int top = StorageRow(*bitmap, r.Y);
        // bits() detaches the image from any shared copy first, so writes through Scan0 affect
        // this bitmap alone. In a flipped image of height 10, locking from row 2 starts at storage
        // row 7, and the negative stride then steps to row 6 for picture row 3.
        BYTE* row0 = bitmap->image.bits() + static_cast<long long>(top) * bitmap->image.bytesPerLine() + r.X * bpp;
        data->Stride = bitmap->flipped ? -static_cast<INT>(bitmap->image.bytesPerLine())
                                       : static_cast<INT>(bitmap->image.bytesPerLine());
        data->Scan0 = row0;
    } else {
        // The rectangle's last row comes first in flipped storage. With height 10, Y 2 and Height
        // 3, the copy starts at 10 - 2 - 3 = 5 and takes storage rows 5 to 7, which are picture
        // rows 4, 3, 2; mirroring puts them back in order.
        QImage region = bitmap->image.copy(r.X, bitmap->flipped ? bitmap->height - r.Y - r.Height : r.Y, r.Width,
                                           r.Height);
        if (bitmap->flipped) region = region.mirrored(false, true);
        // Kept in the bitmap because Scan0 points into it until the unlock.
        bitmap->lockBuffer = region.convertToFormat(qf);
        data->Stride = static_cast<INT>(bitmap->lockBuffer.bytesPerLine());
        data->Scan0 = bitmap->lockBuffer.bits();
    }
    bitmap->locked = true;
    // The unlock relies on these saved values to know which area to write back and whether to do
    // so.
    bitmap->lockRect = r;
    bitmap->lockFlags = flags;
    bitmap->lockData = *data;
    return Ok;
}

GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data)
{
    if (!bitmap || !data) return InvalidParameter;
    if (!bitmap->locked) return WrongState;
    // A non-null buffer marks a converted lock. An in-place lock has nothing to copy, since its
    // writes already went to the bitmap.
    if (!bitmap->lockBuffer.isNull()) {
        if (bitmap->lockFlags & ImageLockModeWrite) {
            // Indexed pixels are matched against the bitmap's current colour table, because only
            // index bytes are copied below and they must refer to that table.
            QImage back = bitmap->image.format() == QImage::Format_Indexed8
                              ? bitmap->lockBuffer.convertToFormat(QImage::Format_Indexed8, bitmap->image.colorTable())
                              : bitmap->lockBuffer.convertToFormat(bitmap->image.format());
            const GpRect& r = bitmap->lockRect;
            const int bpp = BytesPerPixel(bitmap->format);
            for (int y = 0; y < r.Height; ++y) {
                BYTE* dst = bitmap->image.scanLine(StorageRow(*bitmap, r.Y + y)) + r.X * bpp;
                // Copies just the locked width, leaving row padding and neighbouring pixels alone:
                // 3 pixels at 24 bits copy 9 bytes.
                std::memcpy(dst, back.constScanLine(y), static_cast<size_t>(r.Width * bpp));
            }
        }
        // Ends the validity of a converted lock's Scan0 and resets the marker, so a later in-place
        // lock is not mistaken for a converted one.
        bitmap->lockBuffer = QImage();
    }
    bitmap->locked = false;
    return Ok;
}

GpStatus GdipGetImageRawFormat(GpImage* image, GUID* format)
{
    if (!image || !format) return InvalidParameter;
    *format = image->rawFormat;
    return Ok;
}

GpStatus GdipGetImageFlags(GpImage* image, UINT* flags)
{
    if (!image || !flags) return InvalidParameter;
    *flags = image->flags;
    return Ok;
}

GpStatus GdipGetImageHorizontalResolution(GpImage* image, REAL* dpi)
{
    if (!image || !dpi) return InvalidParameter;
    *dpi = image->dpiX;
    return Ok;
}

GpStatus GdipGetImageVerticalResolution(GpImage* image, REAL* dpi)
{
    if (!image || !dpi) return InvalidParameter;
    *dpi = image->dpiY;
    return Ok;
}

GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negatives.
    if (!bitmap || !(xdpi > 0) || !(ydpi > 0)) return InvalidParameter;
    bitmap->dpiX = xdpi;
    bitmap->dpiY = ydpi;
    return Ok;
}

GpStatus GdipGetImageThumbnail(GpImage* image, UINT width, UINT height, GpImage** thumbnail, void*, void*)
{
    if (!Started()) return GdiplusNotInitialized;
    if (!image || !thumbnail) return InvalidParameter;
    *thumbnail = nullptr;
    if (image->locked) return WrongState;
    // Each zero falls back to 120 on its own, so 0 by 50 gives 120 by 50. The aspect ratio is not
    // kept.
    const int w = width ? static_cast<int>(width) : 120, h = height ? static_cast<int>(height) : 120;
    QImage scaled = gdip::Upright(*image)
                        .convertToFormat(QImage::Format_ARGB32)
                        .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) return OutOfMemory;
    *thumbnail = NewBitmap(std::move(scaled), PixelFormat32bppARGB, false);
    return Ok;
}

GpStatus GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count)
{
    if (!image || !count) return InvalidParameter;
    *count = 1;
    return Ok;
}

GpStatus GdipImageGetFrameDimensionsList(GpImage* image, GUID* dimensions, UINT count)
{
    // The count must match the single dimension that GdipImageGetFrameDimensionsCount reports.
    if (!image || !dimensions || count != 1) return InvalidParameter;
    dimensions[0] = image->frameDimension;
    return Ok;
}

GpStatus GdipImageGetFrameCount(GpImage* image, const GUID* dimension, UINT* count)
{
    // An empty frame list stands for a single-frame image, so the count is 1, and
    // GdipImageSelectActiveFrame then accepts only index 0.
    if (!image || !dimension || !count || *dimension != image->frameDimension) return InvalidParameter;
    *count = image->frames.empty() ? 1 : static_cast<UINT>(image->frames.size());
    return Ok;
}

GpStatus GdipImageSelectActiveFrame(GpImage* image, const GUID* dimension, UINT index)
{
    if (!image || !dimension || *dimension != image->frameDimension) return InvalidParameter;
    if (image->locked) return WrongState;
    if (image->frames.empty()) return index == 0 ? Ok : InvalidParameter;
    if (index >= image->frames.size()) return InvalidParameter;
    // The outgoing frame's pixels are not saved back to the list, so edits made to it are gone
    // when it is selected again.
    image->image = image->frames[index];
    image->flipped = false;
    return Ok;
}

namespace {
// Returns the first match, or null. The pointer refers into the image's own list and is good only
// until that list changes.
const GpImage::Property* FindProperty(const GpImage& image, PROPID id)
{
    for (const auto& p : image.properties)
        if (p.id == id) return &p;
    return nullptr;
}
} // namespace

GpStatus GdipGetPropertyCount(GpImage* image, UINT* count)
{
    if (!image || !count) return InvalidParameter;
    *count = static_cast<UINT>(image->properties.size());
    return Ok;
}

GpStatus GdipGetPropertyIdList(GpImage* image, UINT count, PROPID* list)
{
    // The count must equal the one from GdipGetPropertyCount exactly; a larger list is refused
    // too.
    if (!image || !list || count != image->properties.size()) return InvalidParameter;
    for (UINT i = 0; i < count; ++i) list[i] = image->properties[i].id;
    return Ok;
}

// The size covers the PropertyItem header plus the value bytes, which GdipGetPropertyItem packs
// into one block. It expects exactly this size.
GpStatus GdipGetPropertyItemSize(GpImage* image, PROPID id, UINT* size)
{
    if (!image || !size) return InvalidParameter;
    const GpImage::Property* p = FindProperty(*image, id);
    if (!p) return PropertyNotFound;
    *size = static_cast<UINT>(sizeof(PropertyItem) + p->value.size());
    return Ok;
}

GpStatus GdipGetPropertyItem(GpImage* image, PROPID id, UINT size, PropertyItem* buffer)
{
    if (!image || !buffer) return InvalidParameter;
    const GpImage::Property* p = FindProperty(*image, id);
    if (!p) return PropertyNotFound;
    if (size != sizeof(PropertyItem) + p->value.size()) return InvalidParameter;
    buffer->id = p->id;
    buffer->length = static_cast<ULONG>(p->value.size());
    buffer->type = p->type;
    // The value bytes start right after the header. The pointer is absolute, so a byte copy of the
    // block elsewhere would still point into the original buffer.
    buffer->value = buffer + 1;
    // An empty value may have a null data pointer, which memcpy must not be given.
    if (!p->value.empty()) std::memcpy(buffer->value, p->value.data(), p->value.size());
    return Ok;
}

// Measuring from the offset of Entries avoids counting the array declared in the struct twice. A
// 256-colour table needs that offset plus 1024 bytes; an image without a table needs the offset
// alone.
GpStatus GdipGetImagePaletteSize(GpImage* image, INT* size)
{
    if (!image || !size) return InvalidParameter;
    *size = static_cast<INT>(offsetof(ColorPalette, Entries) + sizeof(ARGB) * image->image.colorTable().size());
    return Ok;
}

GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size)
{
    if (!image || !palette) return InvalidParameter;
    const QList<QRgb> table = image->image.colorTable();
    if (size < static_cast<INT>(offsetof(ColorPalette, Entries) + sizeof(ARGB) * table.size()))
        return InsufficientBuffer;
    bool alpha = false;
    // One entry that is not fully opaque is enough to set the alpha flag.
    for (QRgb c : table) alpha = alpha || qAlpha(c) != 255;
    palette->Flags = alpha ? PaletteFlagsHasAlpha : 0;
    palette->Count = static_cast<UINT>(table.size());
    for (qsizetype i = 0; i < table.size(); ++i) palette->Entries[i] = static_cast<ARGB>(table[i]);
    return Ok;
}

GpStatus GdipSetImagePalette(GpImage* image, const ColorPalette* palette)
{
    // An 8-bit index can reach at most 256 entries.
    if (!image || !palette || palette->Count == 0 || palette->Count > 256) return InvalidParameter;
    if (image->image.format() != QImage::Format_Indexed8) return InvalidParameter;
    if (image->locked) return WrongState;
    QList<QRgb> table(palette->Entries, palette->Entries + palette->Count);
    // Replaces the whole table, so a shorter palette also lowers the reported size. The index
    // bytes stay as they are, and existing pixels take on the new colours.
    image->image.setColorTable(table);
    return Ok;
}

} // extern "C"
