// Motion paths: where an object moving from a start point to an end point
// stands at a given frame. Whole pixels; "whole part" cuts towards zero.
#include <cmath>
#include <memory>
#include <vector>

#include "AnimationPlugin.h"
#include "PluginTable.h"

namespace {

// Computes where a moving object stands at a frame, along a straight, falling, sine or arc path.
// Callers fetch path objects by index through the two exported functions, which share one table.
// CalcPosition keeps nothing between calls, so frames may be asked for in any order; the freefall
// path replays its motion from the start each time. The path classes check their arguments with
// Common before reading parameters, and the two linear ones only work out a distance and leave the
// rest to StraightLine.
int Whole(double v)
{
    return static_cast<int>(v);
}

// Must come first in each CalcPosition: the exact count is what makes p[0] to p[expected - 1]
// readable.
bool Common(int frame, int paramCount, int expected, const double* params, int* outX, int* outY)
{
    return frame >= 0 && paramCount == expected && params && outX && outY;
}

// Distance d along the straight line from (x0, y0) towards (x1, y1), stopping at the end.
void StraightLine(double d, int x0, int y0, int x1, int y1, int* outX, int* outY)
{
    double dx, dy;
    // A vertical line has no finite slope, so the whole distance goes to y.
    if (x0 == x1) {
        dx = 0;
        dy = d;
    } else {
        const double s = double(y1 - y0) / double(x1 - x0);
        // Solves dx² + (s·dx)² = d². From (0, 0) towards (10, 10) with d = 5, dx and dy are both
        // 3.54, which gives pixel (3, 3).
        dx = std::sqrt(d * d / (s * s + 1));
        // On a level line rounding can make dx² slightly larger than d²; without the max, sqrt
        // would return NaN.
        dy = std::sqrt(std::max(0.0, d * d - dx * dx));
    }
    // The squares above lost the direction, so it is put back here, before the stops below that
    // depend on the sign.
    if (y1 < y0) dy = -dy;
    if (x1 < x0) dx = -dx;
    int x = x0 + Whole(dx), y = y0 + Whole(dy);
    // Each axis stops at its own end value: d = 50 on the line to (10, 10) gives 35 and is held at
    // 10.
    if (dx > 0 && x > x1) x = x1;
    if (dy > 0 && y > y1) y = y1;
    if (dx < 0 && x < x1) x = x1;
    if (dy < 0 && y < y1) y = y1;
    *outX = x;
    *outY = y;
}

// Keeps the two pointers without copying the text, so they must outlive the object, as string
// literals do.
class PathBase : public IMotionPathFunc {
public:
    PathBase(const char16_t* id, const char16_t* name) : m_id(id), m_name(name) {}
    HRESULT GetGUID(WCHAR* buffer, int size) override { return CopyPluginText(m_id, buffer, size); }
    HRESULT GetName(WCHAR* buffer, int size) override { return CopyPluginText(m_name, buffer, size); }

private:
    const char16_t* m_id;
    const char16_t* m_name;
};

class CFreefallPathObj final : public PathBase {
public:
    CFreefallPathObj() : PathBase(u"{834BD5C5-E52A-4a7e-A7E0-AB0AA4A3054E}", u"Freefall MotionPath") {}
    HRESULT CalcPosition(int frame, int x0, int y0, int x1, int y1, int paramCount, const double* p, int* outX,
                         int* outY) override
    {
        if (!Common(frame, paramCount, 3, p, outX, outY)) return E_INVALIDARG;
        // The fall runs along one axis only, so a slanted pair of points is refused.
        if (x0 != x1 && y0 != y1) return E_INVALIDARG;
        const double v0 = p[0], g = p[1], k = p[2];
        if (k > 1 || k < 0) return E_INVALIDARG;
        if (x0 == x1 && y0 == y1) return S_OK;
        const int D = x0 != x1 ? std::abs(x0 - x1) : std::abs(y0 - y1);
        long long u = 0;
        double v = v0;
        // u is the distance from the start, v the speed after the last frame. With v0 = 0, g = 4,
        // k = 0 and D = 10, frames 1 to 5 give u = 4, 10, 6, 6, 10. At the end point the speed
        // turns round and loses the share k.
        for (int i = 0; i < frame; ++i) {
            double w = v + g;
            if (v >= 0) {
                u += Whole(w);
                if (u >= D) {
                    u = D;
                    w = -(1 - k) * w;
                }
            } else {
                // A rebound that would change direction rests for one frame with speed 0. A first
                // step away from the end uses v0 unchanged: v0 = -5 and g = 1 give u = -5, then
                // -9.
                if (w >= 0)
                    w = 0;
                else if (u == 0)
                    w = v0;
                u += Whole(w);
            }
            v = w;
        }
        const int travelled = static_cast<int>(u);
        if (x0 == x1) {
            *outX = x0;
            *outY = y1 > y0 ? y0 + travelled : y0 - travelled;
        } else {
            *outY = y0;
            *outX = x1 > x0 ? x0 + travelled : x0 - travelled;
        }
        return S_OK;
    }
};

class CSinePathObj final : public PathBase {
public:
    CSinePathObj() : PathBase(u"{2B1B3551-7B21-43e0-9923-8FB1605059BA}", u"Sine MotionPath") {}
    HRESULT CalcPosition(int frame, int x0, int y0, int x1, int, int paramCount, const double* p, int* outX,
                         int* outY) override
    {
        if (!Common(frame, paramCount, 3, p, outX, outY)) return E_INVALIDARG;
        const double d = p[2] * frame;
        // x stops at x1, and y is derived from x, so the object then rests. With x0 = 0, p[2] =
        // 2.5 and frame 3, x is 8. The y of the end point plays no part.
        int x = x0;
        if (x0 < x1)
            x = std::min(Whole(x0 + d + 0.5), x1);
        else if (x0 > x1)
            x = std::max(Whole(x0 - d + 0.5), x1);
        *outX = x;
        *outY = Whole(p[0] * std::sin(p[1] * (x - x0)) + y0 + 0.5);
        return S_OK;
    }
};

class CArcPathObj final : public PathBase {
public:
    CArcPathObj() : PathBase(u"{9084A34A-05ED-488e-9118-339430493554}", u"Arc MotionPath") {}
    HRESULT CalcPosition(int frame, int x0, int y0, int x1, int y1, int paramCount, const double* p, int* outX,
                         int* outY) override
    {
        if (!Common(frame, paramCount, 3, p, outX, outY)) return E_INVALIDARG;
        // 64-bit values keep the squares below from overflowing int.
        const long long cx = Whole(p[0]), cy = Whole(p[1]);
        const long long r2 = (x0 - cx) * (x0 - cx) + (y0 - cy) * (y0 - cy);
        // Both points on one circle, and a circle that is more than its centre.
        if (r2 != (x1 - cx) * (x1 - cx) + (y1 - cy) * (y1 - cy) || r2 == 0) return E_INVALIDARG;
        // With y0 equal to cy the division gives an infinity and atan a quarter turn; the r2 check
        // has ruled out 0/0.
        double start = std::atan(double(x0 - cx) / double(y0 - cy)) * 180 / 3.141592653589793;
        if (x0 < cx && start > 0) start = -start;
        const double end = std::atan(double(x1 - cx) / double(y1 - cy)) * 180 / 3.141592653589793;
        const double angle = std::min(end, start + p[2] * frame) * 0.017453292519943295;
        const int R = Whole(std::sqrt(double(r2)) + 0.5);
        *outX = Whole(R * std::sin(angle) + cx + 0.5);
        *outY = Whole(cy - R * std::cos(angle) + 0.5);
        return S_OK;
    }
};

class CLinearAccObj final : public PathBase {
public:
    CLinearAccObj() : PathBase(u"{192253D4-DA61-4240-898E-733B90E5F305}", u"Linear Accelerate") {}
    HRESULT CalcPosition(int frame, int x0, int y0, int x1, int y1, int paramCount, const double* p, int* outX,
                         int* outY) override
    {
        if (!Common(frame, paramCount, 2, p, outX, outY) || p[0] < 0) return E_INVALIDARG;
        // With p[0] = 2 and p[1] = 0.5, frame 10 is 20 + 50 = 70 along the line. double(frame)
        // keeps the square out of int arithmetic.
        StraightLine(p[0] * frame + p[1] * double(frame) * frame, x0, y0, x1, y1, outX, outY);
        return S_OK;
    }
};

class CLinearCVObj final : public PathBase {
public:
    CLinearCVObj() : PathBase(u"{9C501BBA-6B7B-44a5-BCA8-F5E0927DAD0B}", u"Linear Constant Velocity") {}
    HRESULT CalcPosition(int frame, int x0, int y0, int x1, int y1, int paramCount, const double* p, int* outX,
                         int* outY) override
    {
        if (!Common(frame, paramCount, 1, p, outX, outY) || p[0] < 0) return E_INVALIDARG;
        StraightLine(p[0] * frame, x0, y0, x1, y1, outX, outY);
        return S_OK;
    }
};

const kinetra::PluginTable<IMotionPathFunc>& Objects()
{
    // Built at the first call and shared by both exports, so the count and the lookup agree.
    static const auto table = kinetra::PluginTable<IMotionPathFunc>::Of<CFreefallPathObj, CSinePathObj, CArcPathObj,
                                                                        CLinearAccObj, CLinearCVObj>();
    return table;
}

} // namespace

extern "C" DW_EXPORT HRESULT MPGetMotionPathFuncCount(int* count)
{
    return Objects().Count(count);
}

extern "C" DW_EXPORT HRESULT MPGetMotionPathFunc(int index, IMotionPathFunc** out)
{
    return Objects().Get(index, out);
}
