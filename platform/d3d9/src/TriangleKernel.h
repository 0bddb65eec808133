// A triangle's rows drawn by the span kernels in one call. A transition's
// grid cells are triangles of rows a few dozen pixels long; handed to the
// span kernels one row at a time, each row pays a call, the choice of the
// loops its states need and the unpacking of its attributes, about as much
// as a third of its pixels. Walked inside the kernel builds, the rows share
// one call and one choice, and every row's span is drawn by the span
// kernels' own arithmetic, sampler and writer: the pixels are those the
// span kernels give row by row.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "RowWalk.h"
#include "SpanKernel.h"

namespace d3d9 {

// Rows top to bottom of a triangle whose left column is `left`, drawn into
// a target `width` pixels wide whose rows lie `pitch` pixels apart.
struct TriangleRows {
    RowWalk walk; // at row `top`
    std::int64_t top, bottom, left;
    // The slopes along a row, the texture scale and offset; for a triangle
    // at one depth (`oneDepth`) also invQ, which then holds on every row.
    SpanAttributes span;
    bool oneDepth;
    TextureView texture;
    bool linear;
    // The states, with colour and depth (null without a depth test) at the
    // target's first pixel.
    SpanTarget target;
    int pitch, width;
    // Rows of at most kSliverRow pixels go to the short-row queue, which
    // addresses pixels by 32-bit index.
    bool queueShortRows;
};

void DrawTriangleRows(const TriangleRows& rows);
void DrawTriangleRowsBaseline(const TriangleRows& rows);
void DrawTriangleRowsAvx2(const TriangleRows& rows);
void DrawTriangleRowsAvx512(const TriangleRows& rows);

// The texel positions of a band of rows' pixels, computed triangle by
// triangle and drawn later a run of pixels at a time. A grid's triangles
// have rows of a dozen pixels, and drawn one row at a time each row pays for
// its sampling and writing loops as much as for its pixels; positioned here
// first, the rows of neighbouring triangles join into runs as long as the
// band is wide. A pixel positioned twice holds the later position, its
// earlier one kept aside while there is room: drawing the kept positions in
// the order they were kept and then the band's is drawing each triangle in
// turn, as a blended draw must; a draw writing its texels unblended draws
// the band's alone, the last triangle's texels over the others'.
struct BandPositions {
    // A pixel's position before a later triangle's.
    struct Earlier {
        std::int32_t row, column, u, v;
    };

    int top = 0, rows = 0;                 // the band's rows, top .. top + rows - 1
    int width = 0;                         // the target's
    int stride = 0;                        // entries a row: the mask's columns and a block past them
    int words = 0;                         // mask words a row
    std::vector<std::int32_t> u, v;        // in 1/256 texel, as the span kernels give them
    std::vector<std::uint64_t> positioned; // a bit a pixel
    int firstRow = std::numeric_limits<int>::max(), lastRow = -1; // the rows holding positioned pixels
    std::vector<Earlier> earlier;                                 // never past its capacity, set by Reset
    bool lost = false;                                            // an earlier position found no room and is not kept

    // Makes room for rows top .. top + rows - 1 of a target `width` pixels
    // wide, none positioned. Throws std::bad_alloc.
    void Reset(int bandTop, int bandRows, int targetWidth);
    // Forgets every position.
    void Clear();
};

// How the positioned pixels are drawn: the texture, its filter, and the
// target's states, colour at the target's pixel 0 and no depth.
struct PositionedDraw {
    TextureView texture;
    bool linear;
    SpanTarget target;
    int pitch;
};

// Positions the rows of `rows` (its target is not read) in `band`, which
// holds them. Where an earlier position finds no room, `stopOnLoss` stops at
// its row and returns it, the rows above positioned; else the earlier
// position is lost. Returns the row past the last when all are positioned.
std::int64_t PositionTriangleRows(const TriangleRows& rows, BandPositions& band, bool stopOnLoss);
std::int64_t PositionTriangleRowsBaseline(const TriangleRows& rows, BandPositions& band, bool stopOnLoss);
std::int64_t PositionTriangleRowsAvx2(const TriangleRows& rows, BandPositions& band, bool stopOnLoss);
std::int64_t PositionTriangleRowsAvx512(const TriangleRows& rows, BandPositions& band, bool stopOnLoss);

// Draws the pixels positioned in `band`, run by run, each as the span
// kernels draw a span's pixels, after the kept earlier positions where the
// draw blends; they stay positioned.
void DrawPositioned(const BandPositions& band, const PositionedDraw& draw);
void DrawPositionedBaseline(const BandPositions& band, const PositionedDraw& draw);
void DrawPositionedAvx2(const BandPositions& band, const PositionedDraw& draw);
void DrawPositionedAvx512(const BandPositions& band, const PositionedDraw& draw);

} // namespace d3d9
