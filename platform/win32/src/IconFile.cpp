// Icon (.ico) and cursor (.cur) files read by hand: a directory of images,
// each a PNG or a device-independent bitmap (colour rows, then a one-bit AND
// mask, the height counting both). Cursor entries keep the hot spot where
// icon entries keep planes and bit count. Every offset and size is checked
// against the file, so a damaged or hostile file gives no image rather than a
// read outside it.
#include <QImage>

#include <cstring>

#include "Internal.h"

namespace win32 {
namespace {

constexpr int kMaxSide = 256; // the directory's one-byte sizes allow no more

struct Reader {
    const QByteArray& data;
    bool Has(qint64 at, qint64 bytes) const { return at >= 0 && bytes >= 0 && at + bytes <= data.size(); }
    quint32 U8(qint64 at) const { return static_cast<BYTE>(data[at]); }
    quint32 U16(qint64 at) const { return U8(at) | (U8(at + 1) << 8); }
    quint32 U32(qint64 at) const { return U16(at) | (U16(at + 2) << 16); }
    qint32 S32(qint64 at) const { return static_cast<qint32>(U32(at)); }
};

struct Entry {
    int width = 0, height = 0, bits = 0;
    POINT hotspot;
    qint64 offset = 0, size = 0;
};

// The entry whose size is nearest the wanted one, the deepest colour among equals.
const Entry* Choose(const std::vector<Entry>& entries, int wanted)
{
    const Entry* best = nullptr;
    auto distance = [wanted](const Entry& e) { return std::abs(e.width - wanted) + std::abs(e.height - wanted); };
    for (const Entry& e : entries)
        if (!best || distance(e) < distance(*best) || (distance(e) == distance(*best) && e.bits > best->bits))
            best = &e;
    return best;
}

bool Bit(const Reader& r, qint64 rowStart, int x)
{
    return (r.U8(rowStart + x / 8) >> (7 - x % 8)) & 1;
}

QImage ReadDib(const Reader& r, qint64 at, qint64 size)
{
    if (size < 40 || !r.Has(at, size)) return QImage();
    qint64 end = at + size;
    quint32 headerSize = r.U32(at);
    qint32 width = r.S32(at + 4);
    qint32 doubled = r.S32(at + 8);
    int bits = static_cast<int>(r.U16(at + 14));
    quint32 compression = r.U32(at + 16);
    quint32 used = r.U32(at + 32);
    if (headerSize < 40 || headerSize > size || compression != 0 || width <= 0 || width > kMaxSide || doubled <= 0 ||
        doubled > 2 * kMaxSide || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return QImage();
    int height = doubled / 2;
    if (height == 0) return QImage();
    qint64 paletteCount = bits <= 8 ? (used && used <= (1u << bits) ? used : (1u << bits)) : 0;
    qint64 palette = at + headerSize;
    qint64 colour = palette + paletteCount * 4;
    qint64 colourStride = ((static_cast<qint64>(width) * bits + 31) / 32) * 4;
    qint64 mask = colour + colourStride * height;
    qint64 maskStride = ((width + 31) / 32) * 4;
    if (mask > end) return QImage();
    bool hasMask = mask + maskStride * height <= end;
    QImage image(width, height, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        qint64 row = colour + colourStride * (height - 1 - y); // rows are stored bottom-up
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb px;
            if (bits == 32) {
                qint64 p = row + x * 4;
                px = qRgba(r.U8(p + 2), r.U8(p + 1), r.U8(p), r.U8(p + 3));
                anyAlpha = anyAlpha || qAlpha(px) != 0;
            } else if (bits == 24) {
                qint64 p = row + x * 3;
                px = qRgb(r.U8(p + 2), r.U8(p + 1), r.U8(p));
            } else {
                int index = bits == 8   ? static_cast<int>(r.U8(row + x))
                            : bits == 4 ? static_cast<int>((r.U8(row + x / 2) >> (x % 2 ? 0 : 4)) & 0xF)
                                        : static_cast<int>(Bit(r, row, x));
                qint64 p = palette + std::min<qint64>(index, paletteCount - 1) * 4;
                px = qRgb(r.U8(p + 2), r.U8(p + 1), r.U8(p));
            }
            out[x] = px;
        }
    }
    // Without alpha of its own, the AND mask decides: a set bit is see-through.
    // (A set bit over a non-black colour inverts the screen on Windows; here
    // it is see-through as well.)
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            qint64 row = mask + maskStride * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                bool clear = hasMask && Bit(r, row, x);
                out[x] = clear ? 0 : (out[x] | 0xFF000000);
            }
        }
    }
    return image;
}

} // namespace

bool ReadIconFile(const QByteArray& data, int wanted, QImage& image, POINT& hotspot)
{
    Reader r{data};
    if (!r.Has(0, 6) || r.U16(0) != 0) return false;
    quint32 type = r.U16(2);
    quint32 count = r.U16(4);
    if ((type != 1 && type != 2) || count == 0 || !r.Has(6, static_cast<qint64>(count) * 16)) return false;
    std::vector<Entry> entries;
    for (quint32 i = 0; i < count; ++i) {
        qint64 at = 6 + static_cast<qint64>(i) * 16;
        Entry e;
        e.width = r.U8(at) ? static_cast<int>(r.U8(at)) : 256;
        e.height = r.U8(at + 1) ? static_cast<int>(r.U8(at + 1)) : 256;
        e.bits = type == 1 ? static_cast<int>(r.U16(at + 6)) : 0;
        if (type == 2) e.hotspot = POINT{static_cast<LONG>(r.U16(at + 4)), static_cast<LONG>(r.U16(at + 6))};
        e.size = r.U32(at + 8);
        e.offset = r.U32(at + 12);
        if (r.Has(e.offset, e.size)) entries.push_back(e);
    }
    const Entry* e = Choose(entries, wanted);
    if (!e) return false;
    static const char png[] = "\x89PNG\r\n\x1a\n";
    QImage read = e->size >= 8 && std::memcmp(data.constData() + e->offset, png, 8) == 0
                      ? QImage::fromData(reinterpret_cast<const uchar*>(data.constData() + e->offset),
                                         static_cast<int>(e->size), "PNG")
                      : ReadDib(r, e->offset, e->size);
    if (read.isNull() || read.width() > kMaxSide || read.height() > kMaxSide) return false;
    image = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    hotspot = POINT{std::clamp<LONG>(e->hotspot.x, 0, image.width() - 1),
                    std::clamp<LONG>(e->hotspot.y, 0, image.height() - 1)};
    return true;
}

} // namespace win32
