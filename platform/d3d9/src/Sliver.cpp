#include "Sliver.h"

namespace d3d9 {
namespace {

// The queued pixels' attributes: each row's at its first pixel, and each
// pixel's distance from that pixel.
// (with room for a vector's worth past the last pixel).
struct PixelAttributes {
    static constexpr int kSize = kSliverBatch + 4;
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
// first, and nobody reads their values. Returns the number of pixels.
template <bool kFlatQ>
[[gnu::always_inline]] inline int ExpandRows(const SpanAttributes& slopes, const SliverRow* rows, int count,
                                             PixelAttributes& p, SpanValues& values)
{
    int at = 0;
    for (int r = 0; r < count; ++r) {
        HandOut<kFlatQ, kSliverRow>(rows[r], at, p);
        at += rows[r].count;
    }
    HandOut<kFlatQ, 4>(rows[count - 1], at, p);
    SpanAttributes s = slopes;
    const int whole = (at + 3) & ~3;
    for (int i = 0; i < whole; ++i) {
        s.z = p.z[i], s.uq = p.uq[i], s.vq = p.vq[i];
        if constexpr (kFlatQ)
            s.invQ = p.invQ[i];
        else
            s.q = p.q[i];
        ComputeSpanPixel<kFlatQ>(s, p.dx[i], values.depth[i], values.u[i], values.v[i]);
    }
    return at;
}

// As the span writer, with each pixel where `index` puts it. The results
// are worked out for every pixel first, so that reading the destinations
// does not wait on the stores.
template <bool kDepthTest, bool kWriteDepth, bool kBlend>
[[gnu::always_inline]] inline void WriteRows(const SpanTarget& t, int count, const SpanValues& values,
                                             const std::int32_t* index)
{
    std::uint32_t* colour = t.colour;
    std::uint32_t* depth = t.depth;
    const std::uint32_t passSet = t.depthPassSet;
    const int srcWeight = t.srcWeight, srcConstant = t.srcConstant;
    const int destWeight = t.destWeight, destConstant = t.destConstant;
    std::uint32_t colours[kSliverBatch], depths[kSliverBatch];
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint32_t texel = values.texel[i];
        std::uint32_t result = texel;
        if constexpr (kBlend || kDepthTest) {
            const std::uint32_t dst = colour[index[i]];
            if constexpr (kBlend) result = BlendTexel(texel, dst, srcWeight, srcConstant, destWeight, destConstant);
            if constexpr (kDepthTest) {
                const std::uint32_t z = values.depth[i], stored = depth[index[i]];
                const bool pass = DepthPasses(passSet, z, stored);
                depths[i] = pass ? z : stored;
                result = pass ? result : dst;
            }
        }
        colours[i] = result;
    }
    for (int i = 0; i < count; ++i) {
        colour[index[i]] = colours[i];
        if constexpr (kWriteDepth) depth[index[i]] = depths[i];
    }
}

[[gnu::always_inline]] inline void WriteRowsBody(const SpanTarget& t, int count, const SpanValues& values,
                                                 const std::int32_t* index)
{
    if (!t.depth)
        t.blend ? WriteRows<false, false, true>(t, count, values, index)
                : WriteRows<false, false, false>(t, count, values, index);
    else if (t.writeDepth)
        t.blend ? WriteRows<true, true, true>(t, count, values, index)
                : WriteRows<true, true, false>(t, count, values, index);
    else
        t.blend ? WriteRows<true, false, true>(t, count, values, index)
                : WriteRows<true, false, false>(t, count, values, index);
}

// The sampler is the span kernels' own, built for the same processor.
template <void (*kSample)(const TextureView&, bool, int, SpanValues&)>
[[gnu::always_inline]] inline void DrawRowsBody(const SliverTriangle& t, const SliverRow* rows, int count,
                                                SpanValues& values)
{
    PixelAttributes pixelAttributes;
    const int pixels = t.slopes.slopeQ == 0 ? ExpandRows<true>(t.slopes, rows, count, pixelAttributes, values)
                                            : ExpandRows<false>(t.slopes, rows, count, pixelAttributes, values);
    kSample(t.texture, t.linear, pixels, values);
    WriteRowsBody(t.target, pixels, values, pixelAttributes.index);
}

using DrawFunction = void (*)(const SliverTriangle&, const SliverRow*, int, SpanValues&);

DrawFunction ChooseDraw()
{
    return HasAvx2() ? DrawSliverRowsAvx2 : DrawSliverRowsBaseline;
}

} // namespace

void DrawSliverRowsBaseline(const SliverTriangle& t, const SliverRow* rows, int count, SpanValues& values)
{
    DrawRowsBody<SampleSpanBaseline>(t, rows, count, values);
}

[[gnu::target("avx2")]] void DrawSliverRowsAvx2(const SliverTriangle& t, const SliverRow* rows, int count,
                                                SpanValues& values)
{
    DrawRowsBody<SampleSpanAvx2>(t, rows, count, values);
}

void DrawSliverRows(const SliverTriangle& t, const SliverRow* rows, int count, SpanValues& values)
{
    static const DrawFunction chosen = ChooseDraw();
    chosen(t, rows, count, values);
}

} // namespace d3d9
