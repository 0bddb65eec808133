// The burn dialog as a person sees it, through the scripted user.
#include <gtest/gtest.h>

#include <memory>

#include "Burn/BurnForm.h"
#include "BurnTestSupport.h"
#include "ScriptedUser.h"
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
        EXPECT_FALSE(user.StateOf(stop).enabled);  // until the build has started
        user.WaitUntil([&] { return user.StateOf(stop).enabled; }, "Stop is enabled once the build runs");
    });
    EXPECT_EQ(vcl::mrOk, result);
    EXPECT_EQ(1, server->stops);
}

} // namespace
