// A draw split into row bands drawn side by side gives the pixels and depths
// of the same draw on one thread, whatever the band count.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Rasteriser.h"

namespace {

constexpr int kWidth = 97;
constexpr int kHeight = 211;

// A crumpled grid in clip space (with perspective: w varies) of overlapping
// triangles facing either way, some reaching past the viewport so they are
// clipped, as the melting and swirling transitions draw.
std::vector<d3d9::Triangle> CrumpledGrid()
{
    constexpr int kCells = 24;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> shake(-0.15, 0.15), depth(0.1, 0.9), w(0.8, 1.3);
    auto corner = [&](int i, int j) {
        const double cw = w(random);
        return d3d9::ClipVertex{(i * 2.4 / kCells - 1.2 + shake(random)) * cw,
                                (1.2 - j * 2.4 / kCells + shake(random)) * cw, depth(random) * cw, cw,
                                static_cast<double>(i) / kCells, static_cast<double>(j) / kCells};
    };
    std::vector<d3d9::Triangle> triangles;
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            triangles.push_back({{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)}});
            triangles.push_back({{corner(i, j), corner(i, j + 1), corner(i + 1, j + 1)}});
        }
    return triangles;
}

struct Buffers {
    std::vector<std::uint32_t> colour = std::vector<std::uint32_t>(kWidth * kHeight, 0xFF102030u);
    std::vector<std::uint32_t> depth = std::vector<std::uint32_t>(kWidth * kHeight, 0xFFFFFFu);
    d3d9::RenderTarget Target() { return {colour.data(), depth.data(), kWidth, kHeight, kWidth}; }
};

struct Case {
    const char* name;
    bool depthTest;
    bool blend;
    DWORD filter;
};

TEST(RowBands, EveryBandCountGivesTheOneThreadPicture)
{
    std::vector<std::uint32_t> texels(64 * 48);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0x40000000u;
    const d3d9::TextureView texture{texels.data(), 64, 48, 64};
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    const std::vector<d3d9::Triangle> triangles = CrumpledGrid();
    const Case cases[] = {
        {"plain point", false, false, D3DTEXF_POINT},
        {"depth-tested linear", true, false, D3DTEXF_LINEAR},
        {"blended over depth", true, true, D3DTEXF_LINEAR},
    };
    for (const Case& c : cases) {
        d3d9::PipelineState state;
        state.cullMode = D3DCULL_NONE;
        state.lighting = false;
        state.depthEnable = c.depthTest;
        state.blendEnable = c.blend;
        state.srcBlend = D3DBLEND_SRCALPHA;
        state.destBlend = D3DBLEND_INVSRCALPHA;
        state.magFilter = state.minFilter = c.filter;
        Buffers one;
        d3d9::RenderTarget oneTarget = one.Target();
        d3d9::DrawTriangles(triangles, state, viewport, texture, oneTarget, 1);
        for (int bands : {2, 3, 7, kHeight}) {
            Buffers banded;
            d3d9::RenderTarget target = banded.Target();
            d3d9::DrawTriangles(triangles, state, viewport, texture, target, bands);
            EXPECT_EQ(banded.colour, one.colour) << c.name << ", " << bands << " bands";
            EXPECT_EQ(banded.depth, one.depth) << c.name << ", " << bands << " bands";
        }
    }
}

TEST(RowBands, OneBandPerCoreAndNeverFewerRowsThanTheMinimum)
{
    EXPECT_EQ(d3d9::BandsFor({nullptr, nullptr, 720, d3d9::kMinBandRows * 2 - 1, 720}), 1);
    const d3d9::RenderTarget frame{nullptr, nullptr, 720, 576, 720};
    EXPECT_GE(d3d9::BandsFor(frame), 1);
    EXPECT_LE(d3d9::BandsFor(frame) * d3d9::kMinBandRows, 576);
}

} // namespace
