// What the slide transitions share: frame access, the per-call geometry
// (progress, tiles, tile sizes) and owning wrappers of the drawing objects.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "TransitionPlugin.h"
#include "gdiplus/GdiPlusFlat.h"

namespace glidepane {

inline uint32_t* Row(const TransitionFrame& f, int y)
{
    return reinterpret_cast<uint32_t*>(f.pixels + static_cast<std::ptrdiff_t>(y) * f.stride);
}
inline uint32_t Pixel(const TransitionFrame& f, int x, int y)
{
    return Row(f, y)[x];
}
inline int Clamp(int v, int lo, int hi)
{
    return std::min(std::max(v, lo), hi);
}
inline int Trunc(double v)
{
    return static_cast<int>(v);
}

// Copies one row of pixels (the picture's width, never padding that a
// source row may not have).
inline void CopyRow(const TransitionFrame& out, int y, const TransitionFrame& src, int srcY)
{
    std::memcpy(Row(out, y), Row(src, srcY), static_cast<size_t>(out.width) * 4);
}

inline void CopyPicture(const TransitionFrame& out, const TransitionFrame& src)
{
    for (int y = 0; y < out.height; ++y) CopyRow(out, y, src, y);
}

struct Geometry {
    int W, H; // out's size
    unsigned pos, total;
    double p, r; // pos / total and 1 - p
    int n;       // tiles along each side
    int tw, th;  // tile size
    int direction;

    // pos * k / total with the product formed as a 32-bit unsigned integer.
    double Quotient(int k) const
    {
        return static_cast<double>(static_cast<uint32_t>(pos * static_cast<uint32_t>(k))) / total;
    }
};

// Tile counts below 2 mean one tile; more tiles than pixels are reduced so
// that every tile is at least one pixel wide and high.
inline Geometry MakeGeometry(const TransitionFrameSet* frames, const TransitionParam* param, unsigned pos,
                             unsigned total)
{
    Geometry g{};
    g.W = frames->out.width;
    g.H = frames->out.height;
    g.pos = pos;
    g.total = total;
    g.p = static_cast<double>(pos) / total;
    g.r = 1.0 - g.p;
    g.n = param->tiles >= 2 ? param->tiles : 1;
    g.n = std::max(1, std::min({g.n, g.W, g.H}));
    g.tw = g.W / g.n;
    g.th = g.H / g.n;
    g.direction = param->direction;
    return g;
}

// Owning wrappers: every drawing object is released when its owner goes.
class Bitmap {
public:
    explicit Bitmap(const TransitionFrame& f)
    {
        m_ok = GdipCreateBitmapFromScan0(f.width, f.height, f.stride, PixelFormat32bppARGB, f.pixels, &m_bitmap) == Ok;
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap()
    {
        if (m_bitmap) GdipDisposeImage(Image());
    }
    bool Valid() const { return m_ok; }
    GpImage* Image() const { return reinterpret_cast<GpImage*>(m_bitmap); }

private:
    GpBitmap* m_bitmap = nullptr;
    bool m_ok = false;
};

class Surface {
public:
    explicit Surface(const Bitmap& target)
    {
        m_ok = target.Valid() && GdipGetImageGraphicsContext(target.Image(), &m_graphics) == ::Ok;
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface()
    {
        if (m_graphics) GdipDeleteGraphics(m_graphics);
    }
    bool Valid() const { return m_ok; }
    GpGraphics* Get() const { return m_graphics; }

private:
    GpGraphics* m_graphics = nullptr;
    bool m_ok = false;
};

class Matrix {
public:
    Matrix() { m_ok = GdipCreateMatrix(&m_matrix) == ::Ok; }
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    ~Matrix()
    {
        if (m_matrix) GdipDeleteMatrix(m_matrix);
    }
    bool Valid() const { return m_ok; }
    GpMatrix* Get() const { return m_matrix; }

private:
    GpMatrix* m_matrix = nullptr;
    bool m_ok = false;
};

class Path {
public:
    Path() { m_ok = GdipCreatePath(FillModeAlternate, &m_path) == ::Ok; }
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    ~Path()
    {
        if (m_path) GdipDeletePath(m_path);
    }
    bool Valid() const { return m_ok; }
    GpPath* Get() const { return m_path; }

private:
    GpPath* m_path = nullptr;
    bool m_ok = false;
};

class Region {
public:
    Region() { m_ok = GdipCreateRegion(&m_region) == ::Ok; }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region()
    {
        if (m_region) GdipDeleteRegion(m_region);
    }
    bool Valid() const { return m_ok; }
    GpRegion* Get() const { return m_region; }

private:
    GpRegion* m_region = nullptr;
    bool m_ok = false;
};

// A drawing session on `out` with one drawn picture: every step reports
// whether the drawing calls so far succeeded, so that a transition returns 0
// instead of a half-drawn frame presented as done.
class Drawing {
public:
    Drawing(const TransitionFrame& out, const TransitionFrame& drawn)
        : m_target(out), m_drawn(drawn), m_surface(m_target)
    {
    }
    bool Valid() const { return m_ok && m_surface.Valid() && m_drawn.Valid(); }
    GpGraphics* G() const { return m_surface.Get(); }
    GpImage* Drawn() const { return m_drawn.Image(); }
    // Records the status of one call.
    void Check(GpStatus s)
    {
        if (s != ::Ok) m_ok = false;
    }

private:
    Bitmap m_target;
    Bitmap m_drawn;
    Surface m_surface;
    bool m_ok = true;
};

// Rotation by `degrees` about (cx, cy), with the operations prepended:
// a point is moved by -c, turned, and moved back.
inline bool RotateAbout(GpMatrix* m, float cx, float cy, float degrees)
{
    return GdipTranslateMatrix(m, cx, cy, MatrixOrderPrepend) == Ok &&
           GdipRotateMatrix(m, degrees, MatrixOrderPrepend) == Ok &&
           GdipTranslateMatrix(m, -cx, -cy, MatrixOrderPrepend) == Ok;
}

// The transitions, by the family that computes them.
int Slide(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int Push(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideInterlace(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int Bar2(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int FlyIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int Canvas(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int FourCross(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int Blur(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int Bar(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int BarnDoor(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);

int SlideZoomOutFade(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideZoomIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideCrushIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideCornerCrushIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideCorner(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int Slide1(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideZoomInFade(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideZoomOut1(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideCrushIn1(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideCornerCrushIn1(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int SlideCorner1(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);

int RotateIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RotateOut(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RotateIn2(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RotateOut2(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RotateZoomIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RotateZoomOut(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int OpenDoor(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int CloseDoor(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int OpenTwoDoor(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int CloseTwoDoor(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RotateDoor(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int Overturn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);

int Page(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RollRectOut(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RollRectIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RollStarIn(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);
int RollStarOut(TransitionFrameSet*, const TransitionParam*, unsigned, unsigned);

} // namespace glidepane
