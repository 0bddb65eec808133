// The per-pixel arithmetic of a span: depth and texture coordinates of a run
// of pixels along one row, from the span's attributes at its first pixel and
// their changes per pixel. Built three times, for AVX-512, AVX2 and the
// baseline x86-64; all do the same double-precision operations in the same
// order, so the processor changes the speed and never a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Rasteriser.h"
#include "base/Cpu.h"

namespace d3d9 {

// The four texels around a position weighted by its fraction wx, wy (in
// 1/256), rounded to nearest. A channel's weighted sums stay below 2^24, so
// each is worked in 32 bits, the vector lanes of the kernels.
[[gnu::always_inline]] inline std::uint32_t Bilinear(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01,
                                                     std::uint32_t c11, std::uint32_t wx, std::uint32_t wy)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t top = ((c00 >> shift) & 255) * (256 - wx) + ((c10 >> shift) & 255) * wx;
        const std::uint32_t bottom = ((c01 >> shift) & 255) * (256 - wx) + ((c11 >> shift) & 255) * wx;
        result |= ((top * (256 - wy) + bottom * wy + 0x8000) >> 16) << shift;
    }
    return result;
}

// Whether an incoming depth passes a comparison given as the outcomes that
// pass it: bit 0 less, bit 1 equal, bit 2 greater. Depths are 24-bit, so
// they compare the same as signed numbers, which vector units compare and
// unsigned ones they do not; written as selects, which the vectoriser turns
// into lane masks (a comparison taken as a number it leaves scalar, and the
// whole pixel loop with it).
[[gnu::always_inline]] inline bool DepthPasses(std::uint32_t passSet, std::uint32_t incoming, std::uint32_t stored)
{
    const std::int32_t in = static_cast<std::int32_t>(incoming), held = static_cast<std::int32_t>(stored);
    const std::uint32_t outcome = in < held ? 1u : (in == held ? 2u : 4u);
    return (passSet & outcome) != 0;
}

// The pixels a kernel call handles at most; callers split longer spans.
inline constexpr int kSpanChunk = 64;

// Attributes at the span's first pixel (z, 1/w, u/w, v/w) and their slopes,
// and how texture coordinates become texel positions: u * scaleU - offset.
// Where 1/w does not change along the row (slopeQ 0: a surface facing the
// eye) every pixel divides by the same value, and the caller hands its
// reciprocal in invQ, taken once for the row or, when the whole triangle
// lies at one depth, once for the triangle.
struct SpanAttributes {
    double z, q, uq, vq;
    double slopeZ, slopeQ, slopeU, slopeV;
    double scaleU, scaleV;
    double offset; // 0.5 for bilinear filtering (texel centres), else 0
    double invQ;   // 1 / q, read only where slopeQ is 0
};

// For pixels first .. first + count - 1 of the span (count at most
// kSpanChunk; the kernel may fill entries up to the next multiple of 8 past
// them): the 24-bit depth, and the texel position in 1/256 texel
// along u and v, rounded to nearest (halves up) and kept within +-2^30.
// Sampling adds the texel under each of them.
struct SpanValues {
    std::uint32_t depth[kSpanChunk];
    std::int32_t u[kSpanChunk];
    std::int32_t v[kSpanChunk];
    std::uint32_t texel[kSpanChunk];
};

// The per-pixel steps below take one pixel's value as a double, or a
// block's side by side as one of GCC's generic vectors of doubles, which
// each build turns into its own vector registers: the same operations on
// every lane, so the same values.
template <typename Real>
inline constexpr bool kOnePixel = std::is_same_v<Real, double>;

// x in every lane.
template <typename Real>
[[gnu::always_inline]] inline Real Broadcast(double x)
{
    if constexpr (kOnePixel<Real>) {
        return x;
    } else {
        Real lanes;
        for (std::size_t i = 0; i < sizeof(Real) / sizeof(double); ++i) lanes[i] = x;
        return lanes;
    }
}

// x converted to 32-bit integers, truncated; x within their range.
template <typename Real>
[[gnu::always_inline]] inline auto Truncate(Real x)
{
    if constexpr (kOnePixel<Real>) {
        return static_cast<std::int32_t>(x);
    } else {
        typedef std::int32_t Ints __attribute__((vector_size(sizeof(Real) / 2)));
        return __builtin_convertvector(x, Ints);
    }
}

// x within low .. high, a NaN taken as low. Written as the two selects
// whose outcome on a NaN (the second operand) is that of the processor's
// minimum and maximum instructions, which then do it on vectors: one
// instruction each, where other ways of writing it cost several compares
// and blends.
template <typename Real>
[[gnu::always_inline]] inline Real ClampNaNLow(Real x, Real low, Real high)
{
    x = high < x ? high : x;
    return x > low ? x : low;
}

// The bounds of the clamps below, made once before a loop. For vectors
// they are then held in registers as far as the compiler knows: only then
// does it make the clamps' selects minimum and maximum instructions, which
// it does not with constant operands.
template <typename Real>
struct ClampBounds {
    Real positionLow = Broadcast<Real>(-1e9), positionHigh = Broadcast<Real>(1e9);
    Real depthLow = Broadcast<Real>(0.0), depthHigh = Broadcast<Real>(1.0);

    [[gnu::always_inline]] ClampBounds()
    {
        if constexpr (!kOnePixel<Real>)
            asm("" : "+v"(positionLow), "+v"(positionHigh), "+v"(depthLow), "+v"(depthHigh));
    }
};

// x rounded to nearest, halves up, for x within +-1e9: adding 2^30 makes it
// positive, where truncating is flooring, and keeps it inside 32 bits. A NaN
// is taken as the low end, so no conversion leaves the range.
template <typename Real>
[[gnu::always_inline]] inline auto RoundHalfUpClamped(Real x, const ClampBounds<Real>& bounds = {})
{
    constexpr double kOffset = 1073741824.0;
    x = ClampNaNLow(x, bounds.positionLow, bounds.positionHigh);
    return Truncate(x + 0.5 + kOffset) - static_cast<std::int32_t>(kOffset);
}

// A block's depths stay signed 32-bit lanes, holding the same bits.
template <typename Real>
[[gnu::always_inline]] inline auto ToDepth24(Real z, const ClampBounds<Real>& bounds = {})
{
    const auto depth = Truncate(ClampNaNLow(z, bounds.depthLow, bounds.depthHigh) * 16777215.0 + 0.5);
    if constexpr (kOnePixel<Real>)
        return static_cast<std::uint32_t>(depth);
    else
        return depth;
}

// The attributes of each lane at the first pixel of its row (z, q, uq, vq,
// invQ as in SpanAttributes), for rows of different starts side by side;
// SpanAttributes itself serves where every lane starts alike.
template <typename Real>
struct RowStarts {
    Real z, q, uq, vq, invQ;
};

// A start attribute in every lane: the row's own, or the same for all.
template <typename Real, typename Start>
[[gnu::always_inline]] inline Real InLanes(Start x)
{
    if constexpr (std::is_same_v<Start, double>)
        return Broadcast<Real>(x);
    else
        return x;
}

// The texel position along u and v, in 1/256 texel and before it is
// rounded, of the pixel dx pixels past its row's first, the row starting
// with `at` and stepping by the slopes of `s`.
template <bool kFlatQ, typename Real, typename Starts>
[[gnu::always_inline]] inline void SpanTexelPosition(const SpanAttributes& s, const Starts& at, Real dx, Real& u,
                                                     Real& v)
{
    Real invQ;
    if constexpr (kFlatQ)
        invQ = InLanes<Real>(at.invQ);
    else
        invQ = 1.0 / (at.q + dx * s.slopeQ);
    const Real tu = (at.uq + dx * s.slopeU) * invQ;
    const Real tv = (at.vq + dx * s.slopeV) * invQ;
    u = (tu * s.scaleU - s.offset) * 256.0;
    v = (tv * s.scaleV - s.offset) * 256.0;
}

// The values of the pixel dx pixels past its row's first: each attribute
// is its value there plus dx times the slope, never a running sum, so a
// pixel's value does not depend on where its chunk starts. The depth is left
// out (`kDepth` false) where nobody reads it: a draw without the depth test.
template <bool kFlatQ, bool kDepth = true, typename Real, typename Starts, typename Depth, typename Int>
[[gnu::always_inline]] inline void ComputeSpanPixel(const SpanAttributes& s, const Starts& at, Real dx, Depth& depth,
                                                    Int& u, Int& v, const ClampBounds<Real>& bounds = {})
{
    if constexpr (kDepth) depth = ToDepth24(at.z + dx * s.slopeZ, bounds);
    Real tu, tv;
    SpanTexelPosition<kFlatQ>(s, at, dx, tu, tv);
    u = RoundHalfUpClamped(tu, bounds);
    v = RoundHalfUpClamped(tv, bounds);
}

// The builds of the kernels are told apart by the doubles a vector
// register of theirs holds; the baseline's loops are left to the
// vectoriser.
inline constexpr int kBaselineLanes = 1, kAvx2Lanes = 4, kAvx512Lanes = 8;

// GCC's generic vectors of `kLanes` doubles and of as many 32-bit integers.
template <int kLanes>
struct Vectors {
    typedef double Doubles __attribute__((vector_size(kLanes * sizeof(double))));
    typedef std::int32_t Ints __attribute__((vector_size(kLanes * sizeof(std::int32_t))));
};

void ComputeSpan(const SpanAttributes& a, int first, int count, SpanValues& out);
void ComputeSpanBaseline(const SpanAttributes& a, int first, int count, SpanValues& out);
void ComputeSpanAvx2(const SpanAttributes& a, int first, int count, SpanValues& out);
void ComputeSpanAvx512(const SpanAttributes& a, int first, int count, SpanValues& out);

// The texel of each of the first `count` pixels (and of the positions past
// them up to the next multiple of 8, which must be set), from a texture addressed
// with clamping on both axes: bilinear, the four texels around the position
// weighted by its fraction (in 1/256, exactly, rounded to nearest), or the
// texel under it.
void SampleSpanBaseline(const TextureView& t, bool linear, int count, SpanValues& values);
void SampleSpanAvx2(const TextureView& t, bool linear, int count, SpanValues& values);
void SampleSpanAvx512(const TextureView& t, bool linear, int count, SpanValues& values);

// Where a chunk of a span is written: its first pixel's colour and depth
// (null without a depth test), the depth comparison as the outcomes that
// pass it (bit 0 less, 1 equal, 2 greater), and for blending the factors
// of the source and the destination as weight * source alpha + constant,
// which together never pass 255.
struct SpanTarget {
    std::uint32_t* colour;
    std::uint32_t* depth;
    std::uint32_t depthPassSet;
    bool writeDepth;
    bool blend;
    int srcWeight, srcConstant, destWeight, destConstant;
    int room = 0; // pixels from `colour` on to the end of its row (and of depth's)
    // Each texel is drawn as (texel & texelKeep) | texelSet: its alpha
    // replaced by a constant where the shading takes alpha from elsewhere.
    std::uint32_t texelKeep = 0xFFFFFFFFu, texelSet = 0;
};

// Writes the texels of the first `count` pixels of `values` where their
// depth passes the test, blended where blending is on, with their depths
// where the test writes them.
void WriteSpanBaseline(const SpanTarget& target, int count, const SpanValues& values);
void WriteSpanAvx2(const SpanTarget& target, int count, const SpanValues& values);
void WriteSpanAvx512(const SpanTarget& target, int count, const SpanValues& values);

// The three in one: computes, samples and writes a chunk of a span, as
// the triangle builds (TriangleKernel.h) do for each of a triangle's spans.
void DrawSpanBaseline(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
                      const SpanTarget& target, SpanValues& values);
void DrawSpanAvx2(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
                  const SpanTarget& target, SpanValues& values);
void DrawSpanAvx512(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
                    const SpanTarget& target, SpanValues& values);

using base::HasAvx2;
using base::HasAvx512;

// Of a kernel's builds, the one for this processor.
template <typename Function>
Function ForThisProcessor(Function avx512, Function avx2, Function baseline)
{
    return HasAvx512() ? avx512 : HasAvx2() ? avx2 : baseline;
}

} // namespace d3d9
