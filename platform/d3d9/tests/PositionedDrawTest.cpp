// Draws of many triangles without a depth test have their pixels' texel
// positions worked out first and are then drawn a run of pixels at a time.
// Whatever their triangles do (overlap, fold over, pile up on one spot) the
// picture must be the one their triangles give drawn one at a time, in
// order, each a draw of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Rasteriser.h"

namespace {

constexpr int kWidth = 150;
constexpr int kHeight = 101;

// A grid of cells over the clip square -1.1 .. 1.1 (past the frame's edges),
// its corners shaken by `shake` and at w from 1 - perspective to
// 1 + perspective; texture coordinates 0 .. 1 over it.
std::vector<d3d9::Triangle> Grid(int cells, double shake, double perspective, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> move(-shake, shake), w(1 - perspective, 1 + perspective);
    std::vector<std::vector<d3d9::ClipVertex>> corners(cells + 1, std::vector<d3d9::ClipVertex>(cells + 1));
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double cw = w(random);
            corners[j][i] = {(i * 2.2 / cells - 1.1 + move(random)) * cw,
                             (1.1 - j * 2.2 / cells + move(random)) * cw,
                             0.5 * cw,
                             cw,
                             static_cast<double>(i) / cells,
                             static_cast<double>(j) / cells};
        }
    std::vector<d3d9::Triangle> triangles;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            triangles.push_back({{corners[j][i], corners[j + 1][i], corners[j][i + 1]}});
            triangles.push_back({{corners[j][i + 1], corners[j + 1][i], corners[j + 1][i + 1]}});
        }
    return triangles;
}

// `count` triangles over one small spot, each a little off the last.
std::vector<d3d9::Triangle> Pile(int count)
{
    std::vector<d3d9::Triangle> triangles;
    for (int k = 0; k < count; ++k) {
        const double d = 0.01 * k;
        triangles.push_back(
            {{{-0.3 + d, 0.3, 0.5, 1, 0, 0}, {0.3, 0.2 - d, 0.5, 1, 1, 0}, {-0.2, -0.3, 0.5, 1, d, 1}}});
    }
    return triangles;
}

struct Picture {
    std::vector<std::uint32_t> texels;
    d3d9::TextureView view;

    Picture(int width, int height, std::uint32_t multiplier) : texels(static_cast<size_t>(width) * height)
    {
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint32_t>(i * multiplier);
        view = {texels.data(), width, height, width};
    }
};

struct Draw {
    std::vector<d3d9::Triangle> triangles;
    bool blend;
    DWORD filter;
    const Picture* picture;
};

d3d9::PipelineState StateOf(const Draw& draw)
{
    d3d9::PipelineState state;
    state.cullMode = D3DCULL_NONE;
    state.lighting = false;
    state.colorOp = D3DTOP_SELECTARG1;
    state.blendEnable = draw.blend;
    state.srcBlend = D3DBLEND_SRCALPHA;
    state.destBlend = D3DBLEND_INVSRCALPHA;
    state.magFilter = state.minFilter = draw.filter;
    state.addressU = state.addressV = D3DTADDRESS_CLAMP;
    return state;
}

const D3DVIEWPORT9 kViewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};

// The draws as one scene, in `bands` bands.
std::vector<std::uint32_t> DrawnTogether(d3d9::SceneCommands& scene, const std::vector<Draw>& draws, int bands)
{
    std::vector<std::uint32_t> colour(kWidth * kHeight, 0xFF203040u);
    d3d9::RenderTarget target{colour.data(), nullptr, kWidth, kHeight, kWidth};
    for (const Draw& draw : draws) {
        d3d9::Mesh mesh = d3d9::MeshOf(draw.triangles);
        EXPECT_TRUE(scene.AddDraw(mesh, StateOf(draw), kViewport, draw.picture->view, target));
    }
    EXPECT_TRUE(scene.Run(target, {bands, 0, kHeight - 1}));
    return colour;
}

// Each triangle a draw of its own.
std::vector<std::uint32_t> DrawnOneByOne(const std::vector<Draw>& draws)
{
    std::vector<std::uint32_t> colour(kWidth * kHeight, 0xFF203040u);
    d3d9::RenderTarget target{colour.data(), nullptr, kWidth, kHeight, kWidth};
    for (const Draw& draw : draws)
        for (const d3d9::Triangle& triangle : draw.triangles)
            EXPECT_TRUE(d3d9::DrawTriangles({triangle}, StateOf(draw), kViewport, draw.picture->view, target,
                                            {1, 0, kHeight - 1}));
    return colour;
}

TEST(PositionedDraws, ShowWhatTheirTrianglesDrawnOneByOneShow)
{
    const Picture picture(40, 30, 2654435761u), samePicture(40, 30, 40503u), otherPicture(27, 33, 2246822519u);
    const std::vector<d3d9::Triangle> flat = Grid(12, 0, 0, 1), folded = Grid(12, 0.25, 0.3, 2);
    struct Case {
        const char* name;
        std::vector<Draw> draws;
    };
    const Case cases[] = {
        {"a flat grid, then the same grid blended",
         {{flat, false, D3DTEXF_POINT, &picture}, {flat, true, D3DTEXF_POINT, &samePicture}}},
        {"the second grid showing a picture of another size",
         {{flat, false, D3DTEXF_LINEAR, &picture}, {flat, true, D3DTEXF_LINEAR, &otherPicture}}},
        {"the second grid filtered otherwise",
         {{flat, false, D3DTEXF_POINT, &picture}, {flat, true, D3DTEXF_LINEAR, &samePicture}}},
        {"a folded grid in perspective, then the same blended",
         {{folded, false, D3DTEXF_LINEAR, &picture}, {folded, true, D3DTEXF_POINT, &samePicture}}},
        {"a pile of triangles blended over one another", {{Pile(60), true, D3DTEXF_POINT, &picture}}},
    };
    for (const Case& c : cases)
        for (int bands : {1, 7}) {
            d3d9::SceneCommands scene;
            EXPECT_EQ(DrawnTogether(scene, c.draws, bands), DrawnOneByOne(c.draws)) << c.name << ", bands " << bands;
        }
}

// A scene's commands keep their memory for the next scene, whose draws
// may be of other triangles at the same place. In one band, both scenes
// are drawn on the calling thread.
TEST(PositionedDraws, TheNextSceneDrawsItsOwnTriangles)
{
    const Picture picture(40, 30, 2654435761u);
    const std::vector<Draw> first = {{Grid(10, 0, 0, 3), false, D3DTEXF_POINT, &picture},
                                     {Grid(10, 0, 0, 3), true, D3DTEXF_POINT, &picture}};
    const std::vector<Draw> second = {{Grid(10, 0.1, 0, 4), false, D3DTEXF_POINT, &picture},
                                      {Grid(10, 0.1, 0, 4), true, D3DTEXF_POINT, &picture}};
    d3d9::SceneCommands scene;
    DrawnTogether(scene, first, 1);
    EXPECT_EQ(DrawnTogether(scene, second, 1), DrawnOneByOne(second));
}

} // namespace
