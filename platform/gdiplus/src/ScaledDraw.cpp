#include "ScaledDraw.h"

#include "BandThreads.h"
#include "base/Cpu.h"

#include <QPaintDevice>
#include <QPainterPath>
#include <QRgb>
#include <QTransform>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace gdip {
namespace {

using PixelBytes = uint8_t __attribute__((vector_size(4)));

// An 8-bit pixel taken to 16 bits a channel.
[[gnu::always_inline]] inline WidePixel Expanded(QRgb p)
{
    PixelBytes bytes;
    std::memcpy(&bytes, &p, sizeof p);
    return __builtin_convertvector(bytes, WidePixel) * 257u;
}

// Lanes of at most 255 packed into an 8-bit pixel.
[[gnu::always_inline]] inline QRgb Packed(WidePixel lanes)
{
    const PixelBytes bytes = __builtin_convertvector(lanes, PixelBytes);
    QRgb p;
    std::memcpy(&p, &bytes, sizeof p);
    return p;
}

// A source pixel taken to 16 bits a channel and premultiplied as Qt's
// vector conversion does it: the high half of the product, moved up by one
// from the upper half of the range so that full scale stays full scale; an
// opaque pixel is taken as it is.
[[gnu::always_inline]] inline WidePixel Premultiplied(QRgb p)
{
    const WidePixel wide = Expanded(p);
    const WidePixel alpha = WidePixel{} + wide[3];
    WidePixel t = (wide * alpha) >> 16;
    t += t >> 15;
    t[3] = wide[3];
    const WidePixel opaque = alpha == 65535u;
    return (wide & opaque) | (t & ~opaque);
}

// Between two 16-bit colours by d/65536 of the way, each part truncated, as
// Qt's bilinear step does it (with d = 0 the first colour exactly).
template <class Distance>
[[gnu::always_inline]] inline WidePixel Between(WidePixel a, WidePixel b, Distance d)
{
    return ((a * (0x10000u - d)) >> 16) + ((b * d) >> 16);
}

// Source over: a premultiplied 16-bit source pixel onto an opaque 8-bit
// target pixel, the result taken back to 8 bits, as Qt composes and stores
// it. The target's share (x * k / 65535, Qt's rounding) is all of it for a
// transparent source and nothing for an opaque one, as Qt's shortcuts give.
[[gnu::always_inline]] inline QRgb Over(WidePixel src, QRgb dst)
{
    const WidePixel t = Expanded(dst) * (65535u - src[3]);
    const WidePixel out = src + ((t + (t >> 16) + 0x8000u) >> 16);
    const WidePixel up = out + 0x80u;
    const WidePixel bytes = (up - (up >> 8)) >> 8;
    return Packed(bytes);
}

// The alpha bits in which any pixel of a row differs from `alpha`.
[[gnu::always_inline]] inline uint32_t AlphaDifferenceBody(const uint32_t* row, int count, uint32_t alpha)
{
    uint32_t differs = 0;
    for (int i = 0; i < count; ++i) differs |= (row[i] & 0xFF000000u) ^ alpha;
    return differs;
}

[[gnu::always_inline]] inline void PremultiplyRowBody(const uint32_t* in, WidePixel* out, int count)
{
    for (int i = 0; i < count; ++i) out[i] = Premultiplied(in[i]);
}

[[gnu::always_inline]] inline void MixRowsBody(const WidePixel* top, const WidePixel* bottom, uint32_t d,
                                               WidePixel* out, int count)
{
    for (int i = 0; i < count; ++i) out[i] = Between(top[i], bottom[i], d);
}

[[gnu::always_inline]] inline void BlendColumnsBody(const WidePixel* mixed, ScaledColumns columns, uint32_t* out,
                                                    int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = Over(Between(mixed[columns.first[i]], mixed[columns.second[i]], columns.distance[i]), out[i]);
}

} // namespace

uint32_t AlphaDifferenceBaseline(const uint32_t* row, int count, uint32_t alpha)
{
    return AlphaDifferenceBody(row, count, alpha);
}

[[gnu::target("avx2")]] uint32_t AlphaDifferenceAvx2(const uint32_t* row, int count, uint32_t alpha)
{
    return AlphaDifferenceBody(row, count, alpha);
}

void PremultiplyRowBaseline(const uint32_t* in, WidePixel* out, int count)
{
    PremultiplyRowBody(in, out, count);
}

// The same steps as Premultiplied for two pixels at once, one in each half
// of a 256-bit register.
[[gnu::target("avx2")]] void PremultiplyRowAvx2(const uint32_t* in, WidePixel* out, int count)
{
    const __m256i opaque = _mm256_set1_epi32(65535);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
        const __m256i wide = _mm256_add_epi32(_mm256_slli_epi32(bytes, 8), bytes);
        const __m256i alpha = _mm256_shuffle_epi32(wide, 0xFF);
        __m256i t = _mm256_srli_epi32(_mm256_mullo_epi32(wide, alpha), 16);
        t = _mm256_add_epi32(t, _mm256_srli_epi32(t, 15));
        t = _mm256_blend_epi32(t, wide, 0x88);
        const __m256i keep = _mm256_cmpeq_epi32(alpha, opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(t, wide, keep));
    }
    PremultiplyRowBody(in + i, out + i, count - i);
}

void MixRowsBaseline(const WidePixel* top, const WidePixel* bottom, uint32_t d, WidePixel* out, int count)
{
    MixRowsBody(top, bottom, d, out, count);
}

// The same steps as Between for two pixels at once.
[[gnu::target("avx2")]] void MixRowsAvx2(const WidePixel* top, const WidePixel* bottom, uint32_t d, WidePixel* out,
                                         int count)
{
    const __m256i near = _mm256_set1_epi32(int(0x10000u - d)), far = _mm256_set1_epi32(int(d));
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        const __m256i mixed = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(a, near), 16),
                                               _mm256_srli_epi32(_mm256_mullo_epi32(b, far), 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
    }
    MixRowsBody(top + i, bottom + i, d, out + i, count - i);
}

void BlendColumnsBaseline(const WidePixel* mixed, ScaledColumns columns, uint32_t* out, int count)
{
    BlendColumnsBody(mixed, columns, out, count);
}

namespace {

// The mixed pixels at two columns, one in each half.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pair(const WidePixel* mixed, const int* at)
{
    const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(mixed + at[0]));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(mixed + at[1])), 1);
}

} // namespace

namespace {

// The same steps as Between and Over for two pixels at once, one in each
// half of a 256-bit register: 8-bit results in the low byte of each lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlendPair(const WidePixel* mixed, ScaledColumns columns,
                                                                     const uint32_t* out, int i)
{
    const __m256i full = _mm256_set1_epi32(0x10000), opaque = _mm256_set1_epi32(65535);
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.distance + i));
    const __m256i left = _mm256_mullo_epi32(Pair(mixed, columns.first + i), _mm256_sub_epi32(full, d));
    const __m256i right = _mm256_mullo_epi32(Pair(mixed, columns.second + i), d);
    const __m256i src = _mm256_add_epi32(_mm256_srli_epi32(left, 16), _mm256_srli_epi32(right, 16));
    const __m256i target = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + i)));
    const __m256i below = _mm256_add_epi32(_mm256_slli_epi32(target, 8), target);
    const __m256i t = _mm256_mullo_epi32(below, _mm256_sub_epi32(opaque, _mm256_shuffle_epi32(src, 0xFF)));
    const __m256i share = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 16)), _mm256_set1_epi32(0x8000)), 16);
    const __m256i up = _mm256_add_epi32(_mm256_add_epi32(src, share), _mm256_set1_epi32(0x80));
    return _mm256_srli_epi32(_mm256_sub_epi32(up, _mm256_srli_epi32(up, 8)), 8);
}

} // namespace

// Four pixels a step: two pairs, packed to bytes together and stored at once.
[[gnu::target("avx2")]] void BlendColumnsAvx2(const WidePixel* mixed, ScaledColumns columns, uint32_t* out, int count)
{
    // After packing, the pixels lie in 32-bit elements 0 (pixel 0), 4 (1),
    // 1 (2) and 5 (3).
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i words = _mm256_packus_epi32(BlendPair(mixed, columns, out, i),
                                                  BlendPair(mixed, columns, out, i + 2));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    BlendColumnsBody(mixed, {columns.first + i, columns.second + i, columns.distance + i}, out + i, count - i);
}

namespace {

// Qt's fixed-point sampling positions: 16 fraction bits.
constexpr double kFixedScale = 65536;
constexpr int kHalfPoint = 1 << 15;
// Qt's span functions work through a span in pieces of at most this many
// pixels; wider draws are left to Qt.
constexpr int kPiece = 1024;
// Target rows a band thread takes at a time.
constexpr int kPieceRows = 16;

// A clip edge this close to a pixel centre may be rounded either way by the
// engine (rectangle rounding or path rasterising), so such draws are left to it.
constexpr double kCentreMargin = 1.0 / 64;

bool NearCentre(double edge)
{
    const double fraction = edge - std::floor(edge);
    return std::fabs(fraction - 0.5) < kCentreMargin;
}

// The loops of one build.
struct Kernels {
    uint32_t (*alphaDifference)(const uint32_t*, int, uint32_t);
    void (*premultiplyRow)(const uint32_t*, WidePixel*, int);
    void (*mixRows)(const WidePixel*, const WidePixel*, uint32_t, WidePixel*, int);
    void (*blendColumns)(const WidePixel*, ScaledColumns, uint32_t*, int);
};

const Kernels& ChosenKernels()
{
    static const Kernels baseline{AlphaDifferenceBaseline, PremultiplyRowBaseline, MixRowsBaseline,
                                  BlendColumnsBaseline};
    static const Kernels avx2{AlphaDifferenceAvx2, PremultiplyRowAvx2, MixRowsAvx2, BlendColumnsAvx2};
    static const bool hasAvx2 = base::HasAvx2();
    return hasAvx2 ? avx2 : baseline;
}

// Whether every pixel of `rect` has the alpha `alpha` (bits 24 to 31).
bool AllOfAlpha(const QImage& image, const QRect& rect, uint32_t alpha, const Kernels& kernels)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y)) + rect.left();
        if (kernels.alphaDifference(row, rect.width(), alpha) != 0) return false;
    }
    return true;
}

// The painter's trimming of a draw of target rectangle r from source
// rectangle sr (of positive coordinates) to the picture, the target trimmed
// in proportion; false when nothing is left to draw.
bool WithinPicture(QRectF* r, QRectF* sr, const QImage& source)
{
    double x = r->x(), y = r->y(), w = r->width(), h = r->height();
    double sx = sr->x(), sy = sr->y(), sw = sr->width(), sh = sr->height();
    if (sw + sx > source.width()) {
        const double delta = sw - (source.width() - sx);
        const double ratio = delta * w / sw;
        sw -= delta;
        w -= ratio;
    }
    if (sh + sy > source.height()) {
        const double delta = sh - (source.height() - sy);
        const double ratio = delta * h / sh;
        sh -= delta;
        h -= ratio;
    }
    if (w == 0 || h == 0 || sw <= 0 || sh <= 0) return false;
    *r = QRectF(x, y, w, h);
    *sr = QRectF(sx, sy, sw, sh);
    return true;
}

// The source pixels Qt samples for a source rectangle (of positive
// coordinates): the pixels it touches, within the picture.
QRect Texture(const QRectF& sourceRect, const QImage& source)
{
    const int x1 = static_cast<int>(sourceRect.x()), y1 = static_cast<int>(sourceRect.y());
    const int x2 = std::min(static_cast<int>(std::ceil(sourceRect.right())), source.width());
    const int y2 = std::min(static_cast<int>(std::ceil(sourceRect.bottom())), source.height());
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

// The sampling set-up Qt makes for an image draw under `transform`.
struct Sampling {
    double m11, m12, m21, m22, dx, dy;
};

std::optional<Sampling> MakeSampling(const QTransform& transform)
{
    QTransform delta;
    delta.translate(1.0 / 65536, 1.0 / 65536);
    bool invertible = false;
    const QTransform inv = (delta * transform).inverted(&invertible);
    if (!invertible || !inv.isAffine()) return std::nullopt;
    const Sampling s{inv.m11(), inv.m12(), inv.m21(), inv.m22(), inv.dx(), inv.dy()};
    const double f1 = s.m11 * s.m11 + s.m21 * s.m21, f2 = s.m12 * s.m12 + s.m22 * s.m22;
    const bool fast = f1 < 1e4 && f2 < 1e4 && f1 > 1.0 / 65536 && f2 > 1.0 / 65536 && std::fabs(s.dx) < 1e4 &&
                      std::fabs(s.dy) < 1e4;
    if (!fast) return std::nullopt;
    return s;
}

// The fixed-point position of the centre of target pixel (x, y); false when
// it does not fit Qt's 32-bit positions, where Qt samples another way.
bool FixedPosition(const Sampling& s, int x, int y, double* fx, double* fy)
{
    const double cx = x + 0.5, cy = y + 0.5;
    *fx = (s.m21 * cy + s.m11 * cx + s.dx) * kFixedScale;
    *fy = (s.m22 * cy + s.m12 * cx + s.dy) * kFixedScale;
    auto fits = [](double v) { return v >= INT_MIN && v <= INT_MAX; };
    return fits(*fx) && fits(*fy);
}

// Both sample indices of a position, held to the texture's bounds [lo, hi].
inline void Bounds(int v, int lo, int hi, int* a, int* b)
{
    if (v < lo)
        *a = *b = lo;
    else if (v >= hi)
        *a = *b = hi;
    else {
        *a = v;
        *b = v + 1;
    }
}

// The rows one target row samples, premultiplied and mixed vertically once
// per source column; source rows stay converted while the target rows that
// follow sample them too.
class RowMixer {
public:
    RowMixer(const QImage& source, int left, int right, const Kernels& kernels)
        : m_source(source), m_left(left), m_kernels(kernels)
    {
        const size_t n = static_cast<size_t>(right - left + 1);
        m_rows[0].assign(n, WidePixel{});
        m_rows[1].assign(n, WidePixel{});
        m_mixed.assign(n, WidePixel{});
    }
    // Source columns from..to (within the bounds) mixed between rows y1 and
    // y2 by d/65536; indexable by source column.
    const WidePixel* Mix(int y1, int y2, uint32_t d, int from, int to)
    {
        const WidePixel* top = Converted(y1, from, to);
        const WidePixel* bottom = Converted(y2, from, to);
        const int at = from - m_left;
        m_kernels.mixRows(top + at, bottom + at, d, m_mixed.data() + at, to - from + 1);
        return m_mixed.data() - m_left;
    }

private:
    const WidePixel* Converted(int y, int from, int to)
    {
        for (int i = 0; i < 2; ++i)
            if (m_y[i] == y && m_from[i] <= from && m_to[i] >= to) return m_rows[i].data();
        const int slot = m_y[0] == m_recent ? 1 : 0;
        const auto* in = reinterpret_cast<const uint32_t*>(m_source.constScanLine(y));
        WidePixel* out = m_rows[slot].data();
        m_kernels.premultiplyRow(in + from, out + (from - m_left), to - from + 1);
        m_y[slot] = y;
        m_from[slot] = from;
        m_to[slot] = to;
        m_recent = y;
        return out;
    }

    const QImage& m_source;
    int m_left;
    const Kernels& m_kernels;
    std::vector<WidePixel> m_rows[2];
    int m_y[2] = {-1, -1}, m_from[2] = {0, 0}, m_to[2] = {-1, -1};
    int m_recent = -1;
    std::vector<WidePixel> m_mixed;
};

} // namespace

std::optional<QRect> ClipPixels(const QPainter& painter, const QRect& target)
{
    if (!painter.hasClipping()) return target;
    const QPainterPath device = painter.transform().map(painter.clipPath());
    const int count = device.elementCount();
    if (count < 4 || count > 5) return std::nullopt;
    const QRectF box = device.boundingRect();
    // Mapped back and forth, the corners of one edge may differ in their
    // last bits.
    auto same = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
    auto onEdge = [&](double v, double a, double b) { return same(v, a) || same(v, b); };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = device.elementAt(i);
        if (e.isCurveTo() || !onEdge(e.x, box.left(), box.right()) || !onEdge(e.y, box.top(), box.bottom()))
            return std::nullopt;
        const QPainterPath::Element next = device.elementAt((i + 1) % count);
        if (!same(e.x, next.x) && !same(e.y, next.y)) return std::nullopt;
    }
    const double edges[] = {box.left(), box.right(), box.top(), box.bottom()};
    for (double edge : edges)
        if (NearCentre(edge)) return std::nullopt;
    const int x1 = qRound(box.left()), x2 = qRound(box.right());
    const int y1 = qRound(box.top()), y2 = qRound(box.bottom());
    return QRect(x1, y1, x2 - x1, y2 - y1) & target;
}

bool DrawScaledSmooth(QPainter& painter, const QRectF& sourceRect, const QImage& source)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) return false;
    QImage& target = *static_cast<QImage*>(device);
    const QTransform transform = painter.combinedTransform();
    if (target.format() != QImage::Format_ARGB32 || source.format() != QImage::Format_ARGB32) return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) return false;
    if (!painter.testRenderHint(QPainter::SmoothPixmapTransform) || painter.testRenderHint(QPainter::Antialiasing))
        return false;
    if (transform.type() != QTransform::TxScale || transform.m11() <= 0 || transform.m22() <= 0) return false;
    if (sourceRect.x() < 0 || sourceRect.y() < 0 || sourceRect.isEmpty()) return false;
    QRectF r = sourceRect, sr = sourceRect;
    if (!WithinPicture(&r, &sr, source)) return true;
    const QRect texture = Texture(sr, source);
    if (texture.isEmpty()) return false;

    const std::optional<QRect> clip = ClipPixels(painter, target.rect());
    if (!clip) return false;
    const QPointF topLeft = transform.map(r.topLeft()), bottomRight = transform.map(r.bottomRight());
    const QRect area = QRect(QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
                             QPoint(qRound(bottomRight.x()) - 1, qRound(bottomRight.y()) - 1)) &
                       *clip;
    QTransform placed = transform;
    placed.translate(r.x(), r.y());
    if (r.width() != sr.width() || r.height() != sr.height())
        placed.scale(r.width() / sr.width(), r.height() / sr.height());
    placed.translate(-sr.x(), -sr.y());
    const std::optional<Sampling> s = MakeSampling(placed);
    if (!s) return false;
    if (area.isEmpty()) return true;
    // Qt converts pictures in groups of pixels and treats an opaque pixel in
    // a group with others differently from one in an opaque group, and takes
    // a translucent target pixel back to 8 bits with a rounding of its own:
    // draws of pictures of one alpha onto opaque pixels never meet either.
    const Kernels& kernels = ChosenKernels();
    const uint32_t sourceAlpha = source.pixel(texture.topLeft()) & 0xFF000000u;
    if (area.width() > kPiece || !AllOfAlpha(source, texture, sourceAlpha, kernels) ||
        !AllOfAlpha(target, area, 0xFF000000u, kernels))
        return false;
    double fx, fy;
    for (QPoint corner : {area.topLeft(), area.bottomRight() + QPoint(1, 1)})
        if (!FixedPosition(*s, corner.x(), corner.y(), &fx, &fy)) return false;

    // Unturned, so every target row samples the same source columns.
    if (s->m12 != 0 || s->m21 != 0) return false;
    const int left = texture.left(), right = texture.right(), top = texture.top(), bottom = texture.bottom();
    const int fdx = static_cast<int>(s->m11 * kFixedScale);
    FixedPosition(*s, area.left(), area.top(), &fx, &fy);
    const int startX = static_cast<int>(fx) - kHalfPoint;
    const int width = area.width();
    std::vector<int> first(width), second(width);
    std::vector<WidePixel> distance(width);
    for (int i = 0, pos = startX; i < width; ++i, pos += fdx) {
        Bounds(pos >> 16, left, right, &first[i], &second[i]);
        distance[i] = WidePixel{} + (static_cast<uint32_t>(pos) & 0xFFFFu);
    }
    const int from = first.front(), to = second.back();
    uchar* const pixels = target.scanLine(0);
    const qsizetype stride = target.bytesPerLine();
    // Every row is worked out on its own, so pieces of rows go to the band
    // threads in any order; each thread keeps the source rows it converted.
    const int pieces = (area.height() + kPieceRows - 1) / kPieceRows;
    BandThreads& threads = BandThreads::Shared();
    std::atomic<int> next{0};
    threads.Run(threads.HelpersFor(static_cast<long long>(width) * area.height(), pieces), [&] {
        RowMixer mixer(source, left, right, kernels);
        for (int piece; (piece = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            const int firstRow = area.top() + piece * kPieceRows;
            const int lastRow = std::min(firstRow + kPieceRows - 1, area.bottom());
            for (int y = firstRow; y <= lastRow; ++y) {
                double rx, ry;
                FixedPosition(*s, area.left(), y, &rx, &ry);
                const int rowY = static_cast<int>(ry) - kHalfPoint;
                int ya, yb;
                Bounds(rowY >> 16, top, bottom, &ya, &yb);
                const WidePixel* mixed = mixer.Mix(ya, yb, static_cast<uint32_t>(rowY) & 0xFFFFu, from, to);
                kernels.blendColumns(mixed, {first.data(), second.data(), distance.data()},
                                     reinterpret_cast<uint32_t*>(pixels + y * stride) + area.left(), width);
            }
        }
    });
    return true;
}

} // namespace gdip
