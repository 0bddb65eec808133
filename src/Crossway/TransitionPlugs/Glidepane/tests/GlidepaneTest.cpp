#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "TransitionPlugin.h"
#include "com/Module.h"
#include "gdiplus/GdiPlusFlat.h"
#include "testing/TestSupport.h"

namespace {

// A picture in its own memory, top-down or bottom-up.
struct Picture {
    int w, h;
    bool bottomUp;
    std::vector<uint32_t> mem;
    Picture(int width, int height, bool up = false) : w(width), h(height), bottomUp(up), mem(size_t(width) * height) {}
    uint32_t* Row(int y) { return mem.data() + size_t(bottomUp ? h - 1 - y : y) * w; }
    uint32_t& At(int x, int y) { return Row(y)[x]; }
    TransitionFrame Frame() { return {reinterpret_cast<BYTE*>(Row(0)), w, h, bottomUp ? -w * 4 : w * 4, 0, 0}; }
    void Fill(const std::function<uint32_t(int, int)>& c)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) At(x, y) = c(x, y);
    }
};

uint32_t FromColour(int x, int y)
{
    return 0xFF000000u | uint32_t(x % 256) | uint32_t(y % 256) << 8 | 0x400000u;
}
uint32_t ToColour(int x, int y)
{
    return 0xFF000000u | uint32_t((x * 3) % 256) | uint32_t((y * 5) % 256) << 8 | 0xC00000u;
}

int Channel(uint32_t c, int shift)
{
    return int((c >> shift) & 0xFF);
}
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int s : {0, 8, 16, 24})
        if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance) return false;
    return true;
}

class Glidepane : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        ASSERT_EQ(GdiplusStartup(&m_token, &input, nullptr), Ok);
        ASSERT_TRUE(m_module.Load(testsupport::ProgramFolder() + "/TransitionPlugs/Glidepane.so"))
            << com::Module::LastError();
        auto reg = reinterpret_cast<RegisterTransitionFunc>(m_module.Symbol("RegisterTransition"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(&m_plugin, nullptr), 1);
    }
    void TearDown() override { GdiplusShutdown(m_token); }

    TransitionFunc Find(int id) { return m_plugin.findTransitionFunc(id); }

    // Runs a transition on fresh pictures and returns out.
    Picture Run(int id, int direction, int tiles, unsigned pos, unsigned total, int w = 64, int h = 48,
                bool bottomUp = false, int* result = nullptr)
    {
        Picture from(w, h, bottomUp), to(w, h, bottomUp), out(w, h, bottomUp);
        from.Fill(FromColour);
        to.Fill(ToColour);
        out.Fill([](int, int) { return 0x12345678u; });
        TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
        TransitionParam param{id, direction, tiles};
        int r = Find(id)(&set, &param, pos, total);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 1) << id;
        return out;
    }

    ULONG_PTR m_token = 0;
    com::Module m_module;
    TransitionModule m_plugin{};
};

// Share of pixels of `out` that are not within `tolerance` of `want`.
template <typename Want>
double Mismatch(Picture& out, Want want, int tolerance)
{
    int bad = 0;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            if (!Near(out.At(x, y), want(x, y), tolerance)) ++bad;
    return double(bad) / (out.w * out.h);
}

const int kPixelCopyIds[] = {300, 312, 313, 331, 332, 333, 334, 335, 336, 337};
bool IsPixelCopy(int id)
{
    for (int p : kPixelCopyIds)
        if (p == id) return true;
    return false;
}

TEST_F(Glidepane, RegistrationTableAndLookup)
{
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(m_plugin.name)), u"Slide");
    auto reg = reinterpret_cast<RegisterTransitionFunc>(m_module.Symbol("RegisterTransition"));
    EXPECT_EQ(reg(nullptr, nullptr), 0);

    std::vector<const TransitionInfo*> seen;
    m_plugin.enumTransitions(
        [](const TransitionInfo* info, void* user) {
            static_cast<std::vector<const TransitionInfo*>*>(user)->push_back(info);
            return 0; // asks to stop: this plug-in offers every record anyway
        },
        &seen);
    ASSERT_EQ(seen.size(), 38u);
    std::vector<int> ids;
    for (auto* info : seen) ids.push_back(info->id);
    EXPECT_EQ(ids[18], 318);
    EXPECT_EQ(ids[19], 320);
    EXPECT_EQ(ids[20], 319);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(seen[1]->name)), u"Slide Zoom Out & Fade");
    EXPECT_EQ(seen[12]->rotate * 10 + seen[12]->tile, 10); // "Push"
    EXPECT_EQ(seen[33]->rotate * 10 + seen[33]->tile, 0);  // "Canvas"
    for (auto* info : seen) EXPECT_EQ(info->function, Find(info->id));
    EXPECT_NE(Find(319), Find(320));
    EXPECT_EQ(Find(299), nullptr);
    EXPECT_EQ(Find(338), nullptr);
    m_plugin.enumTransitions(nullptr, nullptr);
}

// Every transition begins with the from picture and ends with the to picture:
// exactly for the pixel-copy ones, up to edge pixels for the drawn ones.
TEST_F(Glidepane, EndsAreTheTwoPictures)
{
    for (int id = 300; id <= 337; ++id)
        for (int dir = 0; dir < 4; ++dir)
            for (int tiles : {0, 2, 4}) {
                // Drawn ones may differ on one edge row or column per tile.
                const double allowed = IsPixelCopy(id) ? 0.0 : 0.07;
                Picture end = Run(id, dir, tiles, 10, 10);
                EXPECT_LE(Mismatch(end, ToColour, 2), id == 330 ? 0.1 : allowed)
                    << id << " dir " << dir << " tiles " << tiles;
                if (id == 301) continue; // begins with the from picture magnified
                Picture start = Run(id, dir, tiles, 0, 10);
                EXPECT_LE(Mismatch(start, FromColour, 2), allowed) << id << " dir " << dir << " tiles " << tiles;
            }
}

TEST_F(Glidepane, BottomUpFramesGiveTheSamePictures)
{
    for (int id = 300; id <= 337; ++id) {
        if (id == 333) continue; // random scatter
        Picture down = Run(id, 1, 2, 3, 8);
        Picture up = Run(id, 1, 2, 3, 8, 64, 48, true);
        EXPECT_LE(Mismatch(
                      up, [&](int x, int y) { return down.At(x, y); }, 2),
                  IsPixelCopy(id) ? 0.0 : 0.07)
            << id;
    }
}

TEST_F(Glidepane, PixelCopyExamples)
{
    // Barn Door, one tile, horizontal doors, halfway.
    Picture barn = Run(337, 0, 1, 1, 2, 720, 480);
    EXPECT_EQ(barn.At(0, 5), FromColour(180, 5));
    EXPECT_EQ(barn.At(179, 5), FromColour(359, 5));
    EXPECT_EQ(barn.At(180, 5), ToColour(180, 5));
    EXPECT_EQ(barn.At(539, 5), ToColour(539, 5));
    EXPECT_EQ(barn.At(540, 5), FromColour(360, 5));
    EXPECT_EQ(barn.At(719, 5), FromColour(539, 5));

    // Push upwards a quarter of the way on 480 rows.
    Picture push = Run(312, 3, 1, 1, 4, 64, 480);
    EXPECT_EQ(push.At(3, 0), FromColour(3, 120));
    EXPECT_EQ(push.At(3, 359), FromColour(3, 479));
    EXPECT_EQ(push.At(3, 360), ToColour(3, 0));

    // Fly In from the left, halfway: band 3 (rows 240-319) is filling.
    Picture fly = Run(332, 0, 1, 1, 2, 720, 480);
    EXPECT_EQ(fly.At(0, 250), ToColour(360, 250));
    EXPECT_EQ(fly.At(359, 250), ToColour(719, 250));
    EXPECT_EQ(fly.At(360, 250), FromColour(360, 250));
    EXPECT_EQ(fly.At(500, 100), ToColour(500, 100));
    EXPECT_EQ(fly.At(500, 400), FromColour(500, 400));

    // SlideInterlace: rows 0-7 enter from the left, rows 8-15 from the right.
    Picture inter = Run(313, 0, 1, 1, 4, 64, 48);
    EXPECT_EQ(inter.At(0, 3), ToColour(48, 3));
    EXPECT_EQ(inter.At(63, 3), FromColour(63, 3));
    EXPECT_EQ(inter.At(63, 10), ToColour(15, 10));
    EXPECT_EQ(inter.At(0, 10), FromColour(0, 10));
}

TEST_F(Glidepane, BlurAveragesABoxAndKeepsAlpha)
{
    auto run = [&](unsigned pos) {
        Picture from(32, 32), to(32, 32), out(32, 32);
        from.Fill([](int x, int y) { return 0x80000000u | uint32_t(x); });
        to.Fill([](int x, int y) { return 0x40000000u | uint32_t(x + 100); });
        TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
        TransitionParam param{335, 0, 1};
        EXPECT_EQ(Find(335)(&set, &param, pos, 20), 1);
        return out;
    };
    Picture before = run(9); // 9 x 9 box over from: columns 6..14 around x = 10
    EXPECT_EQ(before.At(10, 10), 0x80000000u | 10u);
    EXPECT_EQ(before.At(0, 0), 0x80000000u | 2u); // box cut at the edge: columns 0..4
    Picture half = run(10);                       // 10 x 10 box over to: columns 5..14
    EXPECT_EQ(half.At(10, 10), 0x40000000u | 109u);
}

// "Canvas" moves each pixel along its row by a shift drawn from the C
// library's rand() sequence, which starts afresh in each thread: the rule
// written out with the sequence, in a new thread, over a run of positions
// (scatter widths 1 to 40) and a row wider than the scatter.
TEST_F(Glidepane, CanvasShiftsEachPixelByItsRandomNumber)
{
    std::thread([&] {
        uint32_t state = 1;
        const unsigned total = 24;
        for (unsigned pos = 0; pos <= total; ++pos) {
            Picture from(53, 7), to(53, 7), out(53, 7);
            from.Fill(FromColour);
            to.Fill(ToColour);
            TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
            TransitionParam param{333, 0, 1};
            ASSERT_EQ(Find(333)(&set, &param, pos, total), 1);
            const bool second = 2.0 * pos > total;
            int c = int((1 - (second ? 2.0 * pos - total : total - 2.0 * pos) / total) * 40);
            if (c <= 0) c = 1;
            Picture& source = second ? to : from;
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 53; ++x) {
                    state = state * 214013u + 2531011u;
                    const int r = int((state >> 16) & 0x7FFF);
                    const int gx = std::clamp(x + int((r % c) - c / 2.0), 0, 52);
                    ASSERT_EQ(out.At(x, y), source.At(gx, y)) << "pos " << pos << " at " << x << "," << y;
                }
        }
    }).join();
}

// The box mean written out pixel by pixel, against the transition on
// pictures of every channel value, odd sizes, both row orders and every
// position of a 20-step transition (box sizes 0 to 20). The saturated
// pictures give boxes summing to 0 and to 255 times their size, the ends of
// the range the means are worked out over.
TEST_F(Glidepane, BlurIsTheExactBoxMeanAtEverySizeAndPosition)
{
    struct Size {
        int w, h;
        bool bottomUp;
        bool saturated;
    };
    for (const Size size : {Size{37, 23, false, false}, Size{5, 41, true, false}, Size{1, 1, false, false},
                            Size{64, 3, true, false}, Size{45, 43, false, true}}) {
        for (unsigned pos = 0; pos <= 20; ++pos) {
            Picture from(size.w, size.h, size.bottomUp), to(size.w, size.h, size.bottomUp),
                out(size.w, size.h, size.bottomUp);
            if (size.saturated) {
                // White and black halves with a line of blue across each.
                const auto halves = [](int x, int y) {
                    return y == 30 || x == 9 ? 0xFF0000FFu : x < 22 ? 0xFFFFFFFFu : 0x7F000000u;
                };
                from.Fill(halves);
                to.Fill([&](int x, int y) { return halves(44 - x, 42 - y); });
            } else {
                from.Fill([](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u); });
                to.Fill([](int x, int y) { return uint32_t((x + 7) * 40503u ^ (y + 3) * 2654435761u); });
            }
            TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
            TransitionParam param{335, 0, 1};
            ASSERT_EQ(Find(335)(&set, &param, pos, 20), 1);
            const bool first = 2 * pos < 20;
            const int c = first ? int(pos * 20 / 20) : int((1 - pos / 20.0) * 20.0);
            const int d = c / 2;
            Picture& source = first ? from : to;
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x) {
                    uint32_t want = source.At(x, y);
                    if (c > 0) {
                        uint32_t sums[3] = {0, 0, 0}, n = 0;
                        for (int yy = std::max(0, y - d); yy < std::min(size.h, y - d + c); ++yy)
                            for (int xx = std::max(0, x - d); xx < std::min(size.w, x - d + c); ++xx, ++n)
                                for (int k = 0; k < 3; ++k) sums[k] += Channel(source.At(xx, yy), 8 * k);
                        want = (want & 0xFF000000u) | sums[2] / n << 16 | sums[1] / n << 8 | sums[0] / n;
                    }
                    ASSERT_EQ(out.At(x, y), want)
                        << size.w << "x" << size.h << " pos " << pos << " at " << x << "," << y;
                }
        }
    }
}

// Each tile's four corners show `from` folded in from the tile's middle, the
// rest shows `to`: the rule written out pixel by pixel, over tile counts,
// odd sizes and positions.
TEST_F(Glidepane, FourCrossFoldsEachTileCornerFromItsMiddle)
{
    struct Size {
        int w, h;
        bool bottomUp;
    };
    for (const Size size : {Size{64, 48, false}, Size{37, 23, true}, Size{5, 3, false}})
        for (int tiles : {1, 3, 4})
            for (unsigned pos : {0u, 3u, 10u, 17u, 20u}) {
                Picture out = Run(334, 0, tiles, pos, 20, size.w, size.h, size.bottomUp);
                const int n = std::max(1, std::min({tiles, size.w, size.h}));
                const int tw = size.w / n, th = size.h / n;
                const float q = static_cast<float>(1.0 - pos / 20.0);
                const int h = int(q * (th / 2.0)), m = int(q * (tw / 2.0));
                auto clamp = [](int v, int hi) { return std::min(std::max(v, 0), hi); };
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x) {
                        const int ox = x - x % tw, lx = x % tw, oy = y - y % th, ly = y % th;
                        const int xl = clamp(int(tw / 2.0 + ox - m + lx), size.w - 1);
                        const int xr = clamp(int(ox + lx + m - tw / 2.0), size.w - 1);
                        const int yt = clamp(int(th / 2.0 + oy - h + ly), size.h - 1);
                        const int yb = clamp(int(oy + ly + h - th / 2.0), size.h - 1);
                        const bool left = lx < m, right = lx >= tw - m, top = ly < h, bottom = ly >= th - h;
                        uint32_t want = ToColour(x, y);
                        if (left && top)
                            want = FromColour(xl, yt);
                        else if (right && top)
                            want = FromColour(xr, yt);
                        else if (left && bottom)
                            want = FromColour(xl, yb);
                        else if (right && bottom)
                            want = FromColour(xr, yb);
                        ASSERT_EQ(out.At(x, y), want) << size.w << "x" << size.h << " tiles " << tiles << " pos " << pos
                                                      << " at " << x << "," << y;
                    }
            }
}

TEST_F(Glidepane, CanvasScattersWithinItsRow)
{
    Picture out = Run(333, 0, 1, 1, 2, 64, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t c = out.At(x, y);
            EXPECT_EQ(Channel(c, 8), y); // never another row
            int sx = Channel(c, 0);      // halfway the source is still from
            EXPECT_GE(sx, std::max(0, x - 20));
            EXPECT_LE(sx, std::min(63, x + 19));
        }
}

TEST_F(Glidepane, PageFoldsTheCornerOverAlongTheFoldLine)
{
    // One 120 x 80 tile, corner 0, fold distance s = 200 / 4 = 50.
    Picture page = Run(314, 0, 1, 1, 4, 120, 80);
    EXPECT_EQ(page.At(10, 10), ToColour(10, 10));   // peeled
    EXPECT_EQ(page.At(60, 10), FromColour(60, 10)); // flat page
    EXPECT_EQ(page.At(10, 70), FromColour(10, 70));
    EXPECT_EQ(page.At(30, 30), FromColour(20, 20)); // flap: from(s - v, s - u)
    EXPECT_EQ(page.At(40, 20), FromColour(30, 10));

    // Corner 3 with s = 150: the peeled part reaches from the bottom-right
    // corner; the page left of u = 120 - 150 is gone, so nothing stays flat.
    Picture late = Run(314, 3, 1, 3, 4, 120, 80);
    EXPECT_EQ(late.At(119, 79), ToColour(119, 79));
    EXPECT_EQ(late.At(60, 60), ToColour(60, 60));
    // The flap mirrors about u + v = 50 in corner distances: (B - v, B - u), B = 50.
    EXPECT_EQ(late.At(10, 30), FromColour(20, 40));
}

TEST_F(Glidepane, DrawnGeometryExamples)
{
    // Close Door from the left hinge, halfway, one 720 x 480 tile: the free
    // edge stands at x = 509.1, 113.1 pixels down.
    auto smooth = [](int x, int y) { return 0xFF000000u | uint32_t(x / 3) | uint32_t(y / 2) << 8; };
    Picture from(720, 480), to(720, 480), out(720, 480);
    from.Fill([](int, int) { return 0xFFFF0000u; });
    to.Fill(smooth);
    TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
    TransitionParam param{326, 0, 1};
    ASSERT_EQ(Find(326)(&set, &param, 1, 2), 1);
    EXPECT_EQ(out.At(600, 240), 0xFFFF0000u);
    EXPECT_EQ(out.At(505, 100), 0xFFFF0000u); // above the lowered free edge
    const double C = std::cos(0.78539815), u = 100 / C, v = 300 - u * 113.137 / 720;
    EXPECT_TRUE(Near(out.At(100, 300), smooth(int(std::lround(u)), int(std::lround(v))), 2))
        << std::hex << out.At(100, 300);

    // Slide Zoom In & Fade halfway: from over to with opacity 127 / 255.
    Picture red(64, 48), blue(64, 48), mix(64, 48);
    red.Fill([](int, int) { return 0xFFFF0000u; });
    blue.Fill([](int, int) { return 0xFF0000FFu; });
    TransitionFrameSet fade{red.Frame(), blue.Frame(), mix.Frame()};
    TransitionParam fp{307, 0, 2};
    ASSERT_EQ(Find(307)(&fade, &fp, 1, 2), 1);
    EXPECT_TRUE(Near(mix.At(20, 20), 0xFF7F0080u, 2)) << std::hex << mix.At(20, 20);

    // Overturn halfway: every strip stands edge-on over black.
    Picture flat = Run(330, 1, 3, 1, 2);
    EXPECT_LE(Mismatch(
                  flat, [](int, int) { return 0xFF000000u; }, 0),
              0.05);
}

TEST_F(Glidepane, DrawnSlidesHalfWay)
{
    // "Slide 1", four strips of 180 on 720 columns, sliding right: each
    // strip keeps to in its left half and shows from's left half in its right.
    Picture slide = Run(306, 2, 4, 1, 2, 720, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 720; ++x)
            ASSERT_EQ(slide.At(x, y), x % 180 < 90 ? ToColour(x, y) : FromColour(x - 90, y)) << x << "," << y;

    // "Roll Star Out" on one 720 x 480 tile: Ri = 216.3 and Ro = 566.4
    // about (360, 240), turned half a turn, so an outer point stands straight
    // up and an inner corner straight down.
    Picture star = Run(322, 0, 1, 1, 2, 720, 480);
    struct Probe {
        int x, y;
        bool to;
    };
    const Probe probes[] = {
        {360, 10, true},   // up the tip at 270 degrees, beyond Ri
        {360, 452, true},  // 212 down: inside Ri
        {360, 461, false}, // 221 down: past the inner corner
        {693, 132, true},  // 350 out along the tip at 342 degrees
        {693, 348, false}, // 350 out towards the inner corner at 18 degrees
    };
    for (const Probe& p : probes)
        EXPECT_EQ(star.At(p.x, p.y), p.to ? ToColour(p.x, p.y) : FromColour(p.x, p.y)) << p.x << "," << p.y;

    // "Rotate Zoom Out": the to tile at half size, turned half a turn about
    // the centre, so out(c + d) shows to(c - 2d) inside [180, 540) x [120, 360).
    auto smooth = [](int x, int y) { return 0xFF000000u | uint32_t(x / 3) | uint32_t(y / 2) << 8; };
    Picture from(720, 480), to(720, 480), out(720, 480);
    from.Fill([](int, int) { return 0xFFFF0000u; });
    to.Fill(smooth);
    TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
    TransitionParam param{324, 0, 1};
    ASSERT_EQ(Find(324)(&set, &param, 1, 2), 1);
    EXPECT_TRUE(Near(out.At(400, 270), smooth(280, 180), 2)) << std::hex << out.At(400, 270);
    EXPECT_TRUE(Near(out.At(460, 320), smooth(160, 80), 2)) << std::hex << out.At(460, 320);
    EXPECT_TRUE(Near(out.At(190, 240), smooth(700, 240), 2)) << std::hex << out.At(190, 240);
    EXPECT_TRUE(Near(out.At(360, 130), smooth(360, 460), 2)) << std::hex << out.At(360, 130);
    for (auto [x, y] : {std::pair{170, 240}, {550, 240}, {360, 110}, {360, 370}})
        EXPECT_EQ(out.At(x, y), 0xFFFF0000u) << x << "," << y;
}

// With several tiles the star of each tile is cut to its tile: at the end
// the tiles meet without a seam of the base picture.
TEST_F(Glidepane, RollStarEndsOnTheDrawnPictureForEveryTileCount)
{
    for (int tiles : {1, 2, 3, 4}) {
        Picture out = Run(322, 0, tiles, 10, 10, 60, 48);
        EXPECT_EQ(Mismatch(out, ToColour, 0), 0.0) << "out, tiles " << tiles;
        Picture in = Run(321, 0, tiles, 0, 10, 60, 48);
        EXPECT_EQ(Mismatch(in, FromColour, 0), 0.0) << "in, tiles " << tiles;
    }
}

TEST_F(Glidepane, FadePairRunsOnTwoThreadsAtOnce)
{
    // Two frame sizes, so that every call of one thread re-sizes the shared
    // scratch picture under the other's feet unless the calls take turns.
    const int widths[2] = {64, 96};
    const Picture single[2] = {Run(307, 0, 2, 3, 8, widths[0], 48), Run(307, 0, 2, 3, 8, widths[1], 48)};
    std::vector<Picture> results[2];
    auto work = [&](int i) {
        for (int k = 0; k < 40; ++k) results[i].push_back(Run(307, 0, 2, 3, 8, widths[i], 48));
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i)
        for (size_t k = 0; k < results[i].size(); ++k)
            EXPECT_EQ(results[i][k].mem, single[i].mem) << "width " << widths[i] << " call " << k;
}

TEST(GlidepaneWithoutGdiPlus, DrawnTransitionsFailInsteadOfLeavingABrokenFrame)
{
    com::Module module;
    ASSERT_TRUE(module.Load(testsupport::ProgramFolder() + "/TransitionPlugs/Glidepane.so"));
    auto reg = reinterpret_cast<RegisterTransitionFunc>(module.Symbol("RegisterTransition"));
    TransitionModule plugin{};
    ASSERT_EQ(reg(&plugin, nullptr), 1);
    Picture from(16, 16), to(16, 16), out(16, 16);
    TransitionFrameSet set{from.Frame(), to.Frame(), out.Frame()};
    TransitionParam param{326, 0, 1};
    EXPECT_EQ(plugin.findTransitionFunc(326)(&set, &param, 1, 2), 0);
    param.id = 337;
    EXPECT_EQ(plugin.findTransitionFunc(337)(&set, &param, 1, 2), 1); // computed on the CPU
}

} // namespace
