// The preview player view on the real platform player with a clip made by
// ffmpeg: playback and its events, seeking, stepping, the keys and double
// clicks of the view, the overlay's fit to the picture, and the picture
// kinds of file names.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "Project/MediaPlayer.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace {

using namespace project;

// Puts a player on a host control inside a shown form and writes its three events into one list,
// so tests can check both which events came and in what order. m_last holds the position of the
// latest progress report and is -1 until there is one.
class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form = std::make_unique<vcl::TForm>(nullptr, 0);
        m_form->SetBounds(0, 0, 360, 300);
        m_host = std::make_unique<vcl::TCustomControl>(m_form.get());
        m_host->SetParent(m_form.get());
        // Sized before the player is made, because the player is given the client rectangle. 320
        // by 240 is twice the 160 by 120 clip, the scale that the crop test counts on.
        m_host->SetBounds(10, 10, 320, 240);
        m_form->Show();
        m_user.WaitIdle();
        m_player = std::make_unique<TMediaPlayer>(m_host->ClientRect(), m_host.get());
        m_player->OnProgress = [this](vcl::TObject*, double position, double) {
            m_events.push_back("progress");
            m_last = position;
        };
        m_player->OnMediaEnd = [this](vcl::TObject*) { m_events.push_back("end"); };
        m_player->OnPlayStopped = [this](vcl::TObject*) { m_events.push_back("stopped"); };
    }
    void TearDown() override
    {
        // The player was built on the host and the host on the form, so going from the inside out
        // keeps each parent alive while its child is destroyed.
        m_player.reset();
        m_host.reset();
        m_form.reset();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        // Up to 3000 rounds with a sleep of 5 ms each give a limit of at least 15 seconds. Events
        // are processed on this thread, so the player's handlers can run between the checks. The
        // final call of done() lets a condition met in the last round still count.
        for (int i = 0; i < 3000 && !done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    bool Saw(const std::string& what) const
    {
        return std::find(m_events.begin(), m_events.end(), what) != m_events.end();
    }

    testsupport::ScriptedUser m_user;
    std::unique_ptr<vcl::TForm> m_form;
    std::unique_ptr<vcl::TCustomControl> m_host;
    std::unique_ptr<TMediaPlayer> m_player;
    std::vector<std::string> m_events;
    double m_last = -1;
};

TEST_F(MediaPlayerTest, NothingAttachedDoesNothing)
{
    // The player itself works here, so the refusals below come from having no media attached.
    ASSERT_TRUE(m_player->Available());
    EXPECT_FALSE(m_player->Play());
    EXPECT_FALSE(m_player->Seek(0.5, PLAYER_SEEK_EXACT));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(MediaPlayerTest, PlaysToTheEndAndReportsInOrder)
{
    ASSERT_TRUE(m_player->OpenFile(fixtures::Wide(fixtures::Video1s())));
    EXPECT_TRUE(m_player->HasVideo());
    EXPECT_TRUE(m_player->HasAudio());
    EXPECT_NEAR(m_player->GetDuration(), 1.0, 0.1);
    // Opening a file already gives the overlay the picture size, before anything is played.
    EXPECT_EQ(m_player->Croper()->VideoWidth(), 160);
    EXPECT_EQ(m_player->Croper()->VideoHeight(), 120);
    ASSERT_TRUE(m_player->Play());
    // Waits for the last event of the run; once it is there, the earlier ones can be looked up in
    // the list.
    ASSERT_TRUE(WaitFor([&] { return Saw("stopped"); }));
    EXPECT_TRUE(Saw("progress"));
    const auto end = std::find(m_events.begin(), m_events.end(), "end");
    ASSERT_NE(end, m_events.end());
    // Progress may be reported many times, so the order is checked from the end entry: the stop
    // report must follow it directly.
    EXPECT_EQ(*(end + 1), "stopped");
    EXPECT_TRUE(m_player->IsStopped());
}

TEST_F(MediaPlayerTest, PausedByUserSilencesTicksAndTheStopReport)
{
    ASSERT_TRUE(m_player->OpenFile(fixtures::Wide(fixtures::Video1s())));
    ASSERT_TRUE(m_player->Play());
    ASSERT_TRUE(WaitFor([&] { return Saw("progress"); }));
    ASSERT_TRUE(m_player->Pause());
    // Lets events that were already under way arrive before the list is cleared, so that what
    // comes later belongs to the paused state.
    m_user.WaitIdle();
    m_events.clear();
    // A seek while paused reports the new place at once.
    ASSERT_TRUE(m_player->Seek(0.5, PLAYER_SEEK_EXACT));
    // No events are processed between the seek and this check, so the single report must have been
    // made inside Seek.
    EXPECT_EQ(m_events, std::vector<std::string>{"progress"});
    EXPECT_DOUBLE_EQ(m_last, 0.5);
    EXPECT_DOUBLE_EQ(m_player->GetPosition(), 0.5);
    m_events.clear();
    // A step ticks, but the user's pause keeps the progress quiet.
    EXPECT_TRUE(m_player->NextFrame());
    m_user.WaitIdle();
    EXPECT_FALSE(Saw("progress"));
    EXPECT_GT(m_player->GetPosition(), 0.5);
    // One step moves on by a fraction of a second: past 0.5, but by less than a tenth.
    EXPECT_LT(m_player->GetPosition(), 0.6);
}

TEST_F(MediaPlayerTest, ViewKeysAndDoubleClicks)
{
    ASSERT_TRUE(m_player->OpenFile(fixtures::Wide(fixtures::Video1s())));
    int spaces = 0, toggles = 0, downs = 0;
    m_player->OnSpaceKey = [&](vcl::TObject*) { ++spaces; };
    m_player->OnFullScreenChanged = [&](vcl::TObject*) { ++toggles; };
    m_player->OnViewMouseDown = [&](vcl::TObject*, const POINT*) { ++downs; };
    HWND view = m_player->GetViewHandle();
    ASSERT_TRUE(view);
    // SendMessageW returns only after the view has handled the message, so the counters can be
    // checked without waiting.
    SendMessageW(view, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(spaces, 1);
    const LPARAM at = MAKELPARAM(50, 50);
    // Two ordinary presses at the same point are sent, with no double click message, so the view
    // has to pair them by itself.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view, WM_LBUTTONUP, 0, at);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(m_player->FullScreen());
    EXPECT_EQ(toggles, 1);
    // A third press starts a new pair.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_TRUE(m_player->FullScreen());
    // Escape leaves full screen and goes through the same handler, which brings the toggles to 2.
    SendMessageW(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(m_player->FullScreen());
    EXPECT_EQ(toggles, 2);
    // Every press is reported, the two of the pair and the single one after it, whether or not it
    // toggled anything.
    EXPECT_EQ(downs, 3);
    // Without the toggle a double click in the window does nothing.
    m_player->AllowFullScreenToggle = false;
    // Waits out the double click time with 50 ms to spare, so the third press above cannot pair
    // with the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_FALSE(m_player->FullScreen());
}

TEST_F(MediaPlayerTest, DraggingInsideTheCropRectangleMovesIt)
{
    ASSERT_TRUE(m_player->OpenFile(fixtures::Wide(fixtures::Video1s())));
    TMPVCroper* croper = m_player->Croper();
    // Half the picture width leaves 80 video pixels of room to the right; a rectangle as wide as
    // the picture could not move sideways.
    croper->SetWidth(80);
    HWND view = m_player->GetViewHandle();
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 20));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(60, 20));
    EXPECT_EQ(croper->CropLeft(), 20); // 40 view pixels at half a video pixel each
}

TEST_F(MediaPlayerTest, OutputViewShowsItsOverlayOnHover)
{
    vcl::TCustomControl panel(nullptr);
    panel.SetParent(m_form.get());
    panel.SetBounds(10, 255, 80, 40);
    // Without a parent control no output view is made.
    EXPECT_FALSE(m_player->CreateOutputView(RECT{0, 0, 80, 40}, nullptr));
    ASSERT_TRUE(m_player->CreateOutputView(panel.ClientRect(), &panel));
    ASSERT_TRUE(m_player->OpenFile(fixtures::Wide(fixtures::Video1s())));
    TSourceFactory factory;
    auto resource = factory.CreateAVResource(fixtures::Wide(fixtures::Video1s()));
    ASSERT_TRUE(resource);
    com::ComPtr<IMediaStream> audio, video;
    ASSERT_TRUE(factory.CreateStreams(*resource, audio, video));
    m_player->SetOutputStream(video.Get());
    TMPVCroper* overlay = m_player->OutputCroper();
    ASSERT_TRUE(overlay);
    // The overlay of the output view takes its picture size from the stream, not from the file
    // opened in the main view.
    EXPECT_EQ(overlay->VideoWidth(), 160);
    EXPECT_EQ(overlay->VideoHeight(), 120);
    HWND view = m_player->GetOutputViewHandle();
    // The same mouse move is sent twice, and only the option set in between makes the overlay
    // appear.
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(overlay->Visible());
    m_player->ShowOutputCropOnHover = true;
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(overlay->Visible());
    // The panel is a local and would be destroyed before TearDown, with the player's output view
    // still on it, so the player has to go first.
    m_player.reset();
}

TEST(MediaPlayerFit, AspectGivesTheDisplaySize)
{
    vcl::TForm form(nullptr, 0);
    form.SetBounds(0, 0, 200, 200);
    struct Case {
        int w, h, ax, ay, outW, outH;
    } cases[] = {{720, 480, 4, 3, 640, 480}, {704, 480, 4, 3, 640, 480}, {720, 480, 16, 9, 853, 480},
                 {636, 480, 4, 3, 636, 480}, {320, 240, 0, 0, 320, 240}, {480, 640, 3, 4, 480, 640}};
    // The height is kept and the width follows the aspect in reserved[0] and reserved[1]: 480 * 4
    // / 3 = 640 and 480 * 16 / 9 = 853. A width already close to the result stays, so 636 does not
    // become 640, and an aspect of 0:0 leaves the size alone.
    for (const Case& c : cases) {
        TMPVCroper croper(&form, form.Handle(), 0, 0);
        VideoFormat format{};
        format.width = c.w;
        format.height = c.h;
        format.reserved[0] = c.ax;
        format.reserved[1] = c.ay;
        TMediaPlayer::FitCroper(croper, &format);
        EXPECT_EQ(croper.VideoWidth(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(croper.VideoHeight(), c.outH) << c.w << "x" << c.h;
    }
}

TEST(MediaPlayerImageKind, ByExtension)
{
    struct Case {
        const char16_t* path;
        int kind;
    } cases[] = {{u"/a/b.JPEG", 2}, {u"/a/b.tif", 6}, {u"/a/b", 2},  {u"x.PNG", 4}, {u"x.dib", 1},
                 {u"x.jp2", 5},     {u"x.gif", 3},    {u"x.ico", 7}, {u"x.wmf", 8}, {u"x.emf", 9}};
    // Case is ignored, and a name without an extension gives 2, the same as JPEG. The failure text
    // reads five code units, which the shortest path just fills with its terminator; a shorter
    // entry would be read past its end.
    for (const Case& c : cases) EXPECT_EQ(GetImageKindOfFile(c.path), c.kind) << std::string(c.path, c.path + 5);
}

TEST(MediaPlayerFont, UnknownFamilyFallsBackToSansSerif)
{
    // Run alone, nothing else has made the application (fonts need it) or
    // started GDI+ in this process.
    testsupport::ScriptedUser user;
    ULONG_PTR token = 0;
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    auto font = MakeGPFont(u"No Such Family 1234", 1 | 2 | 16, 0);
    ASSERT_TRUE(font && font->Native());
    // The start values differ from the expected ones, so each getter must really have written its
    // result.
    REAL size = 0;
    INT style = -1;
    GpUnit unit = UnitWorld;
    GdipGetFontSize(font->Native(), &size);
    GdipGetFontStyle(font->Native(), &style);
    GdipGetFontUnit(font->Native(), &unit);
    // The requested size of 0 became 8, and of the flags only 1 and 2 show in the style, as 3.
    EXPECT_FLOAT_EQ(size, 8);
    EXPECT_EQ(style, 3);
    EXPECT_EQ(unit, UnitPixel);
    // GDI+ objects have to be released before the shutdown, so the font cannot be left to the end
    // of the scope.
    font.reset();
    GdiplusShutdown(token);
}

} // namespace
