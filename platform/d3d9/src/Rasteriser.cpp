#include "Rasteriser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace d3d9 {
namespace {

constexpr double kSubpixel = 256.0; // positions snap to 1/256 pixel
constexpr double kGuardBand = 16.0; // clip x and y at 16 times the viewport's half size
constexpr double kMinW = 1e-6;
constexpr int kClipPlanes = 7;
constexpr int kMaxPolygon = 3 + kClipPlanes;

double PlaneDistance(const ClipVertex& v, int plane)
{
    switch (plane) {
    case 0: return v.z;
    case 1: return v.w - v.z;
    case 2: return v.w - kMinW;
    case 3: return kGuardBand * v.w - v.x;
    case 4: return kGuardBand * v.w + v.x;
    case 5: return kGuardBand * v.w - v.y;
    default: return kGuardBand * v.w + v.y;
    }
}

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

// Sutherland-Hodgman against every plane; returns the corner count.
int ClipPolygon(ClipVertex* poly, int count)
{
    ClipVertex scratch[kMaxPolygon];
    for (int plane = 0; plane < kClipPlanes && count >= 3; ++plane) {
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % count];
            double da = PlaneDistance(a, plane);
            double db = PlaneDistance(b, plane);
            if (da >= 0) scratch[out++] = a;
            if ((da >= 0) != (db >= 0)) scratch[out++] = Lerp(a, b, da / (da - db));
        }
        std::copy(scratch, scratch + out, poly);
        count = out;
    }
    return count;
}

bool NeedsClipping(const ClipVertex (&corners)[3])
{
    for (const ClipVertex& c : corners)
        for (int plane = 0; plane < kClipPlanes; ++plane)
            if (PlaneDistance(c, plane) < 0) return true;
    return false;
}

// A corner on the screen: position snapped to the subpixel grid, depth, and
// 1/w with the texture coordinates divided by w for perspective-correct
// interpolation.
struct ScreenVertex {
    std::int64_t X, Y;
    double z, q, uq, vq;
};

ScreenVertex ToScreen(const ClipVertex& c, const D3DVIEWPORT9& vp)
{
    double q = 1.0 / c.w;
    double sx = vp.X + (1.0 + c.x * q) * vp.Width * 0.5;
    double sy = vp.Y + (1.0 - c.y * q) * vp.Height * 0.5;
    double sz = vp.MinZ + c.z * q * (vp.MaxZ - vp.MinZ);
    return {static_cast<std::int64_t>(std::floor(sx * kSubpixel + 0.5)),
            static_cast<std::int64_t>(std::floor(sy * kSubpixel + 0.5)), sz, q, c.u * q, c.v * q};
}

std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }

int Address(std::int64_t i, int size, DWORD mode)
{
    if (mode == D3DTADDRESS_CLAMP) return static_cast<int>(std::clamp<std::int64_t>(i, 0, size - 1));
    std::int64_t r = i % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

// Texel space coordinate in 1/256 texel, kept in a range where the
// conversion is exact.
std::int64_t ToFixed(double t)
{
    t = std::clamp(t, -1e9, 1e9);
    return static_cast<std::int64_t>(std::floor(t * 256.0 + 0.5));
}

std::uint32_t Fetch(const TextureView& t, int x, int y) { return t.texels[static_cast<size_t>(y) * t.pitch + x]; }

std::uint32_t Sample(const TextureView& t, double u, double v, DWORD filter, const PipelineState& s)
{
    if (!t.texels) return 0xFF000000u;
    if (filter != D3DTEXF_LINEAR) {
        std::int64_t x = ToFixed(u * t.width) >> 8;
        std::int64_t y = ToFixed(v * t.height) >> 8;
        return Fetch(t, Address(x, t.width, s.addressU), Address(y, t.height, s.addressV));
    }
    std::int64_t fx = ToFixed(u * t.width - 0.5);
    std::int64_t fy = ToFixed(v * t.height - 0.5);
    std::uint32_t wx = static_cast<std::uint32_t>(fx & 255);
    std::uint32_t wy = static_cast<std::uint32_t>(fy & 255);
    int x0 = Address(fx >> 8, t.width, s.addressU);
    int x1 = Address((fx >> 8) + 1, t.width, s.addressU);
    int y0 = Address(fy >> 8, t.height, s.addressV);
    int y1 = Address((fy >> 8) + 1, t.height, s.addressV);
    std::uint32_t c00 = Fetch(t, x0, y0), c10 = Fetch(t, x1, y0);
    std::uint32_t c01 = Fetch(t, x0, y1), c11 = Fetch(t, x1, y1);
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t top = Channel(c00, shift) * (256 - wx) + Channel(c10, shift) * wx;
        std::uint32_t bottom = Channel(c01, shift) * (256 - wx) + Channel(c11, shift) * wx;
        std::uint32_t value = (top * (256 - wy) + bottom * wy + 32768) >> 16;
        result |= value << shift;
    }
    return result;
}

std::uint32_t Modulate(std::uint32_t a, std::uint32_t b, std::uint32_t mask)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        if (!((mask >> shift) & 0xFF)) continue;
        result |= ((Channel(a, shift) * Channel(b, shift) + 127) / 255) << shift;
    }
    return result;
}

std::uint32_t Argument(DWORD arg, std::uint32_t texel, std::uint32_t diffuse)
{
    return arg == D3DTA_TEXTURE ? texel : diffuse;
}

std::uint32_t Combine(DWORD op, DWORD arg1, DWORD arg2, std::uint32_t texel, std::uint32_t diffuse,
                      std::uint32_t mask)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return Argument(arg1, texel, diffuse) & mask;
    case D3DTOP_SELECTARG2: return Argument(arg2, texel, diffuse) & mask;
    case D3DTOP_MODULATE: return Modulate(Argument(arg1, texel, diffuse), Argument(arg2, texel, diffuse), mask);
    default: return diffuse & mask;
    }
}

// Texture stage 0: the vertices carry no colour, so the diffuse colour is
// white, or black without alpha when lighting is on (no lights, no material).
std::uint32_t Shade(const PipelineState& s, std::uint32_t texel)
{
    std::uint32_t diffuse = s.lighting ? 0x00000000u : 0xFFFFFFFFu;
    if (s.colorOp == D3DTOP_DISABLE) return diffuse;
    return Combine(s.colorOp, s.colorArg1, s.colorArg2, texel, diffuse, 0x00FFFFFFu) |
           Combine(s.alphaOp, s.alphaArg1, s.alphaArg2, texel, diffuse, 0xFF000000u);
}

std::uint32_t BlendFactor(DWORD blend, std::uint32_t srcAlpha)
{
    switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCALPHA: return srcAlpha;
    case D3DBLEND_INVSRCALPHA: return 255 - srcAlpha;
    default: return 255;
    }
}

std::uint32_t Blend(const PipelineState& s, std::uint32_t src, std::uint32_t dst)
{
    std::uint32_t sa = src >> 24;
    std::uint32_t fs = BlendFactor(s.srcBlend, sa);
    std::uint32_t fd = BlendFactor(s.destBlend, sa);
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t value = (Channel(src, shift) * fs + Channel(dst, shift) * fd + 127) / 255;
        result |= std::min<std::uint32_t>(value, 255) << shift;
    }
    return result;
}

bool DepthPasses(DWORD func, std::uint32_t incoming, std::uint32_t stored)
{
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return incoming < stored;
    case D3DCMP_EQUAL: return incoming == stored;
    case D3DCMP_LESSEQUAL: return incoming <= stored;
    case D3DCMP_GREATER: return incoming > stored;
    case D3DCMP_NOTEQUAL: return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default: return true;
    }
}

std::uint32_t ToDepth24(double z)
{
    return static_cast<std::uint32_t>(std::floor(std::clamp(z, 0.0, 1.0) * 16777215.0 + 0.5));
}

// Edge a->b of a triangle whose corners run clockwise on the screen: positive
// inside. Pixels exactly on the edge belong to it only when it is a top edge
// (horizontal, running right) or a left edge (running up).
struct Edge {
    std::int64_t stepX, stepY, bias;
    std::int64_t At(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t px,
                    std::int64_t py) const
    {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    }
};

Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b)
{
    std::int64_t dx = b.X - a.X, dy = b.Y - a.Y;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    return {-dy * static_cast<std::int64_t>(kSubpixel), dx * static_cast<std::int64_t>(kSubpixel), topLeft ? 0 : 1};
}

DWORD ChooseFilter(const ScreenVertex (&v)[3], std::int64_t area, const TextureView& t, const PipelineState& s)
{
    if (s.magFilter == s.minFilter || !t.texels) return s.magFilter;
    auto u = [](const ScreenVertex& c) { return c.uq / c.q; };
    auto w = [](const ScreenVertex& c) { return c.vq / c.q; };
    double texels = std::fabs((u(v[1]) - u(v[0])) * (w(v[2]) - w(v[0])) - (u(v[2]) - u(v[0])) * (w(v[1]) - w(v[0]))) *
                    t.width * t.height;
    double pixels = static_cast<double>(area) / (kSubpixel * kSubpixel);
    return texels > pixels ? s.minFilter : s.magFilter;
}

void RasteriseTriangle(ScreenVertex (&v)[3], const PipelineState& s, const D3DVIEWPORT9& vp, const TextureView& tex,
                       RenderTarget& target)
{
    std::int64_t area = (v[1].X - v[0].X) * (v[2].Y - v[0].Y) - (v[2].X - v[0].X) * (v[1].Y - v[0].Y);
    if (area == 0) return;
    if ((s.cullMode == D3DCULL_CCW && area < 0) || (s.cullMode == D3DCULL_CW && area > 0)) return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        area = -area;
    }

    std::int64_t minX = std::min({v[0].X, v[1].X, v[2].X}), maxX = std::max({v[0].X, v[1].X, v[2].X});
    std::int64_t minY = std::min({v[0].Y, v[1].Y, v[2].Y}), maxY = std::max({v[0].Y, v[1].Y, v[2].Y});
    std::int64_t left = std::max<std::int64_t>({-((-minX) >> 8), vp.X, 0});
    std::int64_t right = std::min<std::int64_t>({maxX >> 8, static_cast<std::int64_t>(vp.X) + vp.Width - 1, target.width - 1});
    std::int64_t top = std::max<std::int64_t>({-((-minY) >> 8), vp.Y, 0});
    std::int64_t bottom = std::min<std::int64_t>({maxY >> 8, static_cast<std::int64_t>(vp.Y) + vp.Height - 1, target.height - 1});
    if (left > right || top > bottom) return;

    // Edge k lies opposite corner k.
    const Edge edges[3] = {MakeEdge(v[1], v[2]), MakeEdge(v[2], v[0]), MakeEdge(v[0], v[1])};
    std::int64_t px = left * 256, py = top * 256;
    std::int64_t rowStart[3] = {edges[0].At(v[1].X, v[1].Y, v[2].X, v[2].Y, px, py),
                                edges[1].At(v[2].X, v[2].Y, v[0].X, v[0].Y, px, py),
                                edges[2].At(v[0].X, v[0].Y, v[1].X, v[1].Y, px, py)};

    const double invArea = 1.0 / static_cast<double>(area);
    const double dq1 = v[1].q - v[0].q, dq2 = v[2].q - v[0].q;
    const double du1 = v[1].uq - v[0].uq, du2 = v[2].uq - v[0].uq;
    const double dv1 = v[1].vq - v[0].vq, dv2 = v[2].vq - v[0].vq;
    const double dz1 = v[1].z - v[0].z, dz2 = v[2].z - v[0].z;
    const DWORD filter = ChooseFilter(v, area, tex, s);
    const bool depthTest = s.depthEnable && target.depth;

    for (std::int64_t y = top; y <= bottom; ++y) {
        std::int64_t e0 = rowStart[0], e1 = rowStart[1], e2 = rowStart[2];
        std::uint32_t* colourRow = target.colour + static_cast<size_t>(y) * target.pitch;
        std::uint32_t* depthRow = target.depth ? target.depth + static_cast<size_t>(y) * target.pitch : nullptr;
        for (std::int64_t x = left; x <= right; ++x) {
            if (e0 >= edges[0].bias && e1 >= edges[1].bias && e2 >= edges[2].bias) {
                double l1 = static_cast<double>(e1) * invArea;
                double l2 = static_cast<double>(e2) * invArea;
                double z = v[0].z + l1 * dz1 + l2 * dz2;
                std::uint32_t depth = ToDepth24(z);
                if (!depthTest || DepthPasses(s.depthFunc, depth, depthRow[x])) {
                    double q = v[0].q + l1 * dq1 + l2 * dq2;
                    double u = (v[0].uq + l1 * du1 + l2 * du2) / q;
                    double w = (v[0].vq + l1 * dv1 + l2 * dv2) / q;
                    std::uint32_t colour = Shade(s, Sample(tex, u, w, filter, s));
                    colourRow[x] = s.blendEnable ? Blend(s, colour, colourRow[x]) : colour;
                    if (depthTest && s.depthWrite) depthRow[x] = depth;
                }
            }
            e0 += edges[0].stepX;
            e1 += edges[1].stepX;
            e2 += edges[2].stepX;
        }
        for (int k = 0; k < 3; ++k) rowStart[k] += edges[k].stepY;
    }
}

} // namespace

void DrawTriangle(const ClipVertex (&corners)[3], const PipelineState& state, const D3DVIEWPORT9& viewport,
                  const TextureView& texture, RenderTarget& target)
{
    ClipVertex poly[kMaxPolygon] = {corners[0], corners[1], corners[2]};
    int count = NeedsClipping(corners) ? ClipPolygon(poly, 3) : 3;
    if (count < 3) return;
    ScreenVertex screen[kMaxPolygon];
    for (int i = 0; i < count; ++i) screen[i] = ToScreen(poly[i], viewport);
    for (int i = 1; i + 1 < count; ++i) {
        ScreenVertex tri[3] = {screen[0], screen[i], screen[i + 1]};
        RasteriseTriangle(tri, state, viewport, texture, target);
    }
}

} // namespace d3d9
