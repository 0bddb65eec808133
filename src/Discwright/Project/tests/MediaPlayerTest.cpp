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

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = std::make_unique<vcl::TForm>(nullptr, 0);
        form_->SetBounds(0, 0, 360, 300);
        host_ = std::make_unique<vcl::TCustomControl>(form_.get());
        host_->SetParent(form_.get());
        host_->SetBounds(10, 10, 320, 240);
        form_->Show();
        user_.WaitIdle();
        player_ = std::make_unique<TMediaPlayer>(host_->ClientRect(), host_.get());
        player_->OnProgress = [this](vcl::TObject*, double position, double) {
            events_.push_back("progress");
            last_ = position;
        };
        player_->OnMediaEnd = [this](vcl::TObject*) { events_.push_back("end"); };
        player_->OnPlayStopped = [this](vcl::TObject*) { events_.push_back("stopped"); };
    }
    void TearDown() override
    {
        player_.reset();
        host_.reset();
        form_.reset();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000 && !done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    bool Saw(const std::string& what) const { return std::find(events_.begin(), events_.end(), what) != events_.end(); }

    testsupport::ScriptedUser user_;
    std::unique_ptr<vcl::TForm> form_;
    std::unique_ptr<vcl::TCustomControl> host_;
    std::unique_ptr<TMediaPlayer> player_;
    std::vector<std::string> events_;
    double last_ = -1;
};

TEST_F(MediaPlayerTest, NothingAttachedDoesNothing)
{
    ASSERT_TRUE(player_->Available());
    EXPECT_FALSE(player_->Play());
    EXPECT_FALSE(player_->Seek(0.5, PLAYER_SEEK_EXACT));
    EXPECT_TRUE(events_.empty());
}

TEST_F(MediaPlayerTest, PlaysToTheEndAndReportsInOrder)
{
    ASSERT_TRUE(player_->OpenFile(fixtures::Wide(fixtures::Video1s())));
    EXPECT_TRUE(player_->HasVideo());
    EXPECT_TRUE(player_->HasAudio());
    EXPECT_NEAR(player_->GetDuration(), 1.0, 0.1);
    EXPECT_EQ(player_->Croper()->VideoWidth(), 160);
    EXPECT_EQ(player_->Croper()->VideoHeight(), 120);
    ASSERT_TRUE(player_->Play());
    ASSERT_TRUE(WaitFor([&] { return Saw("stopped"); }));
    EXPECT_TRUE(Saw("progress"));
    const auto end = std::find(events_.begin(), events_.end(), "end");
    ASSERT_NE(end, events_.end());
    EXPECT_EQ(*(end + 1), "stopped");
    EXPECT_TRUE(player_->IsStopped());
}

TEST_F(MediaPlayerTest, PausedByUserSilencesTicksAndTheStopReport)
{
    ASSERT_TRUE(player_->OpenFile(fixtures::Wide(fixtures::Video1s())));
    ASSERT_TRUE(player_->Play());
    ASSERT_TRUE(WaitFor([&] { return Saw("progress"); }));
    ASSERT_TRUE(player_->Pause());
    user_.WaitIdle();
    events_.clear();
    // A seek while paused reports the new place at once.
    ASSERT_TRUE(player_->Seek(0.5, PLAYER_SEEK_EXACT));
    EXPECT_EQ(events_, std::vector<std::string>{"progress"});
    EXPECT_DOUBLE_EQ(last_, 0.5);
    EXPECT_DOUBLE_EQ(player_->GetPosition(), 0.5);
    events_.clear();
    // A step ticks, but the user's pause keeps the progress quiet.
    EXPECT_TRUE(player_->NextFrame());
    user_.WaitIdle();
    EXPECT_FALSE(Saw("progress"));
    EXPECT_GT(player_->GetPosition(), 0.5);
    EXPECT_LT(player_->GetPosition(), 0.6);
}

TEST_F(MediaPlayerTest, ViewKeysAndDoubleClicks)
{
    ASSERT_TRUE(player_->OpenFile(fixtures::Wide(fixtures::Video1s())));
    int spaces = 0, toggles = 0, downs = 0;
    player_->OnSpaceKey = [&](vcl::TObject*) { ++spaces; };
    player_->OnFullScreenChanged = [&](vcl::TObject*) { ++toggles; };
    player_->OnViewMouseDown = [&](vcl::TObject*, const POINT*) { ++downs; };
    HWND view = player_->GetViewHandle();
    ASSERT_TRUE(view);
    SendMessageW(view, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(spaces, 1);
    const LPARAM at = MAKELPARAM(50, 50);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view, WM_LBUTTONUP, 0, at);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(player_->FullScreen());
    EXPECT_EQ(toggles, 1);
    // A third press starts a new pair.
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_TRUE(player_->FullScreen());
    SendMessageW(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(player_->FullScreen());
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(downs, 3);
    // Without the toggle a double click in the window does nothing.
    player_->AllowFullScreenToggle = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_FALSE(player_->FullScreen());
}

TEST_F(MediaPlayerTest, DraggingInsideTheCropRectangleMovesIt)
{
    ASSERT_TRUE(player_->OpenFile(fixtures::Wide(fixtures::Video1s())));
    TMPVCroper* croper = player_->Croper();
    croper->SetWidth(80);
    HWND view = player_->GetViewHandle();
    SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 20));
    SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(60, 20));
    EXPECT_EQ(croper->CropLeft(), 20);  // 40 view pixels at half a video pixel each
}

TEST_F(MediaPlayerTest, OutputViewShowsItsOverlayOnHover)
{
    vcl::TCustomControl panel(nullptr);
    panel.SetParent(form_.get());
    panel.SetBounds(10, 255, 80, 40);
    EXPECT_FALSE(player_->CreateOutputView(RECT{0, 0, 80, 40}, nullptr));
    ASSERT_TRUE(player_->CreateOutputView(panel.ClientRect(), &panel));
    ASSERT_TRUE(player_->OpenFile(fixtures::Wide(fixtures::Video1s())));
    TSourceFactory factory;
    auto resource = factory.CreateAVResource(fixtures::Wide(fixtures::Video1s()));
    ASSERT_TRUE(resource);
    com::ComPtr<IMediaStream> audio, video;
    ASSERT_TRUE(factory.CreateStreams(*resource, audio, video));
    player_->SetOutputStream(video.Get());
    TMPVCroper* overlay = player_->OutputCroper();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->VideoWidth(), 160);
    EXPECT_EQ(overlay->VideoHeight(), 120);
    HWND view = player_->GetOutputViewHandle();
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(overlay->Visible());
    player_->ShowOutputCropOnHover = true;
    SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(overlay->Visible());
    player_.reset();
}

TEST(MediaPlayerFit, AspectGivesTheDisplaySize)
{
    vcl::TForm form(nullptr, 0);
    form.SetBounds(0, 0, 200, 200);
    struct Case {
        int w, h, ax, ay, outW, outH;
    } cases[] = {{720, 480, 4, 3, 640, 480}, {704, 480, 4, 3, 640, 480}, {720, 480, 16, 9, 853, 480},
                 {636, 480, 4, 3, 636, 480}, {320, 240, 0, 0, 320, 240}, {480, 640, 3, 4, 480, 640}};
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
    } cases[] = {{u"/a/b.JPEG", 2}, {u"/a/b.tif", 6}, {u"/a/b", 2},   {u"x.PNG", 4}, {u"x.dib", 1},
                 {u"x.jp2", 5},     {u"x.gif", 3},   {u"x.ico", 7}, {u"x.wmf", 8}, {u"x.emf", 9}};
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
    REAL size = 0;
    INT style = -1;
    GpUnit unit = UnitWorld;
    GdipGetFontSize(font->Native(), &size);
    GdipGetFontStyle(font->Native(), &style);
    GdipGetFontUnit(font->Native(), &unit);
    EXPECT_FLOAT_EQ(size, 8);
    EXPECT_EQ(style, 3);
    EXPECT_EQ(unit, UnitPixel);
    font.reset();
    GdiplusShutdown(token);
}

} // namespace
