// The program's windows in each language it ships, on a real display: every
// text has room in its control (the scripted user's text check) in the
// longer languages as in English.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/MainForm.h"
#include "App/Settings.h"
#include "App/Startup.h"
#include "Burn/BurnComplete.h"
#include "Burn/BurnForm.h"
#include "Burn/BurnPreSet.h"
#include "Burn/ConverterMgr.h"
#include "LxControls/LxLanguage.h"
#include "MenuDesigner/EditChapter.h"
#include "MenuDesigner/FontBar.h"
#include "ProgramEnvironment.h"
#include "Project/SlideEditor.h"
#include "Project/TitleEntries.h"
#include "Project/VideoEditForm.h"
#include "ScriptedUser.h"
#include "Shell/AboutBox.h"
#include "base/WString.h"

namespace fs = std::filesystem;
using namespace vcl;

namespace {

// Handed to the shut-down window in place of a real power-off: the call does nothing but report
// failure, so the computer running the tests stays on whatever the window asks.
class TNoPowerOff final : public burn::TPowerOff {
public:
    bool PowerOff() override { return false; }
};

// What the windows below need of a project: nothing of one.
struct Peers {
    burn::TNoBurnProject project;
    TNoPowerOff powerOff;
    burn::TBurnParam param;
    // Built on a null interface pointer: the burn window needs a converter manager to be made, and
    // the test only shows that window.
    burn::TConverterMgr converter{com::ComPtr<IPressmark>()};
    burn::TBurnDevice devices;
    project::TMediaSrcEntry slideshow;
};

// One row of the table: the name goes into failure messages, and the form that make returns
// belongs to the caller, which has to delete it.
struct Window {
    const char* name;
    std::function<TCustomForm*(Peers&)> make;
    // The checks of the shown window; without, one check of it as it opens.
    std::function<void(TCustomForm&, testsupport::ScriptedUser&)> walk;
};

// Brings each page to the front in turn and checks it there, page 0 included, so texts on pages
// that are not open at first are covered too. WaitIdle lets the page change settle before the
// check.
void ShowPages(TCustomForm& form, testsupport::ScriptedUser& user, const char16_t* pages)
{
    auto& control = user.ControlAs<TPageControl>(form, pages);
    for (int i = 0; i < control.PageCount(); ++i) {
        control.SetActivePageIndex(i);
        user.WaitIdle();
        user.CheckWindows();
    }
}

const std::vector<Window>& Windows()
{
    // Built at the first call and shared by the tests of all languages. It holds only functions,
    // no forms, so each window is made anew after its language was selected.
    static const std::vector<Window> windows{
        {"main window on the source step", [](Peers&) { return New<app::TDVDFrmMain>(nullptr); }, nullptr},
        {"settings", [](Peers&) { return New<app::TFrmSettings>(nullptr, nullptr); },
         [](TCustomForm& f, testsupport::ScriptedUser& u) { ShowPages(f, u, u"pcSettings"); }},
        {"country list", [](Peers&) { return New<app::TFrmStandardCt>(nullptr); }, nullptr},
        {"about", [](Peers&) { return shell::CreateAboutBox(nullptr); }, nullptr},
        {"video edit", [](Peers&) { return New<project::TVideoEditForm>(nullptr); },
         [](TCustomForm& f, testsupport::ScriptedUser& u) { ShowPages(f, u, u"pcEdit"); }},
        // Without slides the seek bar's thumb is redrawn as it likes: only the texts count here.
        {"slideshow", [](Peers& p) { return New<project::TFrmEditPhoto>(nullptr, p.slideshow); },
         [](TCustomForm& f, testsupport::ScriptedUser& u) {
             u.AllowAnimation(u.ControlAs<TControl>(f, u"vtbProgress"));
             u.CheckWindows();
         }},
        {"chapters", [](Peers&) { return New<menudesign::TFrmEditChapter>(nullptr, nullptr); }, nullptr},
        {"font bar", [](Peers&) { return New<menudesign::TfrmFontSet>(nullptr); }, nullptr},
        {"burn page", [](Peers& p) { return burn::AsForm(burn::CreateBurnPreSet(nullptr, p.project)); }, nullptr},
        {"burn", [](Peers& p) { return burn::CreateBurnForm(nullptr, p.param, p.converter, p.devices); }, nullptr},
        {"burn complete",
         [](Peers& p) { return burn::CreateBurnCompleteForm(nullptr, true, true, p.project); }, nullptr},
        {"shut down", [](Peers& p) { return burn::CreateShutdownForm(nullptr, p.powerOff); }, nullptr},
    };
    return windows;
}

class LanguageFit : public ::testing::TestWithParam<const char16_t*> {
protected:
    // Runs once for the whole suite, not once per language. It loads every language file in the
    // folder but selects none; that is left to each test.
    static void SetUpTestSuite()
    {
        s_environment = new apptest::ProgramEnvironment();
        app::SetUpSettings();
        app::LoadSkins();
        lx::LoadLanguages(base::Utf8ToUtf16((fs::path(DW_LANGUAGE_FOLDER) / "*.dat").string()));
    }
    static void TearDownTestSuite()
    {
        delete s_environment;
        s_environment = nullptr;
    }
    static apptest::ProgramEnvironment* s_environment;
};

apptest::ProgramEnvironment* LanguageFit::s_environment = nullptr;

TEST_P(LanguageFit, EveryTextOfTheDialogsAndPagesHasRoom)
{
    // Comes before any window is made, and ends the test on failure: otherwise the windows would
    // be checked in whatever language was selected before.
    ASSERT_TRUE(lx::SelectLanguage(GetParam()));
    for (const Window& window : Windows()) {
        SCOPED_TRACE(window.name);
        testsupport::ScriptedUser user;
        // Declared before the form and so destroyed after it: a form that holds on to a reference
        // to one of these still finds it alive while it is being destroyed.
        Peers peers;
        std::unique_ptr<TCustomForm> form(window.make(peers));
        form->Show();
        user.WaitIdle();
        if (window.walk)
            window.walk(*form, user);
        else
            user.CheckWindows();
    }
}

// The codes double as test name endings, as in
// "Shipped/LanguageFit.EveryTextOfTheDialogsAndPagesHasRoom/DEU". A language file added to the
// folder is not tested until its code is listed here.
INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFit, ::testing::Values(u"ENU", u"DEU", u"FRA", u"ESP"),
                         [](const auto& info) { return testsupport::ScriptedUser::Narrow(info.param); });

} // namespace
