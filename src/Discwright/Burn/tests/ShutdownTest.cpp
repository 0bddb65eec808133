// The shutdown countdown with a power-off that only records: the computer is
// never powered off by a test.
#include <gtest/gtest.h>

#include "Burn/Shutdown.h"

namespace {

using burn::TShutdownCountdown;

// Counts a refused request too, since the count rises before the answer is given.
class RecordingPowerOff final : public burn::TPowerOff {
public:
    bool answer = true;
    int calls = 0;
    bool PowerOff() override { return ++calls, answer; }
};

TEST(ShutdownCountdown, CountsDownAndAsksForThePowerOffOnceAtZero)
{
    RecordingPowerOff powerOff;
    TShutdownCountdown countdown(powerOff);
    EXPECT_EQ(60, countdown.SecondsLeft());
    for (int i = 0; i < 59; ++i) countdown.Tick();
    EXPECT_EQ(1, countdown.SecondsLeft());
    EXPECT_EQ(0, powerOff.calls);
    countdown.Tick();
    EXPECT_EQ(1, powerOff.calls);
    EXPECT_TRUE(countdown.ShutDown());
    // Once the request was made, neither a further tick nor ShutDownNow repeats it, so the count
    // stays at 1.
    countdown.Tick();
    countdown.ShutDownNow();
    EXPECT_EQ(1, powerOff.calls);
}

TEST(ShutdownCountdown, ShutDownNowCancelAndARefusedPowerOff)
{
    RecordingPowerOff powerOff;
    TShutdownCountdown early(powerOff);
    early.Tick();
    early.ShutDownNow();
    EXPECT_EQ(1, powerOff.calls);
    EXPECT_EQ(0, early.SecondsLeft());

    // The recorder is shared by all three countdowns, so its count carries over: 1 after early,
    // still 1 after cancelled, 2 after refused.
    TShutdownCountdown cancelled(powerOff);
    cancelled.Cancel();
    // One tick more than the full 60 would reach zero if Cancel did not freeze the countdown.
    for (int i = 0; i < 61; ++i) cancelled.Tick();
    cancelled.ShutDownNow();
    EXPECT_EQ(1, powerOff.calls);
    EXPECT_EQ(60, cancelled.SecondsLeft());

    powerOff.answer = false; // an inhibitor or a refused authorisation
    TShutdownCountdown refused(powerOff);
    // The request is made at zero, but its false answer leaves ShutDown false and the countdown
    // stopped.
    for (int i = 0; i < 60; ++i) refused.Tick();
    EXPECT_EQ(2, powerOff.calls);
    EXPECT_FALSE(refused.ShutDown());
    EXPECT_FALSE(refused.Running());
    EXPECT_EQ(0, refused.SecondsLeft());
}

} // namespace
