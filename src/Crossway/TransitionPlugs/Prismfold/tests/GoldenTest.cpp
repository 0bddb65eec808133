// The frames at a quarter, half and three quarters of each transition,
// compared with pictures kept beside the tests. Setting
// PRISMFOLD_UPDATE_GOLDEN=1 writes the pictures afresh instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "PluginHarness.h"
#include "testing/TestSupport.h"

namespace prismfoldtest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr unsigned kTotal = 12;

std::string GoldenPath(int id)
{
    return testsupport::SourceFolder() + "/src/Crossway/TransitionPlugs/Prismfold/tests/golden/" + std::to_string(id) +
           ".png";
}

// The three frames side by side.
Picture Strip(int id)
{
    Picture strip(3 * kWidth, kHeight);
    for (int k = 1; k <= 3; ++k) {
        Picture frame = Render(id, 0, k * kTotal / 4, kTotal);
        for (int y = 0; y < kHeight; ++y) std::memcpy(&strip.At((k - 1) * kWidth, y), &frame.At(0, y), kWidth * 4);
    }
    return strip;
}

class Golden : public ::testing::TestWithParam<int> {};

TEST_P(Golden, QuarterFramesMatchTheKeptPictures)
{
    const int id = GetParam();
    Picture strip = Strip(id);
    if (std::getenv("PRISMFOLD_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WritePng(GoldenPath(id), strip));
        GTEST_SKIP() << "wrote " << GoldenPath(id);
    }
    Picture golden;
    ASSERT_TRUE(ReadPng(GoldenPath(id), &golden)) << GoldenPath(id);
    ASSERT_EQ(golden.width, strip.width);
    ASSERT_EQ(golden.height, strip.height);
    int differing = 0;
    for (size_t i = 0; i < strip.pixels.size(); ++i) differing += strip.pixels[i] != golden.pixels[i];
    EXPECT_EQ(differing, 0) << "pixels differ from " << GoldenPath(id);
}

INSTANTIATE_TEST_SUITE_P(AllTransitions, Golden, ::testing::Range(600, 623),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
} // namespace prismfoldtest
