// What every transition of the plug-in shares: the vertex, the scene sizes
// and progress of one call, the frame pass that prepares the renderer,
// uploads the pictures, lets the transition draw and reads the image back,
// and the drawing helpers the transitions build their scenes with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "TransitionPlugin.h"
#include "TransitionRenderer.h"
#include "d3d9/CallerPixels.h"
#include "d3d9/D3dx9.h"
#include "d3d9/RowBands.h"

namespace prismfold {

// The vertex of every transition: a position in scene units (pixels in the
// plane z = 0, x to the right, y up, z away from the viewer) and a texture
// coordinate (v = 0 at the top row).
struct SceneVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(SceneVertex) == 20);

inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kTwoThirdsPi = 2.0943952f;

inline constexpr D3DCOLOR kOpaqueBlack = 0xFF000000u;
inline constexpr D3DCOLOR kTransparentBlack = 0x00000000u;

// The states a scene starts with. Every scene sets all of them, so what one
// transition leaves on the device never changes the next one's picture.
struct SceneStates {
    bool clearDepth = false; // clear the depth buffer to 0.0 with the colour
    D3DCOLOR background = kOpaqueBlack;
    bool depthTest = false;    // greater-or-equal, with depth writes
    bool linearFilter = false; // else point sampling
};

enum class VertexSlot { Primary, Secondary };

class Scene {
public:
    Scene(TransitionRenderer& renderer, const TransitionParam& param, unsigned pos, unsigned total);

    // Sizes and progress of the call.
    const float w, h, hw, hh; // frame size and half size as floats
    const float U, V;         // texture extents of the pictures
    const unsigned pos, total;
    const int direction;

    IDirect3DTexture9* From() const { return m_renderer.GetFrameTexture(true); }
    IDirect3DTexture9* To() const { return m_renderer.GetFrameTexture(false); }
    TransitionRenderer& Renderer() const { return m_renderer; }

    // Fill the renderer's buffers with exactly these vertices or indices.
    bool FillVertices(VertexSlot slot, std::span<const SceneVertex> vertices);
    bool FillIndices(std::span<const std::uint16_t> indices);
    // Writes `alpha` into the texels of the from picture for which
    // inside(column, row) holds.
    template <typename Inside>
    bool SetFromAlpha(BYTE alpha, Inside inside)
    {
        // A picture lent to the texture is read where it lies and every
        // texel written in the same pass, instead of the lock copying it in
        // and a second pass going over the copy.
        std::ptrdiff_t lentPitch = 0;
        const void* lent = d3d9::LentTexels(From(), &lentPitch);
        D3DLOCKED_RECT locked;
        if (FAILED(From()->LockRect(0, &locked, nullptr, lent ? D3DLOCK_DISCARD : 0))) return false;
        const BYTE* source = lent ? static_cast<const BYTE*>(lent) : static_cast<const BYTE*>(locked.pBits);
        const std::ptrdiff_t sourcePitch = lent ? lentPitch : locked.Pitch;
        const int width = m_renderer.Width(), height = m_renderer.Height();
        // Texels as whole words, alpha the top byte, and every texel stored
        // (unchanged outside): a vector unit does such a row many at a time,
        // once what the loop reads lies in locals its stores cannot reach.
        // The rows are shared among the device's drawing threads, so
        // `inside` is called from several at once.
        const std::uint32_t alphaBits = static_cast<std::uint32_t>(alpha) << 24;
        BYTE* const target = static_cast<BYTE*>(locked.pBits);
        const std::ptrdiff_t targetPitch = locked.Pitch;
        d3d9::ForEachRowBand(height, width * 4, [&](int first, int last) {
            const int columns = width;
            const std::uint32_t bits = alphaBits;
            const Inside test = inside;
            for (int y = first; y <= last; ++y) {
                const std::uint32_t* in = reinterpret_cast<const std::uint32_t*>(source + y * sourcePitch);
                std::uint32_t* row = reinterpret_cast<std::uint32_t*>(target + y * targetPitch);
                for (int x = 0; x < columns; ++x) row[x] = test(x, y) ? (in[x] & 0x00FFFFFFu) | bits : in[x];
            }
        });
        From()->UnlockRect(0);
        return true;
    }

    // Draws the from picture from now on as if SetFromAlpha had written
    // `alpha` into every texel: its alpha is taken from the device's texture
    // factor instead, so no texel is rewritten.
    void FadeWholeFrom(BYTE alpha) { m_fromAlpha = alpha; }

    // Clears, begins the scene and sets every state; false when the scene
    // could not begin.
    bool Begin(const SceneStates& states);
    void UseVertices(VertexSlot slot);
    void UseIndices();
    void SetWorld(const D3DXMATRIX& world);
    void SetBlending(bool on);
    void Draw(IDirect3DTexture9* texture, UINT startVertex, UINT triangles);
    void DrawIndexed(IDirect3DTexture9* texture, UINT minVertex, UINT vertexCount, UINT startIndex, UINT triangles);
    // Ends the scene; false when any drawing call failed.
    bool End();

private:
    void Check(HRESULT hr);
    // Binds the texture, with the alpha its draw takes.
    void UseTexture(IDirect3DTexture9* texture);
    IDirect3DDevice9* Device() const { return m_renderer.GetRenderDevice(); }

    TransitionRenderer& m_renderer;
    IDirect3DVertexBuffer9* m_vertexBuffers[2] = {nullptr, nullptr};
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    bool m_failed = false;
    std::optional<BYTE> m_fromAlpha; // see FadeWholeFrom
};

using SceneBuilder = bool (*)(Scene& scene);

// The pass every transition function runs: checks the call, then under the
// renderer's lock prepares it for the picture size, uploads from and to, has
// `build` draw the scene and reads the image back into out. 1 or 0.
int RunFramePass(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total,
                 SceneBuilder build);

// Matrix products as values: Product(a, b) applies a first.
D3DXMATRIX Identity();
D3DXMATRIX Translation(float x, float y, float z);
D3DXMATRIX RotationX(float angle);
D3DXMATRIX RotationY(float angle);
D3DXMATRIX RotationZ(float angle);
D3DXMATRIX Product(std::initializer_list<D3DXMATRIX> factors);

// Progress as a float fraction pos / total.
inline float Progress(const Scene& s)
{
    return static_cast<float>(s.pos) / static_cast<float>(s.total);
}

// The flat card F filling the frame: corners top-left, top-right,
// bottom-right, bottom-left.
std::vector<SceneVertex> FrontQuad(const Scene& s);
// Its corners as six vertices (0, 1, 2, 2, 3, 0) for drawing without indices.
std::vector<SceneVertex> AsSixVertices(std::span<const SceneVertex> quad);
// Triangles of a quad by its corner numbers: one that faces the viewer, and
// the backs of a card turned about the vertical (Y) or horizontal (X) axis.
inline constexpr std::uint16_t kFrontTriangles[] = {0, 1, 3, 1, 2, 3};
inline constexpr std::uint16_t kBackYTriangles[] = {0, 3, 1, 1, 3, 2};
inline constexpr std::uint16_t kBackXTriangles[] = {0, 3, 2, 0, 2, 1};

// Appends `indices`, each plus `offset`.
void AppendIndices(std::vector<std::uint16_t>& to, std::span<const std::uint16_t> indices, std::uint16_t offset = 0);

} // namespace prismfold
