// The frame pass around every transition: refusals, frame layouts, size
// changes, the size limit, and the guarantees that a frame depends only on
// the call's arguments (whatever ran before, on whichever thread).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "PluginHarness.h"

namespace prismfoldtest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A frame over its own buffer with `padding` bytes after each row, stored
// top-down or bottom-up.
struct Layout {
    std::vector<BYTE> bytes;
    TransitionFrame frame{};

    Layout(const Picture& p, int padding, bool bottomUp)
    {
        const int pitch = p.width * 4 + padding;
        bytes.assign(static_cast<size_t>(pitch) * p.height, 0xCD);
        BYTE* top = bottomUp ? bytes.data() + static_cast<size_t>(pitch) * (p.height - 1) : bytes.data();
        frame = {top, p.width, p.height, bottomUp ? -pitch : pitch, 0, 0};
        for (int y = 0; y < p.height; ++y)
            std::memcpy(Row(y), p.pixels.data() + static_cast<size_t>(y) * p.width, p.width * 4);
    }
    BYTE* Row(int y) { return frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride; }
    Picture ToPicture()
    {
        Picture p(frame.width, frame.height);
        for (int y = 0; y < frame.height; ++y) std::memcpy(&p.At(0, y), Row(y), frame.width * 4);
        return p;
    }
};

int Call(int id, TransitionFrameSet* set, unsigned pos, unsigned total, const TransitionParam* param = nullptr)
{
    TransitionParam own{id, 0, 1};
    return Plugin::Get().Find(id)(set, param ? param : &own, pos, total);
}

TEST(FramePass, RefusesCallsItCannotServeAndLeavesOutAlone)
{
    const Picture from = FromPicture(kWidth, kHeight), to = ToPicture(kWidth, kHeight);
    Layout a(from, 0, false), b(to, 0, false), out(Picture(kWidth, kHeight, 0x12345678u), 0, false);
    TransitionFrameSet set{a.frame, b.frame, out.frame};
    EXPECT_EQ(Call(601, &set, 0, 0), 0);
    EXPECT_EQ(Call(601, &set, 5, 4), 0);
    EXPECT_EQ(Call(601, nullptr, 1, 4), 0);
    TransitionFunc f = Plugin::Get().Find(601);
    EXPECT_EQ(f(&set, nullptr, 1, 4), 0);
    // Frames of different sizes, or rows closer than a row of pixels.
    TransitionFrameSet mismatched = set;
    mismatched.to.height = kHeight - 1;
    EXPECT_EQ(Call(601, &mismatched, 1, 4), 0);
    TransitionFrameSet overlapping = set;
    overlapping.from.stride = kWidth * 4 - 4;
    EXPECT_EQ(Call(601, &overlapping, 1, 4), 0);
    for (std::uint32_t c : out.ToPicture().pixels) ASSERT_EQ(c, 0x12345678u);
}

TEST(FramePass, BottomUpAndPaddedFramesGiveTheSameRows)
{
    const Picture from = FromPicture(kWidth, kHeight), to = ToPicture(kWidth, kHeight);
    for (int id : {601, 605, 614}) {
        const Picture expected = Render(id, 1, 5, 12);
        for (bool bottomUp : {false, true}) {
            Layout a(from, 12, bottomUp), b(to, 0, !bottomUp), out(Picture(kWidth, kHeight), 20, bottomUp);
            TransitionFrameSet set{a.frame, b.frame, out.frame};
            TransitionParam param{id, 1, 1};
            ASSERT_EQ(Call(id, &set, 5, 12, &param), 1);
            EXPECT_EQ(out.ToPicture(), expected) << id << (bottomUp ? " bottom-up" : " top-down");
            // Nothing is written past a row's pixels.
            const int pitch = std::abs(out.frame.stride);
            for (int y = 0; y < kHeight; ++y)
                for (int i = kWidth * 4; i < pitch; ++i) ASSERT_EQ(out.bytes[static_cast<size_t>(y) * pitch + i], 0xCD);
        }
    }
}

// The pictures are read where they lie while out is written in the same
// pass: the frame comes out the same when out is one of them, and the
// pictures are left as they were by every transition, also those that
// change their from texture. Big enough for the rows to be shared among
// threads.
TEST(FramePass, PicturesAreLeftAloneAndOutMayBeOneOfThem)
{
    constexpr int kBigWidth = 360, kBigHeight = 288;
    const Picture from = FromPicture(kBigWidth, kBigHeight), to = ToPicture(kBigWidth, kBigHeight);
    for (int id = 600; id <= 622; ++id) {
        const Picture expected = Render(id, 1, 5, 12, kBigWidth, kBigHeight);
        Layout a(from, 0, false), b(to, 8, false), out(Picture(kBigWidth, kBigHeight), 0, false);
        TransitionFrameSet set{a.frame, b.frame, out.frame};
        TransitionParam param{id, 1, 1};
        ASSERT_EQ(Call(id, &set, 5, 12, &param), 1) << id;
        EXPECT_EQ(a.ToPicture(), from) << id;
        EXPECT_EQ(b.ToPicture(), to) << id;
        for (bool intoFrom : {true, false}) {
            Layout c(from, 0, false), d(to, 0, false);
            TransitionFrameSet same{c.frame, d.frame, intoFrom ? c.frame : d.frame};
            ASSERT_EQ(Call(id, &same, 5, 12, &param), 1) << id;
            EXPECT_EQ((intoFrom ? c : d).ToPicture(), expected) << id << (intoFrom ? " into from" : " into to");
        }
    }
}

TEST(FramePass, ANewPictureSizeRemakesTheDeviceAndRendersCorrectly)
{
    for (auto [w, h] : {std::pair{64, 48}, std::pair{48, 30}, std::pair{64, 48}}) {
        EXPECT_EQ(Render(603, 0, 0, 12, w, h), FromPicture(w, h)) << w << "x" << h;
        EXPECT_EQ(Render(603, 0, 12, 12, w, h), ToPicture(w, h)) << w << "x" << h;
    }
    // The mid frame at the first size is what it was before the changes.
    const Picture before = Render(620, 0, 6, 12);
    Render(620, 0, 6, 12, 40, 40);
    EXPECT_EQ(Render(620, 0, 6, 12), before);
}

TEST(FramePass, APictureBeyondTheAdapterLimitIsLoggedAndRefused)
{
    const int wide = 8193;
    Picture from(wide, 2, 0xFF102030u), to(wide, 2, 0xFF405060u), out;
    Plugin& plugin = Plugin::Get();
    TransitionModule module;
    plugin.Register()(&module, CaptureLog);
    Plugin::LogLines().clear();
    EXPECT_EQ(RunTransition(600, 0, 1, 4, from, to, &out), 0);
    ASSERT_EQ(Plugin::LogLines().size(), 1u);
    EXPECT_EQ(Plugin::LogLines()[0], u"Adapter can support max size(8192*8192)");
    // Without a log function it fails the same way, silently.
    plugin.Register()(&module, nullptr);
    EXPECT_EQ(RunTransition(600, 0, 1, 4, from, to, &out), 0);
    EXPECT_EQ(Plugin::LogLines().size(), 1u);
    plugin.Register()(&module, CaptureLog);
    // The next call at a size the adapter takes works again.
    EXPECT_EQ(Render(600, 0, 0, 4), FromPicture(kWidth, kHeight));
}

// The frame of `id` on a device made for it: a call at another size makes
// the next call at the usual size start on a new device.
Picture OnFreshDevice(int id)
{
    Render(600, 0, 1, 4, 16, 16);
    return Render(id, 0, 5, 12);
}

Picture After(int before, int id)
{
    Render(before, 0, 5, 12);
    return Render(id, 0, 5, 12);
}

TEST(FramePass, AFrameDoesNotDependOnTheTransitionBeforeIt)
{
    // 601 leaves linear filtering on, 614 leaves blending on.
    for (int id = 600; id <= 622; ++id) {
        const Picture fresh = OnFreshDevice(id);
        EXPECT_EQ(After(601, id), fresh) << id << " after 601";
        EXPECT_EQ(After(614, id), fresh) << id << " after 614";
    }
}

TEST(FramePass, DissolvePatternsDependOnlyOnTheCall)
{
    for (int id = 613; id <= 619; ++id) {
        const Picture first = Render(id, 0, 5, 12);
        EXPECT_EQ(Render(id, 0, 5, 12), first) << id;
        Picture elsewhere;
        std::thread([&] { elsewhere = Render(id, 0, 5, 12); }).join();
        EXPECT_EQ(elsewhere, first) << id;
    }
}

// Pixels whose red, green or blue differ by more than rounding.
int Differing(const Picture& a, const Picture& b)
{
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const std::uint32_t p = a.pixels[i], q = b.pixels[i];
        n += std::abs(Red(p) - Red(q)) > 2 || std::abs(Green(p) - Green(q)) > 2 || std::abs(Blue(p) - Blue(q)) > 2;
    }
    return n;
}

TEST(FramePass, DissolvePatternsMoveFromFrameToFrame)
{
    // The same progress in a longer transition is another frame: every
    // input of the geometry and the fade is equal, only the pattern is not.
    for (int id : {613, 614, 615, 617, 618, 619}) EXPECT_NE(Render(id, 0, 5, 12), Render(id, 0, 10, 24)) << id;

    // Neighbouring frames of one transition over one picture: the static's
    // strength and the melt's amplitude are the same at 5 / 12 and 7 / 12,
    // so only a moving pattern tells them apart.
    const Picture picture = FromPicture(kWidth, kHeight);
    for (int id : {613, 619}) {
        Picture before, after;
        ASSERT_EQ(RunTransition(id, 0, 5, 12, picture, picture, &before), 1);
        ASSERT_EQ(RunTransition(id, 0, 7, 12, picture, picture, &after), 1);
        EXPECT_GT(Differing(before, after), kWidth * kHeight / 4) << id;
    }
}

TEST(FramePass, ConcurrentCallersGetTheFramesTheyWouldGetAlone)
{
    const int ids[] = {601, 605, 613, 616, 619, 622};
    std::vector<Picture> alone;
    for (int id : ids) alone.push_back(Render(id, 0, 7, 12));
    std::vector<Picture> got[2];
    std::thread workers[2];
    for (int t = 0; t < 2; ++t)
        workers[t] = std::thread([&, t] {
            for (int round = 0; round < 4; ++round)
                for (int i = 0; i < 6; ++i) got[t].push_back(Render(ids[(i + 3 * t) % 6], 0, 7, 12));
        });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < 2; ++t)
        for (size_t n = 0; n < got[t].size(); ++n)
            EXPECT_EQ(got[t][n], alone[(n % 6 + 3 * t) % 6]) << "thread " << t << " call " << n;
}

} // namespace
} // namespace prismfoldtest
