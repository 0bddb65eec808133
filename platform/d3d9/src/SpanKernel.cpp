#include "SpanKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace d3d9 {
namespace {

// The target of the third build: AVX-512 (F, BW, CD, DQ, VL), whose 32
// registers hold a chunk's positions without spilling them and whose
// conversions give eight 32-bit lanes from eight doubles at once.
#define D3D9_AVX512 gnu::target("arch=x86-64-v4")

// The kernels' loops run over whole blocks of pixels, as many as the
// widest vectors of 32-bit lanes the builds use hold, so that no loop needs
// a remainder done a pixel at a time: the spans of small triangles are a
// few pixels long, and such remainders cost more than the pixels.
constexpr int kBlock = 8;
static_assert(kSpanChunk % kBlock == 0);

[[gnu::always_inline]] inline int PadToBlock(int count)
{
    return (count + kBlock - 1) & ~(kBlock - 1);
}

template <bool kFlatQ, bool kDepth>
[[gnu::always_inline]] inline void ComputeSpanValues(const SpanAttributes& s, int first, int count, SpanValues& out)
{
    // Whole vectors only: the spans of small triangles are a few pixels
    // long, and a remainder loop would cost more than the pixels past the
    // span, whose values nobody reads.
    count = PadToBlock(count);
    for (int i = 0; i < count; ++i)
        ComputeSpanPixel<kFlatQ, kDepth>(s, static_cast<double>(first + i), out.depth[i], out.u[i], out.v[i]);
}

// Depths are left out where nobody reads them (`depth` false): a draw
// without the depth test.
[[gnu::always_inline]] inline void ComputeSpanBody(const SpanAttributes& a, int first, int count, SpanValues& out,
                                                   bool depth = true)
{
    const SpanAttributes s = a;
    if (s.slopeQ == 0)
        depth ? ComputeSpanValues<true, true>(s, first, count, out)
              : ComputeSpanValues<true, false>(s, first, count, out);
    else
        depth ? ComputeSpanValues<false, true>(s, first, count, out)
              : ComputeSpanValues<false, false>(s, first, count, out);
}

std::int32_t Clamp(std::int32_t i, std::int32_t last)
{
    return i < 0 ? 0 : (i > last ? last : i);
}

std::uint32_t Texel(const std::uint32_t* texels, std::int32_t pitch, std::int32_t x, std::int32_t y)
{
    return texels[y * pitch + x];
}

// The texels of pixels first .. last - 1, each gathered on its own.
[[gnu::always_inline]] inline void GatherTexels(const TextureView& t, bool linear, int first, int last,
                                                SpanValues& values)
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
        for (int i = first; i < last; ++i)
            out[i] = Texel(texels, pitch, Clamp(us[i] >> 8, lastX), Clamp(vs[i] >> 8, lastY));
        return;
    }
#pragma GCC ivdep
    for (int i = first; i < last; ++i) {
        const std::int32_t x = us[i] >> 8, y = vs[i] >> 8;
        const std::int32_t x0 = Clamp(x, lastX), x1 = Clamp(x + 1, lastX);
        const std::int32_t y0 = Clamp(y, lastY), y1 = Clamp(y + 1, lastY);
        out[i] = Bilinear(Texel(texels, pitch, x0, y0), Texel(texels, pitch, x1, y0), Texel(texels, pitch, x0, y1),
                          Texel(texels, pitch, x1, y1), static_cast<std::uint32_t>(us[i] & 255),
                          static_cast<std::uint32_t>(vs[i] & 255));
    }
}

[[gnu::always_inline]] inline void SampleSpanBody(const TextureView& t, bool linear, int count, SpanValues& values)
{
    // The positions past the span are computed too (whole blocks), and
    // clamped like the others they read inside the texture.
    GatherTexels(t, linear, 0, PadToBlock(count), values);
}

// Helpers of the AVX-512 sampler below (lambdas would not take its target).
#define D3D9_AVX512_INLINE D3D9_AVX512, gnu::always_inline

[[D3D9_AVX512_INLINE]] inline __m256i ClampLanes(__m256i a, __m256i last)
{
    return _mm256_min_epi32(_mm256_max_epi32(a, _mm256_setzero_si256()), last);
}

// The smaller of a block's first and last lane.
[[D3D9_AVX512_INLINE]] inline std::int32_t EndsLow(__m256i a)
{
    return std::min(_mm256_extract_epi32(a, 0), _mm256_extract_epi32(a, 7));
}

// The lower half of a vector, said as a shuffle: the header's cast trips
// the compiler's warning about an unset value.
[[D3D9_AVX512_INLINE]] inline __m256i LowerHalf(__m512i a)
{
    return __builtin_shufflevector(a, a, 0, 1, 2, 3);
}

// The texels of a block picked from a pair of windows (an upper row's and
// the one below it) by column and row within them. The index's upper half
// is left undefined: its lanes' picks are not kept.
[[D3D9_AVX512_INLINE]] inline __m256i PickTexels(__m256i dx, __m256i dy, __m512i upper, __m512i lower)
{
    const __m256i index = _mm256_add_epi32(dx, _mm256_slli_epi32(dy, 4));
    return LowerHalf(_mm512_permutex2var_epi32(upper, _mm512_castsi256_si512(index), lower));
}

// A texel's four channels as 16-bit lanes.
[[D3D9_AVX512_INLINE]] inline __m512i ChannelLanes(__m256i texels)
{
    return _mm512_cvtepu8_epi16(texels);
}

// A position's fraction, repeated in its pixel's four channel lanes.
[[D3D9_AVX512_INLINE]] inline __m512i FractionLanes(__m256i position)
{
    const __m512i repeat = _mm512_set_epi16(14, 14, 14, 14, 12, 12, 12, 12, 10, 10, 10, 10, 8, 8, 8, 8, 6, 6, 6, 6, 4,
                                            4, 4, 4, 2, 2, 2, 2, 0, 0, 0, 0);
    const __m256i fraction = _mm256_and_si256(position, _mm256_set1_epi32(255));
    return _mm512_permutexvar_epi16(repeat, _mm512_castsi256_si512(fraction)); // picks the lower half only
}

// Bilinear() for a block, its channels in 16-bit lanes. A channel's sum
// across (weights summing to 256) stays within 16 bits; the sum down is
// taken as 32-bit products split into high and low words, with the low
// words' carries counted, so every result is the exact rounded one.
[[D3D9_AVX512_INLINE]] inline __m256i WeighLanes(__m512i c00, __m512i c10, __m512i c01, __m512i c11, __m512i wx,
                                                 __m512i wy)
{
    const __m512i all = _mm512_set1_epi16(256), ones = _mm512_set1_epi16(1);
    const __m512i restX = _mm512_sub_epi16(all, wx), restY = _mm512_sub_epi16(all, wy);
    const __m512i upper = _mm512_add_epi16(_mm512_mullo_epi16(c00, restX), _mm512_mullo_epi16(c10, wx));
    const __m512i lower = _mm512_add_epi16(_mm512_mullo_epi16(c01, restX), _mm512_mullo_epi16(c11, wx));
    const __m512i upperLow = _mm512_mullo_epi16(upper, restY), lowerLow = _mm512_mullo_epi16(lower, wy);
    const __m512i sum = _mm512_add_epi16(upperLow, lowerLow);
    const __m512i rounded = _mm512_add_epi16(sum, _mm512_set1_epi16(-0x8000));
    const __mmask32 carry = _mm512_cmplt_epu16_mask(sum, upperLow);
    const __mmask32 roundingCarry = _mm512_cmplt_epu16_mask(rounded, sum);
    __m512i result = _mm512_add_epi16(_mm512_mulhi_epu16(upper, restY), _mm512_mulhi_epu16(lower, wy));
    result = _mm512_mask_add_epi16(result, carry, result, ones);
    result = _mm512_mask_add_epi16(result, roundingCarry, result, ones);
    // Narrowed under a full mask: the plain form trips the compiler's
    // warning about an unset value.
    return _mm512_maskz_cvtepi16_epi8(~__mmask32(0), result);
}

// A block's bilinear texels from windows of texture rows. Where the eight
// pixels of a block lie within 16 texels across and two rows (per row of
// the bilinear pair), as the pixels of a picture turned a little do, each
// row's window is loaded whole and the texels picked from the windows by
// lane index: four loads and four permutes a block instead of 32 loads. False,
// touching nothing, for a block the windows do not hold.
[[D3D9_AVX512_INLINE]] inline bool SampleBlockFromWindows(const TextureView& t, int first, SpanValues& values)
{
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.u + first));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.v + first));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i lastX = _mm256_set1_epi32(t.width - 1), lastY = _mm256_set1_epi32(t.height - 1);
    const __m256i x = _mm256_srai_epi32(u, 8), y = _mm256_srai_epi32(v, 8);
    const __m256i x0 = ClampLanes(x, lastX), y0 = ClampLanes(y, lastY);
    const __m256i x1 = ClampLanes(_mm256_add_epi32(x, one), lastX), y1 = ClampLanes(_mm256_add_epi32(y, one), lastY);
    // The block's ends bound it where its positions run one way; the check
    // below catches any that do not.
    const std::int32_t left = EndsLow(x0), top = EndsLow(y0), bottom = EndsLow(y1);
    const __m256i dx0 = _mm256_sub_epi32(x0, _mm256_set1_epi32(left));
    const __m256i dx1 = _mm256_sub_epi32(x1, _mm256_set1_epi32(left));
    const __m256i dy0 = _mm256_sub_epi32(y0, _mm256_set1_epi32(top));
    const __m256i dy1 = _mm256_sub_epi32(y1, _mm256_set1_epi32(bottom));
    // Compared unsigned, so a position before the block's start is out too.
    if (_mm256_cmpgt_epu32_mask(_mm256_max_epu32(dx0, dx1), _mm256_set1_epi32(15)) |
        _mm256_cmpgt_epu32_mask(_mm256_max_epu32(dy0, dy1), one))
        return false;
    // Window lanes past the texture's last column are not loaded (and so
    // never read past its storage); no pixel picks them.
    const int inside = t.width - left;
    const __mmask16 lanes = inside >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << inside) - 1);
    const std::uint32_t* column = t.texels + left;
    const std::int32_t lastRow = t.height - 1;
    const __m512i row0 = _mm512_maskz_loadu_epi32(lanes, column + static_cast<size_t>(top) * t.pitch);
    const __m512i row0Next = _mm512_maskz_loadu_epi32(lanes, column + static_cast<size_t>(std::min(top + 1, lastRow)) *
                                                                          t.pitch);
    const __m512i row1 = _mm512_maskz_loadu_epi32(lanes, column + static_cast<size_t>(bottom) * t.pitch);
    const __m512i row1Next = _mm512_maskz_loadu_epi32(
        lanes, column + static_cast<size_t>(std::min(bottom + 1, lastRow)) * t.pitch);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values.texel + first),
                        WeighLanes(ChannelLanes(PickTexels(dx0, dy0, row0, row0Next)),
                                   ChannelLanes(PickTexels(dx1, dy0, row0, row0Next)),
                                   ChannelLanes(PickTexels(dx0, dy1, row1, row1Next)),
                                   ChannelLanes(PickTexels(dx1, dy1, row1, row1Next)), FractionLanes(u),
                                   FractionLanes(v)));
    return true;
}

// A texel pair's two halves (the texel and its right neighbour) as lanes.
[[D3D9_AVX512_INLINE]] inline __m256i LeftOfPairs(__m512i pairs)
{
    return _mm512_maskz_cvtepi64_epi32(~__mmask8(0), pairs);
}

[[D3D9_AVX512_INLINE]] inline __m256i RightOfPairs(__m512i pairs)
{
    return _mm512_maskz_cvtepi64_epi32(~__mmask8(0), _mm512_maskz_srli_epi64(~__mmask8(0), pairs, 32));
}

// The texel pairs at eight texel indices, loaded one at a time: on the
// AMD processors measured the gather instruction is slower than the loads
// it stands for.
[[D3D9_AVX512_INLINE]] inline __m512i GatherPairs(const std::uint32_t* texels, __m256i at)
{
    alignas(32) std::int32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), at);
    std::int64_t pair[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&pair[i], texels + index[i], sizeof pair[i]);
    return _mm512_loadu_si512(pair);
}

// A block's bilinear texels from pairs: the left texel of each row's two
// fetched with its right neighbour in one 64-bit load, both inside the row
// (the texture at least two texels wide). Past an edge, where both are the
// edge texel, that one is taken twice.
[[D3D9_AVX512_INLINE]] inline void SampleBlockByPairs(const TextureView& t, int first, SpanValues& values)
{
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.u + first));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.v + first));
    const __m256i one = _mm256_set1_epi32(1), lastY = _mm256_set1_epi32(t.height - 1);
    const __m256i x = _mm256_srai_epi32(u, 8), y = _mm256_srai_epi32(v, 8);
    const __m256i pitch = _mm256_set1_epi32(t.pitch);
    const __m256i pair = ClampLanes(x, _mm256_set1_epi32(t.width - 2));
    const __m256i upperAt = _mm256_add_epi32(_mm256_mullo_epi32(ClampLanes(y, lastY), pitch), pair);
    const __m256i lowerAt = _mm256_add_epi32(_mm256_mullo_epi32(ClampLanes(_mm256_add_epi32(y, one), lastY), pitch),
                                             pair);
    const __m512i upper = GatherPairs(t.texels, upperAt), lower = GatherPairs(t.texels, lowerAt);
    const __mmask8 pastRight = _mm256_cmpgt_epi32_mask(x, _mm256_set1_epi32(t.width - 2));
    const __mmask8 pastLeft = _mm256_cmpgt_epi32_mask(_mm256_setzero_si256(), x);
    const __m256i upperLeft = LeftOfPairs(upper), upperRight = RightOfPairs(upper);
    const __m256i lowerLeft = LeftOfPairs(lower), lowerRight = RightOfPairs(lower);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values.texel + first),
                        WeighLanes(ChannelLanes(_mm256_mask_blend_epi32(pastRight, upperLeft, upperRight)),
                                   ChannelLanes(_mm256_mask_blend_epi32(~pastLeft, upperLeft, upperRight)),
                                   ChannelLanes(_mm256_mask_blend_epi32(pastRight, lowerLeft, lowerRight)),
                                   ChannelLanes(_mm256_mask_blend_epi32(~pastLeft, lowerLeft, lowerRight)),
                                   FractionLanes(u), FractionLanes(v)));
}

// The sampler of the AVX-512 build. Bilinear filtering by windows where a
// block allows it, else by pairs; point sampling gathered, which here is
// faster than windows even where they hold a block. Called, not inlined:
// the bodies it is handed to are built for every target.
[[D3D9_AVX512]] void SampleSpanByWindows(const TextureView& t, bool linear, int count, SpanValues& values)
{
    if (!linear || t.width < 2) {
        SampleSpanBody(t, linear, count, values);
        return;
    }
    count = PadToBlock(count);
    for (int first = 0; first < count; first += kBlock)
        if (!SampleBlockFromWindows(t, first, values)) SampleBlockByPairs(t, first, values);
}

// x / 255 for x up to 65279 (exact for every such x), which a blend whose
// factors sum to 255 at most never passes.
[[gnu::always_inline]] inline std::uint32_t DivideBy255(std::uint32_t x)
{
    return (x * 32897u) >> 23;
}

// Pixels i < count of a run, of which those from `drawn` on are left as
// they are.
template <bool kDepthTest, bool kWriteDepth, bool kBlend>
[[gnu::always_inline]] inline void WritePixels(const SpanTarget& t, int count, const std::uint32_t* texels,
                                               const std::uint32_t* depths, std::uint32_t* colour, std::uint32_t* depth,
                                               int drawn)
{
    const std::uint32_t passSet = t.depthPassSet;
    const int srcWeight = t.srcWeight, srcConstant = t.srcConstant;
    const int destWeight = t.destWeight, destConstant = t.destConstant;
    // Every pixel is stored, failing ones with what they held: a store
    // under a condition would stop the loop being vectorised.
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint32_t texel = texels[i], dst = colour[i];
        std::uint32_t result = texel;
        if constexpr (kBlend) {
            const int alpha = static_cast<int>(texel >> 24);
            const std::uint32_t fs = static_cast<std::uint32_t>(srcWeight * alpha + srcConstant);
            const std::uint32_t fd = static_cast<std::uint32_t>(destWeight * alpha + destConstant);
            result = 0;
            for (int shift = 0; shift < 32; shift += 8)
                result |= DivideBy255(((texel >> shift) & 255) * fs + ((dst >> shift) & 255) * fd + 127) << shift;
        }
        bool pass = i < drawn;
        if constexpr (kDepthTest) {
            const std::uint32_t z = depths[i], stored = depth[i];
            pass = pass && DepthPasses(passSet, z, stored);
            if constexpr (kWriteDepth) depth[i] = pass ? z : stored;
        }
        colour[i] = pass ? result : dst;
    }
}

// The whole blocks of the span in place. The pixels past them, fewer than
// a block, too where the row has room for the whole block: the pixels past
// the span then fail as if their depth test had and keep what they hold
// (the row is the drawing thread's alone). Else the rest is copied into a
// block of its own, written there and copied back.
template <bool kDepthTest, bool kWriteDepth, bool kBlend>
[[gnu::always_inline]] inline void WriteSpanValues(const SpanTarget& t, int count, const SpanValues& values,
                                                   const std::uint32_t* texels)
{
    const int whole = count & ~(kBlock - 1), rest = count - whole;
    WritePixels<kDepthTest, kWriteDepth, kBlend>(t, whole, texels, values.depth, t.colour, t.depth, whole);
    if (rest == 0) return;
    if (t.room >= whole + kBlock) {
        WritePixels<kDepthTest, kWriteDepth, kBlend>(t, kBlock, texels + whole, values.depth + whole, t.colour + whole,
                                                     kDepthTest ? t.depth + whole : nullptr, rest);
        return;
    }
    std::uint32_t texel[kBlock] = {}, colour[kBlock] = {}, depth[kBlock] = {};
    for (int i = 0; i < rest; ++i) {
        texel[i] = texels[whole + i];
        colour[i] = t.colour[whole + i];
        if constexpr (kDepthTest) depth[i] = t.depth[whole + i];
    }
    WritePixels<kDepthTest, kWriteDepth, kBlend>(t, kBlock, texel, values.depth + whole, colour, depth, kBlock);
    for (int i = 0; i < rest; ++i) {
        t.colour[whole + i] = colour[i];
        if constexpr (kWriteDepth) t.depth[whole + i] = depth[i];
    }
}

// Writes the chunk with the texel of pixel i at texels[i]: values.texel, or
// a texture row read in place.
[[gnu::always_inline]] inline void WriteSpanBody(const SpanTarget& t, int count, const SpanValues& values,
                                                 const std::uint32_t* texels)
{
    if (!t.depth)
        t.blend ? WriteSpanValues<false, false, true>(t, count, values, texels)
                : WriteSpanValues<false, false, false>(t, count, values, texels);
    else if (t.writeDepth)
        t.blend ? WriteSpanValues<true, true, true>(t, count, values, texels)
                : WriteSpanValues<true, true, false>(t, count, values, texels);
    else
        t.blend ? WriteSpanValues<true, false, true>(t, count, values, texels)
                : WriteSpanValues<true, false, false>(t, count, values, texels);
}

// Whether texture row y holds the whole blocks of a chunk's texels from
// texel x on: the writer reads a chunk's last block whole where the target
// row goes on, and a row read in place must not end inside it (the last
// row ends the texture's storage).
[[gnu::always_inline]] inline bool RowHoldsBlocks(const TextureView& t, std::int32_t x, std::int32_t y, int count)
{
    return x >= 0 && y >= 0 && y < t.height && x <= t.width - PadToBlock(count);
}

// The texels of a chunk that shows one texture row texel for pixel, as a
// picture lying flat facing the eye does: pixel i at texel x + i of row y,
// all inside the texture, and for bilinear filtering every position on a
// texel centre, where the weights give that texel unchanged. Those texels
// are the row's own, read in place instead of gathered; null for any other
// chunk.
template <bool kLinear>
[[gnu::always_inline]] inline const std::uint32_t* TexelsInPlace(const TextureView& t, int count,
                                                                 const SpanValues& values)
{
    const std::int32_t x = values.u[0] >> 8, y = values.v[0] >> 8;
    if (!RowHoldsBlocks(t, x, y, count)) return nullptr;
    // Compared whole for bilinear filtering (fractions zero), by texel for
    // point sampling.
    constexpr std::int32_t kShift = kLinear ? 0 : 8, kStep = 256 >> kShift;
    const std::int32_t u0 = (x << 8) >> kShift, v0 = (y << 8) >> kShift;
    const std::int32_t* us = values.u;
    const std::int32_t* vs = values.v;
    // Over whole blocks: the positions past the span, computed by the same
    // formula, go on in step wherever the span's own do, and a chunk where
    // they do not is merely gathered.
    std::int32_t mismatch = 0;
    for (int i = 0; i < PadToBlock(count); ++i)
        mismatch |= ((us[i] >> kShift) ^ (u0 + kStep * i)) | ((vs[i] >> kShift) ^ v0);
    return mismatch == 0 ? t.texels + static_cast<size_t>(y) * t.pitch + x : nullptr;
}

// The texels of a chunk of a flat span (slopeQ 0) that shows one texture
// row texel for pixel, found without computing every pixel's position:
// where the two end pixels' positions, computed as the kernel does, lie
// within a quarter of a 1/256 texel of the texel (for bilinear filtering
// its centre, where the weights give it unchanged) or of its edges (point
// sampling), so do all between. A flat span's positions are affine in the
// pixel before rounding, and the rounding of the few operations that make
// each is bounded by 2^-50 of the magnitude of their terms, far below that
// quarter while the terms stay below 2^32; each pixel then rounds to the
// position TexelsInPlace finds. Null where that is not shown; the caller
// then computes the chunk.
template <bool kLinear>
[[gnu::always_inline]] inline const std::uint32_t* FlatTexelsInPlace(const SpanAttributes& s, int first, int count,
                                                                     const TextureView& t)
{
    // Spans plainly not stepping one texel a pixel across, as most grid
    // pieces are, are turned away first, by a test far looser than the one
    // below (which also holds the row).
    const double stepU = s.slopeU * s.invQ * s.scaleU;
    constexpr double kLoose = 1.0 / 256;
    if (!(stepU > 1 - kLoose && stepU < 1 + kLoose)) return nullptr;
    const double dxFirst = first, dxLast = first + count - 1;
    double u0, v0, u1, v1;
    SpanTexelPosition<true>(s, dxFirst, u0, v0);
    SpanTexelPosition<true>(s, dxLast, u1, v1);
    constexpr double kTerms = 4294967296.0;
    const double invQ = s.invQ < 0 ? -s.invQ : s.invQ, offset = s.offset < 0 ? -s.offset : s.offset;
    const auto terms = [&](double start, double slope, double scale) {
        const double along = dxLast * (slope < 0 ? -slope : slope);
        return 256.0 * ((start < 0 ? -start : start) + along) * invQ * (scale < 0 ? -scale : scale) + 256.0 * offset;
    };
    if (!(terms(s.uq, s.slopeU, s.scaleU) < kTerms && terms(s.vq, s.slopeV, s.scaleV) < kTerms)) return nullptr;
    const std::int32_t x = RoundHalfUpClamped(u0) >> 8, y = RoundHalfUpClamped(v0) >> 8;
    if (!RowHoldsBlocks(t, x, y, count)) return nullptr;
    // A pixel's offset from its texel's corner, in 1/256 texel, that rounds
    // to that texel: its centre exactly, or anywhere inside it.
    constexpr double kLow = -0.25, kHigh = kLinear ? 0.25 : 255.25;
    const auto within = [](double offset) { return offset >= kLow && offset <= kHigh; };
    const double left = 256.0 * x, right = 256.0 * (x + count - 1), row = 256.0 * y;
    if (!(within(u0 - left) && within(u1 - right) && within(v0 - row) && within(v1 - row))) return nullptr;
    return t.texels + static_cast<size_t>(y) * t.pitch + x;
}

// The depths of a chunk alone, for a chunk whose texels are known.
[[gnu::always_inline]] inline void ComputeSpanDepths(const SpanAttributes& s, int first, int count, SpanValues& out)
{
    count = PadToBlock(count);
    for (int i = 0; i < count; ++i) out.depth[i] = ToDepth24(s.z + static_cast<double>(first + i) * s.slopeZ);
}

using SpanFunction = void (*)(const SpanAttributes&, int, int, SpanValues&);
using DrawFunction = void (*)(const SpanAttributes&, int, int, const TextureView&, bool, const SpanTarget&,
                              SpanValues&);

// One call for a chunk's three steps: the spans of small triangles are a
// few pixels long, and a call costs as much as a pixel.
template <auto kSample = SampleSpanBody>
[[gnu::always_inline]] inline void DrawSpanBody(const SpanAttributes& a, int first, int count, const TextureView& t,
                                                bool linear, const SpanTarget& target, SpanValues& values)
{
    if (a.slopeQ == 0) {
        const std::uint32_t* row = linear ? FlatTexelsInPlace<true>(a, first, count, t)
                                          : FlatTexelsInPlace<false>(a, first, count, t);
        if (row) {
            if (target.depth) ComputeSpanDepths(a, first, count, values);
            WriteSpanBody(target, count, values, row);
            return;
        }
    }
    ComputeSpanBody(a, first, count, values, target.depth != nullptr);
    // A turned picture's steps change along the span, so that its texels
    // lie in place is rare and not looked for: gathering them gives the
    // same.
    const std::uint32_t* row = a.slopeQ != 0 ? nullptr
                               : linear      ? TexelsInPlace<true>(t, count, values)
                                             : TexelsInPlace<false>(t, count, values);
    if (row) {
        WriteSpanBody(target, count, values, row);
        return;
    }
    kSample(t, linear, count, values);
    WriteSpanBody(target, count, values, values.texel);
}

SpanFunction ChooseSpan()
{
    return HasAvx512() ? ComputeSpanAvx512 : HasAvx2() ? ComputeSpanAvx2 : ComputeSpanBaseline;
}

DrawFunction ChooseDraw()
{
    return HasAvx512() ? DrawSpanAvx512 : HasAvx2() ? DrawSpanAvx2 : DrawSpanBaseline;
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

[[D3D9_AVX512]] void ComputeSpanAvx512(const SpanAttributes& a, int first, int count, SpanValues& out)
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

[[D3D9_AVX512]] void SampleSpanAvx512(const TextureView& t, bool linear, int count, SpanValues& values)
{
    SampleSpanByWindows(t, linear, count, values);
}

void WriteSpanBaseline(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody(target, count, values, values.texel);
}

[[gnu::target("avx2")]] void WriteSpanAvx2(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody(target, count, values, values.texel);
}

[[D3D9_AVX512]] void WriteSpanAvx512(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody(target, count, values, values.texel);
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

[[D3D9_AVX512]] void DrawSpanAvx512(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
                                    const SpanTarget& target, SpanValues& values)
{
    DrawSpanBody<SampleSpanByWindows>(a, first, count, t, linear, target, values);
}

void DrawSpan(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
              const SpanTarget& target, SpanValues& values)
{
    static const DrawFunction chosen = ChooseDraw();
    chosen(a, first, count, t, linear, target, values);
}

} // namespace d3d9
