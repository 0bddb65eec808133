// Slanted edges parallel to a diagonal of the tile: the corner wipe
// "Diagonal", the diagonal bands "Diagonal In" and "Diagonal Out", and the
// diamonds "Diamond In" and "Diamond Out".
#include "AlphaRender.h"

#include <array>

#include <cmath>

namespace mistveil {
namespace {

// The tile's diagonal slope th / tw, held in single precision.
double Slope(const Call& c)
{
    return static_cast<float>(static_cast<double>(c.th) / c.tw);
}

// A line v = s * u + c.
struct Line {
    double s;
    double c;
    double At(int u) const { return s * u + c; }
};

// The line of the "Diagonal" members for the direction; `c` as the member
// computes it for codes 0 to 3. Other codes split along v = u.
Line DiagonalLine(const Call& call, double k, int c0, int c1, int c2, int c3)
{
    switch (call.direction) {
    case 0: return {-k, static_cast<double>(c0)};
    case 1: return {k, static_cast<double>(c1)};
    case 2: return {-k, static_cast<double>(c2)};
    case 3: return {k, static_cast<double>(c3)};
    default: return {1, 0};
    }
}

// Tile row v of a choice that is `onOrAbove` where v <= line.At(u) and
// `below` elsewhere. line.At is monotone in u, so the test changes once.
void AddLineRuns(TileRuns& runs, const Line& line, int v, int onOrAbove, int below)
{
    const auto above = [&](int u) { return v <= line.At(u); };
    if (line.s > 0) {
        runs.Add(FirstTrue(runs.tw, above), below);
        runs.Add(runs.tw, onOrAbove);
    } else {
        runs.Add(FirstTrue(runs.tw, [&](int u) { return !above(u); }), onOrAbove);
        runs.Add(runs.tw, below);
    }
}

// Tile row v of a choice that is `either` where one of two monotone tests
// holds, `neither` elsewhere: the first test holds on [0, endOfFirst), the
// second on [startOfSecond, tw).
void AddUnionRuns(TileRuns& runs, int endOfFirst, int startOfSecond, int either, int neither)
{
    runs.Add(endOfFirst, either);
    runs.Add(startOfSecond, neither);
    runs.Add(runs.tw, either);
}

Line PlainDiagonalLine(const Call& c)
{
    const int th = c.th;
    return DiagonalLine(c, Slope(c), Trunc(c.Scaled(2 * th)), Trunc(c.Scaled(2 * th) - th), Trunc(2 * th * c.q),
                        Trunc(th - c.Scaled(2 * th)));
}

// The band of the "Diagonal In/Out" members between E1 = s*u + c1 and
// E2 = s*u + c2, and its centre line M (Smooth members).
struct Band {
    double s;
    int c1;
    int c2;
    double centre; // M's offset
};

// fraction is p for the In members and q for the Out members; B the band
// width of the Smooth members (0 for the others).
Band DiagonalBand(const Call& c, double fraction, int B)
{
    const double k = Slope(c);
    const int th = c.th;
    if (c.direction == 0 || c.direction == 2) {
        const int c1 = Trunc((th + B) * fraction - B);
        return {-k, c1, 2 * th - c1, static_cast<double>(th)};
    }
    const int c1 = Trunc((th + B) * fraction - th - B);
    return {k, c1, -c1, 0.0};
}

// The least integer above x and the greatest below y: v > x and v < y for
// an integer v are x's and y's integer bounds.
int FirstAbove(double x)
{
    return static_cast<int>(std::floor(x)) + 1;
}
int LastBelow(double y)
{
    return static_cast<int>(std::ceil(y)) - 1;
}

// The Smooth diagonal bands. `outer` is what lies beyond the band edges,
// `inner` what lies a band width inside them; the soft edges run from
// `outer` to `inner`.
void RenderSoftBand(const Call& c, double fraction, bool closing)
{
    const int B = Trunc(c.th * kBandFactor);
    const Band band = DiagonalBand(c, fraction, B);
    // The band's edges and centre line depend on the tile column alone:
    // worked out once per frame, each in an array of its own for the
    // vectoriser.
    const int tw = c.tw;
    const size_t n = static_cast<size_t>(tw);
    std::vector<double> e1(n), e2(n), m(n);
    for (int u = 0; u < tw; ++u) {
        e1[u] = band.s * u + band.c1;
        e2[u] = band.s * u + band.c2;
        m[u] = band.s * u + band.centre;
    }
    // The columns of tile row v with lowest(u) <= v <= highest(u). Both
    // bounds follow the edges, which rise along the row for a positive slope
    // and fall for a negative one, so each test turns once: the columns are
    // one run, between the searched turns. A turn moves little from one row
    // to the next, so each search starts from the last row's turn.
    const auto span = [&](int v, auto lowest, auto highest, std::pair<int, int>& turns) {
        const bool rising = band.s > 0;
        turns.first = rising ? FirstTrueNear(tw, turns.first, [&](int u) { return v <= highest(u); })
                             : FirstTrueNear(tw, turns.first, [&](int u) { return lowest(u) <= v; });
        turns.second = rising ? FirstTrueNear(tw, turns.second, [&](int u) { return v < lowest(u); })
                              : FirstTrueNear(tw, turns.second, [&](int u) { return highest(u) < v; });
        return std::pair(turns.first, std::max(turns.first, turns.second));
    };
    std::pair<int, int> betweenTurns{};
    std::pair<int, int> deepTurns{};
    const int outer = closing ? kShowTo : kShowFrom;
    const int inner = closing ? kShowFrom : kShowTo;
    RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
        // Strictly between the edges, and a band width inside them.
        const auto between = span(
            v, [&](int u) { return FirstAbove(e1[u]); }, [&](int u) { return LastBelow(e2[u]); }, betweenTurns);
        const auto deep = span(
            v, [&](int u) { return static_cast<int>(std::ceil(e1[u] + B)); },
            [&](int u) { return static_cast<int>(std::floor(e2[u] - B)); }, deepTurns);
        const auto border = [&](int begin, int end) {
            RunVectorised([&]() __attribute__((always_inline)) {
                // Locals, which the loop's stores cannot alias.
                Choice* const out = choices;
                const int row = v;
                const int width = B;
                const double* const E1 = e1.data();
                const double* const E2 = e2.data();
                const double* const M = m.data();
                // w opening, 255 - w closing.
                const int offset = closing ? 255 : 0;
                const int sign = closing ? -1 : 1;
                for (int u = begin; u < end; ++u) {
                    // The depth from the nearer edge, E1's within a band
                    // width of it and short of the centre line.
                    const bool nearE1 = (row > E1[u]) & (row < E1[u] + width) & (row < M[u]);
                    const double depth = nearE1 ? row - E1[u] : E2[u] - row;
                    out[u] = static_cast<Choice>(offset + sign * BandRatio(depth, width));
                }
            });
        };
        LayOutSoftRow(choices, tw, between, deep, outer, inner, border);
    });
}

// The smallest vertical distance from row v to a diamond's four edge lines
// l1 to l4 in one column. It is the nested truncated minimum of the rule,
// trunc(min(trunc(min(trunc(min(l2 - v, v - l1)), v - l3)), l4 - v)), taken
// as the minimum of the four truncations: truncation never reverses an
// order and leaves an integer as it is, and this form vectorises.
inline int Depth(double l1, double l2, double l3, double l4, int v)
{
    return std::min(std::min(Trunc(l2 - v), Trunc(v - l1)), std::min(Trunc(v - l3), Trunc(l4 - v)));
}

// The diamond of offset o: strictly between L1: v = -k*u + o,
// L2: v = -k*u + 2*th - o, L3: v = k*u + o - th and L4: v = k*u + th - o.
struct Diamond {
    double k;
    int th;
    int o;
    double L1(int u) const { return -k * u + o; }
    double L2(int u) const { return -k * u + 2 * th - o; }
    double L3(int u) const { return k * u + o - th; }
    double L4(int u) const { return k * u + th - o; }
};

// Tile row v of the plain diamonds: `inside` strictly inside the diamond
// (or inside or on its edges, withEdges), `outside` elsewhere. Each edge
// line is monotone in u, so the inside of a row is one run.
void AddDiamondRuns(TileRuns& runs, const Diamond& d, int v, bool withEdges, int inside, int outside)
{
    const int tw = runs.tw;
    const int start = std::max(FirstTrue(tw, [&](int u) { return withEdges ? v >= d.L1(u) : v > d.L1(u); }),
                               FirstTrue(tw, [&](int u) { return withEdges ? v <= d.L4(u) : v < d.L4(u); }));
    const int end = std::min(FirstTrue(tw, [&](int u) { return !(withEdges ? v <= d.L2(u) : v < d.L2(u)); }),
                             FirstTrue(tw, [&](int u) { return !(withEdges ? v >= d.L3(u) : v > d.L3(u)); }));
    runs.Add(start, outside);
    runs.Add(end, inside);
    runs.Add(tw, outside);
}

// The Smooth diamonds: `deep` a band width inside, a soft border inside the
// edge, `outside` beyond it.
void RenderSoftDiamond(const Call& c, int o, int B, bool shrinking)
{
    const Diamond d{Slope(c), c.th, o};
    // The edge lines depend on the tile column alone: worked out once per
    // frame, each in an array of its own for the vectoriser.
    const int tw = c.tw;
    const size_t n = static_cast<size_t>(tw);
    std::vector<double> l1(n), l2(n), l3(n), l4(n);
    for (int u = 0; u < tw; ++u) {
        l1[u] = d.L1(u);
        l2[u] = d.L2(u);
        l3[u] = d.L3(u);
        l4[u] = d.L4(u);
    }
    // The columns of tile row v strictly between the edge lines moved
    // `inset` rows inwards. L1 and L2 fall along the row and L3 and L4
    // rise, so each of the four tests turns once: the columns are one run,
    // between the searched turns. A turn moves little from one row to the
    // next, so each search starts from the last row's turn, held in turns.
    const auto span = [&](int v, int inset, std::array<int, 4>& turns) {
        turns[0] = FirstTrueNear(tw, turns[0], [&](int u) { return FirstAbove(l1[u] + inset) <= v; });
        turns[1] = FirstTrueNear(tw, turns[1], [&](int u) { return LastBelow(l4[u] - inset) >= v; });
        turns[2] = FirstTrueNear(tw, turns[2], [&](int u) { return FirstAbove(l3[u] + inset) > v; });
        turns[3] = FirstTrueNear(tw, turns[3], [&](int u) { return LastBelow(l2[u] - inset) < v; });
        const int begin = std::max(turns[0], turns[1]);
        return std::pair(begin, std::max(begin, std::min(turns[2], turns[3])));
    };
    std::array<int, 4> insideTurns{};
    std::array<int, 4> deepTurns{};
    const int deep = shrinking ? kShowFrom : kShowTo;
    const int outside = shrinking ? kShowTo : kShowFrom;
    RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
        const auto border = [&](int begin, int end) {
            RunVectorised([&]() __attribute__((always_inline)) {
                // Locals, which the loop's stores cannot alias.
                Choice* const out = choices;
                const int row = v;
                const int band = B;
                const double* const L1 = l1.data();
                const double* const L2 = l2.data();
                const double* const L3 = l3.data();
                const double* const L4 = l4.data();
                // w growing, 255 - w shrinking.
                const int offset = shrinking ? 255 : 0;
                const int sign = shrinking ? -1 : 1;
                for (int u = begin; u < end; ++u)
                    out[u] = static_cast<Choice>(offset +
                                                 sign * BandWeight(Depth(L1[u], L2[u], L3[u], L4[u], row), band));
            });
        };
        LayOutSoftRow(choices, tw, span(v, 0, insideTurns), span(v, B, deepTurns), outside, deep, border);
    });
}

} // namespace

int Diagonal(const Call& c)
{
    const Line line = PlainDiagonalLine(c);
    const bool fromAbove = c.direction == 2 || c.direction == 3;
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) {
        AddLineRuns(runs, line, v, fromAbove ? kShowFrom : kShowTo, fromAbove ? kShowTo : kShowFrom);
    });
    return 1;
}

int FadeDiagonal(const Call& c)
{
    const Line line = PlainDiagonalLine(c);
    const int mix = ToWeight(Trunc(c.p * 255));
    const bool fromAbove = c.direction == 2 || c.direction == 3;
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) {
        AddLineRuns(runs, line, v, fromAbove ? kShowFrom : mix, fromAbove ? mix : kShowFrom);
    });
    return 1;
}

int SmoothDiagonal(const Call& c)
{
    const int th = c.th;
    const int B = Trunc(th * kBandFactor);
    const double G = c.Scaled(B + 2 * th);
    const Line line = DiagonalLine(c, Slope(c), Trunc(G - B), Trunc(G - th - B), Trunc((B + 2 * th) * c.q - B),
                                   Trunc(th - G));
    const bool fromAbove = c.direction == 2 || c.direction == 3;
    const int aboveLine = fromAbove ? kShowFrom : kShowTo;
    const int belowBand = fromAbove ? kShowTo : kShowFrom;
    // The line depends on the tile column alone: worked out once per frame.
    const int tw = c.tw;
    std::vector<double> lineAt(static_cast<size_t>(tw));
    for (int u = 0; u < tw; ++u) lineAt[u] = line.At(u);
    // The last row's turns, from which the next row's searches start.
    int beginTurn = 0;
    int endTurn = 0;
    RenderTileRows(c, tw, th, [&](int v, Choice* choices) {
        // The band D <= v <= D + B is one run: the line is monotone along
        // the row, so each of its two tests turns once. Where the line
        // rises, the columns before the band lie below it and those after
        // above the line; where it falls, the other way round.
        const bool rising = line.s > 0;
        beginTurn = rising ? FirstTrueNear(tw, beginTurn, [&](int u) { return v <= lineAt[u] + B; })
                           : FirstTrueNear(tw, beginTurn, [&](int u) { return lineAt[u] <= v; });
        endTurn = rising ? FirstTrueNear(tw, endTurn, [&](int u) { return v < lineAt[u]; })
                         : FirstTrueNear(tw, endTurn, [&](int u) { return v > lineAt[u] + B; });
        const int begin = beginTurn;
        const int end = std::max(begin, endTurn);
        std::fill(choices, choices + begin, static_cast<Choice>(rising ? belowBand : aboveLine));
        std::fill(choices + end, choices + tw, static_cast<Choice>(rising ? aboveLine : belowBand));
        RunVectorised([&]() __attribute__((always_inline)) {
            // Locals, which the loop's stores cannot alias.
            Choice* const out = choices;
            const double* const D = lineAt.data();
            const int row = v;
            const int width = B;
            // w from above, 255 - w otherwise.
            const int offset = fromAbove ? 0 : 255;
            const int sign = fromAbove ? 1 : -1;
            for (int u = begin; u < end; ++u) out[u] = static_cast<Choice>(offset + sign * BandRatio(row - D[u], width));
        });
    });
    return 1;
}

// Tile row v of the plain "Diagonal In" (closing) and "Diagonal Out"
// members: `beyond` where v is on or beyond an edge (closing) or strictly
// beyond it, `between` elsewhere.
void AddBandRuns(TileRuns& runs, const Band& band, int v, bool closing, int beyond, int between)
{
    const auto beyondE1 = [&](int u) {
        const double e1 = band.s * u + band.c1;
        return closing ? v <= e1 : v < e1;
    };
    const auto beyondE2 = [&](int u) {
        const double e2 = band.s * u + band.c2;
        return closing ? v >= e2 : v > e2;
    };
    const int tw = runs.tw;
    if (band.s > 0)
        AddUnionRuns(runs, FirstTrue(tw, [&](int u) { return !beyondE2(u); }), FirstTrue(tw, beyondE1), beyond,
                     between);
    else
        AddUnionRuns(runs, FirstTrue(tw, [&](int u) { return !beyondE1(u); }), FirstTrue(tw, beyondE2), beyond,
                     between);
}

int DiagonalIn(const Call& c)
{
    const Band band = DiagonalBand(c, c.p, 0);
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddBandRuns(runs, band, v, true, kShowTo, kShowFrom); });
    return 1;
}

int FadeDiagonalIn(const Call& c)
{
    const Band band = DiagonalBand(c, c.p, 0);
    const int mix = ToWeight(Trunc(c.p * 255));
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddBandRuns(runs, band, v, true, mix, kShowFrom); });
    return 1;
}

int SmoothDiagonalIn(const Call& c)
{
    RenderSoftBand(c, c.p, true);
    return 1;
}

int DiagonalOut(const Call& c)
{
    const Band band = DiagonalBand(c, c.q, 0);
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddBandRuns(runs, band, v, false, kShowFrom, kShowTo); });
    return 1;
}

int FadeDiagonalOut(const Call& c)
{
    const Band band = DiagonalBand(c, c.q, 0);
    const int mix = ToWeight(Trunc(c.p * 255));
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddBandRuns(runs, band, v, false, kShowFrom, mix); });
    return 1;
}

int SmoothDiagonalOut(const Call& c)
{
    RenderSoftBand(c, c.q, false);
    return 1;
}

int DiamondIn(const Call& c)
{
    const Diamond d{Slope(c), c.th, Trunc(c.Scaled(c.th))};
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddDiamondRuns(runs, d, v, false, kShowFrom, kShowTo); });
    return 1;
}

int FadeDiamondIn(const Call& c)
{
    const Diamond d{Slope(c), c.th, Trunc(c.Scaled(c.th))};
    const int mix = ToWeight(c.PosWeight());
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddDiamondRuns(runs, d, v, false, kShowFrom, mix); });
    return 1;
}

int SmoothDiamondIn(const Call& c)
{
    const int B = Trunc(c.th * kBandFactor);
    RenderSoftDiamond(c, Trunc(c.Scaled(c.th + B) - B), B, true);
    return 1;
}

int DiamondOut(const Call& c)
{
    const Diamond d{Slope(c), c.th, Trunc(c.th * c.q)};
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddDiamondRuns(runs, d, v, true, kShowTo, kShowFrom); });
    return 1;
}

int FadeDiamondOut(const Call& c)
{
    const Diamond d{Slope(c), c.th, Trunc(c.th * c.q)};
    const int mix = ToWeight(c.PosWeight());
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) { AddDiamondRuns(runs, d, v, true, mix, kShowFrom); });
    return 1;
}

int SmoothDiamondOut(const Call& c)
{
    const int B = Trunc(c.th * kBandFactor);
    RenderSoftDiamond(c, Trunc((c.th + B) * c.q - B), B, false);
    return 1;
}

} // namespace mistveil
