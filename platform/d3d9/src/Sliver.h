// Rows of a few pixels, as thin and small triangles have them, drawn many
// at a time. Handed to the span kernels one by one, such a row pays a call,
// a vector loop padded to whole vectors and sampling and writing loops of
// two or three turns each, more than its pixels cost. Queued here, the rows
// are expanded into one run of pixels that is sampled and written in one
// pass. Every pixel gets the values the span kernels would give it: its
// row's attributes at the row's first pixel, the same formula.
#pragma once

#include <cstdint>

#include "Rasteriser.h"
#include "SpanKernel.h"

namespace d3d9 {

// The longest row queued; longer rows go to the span kernels.
inline constexpr int kSliverRow = 8;

// A queued row: the attributes at its first pixel, its length (1 to
// kSliverRow) and where that pixel lies in the target (row * pitch + column).
struct SliverRow {
    double z, q, uq, vq, invQ;
    std::int32_t count;
    std::int32_t index;
};

// What every row of a triangle shares: its slopes and texture scale (the
// per-row fields of `slopes` are not read), the texture, and the target as
// a span target whose colour and depth point at pixel 0 of the target.
struct SliverTriangle {
    SpanAttributes slopes;
    TextureView texture;
    bool linear;
    SpanTarget target;
};

// A batch of queued rows holds at most this many pixels: the pixels of a
// row are expanded kSliverRow at a time whatever its length, the entries
// past it overwritten by the next row.
inline constexpr int kSliverBatch = kSpanChunk;

// Draws `count` rows, the lengths of all but the last summing to at most
// kSliverBatch - kSliverRow, their pixels all different (the rows of one
// triangle): reads every pixel's colour and depth before writing any.
// `values` is scratch.
void DrawSliverRows(const SliverTriangle& t, const SliverRow* rows, int count, SpanValues& values);
void DrawSliverRowsBaseline(const SliverTriangle& t, const SliverRow* rows, int count, SpanValues& values);
void DrawSliverRowsAvx2(const SliverTriangle& t, const SliverRow* rows, int count, SpanValues& values);

// Rows of one triangle queued until a batch is full, then drawn.
class SliverRows {
public:
    explicit SliverRows(const SliverTriangle& triangle) : m_triangle(triangle) {}
    SliverRows(const SliverRows&) = delete;
    SliverRows& operator=(const SliverRows&) = delete;

    // Queues a row of `count` pixels (1 to kSliverRow) starting at pixel
    // `index` of the target, with the attributes `row` at that pixel.
    void Add(const SpanAttributes& row, int count, std::int32_t index)
    {
        if (m_pixels + kSliverRow > kSliverBatch) Flush();
        m_rows[m_count++] = {row.z, row.q, row.uq, row.vq, row.invQ, count, index};
        m_pixels += count;
    }

    // Draws the queued rows.
    void Flush()
    {
        if (m_count == 0) return;
        DrawSliverRows(m_triangle, m_rows, m_count, m_values);
        m_count = 0;
        m_pixels = 0;
    }

private:
    SliverTriangle m_triangle;
    int m_count = 0, m_pixels = 0;
    SliverRow m_rows[kSliverBatch]; // every row has a pixel at least
    SpanValues m_values;
};

} // namespace d3d9
