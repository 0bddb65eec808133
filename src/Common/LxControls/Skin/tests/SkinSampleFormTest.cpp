// The sample form of the default skin, used as a person would: the live
// button takes its hover look under the mouse and gives it up again.
#include <gtest/gtest.h>

#include "SampleForms.h"
#include "ScriptedUser.h"

namespace {

TEST(SkinSampleFormTest, TheLiveButtonFollowsTheMouse)
{
    testsupport::ScriptedUser user;
    vcl::TCustomForm* form = testsupport::MakeSampleForm("skin");
    form->Show();
    user.WaitIdle();
    vcl::TControl& button = user.Control(*form, u"LiveButton");
    vcl::TControl& gallery = user.Control(*form, u"Gallery");
    const POINT face{12, 15}; // inside the face, clear of the caption
    const QRgb normal = user.Pixel(button, face.x, face.y);
    user.MoveTo(button);
    user.WaitUntil([&] { return user.Pixel(button, face.x, face.y) != normal; }, "the hover look");
    const QRgb hot = user.Pixel(button, face.x, face.y);
    EXPECT_LT(qRed(hot), qRed(normal)); // the hover face is tinted blue
    user.MoveTo(gallery, POINT{5, 5});
    user.WaitUntil([&] { return user.Pixel(button, face.x, face.y) == normal; }, "the normal look again");
    form->Release();
}

} // namespace
