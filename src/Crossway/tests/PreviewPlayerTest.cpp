// The preview player playing the "Alpha" plug-in's transitions into a host
// window of the window layer, read back from what the window shows.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "Crossway.h"
#include "TransitionPreview.h"
#include "base/Time.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "win32/Surface.h"
#include "win32/Windows.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr LONGLONG kSecond = 10000000;
constexpr int kFade = 0; // the plug-in's plain fade: out = from + (to - from) x pos / total

std::mutex g_logLock;
std::vector<std::u16string> g_log;
// The thread each line was logged on, with its niceness then.
std::vector<std::pair<pid_t, int>> g_logThreads;

int OwnNiceness()
{
    return getpriority(PRIO_PROCESS, 0);
}

void CollectLog(const WCHAR* text)
{
    std::lock_guard guard(g_logLock);
    g_log.emplace_back(base::View(text));
    g_logThreads.emplace_back(gettid(), OwnNiceness());
}

int LogCount(std::u16string_view text)
{
    std::lock_guard guard(g_logLock);
    int n = 0;
    for (const auto& line : g_log) n += line.find(text) != std::u16string::npos;
    return n;
}

void ClearLog()
{
    std::lock_guard guard(g_logLock);
    g_log.clear();
    g_logThreads.clear();
}

LRESULT HostProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(wnd, message, wParam, lParam);
}

HWND MakeHost(int width, int height)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = u"DwPreviewHost";
        RegisterClassW(&wc);
        registered = true;
    }
    HWND host = CreateWindowExW(0, u"DwPreviewHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                nullptr, nullptr, nullptr);
    return host;
}

void Dispatch(const MSG& msg)
{
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// Dispatches what arrives for `duration`.
void PumpFor(std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    MSG msg;
    while (Clock::now() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
        Sleep(2);
    }
}

class PreviewPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(testsupport::ProgramFolder() + "/TransitionPlugs/Mistveil.so"))
            GTEST_SKIP() << "the Alpha plug-in is not built";
        win32::EnsureApplication();
        ClearLog();
        ASSERT_EQ(InitCrossway(CollectLog), 1);
        m_crossway = true;
    }

    void TearDown() override
    {
        DeInitPreviewTransition();
        if (m_crossway) DeInitCrossway();
        if (m_host) DestroyWindow(m_host);
    }

    std::u16string Picture(const std::string& name, int width, int height, QColor colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = m_folder.File(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return base::Utf8ToUtf16(path);
    }

    // A host of the given client size with the preview inside, black to white.
    HWND Prepare(int width, int height, int fps)
    {
        m_host = MakeHost(width, height);
        EXPECT_EQ(InitPreviewTransition(), 1);
        const auto black = Picture("black.png", 64, 48, Qt::black);
        const auto white = Picture("white.png", 64, 48, Qt::white);
        EXPECT_EQ(ReadyToPlayTransition(m_host, black.c_str(), white.c_str(), fps), 1);
        return Preview();
    }

    HWND Preview() const { return GetWindow(m_host, GW_CHILD); }

    // What the preview shows at (x, y), after any pending paint.
    QRgb Shown(int x, int y) const
    {
        UpdateWindow(Preview());
        return win32::GrabWindow(Preview()).pixel(x, y) & 0x00FFFFFF;
    }
    int Grey(int x = 8, int y = 8) const { return qRed(Shown(x, y)); }

    // The grey shown after each tick of a playback, until no tick comes for
    // `quiet` (the playback ended) or a bound passes.
    std::vector<int> Ticks(std::chrono::milliseconds quiet = std::chrono::milliseconds(400))
    {
        std::vector<int> greys;
        auto lastTick = Clock::now();
        const auto bound = Clock::now() + std::chrono::seconds(20);
        MSG msg;
        while (Clock::now() - lastTick < quiet && Clock::now() < bound) {
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                Sleep(1);
                continue;
            }
            Dispatch(msg);
            if (msg.message == WM_TIMER && msg.hwnd == Preview()) {
                greys.push_back(Grey());
                lastTick = Clock::now();
            }
        }
        return greys;
    }

    testsupport::TempFolder m_folder;
    HWND m_host = nullptr;
    bool m_crossway = false;
};

TEST_F(PreviewPlayer, PlaysEveryPositionFromFirstToLastThenStandsRewound)
{
    ASSERT_NE(Prepare(160, 120, 20), nullptr);
    const TransitionParam fade{kFade, 0, 1};
    ASSERT_EQ(PlayTransition(&fade, 29 * kSecond / 10), 1); // 2.9 s: 2 whole seconds, 40 frames
    const std::vector<int> greys = Ticks();
    ASSERT_EQ(greys.size(), 41u); // positions 0 to 40 of a total of 40
    EXPECT_EQ(greys.front(), 0);
    EXPECT_EQ(greys.back(), 255);
    for (size_t i = 1; i < greys.size(); ++i) EXPECT_GT(greys[i], greys[i - 1]) << "position " << i;
    EXPECT_NEAR(greys[20], 128, 2);

    // Rewound: the next play starts again at the first picture.
    ASSERT_EQ(PlayTransition(&fade, 1 * kSecond), 1);
    const std::vector<int> again = Ticks();
    ASSERT_EQ(again.size(), 21u);
    EXPECT_EQ(again.front(), 0);
    EXPECT_EQ(LogCount(u"Error parameter"), 0);
}

TEST_F(PreviewPlayer, SeeksToWholeSecondsAndHoldsPastTheEnd)
{
    ASSERT_NE(Prepare(160, 120, 20), nullptr);
    struct Case {
        LONGLONG position;
        int grey;
    };
    const Case cases[] = {
        {15 * kSecond / 10, 128}, // 1.5 s: position 20 of 40
        {29 * kSecond / 10, 255}, // 2.9 s: position 40
        {10 * kSecond, 255},      // past the end: the last position, never one past the total
        {-kSecond, 0},            // before the start: the first
        {0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SeekTransitionTo(c.position), 1);
        EXPECT_NEAR(Grey(), c.grey, 2) << "position " << c.position;
    }
    EXPECT_EQ(LogCount(u"Error parameter"), 0);

    // A play after a seek goes on from there.
    const TransitionParam fade{kFade, 0, 1};
    ASSERT_EQ(SeekTransitionTo(15 * kSecond / 10), 1);
    ASSERT_EQ(PlayTransition(&fade, 2 * kSecond), 1);
    const std::vector<int> greys = Ticks();
    ASSERT_EQ(greys.size(), 21u); // positions 20 to 40
    EXPECT_NEAR(greys.front(), 128, 2);
}

TEST_F(PreviewPlayer, ShortDurationsPlayAsOneSecond)
{
    ASSERT_NE(Prepare(160, 120, 10), nullptr);
    const TransitionParam fade{kFade, 0, 1};
    for (LONGLONG duration : {kSecond / 2, LONGLONG(0)}) {
        ASSERT_EQ(PlayTransition(&fade, duration), 1);
        const std::vector<int> greys = Ticks();
        ASSERT_EQ(greys.size(), 11u) << "duration " << duration;
        EXPECT_EQ(greys.front(), 0);
        EXPECT_EQ(greys.back(), 255);
    }
    EXPECT_EQ(LogCount(u"Error parameter"), 0);
}

TEST_F(PreviewPlayer, RefusesFrameRatesNotAboveZero)
{
    m_host = MakeHost(160, 120);
    ASSERT_EQ(InitPreviewTransition(), 1);
    const auto black = Picture("black.png", 64, 48, Qt::black);
    const auto white = Picture("white.png", 64, 48, Qt::white);
    for (int fps : {0, -25}) EXPECT_EQ(ReadyToPlayTransition(m_host, black.c_str(), white.c_str(), fps), 0) << fps;
    EXPECT_EQ(LogCount(u"is no rate to play a transition at"), 2);
    EXPECT_EQ(ReadyToPlayTransition(m_host, black.c_str(), white.c_str(), 25), 1);
}

TEST_F(PreviewPlayer, LetterboxesPicturesIntoThePreview)
{
    m_host = MakeHost(800, 600);
    ASSERT_EQ(InitPreviewTransition(), 1);
    const auto wide = Picture("wide.png", 1600, 900, Qt::red);
    const auto tall = Picture("tall.png", 600, 800, Qt::blue);
    const auto other = Picture("other.png", 16, 16, Qt::green);

    // Drawn 800 x 450 at y = 75.
    ASSERT_EQ(ReadyToPlayTransition(m_host, wide.c_str(), other.c_str(), 20), 1);
    ASSERT_EQ(SeekTransitionTo(0), 1);
    EXPECT_EQ(Shown(400, 74), 0x000000u);
    EXPECT_EQ(Shown(400, 75), 0xFF0000u);
    EXPECT_EQ(Shown(0, 300), 0xFF0000u);
    EXPECT_EQ(Shown(799, 524), 0xFF0000u);
    EXPECT_EQ(Shown(400, 525), 0x000000u);

    // Drawn 450 x 600 at x = 175, at the size stored with the first parent.
    ClearLog();
    ASSERT_EQ(ReadyToPlayTransition(m_host, tall.c_str(), other.c_str(), 20), 1);
    EXPECT_EQ(LogCount(u"Allready set play transition window...."), 1);
    ASSERT_EQ(SeekTransitionTo(0), 1);
    EXPECT_EQ(Shown(174, 300), 0x000000u);
    EXPECT_EQ(Shown(175, 0), 0x0000FFu);
    EXPECT_EQ(Shown(624, 599), 0x0000FFu);
    EXPECT_EQ(Shown(625, 300), 0x000000u);
}

TEST_F(PreviewPlayer, MissingPictureIsRefusedWithBothPaths)
{
    m_host = MakeHost(160, 120);
    ASSERT_EQ(InitPreviewTransition(), 1);
    const auto black = Picture("black.png", 64, 48, Qt::black);
    const std::u16string missing = base::Utf8ToUtf16(m_folder.File("missing.png"));
    EXPECT_EQ(ReadyToPlayTransition(m_host, black.c_str(), missing.c_str(), 20), 0);
    EXPECT_EQ(LogCount(black + u" or " + missing + u" don't exist..."), 1);
    EXPECT_EQ(ReadyToPlayTransition(nullptr, black.c_str(), black.c_str(), 20), 0);
}

TEST_F(PreviewPlayer, EndingTheManagerFirstLeavesThePlayerHarmless)
{
    ASSERT_NE(Prepare(160, 120, 20), nullptr);
    const TransitionParam fade{kFade, 0, 1};
    ASSERT_EQ(PlayTransition(&fade, kSecond), 1);
    PumpFor(std::chrono::milliseconds(120));
    ASSERT_EQ(DeInitCrossway(), 1);
    m_crossway = false;
    const int shownBefore = Grey();
    // A new manager is not the one the player was made with.
    ASSERT_EQ(InitCrossway(CollectLog), 1);
    m_crossway = true;
    const std::vector<int> greys = Ticks();
    EXPECT_FALSE(greys.empty());
    for (int grey : greys) EXPECT_EQ(grey, shownBefore);
    EXPECT_GE(LogCount(u"Please Initialize Manager first..."), 1);
    EXPECT_EQ(SeekTransitionTo(kSecond), 1);
    EXPECT_EQ(Grey(), shownBefore);

    const HWND preview = Preview();
    DeInitPreviewTransition();
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_EQ(StopTransition(), 0);
}

// Frames are computed on the player's own thread, below the priority of the
// thread that started it: a playback without pictures logs the manager's
// complaint from there at every tick.
TEST_F(PreviewPlayer, FramesAreComputedOnAThreadOfItsOwnBelowNormalPriority)
{
    ASSERT_EQ(InitPreviewTransition(), 1);
    const TransitionParam fade{kFade, 0, 1};
    ASSERT_EQ(PlayTransition(&fade, kSecond), 1);
    const auto bound = Clock::now() + std::chrono::seconds(20);
    while (LogCount(u"Error parameter") < 3 && Clock::now() < bound) PumpFor(std::chrono::milliseconds(20));
    ASSERT_GE(LogCount(u"Error parameter"), 3);
    std::lock_guard guard(g_logLock);
    for (const auto& [thread, nice] : g_logThreads) {
        EXPECT_NE(thread, gettid());
        EXPECT_GT(nice, OwnNiceness());
    }
}

// A host may start and drive the player from a thread of its own: the
// window is made on the GUI thread once that thread comes to it, and until
// then the exports give up after their wait.
TEST_F(PreviewPlayer, AHostThreadStartsAndDrivesThePlayer)
{
    m_host = MakeHost(160, 120);
    const auto black = Picture("black.png", 64, 48, Qt::black);
    const auto white = Picture("white.png", 64, 48, Qt::white);
    auto hostThread = [&](const std::function<int()>& call) {
        auto result = std::async(std::launch::async, call);
        // The GUI thread serves the window while the host thread waits.
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            PumpFor(std::chrono::milliseconds(5));
        return result.get();
    };
    // Started elsewhere while the GUI thread is busy: not ready within the wait.
    auto started = std::async(std::launch::async, [&] {
        const int init = InitPreviewTransition();
        return std::make_pair(init, ReadyToPlayTransition(m_host, black.c_str(), white.c_str(), 20));
    });
    const auto [init, early] = started.get();
    EXPECT_EQ(init, 1);
    EXPECT_EQ(early, 0);
    EXPECT_EQ(hostThread([&] { return ReadyToPlayTransition(m_host, black.c_str(), white.c_str(), 20); }), 1);
    EXPECT_EQ(hostThread([&] { return SeekTransitionTo(15 * kSecond / 10); }), 1);
    EXPECT_NEAR(Grey(), 128, 2);
    EXPECT_EQ(hostThread([&] { return StopTransition(); }), 1);
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Grey(), 0);
}

TEST(PreviewPlayerLifecycle, AnswersNothingBeforeTheManagerAndWorksAgainAfterAnEnd)
{
    if (!std::filesystem::exists(testsupport::ProgramFolder() + "/TransitionPlugs/Mistveil.so"))
        GTEST_SKIP() << "the Alpha plug-in is not built";
    win32::EnsureApplication();
    const TransitionParam fade{kFade, 0, 1};
    EXPECT_EQ(InitPreviewTransition(), 0);
    ASSERT_EQ(InitCrossway(nullptr), 1);
    // Still the player made without a manager.
    EXPECT_EQ(InitPreviewTransition(), 0);
    EXPECT_EQ(PlayTransition(&fade, kSecond), 0);
    EXPECT_EQ(SeekTransitionTo(0), 0);
    EXPECT_EQ(PauseTransition(), 0);
    DeInitPreviewTransition();

    // Two players one after the other share the one window class.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(InitPreviewTransition(), 1) << round;
        EXPECT_EQ(InitPreviewTransition(), 1) << round;
        EXPECT_EQ(PlayTransition(nullptr, kSecond), 0);
        EXPECT_EQ(PauseTransition(), 1);
        DeInitPreviewTransition();
        EXPECT_EQ(StopTransition(), 0);
    }
    DeInitCrossway();
}

} // namespace
