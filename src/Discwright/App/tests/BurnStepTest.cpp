// The burn step of the program's main window: the burn settings page made
// once over the program folder's servers, shown again on every visit, and
// the servers released with the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "App/BurnStep.h"
#include "App/MainForm.h"
#include "App/ProjectCommands.h"
#include "App/Startup.h"
#include "Burn/BurnPreSet.h"
#include "Burn/ConverterMgr.h"
#include "LxControls/LxLanguage.h"
#include "ProgramEnvironment.h"
#include "Project/MediaSrcPage.h"
#include "ScriptedUser.h"
#include "Wellspring.h"
#include "base/WString.h"

namespace {

using lx::String;

TEST(BurnStep, ThePageIsMadeOnceOverTheServersAndShowsTheProject)
{
    apptest::ProgramEnvironment env;
    testsupport::ScriptedUser user;
    app::RunStartupHook();
    app::RegisterBurnStep();
    auto* window = vcl::New<app::TDVDFrmMain>(vcl::Application());
    app::AttachProjectCommands(window);
    window->HasTitleWithSource = [] { return true; };
    window->Show();
    window->ProjectPartChanged();
    user.WaitIdle();

    user.Click(user.Control(*window, u"btnBurn"));
    user.WaitIdle();
    ASSERT_EQ(app::stBurn, window->CurrentStep());
    vcl::TCustomForm* page = window->StepPage(app::stBurn);
    ASSERT_NE(nullptr, burn::BurnPreSetOf(page));
    EXPECT_TRUE(page->Visible());
    ASSERT_NE(nullptr, burn::ConvMgr);
    EXPECT_TRUE(burn::ConvMgr->IsLoaded());
    // A new project is NTSC, played from its menu.
    EXPECT_EQ(lx::Translate(u"DVDVST_NTSC"), user.Text(user.Control(*page, u"lbTVStardardHint")));
    EXPECT_EQ(lx::Translate(u"DVDPM_MENU2TITLE_SEQ"), user.Text(user.Control(*page, u"lbplayBackHintMsg")));
    EXPECT_TRUE(burn::LastBurnParam(burn::BurnPreSetOf(page)).ISOFile.empty());

    user.Click(user.Control(*window, u"btnSource"));
    user.Click(user.Control(*window, u"btnBurn"));
    user.WaitIdle();
    EXPECT_EQ(page, window->StepPage(app::stBurn));
    EXPECT_TRUE(page->Visible());

    delete window;
    EXPECT_EQ(nullptr, burn::ConvMgr);
    app::TDVDFrmMain::SetStepPage(app::stBurn, {});
}

// A project the disc cannot hold is told when the build is started, with
// what to change, and nothing is encoded; a 100th title is refused as it is
// added. A project can still hold 100 titles (one made elsewhere).
TEST(BurnStep, ALimitPassedIsToldBeforeAnythingIsEncoded)
{
    struct Case {
        const char* what;
        int titles, chapters, seconds, quality;
        const char16_t* key;
        std::vector<std::string> numbers; // in the order of the text's %d
    };
    const Case cases[] = {
        {"100 titles", 100, 0, 5, 0, u"FrmBurn_LimitTitles", {"100", "99"}},
        {"120 chapters", 1, 120, 60, 0, u"FrmBurn_LimitChapters", {"1", "120", "99"}},
        // 135 minutes at High quality need more than a single-layer disc's 4483 MB.
        {"135 minutes at High quality", 1, 0, 135 * 60, 1, u"FrmBurn_LimitCapacity", {"", "4483"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::ProgramEnvironment env;
        testsupport::ScriptedUser user;
        const std::string clip = (env.Root() / "clip.mp4").string();
        const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=blue:size=32x32:rate=2:duration=" +
                                 std::to_string(c.seconds) + " -pix_fmt yuv420p '" + clip + "' </dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // 99 titles come from a project file (written before the program loads
        // the servers): quicker than 99 imports.
        const std::filesystem::path full = env.Root() / "home" / "Full.vdw";
        if (c.titles > 1) ASSERT_TRUE(apptest::WriteProjectOfTitles(full, clip, 99));
        app::RunStartupHook();
        app::RegisterBurnStep();
        auto* window = vcl::New<app::TDVDFrmMain>(vcl::Application());
        app::TProjectCommands* commands = app::AttachProjectCommands(window);
        window->Show();
        user.WaitIdle();
        project::TFrmMediaSrc* sources = window->Project().SourcePage();
        ASSERT_NE(nullptr, sources);
        if (c.titles > 1) {
            commands->OpenStartupProject(base::Utf8ToUtf16(full.string()));
            user.WaitIdle();
            sources = window->Project().SourcePage();
            ASSERT_EQ(99, sources->TitleCount());
        }
        for (int t = sources->TitleCount() == 99 ? 99 : 0; t < c.titles; ++t) {
            if (t == 99) {
                // With 99 titles the person's "Add title" is told at once and makes none.
                String told;
                user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
                    told = user.Text(user.Control(box, u"lblInfo"));
                    user.Click(user.Control(box, u"btnOk"));
                });
                user.Click(user.Control(*sources, u"btnAddVideos"));
                user.WaitIdle();
                String expected = lx::Translate(u"FrmMediaSrc_TitleLimit");
                expected.replace(expected.find(u"%d"), 2, u"99");
                EXPECT_EQ(base::Utf16ToUtf8(expected), base::Utf16ToUtf8(told));
                EXPECT_EQ(99, sources->TitleCount());
            }
            project::TTitleSetItem* title = t < sources->TitleCount() ? sources->Title(t) : sources->AddTitle();
            ASSERT_NE(nullptr, title);
            sources->ImportInto(title, {base::Utf8ToUtf16(clip)});
        }
        com::ComPtr<IMediaSrc> first;
        ASSERT_EQ(project::WellspringMgr->SourceManager->GetMediaSrc(0, first.Out()), S_OK);
        for (int k = 0; k < c.chapters; ++k) ASSERT_EQ(first->AddChapter(k * 400), S_OK);
        project::LedgerlyMgr->Options().SetQuality(c.quality);
        window->ProjectPartChanged();
        user.Click(user.Control(*window, u"btnBurn"));
        user.WaitIdle();
        vcl::TCustomForm* page = window->StepPage(app::stBurn);
        ASSERT_NE(nullptr, page);

        String told;
        user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
            told = user.Text(user.Control(box, u"lblInfo"));
            user.Click(user.Control(box, u"btnOk"));
        });
        user.Click(user.Control(*page, u"btnStart"));
        user.WaitIdle();
        // The language file's text with the numbers in place of its %d.
        String expected = lx::Translate(c.key);
        size_t at = 0;
        for (const std::string& number : c.numbers) {
            at = expected.find(u"%d", at);
            ASSERT_NE(String::npos, at) << base::Utf16ToUtf8(expected);
            if (number.empty()) {
                const size_t digits = told.find_first_not_of(u"0123456789", at);
                ASSERT_NE(String::npos, digits) << base::Utf16ToUtf8(told);
                expected.replace(at, 2, told.substr(at, digits - at));
                at = digits;
            } else {
                expected.replace(at, 2, base::Utf8ToUtf16(number));
                at += number.size();
            }
        }
        EXPECT_EQ(base::Utf16ToUtf8(expected), base::Utf16ToUtf8(told));

        // Nothing was encoded and no DVD folder was made.
        PressmarkStep step = DVDOS_ERROR;
        int stepProgress = -1, total = -1;
        String file;
        ASSERT_NE(nullptr, burn::ConvMgr);
        EXPECT_TRUE(burn::ConvMgr->GetOutputProc(step, stepProgress, total, file));
        EXPECT_EQ(DVDOS_NONE, step);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(env.Root())) {
            EXPECT_NE(".mpg", entry.path().extension().string()) << entry.path();
            EXPECT_NE("VIDEO_TS", entry.path().filename().string()) << entry.path();
        }
        delete window;
        app::TDVDFrmMain::SetStepPage(app::stBurn, {});
    }
}

} // namespace
