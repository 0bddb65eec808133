#include "SpanKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Sliver.h"
#include "TriangleKernel.h"

namespace d3d9 {
namespace {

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

// kLanes > 1: the pixels a vector at a time, in GCC's generic vectors,
// whose clamps become minimum and maximum instructions, where the
// vectoriser makes them compares and blends.
template <bool kFlatQ, bool kDepth, int kLanes>
[[gnu::always_inline]] inline void ComputeSpanValues(const SpanAttributes& s, int first, int count,
                                                     std::uint32_t* depths, std::int32_t* us, std::int32_t* vs)
{
    // Whole vectors only: the spans of small triangles are a few pixels
    // long, and a remainder loop would cost more than the pixels past the
    // span, whose values nobody reads.
    count = PadToBlock(count);
    if constexpr (kLanes > 1) {
        using Doubles = typename Vectors<kLanes>::Doubles;
        using Ints = typename Vectors<kLanes>::Ints;
        // Whole numbers far below 2^53: stepping them is exact.
        Doubles dx;
        for (int i = 0; i < kLanes; ++i) dx[i] = static_cast<double>(first + i);
        // Made once, before the loop.
        const RowStarts<Doubles> starts{Broadcast<Doubles>(s.z), Broadcast<Doubles>(s.q), Broadcast<Doubles>(s.uq),
                                        Broadcast<Doubles>(s.vq), Broadcast<Doubles>(s.invQ)};
        const ClampBounds<Doubles> bounds;
        for (int i = 0; i < count; i += kLanes, dx += kLanes) {
            Ints depth, u, v;
            ComputeSpanPixel<kFlatQ, kDepth>(s, starts, dx, depth, u, v, bounds);
            if constexpr (kDepth) std::memcpy(depths + i, &depth, sizeof depth);
            std::memcpy(us + i, &u, sizeof u);
            std::memcpy(vs + i, &v, sizeof v);
        }
    } else {
        for (int i = 0; i < count; ++i)
            ComputeSpanPixel<kFlatQ, kDepth>(s, s, static_cast<double>(first + i), depths[i], us[i], vs[i]);
    }
}

// Depths are left out where nobody reads them (`depth` false): a draw
// without the depth test.
template <int kLanes>
[[gnu::always_inline]] inline void ComputeSpanBody(const SpanAttributes& a, int first, int count, SpanValues& out,
                                                   bool depth = true)
{
    const SpanAttributes s = a;
    if (s.slopeQ == 0)
        depth ? ComputeSpanValues<true, true, kLanes>(s, first, count, out.depth, out.u, out.v)
              : ComputeSpanValues<true, false, kLanes>(s, first, count, out.depth, out.u, out.v);
    else
        depth ? ComputeSpanValues<false, true, kLanes>(s, first, count, out.depth, out.u, out.v)
              : ComputeSpanValues<false, false, kLanes>(s, first, count, out.depth, out.u, out.v);
}

std::int32_t Clamp(std::int32_t i, std::int32_t last)
{
    return i < 0 ? 0 : (i > last ? last : i);
}

std::uint32_t Texel(const std::uint32_t* texels, std::int32_t pitch, std::int32_t x, std::int32_t y)
{
    return texels[y * pitch + x];
}

// A position's texel pair along one axis, in 1/256 texel, of a texture
// `last` + 1 >= 2 texels long: the first of two neighbouring texels, both
// inside, and the weight of the second (0 to 256). Clamping the texel and
// its neighbour to the edge as Bilinear's callers do gives a pair of equal
// texels there; the pair next to the edge with all the weight on the edge
// texel gives the same sums.
struct TexelPairs {
    __m256i first, weight;
};

[[gnu::target("avx2"), gnu::always_inline]] inline TexelPairs PairsAlong(__m256i position, std::int32_t last)
{
    position = _mm256_min_epi32(_mm256_max_epi32(position, _mm256_setzero_si256()), _mm256_set1_epi32(last << 8));
    const __m256i first = _mm256_min_epi32(_mm256_srai_epi32(position, 8), _mm256_set1_epi32(last - 1));
    return {first, _mm256_sub_epi32(position, _mm256_slli_epi32(first, 8))};
}

// The weights of a pair, 256 - w and w, as two 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WeightLanes(__m256i weight)
{
    return _mm256_or_si256(_mm256_slli_epi32(weight, 16), _mm256_sub_epi32(_mm256_set1_epi32(256), weight));
}

// Two texels side by side, read as one 64-bit load.
[[gnu::always_inline]] inline long long TexelPair(const std::uint32_t* texels)
{
    long long pair;
    std::memcpy(&pair, texels, sizeof pair);
    return pair;
}

// Bilinear for whole blocks of pixels, Bilinear's sums worked in 16-bit
// lanes: each pixel's two texel pairs, of its row and the row below, are
// two 64-bit loads, and its four channels fill a 128-bit lane. A channel's
// two horizontal sums, c0 * (256 - wx) + c1 * wx, are 16-bit
// multiply-adds into 32 bits; they stay below 2^16, and less 2^15 they are
// signed 16-bit numbers, whose vertical multiply-add by 256 - wy and wy
// misses the whole sum by 2^15 * 256 exactly. The texture is at least two
// texels wide and high. Only the kernels built for AVX2 or later call it,
// yet the bodies they share are built for every processor too, so it cannot
// be forced inline into them; the kernels flatten it into themselves.
[[gnu::target("avx2")]] inline void SampleBilinearAvx2(const TextureView& t, int count, const std::int32_t* us,
                                                       const std::int32_t* vs, std::uint32_t* out)
{
    const std::uint32_t* texels = t.texels;
    const std::int32_t pitch = t.pitch, lastX = t.width - 1, lastY = t.height - 1;
    // A pixel's texel pairs, row above then row below, as bytes in a
    // 128-bit lane; the channels of the upper and of the lower row as 16-bit
    // lanes, each texel's beside its right neighbour's.
    const __m256i upperChannels = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1,
                                                   1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i lowerChannels = _mm256_add_epi8(upperChannels, _mm256_set1_epi16(8));
    const __m256i bias = _mm256_set1_epi16(-32768);
    const __m256i rounding = _mm256_set1_epi32(32768 * 256 + 0x8000);
    for (int i = 0; i < count; i += kBlock) {
        const TexelPairs x = PairsAlong(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(us + i)), lastX);
        const TexelPairs y = PairsAlong(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(vs + i)), lastY);
        alignas(32) std::int32_t at[kBlock];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                           _mm256_add_epi32(_mm256_mullo_epi32(y.first, _mm256_set1_epi32(pitch)), x.first));
        const __m256i wx = WeightLanes(x.weight), wy = WeightLanes(y.weight);
        __m256i sums[kBlock / 2];
        for (int k = 0; k < kBlock / 2; ++k) {
            const std::uint32_t* left = texels + at[2 * k];
            const std::uint32_t* right = texels + at[2 * k + 1];
            const __m128i a = _mm_insert_epi64(_mm_cvtsi64_si128(TexelPair(left)), TexelPair(left + pitch), 1);
            const __m128i b = _mm_insert_epi64(_mm_cvtsi64_si128(TexelPair(right)), TexelPair(right + pitch), 1);
            const __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
            // Pixel 2k's weights in the lower 128-bit lane, 2k + 1's in the upper.
            const __m256i pick = _mm256_setr_epi32(2 * k, 2 * k, 2 * k, 2 * k, 2 * k + 1, 2 * k + 1, 2 * k + 1,
                                                   2 * k + 1);
            const __m256i wxk = _mm256_permutevar8x32_epi32(wx, pick);
            const __m256i upper = _mm256_madd_epi16(_mm256_shuffle_epi8(pairs, upperChannels), wxk);
            const __m256i lower = _mm256_madd_epi16(_mm256_shuffle_epi8(pairs, lowerChannels), wxk);
            const __m256i both = _mm256_xor_si256(_mm256_blend_epi16(upper, _mm256_slli_epi32(lower, 16), 0xAA), bias);
            const __m256i sum = _mm256_madd_epi16(both, _mm256_permutevar8x32_epi32(wy, pick));
            sums[k] = _mm256_srli_epi32(_mm256_add_epi32(sum, rounding), 16);
        }
        // Lanes of pixels 0, 2, 4, 6 and 1, 3, 5, 7 back into order.
        const __m256i channels = _mm256_packus_epi16(_mm256_packus_epi32(sums[0], sums[1]),
                                                     _mm256_packus_epi32(sums[2], sums[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(channels, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
}

// Point sampling for whole blocks of pixels in the vector builds: each
// block's texel offsets worked out in a vector and stored, then read back
// one by one to address the texels. The vectoriser, left to it, takes each
// offset out of its vector register lane by lane, at twice the cost.
[[gnu::always_inline]] inline void SamplePointBlocks(const TextureView& t, int count, const std::int32_t* us,
                                                     const std::int32_t* vs, std::uint32_t* out)
{
    using Ints = Vectors<kBlock>::Ints;
    const std::int32_t pitch = t.pitch, lastX = t.width - 1, lastY = t.height - 1;
    const auto texel = [](const std::int32_t* positions, std::int32_t last) {
        Ints at;
        std::memcpy(&at, positions, sizeof at);
        at >>= 8;
        at = at > 0 ? at : 0;
        return at < last ? at : last;
    };
    for (int i = 0; i < count; i += kBlock) {
        const Ints offsets = texel(vs + i, lastY) * pitch + texel(us + i, lastX);
        std::int32_t offset[kBlock];
        std::memcpy(offset, &offsets, sizeof offset);
        // Read back from memory: left to itself, GCC takes them out of the
        // register lane by lane again.
        asm("" : "+m"(offset));
        for (int k = 0; k < kBlock; ++k) out[i + k] = t.texels[offset[k]];
    }
}

// The texels of the positions us[i], vs[i] in out[i], for i < count (whole
// blocks: the positions past the span are read too).
template <int kLanes>
[[gnu::always_inline]] inline void SampleSpanBody(const TextureView& t, bool linear, int count, const std::int32_t* us,
                                                  const std::int32_t* vs, std::uint32_t* out)
{
    const std::uint32_t* texels = t.texels;
    const std::int32_t pitch = t.pitch, lastX = t.width - 1, lastY = t.height - 1;
    // The positions past the span are computed too (whole blocks), and
    // clamped like the others they read inside the texture.
    count = PadToBlock(count);
    // The texture is never the span's own storage; saying so (ivdep) lets
    // the texel loads be gathered.
    if (!linear) {
        if constexpr (kLanes > 1) {
            SamplePointBlocks(t, count, us, vs, out);
            return;
        }
#pragma GCC ivdep
        for (int i = 0; i < count; ++i)
            out[i] = Texel(texels, pitch, Clamp(us[i] >> 8, lastX), Clamp(vs[i] >> 8, lastY));
        return;
    }
    if constexpr (kLanes > 1) {
        if (t.width > 1 && t.height > 1) {
            SampleBilinearAvx2(t, count, us, vs, out);
            return;
        }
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

// The texels of pixels i < count (whole blocks), kept and set as
// WritePixels takes them, blended over what the pixels hold, as
// WritePixels blends them, in the AVX2 build: a
// channel's t * fs + d * fd + 127 stays below 2^16, so a block's channels
// are worked in 16-bit lanes, where the vectoriser would widen each to 32
// bits. The lanes are laid out as the processor's unpack and pack
// instructions within 128-bit halves have them: pixels 0, 1, 4, 5 in one
// vector, 2, 3, 6, 7 in the other.
[[gnu::always_inline]] inline void BlendBlocks(const SpanTarget& t, int count, const std::uint32_t* texels,
                                               const std::uint32_t* colour, std::uint32_t* blended)
{
    using Bytes = std::uint8_t __attribute__((vector_size(32)));
    using Words = std::uint16_t __attribute__((vector_size(32)));
    // Byte k of the result from byte mask[k] of (bytes, zeros): the low or
    // high 8 bytes of each 128-bit half widened to 16 bits, and each pixel's
    // alpha in the lanes of its four channels.
    constexpr Bytes kLow = {0,  32, 1,  32, 2,  32, 3,  32, 4,  32, 5,  32, 6,  32, 7,  32,
                            16, 32, 17, 32, 18, 32, 19, 32, 20, 32, 21, 32, 22, 32, 23, 32};
    constexpr Bytes kHigh = kLow + 8, kAlphaLow = {3,  32, 3,  32, 3,  32, 3,  32, 7,  32, 7,  32, 7,  32, 7,  32,
                                                   19, 32, 19, 32, 19, 32, 19, 32, 23, 32, 23, 32, 23, 32, 23, 32};
    constexpr Bytes kAlphaHigh = kAlphaLow + 8;
    // Each lane's low byte, of the low and then the high lanes, per half.
    constexpr Bytes kPack = {0,  2,  4,  6,  8,  10, 12, 14, 32, 34, 36, 38, 40, 42, 44, 46,
                             16, 18, 20, 22, 24, 26, 28, 30, 48, 50, 52, 54, 56, 58, 60, 62};
    const Bytes zero = {};
    // Weights and constants taken modulo 2^16: the factors they make lie
    // within 0 .. 255.
    const auto word = [](int x) { return static_cast<std::uint16_t>(x); };
    const std::uint16_t srcWeight = word(t.srcWeight), srcConstant = word(t.srcConstant);
    const std::uint16_t destWeight = word(t.destWeight), destConstant = word(t.destConstant);
    const auto blend = [&](Bytes source, Bytes destination, Bytes lanes, Bytes alphaLanes) {
        const Words alpha = reinterpret_cast<Words>(__builtin_shuffle(source, zero, alphaLanes));
        const Words sum =
            reinterpret_cast<Words>(__builtin_shuffle(source, zero, lanes)) * (alpha * srcWeight + srcConstant) +
            reinterpret_cast<Words>(__builtin_shuffle(destination, zero, lanes)) * (alpha * destWeight + destConstant) +
            static_cast<std::uint16_t>(127);
        return reinterpret_cast<Bytes>(sum / static_cast<std::uint16_t>(255));
    };
    using Texels = std::uint32_t __attribute__((vector_size(32)));
    for (int i = 0; i < count; i += kBlock) {
        Texels texel;
        std::memcpy(&texel, texels + i, sizeof texel);
        const Bytes source = reinterpret_cast<Bytes>((texel & t.texelKeep) | t.texelSet);
        Bytes destination;
        std::memcpy(&destination, colour + i, sizeof destination);
        const Bytes result = __builtin_shuffle(blend(source, destination, kLow, kAlphaLow),
                                               blend(source, destination, kHigh, kAlphaHigh), kPack);
        std::memcpy(blended + i, &result, sizeof result);
    }
}

// BlendBlocks sets every entry of `blended` the loop below reads, which
// GCC does not see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Pixels i < count of a run, of which those from `drawn` on are left as
// they are.
template <int kLanes, bool kDepthTest, bool kWriteDepth, bool kBlend>
[[gnu::always_inline]] inline void WritePixels(const SpanTarget& t, int count, const std::uint32_t* texels,
                                               const std::uint32_t* depths, std::uint32_t* colour, std::uint32_t* depth,
                                               int drawn)
{
    const std::uint32_t passSet = t.depthPassSet;
    const int srcWeight = t.srcWeight, srcConstant = t.srcConstant;
    const int destWeight = t.destWeight, destConstant = t.destConstant;
    const std::uint32_t texelKeep = t.texelKeep, texelSet = t.texelSet;
    std::uint32_t blended[kSpanChunk];
    // Only for AVX2: the AVX-512 build's own vectorised blend, in 512-bit
    // registers, runs faster (measured) than BlendBlocks.
    constexpr bool kBlendBlocks = kBlend && kLanes == kAvx2Lanes;
    if constexpr (kBlendBlocks) BlendBlocks(t, count, texels, colour, blended);
        // Every pixel is stored, failing ones with what they held: a store
        // under a condition would stop the loop being vectorised.
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint32_t texel = (texels[i] & texelKeep) | texelSet, dst = colour[i];
        std::uint32_t result = texel;
        if constexpr (kBlendBlocks) {
            result = blended[i];
        } else if constexpr (kBlend) {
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

#pragma GCC diagnostic pop

// The whole blocks of the span in place. The pixels past them, fewer than
// a block, too where the row has room for the whole block: the pixels past
// the span then fail as if their depth test had and keep what they hold
// (the row is the drawing thread's alone). Else the rest is copied into a
// block of its own, written there and copied back.
template <int kLanes, bool kDepthTest, bool kWriteDepth, bool kBlend>
[[gnu::always_inline]] inline void WriteSpanValues(const SpanTarget& t, int count, const SpanValues& values,
                                                   const std::uint32_t* texels)
{
    const int whole = count & ~(kBlock - 1), rest = count - whole;
    WritePixels<kLanes, kDepthTest, kWriteDepth, kBlend>(t, whole, texels, values.depth, t.colour, t.depth, whole);
    if (rest == 0) return;
    if (t.room >= whole + kBlock) {
        WritePixels<kLanes, kDepthTest, kWriteDepth, kBlend>(t, kBlock, texels + whole, values.depth + whole,
                                                             t.colour + whole, kDepthTest ? t.depth + whole : nullptr,
                                                             rest);
        return;
    }
    std::uint32_t texel[kBlock] = {}, colour[kBlock] = {}, depth[kBlock] = {};
    for (int i = 0; i < rest; ++i) {
        texel[i] = texels[whole + i];
        colour[i] = t.colour[whole + i];
        if constexpr (kDepthTest) depth[i] = t.depth[whole + i];
    }
    WritePixels<kLanes, kDepthTest, kWriteDepth, kBlend>(t, kBlock, texel, values.depth + whole, colour, depth, kBlock);
    for (int i = 0; i < rest; ++i) {
        t.colour[whole + i] = colour[i];
        if constexpr (kWriteDepth) t.depth[whole + i] = depth[i];
    }
}

// Writes the chunk with the texel of pixel i at texels[i]: values.texel, or
// a texture row read in place.
template <int kLanes>
[[gnu::always_inline]] inline void WriteSpanBody(const SpanTarget& t, int count, const SpanValues& values,
                                                 const std::uint32_t* texels)
{
    if (!t.depth)
        t.blend ? WriteSpanValues<kLanes, false, false, true>(t, count, values, texels)
                : WriteSpanValues<kLanes, false, false, false>(t, count, values, texels);
    else if (t.writeDepth)
        t.blend ? WriteSpanValues<kLanes, true, true, true>(t, count, values, texels)
                : WriteSpanValues<kLanes, true, true, false>(t, count, values, texels);
    else
        t.blend ? WriteSpanValues<kLanes, true, false, true>(t, count, values, texels)
                : WriteSpanValues<kLanes, true, false, false>(t, count, values, texels);
}

// Whether texture row y holds a chunk's texels from texel x on. The writer
// reads texels a whole block at a time: past the end of the last row there
// may be no memory (a texture may show its caller's).
[[gnu::always_inline]] inline bool RowHoldsChunk(const TextureView& t, std::int32_t x, std::int32_t y, int count)
{
    const int reach = y == t.height - 1 ? PadToBlock(count) : count;
    return x >= 0 && y >= 0 && y < t.height && x <= t.width - reach;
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
    if (!RowHoldsChunk(t, x, y, count)) return nullptr;
    // Compared whole for bilinear filtering (fractions zero), by texel for
    // point sampling.
    constexpr std::int32_t kShift = kLinear ? 0 : 8, kStep = 256 >> kShift;
    const std::int32_t u0 = (x << 8) >> kShift, v0 = (y << 8) >> kShift;
    const std::int32_t* us = values.u;
    const std::int32_t* vs = values.v;
    // Over whole blocks: the positions past the span, computed by the same
    // formula, go on in step wherever the span's own do, and a chunk where
    // they do not is merely gathered. Most chunks that do not are off by
    // their last position, which is looked at first.
    const int last = PadToBlock(count) - 1;
    if (((us[last] >> kShift) ^ (u0 + kStep * last)) | ((vs[last] >> kShift) ^ v0)) return nullptr;
    std::int32_t mismatch = 0;
    for (int i = 0; i < last; ++i) mismatch |= ((us[i] >> kShift) ^ (u0 + kStep * i)) | ((vs[i] >> kShift) ^ v0);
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
    SpanTexelPosition<true>(s, s, dxFirst, u0, v0);
    SpanTexelPosition<true>(s, s, dxLast, u1, v1);
    constexpr double kTerms = 4294967296.0;
    const double invQ = s.invQ < 0 ? -s.invQ : s.invQ, offset = s.offset < 0 ? -s.offset : s.offset;
    const auto terms = [&](double start, double slope, double scale) {
        const double along = dxLast * (slope < 0 ? -slope : slope);
        return 256.0 * ((start < 0 ? -start : start) + along) * invQ * (scale < 0 ? -scale : scale) + 256.0 * offset;
    };
    if (!(terms(s.uq, s.slopeU, s.scaleU) < kTerms && terms(s.vq, s.slopeV, s.scaleV) < kTerms)) return nullptr;
    const std::int32_t x = RoundHalfUpClamped(u0) >> 8, y = RoundHalfUpClamped(v0) >> 8;
    if (!RowHoldsChunk(t, x, y, count)) return nullptr;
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

// One call for a chunk's three steps: the spans of small triangles are a
// few pixels long, and a call costs as much as a pixel.
template <int kLanes>
[[gnu::always_inline]] inline void DrawSpanBody(const SpanAttributes& a, int first, int count, const TextureView& t,
                                                bool linear, const SpanTarget& target, SpanValues& values)
{
    if (a.slopeQ == 0) {
        const std::uint32_t* row = linear ? FlatTexelsInPlace<true>(a, first, count, t)
                                          : FlatTexelsInPlace<false>(a, first, count, t);
        if (row) {
            if (target.depth) ComputeSpanDepths(a, first, count, values);
            WriteSpanBody<kLanes>(target, count, values, row);
            return;
        }
    }
    ComputeSpanBody<kLanes>(a, first, count, values, target.depth != nullptr);
    // A turned picture's steps change along the span, so that its texels
    // lie in place is rare and not looked for: gathering them gives the
    // same.
    const std::uint32_t* row = a.slopeQ != 0 ? nullptr
                               : linear      ? TexelsInPlace<true>(t, count, values)
                                             : TexelsInPlace<false>(t, count, values);
    if (row) {
        WriteSpanBody<kLanes>(target, count, values, row);
        return;
    }
    SampleSpanBody<kLanes>(t, linear, count, values.u, values.v, values.texel);
    WriteSpanBody<kLanes>(target, count, values, values.texel);
}

// The target of the third build: AVX-512 (F, BW, CD, DQ, VL), whose 32
// registers hold a chunk's positions without spilling them and whose
// conversions give eight 32-bit lanes from eight doubles at once.
#define D3D9_AVX512 gnu::target("arch=x86-64-v4")

} // namespace

void ComputeSpanBaseline(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    ComputeSpanBody<kBaselineLanes>(a, first, count, out);
}

[[gnu::target("avx2")]] void ComputeSpanAvx2(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    ComputeSpanBody<kAvx2Lanes>(a, first, count, out);
}

[[D3D9_AVX512]] void ComputeSpanAvx512(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    ComputeSpanBody<kAvx512Lanes>(a, first, count, out);
}

void ComputeSpan(const SpanAttributes& a, int first, int count, SpanValues& out)
{
    static const auto chosen = ForThisProcessor(ComputeSpanAvx512, ComputeSpanAvx2, ComputeSpanBaseline);
    chosen(a, first, count, out);
}

void SampleSpanBaseline(const TextureView& t, bool linear, int count, SpanValues& values)
{
    SampleSpanBody<kBaselineLanes>(t, linear, count, values.u, values.v, values.texel);
}

// The builds for AVX2 and later are flattened, which takes the AVX2
// bilinear sampler inline (see SampleBilinearAvx2).
[[gnu::target("avx2"), gnu::flatten]] void SampleSpanAvx2(const TextureView& t, bool linear, int count,
                                                          SpanValues& values)
{
    SampleSpanBody<kAvx2Lanes>(t, linear, count, values.u, values.v, values.texel);
}

[[D3D9_AVX512, gnu::flatten]] void SampleSpanAvx512(const TextureView& t, bool linear, int count, SpanValues& values)
{
    SampleSpanBody<kAvx512Lanes>(t, linear, count, values.u, values.v, values.texel);
}

void WriteSpanBaseline(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody<kBaselineLanes>(target, count, values, values.texel);
}

[[gnu::target("avx2")]] void WriteSpanAvx2(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody<kAvx2Lanes>(target, count, values, values.texel);
}

[[D3D9_AVX512]] void WriteSpanAvx512(const SpanTarget& target, int count, const SpanValues& values)
{
    WriteSpanBody<kAvx512Lanes>(target, count, values, values.texel);
}

void DrawSpanBaseline(const SpanAttributes& a, int first, int count, const TextureView& t, bool linear,
                      const SpanTarget& target, SpanValues& values)
{
    DrawSpanBody<kBaselineLanes>(a, first, count, t, linear, target, values);
}

[[gnu::target("avx2"), gnu::flatten]] void DrawSpanAvx2(const SpanAttributes& a, int first, int count,
                                                        const TextureView& t, bool linear, const SpanTarget& target,
                                                        SpanValues& values)
{
    DrawSpanBody<kAvx2Lanes>(a, first, count, t, linear, target, values);
}

[[D3D9_AVX512, gnu::flatten]] void DrawSpanAvx512(const SpanAttributes& a, int first, int count, const TextureView& t,
                                                  bool linear, const SpanTarget& target, SpanValues& values)
{
    DrawSpanBody<kAvx512Lanes>(a, first, count, t, linear, target, values);
}

namespace {

// Calls f.template operator()<kStates...>() with the states given at run
// time fixed at compile time, one instance of f for each combination.
template <bool... kStates, typename F>
[[gnu::always_inline]] inline void WithStates(F&& f)
{
    f.template operator()<kStates...>();
}

template <bool... kStates, typename F, typename... Rest>
[[gnu::always_inline]] inline void WithStates(F&& f, bool state, Rest... rest)
{
    if (state)
        WithStates<kStates..., true>(f, rest...);
    else
        WithStates<kStates..., false>(f, rest...);
}

// Moves `walk` on to the next row of the triangle; false when the row has
// no pixels, else its span first .. last, counted from the left column,
// with `span` holding the attributes at its first pixel.
template <bool kFlatQ>
[[gnu::always_inline]] inline bool NextSpan(const TriangleRows& t, RowWalk& walk, std::int64_t& first,
                                            std::int64_t& last, SpanAttributes& span)
{
    if (!walk.Next(first, last, span)) return false;
    if (kFlatQ && !t.oneDepth) span.invQ = 1.0 / span.q;
    return true;
}

// The attributes a triangle's rows share. The slope of 1/w is never read
// where it is the same along the row; a constant zero tells DrawSpanBody so.
template <bool kFlatQ>
[[gnu::always_inline]] inline SpanAttributes RowSlopes(const TriangleRows& t)
{
    SpanAttributes span = t.span;
    if constexpr (kFlatQ) span.slopeQ = 0.0;
    return span;
}

// The rows of a triangle, each span drawn by DrawSpanBody. The states it
// chooses its loops by are handed to it as constants, so that the compiler
// drops the choice and keeps one set of loops for the whole triangle.
template <int kLanes, bool kFlatQ, bool kDepthTest, bool kWriteDepth, bool kBlend, bool kLinear>
[[gnu::always_inline]] inline void DrawTriangleRowsWith(const TriangleRows& t)
{
    RowWalk walk = t.walk;
    SpanAttributes span = RowSlopes<kFlatQ>(t);
    const TextureView texture = t.texture;
    SpanTarget target = t.target;
    target.writeDepth = kWriteDepth;
    target.blend = kBlend;
    const std::int64_t pitch = t.pitch, left = t.left;
    std::uint32_t* colourRow = t.target.colour + t.top * pitch + left;
    std::uint32_t* depthRow = kDepthTest ? t.target.depth + t.top * pitch + left : nullptr;
    const int room = static_cast<int>(t.width - left);
    SpanTarget wholeTarget = target;
    wholeTarget.depth = kDepthTest ? t.target.depth : nullptr;
    SliverRows shortRows({span, texture, kLinear, wholeTarget});
    SpanValues values;
    for (std::int64_t y = t.top; y <= t.bottom; ++y, colourRow += pitch, depthRow += kDepthTest ? pitch : 0) {
        std::int64_t first, last;
        if (!NextSpan<kFlatQ>(t, walk, first, last, span)) continue;
        const int length = static_cast<int>(last - first + 1);
        if (t.queueShortRows && length <= kSliverRow) {
            shortRows.Add(span, length, static_cast<std::int32_t>(y * pitch + left + first));
            continue;
        }
        for (int chunk = 0; chunk < length; chunk += kSpanChunk) {
            const int count = std::min(kSpanChunk, length - chunk);
            target.colour = colourRow + first + chunk;
            if constexpr (kDepthTest) {
                // Known not to be null, which tells DrawSpanBody the depth
                // test is on.
                target.depth = depthRow + first + chunk;
                if (!target.depth) __builtin_unreachable();
            } else {
                target.depth = nullptr;
            }
            target.room = static_cast<int>(room - first - chunk);
            DrawSpanBody<kLanes>(span, chunk, count, texture, kLinear, target, values);
        }
    }
    shortRows.Flush();
}

// Calls f(word, bits) for each word of a band row's mask holding pixels
// first .. last, with the bits of those pixels.
template <typename F>
[[gnu::always_inline]] inline void ForEachMaskWord(std::uint64_t* mask, int first, int last, F&& f)
{
    const int firstWord = first >> 6, lastWord = last >> 6;
    for (int w = firstWord; w <= lastWord; ++w) {
        const int from = w == firstWord ? first & 63 : 0, to = w == lastWord ? last & 63 : 63;
        f(mask[w], (~std::uint64_t{0} >> (63 - to)) & (~std::uint64_t{0} << from));
    }
}

// Keeps aside the positions of the `count` pixels of columns first .. last
// of a band row that are positioned already, in column order; false,
// keeping none, when there is no room for them all.
inline bool KeepEarlier(BandPositions& band, int row, const std::uint64_t* mask, int first, int last, size_t count)
{
    if (band.earlier.capacity() - band.earlier.size() < count) return false;
    const std::int32_t* u = band.u.data() + static_cast<size_t>(row) * band.stride;
    const std::int32_t* v = band.v.data() + static_cast<size_t>(row) * band.stride;
    for (int column = first; column <= last; ++column)
        if (mask[column >> 6] >> (column & 63) & 1) band.earlier.push_back({row, column, u[column], v[column]});
    return true;
}

template <int kLanes, bool kFlatQ>
[[gnu::always_inline]] inline std::int64_t PositionTriangleRowsWith(const TriangleRows& t, BandPositions& band,
                                                                    bool stopOnLoss)
{
    RowWalk walk = t.walk;
    SpanAttributes span = RowSlopes<kFlatQ>(t);
    for (std::int64_t y = t.top; y <= t.bottom; ++y) {
        std::int64_t first, last;
        if (!NextSpan<kFlatQ>(t, walk, first, last, span)) continue;
        const int length = static_cast<int>(last - first + 1);
        const int row = static_cast<int>(y - band.top), column = static_cast<int>(t.left + first);
        const int lastColumn = static_cast<int>(t.left + last);
        std::uint64_t* mask = band.positioned.data() + static_cast<size_t>(row) * band.words;
        size_t seen = 0;
        ForEachMaskWord(mask, column, lastColumn,
                        [&](std::uint64_t word, std::uint64_t bits) { seen += __builtin_popcountll(word & bits); });
        if (seen != 0 && !KeepEarlier(band, row, mask, column, lastColumn, seen)) {
            if (stopOnLoss) return y;
            band.lost = true;
        }
        ForEachMaskWord(mask, column, lastColumn, [](std::uint64_t& word, std::uint64_t bits) { word |= bits; });
        band.firstRow = std::min(band.firstRow, row);
        band.lastRow = std::max(band.lastRow, row);
        std::int32_t* u = band.u.data() + static_cast<size_t>(row) * band.stride + column;
        std::int32_t* v = band.v.data() + static_cast<size_t>(row) * band.stride + column;
        // Computed in whole blocks in place; the positions the block past
        // the row covers are put back (the stride leaves room for it).
        std::int32_t pastU[kBlock], pastV[kBlock];
        std::memcpy(pastU, u + length, sizeof pastU);
        std::memcpy(pastV, v + length, sizeof pastV);
        ComputeSpanValues<kFlatQ, false, kLanes>(span, 0, length, nullptr, u, v);
        std::memcpy(u + length, pastU, sizeof pastU);
        std::memcpy(v + length, pastV, sizeof pastV);
    }
    return t.bottom + 1;
}

template <int kLanes>
[[gnu::always_inline]] inline std::int64_t PositionTriangleRowsBody(const TriangleRows& t, BandPositions& band,
                                                                    bool stopOnLoss)
{
    return t.span.slopeQ == 0 ? PositionTriangleRowsWith<kLanes, true>(t, band, stopOnLoss)
                              : PositionTriangleRowsWith<kLanes, false>(t, band, stopOnLoss);
}

// The earlier positions of a band, in order, a block of pixels at a time:
// their colours gathered, drawn by the span kernels' sampler and writer and
// put back. A block holds each pixel once; a pixel met again starts the
// next.
template <int kLanes>
[[gnu::always_inline]] inline void DrawEarlier(const BandPositions& band, const PositionedDraw& d, SpanValues& values)
{
    std::int64_t at[kBlock];
    int count = 0;
    const auto drawBlock = [&] {
        // Said to the compiler, which else warns of the writer's path for
        // spans longer than the block.
        if (count > kBlock) __builtin_unreachable();
        std::uint32_t colour[kBlock] = {};
        for (int k = 0; k < count; ++k) colour[k] = d.target.colour[at[k]];
        // Positions past the block's pixels are sampled too, and must be set.
        std::fill(values.u + count, values.u + kBlock, values.u[0]);
        std::fill(values.v + count, values.v + kBlock, values.v[0]);
        SampleSpanBody<kLanes>(d.texture, d.linear, count, values.u, values.v, values.texel);
        SpanTarget target = d.target;
        target.colour = colour;
        target.depth = nullptr;
        target.room = kBlock;
        WriteSpanBody<kLanes>(target, count, values, values.texel);
        for (int k = 0; k < count; ++k) d.target.colour[at[k]] = colour[k];
        count = 0;
    };
    for (const BandPositions::Earlier& e : band.earlier) {
        const std::int64_t pixel = static_cast<std::int64_t>(band.top + e.row) * d.pitch + e.column;
        if (std::find(at, at + count, pixel) != at + count) drawBlock();
        values.u[count] = e.u;
        values.v[count] = e.v;
        at[count++] = pixel;
        if (count == kBlock) drawBlock();
    }
    if (count != 0) drawBlock();
}

// Each run of positioned pixels within a mask word drawn as a span: the
// span kernels' sampler and writer over its positions. Where the draw
// blends, the earlier positions first.
template <int kLanes>
[[gnu::always_inline]] inline void DrawPositionedBody(const BandPositions& band, const PositionedDraw& d)
{
    SpanValues values;
    if (d.target.blend) DrawEarlier<kLanes>(band, d, values);
    SpanTarget target = d.target;
    target.depth = nullptr;
    // Texels written as they are: runs of whole blocks are sampled straight
    // into the target.
    const bool asTheyAre = !target.blend && target.texelKeep == 0xFFFFFFFFu && target.texelSet == 0;
    for (int row = band.firstRow; row <= band.lastRow; ++row) {
        const std::uint64_t* mask = band.positioned.data() + static_cast<size_t>(row) * band.words;
        const std::int32_t* u = band.u.data() + static_cast<size_t>(row) * band.stride;
        const std::int32_t* v = band.v.data() + static_cast<size_t>(row) * band.stride;
        std::uint32_t* colour = d.target.colour + static_cast<std::int64_t>(band.top + row) * d.pitch;
        for (int w = 0; w < band.words; ++w) {
            std::uint64_t bits = mask[w];
            while (bits != 0) {
                const int start = __builtin_ctzll(bits);
                const std::uint64_t from = bits >> start;
                const int run = ~from == 0 ? 64 - start : __builtin_ctzll(~from);
                bits = start + run == 64 ? 0 : bits & (~std::uint64_t{0} << (start + run));
                const int x = w * 64 + start;
                if (asTheyAre && run % kBlock == 0) {
                    SampleSpanBody<kLanes>(d.texture, d.linear, run, u + x, v + x, colour + x);
                    continue;
                }
                // Whole blocks: the stride leaves room for the last.
                SampleSpanBody<kLanes>(d.texture, d.linear, run, u + x, v + x, values.texel);
                target.colour = colour + x;
                target.room = band.width - x;
                WriteSpanBody<kLanes>(target, run, values, values.texel);
            }
        }
    }
}

template <int kLanes>
[[gnu::always_inline]] inline void DrawTriangleRowsBody(const TriangleRows& t)
{
    const bool depthTest = t.target.depth != nullptr;
    WithStates(
        [&]<bool kFlatQ, bool kDepthTest, bool kWriteDepth, bool kBlend, bool kLinear>()
            __attribute__((always_inline)) {
                // Depths are written only where they are tested: no instance
                // for a write without the test.
                if constexpr (kDepthTest || !kWriteDepth)
                    DrawTriangleRowsWith<kLanes, kFlatQ, kDepthTest, kWriteDepth, kBlend, kLinear>(t);
            },
        t.span.slopeQ == 0, depthTest, depthTest && t.target.writeDepth, t.target.blend, t.linear);
}

} // namespace

void DrawTriangleRowsBaseline(const TriangleRows& rows)
{
    DrawTriangleRowsBody<kBaselineLanes>(rows);
}

[[gnu::target("avx2"), gnu::flatten]] void DrawTriangleRowsAvx2(const TriangleRows& rows)
{
    DrawTriangleRowsBody<kAvx2Lanes>(rows);
}

[[D3D9_AVX512, gnu::flatten]] void DrawTriangleRowsAvx512(const TriangleRows& rows)
{
    DrawTriangleRowsBody<kAvx512Lanes>(rows);
}

void DrawTriangleRows(const TriangleRows& rows)
{
    static const auto chosen = ForThisProcessor(DrawTriangleRowsAvx512, DrawTriangleRowsAvx2, DrawTriangleRowsBaseline);
    chosen(rows);
}

std::int64_t PositionTriangleRowsBaseline(const TriangleRows& rows, BandPositions& band, bool stopOnLoss)
{
    return PositionTriangleRowsBody<kBaselineLanes>(rows, band, stopOnLoss);
}

[[gnu::target("avx2"), gnu::flatten]] std::int64_t PositionTriangleRowsAvx2(const TriangleRows& rows,
                                                                            BandPositions& band, bool stopOnLoss)
{
    return PositionTriangleRowsBody<kAvx2Lanes>(rows, band, stopOnLoss);
}

[[D3D9_AVX512, gnu::flatten]] std::int64_t PositionTriangleRowsAvx512(const TriangleRows& rows, BandPositions& band,
                                                                      bool stopOnLoss)
{
    return PositionTriangleRowsBody<kAvx512Lanes>(rows, band, stopOnLoss);
}

std::int64_t PositionTriangleRows(const TriangleRows& rows, BandPositions& band, bool stopOnLoss)
{
    static const auto chosen =
        ForThisProcessor(PositionTriangleRowsAvx512, PositionTriangleRowsAvx2, PositionTriangleRowsBaseline);
    return chosen(rows, band, stopOnLoss);
}

void DrawPositionedBaseline(const BandPositions& band, const PositionedDraw& draw)
{
    DrawPositionedBody<kBaselineLanes>(band, draw);
}

[[gnu::target("avx2"), gnu::flatten]] void DrawPositionedAvx2(const BandPositions& band, const PositionedDraw& draw)
{
    DrawPositionedBody<kAvx2Lanes>(band, draw);
}

[[D3D9_AVX512, gnu::flatten]] void DrawPositionedAvx512(const BandPositions& band, const PositionedDraw& draw)
{
    DrawPositionedBody<kAvx512Lanes>(band, draw);
}

void DrawPositioned(const BandPositions& band, const PositionedDraw& draw)
{
    static const auto chosen = ForThisProcessor(DrawPositionedAvx512, DrawPositionedAvx2, DrawPositionedBaseline);
    chosen(band, draw);
}

void BandPositions::Reset(int bandTop, int bandRows, int targetWidth)
{
    Clear();
    top = bandTop;
    rows = bandRows;
    width = targetWidth;
    words = (targetWidth + 63) / 64;
    stride = words * 64 + kBlock;
    const size_t entries = static_cast<size_t>(rows) * stride, maskWords = static_cast<size_t>(rows) * words;
    if (u.size() < entries) u.resize(entries);
    if (v.size() < entries) v.resize(entries);
    if (positioned.size() < maskWords) positioned.resize(maskWords);
    // Room for a pixel in four: more than a grid folding over itself keeps
    // aside, less than piles of triangles would.
    earlier.reserve(static_cast<size_t>(rows) * targetWidth / 4);
}

void BandPositions::Clear()
{
    if (lastRow >= firstRow)
        std::fill(positioned.begin() + static_cast<std::ptrdiff_t>(firstRow) * words,
                  positioned.begin() + static_cast<std::ptrdiff_t>(lastRow + 1) * words, 0);
    firstRow = std::numeric_limits<int>::max();
    lastRow = -1;
    earlier.clear();
    lost = false;
}

} // namespace d3d9
