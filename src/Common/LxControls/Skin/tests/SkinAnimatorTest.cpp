// Frame and fade animators driven by ticks, and the shared thread that ticks
// them and hands their changes to the GUI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LxControls/SkinAnimators.h"
#include "LxControls/SkinObjects.h"
#include "base/Time.h"
#include "vcl/Forms.h"

using namespace lx;

namespace {

TSkinItemState* AnimatedState(TSkinItemPart& part, int frames, int delay)
{
    TSkinItemState* state = part.AddState();
    state->Animation.FrameCount = frames;
    state->Animation.FrameDelay = delay;
    return state;
}

TEST(SkinAnimatorTest, FramesAdvanceByTheirDelayAndWrap)
{
    TSkinItemPart part(nullptr);
    TSkinFrameAnimator animator;
    int changes = 0;
    animator.OnChange = [&](TSkinAnimator*) { ++changes; };
    animator.SetState(AnimatedState(part, 3, 100));
    ASSERT_TRUE(animator.Animating());
    std::vector<int> frames;
    for (DWORD now = 100; now <= 500; now += 50) {
        animator.Tick(now);
        frames.push_back(animator.Frame());
    }
    // Ticks every 50 ms, one frame per 100 ms.
    EXPECT_EQ(frames, (std::vector<int>{1, 1, 2, 2, 0, 0, 1, 1, 2}));
    EXPECT_EQ(changes, 5); // not registered: each change is handed over at once
    animator.SetState(nullptr);
    EXPECT_FALSE(animator.Animating());
    EXPECT_EQ(animator.Frame(), 0);
}

TEST(SkinAnimatorTest, ASingleFrameNeverRegisters)
{
    TSkinItemPart part(nullptr);
    TSkinFrameAnimator animator;
    animator.SetActive(true);
    animator.SetState(AnimatedState(part, 1, 100));
    EXPECT_FALSE(animator.Animating());
    EXPECT_FALSE(animator.Registered());
}

TEST(SkinAnimatorTest, FadesStepThroughTheirAlphaAndStop)
{
    TSkinFadeAnimator fade;
    DWORD now = 1000;
    fade.Clock = [&] { return now; };
    fade.UpdateStates(true, true, false, false); // the mouse comes over
    EXPECT_TRUE(fade.HotLook());
    EXPECT_EQ(fade.Steps(), 4);
    EXPECT_EQ(fade.Alpha(), 64); // (0 + 1) x 255 / 4, rounded
    std::vector<int> alphas;
    for (int i = 0; i < 4; ++i) {
        now += 15;
        fade.Tick(now);
        alphas.push_back(fade.Alpha());
    }
    EXPECT_EQ(alphas, (std::vector<int>{128, 191, 255, 255})); // the fourth tick ends the fade
    EXPECT_FALSE(fade.Animating());
}

TEST(SkinAnimatorTest, LeavingDuringAFadeInStartsTheFadeOutAtOnce)
{
    TSkinFadeAnimator fade;
    DWORD now = 0;
    fade.Clock = [&] { return now; };
    fade.UpdateStates(true, true, false, false);
    now += 15;
    fade.Tick(now);
    fade.UpdateStates(true, false, false, false);
    EXPECT_TRUE(fade.FadingOut());
    EXPECT_EQ(fade.Step(), 0);
    EXPECT_EQ(fade.Steps(), 10);
    EXPECT_TRUE(fade.Animating());
    // Pressing stops the fade without blending.
    fade.UpdateStates(true, false, true, false);
    EXPECT_FALSE(fade.Animating());
    EXPECT_EQ(fade.Steps(), 0);
}

TEST(SkinAnimatorTest, AFadeCapturesBothLooksAndShowsTheBlendWithoutRepainting)
{
    vcl::TBitmap surface;
    surface.SetSize(4, 4);
    vcl::TCanvas canvas;
    canvas.SetHandle(surface.Canvas()->Handle());
    TSkinFadeAnimator fade;
    DWORD now = 0;
    fade.Clock = [&] { return now; };
    int painted = 0;
    auto paint = [&](vcl::TColor colour) {
        if (fade.BeginPaint(&canvas, RECT{0, 0, 4, 4})) {
            ++painted;
            canvas.Brush()->SetColor(colour);
            canvas.FillRect(RECT{0, 0, 4, 4});
        }
        EXPECT_TRUE(fade.EndPaint(true));
    };
    auto pixel = [&] { return static_cast<DWORD*>(surface.ScanLine(2))[2] & 0xFFFFFFu; };

    paint(vcl::clRed); // the normal look is captured and shown as it is
    EXPECT_EQ(pixel(), 0xFF0000u);
    fade.UpdateStates(true, true, false, false);
    paint(vcl::clBlue); // the hot look is captured; the first step of the blend shows
    const DWORD first = pixel();
    EXPECT_GT((first >> 16) & 0xFF, first & 0xFF);
    EXPECT_GT(first & 0xFF, 0u);
    now += 15;
    fade.Tick(now);
    paint(vcl::clLime); // during the fade the control does not paint
    EXPECT_EQ(painted, 2);
    const DWORD second = pixel();
    EXPECT_EQ((second >> 8) & 0xFF, 0u);
    EXPECT_GT(second & 0xFF, first & 0xFF);
    for (int i = 0; i < 3; ++i) {
        now += 15;
        fade.Tick(now);
    }
    EXPECT_FALSE(fade.Animating());
    paint(vcl::clBlue); // the fade is over: the hot look is painted and shown
    EXPECT_EQ(painted, 3);
    EXPECT_EQ(pixel(), 0x0000FFu);
}

TEST(SkinAnimatorTest, TheThreadTicksAndHandsChangesToTheGuiThread)
{
    vcl::Application();
    TSkinItemPart part(nullptr);
    TSkinFrameAnimator animator;
    std::atomic<int> changes{0};
    animator.OnChange = [&](TSkinAnimator*) { ++changes; };
    animator.SetActive(true);
    animator.SetState(AnimatedState(part, 3, 10));
    ASSERT_TRUE(animator.Registered());
    ASSERT_NE(SkinAnimatorThread(), nullptr);
    const DWORD start = GetTickCount();
    while (changes == 0 && GetTickCount() - start < 3000) {
        vcl::Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(changes.load(), 0);
    EXPECT_EQ(SkinAnimatorThread()->Count(), 1);
    animator.SetActive(false);
    EXPECT_FALSE(animator.Registered());
    EXPECT_EQ(SkinAnimatorThread()->Count(), 0);
    // Starting again registers with a thread that takes it.
    animator.SetActive(true);
    EXPECT_TRUE(animator.Registered());
    EXPECT_EQ(SkinAnimatorThread()->Count(), 1);
    animator.SetActive(false);
    FreeSkinAnimatorThread();
    EXPECT_EQ(SkinAnimatorThread(), nullptr);
}

// A busy GUI thread takes none of the steps before the fade ends on the
// thread: the end still reaches it, so the end look gets painted.
TEST(SkinAnimatorTest, AFadeThatEndsWhileTheGuiThreadIsBusyStillHandsOverItsEnd)
{
    vcl::Application();
    TSkinFadeAnimator fade;
    std::vector<bool> animatingAtChange;
    fade.OnChange = [&](TSkinAnimator*) { animatingAtChange.push_back(fade.Animating()); };
    fade.SetActive(true);
    fade.UpdateStates(true, true, false, false);
    ASSERT_TRUE(fade.Registered());
    const DWORD start = GetTickCount();
    while (fade.Animating() && GetTickCount() - start < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(fade.Animating());
    while (animatingAtChange.empty() && GetTickCount() - start < 10000) {
        vcl::Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(animatingAtChange.empty());
    EXPECT_FALSE(animatingAtChange.back());
    fade.SetActive(false);
    FreeSkinAnimatorThread();
}

TEST(SkinAnimatorTest, AStartWhileTheThreadEndsIdleGetsANewThread)
{
    vcl::Application();
    const DWORD saved = TSkinAnimatorThread::IdleWait;
    TSkinAnimatorThread::IdleWait = 1;
    TSkinItemPart part(nullptr);
    TSkinItemState* state = AnimatedState(part, 2, 10);
    TSkinFrameAnimator animator;
    animator.SetState(state);
    for (int i = 0; i < 200; ++i) {
        animator.SetActive(true);
        // Registered with a thread that keeps running: an ending one takes nobody,
        // and a thread with an animator never ends.
        ASSERT_TRUE(animator.Registered());
        ASSERT_EQ(SkinAnimatorThread()->Count(), 1) << i;
        if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_FALSE(SkinAnimatorThread()->Ending()) << i;
        animator.SetActive(false);
        if (i % 4 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        vcl::Application()->ProcessMessages();
    }
    // An idle thread ends and the GUI thread frees it.
    const DWORD start = GetTickCount();
    while (SkinAnimatorThread() && GetTickCount() - start < 3000) {
        vcl::Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(SkinAnimatorThread(), nullptr);
    TSkinAnimatorThread::IdleWait = saved;
    FreeSkinAnimatorThread();
}

TEST(SkinAnimatorTest, ControlAnimatorsAtDesignTimeNeverFade)
{
    vcl::TControl control(nullptr);
    control.SetDesigning(true);
    TControlSkinFadeAnimator designed(&control, true);
    EXPECT_TRUE(designed.Disabled);
    EXPECT_FALSE(designed.Active());
    vcl::TBitmap target;
    target.SetSize(4, 4);
    EXPECT_TRUE(designed.BeginPaint(target.Canvas(), RECT{0, 0, 4, 4})); // paints normally
    EXPECT_TRUE(designed.EndPaint(true));
}

} // namespace
