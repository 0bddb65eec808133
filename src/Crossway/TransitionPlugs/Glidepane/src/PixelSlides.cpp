// The slide transitions computed pixel by pixel on the CPU.
#include <vector>

#include "SlideCommon.h"
#include "base/Cpu.h"

namespace glidepane {
namespace {

// Tile origin and local coordinate of a column or row; the leftover pixels
// past n whole tiles form a partial tile with index n.
struct Local {
    int origin, offset;
};
inline Local Split(int v, int size)
{
    return {v - v % size, v % size};
}

// Every column split by the tile width, once per frame: where a pixel only
// chooses between two pictures, its division costs more than the rest.
std::vector<Local> SplitColumns(int width, int size)
{
    std::vector<Local> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) columns[x] = Split(x, size);
    return columns;
}

// The C library's rand() sequence without its shared state: any thread may
// run "Canvas" at the same time as another.
int NextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// The blue, green and red channels of pixels summed in three 21-bit lanes of
// one word: a box of at most 20 x 20 pixels sums to at most 102000 per
// channel, so no lane carries into the next and every partial sum of a
// sliding window stays exact.
inline uint64_t SpreadChannels(uint32_t p)
{
    return (p & 0xFFu) | static_cast<uint64_t>((p >> 8) & 0xFFu) << 21 | static_cast<uint64_t>((p >> 16) & 0xFFu) << 42;
}

// floor(x / n) as (x * Reciprocal(n)) >> 40: exact for n <= 400 and x below
// 2^17, since the rounding error of the reciprocal times x stays below 2^40.
inline uint64_t Reciprocal(uint32_t n)
{
    return (uint64_t{1} << 40) / n + 1;
}

inline uint32_t Average(uint64_t sums, uint64_t reciprocal, uint32_t alpha)
{
    auto lane = [&](int shift) { return static_cast<uint32_t>(((sums >> shift & 0x1FFFFFu) * reciprocal) >> 40); };
    return alpha | lane(42) << 16 | lane(21) << 8 | lane(0);
}

// floor(x / n) for every sum x of n pixels' channel (at most 255 n): three
// byte look-ups per pixel cost less than three multiplications, and the box
// size stays the same over nearly the whole picture.
std::vector<uint8_t> Quotients(uint32_t n)
{
    std::vector<uint8_t> table(static_cast<size_t>(n) * 255 + 1);
    for (uint32_t k = 0; k <= 255; ++k)
        std::fill_n(table.begin() + static_cast<ptrdiff_t>(k * n), k < 255 ? n : 1, static_cast<uint8_t>(k));
    return table;
}

inline uint32_t Average(uint64_t sums, const uint8_t* quotients, uint32_t alpha)
{
    auto lane = [&](int shift) { return uint32_t{quotients[sums >> shift & 0x1FFFFFu]}; };
    return alpha | lane(42) << 16 | lane(21) << 8 | lane(0);
}

// Moves a window of column sums down by one row: `entering` comes in,
// `leaving` goes out, in one pass over the sums. Built twice, for AVX2 (four
// sums a step) and the baseline x86-64; both compute the same integers.
[[gnu::always_inline]] inline void SlideColumnsBody(uint64_t* columns, int count, const uint32_t* entering,
                                                    const uint32_t* leaving)
{
    for (int x = 0; x < count; ++x) columns[x] += SpreadChannels(entering[x]) - SpreadChannels(leaving[x]);
}

void SlideColumnsBaseline(uint64_t* columns, int count, const uint32_t* entering, const uint32_t* leaving)
{
    SlideColumnsBody(columns, count, entering, leaving);
}

[[gnu::target("avx2")]] void SlideColumnsAvx2(uint64_t* columns, int count, const uint32_t* entering,
                                              const uint32_t* leaving)
{
    SlideColumnsBody(columns, count, entering, leaving);
}

void SlideColumns(std::vector<uint64_t>& columns, const uint32_t* entering, const uint32_t* leaving)
{
    static const auto chosen = base::HasAvx2() ? SlideColumnsAvx2 : SlideColumnsBaseline;
    chosen(columns.data(), static_cast<int>(columns.size()), entering, leaving);
}

// Every pixel becomes the mean of the c x c box around it (rows and columns
// y - c/2 up to y - c/2 + c - 1, cut at the picture's edges), alpha kept.
// Column sums slide down the picture and a window of them slides along each
// row, so a pixel costs the same whatever the box size.
void BoxBlur(const TransitionFrame& source, const TransitionFrame& out, int c)
{
    const int W = out.width, H = out.height, d = c / 2;
    std::vector<uint64_t> columns(static_cast<size_t>(W), 0);
    std::vector<uint64_t> reciprocals(static_cast<size_t>(c) * c + 1, 0);
    for (uint32_t n = 1; n < reciprocals.size(); ++n) reciprocals[n] = Reciprocal(n);
    const std::vector<uint8_t> fullBox = Quotients(static_cast<uint32_t>(c * c));
    int top = 0, bottom = 0; // rows top to bottom - 1 are in the column sums
    for (int y = 0; y < H; ++y) {
        const int y0 = std::max(0, y - d), y1 = std::min(H, y - d + c);
        for (; bottom < y1 && top < y0; ++bottom, ++top) SlideColumns(columns, Row(source, bottom), Row(source, top));
        for (; bottom < y1; ++bottom) {
            const uint32_t* s = Row(source, bottom);
            for (int x = 0; x < W; ++x) columns[x] += SpreadChannels(s[x]);
        }
        for (; top < y0; ++top) {
            const uint32_t* s = Row(source, top);
            for (int x = 0; x < W; ++x) columns[x] -= SpreadChannels(s[x]);
        }
        const uint32_t* self = Row(source, y);
        uint32_t* o = Row(out, y);
        const int rows = y1 - y0;
        uint64_t window = 0;
        int left = 0, right = 0; // columns left to right - 1 are in the window
        // Where the box lies wholly inside the row, it moves by one column
        // in and one out and its size stays c x rows: that stretch runs
        // without the edge checks.
        const int innerBegin = std::min(W, d), innerEnd = std::max(innerBegin, W - c + d + 1);
        auto edgePixel = [&](int x) {
            const int x0 = std::max(0, x - d), x1 = std::min(W, x - d + c);
            for (; right < x1; ++right) window += columns[right];
            for (; left < x0; ++left) window -= columns[left];
            o[x] = Average(window, reciprocals[static_cast<size_t>((x1 - x0) * rows)], self[x] & 0xFF000000u);
        };
        for (int x = 0; x < innerBegin; ++x) edgePixel(x);
        if (innerBegin < innerEnd) {
            edgePixel(innerBegin);
            auto inner = [&](auto average) {
                for (int x = innerBegin + 1; x < innerEnd; ++x) {
                    window += columns[x - d + c - 1];
                    window -= columns[x - d - 1];
                    o[x] = average(window, self[x] & 0xFF000000u);
                }
            };
            if (rows == c) {
                inner([q = fullBox.data()](uint64_t sums, uint32_t alpha) { return Average(sums, q, alpha); });
            } else {
                const uint64_t reciprocal = reciprocals[static_cast<size_t>(c * rows)];
                inner([reciprocal](uint64_t sums, uint32_t alpha) { return Average(sums, reciprocal, alpha); });
            }
            right = innerEnd - 1 - d + c;
            left = innerEnd - 1 - d;
        }
        for (int x = innerEnd; x < W; ++x) edgePixel(x);
    }
}

} // namespace

int Slide(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const TransitionFrame &from = f->from, &to = f->to, &out = f->out;
    if (g.direction == 1 || g.direction == 3) {
        const int l = Trunc(g.Quotient(g.th));
        for (int y = 0; y < g.H; ++y) {
            Local ly = Split(y, g.th);
            if (g.direction == 1 && ly.offset < l)
                CopyRow(out, y, to, Clamp(ly.origin + g.th - l + ly.offset, 0, g.H - 1));
            else if (g.direction == 3 && ly.offset >= g.th - l)
                CopyRow(out, y, to, Clamp(ly.origin + ly.offset - g.th + l, 0, g.H - 1));
            else
                CopyRow(out, y, from, y);
        }
        return 1;
    }
    const int l = Trunc(g.Quotient(g.tw));
    for (int y = 0; y < g.H; ++y) {
        uint32_t* o = Row(out, y);
        const uint32_t* src = Row(from, y);
        const uint32_t* dst = Row(to, y);
        for (int x = 0; x < g.W; ++x) {
            Local lx = Split(x, g.tw);
            if (g.direction == 0 && lx.offset < l)
                o[x] = dst[Clamp(lx.origin + g.tw - l + lx.offset, 0, g.W - 1)];
            else if (g.direction != 0 && lx.offset >= g.tw - l)
                o[x] = dst[Clamp(lx.origin + lx.offset - g.tw + l, 0, g.W - 1)];
            else
                o[x] = src[x];
        }
    }
    return 1;
}

int Push(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const TransitionFrame &from = f->from, &to = f->to, &out = f->out;
    const float q = static_cast<float>(g.p);
    switch (g.direction) {
    case 1:
    case 3: {
        const int c = g.direction == 1 ? Trunc(g.H * q) : Trunc(g.H * (1 - q));
        const TransitionFrame& first = g.direction == 1 ? to : from;
        const TransitionFrame& second = g.direction == 1 ? from : to;
        for (int y = 0; y < g.H; ++y) {
            if (y < c)
                CopyRow(out, y, first, g.H - c + y);
            else
                CopyRow(out, y, second, y - c);
        }
        return 1;
    }
    default: {
        const int c = g.direction == 2 ? Trunc((1 - q) * g.W) : Trunc(q * g.W);
        const TransitionFrame& first = g.direction == 2 ? from : to;
        const TransitionFrame& second = g.direction == 2 ? to : from;
        for (int y = 0; y < g.H; ++y) {
            uint32_t* o = Row(out, y);
            const uint32_t* a = Row(first, y);
            const uint32_t* b = Row(second, y);
            for (int x = 0; x < g.W; ++x) o[x] = x < c ? a[g.W - c + x] : b[x - c];
        }
        return 1;
    }
    }
}

int SlideInterlace(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const TransitionFrame &from = f->from, &to = f->to, &out = f->out;
    const float q = static_cast<float>(g.p);
    const bool horizontal = g.direction == 0 || g.direction == 2;
    const int fw = horizontal ? Trunc(q * g.tw) : Trunc(g.th * q);
    for (int y = 0; y < g.H; ++y) {
        uint32_t* o = Row(out, y);
        Local ly = Split(y, g.th);
        for (int x = 0; x < g.W; ++x) {
            Local lx = Split(x, g.tw);
            int sx = x, sy = y;
            bool fromTo = false;
            if (horizontal) {
                bool even = (ly.offset / 8) % 2 == 0;
                if (even && lx.offset < fw) {
                    sx = lx.origin + g.tw - fw + lx.offset;
                    fromTo = true;
                } else if (!even && lx.offset >= g.tw - fw) {
                    sx = lx.origin + lx.offset - g.tw + fw;
                    fromTo = true;
                }
            } else {
                bool even = (lx.offset / 8) % 2 == 0;
                if (even && ly.offset < fw) {
                    sy = ly.origin + g.th - fw + ly.offset;
                    fromTo = true;
                } else if (!even && ly.offset >= g.th - fw) {
                    sy = ly.origin + ly.offset - g.th + fw;
                    fromTo = true;
                }
            }
            // A to pixel past the picture (partial tiles only) keeps the from picture.
            if (fromTo && sx < g.W && sy < g.H)
                o[x] = Pixel(to, sx, sy);
            else
                o[x] = Pixel(from, x, y);
        }
    }
    return 1;
}

int Bar2(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const TransitionFrame &from = f->from, &to = f->to, &out = f->out;
    const bool vertical = g.direction == 1 || g.direction == 3;
    const int h = vertical ? (g.tw + 40) / 40 : (g.th + 40) / 40;
    const int L = vertical ? g.th + 40 * h : g.tw + 40 * h;
    const bool forward = g.direction == 0 || g.direction == 1;
    const int l = forward ? Trunc(g.Quotient(L)) : Trunc(g.r * L - 40 * h);
    const std::vector<Local> columns = SplitColumns(g.W, g.tw);
    for (int y = 0; y < g.H; ++y) {
        uint32_t* o = Row(out, y);
        const int ly = y % g.th;
        for (int x = 0; x < g.W; ++x) {
            const int lx = columns[x].offset;
            const int along = vertical ? ly : lx; // the sweep's axis
            const int band = (vertical ? lx : ly) / 40;
            bool showTo = forward ? along < l - 40 * band : !(along < 40 * (h - band) + l);
            o[x] = showTo ? Pixel(to, x, y) : Pixel(from, x, y);
        }
    }
    return 1;
}

int FlyIn(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const TransitionFrame &from = f->from, &to = f->to, &out = f->out;
    const bool horizontalBands = g.direction == 0 || g.direction == 2;
    const int t = horizontalBands ? g.tw * ((g.th + 80) / 80) : g.th * ((g.tw + 80) / 80);
    const int fv = (g.direction == 0 || g.direction == 1) ? Trunc(g.Quotient(t)) : Trunc(t * g.r);
    const int span = horizontalBands ? g.tw : g.th;
    const int k = fv / span, o = fv % span;
    for (int y = 0; y < g.H; ++y) {
        uint32_t* row = Row(out, y);
        Local ly = Split(y, g.th);
        for (int x = 0; x < g.W; ++x) {
            Local lx = Split(x, g.tw);
            const int band = (horizontalBands ? ly.offset : lx.offset) / 80;
            uint32_t v;
            switch (g.direction) {
            case 0:
                v = band < k        ? Pixel(to, x, y)
                    : band > k      ? Pixel(from, x, y)
                    : lx.offset < o ? Pixel(to, Clamp(lx.origin + g.tw - o + lx.offset, 0, g.W - 1), y)
                                    : Pixel(from, x, y);
                break;
            case 2:
                v = band > k         ? Pixel(to, x, y)
                    : band < k       ? Pixel(from, x, y)
                    : lx.offset >= o ? Pixel(to, Clamp(lx.origin + lx.offset - o, 0, g.W - 1), y)
                                     : Pixel(from, x, y);
                break;
            case 1:
                v = band < k        ? Pixel(to, x, y)
                    : band > k      ? Pixel(from, x, y)
                    : ly.offset < o ? Pixel(to, x, Clamp(ly.origin + g.th - o + ly.offset, 0, g.H - 1))
                                    : Pixel(from, x, y);
                break;
            default:
                v = band > k         ? Pixel(to, x, y)
                    : band < k       ? Pixel(from, x, y)
                    : ly.offset >= o ? Pixel(to, x, Clamp(ly.origin + ly.offset - o, 0, g.H - 1))
                                     : Pixel(from, x, y);
                break;
            }
            row[x] = v;
        }
    }
    return 1;
}

int Canvas(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const bool second = 2.0 * pos > total;
    int c = second ? Trunc((1 - (2.0 * pos - total) / total) * 40) : Trunc((1 - (total - 2.0 * pos) / total) * 40);
    if (c <= 0) c = 1;
    const TransitionFrame& source = second ? f->to : f->from;
    static thread_local uint32_t seed = 1;
    // A pixel's shift depends on its random number's remainder by c alone:
    // the shifts are worked out once per frame, and the remainder of a number
    // below 2^15 by c is taken with a multiplication by 2^32 / c rounded up,
    // exact while number times c stays below 2^32.
    std::vector<int> shifts(static_cast<size_t>(c));
    for (int k = 0; k < c; ++k) shifts[k] = Trunc(k - c / 2.0);
    const uint64_t inverse = (uint64_t{1} << 32) / static_cast<uint32_t>(c) + 1;
    for (int y = 0; y < g.H; ++y) {
        uint32_t* o = Row(f->out, y);
        const uint32_t* s = Row(source, y);
        for (int x = 0; x < g.W; ++x) {
            const uint32_t r = static_cast<uint32_t>(NextRandom(seed));
            const uint32_t remainder = r - static_cast<uint32_t>((r * inverse) >> 32) * static_cast<uint32_t>(c);
            o[x] = s[Clamp(x + shifts[remainder], 0, g.W - 1)];
        }
    }
    return 1;
}

int FourCross(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float q = static_cast<float>(g.r);
    const int h = Trunc(q * (g.th / 2.0)), m = Trunc(q * (g.tw / 2.0));
    // What a column contributes depends on x alone: worked out once per
    // frame, not once per pixel.
    struct Column {
        int xl, xr;
        bool left, right;
    };
    std::vector<Column> columns(static_cast<size_t>(g.W));
    for (int x = 0; x < g.W; ++x) {
        const Local lx = Split(x, g.tw);
        columns[x] = {Clamp(Trunc(g.tw / 2.0 + lx.origin - m + lx.offset), 0, g.W - 1),
                      Clamp(Trunc(lx.origin + lx.offset + m - g.tw / 2.0), 0, g.W - 1), lx.offset < m,
                      lx.offset >= g.tw - m};
    }
    for (int y = 0; y < g.H; ++y) {
        uint32_t* o = Row(f->out, y);
        const uint32_t* to = Row(f->to, y);
        Local ly = Split(y, g.th);
        const int yt = Clamp(Trunc(g.th / 2.0 + ly.origin - h + ly.offset), 0, g.H - 1);
        const int yb = Clamp(Trunc(ly.origin + ly.offset + h - g.th / 2.0), 0, g.H - 1);
        const bool top = ly.offset < h, bottom = ly.offset >= g.th - h;
        if (!top && !bottom) {
            std::memcpy(o, to, static_cast<size_t>(g.W) * 4);
            continue;
        }
        const uint32_t* fromTop = Row(f->from, yt);
        const uint32_t* fromBottom = Row(f->from, yb);
        for (int x = 0; x < g.W; ++x) {
            const Column& c = columns[x];
            if (c.left && top)
                o[x] = fromTop[c.xl];
            else if (c.right && top)
                o[x] = fromTop[c.xr];
            else if (c.left && bottom)
                o[x] = fromBottom[c.xl];
            else if (c.right && bottom)
                o[x] = fromBottom[c.xr];
            else
                o[x] = to[x];
        }
    }
    return 1;
}

int Blur(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const bool first = 2.0 * pos < total;
    const int c = first ? Trunc(g.Quotient(20)) : Trunc((1 - g.p) * 20.0);
    const TransitionFrame& source = first ? f->from : f->to;
    if (c <= 0) {
        CopyPicture(f->out, source);
        return 1;
    }
    BoxBlur(source, f->out, c);
    return 1;
}

int Bar(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const bool vertical = g.direction == 1 || g.direction == 3;
    const int idx = vertical ? Trunc(g.r * g.H) : Trunc(g.W * g.r);
    for (int y = 0; y < g.H; ++y) {
        uint32_t* o = Row(f->out, y);
        for (int x = 0; x < g.W; ++x) {
            uint32_t v = Pixel(f->to, x, y);
            if (vertical) {
                if (x < g.W / 2.0) {
                    if (y < idx) v = Pixel(f->from, x, g.H - idx + y);
                } else if (y >= g.H - idx)
                    v = Pixel(f->from, x, y + idx - g.H);
            } else {
                if (y < g.H / 2.0) {
                    if (x < idx) v = Pixel(f->from, g.W - idx + x, y);
                } else if (x >= g.W - idx)
                    v = Pixel(f->from, x + idx - g.W, y);
            }
            o[x] = v;
        }
    }
    return 1;
}

int BarnDoor(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    if (g.direction == 1 || g.direction == 3) {
        const int m = Trunc(g.th / 2.0 * g.r);
        for (int y = 0; y < g.H; ++y) {
            const int o = y / g.th, ly = y % g.th;
            if (ly < m)
                CopyRow(f->out, y, f->from, Clamp(Trunc(g.th / 2.0 + g.th * o + ly - m), 0, g.H - 1));
            else if (ly >= g.th - m)
                CopyRow(f->out, y, f->from, Clamp(Trunc(m + g.th / 2.0 + g.th * o + ly - g.th), 0, g.H - 1));
            else
                CopyRow(f->out, y, f->to, y);
        }
        return 1;
    }
    const int m = Trunc(g.r * (g.tw / 2.0));
    for (int y = 0; y < g.H; ++y) {
        uint32_t* out = Row(f->out, y);
        const uint32_t* from = Row(f->from, y);
        const uint32_t* to = Row(f->to, y);
        for (int x = 0; x < g.W; ++x) {
            const int v = x / g.tw, lx = x % g.tw;
            if (lx < m)
                out[x] = from[Clamp(Trunc(g.tw / 2.0 + g.tw * v + lx - m), 0, g.W - 1)];
            else if (lx >= g.tw - m)
                out[x] = from[Clamp(Trunc(m + g.tw / 2.0 + g.tw * v + lx - g.tw), 0, g.W - 1)];
            else
                out[x] = to[x];
        }
    }
    return 1;
}

} // namespace glidepane
