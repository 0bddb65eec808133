/*
 * Decodes the picture file that the calling thread named and turns pictures by EXIF orientation
 * codes. A load passes the start count, the thread's path, the file's first bytes and Qt's reader
 * before its rows are copied into a new bottom-up picture. Loading and turning address pixels
 * through one helper that flips the rows, so the geometry is written with row 0 at the top. All
 * threads share the start count, but each has its own path.
 */
#include "Pixelry.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "base/File.h"
#include "base/WString.h"

namespace {

std::atomic<int> g_starts{0};
thread_local std::u16string t_pictureFile;

struct SourcePoint {
    int x;
    int y;
};

// Where output pixel (x, y) of a picture turned by `code` comes from, with
// row 0 at the top in both pictures; w and h are the source's size.
SourcePoint SourceOf(INT code, int x, int y, int w, int h)
{
    // The mapping runs from output to source, so each output pixel is filled exactly once. Turning
    // a 4 x 2 picture by ROTATE_90, output (1, 0) reads (0, 2 - 1 - 1) = (0, 0): the top left
    // corner lands at the top right.
    switch (code) {
    case PIXELRY_TRANSFORM_MIRROR: return {w - 1 - x, y};
    case PIXELRY_TRANSFORM_ROTATE_180: return {w - 1 - x, h - 1 - y};
    case PIXELRY_TRANSFORM_FLIP: return {x, h - 1 - y};
    case PIXELRY_TRANSFORM_TRANSPOSE: return {y, x};
    case PIXELRY_TRANSFORM_ROTATE_90: return {y, h - 1 - x};
    case PIXELRY_TRANSFORM_TRANSVERSE: return {w - 1 - y, h - 1 - x};
    case PIXELRY_TRANSFORM_ROTATE_270: return {w - 1 - y, x};
    default: return {x, y};
    }
}

bool SwapsSides(INT code)
{
    return code >= PIXELRY_TRANSFORM_TRANSPOSE && code <= PIXELRY_TRANSFORM_ROTATE_270;
}

// The formats the library decodes, known by their first bytes; null for any
// other, whatever other decoders Qt has.
const char* FormatOf(const std::vector<std::uint8_t>& bytes)
{
    // A signature's length comes from its terminating zero, which works because none of them holds
    // a zero byte. The length test keeps memcmp inside a short or empty file.
    auto starts = [&](std::string_view magic) {
        return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("\xFF\xD8\xFF")) return "jpeg";
    if (starts("\x89PNG\r\n\x1A\n")) return "png";
    if (starts("BM")) return "bmp";
    if (starts("GIF87a") || starts("GIF89a")) return "gif";
    return nullptr;
}

BYTE* PixelAt(PixelryPicture& p, int x, int topDownRow)
{
    return p.GetBits() + static_cast<size_t>(p.GetHeight() - 1 - topDownRow) * p.GetStride() + x * 4;
}

} // namespace

// One side of zero or less makes both zero, so the picture is empty instead of having a size
// without pixels.
PixelryPicture::PixelryPicture(int width, int height)
    : m_width(width > 0 && height > 0 ? width : 0), m_height(width > 0 && height > 0 ? height : 0),
      m_pixels(static_cast<size_t>(m_width) * m_height * 4)
{
}

PixelryPicture::~PixelryPicture() = default;

extern "C" {

void PixelryStartup()
{
    ++g_starts;
}

void PixelryShutdown()
{
    int n = g_starts.load();
    // A stop without a start leaves the count at zero; a failed exchange reloads n, so the test is
    // made again.
    while (n > 0 && !g_starts.compare_exchange_weak(n, n - 1)) {}
}

void PixelrySetPictureFile(const WCHAR* path)
{
    t_pictureFile = path ? std::u16string(path) : std::u16string();
}

PixelryPicture* PixelryLoadPicture()
{
    if (g_starts.load() <= 0 || t_pictureFile.empty()) return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!base::ReadFileBytes(base::Utf16ToUtf8(t_pictureFile), bytes)) return nullptr;
    const char* format = FormatOf(bytes);
    if (!format) return nullptr;
    // No copy is made here, so bytes must outlive the reader.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // A camera's orientation tag says how the picture is to be seen.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    // Four bytes per pixel make Qt's row as long as GetStride, so whole rows can be copied.
    image = image.convertToFormat(QImage::Format_ARGB32);
    auto* picture = new PixelryPicture(image.width(), image.height());
    for (int row = 0; row < image.height(); ++row) {
        std::memcpy(PixelAt(*picture, 0, row), image.constScanLine(row), static_cast<size_t>(picture->GetStride()));
    }
    return picture;
}

BOOL PixelryTransform(PixelryPicture* picture, INT code)
{
    if (code == 0) code = PIXELRY_TRANSFORM_NONE;
    if (!picture || picture->IsEmpty() || code < PIXELRY_TRANSFORM_NONE || code > PIXELRY_TRANSFORM_ROTATE_270) {
        return FALSE;
    }
    if (code == PIXELRY_TRANSFORM_NONE) return TRUE;
    const int w = picture->GetWidth();
    const int h = picture->GetHeight();
    // Turned into a second picture, since writing in place would overwrite pixels still to be
    // read.
    PixelryPicture turned(SwapsSides(code) ? h : w, SwapsSides(code) ? w : h);
    for (int y = 0; y < turned.GetHeight(); ++y) {
        for (int x = 0; x < turned.GetWidth(); ++x) {
            const SourcePoint s = SourceOf(code, x, y, w, h);
            std::memcpy(PixelAt(turned, x, y), PixelAt(*picture, s.x, s.y), 4);
        }
    }
    *picture = std::move(turned);
    return TRUE;
}

} // extern "C"
