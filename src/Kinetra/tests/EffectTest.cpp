/*
 * Loads the DxEffect plug-in and calls its function objects directly, without the manager. Object
 * 1 is checked against alpha values worked out by hand. Object 0 is compared pixel by pixel with
 * the cube transition that Crossway draws for the same position, then tried at its angle and size
 * limits. The fixture owns the module from which the tests take their objects.
 */
#include <utility>
#include <vector>

#include "Crossway.h"
#include "PluginAccess.h"

namespace {

class Effect : public ::testing::Test {
protected:
    IEffectFunc* Object(int index)
    {
        return PluginObject<IEffectFunc>(m_module, "DxEffect", "EFFGetEffectFunc", index);
    }
    com::Module m_module;
};

std::vector<uint32_t> Picture(int w, int h)
{
    // Red carries the column and green the row, so a displaced pixel shows up in the comparison: x
    // = 3, y = 2 gives 0xFF030200. The values repeat after 256 pixels.
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8;
    return p;
}

TEST_F(Effect, TransparencyScalesAlphaInPlace)
{
    struct Case {
        double start, step;
        int frame;
        unsigned alpha;
    };
    // The expected alpha is start + step * frame, held between 0 and 255: 255 - 50 * 2 = 155, 255
    // - 50 * 6 = -45 becomes 0, and 0 + 50 * 6 = 300 becomes 255.
    const Case cases[] = {{255, -50, 2, 155}, {255, -50, 6, 0}, {0, 50, 6, 255}, {100, 10, 0, 100}};
    for (const auto& c : cases) {
        // Made anew for every case because the object changes these pixels. The second one shows
        // that alpha is scaled, not replaced: 100 * 155 / 255 is 60 in whole numbers.
        std::vector<uint32_t> px = {0xFF102030u, 0x64102030u}; // alpha 255 and 100
        const double params[] = {c.start, c.step};
        int w = 0, h = 0;
        BYTE* out = nullptr;
        ASSERT_EQ(Object(1)->Process(c.frame, 2, 1, reinterpret_cast<BYTE*>(px.data()), 2, params, &w, &h, &out), S_OK);
        EXPECT_EQ(out, reinterpret_cast<BYTE*>(px.data()));
        EXPECT_EQ(px[0] >> 24, 255 * c.alpha / 255) << c.frame;
        EXPECT_EQ(px[1] >> 24, 100 * c.alpha / 255) << c.frame;
        EXPECT_EQ(px[0] & 0xFFFFFFu, 0x102030u);
    }
    std::vector<uint32_t> px(4);
    // One parameter too many is refused, although the first two would do.
    const double three[] = {1, 2, 3};
    int w = 0, h = 0;
    BYTE* out = nullptr;
    EXPECT_EQ(Object(1)->Process(0, 2, 2, reinterpret_cast<BYTE*>(px.data()), 3, three, &w, &h, &out), E_INVALIDARG);
}

TEST_F(Effect, RotateIsTheCubeTransitionOfTheManager)
{
    const int w = 96, h = 64; // not square
    std::vector<uint32_t> in = Picture(w, h);
    const double params[] = {10, 5}; // frame 4: 30 degrees, position 120 of 180
    int ow = 0, oh = 0;
    BYTE* out = nullptr;
    ASSERT_EQ(Object(0)->Process(4, w, h, reinterpret_cast<BYTE*>(in.data()), 2, params, &ow, &oh, &out), S_OK);
    ASSERT_EQ(ow * 1000 + oh, w * 1000 + h);
    // Copied out at once, since the output buffer belongs to the function object and may be reused
    // by its next call.
    std::vector<uint32_t> effect(reinterpret_cast<uint32_t*>(out), reinterpret_cast<uint32_t*>(out) + w * h);

    ASSERT_EQ(InitCrossway(nullptr), 1);
    int cube = -1;
    // The transition is found by its name and then addressed by its ID, which need not equal its
    // index in the list.
    for (int i = 0; i < GetTransitionCount(); ++i) {
        WCHAR name[64] = {};
        GetTransitionNameByIndex(i, name, 64);
        if (std::u16string(name) == u"3D Rotate Cube") cube = GetTransitionID(i);
    }
    ASSERT_NE(cube, -1) << "the cube transition is listed";
    // The first frame is fully transparent and the second is the picture, so the transition turns
    // the picture in over nothing, as the effect does.
    std::vector<uint32_t> clear(size_t(w) * h, 0), direct(size_t(w) * h, 0);
    TransitionFrameSet set{{reinterpret_cast<BYTE*>(clear.data()), w, h, w * 4, 0, 0},
                           {reinterpret_cast<BYTE*>(in.data()), w, h, w * 4, 0, 0},
                           {reinterpret_cast<BYTE*>(direct.data()), w, h, w * 4, 0, 0}};
    TransitionParam param{cube, 0, 1};
    ASSERT_EQ(CalcTransitionEffect(&set, &param, 120, 180), 1);
    DeInitCrossway();
    EXPECT_EQ(effect, direct);
    EXPECT_NE(effect, in); // mid-turn, not the flat picture
}

TEST_F(Effect, RotateAngleLimitsAndLargePictures)
{
    std::vector<uint32_t> in = Picture(64, 48);
    int w = 0, h = 0;
    BYTE* out = nullptr;
    // A start angle above 90 is refused, whereas an angle that passes 90 through the steps, 80 + 5
    // * 4 = 100 below, is held there.
    const double tooFar[] = {91, 0};
    EXPECT_EQ(Object(0)->Process(0, 64, 48, reinterpret_cast<BYTE*>(in.data()), 2, tooFar, &w, &h, &out), E_INVALIDARG);
    const double held[] = {80, 5}; // frame 4: 100 degrees, held at 90: the end of the turn
    ASSERT_EQ(Object(0)->Process(4, 64, 48, reinterpret_cast<BYTE*>(in.data()), 2, held, &w, &h, &out), S_OK);
    std::vector<uint32_t> end(reinterpret_cast<uint32_t*>(out), reinterpret_cast<uint32_t*>(out) + 64 * 48);
    EXPECT_EQ(end, in);

    std::vector<uint32_t> big(1280 * 720, 0xFF808080u); // more than the historic 3 MiB buffer
    ASSERT_EQ(Object(0)->Process(4, 1280, 720, reinterpret_cast<BYTE*>(big.data()), 2, held, &w, &h, &out), S_OK);
    // The last pixel is the one that would be missing if the output were cut short; 1280 * 720 * 4
    // is 3,686,400 bytes.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(out)[1280 * 720 - 1], 0xFF808080u);

    // Past 8192 x 8192 pixels the picture is refused before any of it is read
    // (the buffer handed in here is a single pixel).
    uint32_t one = 0;
    // The limit is on the product, 67,108,864 pixels, and not on a side: 65536 x 1025 is one row
    // too many, although its height is small.
    for (const auto& [width, height] : {std::pair{8193, 8192}, std::pair{8192, 8193}, std::pair{65536, 1025}}) {
        EXPECT_EQ(Object(0)->Process(4, width, height, reinterpret_cast<BYTE*>(&one), 2, held, &w, &h, &out),
                  E_INVALIDARG)
            << width << " x " << height;
    }
}

} // namespace
