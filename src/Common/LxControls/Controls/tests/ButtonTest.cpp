// Push buttons, check boxes and radio buttons: the group, exclusive and down
// rules of the skin button through its mouse messages, and the dialog
// buttons, options and radio groups the way a person uses them.
#include <gtest/gtest.h>

#include <vector>

#include "ControlsFixture.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "vcl/TypInfo.h"

using namespace vcl;
using namespace lx;
using lxtest::ControlsFormTest;
using namespace std::chrono_literals;

namespace {

// A form with skin buttons on it, driven by mouse messages.
class SkinButtonTest : public ::testing::Test {
protected:
    // Adds a button whose OnClick notes the button itself in m_clicks. The tests only count these
    // pointers and never follow them, since a button may be deleted before the list is cleared.
    TLxSkinButton* Add(int groupIndex, bool exclusive)
    {
        auto* b = new TLxSkinButton(m_form.get());
        b->SetParent(m_form.get());
        b->SetGroupIndex(groupIndex);
        b->SetExclusive(exclusive);
        b->OnClick = [this, b](TObject*) { m_clicks.push_back(b); };
        return b;
    }
    // The move to the release point comes before the release, as with a real mouse, so the button
    // has already seen the pointer leave when the button goes up.
    static void Press(TLxSkinButton* b, POINT down, POINT up)
    {
        b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        b->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(up.x, up.y));
        b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    }
    static void Click(TLxSkinButton* b) { Press(b, POINT{10, 10}, POINT{10, 10}); }

    lxtest::FormPtr m_form{new TForm(Application(), 0)};
    std::vector<TLxSkinButton*> m_clicks;
};

TEST_F(SkinButtonTest, ReleaseEdgesAndToggleRules)
{
    // 75 x 25: the bottom edge is inside, the right edge is not.
    const struct {
        bool exclusive;
        int group;
        bool downBefore;
        POINT release;
        bool downAfter;
        bool clicked;
    } cases[] = {
        {false, 0, false, {10, 10}, false, true},
        {false, 0, false, {10, 25}, false, true},
        {false, 0, false, {75, 10}, false, false},
        {true, 0, false, {10, 10}, true, true}, // a check button
        {true, 0, true, {10, 10}, false, true},
        {true, 0, false, {75, 10}, false, false}, // released outside: no toggle, no click
        {false, 2, true, {10, 10}, false, true},  // not exclusive: goes up after a click
        {true, 1, true, {10, 10}, true, true},    // a down group button stays down
        {true, 1, true, {80, 10}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "exclusive " << c.exclusive << " group " << c.group << " release "
                                        << c.release.x << "," << c.release.y);
        // Drops the clicks of the row before, so the size below is 0 or 1.
        m_clicks.clear();
        TLxSkinButton* b = Add(c.group, c.exclusive);
        b->SetDown(c.downBefore);
        Press(b, POINT{10, 10}, c.release);
        EXPECT_EQ(b->Down(), c.downAfter);
        EXPECT_EQ(m_clicks.size(), c.clicked ? 1u : 0u);
        // Down and State have to agree once the mouse is released: bsExclusive while the button
        // stays down, bsUp otherwise, and never a leftover bsDown.
        EXPECT_EQ(b->State(), c.downAfter ? TLxSkinButton::bsExclusive : TLxSkinButton::bsUp);
        // The next row may use the same group, and a button left behind would join in its down and
        // up rules.
        delete b;
    }
}

TEST_F(SkinButtonTest, GroupReleasesTheOtherButtonAndCopiesAllowAllUp)
{
    TLxSkinButton* first = Add(1, true);
    TLxSkinButton* second = Add(1, true);
    TLxSkinButton* other = Add(2, true);
    first->SetDown(true);
    other->SetDown(true);
    // Only the click is under test here: it must release `first`, which shares group 1, and leave
    // `other` in group 2 alone.
    Click(second);
    EXPECT_TRUE(second->Down());
    EXPECT_FALSE(first->Down());
    EXPECT_TRUE(other->Down()); // another group
    // Set on one member, the flag must reach the rest of the group, so that all its buttons follow
    // the same rule.
    second->SetAllowAllUp(true);
    EXPECT_TRUE(first->AllowAllUp());
    EXPECT_FALSE(other->AllowAllUp());
}

TEST_F(SkinButtonTest, PressedStateFollowsThePointer)
{
    TLxSkinButton* b = Add(0, false);
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(b->State(), TLxSkinButton::bsDown);
    // With the mouse button still held, leaving shows the button up, and coming back presses it
    // again; the press is not lost in between.
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
    EXPECT_EQ(b->State(), TLxSkinButton::bsUp);
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(b->State(), TLxSkinButton::bsDown);
    b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), TLxSkinButton::bsDisabled);
    // A disabled button ignores the mouse.
    const size_t before = m_clicks.size();
    // The release at (5, 5) above was already a click, so the count is compared with `before` and
    // not with 0.
    Click(b);
    EXPECT_EQ(m_clicks.size(), before);
    EXPECT_EQ(b->State(), TLxSkinButton::bsDisabled);
}

TEST_F(ControlsFormTest, ToolGroupAndCheckButtonThroughTheMouse)
{
    auto& list = Get<TLxSkinButton>(u"ListButton");
    auto& icons = Get<TLxSkinButton>(u"IconsButton");
    auto& mute = Get<TLxSkinButton>(u"MuteButton");
    int clicks = 0;
    icons.OnClick = [&](TObject*) { ++clicks; };
    m_user.Click(icons);
    EXPECT_TRUE(icons.Down());
    EXPECT_FALSE(list.Down());
    // OnClick still fires for this second click although Down does not change, hence the two
    // clicks below.
    m_user.Click(icons); // clicking a down group button keeps it down
    EXPECT_TRUE(icons.Down());
    EXPECT_EQ(clicks, 2);
    // The mute button toggles on its own: it goes down and up again while the icons button stays
    // down throughout.
    m_user.Click(mute);
    EXPECT_TRUE(mute.Down());
    m_user.Click(mute);
    EXPECT_FALSE(mute.Down());
    EXPECT_TRUE(icons.Down());
}

TEST_F(ControlsFormTest, DefaultAndCancelKeys)
{
    auto& ok = Get<TLxButton>(u"OkButton");
    auto& cancel = Get<TLxButton>(u"CancelButton");
    auto& title = Get<TWinControl>(u"TitleEdit");
    int okClicks = 0, cancelClicks = 0;
    ok.OnClick = [&](TObject*) { ++okClicks; };
    cancel.OnClick = [&](TObject*) { ++cancelClicks; };
    // Puts the focus in an edit. With a button focused, Enter would click that button and the
    // default rule would not be tested.
    m_user.Click(title);
    // The counts are running totals, not per row: the plain Enter in the third row brings ok to 1,
    // and it stays 1 afterwards. Enter with Shift or Ctrl and Escape with Alt must click nothing.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int ok, cancel;
    } cases[] = {
        {Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {Qt::Key_Return, {}, 1, 0},
        {Qt::Key_Escape, Qt::AltModifier, 1, 0},
        {Qt::Key_Escape, {}, 1, 1},
    };
    for (const auto& c : cases) {
        m_user.Key(c.key, c.modifiers);
        EXPECT_EQ(okClicks, c.ok) << "key " << c.key << " modifiers " << c.modifiers;
        EXPECT_EQ(cancelClicks, c.cancel) << "key " << c.key << " modifiers " << c.modifiers;
    }
    // The cancel button was the last one clicked, so the form holds its result.
    EXPECT_EQ(m_form->ModalResult(), mrCancel);
    // Enter on a focused button clicks that button, not the default one.
    m_user.Click(cancel);
    // This mouse click counts as well, and it moves the focus to the cancel button for the two
    // keys that follow.
    EXPECT_EQ(cancelClicks, 2);
    m_user.Key(Qt::Key_Return);
    EXPECT_EQ(cancelClicks, 3);
    EXPECT_EQ(okClicks, 1);
    // Space clicks the focused button on release.
    m_user.Key(Qt::Key_Space);
    EXPECT_EQ(cancelClicks, 4);
}

// A dialog whose buttons are all windowless (none can be its cancel button)
// still closes on Escape, as its close box closes it; not while the focused
// control takes the key itself.
TEST(DialogKeysTest, EscapeClosesAModalDialogWithoutACancelButton)
{
    testsupport::ScriptedUser user(5s);
    lxtest::FormPtr dialog{new TForm(Application(), 0)};
    dialog->SetBounds(120, 120, 320, 140);
    auto* ok = new TLxSkinButton(dialog.get());
    ok->SetParent(dialog.get());
    ok->SetBounds(220, 90, 80, 26);
    // The handler sets the result itself. It is never clicked here, so mrOk from ShowModal would
    // mean that a key reached the wrong button.
    ok->OnClick = [&](TObject*) { dialog->SetModalResult(mrOk); };
    auto* start = new TLxMaskEdit(dialog.get());
    start->SetParent(dialog.get());
    start->SetBounds(16, 16, 100, 26);
    // In a VCL edit mask the 1 after the first semicolon keeps the colons as part of Text, and the
    // space after the second is the blank character. The text set next therefore carries its
    // colons.
    start->SetEditMask(u"00:00:00;1; ");
    start->SetText(u"00:01:00");
    // Starts as something other than mrNone, so the last check fails if the callback never runs.
    TModalResult inLoop = mrOk;
    // Has to be set up before ShowModal, which does not return until the dialog closes; the steps
    // inside run while it is open.
    user.AnswerNextModal([&](TCustomForm& shown) {
        user.Click(*start, POINT{3, 10});
        user.Type(u"1");
        user.Key(Qt::Key_Escape); // the edit abandons its typing
        EXPECT_EQ(start->EditText(), u"00:01:00");
        // Read between the two Escapes: the first belongs to the edit and must leave the dialog
        // open, and only the second may close it.
        inLoop = shown.ModalResult();
        user.Key(Qt::Key_Escape);
        // Ends the modal loop if Escape did not, and mrAbort then fails the mrCancel check below
        // instead of leaving the test waiting.
        if (shown.ModalResult() == mrNone) shown.SetModalResult(mrAbort); // still open: the test ends
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(inLoop, mrNone);
}

// A windowless button never has the focus: its caption's access letter
// clicks it, with Alt anywhere, alone where the focused control types no text.
TEST(DialogKeysTest, AnAccessLetterClicksAWindowlessButton)
{
    testsupport::ScriptedUser user(5s);
    lxtest::FormPtr form{new TForm(Application(), 0)};
    form->SetBounds(120, 120, 320, 140);
    auto* burn = new TLxSkinButton(form.get());
    burn->SetParent(form.get());
    burn->SetBounds(220, 90, 80, 26);
    burn->SetCaption(u"&Burn");
    int clicks = 0;
    burn->OnClick = [&](TObject*) { ++clicks; };
    auto* edit = new TLxEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(16, 16, 100, 26);
    auto* button = new TLxButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(16, 90, 80, 26);
    // This caption has no access letter, so B can only reach the Burn button.
    button->SetCaption(u"Other");
    form->Show();
    // `clicks` is a running total. B alone in the edit is typed and leaves it at 0; the other
    // three rows add one click each.
    const struct {
        TWinControl* focused;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } cases[] = {
        {edit, {}, 0},
        {edit, Qt::AltModifier, 1},
        {button, {}, 2},
        {button, Qt::AltModifier, 3},
    };
    for (const auto& c : cases) {
        // Clicking the control gives it the focus. For the plain button this is a click too, but
        // it has no handler and does not touch the count.
        user.Click(*c.focused);
        user.Key(Qt::Key_B, c.modifiers);
        user.WaitIdle();
        EXPECT_EQ(clicks, c.clicks) << (c.focused == edit ? "edit" : "button") << " modifiers " << c.modifiers;
    }
    // A single b: the plain key was typed, and Alt+B clicked the button without also writing into
    // the edit.
    EXPECT_EQ(edit->Text(), u"b");
    // A disabled button must not answer its letter, so the total stays at 3.
    burn->SetEnabled(false);
    user.Key(Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(clicks, 3);
}

TEST_F(ControlsFormTest, CheckBoxesAndRadioGroups)
{
    auto& subtitles = Get<TLxCheckBox>(u"SubtitlesCheck");
    auto& wide = Get<TLxRadioButton>(u"WideRadio");
    auto& standard = Get<TLxRadioButton>(u"StandardRadio");
    auto& letterbox = Get<TLxRadioButton>(u"LetterboxRadio");
    int radioClicks = 0, checkClicks = 0;
    wide.OnClick = [&](TObject*) { ++radioClicks; };
    subtitles.OnClick = [&](TObject*) { ++checkClicks; };

    m_user.Click(subtitles);
    EXPECT_FALSE(subtitles.Checked());
    // A press on the box released outside it still toggles it.
    m_user.Drag(subtitles, standard);
    EXPECT_TRUE(subtitles.Checked());
    EXPECT_EQ(checkClicks, 2);
    // The box still has the focus from the mouse, so Space toggles it without another click.
    m_user.Key(Qt::Key_Space);
    EXPECT_FALSE(subtitles.Checked());

    m_user.Click(standard);
    EXPECT_TRUE(standard.Checked());
    EXPECT_FALSE(wide.Checked());
    // A radio button that loses its check to another one in the group also loses its tab stop, so
    // Tab goes to the checked one.
    EXPECT_FALSE(wide.TabStop());
    EXPECT_TRUE(letterbox.TabStop()); // never checked: keeps its tab stop
    m_user.Click(wide);
    // Counts the click that checked it and nothing else: being unchecked by `standard` before did
    // not raise OnClick on `wide`.
    EXPECT_EQ(radioClicks, 1);
    m_user.Click(wide); // already checked: no click
    m_user.Key(Qt::Key_Space);
    EXPECT_EQ(radioClicks, 1);
    EXPECT_TRUE(wide.Checked());
    EXPECT_FALSE(standard.Checked());
    // The disabled one cannot be checked by the mouse.
    m_user.Click(letterbox);
    EXPECT_FALSE(letterbox.Checked());
}

TEST(RadioGroupTest, GroupIndexAndParentBoundTheGroup)
{
    lxtest::FormPtr form{new TForm(Application(), 0)};
    auto* panel = new TCustomControl(form.get());
    panel->SetParent(form.get());
    // The group is set before Checked, because checking releases the others in whatever group the
    // button has at that moment; the other way round, a button meant for group 1 could uncheck one
    // in its initial group.
    auto radio = [](TWinControl* parent, int group) {
        auto* r = new TLxRadioButton(parent);
        r->SetParent(parent);
        r->SetGroupIndex(group);
        r->SetChecked(true);
        return r;
    };
    // All four are checked as they are made. The last, `b`, shares both parent and group with `a`
    // alone, so only `a` is released; `other` differs in group and `onPanel` in parent.
    TLxRadioButton* a = radio(form.get(), 0);
    TLxRadioButton* other = radio(form.get(), 1);
    TLxRadioButton* onPanel = radio(panel, 0);
    TLxRadioButton* b = radio(form.get(), 0);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_TRUE(onPanel->Checked());
}

TEST(OptionSizeTest, AutoSizeFitsMarkAndCaption)
{
    lxtest::FormPtr form{new TForm(Application(), 0)};
    auto* box = new TLxCheckBox(form.get());
    box->SetParent(form.get());
    box->SetSkinName(u"NoSuchItem"); // the classic 13 x 13 mark
    box->SetCaption(u"Burn when ready");
    TCanvas screen;
    HDC dc = GetDC(nullptr);
    screen.SetHandle(dc);
    // Measures with the box's own font, since the expected size depends on it.
    screen.SetFont(box->Font());
    const SIZE text = screen.TextExtent(u"Burn when ready");
    // The canvas lets go of the device context before it is released, so it never holds a dead
    // handle.
    screen.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    // Mark, gap, caption and one spare pixel: a caption 80 wide and 15 high gives 13 + 4 + 80 + 1
    // = 98 by 17. The height never falls below the mark's 13.
    EXPECT_EQ(box->Width(), 13 + 4 + text.cx + 1);
    EXPECT_EQ(box->Height(), std::max<int>(text.cy + 2, 13));
}

TEST(ButtonGlyphTest, DisabledBitmapGlyphIsGrey)
{
    lxtest::FormPtr form{new TForm(Application(), 0)};
    form->SetBounds(10, 10, 200, 100);
    auto* button = new TLxButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(10, 10, 60, 40);
    // A plain red square makes the result easy to tell: red and green differ widely in colour and
    // are equal once the glyph is grey.
    TBitmap red;
    red.PixelFormat = pf24bit;
    red.SetSize(16, 16);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(RECT{0, 0, 16, 16});
    TPicture picture;
    picture.SetGraphic(&red);
    button->SetGlyph(&picture);
    form->Show();
    testsupport::ScriptedUser user(2s);
    const struct {
        bool enabled;
        bool grey;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        button->SetEnabled(c.enabled);
        // (30, 20) is the middle of the 60 x 40 button, which has no caption to push the glyph
        // aside, so the pixel lies inside the 16 x 16 square.
        const QRgb centre = user.Pixel(*button, 30, 20);
        EXPECT_EQ(qRed(centre) == qGreen(centre), c.grey) << "enabled " << c.enabled;
        // The second check keeps the enabled glyph truly red; the first alone would accept any
        // colour whose red and green differ.
        EXPECT_EQ(qRed(centre) > 200 && qGreen(centre) < 50, !c.grey) << "enabled " << c.enabled;
    }
}

TEST(ControlClassesTest, FormFilesCreateThemByName)
{
    // Has to come first: FindClass only knows classes that have been registered.
    RegisterControlClasses();
    lxtest::FormPtr form{new TForm(Application(), 0)};
    for (const char16_t* name : {u"TLxSkinButton", u"TLxButton", u"TLxCheckBox", u"TLxRadioButton", u"TLxEdit",
                                 u"TLxButtonEdit", u"TLxSpinEdit", u"TLxMaskEdit", u"TLxTimeSpinEdit"}) {
        const TClass* cls = FindClass(name);
        // An ASSERT, because the next line goes through the pointer.
        ASSERT_NE(cls, nullptr) << testsupport::ScriptedUser::Narrow(name);
        // Creates the control through its class object alone, as form loading does. The form owns
        // it, so nothing is deleted here.
        TComponent* c = cls->Create(form.get());
        EXPECT_EQ(c->ClassName(), name);
        EXPECT_TRUE(IsPublishedProp(c, u"SkinName"));
    }
    auto* button = static_cast<TLxButton*>(FindClass(u"TLxButton")->Create(form.get()));
    // Values arrive as text and are converted by the property's type: a word for the flag, the
    // number 2 for ModalResult, which is mrCancel, and the constant's name for the layout.
    SetPropValue(button, u"Default", u"True");
    SetPropValue(button, u"ModalResult", u"2");
    SetPropValue(button, u"Layout", u"blGlyphTop");
    EXPECT_TRUE(button->Default());
    EXPECT_EQ(button->ModalResult(), mrCancel);
    EXPECT_EQ(button->Layout(), blGlyphTop);
    auto* time = static_cast<TLxTimeSpinEdit*>(FindClass(u"TLxTimeSpinEdit")->Create(form.get()));
    // 75 seconds must show as 00:01:15, so the property goes through the control's own setter and
    // updates the text.
    SetPropValue(time, u"TotalSec", u"75");
    SetPropValue(time, u"DefIncSection", u"ssMin");
    EXPECT_EQ(time->Text(), u"00:01:15");
    EXPECT_EQ(time->DefIncSection(), TLxCustomTimeSpinEdit::ssMin);
    auto* edit = static_cast<TLxEdit*>(FindClass(u"TLxEdit")->Create(form.get()));
    SetPropValue(edit, u"Text", u"Holiday");
    EXPECT_EQ(edit->Text(), u"Holiday");
}

} // namespace
