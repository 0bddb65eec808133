// A draw split into row bands drawn side by side gives the pixels and depths
// of the same draw on one thread, whatever the band count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "Rasteriser.h"
#include "d3d9/RowBands.h"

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
                                (1.2 - j * 2.4 / kCells + shake(random)) * cw,
                                depth(random) * cw,
                                cw,
                                static_cast<double>(i) / kCells,
                                static_cast<double>(j) / kCells};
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
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0x40000000u;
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
        d3d9::DrawTriangles(triangles, state, viewport, texture, oneTarget, {1, 0, kHeight - 1});
        // Whole-target plans, one of as many bands as rows (more than
        // threads: bands of falling sizes, some empty), and plans whose
        // rows miss part of the drawing (their outer bands still cover it).
        const d3d9::BandPlan plans[] = {{2, 0, kHeight - 1},       {3, 0, kHeight - 1}, {7, 0, kHeight - 1},
                                        {kHeight, 0, kHeight - 1}, {3, 90, 100},        {5, 150, kHeight - 1}};
        for (const d3d9::BandPlan& plan : plans) {
            Buffers banded;
            d3d9::RenderTarget target = banded.Target();
            d3d9::DrawTriangles(triangles, state, viewport, texture, target, plan);
            EXPECT_EQ(banded.colour, one.colour) << c.name << ", " << plan.bands << " bands from " << plan.top;
            EXPECT_EQ(banded.depth, one.depth) << c.name << ", " << plan.bands << " bands from " << plan.top;
        }
    }
}

// Draws on several threads at once share the band threads: each gives the
// picture it gives alone.
TEST(RowBands, DrawsFromSeveralThreadsAtOnceGiveTheirOwnPictures)
{
    std::vector<std::uint32_t> texels(64 * 48);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const d3d9::TextureView texture{texels.data(), 64, 48, 64};
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    const std::vector<d3d9::Triangle> triangles = CrumpledGrid();
    d3d9::PipelineState state;
    state.cullMode = D3DCULL_NONE;
    state.lighting = false;
    state.depthEnable = true;
    state.magFilter = state.minFilter = D3DTEXF_LINEAR;
    Buffers alone;
    d3d9::RenderTarget aloneTarget = alone.Target();
    d3d9::DrawTriangles(triangles, state, viewport, texture, aloneTarget, {1, 0, kHeight - 1});
    constexpr int kDrawers = 4;
    std::vector<Buffers> drawn(kDrawers);
    {
        std::vector<std::jthread> drawers;
        for (Buffers& buffers : drawn)
            drawers.emplace_back([&] {
                d3d9::RenderTarget target = buffers.Target();
                for (int repeat = 0; repeat < 5; ++repeat)
                    d3d9::DrawTriangles(triangles, state, viewport, texture, target, {5, 0, kHeight - 1});
            });
    }
    // Drawn five times over: the depth test (less-or-equal) lets equal
    // depths through, so the picture is the same as one draw's.
    for (const Buffers& buffers : drawn) {
        EXPECT_EQ(buffers.colour, alone.colour);
        EXPECT_EQ(buffers.depth, alone.depth);
    }
}

// A quad with corners at clip positions x0..x1, y0..y1 (w = 1).
std::vector<d3d9::Triangle> Quad(double x0, double y0, double x1, double y1, double w = 1)
{
    const d3d9::ClipVertex a{x0, y0, 0.5, w, 0, 0}, b{x1, y0, 0.5, w, 1, 0}, c{x1, y1, 0.5, w, 1, 1},
        d{x0, y1, 0.5, w, 0, 1};
    return {{{a, b, c}}, {{a, c, d}}};
}

TEST(RowBands, OnlyDrawsWorthAThreadAreSplit)
{
    const D3DVIEWPORT9 frame{0, 0, 720, 576, 0.0f, 1.0f};
    const d3d9::RenderTarget target{nullptr, nullptr, 720, 576, 720};
    // A cell of a few pixels, as the cell transitions draw by the hundred.
    EXPECT_EQ(d3d9::PlanBands(Quad(-0.01, 0.01, 0.01, -0.01), frame, target).bands, 1);
    EXPECT_EQ(d3d9::PlanBands({}, frame, target).bands, 1);
    // The whole frame: bands of the frame's rows, each big enough.
    const d3d9::BandPlan whole = d3d9::PlanBands(Quad(-1, 1, 1, -1), frame, target);
    EXPECT_GE(whole.bands, 1);
    EXPECT_LE(whole.bands * d3d9::kMinBandRows, 576);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.bottom, 575);
    // The lower half: rows from the middle down.
    const d3d9::BandPlan lower = d3d9::PlanBands(Quad(-1, 0, 1, -1), frame, target);
    EXPECT_EQ(lower.top, 288);
    EXPECT_EQ(lower.bottom, 575);
    // A corner behind the eye may reach anywhere: the whole viewport.
    const d3d9::BandPlan behind = d3d9::PlanBands(Quad(-0.01, 0.01, 0.01, -0.01, -1), frame, target);
    EXPECT_EQ(behind.top, 0);
    EXPECT_EQ(behind.bottom, 575);
}

// Runs of one band count after another, a growing count right after a
// smaller run ended: a thread still looking at the ended run's bands must
// not take a band of the next. Every row is worked on exactly once, and
// before the run returns; a run that waits for a band nobody counts hangs,
// which the watchdog turns into a failure.
TEST(RowBands, RunsOfChangingBandCountsWorkEveryRowOnceBeforeReturning)
{
    constexpr int kCallers = 3;
    constexpr int kRunsEach = 200000;
    constexpr int kMostRows = 16;
    auto caller = [](unsigned seed) {
        std::mt19937 random(seed);
        for (int run = 0; run < kRunsEach; ++run) {
            // Rows of the least bytes for a band each: as many bands as rows, up to one a core.
            const int rows = 2 + static_cast<int>(random() % (kMostRows - 1));
            std::atomic<int> worked[kMostRows] = {};
            std::atomic<bool> returned{false};
            std::atomic<bool> late{false};
            d3d9::ForEachRowBand(rows, static_cast<int>(d3d9::kMinBandBytes), [&](int first, int last) {
                for (int row = first; row <= last; ++row) worked[row].fetch_add(1);
                if (returned.load()) late = true;
            });
            returned = true;
            for (int row = 0; row < rows; ++row)
                if (worked[row].load() != 1) return false;
            if (late.load()) return false;
        }
        return true;
    };
    auto all = std::async(std::launch::async, [&] {
        std::vector<std::future<bool>> callers;
        for (int c = 0; c < kCallers; ++c) callers.push_back(std::async(std::launch::async, caller, 17u + c));
        bool right = true;
        for (std::future<bool>& c : callers) right = c.get() && right;
        return right;
    });
    if (all.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        // The hung threads cannot be joined.
        std::fputs("Runs of band threads hung\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    EXPECT_TRUE(all.get());
}

} // namespace
