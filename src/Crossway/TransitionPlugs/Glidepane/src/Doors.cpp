// Door, flip and rotation transitions: pictures turned in a sheared
// imitation of perspective, or about a point.
#include <vector>

#include "SlideCommon.h"

namespace glidepane {
namespace {

// Draws the turning transitions with GDI+ along two paths. Doors and strips are first worked out
// as lists of parallelograms, which DrawParallelograms then paints over a base picture or over
// black. The corner and zoom rotations instead give the drawing a world matrix for each tile and
// paint the tile at its usual place. On both paths a base picture is copied into the output before
// drawing starts, and a result of 0 tells the caller that drawing failed.
constexpr float kHalfPi = 1.5707963f;
constexpr float kPi = 3.1415926f;

// GDI+ derives the fourth corner as p[1] + p[2] - p[0], so opposite edges stay parallel: a piece
// can shear and shrink but never taper as true perspective would.
struct Parallelogram {
    GpPointF p[3];        // where the source's upper-left, upper-right, lower-left corners land
    float sx, sy, sw, sh; // the source rectangle
};

// Pieces are painted in list order, so where a swung piece reaches into its neighbour's area the
// later one covers the earlier. A null base means that the pieces stand on a plain background.
template <typename Pieces>
int DrawParallelograms(TransitionFrameSet* f, const TransitionFrame* base, const TransitionFrame& drawn, Pieces pieces)
{
    if (base) CopyPicture(f->out, *base);
    Drawing d(f->out, drawn);
    if (!d.Valid()) return 0;
    // Without a base nothing else would overwrite the old output between the pieces, so it is
    // filled with opaque black.
    if (!base) d.Check(GdipGraphicsClear(d.G(), 0xFF000000u));
    for (const Parallelogram& q : pieces)
        d.Check(GdipDrawImagePointsRect(d.G(), d.Drawn(), q.p, 3, q.sx, q.sy, q.sw, q.sh, UnitPixel, nullptr, nullptr,
                                        nullptr));
    return d.Valid() ? 1 : 0;
}

// One door per tile, hinged on the edge the direction names.
int Door(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool open)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    // At angle 0 the door lies flat and fills its tile; at a quarter turn it is edge-on and has no
    // width. Opening counts up from 0, while closing counts down to 0 as g.p reaches 1.
    const float theta = open ? static_cast<float>(pos * 1.5707963 / total) : static_cast<float>((1 - g.p) * kHalfPi);
    const float S = std::sin(theta), C = std::cos(theta);
    // The free edge shifts sideways by at most a third of the tile's shorter side: 192 pixels for
    // a 720 x 576 tile, reached when S is 1.
    const float k = static_cast<float>(Trunc(std::min(g.tw, g.th) / 3.0));
    std::vector<Parallelogram> doors;
    // Tiles run row by row: with n = 2, t = 3 is column 1, row 1.
    for (int t = 0; t < g.n * g.n; ++t) {
        const float x0 = float((t % g.n) * g.tw), y0 = float((t / g.n) * g.th), tw = float(g.tw), th = float(g.th);
        Parallelogram q{{}, x0, y0, tw, th};
        switch (g.direction) {
        case 0:
            // Hinged on the left: both left corners stay put while the right edge moves in and
            // down. Halfway through, with S and C about 0.707, a 720 x 576 tile has its
            // upper-right corner near (509, 136).
            q.p[0] = {x0, y0};
            q.p[1] = {x0 + tw * C, y0 + S * k};
            q.p[2] = {x0, y0 + th};
            break;
        case 1:
            q.p[0] = {x0, y0};
            q.p[1] = {x0 + tw, y0};
            q.p[2] = {x0 + S * k, y0 + C * th};
            break;
        case 2:
            // Hinged on the right. Only the upper-right corner is given as fixed; the derived
            // fourth corner comes out at (x0 + tw, y0 + th), so the whole right edge holds still.
            q.p[0] = {x0 + tw - C * tw, y0 + S * k};
            q.p[1] = {x0 + tw, y0};
            q.p[2] = {x0 + tw - C * tw, y0 + S * k + th};
            break;
        default:
            // Hinged at the bottom: the lower-left corner is given and the lower-right one follows
            // from the other three.
            q.p[0] = {x0 + S * k, y0 + th - C * th};
            q.p[1] = {x0 + tw + S * k, y0 + th - C * th};
            q.p[2] = {x0, y0 + th};
            break;
        }
        doors.push_back(q);
    }
    // An opening door carries the from picture away and uncovers the to picture; a closing door
    // brings the to picture in over the from picture.
    return open ? DrawParallelograms(f, &f->to, f->from, doors) : DrawParallelograms(f, &f->from, f->to, doors);
}

// Two doors per tile meeting in the middle.
int TwoDoor(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool open)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float theta = open ? static_cast<float>(pos * 1.5707963 / total) : static_cast<float>((1 - g.p) * kHalfPi);
    const float S = std::sin(theta), C = std::cos(theta);
    // Half the shift that Door uses, as each leaf spans only half the tile.
    const float k = static_cast<float>(Trunc(std::min(g.tw, g.th) / 6.0));
    std::vector<Parallelogram> doors;
    for (int t = 0; t < g.n * g.n; ++t) {
        const float x0 = float((t % g.n) * g.tw), y0 = float((t / g.n) * g.th), tw = float(g.tw), th = float(g.th);
        // Directions 1 and 3 share the split into upper and lower leaves, the others the split
        // into left and right ones. Each leaf is hinged on the tile's outer edge, so opposite
        // directions have no separate form here.
        if (g.direction == 1 || g.direction == 3) {
            doors.push_back({{{x0, y0}, {x0 + tw, y0}, {x0 + S * k, y0 + C * th * 0.5f}}, x0, y0, tw, th / 2.0f});
            // The lower leaf mirrors the upper one, and the gap between them is th * (1 - C). With
            // th = 576 and C = 0.5 the upper leaf ends at 144 and the lower begins at 432.
            doors.push_back(
                {{{x0 + S * k, y0 + th - C * th / 2.0f}, {x0 + tw + S * k, y0 + th - C * th / 2.0f}, {x0, y0 + th}},
                 x0,
                 y0 + th / 2.0f,
                 tw,
                 th / 2.0f});
        } else {
            doors.push_back({{{x0, y0}, {x0 + C * tw * 0.5f, y0 + S * k}, {x0, y0 + th}}, x0, y0, tw / 2.0f, th});
            doors.push_back(
                {{{x0 + tw - C * tw / 2.0f, y0 + S * k}, {x0 + tw, y0}, {x0 + tw - C * tw / 2.0f, y0 + S * k + th}},
                 x0 + tw / 2.0f,
                 y0,
                 tw / 2.0f,
                 th});
        }
    }
    return open ? DrawParallelograms(f, &f->to, f->from, doors) : DrawParallelograms(f, &f->from, f->to, doors);
}

// Each tile turned by alpha degrees about its upper-left corner, clipped to the tile.
int CornerRotation(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool toOverFrom,
                   float alpha)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    // The base is the complete picture that shows wherever the turned tile leaves its clip
    // rectangle uncovered.
    CopyPicture(f->out, toOverFrom ? f->from : f->to);
    Drawing d(f->out, toOverFrom ? f->to : f->from);
    if (!d.Valid()) return 0;
    for (int t = 0; t < g.n * g.n; ++t) {
        const int x0 = (t % g.n) * g.tw, y0 = (t / g.n) * g.th;
        // The clip must be set while the world transform is still the identity: GDI+ passes the
        // rectangle through the transform in force at that moment, and a later rotation no longer
        // moves it.
        d.Check(GdipSetClipRectI(d.G(), x0, y0, g.tw, g.th, CombineModeReplace));
        Matrix m;
        if (!m.Valid() || !RotateAbout(m.Get(), float(x0), float(y0), alpha)) return 0;
        d.Check(GdipSetWorldTransform(d.G(), m.Get()));
        d.Check(GdipDrawImagePointRectI(d.G(), d.Drawn(), x0, y0, x0, y0, g.tw, g.th, UnitPixel));
        d.Check(GdipResetClip(d.G()));
        // Without this the next tile's clip rectangle would be set under this tile's rotation.
        d.Check(GdipResetWorldTransform(d.G()));
    }
    return d.Valid() ? 1 : 0;
}

// Each tile spun about its centre while it is scaled by s.
int RotateZoom(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool toOverFrom)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    // One value drives both size and angle: at s = 0.5 the tile is half size and turned by 180
    // degrees, and at 1 it is full size after a whole turn, upright again.
    const float s = toOverFrom ? static_cast<float>(g.p) : static_cast<float>(1 - g.p);
    CopyPicture(f->out, toOverFrom ? f->from : f->to);
    // A scale of zero gives a matrix without an inverse and a tile without area; the base copied
    // above is already the finished frame.
    if (std::fabs(s) < 0.00001f) return 1;
    Drawing d(f->out, toOverFrom ? f->to : f->from);
    if (!d.Valid()) return 0;
    for (int t = 0; t < g.n * g.n; ++t) {
        const int x0 = (t % g.n) * g.tw, y0 = (t / g.n) * g.th;
        const float cx = float(x0 + g.tw / 2.0), cy = float(y0 + g.th / 2.0);
        Matrix m;
        if (!m.Valid()) return 0;
        // With prepending, the last call acts on a point first: the centre moves to the origin,
        // the tile is scaled and rotated there, and then it moves back. Another order would swing
        // the tile around the picture's corner.
        d.Check(GdipTranslateMatrix(m.Get(), cx, cy, MatrixOrderPrepend));
        d.Check(GdipRotateMatrix(m.Get(), s * 360, MatrixOrderPrepend));
        d.Check(GdipScaleMatrix(m.Get(), s, s, MatrixOrderPrepend));
        d.Check(GdipTranslateMatrix(m.Get(), -cx, -cy, MatrixOrderPrepend));
        // This replaces the previous tile's matrix, so no reset is needed. No clip is set either,
        // so a turning tile may overlap its neighbours.
        d.Check(GdipSetWorldTransform(d.G(), m.Get()));
        d.Check(GdipDrawImageRectRect(d.G(), d.Drawn(), float(x0), float(y0), float(g.tw), float(g.th), float(x0),
                                      float(y0), float(g.tw), float(g.th), UnitPixel, nullptr, nullptr, nullptr));
    }
    return d.Valid() ? 1 : 0;
}

} // namespace

int OpenDoor(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Door(f, p, pos, total, true);
}
int CloseDoor(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Door(f, p, pos, total, false);
}
int OpenTwoDoor(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return TwoDoor(f, p, pos, total, true);
}
int CloseTwoDoor(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return TwoDoor(f, p, pos, total, false);
}

// Cuts the picture into g.n full-length strips, not g.n x g.n tiles, and turns each about its
// middle line. The to picture starts edge-on and ends flat over the from picture.
int RotateDoor(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float theta = static_cast<float>(pos * 1.5707963 / total);
    const float S = std::sin(theta), C = std::cos(theta);
    std::vector<Parallelogram> strips;
    for (int i = 0; i < g.n; ++i) {
        if (g.direction == 1 || g.direction == 3) {
            const float hs = float(g.H / g.n), y0 = float(i) * hs;
            // The strip is S * hs high around its middle. With hs = 576 and S = 0.5 its edges lie
            // at 144 and 432, and the opposite shifts of the two edges, C * hs / 2 each way,
            // vanish as it flattens.
            GpPointF p0{C * (-hs / 2.0f), (1 - S) * hs / 2.0f + y0};
            strips.push_back(
                {{p0, {float(g.W) + p0.X, p0.Y}, {C * hs / 2.0f, (S + 1) * hs / 2.0f + y0}}, 0, y0, float(g.W), hs});
        } else {
            const float ws = float(g.W / g.n), x0 = float(i) * ws;
            GpPointF p0{(1 - S) * ws / 2.0f + x0, C * (-ws / 2.0f)};
            strips.push_back(
                {{p0, {(S + 1) * ws / 2.0f + x0, C * ws / 2.0f}, {p0.X, float(g.H) + p0.Y}}, x0, 0, ws, float(g.H)});
        }
    }
    return DrawParallelograms(f, &f->from, f->to, strips);
}

// Turns strips through a half circle, showing the from picture for the first quarter turn and the
// to picture afterwards. No base is passed, so black shows beside the narrowed strips.
int Overturn(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float theta = static_cast<float>(pos * 3.1415926 / total);
    const float S = std::sin(theta), C = std::cos(theta);
    // At exactly half of the positions the angle equals kHalfPi, so the to picture is already
    // chosen, with its strips practically edge-on.
    const bool front = theta < kHalfPi;
    std::vector<Parallelogram> strips;
    for (int i = 0; i < g.n; ++i) {
        if (g.direction == 1 || g.direction == 3) {
            const float hs = float(g.H / g.n), y0 = float(i) * hs, W = float(g.W);
            if (front) {
                GpPointF p0{S * (-hs / 2.0f), hs / 2.0f * (1 - C) + y0};
                strips.push_back({{p0, {W + p0.X, p0.Y}, {S * hs / 2.0f, (C + 1) * hs / 2.0f + y0}}, 0, y0, W, hs});
            } else {
                // C is negative or close to zero here, so its sign is swapped against the front
                // case to keep the upper edge above the lower one and the to picture upright. The
                // sideways lean is reversed as well, which carries the turn on past the edge-on
                // point.
                GpPointF p0{S * hs / 2.0f, (C + 1) * hs / 2.0f + y0};
                strips.push_back({{p0, {W + p0.X, p0.Y}, {S * (-hs / 2.0f), (1 - C) * hs / 2.0f + y0}}, 0, y0, W, hs});
            }
        } else {
            const float ws = float(g.W / g.n), x0 = float(i) * ws, H = float(g.H);
            if (front) {
                GpPointF p0{x0 + ws / 2.0f * (1 - C), S * ws / 2.0f};
                strips.push_back({{p0, {(C + 1) * ws / 2.0f + x0, S * (-ws / 2.0f)}, {p0.X, H + p0.Y}}, x0, 0, ws, H});
            } else {
                // The same exchange for vertical strips: with C = -1 the left edge lands on x0 and
                // the right on x0 + ws, so the last frame is flat and unmirrored.
                GpPointF p0{(C + 1) * ws / 2.0f + x0, S * (-ws / 2.0f)};
                strips.push_back({{p0, {(1 - C) * ws / 2.0f + x0, S * ws / 2.0f}, {p0.X, H + p0.Y}}, x0, 0, ws, H});
            }
        }
    }
    return DrawParallelograms(f, nullptr, front ? f->from : f->to, strips);
}

int RotateIn(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return CornerRotation(f, p, pos, total, true, static_cast<float>(90 - 90 * (double(pos) / total)));
}
int RotateOut(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return CornerRotation(f, p, pos, total, false, static_cast<float>(-90 * (double(pos) / total)));
}
int RotateIn2(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    // Starts from the opposite quarter turn, -90, and also ends at 0.
    return CornerRotation(f, p, pos, total, true, static_cast<float>(90 * (double(pos) / total) - 90));
}
int RotateOut2(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return CornerRotation(f, p, pos, total, false, static_cast<float>(90 * (double(pos) / total)));
}
// Here the to picture grows over the from picture; RotateZoomIn shrinks the from picture away
// instead.
int RotateZoomOut(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return RotateZoom(f, p, pos, total, true);
}
int RotateZoomIn(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return RotateZoom(f, p, pos, total, false);
}

} // namespace glidepane
