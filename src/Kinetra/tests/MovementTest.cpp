/*
 * Calls the two movement objects of BasicMovement directly, object 0 zooming and object 1
 * rotating. Output sizes are checked first, with null pixels so that no drawing is needed. Drawn
 * pixels are then compared with a small bilinear sampler written here, which maps output positions
 * back into the input picture. The last test asks for large outputs and looks at pixels far into
 * the buffer.
 */
#include <cmath>
#include <vector>

#include "PluginAccess.h"

namespace {

// A smooth picture, so that bilinear filtering differs little between renderers.
std::vector<uint32_t> Gradient(int w, int h)
{
    // Red is four times the column and green four times the row, so the sides should stay within
    // 64 pixels: 63 * 4 = 252 still fits a byte.
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40u;
    return p;
}

// Bilinear sample at (sx, sy), pixel centres at whole coordinates, edges clamped.
uint32_t Bilinear(const std::vector<uint32_t>& p, int w, int h, double sx, double sy)
{
    // Clamping first keeps x0 and y0 inside the picture; x1 and y1 are limited as well, so at the
    // last column or row the neighbour is the pixel itself.
    sx = std::clamp(sx, 0.0, double(w - 1));
    sy = std::clamp(sy, 0.0, double(h - 1));
    int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    double fx = sx - x0, fy = sy - y0;
    uint32_t out = 0;
    // The four bytes are blended separately, so nothing carries from one channel into the next.
    // Halfway between the reds 12 and 16, for example, the result is 14.
    for (int shift : {0, 8, 16, 24}) {
        auto c = [&](int x, int y) { return double((p[size_t(y) * w + x] >> shift) & 0xFF); };
        double v = (c(x0, y0) * (1 - fx) + c(x1, y0) * fx) * (1 - fy) + (c(x0, y1) * (1 - fx) + c(x1, y1) * fx) * fy;
        out |= uint32_t(std::lround(v)) << shift;
    }
    return out;
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    // The tolerance holds for every channel by itself, alpha included, and is not a sum over them.
    for (int s : {0, 8, 16, 24})
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

class Movement : public ::testing::Test {
protected:
    IMovementFunc* Object(int index)
    {
        return PluginObject<IMovementFunc>(m_module, "BasicMovement", "MMGetMovementFunc", index);
    }
    com::Module m_module;
};

// One size query. The output sizes are compared for S_OK rows and are fillers in the others.
struct SizeCase {
    int object, frame, width, height;
    std::vector<double> params;
    HRESULT result;
    int outWidth, outHeight;
};

TEST_F(Movement, TableOfOutputSizes)
{
    // Zoom: 720 * 0.05 * 10 = 360, cut to 300 where the fifth parameter says so, and frame 0 still
    // gives 1 x 1. Rotation: the angle is the first parameter plus the second times the frame, so
    // 3 * 30 = 90 swaps 200 x 100. With 2 or 5 as third parameter the side is twice the diagonal,
    // 2 * 500 = 1000 for 300 x 400. The value 6 needs the four further parameters, and a canvas
    // width of 1601 is refused.
    const SizeCase cases[] = {
        {0, 0, 720, 480, {720, 480, 0.05, 0.05, 1000, 1000}, S_OK, 1, 1},
        {0, 10, 720, 480, {720, 480, 0.05, 0.05, 1000, 1000}, S_OK, 360, 240},
        {0, 10, 720, 480, {720, 480, 0.05, 0.05, 300, 1000}, S_OK, 300, 240},
        {0, 10, 720, 480, {720, 480, -0.05, 0.05, 300, 1000}, E_INVALIDARG, 0, 0},
        {0, 10, 720, 480, {720, 480, 0.05, 0.05, 300}, E_INVALIDARG, 0, 0},
        {0, -1, 720, 480, {720, 480, 0.05, 0.05, 300, 1000}, E_INVALIDARG, 0, 0},
        {1, 0, 200, 100, {0, 0, 1}, S_OK, 200, 100},
        {1, 0, 200, 100, {90, 0, 1}, S_OK, 100, 200},
        {1, 3, 200, 100, {0, 30, 1}, S_OK, 100, 200},
        {1, 0, 300, 400, {0, 10, 2}, S_OK, 1000, 1000},
        {1, 0, 300, 400, {0, 10, 5}, S_OK, 1000, 1000},
        {1, 0, 300, 400, {0, 10, 7}, E_INVALIDARG, 0, 0},
        {1, 0, 300, 400, {0, 10, 6}, E_INVALIDARG, 0, 0},
        {1, 0, 100, 100, {0, 10, 6, 0, 0, 1601, 100}, E_INVALIDARG, 0, 0},
        {1, 0, 100, 100, {0, 10, 6, 0, 0, 400, 300}, S_OK, 400, 300},
        // Outputs up to 8192 x 8192 pixels, not one row or column more.
        {0, 1, 720, 480, {8192, 8192, 1, 1, 100000, 100000}, S_OK, 8192, 8192},
        {0, 1, 720, 480, {8193, 8192, 1, 1, 100000, 100000}, E_INVALIDARG, 0, 0},
        {0, 1, 720, 480, {8192, 8193, 1, 1, 100000, 100000}, E_INVALIDARG, 0, 0},
        {0, 1, 720, 480, {65536, 1024, 1, 1, 100000, 100000}, S_OK, 65536, 1024},
        {0, 1, 720, 480, {65536, 1025, 1, 1, 100000, 100000}, E_INVALIDARG, 0, 0},
    };
    for (const auto& c : cases) {
        IMovementFunc* f = Object(c.object);
        ASSERT_NE(f, nullptr);
        int w = 0, h = 0;
        BYTE* out = nullptr;
        HRESULT hr = f->Process(c.frame, c.width, c.height, nullptr, static_cast<int>(c.params.size()), c.params.data(),
                                &w, &h, &out);
        EXPECT_EQ(hr, c.result) << c.object << " frame " << c.frame;
        if (c.result == S_OK) {
            EXPECT_EQ(w, c.outWidth) << c.object << " frame " << c.frame;
            EXPECT_EQ(h, c.outHeight) << c.object << " frame " << c.frame;
            EXPECT_EQ(out, nullptr); // sizes only
        }
    }
}

TEST_F(Movement, ZoomedPixelsMatchABilinearReference)
{
    const int w = 40, h = 30;
    std::vector<uint32_t> in = Gradient(w, h);
    const double params[] = {40, 30, 2, 2, 1000, 1000}; // frame 1: 80 x 60
    int ow = 0, oh = 0;
    BYTE* out = nullptr;
    ASSERT_EQ(Object(0)->Process(1, w, h, reinterpret_cast<BYTE*>(in.data()), 6, params, &ow, &oh, &out), S_OK);
    ASSERT_EQ(ow, 80);
    ASSERT_EQ(oh, 60);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(out);
    int bad = 0;
    // An output pixel at x = 10 is compared with the input at 5, as the picture is doubled. The
    // two outermost rows and columns are left out, since edges may be filtered differently.
    // Mismatches are counted, so a failure gives one number and not thousands of messages.
    for (int y = 2; y < oh - 2; ++y)
        for (int x = 2; x < ow - 2; ++x)
            if (!Near(px[y * ow + x], Bilinear(in, w, h, x * 0.5, y * 0.5), 3)) ++bad;
    EXPECT_EQ(bad, 0);
}

TEST_F(Movement, RotatedPixelsMatchABilinearReference)
{
    const int w = 60, h = 40;
    std::vector<uint32_t> in = Gradient(w, h);
    const double params[] = {10, 10, 1}; // 30 degrees at frame 2, about the centre
    int ow = 0, oh = 0;
    BYTE* out = nullptr;
    ASSERT_EQ(Object(1)->Process(2, w, h, reinterpret_cast<BYTE*>(in.data()), 3, params, &ow, &oh, &out), S_OK);
    // These are whole-number divisions whose results are then stored as double: centre and picture
    // offset fall on whole pixels, as the reference needs.
    const double cx = ow / 2, cy = oh / 2, px = (ow - w) / 2, py = (oh - h) / 2;
    // The angle reached at frame 2 is 10 + 10 * 2 = 30. It is negated because the loop goes
    // backwards, from an output pixel to the place in the input it was taken from.
    const double a = -30 * M_PI / 180;
    const uint32_t* o = reinterpret_cast<const uint32_t*>(out);
    int bad = 0, checked = 0;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            const double rx = x - cx, ry = y - cy;
            // Turned about the centre of the output, then shifted by the picture's offset in it,
            // which gives input coordinates.
            const double sx = rx * std::cos(a) - ry * std::sin(a) + cx - px;
            const double sy = rx * std::sin(a) + ry * std::cos(a) + cy - py;
            if (sx < 1 || sy < 1 || sx > w - 2 || sy > h - 2) continue; // away from the picture's edges
            ++checked;
            if (!Near(o[y * ow + x], Bilinear(in, w, h, sx, sy), 3)) ++bad;
        }
    // Guards against passing with hardly anything compared: the input has 2400 pixels, and most of
    // them lie away from the edges.
    EXPECT_GT(checked, 1500);
    EXPECT_EQ(bad, 0);
    // Outside the turned picture everything stays transparent.
    EXPECT_EQ(o[0], 0u);
}

TEST_F(Movement, LargeOutputsGrowTheBuffer)
{
    std::vector<uint32_t> in(1024 * 768, 0xFF336699u);
    // The diagonal of 1024 x 768 is 1280, and twice that is the side. At 4 bytes a pixel the
    // output takes 26,214,400 bytes.
    const double corner[] = {0, 0, 2}; // 2560 x 2560: more than the historic 16 MiB
    int ow = 0, oh = 0;
    BYTE* out = nullptr;
    ASSERT_EQ(Object(1)->Process(0, 1024, 768, reinterpret_cast<BYTE*>(in.data()), 3, corner, &ow, &oh, &out), S_OK);
    ASSERT_EQ(ow, 2560);
    const uint32_t* o = reinterpret_cast<const uint32_t*>(out);
    EXPECT_EQ(o[size_t(1280 + 100) * 2560 + 1280 + 100], 0xFF336699u); // picture's corner at the centre
    // The picture reaches from the centre at 1280 down to row 2048, so the last pixel lies outside
    // it and must have been cleared.
    EXPECT_EQ(o[size_t(2559) * 2560 + 2559], 0u);

    std::vector<uint32_t> small(100 * 100, 0xFF00FF00u);
    const double canvas[] = {45, 0, 6, 0, 0, 1600, 1600};
    // A 1600 x 1600 canvas turned by 45 degrees needs 1600 * 1.4142 = 2262.7 pixels a side; the
    // lower bound leaves the rounding open. The side limit of 1600 applies to the canvas, not to
    // the turned output.
    ASSERT_EQ(Object(1)->Process(0, 100, 100, reinterpret_cast<BYTE*>(small.data()), 7, canvas, &ow, &oh, &out), S_OK);
    EXPECT_GE(ow, 2262);
    EXPECT_GE(oh, 2262);
}

} // namespace
