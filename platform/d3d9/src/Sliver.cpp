#include "Sliver.h"

#include <cstring>

namespace d3d9 {
namespace {

// The queued pixels' attributes: each row's at its first pixel, and each
// pixel's distance from that pixel; room for a block of the span kernels
// past the last.
struct PixelAttributes {
    static constexpr int kSize = kSliverBatch + kSliverRow;
    double z[kSize], q[kSize], uq[kSize], vq[kSize], invQ[kSize];
    double dx[kSize];
    std::int32_t index[kSize];
};

// One row's attributes handed to `n` entries from `at` on.
template <bool kFlatQ, int n>
[[gnu::always_inline]] inline void HandOut(const SliverRow& row, int at, PixelAttributes& p)
{
    for (int i = 0; i < n; ++i) {
        p.z[at + i] = row.z;
        p.uq[at + i] = row.uq;
        p.vq[at + i] = row.vq;
        if constexpr (kFlatQ)
            p.invQ[at + i] = row.invQ;
        else
            p.q[at + i] = row.q;
        p.dx[at + i] = static_cast<double>(i);
        p.index[at + i] = row.index + i;
    }
}

// Hands each row's attributes to its pixels, kSliverRow entries for every
// row whatever its length, so that the loop has no end to test and a few
// vector stores do it; the next row starts where the row's own pixels end.
// Then the values of the pixels, computed as the span kernels compute them,
// in whole vectors: the entries past the last pixel repeat the last row's
// first, and nobody reads their values. kLanes > 1: a register of
// `kLanes` pixels at a time in generic vectors, as the span kernels'
// vector builds compute them. Returns the number of pixels.
template <bool kFlatQ, int kLanes>
[[gnu::always_inline]] inline int ExpandRows(const SpanAttributes& slopes, const SliverRow* rows, int count,
                                             PixelAttributes& p, SpanValues& values)
{
    int at = 0;
    for (int r = 0; r < count; ++r) {
        HandOut<kFlatQ, kSliverRow>(rows[r], at, p);
        at += rows[r].count;
    }
    // The span kernels' sampler and writer read the values of whole blocks
    // of eight pixels.
    static_assert(kSliverRow == 8 && kSliverBatch % kSliverRow == 0);
    HandOut<kFlatQ, kSliverRow>(rows[count - 1], at, p);
    SpanAttributes s = slopes;
    const int whole = (at + kSliverRow - 1) & ~(kSliverRow - 1);
    if constexpr (kLanes > 1) {
        using Doubles = typename Vectors<kLanes>::Doubles;
        using Ints = typename Vectors<kLanes>::Ints;
        const auto lanes = [](const double* from) {
            Doubles x;
            std::memcpy(&x, from, sizeof x);
            return x;
        };
        const ClampBounds<Doubles> bounds;
        for (int i = 0; i < whole; i += kLanes) {
            RowStarts<Doubles> starts{};
            starts.z = lanes(p.z + i), starts.uq = lanes(p.uq + i), starts.vq = lanes(p.vq + i);
            if constexpr (kFlatQ)
                starts.invQ = lanes(p.invQ + i);
            else
                starts.q = lanes(p.q + i);
            Ints depth, u, v;
            ComputeSpanPixel<kFlatQ>(s, starts, lanes(p.dx + i), depth, u, v, bounds);
            std::memcpy(values.depth + i, &depth, sizeof depth);
            std::memcpy(values.u + i, &u, sizeof u);
            std::memcpy(values.v + i, &v, sizeof v);
        }
        return at;
    }
    for (int i = 0; i < whole; ++i) {
        s.z = p.z[i], s.uq = p.uq[i], s.vq = p.vq[i];
        if constexpr (kFlatQ)
            s.invQ = p.invQ[i];
        else
            s.q = p.q[i];
        ComputeSpanPixel<kFlatQ>(s, s, p.dx[i], values.depth[i], values.u[i], values.v[i]);
    }
    return at;
}

// The destinations' colours and depths side by side, so that the span
// writer can work them out in place, and put back where they came from.
struct Destinations {
    std::uint32_t colour[kSliverBatch], depth[kSliverBatch];
};

void Gather(const SpanTarget& t, int count, const std::int32_t* index, Destinations& d)
{
    for (int i = 0; i < count; ++i) d.colour[i] = t.colour[index[i]];
    if (t.depth)
        for (int i = 0; i < count; ++i) d.depth[i] = t.depth[index[i]];
}

void Scatter(const SpanTarget& t, int count, const std::int32_t* index, const Destinations& d)
{
    for (int i = 0; i < count; ++i) t.colour[index[i]] = d.colour[i];
    if (t.depth && t.writeDepth)
        for (int i = 0; i < count; ++i) t.depth[index[i]] = d.depth[i];
}

// The sampler and writer are the span kernels' own, built for the same
// processor, whose vector registers hold kLanes doubles.
template <int kLanes, void (*kSample)(const TextureView&, bool, int, SpanValues&),
          void (*kWrite)(const SpanTarget&, int, const SpanValues&)>
[[gnu::always_inline]] inline void DrawRowsBody(const SliverTriangle& t, const SliverRow* rows, int count,
                                                SpanValues& values)
{
    PixelAttributes pixelAttributes;
    const int pixels = t.slopes.slopeQ == 0 ? ExpandRows<true, kLanes>(t.slopes, rows, count, pixelAttributes, values)
                                            : ExpandRows<false, kLanes>(t.slopes, rows, count, pixelAttributes, values);
    kSample(t.texture, t.linear, pixels, values);
    Destinations destinations;
    Gather(t.target, pixels, pixelAttributes.index, destinations);
    SpanTarget inPlace = t.target;
    inPlace.colour = destinations.colour;
    inPlace.depth = t.target.depth ? destinations.depth : nullptr;
    kWrite(inPlace, pixels, values);
    Scatter(t.target, pixels, pixelAttributes.index, destinations);
}

using DrawFunction = void (*)(const SliverTriangle&, const SliverRow*, int, SpanValues&);

DrawFunction ChooseDraw()
{
    return HasAvx2() ? DrawSliverRowsAvx2 : DrawSliverRowsBaseline;
}

} // namespace

void DrawSliverRowsBaseline(const SliverTriangle& t, const SliverRow* rows, int count, SpanValues& values)
{
    DrawRowsBody<kBaselineLanes, SampleSpanBaseline, WriteSpanBaseline>(t, rows, count, values);
}

[[gnu::target("avx2")]] void DrawSliverRowsAvx2(const SliverTriangle& t, const SliverRow* rows, int count,
                                                SpanValues& values)
{
    DrawRowsBody<kAvx2Lanes, SampleSpanAvx2, WriteSpanAvx2>(t, rows, count, values);
}

void DrawSliverRows(const SliverTriangle& t, const SliverRow* rows, int count, SpanValues& values)
{
    static const DrawFunction chosen = ChooseDraw();
    chosen(t, rows, count, values);
}

} // namespace d3d9
