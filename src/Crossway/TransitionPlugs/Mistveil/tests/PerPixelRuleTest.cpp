// The members whose pixel loops were reworked against their rules as first
// written: each decision worked out pixel by pixel in double and single
// precision, as the oracle every reworked member must match bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AlphaRender.h"

namespace {

using namespace mistveil;

// The choice of one pixel from its tile coordinates.
using Oracle = std::function<int(int u, int v)>;
using OracleMaker = std::function<Oracle(const Call&)>;

// A front at l moves along one axis with three bands of F pixels behind it, and the parity of a
// noise entry splits the pixels in two groups. Even pixels fade in the first band and odd ones in
// the third; between them odd pixels show the new picture and even ones the old. With l = 20 and F
// = 10 in direction 0, an even pixel at t = 25 gets BandScaled(5, 10), while an odd one gets that
// at t = 45.
int PixelLineOracle(const Call& c, int u, int v)
{
    const int F = Trunc(c.th * kBandFactor);
    // Any direction outside 0 to 3 counts as 3; the test passes 4 to hold the members to this.
    const int direction = (c.direction >= 0 && c.direction <= 3) ? c.direction : 3;
    const bool horizontal = direction == 0 || direction == 2;
    const int L = horizontal ? c.tw : c.th;
    // The extra 3F of travel lets the bands leave the tile entirely: at l = -3F they all lie
    // before it, and at l = L they all lie past it.
    const int l = direction <= 1 ? Trunc(c.Scaled(L + 3 * F) - 3 * F) : Trunc((L + 3 * F) * c.q - 3 * F);
    const int t = horizontal ? u : v;
    // The mask works as a modulo only while the table size is a power of two. The product u * v is
    // 0 along the first row and the first column, so those pixels all share entry 0.
    const bool odd = (Tables().noise[(u * v) & (kNoiseTableSize - 1)] & 1) != 0;
    if (direction <= 1) {
        if (t < l) return kShowTo;
        if (t < l + F) return odd ? kShowTo : ToWeight(BandScaled(l + F - t, F));
        if (t < l + 2 * F) return odd ? kShowTo : kShowFrom;
        if (t < l + 3 * F) return odd ? ToWeight(BandScaled(l + 3 * F - t, F)) : kShowFrom;
        return kShowFrom;
    }
    // Directions 2 and 3 mirror the bands, and the comparisons turn strict the other way: a pixel
    // exactly at l still shows the old picture here, but in directions 0 and 1 it has already
    // entered the first band.
    if (t > l + 3 * F) return kShowTo;
    if (t > l + 2 * F) return odd ? kShowTo : ToWeight(BandScaled(t - l - 2 * F, F));
    if (t > l + F) return odd ? kShowTo : kShowFrom;
    if (t > l) return odd ? ToWeight(BandScaled(t - l, F)) : kShowFrom;
    return kShowFrom;
}

// Four lines of slope k and -k enclose a diamond around the middle of the tile, and o sets its
// size: at the middle column it reaches th - o rows up and down. With tw = 200, th = 100 and o =
// 40, the lines at u = 100 stand at -10 and 110, which is 60 rows either side of row 50. At o = th
// the diamond is empty; at o = -B even the tile's corners lie a full band inside it.
Oracle SoftDiamondOracle(const Call& c, bool shrinking)
{
    const int B = Trunc(c.th * kBandFactor);
    const int o = shrinking ? Trunc(c.Scaled(c.th + B) - B) : Trunc((c.th + B) * c.q - B);
    // The slope is rounded to single precision and then widened. Keeping the full double would
    // shift the lines slightly and could change weights near them, which a bit for bit comparison
    // would report.
    const double k = static_cast<float>(static_cast<double>(c.th) / c.tw);
    const int th = c.th;
    return [=](int u, int v) {
        const double L1 = -k * u + o, L2 = -k * u + 2 * th - o, L3 = k * u + o - th, L4 = k * u + th - o;
        // With B = 0 this test equals the next one, so the weight below is never worked out for a
        // band of no width.
        if (v > L1 + B && v < L2 - B && v > L3 + B && v < L4 - B) return shrinking ? kShowFrom : kShowTo;
        if (v > L1 && v < L2 && v > L3 && v < L4) {
            // All four distances are positive here, so truncating in stages still gives the whole
            // part of the smallest: 7.9, 6.5, 9.2 and 6.8 go through 6 and 6 to 6.
            const int d1 = Trunc(std::min(L2 - v, v - L1));
            const int d2 = Trunc(std::min(static_cast<double>(d1), v - L3));
            const int w = BandScaled(Trunc(std::min(static_cast<double>(d2), L4 - v)), B);
            return shrinking ? FromWeight(w) : ToWeight(w);
        }
        return shrinking ? kShowTo : kShowFrom;
    };
}

// The tile is cut by a diagonal stripe between the parallel lines e1 and e2, which lie evenly
// about the middle line m. Closing keeps the old picture inside the stripe, opening the new one.
// As the fraction goes from 0 to 1, the stripe narrows from wider than the tile to nothing.
Oracle SoftBandOracle(const Call& c, bool closing)
{
    const double fraction = closing ? c.p : c.q;
    const int th = c.th;
    const int B = Trunc(th * kBandFactor);
    const double k = static_cast<float>(static_cast<double>(th) / c.tw);
    double s, centre;
    int c1, c2;
    if (c.direction == 0 || c.direction == 2) {
        c1 = Trunc((th + B) * fraction - B);
        s = -k, c2 = 2 * th - c1, centre = th;
    } else {
        // Directions 1 and 3, and any value out of range, take the rising diagonal. Its middle
        // line passes through the origin, so the two offsets are simply opposite numbers.
        c1 = Trunc((th + B) * fraction - th - B);
        s = k, c2 = -c1, centre = 0.0;
    }
    return [=](int u, int v) {
        const double e1 = s * u + c1;
        const double e2 = s * u + c2;
        const double m = s * u + centre;
        if (v <= e1 || v >= e2) return closing ? kShowTo : kShowFrom;
        if (v >= e1 + B && v <= e2 - B) return closing ? kShowFrom : kShowTo;
        // Where the stripe is narrower than two bands they overlap, and the middle line decides
        // which edge counts. With B = 10, e1 = 20 and e2 = 34, v = 25 is 5 from e1 and gets 127,
        // while v = 30 is measured from e2, 4 away.
        const int w = (v > e1 && v < e1 + B && v < m) ? BandRatio(v - e1, B) : BandRatio(e2 - v, B);
        return closing ? FromWeight(w) : ToWeight(w);
    };
}

// A soft edge turns a quarter circle about one corner of the tile. Each pixel's angle is first
// compared through its sine, and the arcsine is taken only inside the band, where the weight needs
// the angle itself.
Oracle SmoothRotateOracle(const Call& c)
{
    constexpr double kQuarterTurn = 1.5707963;
    constexpr double kSweepBand = static_cast<double>(0.62831855f);
    const int cx = c.direction == 1 || c.direction == 2 ? c.tw : 0;
    const int cy = c.direction == 2 || c.direction == 3 ? c.th : 0;
    // The angle runs past the quarter turn by the width of the band, so that the trailing edge
    // also gets to the far side by the last step.
    const float g = static_cast<float>(c.pos * (kQuarterTurn + kSweepBand) / c.total);
    const float lo = std::sin(static_cast<float>(g - kSweepBand));
    // Beyond a quarter turn the sine falls again, so the leading edge is held at 1; otherwise
    // pixels already passed would go back to the old picture.
    const float hi = g > kQuarterTurn ? 1.0f : std::sin(g);
    const int cornerMix = ToWeight(c.PosWeight());
    return [=](int u, int v) {
        const std::int64_t ax = std::abs(u - cx);
        const std::int64_t ay = std::abs(v - cy);
        // At the corner itself S would be 0 / 0, so the pixel takes the plain mix for the
        // position. Only a corner at (0, 0) can meet this, since tw and th lie one past the last
        // column and row.
        if (ax == 0 && ay == 0) return cornerMix;
        const float S = static_cast<float>(ay) / std::sqrt(static_cast<float>(ax * ax + ay * ay));
        if (S <= lo) return kShowTo;
        if (S > hi) return kShowFrom;
        const float phi = std::asin(S);
        return FromWeight(Trunc((phi - g + kSweepBand) * 255 / kSweepBand));
    };
}

// Each pixel has a fixed ramp value r, and its weight is m - r clamped, so pixels with a low r
// change first and the rest follow as m grows.
Oracle PlasmaOracle(const Call& c)
{
    const int m = Trunc(c.Scaled(512));
    const bool horizontal = c.direction == 0 || c.direction == 2;
    return [=](int u, int v) {
        const AlphaTables& t = Tables();
        // Every index is masked to 0 to 255, so sums of table values stay in range and the pattern
        // repeats every 256 pixels. The second form is not the first with u and v exchanged: the
        // sine and cosine tables change places as well.
        const int r = horizontal ? t.ramp[(t.sine[((u & 255) + t.sine[v & 255]) & 255] + t.cosine[v & 255]) & 255]
                                 : t.ramp[(t.sine[(v + t.cosine[u & 255]) & 255] + t.sine[u & 255]) & 255];
        return ClampWeight(m - r);
    };
}

// Right and bottom are exclusive, so a rectangle whose edges meet contains no pixel.
struct Rect {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
};

// The margin is truncated before it is halved, and the right edge is worked out from the left one,
// so an odd remainder falls on the right. With S = 101 and f = 0.5, left is 50 >> 1 = 25 and right
// is Trunc(75.5) = 75, leaving margins of 25 and 26.
Rect CentredRect(int S, int T, float f)
{
    Rect r;
    r.left = Trunc(S - S * static_cast<double>(f)) >> 1;
    r.right = Trunc(r.left + S * static_cast<double>(f));
    r.top = Trunc(T - T * static_cast<double>(f)) >> 1;
    r.bottom = Trunc(r.top + T * static_cast<double>(f));
    return r;
}

Oracle SoftRectOracle(const Call& c, bool growing)
{
    const float f = static_cast<float>(growing ? c.p : c.q);
    const int a = Trunc(c.tw * kBandFactor / 2), b = Trunc(c.th * kBandFactor / 2);
    const int S = c.tw + 2 * a, T = c.th + 2 * b;
    const Rect O = CentredRect(S, T, f);
    Rect I{O.left + a, O.top + b, O.right - a, O.bottom - b};
    // When O is smaller than two borders, the inset edges would cross. Holding each at the middle
    // keeps left <= right and top <= bottom, which the side tests below rely on.
    I.left = std::min(I.left, S / 2);
    I.right = std::max(I.right, S / 2);
    I.top = std::min(I.top, T / 2);
    I.bottom = std::max(I.bottom, T / 2);
    return [=](int u, int v) {
        const int X = u + a, Y = v + b;
        if (I.Contains(X, Y)) return growing ? kShowTo : kShowFrom;
        if (!O.Contains(X, Y)) return growing ? kShowFrom : kShowTo;
        const bool besideRows = I.top <= Y && Y <= I.bottom;
        const bool besideColumns = I.left <= X && X <= I.right;
        int w = 255;
        if (X < I.left && (besideRows || (Y < I.top && (I.top - Y) * a <= (I.left - X) * b) ||
                           (Y > I.bottom && (Y - I.bottom) * a <= (I.left - X) * b)))
            w = BandScaled(X - O.left, a);
        else if (X >= I.right && (besideRows || (Y < I.top && (X - I.right) * b >= (I.top - Y) * a) ||
                                  (Y > I.bottom && (X - I.right) * b >= (Y - I.bottom) * a)))
            w = BandScaled(O.right - X, a);
        else if (Y < I.top && (besideColumns || (X < I.left && (I.left - X) * b < (I.top - Y) * a) ||
                               (X > I.right && (X - I.right) * b < (I.top - Y) * a)))
            w = BandScaled(Y - O.top, b);
        else if (Y >= I.bottom && (besideColumns || (X < I.left && (I.left - X) * b < (Y - I.bottom) * a) ||
                                   (X > I.right && (X - I.right) * b < (Y - I.bottom) * a)))
            w = BandScaled(O.bottom - Y, b);
        return growing ? ToWeight(w) : FromWeight(w);
    };
}

// Four corner blocks of s columns by r rows surround a cross. Closing grows the blocks with the
// new picture until they meet; opening shrinks them away from it. Both s and r start or end at -B,
// where the blocks and their soft edges are off the tile.
Oracle SoftCrossOracle(const Call& c, bool closing)
{
    const int tw = c.tw, th = c.th;
    const int B = Trunc((th / 2) * kBandFactor);
    const int s = closing ? Trunc(c.Scaled(B + tw / 2) - B) : Trunc((B + tw / 2) * c.q - B);
    const int r = closing ? Trunc(c.Scaled(th / 2 + B) - B) : Trunc(c.q * (th / 2 + B) - B);
    return [=](int u, int v) {
        // A pixel is outside the cross only if both its column and its row are in the outer parts;
        // being within either bar is enough to be inside.
        if ((u <= s || u >= tw - s) && (v <= r || v >= th - r)) return closing ? kShowTo : kShowFrom;
        if ((B + s <= u && u <= tw - s - B) || (B + r <= v && v <= th - r - B)) return closing ? kShowFrom : kShowTo;
        const bool left = u < tw / 2, top = v < th / 2;
        // The first matching branch counts. Near an inner corner of the cross the pixel lies in
        // the soft edge of both bars, and the larger distance is used because the bars are joined:
        // 3 columns and 7 rows deep gives 7. The tests mix strict and inclusive limits, so
        // changing one moves pixels on the boundary to another branch.
        int d;
        if (left && top && s < u && u <= s + B && r < v && v < r + B)
            d = std::max(v - r, u - s);
        else if (!left && top && tw - s - B <= u && u < tw - s && r < v && v < r + B)
            d = std::max(v - r, tw - s - u);
        else if (!left && !top && tw - s - B <= u && u < tw - s && th - r - B < v && v < th - r)
            d = std::max(tw - s - u, th - r - v);
        else if (left && !top && s < u && u < s + B && th - r - B < v && v < th - r)
            d = std::max(th - r - v, u - s);
        else if (left && s < u && u < s + B)
            d = u - s;
        else if (!left && tw - s - B < u && u < tw - s)
            d = tw - s - u;
        else if (v <= r || v >= r + B || !top)
            d = th - r - v;
        else
            d = v - r;
        const int w = BandScaled(d, B);
        return closing ? FromWeight(w) : ToWeight(w);
    };
}

// The corner of the "Circle" and "Rotate" members and the centre of
// "Circle In" and "Circle Out".
struct Centre {
    int x, y;
};

// Directions 0 to 3 go round the tile as (0, 0), (tw, 0), (tw, th) and (0, th); any other value
// gives (0, 0).
Centre CornerOf(const Call& c)
{
    return {c.direction == 1 || c.direction == 2 ? c.tw : 0, c.direction == 2 || c.direction == 3 ? c.th : 0};
}

// The differences are widened to 64 bits before squaring, so large pictures cannot overflow.
std::int64_t Distance2(int u, int v, Centre o)
{
    const std::int64_t dx = u - o.x, dy = v - o.y;
    return dx * dx + dy * dy;
}

// The root is taken in single precision and then widened. A float cannot hold every whole number
// above 16777216, so a double root could give another radius.
double RadiusOf(std::int64_t squared)
{
    return std::sqrt(static_cast<float>(squared));
}

enum class DiscKind { Circle, FadeCircle, CircleIn, FadeCircleIn, CircleOut, FadeCircleOut };

// Hard-edged discs: the radius is cut to a whole number and squares are compared, so no root is
// needed for each pixel. The fading kinds use the same shapes but show one common mix where the
// others show the new picture.
Oracle DiscOracle(const Call& c, DiscKind kind)
{
    const std::int64_t tw = c.tw, th = c.th;
    const double diagonal = RadiusOf(tw * tw + th * th);
    const double half = RadiusOf((tw / 2) * (tw / 2) + (th / 2) * (th / 2));
    // FadeCircle takes its weight from p and the other kinds from PosWeight; the two paths are
    // kept apart because they need not round alike.
    const int mix = ToWeight(kind == DiscKind::FadeCircle ? Trunc(c.p * 255) : c.PosWeight());
    const bool fade = kind == DiscKind::FadeCircle || kind == DiscKind::FadeCircleIn || kind == DiscKind::FadeCircleOut;
    const int shown = fade ? mix : kShowTo;
    return [=](int u, int v) {
        if (kind == DiscKind::Circle || kind == DiscKind::FadeCircle) {
            const std::int64_t r = Trunc(diagonal * c.pos / c.total);
            return Distance2(u, v, CornerOf(c)) > r * r ? kShowFrom : shown;
        }
        const Centre centre{c.tw / 2, c.th / 2};
        if (kind == DiscKind::CircleIn || kind == DiscKind::FadeCircleIn) {
            // The comparison is strict, so at radius 0 not even the centre pixel keeps the old
            // picture.
            const std::int64_t r = Trunc(half * c.q);
            return Distance2(u, v, centre) < r * r ? kShowFrom : shown;
        }
        // The added 1 makes up for the truncation at the end. On a 23 by 13 tile half is about
        // 12.53; a radius of 12 would leave the corner, at squared distance 157, outside 144,
        // while 13 reaches 169.
        const std::int64_t r = Trunc(half * c.pos / c.total + 1);
        return Distance2(u, v, centre) > r * r ? kShowFrom : shown;
    };
}

enum class SoftDiscKind { Circle, CircleIn, CircleOut };

// The soft band lies inside the radius, from r - B to r, and the full travel is B longer than the
// distance to be covered so that the band can pass completely. Squares settle the plain areas, and
// the root is taken only in the band.
Oracle SoftDiscOracle(const Call& c, SoftDiscKind kind)
{
    const std::int64_t tw = c.tw, th = c.th;
    const int B = Trunc(c.th * kBandFactor);
    return [=](int u, int v) {
        const auto distance = [](std::int64_t d2) { return Trunc(std::sqrt(static_cast<float>(d2))); };
        const auto square = [](std::int64_t x) { return x * x; };
        if (kind == SoftDiscKind::Circle) {
            const std::int64_t r = Trunc((RadiusOf(tw * tw + th * th) + B) * c.pos / c.total);
            const std::int64_t d2 = Distance2(u, v, CornerOf(c));
            if (d2 > r * r) return kShowFrom;
            // While r is below B, r - B is negative and its square misleads: with B = 10 and r = 4
            // it is 36, more than r * r = 16, so the whole disc would count as past the band. The
            // test on B prevents that, here and in the two centred kinds.
            if (d2 > square(r - B) || B >= r) return ToWeight(BandScaled(r - distance(d2), B));
            return kShowTo;
        }
        const Centre centre{c.tw / 2, c.th / 2};
        const double half = RadiusOf((tw / 2) * (tw / 2) + (th / 2) * (th / 2));
        const std::int64_t d2 = Distance2(u, v, centre);
        if (kind == SoftDiscKind::CircleIn) {
            const std::int64_t r = Trunc((half + B) * c.q);
            if (d2 < square(r - B) && B < r) return kShowFrom;
            if (d2 < r * r) return FromWeight(BandScaled(r - distance(d2), B));
            return kShowTo;
        }
        const std::int64_t r = Trunc((half + B) * c.pos / c.total);
        if (d2 > square(r - B) || B >= r) return d2 <= r * r ? ToWeight(BandScaled(r - distance(d2), B)) : kShowFrom;
        return kShowTo;
    };
}

Oracle SweepOracle(const Call& c, bool fade)
{
    // The cast to float matters at the last step: the double sine falls just short of 1 but rounds
    // to 1.0f, so the column through the corner, whose ratio is exactly 1, is still reached.
    const float s = static_cast<float>(std::sin(c.pos * 1.5707963 / c.total));
    const Centre corner = CornerOf(c);
    const int inside = fade ? ToWeight(c.PosWeight()) : kShowTo;
    return [=](int u, int v) {
        const std::int64_t ax = std::abs(u - corner.x), ay = std::abs(v - corner.y);
        // The corner pixel is tested first because its ratio would be 0 / 0, which compares false
        // and would leave it on the old picture.
        const bool in = (ax == 0 && ay == 0) ||
                        static_cast<double>(ay * ay) / static_cast<double>(ax * ax + ay * ay) <= s;
        return in ? inside : kShowFrom;
    };
}

// A slanted edge D crosses the tile with a band of B rows below it. Directions 0 and 1 show the
// new picture above the edge; 2 and 3 move the edge the other way and show it below.
Oracle SmoothDiagonalOracle(const Call& c)
{
    const int th = c.th;
    const int B = Trunc(th * kBandFactor);
    const double k = static_cast<float>(static_cast<double>(th) / c.tw);
    const double G = c.Scaled(B + 2 * th);
    // A direction outside 0 to 3 keeps these values, so its edge is v = u at every position.
    double s = 1, offset = 0;
    switch (c.direction) {
    case 0: s = -k, offset = Trunc(G - B); break;
    case 1: s = k, offset = Trunc(G - th - B); break;
    case 2: s = -k, offset = Trunc((B + 2 * th) * c.q - B); break;
    case 3: s = k, offset = Trunc(th - G); break;
    }
    const bool fromAbove = c.direction == 2 || c.direction == 3;
    return [=](int u, int v) {
        const double D = s * u + offset;
        if (D > v) return fromAbove ? kShowFrom : kShowTo;
        if (v > D + B) return fromAbove ? kShowTo : kShowFrom;
        // Testing for the full width first also covers B = 0, where v equals D and the division
        // would be 0 / 0. With B = 10, a distance of 2.5 gives 63.75, cut to 63.
        const int w = v - D >= B ? 255 : v - D <= 0 ? 0 : Trunc((v - D) / B * 255);
        return fromAbove ? ToWeight(w) : FromWeight(w);
    };
}

// Strips eight pixels wide slide in from opposite ends in turn. With L = 100, B = 20 and g = 30,
// even strips show the new picture up to t = 30 and fade out by 50; odd ones show it from 70 and
// fade towards 50. The band comes from the tile's width in both orientations.
Oracle SmoothInterlaceOracle(const Call& c)
{
    const bool horizontal = c.direction == 0 || c.direction == 2;
    const int B = Trunc(kBandFactor * c.tw);
    const int L = horizontal ? c.tw : c.th;
    const int g = Trunc(c.Scaled(L + B) - B);
    return [=](int u, int v) {
        const int t = horizontal ? u : v;
        const bool even = ((horizontal ? v : u) / 8) % 2 == 0;
        if (even) {
            if (t <= g) return kShowTo;
            return t > g + B ? kShowFrom : FromWeight(BandScaled(t - g, B));
        }
        if (t >= L - g) return kShowTo;
        return t < L - g - B ? kShowFrom : FromWeight(BandScaled(L - g - t, B));
    };
}

struct Case {
    const char* name;
    Member member;
    OracleMaker oracle;
};

// Each maker runs once per call and returns a function that holds its own copies of what it needs.
// Mind the flags: "In" passes true where the flag means closing or shrinking, but false for the
// rectangle, whose flag means growing.
const Case kCases[] = {
    {"Pixel Line", PixelLine,
     [](const Call& c) { return Oracle([c](int u, int v) { return PixelLineOracle(c, u, v); }); }},
    {"Smooth Diamond In", SmoothDiamondIn, [](const Call& c) { return SoftDiamondOracle(c, true); }},
    {"Smooth Diamond Out", SmoothDiamondOut, [](const Call& c) { return SoftDiamondOracle(c, false); }},
    {"Smooth Diagonal In", SmoothDiagonalIn, [](const Call& c) { return SoftBandOracle(c, true); }},
    {"Smooth Diagonal Out", SmoothDiagonalOut, [](const Call& c) { return SoftBandOracle(c, false); }},
    {"Smooth Rotate", SmoothRotate, SmoothRotateOracle},
    {"Smooth Rect In", SmoothRectIn, [](const Call& c) { return SoftRectOracle(c, false); }},
    {"Smooth Rect Out", SmoothRectOut, [](const Call& c) { return SoftRectOracle(c, true); }},
    {"Smooth Cross In", SmoothCrossIn, [](const Call& c) { return SoftCrossOracle(c, true); }},
    {"Smooth Cross Out", SmoothCrossOut, [](const Call& c) { return SoftCrossOracle(c, false); }},
    {"Plasma", Plasma, PlasmaOracle},
    {"Circle", Circle, [](const Call& c) { return DiscOracle(c, DiscKind::Circle); }},
    {"Fade Circle", FadeCircle, [](const Call& c) { return DiscOracle(c, DiscKind::FadeCircle); }},
    {"Circle In", CircleIn, [](const Call& c) { return DiscOracle(c, DiscKind::CircleIn); }},
    {"Fade Circle In", FadeCircleIn, [](const Call& c) { return DiscOracle(c, DiscKind::FadeCircleIn); }},
    {"Circle Out", CircleOut, [](const Call& c) { return DiscOracle(c, DiscKind::CircleOut); }},
    {"Fade Circle Out", FadeCircleOut, [](const Call& c) { return DiscOracle(c, DiscKind::FadeCircleOut); }},
    {"Smooth Circle", SmoothCircle, [](const Call& c) { return SoftDiscOracle(c, SoftDiscKind::Circle); }},
    {"Smooth Circle In", SmoothCircleIn, [](const Call& c) { return SoftDiscOracle(c, SoftDiscKind::CircleIn); }},
    {"Smooth Circle Out", SmoothCircleOut, [](const Call& c) { return SoftDiscOracle(c, SoftDiscKind::CircleOut); }},
    {"Rotate", Rotate, [](const Call& c) { return SweepOracle(c, false); }},
    {"Fade Rotate", FadeRotate, [](const Call& c) { return SweepOracle(c, true); }},
    {"Smooth Diagonal", SmoothDiagonal, SmoothDiagonalOracle},
    {"Smooth Interlace", SmoothInterlace, SmoothInterlaceOracle},
};

struct Size {
    int width, height, tiles;
};

// Pictures whose alpha is not 255, so that a copy and a blend differ.
std::vector<Pixel> Pattern(int width, int height, std::uint32_t seed)
{
    std::vector<Pixel> pixels(static_cast<size_t>(width) * height);
    // The multiplication binds before the exclusive or, and the cast keeps the low 32 bits. The
    // seed enters twice, so the two pictures are not just shifted copies of one another.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<Pixel>((i + seed) * 2654435761u ^ seed);
    return pixels;
}

TEST(PerPixelRules, ReworkedMembersMatchTheirRulesBitForBit)
{
    // A large tile, odd tiles, and tiles of a few pixels where the bands
    // have no width and the rectangles fold over.
    const Size sizes[] = {{360, 288, 1}, {97, 61, 3}, {23, 13, 5}};
    // The output buffer is shared by all runs of one size and not cleared between them, so a
    // member has to write every pixel itself.
    for (const Size& size : sizes) {
        std::vector<Pixel> from = Pattern(size.width, size.height, 7), to = Pattern(size.width, size.height, 99);
        std::vector<Pixel> out(from.size());
        const int stride = size.width * 4;
        TransitionFrameSet frames{{reinterpret_cast<BYTE*>(from.data()), size.width, size.height, stride, 0, 0},
                                  {reinterpret_cast<BYTE*>(to.data()), size.width, size.height, stride, 0, 0},
                                  {reinterpret_cast<BYTE*>(out.data()), size.width, size.height, stride, 0, 0}};
        for (const Case& rule : kCases)
            for (int direction = 0; direction <= 4; ++direction)
                for (unsigned pos : {0u, 1u, 5u, 12u, 17u, 23u, 24u}) {
                    const TransitionParam param{0, direction, size.tiles};
                    const std::optional<Call> call = MakeCall(&frames, &param, pos, 24);
                    ASSERT_TRUE(call);
                    ASSERT_EQ(rule.member(*call), 1);
                    const Oracle oracle = rule.oracle(*call);
                    for (int y = 0; y < size.height; ++y)
                        for (int x = 0; x < size.width; ++x) {
                            const size_t i = static_cast<size_t>(y) * size.width + x;
                            // The oracle knows one tile only, so picture coordinates are reduced
                            // to tile coordinates first, while the source pixels are still read at
                            // the picture position.
                            const Pixel expected = Mix(oracle(x % call->tw, y % call->th), from[i], to[i]);
                            ASSERT_EQ(out[i], expected)
                                << rule.name << " " << size.width << "x" << size.height << " direction " << direction
                                << " pos " << pos << " at " << x << "," << y;
                        }
                }
    }
}

TEST(PerPixelRules, BandScaleIsBandScaled)
{
    // Widths of 0 and below are included, and the distances run past both ends of the band, so the
    // clamping is compared as well as the scaling.
    for (int band : {-3, 0, 1, 2, 7, 115, 230})
        for (std::int64_t d = -5; d <= band + 5; ++d)
            ASSERT_EQ(BandScale(band)(d), BandScaled(d, band)) << "band " << band << " d " << d;
}

// The division in double must truncate as the integer one, across widths
// far beyond any picture's band.
TEST(PerPixelRules, BandWeightIsBandScaled)
{
    for (int band : {0, 1, 2, 3, 7, 115, 230, 255, 256, 4095, 65535, 1 << 20})
        for (int d = -5; d <= band + 5; ++d)
            ASSERT_EQ(BandWeight(d, band), BandScaled(d, band)) << "band " << band << " d " << d;
}

// The branchless BandRatio against the rule: 255 from the band's width on,
// 0 up to its start, the truncated fraction between.
TEST(PerPixelRules, BandRatioFollowsItsRule)
{
    // Steps of 0.125 are exact in binary, so the loop lands precisely on 0 and on the band's
    // width, where the rule changes.
    for (int band : {0, 1, 2, 7, 230})
        for (double d = -3.25; d <= band + 3; d += 0.125) {
            // For a band of 0 the first two tests cover every d, so the division is not reached.
            // With a band of 7, d = 3.5 gives 127.5, cut to 127.
            const int expected = d >= band ? 255 : d <= 0 ? 0 : Trunc(d / band * 255);
            ASSERT_EQ(BandRatio(d, band), expected) << "band " << band << " d " << d;
        }
}

} // namespace
