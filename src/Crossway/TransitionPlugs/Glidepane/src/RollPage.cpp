// Roll and page-fold transitions: one picture shown through a clip shape
// computed per tile.
#include <array>
#include <vector>

#include "SlideCommon.h"

namespace glidepane {

// The regions of one tile of "Page", in tile coordinates.
struct PageFold {
    // With the fold reaching s pixels from the corner along both edges, this holds the points at
    // least s away from the corner horizontally or vertically.
    Region flat;                                       // the page that stays in place (from picture)
    // The outside may stay in this region because Page draws just the source square through it,
    // and that square lies within the tile.
    Region flap;                                       // the folded-over corner, and everything outside the tile
    // The square is symmetric about the fold line, so the mirror maps it onto itself and one
    // position serves as both source and target.
    int squareLeft = 0, squareTop = 0, squareSize = 0; // flap source square
    bool ok = false;
};

namespace {

using Point = std::array<double, 2>;

// Clips a polygon to the half plane where coordinate `axis` is <= limit
// (or >= limit when `below` is false).
std::vector<Point> ClipHalf(const std::vector<Point>& poly, int axis, double limit, bool below)
{
    // Walks the edges in order and keeps the inside vertices plus each crossing point, so a convex
    // polygon stays convex and ordered. An empty polygon gives an empty result.
    std::vector<Point> out;
    auto inside = [&](const Point& p) { return below ? p[axis] <= limit : p[axis] >= limit; };
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % poly.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b)) {
            // The ends lie on different sides of the limit here, so their coordinates differ and
            // the divisor is not zero.
            double t = (limit - a[axis]) / (b[axis] - a[axis]);
            out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
        }
    }
    return out;
}

// Maps corner distances (a, b) to tile coordinates (u, v).
Point FromCorner(int corner, int tw, int th, double a, double b)
{
    // Corners 1 and 3 are on the right and 2 and 3 at the bottom; there the distance is measured
    // back from the far edge.
    const double u = (corner == 1 || corner == 3) ? tw - a : a;
    const double v = (corner == 2 || corner == 3) ? th - b : b;
    return {u, v};
}

} // namespace

// Works in distances from the folding corner, a horizontally and b vertically, so one calculation
// serves all four corners. The fold line is a + b = s: points before it are peeled away, and their
// mirror image covers the rest of the s by s corner square. One failed call clears fold.ok, and
// the regions must then not be used.
void BuildPageFoldRegions(int corner, int tw, int th, int s, PageFold& fold)
{
    fold.ok = fold.flat.Valid() && fold.flap.Valid();
    if (!fold.ok) return;
    auto check = [&](GpStatus st) {
        if (st != Ok) fold.ok = false;
    };
    // The flap is found by subtraction: start with everything, then cut out the flat strips and
    // the peeled triangle.
    check(GdipSetInfinite(fold.flap.Get()));
    // A new GDI+ region is infinite, so it has to be emptied before the strips are united into it.
    check(GdipSetEmpty(fold.flat.Get()));
    const bool right = corner == 1 || corner == 3, bottom = corner == 2 || corner == 3;
    if (s < tw) { // a >= s
        GpRect r = right ? GpRect{0, 0, tw - s, th} : GpRect{s, 0, tw - s, th};
        check(GdipCombineRegionRectI(fold.flat.Get(), &r, CombineModeUnion));
        check(GdipCombineRegionRectI(fold.flap.Get(), &r, CombineModeExclude));
    }
    if (s < th) { // b >= s
        GpRect r = bottom ? GpRect{0, 0, tw, th - s} : GpRect{0, s, tw, th - s};
        check(GdipCombineRegionRectI(fold.flat.Get(), &r, CombineModeUnion));
        check(GdipCombineRegionRectI(fold.flap.Get(), &r, CombineModeExclude));
    }
    // The peeled part a + b < s: the corner's triangle cut to the tile.
    if (s > 0) {
        std::vector<Point> tri = {{0, 0}, {double(s), 0}, {0, double(s)}};
        // Once s exceeds a side, the triangle sticks out of the tile. For a 100 by 80 tile and s =
        // 150 the two cuts leave (0,0), (100,0), (100,50), (70,80), (0,80).
        tri = ClipHalf(ClipHalf(tri, 0, tw, true), 1, th, true);
        if (tri.size() >= 3) {
            std::vector<GpPointF> pts;
            for (const Point& p : tri) {
                Point uv = FromCorner(corner, tw, th, p[0], p[1]);
                pts.push_back({static_cast<FLOAT>(uv[0]), static_cast<FLOAT>(uv[1])});
            }
            Path path;
            fold.ok = fold.ok && path.Valid();
            if (path.Valid()) {
                check(GdipAddPathPolygon(path.Get(), pts.data(), static_cast<INT>(pts.size())));
                // The peeled part is in neither region, so the picture already lying in the output
                // stays visible there.
                check(GdipCombineRegionPath(fold.flap.Get(), path.Get(), CombineModeExclude));
            }
        }
    }
    // Where s exceeds a side, the square starts further from the corner. A 100 by 80 tile with s =
    // 90 gives a0 = 10, b0 = 0 and size 80; with s = 150 it gives 70, 50 and 30. In both cases a0
    // + b0 + size equals s, which makes the square symmetric about the fold.
    const int a0 = std::max(0, s - th), b0 = std::max(0, s - tw);
    const int size = std::max(0, std::min({s, tw, th, tw + th - s}));
    fold.squareSize = size;
    fold.squareLeft = right ? tw - a0 - size : a0;
    fold.squareTop = bottom ? th - b0 - size : b0;
}

int Page(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    // The fold runs from 0 to tw + th, the distance at which the line passes the opposite corner
    // and the whole tile is peeled.
    const int s = Trunc(g.Quotient(g.tw + g.th));
    const int corner = g.direction & 3;
    // The new picture goes down first; the flat page and the flap of the old one are then drawn
    // over it.
    CopyPicture(f->out, f->to);
    Drawing d(f->out, f->from);
    if (!d.Valid()) return 0;
    for (int t = 0; t < g.n * g.n; ++t) {
        const int x0 = (t % g.n) * g.tw, y0 = (t / g.n) * g.th;
        PageFold fold;
        BuildPageFoldRegions(corner, g.tw, g.th, s, fold);
        if (!fold.ok) return 0;
        // The regions are in tile coordinates and GDI+ passes a clip through the current world
        // transform, so both clips must be set while this translation is active.
        d.Check(GdipTranslateWorldTransform(d.G(), float(x0), float(y0), MatrixOrderPrepend));
        d.Check(GdipSetClipRegion(d.G(), fold.flat.Get(), CombineModeReplace));
        d.Check(GdipDrawImagePointRectI(d.G(), d.Drawn(), 0, 0, x0, y0, g.tw, g.th, UnitPixel));
        d.Check(GdipResetClip(d.G()));
        // Set before the mirror replaces the world transform; otherwise the clip itself would be
        // mirrored.
        d.Check(GdipSetClipRegion(d.G(), fold.flap.Get(), CombineModeReplace));
        if (fold.squareSize > 0) {
            // The mirror about the fold line, in tile coordinates, behind the tile's translation.
            const float k = (corner == 0 || corner == 3) ? -1.0f : 1.0f;
            // With these offsets (x, y) goes to (k * y + dx, k * x + dy). For corner 0 and s = 90,
            // the corner (0, 0) lands on (90, 90) and the fold point (90, 0) stays where it is.
            float dx, dy;
            switch (corner) {
            case 0:
                dx = float(s);
                dy = float(s);
                break;
            case 1:
                dx = float(g.tw - s);
                dy = float(-g.tw + s);
                break;
            case 2:
                dx = float(-g.th + s);
                dy = float(g.th - s);
                break;
            default:
                dx = float(g.tw + g.th - s);
                dy = float(g.tw + g.th - s);
                break;
            }
            Matrix m;
            if (!m.Valid()) return 0;
            d.Check(GdipSetMatrixElements(m.Get(), 0, k, k, 0, dx, dy));
            // Setting the transform below discards the tile translation, so it is appended here to
            // act after the mirror.
            d.Check(GdipTranslateMatrix(m.Get(), float(x0), float(y0), MatrixOrderAppend));
            d.Check(GdipSetWorldTransform(d.G(), m.Get()));
            d.Check(GdipDrawImagePointRectI(d.G(), d.Drawn(), fold.squareLeft, fold.squareTop, x0 + fold.squareLeft,
                                            y0 + fold.squareTop, fold.squareSize, fold.squareSize, UnitPixel));
        }
        d.Check(GdipResetClip(d.G()));
        // The next tile prepends its translation to whatever transform is left, so it must start
        // from the identity.
        d.Check(GdipResetWorldTransform(d.G()));
    }
    return d.Valid() ? 1 : 0;
}

namespace {

// Shows the drawn picture through a polygon turned by alpha about each tile's centre.
template <typename Shape>
int Roll(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool toOverFrom,
         bool clipToTile, Shape shape)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    // The shape's scale: it grows from 0 to 1 when the new picture is revealed and shrinks from 1
    // to 0 when the old one disappears.
    const float s = toOverFrom ? static_cast<float>(g.p) : static_cast<float>(1 - g.p);
    CopyPicture(f->out, toOverFrom ? f->from : f->to);
    Drawing d(f->out, toOverFrom ? f->to : f->from);
    if (!d.Valid()) return 0;
    for (int t = 0; t < g.n * g.n; ++t) {
        const int x0 = (t % g.n) * g.tw, y0 = (t / g.n) * g.th;
        const float cx = float(x0 + g.tw * 0.5), cy = float(y0 + g.th * 0.5);
        std::vector<GpPointF> pts = shape(g, s, cx, cy);
        Matrix m;
        Path path;
        // The turn is tied to the scale, so at full size it is a whole 360 degrees and the shape
        // stands upright again.
        if (!m.Valid() || !path.Valid() || !RotateAbout(m.Get(), cx, cy, s * 360)) return 0;
        // Just the outline is turned; the picture is drawn without a transform and its pixels keep
        // their places.
        d.Check(GdipTransformMatrixPoints(m.Get(), pts.data(), static_cast<INT>(pts.size())));
        d.Check(GdipAddPathPolygon(path.Get(), pts.data(), static_cast<INT>(pts.size())));
        d.Check(GdipSetClipPath(d.G(), path.Get(), CombineModeReplace));
        // Keeps a shape larger than its tile from spilling over the neighbours. Without it, turned
        // corners may reach into them.
        if (clipToTile) d.Check(GdipSetClipRectI(d.G(), x0, y0, g.tw, g.th, CombineModeIntersect));
        d.Check(GdipDrawImageI(d.G(), d.Drawn(), 0, 0));
    }
    return d.Valid() ? 1 : 0;
}

// Ten vertices, 36 degrees apart, alternate between the outer and the inner radius to form a
// five-pointed star.
std::vector<GpPointF> Star(const Geometry& g, float s, float cx, float cy)
{
    const float sum = float(g.tw) * float(g.tw) + float(g.th) * float(g.th);
    // At s = 1 the inner radius is half the tile's diagonal, so even the notches clear the tile's
    // corners. An 80 by 60 tile gives 50.
    const float ri = std::sqrt(sum) * s / 2;
    // The law of sines in the triangle of centre, notch and tip, with 126 degrees at the notch and
    // 18 at the tip; the ratio is about 2.618.
    const float ro = static_cast<float>(std::sin(2.19911482) * ri / std::sin(0.31415926));
    std::vector<GpPointF> pts;
    for (int k = 0; k < 10; ++k) {
        const double beta = (k * 36 + 18) * 3.1415926 / 180;
        const float radius = k % 2 == 0 ? ro : ri;
        pts.push_back(
            {static_cast<FLOAT>(cx + std::cos(beta) * radius), static_cast<FLOAT>(cy + std::sin(beta) * radius)});
    }
    return pts;
}

// At s = 1 this is exactly the tile, so no tile clip is needed to finish on a complete picture.
std::vector<GpPointF> Rect(const Geometry& g, float s, float cx, float cy)
{
    const float w = g.tw * s, h = s * g.th;
    return {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}, {cx - w / 2, cy + h / 2}};
}

} // namespace

int RollStarOut(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Roll(f, p, pos, total, true, true, Star);
}
// The old picture shrinks away inside the star, uncovering the new one.
int RollStarIn(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Roll(f, p, pos, total, false, true, Star);
}
int RollRectOut(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Roll(f, p, pos, total, true, false, Rect);
}
int RollRectIn(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Roll(f, p, pos, total, false, false, Rect);
}

} // namespace glidepane
