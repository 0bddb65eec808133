#include "SpanKernel.h"

namespace d3d9 {
namespace {

// x rounded to nearest, halves up, for x within +-1e9: adding 2^30 makes it
// positive, where truncating is flooring, and keeps it inside 32 bits. A NaN
// is taken as the low end, so no conversion leaves the range.
[[gnu::always_inline]] inline std::int32_t RoundHalfUp(double x)
{
    constexpr double kOffset = 1073741824.0;
    x = !(x >= -1e9) ? -1e9 : (x > 1e9 ? 1e9 : x);
    return static_cast<std::int32_t>(x + 0.5 + kOffset) - static_cast<std::int32_t>(kOffset);
}

[[gnu::always_inline]] inline std::uint32_t ToDepth24(double z)
{
    z = !(z >= 0.0) ? 0.0 : (z > 1.0 ? 1.0 : z);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(z * 16777215.0 + 0.5));
}

// Every attribute is its value at the span's first pixel plus the pixel's
// offset times the slope, never a running sum, so a pixel's value does not
// depend on where its chunk starts.
template <bool kFlatQ>
[[gnu::always_inline]] inline void ComputeSpanValues(const SpanAttributes& s, int first, int count, SpanValues& out)
{
    // Whole vectors only: the spans of small triangles are a few pixels
    // long, and a remainder loop would cost more than the pixels past the
    // span, whose values nobody reads.
    count = (count + 3) & ~3;
    for (int i = 0; i < count; ++i) {
        const double dx = static_cast<double>(first + i);
        out.depth[i] = ToDepth24(s.z + dx * s.slopeZ);
        const double invQ = kFlatQ ? s.invQ : 1.0 / (s.q + dx * s.slopeQ);
        const double u = (s.uq + dx * s.slopeU) * invQ;
        const double v = (s.vq + dx * s.slopeV) * invQ;
        out.u[i] = RoundHalfUp((u * s.scaleU - s.offset) * 256.0);
        out.v[i] = RoundHalfUp((v * s.scaleV - s.offset) * 256.0);
    }
}

[[gnu::always_inline]] inline void ComputeSpanBody(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    const SpanAttributes s = a;
    if (s.slopeQ == 0)
        ComputeSpanValues<true>(s, first, count, out);
    else
        ComputeSpanValues<false>(s, first, count, out);
}

using SpanFunction = void (*)(const SpanAttributes&, int, int, SpanValues&);

SpanFunction ChooseSpan()
{
    return HasAvx2() ? ComputeSpanAvx2 : ComputeSpanBaseline;
}

} // namespace

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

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

} // namespace d3d9
