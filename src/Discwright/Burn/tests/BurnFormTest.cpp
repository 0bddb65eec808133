// The burn dialog as a person sees it, through the scripted user.
#include <gtest/gtest.h>

#include <memory>

#include "Burn/BurnForm.h"
#include "BurnTestSupport.h"
#include "ScriptedUser.h"
#include "LxControls/LxLanguage.h"
#include "vcl/Forms.h"

namespace {

using namespace burn;
using burntest::PressmarkDouble;

class BurnForm : public ::testing::Test {
protected:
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

} // namespace
