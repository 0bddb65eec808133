// The media player on a machine without a sound device: views, frames at
// times against FFmpeg's decode, letterboxing, snapshots, play states,
// position notifications, stepping, input on the views and full screen.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "PlayerFixtures.h"
#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "win32/Surface.h"

using namespace playertest;

namespace {

constexpr double kFrameRate = 25.0;
// Our conversion to RGB and back to luma against FFmpeg's own decode.
constexpr double kMinPsnr = 30.0;

// A new fixture object is built for each test, so no player or stream carries over. Members are
// destroyed in reverse order: the streams and the player are released before the host window goes.
class PlayerTest : public ::testing::Test {
protected:
    // Runs once before the first SetUp, so the sound server is already set when a player is made.
    static void SetUpTestSuite() { UseNoSoundDevice(); }

    void SetUp() override { player = NewPlayer(); }

    // A view of `rect` in the host showing the fixture's video as the main stream.
    com::ComPtr<IPlayerView> MainView(RECT rect, const std::string& path = fixtures::H264Mp4())
    {
        com::ComPtr<IPlayerView> view = NewView(player.Get(), host.Handle(), rect);
        // The streams stay in the fixture so that a test can attach the audio of the same file
        // afterwards. A second call replaces them.
        streams = OpenStreams(path);
        EXPECT_EQ(view->SetStream(streams.video.Get(), PLAYER_VIEW_MAIN), S_OK);
        return view;
    }

    static HWND WindowOf(IPlayerView* view)
    {
        HWND wnd = nullptr;
        EXPECT_EQ(view->GetWindow(&wnd), S_OK);
        return wnd;
    }

    // What the view shows once the queue has run.
    static QImage Shown(IPlayerView* view)
    {
        // Gives pending paint messages time to run; without this the grab could show the picture
        // from before the last seek.
        PumpFor(0.1);
        return win32::GrabWindow(WindowOf(view)).convertToFormat(QImage::Format_RGB32);
    }

    HostWindow host{320, 240};
    com::ComPtr<IMediaPlayer> player;
    FileStreams streams;
};

bool IsBlack(QRgb p)
{
    // The margin of 20 leaves room for compression noise, as the snapshot test applies this to a
    // JPEG.
    return qRed(p) < 20 && qGreen(p) < 20 && qBlue(p) < 20;
}

TEST_F(PlayerTest, FrameShownAtATimeMatchesFfmpegDecode)
{
    // The view has the size of the video, so nothing is scaled and the comparison measures the
    // choice of frame and the colour conversion.
    auto view = MainView(RECT{0, 0, 160, 120});
    // Frames 0 and 49 are the two ends of the clip. 13 and 25 lie one past a multiple of the
    // 12-frame key interval, so an exact seek must not stop at the key frame. Their times are 0.52
    // and 1.0 seconds.
    for (int index : {0, 13, 25, 49}) {
        ASSERT_EQ(player->SeekFrame(index / kFrameRate, PLAYER_SEEK_EXACT), S_OK);
        EXPECT_GE(LumaPsnr(Shown(view.Get()), fixtures::FfmpegFrame(fixtures::H264Mp4(), index)), kMinPsnr)
            << "frame " << index;
    }
}

TEST_F(PlayerTest, PictureIsLetterboxedWithItsAspect)
{
    struct Case {
        RECT view;
        QRect picture; // where the 4:3 picture lands in the view
    };
    // The picture takes the largest 4:3 size that fits and is centred. In 320x120 the height
    // limits it to 160x120, leaving (320 - 160) / 2 = 80 columns on either side; in 160x240 the
    // width does, leaving (240 - 120) / 2 = 60 rows above and below.
    const Case cases[] = {
        {RECT{0, 0, 320, 120}, QRect(80, 0, 160, 120)}, // wide view: borders left and right
        {RECT{0, 0, 160, 240}, QRect(0, 60, 160, 120)}, // tall view: borders above and below
    };
    for (const auto& c : cases) {
        auto view = MainView(c.view);
        ASSERT_EQ(player->SeekFrame(1.0, PLAYER_SEEK_EXACT), S_OK);
        QImage shown = Shown(view.Get());
        // Both probes lie in the middle of a border: (40, 0) and (279, 119) in the wide view, (0,
        // 30) and (159, 209) in the tall one.
        EXPECT_TRUE(IsBlack(shown.pixel(c.picture.left() / 2, c.picture.top() / 2)));
        EXPECT_TRUE(
            IsBlack(shown.pixel(shown.width() - 1 - c.picture.left() / 2, shown.height() - 1 - c.picture.top() / 2)));
        EXPECT_GE(LumaPsnr(shown.copy(c.picture), fixtures::FfmpegFrame(fixtures::H264Mp4(), 25)), kMinPsnr);
        // Removes this case's window before the next case puts another main view into the same
        // host.
        DestroyWindow(WindowOf(view.Get()));
    }
}

TEST_F(PlayerTest, ScaledPictureKeepsItsLeftEdgeAtWidthsOffTheScalersBlock)
{
    // 244 and 1076 (the menu preview's view) leave 4 pixels over a block of 16.
    constexpr int kWidth = 244, kHeight = 183, kEdge = 8;
    // 244x183 is exactly 4:3, so the picture has no borders and column 0 of the view is column 0
    // of the scaled frame.
    auto view = MainView(RECT{0, 0, kWidth, kHeight});
    ASSERT_EQ(player->SeekFrame(1.0, PLAYER_SEEK_EXACT), S_OK);
    const QImage shown = Shown(view.Get());
    ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
    // FFmpeg's own scale of the same frame, its luma alone, at an even height
    // (one row more): the rows above the last are compared.
    testsupport::TempFolder scratch;
    const std::string out = scratch.File("edge.y");
    // The output holds one byte per pixel, so a row is kWidth bytes. The frame picked is number
    // 25, the one the seek to 1.0 second shows.
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-i", fixtures::H264Mp4(), "-vf",
         "select=eq(n\\,25),scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight + 1) + ":flags=bicubic",
         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", out}));
    std::vector<uint8_t> frame;
    ASSERT_TRUE(base::ReadFileBytes(out, frame));
    ASSERT_GE(frame.size(), size_t(kWidth) * kHeight);
    // The leftmost columns, packed as LumaPsnr reads them.
    std::vector<uint8_t> edge;
    // 182 rows of 8 bytes are joined without gaps, because LumaPsnr takes the picture's width, 8
    // here, as the length of a row. The last row is left out on both sides of the comparison.
    for (int y = 0; y < kHeight - 1; ++y)
        edge.insert(edge.end(), frame.begin() + y * kWidth, frame.begin() + y * kWidth + kEdge);
    // About 28 dB here; the stripe the scaler's spill left along the edge gave 15.
    EXPECT_GE(LumaPsnr(shown.copy(0, 0, kEdge, kHeight - 1), edge), 25.0);
}

TEST_F(PlayerTest, SnapshotWritesTheCurrentFrameAsJpeg)
{
    auto view = MainView(RECT{0, 0, 160, 120});
    ASSERT_EQ(player->SeekFrame(1.0, PLAYER_SEEK_EXACT), S_OK);
    testsupport::TempFolder folder;

    // A width and height of 0 ask for the frame's own size, 160x120 for this video.
    SnapshotSettings full{0, 0, 0, 1, 10, 1};
    std::string path = folder.File("full.jpg");
    ASSERT_EQ(player->SaveSnapshot(&full, fixtures::Text(path).Get()), S_OK);
    QImage picture(QString::fromStdString(path));
    ASSERT_EQ(picture.size(), QSize(160, 120));
    EXPECT_GE(LumaPsnr(picture.convertToFormat(QImage::Format_RGB32), fixtures::FfmpegFrame(fixtures::H264Mp4(), 25)),
              kMinPsnr);

    // The chapter editor's thumbnail.
    SnapshotSettings thumb{80, 60, 0, 1, 5, 1};
    path = folder.File("thumb.jpg");
    ASSERT_EQ(player->SaveSnapshot(&thumb, fixtures::Text(path).Get()), S_OK);
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(80, 60));

    // A square picture keeps the 4:3 frame inside black borders.
    SnapshotSettings square{80, 80, 0, 1, 10, 1};
    path = folder.File("square.jpg");
    ASSERT_EQ(player->SaveSnapshot(&square, fixtures::Text(path).Get()), S_OK);
    QImage boxed(QString::fromStdString(path));
    // The 4:3 frame becomes 80x60 in the 80x80 picture, with 10 black rows above and below. Row 2
    // is in the upper border and row 40 in the middle of the frame.
    EXPECT_TRUE(IsBlack(boxed.pixel(40, 2)));
    EXPECT_FALSE(IsBlack(boxed.pixel(40, 40)));

    // These two requests differ from the first one in a single field each: the last set to 0, then
    // the third set to 1. The player has a main view alone, and the two refusals must give
    // different error codes.
    SnapshotSettings second{0, 0, 0, 1, 10, 0};
    EXPECT_EQ(player->SaveSnapshot(&second, fixtures::Text(folder.File("none.jpg")).Get()), E_FAIL);
    SnapshotSettings png{0, 0, 1, 1, 10, 1};
    EXPECT_EQ(player->SaveSnapshot(&png, fixtures::Text(folder.File("x.png")).Get()), E_INVALIDARG);
}

TEST_F(PlayerTest, PlaysSilentlyToTheEndWithOrderedNotifications)
{
    auto view = MainView(RECT{0, 0, 160, 120});
    SoundChain sound = AttachSound(player.Get(), streams.audio.Get());
    // The log is declared after the sound chain and before Play, so it catches the first tick, and
    // it unregisters itself before the chain is released.
    EventLog log(player.Get());
    double duration = 0;
    ASSERT_EQ(player->GetDuration(&duration), S_OK);
    EXPECT_NEAR(duration, 2.0, 0.05);

    ASSERT_EQ(player->Play(), S_OK);
    INT state = -1;
    player->GetPlayState(&state);
    EXPECT_EQ(state, PLAYER_PLAYING);
    ASSERT_TRUE(PumpUntil([&] { return log.Ended(); }));
    // Keeps running after the end so that a late tick or a second end would be logged. Either
    // would break the checks below, which want one end event, in last place.
    PumpFor(0.4);

    std::vector<PlayerEvent> events = log.Events();
    ASSERT_GE(events.size(), 4u);
    double last = -1;
    // Covers the events before the last one. Positions may repeat but not go back, and the
    // duration reported inside the callback must equal the one asked for before playing.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        const PlayerEvent& e = events[i];
        EXPECT_EQ(e.code, PLAYER_EVENT_POSITION);
        EXPECT_EQ(e.what, PLAYER_POSITION_TICK);
        EXPECT_EQ(e.state, PLAYER_PLAYING);
        EXPECT_DOUBLE_EQ(e.duration, duration);
        EXPECT_GE(e.position, last);
        EXPECT_LE(e.position, duration);
        last = e.position;
    }
    const PlayerEvent& end = events.back();
    EXPECT_EQ(end.what, PLAYER_POSITION_END);
    // The state was read inside the callback, so the player must already be stopped when it
    // announces the end.
    EXPECT_EQ(end.state, PLAYER_STOPPED);
    EXPECT_DOUBLE_EQ(end.position, duration);
    player->GetPlayState(&state);
    EXPECT_EQ(state, PLAYER_STOPPED);
    // The last frame stays on screen.
    EXPECT_GE(LumaPsnr(Shown(view.Get()), fixtures::FfmpegFrame(fixtures::H264Mp4(), 49)), kMinPsnr);
}

TEST_F(PlayerTest, SoundWithoutADevicePlaysItsLengthSilentlyAndIsLoggedOnce)
{
    testsupport::TempFolder folder;
    std::string programFolder = base::ProgramFolder();
    // The log is written below the program folder, so that is pointed at the test's own folder and
    // put back afterwards.
    base::SetProgramFolder(folder.Path());
    ASSERT_EQ(KvLogInit(u"Log.txt", -1, -1, 0), 0);
    // Two rounds use the same player, so a message repeated for each playback would show up twice
    // in the log. No view is attached: the sound by itself has to carry the position to the end.
    for (int round = 0; round < 2; ++round) {
        FileStreams tone = OpenStreams(fixtures::Wav());
        SoundChain sound = AttachSound(player.Get(), tone.audio.Get());
        EventLog log(player.Get());
        ASSERT_EQ(player->Play(), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return log.Ended(); }));
        std::vector<PlayerEvent> events = log.Events();
        EXPECT_GE(events.size(), 3u); // ticks over the second, then the end
        EXPECT_NEAR(events.back().position, 1.0, 0.01);
    }
    // The log is closed before it is read, so that its text is complete.
    KvLogClose();
    base::SetProgramFolder(programFolder);
    std::string text;
    ASSERT_TRUE(base::ReadFileText(folder.File("Log/Log.txt"), text));
    size_t first = text.find("No sound output device");
    EXPECT_NE(first, std::string::npos);
    // The second search starts one character after the first hit. If there was no hit, first + 1
    // wraps to 0 and this search finds nothing either, so the check above is the one that fails.
    EXPECT_EQ(text.find("No sound output device", first + 1), std::string::npos);
}

TEST_F(PlayerTest, PauseHoldsThePositionAndResumeGoesOn)
{
    // Has to come before MainView, while the player has neither a picture nor a sound stream.
    EXPECT_EQ(player->Play(), E_FAIL); // nothing attached
    auto view = MainView(RECT{0, 0, 160, 120});
    EventLog log(player.Get());
    ASSERT_EQ(player->Play(), S_OK);
    PumpFor(0.6);
    ASSERT_EQ(player->Pause(), S_OK);
    // A second Pause is no error, but it tells the caller that nothing changed.
    EXPECT_EQ(player->Pause(), S_FALSE);
    INT state = -1;
    player->GetPlayState(&state);
    EXPECT_EQ(state, PLAYER_PAUSED);
    double paused = 0, later = 0;
    player->GetPosition(&paused);
    EXPECT_GT(paused, 0.0);
    size_t seen = log.Events().size();
    PumpFor(0.5);
    player->GetPosition(&later);
    // An exact comparison is meant: a paused position must not drift at all, and no notification
    // may arrive in the meantime.
    EXPECT_EQ(later, paused);
    EXPECT_EQ(log.Events().size(), seen);

    ASSERT_EQ(player->Resume(), S_OK);
    player->GetPlayState(&state);
    EXPECT_EQ(state, PLAYER_PLAYING);
    // Waits for a notification newer than the pause. Its position must not lie before the paused
    // one, which would mean that playing had started over.
    ASSERT_TRUE(PumpUntil([&] { return log.Events().size() > seen; }));
    EXPECT_GE(log.Events().back().position, paused);

    ASSERT_EQ(player->Stop(), S_OK);
    player->GetPlayState(&state);
    EXPECT_EQ(state, PLAYER_STOPPED);
}

TEST_F(PlayerTest, NextFrameStepsOneFrameAndReportsIt)
{
    auto view = MainView(RECT{0, 0, 160, 120});
    EventLog log(player.Get());
    ASSERT_EQ(player->Seek(10 / kFrameRate, PLAYER_SEEK_EXACT), S_OK);
    ASSERT_EQ(player->NextFrame(), S_OK);
    double position = 0;
    player->GetPosition(&position);
    // One frame lasts 0.04 seconds, so a step from 0.40 leads to 0.44.
    EXPECT_NEAR(position, 11 / kFrameRate, 1e-6);
    // The queue has not been run since NextFrame, so the tick has to be in the log without any
    // pumping by the caller.
    ASSERT_FALSE(log.Events().empty());
    EXPECT_EQ(log.Events().back().what, PLAYER_POSITION_TICK);
    EXPECT_NEAR(log.Events().back().position, 11 / kFrameRate, 1e-6);
    EXPECT_GE(LumaPsnr(Shown(view.Get()), fixtures::FfmpegFrame(fixtures::H264Mp4(), 11)), kMinPsnr);

    // 49 is the last of the 50 frames, so there is nothing to step to.
    ASSERT_EQ(player->Seek(49 / kFrameRate, PLAYER_SEEK_EXACT), S_OK);
    EXPECT_EQ(player->NextFrame(), S_FALSE); // the last frame
}

TEST_F(PlayerTest, SecondViewShowsItsStreamInStep)
{
    auto main = MainView(RECT{0, 0, 160, 120});
    auto second = NewView(player.Get(), host.Handle(), RECT{160, 0, 320, 120});
    // The second view gets streams opened for it alone, though from the same file, so its picture
    // can be compared directly with the main view's.
    FileStreams other = OpenStreams(fixtures::H264Mp4());
    ASSERT_EQ(second->SetStream(other.video.Get(), PLAYER_VIEW_SECOND), S_OK);
    INT count = 0;
    com::ComPtr<IPlayerViewMgr> manager;
    player->GetViewManager(manager.Out());
    manager->GetViewCount(&count);
    EXPECT_EQ(count, 2);

    ASSERT_EQ(player->SeekFrame(30 / kFrameRate, PLAYER_SEEK_EXACT), S_OK);
    EXPECT_GE(LumaPsnr(Shown(second.Get()), fixtures::FfmpegFrame(fixtures::H264Mp4(), 30)), kMinPsnr);

    // Played and paused, both show the same frame.
    EventLog log(player.Get());
    ASSERT_EQ(player->Play(), S_OK);
    // Two notifications show that playback is under way before it is paused.
    ASSERT_TRUE(PumpUntil([&] { return log.Events().size() >= 2; }));
    ASSERT_EQ(player->Pause(), S_OK);
    QImage a = Shown(main.Get()), b = Shown(second.Get());
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    // The mean gray difference must stay below 2 of 255 levels. Both views are 160x120, so one
    // pair of loops fits both pictures.
    EXPECT_LT(sum / (a.width() * a.height()), 2.0);

    // Redraw reads the frame at the position again.
    EXPECT_EQ(player->Redraw(-1), S_OK);
    EXPECT_EQ(player->Redraw(2), E_INVALIDARG);
}

// The program hooks a view's window procedure for clicks, moves, keys and
// the cursor, and lays crop frames over it as child windows.
WNDPROC g_viewProc = nullptr;
// Messages in order of arrival with one value for comparison. It is global because a window
// procedure gets no pointer to the test; the test clears it first.
std::vector<std::pair<UINT, LPARAM>> g_seen;
// Notes the messages of interest and passes every message on to the view's own procedure, so the
// view still behaves as it would without the hook. For a key the value kept is the virtual key
// from wParam, since lParam holds repeat and scan data.
LRESULT Hook(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE || message == WM_KEYDOWN ||
        message == WM_SETCURSOR)
        g_seen.emplace_back(message, message == WM_KEYDOWN ? LPARAM(wParam) : lParam);
    return CallWindowProcW(g_viewProc, wnd, message, wParam, lParam);
}

TEST_F(PlayerTest, ViewTakesInputAndKeepsChildWindowsOverThePicture)
{
    auto view = MainView(RECT{40, 20, 200, 140});
    HWND wnd = WindowOf(view.Get());
    g_seen.clear();
    g_viewProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Hook)));

    // The events go to the host's top widget in host coordinates. The view starts at (40, 20), so
    // a click at (60, 40) must reach it as (20, 20).
    QWidget* top = win32::WindowWidget(host.Handle());
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), QPointF(60, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 40), QPointF(60, 40), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 40), QPointF(60, 40), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(top, &move);
    QApplication::sendEvent(top, &press);
    QApplication::sendEvent(top, &release);
    PumpFor(0.05); // the click gives the view the focus
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(top, &space);
    PumpFor(0.1);
    auto seen = [](UINT m, LPARAM l) {
        return std::find(g_seen.begin(), g_seen.end(), std::make_pair(m, l)) != g_seen.end();
    };
    EXPECT_TRUE(seen(WM_MOUSEMOVE, MAKELPARAM(20, 20)));
    EXPECT_TRUE(seen(WM_LBUTTONDOWN, MAKELPARAM(20, 20)));
    EXPECT_TRUE(seen(WM_LBUTTONUP, MAKELPARAM(20, 20)));
    EXPECT_TRUE(seen(WM_KEYDOWN, LPARAM(VK_SPACE)));
    // The value is not compared here: lParam of WM_SETCURSOR holds a hit-test code and a mouse
    // message, not a position.
    EXPECT_TRUE(std::any_of(g_seen.begin(), g_seen.end(), [](const auto& s) { return s.first == WM_SETCURSOR; }));

    // A gray frame line over the picture stays on top when frames arrive.
    HWND line = CreateWindowExW(0, u"PlayerTestHost", u"", WS_CHILD | WS_VISIBLE, 10, 50, 100, 4, wnd, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(line, nullptr);
    // This frame arrives after the line was created, so a view that painted over its children
    // would cover the line.
    ASSERT_EQ(player->SeekFrame(0.4, PLAYER_SEEK_EXACT), S_OK);
    QImage shown = Shown(view.Get());
    // The line covers columns 10 to 109 and rows 50 to 53 of the view, so (50, 51) lies on it and
    // must have the gray of its window class. (50, 80) lies below it and must show the picture.
    QRgb over = shown.pixel(50, 51);
    EXPECT_NEAR(qRed(over), 128, 2);
    EXPECT_NEAR(qGreen(over), 128, 2);
    EXPECT_NEAR(qBlue(over), 128, 2);
    EXPECT_FALSE(IsBlack(shown.pixel(50, 80)));
    DestroyWindow(line);
    // The view's own procedure goes back in before the test ends, so Hook is not called while the
    // window is being torn down.
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_viewProc));
}

TEST_F(PlayerTest, MaximizedViewFillsItsParentAndRestores)
{
    auto view = MainView(RECT{20, 10, 180, 130});
    HWND wnd = WindowOf(view.Get());
    ShowWindow(wnd, SW_MAXIMIZE);
    RECT r{};
    GetWindowRect(wnd, &r);
    // GetWindowRect answers in screen coordinates. Passing the rectangle as two points maps both
    // of its corners into the host, whose client area is 320x240.
    MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);
    // Restoring must bring back the rectangle the view was created with, from column 20 to 180.
    ShowWindow(wnd, SW_RESTORE);
    GetWindowRect(wnd, &r);
    MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 180);
}

} // namespace
