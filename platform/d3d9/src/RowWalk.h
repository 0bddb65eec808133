// The rows of a triangle, top to bottom: each row's covered pixels, found
// from the three edges without dividing, and the attributes at its first
// covered pixel, interpolated afresh on every row from the corners' values.
// Shared by the rasteriser's pixel-by-pixel path and the span kernels'
// triangle builds, so that both walk the rows the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "SpanKernel.h"

namespace d3d9 {

// Edge a->b of a triangle whose corners run clockwise on the screen: positive
// inside. Pixels exactly on the edge belong to it only when it is a top edge
// (horizontal, running right) or a left edge (running up).
struct Edge {
    std::int64_t stepX, stepY, bias; // change per pixel right and down
};

// q = floor(a / b) and r = a - q * b, for b > 0.
inline void FloorDivide(std::int64_t a, std::int64_t b, std::int64_t* q, std::int64_t* r)
{
    *q = a / b;
    *r = a % b;
    if (*r < 0) {
        --*q;
        *r += b;
    }
}

// The bound one edge puts on the covered pixels of each row, carried from
// row to row without dividing. At the row's first pixel the edge value less
// its bias is q * |stepX| + r with 0 <= r < |stepX|: an edge rising to the
// right is first reached at pixel -q, one falling to the right is last
// reached at pixel q. An edge constant along the row keeps that value in q.
class EdgeBound {
public:
    EdgeBound(const Edge& edge, std::int64_t rowStart) : m_step(edge.stepX)
    {
        const std::int64_t value = rowStart - edge.bias;
        const std::int64_t divisor = edge.stepX < 0 ? -edge.stepX : edge.stepX;
        if (divisor == 0) {
            m_q = value;
            m_qStep = edge.stepY;
            return;
        }
        m_divisor = divisor;
        FloorDivide(value, divisor, &m_q, &m_r);
        FloorDivide(edge.stepY, divisor, &m_qStep, &m_rStep);
    }

    // Narrows first..last to the pixels inside the edge.
    void Clip(std::int64_t* first, std::int64_t* last) const
    {
        if (m_step > 0)
            *first = std::max(*first, -m_q);
        else if (m_step < 0)
            *last = std::min(*last, m_q);
        else if (m_q < 0)
            *last = -1;
    }

    void NextRow()
    {
        // Without a branch: whether the remainder carries follows no
        // pattern a predictor could learn.
        m_r += m_rStep;
        const std::int64_t carry = m_r >= m_divisor;
        m_q += m_qStep + carry;
        m_r -= m_divisor & -carry;
    }

private:
    std::int64_t m_step;
    // |stepX|; for an edge constant along the row, a remainder of 0 never
    // reaches it.
    std::int64_t m_divisor = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_q = 0, m_r = 0;
    std::int64_t m_qStep = 0, m_rStep = 0; // stepY as m_qStep * |stepX| + m_rStep
};

// What the attributes of a triangle's pixels are made of: their values at
// corner 0 and the differences to corners 1 and 2, weighed by the values of
// edges 1 and 2 over twice the area (corners 1 and 2's barycentric weights).
struct CornerAttributes {
    double invArea;
    double z, q, uq, vq;                           // at corner 0
    double dz1, dz2, dq1, dq2, du1, du2, dv1, dv2; // corners 1 and 2 minus corner 0
};

// Edge k lies opposite corner k; the walk starts at the row whose edge
// values at the triangle's left column are `rowStart`.
class RowWalk {
public:
    RowWalk(const Edge (&edges)[3], const std::int64_t (&rowStart)[3], std::int64_t width,
            const CornerAttributes& corners)
        : m_bounds{{edges[0], rowStart[0]}, {edges[1], rowStart[1]}, {edges[2], rowStart[2]}},
          m_width(width),
          m_rowEdge1(rowStart[1]),
          m_rowEdge2(rowStart[2]),
          m_stepX1(edges[1].stepX),
          m_stepX2(edges[2].stepX),
          m_stepY1(edges[1].stepY),
          m_stepY2(edges[2].stepY),
          m_corners(corners)
    {
    }

    // Moves on to the next row. Its covered span, counted from the left
    // column, is first..last: where all three edge values reach their bias.
    // Each is linear in x, so the span's ends are exactly those a test of
    // every pixel would find. False when the row has none; else the
    // attributes at `first` go to z, q, uq and vq of `span`.
    [[gnu::always_inline]] bool Next(std::int64_t& first, std::int64_t& last, SpanAttributes& span)
    {
        first = 0, last = m_width;
        for (EdgeBound& bound : m_bounds) {
            bound.Clip(&first, &last);
            bound.NextRow();
        }
        const std::int64_t rowEdge1 = m_rowEdge1, rowEdge2 = m_rowEdge2;
        m_rowEdge1 += m_stepY1, m_rowEdge2 += m_stepY2;
        if (first > last) return false;
        const CornerAttributes& c = m_corners;
        const double l1 = static_cast<double>(rowEdge1 + first * m_stepX1) * c.invArea;
        const double l2 = static_cast<double>(rowEdge2 + first * m_stepX2) * c.invArea;
        span.z = c.z + l1 * c.dz1 + l2 * c.dz2;
        span.q = c.q + l1 * c.dq1 + l2 * c.dq2;
        span.uq = c.uq + l1 * c.du1 + l2 * c.du2;
        span.vq = c.vq + l1 * c.dv1 + l2 * c.dv2;
        return true;
    }

private:
    EdgeBound m_bounds[3];
    std::int64_t m_width;                // the right column less the left
    std::int64_t m_rowEdge1, m_rowEdge2; // edges 1 and 2 at the row's left column
    std::int64_t m_stepX1, m_stepX2, m_stepY1, m_stepY2;
    CornerAttributes m_corners;
};

} // namespace d3d9
