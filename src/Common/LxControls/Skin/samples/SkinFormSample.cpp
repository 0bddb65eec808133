// The sample form "skinform": a skinned form read from the form file
// compiled into the program, framed by the default skin's "CommonForm" item;
// "skinform-inactive" shows it behind another window, "skinform-hint" with the
// hint of its name field shown.
#include "SkinFormSample.h"

#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

namespace samples {

TClass& TCompiledSkinForm::Class()
{
    static TClass cls = [] {
        RegisterClass(TEdit::Class());
        RegisterClass(TMemo::Class());
        return TClass(u"TCompiledSkinForm", &lx::TSkinForm::Class(),
                      [](TComponent* owner) { return new TCompiledSkinForm(owner); });
    }();
    return cls;
}

TCompiledSkinForm* MakeCompiledSkinForm()
{
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    return New<TCompiledSkinForm>(Application());
}

} // namespace samples

namespace {

TCustomForm* MakeSkinForm()
{
    return samples::MakeCompiledSkinForm();
}

TCustomForm* MakeInactiveSkinForm()
{
    samples::MakeCompiledSkinForm()->Show();
    auto* front = New<TForm>(Application(), 0);
    front->SetName(u"FrontForm");
    front->SetCaption(u"Another window");
    front->SetBounds(300, 220, 300, 200);
    return front;
}

// The hint comes as it comes to a person: the pointer rests on the field.
TCustomForm* MakeHintSkinForm()
{
    samples::TCompiledSkinForm* form = samples::MakeCompiledSkinForm();
    auto* edit = dynamic_cast<TWinControl*>(form->FindComponent(u"edtVolume"));
    edit->SetHint(u"The name the disc shows in a player");
    edit->SetShowHint(true);
    Application()->HintPause = 10;
    auto* timer = new TTimer(form);
    timer->SetInterval(50);
    timer->SetOnTimer([timer, edit](TObject*) {
        timer->SetEnabled(false);
        POINT at{edit->Width() / 2, edit->Height() / 2};
        ClientToScreen(edit->Handle(), &at);
        SetCursorPos(at.x, at.y);
        Application()->HintMouseMessage(edit);
    });
    return form;
}

// Every caption button in its hot look, or held down, to be looked at side by side.
TCustomForm* MakeCaptionLookSkinForm(bool down)
{
    samples::TCompiledSkinForm* form = samples::MakeCompiledSkinForm();
    for (lx::TCaptionButton* button : {form->MinButton(), form->MaxButton(), form->CloseButton()}) {
        button->SetHot(true);
        button->SetDown(down);
    }
    return form;
}

TCustomForm* MakeHotCaptionSkinForm()
{
    return MakeCaptionLookSkinForm(false);
}

TCustomForm* MakePressedCaptionSkinForm()
{
    return MakeCaptionLookSkinForm(true);
}

const bool kRegistered = testsupport::RegisterSampleForm("skinform", &MakeSkinForm);
const bool kHotRegistered = testsupport::RegisterSampleForm("skinform-hot", &MakeHotCaptionSkinForm);
const bool kPressedRegistered = testsupport::RegisterSampleForm("skinform-pressed", &MakePressedCaptionSkinForm);
const bool kHintRegistered = testsupport::RegisterSampleForm("skinform-hint", &MakeHintSkinForm);
const bool kInactiveRegistered = testsupport::RegisterSampleForm("skinform-inactive", &MakeInactiveSkinForm);

} // namespace
