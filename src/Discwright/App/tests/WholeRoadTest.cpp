// The whole road through the program as a person takes it, with the real
// servers and media made by ffmpeg: a video and four photos dropped on the
// sources, a menu template applied, a chapter inserted in the chapter
// editor, the preview played, and on the burn step
// a DVD folder, an ISO image and one disc on a pseudo-drive with a disc
// label, up to the completion dialog; then the three results are played
// with libdvdnav. A second run, stopped while the DVD is made, leaves the
// temporary folder and the project as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "App/MenuStep.h"
#include "App/Startup.h"
#include "LxControls/LxEdits.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/LxTrackBar.h"
#include "MenuDesigner/EditChapter.h"
#include "ProgramEnvironment.h"
#include "Project/WellspringMgr.h"
#include "base/WString.h"
#include "starburn/OpticalDrive.h"
#include "testing/DvdNavProbe.h"
#include "testing/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;
using apptest::ProgramSession;

std::u16string U16(const std::string& s) { return base::Utf8ToUtf16(s); }

class WholeRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_ = env_.Root() / "media";
        fs::create_directories(media_);
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-f",
            "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-pix_fmt", "yuv420p", "-shortest",
            (media_ / "holiday.mp4").string()}));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                "testsrc=size=320x240:rate=1:duration=1,hue=h=" + std::to_string(i * 80), "-frames:v", "1",
                (media_ / ("photo" + std::to_string(i) + ".png")).string()}));
        disc_ = (env_.Root() / "disc.iso").string();
        setenv(starburn::kPseudoDriveSetting, ("stdio:" + disc_).c_str(), 1);
    }
    void TearDown() override
    {
        session_.reset();
        for (int i = 0; i < app::kStepCount; ++i)
            app::TDVDFrmMain::SetStepPage(static_cast<app::TStep>(i), {});
        unsetenv(starburn::kPseudoDriveSetting);
    }

    vcl::TCustomForm& Page(app::TStep step)
    {
        vcl::TCustomForm* page = session_->window_->StepPage(step);
        if (!page) throw testsupport::ScriptError("step " + std::to_string(step) + " has no page");
        return *page;
    }
    void Step(const char16_t* button, app::TStep step)
    {
        user_.Click(user_.Control(*session_->window_, button));
        user_.WaitIdle();
        ASSERT_EQ(step, session_->window_->CurrentStep());
    }
    void ClickEditButton(vcl::TControl& edit) { user_.Click(edit, POINT{edit.Width() - 12, edit.Height() / 2 - 2}); }
    // Drags the seek bar's thumb to the first place showing `value`.
    void MoveBar(lx::TLxVideoTrackBar& bar, int value)
    {
        const RECT thumb = bar.ThumbRect();
        int x = 0;
        while (x < bar.ClientWidth() && bar.ThumbValueAt(x) < value) ++x;
        const int y = (thumb.top + thumb.bottom) / 2;
        user_.Drag(bar, bar, POINT{(thumb.left + thumb.right) / 2, y}, POINT{x, y}, 6);
        user_.WaitIdle();
    }

    ProgramEnvironment env_;
    testsupport::ScriptedUser user_{300s};
    std::unique_ptr<ProgramSession> session_;
    fs::path media_;
    std::string disc_;
};

TEST_F(WholeRoad, AVideoAndPhotosBecomeAFolderAnImageAndADiscThatPlay)
{
    if (starburn::ListDriveAddresses().size() != 1) GTEST_SKIP() << "this machine has an optical drive";
    app::RegisterStepPages();
    session_ = std::make_unique<ProgramSession>(user_, 3600);
    lx::ProgramConfig.WriteString(u"Output", u"TempPath", U16((env_.Root() / "work").string()));
    session_->Show();

    // The sources: a video and four photos dropped on the list make one title.
    ASSERT_EQ(app::stSource, session_->window_->CurrentStep());
    ASSERT_NE(nullptr, session_->window_->StepPage(app::stSource));
    std::vector<std::string> files{(media_ / "holiday.mp4").string()};
    for (int i = 1; i <= 4; ++i) files.push_back((media_ / ("photo" + std::to_string(i) + ".png")).string());
    user_.DropFiles(user_.Control(Page(app::stSource), u"MediaSrcList"), files);
    user_.WaitUntil([] {
        INT count = 0;
        return project::WellspringMgr && SUCCEEDED(project::WellspringMgr->SourceManager->GetMediaSrcCount(&count)) &&
               count == 1;
    }, "the title of the dropped files");
    user_.WaitIdle();

    // A menu template, applied by a double click.
    Step(u"btnMenu", app::stMenu);
    app::TFrmMenuStep& menus = *session_->window_->MenuStep();
    int chosen = -1;
    for (int i = 0; i < menus.Templates()->GetCount() && chosen < 0; ++i)
        if (menus.Templates()->GetTemplateName(i) != app::kNoMenuName) chosen = i;
    ASSERT_GE(chosen, 0);
    ASSERT_TRUE(user_.StateOf(*menus.pvTemplates).showing) << "entering the step shows the templates";
    vcl::TListBox& list = *menus.pvTemplates;
    list.SetTopIndex(chosen);
    user_.WaitIdle();
    const RECT r = list.ItemRect(chosen);
    user_.DoubleClick(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    user_.WaitIdle();

    // A chapter half-way through the title: the editor's seek bar dragged to
    // the middle, Insert chapter, OK.
    vcl::TControl& setChapter = user_.Control(menus, u"btnSetChapter");
    user_.WaitUntil([&] { return user_.StateOf(setChapter).enabled; }, "the title's page on the menu step");
    std::vector<LONGLONG> starts;
    user_.AnswerNextModal([&](vcl::TCustomForm& form) {
        auto& editor = dynamic_cast<menudesign::TFrmEditChapter&>(form);
        // Held still, so the bar stays where it is dragged.
        vcl::TControl& pause = user_.Control(editor, u"sbtnPause");
        if (user_.StateOf(pause).showing) user_.Click(pause);
        user_.WaitIdle();
        MoveBar(*editor.vtbProgress, 500);
        user_.Click(user_.Control(editor, u"btnAddChapter"));
        user_.WaitUntil([&] { return !editor.Busy; }, "the chapter inserted");
        for (const auto& entry : editor.Chapters) starts.push_back(entry->Start);
        user_.Click(user_.Control(editor, u"btnOk"));
    });
    user_.Click(setChapter);
    user_.WaitIdle();
    // The title's own chapters (the video, the slides) and the new one.
    ASSERT_EQ(3u, starts.size());
    EXPECT_EQ(0, starts[0]);
    EXPECT_NEAR(4000, starts[1], 100);
    EXPECT_NEAR(12000, starts[2], 200);

    // The preview starts on the main menu by itself: paused, Play plays it on.
    Step(u"btnPreview", app::stPreview);
    vcl::TControl& pause = user_.Control(Page(app::stPreview), u"sbtnPause");
    vcl::TControl& play = user_.Control(Page(app::stPreview), u"sbtnPlay");
    user_.WaitUntil([&] { return user_.StateOf(pause).showing; }, "the preview to play");
    user_.Click(pause);
    user_.WaitUntil([&] { return user_.StateOf(play).showing; }, "the preview to pause");
    user_.Click(play);
    user_.WaitUntil([&] { return user_.StateOf(pause).showing; }, "the preview to play again");

    // The burn step: a DVD folder, an image and one disc with a label.
    Step(u"btnBurn", app::stBurn);
    vcl::TCustomForm& burn = Page(app::stBurn);
    user_.Click(user_.Control(burn, u"cbxDVDFile"));
    user_.Click(user_.Control(burn, u"cbxISOFile"));
    const fs::path outputs = env_.Root() / "outputs";
    fs::create_directories(outputs);
    user_.AnswerNextPrompt(u"BrowseFolder", win32::PromptAnswer{IDOK, {{u"Folder", U16(outputs.string())}}});
    ClickEditButton(user_.Control(burn, u"beDVDFile"));
    const std::string iso = (outputs / "holiday.iso").string();
    user_.AnswerNextPrompt(u"SaveFile", win32::PromptAnswer{IDOK, {{u"FileName", U16(iso)}}});
    ClickEditButton(user_.Control(burn, u"beISOFile"));
    auto& label = user_.Control(burn, u"EdtVolLabel");
    user_.Click(label);
    user_.Key(Qt::Key_End);
    for (size_t i = user_.Text(label).size(); i > 0; --i) user_.Key(Qt::Key_Backspace);
    user_.Type(u"Holiday 2026");
    const std::string folder = base::Utf16ToUtf8(user_.Text(user_.Control(burn, u"beDVDFile")));

    bool completed = false;
    user_.AnswerModal(u"FrmBurnComplete", [&](vcl::TCustomForm& done) {
        completed = true;
        user_.Click(user_.Control(done, u"btnClose"));
    });
    user_.Click(user_.Control(burn, u"btnStart"));
    user_.WaitIdle();
    ASSERT_TRUE(completed);

    // Each result: one title of the video's 4 seconds then the four photos'
    // slides (5 seconds each by default); its chapters start at the video, at
    // the slides and at the inserted chapter. First play shows the main menu,
    // whose button opens the title's chapter menu, whose buttons play the
    // chapters.
    constexpr std::uint64_t kTicks = 90000;
    for (const std::string& path : {folder, iso, disc_}) {
        testsupport::DvdNavProbe probe;
        ASSERT_TRUE(probe.Open(path)) << path;
        EXPECT_EQ(1, probe.TitleCount()) << path;
        EXPECT_EQ(3, probe.ChapterCount(1)) << path;
        std::uint64_t duration = 0;
        const std::vector<std::uint64_t> ends = probe.ChapterTimes(1, &duration);
        ASSERT_EQ(3u, ends.size()) << path;
        EXPECT_NEAR(4.0, double(ends[0]) / kTicks, 0.2) << path;
        EXPECT_NEAR(starts[2] / 1000.0, double(ends[1]) / kTicks, 0.5) << path;
        EXPECT_NEAR(24.0, double(duration) / kTicks, 0.5) << path;
        const testsupport::DvdPlace first = probe.Settle();
        ASSERT_EQ(testsupport::DvdPlace::Menu, first.kind) << path;
        EXPECT_TRUE(first.vmgm) << path;
        EXPECT_EQ(1, first.buttons) << path;
        const testsupport::DvdPlace chapters = probe.Activate(1);
        ASSERT_EQ(testsupport::DvdPlace::Menu, chapters.kind) << path;
        EXPECT_FALSE(chapters.vmgm) << path;
        for (int part = 1; part <= 3; ++part) {
            const testsupport::DvdPlace played = probe.Activate(part);
            EXPECT_EQ(testsupport::DvdPlace::Title, played.kind) << path << " button " << part;
            EXPECT_EQ(1, played.title) << path << " button " << part;
            EXPECT_EQ(part, played.part) << path << " button " << part;
            probe.CallChapterMenu();
        }
        // The chapter menu's last button goes back to the main menu.
        const testsupport::DvdPlace back = probe.Activate(chapters.buttons);
        EXPECT_EQ(testsupport::DvdPlace::Menu, back.kind) << path;
        EXPECT_TRUE(back.vmgm) << path;
    }

    // A second run stopped while the DVD is being made leaves nothing in the
    // temporary folder, and the project as it was.
    const fs::path work = env_.Root() / "work";
    const auto filesIn = [](const fs::path& dir) {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path().string());
        return files;
    };
    const std::vector<std::string> before = filesIn(work);
    user_.Click(user_.Control(burn, u"cbxDVDFile"));   // the DVD folder only as the way to the image
    user_.Click(user_.Control(burn, u"cbxtoDisc"));
    bool stopped = false;
    user_.AnswerModal(u"FrmBurn", [&](vcl::TCustomForm& dialog) {
        vcl::TControl& stop = user_.Control(dialog, u"btnStop");
        user_.WaitUntil([&] { return user_.StateOf(stop).enabled; }, "the build to run");
        user_.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
            stopped = true;
            user_.Click(user_.Control(box, u"btnYes"));
        });
        user_.Click(stop);
    });
    user_.Click(user_.Control(burn, u"btnStart"));
    user_.WaitIdle();
    EXPECT_TRUE(stopped);
    const std::vector<std::string> after = filesIn(work);
    EXPECT_EQ(before, after);
    INT count = 0;
    ASSERT_TRUE(SUCCEEDED(project::WellspringMgr->SourceManager->GetMediaSrcCount(&count)));
    EXPECT_EQ(1, count);
}

} // namespace
