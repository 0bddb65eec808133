// The sample form "skinall" holds a showing control of every skinned control
// class, and goes away with all of them; on it, every control that takes
// input answers a person's click or key as its class promises.
#include <gtest/gtest.h>

#include <set>

#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxMemo.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxPanels.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

// Gathers class names depth first, leaving out the parent passed in. The set folds repeated
// classes into one entry.
void CollectShowing(TWinControl* parent, std::set<String>& classes)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // A control that is not showing is passed over together with its whole subtree.
        if (!c->Showing()) continue;
        classes.insert(c->ClassName());
        if (auto* w = dynamic_cast<TWinControl*>(c)) CollectShowing(w, classes);
    }
}

// Names are matched exactly, so a derived class on the form does not stand in for its base. EXPECT
// lets the loop go on, and one run reports all missing classes.
TEST(AllControlsSample, ShowsEverySkinnedControl)
{
    testsupport::ScriptedUser user(std::chrono::seconds(2));
    std::unique_ptr<TCustomForm> form(testsupport::MakeSampleForm("skinall"));
    form->Show();
    // The control tree is read after the form has been shown and has settled, since showing is
    // what is tested.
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
    // A menu is a component and not a control, so the walk above cannot find it and it is checked
    // through the form.
    EXPECT_NE(form->Menu(), nullptr);
}

// The rows share one form and run in table order, each starting from the state the previous one
// left. The Space rows send a key without clicking, so they rely on the focus given by the click
// row just before them. Moving, adding or removing a row can therefore break others.
TEST(AllControlsSample, EachControlAnswersAsItsClassPromises)
{
    testsupport::ScriptedUser user(std::chrono::seconds(5));
    std::unique_ptr<TCustomForm> form(testsupport::MakeSampleForm("skinall"));
    form->Show();
    user.WaitIdle();
    // The type cannot be deduced from the name, which is why callers spell out operator() with it.
    auto get = [&]<class T>(const char16_t* name) -> T& { return user.ControlAs<T>(*form, name); };
    // One running total for three controls, so the expected values climb from 1 to 4 through the
    // table. A handler that ran twice would fail its own row: a doubled click on MuteButton gives
    // 4 where 3 is expected.
    int clicks = 0;
    auto counted = [&clicks](TObject*) { ++clicks; };
    get.operator()<TLxButton>(u"OkButton").OnClick = counted;
    get.operator()<TLxSkinButton>(u"MuteButton").OnClick = counted;
    get.operator()<TLxLabel>(u"LinkLabel").OnClick = counted;

    const struct {
        const char16_t* control;
        std::function<void(TControl&)> act;
        // Evaluated after act, reading the control's state at that point and not when the table is
        // built.
        std::function<bool()> answered;
        const char* promise;
    } cases[] = {
        {u"OkButton", [&](TControl& c) { user.Click(c); }, [&] { return clicks == 1; }, "a click runs OnClick"},
        {u"OkButton", [&](TControl&) { user.Key(Qt::Key_Space); }, [&] { return clicks == 2; },
         "Space on the focused button runs OnClick"},
        {u"MuteButton", [&](TControl& c) { user.Click(c); }, [&] { return clicks == 3; }, "a click runs OnClick"},
        {u"LinkLabel", [&](TControl& c) { user.Click(c); }, [&] { return clicks == 4; }, "a click runs OnClick"},
        {u"SubtitlesCheck", [&](TControl& c) { user.Click(c); },
         [&] { return get.operator()<TLxCheckBox>(u"SubtitlesCheck").Checked() == false; }, "a click unticks it"},
        {u"SubtitlesCheck", [&](TControl&) { user.Key(Qt::Key_Space); },
         [&] { return get.operator()<TLxCheckBox>(u"SubtitlesCheck").Checked(); }, "Space ticks it again"},
        {u"StandardRadio", [&](TControl& c) { user.Click(c); },
         [&] {
             // Both halves matter: the clicked button must be checked and its neighbour released,
             // which shows that they work as a group.
             return get.operator()<TLxRadioButton>(u"StandardRadio").Checked() &&
                    !get.operator()<TLxRadioButton>(u"WideRadio").Checked();
         },
         "a click checks it alone"},
        {u"LetterboxRadio", [&](TControl& c) { user.Click(c); },
         [&] { return !get.operator()<TLxRadioButton>(u"LetterboxRadio").Checked(); },
         "disabled, a click does not check it"},
        {u"TitleEdit",
         [&](TControl& c) {
             // The click gives focus but may leave the caret inside the text. End moves it behind
             // the last character, without which the ends_with check could fail.
             user.Click(c);
             user.Key(Qt::Key_End);
             user.Type(u" 2");
         },
         [&] { return get.operator()<TLxEdit>(u"TitleEdit").Text().ends_with(u" 2"); }, "typed text goes in"},
        {u"CopiesSpin",
         [&](TControl& c) {
             // A single Up must give 3, so with steps of one the row depends on the sample form
             // starting this control at 2.
             user.Click(c);
             user.Key(Qt::Key_Up);
         },
         [&] { return get.operator()<TLxSpinEdit>(u"CopiesSpin").Value() == 3; }, "Up counts one up"},
        {u"TopPages",
         [&](TControl& c) {
             // Tabs count from zero, so this is the third one, matching the page index checked
             // below. The click goes to the middle of the tab: edges at 100 and 160 give x = 130.
             RECT tab = static_cast<TLxPageControl&>(c).TabRect(2);
             user.Click(c, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
         },
         [&] { return get.operator()<TLxPageControl>(u"TopPages").ActivePageIndex() == 2; },
         "a click on a tab shows its page"},
        {u"TemplateList",
         [&](TControl& c) {
             // The small y aims at the first row. The click has to select index 0 for one Down to
             // end on index 1, so a failure of either step shows.
             user.Click(c, POINT{20, 8});
             user.Key(Qt::Key_Down);
         },
         [&] { return get.operator()<TLxListBox>(u"TemplateList").ItemIndex() == 1; },
         "a click picks a row and Down the next"},
        {u"ErrorMemo",
         [&](TControl& c) {
             // Control with End goes to the end of the whole text; End alone would stop at the end
             // of the current line in a memo of several lines.
             user.Click(c);
             user.Key(Qt::Key_End, Qt::ControlModifier);
             user.Type(u"done");
         },
         [&] { return get.operator()<TLxMemo>(u"ErrorMemo").Text().ends_with(u"done"); }, "typed text goes in"},
        {u"BurnerCombo",
         [&](TControl& c) {
             // Escape dismisses a list the click may have opened, so that Down is sent to the
             // closed combo box. The check accepts any selected entry, as -1 means none.
             user.Click(c);
             user.Key(Qt::Key_Escape);
             user.Key(Qt::Key_Down);
         },
         [&] { return get.operator()<TLxComboBox>(u"BurnerCombo").ItemIndex() >= 0; }, "Down picks an entry"},
    };
    // A failed row does not stop the loop. Because the click total carries over, one missed click
    // also fails the later counting rows, so the first failure is the one to look at.
    for (const auto& c : cases) {
        TControl& control = user.Control(*form, c.control);
        c.act(control);
        EXPECT_TRUE(c.answered()) << testsupport::ScriptedUser::Narrow(c.control) << ": " << c.promise;
    }
}

} // namespace
