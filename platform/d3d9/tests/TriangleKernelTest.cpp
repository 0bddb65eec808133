// A triangle's rows drawn in one call by each build of the span kernels
// against the same rows handed to the baseline span kernel one by one: the
// same colours and depths, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "RowWalk.h"
#include "SpanKernel.h"
#include "TriangleKernel.h"

namespace {

// Not a multiple of 8 or 16 (203 = 25 * 8 + 3 = 12 * 16 + 11), so blocks of those sizes laid from
// the first column never end exactly at the last.
constexpr int kWidth = 203;
// Five columns lie between the end of one row and the start of the next. The tests compare whole
// buffers, so a write past the width or a mix-up of pitch and width shows as a difference.
constexpr int kPitch = kWidth + 5;
constexpr int kHeight = 90;
constexpr int kTextureWidth = 37;
constexpr int kTextureHeight = 29;

// kTestOnly compares against the stored depths but leaves them as they are. With kNone the target
// has no depth pointer.
enum class Depth { kNone, kTestAndWrite, kTestOnly };
// How 1/w runs over the triangle: changing along the rows, the same along
// each row but not from row to row, the same everywhere.
enum class Perspective { kAlongRows, kAcrossRowsOnly, kOneDepth };

struct States {
    Depth depth;
    bool blend;
    bool linear;
    Perspective perspective;
};

// Corners in 1/256 pixel, clockwise on the screen.
struct Corner {
    std::int64_t x, y;
};

// Moving one pixel right or down changes EdgeValue by -dy * 256 or dx * 256, as a pixel is 256
// units. The last member is 0 for top and left edges and 1 otherwise. Two triangles sharing an
// edge run along it in opposite directions, so just one of them has 0 there, which settles who
// owns a pixel lying exactly on it.
d3d9::Edge MakeEdge(Corner a, Corner b)
{
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    return {-dy * 256, dx * 256, topLeft ? 0 : 1};
}

// Twice the signed area of a, b and the point, in 1/65536 square pixel. With y growing downwards
// it is positive to the inner side of a clockwise triangle's edge: from (0, 0) to (256, 0), the
// point (0, 256) gives 65536.
std::int64_t EdgeValue(Corner a, Corner b, std::int64_t px, std::int64_t py)
{
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// A triangle inside the target, its rows from one pixel to wider than a
// kernel chunk, some reaching the target's last column (where a span's
// last block cannot be written in place), with random attributes.
d3d9::TriangleRows RandomTriangle(const States& s, const std::vector<std::uint32_t>& texels, std::uint32_t* colour,
                                  std::uint32_t* depth, std::mt19937& random)
{
    std::uniform_int_distribution<std::int64_t> x(0, kWidth * 256 - 1), y(0, kHeight * 256 - 1);
    std::uniform_real_distribution<double> z(-0.1, 1.1), q(0.3, 2.0), coordinate(-0.2, 1.2);
    Corner v[3] = {{x(random), y(random)}, {x(random), y(random)}, {x(random), y(random)}};
    // 203 * 256 - 1 shifted right by 8 is 202, the last column, so about a third of the triangles
    // have a corner there.
    if (random() % 3 == 0) v[1].x = kWidth * 256 - 1;
    std::int64_t area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    // Swapping two corners turns an anticlockwise triangle clockwise, which the edge signs rely
    // on. It must come before the edges are made.
    if (area < 0) std::swap(v[1], v[2]), area = -area;
    // Corners in one line have no area; 1 keeps invArea finite.
    area = std::max<std::int64_t>(area, 1);
    // The smallest x is rounded up and the largest down to whole pixels. A triangle between two
    // columns, say x from 10 to 200, gives left 1 and right 0, an empty range.
    const std::int64_t left = (std::min({v[0].x, v[1].x, v[2].x}) + 255) >> 8;
    const std::int64_t right = std::max({v[0].x, v[1].x, v[2].x}) >> 8;
    const std::int64_t top = (std::min({v[0].y, v[1].y, v[2].y}) + 255) >> 8;
    const std::int64_t bottom = std::max({v[0].y, v[1].y, v[2].y}) >> 8;
    // Edge k lies opposite corner k, so its value divided by the area is that corner's weight. The
    // slopes below pair edges[1] with the differences to corner 1 and edges[2] with those to
    // corner 2.
    const d3d9::Edge edges[3] = {MakeEdge(v[1], v[2]), MakeEdge(v[2], v[0]), MakeEdge(v[0], v[1])};
    const std::int64_t rowStart[3] = {EdgeValue(v[1], v[2], left * 256, top * 256),
                                      EdgeValue(v[2], v[0], left * 256, top * 256),
                                      EdgeValue(v[0], v[1], left * 256, top * 256)};

    double zs[3], qs[3], us[3], vs[3];
    for (int k = 0; k < 3; ++k) {
        zs[k] = z(random);
        qs[k] = s.perspective == Perspective::kOneDepth ? 0.8 : q(random);
        // u and v are multiplied by q because those products, not u and v themselves, change
        // linearly over the screen. Coordinates from -0.2 to 1.2 also reach past the texture's
        // edges.
        us[k] = coordinate(random) * qs[k];
        vs[k] = coordinate(random) * qs[k];
    }
    d3d9::CornerAttributes c{1.0 / static_cast<double>(area),
                             zs[0],
                             qs[0],
                             us[0],
                             vs[0],
                             zs[1] - zs[0],
                             zs[2] - zs[0],
                             qs[1] - qs[0],
                             qs[2] - qs[0],
                             us[1] - us[0],
                             us[2] - us[0],
                             vs[1] - vs[0],
                             vs[2] - vs[0]};
    // The change of corner 1's weight per pixel. For corners at pixels (0, 0), (10, 0) and (0,
    // 10), stepX is 2560 * 256 = 655360 and the area 6553600, so the weight grows by 0.1 a pixel.
    const double step1 = static_cast<double>(edges[1].stepX) * c.invArea;
    const double step2 = static_cast<double>(edges[2].stepX) * c.invArea;
    d3d9::SpanAttributes span{};
    span.slopeZ = step1 * c.dz1 + step2 * c.dz2;
    // kAcrossRowsOnly keeps different q at the corners but forces the slope along the row to zero,
    // so only the step from row to row changes q.
    span.slopeQ = s.perspective == Perspective::kAlongRows ? step1 * c.dq1 + step2 * c.dq2 : 0.0;
    span.slopeU = step1 * c.du1 + step2 * c.du2;
    span.slopeV = step1 * c.dv1 + step2 * c.dv2;
    span.scaleU = kTextureWidth, span.scaleV = kTextureHeight;
    span.offset = s.linear ? 0.5 : 0.0;
    // Holds for every row only with kOneDepth, where it is 1 / 0.8 = 1.25. For kAcrossRowsOnly,
    // DrawRowByRow works it out again on each row.
    span.invQ = 1.0 / c.q;
    // Source alpha over the destination, greater-or-equal.
    const d3d9::SpanTarget target{
        colour, s.depth == Depth::kNone ? nullptr : depth, 6, s.depth == Depth::kTestAndWrite, s.blend, 1, 0, -1, 255};
    return {d3d9::RowWalk(edges, rowStart, right - left, c),
            top,
            bottom,
            left,
            span,
            s.perspective == Perspective::kOneDepth,
            {texels.data(), kTextureWidth, kTextureHeight, kTextureWidth},
            s.linear,
            target,
            kPitch,
            kWidth,
            false};
}

// The rows handed to the baseline span kernel one at a time.
void DrawRowByRow(const d3d9::TriangleRows& t)
{
    // Next moves the walk on, so a copy is used and the triangle can be drawn again by each build.
    d3d9::RowWalk walk = t.walk;
    d3d9::SpanAttributes span = t.span;
    d3d9::SpanTarget target = t.target;
    d3d9::SpanValues values;
    for (std::int64_t y = t.top; y <= t.bottom; ++y) {
        std::int64_t first, last;
        // Next is not told y, so it must be called once for every row from top on, including rows
        // that turn out empty.
        if (!walk.Next(first, last, span)) continue;
        if (span.slopeQ == 0 && !t.oneDepth) span.invQ = 1.0 / span.q;
        const int length = static_cast<int>(last - first + 1);
        for (int chunk = 0; chunk < length; chunk += d3d9::kSpanChunk) {
            // first counts from left, not from the target's edge. Row 2 with left 10, first 3 and
            // chunk 0 gives 2 * 208 + 13 = 429.
            const std::int64_t pixel = y * t.pitch + t.left + first + chunk;
            target.colour = t.target.colour + pixel;
            // Null means no depth test, so it must stay null and not become an offset pointer.
            target.depth = t.target.depth ? t.target.depth + pixel : nullptr;
            // Pixels left up to the width, without the padding: 1 at column 202.
            target.room = static_cast<int>(t.width - (t.left + first + chunk));
            d3d9::DrawSpanBaseline(span, chunk, std::min(d3d9::kSpanChunk, length - chunk), t.texture, t.linear,
                                   target, values);
        }
    }
}

std::vector<States> EveryStateCombination()
{
    // 3 * 2 * 2 * 3 = 36 combinations. Depth is the outermost loop, so the 12 without depth come
    // first and have the same index in both tests' messages.
    std::vector<States> all;
    for (Depth depth : {Depth::kNone, Depth::kTestAndWrite, Depth::kTestOnly})
        for (bool blend : {false, true})
            for (bool linear : {false, true})
                for (Perspective p : {Perspective::kAlongRows, Perspective::kAcrossRowsOnly, Perspective::kOneDepth})
                    all.push_back({depth, blend, linear, p});
    return all;
}

TEST(TriangleKernel, EveryBuildDrawsTheRowsTheSpanKernelDrawsOneByOne)
{
    struct Build {
        const char* name;
        void (*draw)(const d3d9::TriangleRows&);
    };
    std::vector<Build> builds = {{"baseline", d3d9::DrawTriangleRowsBaseline}};
    // These builds need instructions the processor may lack, so they are left out where it does.
    if (d3d9::HasAvx2()) builds.push_back({"AVX2", d3d9::DrawTriangleRowsAvx2});
    if (d3d9::HasAvx512()) builds.push_back({"AVX-512", d3d9::DrawTriangleRowsAvx512});

    std::mt19937 random(17);
    std::vector<std::uint32_t> texels(kTextureWidth * kTextureHeight);
    for (std::uint32_t& texel : texels) texel = random();
    // Starting depths lie between about 0.44 and 0.56 of the 24-bit range while the triangles' z
    // runs from -0.1 to 1.1, so the test meets both outcomes.
    std::uniform_int_distribution<std::uint32_t> any, depth(0x700000, 0x900000);
    std::vector<std::uint32_t> startColour(kPitch * kHeight), startDepth(kPitch * kHeight);
    for (std::uint32_t& c : startColour) c = any(random);
    for (std::uint32_t& d : startDepth) d = depth(random);

    int index = 0;
    for (const States& s : EveryStateCombination()) {
        ++index;
        std::vector<std::uint32_t> colour = startColour, depths = startDepth;
        // Several triangles over one another, so that depth tests pass and
        // fail; each build draws them all from the same starting picture.
        std::vector<d3d9::TriangleRows> triangles;
        for (int i = 0; i < 12; ++i)
            triangles.push_back(RandomTriangle(s, texels, colour.data(), depths.data(), random));
        // The triangles still point at colour and depths here, which thus become the expected
        // picture.
        for (const d3d9::TriangleRows& t : triangles) DrawRowByRow(t);
        for (const Build& build : builds)
            for (bool queueShortRows : {false, true}) {
                std::vector<std::uint32_t> buildColour = startColour, buildDepths = startDepth;
                // Taken by value, so that each build's own buffers can be put in without touching
                // the triangle the next build starts from.
                for (d3d9::TriangleRows t : triangles) {
                    t.target.colour = buildColour.data();
                    if (t.target.depth) t.target.depth = buildDepths.data();
                    t.queueShortRows = queueShortRows;
                    build.draw(t);
                }
                ASSERT_EQ(buildColour, colour) << build.name << ", state combination " << index << ", short rows queued "
                                               << queueShortRows;
                ASSERT_EQ(buildDepths, depths) << build.name << ", state combination " << index;
            }
    }
}

// Without a depth test, triangles positioned first, over one another, and
// then drawn by each build a run at a time: blended, each pixel's earlier
// positions before its last; unblended, the last alone.
TEST(TriangleKernel, EveryBuildDrawsPositionedRowsAsTheSpanKernelDrawsThem)
{
    struct Build {
        const char* name;
        std::int64_t (*position)(const d3d9::TriangleRows&, d3d9::BandPositions&, bool);
        void (*draw)(const d3d9::BandPositions&, const d3d9::PositionedDraw&);
    };
    std::vector<Build> builds = {{"baseline", d3d9::PositionTriangleRowsBaseline, d3d9::DrawPositionedBaseline}};
    if (d3d9::HasAvx2()) builds.push_back({"AVX2", d3d9::PositionTriangleRowsAvx2, d3d9::DrawPositionedAvx2});
    if (d3d9::HasAvx512()) builds.push_back({"AVX-512", d3d9::PositionTriangleRowsAvx512, d3d9::DrawPositionedAvx512});

    std::mt19937 random(23);
    std::vector<std::uint32_t> texels(kTextureWidth * kTextureHeight);
    for (std::uint32_t& texel : texels) texel = random();
    std::vector<std::uint32_t> startColour(kPitch * kHeight);
    for (std::uint32_t& c : startColour) c = random();

    int index = 0;
    for (const States& s : EveryStateCombination()) {
        // RandomTriangle gets a null depth pointer below, so only the states without a depth test
        // can be used.
        if (s.depth != Depth::kNone) continue;
        ++index;
        std::vector<std::uint32_t> colour = startColour;
        std::vector<d3d9::TriangleRows> triangles;
        for (int i = 0; i < 12; ++i) triangles.push_back(RandomTriangle(s, texels, colour.data(), nullptr, random));
        for (const d3d9::TriangleRows& t : triangles) DrawRowByRow(t);
        for (const Build& build : builds) {
            std::vector<std::uint32_t> buildColour = startColour;
            d3d9::BandPositions band;
            band.Reset(0, kHeight, kWidth);
            // Room for every earlier position of the twelve.
            band.earlier.reserve(12 * kWidth * kHeight);
            // All twelve are positioned before anything is drawn. The returned row must be the one
            // after the triangle's last, meaning no row was left over.
            for (const d3d9::TriangleRows& t : triangles) ASSERT_EQ(build.position(t, band, s.blend), t.bottom + 1);
            // The twelve share one texture, filter and blend state, so the first one's target
            // serves for the single draw once its colour pointer is replaced.
            d3d9::SpanTarget target = triangles[0].target;
            target.colour = buildColour.data();
            build.draw(band, {triangles[0].texture, s.linear, target, kPitch});
            ASSERT_FALSE(band.lost);
            ASSERT_EQ(buildColour, colour) << build.name << ", state combination " << index;
        }
    }
}

} // namespace
