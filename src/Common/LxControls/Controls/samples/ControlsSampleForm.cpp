// The sample form "skincontrols": the skinned push buttons, check boxes, radio
// buttons and edits in the default skin, as a dialog would place them. The
// controls' tests drive it, and scripts/screenshot shows it.
#include "LxControls/LxButtons.h"
#include "LxControls/LxCheckBox.h"
#include "LxControls/LxEdits.h"
#include "LxControls/LxMaskEdit.h"
#include "LxControls/LxTimeSpinEdit.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

const TColor kBackground = 0x00F6F4F3; // the frame colour of the default skin
const TColor kLabel = 0x00736559;

// Captions of the rows, painted by the form.
struct RowLabel {
    // The text is painted 4 pixels below this value, so 196 for "Title" puts it at y 200, beside
    // the edit that starts at 194.
    int top;
    const char16_t* text;
};
constexpr RowLabel kLabels[] = {
    {20, u"Buttons"}, {64, u"Tool group"}, {108, u"Options"},      {152, u"Aspect"},   {196, u"Title"},
    {236, u"Folder"}, {276, u"Copies"},    {316, u"Start (mask)"}, {356, u"Duration"},
};

template <typename T>
T* Place(TCustomForm* form, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetParent(form);
    return control;
}

// Makes one button of the tool group. They all get group index 1 and the exclusive flag; the
// caller decides which one starts pressed. At 72 wide, lefts that are 76 apart leave gaps of 4
// pixels.
TLxSkinButton* ToolButton(TCustomForm* form, const String& name, const String& caption, int left)
{
    auto* b = Place<TLxSkinButton>(form, name, left, 60, 72, 26);
    b->SetSkinName(u"Button");
    b->SetCaption(caption);
    b->SetGroupIndex(1);
    b->SetExclusive(true);
    return b;
}

// Builds the form with the application as owner. The skin is loaded and the control classes are
// registered before any control is created, and the path is set first because the file is given by
// bare name.
TCustomForm* MakeControlsForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    SkinEngine()->LoadSkinFile(u"Controls.xml");
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"ControlsSample");
    form->SetCaption(u"Skinned controls");
    form->SetBounds(20, 20, 440, 450);
    form->SetColor(kBackground);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);
    form->OnPaint = [form](TObject*) {
        TCanvas* c = form->Canvas();
        c->Font()->SetColor(kLabel);
        c->Brush()->SetStyle(bsClear);
        for (const RowLabel& l : kLabels) c->TextOut(16, l.top + 4, l.text);
    };

    auto* ok = Place<TLxButton>(form, u"OkButton", 120, 16, 90, 28);
    ok->SetCaption(u"OK");
    // As usual in VCL, Enter presses the default button and Esc the cancel button, and the modal
    // result is what a modal dialog would return.
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = Place<TLxButton>(form, u"CancelButton", 220, 16, 90, 28);
    cancel->SetCaption(u"Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    auto* help = Place<TLxButton>(form, u"HelpButton", 320, 16, 90, 28);
    help->SetCaption(u"Help");
    help->SetEnabled(false);

    ToolButton(form, u"ListButton", u"List", 120)->SetDown(true);
    ToolButton(form, u"IconsButton", u"Icons", 196);
    ToolButton(form, u"DetailsButton", u"Details", 272);
    // Uses the same skin as the tool buttons but is not put into group 1 here, so it does not take
    // part in their choice. Its 62 pixels end at x 410, in line with the Help button and the wide
    // edits.
    auto* mute = Place<TLxSkinButton>(form, u"MuteButton", 348, 60, 62, 26);
    mute->SetSkinName(u"Button");
    mute->SetCaption(u"Mute");
    mute->SetExclusive(true);

    auto* subtitles = Place<TLxCheckBox>(form, u"SubtitlesCheck", 120, 110, 120, 17);
    subtitles->SetCaption(u"Subtitles");
    subtitles->SetChecked(true);
    auto* loop = Place<TLxCheckBox>(form, u"LoopCheck", 240, 110, 120, 17);
    loop->SetCaption(u"Loop menu");
    // The three radio buttons share the form as parent, which is what VCL groups radio buttons by;
    // one starts checked and one is disabled, to show those states.
    auto* widescreen = Place<TLxRadioButton>(form, u"WideRadio", 120, 154, 100, 17);
    widescreen->SetCaption(u"16:9");
    widescreen->SetChecked(true);
    auto* standard = Place<TLxRadioButton>(form, u"StandardRadio", 200, 154, 100, 17);
    standard->SetCaption(u"4:3");
    auto* letterbox = Place<TLxRadioButton>(form, u"LetterboxRadio", 270, 154, 120, 17);
    letterbox->SetCaption(u"Letterbox");
    letterbox->SetEnabled(false);

    auto* title = Place<TLxEdit>(form, u"TitleEdit", 120, 194, 290, 26);
    title->SetText(u"Holiday 2026");
    auto* folder = Place<TLxButtonEdit>(form, u"FolderEdit", 120, 234, 290, 26);
    folder->SetText(u"/home/me/Videos");
    auto* copies = Place<TLxSpinEdit>(form, u"CopiesSpin", 120, 274, 100, 26);
    // The range 1 to 99 is in place before the value 2 is set.
    copies->SetMaxValue(99);
    copies->SetMinValue(1);
    copies->SetValue(2);
    auto* start = Place<TLxMaskEdit>(form, u"StartMask", 120, 314, 100, 26);
    // In a VCL edit mask each 0 demands a digit, and the 1 after the first semicolon keeps the
    // colons in the text. That is why the text below is written with them, not as 000130.
    start->SetEditMask(u"00:00:00;1;_");
    start->SetText(u"00:01:30");
    auto* duration = Place<TLxTimeSpinEdit>(form, u"DurationSpin", 120, 354, 100, 26);
    // 3570 seconds are 59 minutes and 30 seconds, so adding one minute already carries into the
    // hours.
    duration->SetTotalSec(3570);
    // `Place` set the height before the parent and the contents were known; setting 26 again at
    // the end leaves all five edits equally high whatever those steps did. The casts give the
    // braced list one element type, which the loop needs to deduce it.
    for (TControl* c : {static_cast<TControl*>(title), static_cast<TControl*>(folder), static_cast<TControl*>(copies),
                        static_cast<TControl*>(start), static_cast<TControl*>(duration)})
        c->SetHeight(26);
    return form;
}

// Runs at program start and stores only the builder under this name; "skinall" asks for the form
// by the same string.
const bool kRegistered = testsupport::RegisterSampleForm("skincontrols", &MakeControlsForm);

} // namespace
