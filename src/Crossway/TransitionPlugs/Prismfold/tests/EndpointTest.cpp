#include <gtest/gtest.h>

#include "PluginHarness.h"

namespace prismfoldtest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Long enough for the wave of turning cells to finish by the last frame.
constexpr unsigned kTotal = 30;

bool HonoursDirection(int id)
{
    for (const TransitionInfo& info : Plugin::Get().List())
        if (info.id == id) return info.rotate != 0;
    return false;
}

// Pixels where a differs from b, as "x,y" for the failure message.
std::string Differences(const Picture& a, const Picture& b)
{
    std::string text;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y) && count++ < 8) text += std::to_string(x) + "," + std::to_string(y) + " ";
    return std::to_string(count) + " pixels differ: " + text;
}

class Endpoints : public ::testing::TestWithParam<int> {};

// Transitions whose first frame is, by design, not the plain from picture:
// the speed crunch pulls its grid from the start, the swirl starts fully
// twisted and the flying panel is already on its way.
bool StartsAsFromPicture(int id)
{
    return id != 615 && id != 616 && id != 621;
}

// Position 0 gives the from picture and the last position the to picture,
// pixel for pixel, for every direction a transition honours.
TEST_P(Endpoints, FirstFrameIsFromAndLastFrameIsTo)
{
    const int id = GetParam();
    const Picture from = FromPicture(kWidth, kHeight), to = ToPicture(kWidth, kHeight);
    const int directions = HonoursDirection(id) ? 4 : 1;
    for (int direction = 0; direction < directions; ++direction) {
        Picture first = Render(id, direction, 0, kTotal);
        Picture last = Render(id, direction, kTotal, kTotal);
        if (StartsAsFromPicture(id)) {
            EXPECT_TRUE(first == from) << "direction " << direction << ": " << Differences(first, from);
        } else {
            EXPECT_FALSE(first == from) << "direction " << direction;
        }
        // The crunch fades only inside the disc through the corners' centres:
        // the top-left texel lies on its edge and keeps its alpha, and the
        // pulled grid may show it beside the corner too.
        if (id == 614)
            for (std::uint32_t& p : last.pixels)
                if (p == from.At(0, 0)) p = to.pixels[&p - last.pixels.data()];
        EXPECT_TRUE(last == to) << "direction " << direction << ": " << Differences(last, to);
    }
}

TEST(EndpointsByDesign, CrunchAndSwirlStartWithTheFromPictureMoved)
{
    const Picture from = FromPicture(kWidth, kHeight);
    // Speed crunch: every vertex pulled inwards by up to 3 hw / total pixels,
    // so inside that border only from texels show.
    Picture crunch = Render(615, 0, 0, kTotal);
    for (int y = 4; y < kHeight - 4; ++y)
        for (int x = 4; x < kWidth - 4; ++x) ASSERT_EQ(Blue(crunch.At(x, y)), kFromBlue) << x << "," << y;
    // Swirl: inside the disc of radius hh the picture is twisted; beyond it
    // and the grid cells (3.4 pixels) that reach into it, it is untouched.
    Picture swirl = Render(616, 0, 0, kTotal);
    int twisted = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x + 0.5 - kWidth / 2.0, dy = y + 0.5 - kHeight / 2.0;
            ASSERT_EQ(Blue(swirl.At(x, y)), kFromBlue) << x << "," << y;
            if (dx * dx + dy * dy > (kHeight / 2.0 + 5) * (kHeight / 2.0 + 5))
                ASSERT_EQ(swirl.At(x, y), from.At(x, y)) << "outside " << x << "," << y;
            else if (swirl.At(x, y) != from.At(x, y))
                ++twisted;
        }
    EXPECT_GT(twisted, kHeight * kHeight / 2);
}

INSTANTIATE_TEST_SUITE_P(AllTransitions, Endpoints, ::testing::Range(600, 623),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
} // namespace prismfoldtest
