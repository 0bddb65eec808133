#include "Rasteriser.h"

#include "RowWalk.h"
#include "Sliver.h"
#include "SpanKernel.h"
#include "TriangleKernel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <utility>

namespace d3d9 {
namespace {

constexpr double kSubpixel = 256.0; // positions snap to 1/256 pixel
constexpr double kGuardBand = 16.0; // clip x and y at 16 times the viewport's half size
constexpr double kMinW = 1e-6;
constexpr int kClipPlanes = 7;
constexpr int kMaxPolygon = 3 + kClipPlanes;

// Rows first to last of the target, both included.
struct RowBand {
    int first = 0;
    int last = 0;
};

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

bool NeedsClipping(const ClipVertex& c)
{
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

// A corner's position on the screen in pixels, not yet snapped, and 1/w.
struct ScreenPoint {
    double x, y, q;
};

ScreenPoint ToScreenPoint(const ClipVertex& c, const D3DVIEWPORT9& vp)
{
    const double q = 1.0 / c.w;
    return {vp.X + (1.0 + c.x * q) * vp.Width * 0.5, vp.Y + (1.0 - c.y * q) * vp.Height * 0.5, q};
}

ScreenVertex ToScreen(const ClipVertex& c, const ScreenPoint& p, const D3DVIEWPORT9& vp)
{
    const double sz = vp.MinZ + c.z * p.q * (vp.MaxZ - vp.MinZ);
    return {RoundHalfUp(p.x * kSubpixel), RoundHalfUp(p.y * kSubpixel), sz, p.q, c.u * p.q, c.v * p.q};
}

ScreenVertex ToScreen(const ClipVertex& c, const D3DVIEWPORT9& vp)
{
    return ToScreen(c, ToScreenPoint(c, vp), vp);
}

// A mesh vertex as every triangle it is a corner of sees it: `screen` is
// set only when no clip plane cuts the vertex off.
struct ProjectedVertex {
    ScreenVertex screen;
    bool unclipped;
};

std::uint32_t Channel(std::uint32_t c, int shift)
{
    return (c >> shift) & 0xFF;
}

int Address(int i, int size, DWORD mode)
{
    if (mode == D3DTADDRESS_CLAMP) return std::clamp(i, 0, size - 1);
    const int r = i % size;
    return r < 0 ? r + size : r;
}

// Rounds to the nearest whole number (halves up) for |v| below 2^30:
// truncating a positive value is flooring it.
std::int64_t RoundHalfUp(double v)
{
    constexpr double kOffset = 1073741824.0;
    return static_cast<std::int64_t>(v + 0.5 + kOffset) - static_cast<std::int64_t>(kOffset);
}

std::uint32_t Fetch(const TextureView& t, int x, int y)
{
    return t.texels[static_cast<size_t>(y) * t.pitch + x];
}

// The texel at a position in 1/256 texel.
[[gnu::always_inline]] inline std::uint32_t SamplePoint(const TextureView& t, std::int32_t fx, std::int32_t fy,
                                                        DWORD addressU, DWORD addressV)
{
    if (!t.texels) return 0xFF000000u;
    return Fetch(t, Address(fx >> 8, t.width, addressU), Address(fy >> 8, t.height, addressV));
}

// The four texels around a position in 1/256 texel measured from texel
// centres, weighted by its fraction.
[[gnu::always_inline]] inline std::uint32_t SampleLinear(const TextureView& t, std::int32_t fx, std::int32_t fy,
                                                         DWORD addressU, DWORD addressV)
{
    if (!t.texels) return 0xFF000000u;
    std::uint32_t wx = static_cast<std::uint32_t>(fx & 255);
    std::uint32_t wy = static_cast<std::uint32_t>(fy & 255);
    int x0 = Address(fx >> 8, t.width, addressU);
    int x1 = Address((fx >> 8) + 1, t.width, addressU);
    int y0 = Address(fy >> 8, t.height, addressV);
    int y1 = Address((fy >> 8) + 1, t.height, addressV);
    return Bilinear(Fetch(t, x0, y0), Fetch(t, x1, y0), Fetch(t, x0, y1), Fetch(t, x1, y1), wx, wy);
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

// The colours a texture stage's arguments name.
struct StageInputs {
    std::uint32_t texel, diffuse, factor;
};

std::uint32_t Argument(DWORD arg, const StageInputs& in)
{
    return arg == D3DTA_TEXTURE ? in.texel : arg == D3DTA_TFACTOR ? in.factor : in.diffuse;
}

std::uint32_t Combine(DWORD op, DWORD arg1, DWORD arg2, const StageInputs& in, std::uint32_t mask)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return Argument(arg1, in) & mask;
    case D3DTOP_SELECTARG2: return Argument(arg2, in) & mask;
    case D3DTOP_MODULATE: return Modulate(Argument(arg1, in), Argument(arg2, in), mask);
    default: return in.diffuse & mask;
    }
}

// Texture stage 0 giving the texture's colour, with the texture's alpha or
// the texture factor's: the drawing the span kernels do.
bool ShadesWithTextureAlone(const PipelineState& s)
{
    return s.colorOp == D3DTOP_SELECTARG1 && s.colorArg1 == D3DTA_TEXTURE && s.alphaOp == D3DTOP_SELECTARG1 &&
           (s.alphaArg1 == D3DTA_TEXTURE || s.alphaArg1 == D3DTA_TFACTOR);
}

// Where ShadesWithTextureAlone holds, the colour is (texel & keep) | set.
struct TexelAlpha {
    std::uint32_t keep, set;
};

TexelAlpha TexelAlphaOf(const PipelineState& s)
{
    if (s.alphaArg1 == D3DTA_TFACTOR) return {0x00FFFFFFu, s.textureFactor & 0xFF000000u};
    return {0xFFFFFFFFu, 0};
}

// Texture stage 0: the vertices carry no colour, so the diffuse colour is
// white, or black without alpha when lighting is on (no lights, no material).
std::uint32_t Shade(const PipelineState& s, std::uint32_t texel)
{
    const StageInputs in{texel, s.lighting ? 0x00000000u : 0xFFFFFFFFu, s.textureFactor};
    if (s.colorOp == D3DTOP_DISABLE) return in.diffuse;
    return Combine(s.colorOp, s.colorArg1, s.colorArg2, in, 0x00FFFFFFu) |
           Combine(s.alphaOp, s.alphaArg1, s.alphaArg2, in, 0xFF000000u);
}

// A blend factor as a * (source alpha) + b.
struct BlendWeight {
    int a, b;
};

BlendWeight MakeBlendWeight(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO: return {0, 0};
    case D3DBLEND_SRCALPHA: return {1, 0};
    case D3DBLEND_INVSRCALPHA: return {-1, 255};
    default: return {0, 255};
    }
}

// Whether the two factors sum to 255 at most whatever the source alpha:
// the sum is linear in it, so its ends decide.
bool BlendStaysWithin255(BlendWeight src, BlendWeight dest)
{
    return src.b + dest.b <= 255 && (src.a + dest.a) * 255 + src.b + dest.b <= 255;
}

std::uint32_t BlendFactor(BlendWeight w, std::uint32_t srcAlpha)
{
    return static_cast<std::uint32_t>(w.a * static_cast<int>(srcAlpha) + w.b);
}

// x / 255 for x up to 65152 (255 * 255 + 127), in each 16-bit lane.
std::uint32_t DivideLanesBy255(std::uint32_t x)
{
    return ((x + 0x00010001u + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

[[gnu::always_inline]] inline std::uint32_t Blend(BlendWeight src, BlendWeight dest, std::uint32_t colour,
                                                  std::uint32_t dst)
{
    const std::uint32_t sa = colour >> 24;
    const std::uint32_t fs = BlendFactor(src, sa), fd = BlendFactor(dest, sa);
    if (fs + fd <= 255) {
        // No channel can pass 255: two channels at a time, each in a 16-bit
        // lane that the sum cannot overflow.
        auto lanes = [&](int shift) {
            return DivideLanesBy255(((colour >> shift) & 0x00FF00FFu) * fs + ((dst >> shift) & 0x00FF00FFu) * fd +
                                    0x007F007Fu)
                   << shift;
        };
        return lanes(0) | lanes(8);
    }
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t value = (Channel(colour, shift) * fs + Channel(dst, shift) * fd + 127) / 255;
        result |= std::min<std::uint32_t>(value, 255) << shift;
    }
    return result;
}

// A depth comparison as the outcomes that pass it: bit 0 less, bit 1 equal,
// bit 2 greater. The D3DCMP values run through exactly these sets, from
// none (NEVER) to all (ALWAYS).
std::uint32_t DepthPassSet(DWORD func)
{
    return func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS ? func - D3DCMP_NEVER : 7;
}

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

// What the pixels of one triangle share: its bounds and edges, the
// attributes at corner 0 with their changes, and the states they are drawn
// with.
struct TriangleSetup {
    std::int64_t left, right, top, bottom;
    Edge edges[3];
    std::int64_t rowStart[3]; // edge values at (left, top)
    CornerAttributes corners;
    double slopeZ, slopeQ, slopeU, slopeV;         // change from one pixel to the next along a row
    bool textureAlone;
    TexelAlpha texelAlpha; // where textureAlone
    bool writeDepth;
    std::uint32_t depthPassSet;
    BlendWeight srcBlend, destBlend;
};

// Whether the span kernels draw with the states: the transitions' kind of
// drawing, the texture's colour from a clamped texture, blended (if at all)
// within 255.
bool DrawsWholeSpans(const PipelineState& s, const TextureView& tex)
{
    return tex.texels && s.addressU == D3DTADDRESS_CLAMP && s.addressV == D3DTADDRESS_CLAMP &&
           ShadesWithTextureAlone(s) &&
           (!s.blendEnable || BlendStaysWithin255(MakeBlendWeight(s.srcBlend), MakeBlendWeight(s.destBlend)));
}

// The span kernels' target for the states, at the target's pixel 0.
SpanTarget SpanTargetFor(const PipelineState& s, const RenderTarget& target, bool depthTest)
{
    const BlendWeight src = MakeBlendWeight(s.srcBlend), dest = MakeBlendWeight(s.destBlend);
    const TexelAlpha alpha = TexelAlphaOf(s);
    SpanTarget spanTarget{target.colour,
                          depthTest ? target.depth : nullptr,
                          DepthPassSet(s.depthFunc),
                          depthTest && s.depthWrite,
                          s.blendEnable,
                          src.a,
                          src.b,
                          dest.a,
                          dest.b};
    spanTarget.texelKeep = alpha.keep;
    spanTarget.texelSet = alpha.set;
    return spanTarget;
}

// The rows of a triangle, with the states that shape the pixel loop fixed at
// compile time so that no pixel pays for the choices. The setup, texture and
// states are copies the colour stores cannot alias, so they stay in registers.
// Each span's depths and texel positions come from the span kernels a
// chunk at a time, exactly as a pixel-by-pixel loop would compute them.
// Where `positions` is given the triangle's pixels are positioned there
// (see PositionTriangleRows, stopping where a blended draw finds no room for
// a pixel's earlier position) instead of drawn; the row it stopped at, or
// the row past the last.
template <bool kDepthTest, bool kBlend, bool kLinear>
std::int64_t FillRows(const TriangleSetup& t, const PipelineState& s, const TextureView& texture, RenderTarget& target,
                      BandPositions* positions)
{
    const TextureView tex = texture;
    const DWORD addressU = s.addressU, addressV = s.addressV;
    RowWalk walk(t.edges, t.rowStart, t.right - t.left, t.corners);
    SpanAttributes span{};
    span.slopeZ = t.slopeZ, span.slopeQ = t.slopeQ, span.slopeU = t.slopeU, span.slopeV = t.slopeV;
    span.scaleU = tex.width, span.scaleV = tex.height;
    span.offset = kLinear ? 0.5 : 0.0;
    // At one depth 1/w is the first corner's on every row, exactly.
    const bool flatTriangle = t.corners.dq1 == 0 && t.corners.dq2 == 0;
    span.invQ = 1.0 / t.corners.q;
    // The span kernels draw the whole triangle in one call, vectorised;
    // other states are drawn pixel by pixel.
    if (DrawsWholeSpans(s, tex)) {
        const std::int64_t targetPixels = static_cast<std::int64_t>(target.pitch) * target.height;
        const TriangleRows rows{walk,         t.top,        t.bottom,
                                t.left,       span,         flatTriangle,
                                tex,          kLinear,      SpanTargetFor(s, target, kDepthTest),
                                target.pitch, target.width, targetPixels <= std::numeric_limits<std::int32_t>::max()};
        if (positions) return PositionTriangleRows(rows, *positions, kBlend);
        DrawTriangleRows(rows);
        return t.bottom + 1;
    }
    SpanValues values;
    for (std::int64_t y = t.top; y <= t.bottom; ++y) {
        std::int64_t first, last;
        if (!walk.Next(first, last, span)) continue;
        std::uint32_t* colourRow = target.colour + static_cast<size_t>(y) * target.pitch + t.left + first;
        std::uint32_t* depthRow = target.depth ? target.depth + static_cast<size_t>(y) * target.pitch + t.left + first
                                               : nullptr;
        if (t.slopeQ == 0 && !flatTriangle) span.invQ = 1.0 / span.q;
        const int length = static_cast<int>(last - first + 1);
        for (int chunk = 0; chunk < length; chunk += kSpanChunk) {
            const int count = std::min(kSpanChunk, length - chunk);
            ComputeSpan(span, chunk, count, values);
            for (int i = 0; i < count; ++i) {
                const int x = chunk + i;
                if constexpr (kDepthTest)
                    if (!DepthPasses(t.depthPassSet, values.depth[i], depthRow[x])) continue;
                const std::uint32_t texel = kLinear ? SampleLinear(tex, values.u[i], values.v[i], addressU, addressV)
                                                    : SamplePoint(tex, values.u[i], values.v[i], addressU, addressV);
                const std::uint32_t colour = t.textureAlone ? (texel & t.texelAlpha.keep) | t.texelAlpha.set
                                                            : Shade(s, texel);
                if constexpr (kBlend)
                    colourRow[x] = Blend(t.srcBlend, t.destBlend, colour, colourRow[x]);
                else
                    colourRow[x] = colour;
                if constexpr (kDepthTest)
                    if (t.writeDepth) depthRow[x] = values.depth[i];
            }
        }
    }
    return t.bottom + 1;
}

template <bool kDepthTest, bool kBlend>
std::int64_t FillRowsFiltered(const TriangleSetup& t, DWORD filter, const PipelineState& s, const TextureView& tex,
                              RenderTarget& target, BandPositions* positions)
{
    if (filter == D3DTEXF_LINEAR) return FillRows<kDepthTest, kBlend, true>(t, s, tex, target, positions);
    return FillRows<kDepthTest, kBlend, false>(t, s, tex, target, positions);
}

// A triangle ready for its pixels: its corners on the screen running
// clockwise, twice its area in 1/65536 pixel, and the pixels of the viewport
// and target its bounds cover.
struct ScreenTriangle {
    ScreenVertex v[3];
    std::int64_t area;
    std::int64_t left, right, top, bottom;
};

// False when the triangle is degenerate, culled or covers no pixel.
bool PlaceOnScreen(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const PipelineState& s,
                   const D3DVIEWPORT9& vp, const RenderTarget& target, ScreenTriangle& out)
{
    std::int64_t area = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
    if (area == 0) return false;
    if ((s.cullMode == D3DCULL_CCW && area < 0) || (s.cullMode == D3DCULL_CW && area > 0)) return false;
    out.v[0] = a;
    out.v[1] = area < 0 ? c : b;
    out.v[2] = area < 0 ? b : c;
    out.area = area < 0 ? -area : area;
    const ScreenVertex(&v)[3] = out.v;
    std::int64_t minX = std::min({v[0].X, v[1].X, v[2].X}), maxX = std::max({v[0].X, v[1].X, v[2].X});
    std::int64_t minY = std::min({v[0].Y, v[1].Y, v[2].Y}), maxY = std::max({v[0].Y, v[1].Y, v[2].Y});
    out.left = std::max<std::int64_t>({-((-minX) >> 8), vp.X, 0});
    out.right = std::min<std::int64_t>({maxX >> 8, static_cast<std::int64_t>(vp.X) + vp.Width - 1, target.width - 1});
    out.top = std::max<std::int64_t>({-((-minY) >> 8), vp.Y, 0});
    out.bottom = std::min<std::int64_t>(
        {maxY >> 8, static_cast<std::int64_t>(vp.Y) + vp.Height - 1, target.height - 1});
    return out.left <= out.right && out.top <= out.bottom;
}

// Draws the triangle's pixels on rows `rows`, or positions them in
// `positions` (see FillRows); the row past those done.
std::int64_t RasteriseTriangle(const ScreenTriangle& screen, const PipelineState& s, const TextureView& tex,
                               RenderTarget& target, RowBand rows, BandPositions* positions = nullptr)
{
    const ScreenVertex(&v)[3] = screen.v;
    const std::int64_t area = screen.area;
    TriangleSetup t;
    t.left = screen.left;
    t.right = screen.right;
    t.top = std::max<std::int64_t>(screen.top, rows.first);
    t.bottom = std::min<std::int64_t>(screen.bottom, rows.last);
    if (t.top > t.bottom) return rows.last + 1;

    // Edge k lies opposite corner k. The edge values are exact integers and
    // every attribute is computed from them afresh on each row, so starting
    // at a band's first row changes no pixel.
    t.edges[0] = MakeEdge(v[1], v[2]);
    t.edges[1] = MakeEdge(v[2], v[0]);
    t.edges[2] = MakeEdge(v[0], v[1]);
    const std::int64_t px = t.left * 256, py = t.top * 256;
    t.rowStart[0] = EdgeValue(v[1], v[2], px, py);
    t.rowStart[1] = EdgeValue(v[2], v[0], px, py);
    t.rowStart[2] = EdgeValue(v[0], v[1], px, py);

    CornerAttributes& c = t.corners;
    c.invArea = 1.0 / static_cast<double>(area);
    c.z = v[0].z;
    c.q = v[0].q;
    c.uq = v[0].uq;
    c.vq = v[0].vq;
    c.dq1 = v[1].q - v[0].q, c.dq2 = v[2].q - v[0].q;
    c.du1 = v[1].uq - v[0].uq, c.du2 = v[2].uq - v[0].uq;
    c.dv1 = v[1].vq - v[0].vq, c.dv2 = v[2].vq - v[0].vq;
    c.dz1 = v[1].z - v[0].z, c.dz2 = v[2].z - v[0].z;
    const double step1 = static_cast<double>(t.edges[1].stepX) * c.invArea;
    const double step2 = static_cast<double>(t.edges[2].stepX) * c.invArea;
    t.slopeZ = step1 * c.dz1 + step2 * c.dz2;
    t.slopeQ = step1 * c.dq1 + step2 * c.dq2;
    t.slopeU = step1 * c.du1 + step2 * c.du2;
    t.slopeV = step1 * c.dv1 + step2 * c.dv2;
    t.textureAlone = ShadesWithTextureAlone(s);
    t.texelAlpha = TexelAlphaOf(s);
    const bool depthTest = s.depthEnable && target.depth;
    t.writeDepth = depthTest && s.depthWrite;
    t.depthPassSet = DepthPassSet(s.depthFunc);
    t.srcBlend = MakeBlendWeight(s.srcBlend);
    t.destBlend = MakeBlendWeight(s.destBlend);

    const DWORD filter = ChooseFilter(v, area, tex, s);
    std::int64_t done;
    if (depthTest)
        done = s.blendEnable ? FillRowsFiltered<true, true>(t, filter, s, tex, target, positions)
                             : FillRowsFiltered<true, false>(t, filter, s, tex, target, positions);
    else
        done = s.blendEnable ? FillRowsFiltered<false, true>(t, filter, s, tex, target, positions)
                             : FillRowsFiltered<false, false>(t, filter, s, tex, target, positions);
    return done > t.bottom ? rows.last + 1 : done;
}

// Clips a triangle and appends the triangles of the clipped polygon that
// cover pixels. One that no plane cuts takes its corners as projected.
void ProjectTriangle(const Mesh& mesh, const std::vector<ProjectedVertex>& projected,
                     const std::array<std::uint32_t, 3>& corners, const PipelineState& state,
                     const D3DVIEWPORT9& viewport, const RenderTarget& target, std::vector<ScreenTriangle>& out)
{
    const ProjectedVertex &a = projected[corners[0]], &b = projected[corners[1]], &c = projected[corners[2]];
    ScreenTriangle placed;
    if (a.unclipped && b.unclipped && c.unclipped) {
        if (PlaceOnScreen(a.screen, b.screen, c.screen, state, viewport, target, placed)) out.push_back(placed);
        return;
    }
    // Left uninitialised past the corners: clipping writes every entry it
    // reads, and zeroing them cost more than many a small triangle's pixels.
    ClipVertex poly[kMaxPolygon];
    for (int k = 0; k < 3; ++k) poly[k] = mesh.vertices[corners[k]];
    const int count = ClipPolygon(poly, 3);
    if (count < 3) return;
    ScreenVertex screen[kMaxPolygon];
    for (int i = 0; i < count; ++i) screen[i] = ToScreen(poly[i], viewport);
    for (int i = 1; i + 1 < count; ++i)
        if (PlaceOnScreen(screen[0], screen[i], screen[i + 1], state, viewport, target, placed)) out.push_back(placed);
}

// The processor's cores, asked once: the C library reads them from a file
// on every call, which a draw of a few pixels would pay for.
int Cores()
{
    static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return cores;
}

// Threads kept for the life of the process to draw bands: starting threads
// for every draw cost as much as a small draw. The caller draws bands too,
// so a draw finishes even when no thread could be started, and one draw at
// a time has the threads: a draw that finds them busy draws its bands alone.
//
// A frame is several draws in quick succession, and waking a sleeping
// thread is a system call that costs as much as a band of a small draw: so
// a thread that has drawn looks for the next draw a short while before it
// sleeps, and nobody calls the kernel when nobody sleeps. The caller wakes
// as many threads as there are bands for at once: a thread woken takes as
// long to run as a band of a frame takes to draw, so threads that each
// woke the next came one after another, and late. Bands are handed out through one word holding the draw's number
// and the bands left to take, so a thread that comes late never takes a band
// of a later draw for one of the draw it saw. The word alone says whether a
// band is left: a thread holding the last draw's word, all taken, must not
// weigh it against the next draw's band count, which the caller sets before
// it posts the next word. A claim made in that gap would draw a band with
// the new draw's context and count it among the new draw's bands, so that
// draw would end before its bands were drawn, or never.
class BandWorkers {
public:
    static BandWorkers& Instance()
    {
        static BandWorkers workers;
        return workers;
    }

    // Calls draw(band) once for every band in [0, bands), the caller's thread
    // among those drawing, and returns when all are drawn.
    template <typename Draw>
    void Run(int bands, const Draw& draw)
    {
        std::unique_lock<std::mutex> turn(m_turn, std::try_to_lock);
        if (!turn.owns_lock() || m_threads.empty()) {
            for (int band = 0; band < bands; ++band) draw(band);
            return;
        }
        LearnPace();
        // No band of the last draw is out, so no thread reads these now.
        m_draw = [](const void* context, int band) { (*static_cast<const Draw*>(context))(band); };
        m_context = &draw;
        m_bands.store(bands, std::memory_order_relaxed);
        m_finished.store(0, std::memory_order_relaxed);
        std::uint32_t number = m_posted.load(std::memory_order_relaxed) + 1;
        if (number == kStopping) number = 1;
        m_claim.store(static_cast<std::uint64_t>(number) << 32 | static_cast<std::uint32_t>(bands),
                      std::memory_order_release);
        m_posted.store(number, std::memory_order_release);
        const int helpers = std::min(bands - 1, static_cast<int>(m_threads.size()));
        for (int helper = 0; helper < helpers; ++helper) m_posted.notify_one();
        DrawBands(number);
        WaitUntilDrawn(bands);
        m_lastDone.store(Now(), std::memory_order_relaxed);
    }

    // Wakes the threads ahead of a draw expected within `within`, and keeps
    // them looking for it until then: a sleeping thread takes longer to
    // wake than a scene takes to be handed over, and the draw need not wait.
    void Rouse(std::chrono::microseconds within)
    {
        if (m_threads.empty()) return;
        m_rousedUntil.store((Clock::now() + within).time_since_epoch().count(), std::memory_order_release);
        // A draw of no bands wakes the threads that sleep; the first one
        // woken wakes the others, so the caller pays for one wake.
        Run(0, [](int) {});
        m_posted.notify_one();
    }

private:
    using Clock = std::chrono::steady_clock;

    static Clock::rep Now() { return Clock::now().time_since_epoch().count(); }

    // Draws that follow one another closely, as a program showing or
    // writing frame after frame makes them, are looked for after each draw
    // for about as long as they have come apart, so the threads do not fall
    // asleep between them and the next draw does not wait for them to wake.
    // Draws further apart than kLongestBridge let the threads sleep soon, as
    // does the pace of a program drawing a frame now and then: a pause that
    // long forgets the pace. The time looked for falls off over the draws of
    // a frame, whose gaps are shorter than those between frames.
    void LearnPace()
    {
        const Clock::rep gap = Now() - m_lastDone.load(std::memory_order_relaxed);
        const Clock::rep longest = std::chrono::duration_cast<Clock::duration>(kLongestBridge).count();
        const Clock::rep bridge = m_bridge.load(std::memory_order_relaxed);
        m_bridge.store(gap >= 0 && gap <= longest ? std::max(gap + gap / 2, bridge - bridge / 16) : 0,
                       std::memory_order_relaxed);
    }

    BandWorkers()
    {
        try {
            for (int i = 1; i < Cores(); ++i) m_threads.emplace_back([this] { Work(); });
        } catch (const std::exception&) {
            // Fewer threads draw more bands each.
        }
    }

    ~BandWorkers()
    {
        m_posted.store(kStopping, std::memory_order_release);
        m_posted.notify_all();
    }

    // Waits for the bands the other threads took: busily for as long as a
    // band of a big draw takes, then asleep, so that on a loaded machine
    // the threads being waited for get the core.
    void WaitUntilDrawn(int bands)
    {
        const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
        for (int spins = 1;; ++spins) {
            if (m_finished.load(std::memory_order_acquire) == bands) return;
            if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) break;
            __builtin_ia32_pause();
        }
        for (int finished; (finished = m_finished.load(std::memory_order_acquire)) != bands;)
            m_finished.wait(finished, std::memory_order_acquire);
    }

    // Takes bands of draw `number` until none is left.
    void DrawBands(std::uint32_t number)
    {
        std::uint64_t claim = m_claim.load(std::memory_order_acquire);
        while (true) {
            if ((claim >> 32) != number || (claim & 0xFFFFFFFFu) == 0) return;
            if (!m_claim.compare_exchange_weak(claim, claim - 1, std::memory_order_acq_rel)) continue;
            // The band is ours: the draw cannot finish, nor the next one
            // start, before it is drawn, so m_bands is this draw's.
            const int bands = m_bands.load(std::memory_order_relaxed);
            m_draw(m_context, bands - static_cast<int>(claim & 0xFFFFFFFFu));
            if (m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == bands) m_finished.notify_one();
            claim = m_claim.load(std::memory_order_acquire);
        }
    }

    // The draw posted after `seen`, or kStopping: looked for a short while,
    // or while the threads are roused, before sleeping.
    std::uint32_t NextDraw(std::uint32_t seen)
    {
        const Clock::time_point roused{Clock::duration(m_rousedUntil.load(std::memory_order_acquire))};
        const Clock::duration bridge(m_bridge.load(std::memory_order_relaxed));
        const auto until = std::max({Clock::now() + kLookBeforeSleeping, Clock::now() + bridge, roused});
        for (int spins = 1;; ++spins) {
            const std::uint32_t number = m_posted.load(std::memory_order_acquire);
            if (number != seen) return number;
            if (spins % 64 == 0 && Clock::now() > until) break;
            __builtin_ia32_pause();
        }
        m_posted.wait(seen, std::memory_order_acquire);
        if (Clock::now().time_since_epoch().count() < m_rousedUntil.load(std::memory_order_acquire))
            m_posted.notify_all();
        return m_posted.load(std::memory_order_acquire);
    }

    void Work()
    {
        std::uint32_t seen = 0;
        while (true) {
            const std::uint32_t number = NextDraw(seen);
            if (number == kStopping) return;
            DrawBands(number);
            seen = number;
        }
    }

    // Longer than the gap between the draws of one frame, and short enough
    // that the threads of an idle program sleep.
    static constexpr std::chrono::microseconds kLookBeforeSleeping{40};
    static constexpr std::chrono::microseconds kLongestBridge{400};
    static constexpr std::uint32_t kStopping = 0xFFFFFFFFu;

    std::mutex m_turn; // held by the draw using the threads
    // The running draw: m_draw(m_context, band) draws a band. Written only
    // while no band is out.
    void (*m_draw)(const void*, int) = nullptr;
    const void* m_context = nullptr;
    // Read only by a thread holding a band of the running draw.
    std::atomic<int> m_bands{0};
    // The draw's number in the high half, the bands left to take in the low.
    std::atomic<std::uint64_t> m_claim{0};
    std::atomic<int> m_finished{0};
    // The number of the last draw posted (from 1), or kStopping.
    std::atomic<std::uint32_t> m_posted{0};
    // Until when (steady clock ticks) the threads look for draws without
    // sleeping.
    std::atomic<Clock::rep> m_rousedUntil{0};
    // When the last draw was done, and for how long after one the threads
    // look for the next (steady clock ticks); see LearnPace.
    std::atomic<Clock::rep> m_lastDone{0};
    std::atomic<Clock::rep> m_bridge{0};
    // Last, so the threads are joined before what they use goes.
    std::vector<std::jthread> m_threads;
};

// Fewer triangles than this are clipped and placed by the drawing thread
// alone.
constexpr size_t kTrianglesWorthAThread = 256;
// More triangles than this are drawn in one band a core.
constexpr size_t kTrianglesForFewerBands = 8192;

// Calls f(triangle) for each placed triangle reaching rows `rows`, in
// order. `reach` holds each slice's triangles' rows, which every band looks
// through: a few bytes a triangle, where the triangles take a cache line
// each.
template <typename F>
void ForEachTriangleReaching(const std::vector<std::vector<ScreenTriangle>>& slices,
                             const std::vector<std::vector<RowBand>>& reach, RowBand rows, F&& f)
{
    for (size_t slice = 0; slice < slices.size(); ++slice) {
        const std::vector<RowBand>& spans = reach[slice];
        for (size_t i = 0; i < spans.size(); ++i)
            if (spans[i].first <= rows.last && spans[i].last >= rows.first) f(slices[slice][i]);
    }
}

void DrawBand(const std::vector<std::vector<ScreenTriangle>>& slices, const std::vector<std::vector<RowBand>>& reach,
              const PipelineState& state, const TextureView& texture, RenderTarget& target, RowBand rows)
{
    ForEachTriangleReaching(slices, reach, rows, [&](const ScreenTriangle& triangle) {
        RasteriseTriangle(triangle, state, texture, target, rows);
    });
}

// Draws of fewer triangles are drawn at once: a picture's quad reads its
// texels in place, which positioning them first would lose.
constexpr size_t kTrianglesPositionedFirst = 32;
// A blended draw stopping this often for room for earlier positions draws
// the rest of its band at once: each stop draws what is positioned so far.
constexpr int kMostPositionStops = 16;

// Whether a draw's pixels are positioned first and drawn a run at a time
// (see BandPositions): a draw of many triangles the span kernels draw
// without the depth test, all with one filter.
bool PositionsFirst(const PipelineState& s, const TextureView& tex, const RenderTarget& target, size_t triangles)
{
    return triangles >= kTrianglesPositionedFirst && !(s.depthEnable && target.depth) && s.magFilter == s.minFilter &&
           DrawsWholeSpans(s, tex);
}

// A thread's band positions, with what they hold: the positions of every
// pixel of a draw's triangles (`shape`, null when they hold none whole),
// with every earlier position kept, for a texture of the size and filter
// given. The next draw of the same triangles and texture size is drawn
// from them.
struct PositionedBand {
    BandPositions positions;
    const void* shape = nullptr;
    int textureWidth = 0, textureHeight = 0;
    bool linear = false;

    bool Holds(const void* draw, const TextureView& t, bool filter, RowBand rows) const
    {
        return shape == draw && textureWidth == t.width && textureHeight == t.height && linear == filter &&
               positions.top == rows.first && positions.rows == rows.last - rows.first + 1;
    }
};

// DrawBand for a draw whose pixels are positioned first (PositionsFirst):
// `shape` tells the draws of the same triangles apart. The pixels come out
// as DrawBand draws them: where a blended draw finds no room for an earlier
// position, what is positioned is drawn first.
void DrawBandPositioned(const std::vector<std::vector<ScreenTriangle>>& slices,
                        const std::vector<std::vector<RowBand>>& reach, const void* shape, const PipelineState& state,
                        const TextureView& texture, RenderTarget& target, RowBand rows, PositionedBand& band)
{
    const bool linear = state.magFilter == D3DTEXF_LINEAR;
    const PositionedDraw draw{texture, linear, SpanTargetFor(state, target, false), target.pitch};
    if (band.Holds(shape, texture, linear, rows)) {
        DrawPositioned(band.positions, draw);
        return;
    }
    band.shape = nullptr;
    try {
        band.positions.Reset(rows.first, rows.last - rows.first + 1, target.width);
    } catch (const std::bad_alloc&) {
        DrawBand(slices, reach, state, texture, target, rows);
        return;
    }
    int stops = 0;
    ForEachTriangleReaching(slices, reach, rows, [&](const ScreenTriangle& triangle) {
        // The rows not yet positioned or drawn.
        RowBand left = rows;
        while (stops <= kMostPositionStops) {
            left.first = static_cast<int>(RasteriseTriangle(triangle, state, texture, target, left, &band.positions));
            if (left.first > rows.last) return;
            DrawPositioned(band.positions, draw);
            band.positions.Clear();
            ++stops;
        }
        RasteriseTriangle(triangle, state, texture, target, left);
    });
    DrawPositioned(band.positions, draw);
    if (stops == 0 && !band.positions.lost) {
        band.shape = shape;
        band.textureWidth = texture.width;
        band.textureHeight = texture.height;
        band.linear = linear;
    }
}

// Whether two triangles are the halves of one axis-aligned rectangle cut
// along a diagonal, and which: then every point strictly inside it is
// strictly inside one of them or on the diagonal, which the edge rule gives
// to exactly one.
bool HalvesOfRectangle(const ScreenTriangle& a, const ScreenTriangle& b, std::int64_t* left, std::int64_t* top,
                       std::int64_t* right, std::int64_t* bottom)
{
    std::int64_t minX = a.v[0].X, maxX = minX, minY = a.v[0].Y, maxY = minY;
    for (const ScreenTriangle* t : {&a, &b})
        for (const ScreenVertex& v : t->v) {
            minX = std::min(minX, v.X), maxX = std::max(maxX, v.X);
            minY = std::min(minY, v.Y), maxY = std::max(maxY, v.Y);
        }
    for (const ScreenTriangle* t : {&a, &b})
        for (const ScreenVertex& v : t->v)
            if ((v.X != minX && v.X != maxX) || (v.Y != minY && v.Y != maxY)) return false;
    // Placed triangles have an area, so each has three of the four corners;
    // the halves share exactly the two ends of a diagonal.
    const ScreenVertex* shared[3];
    int count = 0;
    for (const ScreenVertex& v : a.v)
        for (const ScreenVertex& w : b.v)
            if (v.X == w.X && v.Y == w.Y) shared[count++] = &v;
    if (count != 2 || shared[0]->X == shared[1]->X || shared[0]->Y == shared[1]->Y) return false;
    *left = minX, *top = minY, *right = maxX, *bottom = maxY;
    return true;
}

} // namespace

void RouseBandThreads()
{
    // Longer than a scene of a few thousand triangles takes to be handed
    // over, short enough that threads roused for nothing soon sleep.
    constexpr std::chrono::microseconds kSceneHandOver{250};
    BandWorkers::Instance().Rouse(kSceneHandOver);
}

void ForEachRowBand(int rows, int rowBytes, void (*work)(const void* context, int first, int last), const void* context)
{
    if (rows <= 0) return;
    const double bytes = static_cast<double>(rows) * std::max(rowBytes, 0);
    const int bands = std::clamp(static_cast<int>(std::min<double>(rows, bytes / kMinBandBytes)), 1, Cores());
    if (bands == 1) {
        work(context, 0, rows - 1);
        return;
    }
    BandWorkers::Instance().Run(bands, [&](int band) {
        const int first = static_cast<int>(static_cast<std::int64_t>(rows) * band / bands);
        const int last = static_cast<int>(static_cast<std::int64_t>(rows) * (band + 1) / bands) - 1;
        work(context, first, last);
    });
}

namespace {

// Projects every vertex of the mesh once, for all the triangles it is a
// corner of, and plans bands for the rows the vertices span (the whole
// viewport when one lies behind the eye). `projected` is resized to the
// vertices; may throw std::bad_alloc.
BandPlan ProjectVertices(const Mesh& mesh, const D3DVIEWPORT9& viewport, const RenderTarget& target,
                         std::vector<ProjectedVertex>& projected)
{
    projected.resize(mesh.vertices.size());
    double left = viewport.X, right = viewport.X + viewport.Width, top = viewport.Y,
           bottom = viewport.Y + viewport.Height;
    double minX = right, maxX = left, minY = bottom, maxY = top;
    bool behind = false;
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const ClipVertex& c = mesh.vertices[i];
        ProjectedVertex& p = projected[i];
        p.unclipped = !NeedsClipping(c);
        const bool ahead = c.w > kMinW;
        behind = behind || !ahead;
        if (!p.unclipped && !ahead) continue;
        const ScreenPoint point = ToScreenPoint(c, viewport);
        if (p.unclipped) p.screen = ToScreen(c, point, viewport);
        if (!ahead) continue;
        minX = std::min(minX, point.x), maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y), maxY = std::max(maxY, point.y);
    }
    if (behind) minX = left, maxX = right, minY = top, maxY = bottom;
    const double width = std::clamp(maxX, left, right) - std::clamp(minX, left, right);
    const int first = static_cast<int>(std::clamp(minY, top, bottom));
    const int last = std::min(static_cast<int>(std::clamp(maxY, top, bottom)), target.height - 1);
    if (mesh.triangles.empty() || width <= 0 || last < first) return {};
    const int rows = last - first + 1;
    const int cores = Cores();
    const int byPixels = static_cast<int>(std::min<double>(cores, width * rows / kMinBandPixels));
    return {std::clamp(std::min(rows / kMinBandRows, byPixels), 1, cores), first, last, width * rows};
}

} // namespace

Mesh MeshOf(const std::vector<Triangle>& triangles)
{
    Mesh mesh;
    mesh.vertices.reserve(triangles.size() * 3);
    mesh.triangles.reserve(triangles.size());
    for (const Triangle& triangle : triangles) {
        const auto next = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), std::begin(triangle.corners), std::end(triangle.corners));
        mesh.triangles.push_back({next, next + 1, next + 2});
    }
    return mesh;
}

BandPlan PlanBands(const std::vector<Triangle>& triangles, const D3DVIEWPORT9& viewport, const RenderTarget& target)
{
    std::vector<ProjectedVertex> projected;
    return ProjectVertices(MeshOf(triangles), viewport, target, projected);
}

bool DrawTriangles(const std::vector<Triangle>& triangles, const PipelineState& state, const D3DVIEWPORT9& viewport,
                   const TextureView& texture, RenderTarget& target, const BandPlan& plan)
{
    SceneCommands commands;
    Mesh mesh = MeshOf(triangles);
    return commands.AddDraw(mesh, state, viewport, texture, target) && commands.Run(target, plan);
}

namespace {

// Whether two meshes are the same triangles with their corners at the same
// places, and where `textured` is set with the same texture coordinates.
bool SameTriangles(const Mesh& a, const Mesh& b, bool textured = false)
{
    if (a.triangles != b.triangles || a.vertices.size() != b.vertices.size()) return false;
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        const ClipVertex &p = a.vertices[i], &q = b.vertices[i];
        if (!(p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w)) return false;
        if (textured && !(p.u == q.u && p.v == q.v)) return false;
    }
    return true;
}

bool SameViewport(const D3DVIEWPORT9& a, const D3DVIEWPORT9& b)
{
    return SameRectangle(a, b) && a.MinZ == b.MinZ && a.MaxZ == b.MaxZ;
}

} // namespace

// A clear (no texture, no triangles), a draw or a copy of the colour rows
// out. Its vectors keep their memory from scene to scene, so a scene like
// the last allocates nothing.
struct SceneCommands::Command {
    enum class Kind { Clear, Draw, Copy };
    Kind kind = Kind::Clear;
    // A clear: the rectangle, and what it fills with.
    D3DVIEWPORT9 rect{};
    bool clearColour = false, clearDepth = false;
    std::uint32_t colour = 0, depth = 0;
    // A draw: its states, its triangles as given with their vertices as
    // projected and, once placed, as slices of screen triangles that in
    // order hold them in order.
    PipelineState state;
    D3DVIEWPORT9 viewport{};
    TextureView texture;
    Mesh mesh;
    std::vector<ProjectedVertex> projected;
    std::vector<std::vector<ScreenTriangle>> slices;
    std::vector<std::vector<RowBand>> sliceRows; // each slice's triangles' top and bottom rows
    size_t sliceCount = 0;
    bool placed = false;
    // The index of the earlier draw of the scene whose triangles this one
    // uses (see ShapeOf), or kOwnShape; its own are then left unread.
    static constexpr size_t kOwnShape = static_cast<size_t>(-1);
    size_t shape = kOwnShape;
    // A copy: where row 0 goes, and the step to the next row.
    std::byte* bits = nullptr;
    std::ptrdiff_t pitch = 0;
    // All: the rows it may reach and an estimate of its pixels.
    BandPlan reach;
};

SceneCommands::SceneCommands() = default;
SceneCommands::~SceneCommands() = default;

SceneCommands::Command* SceneCommands::NextCommand()
{
    try {
        if (m_used == m_commands.size()) m_commands.emplace_back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Command& next = m_commands[m_used++];
    next.shape = Command::kOwnShape;
    return &next;
}

const SceneCommands::Command& SceneCommands::ShapeOf(const Command& c) const
{
    return c.shape == Command::kOwnShape ? c : m_commands[c.shape];
}

SceneCommands::Command& SceneCommands::ShapeOf(Command& c)
{
    return c.shape == Command::kOwnShape ? c : m_commands[c.shape];
}

bool SceneCommands::AddClear(const D3DVIEWPORT9& rect, const std::uint32_t* colour, const std::uint32_t* depth,
                             const RenderTarget& target)
{
    Command* next = NextCommand();
    if (!next) return false;
    Command& c = *next;
    c.kind = Command::Kind::Clear;
    c.rect = rect;
    c.clearColour = colour != nullptr;
    c.clearDepth = depth != nullptr && target.depth != nullptr;
    c.colour = colour ? *colour : 0;
    c.depth = depth ? *depth : 0;
    c.reach = {1, static_cast<int>(rect.Y), static_cast<int>(rect.Y + rect.Height) - 1,
               static_cast<double>(rect.Width) * rect.Height};
    return true;
}

SceneCommands::Command* SceneCommands::NextDraw(const PipelineState& state, const D3DVIEWPORT9& viewport,
                                                const TextureView& texture)
{
    Command* next = NextCommand();
    if (!next) return nullptr;
    next->kind = Command::Kind::Draw;
    next->state = state;
    next->viewport = viewport;
    next->texture = texture;
    next->placed = false;
    return next;
}

bool SceneCommands::AddDraw(Mesh& mesh, const PipelineState& state, const D3DVIEWPORT9& viewport,
                            const TextureView& texture, const RenderTarget& target)
{
    Command* next = NextDraw(state, viewport, texture);
    if (!next) return false;
    Command& c = *next;
    c.mesh.vertices.swap(mesh.vertices);
    c.mesh.triangles.swap(mesh.triangles);
    if (ShareShapeWithLastDraw(c)) return true;
    try {
        c.reach = ProjectVertices(c.mesh, viewport, target, c.projected);
    } catch (const std::bad_alloc&) {
        --m_used;
        return false;
    }
    c.sliceCount = 0;
    return true;
}

bool SceneCommands::AddDrawOfLastTriangles(const PipelineState& state, const D3DVIEWPORT9& viewport,
                                           const TextureView& texture)
{
    Command* next = NextDraw(state, viewport, texture);
    if (!next) return false;
    if (ShareShapeWithLastDraw(*next, true)) return true;
    --m_used;
    return false;
}

bool SceneCommands::ShareShapeWithLastDraw(Command& c, bool knownSame)
{
    // `c` is the scene's last command; the draw before it, if any.
    size_t last = m_used - 1;
    while (last > 0 && m_commands[last - 1].kind != Command::Kind::Draw) --last;
    if (last == 0) return false;
    const Command& earlier = m_commands[last - 1];
    const Command& shape = ShapeOf(earlier);
    // Placing reads the corners, the viewport with its depth range, and
    // which way round triangles are culled.
    if (shape.placed || c.state.cullMode != shape.state.cullMode || !SameViewport(c.viewport, shape.viewport) ||
        !(knownSame || SameTriangles(c.mesh, shape.mesh, true)))
        return false;
    c.shape = earlier.shape == Command::kOwnShape ? last - 1 : earlier.shape;
    c.reach = shape.reach;
    return true;
}

bool SceneCommands::AddCopy(void* bits, std::ptrdiff_t pitch, const RenderTarget& target)
{
    Command* next = NextCommand();
    if (!next) return false;
    Command& c = *next;
    c.kind = Command::Kind::Copy;
    c.bits = static_cast<std::byte*>(bits);
    c.pitch = pitch;
    c.reach = {1, 0, target.height - 1, static_cast<double>(target.width) * target.height};
    return true;
}

BandPlan SceneCommands::Plan(const RenderTarget& target) const
{
    // The rows every command may reach, and bands for all their pixels.
    BandPlan plan{1, target.height, -1, 0};
    size_t triangles = 0;
    for (size_t i = 0; i < m_used; ++i) {
        const BandPlan& reach = m_commands[i].reach;
        plan.top = std::min(plan.top, reach.top);
        plan.bottom = std::max(plan.bottom, reach.bottom);
        plan.pixels += reach.pixels;
        if (m_commands[i].kind == Command::Kind::Draw) triangles += ShapeOf(m_commands[i]).mesh.triangles.size();
    }
    // Four bands a core: the threads take bands as they come free, so one
    // that starts late, or is slowed by other work on the machine, leaves
    // its share to the others. Half as high as a draw's own bands may be
    // (measured: a grid of a few thousand triangles over the frame is
    // drawn soonest so, though a triangle reaching two bands is set up for
    // each). Not for a scene of very many triangles, where every band
    // setting up each triangle reaching it costs more. Thinner still for a
    // scene of a few big triangles (the faces of a cube), which cost a band
    // nearly nothing to set up.
    const int rows = plan.bottom - plan.top + 1;
    const bool few = triangles < kTrianglesWorthAThread;
    const int most = triangles > kTrianglesForFewerBands ? Cores() : 4 * Cores();
    const int minRows = few ? kMinBandRows / 4 : kMinBandRows / 2;
    const double minPixels = few ? kMinBandPixels / 4 : kMinBandPixels / 2;
    if (rows > 0)
        plan.bands = std::clamp(
            std::min(rows / minRows, static_cast<int>(std::min<double>(most, plan.pixels / minPixels))), 1, most);
    return plan;
}

bool SceneCommands::Place(const RenderTarget& target)
{
    return Place(target, Plan(target).bands);
}

bool SceneCommands::Place(const RenderTarget& target, int bands)
{
    // The triangles are clipped and placed once for every band: a draw's
    // in as many slices as there are bands, each slice on a band thread,
    // unless it has too few to repay a thread.
    struct Slice {
        Command* command;
        int slice;
    };
    std::vector<Slice> work;
    size_t triangles = 0;
    bool placed = true;
    try {
        for (size_t i = 0; i < m_used; ++i) {
            Command& c = m_commands[i];
            if (c.kind != Command::Kind::Draw || c.placed) continue;
            // Placed with the draw whose triangles it uses.
            if (c.shape != Command::kOwnShape) continue;
            c.sliceCount = c.mesh.triangles.size() < kTrianglesWorthAThread ? 1 : static_cast<size_t>(bands);
            // Slices past those used are left empty, not removed, so their
            // memory stays for the next draw that uses them.
            if (c.slices.size() < c.sliceCount) c.slices.resize(c.sliceCount);
            if (c.sliceRows.size() < c.sliceCount) c.sliceRows.resize(c.sliceCount);
            for (size_t unused = c.sliceCount; unused < c.slices.size(); ++unused) c.slices[unused].clear();
            for (size_t unused = c.sliceCount; unused < c.sliceRows.size(); ++unused) c.sliceRows[unused].clear();
            for (size_t slice = 0; slice < c.sliceCount; ++slice) work.push_back({&c, static_cast<int>(slice)});
            triangles += c.mesh.triangles.size();
        }
    } catch (const std::bad_alloc&) {
        placed = false;
    }
    std::atomic<bool> outOfMemory{false};
    auto project = [&](int item) {
        const Slice& w = work[static_cast<size_t>(item)];
        Command& c = *w.command;
        std::vector<ScreenTriangle>& screen = c.slices[static_cast<size_t>(w.slice)];
        screen.clear();
        const size_t from = c.mesh.triangles.size() * static_cast<size_t>(w.slice) / c.sliceCount;
        const size_t to = c.mesh.triangles.size() * static_cast<size_t>(w.slice + 1) / c.sliceCount;
        std::vector<RowBand>& rows = c.sliceRows[static_cast<size_t>(w.slice)];
        try {
            for (size_t i = from; i < to; ++i)
                ProjectTriangle(c.mesh, c.projected, c.mesh.triangles[i], c.state, c.viewport, target, screen);
            rows.resize(screen.size());
            for (size_t i = 0; i < screen.size(); ++i)
                rows[i] = {static_cast<int>(screen[i].top), static_cast<int>(screen[i].bottom)};
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    };
    if (placed && (bands == 1 || triangles < kTrianglesWorthAThread))
        for (size_t item = 0; item < work.size(); ++item) project(static_cast<int>(item));
    else if (placed)
        BandWorkers::Instance().Run(static_cast<int>(work.size()), project);
    if (!placed || outOfMemory) {
        m_used = 0;
        return false;
    }
    // Every draw is placed now, those using another's triangles with it.
    for (size_t i = 0; i < m_used; ++i)
        if (m_commands[i].kind == Command::Kind::Draw) m_commands[i].placed = true;
    return true;
}

bool SceneCommands::Run(RenderTarget& target)
{
    return Run(target, Plan(target));
}

bool SceneCommands::Run(RenderTarget& target, const BandPlan& plan)
{
    if (m_used == 0 || target.height <= 0) {
        m_used = 0;
        return true;
    }
    const int top = std::clamp(plan.top, 0, target.height - 1);
    const int bottom = std::clamp(plan.bottom, top, target.height - 1);
    const BandPlan clamped{std::clamp(plan.bands, 1, bottom - top + 1), top, bottom, plan.pixels};
    if (!Place(target, clamped.bands)) return false;
    DropNeedlessDepthTests(target);
    DropHiddenClears(target);
    DrawBands(target, clamped);
    KeepUnwrittenDepths(target);
    return true;
}

bool SceneCommands::DrawsOverWhole(const Command& c, const D3DVIEWPORT9& rect, const RenderTarget& target) const
{
    return c.kind == Command::Kind::Draw && !c.state.blendEnable && !(c.state.depthEnable && target.depth) &&
           CoversWhole(c, rect);
}

bool SceneCommands::CoversWhole(const Command& draw, const D3DVIEWPORT9& rect) const
{
    const Command& c = ShapeOf(draw);
    const D3DVIEWPORT9& vp = c.viewport;
    if (vp.X > rect.X || vp.Y > rect.Y || vp.X + vp.Width < rect.X + rect.Width ||
        vp.Y + vp.Height < rect.Y + rect.Height)
        return false;
    const ScreenTriangle* halves[2];
    int count = 0;
    for (size_t slice = 0; slice < c.sliceCount; ++slice)
        for (const ScreenTriangle& triangle : c.slices[slice]) {
            if (count == 2) return false;
            halves[count++] = &triangle;
        }
    std::int64_t left, top, right, bottom;
    if (count != 2 || !HalvesOfRectangle(*halves[0], *halves[1], &left, &top, &right, &bottom)) return false;
    // Pixel centres lie on whole pixels.
    const std::int64_t unit = static_cast<std::int64_t>(kSubpixel);
    return left < rect.X * unit && top < rect.Y * unit &&
           right > (static_cast<std::int64_t>(rect.X) + rect.Width - 1) * unit &&
           bottom > (static_cast<std::int64_t>(rect.Y) + rect.Height - 1) * unit;
}

namespace {

// The one depth every pixel of a draw gets, when it has one: every corner
// placed as projected (none clipped) at the same z. The depths along rows
// and down edges then add changes that are exactly zero.
std::optional<std::uint32_t> OneDepth(const std::vector<ProjectedVertex>& projected)
{
    if (projected.empty()) return std::nullopt;
    const double z = projected[0].screen.z;
    for (const ProjectedVertex& p : projected)
        if (!p.unclipped || !(p.screen.z == z)) return std::nullopt;
    return ToDepth24(z);
}

} // namespace

void SceneCommands::DropNeedlessDepthTests(const RenderTarget& target)
{
    KnownDepths& known = m_depth;
    if (known.buffer != target.depth) known = {};
    if (!target.depth) return;
    const D3DVIEWPORT9 whole{0, 0, static_cast<DWORD>(target.width), static_cast<DWORD>(target.height), 0.0f, 1.0f};
    // Makes the buffer hold the depths known to be in it, for a command
    // that reads or writes it: no command before it in the scene has.
    auto materialise = [&] {
        if (known.stale && known.staleClear) {
            known.staleClear->clearDepth = true;
            known.staleClear->depth = known.value;
        } else if (known.stale) {
            FillDepths(target, known.value);
        }
        known.stale = false;
        known.staleClear = nullptr;
        if (known.writer && known.writerStale) known.writer->state.depthEnable = true;
        if (known.kept) WriteDepthsOf(*m_keptWriter, target);
        known.writerStale = false;
        known.kept = false;
    };
    auto forget = [&] { known = {}; };
    auto sameShape = [&](const Command& a, const Command& b) {
        const Command &shapeA = ShapeOf(a), &shapeB = ShapeOf(b);
        return &shapeA == &shapeB || SameTriangles(shapeA.mesh, shapeB.mesh);
    };
    for (size_t i = 0; i < m_used; ++i) {
        Command& c = m_commands[i];
        if (c.kind == Command::Kind::Clear) {
            if (!c.clearDepth) continue;
            if (SameRectangle(c.rect, whole)) {
                // Left undone until a command needs the depths, which
                // the next clear of the whole buffer may spare.
                known = {target.depth, c.depth, nullptr, 0, false, true, &c, false};
                c.clearDepth = false;
                continue;
            }
            materialise();
            if (!known.buffer || known.writer || known.kept || known.value != c.depth) forget();
            continue;
        }
        if (c.kind != Command::Kind::Draw || !c.state.depthEnable) continue;
        const std::optional<std::uint32_t> depth = OneDepth(ShapeOf(c).projected);
        const std::uint32_t passSet = DepthPassSet(c.state.depthFunc);
        const bool writes = c.state.depthWrite;
        const bool hasWriter = known.writer || known.kept;
        const bool passesValue = known.buffer && depth && DepthPasses(passSet, *depth, known.value);
        if (known.buffer && depth && !hasWriter && passesValue) {
            // Every depth is known.value, and the test passes on every
            // pixel: a draw that leaves the depths as they are needs no
            // test; one that writes its depth on every pixel, or on its
            // own pixels, is remembered instead, until a command reads them.
            c.state.depthEnable = false;
            if (!writes || *depth == known.value) continue;
            if (CoversWhole(c, whole)) {
                known.value = *depth;
                known.stale = true;
            } else {
                known.writer = &c;
                known.written = *depth;
                known.writerStale = true;
            }
            continue;
        }
        if (known.buffer && depth && hasWriter && DepthPasses(passSet, *depth, known.written)) {
            // The writer's pixels hold known.written, the others
            // known.value. On the writer's own pixels the test passes and
            // the writes write what they hold; on all pixels when it passes
            // on both and nothing is written.
            const Command* writer = known.writer;
            if ((writer && *depth == known.written && sameShape(c, *writer) &&
                 SameRectangle(c.viewport, writer->viewport) && c.state.cullMode == writer->state.cullMode) ||
                (passesValue && !writes)) {
                c.state.depthEnable = false;
                continue;
            }
        }
        materialise();
        if (writes) forget();
    }
    known.staleClear = nullptr;
}

void SceneCommands::FillDepths(const RenderTarget& target, std::uint32_t value)
{
    ForEachRowBand(target.height, target.width * 4, [&](int first, int last) {
        for (int y = first; y <= last; ++y)
            std::fill_n(target.depth + static_cast<size_t>(y) * target.pitch, target.width, value);
    });
}

void SceneCommands::WriteDepthsOf(const Command& shape, const RenderTarget& target)
{
    // The placed triangles drawn over every row with a test that always
    // passes, writing their depths, and blended so that each colour comes
    // out as it was.
    PipelineState depthOnly;
    depthOnly.lighting = false;
    depthOnly.depthEnable = true;
    depthOnly.depthFunc = D3DCMP_ALWAYS;
    depthOnly.depthWrite = true;
    depthOnly.blendEnable = true;
    depthOnly.srcBlend = D3DBLEND_ZERO;
    depthOnly.destBlend = D3DBLEND_ONE;
    RenderTarget drawn = target;
    DrawBand(shape.slices, shape.sliceRows, depthOnly, TextureView{}, drawn, {0, target.height - 1});
}

void SceneCommands::KeepUnwrittenDepths(const RenderTarget& target)
{
    KnownDepths& known = m_depth;
    // The writer is a command of this scene, whose memory the next one
    // reuses: the triangles of one whose depths are still unwritten are
    // kept, the knowledge of one that wrote them is let go.
    if (known.writer && known.writerStale) {
        try {
            if (!m_keptWriter) m_keptWriter = std::make_unique<Command>();
        } catch (const std::bad_alloc&) {
            WriteDepthsOf(ShapeOf(*known.writer), target);
            known = {};
            return;
        }
        Command& kept = *m_keptWriter;
        // The scene is drawn: no draw of it reads the triangles taken.
        Command& shape = ShapeOf(*known.writer);
        kept.slices.swap(shape.slices);
        kept.sliceRows.swap(shape.sliceRows);
        // Slices past those the writer used hold triangles of no draw.
        kept.slices.resize(shape.sliceCount);
        kept.sliceRows.resize(shape.sliceCount);
        known.writer = nullptr;
        known.writerStale = false;
        known.kept = true;
    } else if (known.writer) {
        known = {};
    }
}

void SceneCommands::DropHiddenClears(const RenderTarget& target)
{
    for (size_t i = 0; i + 1 < m_used; ++i) {
        Command& c = m_commands[i];
        if (c.kind == Command::Kind::Clear && c.clearColour && DrawsOverWhole(m_commands[i + 1], c.rect, target))
            c.clearColour = false;
    }
}

void SceneCommands::DrawBands(RenderTarget& target, const BandPlan& plan)
{
    const std::span<Command> commands(m_commands.data(), m_used);
    m_used = 0;
    auto clear = [&](const Command& c, RowBand rows) {
        const int first = std::max<int>(rows.first, static_cast<int>(c.rect.Y));
        const int last = std::min<int>(rows.last, static_cast<int>(c.rect.Y + c.rect.Height) - 1);
        for (int y = first; y <= last; ++y) {
            const size_t row = static_cast<size_t>(y) * target.pitch + c.rect.X;
            if (c.clearColour) std::fill_n(target.colour + row, c.rect.Width, c.colour);
            if (c.clearDepth) std::fill_n(target.depth + row, c.rect.Width, c.depth);
        }
    };
    auto copy = [&](const Command& c, RowBand rows) {
        for (int y = rows.first; y <= rows.last; ++y)
            std::memcpy(c.bits + y * c.pitch, target.colour + static_cast<size_t>(y) * target.pitch,
                        static_cast<size_t>(target.width) * 4);
    };
    auto runBand = [&](RowBand rows) {
        // Each thread's own, kept from scene to scene for its memory.
        thread_local PositionedBand positioned;
        positioned.shape = nullptr;
        for (const Command& c : commands) {
            if (c.reach.top > rows.last || c.reach.bottom < rows.first) continue;
            switch (c.kind) {
            case Command::Kind::Clear: clear(c, rows); break;
            case Command::Kind::Draw: {
                const Command& shape = ShapeOf(c);
                if (PositionsFirst(c.state, c.texture, target, shape.mesh.triangles.size()))
                    DrawBandPositioned(shape.slices, shape.sliceRows, &shape, c.state, c.texture, target, rows,
                                       positioned);
                else
                    DrawBand(shape.slices, shape.sliceRows, c.state, c.texture, target, rows);
                break;
            }
            case Command::Kind::Copy: copy(c, rows); break;
            }
        }
    };
    if (plan.bands == 1) {
        runBand({0, target.height - 1});
        return;
    }
    // Band b starts at the row where band b - 1 ends; the outer bands reach
    // the target's edges.
    const int top = plan.top, bottom = plan.bottom, bands = plan.bands;
    // More bands than threads are taken in turns, each thread taking the
    // next when it is done with its last: band sizes falling from twice the
    // last band's to it leave the threads finishing close together. Band b
    // starts after the shares of bands 0 .. b - 1, band k's share being
    // 2 * bands - k.
    const std::int64_t count = bands;
    const bool falling = bands > Cores();
    const std::int64_t shares = falling ? 2 * count * count - count * (count - 1) / 2 : count;
    auto start = [&](int band) {
        const std::int64_t b = band, before = falling ? 2 * count * b - b * (b - 1) / 2 : b;
        return band == 0 ? 0 : top + static_cast<int>(static_cast<std::int64_t>(bottom - top + 1) * before / shares);
    };
    BandWorkers::Instance().Run(bands, [&](int band) {
        runBand({start(band), band + 1 == bands ? target.height - 1 : start(band + 1) - 1});
    });
}

} // namespace d3d9
