// The DVD output wrapper against the real server of the program folder, and
// without one.
#include <gtest/gtest.h>

#include "Burn/ConverterMgr.h"
#include "BurnTestSupport.h"

namespace {

using burn::TConverterMgr;

// A manager whose server could not be loaded answers false and 0 to every
// operation and never calls through its empty interface.
TEST(ConverterMgr, WithoutItsServerEveryOperationAnswersFalseAndZero)
{
    TConverterMgr manager(u"NoSuchServer.dll");
    EXPECT_FALSE(manager.IsLoaded());
    auto unknown = com::MakeObject<burntest::BurnerDouble>();
    EXPECT_FALSE(manager.Initialize(unknown.Get(), unknown.Get(), unknown.Get()));
    EXPECT_FALSE(manager.Start(u"/tmp/", u"/tmp/dvd"));
    EXPECT_FALSE(manager.Stop());
    EXPECT_FALSE(manager.Pause());
    EXPECT_FALSE(manager.Resume());
    PressmarkStep step = DVDOS_COMPLETE;
    int stepProgress = 7, totalProgress = 9;
    lx::String file = u"kept";
    EXPECT_FALSE(manager.GetOutputProc(step, stepProgress, totalProgress, file));
    EXPECT_EQ(DVDOS_COMPLETE, step);
    EXPECT_EQ(7, stepProgress);
    EXPECT_EQ(9, totalProgress);
    EXPECT_EQ(u"kept", file);
    EXPECT_EQ(0, manager.GetTotalOutputSpace());
}

TEST(ConverterMgr, AnUninitialisedServerRefusesToBuildAndHasNoEstimate)
{
    TConverterMgr manager;
    ASSERT_TRUE(manager.IsLoaded());
    EXPECT_FALSE(manager.Initialize(nullptr, nullptr, nullptr));
    EXPECT_FALSE(manager.Start(u"/tmp/", u"/tmp/dvd"));
    EXPECT_EQ(0, manager.GetTotalOutputSpace());
    EXPECT_FALSE(manager.Pause());
    EXPECT_TRUE(manager.Stop());
    PressmarkStep step = DVDOS_COMPLETE;
    int stepProgress = -1, totalProgress = -1;
    lx::String file = u"stale";
    ASSERT_TRUE(manager.GetOutputProc(step, stepProgress, totalProgress, file));
    EXPECT_EQ(DVDOS_NONE, step);
    EXPECT_EQ(0, stepProgress);
    EXPECT_EQ(0, totalProgress);
}

} // namespace
