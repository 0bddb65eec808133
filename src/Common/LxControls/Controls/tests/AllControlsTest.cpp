// The sample form "skinall" holds a showing control of every skinned control
// class, and goes away with all of them.
#include <gtest/gtest.h>

#include <set>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace {

void CollectShowing(TWinControl* parent, std::set<String>& classes)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Showing()) continue;
        classes.insert(c->ClassName());
        if (auto* w = dynamic_cast<TWinControl*>(c)) CollectShowing(w, classes);
    }
}

TEST(AllControlsSample, ShowsEverySkinnedControl)
{
    testsupport::ScriptedUser user(std::chrono::seconds(2));
    std::unique_ptr<TCustomForm> form(testsupport::MakeSampleForm("skinall"));
    form->Show();
    user.WaitIdle();
    std::set<String> shown;
    CollectShowing(form.get(), shown);
    for (const char16_t* name :
         {u"TLxSkinButton",   u"TLxButton",      u"TLxCheckBox",      u"TLxRadioButton",        u"TLxEdit",
          u"TLxButtonEdit",   u"TLxSpinEdit",    u"TLxMaskEdit",      u"TLxTimeSpinEdit",       u"TLxProgressBar",
          u"TLxProgressBar2", u"TDVDResRate",    u"TLxVideoTrackBar", u"TLxVolumeTrackBar",     u"TLxPageControl",
          u"TLxLabel",        u"TLxSkinImage",   u"TLxPanel",         u"TLxGroupBox",           u"TLxListBox",
          u"TLxComboBox",     u"TLxColorCombox", u"TLxMemo",          u"TLxCategoryPanelGroup", u"TLxCategoryPanel",
          u"TLxImage",        u"TLxImageEx"})
        EXPECT_TRUE(shown.count(name)) << testsupport::ScriptedUser::Narrow(name);
    EXPECT_NE(form->Menu(), nullptr);
}

} // namespace
