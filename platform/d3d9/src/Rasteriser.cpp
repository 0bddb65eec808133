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

std::int64_t RoundHalfUp(double v);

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
    return {RoundHalfUp(sx * kSubpixel), RoundHalfUp(sy * kSubpixel), sz, q, c.u * q, c.v * q};
}

std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }

int Address(std::int64_t i, int size, DWORD mode)
{
    if (mode == D3DTADDRESS_CLAMP) return static_cast<int>(std::clamp<std::int64_t>(i, 0, size - 1));
    std::int64_t r = i % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

// Rounds to the nearest whole number (halves up) for |v| below 2^30:
// truncating a positive value is flooring it.
std::int64_t RoundHalfUp(double v)
{
    constexpr double kOffset = 1073741824.0;
    return static_cast<std::int64_t>(v + 0.5 + kOffset) - static_cast<std::int64_t>(kOffset);
}

// Texel space coordinate in 1/256 texel, kept in a range where the
// conversion is exact.
std::int64_t ToFixed(double t)
{
    return RoundHalfUp(std::clamp(t * 256.0, -1e9, 1e9));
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
    const std::uint32_t c00 = Fetch(t, x0, y0), c10 = Fetch(t, x1, y0);
    const std::uint32_t c01 = Fetch(t, x0, y1), c11 = Fetch(t, x1, y1);
    // Two channels at a time, each in its own 32-bit lane of a 64-bit word.
    auto spread = [](std::uint32_t c, int shift) {
        return static_cast<std::uint64_t>((c >> shift) & 0xFF) | (static_cast<std::uint64_t>((c >> (shift + 16)) & 0xFF) << 32);
    };
    std::uint32_t result = 0;
    for (int shift = 0; shift < 16; shift += 8) {
        const std::uint64_t top = spread(c00, shift) * (256 - wx) + spread(c10, shift) * wx;
        const std::uint64_t bottom = spread(c01, shift) * (256 - wx) + spread(c11, shift) * wx;
        const std::uint64_t value = (top * (256 - wy) + bottom * wy + 0x0000800000008000ull) >> 16;
        result |= static_cast<std::uint32_t>(value & 0xFF) << shift;
        result |= static_cast<std::uint32_t>((value >> 32) & 0xFF) << (shift + 16);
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
bool ShadesWithTextureAlone(const PipelineState& s)
{
    return s.colorOp == D3DTOP_SELECTARG1 && s.colorArg1 == D3DTA_TEXTURE && s.alphaOp == D3DTOP_SELECTARG1 &&
           s.alphaArg1 == D3DTA_TEXTURE;
}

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
    return static_cast<std::uint32_t>(std::clamp(z, 0.0, 1.0) * 16777215.0 + 0.5);
}

// Edge a->b of a triangle whose corners run clockwise on the screen: positive
// inside. Pixels exactly on the edge belong to it only when it is a top edge
// (horizontal, running right) or a left edge (running up).
struct Edge {
    std::int64_t stepX, stepY, bias; // change per pixel right and down
};

// The edge function of a->b at the point (px, py), all in 1/256 pixel.
std::int64_t EdgeValue(const ScreenVertex& a, const ScreenVertex& b, std::int64_t px, std::int64_t py)
{
    return (b.X - a.X) * (py - a.Y) - (b.Y - a.Y) * (px - a.X);
}

Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b)
{
    std::int64_t dx = b.X - a.X, dy = b.Y - a.Y;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    return {-dy * static_cast<std::int64_t>(kSubpixel), dx * static_cast<std::int64_t>(kSubpixel), topLeft ? 0 : 1};
}

// Narrow triangles find their spans by walking the row, wider ones by
// dividing (the divisions would cost more than the walk on short rows).
constexpr std::int64_t kScanWidth = 32;

// The covered pixels of a row, as offsets first..last from the row's start
// whose edge values are rowStart: where all three edge values reach their
// bias. Each is linear in x, so the ends follow by integer division exactly
// as a test of every pixel would find them.
void DivideSpan(const std::int64_t (&rowStart)[3], const Edge (&edges)[3], std::int64_t* first, std::int64_t* last)
{
    for (int k = 0; k < 3 && *first <= *last; ++k) {
        const std::int64_t e = rowStart[k], step = edges[k].stepX, bias = edges[k].bias;
        if (step > 0) {
            if (e < bias) *first = std::max(*first, (bias - e + step - 1) / step);
        } else if (e < bias) {
            *last = -1;
        } else if (step < 0) {
            *last = std::min(*last, (e - bias) / -step);
        }
    }
}

// The same by testing pixel after pixel; the covered pixels of a row are
// contiguous.
void ScanSpan(const std::int64_t (&rowStart)[3], const Edge (&edges)[3], std::int64_t* first, std::int64_t* last)
{
    std::int64_t e[3] = {rowStart[0], rowStart[1], rowStart[2]};
    auto inside = [&] { return e[0] >= edges[0].bias && e[1] >= edges[1].bias && e[2] >= edges[2].bias; };
    auto step = [&] {
        for (int k = 0; k < 3; ++k) e[k] += edges[k].stepX;
    };
    const std::int64_t end = *last;
    std::int64_t x = 0;
    for (; x <= end && !inside(); ++x) step();
    *first = x;
    for (; x <= end && inside(); ++x) step();
    *last = x - 1;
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
    std::int64_t rowStart[3] = {EdgeValue(v[1], v[2], px, py), EdgeValue(v[2], v[0], px, py),
                                EdgeValue(v[0], v[1], px, py)};

    const double invArea = 1.0 / static_cast<double>(area);
    const double dq1 = v[1].q - v[0].q, dq2 = v[2].q - v[0].q;
    const double du1 = v[1].uq - v[0].uq, du2 = v[2].uq - v[0].uq;
    const double dv1 = v[1].vq - v[0].vq, dv2 = v[2].vq - v[0].vq;
    const double dz1 = v[1].z - v[0].z, dz2 = v[2].z - v[0].z;
    const DWORD filter = ChooseFilter(v, area, tex, s);
    const bool depthTest = s.depthEnable && target.depth;

    const bool textureAlone = ShadesWithTextureAlone(s);
    // Change of each attribute from one pixel to the next along a row.
    const double step1 = static_cast<double>(edges[1].stepX) * invArea, step2 = static_cast<double>(edges[2].stepX) * invArea;
    const double slopeZ = step1 * dz1 + step2 * dz2, slopeQ = step1 * dq1 + step2 * dq2;
    const double slopeU = step1 * du1 + step2 * du2, slopeV = step1 * dv1 + step2 * dv2;
    // A triangle at one depth (1/w the same at its corners) needs no
    // perspective division per pixel.
    const bool flatDepth = v[0].q == v[1].q && v[0].q == v[2].q;
    const double invQFlat = 1.0 / v[0].q;
    const bool writeDepth = depthTest && s.depthWrite;
    const std::int64_t width = right - left;

    for (std::int64_t y = top; y <= bottom; ++y) {
        // The covered span of this row: where all three edge values reach
        // their bias. Each edge value is linear in x, so the span's ends
        // follow by integer division, exactly as a test of every pixel would.
        std::int64_t first = 0, last = width;
        if (width < kScanWidth)
            ScanSpan(rowStart, edges, &first, &last);
        else
            DivideSpan(rowStart, edges, &first, &last);
        std::int64_t e1 = rowStart[1] + first * edges[1].stepX;
        std::int64_t e2 = rowStart[2] + first * edges[2].stepX;
        for (int k = 0; k < 3; ++k) rowStart[k] += edges[k].stepY;
        if (first > last) continue;

        std::uint32_t* colourRow = target.colour + static_cast<size_t>(y) * target.pitch;
        std::uint32_t* depthRow = target.depth ? target.depth + static_cast<size_t>(y) * target.pitch : nullptr;
        // Attributes at the span's first pixel, then along the row as that
        // value plus the pixel offset times the slope (no running sums).
        const double l1 = static_cast<double>(e1) * invArea, l2 = static_cast<double>(e2) * invArea;
        const double z0 = v[0].z + l1 * dz1 + l2 * dz2;
        const double q0 = v[0].q + l1 * dq1 + l2 * dq2;
        const double uq0 = v[0].uq + l1 * du1 + l2 * du2;
        const double vq0 = v[0].vq + l1 * dv1 + l2 * dv2;
        const std::uint32_t flatZ = ToDepth24(z0);
        for (std::int64_t x = left + first; x <= left + last; ++x) {
            const double dx = static_cast<double>(x - left - first);
            std::uint32_t depth = flatZ;
            if (depthTest) {
                if (slopeZ != 0) depth = ToDepth24(z0 + dx * slopeZ);
                if (!DepthPasses(s.depthFunc, depth, depthRow[x])) continue;
            }
            const double invQ = flatDepth ? invQFlat : 1.0 / (q0 + dx * slopeQ);
            const double u = (uq0 + dx * slopeU) * invQ;
            const double w = (vq0 + dx * slopeV) * invQ;
            const std::uint32_t texel = Sample(tex, u, w, filter, s);
            const std::uint32_t colour = textureAlone ? texel : Shade(s, texel);
            colourRow[x] = s.blendEnable ? Blend(s, colour, colourRow[x]) : colour;
            if (writeDepth) depthRow[x] = depth;
        }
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
