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

} // namespace d3d9
