// The arithmetic of the design surface, free of windows: rotation about a
// centre, grip and rotation-handle squares, hit codes, the cursor of a hit
// code at an angle, the corrections and results of a move, resize or rotate
// drag, size limits, the overlap rule, the page-to-client mapping, the fitted
// scale, the rubber band and keyboard traversal order. The design item and
// panel (DiagramItem.h, DiagramPanel.h) feed these functions their state and
// the input; every rule here is tested as a table.
//
// Coordinates: page units (float) on the page, item-local units with the
// origin at the unrotated top-left corner, client pixels on the panel. An
// angle is in degrees, clockwise on the screen (y grows downward), about the
// item's centre.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "win32/WinDef.h"

namespace menudesign {

struct PointF {
    float x = 0, y = 0;
};

struct RectF {
    float left = 0, top = 0, width = 0, height = 0;
    float Right() const { return left + width; }
    float Bottom() const { return top + height; }
    PointF Centre() const { return {left + width / 2, top + height / 2}; }
    // Half-open: the left and top edges are inside, the right and bottom outside.
    bool Contains(PointF p) const { return p.x >= left && p.y >= top && p.x < Right() && p.y < Bottom(); }
    bool operator==(const RectF&) const = default;
};

// Hit codes: what lies under a point of an item.
enum HitCode : int {
    htNothing = 0,
    htBody = 1,
    htTopLeft = 2,
    htTop = 3,
    htTopRight = 4,
    htLeft = 5,
    htRight = 6,
    htBottomLeft = 7,
    htBottom = 8,
    htBottomRight = 9,
    htRotate = 10,
};

inline bool IsGrip(int code)
{
    return code >= htTopLeft && code <= htBottomRight;
}

// The angle brought into [0, 360): -30 gives 330, 360 gives 0.
double NormalizeAngle(double degrees);

// `p` turned by `degrees` (clockwise on the screen) about `centre`.
PointF RotatePoint(PointF p, PointF centre, double degrees);

// Corners of the unrotated rectangle: top-left, top-right, bottom-right, bottom-left.
std::array<PointF, 4> Corners(const RectF& r);

// The axis-aligned box around the rectangle turned by `degrees` about its centre.
RectF RotatedBounds(const RectF& r, double degrees);

// Rounded to a pixel rectangle (left, top, right, bottom each rounded).
RECT RoundRect(const RectF& r);

// ---- Grips ----

// Side of a grip square: 7 screen pixels at the page scale.
inline float GripSize(double scale)
{
    return static_cast<float>(7.0 / scale);
}

// The square of a grip (2-9) or of the rotation handle (10) in local
// coordinates of an item of this size at this page scale; none where the
// item is too small to have it (edge grips need a side above four grips,
// the handle a width above three).
std::optional<RectF> GripRect(int code, float width, float height, double scale);

// What a hit test needs to know of an item and its panel.
struct HitShape {
    float width = 0, height = 0;
    double scale = 1;
    bool selected = false;
    bool designMode = false;
    bool showGrips = false;
    bool movable = false;
    bool resizable = false;
    bool rotatable = false;
};

// The hit code at a local point: nothing unless selected in design mode;
// with grips shown the rotation handle, then grips 2 to 9; then the body.
int HitTest(const HitShape& shape, PointF local);

// The cursor shape (vcl crSize* values) of a grip at an angle: the grip's
// direction turns with the item in steps of 45 degrees.
int GripCursor(int code, double angle);

// ---- Dragging ----

// The size limits of an item; 0 means no limit.
struct SizeLimits {
    float minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

// A positive maximum caps, else a positive minimum raises; width and height apart.
void ApplyLimits(const SizeLimits& limits, float& width, float& height);

// What an item stored when the drag began.
struct DragStart {
    RectF bounds;
    double angle = 0;
};

// The page and the item's rules that shape a drag.
struct DragRules {
    float pageWidth = 0, pageHeight = 0;
    bool clampToPage = true; // off: items may leave the page
    bool keepAspect = false;
    SizeLimits limits;
};

// The delta of a pointer drag in page units. For a grip the pointer is first
// turned back by the item's angle about the press point, so the delta is
// along the item's own edges; for the rotation handle it is the pointer
// (`currentPage`, page units, already rounded) turned back by the angle at
// the press about the centre of the current bounds, minus that centre.
PointF DragDelta(int code, POINT press, POINT current, double scale, double angle, double startAngle,
                 const RectF& currentBounds, PointF currentPage);

// Narrows the shared delta so that this item's part of the drag keeps its
// rules: a move keeps the rotated box on the page; a resize keeps the aspect,
// the limits and the page edges.
void CheckDrag(int code, const DragStart& start, double angle, const DragRules& rules, float& dx, float& dy);

// The bounds after a move or resize by the final delta; for a resize of a
// rotated item the edge or corner opposite the grip stays where it is.
RectF MovedBounds(const DragStart& start, float dx, float dy);
RectF ResizedBounds(int code, const DragStart& start, double angle, bool keepAspect, float dx, float dy);

// The angle after a rotation drag (normalised): the handle follows the
// pointer around the centre; a pointer straight above keeps the start angle.
double RotatedAngle(double startAngle, float dx, float dy);

// ---- The panel ----

// Whether any two of the boxes (each the rotated bounds of an item that may
// not overlap, rounded to pixels) share a non-empty area.
bool AnyOverlap(const std::vector<RECT>& boxes);

// Page units to client pixels and back, for a page of this size at this
// scale, scrolled by (scrollX, scrollY); centred in the client area when it
// is smaller and `centre` is on.
struct PageMapping {
    float pageWidth = 640, pageHeight = 480;
    double scale = 1;
    int scrollX = 0, scrollY = 0;
    int clientWidth = 0, clientHeight = 0;
    bool centre = false;

    POINT Origin() const;
    PointF ToClient(PointF page) const;
    PointF ToPage(PointF client) const;
    RectF RectToClient(const RectF& page) const;
    RectF RectToPage(const RectF& client) const;
};

// The scale at which the whole page fits the client area; 0 while either size is unknown.
double FitScale(float pageWidth, float pageHeight, int clientWidth, int clientHeight);

// The rubber band spanned by two client points, normalised.
RECT BandRect(POINT anchor, POINT point);

// Whether a band of this extent selects (a click is no band).
bool BandSelects(const RECT& band);

// The candidates of keyboard traversal, in list order.
struct TraversalItem {
    bool visible = true;
    bool tabStop = true;
};

// The index of the next item after `current` (-1: none yet) in list order,
// or before it going backward; with `tabMode` outside design mode only tab
// stops count; with `wrap` the search goes round to `current`. -1 when none.
int FindNextIndex(const std::vector<TraversalItem>& items, int current, bool forward, bool tabMode, bool designMode,
                  bool wrap);

} // namespace menudesign
