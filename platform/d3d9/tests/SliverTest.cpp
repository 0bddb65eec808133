// Queued short rows against the span kernels drawing the same rows one by
// one: the same colours and depths, byte for byte, in both builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "Sliver.h"
#include "SpanKernel.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Where and how a row is drawn; its attributes at its first pixel.
struct Row {
    d3d9::SpanAttributes attributes;
    int x, y, count;
};

struct Case {
    const char* name;
    bool perspective; // 1/w changes along the rows
    bool linear;
    bool depthTest, writeDepth, blend;
};

// Rows of one thin triangle: at most one per target row, so no pixel twice,
// lengths 1 to kSliverRow, as many as fill several batches with every
// possible remainder.
std::vector<Row> ThinTriangleRows(const d3d9::SpanAttributes& slopes, std::mt19937& random)
{
    std::uniform_int_distribution<int> length(1, d3d9::kSliverRow), column(0, kWidth - d3d9::kSliverRow);
    std::uniform_real_distribution<double> z(0.0, 1.0), q(0.5, 2.0), coordinate(-0.2, 1.2);
    std::vector<Row> rows;
    for (int y = 0; y < kHeight; ++y) {
        Row row{slopes, column(random), y, length(random)};
        row.attributes.z = z(random);
        row.attributes.q = q(random);
        row.attributes.uq = coordinate(random) * row.attributes.q;
        row.attributes.vq = coordinate(random) * row.attributes.q;
        row.attributes.invQ = 1.0 / row.attributes.q;
        rows.push_back(row);
    }
    return rows;
}

struct Target {
    std::vector<std::uint32_t> colour, depth;
};

Target StartingTarget(std::mt19937& random)
{
    std::uniform_int_distribution<std::uint32_t> any, depth(0, 0xFFFFFF);
    Target t{std::vector<std::uint32_t>(kWidth * kHeight), std::vector<std::uint32_t>(kWidth * kHeight)};
    for (std::uint32_t& c : t.colour) c = any(random);
    for (std::uint32_t& d : t.depth) d = depth(random);
    return t;
}

d3d9::SpanTarget SpanTargetFor(const Case& c, std::uint32_t* colour, std::uint32_t* depth)
{
    // Source alpha over the destination, greater-or-equal.
    return {colour, c.depthTest ? depth : nullptr, 6, c.writeDepth, c.blend, 1, 0, -1, 255};
}

using DrawRows = void (*)(const d3d9::SliverTriangle&, const d3d9::SliverRow*, int, d3d9::SpanValues&);

TEST(SliverRows, DrawEveryPixelAsTheSpanKernelsDo)
{
    const Case cases[] = {
        {"flat, point, depth-tested", false, false, true, true, false},
        {"flat, point, depth-tested, blended", false, false, true, true, true},
        {"flat, bilinear, blended, no depth", false, true, false, false, true},
        {"flat, point, depth test without writes", false, false, true, false, false},
        {"perspective, bilinear, depth-tested, blended", true, true, true, true, true},
        {"perspective, point, no depth, no blend", true, false, false, false, false},
    };
    std::vector<std::uint32_t> texels(37 * 29);
    std::mt19937 random(7);
    for (std::uint32_t& t : texels) t = random();
    const d3d9::TextureView texture{texels.data(), 37, 29, 37};
    // Each build's batches made here as the queue makes them (a row joins
    // while the rows before it leave room for a whole row's entries), and
    // the queue itself.
    auto inBatches = [](DrawRows draw) {
        return [draw](const d3d9::SliverTriangle& triangle, const std::vector<Row>& rows) {
            std::vector<d3d9::SliverRow> batch;
            d3d9::SpanValues values;
            int pixels = 0;
            auto flush = [&] {
                if (!batch.empty()) draw(triangle, batch.data(), static_cast<int>(batch.size()), values);
                batch.clear();
                pixels = 0;
            };
            for (const Row& row : rows) {
                if (pixels + d3d9::kSliverRow > d3d9::kSliverBatch) flush();
                const d3d9::SpanAttributes& a = row.attributes;
                batch.push_back({a.z, a.q, a.uq, a.vq, a.invQ, row.count, row.y * kWidth + row.x});
                pixels += row.count;
            }
            flush();
        };
    };
    using Draw = std::function<void(const d3d9::SliverTriangle&, const std::vector<Row>&)>;
    std::vector<std::pair<const char*, Draw>> builds = {
        {"baseline", inBatches(d3d9::DrawSliverRowsBaseline)},
        {"queue", [](const d3d9::SliverTriangle& triangle, const std::vector<Row>& rows) {
             d3d9::SliverRows queue(triangle);
             for (const Row& row : rows) queue.Add(row.attributes, row.count, row.y * kWidth + row.x);
             queue.Flush();
         }}};
    if (d3d9::HasAvx2()) builds.push_back({"AVX2", inBatches(d3d9::DrawSliverRowsAvx2)});
    for (const Case& c : cases)
        for (int seed = 0; seed < 20; ++seed) {
            std::mt19937 caseRandom(seed);
            d3d9::SpanAttributes slopes{};
            slopes.slopeZ = 0.003 * (seed % 3 - 1);
            slopes.slopeQ = c.perspective ? 0.01 * (seed % 5 - 2) + 0.001 : 0.0;
            slopes.slopeU = 0.013 * (seed % 7 - 3);
            slopes.slopeV = 0.007 * (seed % 4 - 2);
            slopes.scaleU = texture.width, slopes.scaleV = texture.height;
            slopes.offset = c.linear ? 0.5 : 0.0;
            const std::vector<Row> rows = ThinTriangleRows(slopes, caseRandom);
            const Target start = StartingTarget(caseRandom);

            // The span kernels, a row at a time.
            Target expected = start;
            d3d9::SpanValues values;
            for (const Row& row : rows) {
                const size_t at = static_cast<size_t>(row.y) * kWidth + row.x;
                d3d9::DrawSpanBaseline(row.attributes, 0, row.count, texture, c.linear,
                                       SpanTargetFor(c, &expected.colour[at], &expected.depth[at]), values);
            }
            for (const auto& [build, draw] : builds) {
                Target queued = start;
                const d3d9::SliverTriangle triangle{slopes, texture, c.linear,
                                                    SpanTargetFor(c, queued.colour.data(), queued.depth.data())};
                draw(triangle, rows);
                ASSERT_EQ(queued.colour, expected.colour) << c.name << ", seed " << seed << ", " << build;
                ASSERT_EQ(queued.depth, expected.depth) << c.name << ", seed " << seed << ", " << build;
            }
        }
}

} // namespace
