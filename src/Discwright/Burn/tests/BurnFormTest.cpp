// The burn dialog as a person sees it, through the scripted user.
#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <thread>

#include "Burn/BurnForm.h"
#include "BurnTestSupport.h"
#include "ScriptedUser.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/SkinEngine.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "LxControls/FormBase.h"
#include "vcl/Forms.h"
#include "win32/Surface.h"

namespace {

using namespace burn;
using burntest::PressmarkDouble;

class BurnForm : public ::testing::Test {
protected:
    // The dialog in its skin (its own caption buttons) and in English.
    static void SetUpTestSuite()
    {
        lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Skin/Default"));
        for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml", u"CommonFrm.xml", u"Commonform.xml"})
            lx::SkinEngine()->LoadSkinFile(file);
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
    }

    // Shows the dialog modally; `inside` runs in its modal loop.
    int RunDialog(TBurnParam param, const std::function<void(vcl::TCustomForm&)>& inside)
    {
        std::unique_ptr<vcl::TCustomForm> form(CreateBurnForm(nullptr, param, converter, devices));
        user.AnswerNextModal(inside);
        return form->ShowModal();
    }

    testsupport::ScriptedUser user{std::chrono::seconds(20)};
    com::ComPtr<PressmarkDouble> server = com::MakeObject<PressmarkDouble>();
    TConverterMgr converter{com::ComPtr<IPressmark>(server.Get())};
    TBurnDevice devices;
};

TEST_F(BurnForm, AFinishedDvdFolderEndsTheDialogWithOk)
{
    server->looks = {{DVDOS_BUILDDVD, 9000, u""}, {DVDOS_COMPLETE, 10000, u""}};
    TBurnParam param;
    param.Flags = bfDvdFolder;
    const int result = RunDialog(param, [&](vcl::TCustomForm& form) {
        vcl::TControl& stop = user.Control(form, u"btnStop");
        EXPECT_FALSE(user.StateOf(stop).enabled); // until the build has started
        user.WaitUntil([&] { return user.StateOf(stop).enabled; }, "Stop is enabled once the build runs");
    });
    EXPECT_EQ(vcl::mrOk, result);
    EXPECT_EQ(1, server->stops);
}

// Stop asks first; Yes stops the build and ends the dialog with Cancel.
TEST_F(BurnForm, StopAsksAndYesStopsTheBuild)
{
    server->looks = {{DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"}}; // stays at the first title
    TBurnParam param;
    param.Flags = bfDvdFolder;
    String asked;
    const int result = RunDialog(param, [&](vcl::TCustomForm& form) {
        vcl::TControl& stop = user.Control(form, u"btnStop");
        user.WaitUntil([&] { return user.StateOf(stop).enabled; }, "Stop is enabled once the build runs");
        // The question is a modal box of its own, opened by the click inside this action.
        user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
            asked = user.Text(user.Control(box, u"lblInfo"));
            EXPECT_EQ(1, server->pauses); // the build waits while the person decides
            user.Click(user.Control(box, u"btnYes"));
        });
        user.Click(stop);
    });
    EXPECT_EQ(vcl::mrCancel, result);
    EXPECT_EQ(lx::Translate(u"FrmBurn_AreYouSureToCancel"), asked);
    EXPECT_EQ(1, server->stops);
}

// No keeps the build going where it was.
TEST_F(BurnForm, StopAnsweredNoResumesTheBuild)
{
    server->looks = {{DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"},
                     {DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"},
                     {DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"},
                     {DVDOS_BUILDDVD, 9000, u""},
                     {DVDOS_COMPLETE, 10000, u""}};
    TBurnParam param;
    param.Flags = bfDvdFolder;
    const int result = RunDialog(param, [&](vcl::TCustomForm& form) {
        vcl::TControl& stop = user.Control(form, u"btnStop");
        user.WaitUntil([&] { return user.StateOf(stop).enabled; }, "Stop is enabled once the build runs");
        user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) { user.Click(user.Control(box, u"btnNo")); });
        user.Click(stop);
    });
    EXPECT_EQ(vcl::mrOk, result);
    EXPECT_EQ(1, server->pauses);
    EXPECT_EQ(1, server->resumes);
}

// The caption's close button, clicked where the person sees it.
void ClickCloseButton(testsupport::ScriptedUser& user, vcl::TCustomForm& form)
{
    const RECT button = dynamic_cast<lx::TBaseForm&>(form).CloseButton()->BoundsRect();
    RECT window;
    GetWindowRect(form.Handle(), &window);
    POINT client{0, 0};
    ClientToScreen(form.Handle(), &client);
    user.Click(form, POINT{(button.left + button.right) / 2 - (client.x - window.left),
                           (button.top + button.bottom) / 2 - (client.y - window.top)});
}

// What the window manager does on Alt+F4 or its own close button.
void CloseByWindowManager(testsupport::ScriptedUser&, vcl::TCustomForm& form)
{
    win32::WindowWidget(form.Handle())->close();
}

TEST_F(BurnForm, BeforeTheBuildNeitherStopNorTheCloseButtonWorksAndTheWindowCommandsAreGone)
{
    server->looks = {{DVDOS_BUILDDVD, 9000, u""}, {DVDOS_COMPLETE, 10000, u""}};
    TBurnParam param;
    param.Flags = bfDvdFolder;
    int menuItems = -1;
    bool closeEnabledBefore = true, closeEnabledAfter = false;
    RunDialog(param, [&](vcl::TCustomForm& form) {
        lx::TCaptionButton& close = *dynamic_cast<lx::TBaseForm&>(form).CloseButton();
        closeEnabledBefore = close.Enabled();
        menuItems = GetMenuItemCount(GetSystemMenu(form.Handle(), FALSE));
        user.WaitUntil([&] { return user.StateOf(user.Control(form, u"btnStop")).enabled; }, "the build to start");
        closeEnabledAfter = close.Enabled();
    });
    EXPECT_FALSE(closeEnabledBefore);
    EXPECT_TRUE(closeEnabledAfter);
    EXPECT_EQ(0, menuItems);
}

// Closing the window while the build runs asks as Stop does: Yes stops the
// build and ends the dialog with Cancel, No lets the build go on to the end.
TEST_F(BurnForm, ClosingTheWindowDuringTheBuildAsksWhetherToStopIt)
{
    const struct {
        const char* what;
        std::function<void(testsupport::ScriptedUser&, vcl::TCustomForm&)> close;
        const char16_t* answer;
        int result, stops;
    } cases[] = {
        {"the close button, Yes", ClickCloseButton, u"btnYes", vcl::mrCancel, 1},
        {"the window manager, Yes", CloseByWindowManager, u"btnYes", vcl::mrCancel, 1},
        {"the window manager, No", CloseByWindowManager, u"btnNo", vcl::mrOk, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server and a converter of each case's own: a stopped one stays stopped.
        com::ComPtr<PressmarkDouble> running = com::MakeObject<PressmarkDouble>();
        running->looks = {{DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"},
                          {DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"},
                          {DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"},
                          {DVDOS_BUILDDVD, 9000, u""},
                          {DVDOS_COMPLETE, 10000, u""}};
        TConverterMgr build{com::ComPtr<IPressmark>(running.Get())};
        TBurnParam param;
        param.Flags = bfDvdFolder;
        std::unique_ptr<vcl::TCustomForm> form(CreateBurnForm(nullptr, param, build, devices));
        String asked;
        bool answered = false;
        user.AnswerNextModal([&](vcl::TCustomForm& f) {
            user.WaitUntil([&] { return user.StateOf(user.Control(f, u"btnStop")).enabled; }, "the build to start");
            user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
                asked = user.Text(user.Control(box, u"lblInfo"));
                EXPECT_EQ(1, running->pauses); // the build waits while the person decides
                user.Click(user.Control(box, c.answer));
                answered = true;
            });
            c.close(user, f);
            user.WaitUntil([&] { return answered; }, "the question");
        });
        EXPECT_EQ(c.result, form->ShowModal());
        EXPECT_EQ(lx::Translate(u"FrmBurn_AreYouSureToCancel"), asked);
        EXPECT_EQ(c.stops, running->stops);
    }
}

// An erase tells only its start and its end: between them the step bar
// moves on by itself.
TEST_F(BurnForm, TheStepBarMovesOnWhileTheDiscIsErased)
{
    server->looks = {{DVDOS_CREATEVIDEOFILE, 2000, u"a.mpg"}}; // the dialog stays up
    TBurnParam param;
    param.Flags = bfDvdFolder;
    bool moved = false;
    RunDialog(param, [&](vcl::TCustomForm& form) {
        auto& view = dynamic_cast<TBurnView&>(form);
        auto& bar = user.ControlAs<lx::TLxProgressBar2>(form, u"pbStep");
        // The burning server reports from a thread of its own.
        std::thread([&view] {
            view.ShowStepProgress(100, 0);
            view.PulseStep(true);
        }).join();
        // The build is stopped however the wait ends: the dialog closes only so.
        try {
            user.WaitUntil([&] { return bar.Position() >= 3; }, "the step bar to move on");
            moved = true;
        } catch (const testsupport::ScriptError&) {
        }
        std::thread([&view] { view.PulseStep(false); }).join();
        user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) { user.Click(user.Control(box, u"btnYes")); });
        user.Click(user.Control(form, u"btnStop"));
    });
    EXPECT_TRUE(moved);
}

} // namespace
