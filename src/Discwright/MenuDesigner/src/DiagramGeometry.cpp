/*
 * Does the arithmetic for elements on a page: rotation, grips, dragging, page-to-window mapping,
 * band selection and keyboard traversal. The functions keep no state and work on their arguments
 * alone. In a drag, HitTest finds the grip, DragDelta turns the mouse movement into a page-sized
 * delta, CheckDrag trims it to the rules, and MovedBounds, ResizedBounds or RotatedAngle applies
 * it to the values from the start of the drag. Since the delta is counted from the press and not
 * from the last move, rounding does not build up. Angles are in degrees and turn clockwise, as y
 * runs downwards.
 */
#include "MenuDesigner/DiagramGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vcl/Controls.h"

namespace menudesign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Grips on the left edge move the left edge (-1), the others the right (+1);
// likewise the top-edge grips the top.
int SignX(int code)
{
    // The top and bottom grips count as +1, so when the ratio is kept their width grows to the
    // right.
    return code == htTopLeft || code == htLeft || code == htBottomLeft ? -1 : 1;
}
int SignY(int code)
{
    // The left and right grips count as +1 here, so a kept ratio makes them grow downwards.
    return code == htTopLeft || code == htTop || code == htTopRight ? -1 : 1;
}

// Edge grips move one edge only: the other component of the delta goes.
void ZeroAcrossEdge(int code, float& dx, float& dy)
{
    if (code == htTop || code == htBottom)
        dx = 0;
    else if (code == htLeft || code == htRight)
        dy = 0;
}

// Makes the delta keep the width-to-height ratio r of the start size.
void KeepAspect(float& dx, float& dy, int sx, int sy, float r)
{
    // Multiplied by its sign, a component is the growth of that side. A zero component is derived
    // from the other; if both are set, the side that grows more leads. For 200 by 100 dragged at
    // the top left by (-20, -4), the growths are 20 and 4, so dy becomes -10 and the size 220 by
    // 110.
    if (dx == 0)
        dx = r * dy * sx * sy;
    else if (dy == 0)
        dy = dx * sx * sy / r;
    else if (dy * sy < dx * sx)
        dy = dx * sx * sy / r;
    else
        dx = r * dy * sx * sy;
}

bool HasArea(const RectF& r)
{
    return r.width > 0 && r.height > 0;
}

} // namespace

double NormalizeAngle(double degrees)
{
    // An infinite or undefined angle would give no usable remainder and counts as 0.
    if (!std::isfinite(degrees)) return 0;
    // The remainder keeps the sign of its input: -90 stays -90 here and becomes 270 below.
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    // A tiny negative remainder rounds up to exactly 360 when added.
    return a >= 360.0 ? 0.0 : a;
}

PointF RotatePoint(PointF p, PointF centre, double degrees)
{
    // Skipping the arithmetic returns unrotated points exactly, without rounding.
    if (degrees == 0) return p;
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    const double x = p.x - centre.x, y = p.y - centre.y;
    // With y downwards this turns clockwise: a point 10 to the right of the centre lands 10 below
    // it at 90 degrees.
    return {static_cast<float>(centre.x + x * c - y * s), static_cast<float>(centre.y + x * s + y * c)};
}

std::array<PointF, 4> Corners(const RectF& r)
{
    return {PointF{r.left, r.top}, PointF{r.Right(), r.top}, PointF{r.Right(), r.Bottom()}, PointF{r.left, r.Bottom()}};
}

RectF RotatedBounds(const RectF& r, double degrees)
{
    const PointF centre = r.Centre();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The first corner sets all four extremes; starting from the zeros would stretch the box to
    // the origin. A box of 100 by 50 turned by 90 degrees gives 50 by 100 about the same centre.
    bool first = true;
    for (PointF corner : Corners(r)) {
        const PointF p = RotatePoint(corner, centre, degrees);
        minX = first ? p.x : std::min(minX, p.x);
        minY = first ? p.y : std::min(minY, p.y);
        maxX = first ? p.x : std::max(maxX, p.x);
        maxY = first ? p.y : std::max(maxY, p.y);
        first = false;
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

RECT RoundRect(const RectF& r)
{
    // The edges are rounded, not the size, so rectangles that share an edge still meet. Left 0.4
    // and width 10.2 give 0 to 11.
    return {std::lround(r.left), std::lround(r.top), std::lround(r.Right()), std::lround(r.Bottom())};
}

std::optional<RectF> GripRect(int code, float width, float height, double scale)
{
    // The result is in the element's own unrotated coordinates, with its top left corner at (0,
    // 0).
    const float g = GripSize(scale);
    auto square = [g](float cx, float cy) { return RectF{cx - g / 2, cy - g / 2, g, g}; };
    switch (code) {
    case htTopLeft: return square(0, 0);
    case htTopRight: return square(width, 0);
    case htBottomLeft: return square(0, height);
    case htBottomRight: return square(width, height);
    case htTop:
    case htBottom:
        // A short side has no room for a middle grip between its corner grips. With a grip size of
        // 8 the middle one is gone at width 32 and there at 33.
        if (width <= 4 * g) return std::nullopt;
        return square(width / 2, code == htTop ? 0 : height);
    case htLeft:
    case htRight:
        if (height <= 4 * g) return std::nullopt;
        return square(code == htLeft ? 0 : width, height / 2);
    case htRotate:
        if (width <= 3 * g) return std::nullopt;
        // Dividing by the scale keeps the rotation grip 20 window pixels above the top edge at any
        // zoom: 10 page units at scale 2. The scale must not be 0.
        return RectF{width / 2 - g / 2, static_cast<float>(-20.0 / scale) - g / 2, g, g};
    default: return std::nullopt;
    }
}

int HitTest(const HitShape& shape, PointF local)
{
    // Only a selected element in design mode can be hit at all.
    if (!shape.selected || !shape.designMode) return htNothing;
    auto hits = [&](int code) {
        auto r = GripRect(code, shape.width, shape.height, shape.scale);
        return r && r->Contains(local);
    };
    // Grips are tried before the body, so they win where they lie over it. The resize loop relies
    // on the codes from htTopLeft to htBottomRight being consecutive, and a grip left out by
    // GripRect cannot be hit.
    if (shape.showGrips) {
        if (shape.rotatable && hits(htRotate)) return htRotate;
        if (shape.resizable)
            for (int code = htTopLeft; code <= htBottomRight; ++code)
                if (hits(code)) return code;
    }
    if (shape.movable && RectF{0, 0, shape.width, shape.height}.Contains(local)) return htBody;
    return htNothing;
}

int GripCursor(int code, double angle)
{
    // Directions clockwise from the top grip, one step a 45-degree turn.
    static constexpr int kBase[] = {-1, -1, 7, 0, 1, 6, 2, 5, 4, 3};
    static constexpr int kShapes[] = {vcl::crSizeNS, vcl::crSizeNESW, vcl::crSizeWE, vcl::crSizeNWSE,
                                      vcl::crSizeNS, vcl::crSizeNESW, vcl::crSizeWE, vcl::crSizeNWSE};
    if (!IsGrip(code)) return vcl::crDefault;
    // Normalizing first keeps the steps from 0 to 8, so the index below cannot be negative. At 90
    // degrees the top grip moves on 2 steps and gets the west-east cursor; at 350 it moves 8 steps
    // and wraps round to north-south.
    const long steps = std::lround(NormalizeAngle(angle) / 45.0);
    return kShapes[(kBase[code] + steps) % 8];
}

void ApplyLimits(const SizeLimits& limits, float& width, float& height)
{
    // A limit of 0 or less is switched off.
    auto limit = [](float& v, float lo, float hi) {
        if (hi > 0 && v > hi)
            v = hi;
        else if (lo > 0 && v < lo)
            v = lo;
    };
    limit(width, limits.minWidth, limits.maxWidth);
    limit(height, limits.minHeight, limits.maxHeight);
}

PointF DragDelta(int code, POINT press, POINT current, double scale, double angle, double startAngle,
                 const RectF& currentBounds, PointF currentPage)
{
    const PointF pressF{static_cast<float>(press.x), static_cast<float>(press.y)};
    PointF now{static_cast<float>(current.x), static_cast<float>(current.y)};
    if (code == htRotate) {
        const PointF centre = currentBounds.Centre();
        // Turns the pointer back by the start angle, so the vector returned is relative to the
        // element as it stood when the drag began. RotatedAngle adds that angle again.
        const PointF p = RotatePoint(currentPage, centre, -startAngle);
        return {p.x - centre.x, p.y - centre.y};
    }
    // For grips the movement is turned into the element's own axes, while a body drag keeps the
    // page's. On an element at 90 degrees, moving the mouse 10 down becomes (10, 0), a change of
    // width.
    if (IsGrip(code)) now = RotatePoint(now, pressF, -angle);
    return {static_cast<float>((now.x - pressF.x) / scale), static_cast<float>((now.y - pressF.y) / scale)};
}

void CheckDrag(int code, const DragStart& start, double angle, const DragRules& rules, float& dx, float& dy)
{
    const RectF& b = start.bounds;
    if (code == htBody) {
        if (!rules.clampToPage) return;
        // The box around the turned element has to stay on the page, not its unrotated bounds.
        const RectF box = RotatedBounds(b, angle);
        // A page size of 0 or less leaves the far side open. A box from 10 to 60 on a page of 100,
        // moved by 50, would end at 110, so the delta is cut to 40.
        auto clamp = [](float& d, float lo, float hi, float page) {
            if (lo + d < 0)
                d = -lo;
            else if (page > 0 && hi + d > page)
                d = page - hi;
        };
        clamp(dx, box.left, box.Right(), rules.pageWidth);
        clamp(dy, box.top, box.Bottom(), rules.pageHeight);
        return;
    }
    if (!IsGrip(code)) return;
    const int sx = SignX(code), sy = SignY(code);
    const float w0 = b.width, h0 = b.height;
    const bool aspect = rules.keepAspect && w0 > 0 && h0 > 0;
    const float r = aspect ? w0 / h0 : 1;
    // This has to come before KeepAspect, which takes a zero component as the one to derive.
    ZeroAcrossEdge(code, dx, dy);
    if (aspect) KeepAspect(dx, dy, sx, sy, r);
    const SizeLimits& l = rules.limits;
    // Compares the size that would result and converts the limit back into a delta. For a left
    // grip on a width of 100 with minimum 40, a delta of 80 would leave 20, so it becomes 60.
    auto limit = [](float& d, int s, float size0, float lo, float hi) {
        if (lo > 0 && size0 + s * d < lo) d = s * (lo - size0);
        if (hi > 0 && size0 + s * d > hi) d = s * (hi - size0);
    };
    limit(dx, sx, w0, l.minWidth, l.maxWidth);
    limit(dy, sy, h0, l.minHeight, l.maxHeight);
    if (rules.clampToPage) {
        // Only the edge being dragged is held at the page border; the opposite one does not move.
        auto edge = [](float& d, int s, float lo, float hi, float page) {
            if (s < 0) {
                if (lo + d < 0) d = -lo;
            } else if (page > 0 && hi + d > page) {
                d = page - hi;
            }
        };
        edge(dx, sx, b.left, b.Right(), rules.pageWidth);
        edge(dy, sy, b.top, b.Bottom(), rules.pageHeight);
    }
    // For 200 by 100 dragged by (60, 30) with a maximum height of 120, dy has been cut to 20. The
    // relative changes are then 0.3 and 0.2, so dx follows with 40 and the result is 240 by 120.
    if (aspect) {
        // The limits may have cut one side: the smaller relative change wins.
        if (std::fabs(sx * dx / w0) >= std::fabs(sy * dy / h0))
            dx = sx * (sy * dy) * r;
        else
            dy = sy * (sx * dx) / r;
    }
}

RectF MovedBounds(const DragStart& start, float dx, float dy)
{
    return {start.bounds.left + dx, start.bounds.top + dy, start.bounds.width, start.bounds.height};
}

RectF ResizedBounds(int code, const DragStart& start, double angle, bool keepAspect, float dx, float dy)
{
    const RectF& b = start.bounds;
    const int sx = SignX(code), sy = SignY(code);
    ZeroAcrossEdge(code, dx, dy);
    if (keepAspect && HasArea(b)) KeepAspect(dx, dy, sx, sy, b.width / b.height);
    float x0 = b.left, y0 = b.top, x1 = b.Right(), y1 = b.Bottom();
    (sx < 0 ? x0 : x1) += dx;
    (sy < 0 ? y0 : y1) += dy;
    const float w = x1 - x0, h = y1 - y0;
    // An element turns about its centre, and resizing moves that centre. Turning the new centre
    // about the old one keeps the opposite edge still on the page. A box at (0, 0) of 100 by 50,
    // at 90 degrees and widened by 20, gets its centre at (50, 35) instead of (60, 25).
    const PointF centre = RotatePoint({(x0 + x1) / 2, (y0 + y1) / 2}, b.Centre(), angle);
    return {centre.x - w / 2, centre.y - h / 2, w, h};
}

double RotatedAngle(double startAngle, float dx, float dy)
{
    // The angle is measured clockwise from straight up, where the rotation grip sits: a pointer to
    // the right adds 90, to the left 270, straight below 180. A pointer straight above or on the
    // centre adds nothing.
    double a = 0;
    if (dx != 0)
        a = 90.0 + std::atan2(static_cast<double>(dy), static_cast<double>(dx)) / kDegree;
    else if (dy > 0)
        a = 180.0;
    return NormalizeAngle(startAngle + a);
}

bool AnyOverlap(const std::vector<RECT>& boxes)
{
    // Each pair is compared once. Boxes that only touch, such as 0 to 10 and 10 to 20, share no
    // area and do not count; fewer than two boxes never overlap.
    for (size_t i = 1; i < boxes.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            RECT common;
            if (IntersectRect(&common, &boxes[i], &boxes[j])) return true;
        }
    return false;
}

POINT PageMapping::Origin() const
{
    double x = -scrollX, y = -scrollY;
    // Centring applies only in a direction where the page is smaller than the window; the maximum
    // with 0 leaves a larger page where scrolling put it. A page 720 wide at scale 0.5 in a window
    // of 800 starts at 220.
    if (centre) {
        x += std::max(0.0, clientWidth - pageWidth * scale) / 2;
        y += std::max(0.0, clientHeight - pageHeight * scale) / 2;
    }
    // Whole pixels, and used by both ToClient and ToPage, so the two stay inverse to each other.
    return {std::lround(x), std::lround(y)};
}

PointF PageMapping::ToClient(PointF page) const
{
    const POINT o = Origin();
    return {static_cast<float>(page.x * scale + o.x), static_cast<float>(page.y * scale + o.y)};
}

PointF PageMapping::ToPage(PointF client) const
{
    const POINT o = Origin();
    return {static_cast<float>((client.x - o.x) / scale), static_cast<float>((client.y - o.y) / scale)};
}

RectF PageMapping::RectToClient(const RectF& page) const
{
    const PointF p = ToClient({page.left, page.top});
    return {p.x, p.y, static_cast<float>(page.width * scale), static_cast<float>(page.height * scale)};
}

RectF PageMapping::RectToPage(const RectF& client) const
{
    const PointF p = ToPage({client.left, client.top});
    return {p.x, p.y, static_cast<float>(client.width / scale), static_cast<float>(client.height / scale)};
}

double FitScale(float pageWidth, float pageHeight, int clientWidth, int clientHeight)
{
    // Without a usable size the answer is 0. That is no scale to map with, since ToPage divides by
    // it.
    if (pageWidth <= 0 || pageHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return 0;
    // The smaller ratio lets the whole page fit: 720 by 576 in 800 by 600 gives 600 / 576, about
    // 1.04.
    return std::min(clientHeight / static_cast<double>(pageHeight), clientWidth / static_cast<double>(pageWidth));
}

RECT BandRect(POINT anchor, POINT point)
{
    // The drag may run in any direction: from (50, 40) to (10, 90) gives left 10, top 40, right 50
    // and bottom 90.
    return {std::min(anchor.x, point.x), std::min(anchor.y, point.y), std::max(anchor.x, point.x),
            std::max(anchor.y, point.y)};
}

bool BandSelects(const RECT& band)
{
    constexpr double kEpsilon = 1.192092896e-7;
    // The sides are whole numbers, so both must be at least 1. A plain click or a straight line
    // selects nothing.
    return band.right - band.left > kEpsilon && band.bottom - band.top > kEpsilon;
}

int FindNextIndex(const std::vector<TraversalItem>& items, int current, bool forward, bool tabMode, bool designMode,
                  bool wrap)
{
    const int n = static_cast<int>(items.size());
    auto candidate = [&](int i) {
        const TraversalItem& item = items[static_cast<size_t>(i)];
        // Hidden items are always passed over. The tab stop matters only when moving by Tab
        // outside design mode.
        return item.visible && (!tabMode || designMode || item.tabStop);
    };
    const int step = forward ? 1 : -1;
    const int first = forward ? 0 : n - 1;
    // With no current item the search starts at the end it moves away from: the first item going
    // forward, the last going back.
    int i = current < 0 ? first : current + step;
    for (; i >= 0 && i < n; i += step)
        if (candidate(i)) return i;
    // With no current item the loop above has already seen the whole list. Otherwise, with four
    // items and current 2 going forward, 3 was tried above and 0, 1 and 2 follow, so a sole
    // candidate finds itself again.
    if (!wrap || current < 0) return -1;
    // Round from the other end up to the current item itself.
    for (i = first; i != current + step; i += step)
        if (candidate(i)) return i;
    return -1;
}

} // namespace menudesign
