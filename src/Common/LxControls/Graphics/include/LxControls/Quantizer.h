// Colour reduction for GIF output: an octree over a picture's colours gives a
// palette of at most maxColors - 1 colours, and serpentine Stucki error
// diffusion picks each pixel's palette index.
//
// The quantizer works in passes that descendants may replace: counting the
// pixels, building the palette, mapping each pixel to a palette index. The
// mapping asks a colour lookup through a dither engine; the Stucki ditherer
// spreads each pixel's error over the next two pixels and two rows.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "base/Types.h"

namespace lx {

class TGPBitmap;
class TGPImage;

// A picture's palette (entry maxColors is opaque black, entries between the
// colours and it keep what the palette held before) and one index byte per
// pixel.
struct TIndexedPicture {
    int Width = 0;
    int Height = 0;
    std::array<DWORD, 256> Palette{}; // ARGB
    std::vector<BYTE> Indexes;        // Width x Height, rows top-down

    BYTE IndexAt(int x, int y) const { return Indexes[static_cast<size_t>(y) * Width + x]; }
};

// Rows of 32-bit ARGB pixels (stride in bytes), or of index bytes.
struct TPixelRows {
    BYTE* Scan0 = nullptr;
    int Stride = 0;
    int Width = 0;
    int Height = 0;

    DWORD* Pixels(int y) const { return reinterpret_cast<DWORD*>(Row(y)); }
    BYTE* Row(int y) const { return Scan0 + static_cast<ptrdiff_t>(y) * Stride; }
};

class TQuantizer {
public:
    virtual ~TQuantizer();
    TQuantizer(const TQuantizer&) = delete;
    TQuantizer& operator=(const TQuantizer&) = delete;

    // The image drawn at its size into 32-bit ARGB and reduced to a new
    // 8bppIndexed bitmap; a failing GDI+ call raises the GDI+ exception of
    // its status.
    std::unique_ptr<TGPBitmap> Quantize(TGPImage* image);
    // The same passes over 32-bit ARGB pixels (stride in bytes), palette
    // entries starting at 0; the pixels are left as they are.
    TIndexedPicture QuantizePixels(const DWORD* pixels, int width, int height, int stride);

    // The palette entry for a pixel (after the palette was built) and its colour.
    virtual BYTE PaletteIndexOf(DWORD pixel, DWORD& colour) const = 0;

protected:
    explicit TQuantizer(bool singlePass) : m_singlePass(singlePass) {}

    virtual void CountPixel(DWORD) {}
    // Every pixel of every row through CountPixel.
    virtual void CountPixels(const TPixelRows& pixels);
    // Each pixel's index, found by dithering, into indexes; the palette
    // colour chosen is written back over the pixel.
    virtual void MapPixels(const TPixelRows& pixels, const TPixelRows& indexes);
    virtual void BuildPalette(DWORD* entries, UINT count) = 0;

private:
    void Run(const TPixelRows& pixels, DWORD* palette, UINT paletteCount, const TPixelRows& indexes);
    bool m_singlePass;
};

class TOctree;

// Quantizes one picture (make a new one for each picture).
class TOctreeQuantizer : public TQuantizer {
public:
    // vcl::Exception "The number of colors should be less than 256" for
    // maxColors >= 256, else "This should be between 1 and 8" for colour bits
    // outside 1..8. The palette gets at most maxColors - 1 colours; the
    // program uses 255 colours of 8 bits.
    TOctreeQuantizer(int maxColors, int maxColorBits);
    ~TOctreeQuantizer() override;

    // Alpha 0 gives the transparent entry maxColors; other pixels the
    // nearest leaf of the tree.
    BYTE PaletteIndexOf(DWORD pixel, DWORD& colour) const override;
    // Index and colour of the palette entry for an opaque colour.
    BYTE Match(BYTE red, BYTE green, BYTE blue, DWORD& colour) const;

protected:
    void CountPixel(DWORD pixel) override;
    void BuildPalette(DWORD* entries, UINT count) override;

private:
    int m_maxColors;
    std::unique_ptr<TOctree> m_octree;
};

class TColorLookup {
public:
    virtual ~TColorLookup() = default;
    // The palette index for the colour; the entry's colour in red, green, blue.
    virtual BYTE Match(BYTE& red, BYTE& green, BYTE& blue) = 0;
};

// The quantizer's index of the opaque colour.
class TOctreeColorLookup : public TColorLookup {
public:
    explicit TOctreeColorLookup(const TQuantizer* quantizer) : m_quantizer(quantizer) {}
    BYTE Match(BYTE& red, BYTE& green, BYTE& blue) override;

private:
    const TQuantizer* m_quantizer;
};

// Walks the rows in serpentine order: left to right, then right to left.
// The plain engine looks each colour up as it is.
class TDitherEngine {
public:
    TDitherEngine(TColorLookup* lookup, int width) : m_lookup(lookup), m_width(width) {}
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;

    // The index for the pixel, its palette colour in red, green, blue; the
    // column moves on by the direction.
    virtual BYTE DitherPixel(BYTE& red, BYTE& green, BYTE& blue);
    virtual void NewRow();

    int Column() const { return m_column; }
    bool InRow() const { return m_column >= 0 && m_column < m_width; }
    int Width() const { return m_width; }
    int Direction() const { return m_direction; }

protected:
    TColorLookup* m_lookup;

private:
    int m_width;
    int m_direction = 1;
    int m_column = 0;
};

// Error diffusion over the current row and the two after it, up to two
// pixels either side; Spread says how an error is shared.
class T5by3Ditherer : public TDitherEngine {
public:
    T5by3Ditherer(TColorLookup* lookup, int width);
    BYTE DitherPixel(BYTE& red, BYTE& green, BYTE& blue) override;
    void NewRow() override;

protected:
    enum { kCurrent, kNext, kAfterNext };
    // Adds weight x error at the offset (in the scan direction) of a row.
    void AddError(int channel, int row, int offset, int weighted);
    virtual void Spread(int channel, int error) = 0;
    int m_divisor = 1;

private:
    std::vector<int> m_rows[3][3]; // channel, then current / next / after next
    int m_position = 2;
};

// Stucki weights (sum 42): current row +1: 8, +2: 4; next row -2..+2:
// 2 4 8 4 2; the row after: 1 2 4 2 1.
class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(TColorLookup* lookup, int width);

protected:
    void Spread(int channel, int error) override;
};

} // namespace lx
