/*
 * Checks the timing and bookkeeping of frame animation at three levels: a single animator ticked
 * by hand, a list that ticks and dispatches several, and the shared worker thread. Ticking only
 * moves an animator's frame counter and marks it as changed; selecting the frame in the image is a
 * separate step that clears the mark. One case runs on a real GIF made by ffmpeg, the others on a
 * fake image whose frame count and delays are set directly. The first three cases call the ticks
 * themselves, so they do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LxControls/GdiPlusObjects.h"
#include "LxControls/ImageAnimator.h"
#include "base/WString.h"
#include "vcl/System.h"
#include "win32/Surface.h"

using namespace lx;

namespace {

// An animated GIF of `frames` frames at `rate` frames a second, made by ffmpeg.
std::string MakeGif(const std::string& name, int frames, int rate)
{
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    // The -y option lets ffmpeg overwrite a file left by an earlier run instead of asking, which
    // would block the test.
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=s=16x16:r=" + std::to_string(rate) + " -frames:v " +
                          std::to_string(frames) + " -f gif " + path;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

// Row by row from the top left, so that two images of the same size can be compared as plain
// vectors.
std::vector<ARGB> Pixels(TGPImage& image)
{
    const SIZE size = image.GetSize();
    std::vector<ARGB> pixels;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            ARGB c = 0;
            GdipBitmapGetPixel(reinterpret_cast<GpBitmap*>(image.Native()), x, y, &c);
            pixels.push_back(c);
        }
    return pixels;
}

// Loads the file anew, so the expected frame comes from an image that no animator has touched.
std::vector<ARGB> FramePixels(const std::string& path, UINT frame)
{
    std::unique_ptr<TGPImage> image = TGPImage::FromFile(base::Utf8ToUtf16(path));
    EXPECT_TRUE(image->SelectActiveFrame(frame));
    return Pixels(*image);
}

TEST(ImageAnimator, GifFrameDelaysDriveTheTicks)
{
    // Four frames a second last 250 ms each, which is the 25 hundredths expected below.
    std::string path = MakeGif("lx-animator-4fps.gif", 4, 4);
    std::unique_ptr<TGPImage> image = TGPImage::FromFile(base::Utf8ToUtf16(path));
    TGPImage& gif = *image;
    ASSERT_EQ(gif.TimeFrameCount(), 4u);
    TGPImageAnimator animator(&gif);
    ASSERT_TRUE(animator.Animated());
    EXPECT_EQ(animator.Delays(), (std::vector<int>{25, 25, 25, 25}));
    // 25 hundredths are five ticks of 5.
    for (int tick = 1; tick <= 4; ++tick) {
        // A tick adds 5 hundredths, so after four of them 20 have passed, still short of 25.
        animator.Tick();
        EXPECT_EQ(animator.Frame(), 0) << tick;
    }
    // The fifth tick reaches 25: the frame moves on and the elapsed time starts again from 0.
    animator.Tick();
    EXPECT_EQ(animator.Frame(), 1);
    EXPECT_EQ(animator.Elapsed(), 0);
    EXPECT_TRUE(animator.Changed());
    // Until this call the image itself still shows its old frame; only the animator's counter had
    // moved.
    animator.SelectFrame();
    EXPECT_EQ(Pixels(gif), FramePixels(path, 1));
    EXPECT_FALSE(animator.Changed());
    // 15 ticks are 75 hundredths, three frames of 25: from 1 to 2, to 3 and round to 0.
    for (int tick = 0; tick < 15; ++tick) animator.Tick();
    EXPECT_EQ(animator.Frame(), 0); // after the last frame comes the first
    std::filesystem::remove(path);
}

// An image without pixels: its frame count and delays are whatever a case sets, and selected
// records the last frame asked for. An empty optional means that the image has no delay property.
// As it stands it is a still picture of one frame.
struct FakeImage : TAnimatedImage {
    UINT frames = 1;
    std::optional<std::vector<DWORD>> delays;
    UINT selected = 0;
    UINT TimeFrameCount() override { return frames; }
    std::optional<std::vector<DWORD>> FrameDelayProperty() override { return delays; }
    bool SelectActiveFrame(UINT index) override
    {
        selected = index;
        return true;
    }
};

TEST(ImageAnimator, DelayRules)
{
    struct Case {
        UINT frames;
        std::optional<std::vector<DWORD>> property;
        std::vector<int> delays;
    } cases[] = {
        {3, std::vector<DWORD>{0, 7, 0}, {10, 7, 10}}, // 0 runs at 100 ms
        {3, std::nullopt, {0, 0, 0}},                  // no property: a frame each tick
        {3, std::vector<DWORD>{4, 4}, {0, 0, 0}},      // too short
        {1, std::vector<DWORD>{50}, {0}},              // still
    };
    for (const Case& c : cases) {
        FakeImage image;
        image.frames = c.frames;
        image.delays = c.property;
        TGPImageAnimator a(&image);
        EXPECT_EQ(a.Delays(), c.delays);
        // The frame count alone decides. An image with three frames and no usable delays is still
        // animated, only with delays of 0.
        EXPECT_EQ(a.Animated(), c.frames > 1);
    }
    FakeImage noDelays;
    noDelays.frames = 3;
    TGPImageAnimator a(&noDelays);
    // With a delay of 0 a single tick is enough to move on.
    a.Tick();
    EXPECT_EQ(a.Frame(), 1);
    a.SetFrame(7); // out of range: back to the first
    EXPECT_EQ(a.Frame(), 0);
}

TEST(ImageAnimator, ListDispatchesChangedFramesToTheirHandlers)
{
    TGPImageList list;
    FakeImage first, second;
    first.frames = second.frames = 2;
    // 10 hundredths need two ticks, while second, without a delay property, moves on at the first.
    // One tick therefore separates the two.
    first.delays = std::vector<DWORD>{10, 10};
    int calls = 0;
    // The owner is used as an identity only, so the address of any distinct object serves. The
    // animator is handed over to the list with the move.
    auto add = [&](FakeImage& image, const void* owner) {
        auto a = std::make_unique<TGPImageAnimator>(&image, &list);
        a->Handler = {owner, [&](TGPImageAnimator&) { ++calls; }};
        list.Add(std::move(a));
    };
    add(first, &calls);
    add(first, &calls); // same image and owner: replaces
    add(second, &list);
    EXPECT_EQ(list.Count(), 2);
    list.TickAll(); // the second advances (no delays), the first does not
    EXPECT_TRUE(list.Changed());
    // Selects the new frame in the image of each changed animator, calls its handler and clears
    // the mark. Only second had changed, hence the single call and the untouched frame of first.
    list.DispatchChanges();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(second.selected, 1u);
    EXPECT_EQ(first.selected, 0u);
    EXPECT_FALSE(list.Changed());
    // A null owner removes the animator of first although it was added with an owner.
    list.Remove(&first, nullptr);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ImageAnimator, SharedWorkerLifecycle)
{
    win32::EnsureApplication();
    FakeImage still;
    // A still picture gives no animator and must not start the thread either.
    EXPECT_EQ(TGPImageAnimator::Animate(&still, {}), nullptr);
    EXPECT_FALSE(AnimatorThreadRunning());

    FakeImage image;
    image.frames = 2;
    int owner = 0;
    TGPImageAnimator* a = TGPImageAnimator::Animate(&image, {&owner, {}});
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(AnimatorThreadRunning());
    // The same image and owner again, which replaces the entry instead of adding one. That is why
    // the single StopAnimate below is enough to end the worker.
    EXPECT_NE(TGPImageAnimator::Animate(&image, {&owner, {}}), nullptr);
    TGPImageAnimator::StopAnimate(&image, &owner); // the last one: the worker ends at once
    EXPECT_FALSE(AnimatorThreadRunning());
    EXPECT_NE(TGPImageAnimator::Animate(&image, {&owner, {}}), nullptr);
    EXPECT_TRUE(AnimatorThreadRunning());
    // Ends the worker while an animation is still registered, and before image and owner go out of
    // scope.
    FreeAnimatorThread();
    EXPECT_FALSE(AnimatorThreadRunning());
}

} // namespace
