#include "SpanKernel.h"

namespace d3d9 {
namespace {

template <bool kFlatQ>
[[gnu::always_inline]] inline void ComputeSpanValues(const SpanAttributes& s, int first, int count, SpanValues& out)
{
    // Whole vectors only: the spans of small triangles are a few pixels
    // long, and a remainder loop would cost more than the pixels past the
    // span, whose values nobody reads.
    count = (count + 3) & ~3;
    for (int i = 0; i < count; ++i)
        ComputeSpanPixel<kFlatQ>(s, static_cast<double>(first + i), out.depth[i], out.u[i], out.v[i]);
}

[[gnu::always_inline]] inline void ComputeSpanBody(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    const SpanAttributes s = a;
    if (s.slopeQ == 0)
        ComputeSpanValues<true>(s, first, count, out);
    else
        ComputeSpanValues<false>(s, first, count, out);
}

std::int32_t Clamp(std::int32_t i, std::int32_t last)
{
    return i < 0 ? 0 : (i > last ? last : i);
}

std::uint32_t Texel(const std::uint32_t* texels, std::int32_t pitch, std::int32_t x, std::int32_t y)
{
    return texels[y * pitch + x];
}

[[gnu::always_inline]] inline void SampleSpanBody(const TextureView& t, bool linear, int count, SpanValues& values)
{
    const std::uint32_t* texels = t.texels;
    const std::int32_t* us = values.u;
    const std::int32_t* vs = values.v;
    std::uint32_t* out = values.texel;
    const std::int32_t pitch = t.pitch, lastX = t.width - 1, lastY = t.height - 1;
    // The texture is never the span's own storage; saying so (ivdep) lets
    // the texel loads be gathered.
    if (!linear) {
#pragma GCC ivdep
        for (int i = 0; i < count; ++i)
            out[i] = Texel(texels, pitch, Clamp(us[i] >> 8, lastX), Clamp(vs[i] >> 8, lastY));
        return;
    }
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::int32_t x = us[i] >> 8, y = vs[i] >> 8;
        const std::int32_t x0 = Clamp(x, lastX), x1 = Clamp(x + 1, lastX);
        const std::int32_t y0 = Clamp(y, lastY), y1 = Clamp(y + 1, lastY);
        out[i] = Bilinear(Texel(texels, pitch, x0, y0), Texel(texels, pitch, x1, y0), Texel(texels, pitch, x0, y1),
                          Texel(texels, pitch, x1, y1), static_cast<std::uint32_t>(us[i] & 255),
                          static_cast<std::uint32_t>(vs[i] & 255));
    }
}

// x / 255 for x up to 65279 (exact for every such x), which a blend whose
// factors sum to 255 at most never passes.
[[gnu::always_inline]] inline std::uint32_t DivideBy255(std::uint32_t x)
{
    return (x * 32897u) >> 23;
}

template <bool kDepthTest, bool kWriteDepth, bool kBlend>
[[gnu::always_inline]] inline void WriteSpanValues(const SpanTarget& t, int count, const SpanValues& values)
{
    std::uint32_t* colour = t.colour;
    std::uint32_t* depth = t.depth;
    const std::uint32_t passSet = t.depthPassSet;
    const int srcWeight = t.srcWeight, srcConstant = t.srcConstant;
    const int destWeight = t.destWeight, destConstant = t.destConstant;
    // Every pixel is stored, failing ones with what they held: a store
    // under a condition would stop the loop being vectorised.
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint32_t texel = values.texel[i], dst = colour[i];
        std::uint32_t result = texel;
        if constexpr (kBlend) {
            const int alpha = static_cast<int>(texel >> 24);
            const std::uint32_t fs = static_cast<std::uint32_t>(srcWeight * alpha + srcConstant);
            const std::uint32_t fd = static_cast<std::uint32_t>(destWeight * alpha + destConstant);
            result = 0;
            for (int shift = 0; shift < 32; shift += 8)
                result |= DivideBy255(((texel >> shift) & 255) * fs + ((dst >> shift) & 255) * fd + 127) << shift;
        }
        bool pass = true;
        if constexpr (kDepthTest) {
            const std::uint32_t z = values.depth[i], stored = depth[i];
            pass = DepthPasses(passSet, z, stored);
            if constexpr (kWriteDepth) depth[i] = pass ? z : stored;
        }
        colour[i] = pass ? result : dst;
    }
}

[[gnu::always_inline]] inline void WriteSpanBody(const SpanTarget& t, int count, const SpanValues& values)
{
    if (!t.depth)
        t.blend ? WriteSpanValues<false, false, true>(t, count, values)
                : WriteSpanValues<false, false, false>(t, count, values);
    else if (t.writeDepth)
        t.blend ? WriteSpanValues<true, true, true>(t, count, values)
                : WriteSpanValues<true, true, false>(t, count, values);
    else
        t.blend ? WriteSpanValues<true, false, true>(t, count, values)
                : WriteSpanValues<true, false, false>(t, count, values);
}

using SpanFunction = void (*)(const SpanAttributes&, int, int, SpanValues&);
using DrawFunction = void (*)(const SpanAttributes&, int, int, const TextureView&, bool, const SpanTarget&,
                              SpanValues&);

// One call for a chunk's three steps: the spans of small triangles are a
// few pixels long, and a call costs as much as a pixel.
[[gnu::always_inline]] inline void DrawSpanBody(const SpanAttributes& a, int first, int count, const TextureView& t,
                                                bool linear, const SpanTarget& target, SpanValues& values)
{
    ComputeSpanBody(a, first, count, values);
    SampleSpanBody(t, linear, count, values);
    WriteSpanBody(target, count, values);
}

SpanFunction ChooseSpan()
{
    return HasAvx2() ? ComputeSpanAvx2 : ComputeSpanBaseline;
}

DrawFunction ChooseDraw()
{
    return HasAvx2() ? DrawSpanAvx2 : DrawSpanBaseline;
}

} // namespace

void ComputeSpanBaseline(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    ComputeSpanBody(a, first, count, out);
}

[[gnu::target("avx2")]] void ComputeSpanAvx2(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    ComputeSpanBody(a, first, count, out);
}

void ComputeSpan(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    static const SpanFunction chosen = ChooseSpan();
    chosen(a, first, count, out);
}

void SampleSpanBaseline(const TextureView& t, bool linear, int count, SpanValues& values)
{
    SampleSpanBody(t, linear, count, values);
}

[[gnu::target("avx2")]] void SampleSpanAvx2(const TextureView& t, bool linear, int count, SpanValues& values)
{
    SampleSpanBody(t, linear, count, values);
}

void WriteSpanBaseline(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody(target, count, values);
}

[[gnu::target("avx2")]] void WriteSpanAvx2(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody(target, count, values);
}

void DrawSpanBaseline(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
                      const SpanTarget& target, SpanValues& values)
{
    DrawSpanBody(a, first, count, t, linear, target, values);
}

[[gnu::target("avx2")]] void DrawSpanAvx2(const SpanAttributes& a, int first, int count, const TextureView& t,
                                          bool linear, const SpanTarget& target, SpanValues& values)
{
    DrawSpanBody(a, first, count, t, linear, target, values);
}

void DrawSpan(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
              const SpanTarget& target, SpanValues& values)
{
    static const DrawFunction chosen = ChooseDraw();
    chosen(a, first, count, t, linear, target, values);
}

} // namespace d3d9
