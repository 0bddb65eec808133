// The burn step of the program's main window: the burn settings page made
// once over the program folder's servers, shown again on every visit, and
// the servers released with the window.
#include <gtest/gtest.h>

#include "App/BurnStep.h"
#include "App/MainForm.h"
#include "App/ProjectCommands.h"
#include "App/Startup.h"
#include "Burn/BurnPreSet.h"
#include "Burn/ConverterMgr.h"
#include "LxControls/LxLanguage.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"

namespace {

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

} // namespace
