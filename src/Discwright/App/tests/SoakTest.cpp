// A long session on the main window, as a person making a disc goes round:
// a project of twelve titles opened, each step visited, the menu pages turned
// forward and back, a new project; a few dozen times over. After a warm-up
// the process's resident memory must stay within a bound: whatever a step,
// a page or a project builds is given back when it is left.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "App/MenuStep.h"
#include "ProgramEnvironment.h"
#include "Project/WellspringMgr.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;
using apptest::ProgramSession;

constexpr int kTitles = 12;
constexpr int kWarmUpCycles = 3;
constexpr int kCycles = 20;
// Allocators keep some of what was freed, and caches settle: what may stay
// after the warm-up, for all the cycles together.
constexpr long kGrowthBoundKiB = 48 * 1024;

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=6", "-pix_fmt",
                                         "yuv420p", m_media.File("clip.mp4")}));
        m_project = m_env.Root() / "home" / "Twelve titles.vdw";
        ASSERT_TRUE(apptest::WriteProjectOfTitles(m_project, m_media.File("clip.mp4"), kTitles));
        m_session = std::make_unique<ProgramSession>(m_user, 3600);
        m_session->Show();
    }
    void TearDown() override { m_session.reset(); }

    app::TDVDFrmMain& Window() { return *m_session->m_window; }
    void Visit(const char16_t* button, app::TStep step)
    {
        m_user.Click(m_user.Control(Window(), button));
        m_user.WaitIdle();
        ASSERT_EQ(Window().CurrentStep(), step);
    }
    // Every page of the menu tree forward, then back to the first.
    void TurnMenuPages()
    {
        app::TFrmMenuStep& step = *Window().MenuStep();
        int turned = 0;
        while (step.MenuMgr()->HasNextTreePage() && turned < 8) {
            m_user.Click(*step.btnNext);
            m_user.WaitIdle();
            ++turned;
        }
        EXPECT_GT(turned, 0) << "a project of " << kTitles << " titles has more than one menu page";
        while (step.MenuMgr()->HasPrevTreePage()) {
            m_user.Click(*step.btnPre);
            m_user.WaitIdle();
        }
    }
    void Cycle()
    {
        m_session->m_commands->OpenHandedOver(base::Utf8ToUtf16(m_project.string()));
        m_user.WaitIdle();
        Visit(u"btnMenu", app::stMenu);
        TurnMenuPages();
        Visit(u"btnPreview", app::stPreview);
        Visit(u"btnBurn", app::stBurn);
        Visit(u"btnSource", app::stSource);
        m_session->ChooseMain({u"New Project"});
    }

    ProgramEnvironment m_env;
    testsupport::TempFolder m_media;
    testsupport::ScriptedUser m_user{60s};
    std::unique_ptr<ProgramSession> m_session;
    fs::path m_project;
};

TEST_F(SoakTest, OpeningVisitingEveryStepTurningPagesAndNewProjectGiveTheirMemoryBack)
{
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_NO_FATAL_FAILURE(Cycle());
    const long start = testsupport::ResidentKiB();
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(Cycle());
        std::printf("cycle %d: %ld KiB\n", i + 1, testsupport::ResidentKiB());
        std::fflush(stdout);
    }
    const long growth = testsupport::ResidentKiB() - start;
    EXPECT_LE(growth, kGrowthBoundKiB) << "the process grew by " << growth / 1024 << " MiB over " << kCycles
                                       << " cycles after the warm-up";
}

} // namespace
