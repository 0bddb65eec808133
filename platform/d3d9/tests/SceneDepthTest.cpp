// A scene's draws whose depth test is known to pass everywhere and whose
// writes are known to change nothing are drawn without the test, and
// depths known everywhere are written only when a draw reads them: the
// pictures and depths must be those of the same draws done one at a time,
// each knowing nothing of the others. Draws of the same triangles as the
// draw before them place them once for both, and must still show each its
// own picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "Rasteriser.h"

namespace {

constexpr int kWidth = 61;
constexpr int kHeight = 47;

struct Buffers {
    std::vector<std::uint32_t> colour = std::vector<std::uint32_t>(kWidth * kHeight, 0xFF203040u);
    std::vector<std::uint32_t> depth = std::vector<std::uint32_t>(kWidth * kHeight, 0x123456u);
    d3d9::RenderTarget Target() { return {colour.data(), depth.data(), kWidth, kHeight, kWidth}; }
};

// A grid of cells over clip x0..x1, y0..y1 at one depth z (w = 1); `shake`
// moves the inner corners, so the cells are no longer a rectangle.
std::vector<d3d9::Triangle> Grid(double x0, double y0, double x1, double y1, double z, int cells, double shake = 0)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> move(-shake, shake);
    std::vector<std::vector<d3d9::ClipVertex>> corners(cells + 1, std::vector<d3d9::ClipVertex>(cells + 1));
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const bool inner = i > 0 && j > 0 && i < cells && j < cells;
            const double x = x0 + (x1 - x0) * i / cells + (inner ? move(random) : 0);
            const double y = y0 + (y1 - y0) * j / cells + (inner ? move(random) : 0);
            corners[j][i] = {x, y, z, 1, static_cast<double>(i) / cells, static_cast<double>(j) / cells};
        }
    std::vector<d3d9::Triangle> triangles;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            triangles.push_back({{corners[j][i], corners[j][i + 1], corners[j + 1][i + 1]}});
            triangles.push_back({{corners[j][i], corners[j + 1][i + 1], corners[j + 1][i]}});
        }
    return triangles;
}

struct Draw {
    std::vector<d3d9::Triangle> triangles;
    DWORD depthFunc;
    bool blend;
    bool secondPicture = false;
};

struct Case {
    const char* name;
    std::uint32_t clearDepth;
    std::vector<Draw> draws;
};

d3d9::PipelineState StateOf(const Draw& draw)
{
    d3d9::PipelineState state;
    state.cullMode = D3DCULL_NONE;
    state.lighting = false;
    state.colorOp = D3DTOP_SELECTARG1;
    state.depthEnable = true;
    state.depthFunc = draw.depthFunc;
    state.blendEnable = draw.blend;
    state.srcBlend = D3DBLEND_SRCALPHA;
    state.destBlend = D3DBLEND_INVSRCALPHA;
    state.addressU = state.addressV = D3DTADDRESS_CLAMP;
    return state;
}

TEST(SceneDepth, DrawsTheSameAsDrawsThatKnowNothingOfEachOther)
{
    std::vector<std::uint32_t> texels(32 * 24);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const d3d9::TextureView texture{texels.data(), 32, 24, 32};
    std::vector<std::uint32_t> secondTexels(24 * 20);
    for (size_t i = 0; i < secondTexels.size(); ++i)
        secondTexels[i] = static_cast<std::uint32_t>(i * 40503u) | 0x80u << 24;
    const d3d9::TextureView secondTexture{secondTexels.data(), 24, 20, 24};
    const auto pictureOf = [&](const Draw& draw) { return draw.secondPicture ? secondTexture : texture; };
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    // Past the edges of the frame, so its two triangles cover every pixel.
    const auto frame = [](double z) { return Grid(-1.05, 1.05, 1.05, -1.05, z, 1); };
    const auto shaken = [](double z) { return Grid(-1, 1, 1, -1, z, 6, 0.08); };
    const auto part = [](double z) { return Grid(-0.6, 0.7, 0.5, -0.4, z, 3, 0.05); };
    const auto behind = [](double z) {
        std::vector<d3d9::Triangle> t = Grid(-0.5, 0.5, 0.5, -0.5, z, 2);
        t[0].corners[0].w = -0.5; // clipped: its depths are no longer one
        return t;
    };
    // Depths from 0.1 at the left edge to 0.9 at the right, the texture
    // turned half round: a draw that reads the depths whatever is known of
    // them, and shows where they let it pass.
    const auto tilted = [] {
        const d3d9::ClipVertex a{-1.05, 1.05, 0.1, 1, 1, 1}, b{1.05, 1.05, 0.9, 1, 0, 1}, c{1.05, -1.05, 0.9, 1, 0, 0},
            d{-1.05, -1.05, 0.1, 1, 1, 0};
        return std::vector<d3d9::Triangle>{{{a, b, c}}, {{a, c, d}}};
    };
    const Draw reader{tilted(), D3DCMP_GREATER, true};
    const auto mirrored = [](std::vector<d3d9::Triangle> t) {
        for (d3d9::Triangle& triangle : t)
            for (d3d9::ClipVertex& corner : triangle.corners) corner.u = 1 - corner.u;
        return t;
    };
    const Case cases[] = {
        {"flat grid over a picture filling the frame",
         0,
         {{frame(0.4), D3DCMP_GREATEREQUAL, false}, {shaken(0.4), D3DCMP_GREATEREQUAL, true}}},
        {"the same triangles twice",
         0,
         {{part(0.4), D3DCMP_GREATEREQUAL, false},
          {part(0.4), D3DCMP_GREATEREQUAL, true},
          {part(0.4), D3DCMP_GREATEREQUAL, true}}},
        {"a nearer grid after the picture",
         0,
         {{frame(0.6), D3DCMP_GREATEREQUAL, false}, {shaken(0.4), D3DCMP_GREATEREQUAL, true}}},
        {"less than the depth it meets",
         0xFFFFFF,
         {{frame(0.4), D3DCMP_LESS, false}, {shaken(0.4), D3DCMP_LESS, true}, {shaken(0.3), D3DCMP_LESS, true}}},
        {"other triangles over a part",
         0,
         {{part(0.4), D3DCMP_GREATEREQUAL, false},
          {shaken(0.4), D3DCMP_GREATEREQUAL, true},
          {shaken(0.2), D3DCMP_GREATER, true}}},
        {"one grid drawn with two pictures",
         0,
         {{shaken(0.4), D3DCMP_GREATEREQUAL, false}, {shaken(0.4), D3DCMP_GREATEREQUAL, true, true}}},
        {"the same corners showing the picture otherwise",
         0,
         {{shaken(0.4), D3DCMP_GREATEREQUAL, false}, {mirrored(shaken(0.4)), D3DCMP_GREATEREQUAL, true, true}}},
        {"a clipped draw",
         0,
         {{frame(0.4), D3DCMP_GREATEREQUAL, false},
          {behind(0.4), D3DCMP_GREATEREQUAL, true},
          {shaken(0.4), D3DCMP_LESS, true}}},
    };
    for (Case c : cases) {
        // The depths are made known where nothing reads them, and may be
        // written only when a draw does: the last draw reads them all.
        c.draws.push_back(reader);
        Buffers alone, together;
        d3d9::RenderTarget aloneTarget = alone.Target(), togetherTarget = together.Target();
        // One at a time: each scene starts knowing nothing of the depths.
        std::fill(alone.depth.begin(), alone.depth.end(), c.clearDepth);
        for (const Draw& draw : c.draws)
            ASSERT_TRUE(d3d9::DrawTriangles(draw.triangles, StateOf(draw), viewport, pictureOf(draw), aloneTarget,
                                            {1, 0, kHeight - 1}));
        // One scene, and a second drawn again over the first.
        d3d9::SceneCommands scene;
        for (int repeat = 0; repeat < 2; ++repeat) {
            ASSERT_TRUE(scene.AddClear(viewport, nullptr, &c.clearDepth, togetherTarget));
            for (const Draw& draw : c.draws) {
                d3d9::Mesh mesh = d3d9::MeshOf(draw.triangles);
                ASSERT_TRUE(scene.AddDraw(mesh, StateOf(draw), viewport, pictureOf(draw), togetherTarget));
            }
            if (repeat == 0) {
                ASSERT_TRUE(scene.Run(togetherTarget));
                together.colour.assign(together.colour.size(), 0xFF203040u);
            }
        }
        ASSERT_TRUE(scene.Run(togetherTarget));
        EXPECT_EQ(together.colour, alone.colour) << c.name;
        EXPECT_EQ(together.depth, alone.depth) << c.name;
    }
}

// Depths left unwritten at the end of a scene are written when the next
// scene reads them, before its own draws, or by a clear of part of them.
TEST(SceneDepth, DepthsLeftUnwrittenAreThereForTheScenesAfter)
{
    std::vector<std::uint32_t> texels(32 * 24);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint32_t>(i * 2246822519u);
    const d3d9::TextureView texture{texels.data(), 32, 24, 32};
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    const D3DVIEWPORT9 part{7, 5, 30, 20, 0.0f, 1.0f};
    const Draw frame{Grid(-1.05, 1.05, 1.05, -1.05, 0.4, 1), D3DCMP_GREATEREQUAL, false};
    // Its texture turned half round, so it shows where it passes.
    const d3d9::ClipVertex a{-1.05, 1.05, 0.1, 1, 1, 1}, b{1.05, 1.05, 0.9, 1, 0, 1}, c{1.05, -1.05, 0.9, 1, 0, 0},
        d{-1.05, -1.05, 0.1, 1, 1, 0};
    const Draw reader{{{{a, b, c}}, {{a, c, d}}}, D3DCMP_GREATER, true};
    // Each scene: the depth it clears the whole buffer to (or none), a part
    // cleared to 0.2, and its draws.
    struct Scene {
        std::optional<std::uint32_t> clearWhole;
        bool clearPart;
        std::vector<Draw> draws;
    };
    const std::uint32_t partDepth = 0x333333;
    // A draw over part of the frame, whose depths are known but not written.
    const Draw piece{Grid(-0.6, 0.7, 0.5, -0.4, 0.4, 3, 0.05), D3DCMP_GREATEREQUAL, false};
    const Scene scenes[] = {
        {0, false, {frame}},
        {std::nullopt, false, {reader}},
        {0, false, {frame}},
        {std::nullopt, true, {reader}},
        {0xFFFFFF, false, {frame, frame}},
        {std::nullopt, false, {frame, reader}},
        {0, false, {piece}},
        {std::nullopt, false, {reader}},
        {0, false, {piece}},
        {0, false, {frame}},
        {0, false, {piece, piece}},
        {std::nullopt, true, {reader}},
        {0, false, {piece}},
        {std::nullopt, false, {piece, reader}},
    };
    Buffers alone, together;
    d3d9::RenderTarget aloneTarget = alone.Target(), togetherTarget = together.Target();
    d3d9::SceneCommands commands;
    for (const Scene& scene : scenes) {
        auto fill = [&](const D3DVIEWPORT9& rect, std::uint32_t value) {
            for (DWORD y = rect.Y; y < rect.Y + rect.Height; ++y)
                std::fill_n(alone.depth.begin() + y * kWidth + rect.X, rect.Width, value);
        };
        if (scene.clearWhole) {
            fill(viewport, *scene.clearWhole);
            ASSERT_TRUE(commands.AddClear(viewport, nullptr, &*scene.clearWhole, togetherTarget));
        }
        if (scene.clearPart) {
            fill(part, partDepth);
            ASSERT_TRUE(commands.AddClear(part, nullptr, &partDepth, togetherTarget));
        }
        for (const Draw& draw : scene.draws) {
            ASSERT_TRUE(d3d9::DrawTriangles(draw.triangles, StateOf(draw), viewport, texture, aloneTarget,
                                            {1, 0, kHeight - 1}));
            d3d9::Mesh mesh = d3d9::MeshOf(draw.triangles);
            ASSERT_TRUE(commands.AddDraw(mesh, StateOf(draw), viewport, texture, togetherTarget));
        }
        ASSERT_TRUE(commands.Run(togetherTarget));
        EXPECT_EQ(together.colour, alone.colour);
    }
    EXPECT_EQ(together.depth, alone.depth);
}

} // namespace
