#include <gtest/gtest.h>

#include "SilenceWatch.h"

namespace {

using namespace std::chrono_literals;
using pressmark::SilenceWatch;

// A converter's silence on a clock the test moves by hand, at the real limit.
class SilenceWatchTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now{};
    SilenceWatch watch{pressmark::kConverterSilenceLimit, [this] { return now; }};
};

TEST_F(SilenceWatchTest, SilenceBeyondTheLimitExpiresAndReportsRestartIt)
{
    now += 120s;
    EXPECT_FALSE(watch.Expired());
    now += 1s;
    EXPECT_TRUE(watch.Expired());
    watch.Heard();
    EXPECT_FALSE(watch.Expired());
}

// A paused converter says nothing: a pause of any length does not count, and
// the limit runs again in full from the resume.
TEST_F(SilenceWatchTest, APauseDoesNotCount)
{
    now += 100s;
    watch.Pause();
    now += 600s;
    EXPECT_FALSE(watch.Expired());
    watch.Heard(); // a report that was on its way when the pause came
    now += 600s;
    EXPECT_FALSE(watch.Expired());
    watch.Resume();
    now += 120s;
    EXPECT_FALSE(watch.Expired());
    now += 1s;
    EXPECT_TRUE(watch.Expired());
}

TEST_F(SilenceWatchTest, ANewFileStartsUnpaused)
{
    watch.Pause();
    watch.Restart();
    now += 121s;
    EXPECT_TRUE(watch.Expired());
}

} // namespace
