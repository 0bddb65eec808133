#include "Pixelry.h"

#include <atomic>
#include <cstring>
#include <string>

#include <QImage>
#include <QImageReader>
#include <QString>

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

BYTE* PixelAt(PixelryPicture& p, int x, int topDownRow)
{
    return p.GetBits() + static_cast<size_t>(p.GetHeight() - 1 - topDownRow) * p.GetStride() + x * 4;
}

} // namespace

PixelryPicture::PixelryPicture(int width, int height)
    : m_width(width > 0 && height > 0 ? width : 0),
      m_height(width > 0 && height > 0 ? height : 0),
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
    while (n > 0 && !g_starts.compare_exchange_weak(n, n - 1)) {
    }
}

void PixelrySetPictureFile(const WCHAR* path)
{
    t_pictureFile = path ? std::u16string(path) : std::u16string();
}

PixelryPicture* PixelryLoadPicture()
{
    if (g_starts.load() <= 0 || t_pictureFile.empty()) return nullptr;
    QImageReader reader(QString::fromUtf16(t_pictureFile.data(), static_cast<qsizetype>(t_pictureFile.size())));
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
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
