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
#include <functional>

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

std::u16string U16(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

class WholeRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_media = m_env.Root() / "media";
        fs::create_directories(m_media);
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-f", "lavfi",
                                         "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-pix_fmt", "yuv420p",
                                         "-shortest", (m_media / "holiday.mp4").string()}));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(testsupport::Ffmpeg(
                {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=1:duration=1,hue=h=" + std::to_string(i * 80),
                 "-frames:v", "1", (m_media / ("photo" + std::to_string(i) + ".png")).string()}));
        m_disc = (m_env.Root() / "disc.iso").string();
        setenv(starburn::kPseudoDriveSetting, ("stdio:" + m_disc).c_str(), 1);
    }
    void TearDown() override
    {
        m_session.reset();
        for (int i = 0; i < app::kStepCount; ++i) app::TDVDFrmMain::SetStepPage(static_cast<app::TStep>(i), {});
        unsetenv(starburn::kPseudoDriveSetting);
    }

    vcl::TCustomForm& Page(app::TStep step)
    {
        vcl::TCustomForm* page = m_session->m_window->StepPage(step);
        if (!page) throw testsupport::ScriptError("step " + std::to_string(step) + " has no page");
        return *page;
    }
    void Step(const char16_t* button, app::TStep step)
    {
        m_user.Click(m_user.Control(*m_session->m_window, button));
        m_user.WaitIdle();
        ASSERT_EQ(step, m_session->m_window->CurrentStep());
    }
    void ClickEditButton(vcl::TControl& edit) { m_user.Click(edit, POINT{edit.Width() - 12, edit.Height() / 2 - 2}); }
    // Starts the burn step's build and closes the completion dialog; false
    // when that dialog never came.
    bool BurnUntilCompleted(vcl::TCustomForm& burn)
    {
        bool completed = false;
        m_user.AnswerModal(u"FrmBurnComplete", [&](vcl::TCustomForm& done) {
            completed = true;
            m_user.Click(m_user.Control(done, u"btnClose"));
        });
        m_user.Click(m_user.Control(burn, u"btnStart"));
        m_user.WaitIdle();
        return completed;
    }
    // The program started on the source step, its work folder in the test's own.
    void Start()
    {
        app::RegisterStepPages();
        m_session = std::make_unique<ProgramSession>(m_user, 3600);
        lx::ProgramConfig.WriteString(u"Output", u"TempPath", U16((m_env.Root() / "work").string()));
        m_session->Show();
        ASSERT_EQ(app::stSource, m_session->m_window->CurrentStep());
        ASSERT_NE(nullptr, m_session->m_window->StepPage(app::stSource));
    }
    // Media files dropped on the source list, which makes one title of them.
    void DropSources(const std::vector<std::string>& files)
    {
        m_user.DropFiles(m_user.Control(Page(app::stSource), u"MediaSrcList"), files);
        m_user.WaitUntil(
            [] {
                INT count = 0;
                return project::WellspringMgr &&
                       SUCCEEDED(project::WellspringMgr->SourceManager->GetMediaSrcCount(&count)) && count == 1;
            },
            "the title of the dropped files");
        m_user.WaitIdle();
    }
    // The menu step with the first template `pick` accepts, applied by a double click.
    app::TFrmMenuStep& ApplyTemplate(const std::function<bool(const std::u16string&)>& pick)
    {
        Step(u"btnMenu", app::stMenu);
        app::TFrmMenuStep& menus = *m_session->m_window->MenuStep();
        int chosen = -1;
        for (int i = 0; i < menus.Templates()->GetCount() && chosen < 0; ++i)
            if (pick(menus.Templates()->GetTemplateName(i))) chosen = i;
        if (chosen < 0) throw testsupport::ScriptError("no such menu template");
        EXPECT_TRUE(m_user.StateOf(*menus.pvTemplates).showing) << "entering the step shows the templates";
        vcl::TListBox& list = *menus.pvTemplates;
        list.SetTopIndex(chosen);
        m_user.WaitIdle();
        const RECT r = list.ItemRect(chosen);
        m_user.DoubleClick(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        m_user.WaitIdle();
        return menus;
    }
    // Drags the seek bar's thumb to the first place showing `value`.
    void MoveBar(lx::TLxVideoTrackBar& bar, int value)
    {
        const RECT thumb = bar.ThumbRect();
        int x = 0;
        while (x < bar.ClientWidth() && bar.ThumbValueAt(x) < value) ++x;
        const int y = (thumb.top + thumb.bottom) / 2;
        m_user.Drag(bar, bar, POINT{(thumb.left + thumb.right) / 2, y}, POINT{x, y}, 6);
        m_user.WaitIdle();
    }

    ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{300s};
    std::unique_ptr<ProgramSession> m_session;
    fs::path m_media;
    std::string m_disc;
};

TEST_F(WholeRoad, AVideoAndPhotosBecomeAFolderAnImageAndADiscThatPlay)
{
    if (starburn::ListDriveAddresses().size() != 1) GTEST_SKIP() << "this machine has an optical drive";
    ASSERT_NO_FATAL_FAILURE(Start());

    // The sources: a video and four photos dropped on the list make one title.
    std::vector<std::string> files{(m_media / "holiday.mp4").string()};
    for (int i = 1; i <= 4; ++i) files.push_back((m_media / ("photo" + std::to_string(i) + ".png")).string());
    DropSources(files);

    // A menu template, applied by a double click.
    app::TFrmMenuStep& menus = ApplyTemplate([](const std::u16string& name) { return name != app::kNoMenuName; });

    // A chapter half-way through the title: the editor's seek bar dragged to
    // the middle, Insert chapter, OK.
    vcl::TControl& setChapter = m_user.Control(menus, u"btnSetChapter");
    m_user.WaitUntil([&] { return m_user.StateOf(setChapter).enabled; }, "the title's page on the menu step");
    std::vector<LONGLONG> starts;
    m_user.AnswerNextModal([&](vcl::TCustomForm& form) {
        auto& editor = dynamic_cast<menudesign::TFrmEditChapter&>(form);
        // Held still, so the bar stays where it is dragged.
        vcl::TControl& pause = m_user.Control(editor, u"sbtnPause");
        if (m_user.StateOf(pause).showing) m_user.Click(pause);
        m_user.WaitIdle();
        MoveBar(*editor.vtbProgress, 500);
        m_user.Click(m_user.Control(editor, u"btnAddChapter"));
        m_user.WaitUntil([&] { return !editor.Busy; }, "the chapter inserted");
        for (const auto& entry : editor.Chapters) starts.push_back(entry->Start);
        m_user.Click(m_user.Control(editor, u"btnOk"));
    });
    m_user.Click(setChapter);
    m_user.WaitIdle();
    // The title's own chapters (the video, the slides) and the new one.
    ASSERT_EQ(3u, starts.size());
    EXPECT_EQ(0, starts[0]);
    EXPECT_NEAR(4000, starts[1], 100);
    EXPECT_NEAR(12000, starts[2], 200);

    // The preview starts on the main menu by itself: paused, Play plays it on.
    Step(u"btnPreview", app::stPreview);
    vcl::TControl& pause = m_user.Control(Page(app::stPreview), u"sbtnPause");
    vcl::TControl& play = m_user.Control(Page(app::stPreview), u"sbtnPlay");
    m_user.WaitUntil([&] { return m_user.StateOf(pause).showing; }, "the preview to play");
    m_user.Click(pause);
    m_user.WaitUntil([&] { return m_user.StateOf(play).showing; }, "the preview to pause");
    m_user.Click(play);
    m_user.WaitUntil([&] { return m_user.StateOf(pause).showing; }, "the preview to play again");

    // The burn step: a DVD folder, an image and one disc with a label.
    Step(u"btnBurn", app::stBurn);
    vcl::TCustomForm& burn = Page(app::stBurn);
    m_user.Click(m_user.Control(burn, u"cbxDVDFile"));
    m_user.Click(m_user.Control(burn, u"cbxISOFile"));
    const fs::path outputs = m_env.Root() / "outputs";
    fs::create_directories(outputs);
    m_user.AnswerNextPrompt(u"BrowseFolder", win32::PromptAnswer{IDOK, {{u"Folder", U16(outputs.string())}}});
    ClickEditButton(m_user.Control(burn, u"beDVDFile"));
    const std::string iso = (outputs / "holiday.iso").string();
    m_user.AnswerNextPrompt(u"SaveFile", win32::PromptAnswer{IDOK, {{u"FileName", U16(iso)}}});
    ClickEditButton(m_user.Control(burn, u"beISOFile"));
    auto& label = m_user.Control(burn, u"EdtVolLabel");
    m_user.Click(label);
    m_user.Key(Qt::Key_End);
    for (size_t i = m_user.Text(label).size(); i > 0; --i) m_user.Key(Qt::Key_Backspace);
    m_user.Type(u"Holiday 2026");
    const std::string folder = base::Utf16ToUtf8(m_user.Text(m_user.Control(burn, u"beDVDFile")));

    ASSERT_TRUE(BurnUntilCompleted(burn));

    // Each result: one title of the video's 4 seconds then the four photos'
    // slides (5 seconds each by default); its chapters start at the video, at
    // the slides and at the inserted chapter. First play shows the main menu,
    // whose button opens the title's chapter menu, whose buttons play the
    // chapters.
    constexpr std::uint64_t kTicks = 90000;
    for (const std::string& path : {folder, iso, m_disc}) {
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
    const fs::path work = m_env.Root() / "work";
    const auto filesIn = [](const fs::path& dir) {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path().string());
        return files;
    };
    const std::vector<std::string> before = filesIn(work);
    m_user.Click(m_user.Control(burn, u"cbxDVDFile")); // the DVD folder only as the way to the image
    m_user.Click(m_user.Control(burn, u"cbxtoDisc"));
    bool stopped = false;
    m_user.AnswerModal(u"FrmBurn", [&](vcl::TCustomForm& dialog) {
        vcl::TControl& stop = m_user.Control(dialog, u"btnStop");
        m_user.WaitUntil([&] { return m_user.StateOf(stop).enabled; }, "the build to run");
        m_user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
            stopped = true;
            m_user.Click(m_user.Control(box, u"btnYes"));
        });
        m_user.Click(stop);
    });
    m_user.Click(m_user.Control(burn, u"btnStart"));
    m_user.WaitIdle();
    EXPECT_TRUE(stopped);
    const std::vector<std::string> after = filesIn(work);
    EXPECT_EQ(before, after);
    INT count = 0;
    ASSERT_TRUE(SUCCEEDED(project::WellspringMgr->SourceManager->GetMediaSrcCount(&count)));
    EXPECT_EQ(1, count);
}

// A slideshow alone with "No Menu": two photos make the one title, the image
// holds no menu VOBs while its IFO data still gives them sectors, and the
// disc plays its title to the end and stops.
TEST_F(WholeRoad, ASlideshowWithoutMenusBecomesAnImageThatPlaysToTheEnd)
{
    if (starburn::ListDriveAddresses().size() != 1) GTEST_SKIP() << "this machine has an optical drive";
    ASSERT_NO_FATAL_FAILURE(Start());
    DropSources({(m_media / "photo1.png").string(), (m_media / "photo2.png").string()});
    app::TFrmMenuStep& menus = ApplyTemplate([](const std::u16string& name) { return name == app::kNoMenuName; });
    ASSERT_TRUE(menus.NoMenu());

    Step(u"btnBurn", app::stBurn);
    vcl::TCustomForm& burn = Page(app::stBurn);
    m_user.Click(m_user.Control(burn, u"cbxISOFile"));
    m_user.Click(m_user.Control(burn, u"cbxtoDisc"));
    const std::string iso = (m_env.Root() / "slides.iso").string();
    m_user.AnswerNextPrompt(u"SaveFile", win32::PromptAnswer{IDOK, {{u"FileName", U16(iso)}}});
    ClickEditButton(m_user.Control(burn, u"beISOFile"));
    ASSERT_TRUE(BurnUntilCompleted(burn));

    testsupport::DvdNavProbe probe;
    ASSERT_TRUE(probe.Open(iso));
    EXPECT_EQ(1, probe.TitleCount());
    std::vector<int> titles;
    EXPECT_TRUE(probe.PlaysToStop(std::chrono::seconds(120), &titles));
    EXPECT_EQ(std::vector<int>{1}, titles);
}

} // namespace
