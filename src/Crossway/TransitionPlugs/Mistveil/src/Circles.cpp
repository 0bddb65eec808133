// Round and angular edges: a circle growing from a corner ("Circle"),
// shrinking to or growing from the tile centre ("Circle In", "Circle Out"),
// and a sweep around a corner ("Rotate").
#include "AlphaRender.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace mistveil {
namespace {

constexpr double kQuarterTurn = 1.5707963;
// One fifth of pi, the single-precision constant of the soft sweep.
constexpr double kSweepBand = static_cast<double>(0.62831855f);

struct Point {
    int x;
    int y;
};

// Code 1 top-right, 2 bottom-right, 3 bottom-left, any other top-left; the
// corners lie on the tile's outer edge.
Point CornerOf(const Call& c)
{
    switch (c.direction) {
    case 1: return {c.tw, 0};
    case 2: return {c.tw, c.th};
    case 3: return {0, c.th};
    default: return {0, 0};
    }
}

Point CentreOf(const Call& c)
{
    return {c.tw / 2, c.th / 2};
}

std::int64_t Distance2(int u, int v, Point centre)
{
    const std::int64_t dx = u - centre.x;
    const std::int64_t dy = v - centre.y;
    return dx * dx + dy * dy;
}

// The columns of tile row v whose squared distance d2 from `centre` passes
// `within`, a test that holds up to some distance and not beyond: one run,
// as the distance falls towards the centre's column and grows past it. The
// run's ends move little from one row to the next: span holds the last
// row's, from which the searches start, and takes this row's.
template <class Within>
void FindDiscSpan(int tw, Point centre, int v, Within within, std::pair<int, int>& span)
{
    const int cx = std::clamp(centre.x, 0, tw);
    const auto in = [&](int u) { return within(Distance2(u, v, centre)); };
    span.first = FirstTrueNear(cx, span.first, in);
    span.second = cx + FirstTrueNear(tw - cx, span.second - cx, [&](int i) { return !in(cx + i); });
}

// The plain and Fade discs: `inside` where `within` holds, `outside` elsewhere.
template <class Within>
void RenderDisc(const Call& c, Point centre, Within within, int inside, int outside)
{
    std::pair<int, int> span{};
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) {
        FindDiscSpan(runs.tw, centre, v, within, span);
        runs.Add(span.first, outside);
        runs.Add(span.second, inside);
        runs.Add(runs.tw, outside);
    });
}

std::int64_t Square(std::int64_t r)
{
    return r * r;
}

// The tile's diagonal and half-diagonal, single precision.
double DiagonalRadius(const Call& c)
{
    return std::sqrt(static_cast<float>(Square(c.tw) + Square(c.th)));
}

double HalfDiagonalRadius(const Call& c)
{
    return std::sqrt(static_cast<float>(Square(c.tw / 2) + Square(c.th / 2)));
}

int RimWidth(const Call& c)
{
    return Trunc(c.th * kBandFactor);
}

// How the Smooth discs' rim leads from the outer picture to the inner one:
// a growing disc shows `to` inside and a pixel on either edge's circle
// (d2 = (r - B)^2 or r^2) goes with the side nearer the centre; a shrinking
// one shows `from` inside and such a pixel goes with the side farther out.
enum class DiscRim { Growing, Shrinking };

// The Smooth discs of radius r with a rim of width B: within r - B of the
// centre (when B < r) the inner picture, beyond r the outer one, and on the
// rim the weight scale(r - distance) of the inner picture.
void RenderSoftDisc(const Call& c, Point centre, std::int64_t r, int B, DiscRim kind)
{
    const bool shrinking = kind == DiscRim::Shrinking;
    const bool outerEdgeInside = !shrinking;
    const int inner = shrinking ? kShowFrom : kShowTo;
    const int outer = shrinking ? kShowTo : kShowFrom;
    const int tw = c.tw;
    const int cx = centre.x;
    const int radius = static_cast<int>(r);
    std::pair<int, int> rimSpan{};
    std::pair<int, int> innerSpan{};
    RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
        FindDiscSpan(
            tw, centre, v, [&](std::int64_t d2) { return outerEdgeInside ? d2 <= r * r : d2 < r * r; }, rimSpan);
        FindDiscSpan(
            tw, centre, v,
            [&](std::int64_t d2) { return B < r && (outerEdgeInside ? d2 <= Square(r - B) : d2 < Square(r - B)); },
            innerSpan);
        const auto [rimBegin, rimEnd] = rimSpan;
        const auto [innerBegin, innerEnd] = innerSpan;
        std::fill(choices, choices + rimBegin, static_cast<Choice>(outer));
        std::fill(choices + innerBegin, choices + innerEnd, static_cast<Choice>(inner));
        std::fill(choices + rimEnd, choices + tw, static_cast<Choice>(outer));
        // The rim's distances: the squared distance is exact in double and
        // rounds to the same float as from the integer.
        const double dy = v - centre.y;
        const auto rim = [&](int begin, int end) {
            RunVectorised([&]() __attribute__((always_inline)) {
                // Locals, which the loop's stores cannot alias.
                Choice* const out = choices;
                const int x0 = cx;
                const double dy2 = dy * dy;
                const int rimRadius = radius;
                const int band = B;
                // w for a growing disc, 255 - w for a shrinking one.
                const int offset = shrinking ? 255 : 0;
                const int sign = shrinking ? -1 : 1;
                for (int u = begin; u < end; ++u) {
                    const double dx = u - x0;
                    const int distance = static_cast<int>(std::sqrt(static_cast<float>(dx * dx + dy2)));
                    out[u] = static_cast<Choice>(offset + sign * BandWeight(rimRadius - distance, band));
                }
            });
        };
        rim(rimBegin, innerBegin);
        rim(innerEnd, rimEnd);
    });
}

// The "Rotate" members compare the squared sine of a pixel's angle from the
// corner's horizontal edge with s = sin(pos * pi/2 / total).
float RotateSine(const Call& c)
{
    return static_cast<float>(std::sin(c.pos * kQuarterTurn / c.total));
}

bool InsideSweep(int u, int v, Point corner, float s)
{
    const std::int64_t ax = std::abs(u - corner.x);
    const std::int64_t ay = std::abs(v - corner.y);
    if (ax == 0 && ay == 0) return true;
    return static_cast<double>(ay * ay) / static_cast<double>(ax * ax + ay * ay) <= s;
}

// "Rotate" and "Fade Rotate": `inside` within the sweep, `outside` beyond
// it. Along a tile row a pixel's squared sine never grows as the column
// moves away from the corner (the quotient of a fixed numerator rounds
// monotonically in its denominator), so the row is one run outside the
// sweep and one inside, split where the test turns.
void RenderSweep(const Call& c, int inside, int outside)
{
    const Point corner = CornerOf(c);
    const float s = RotateSine(c);
    const bool leftCorner = corner.x == 0;
    // The split moves little from one row to the next: each search starts
    // from the last row's.
    int split = 0;
    RenderRuns(c, c.tw, c.th, [&](int v, TileRuns& runs) {
        if (leftCorner) {
            split = FirstTrueNear(runs.tw, split, [&](int u) { return InsideSweep(u, v, corner, s); });
            runs.Add(split, outside);
            runs.Add(runs.tw, inside);
        } else {
            split = FirstTrueNear(runs.tw, split, [&](int u) { return !InsideSweep(u, v, corner, s); });
            runs.Add(split, inside);
            runs.Add(runs.tw, outside);
        }
    });
}

// The level of the soft sweep at sine S, before FromWeight.
int SweepLevel(float S, float g)
{
    const float phi = std::asin(S);
    return std::clamp(Trunc((phi - g + kSweepBand) * 255 / kSweepBand), 0, 255);
}

// The levels of the soft sweep's band (lo < S <= hi) by the sines where they
// step. Every step of the level's formula keeps the order of the sines (the
// C library's asin is monotone over [0, 1]), so a pixel's level is the number
// of steps at or below its sine: 255 searches over the band's sines once per
// frame instead of an arcsine per pixel.
class SweepSteps {
public:
    SweepSteps(float lo, float hi, float g)
    {
        m_steps.fill(std::numeric_limits<float>::infinity());
        const float first = lo < 0 ? 0.0f : std::nextafter(lo, 2.0f);
        if (!(first <= hi)) return;
        // Non-negative floats are ordered as their bit patterns.
        const std::uint32_t begin = Bits(first);
        const std::uint32_t end = Bits(hi) + 1;
        for (int k = 1; k <= 255; ++k) {
            const std::int64_t step = FirstAtLevel(k, g, begin, end, Guess(k, g, first, hi));
            if (step < end) m_steps[k - 1] = FromBits(static_cast<std::uint32_t>(step));
        }
        BuildBuckets(begin, end);
    }

    // The level of a sine of the band. Most buckets hold no step, so the
    // level at the bucket's start is the answer and the rare sine at or past
    // a step inside its bucket counts on from there: no search and no branch
    // that the row's changing levels would make hard to predict.
    int Level(float S) const
    {
        const size_t bucket = (Bits(S) - m_begin) >> m_shift;
        int k = m_levels[bucket];
        if (S >= m_nextSteps[bucket]) {
            while (k < 255 && m_steps[k] <= S) ++k;
        }
        return k;
    }

private:
    static constexpr int kBucketBits = 12;

    static std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
    static float FromBits(std::uint32_t b) { return std::bit_cast<float>(b); }

    // Where level k should start, from the level's formula turned round:
    // sin(g - band + k * band / 255), held to the band's sines [first, hi].
    static std::uint32_t Guess(int k, float g, float first, float hi)
    {
        const float guess = static_cast<float>(std::sin(g - kSweepBand + k * kSweepBand / 255));
        if (!(guess > first)) return Bits(first);
        return Bits(std::min(guess, hi));
    }

    // The first sine of [begin, end), as bit patterns, at level k or above
    // (end when there is none), searched from a guess. The guess only speeds
    // the search; the level's test alone decides.
    static std::int64_t FirstAtLevel(int k, float g, std::int64_t begin, std::int64_t end, std::int64_t guess)
    {
        return begin + FirstTrueNear<std::int64_t>(end - begin, guess - begin, [&](std::int64_t i) {
                   return SweepLevel(FromBits(static_cast<std::uint32_t>(begin + i)), g) >= k;
               });
    }

    // Splits the sines [begin, end), as bit patterns, into at most
    // 2^kBucketBits buckets of 2^m_shift patterns each.
    void BuildBuckets(std::uint32_t begin, std::uint32_t end)
    {
        m_begin = begin;
        while (((end - 1 - begin) >> m_shift) >= (1u << kBucketBits)) ++m_shift;
        const size_t count = static_cast<size_t>(((end - 1 - begin) >> m_shift) + 1);
        m_levels.resize(count);
        m_nextSteps.resize(count);
        int k = 0;
        for (size_t i = 0; i < count; ++i) {
            const float start = FromBits(begin + (static_cast<std::uint32_t>(i) << m_shift));
            while (k < 255 && m_steps[k] <= start) ++k;
            m_levels[i] = static_cast<std::uint8_t>(k);
            m_nextSteps[i] = k < 255 ? m_steps[k] : std::numeric_limits<float>::infinity();
        }
    }

    std::array<float, 255> m_steps;
    std::uint32_t m_begin = 0;
    int m_shift = 0;
    // Each bucket's sines from its start on: the level at the start and the
    // first step after it (infinity when none is left), apart, so that the
    // tables stay small enough for the nearest cache.
    std::vector<std::uint8_t> m_levels;
    std::vector<float> m_nextSteps;
};

} // namespace

int Circle(const Call& c)
{
    const Point corner = CornerOf(c);
    const std::int64_t r = Trunc(DiagonalRadius(c) * c.pos / c.total);
    RenderDisc(c, corner, [&](std::int64_t d2) { return d2 <= r * r; }, kShowTo, kShowFrom);
    return 1;
}

int FadeCircle(const Call& c)
{
    const Point corner = CornerOf(c);
    const std::int64_t r = Trunc(DiagonalRadius(c) * c.pos / c.total);
    const int mix = ToWeight(Trunc(c.p * 255));
    RenderDisc(c, corner, [&](std::int64_t d2) { return d2 <= r * r; }, mix, kShowFrom);
    return 1;
}

int SmoothCircle(const Call& c)
{
    const int B = RimWidth(c);
    const std::int64_t r = Trunc((DiagonalRadius(c) + B) * c.pos / c.total);
    RenderSoftDisc(c, CornerOf(c), r, B, DiscRim::Growing);
    return 1;
}

int CircleIn(const Call& c)
{
    const Point centre = CentreOf(c);
    const std::int64_t r = Trunc(HalfDiagonalRadius(c) * c.q);
    RenderDisc(c, centre, [&](std::int64_t d2) { return d2 < r * r; }, kShowFrom, kShowTo);
    return 1;
}

int FadeCircleIn(const Call& c)
{
    const Point centre = CentreOf(c);
    const std::int64_t r = Trunc(HalfDiagonalRadius(c) * c.q);
    const int mix = ToWeight(c.PosWeight());
    RenderDisc(c, centre, [&](std::int64_t d2) { return d2 < r * r; }, kShowFrom, mix);
    return 1;
}

int SmoothCircleIn(const Call& c)
{
    const int B = RimWidth(c);
    const std::int64_t r = Trunc((HalfDiagonalRadius(c) + B) * c.q);
    RenderSoftDisc(c, CentreOf(c), r, B, DiscRim::Shrinking);
    return 1;
}

int CircleOut(const Call& c)
{
    const Point centre = CentreOf(c);
    const std::int64_t r = Trunc(HalfDiagonalRadius(c) * c.pos / c.total + 1);
    RenderDisc(c, centre, [&](std::int64_t d2) { return d2 <= r * r; }, kShowTo, kShowFrom);
    return 1;
}

int FadeCircleOut(const Call& c)
{
    const Point centre = CentreOf(c);
    const std::int64_t r = Trunc(HalfDiagonalRadius(c) * c.pos / c.total + 1);
    const int mix = ToWeight(c.PosWeight());
    RenderDisc(c, centre, [&](std::int64_t d2) { return d2 <= r * r; }, mix, kShowFrom);
    return 1;
}

int SmoothCircleOut(const Call& c)
{
    const int B = RimWidth(c);
    const std::int64_t r = Trunc((HalfDiagonalRadius(c) + B) * c.pos / c.total);
    RenderSoftDisc(c, CentreOf(c), r, B, DiscRim::Growing);
    return 1;
}

int Rotate(const Call& c)
{
    RenderSweep(c, kShowTo, kShowFrom);
    return 1;
}

int FadeRotate(const Call& c)
{
    RenderSweep(c, ToWeight(c.PosWeight()), kShowFrom);
    return 1;
}

int SmoothRotate(const Call& c)
{
    const Point corner = CornerOf(c);
    const float g = static_cast<float>(c.pos * (kQuarterTurn + kSweepBand) / c.total);
    const float lo = std::sin(static_cast<float>(g - kSweepBand));
    const float hi = g > kQuarterTurn ? 1.0f : std::sin(g);
    const int cornerMix = ToWeight(c.PosWeight());
    const SweepSteps steps(lo, hi, g);
    const int tw = c.tw;
    // The squares are integers, exact in double, and so are their sums
    // with a row's square: such a sum rounds to the same float as the
    // integer sum.
    std::vector<double> columnSquares(static_cast<size_t>(tw));
    for (int u = 0; u < tw; ++u) columnSquares[u] = static_cast<double>(Square(std::abs(u - corner.x)));
    std::vector<float> sines(static_cast<size_t>(tw));
    // The ends of the runs away from the corner, which move little from one
    // row to the next: each row's searches start from the last row's.
    int fromEnd = 0;
    int bandEnd = 0;
    RenderTileRows(c, tw, c.th, [&](int v, Choice* choices) {
        const std::int64_t ay = std::abs(v - corner.y);
        const float fay = static_cast<float>(ay);
        const double rowSquare = static_cast<double>(ay * ay);
        // A pixel's sine S = ay / sqrt(ax^2 + ay^2), in single precision.
        auto sine = [&](int u) { return fay / std::sqrt(static_cast<float>(columnSquares[u] + rowSquare)); };
        auto choose = [&](int u) {
            const float S = sine(u);
            if (ay == 0 && u == corner.x) return cornerMix;
            if (S <= lo) return kShowTo;
            if (S > hi) return kShowFrom;
            return FromWeight(steps.Level(S));
        };
        if (ay == 0) {
            for (int u = 0; u < tw; ++u) choices[u] = static_cast<Choice>(choose(u));
            return;
        }
        // Off the corner's row a sine never grows as the column moves away
        // from the corner (square root and quotient round monotonically),
        // so the row is a run of "from", a band and a run of "to", in that
        // order away from the corner: the ends of the runs are searched for
        // and only the band is decided pixel by pixel.
        const bool leftCorner = corner.x == 0;
        auto away = [&](int i) { return leftCorner ? i : tw - 1 - i; };
        fromEnd = FirstTrueNear(tw, fromEnd, [&](int i) { return sine(away(i)) <= hi; });
        bandEnd = FirstTrueNear(tw, bandEnd, [&](int i) { return sine(away(i)) <= lo; });
        // Steps [i0, i1) away from the corner as columns [begin, end).
        auto columns = [&](int i0, int i1) { return leftCorner ? std::pair(i0, i1) : std::pair(tw - i1, tw - i0); };
        const auto [fromBegin, fromStop] = columns(0, fromEnd);
        const auto [bandBegin, bandStop] = columns(fromEnd, bandEnd);
        const auto [toBegin, toStop] = columns(bandEnd, tw);
        std::fill(choices + fromBegin, choices + fromStop, static_cast<Choice>(kShowFrom));
        std::fill(choices + toBegin, choices + toStop, static_cast<Choice>(kShowTo));
        // The band's sines in a loop of their own, which the vectoriser
        // takes whole (its square roots and quotients are the scalar ones,
        // rounded alike); every one lies in (lo, hi].
        // Plain copies: a lambda may not capture structured bindings under clang 14.
        const int first = bandBegin;
        const int stop = bandStop;
        RunVectorised([&]() __attribute__((always_inline)) {
            // Locals, which the loop's stores cannot alias.
            float* const out = sines.data();
            const double* const squares = columnSquares.data();
            const double square = rowSquare;
            const float height = fay;
            for (int u = first; u < stop; ++u)
                out[u] = height / std::sqrt(static_cast<float>(squares[u] + square));
        });
        for (int u = bandBegin; u < bandStop; ++u) choices[u] = static_cast<Choice>(FromWeight(steps.Level(sines[u])));
    });
    return 1;
}

} // namespace mistveil
