// Slide, crush, corner and zoom transitions: one picture moved or scaled in
// axis-parallel rectangles over the other.
#include <mutex>
#include <vector>

#include "SlideCommon.h"

namespace glidepane {
namespace {

// The scratch picture of the fade pair, kept between calls so that a run of
// frames of one size allocates once. The lock lets two threads compute the
// fade pair at the same time without sharing a half-written picture.
struct ScratchFrame {
    std::mutex lock;
    // Owns the pixels that frame points into, so a change of its size must be followed by a new
    // frame.
    std::vector<uint32_t> buffer;
    TransitionFrame frame{};
};

// One instance serves the whole process. The language makes its first construction thread-safe,
// but its contents may be used just while its lock is held.
ScratchFrame& Scratch()
{
    static ScratchFrame scratch;
    return scratch;
}

// Re-sizes the scratch picture to width x height; false when it cannot be had.
bool GetScratchFrame(ScratchFrame& s, int width, int height)
{
    // On a match the old pixels are left as they are; ZoomFade overwrites all of them before
    // drawing.
    if (s.frame.pixels && s.frame.width == width && s.frame.height == height) return true;
    try {
        s.buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        s.buffer.clear();
        // Drops the pointer and the size together, so the next call cannot match a stale frame and
        // tries to allocate again.
        s.frame = {};
        return false;
    }
    // Rows are packed top to bottom without padding, four bytes per pixel.
    s.frame = {reinterpret_cast<BYTE*>(s.buffer.data()), width, height, width * 4, 0, 0};
    return true;
}

// The fade pair: from magnified k times about each tile's centre, laid over
// to with the opacity A.
int ZoomFade(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool zoomOut)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    // Falls from 255 to 0 over the run, rounded down: halfway, 255 - 127.5 gives 127.
    const uint32_t alpha = static_cast<uint32_t>(Trunc(255 - g.Quotient(255)));
    ScratchFrame& scratch = Scratch();
    // Declared before the Drawing below, so it is destroyed after it: the lock is still held while
    // a GDI+ bitmap refers to the scratch pixels.
    std::lock_guard<std::mutex> guard(scratch.lock);
    if (!GetScratchFrame(scratch, g.W, g.H)) return 0;
    const TransitionFrame& s = scratch.frame;
    for (int y = 0; y < g.H; ++y) {
        CopyRow(f->out, y, f->to, y);
        const uint32_t* from = Row(f->from, y);
        uint32_t* row = Row(s, y);
        // The old picture's own top byte is replaced by the common opacity. The colours are not
        // multiplied by it, since the bitmap is created as plain ARGB, where GDI+ does the
        // weighting while blending.
        for (int x = 0; x < g.W; ++x) row[x] = (from[x] & 0x00FFFFFFu) | (alpha << 24);
    }
    Drawing d(f->out, s);
    if (!d.Valid()) return 0;
    // Zooming out starts at double size and ends at natural size; zooming in goes the other way.
    const float k = zoomOut ? static_cast<float>(2 - g.p) : static_cast<float>(1 + g.p);
    for (int t = 0; t < g.n * g.n; ++t) {
        const int x0 = (t % g.n) * g.tw, y0 = (t / g.n) * g.th;
        const float cx = static_cast<float>(x0 + g.tw / 2.0), cy = static_cast<float>(y0 + g.th / 2.0);
        Matrix m, inv;
        if (!m.Valid() || !inv.Valid()) return 0;
        // Because the operations are prepended, the last one acts first: a point is moved by -c,
        // scaled, and moved back, which leaves the tile's centre fixed.
        d.Check(GdipTranslateMatrix(m.Get(), cx, cy, MatrixOrderPrepend));
        d.Check(GdipScaleMatrix(m.Get(), k, k, MatrixOrderPrepend));
        d.Check(GdipTranslateMatrix(m.Get(), -cx, -cy, MatrixOrderPrepend));
        FLOAT e[6];
        d.Check(GdipGetMatrixElements(m.Get(), e));
        // Inversion works in place, so it is done on a copy and m stays usable for drawing.
        d.Check(GdipSetMatrixElements(inv.Get(), e[0], e[1], e[2], e[3], e[4], e[5]));
        d.Check(GdipInvertMatrix(inv.Get()));
        GpPointF corners[2] = {{static_cast<FLOAT>(x0), static_cast<FLOAT>(y0)},
                               {static_cast<FLOAT>(x0 + g.tw), static_cast<FLOAT>(y0 + g.th)}};
        // The clip below is given in coordinates before scaling, so the tile's corners are taken
        // back through the inverse. For a 100 by 80 tile at the origin and k = 2 they become (25,
        // 20) and (75, 60), which m enlarges to the full tile again.
        d.Check(GdipTransformMatrixPoints(inv.Get(), corners, 2));
        // Must precede the clip, which GDI+ interprets under the transform in force when it is
        // set.
        d.Check(GdipSetWorldTransform(d.G(), m.Get()));
        d.Check(GdipSetClipRect(d.G(), corners[0].X, corners[0].Y, std::fabs(corners[1].X - corners[0].X),
                                std::fabs(corners[1].Y - corners[0].Y), CombineModeReplace));
        d.Check(GdipDrawImageI(d.G(), d.Drawn(), 0, 0));
    }
    return d.Valid() ? 1 : 0;
}

// Strips cuts the picture into n bands along one axis, Tiles into n by n cells.
enum class Layout { Strips, Tiles };
// Place draws a piece at its own size, Fit scales it to the target rectangle.
enum class Placement { Place, Fit };

// As a target for Place, x and y alone count, so those callers leave w and h at 0.
struct RectF {
    float x, y, w, h;
};

// One draw per strip or tile: the strip's or tile's own rectangle of the
// drawn picture goes to `where`, clipped to the strip or tile when asked.
template <typename Where>
int DrawPieces(TransitionFrameSet* f, const Geometry& g, bool toOverFrom, Layout layout, Placement placement, bool clip,
               Where where)
{
    const TransitionFrame& base = toOverFrom ? f->from : f->to;
    const TransitionFrame& drawn = toOverFrom ? f->to : f->from;
    CopyPicture(f->out, base);
    Drawing d(f->out, drawn);
    if (!d.Valid()) return 0;
    // Directions 1 and 3 move vertically and get full-width bands stacked downwards; 0 and 2 get
    // full-height bands side by side.
    const bool horizontal = g.direction == 1 || g.direction == 3;
    const int pieces = layout == Layout::Strips ? g.n : g.n * g.n;
    for (int i = 0; i < pieces; ++i) {
        RectF src;
        if (layout == Layout::Strips) {
            const int ws = g.W / g.n, hs = g.H / g.n;
            src = horizontal ? RectF{0, float(i * hs), float(g.W), float(hs)}
                             : RectF{float(i * ws), 0, float(ws), float(g.H)};
        } else {
            src = {float((i % g.n) * g.tw), float((i / g.n) * g.th), float(g.tw), float(g.th)};
        }
        // The clip is the piece's original place, not its target, so a moving piece vanishes at
        // its own edge instead of covering its neighbour. It replaces the previous piece's clip.
        if (clip) d.Check(GdipSetClipRect(d.G(), src.x, src.y, src.w, src.h, CombineModeReplace));
        // The callback alone decides the motion; it receives the piece's source rectangle and
        // answers with its target in output coordinates.
        const RectF dst = where(i, src);
        if (placement == Placement::Place)
            d.Check(GdipDrawImagePointRect(d.G(), d.Drawn(), dst.x, dst.y, src.x, src.y, src.w, src.h, UnitPixel));
        else
            d.Check(GdipDrawImageRectRect(d.G(), d.Drawn(), dst.x, dst.y, dst.w, dst.h, src.x, src.y, src.w, src.h,
                                          UnitPixel, nullptr, nullptr, nullptr));
    }
    return d.Valid() ? 1 : 0;
}

// The old picture's strips slide out of their places and uncover the new one: 0 left, 1 up, 2
// right, 3 down. A strip 50 wide at x = 100 is drawn at x = 75 halfway through direction 0.
int SlideStrips(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float q = static_cast<float>(g.p);
    return DrawPieces(f, g, false, Layout::Strips, Placement::Place, true, [&](int, RectF s) {
        switch (g.direction) {
        case 0: return RectF{s.x - s.w * q, 0, 0, 0};
        case 1: return RectF{0, s.y - s.h * q, 0, 0};
        case 2: return RectF{s.x + s.w * q, 0, 0, 0};
        default: return RectF{0, s.y + s.h * q, 0, 0};
        }
    });
}

// The tile one (1 - q) tile away towards its corner.
int Corner(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool toOverFrom)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    // The fraction of the way home. An arriving tile goes from 0 to 1, a leaving one from 1 to 0,
    // so one formula serves both.
    const float q = toOverFrom ? static_cast<float>(g.p) : static_cast<float>(1 - g.p);
    const float sx = (g.direction == 1 || g.direction == 3) ? 1.0f : -1.0f;
    const float sy = (g.direction == 2 || g.direction == 3) ? 1.0f : -1.0f;
    return DrawPieces(f, g, toOverFrom, Layout::Tiles, Placement::Place, true, [&](int, RectF s) {
        // With q = 0.25 and direction 3, a 100 by 80 tile is drawn 75 to the right and 60 down,
        // and the clip shows just its overlap with its own place.
        return RectF{s.x + sx * s.w * (1 - q), s.y + sy * s.h * (1 - q), 0, 0};
    });
}

// Strips grown out of (or squeezed into) their edge.
int Crush(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool toOverFrom)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float q = toOverFrom ? static_cast<float>(g.p) : static_cast<float>(1 - g.p);
    // No clip is needed, since for q from 0 to 1 the scaled strip stays within its own place.
    return DrawPieces(f, g, toOverFrom, Layout::Strips, Placement::Fit, false, [&](int, RectF s) {
        switch (g.direction) {
        case 0: return RectF{s.x, 0, s.w * q, float(g.H)};
        case 1: return RectF{0, s.y, float(g.W), s.h * q};
        // The right edge is held: a strip at x = 100, 100 wide, with q = 0.25 starts at 175 and is
        // 25 wide, still ending at 200.
        case 2: return RectF{s.x + (s.w - s.w * q), 0, s.w * q, float(g.H)};
        default: return RectF{0, s.y + (s.h - s.h * q), float(g.W), s.h * q};
        }
    });
}

// Tiles grown out of (or shrunk into) their corner.
int CornerCrush(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool toOverFrom)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float q = toOverFrom ? static_cast<float>(g.p) : static_cast<float>(1 - g.p);
    const bool right = g.direction == 1 || g.direction == 3, bottom = g.direction == 2 || g.direction == 3;
    return DrawPieces(f, g, toOverFrom, Layout::Tiles, Placement::Fit, false, [&](int, RectF s) {
        // The corner named by the direction stays fixed while both sides scale. A tile at x = 50,
        // 50 wide, with q = 0.2 and its right edge held starts at 90 and is 10 wide.
        return RectF{right ? s.w + s.x - s.w * q : s.x, bottom ? s.h + s.y - s.h * q : s.y, s.w * q, s.h * q};
    });
}

// Tiles grown out of (or shrunk into) their centre.
int Zoom(TransitionFrameSet* f, const TransitionParam* prm, unsigned pos, unsigned total, bool toOverFrom)
{
    const Geometry g = MakeGeometry(f, prm, pos, total);
    const float q = toOverFrom ? static_cast<float>(g.p) : static_cast<float>(1 - g.p);
    return DrawPieces(f, g, toOverFrom, Layout::Tiles, Placement::Fit, false, [&](int, RectF s) {
        // Half of the space left over goes on each side: a tile 100 wide at q = 0.4 is drawn 40
        // wide, 30 in from its left edge.
        return RectF{s.x + (s.w - s.w * q) / 2, s.y + (s.h - s.h * q) / 2, s.w * q, s.h * q};
    });
}

} // namespace

// The old picture shrinks from double to natural size while it fades out.
int SlideZoomOutFade(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return ZoomFade(f, p, pos, total, true);
}
int SlideZoomInFade(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return ZoomFade(f, p, pos, total, false);
}
int Slide1(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return SlideStrips(f, p, pos, total);
}
int SlideCorner(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Corner(f, p, pos, total, true);
}
// Reverses the motion of SlideCorner and swaps the pictures: the old tiles leave towards the
// corner, uncovering the new picture.
int SlideCorner1(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Corner(f, p, pos, total, false);
}
int SlideCrushIn(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Crush(f, p, pos, total, true);
}
// The old strips are squeezed into their edge, where SlideCrushIn grows new strips out of it.
int SlideCrushIn1(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Crush(f, p, pos, total, false);
}
int SlideCornerCrushIn(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return CornerCrush(f, p, pos, total, true);
}
// The old tiles shrink into their corner over the new picture.
int SlideCornerCrushIn1(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return CornerCrush(f, p, pos, total, false);
}
int SlideZoomIn(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Zoom(f, p, pos, total, true);
}
// The old tiles shrink to their centres; SlideZoomIn instead grows the new tiles over the old
// picture.
int SlideZoomOut1(TransitionFrameSet* f, const TransitionParam* p, unsigned pos, unsigned total)
{
    return Zoom(f, p, pos, total, false);
}

} // namespace glidepane
