// The triangle pipeline behind the device: clipping in homogeneous space,
// the viewport mapping, coverage, texturing, the depth test and blending.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "d3d9/D3d9.h"
#include "d3d9/RowBands.h"

namespace d3d9 {

// Everything a draw call reads from the device's states.
struct PipelineState {
    DWORD cullMode = D3DCULL_CCW;
    bool depthEnable = false;
    DWORD depthFunc = D3DCMP_LESSEQUAL;
    bool depthWrite = true;
    bool blendEnable = false;
    DWORD srcBlend = D3DBLEND_ONE;
    DWORD destBlend = D3DBLEND_ZERO;
    bool lighting = true;
    DWORD colorOp = D3DTOP_MODULATE;
    DWORD colorArg1 = D3DTA_TEXTURE;
    DWORD colorArg2 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_SELECTARG1;
    DWORD alphaArg1 = D3DTA_TEXTURE;
    DWORD alphaArg2 = D3DTA_CURRENT;
    D3DCOLOR textureFactor = 0xFFFFFFFFu;
    DWORD magFilter = D3DTEXF_POINT;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
};

struct TextureView {
    const std::uint32_t* texels = nullptr; // null: no texture bound
    int width = 0;
    int height = 0;
    int pitch = 0; // in texels
};

struct RenderTarget {
    std::uint32_t* colour = nullptr;
    std::uint32_t* depth = nullptr; // null: no depth buffer
    int width = 0;
    int height = 0;
    int pitch = 0; // in pixels, for both buffers
};

// A vertex after the world, view and projection transforms.
struct ClipVertex {
    double x, y, z, w;
    double u, v;
};

struct Triangle {
    ClipVertex corners[3];
};

// Triangles whose corners are indices into shared vertices: a vertex of a
// grid is a corner of up to six triangles and is projected once for all.
struct Mesh {
    std::vector<ClipVertex> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// The triangles as a mesh of their corners, none shared.
Mesh MeshOf(const std::vector<Triangle>& triangles);

// The same pixels, whatever the depth range.
inline bool SameRectangle(const D3DVIEWPORT9& a, const D3DVIEWPORT9& b)
{
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// Wakes the threads that draw bands ahead of draws expected soon (a scene
// has begun), so that those draws do not wait for them to wake.
void RouseBandThreads();

// How a draw's rows are shared among threads: rows top to bottom are split
// evenly into `bands` bands, and the first band reaches up to row 0 and the
// last down to the target's last row, so every row has one band whatever
// top and bottom are.
struct BandPlan {
    int bands = 1;
    int top = 0;
    int bottom = 0;
    double pixels = 0; // the estimate of the pixels drawn the plan was made for
};

// Bands only for draws big enough to repay a thread: the rows the draw's
// corners span (the whole viewport when one lies behind the eye), one band
// per core at most, each at least kMinBandRows rows and kMinBandPixels pixels.
inline constexpr int kMinBandRows = 32;
inline constexpr double kMinBandPixels = 32768;
// Bands of rows copied or filled: at least this many bytes each.
inline constexpr double kMinBandBytes = 65536;

BandPlan PlanBands(const std::vector<Triangle>& triangles, const D3DVIEWPORT9& viewport, const RenderTarget& target);

// Clips, culls and draws the triangles in order, each band of the plan on a
// thread of its own running every triangle over its own rows. A pixel comes
// out the same whichever band draws it, so the picture does not depend on
// the plan. False when memory ran out before any pixel was drawn.
bool DrawTriangles(const std::vector<Triangle>& triangles, const PipelineState& state, const D3DVIEWPORT9& viewport,
                   const TextureView& texture, RenderTarget& target, const BandPlan& plan);

// The clears and draws of a scene, kept until its picture is wanted and then
// done together: each band of rows runs every command in order over its own
// rows, so a pixel meets the same operations in the same order as when each
// command is done at once, while the scene costs one hand-off to the band
// threads, the clears are shared among them, and so are the draws too small
// to be split on their own.
class SceneCommands {
public:
    SceneCommands();
    ~SceneCommands();
    SceneCommands(const SceneCommands&) = delete;
    SceneCommands& operator=(const SceneCommands&) = delete;

    bool Empty() const { return m_used == 0; }
    // A fill of the rectangle's pixels with the colour, the depth or both
    // (null: left as they are). False when memory ran out.
    bool AddClear(const D3DVIEWPORT9& rect, const std::uint32_t* colour, const std::uint32_t* depth,
                  const RenderTarget& target);
    // A draw of the mesh's triangles, which are taken (the mesh is left
    // with other contents). False when memory ran out.
    bool AddDraw(Mesh& mesh, const PipelineState& state, const D3DVIEWPORT9& viewport,
                 const TextureView& texture, const RenderTarget& target);
    // A draw of the same triangles, corners and texture coordinates as the
    // scene's last draw, with its own states, viewport and texture. False,
    // with nothing added, when memory ran out or the triangles as that draw
    // placed them would not serve: another cull mode or viewport, or
    // placed already.
    bool AddDrawOfLastTriangles(const PipelineState& state, const D3DVIEWPORT9& viewport, const TextureView& texture);
    // A copy of the target's colour rows, as they are after the commands
    // before it, to rows `pitch` bytes apart from `bits` (pitch may be
    // negative): each band copies its rows as soon as it has drawn them,
    // while they are still in the cache. False when memory ran out.
    bool AddCopy(void* bits, std::ptrdiff_t pitch, const RenderTarget& target);
    // Clips and places the triangles of the draws not yet placed: all the
    // work of a scene that can run out of memory. False when it did; every
    // command is forgotten then and nothing is drawn.
    bool Place(const RenderTarget& target);
    // Does the commands on the target, in the bands of `plan` (or of one
    // made for all of them), and forgets them. False when memory ran out
    // before any pixel was drawn; nothing is drawn then.
    bool Run(RenderTarget& target);
    bool Run(RenderTarget& target, const BandPlan& plan);

private:
    struct Command;
    // The next command of the scene, or null when there is no memory for it.
    Command* NextCommand();
    // The next command as a draw with these states, not yet placed.
    Command* NextDraw(const PipelineState& state, const D3DVIEWPORT9& viewport, const TextureView& texture);
    // Bands for all the commands' pixels.
    BandPlan Plan(const RenderTarget& target) const;
    bool Place(const RenderTarget& target, int bands);
    // The draw whose triangles, projected and placed, the draw `c` uses:
    // `c` itself, or an earlier draw of the scene with the same triangles
    // at the same corners in the same viewport, which two layers of one
    // mesh drawn with different pictures are.
    const Command& ShapeOf(const Command& c) const;
    Command& ShapeOf(Command& c);
    // Makes the draw just added use the triangles of the last draw before
    // it when they are the same (compared unless `knownSame`) and placing
    // them would give the same; false when they would not.
    bool ShareShapeWithLastDraw(Command& c, bool knownSame = false);
    // Whether the placed draw `c` writes every pixel of the rectangle: an
    // unblended draw without depth test of one rectangle reaching past
    // the pixel centres on its edges, as a picture filling the frame is.
    bool DrawsOverWhole(const Command& c, const D3DVIEWPORT9& rect, const RenderTarget& target) const;
    // Whether the placed draw `c` is one rectangle of two triangles whose
    // pixels are every pixel of `rect`.
    bool CoversWhole(const Command& c, const D3DVIEWPORT9& rect) const;
    // Colour clears the next draw covers whole show nowhere and are dropped.
    void DropHiddenClears(const RenderTarget& target);
    // Turns off the depth test of the placed draws whose test passes on
    // every pixel and whose depth writes leave every depth as it was, as
    // far as m_depth knows the buffer's depths: pictures lying flat in one
    // plane drawn over a picture, or over the same triangles, at that depth.
    // Clears of the whole depth buffer, and draws writing one depth on every
    // pixel, are left undone while no command reads the depths.
    void DropNeedlessDepthTests(const RenderTarget& target);
    void DrawBands(RenderTarget& target, const BandPlan& plan);
    // Fills every depth of the target with `value`, now.
    static void FillDepths(const RenderTarget& target, std::uint32_t value);
    // Writes the depths of the placed triangles of `shape` (a draw that
    // owns its triangles) on their pixels, now, leaving colours.
    static void WriteDepthsOf(const Command& shape, const RenderTarget& target);
    // Keeps the triangles of a writer whose depths were left unwritten
    // past the scene, whose commands' memory the next one reuses.
    void KeepUnwrittenDepths(const RenderTarget& target);
    // What the commands run so far left in the depth buffer, where known:
    // every depth `value`, except that the pixels of one draw (`writer`, of
    // this scene, or the one whose triangles m_keptWriter holds, of an
    // earlier scene) hold `written`. The buffer may not hold them yet: a
    // clear of the whole buffer, and draws whose tests pass everywhere, are
    // left undone (`stale`, `writerStale`, `kept`) until a command reads or
    // writes depths; then the scene's clear (`staleClear`) and the writer
    // are done after all, or the depths filled and drawn beforehand.
    struct KnownDepths {
        const std::uint32_t* buffer = nullptr; // null: nothing is known
        std::uint32_t value = 0;
        Command* writer = nullptr;
        std::uint32_t written = 0;
        bool writerStale = false;
        bool stale = false;
        Command* staleClear = nullptr;
        bool kept = false; // the writer is of an earlier scene, in m_keptWriter
    };
    KnownDepths m_depth;
    std::unique_ptr<Command> m_keptWriter; // its placed triangles, their memory kept
    std::vector<Command> m_commands; // the first m_used are the scene's; the rest keep their memory
    size_t m_used = 0;
};

} // namespace d3d9
