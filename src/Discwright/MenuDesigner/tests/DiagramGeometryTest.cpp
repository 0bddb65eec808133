// The design surface's arithmetic as tables: angles, hit codes at rotated
// angles and small sizes, grip cursors, move and resize corrections and
// results by each grip, rotation, the overlap rule, the page mapping and
// keyboard traversal.
#include <gtest/gtest.h>

#include <cmath>

#include "MenuDesigner/DiagramGeometry.h"
#include "vcl/Controls.h"

using namespace menudesign;

namespace {

constexpr float kTolerance = 1e-3f;

void ExpectRect(const RectF& want, const RectF& got)
{
    EXPECT_NEAR(want.left, got.left, kTolerance);
    EXPECT_NEAR(want.top, got.top, kTolerance);
    EXPECT_NEAR(want.width, got.width, kTolerance);
    EXPECT_NEAR(want.height, got.height, kTolerance);
}

TEST(DiagramGeometry, AnglesStayInTheCircle)
{
    struct Case {
        double in, out;
    } cases[] = {{0, 0},      {-30, 330},     {360, 0},          {720, 0}, {725.5, 5.5}, {-360, 0},
                 {-1e-14, 0}, {359.5, 359.5}, {-720.25, 359.75}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        const double a = NormalizeAngle(c.in);
        EXPECT_NEAR(c.out, a, 1e-9) << c.in;
        EXPECT_GE(a, 0.0) << c.in;
        EXPECT_LT(a, 360.0) << c.in;
    }
}

TEST(DiagramGeometry, RotationIsClockwiseOnTheScreen)
{
    // A point right of the centre goes below it at 90 degrees (y grows downward).
    const PointF p = RotatePoint({10, 0}, {0, 0}, 90);
    EXPECT_NEAR(0, p.x, kTolerance);
    EXPECT_NEAR(10, p.y, kTolerance);
    ExpectRect({50, -50, 100, 200}, RotatedBounds({0, 0, 200, 100}, 90));
}

// Hit codes at the anchors of a selected 200 x 100 item at scale 1, turned
// by several angles: the local point is the page point turned back.
TEST(DiagramGeometry, HitCodesFollowTheTurnedItem)
{
    const RectF item{100, 100, 200, 100};
    struct Anchor {
        PointF local;
        int code;
    } anchors[] = {{{0, 0}, htTopLeft},    {{100, 0}, htTop},           {{200, 0}, htTopRight},
                   {{0, 50}, htLeft},      {{200, 50}, htRight},        {{0, 100}, htBottomLeft},
                   {{100, 100}, htBottom}, {{200, 100}, htBottomRight}, {{100, -20}, htRotate},
                   {{60, 40}, htBody},     {{100, -40}, htNothing},     {{230, 50}, htNothing}};
    HitShape shape{200, 100, 1, true, true, true, true, true, true};
    for (double angle : {0.0, 30.0, 90.0, 200.0, 315.0})
        for (const Anchor& a : anchors) {
            // Where the anchor is on the page once the item is turned...
            const PointF page = RotatePoint({a.local.x + item.left, a.local.y + item.top}, item.Centre(), angle);
            // ... and back in local coordinates, as the panel computes it.
            const PointF back = RotatePoint(page, item.Centre(), -angle);
            const PointF local{back.x - item.left, back.y - item.top};
            EXPECT_EQ(a.code, HitTest(shape, local)) << "angle " << angle << " at " << a.local.x << "," << a.local.y;
        }
}

TEST(DiagramGeometry, HitTestNeedsSelectionDesignModeAndOptions)
{
    const PointF body{50, 20}, corner{0, 0}, handle{50, -20};
    struct Case {
        HitShape shape;
        PointF at;
        int code;
    } cases[] = {
        {{100, 50, 1, false, true, true, true, true, true}, body, htNothing},   // not selected
        {{100, 50, 1, true, false, true, true, true, true}, body, htNothing},   // not design mode
        {{100, 50, 1, true, true, false, true, true, true}, corner, htBody},    // no grips shown
        {{100, 50, 1, true, true, true, true, false, true}, corner, htBody},    // not resizable
        {{100, 50, 1, true, true, true, false, true, true}, body, htNothing},   // not movable
        {{100, 50, 1, true, true, true, true, true, false}, handle, htNothing}, // not rotatable
        {{100, 50, 1, true, true, true, true, true, true}, {100, 50}, htBottomRight},
        {{100, 50, 1, true, true, true, true, true, true}, {99.9f, 49.9f}, htBottomRight},
        {{100, 50, 1, true, true, true, true, true, true}, {103.5f, 50}, htNothing}, // right edge outside
        {{100, 50, 1, true, true, true, true, true, true}, {96.5f, 46.5f}, htBottomRight},
        {{100, 50, 2, true, true, true, true, true, true}, {96.5f, 46.5f}, htBody}, // grips halve at scale 2
        {{100, 50, 2, true, true, true, true, true, true}, {50, -10}, htRotate},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, HitTest(c.shape, c.at)) << c.at.x << "," << c.at.y;
}

TEST(DiagramGeometry, SmallItemsLoseEdgeGripsAndTheHandle)
{
    struct Case {
        float width, height;
        int code;
        bool exists;
    } cases[] = {
        {28, 100, htTop, false},      {28.1f, 100, htTop, true},   {28, 100, htBottom, false},
        {100, 28, htLeft, false},     {100, 28.1f, htRight, true}, {21, 100, htRotate, false},
        {21.1f, 100, htRotate, true}, {10, 10, htTopLeft, true},   {10, 10, htBottomRight, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.exists, GripRect(c.code, c.width, c.height, 1).has_value()) << c.code << " " << c.width;
    // The handle's centre lies 20 screen pixels above the top edge.
    const RectF handle = *GripRect(htRotate, 100, 50, 2);
    EXPECT_NEAR(-10, handle.top + handle.height / 2, kTolerance);
    EXPECT_NEAR(50, handle.left + handle.width / 2, kTolerance);
}

TEST(DiagramGeometry, GripCursorsTurnWithTheItem)
{
    struct Case {
        int code;
        double angle;
        int cursor;
    } cases[] = {
        {htTop, 0, vcl::crSizeNS},           {htTopRight, 0, vcl::crSizeNESW}, {htRight, 0, vcl::crSizeWE},
        {htBottomRight, 0, vcl::crSizeNWSE}, {htBottom, 0, vcl::crSizeNS},     {htBottomLeft, 0, vcl::crSizeNESW},
        {htLeft, 0, vcl::crSizeWE},          {htTopLeft, 0, vcl::crSizeNWSE},  {htRight, 45, vcl::crSizeNWSE},
        {htRight, 90, vcl::crSizeNS},        {htTop, 80, vcl::crSizeWE},       {htTop, 67, vcl::crSizeNESW},
        {htTop, -45, vcl::crSizeNWSE},       {htTop, 350, vcl::crSizeNS},      {htBody, 0, vcl::crDefault},
        {htRotate, 0, vcl::crDefault},
    };
    for (const Case& c : cases) EXPECT_EQ(c.cursor, GripCursor(c.code, c.angle)) << c.code << " at " << c.angle;
}

TEST(DiagramGeometry, MovesStayOnThePage)
{
    const DragRules page{640, 480, true, false, {}};
    DragRules outside = page;
    outside.clampToPage = false;
    struct Case {
        RectF bounds;
        double angle;
        DragRules rules;
        PointF in, out;
    } cases[] = {
        {{100, 100, 200, 100}, 0, page, {10, -5}, {10, -5}},
        {{100, 100, 200, 100}, 0, page, {-150, 0}, {-100, 0}},
        {{100, 100, 200, 100}, 0, page, {400, 500}, {340, 280}},
        {{100, 100, 200, 100}, 0, outside, {-150, 600}, {-150, 600}},
        // Turned by 90 degrees the box is 100 x 200 about the same centre (200, 150): left 150, top 50.
        {{100, 100, 200, 100}, 90, page, {-200, -100}, {-150, -50}},
        {{100, 100, 200, 100}, 90, page, {500, 0}, {390, 0}},
    };
    for (const Case& c : cases) {
        PointF d = c.in;
        CheckDrag(htBody, {c.bounds, c.angle}, c.angle, c.rules, d.x, d.y);
        EXPECT_NEAR(c.out.x, d.x, kTolerance);
        EXPECT_NEAR(c.out.y, d.y, kTolerance);
    }
}

// A 45-degree item moved left far enough stops with its box touching x = 0.
TEST(DiagramGeometry, TurnedItemStopsWithItsBoxAtTheEdge)
{
    const RectF bounds{100, 100, 100, 100};
    PointF d{-500, 0};
    CheckDrag(htBody, {bounds, 45}, 45, {640, 480, true, false, {}}, d.x, d.y);
    const RectF moved = RotatedBounds(MovedBounds({bounds, 45}, d.x, d.y), 45);
    EXPECT_NEAR(0, moved.left, kTolerance);
}

// Each grip of an unturned 200 x 100 item at (100, 100) dragged by (+10, +20).
TEST(DiagramGeometry, ResizeByEachGrip)
{
    const DragStart start{{100, 100, 200, 100}, 0};
    const DragRules rules{640, 480, true, false, {14, 14, 0, 0}};
    struct Case {
        int code;
        RectF result;
    } cases[] = {
        {htTopLeft, {110, 120, 190, 80}}, {htTop, {100, 120, 200, 80}},          {htTopRight, {100, 120, 210, 80}},
        {htLeft, {110, 100, 190, 100}},   {htRight, {100, 100, 210, 100}},       {htBottomLeft, {110, 100, 190, 120}},
        {htBottom, {100, 100, 200, 120}}, {htBottomRight, {100, 100, 210, 120}},
    };
    for (const Case& c : cases) {
        PointF d{10, 20};
        CheckDrag(c.code, start, 0, rules, d.x, d.y);
        SCOPED_TRACE(c.code);
        ExpectRect(c.result, ResizedBounds(c.code, start, 0, false, d.x, d.y));
    }
}

TEST(DiagramGeometry, ResizeKeepsLimitsPageAndAspect)
{
    const DragStart start{{100, 100, 200, 100}, 0};
    struct Case {
        int code;
        DragRules rules;
        PointF in;
        RectF result;
    } cases[] = {
        // The minimum stops a shrink; the maximum a growth.
        {htRight, {640, 480, true, false, {50, 14, 0, 0}}, {-190, 0}, {100, 100, 50, 100}},
        {htBottom, {640, 480, true, false, {14, 14, 0, 150}}, {0, 90}, {100, 100, 200, 150}},
        // The page edges stop the moving edges.
        {htTopLeft, {640, 480, true, false, {}}, {-150, -150}, {0, 0, 300, 200}},
        {htBottomRight, {640, 480, true, false, {}}, {500, 500}, {100, 100, 540, 380}},
        {htBottomRight, {640, 480, false, false, {}}, {500, 500}, {100, 100, 700, 600}},
        // The right grip by 10 on 200 x 100 with the aspect kept grows the height by 5.
        {htRight, {640, 480, true, true, {}}, {10, 0}, {100, 100, 210, 105}},
        {htBottom, {640, 480, true, true, {}}, {0, 10}, {100, 100, 220, 110}},
        // A corner keeps the ratio, the smaller change winning at the page edge.
        {htBottomRight, {640, 480, true, true, {}}, {100, 20}, {100, 100, 300, 150}},
        {htBottomRight, {640, 480, true, true, {}}, {600, 600}, {100, 100, 540, 270}},
    };
    for (const Case& c : cases) {
        PointF d = c.in;
        CheckDrag(c.code, start, 0, c.rules, d.x, d.y);
        SCOPED_TRACE(testing::Message() << "grip " << c.code << " by " << c.in.x << "," << c.in.y);
        ExpectRect(c.result, ResizedBounds(c.code, start, 0, c.rules.keepAspect, d.x, d.y));
    }
}

// On a turned item the corner opposite the grip stays where it is on the screen.
TEST(DiagramGeometry, TurnedResizeKeepsTheOppositeCorner)
{
    for (double angle : {30.0, 90.0, 135.0, 290.0})
        for (int code : {htTopLeft, htTopRight, htBottomLeft, htBottomRight, htRight, htBottom}) {
            const DragStart start{{100, 100, 200, 100}, angle};
            const RectF r = ResizedBounds(code, start, angle, false, 15, 25);
            // The corner opposite a grip, as an index into Corners().
            const int opposite = code == htTopLeft ? 2 : code == htTopRight ? 3 : code == htBottomLeft ? 1 : 0;
            const PointF before = RotatePoint(Corners(start.bounds)[opposite], start.bounds.Centre(), angle);
            const PointF after = RotatePoint(Corners(r)[opposite], r.Centre(), angle);
            EXPECT_NEAR(before.x, after.x, 1e-2) << angle << " grip " << code;
            EXPECT_NEAR(before.y, after.y, 1e-2) << angle << " grip " << code;
        }
}

TEST(DiagramGeometry, DragDeltaFollowsTheItemsEdges)
{
    const RectF bounds{100, 100, 200, 100};
    // A grip of an item turned by 90 degrees: pointer 10 down is 10 along the item's x.
    PointF d = DragDelta(htRight, {500, 500}, {500, 510}, 1, 90, 90, bounds, {});
    EXPECT_NEAR(10, d.x, kTolerance);
    EXPECT_NEAR(0, d.y, kTolerance);
    // The body moves with the pointer on the screen, divided by the scale.
    d = DragDelta(htBody, {500, 500}, {520, 510}, 2, 90, 90, bounds, {});
    EXPECT_NEAR(10, d.x, kTolerance);
    EXPECT_NEAR(5, d.y, kTolerance);
    // The handle: the pointer relative to the centre, turned back by the start angle.
    d = DragDelta(htRotate, {}, {}, 1, 90, 90, bounds, {300, 150});
    EXPECT_NEAR(0, d.x, kTolerance);
    EXPECT_NEAR(-100, d.y, kTolerance);
}

TEST(DiagramGeometry, RotationFollowsThePointer)
{
    struct Case {
        double start;
        PointF d;
        double angle;
    } cases[] = {
        {0, {0, -50}, 0},   {0, {50, 0}, 90},   {0, {0, 50}, 180},     {0, {-50, 0}, 270},
        {0, {50, -50}, 45}, {300, {50, 0}, 30}, {10, {-50, -50}, 325},
    };
    for (const Case& c : cases) {
        const double a = RotatedAngle(c.start, c.d.x, c.d.y);
        EXPECT_NEAR(c.angle, a, 1e-4) << c.start << " by " << c.d.x << "," << c.d.y;
        EXPECT_LT(a, 360.0);
    }
}

TEST(DiagramGeometry, LimitsCapBeforeTheyRaise)
{
    struct Case {
        SizeLimits limits;
        float w, h, outW, outH;
    } cases[] = {
        {{14, 14, 0, 0}, 5, 5, 14, 14},   {{14, 14, 100, 0}, 150, 5, 100, 14}, {{0, 0, 0, 0}, 1, 1, 1, 1},
        {{50, 0, 30, 0}, 10, 10, 50, 10}, {{50, 0, 30, 0}, 40, 10, 30, 10},
    };
    for (const Case& c : cases) {
        float w = c.w, h = c.h;
        ApplyLimits(c.limits, w, h);
        EXPECT_EQ(c.outW, w);
        EXPECT_EQ(c.outH, h);
    }
}

TEST(DiagramGeometry, OverlapNeedsSharedArea)
{
    EXPECT_FALSE(AnyOverlap({}));
    EXPECT_FALSE(AnyOverlap({{0, 0, 10, 10}}));
    EXPECT_FALSE(AnyOverlap({{0, 0, 10, 10}, {10, 0, 20, 10}})); // touching edges
    EXPECT_TRUE(AnyOverlap({{0, 0, 10, 10}, {9, 9, 20, 20}}));
    // Boxes at the corners of an L never touch, though their union's bounds hold the third.
    EXPECT_FALSE(AnyOverlap({{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 0, 30, 10}}));
    EXPECT_TRUE(AnyOverlap({{0, 0, 10, 10}, {20, 20, 30, 30}, {25, 5, 40, 22}}));
}

TEST(DiagramGeometry, PageMapping)
{
    PageMapping m;
    m.clientWidth = 800;
    m.clientHeight = 600;
    m.centre = true;
    // A page smaller than the client area is centred: (0, 0) maps to half the free space.
    PointF p = m.ToClient({0, 0});
    EXPECT_EQ(80, p.x);
    EXPECT_EQ(60, p.y);
    m.scale = 2;
    m.scrollX = 100;
    m.scrollY = 30;
    p = m.ToClient({10, 10});
    EXPECT_EQ(-80, p.x);
    EXPECT_EQ(-10, p.y);
    const PointF back = m.ToPage(p);
    EXPECT_NEAR(10, back.x, kTolerance);
    EXPECT_NEAR(10, back.y, kTolerance);
    ExpectRect({-80, -10, 40, 20}, m.RectToClient({10, 10, 20, 10}));
    EXPECT_DOUBLE_EQ(0.5, FitScale(640, 480, 320, 400));
    EXPECT_DOUBLE_EQ(0.5, FitScale(640, 480, 400, 240));
    EXPECT_DOUBLE_EQ(0, FitScale(0, 480, 400, 240));
}

TEST(DiagramGeometry, BandsAreNormalisedAndAClickIsNone)
{
    const RECT band = BandRect({50, 40}, {10, 90});
    EXPECT_EQ(10, band.left);
    EXPECT_EQ(40, band.top);
    EXPECT_EQ(50, band.right);
    EXPECT_EQ(90, band.bottom);
    EXPECT_TRUE(BandSelects(band));
    EXPECT_FALSE(BandSelects(BandRect({5, 5}, {5, 5})));
    EXPECT_FALSE(BandSelects(BandRect({5, 5}, {9, 5})));
}

TEST(DiagramGeometry, KeyboardTraversal)
{
    const std::vector<TraversalItem> items{{true, true}, {false, true}, {true, false}, {true, true}};
    struct Case {
        int current;
        bool forward, tab, design, wrap;
        int next;
    } cases[] = {
        {-1, true, false, false, true, 0}, {0, true, false, false, true, 2}, // hidden item skipped
        {0, true, true, false, true, 3},   {0, true, true, true, true, 2},   // tab stops only outside design
        {3, true, true, false, false, -1}, {3, true, true, false, true, 0},  // wrap only when asked
        {0, false, false, false, true, 3}, {-1, false, false, false, true, 3}, {3, false, true, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.next, FindNextIndex(items, c.current, c.forward, c.tab, c.design, c.wrap))
            << c.current << (c.forward ? " forward" : " back") << (c.tab ? " tab" : "");
    // The only candidate, wrapped round, is the current item itself.
    EXPECT_EQ(0, FindNextIndex({{true, true}}, 0, true, false, false, true));
    EXPECT_EQ(-1, FindNextIndex({}, -1, true, false, false, true));
}

} // namespace
