// The sample form "skinall": every skinned control of the library on one
// form, so that one screenshot shows them all in the default skin. It takes
// the controls of the sample forms "skincontrols", "skinbars", "skinpanels"
// and "skinimages" into group boxes of its own, and the menu bar of
// "skinbars" with its painter. Screenshot it on a larger screen:
//     DW_SCREEN=1280x1024 scripts/screenshot OUT.png --form skinall
#include <vector>

#include "LxControls/LxPanels.h"
#include "LxControls/XpMenu.h"
#include "SampleForms.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

using namespace vcl;
using namespace lx;

namespace {

const TColor kBackground = 0x00F6F4F3; // the frame colour of the default skin

struct Part {
    const char* form;
    const char16_t* caption;
    int left, top;
    int percent; // the size its controls keep
};
constexpr Part kParts[] = {
    {"skincontrols", u"Buttons, options and edits", 8, 4, 100},
    {"skinbars", u"Bars, pages, labels and images", 462, 4, 100},
    {"skinpanels", u"Panels, combo boxes, lists and category panels", 8, 500, 100},
    {"skinimages", u"Pictures", 812, 500, 60},
};
constexpr int kCaptionSpace = 18, kSideSpace = 6;

// Moves the controls of `from` into a group box on `to`; `from` becomes a
// component of `to`, so that it goes with it.
TLxGroupBox* TakeControls(TCustomForm* to, TCustomForm* from, const Part& part)
{
    Application()->RemoveComponent(from);
    to->InsertComponent(from);
    auto* box = new TLxGroupBox(to);
    box->SetName(from->Name() + u"Box");
    box->SetCaption(part.caption);
    auto scaled = [&](int v) { return v * part.percent / 100; };
    box->SetBounds(part.left, part.top, scaled(from->ClientWidth()) + 2 * kSideSpace,
                   scaled(from->ClientHeight()) + kCaptionSpace + kSideSpace);
    box->SetParent(to);
    std::vector<TControl*> controls;
    for (int i = 0; i < from->ControlCount(); ++i) controls.push_back(from->Controls(i));
    for (TControl* c : controls) {
        c->SetParent(box);
        c->SetBounds(scaled(c->Left()) + kSideSpace, scaled(c->Top()) + kCaptionSpace, scaled(c->Width()),
                     scaled(c->Height()));
    }
    return box;
}

// The menu bar and its painter of a part form go onto the whole form.
void TakeMenu(TCustomForm* to, TCustomForm* from)
{
    for (int i = 0; i < from->ComponentCount(); ++i) {
        if (auto* menu = dynamic_cast<TMainMenu*>(from->Components(i)))
            to->SetMenu(menu);
        else if (auto* painter = dynamic_cast<TXpAllMenu*>(from->Components(i)))
            painter->ApplyToForm(to);
    }
}

TCustomForm* MakeAllControlsForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"AllControlsSample");
    form->SetCaption(u"Skinned controls");
    form->SetColor(kBackground);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);
    int right = 0, bottom = 0;
    for (const Part& part : kParts) {
        TCustomForm* source = testsupport::MakeSampleForm(part.form);
        TLxGroupBox* box = TakeControls(form, source, part);
        TakeMenu(form, source);
        right = std::max(right, box->Left() + box->Width());
        bottom = std::max(bottom, box->Top() + box->Height());
    }
    form->SetBounds(4, 4, right, bottom);
    // The window's frame and menu bar are known once it exists.
    form->HandleNeeded();
    form->SetClientWidth(right + 8);
    form->SetClientHeight(bottom + 8);
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("skinall", &MakeAllControlsForm);

} // namespace
