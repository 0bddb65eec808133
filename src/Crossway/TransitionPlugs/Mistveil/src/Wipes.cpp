// Straight edges parallel to a side of the tile: "Fade", the one-sided wipe
// "Down", the two-sided wipes "In" and "Out", and the comb "Interlace".
#include "AlphaRender.h"

#include <algorithm>
#include <vector>

namespace mistveil {
namespace {

// Direction codes 1 and 3 move along rows (the row-wise members), the
// others along columns.
bool AlongRows(int direction)
{
    return direction == 1 || direction == 3;
}

// Direction codes 0 and 2 (left, right) against all others.
bool Horizontal(int direction)
{
    return direction == 0 || direction == 2;
}

// Renders a shape that depends on one tile coordinate t along the axis of
// the direction: rows (t = v) for row-wise shapes, columns (t = u) else.
template <class Choice>
void RenderAlong(const Call& c, bool alongRows, int tw, int th, Choice choice)
{
    if (alongRows)
        Render(
            c, tw, th, [&](int v, int) { return choice(v); }, [](int, int, int, int) { return kShowFrom; });
    else
        RenderPixels(c, tw, th, [&](int u, int, int, int) { return choice(u); });
}

// "Down" and "Fade Down" cut the picture into m bands of their own.
int DownBands(int tiles)
{
    int m = tiles;
    if (m > 2) m *= 3;
    return m < 1 ? 1 : m;
}

// The shared shape of "Down" and "Fade Down": `shown` is what the growing
// part of each band shows.
int DownShape(const Call& c, int shown)
{
    const int m = DownBands(c.tiles);
    const bool rows = AlongRows(c.direction);
    const int L = std::max(1, (rows ? c.H : c.W) / m);
    const int tw = rows ? c.W : L;
    const int th = rows ? L : c.H;
    if (c.direction == 1 || c.direction == 0) {
        const int h = Trunc(L * c.p);
        RenderAlong(c, rows, tw, th, [&](int t) { return t < h ? shown : kShowFrom; });
    } else {
        const int h = Trunc(L * c.q);
        RenderAlong(c, rows, tw, th, [&](int t) { return t < h ? kShowFrom : shown; });
    }
    return 1;
}

// The axis of "In", "Out" and their variants: columns for the horizontal
// codes, rows (row-wise) for the others.
struct Axis {
    bool rows;
    int L;
};

Axis InOutAxis(const Call& c)
{
    return Horizontal(c.direction) ? Axis{false, c.tw} : Axis{true, c.th};
}

} // namespace

int Fade(const Call& c)
{
    // The ends are exact copies, alpha included.
    if (c.pos == 0) return CopyTransitionFrame(&c.out, &c.from);
    if (c.pos >= c.total) return CopyTransitionFrame(&c.out, &c.to);
    const int weight = FromWeight(Trunc(255 * c.q));
    Render(
        c, c.W, c.H, [&](int, int) { return weight; }, [](int, int, int, int) { return kShowFrom; });
    return 1;
}

int Down(const Call& c)
{
    return DownShape(c, kShowTo);
}

int FadeDown(const Call& c)
{
    return DownShape(c, FromWeight(Trunc(255 * c.q)));
}

int SmoothDown(const Call& c)
{
    const bool rows = AlongRows(c.direction);
    const int L = rows ? c.th : c.tw;
    const int B = Trunc(kBandFactor * L);
    const bool forward = c.direction == 1 || c.direction == 0;
    const int o = Trunc((forward ? c.p : c.q) * (L + B) - B);
    RenderAlong(c, rows, c.tw, c.th, [&](int t) {
        if (forward) {
            if (t < o) return kShowTo;
            return t <= o + B ? FromWeight(BandRatio(t - o, B)) : kShowFrom;
        }
        if (t < o) return kShowFrom;
        return t <= o + B ? ToWeight(BandRatio(t - o, B)) : kShowTo;
    });
    return 1;
}

int In(const Call& c)
{
    const Axis a = InOutAxis(c);
    const int h = Trunc(c.p * a.L / 2);
    RenderAlong(c, a.rows, c.tw, c.th, [&](int t) { return h < t && t < a.L - h ? kShowFrom : kShowTo; });
    return 1;
}

int FadeIn(const Call& c)
{
    const Axis a = InOutAxis(c);
    const int h = Trunc(c.p * a.L / 2);
    const int mix = FromWeight(Trunc(c.q * 255));
    RenderAlong(c, a.rows, c.tw, c.th, [&](int t) { return h < t && t < a.L - h ? kShowFrom : mix; });
    return 1;
}

int SmoothIn(const Call& c)
{
    const Axis a = InOutAxis(c);
    const int L = a.L;
    const int B = Trunc(kBandFactor * L);
    const double half = L / 2.0;
    const int r = Trunc(c.p * (half + B) - B);
    RenderAlong(c, a.rows, c.tw, c.th, [&](int t) {
        if (t <= r || t >= L - r) return kShowTo;
        if (r < t && t < r + B && t < half) return FromWeight(BandRatio(t - r, B));
        if (L - r - B < t && t < L - r && t >= half) return ToWeight(BandRatio(t + B - (L - r), B));
        return kShowFrom;
    });
    return 1;
}

int Out(const Call& c)
{
    const Axis a = InOutAxis(c);
    const int h = Trunc(c.q * a.L / 2);
    RenderAlong(c, a.rows, c.tw, c.th, [&](int t) { return t < h || t > a.L - h ? kShowFrom : kShowTo; });
    return 1;
}

int FadeOut(const Call& c)
{
    const Axis a = InOutAxis(c);
    const int h = Trunc(c.q * a.L / 2);
    const int mix = FromWeight(Trunc(c.q * 255));
    RenderAlong(c, a.rows, c.tw, c.th, [&](int t) { return t < h || t > a.L - h ? kShowFrom : mix; });
    return 1;
}

int SmoothOut(const Call& c)
{
    const Axis a = InOutAxis(c);
    const int L = a.L;
    const int B = Trunc(kBandFactor * L);
    const double half = L / 2.0;
    const int r = Trunc(c.q * (half + B) - B);
    RenderAlong(c, a.rows, c.tw, c.th, [&](int t) {
        if (t < r || t > L - r) return kShowFrom;
        if (r <= t && t <= r + B && t <= half) return ToWeight(BandRatio(t - r, B));
        if (L - r - B <= t && t <= L - r && t > half) return FromWeight(BandRatio(t + B - (L - r), B));
        return kShowTo;
    });
    return 1;
}

namespace {

// The comb of the "Interlace" members: bars of 8 rows moving along u for
// the horizontal codes, bars of 8 columns moving along v for the others.
// decide(t, L, evenBar) decides a pixel. It depends on t and the bar's
// parity alone, so both bars' choices along t are decided once per frame and
// every tile row is laid out from them.
template <class Decide>
void RenderInterlace(const Call& c, Decide decide)
{
    const bool horizontal = Horizontal(c.direction);
    const int L = horizontal ? c.tw : c.th;
    std::vector<Choice> even(static_cast<size_t>(L));
    std::vector<Choice> odd(static_cast<size_t>(L));
    for (int t = 0; t < L; ++t) {
        even[t] = static_cast<Choice>(decide(t, L, true));
        odd[t] = static_cast<Choice>(decide(t, L, false));
    }
    const int tw = c.tw;
    if (horizontal) {
        RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
            const std::vector<Choice>& bar = (v / 8) % 2 == 0 ? even : odd;
            std::copy(bar.begin(), bar.end(), choices);
        });
    } else {
        RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
            const Choice evenChoice = even[v];
            const Choice oddChoice = odd[v];
            for (int u = 0; u < tw; ++u) choices[u] = (u / 8) % 2 == 0 ? evenChoice : oddChoice;
        });
    }
}

} // namespace

int Interlace(const Call& c)
{
    const int L = Horizontal(c.direction) ? c.tw : c.th;
    const int h = Trunc(c.Scaled(L));
    RenderInterlace(c, [&](int t, int, bool even) {
        if (even) return t <= h ? kShowTo : kShowFrom;
        return t < L - h ? kShowFrom : kShowTo;
    });
    return 1;
}

int FadeInterlace(const Call& c)
{
    const int L = Horizontal(c.direction) ? c.tw : c.th;
    const int h = Trunc(c.Scaled(L));
    const int mix = ToWeight(c.PosWeight());
    RenderInterlace(c, [&](int t, int, bool even) {
        if (even) return t > h ? kShowFrom : mix;
        return t < L - h ? kShowFrom : mix;
    });
    return 1;
}

int SmoothInterlace(const Call& c)
{
    const int B = Trunc(kBandFactor * c.tw);
    const int L = Horizontal(c.direction) ? c.tw : c.th;
    const int g = Trunc(c.Scaled(L + B) - B);
    RenderInterlace(c, [&](int t, int, bool even) {
        if (even) {
            if (t <= g) return kShowTo;
            return t > g + B ? kShowFrom : FromWeight(BandScaled(t - g, B));
        }
        if (t >= L - g) return kShowTo;
        return t < L - g - B ? kShowFrom : FromWeight(BandScaled(L - g - t, B));
    });
    return 1;
}

} // namespace mistveil
