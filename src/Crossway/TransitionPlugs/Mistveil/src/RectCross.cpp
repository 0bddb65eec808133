// Rectangles centred in each tile ("Rect In", "Rect Out") and the cross
// left between four corner squares ("Cross In", "Cross Out").
#include "AlphaRender.h"

#include <algorithm>
#include <array>

namespace mistveil {
namespace {

// Half-open: left <= x < right, top <= y < bottom.
struct Rect {
    int left;
    int top;
    int right;
    int bottom;
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
};

// The centred rectangle of fraction f (single precision) in an S x T box.
Rect CentredRect(int S, int T, float f)
{
    Rect r;
    r.left = Trunc(S - S * static_cast<double>(f)) >> 1;
    r.right = Trunc(r.left + S * static_cast<double>(f));
    r.top = Trunc(T - T * static_cast<double>(f)) >> 1;
    r.bottom = Trunc(r.top + T * static_cast<double>(f));
    return r;
}

// "Rect In" and "Rect Out": inside the rectangle of fraction f, `inside`;
// elsewhere `outside`.
void RenderRect(const Call& c, float f, int inside, int outside)
{
    const Rect r = CentredRect(c.tw, c.th, f);
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) {
        if (r.top <= v && v < r.bottom) {
            runs.Add(r.left, outside);
            runs.Add(r.right, inside);
        }
        runs.Add(c.tw, outside);
    });
}

// The soft-bordered rectangle of the Smooth members, in a box enlarged by
// the border widths a (left, right) and b (top, bottom).
struct SoftRect {
    int a;
    int b;
    Rect outer;
    Rect inner;

    SoftRect(int tw, int th, float f) : a(Trunc(tw * kBandFactor / 2)), b(Trunc(th * kBandFactor / 2))
    {
        const int S = tw + 2 * a;
        const int T = th + 2 * b;
        outer = CentredRect(S, T, f);
        inner = Rect{outer.left + a, outer.top + b, outer.right - a, outer.bottom - b};
        inner.left = std::min(inner.left, S / 2);
        inner.right = std::max(inner.right, S / 2);
        inner.top = std::min(inner.top, T / 2);
        inner.bottom = std::max(inner.bottom, T / 2);
    }

    // The border weight of a point of the box that lies in `outer` but not in
    // `inner`: the first matching side, the corner squares split along their
    // diagonals (scaled by a and b), left and right winning ties. Every side
    // is tested and the first that holds chosen, with no branch, so that
    // loops calling it vectorise.
    int BorderWeight(int X, int Y) const
    {
        const Rect& I = inner;
        const Rect& O = outer;
        const bool besideRows = (I.top <= Y) & (Y <= I.bottom);
        const bool besideColumns = (I.left <= X) & (X <= I.right);
        const bool left = (X < I.left) & (besideRows | ((Y < I.top) & ((I.top - Y) * a <= (I.left - X) * b)) |
                                          ((Y > I.bottom) & ((Y - I.bottom) * a <= (I.left - X) * b)));
        const bool right = (X >= I.right) & (besideRows | ((Y < I.top) & ((X - I.right) * b >= (I.top - Y) * a)) |
                                             ((Y > I.bottom) & ((X - I.right) * b >= (Y - I.bottom) * a)));
        const bool top = (Y < I.top) & (besideColumns | ((X < I.left) & ((I.left - X) * b < (I.top - Y) * a)) |
                                         ((X > I.right) & ((X - I.right) * b < (I.top - Y) * a)));
        const bool bottom =
            (Y >= I.bottom) & (besideColumns | ((X < I.left) & ((I.left - X) * b < (Y - I.bottom) * a)) |
                               ((X > I.right) & ((X - I.right) * b < (Y - I.bottom) * a)));
        // With no side, a distance at the end of a band of no width: 255.
        int d = 0;
        int band = 0;
        d = bottom ? O.bottom - Y : d;
        band = bottom ? b : band;
        d = top ? Y - O.top : d;
        band = top ? b : band;
        d = right ? O.right - X : d;
        band = right ? a : band;
        d = left ? X - O.left : d;
        band = left ? a : band;
        return BandWeight(d, band);
    }
};

// The Smooth rectangles: `inside` in the inner rectangle, `outside` beyond
// the outer one; the border rises from `outside` at the outer edge to
// `inside` at the inner edge.
void RenderSoftRect(const Call& c, float f, bool growing)
{
    const SoftRect rect(c.tw, c.th, f);
    const int tw = c.tw;
    const Choice inside = static_cast<Choice>(growing ? kShowTo : kShowFrom);
    const Choice outside = static_cast<Choice>(growing ? kShowFrom : kShowTo);
    // The tile columns of a rectangle of the box in the box's row Y.
    const auto columns = [&](const Rect& box, int Y) {
        if (!(box.top <= Y && Y < box.bottom)) return std::pair(0, 0);
        const int begin = std::clamp(box.left - rect.a, 0, tw);
        return std::pair(begin, std::clamp(box.right - rect.a, begin, tw));
    };
    RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
        const int Y = v + rect.b;
        const auto [outerBegin, outerEnd] = columns(rect.outer, Y);
        const auto [innerBegin, innerEnd] = columns(rect.inner, Y);
        const auto border = [&](int begin, int end) {
            RunVectorised([&]() __attribute__((always_inline)) {
                // Locals, which the loop's stores cannot alias.
                Choice* const out = choices;
                const SoftRect box = rect;
                const int row = Y;
                // w growing, 255 - w shrinking.
                const int offset = growing ? 0 : 255;
                const int sign = growing ? 1 : -1;
                for (int u = begin; u < end; ++u)
                    out[u] = static_cast<Choice>(offset + sign * box.BorderWeight(u + box.a, row));
            });
        };
        // The inner rectangle wins over the outer one, which it may reach
        // past; the border is the rest of the outer one.
        std::fill(choices, choices + tw, outside);
        border(outerBegin, std::min(innerBegin, outerEnd));
        border(std::max(innerEnd, outerBegin), outerEnd);
        std::fill(choices + innerBegin, choices + innerEnd, inside);
    });
}

// The corner-square distance of a band pixel of the Smooth crosses, for
// corner squares of s columns and r rows and a band width B: the value of
// the first case that holds. Every case is worked out and the later ones
// overwritten by the earlier, with no branch, so that loops calling it
// vectorise.
inline int CornerDistance(int u, int v, int tw, int th, int s, int r, int B)
{
    const bool left = u < tw / 2;
    const bool top = v < th / 2;
    const bool topBand = (r < v) & (v < r + B);
    const bool bottomBand = (th - r - B < v) & (v < th - r);
    const bool besideLeft = (s < u) & (u < s + B);
    const bool besideRight = (tw - s - B < u) & (u < tw - s);
    const bool rightWithEdge = (tw - s - B <= u) & (u < tw - s);
    int d = (v <= r) | (v >= r + B) | !top ? th - r - v : v - r;
    d = !left & besideRight ? tw - s - u : d;
    d = left & besideLeft ? u - s : d;
    d = left & !top & besideLeft & bottomBand ? std::max(th - r - v, u - s) : d;
    d = !left & !top & rightWithEdge & bottomBand ? std::max(tw - s - u, th - r - v) : d;
    d = !left & top & rightWithEdge & topBand ? std::max(v - r, tw - s - u) : d;
    d = left & top & (s < u) & (u <= s + B) & topBand ? std::max(v - r, u - s) : d;
    return d;
}

// The Smooth crosses: corner squares of s by r show `corner`, the cross
// `cross`; the band between them is weighted by the corner distance.
void RenderSoftCross(const Call& c, int s, int r, int B, bool closing)
{
    const int tw = c.tw;
    const int th = c.th;
    const Choice corner = static_cast<Choice>(closing ? kShowTo : kShowFrom);
    const Choice cross = static_cast<Choice>(closing ? kShowFrom : kShowTo);
    // Whether a column is in a corner square's columns or in the cross's
    // middle columns changes only at these cuts, so a row goes in stretches
    // between them, each a corner square, the cross or the band alone.
    std::array<int, 6> cuts{0, s + 1, tw - s, B + s, tw - s - B + 1, tw};
    for (int& cut : cuts) cut = std::clamp(cut, 0, tw);
    std::sort(cuts.begin(), cuts.end());
    RenderTileRows(c, tw, th, [&](int v, Choice* choices) {
        const bool besideCorner = v <= r || v >= th - r;
        const bool acrossArm = B + r <= v && v <= th - r - B;
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int begin = cuts[i];
            const int end = cuts[i + 1];
            if (begin == end) continue;
            if ((begin <= s || begin >= tw - s) && besideCorner) {
                std::fill(choices + begin, choices + end, corner);
            } else if ((B + s <= begin && begin <= tw - s - B) || acrossArm) {
                std::fill(choices + begin, choices + end, cross);
            } else {
                RunVectorised([&]() __attribute__((always_inline)) {
                    // Locals, which the loop's stores cannot alias.
                    Choice* const out = choices;
                    const int row = v;
                    const int columns = tw;
                    const int rows = th;
                    const int cornerColumns = s;
                    const int cornerRows = r;
                    const int band = B;
                    // w opening, 255 - w closing.
                    const int offset = closing ? 255 : 0;
                    const int sign = closing ? -1 : 1;
                    for (int u = begin; u < end; ++u) {
                        const int distance = CornerDistance(u, row, columns, rows, cornerColumns, cornerRows, band);
                        out[u] = static_cast<Choice>(offset + sign * BandWeight(distance, band));
                    }
                });
            }
        }
    });
}

// "Cross In" and "Cross Out": rows k < v < th - k show `middle` whole; in
// the other rows h < u < tw - h shows `middle`, the rest `corner`.
void RenderCross(const Call& c, int h, int k, int middle, int corner)
{
    const int tw = c.tw;
    const int th = c.th;
    RenderRuns(c, tw, th, [&](int v, TileRuns& runs) {
        if (!(k < v && v < th - k)) {
            runs.Add(h + 1, corner);
            runs.Add(tw - h, middle);
        }
        runs.Add(tw, k < v && v < th - k ? middle : corner);
    });
}

} // namespace

int RectIn(const Call& c)
{
    RenderRect(c, static_cast<float>(c.q), kShowFrom, kShowTo);
    return 1;
}

int FadeRectIn(const Call& c)
{
    const float f = static_cast<float>(c.q);
    RenderRect(c, f, kShowFrom, FromWeight(Trunc(f * 255.0)));
    return 1;
}

int SmoothRectIn(const Call& c)
{
    RenderSoftRect(c, static_cast<float>(c.q), false);
    return 1;
}

int RectOut(const Call& c)
{
    RenderRect(c, static_cast<float>(c.p), kShowTo, kShowFrom);
    return 1;
}

int FadeRectOut(const Call& c)
{
    const float f = static_cast<float>(c.p);
    RenderRect(c, f, ToWeight(Trunc(f * 255.0)), kShowFrom);
    return 1;
}

int SmoothRectOut(const Call& c)
{
    RenderSoftRect(c, static_cast<float>(c.p), true);
    return 1;
}

int CrossIn(const Call& c)
{
    RenderCross(c, Trunc(c.Scaled(c.tw) / 2), Trunc(c.Scaled(c.th) / 2), kShowFrom, kShowTo);
    return 1;
}

int FadeCrossIn(const Call& c)
{
    RenderCross(c, Trunc(c.Scaled(c.tw) / 2), Trunc(c.Scaled(c.th) / 2), kShowFrom, ToWeight(c.PosWeight()));
    return 1;
}

int SmoothCrossIn(const Call& c)
{
    const int B = Trunc((c.th / 2) * kBandFactor);
    const int s = Trunc(c.Scaled(B + c.tw / 2) - B);
    const int r = Trunc(c.Scaled(c.th / 2 + B) - B);
    RenderSoftCross(c, s, r, B, true);
    return 1;
}

int CrossOut(const Call& c)
{
    RenderCross(c, Trunc(c.tw * c.q / 2), Trunc(c.q * c.th / 2), kShowTo, kShowFrom);
    return 1;
}

int FadeCrossOut(const Call& c)
{
    RenderCross(c, Trunc(c.tw * c.q / 2), Trunc(c.q * c.th / 2), ToWeight(c.PosWeight()), kShowFrom);
    return 1;
}

int SmoothCrossOut(const Call& c)
{
    const int B = Trunc((c.th / 2) * kBandFactor);
    const int s = Trunc((B + c.tw / 2) * c.q - B);
    const int r = Trunc(c.q * (c.th / 2 + B) - B);
    RenderSoftCross(c, s, r, B, false);
    return 1;
}

} // namespace mistveil
