// The "Alpha" transition plug-in: 60 transitions that mix two 32-bit ARGB
// pictures on the processor, pixel by pixel.
//
// Arithmetic rules every transition follows:
// - Progress p = pos / total and q = (total - pos) / total are doubles.
// - A scaled value "s * pos / total" forms the product s * pos as a 64-bit
//   integer, then divides it by total in double; anything added or subtracted
//   afterwards ("s * pos / total - B") is added in double, and the whole is
//   truncated toward zero once, at the end. Weights "x * 255 / B" on integers
//   are integer divisions (the same truncation toward zero).
// - Values held in single precision (the 0.4 band factor, the tile slope, the
//   radii, the sweep angle and its sines) are stored as float; arithmetic on
//   them is done in double.
// - Band widths: a weight across a band of width B at depth d (d from 0 to B)
//   is 0 at d <= 0 and 255 at d >= B; a band of width 0 therefore has no
//   inside and every pixel in it takes the weight 255 (the picture the band
//   leads to), so a Smooth member on a tiny tile behaves as its plain edge.
//   Weights are limited to 0 to 255.
// - Tiles: n = tiles when tiles >= 2, else 1; the tile size is W div n and
//   H div n but at least one pixel, so more tiles than pixels give one-pixel
//   tiles.
// - Each call checks its frames: three frames of the same width and height,
//   pixels set, rows at least a width of pixels apart, 0 < total and
//   pos <= total; otherwise it returns 0 and writes nothing.
// - A whole row taken from one picture copies that row's width of pixels,
//   each frame addressed with its own stride.
// - Block and offset lists follow the picture size: "Pixel" takes its
//   NoiseTable entries modulo 2048 past the 2048th block, and "Stream" its
//   offsets from NoiseTable entry (i mod 2048); a jitter amplitude of 0
//   (tiles under 5 rows) gives offsets of 0. "Pixel Line" treats direction
//   codes other than 0 to 3 as code 3.
#pragma once

#include <array>
#include <cstdint>

#include "TransitionPlugin.h"

namespace mistveil {

inline constexpr int kTransitionCount = 60;
inline constexpr int kNoiseTableSize = 2048;

struct AlphaTables {
    std::array<std::int32_t, kNoiseTableSize> noise;
    std::array<int, 256> sine;
    std::array<int, 256> cosine;
    std::array<BYTE, 256> ramp;
};

// Built once when the module is loaded; read-only afterwards.
const AlphaTables& Tables();

// The module descriptor RegisterTransition hands out: "Alpha" and the two
// functions below.
const TransitionModule& Module();

// The transition table, index = id.
const std::array<TransitionInfo, kTransitionCount>& TransitionTable();

void EnumTransitions(TransitionEnumProc proc, void* user);
TransitionFunc FindTransitionFunc(int id);

// Per channel (w * A + (255 - w) * B) div 255, alpha 255. Pixels are 32-bit
// words: alpha in bits 24-31, then red, green, blue. w is 0 to 255.
inline std::uint32_t BlendArgb(int w, std::uint32_t a, std::uint32_t b)
{
    // Red and blue share one multiply in two 16-bit lanes; x div 255 is
    // (x + 1 + (x >> 8)) >> 8 for every x up to 255 * 255.
    const std::uint32_t wa = static_cast<std::uint32_t>(w);
    const std::uint32_t wb = 255u - wa;
    std::uint32_t rb = (a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb;
    std::uint32_t g = (a >> 8 & 255u) * wa + (b >> 8 & 255u) * wb;
    rb = (rb + 0x00010001u + (rb >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu;
    g = (g + 1u + (g >> 8)) >> 8;
    return 0xFF000000u | rb | g << 8;
}

} // namespace mistveil
