// What every alpha transition shares: the checked call, pixel choices and
// the row and pixel loops that write `out`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/Cpu.h"

#include "Mistveil.h"
#include "TransitionFrames.h"

namespace mistveil {

using Pixel = std::uint32_t;

// A pixel choice: a copy of `from`, a copy of `to`, or a weight 0..255 of
// `to` in BlendArgb(w, to, from).
inline constexpr int kShowFrom = -1;
inline constexpr int kShowTo = 256;
// A row choice that asks for a pixel choice at every pixel.
inline constexpr int kPerPixel = 1000;

inline int Trunc(double x)
{
    return static_cast<int>(x);
}

inline int ClampWeight(std::int64_t w)
{
    return static_cast<int>(std::clamp<std::int64_t>(w, 0, 255));
}
// BlendArgb(w, to, from).
inline int ToWeight(std::int64_t w)
{
    return ClampWeight(w);
}
// BlendArgb(w, from, to).
inline int FromWeight(std::int64_t w)
{
    return 255 - ClampWeight(w);
}

// trunc(d / B * 255) across a band of width B (fraction first). Worked out
// for every d and chosen after, with no branch, so that loops calling it
// vectorise (written with conditional expressions, which the vectoriser
// takes where std::clamp on doubles stops it); d is held to the band and a
// band of no width (whose weights are all chosen) divides by 1, which keeps
// the quotient finite.
inline int BandRatio(double d, int band)
{
    const double top = std::max(band, 0);
    const double held = d < 0.0 ? 0.0 : d > top ? top : d;
    const int w = Trunc(held / std::max(band, 1) * 255);
    const int end = d >= band ? 255 : 0;
    return (d >= band) | (d <= 0) ? end : w;
}

// trunc(d * 255 / B) across a band of width B (integer product first).
inline int BandScaled(std::int64_t d, int band)
{
    if (d >= band) return 255;
    if (d <= 0) return 0;
    return static_cast<int>(d * 255 / band);
}

// BandScaled(d, band) looked up: the division is done once per distance
// across the band instead of once per pixel.
class BandScale {
public:
    explicit BandScale(int band) : m_band(band)
    {
        if (band > 1) {
            m_values.resize(static_cast<size_t>(band));
            for (int d = 1; d < band; ++d) m_values[d] = static_cast<std::uint8_t>(BandScaled(d, band));
        }
    }
    int operator()(std::int64_t d) const
    {
        if (d >= m_band) return 255;
        if (d <= 0) return 0;
        return m_values[static_cast<size_t>(d)];
    }

private:
    int m_band;
    std::vector<std::uint8_t> m_values;
};

// BandScaled(d, band) for a band width band >= 0 without a branch or a
// table, for loops the vectoriser takes. For 0 < d < band the quotient
// d * 255 / band lies below 255 and, unless whole, at least 1 / band below
// the next integer, far more than the rounding error of the double
// division, so its truncation is the integer division's.
inline int BandWeight(int d, int band)
{
    const int inBand = std::clamp(d, 0, band);
    const int w = static_cast<int>(static_cast<double>(inBand) * 255 / std::max(band, 1));
    return d >= band ? 255 : w;
}

// 0.4 as the single-precision constant the band widths use.
inline constexpr double kBandFactor = static_cast<double>(0.4f);

struct Call {
    const TransitionFrame& from;
    const TransitionFrame& to;
    TransitionFrame& out;
    int W;
    int H;
    int direction;
    int tiles; // as given
    int tw;    // tile size (W div n, H div n for n tiles), at least 1
    int th;
    unsigned pos;
    unsigned total;
    double p;
    double q;

    // s * pos / total: 64-bit product, real quotient.
    double Scaled(std::int64_t s) const { return static_cast<double>(s * pos) / total; }
    // trunc(pos * 255 / total), the weight of the Fade members.
    int PosWeight() const { return Trunc(Scaled(255)); }
};

// The checks of the module header; no value when the call must be refused.
std::optional<Call> MakeCall(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total);

// A pixel word at any address; the type lets the compiler keep loop bounds
// and shape values in registers across stores.
using UnalignedPixel = Pixel __attribute__((aligned(1)));

inline const UnalignedPixel* PixelRow(const TransitionFrame& frame, int y)
{
    return reinterpret_cast<const UnalignedPixel*>(TransitionFrameRow(frame, y));
}

inline UnalignedPixel* OutRow(const TransitionFrame& frame, int y)
{
    return reinterpret_cast<UnalignedPixel*>(TransitionFrameRow(frame, y));
}

// out[i] = BlendArgb(w, to[i], from[i]) for i < count; `out` may be `from`
// or `to`. BlendRow runs the AVX2 build where the processor has AVX2 and the
// baseline build elsewhere; both builds give the same pixels.
void BlendRow(int w, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out, int count);
void BlendRowBaseline(int w, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out, int count);
void BlendRowAvx2(int w, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out, int count);
using base::HasAvx2;

// A pixel choice as MixRow takes it: kShowFrom, kShowTo or a weight.
using Choice = std::int16_t;

// out[i] = Mix(choices[i], from[i], to[i]) for i < count; `out` may be `from`
// or `to`. Built like BlendRow, the same pixels on either build.
void MixRow(const Choice* choices, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out,
            int count);
void MixRowBaseline(const Choice* choices, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out,
                    int count);
void MixRowAvx2(const Choice* choices, const UnalignedPixel* to, const UnalignedPixel* from, UnalignedPixel* out,
                int count);

inline Pixel Mix(int choice, Pixel from, Pixel to)
{
    if (choice < 0) return from;
    if (choice > 255) return to;
    return BlendArgb(choice, to, from);
}

// Writes every row of `out`. rowChoice(v) gives kShowFrom or kShowTo (the row
// is copied), a weight (the row is one blend) or kPerPixel, in which case
// pixelChoice(u, v, x, y) decides each pixel, written as soon as it is
// decided (the hard-edged shapes, whose copies the compiler fuses with the
// decision; the soft-edged ones lay out their rows' choices for RenderRows).
// u and v are the tile coordinates for tiles of tw x th pixels.
template <class RowChoice, class PixelChoice>
void Render(const Call& c, int tw, int th, RowChoice rowChoice, PixelChoice pixelChoice)
{
    const TransitionFrame fromFrame = c.from;
    const TransitionFrame toFrame = c.to;
    const TransitionFrame outFrame = c.out;
    const int width = c.W;
    const int height = c.H;
    const size_t rowBytes = TransitionFrameRowBytes(outFrame);
    int v = 0;
    for (int y = 0; y < height; ++y) {
        UnalignedPixel* out = OutRow(outFrame, y);
        const UnalignedPixel* from = PixelRow(fromFrame, y);
        const UnalignedPixel* to = PixelRow(toFrame, y);
        const int row = rowChoice(v, y);
        if (row == kShowFrom) {
            std::memmove(out, from, rowBytes);
        } else if (row == kShowTo) {
            std::memmove(out, to, rowBytes);
        } else if (row == kPerPixel) {
            int u = 0;
            for (int x = 0; x < width; ++x) {
                out[x] = Mix(pixelChoice(u, v, x, y), from[x], to[x]);
                if (++u == tw) u = 0;
            }
        } else {
            BlendRow(row, to, from, out, width);
        }
        if (++v == th) v = 0;
    }
}

// Writes every row of `out` from its pixel choices: fillRow(v, y, choices)
// writes the choices of picture row y (tile row v) across the picture's
// width, which are then mixed in one vector loop.
template <class FillRow>
void RenderRows(const Call& c, int th, FillRow fillRow)
{
    const TransitionFrame fromFrame = c.from;
    const TransitionFrame toFrame = c.to;
    const TransitionFrame outFrame = c.out;
    const int width = c.W;
    std::vector<Choice> choices(static_cast<size_t>(width));
    int v = 0;
    for (int y = 0; y < c.H; ++y) {
        fillRow(v, y, choices.data());
        MixRow(choices.data(), PixelRow(toFrame, y), PixelRow(fromFrame, y), OutRow(outFrame, y), width);
        if (++v == th) v = 0;
    }
}

// Like RenderRows for shapes whose pixel choice depends on the tile
// coordinates alone: fillTileRow(v, choices) writes the choices of tile row
// v's tw columns, which are repeated across the picture's row.
template <class FillTileRow>
void RenderTileRows(const Call& c, int tw, int th, FillTileRow fillTileRow)
{
    const int width = c.W;
    RenderRows(c, th, [&](int v, int, Choice* choices) {
        fillTileRow(v, choices);
        for (int x = tw; x < width; ++x) choices[x] = choices[x - tw];
    });
}

// Lays out a tile row of tw columns across a soft-edged shape: `outside`
// beyond the shape's columns [shape.first, shape.second), `inside` on its
// core's columns (as far as they lie in the shape), and border(begin, end)
// writes the choices of the border's columns [begin, end) on either side.
template <class Border>
void LayOutSoftRow(Choice* choices, int tw, std::pair<int, int> shape, std::pair<int, int> core, int outside,
                   int inside, Border border)
{
    const auto [begin, end] = shape;
    int coreBegin = std::max(core.first, begin);
    int coreEnd = std::min(core.second, end);
    if (coreBegin >= coreEnd) coreBegin = coreEnd = end;
    std::fill(choices, choices + begin, static_cast<Choice>(outside));
    std::fill(choices + coreBegin, choices + coreEnd, static_cast<Choice>(inside));
    std::fill(choices + end, choices + tw, static_cast<Choice>(outside));
    border(begin, coreBegin);
    border(coreEnd, end);
}

// One row of a tile as runs of equal pixel choices: run i covers the tile
// columns from the end of run i - 1 (or 0) up to, not including, end.
struct TileRuns {
    struct Run {
        int end;
        int choice;
    };
    int tw;
    std::vector<Run> runs;

    void Clear() { runs.clear(); }
    // Extends the row to column `end` (held within the tile and never
    // before the previous run's end) with `choice`.
    void Add(int end, int choice)
    {
        const int from = runs.empty() ? 0 : runs.back().end;
        runs.push_back({std::clamp(end, from, tw), choice});
    }
};

// out[i] = Mix(choice, from[i], to[i]) for i < count: a copy or one blend.
inline void WriteRun(int choice, const UnalignedPixel* from, const UnalignedPixel* to, UnalignedPixel* out, int count)
{
    const size_t bytes = static_cast<size_t>(count) * sizeof(Pixel);
    if (choice < 0) {
        std::memmove(out, from, bytes);
    } else if (choice > 255) {
        std::memmove(out, to, bytes);
    } else {
        BlendRow(choice, to, from, out, count);
    }
}

// Writes the pixels x of a row from the runs of its tile row, tile after tile.
inline void WriteRuns(const TileRuns& tile, int width, const UnalignedPixel* from, const UnalignedPixel* to,
                      UnalignedPixel* out)
{
    for (int x0 = 0; x0 < width; x0 += tile.tw) {
        int x = x0;
        for (const TileRuns::Run& run : tile.runs) {
            const int end = std::min(x0 + run.end, width);
            if (end <= x) continue;
            // A local copy: stores to `out` could alias the run's fields.
            const int choice = run.choice;
            WriteRun(choice, from + x, to + x, out + x, end - x);
            x = end;
        }
    }
}

// Like Render for shapes whose pixel choice depends on the tile coordinates
// alone: tileRow(v, runs) lays out tile row v as runs covering [0, tw).
template <class TileRow>
void RenderRuns(const Call& c, int tw, int th, TileRow tileRow)
{
    const TransitionFrame fromFrame = c.from;
    const TransitionFrame toFrame = c.to;
    const TransitionFrame outFrame = c.out;
    const int width = c.W;
    TileRuns tile{tw, {}};
    int v = 0;
    for (int y = 0; y < c.H; ++y) {
        tile.Clear();
        tileRow(v, tile);
        WriteRuns(tile, width, PixelRow(fromFrame, y), PixelRow(toFrame, y), OutRow(outFrame, y));
        if (++v == th) v = 0;
    }
}

// The first u in [lo, hi) at which a monotone test turns from false to
// true (hi when it never does), where every u below lo fails the test.
template <class Int, class Test>
Int FirstTrueBetween(Int lo, Int hi, Test test)
{
    while (lo < hi) {
        const Int mid = lo + (hi - lo) / 2;
        if (test(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The first u in [0, n) at which a monotone test turns from false to true
// (n when it never does).
template <class Test>
int FirstTrue(int n, Test test)
{
    return FirstTrueBetween(0, n, test);
}

// FirstTrue searched outwards from a guess, in steps that double, until the
// turn is held, and then halved: the same answer, in a few tests when the
// guess lies near the turn (a turn that moves little from row to row).
template <class Int, class Test>
Int FirstTrueNear(Int n, Int guess, Test test)
{
    if (n <= 0) return 0;
    guess = std::clamp<Int>(guess, 0, n - 1);
    Int width = 1;
    if (test(guess)) {
        Int hi = guess;
        for (;;) {
            const Int probe = guess - width;
            if (probe < 0) return FirstTrueBetween<Int>(0, hi, test);
            if (!test(probe)) return FirstTrueBetween<Int>(probe + 1, hi, test);
            hi = probe;
            width *= 2;
        }
    }
    Int lo = guess + 1;
    for (;;) {
        const Int probe = guess + width;
        if (probe >= n) return FirstTrueBetween<Int>(lo, n, test);
        if (test(probe)) return FirstTrueBetween<Int>(lo, probe, test);
        lo = probe + 1;
        width *= 2;
    }
}

template <class PixelChoice>
void RenderPixels(const Call& c, int tw, int th, PixelChoice pixelChoice)
{
    Render(
        c, tw, th, [](int, int) { return kPerPixel; }, pixelChoice);
}

// Runs body() built for AVX2 where the processor has AVX2 and for the
// baseline x86-64 elsewhere, for loops the vectoriser takes. body is a
// lambda marked always_inline whose loops call only inline functions, so
// that it is compiled into each build; both compute the same integers and
// correctly rounded floating-point values (no fused multiply-add), so the
// machine changes the speed and never a pixel.
template <class Body>
[[gnu::target("avx2")]] void RunAvx2(const Body& body)
{
    body();
}

template <class Body>
void RunBaseline(const Body& body)
{
    body();
}

template <class Body>
void RunVectorised(const Body& body)
{
    if (HasAvx2())
        RunAvx2(body);
    else
        RunBaseline(body);
}

// A member: computes `out` for a checked call and returns 1 (or 0 for "Fade").
using Member = int (*)(const Call&);

// The TransitionFunc of a member: checks the call, then runs it.
template <Member member>
int RunMember(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    const std::optional<Call> call = MakeCall(frames, param, pos, total);
    return call ? member(*call) : 0;
}

// The members by family, in id order within each.
int Fade(const Call&);
int Down(const Call&);
int FadeDown(const Call&);
int SmoothDown(const Call&);
int In(const Call&);
int FadeIn(const Call&);
int SmoothIn(const Call&);
int Out(const Call&);
int FadeOut(const Call&);
int SmoothOut(const Call&);
int Interlace(const Call&);
int FadeInterlace(const Call&);
int SmoothInterlace(const Call&);

int RectIn(const Call&);
int FadeRectIn(const Call&);
int SmoothRectIn(const Call&);
int RectOut(const Call&);
int FadeRectOut(const Call&);
int SmoothRectOut(const Call&);
int CrossIn(const Call&);
int FadeCrossIn(const Call&);
int SmoothCrossIn(const Call&);
int CrossOut(const Call&);
int FadeCrossOut(const Call&);
int SmoothCrossOut(const Call&);

int Diagonal(const Call&);
int FadeDiagonal(const Call&);
int SmoothDiagonal(const Call&);
int DiagonalIn(const Call&);
int FadeDiagonalIn(const Call&);
int SmoothDiagonalIn(const Call&);
int DiagonalOut(const Call&);
int FadeDiagonalOut(const Call&);
int SmoothDiagonalOut(const Call&);
int DiamondIn(const Call&);
int FadeDiamondIn(const Call&);
int SmoothDiamondIn(const Call&);
int DiamondOut(const Call&);
int FadeDiamondOut(const Call&);
int SmoothDiamondOut(const Call&);

int Circle(const Call&);
int FadeCircle(const Call&);
int SmoothCircle(const Call&);
int CircleIn(const Call&);
int FadeCircleIn(const Call&);
int SmoothCircleIn(const Call&);
int CircleOut(const Call&);
int FadeCircleOut(const Call&);
int SmoothCircleOut(const Call&);
int Rotate(const Call&);
int FadeRotate(const Call&);
int SmoothRotate(const Call&);

int Stream(const Call&);
int FadeStream(const Call&);
int SmoothStream(const Call&);
int PixelBlocks(const Call&);
int FadePixel(const Call&);
int SmoothPixel(const Call&);
int PixelLine(const Call&);
int Plasma(const Call&);

} // namespace mistveil
