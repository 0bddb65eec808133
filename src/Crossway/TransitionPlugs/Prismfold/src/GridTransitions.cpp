// Dissolves over a flat quad or a grid of vertices: static noise, grids
// pulled towards the centre, twisted, shaken or melted while the from
// picture fades out over the to picture.
#include <cmath>

#include "Scene.h"
#include "d3d9/RowBands.h"
#include "Transitions.h"

namespace prismfold {
namespace {

// The linear congruential generator of the patterns. Each computation owns
// one, started from the frame's position and length: the pattern moves from
// frame to frame, yet a frame depends only on the call's arguments, so a
// preview and an encoding of one transition show the same pictures on any
// thread.
class PatternRandom {
public:
    explicit PatternRandom(const Scene& s) : m_state(1u + s.pos * 0x9E3779B9u + s.total * 0x85EBCA6Bu) {}

    unsigned Next()
    {
        m_state = Step(m_state);
        return Output(m_state);
    }

    // Moves on by `steps` outputs without making them: the steps composed
    // by squaring, as one multiply-and-add.
    void Skip(std::uint64_t steps)
    {
        std::uint32_t multiplier = kMultiplier, increment = kIncrement; // 2^k steps as one
        for (; steps != 0; steps >>= 1) {
            if (steps & 1) m_state = m_state * multiplier + increment;
            increment = increment * multiplier + increment;
            multiplier *= multiplier;
        }
    }

    // The next `count` outputs as grey noise texels of the given alpha,
    // the same as `count` calls of Next() would make them. The outputs are
    // worked out in eight interleaved sequences, each stepping eight at a
    // time, so that a vector unit makes eight at once.
    void NoiseTexels(std::uint32_t* out, size_t count, BYTE alpha)
    {
        constexpr int kLanes = 8;
        std::uint32_t multiplier = 1, increment = 0; // eight steps as one
        for (int i = 0; i < kLanes; ++i) increment = Step(increment), multiplier *= kMultiplier;
        std::uint32_t lanes[kLanes];
        std::uint32_t state = m_state;
        for (std::uint32_t& lane : lanes) lane = state = Step(state);
        size_t done = 0;
        for (; done + kLanes <= count; done += kLanes) {
            // The last lane's state is the generator's after this group.
            m_state = lanes[kLanes - 1];
            for (int i = 0; i < kLanes; ++i) {
                out[done + i] = Texel(Output(lanes[i]), alpha);
                lanes[i] = lanes[i] * multiplier + increment;
            }
        }
        for (; done < count; ++done) out[done] = Texel(Next(), alpha);
    }

private:
    static constexpr std::uint32_t kMultiplier = 214013u, kIncrement = 2531011u;
    static std::uint32_t Step(std::uint32_t state) { return state * kMultiplier + kIncrement; }
    static unsigned Output(std::uint32_t state) { return (state >> 16) & 0x7FFF; }
    static std::uint32_t Texel(unsigned output, BYTE alpha)
    {
        const std::uint32_t grey = output % 256;
        return grey | grey << 8 | grey << 16 | static_cast<std::uint32_t>(alpha) << 24;
    }

    std::uint32_t m_state;
};

// G(N): N x N vertices over the whole picture, row 0 at the bottom.
std::vector<SceneVertex> Grid(const Scene& s, int n)
{
    std::vector<SceneVertex> grid;
    grid.reserve(static_cast<size_t>(n) * n);
    const float last = static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float fj = static_cast<float>(j) / last, fi = static_cast<float>(i) / last;
            grid.push_back({fj * 2 * s.hw - s.hw, fi * 2 * s.hh - s.hh, 0, s.U * fj, s.V * (1 - fi)});
        }
    return grid;
}

std::vector<std::uint16_t> GridIndices(int n)
{
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<size_t>(n - 1) * (n - 1) * 6);
    for (int k = 0; k < n - 1; ++k)
        for (int l = 0; l < n - 1; ++l) {
            const int b = k * n + l;
            for (int i : {b, b + n, b + 1, b + 1, b + n, b + n + 1}) indices.push_back(static_cast<std::uint16_t>(i));
        }
    return indices;
}

UINT GridTriangles(int n)
{
    return static_cast<UINT>(2 * (n - 1) * (n - 1));
}

// A = trunc(255 - pos * 255 / total), the product taken as unsigned 32 bits.
BYTE FadeAlpha(const Scene& s)
{
    const unsigned scaled = s.pos * 255u;
    return static_cast<BYTE>(static_cast<int>(255.0f - static_cast<float>(scaled) / static_cast<float>(s.total)));
}

// Both layers lie in the plane z = 0 and pass the greater-or-equal test.
constexpr SceneStates GridStates(D3DCOLOR background)
{
    return {true, background, true, false};
}

// The second layer is blended over the first by its alpha; the first is
// always drawn unblended.
bool DrawFromOverTo(Scene& s, VertexSlot toVertices, bool toIndexed, UINT toTriangles, VertexSlot fromVertices,
                    bool fromIndexed, UINT fromVertexCount, UINT fromTriangles)
{
    if (!s.Begin(GridStates(kOpaqueBlack))) return false;
    s.UseIndices();
    s.UseVertices(toVertices);
    if (toIndexed)
        s.DrawIndexed(s.To(), 0, fromVertexCount, 0, toTriangles);
    else
        s.Draw(s.To(), 0, toTriangles);
    s.SetBlending(true);
    s.UseVertices(fromVertices);
    if (fromIndexed)
        s.DrawIndexed(s.From(), 0, fromVertexCount, 0, fromTriangles);
    else
        s.Draw(s.From(), 0, fromTriangles);
    return s.End();
}

bool BuildStaticDissolve(Scene& s)
{
    if (!s.FillVertices(VertexSlot::Primary, AsSixVertices(FrontQuad(s)))) return false;
    const int width = static_cast<int>(2 * s.hw), height = static_cast<int>(2 * s.hh);
    IDirect3DTexture9* noise = s.Renderer().EnsureNoiseTexture(width, height);
    if (!noise) return false;
    const BYTE intensity = static_cast<BYTE>(static_cast<int>(std::sin(kPi * Progress(s)) * 255.0f));
    D3DLOCKED_RECT locked;
    if (FAILED(noise->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD))) return false;
    D3DSURFACE_DESC desc;
    noise->GetLevelDesc(0, &desc);
    // The texels take the outputs in row order; each band of rows starts
    // its own copy of the generator where its first row does.
    const PatternRandom random(s);
    d3d9::ForEachRowBand(static_cast<int>(desc.Height), static_cast<int>(desc.Width * 4), [&](int first, int last) {
        PatternRandom band = random;
        band.Skip(static_cast<std::uint64_t>(first) * desc.Width);
        for (int y = first; y <= last; ++y)
            band.NoiseTexels(reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) +
                                                              static_cast<size_t>(y) * locked.Pitch),
                             desc.Width, intensity);
    });
    noise->UnlockRect(0);

    if (!s.Begin(GridStates(kTransparentBlack))) return false;
    s.UseVertices(VertexSlot::Primary);
    s.Draw(2 * s.pos < s.total ? s.From() : s.To(), 0, 2);
    s.SetBlending(true);
    s.Draw(noise, 0, 2);
    bool drawn = s.End();
    s.SetBlending(false);
    return drawn;
}

// Moves grid vertices inwards by up to 3 / total of the picture, those
// inside the disc of squared radius r2 (all when r2 is negative).
void PullTowardsCentre(const Scene& s, std::vector<SceneVertex>& grid, float r2, PatternRandom& random)
{
    for (SceneVertex& p : grid) {
        if (r2 >= 0 && !(p.x * p.x + p.y * p.y < r2)) continue;
        const float a = -(p.u - s.U * 0.5f) / 0.5f;
        const float b = (p.v - s.V * 0.5f) / 0.5f;
        const float j = static_cast<float>(random.Next() % 256) / 255.0f * 3.0f;
        if (a * p.x < 0) p.x += a * j * s.hw / static_cast<float>(s.total);
        if (b * p.y < 0) p.y += b * j * s.hh / static_cast<float>(s.total);
    }
}

bool BuildCrunch(Scene& s, bool wholePicture)
{
    constexpr int kN = 22;
    const float r2 = (s.hw * s.hw + s.hh * s.hh) * static_cast<float>(s.pos) / static_cast<float>(s.total);
    std::vector<SceneVertex> grid = Grid(s, kN);
    PatternRandom random(s);
    PullTowardsCentre(s, grid, wholePicture ? -1.0f : r2, random);
    if (!s.FillVertices(VertexSlot::Secondary, AsSixVertices(FrontQuad(s))) ||
        !s.FillVertices(VertexSlot::Primary, grid) || !s.FillIndices(GridIndices(kN)))
        return false;
    const float hw = s.hw, hh = s.hh;
    auto inside = [=](int x, int y) {
        const float dy = static_cast<float>(y) - hh, dx = static_cast<float>(x) - hw;
        return dy * dy + dx * dx < r2;
    };
    if (wholePicture)
        s.FadeWholeFrom(FadeAlpha(s));
    else if (!s.SetFromAlpha(FadeAlpha(s), inside))
        return false;
    return DrawFromOverTo(s, VertexSlot::Secondary, false, 2, VertexSlot::Primary, true, kN * kN, GridTriangles(kN));
}

bool BuildCrunchDisc(Scene& s)
{
    return BuildCrunch(s, false);
}
bool BuildSpeedCrunch(Scene& s)
{
    return BuildCrunch(s, true);
}

bool BuildSwirl(Scene& s)
{
    constexpr int kN = 20;
    const float q = static_cast<float>(s.total - s.pos) / static_cast<float>(s.total);
    std::vector<SceneVertex> grid = Grid(s, kN);
    for (SceneVertex& p : grid) {
        if (!(p.x * p.x + p.y * p.y < s.hh * s.hh)) continue;
        const float m = -((s.hh - std::fabs(p.y)) / s.hh * q * kPi * 0.5f);
        const float x = p.x, y = p.y;
        p.x = x * std::cos(m) - y * std::sin(m);
        p.y = x * std::sin(m) + y * std::cos(m);
    }
    if (!s.FillVertices(VertexSlot::Secondary, grid) || !s.FillIndices(GridIndices(kN))) return false;
    s.FadeWholeFrom(static_cast<BYTE>(static_cast<int>(q * 255.0f)));
    return DrawFromOverTo(s, VertexSlot::Secondary, true, GridTriangles(kN), VertexSlot::Secondary, true, kN * kN,
                          GridTriangles(kN));
}

// Shakes every vertex's texture coordinates by up to k / 8 of the picture.
void ShakeTextureCoordinates(const Scene& s, std::vector<SceneVertex>& grid, float k)
{
    PatternRandom random(s);
    for (SceneVertex& p : grid) {
        const float e = (static_cast<float>(random.Next() % 256) - 127.5f) / 127.5f;
        p.u += s.U * k * e / 8;
        p.v += s.V * k * e / 8;
    }
}

float SwarpAmplitude(unsigned steps, unsigned total)
{
    return static_cast<float>(steps) * 10.0f / (static_cast<float>(total) * 32.0f);
}

bool BuildSwarp(Scene& s)
{
    constexpr int kN = 32;
    const float k = SwarpAmplitude(2 * s.pos <= s.total ? s.pos : s.total - s.pos, s.total);
    std::vector<SceneVertex> grid = Grid(s, kN);
    ShakeTextureCoordinates(s, grid, k);
    if (!s.FillVertices(VertexSlot::Primary, grid) || !s.FillIndices(GridIndices(kN))) return false;
    s.FadeWholeFrom(FadeAlpha(s));
    return DrawFromOverTo(s, VertexSlot::Primary, true, GridTriangles(kN), VertexSlot::Primary, true, kN * kN,
                          GridTriangles(kN));
}

bool BuildSwarpDissolve(Scene& s)
{
    constexpr int kN = 32;
    std::vector<SceneVertex> grid = Grid(s, kN);
    ShakeTextureCoordinates(s, grid, SwarpAmplitude(s.pos, s.total));
    if (!s.FillVertices(VertexSlot::Secondary, AsSixVertices(FrontQuad(s))) ||
        !s.FillVertices(VertexSlot::Primary, grid) || !s.FillIndices(GridIndices(kN)))
        return false;
    s.FadeWholeFrom(FadeAlpha(s));
    return DrawFromOverTo(s, VertexSlot::Secondary, false, 2, VertexSlot::Primary, true, kN * kN, GridTriangles(kN));
}

bool BuildMelt(Scene& s)
{
    constexpr int kN = 128;
    std::vector<SceneVertex> grid = Grid(s, kN);
    const float amplitude = std::sin(kPi * Progress(s));
    PatternRandom random(s);
    for (SceneVertex& p : grid) p.y += amplitude * static_cast<float>(static_cast<int>(random.Next() % 128) - 64);
    if (!s.FillVertices(VertexSlot::Primary, grid) || !s.FillIndices(GridIndices(kN))) return false;
    s.FadeWholeFrom(FadeAlpha(s));
    return DrawFromOverTo(s, VertexSlot::Primary, true, GridTriangles(kN), VertexSlot::Primary, true, kN * kN,
                          GridTriangles(kN));
}

} // namespace

int StaticDissolve3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildStaticDissolve);
}

int Crunch3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildCrunchDisc);
}

int SpeedCrunch3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildSpeedCrunch);
}

int Swirl3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildSwirl);
}

int Swarp3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildSwarp);
}

int SwarpDissolve3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildSwarpDissolve);
}

int Melt3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildMelt);
}

} // namespace prismfold
