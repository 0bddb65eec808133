// The sample form "skinbars": the skinned progress bars, the disc capacity
// bar, the video and volume track bars, page controls with tabs on top and
// at the side, labels, a skin image and a flat-painted menu bar in the
// default skin, as the burn dialog, the main window
// and the editors place them. The bars' tests drive
// it, and scripts/screenshot shows it.
#include "LxControls/DVDResRate.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxPageControl.h"
#include "LxControls/LxProgressBar.h"
#include "LxControls/LxTrackBar.h"
#include "LxControls/XpMenu.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

const TColor kBackground = 0x00F6F4F3; // the frame colour of the default skin
// Colours are 0x00BBGGRR, blue in the high byte: this one is red 0x59, green 0x65, blue 0x73, a
// bluish grey.
const TColor kLabel = 0x00736559;
const TColor kCream = 0x00F0FBFF;

// One row caption that the form paints itself; `top` is the y of the text in the form's client
// area. The captions are not controls, so they do not appear among the form's `Controls`.
struct RowLabel {
    int top;
    const char16_t* text;
};
constexpr RowLabel kLabels[] = {
    {20, u"Step"},      {50, u"Total"},   {84, u"Disc"},   {128, u"Seek"},   {168, u"Trim"},
    {208, u"Chapters"}, {248, u"Volume"}, {290, u"Pages"}, {396, u"Labels"},
};

// Creates a control owned by the form, which therefore frees it. The parent comes last, so name
// and bounds are already set when the control joins the form.
template <typename T>
T* Place(TCustomForm* form, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetParent(form);
    return control;
}

// Appends one segment to the capacity bar. `value` counts in the same unit as the bar's
// `SetMaxValue`, and segments are added in the order of the calls.
void AddCapacityItem(TDVDResRate* bar, const String& text, const String& skin, TColor colour, int64_t value)
{
    TDVDItem* item = bar->Items()->Add();
    item->SetText(text);
    item->SetSkinName(skin);
    item->SetColor(colour);
    item->SetValue(value);
}

// Adds one sheet per caption and then selects the first. The sheets belong to the owner of the
// page control, here the form, so their names carry the control's name as prefix: "Video" on
// `TopPages` becomes `TopPagesVideo`.
void AddPages(TLxPageControl* pages, std::initializer_list<const char16_t*> captions)
{
    for (const char16_t* caption : captions) {
        auto* page = new TLxTabSheet(pages->Owner());
        page->SetName(pages->Name() + caption);
        page->SetCaption(caption);
        page->SetPageControl(pages);
    }
    pages->SetActivePageIndex(0);
}

// Builds the form with the application as owner. The skin path has to be set before the file is
// loaded by its bare name, and both come before the first control that names a skin element. The
// "skinall" form builds several sample forms in one run, so this setup gets repeated.
TCustomForm* MakeBarsForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    SkinEngine()->LoadSkinFile(u"Controls.xml");
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"BarsSample");
    form->SetCaption(u"Skinned bars");
    form->SetBounds(20, 2, 520, 476);
    form->SetColor(kBackground);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);
    // The handler is stored in the form whose pointer it captures, so the pointer is valid
    // whenever the form paints. The clear brush keeps the text from filling a box behind itself.
    form->OnPaint = [form](TObject*) {
        TCanvas* c = form->Canvas();
        c->Font()->SetColor(kLabel);
        c->Brush()->SetStyle(bsClear);
        for (const RowLabel& l : kLabels) c->TextOut(16, l.top, l.text);
    };

    auto* step = Place<TLxProgressBar>(form, u"StepProgress", 100, 20, 400, 16);
    step->SetPosition(35);
    auto* total = Place<TLxProgressBar2>(form, u"TotalProgress", 100, 50, 400, 16);
    // 6200 of 10000 gives 62 percent for the text switched on below.
    total->SetMax(10000);
    total->SetPosition(6200);
    total->SetShowPercent(true);

    auto* disc = Place<TDVDResRate>(form, u"DiscCapacity", 100, 80, 400, 22);
    disc->SetHasSample(false);
    disc->SetBackgroudColor(kCream);
    disc->SetBackGroudSkinName(u"ImgDVDCapacityBg");
    disc->SetOverPartSkineName(u"ImgDVDOverRapacity");
    // The three segments add up to 300 + 900 + 2100 = 3300 of 4483. The description further down
    // is a fixed string, so it must be edited together with these numbers.
    disc->SetMaxValue(4483);
    AddCapacityItem(disc, u"Menu", u"ImgMenuCapacity", 0x00C08040, 300);
    AddCapacityItem(disc, u"Slideshow", u"ImgSlideshowCapacity", 0x0040A040, 900);
    AddCapacityItem(disc, u"Video", u"ImgVideoCapacity", 0x004080F0, 2100);
    disc->SetDesc(u"3300/4483(MB)");

    auto* seek = Place<TLxVideoTrackBar>(form, u"SeekBar", 100, 124, 400, 24);
    seek->SetMax(1000);
    seek->SetPosition(420);
    auto* trim = Place<TLxVideoTrackBar>(form, u"TrimBar", 100, 164, 400, 24);
    trim->SetMax(1000);
    trim->SetShowCuts(true);
    trim->SetCutEndPos(800);
    trim->SetCutStartPos(200);
    trim->SetCutRangeSlide(true);
    trim->SetPosition(500);
    auto* chapters = Place<TLxVideoTrackBar>(form, u"ChapterBar", 100, 204, 400, 24);
    chapters->SetMax(600);
    // A tick every 60 over a range of 600; position 150 falls halfway between the ticks at 120 and
    // 180.
    chapters->SetTickStep(60);
    chapters->SetShowTicks(true);
    chapters->SetPosition(150);
    auto* volume = Place<TLxVolumeTrackBar>(form, u"VolumeBar", 100, 246, 120, 14);
    volume->SetSkinName(u"VolTrackBar");
    volume->SetPosition(70);

    auto* top = Place<TLxPageControl>(form, u"TopPages", 100, 284, 190, 96);
    top->SetTransparent(true);
    AddPages(top, {u"General", u"Video", u"Audio"});
    auto* side = Place<TLxPageControl>(form, u"SidePages", 310, 284, 190, 96);
    side->SetTransparent(true);
    side->SetTabPosition(tpLeft);
    AddPages(side, {u"Menu", u"Disc"});

    auto* plain = Place<TLxLabel>(form, u"PlainLabel", 100, 396, 60, 17);
    plain->SetCaption(u"Chapters: 12");
    auto* link = Place<TLxLabel>(form, u"LinkLabel", 200, 396, 60, 17);
    link->SetCaption(u"Online help");
    link->SetHyperLink(u"https://example.org/help");
    link->SetIsHyperLink(true);
    auto* trail = Place<TLxLabel>(form, u"TrailLabel", 300, 396, 60, 17);
    trail->SetCaption(u"Output: DVD-5");
    trail->SetTrailLabel(u"Change");
    trail->SetIsHyperLink(true);
    trail->SetUnderLineType(hlAlways);
    auto* icon = Place<TLxSkinImage>(form, u"InfoImage", 470, 388, 32, 32);
    icon->SetSkinName(u"IconInfo");

    // The form must own both the menu and the painter: "skinall" finds them by type among the
    // form's components.
    auto* menu = new TMainMenu(form);
    for (const char16_t* caption : {u"&File", u"&Edit", u"&Help"}) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(caption);
        menu->Items()->Add(item);
        auto* sub = new TMenuItem(menu);
        sub->SetCaption(u"&Open...");
        item->Add(sub);
    }
    form->SetMenu(menu);
    // `SetActive` only stores a flag; it is `ActiveFormChanged` that hands over the menus. It
    // therefore runs last, once the menu is filled and attached to the form and the highlight
    // colour is set.
    auto* painter = new TXpAllMenu(form);
    painter->SetName(u"MenuPainter");
    painter->SetSelectedColor(0x00FF6F6F);
    painter->SetActive(true);
    painter->ActiveFormChanged(form);
    return form;
}

// The initializer registers the builder at program start; the form itself is built only when
// "skinbars" is asked for. "skinall" looks it up by this same name.
const bool kRegistered = testsupport::RegisterSampleForm("skinbars", &MakeBarsForm);

} // namespace
