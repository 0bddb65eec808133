// The rasteriser against a plain one written for clarity: every pixel of the
// bounding box tested on its own, attributes interpolated from the corners
// in double precision at each pixel, texels looked up one by one. Each
// channel may differ by one level (rounding of the interpolation), no more.
// Also: both builds of the span kernel compute the same values.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <tuple>
#include <vector>

#include "Rasteriser.h"
#include "SpanKernel.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Rounds to nearest, halves up.
std::int64_t RoundHalfUp(double v)
{
    return static_cast<std::int64_t>(std::floor(v + 0.5));
}

struct Texture {
    int width, height;
    std::vector<std::uint32_t> texels;
    d3d9::TextureView View() const { return {texels.data(), width, height, width}; }
    std::uint32_t At(std::int64_t x, std::int64_t y) const
    {
        x = std::clamp<std::int64_t>(x, 0, width - 1);
        y = std::clamp<std::int64_t>(y, 0, height - 1);
        return texels[static_cast<size_t>(y * width + x)];
    }
};

// Unrelated neighbours: the hardest picture for a sampler.
Texture NoiseTexture(int width, int height, std::uint32_t seed)
{
    Texture t{width, height, {}};
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i) t.texels.push_back(random());
    return t;
}

int Channel(std::uint32_t c, int k)
{
    return static_cast<int>((c >> (8 * k)) & 0xFF);
}

// The reference pipeline: clamp addressing, no lighting, the texel as the
// colour, optional source-alpha blending and depth test.
struct Oracle {
    const Texture& texture;
    const d3d9::PipelineState& state;
    std::vector<std::uint32_t>& colour;
    std::vector<std::uint32_t>& depth;

    std::uint32_t Sample(double u, double v) const
    {
        if (state.magFilter == D3DTEXF_POINT) {
            const std::int64_t x = RoundHalfUp(u * texture.width * 256) >> 8;
            const std::int64_t y = RoundHalfUp(v * texture.height * 256) >> 8;
            return texture.At(x, y);
        }
        const std::int64_t fx = RoundHalfUp((u * texture.width - 0.5) * 256);
        const std::int64_t fy = RoundHalfUp((v * texture.height - 0.5) * 256);
        const std::int64_t x = fx >> 8, y = fy >> 8, wx = fx & 255, wy = fy & 255;
        std::uint32_t result = 0;
        for (int k = 0; k < 4; ++k) {
            const std::int64_t top = Channel(texture.At(x, y), k) * (256 - wx) + Channel(texture.At(x + 1, y), k) * wx;
            const std::int64_t bottom = Channel(texture.At(x, y + 1), k) * (256 - wx) +
                                        Channel(texture.At(x + 1, y + 1), k) * wx;
            result |= static_cast<std::uint32_t>((top * (256 - wy) + bottom * wy + 32768) >> 16) << (8 * k);
        }
        return result;
    }

    std::uint32_t Blend(std::uint32_t src, std::uint32_t dst) const
    {
        const int a = Channel(src, 3);
        std::uint32_t result = 0;
        for (int k = 0; k < 4; ++k)
            result |= static_cast<std::uint32_t>((Channel(src, k) * a + Channel(dst, k) * (255 - a) + 127) / 255)
                      << (8 * k);
        return result;
    }

    void Draw(const d3d9::Triangle& triangle)
    {
        // Corners on the screen, snapped to 1/256 pixel.
        struct Corner {
            std::int64_t x, y;
            double z, q, uq, vq;
        } c[3];
        for (int k = 0; k < 3; ++k) {
            const d3d9::ClipVertex& v = triangle.corners[k];
            const double q = 1.0 / v.w;
            c[k] = {RoundHalfUp((1.0 + v.x * q) * kWidth * 0.5 * 256),
                    RoundHalfUp((1.0 - v.y * q) * kHeight * 0.5 * 256),
                    v.z * q,
                    q,
                    v.u * q,
                    v.v * q};
        }
        auto edge = [](const Corner& a, const Corner& b, std::int64_t px, std::int64_t py) {
            return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
        };
        std::int64_t area = edge(c[0], c[1], c[2].x, c[2].y);
        if (area == 0) return;
        if (area < 0) {
            std::swap(c[1], c[2]);
            area = -area;
        }
        // A pixel on an edge belongs to it only for top and left edges.
        auto inside = [&](const Corner& a, const Corner& b, std::int64_t px, std::int64_t py) {
            const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
            const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
            return edge(a, b, px, py) >= (topLeft ? 0 : 1);
        };
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px) {
                const std::int64_t sx = px * 256, sy = py * 256;
                if (!inside(c[1], c[2], sx, sy) || !inside(c[2], c[0], sx, sy) || !inside(c[0], c[1], sx, sy)) continue;
                const double l1 = static_cast<double>(edge(c[2], c[0], sx, sy)) / static_cast<double>(area);
                const double l2 = static_cast<double>(edge(c[0], c[1], sx, sy)) / static_cast<double>(area);
                auto at = [&](double Corner::*attribute) {
                    return c[0].*attribute + l1 * (c[1].*attribute - c[0].*attribute) +
                           l2 * (c[2].*attribute - c[0].*attribute);
                };
                const std::uint32_t z = static_cast<std::uint32_t>(std::clamp(at(&Corner::z), 0.0, 1.0) * 16777215.0 +
                                                                   0.5);
                std::uint32_t& storedDepth = depth[static_cast<size_t>(py * kWidth + px)];
                if (state.depthEnable && z < storedDepth) continue; // greater-or-equal passes
                const double q = at(&Corner::q);
                const std::uint32_t texel = Sample(at(&Corner::uq) / q, at(&Corner::vq) / q);
                std::uint32_t& out = colour[static_cast<size_t>(py * kWidth + px)];
                out = state.blendEnable ? Blend(texel, out) : texel;
                if (state.depthEnable) storedDepth = z;
            }
    }
};

// A corner at pixel position (sx, sy) with depth z and clip w, so that its
// 1/w varies across a triangle as under a perspective camera.
d3d9::ClipVertex At(double sx, double sy, double z, double w, double u, double v)
{
    return {(sx / kWidth * 2 - 1) * w, (1 - sy / kHeight * 2) * w, z * w, w, u, v};
}

std::vector<d3d9::Triangle> Quad(d3d9::ClipVertex a, d3d9::ClipVertex b, d3d9::ClipVertex c, d3d9::ClipVertex d)
{
    return {{{a, b, c}}, {{a, c, d}}};
}

// 40 columns of cells 4 pixels wide (a pixel and a half in places) over
// the frame, each vertex moved up or down by up to 30 pixels; in
// perspective, 1/w and depth grow from left to right.
std::vector<d3d9::Triangle> MeltedGrid(bool perspective)
{
    constexpr int kColumns = 40, kRows = 12;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> shift(-30, 30), narrow(-1.2, 1.2);
    auto vertex = [&](int column, int row) {
        const double x = column * 4.0 + (column % 3 == 1 ? narrow(random) : 0.0);
        const double y = row * (kHeight - 1.0) / kRows + shift(random);
        const double w = perspective ? 1.0 + column * 0.03 : 1.0;
        const double z = perspective ? 0.2 + column * 0.01 : 0.5;
        return At(x, y, z, w, static_cast<double>(column) / kColumns, static_cast<double>(row) / kRows);
    };
    std::vector<d3d9::ClipVertex> grid;
    for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column) grid.push_back(vertex(column, row));
    std::vector<d3d9::Triangle> triangles;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int b = row * (kColumns + 1) + column, n = kColumns + 1;
            triangles.push_back({{grid[b], grid[b + n], grid[b + 1]}});
            triangles.push_back({{grid[b + 1], grid[b + n], grid[b + n + 1]}});
        }
    return triangles;
}

struct TriangleSet {
    const char* name;
    std::vector<d3d9::Triangle> triangles;
    DWORD filter;
    bool blend;
    bool depth;
};

std::vector<TriangleSet> TriangleSets()
{
    std::vector<TriangleSet> sets;
    // The whole frame, flat, its texture shifted and scaled.
    sets.push_back(
        {"frame-filling",
         Quad(At(-0.5, -0.5, 0.5, 1, 0.013, 0.021), At(kWidth - 0.5, -0.5, 0.5, 1, 0.93, 0.021),
              At(kWidth - 0.5, kHeight - 0.5, 0.5, 1, 0.93, 0.97), At(-0.5, kHeight - 0.5, 0.5, 1, 0.013, 0.97)),
         D3DTEXF_POINT, false, false});
    // A door swung open: w grows from one side to the other.
    const auto door = Quad(At(12.3, 8.7, 0.2, 1.0, 0, 0), At(141.9, 31.2, 0.7, 2.7, 1, 0),
                           At(141.9, 88.6, 0.7, 2.7, 1, 1), At(12.3, 111.4, 0.2, 1.0, 0, 1));
    sets.push_back({"perspective, bilinear", door, D3DTEXF_LINEAR, false, false});
    sets.push_back({"perspective, point", door, D3DTEXF_POINT, false, false});
    sets.push_back({"perspective, blended", door, D3DTEXF_LINEAR, true, false});
    // Reaching far past every edge of the frame, with perspective.
    sets.push_back({"past the edges",
                    {{{At(-90.4, -40.1, 0.3, 1.3, -0.2, -0.1), At(300.7, 20.9, 0.6, 0.8, 1.4, 0.2),
                       At(60.2, 260.3, 0.9, 2.1, 0.4, 1.6)}}},
                    D3DTEXF_LINEAR,
                    false,
                    false});
    // Cells of a pixel or less, and slivers, by the hundred.
    std::vector<d3d9::Triangle> tiny;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> position(0, 150), offset(-2.5, 2.5), depth(0.1, 0.9), w(0.7, 1.8),
        coordinate(0, 1);
    for (int i = 0; i < 600; ++i) {
        const double x = position(random), y = position(random) * 0.8;
        tiny.push_back({{At(x, y, depth(random), w(random), coordinate(random), coordinate(random)),
                         At(x + offset(random), y + offset(random), depth(random), w(random), coordinate(random),
                            coordinate(random)),
                         At(x + offset(random), y + offset(random) * 8, depth(random), w(random), coordinate(random),
                            coordinate(random))}});
    }
    sets.push_back({"tiny and slivers, depth-tested", tiny, D3DTEXF_POINT, false, true});
    sets.push_back({"tiny and slivers, bilinear blended", tiny, D3DTEXF_LINEAR, true, false});
    // A grid of thin columns whose vertices move up and down at random, so
    // that the cells overlap many times over, flat and in perspective.
    for (bool perspective : {false, true}) {
        const std::vector<d3d9::Triangle> melted = MeltedGrid(perspective);
        const char* name = perspective ? "melted grid in perspective" : "melted grid";
        for (const auto& [filter, blend, depth] :
             {std::tuple{D3DTEXF_POINT, false, true}, std::tuple{D3DTEXF_POINT, true, true},
              std::tuple{D3DTEXF_LINEAR, true, false}})
            sets.push_back({name, melted, filter, blend, depth});
    }
    return sets;
}

d3d9::PipelineState StateFor(DWORD filter, bool blend, bool depth)
{
    d3d9::PipelineState state;
    state.cullMode = D3DCULL_NONE;
    state.lighting = false;
    state.colorOp = state.alphaOp = D3DTOP_SELECTARG1;
    state.addressU = state.addressV = D3DTADDRESS_CLAMP;
    state.magFilter = state.minFilter = filter;
    state.blendEnable = blend;
    state.srcBlend = D3DBLEND_SRCALPHA;
    state.destBlend = D3DBLEND_INVSRCALPHA;
    state.depthEnable = depth;
    state.depthFunc = D3DCMP_GREATEREQUAL;
    return state;
}

// The largest difference of any channel of any pixel.
int LargestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 4; ++k) largest = std::max(largest, std::abs(Channel(a[i], k) - Channel(b[i], k)));
    return largest;
}

struct Drawn {
    std::vector<std::uint32_t> colour, depth;
};

Drawn DrawWithDevice(const std::vector<d3d9::Triangle>& triangles, const d3d9::PipelineState& state,
                     const Texture& texture)
{
    Drawn d{std::vector<std::uint32_t>(kWidth * kHeight, 0xFF204060u), std::vector<std::uint32_t>(kWidth * kHeight, 0)};
    d3d9::RenderTarget target{d.colour.data(), d.depth.data(), kWidth, kHeight, kWidth};
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    EXPECT_TRUE(d3d9::DrawTriangles(triangles, state, viewport, texture.View(), target,
                                    d3d9::PlanBands(triangles, viewport, target)));
    return d;
}

Drawn DrawWithOracle(const std::vector<d3d9::Triangle>& triangles, const d3d9::PipelineState& state,
                     const Texture& texture)
{
    Drawn d{std::vector<std::uint32_t>(kWidth * kHeight, 0xFF204060u), std::vector<std::uint32_t>(kWidth * kHeight, 0)};
    Oracle oracle{texture, state, d.colour, d.depth};
    for (const d3d9::Triangle& t : triangles) oracle.Draw(t);
    return d;
}

TEST(Oracle, EveryTriangleSetWithinOneLevelOfThePlainRasteriser)
{
    const Texture texture = NoiseTexture(37, 29, 5);
    for (const TriangleSet& set : TriangleSets()) {
        const d3d9::PipelineState state = StateFor(set.filter, set.blend, set.depth);
        const Drawn device = DrawWithDevice(set.triangles, state, texture);
        const Drawn oracle = DrawWithOracle(set.triangles, state, texture);
        EXPECT_LE(LargestDifference(device.colour, oracle.colour), 1) << set.name;
        // Something was drawn: not every pixel is the background.
        EXPECT_NE(std::count(device.colour.begin(), device.colour.end(), 0xFF204060u),
                  static_cast<std::ptrdiff_t>(device.colour.size()))
            << set.name;
    }
}

// Two quads, one in front of the other where they overlap, in perspective:
// the nearer (greater depth wins here) covers the farther in the whole
// overlap, whichever is drawn first, and no pixel shows the one behind.
TEST(Oracle, OverlappingQuadsShowTheNearerWhicheverComesFirst)
{
    const Texture red{1, 1, {0xFFFF0000u}}, blue{1, 1, {0xFF0000FFu}};
    const auto back = Quad(At(10.2, 10.7, 0.40, 1.0, 0, 0), At(120.4, 14.1, 0.40, 1.6, 1, 0),
                           At(118.9, 100.3, 0.40, 1.6, 1, 1), At(9.6, 95.2, 0.40, 1.0, 0, 1));
    const auto front = Quad(At(40.3, 30.6, 0.41, 1.2, 0, 0), At(150.8, 35.3, 0.41, 1.2, 1, 0),
                            At(149.1, 115.9, 0.41, 1.2, 1, 1), At(41.7, 110.1, 0.41, 1.2, 0, 1));
    const d3d9::PipelineState state = StateFor(D3DTEXF_POINT, false, true);
    for (bool frontFirst : {false, true}) {
        Drawn device{std::vector<std::uint32_t>(kWidth * kHeight, 0), std::vector<std::uint32_t>(kWidth * kHeight, 0)};
        Drawn oracle = device;
        d3d9::RenderTarget target{device.colour.data(), device.depth.data(), kWidth, kHeight, kWidth};
        const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        Oracle reference[2] = {{blue, state, oracle.colour, oracle.depth}, {red, state, oracle.colour, oracle.depth}};
        const std::vector<d3d9::Triangle>* quads[2] = {&front, &back};
        const Texture* textures[2] = {&blue, &red};
        for (int i : frontFirst ? std::vector<int>{0, 1} : std::vector<int>{1, 0}) {
            d3d9::DrawTriangles(*quads[i], state, viewport, textures[i]->View(), target, {1, 0, kHeight - 1});
            for (const d3d9::Triangle& t : *quads[i]) reference[i].Draw(t);
        }
        EXPECT_EQ(device.colour, oracle.colour) << (frontFirst ? "front first" : "back first");
        EXPECT_EQ(device.depth, oracle.depth) << (frontFirst ? "front first" : "back first");
        // The overlap's middle shows the front quad.
        EXPECT_EQ(device.colour[70 * kWidth + 80], 0xFF0000FFu);
    }
}

// The vector builds of a kernel function this processor runs, each to be
// held to the baseline build.
template <typename Function>
struct Build {
    const char* name;
    Function function;
};
template <typename Function>
std::vector<Build<Function>> VectorBuilds(Function avx2, Function avx512)
{
    std::vector<Build<Function>> builds;
    if (d3d9::HasAvx2()) builds.push_back({"AVX2", avx2});
    if (d3d9::HasAvx512()) builds.push_back({"AVX-512", avx512});
    return builds;
}

// Every build of the span kernel give the same bytes, for
// spans with and without perspective, ends clamped, every length and start.
TEST(SpanKernel, EveryBuildComputesTheSameValues)
{
    const d3d9::SpanAttributes cases[] = {
        {0.25, 0.8, 0.3, 0.6, 0.001, -0.0004, 0.0031, 0.0007, 720, 576, 0.5},
        {0.5, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0 / 720, 0.0, 1024, 1024, 0.0, 1.0}, // facing the eye
        {1.7, 0.01, -5.0, 9.0, -0.02, 1e-5, 0.5, -0.3, 4096, 4096, 0.5},      // depth and texels clamped
        {-0.3, 2.0, 1e7, -1e7, 0.004, -0.01, 3e5, 2e5, 8192, 8192, 0.0},      // positions past +-2^30
        {0.9999999, 0.37, 0.123456789, 0.987654321, -1e-9, 1e-7, 1e-3, 1e-3, 37, 29, 0.5},
    };
    for (const d3d9::SpanAttributes& a : cases)
        for (int first : {0, 1, 5, 64, 1000})
            for (int count = 0; count <= d3d9::kSpanChunk; ++count) {
                d3d9::SpanValues baseline;
                std::memset(&baseline, 0, sizeof baseline);
                d3d9::ComputeSpanBaseline(a, first, count, baseline);
                for (const auto& build : VectorBuilds(d3d9::ComputeSpanAvx2, d3d9::ComputeSpanAvx512)) {
                    d3d9::SpanValues vector;
                    std::memset(&vector, 0, sizeof vector);
                    build.function(a, first, count, vector);
                    ASSERT_EQ(std::memcmp(&baseline, &vector, sizeof baseline), 0)
                        << build.name << ", z " << a.z << ", first " << first << ", count " << count;
                }
            }
}

// Texels between two pages that cannot be read, flush against the one
// before them or the one after: a sampler reading before the first texel
// or past the last stops the test.
class GuardedTexels {
public:
    GuardedTexels(const std::vector<std::uint32_t>& texels, bool atEnd)
        : m_page(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
          m_size((texels.size() * sizeof(std::uint32_t) + m_page - 1) / m_page * m_page + 2 * m_page)
    {
        void* mapped = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        m_mapped = static_cast<std::byte*>(mapped);
        mprotect(m_mapped, m_page, PROT_NONE);
        mprotect(m_mapped + m_size - m_page, m_page, PROT_NONE);
        m_texels = atEnd ? reinterpret_cast<std::uint32_t*>(m_mapped + m_size - m_page) - texels.size()
                         : reinterpret_cast<std::uint32_t*>(m_mapped + m_page);
        std::copy(texels.begin(), texels.end(), m_texels);
    }
    ~GuardedTexels() { munmap(m_mapped, m_size); }
    GuardedTexels(const GuardedTexels&) = delete;
    GuardedTexels& operator=(const GuardedTexels&) = delete;

    const std::uint32_t* Texels() const { return m_texels; }

private:
    size_t m_page, m_size;
    std::byte* m_mapped;
    std::uint32_t* m_texels;
};

// Every build of the sampler fetches and weighs the same texels, inside the
// texture and past each of its edges (clamped), for every run length; also
// for textures one texel wide or high, whose edge texels have no
// neighbour, and rows lying apart by more than their width. No build reads
// outside the texture.
TEST(SpanKernel, EveryBuildSamplesTheSameTexels)
{
    struct Size {
        int width, height, pitch;
    };
    const Size sizes[] = {{37, 29, 37}, {37, 29, 41}, {2, 2, 2}, {1, 1, 1}, {1, 29, 3}, {37, 1, 37}, {2, 5, 2}};
    std::mt19937 random(3);
    for (const Size& size : sizes)
        for (bool atEnd : {false, true}) {
            // The last row ends at the texture's last texel, not its pitch.
            Texture noise = NoiseTexture(size.pitch, size.height, 9);
            noise.texels.resize(static_cast<size_t>((size.height - 1) * size.pitch + size.width));
            const GuardedTexels guarded(noise.texels, atEnd);
            const d3d9::TextureView texture{guarded.Texels(), size.width, size.height, size.pitch};
            std::uniform_int_distribution<std::int32_t> u(-3 * 256, (size.width + 3) * 256),
                v(-3 * 256, (size.height + 3) * 256);
            for (bool linear : {false, true})
                for (int count = 0; count <= d3d9::kSpanChunk; ++count) {
                    d3d9::SpanValues baseline;
                    std::memset(&baseline, 0, sizeof baseline);
                    for (int i = 0; i < d3d9::kSpanChunk; ++i) baseline.u[i] = u(random), baseline.v[i] = v(random);
                    // Positions as far out as the span kernel gives them.
                    baseline.u[count / 2] = -(1 << 30), baseline.v[count / 3] = 1 << 30;
                    const d3d9::SpanValues positions = baseline;
                    d3d9::SampleSpanBaseline(texture, linear, count, baseline);
                    for (const auto& build : VectorBuilds(d3d9::SampleSpanAvx2, d3d9::SampleSpanAvx512)) {
                        d3d9::SpanValues vector = positions;
                        build.function(texture, linear, count, vector);
                        ASSERT_EQ(std::memcmp(&baseline, &vector, sizeof baseline), 0)
                            << build.name << ", " << size.width << "x" << size.height << ", pitch " << size.pitch
                            << ", linear " << linear << ", count " << count;
                    }
                }
        }
}

// Every build of the writer stores the same colours and depths, for every
// combination of depth test, depth writes and blending, and every length;
// so does a writer told the row goes on past the span, which writes the
// last pixels as a whole block in place, and the pixels past the span keep
// what they hold.
TEST(SpanKernel, EveryBuildWritesTheSamePixels)
{
    std::mt19937 random(4);
    std::uniform_int_distribution<std::uint32_t> depth(0, 40), any;
    constexpr int kRow = d3d9::kSpanChunk + 8;
    // Blend factors as weight * source alpha + constant, source then
    // destination: source alpha over the destination, the reverse, the
    // source alone, the destination alone, source alpha over black; and
    // source alpha over the destination with the texels' alpha replaced.
    struct Factors {
        int srcWeight, srcConstant, destWeight, destConstant;
        std::uint32_t texelKeep = 0xFFFFFFFFu, texelSet = 0;
    };
    const Factors factors[] = {{1, 0, -1, 255}, {-1, 255, 1, 0}, {0, 255, 0, 0},
                               {0, 0, 0, 255},  {1, 0, 0, 0},    {1, 0, -1, 255, 0x00FFFFFFu, 0x9A000000u}};
    for (int mode = 0; mode < 8; ++mode)
        for (const Factors& f : factors)
            for (int count = 0; count <= d3d9::kSpanChunk; ++count) {
                d3d9::SpanValues values;
                std::memset(&values, 0, sizeof values);
                std::vector<std::uint32_t> colour(kRow), depths(kRow);
                for (int i = 0; i < kRow; ++i) {
                    if (i < d3d9::kSpanChunk) {
                        values.texel[i] = any(random);
                        values.depth[i] = depth(random); // many ties with the stored depths
                    }
                    colour[i] = any(random);
                    depths[i] = depth(random);
                }
                const std::vector<std::uint32_t> colourBefore = colour, depthsBefore = depths;
                // Greater-or-equal; the row ending with the span.
                d3d9::SpanTarget target{colour.data(),
                                        (mode & 1) ? depths.data() : nullptr,
                                        6,
                                        (mode & 2) != 0,
                                        (mode & 4) != 0,
                                        f.srcWeight,
                                        f.srcConstant,
                                        f.destWeight,
                                        f.destConstant,
                                        count,
                                        f.texelKeep,
                                        f.texelSet};
                d3d9::WriteSpanBaseline(target, count, values);
                ASSERT_TRUE(std::equal(colour.begin() + count, colour.end(), colourBefore.begin() + count));
                ASSERT_TRUE(std::equal(depths.begin() + count, depths.end(), depthsBefore.begin() + count));
                auto builds = VectorBuilds(d3d9::WriteSpanAvx2, d3d9::WriteSpanAvx512);
                builds.push_back({"baseline", d3d9::WriteSpanBaseline});
                for (const auto& build : builds)
                    for (int room : {count, kRow}) {
                        std::vector<std::uint32_t> colourVector = colourBefore, depthsVector = depthsBefore;
                        target.colour = colourVector.data();
                        target.depth = (mode & 1) ? depthsVector.data() : nullptr;
                        target.room = room;
                        build.function(target, count, values);
                        ASSERT_EQ(colour, colourVector)
                            << build.name << ", mode " << mode << ", factors " << f.srcWeight << " " << f.srcConstant
                            << " " << f.destWeight << " " << f.destConstant << " texels " << f.texelKeep << " "
                            << f.texelSet << ", count " << count << ", room " << room;
                        ASSERT_EQ(depths, depthsVector)
                            << build.name << ", mode " << mode << ", count " << count << ", room " << room;
                    }
            }
}

// Every build of the whole chunk (positions, texels, depth test, blend)
// leaves the same colours and depths.
TEST(SpanKernel, EveryBuildDrawsTheSameChunk)
{
    const Texture texture = NoiseTexture(37, 29, 13);
    const d3d9::SpanAttributes attributes[] = {
        {0.25, 0.8, 0.3, 0.6, 0.001, -0.0004, 0.0031, 0.0007, 37, 29, 0.5, 0},
        {0.5, 1.0, 0.1, 0.2, 0.0, 0.0, 1.0 / 50, 1.0 / 70, 37, 29, 0.0, 1.0},
    };
    for (const d3d9::SpanAttributes& a : attributes)
        for (bool linear : {false, true})
            for (int count = 1; count <= d3d9::kSpanChunk; count += 7) {
                std::vector<std::uint32_t> colour(d3d9::kSpanChunk, 0x80402010u), depths(d3d9::kSpanChunk, 0x400000u);
                const std::vector<std::uint32_t> colourBefore = colour, depthsBefore = depths;
                d3d9::SpanValues values;
                d3d9::SpanTarget target{colour.data(), depths.data(), 6, true, true, 1, 0, -1, 255};
                d3d9::DrawSpanBaseline(a, 3, count, texture.View(), linear, target, values);
                for (const auto& build : VectorBuilds(d3d9::DrawSpanAvx2, d3d9::DrawSpanAvx512)) {
                    std::vector<std::uint32_t> colourVector = colourBefore, depthsVector = depthsBefore;
                    target.colour = colourVector.data();
                    target.depth = depthsVector.data();
                    build.function(a, 3, count, texture.View(), linear, target, values);
                    ASSERT_EQ(colour, colourVector) << build.name << ", linear " << linear << ", count " << count;
                    ASSERT_EQ(depths, depthsVector) << build.name << ", linear " << linear << ", count " << count;
                }
            }
}

// A chunk showing one texture row texel for pixel, as a flat picture does,
// reads the row in place; the picture must be the one the gathered path
// draws, also for the chunks next to that case: runs ending on the last
// texel or one past it (clamped), starting left of the texture, on the last
// row or below it, off the texel centres by a fraction, two texels a pixel.
// Near the centres and edges by fractions of a 1/256 texel on either side
// of the margins within which the end pixels alone show the run, and
// drifting by less than one.
TEST(SpanKernel, TexelsReadInPlaceGiveTheGatheredPicture)
{
    const Texture texture = NoiseTexture(37, 29, 21);
    constexpr int kFirst = 3;
    struct Case {
        double x0, row, slope; // texel position of the chunk's first pixel, texels per pixel
    };
    const Case cases[] = {
        {0, 5, 1},
        {4, 0, 1},
        {-1, 5, 1},
        {4, 28, 1},
        {4, 29, 1},
        {4, -1, 1},
        {4 + 1.0 / 512, 5, 1},
        {4 + 0.25, 5, 1},
        {4, 5 + 0.25, 1},
        {4, 5, 2},
        {4, 5, 1 + 1e-3},
        {4 + 0.2 / 256, 5 - 0.2 / 256, 1},
        {4 + 0.3 / 256, 5, 1},
        {4 - 0.3 / 256, 5 + 0.3 / 256, 1},
        {4 + 0.6 / 256, 5, 1},
        {4 + 255.2 / 256, 5 + 255.2 / 256, 1},
        {4 + 255.4 / 256, 5, 1},
        {4 + 255.6 / 256, 5, 1},
        {4, 5, 1 + 1e-6},
        {4 + 0.2 / 256, 5, 1 - 2e-5},
        {4 + 0.1 / 256, 5, 1 - 1e-4},
    };
    for (const Case& c : cases)
        for (bool linear : {false, true})
            for (int count = 1; count <= d3d9::kSpanChunk; ++count) {
                // Whole and past the texture's right edge by one.
                for (double x0 : {c.x0, 37.0 - count, 38.0 - count}) {
                    const double centre = linear ? 0.5 : 0.0;
                    const d3d9::SpanAttributes a{0.5,
                                                 1.0,
                                                 (x0 + centre - kFirst * c.slope) / 37,
                                                 (c.row + centre) / 29,
                                                 0.0,
                                                 0.0,
                                                 c.slope / 37,
                                                 0.0,
                                                 37,
                                                 29,
                                                 centre,
                                                 1.0};
                    std::vector<std::uint32_t> plain(d3d9::kSpanChunk, 0x80402010u),
                        plainDepths(d3d9::kSpanChunk, 0x7FFFFFu);
                    for (int i = 0; i < d3d9::kSpanChunk; i += 5) plainDepths[static_cast<size_t>(i)] = 0x800001u;
                    std::vector<std::uint32_t> drawn = plain, drawnDepths = plainDepths;
                    d3d9::SpanTarget target{plain.data(), plainDepths.data(), 6, true, true, 1, 0, -1, 255};
                    d3d9::SpanValues values;
                    d3d9::ComputeSpanBaseline(a, kFirst, count, values);
                    d3d9::SampleSpanBaseline(texture.View(), linear, count, values);
                    d3d9::WriteSpanBaseline(target, count, values);
                    auto builds = VectorBuilds(d3d9::DrawSpanAvx2, d3d9::DrawSpanAvx512);
                    builds.push_back({"baseline", d3d9::DrawSpanBaseline});
                    for (const auto& [name, draw] : builds) {
                        std::vector<std::uint32_t> colour = drawn, depths = drawnDepths;
                        target.colour = colour.data();
                        target.depth = depths.data();
                        draw(a, kFirst, count, texture.View(), linear, target, values);
                        ASSERT_EQ(colour, plain) << name << ", x0 " << x0 << ", row " << c.row << ", slope " << c.slope
                                                 << ", linear " << linear << ", count " << count;
                        ASSERT_EQ(depths, plainDepths) << name << ", x0 " << x0 << ", count " << count;
                    }
                }
            }
}

} // namespace
