// Colour reduction for GIF output: an octree over a picture's colours gives a
// palette of at most maxColors - 1 colours, and serpentine Stucki error
// diffusion picks each pixel's palette index.
//
// The result is an indexed picture: the palette (entry maxColors is opaque
// black, entries between the colours and it stay 0) and one index byte per
// pixel, which the GIF picture class turns into an 8bppIndexed bitmap.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "base/Types.h"

struct GpImage;

namespace lx {

struct TIndexedPicture {
    int Width = 0;
    int Height = 0;
    std::array<DWORD, 256> Palette{}; // ARGB
    std::vector<BYTE> Indexes;        // Width x Height, rows top-down

    BYTE IndexAt(int x, int y) const { return Indexes[static_cast<size_t>(y) * Width + x]; }
};

class TOctree;

// Quantizes one picture (make a new one for each picture).
class TOctreeQuantizer {
public:
    // vcl::Exception "The number of colors should be less than 256" for
    // maxColors >= 256, else "This should be between 1 and 8" for colour bits
    // outside 1..8. The palette gets at most maxColors - 1 colours; the
    // program uses 255 colours of 8 bits.
    TOctreeQuantizer(int maxColors, int maxColorBits);
    ~TOctreeQuantizer();
    TOctreeQuantizer(const TOctreeQuantizer&) = delete;
    TOctreeQuantizer& operator=(const TOctreeQuantizer&) = delete;

    // The image drawn at its size into 32-bit ARGB and quantized; a failing
    // GDI+ call raises vcl::Exception "GDI+ status <n>".
    TIndexedPicture Quantize(GpImage* image);
    // 32-bit ARGB pixels (stride in bytes); alpha plays no part in the colours.
    TIndexedPicture QuantizePixels(const DWORD* pixels, int width, int height, int stride);

    // Index and colour of the palette entry for an opaque colour (after Quantize).
    BYTE Match(BYTE red, BYTE green, BYTE blue, DWORD& colour) const;

private:
    int m_maxColors;
    std::unique_ptr<TOctree> m_octree;
};

} // namespace lx
