// The sample form "skinpanels": panels, a group box holding the combo boxes
// (drop-down list, drop-down with an edit, owner-drawn, colour), a list box,
// a memo with skinned scroll bars and a category panel group in the default
// skin, as the burn dialog and the editors place them. The controls' tests
// drive it, and scripts/screenshot shows it.
#include "LxControls/LxButtons.h"
#include "LxControls/LxCategoryPanelGroup.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxMemo.h"
#include "LxControls/LxPanels.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

const TColor kBackground = 0x00F6F4F3; // the frame colour of the default skin
const TColor kLabel = 0x00736559;
const TColor kBorder = 0x00CCC1B9;

// Positions are in the form's own coordinates, even for the four labels beside the combo boxes
// inside the group box. Each of those has a top 2 pixels below its combo's: "Burner" has 46, while
// BurnerCombo starts at 12 + 32 = 44. Moving a combo or the group means changing the label too.
struct Label {
    int left, top;
    const char16_t* text;
};
constexpr Label kLabels[] = {
    {30, 46, u"Burner"},  {30, 82, u"Title"},      {30, 118, u"Drive"},
    {30, 154, u"Colour"}, {310, 14, u"Templates"}, {310, 182, u"Errors"},
};

// The owner destroys the control, while the parent is the window it sits in and the origin of left
// and top. BurnerCombo at 84, 32 in a group at 16, 12 thus stands at 100, 44 on the form.
template <typename T>
T* Place(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetParent(parent);
    return control;
}

// Appends without clearing the list first. The order of the texts fixes the indexes that the
// callers pass to SetItemIndex.
void AddItems(TStrings* items, std::initializer_list<const char16_t*> texts)
{
    for (const char16_t* text : texts) items->Add(text);
}

TCustomForm* MakePanelsForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    SkinEngine()->LoadSkinFile(u"Controls.xml");
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"PanelsSample");
    form->SetCaption(u"Skinned panels and lists");
    form->SetBounds(10, 20, 780, 410);
    form->SetColor(kBackground);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);
    // The labels are no controls: the form writes them anew at each paint. The handler copies the
    // form pointer and is kept by that same form, so the pointer doesn't outlive its target. The
    // clear brush keeps the text from getting a filled box behind it.
    form->OnPaint = [form](TObject*) {
        TCanvas* c = form->Canvas();
        c->Font()->SetColor(kLabel);
        c->Brush()->SetStyle(bsClear);
        for (const Label& l : kLabels) c->TextOut(l.left, l.top + 4, l.text);
    };

    auto* group = Place<TLxGroupBox>(form, form, u"SettingGroup", 16, 12, 280, 190);
    group->SetCaption(u"Setting");
    group->SetColor(kBackground);

    auto* burner = Place<TLxComboBox>(form, group, u"BurnerCombo", 84, 32, 180, 24);
    // A drop-down list has no edit field, so its value is chosen by index. TitleCombo keeps its
    // default style and gets its value as text instead.
    burner->SetStyle(csDropDownList);
    AddItems(burner->Items(), {u"Burn", u"Build", u"Bake"});
    burner->SetItemIndex(0);
    auto* title = Place<TLxComboBox>(form, group, u"TitleCombo", 84, 68, 180, 24);
    AddItems(title->Items(), {u"Burn", u"Build", u"Holiday 2026", u"Summer", u"Wedding"});
    title->SetText(u"Holiday 2026");
    auto* drive = Place<TLxComboBox>(form, group, u"DriveCombo", 84, 104, 180, 24);
    drive->SetStyle(csOwnerDrawFixed);
    // The fixed owner-drawn style uses one height for all items, here 17 pixels.
    drive->SetItemHeight(17);
    AddItems(drive->Items(), {u"/dev/sr0  DVD-RW", u"/dev/sr1  BD-RE", u"Image file (ISO)"});
    drive->SetItemIndex(0);
    auto* colour = Place<TLxColorCombox>(form, group, u"ColourCombo", 84, 140, 180, 24);
    colour->SetStyle(ColorBoxStyle(
        {cbStandardColors, cbExtendedColors, cbSystemColors, cbIncludeDefault, cbCustomColor, cbCustomColors}));
    colour->SetSelected(0x00DE6F2F);

    auto* templates = Place<TLxListBox>(form, form, u"TemplateList", 310, 36, 260, 130);
    AddItems(templates->Items(), {u"Classic", u"Birthday", u"Holiday", u"Travel", u"Wedding", u"Sports", u"Nature",
                                  u"Cinema", u"Kids", u"Music", u"Memories"});
    templates->SetItemIndex(2);
    templates->SetCtl3D(false);
    templates->SetBorderColor(kBorder);

    auto* errors = Place<TLxMemo>(form, form, u"ErrorMemo", 310, 204, 260, 100);
    errors->SetScrollBars(ssVertical);
    errors->SetCtl3D(false);
    errors->SetBorderColor(kBorder);
    // One string holds six lines parted by CR LF. The last has no line break after it, which would
    // add an empty seventh line.
    errors->SetText(u"Title 1: the menu has no button for chapter 3.\r\n"
                    u"Title 2: the audio stream is 44.1 kHz; it will be resampled to 48 kHz.\r\n"
                    u"Slideshow 1: picture 12 could not be read.\r\n"
                    u"Disc: the project needs 5.1 GB; the disc holds 4.7 GB.\r\n"
                    u"Menu 2: the background video is shorter than the loop.\r\n"
                    u"Title 4: no chapters.");

    auto* card = Place<TLxPanel>(form, form, u"CardPanel", 16, 220, 280, 84);
    // Owned by the form but placed inside the card, so 12, 12 counts from the card's corner and
    // comes to 28, 232 on the form.
    auto* host = Place<TLxPanel>(form, card, u"PlayerPanel", 12, 12, 120, 60);
    host->SetSkinName(u"Panel2");
    auto* bar = Place<TLxPanel>(form, form, u"TransportPanel", 0, 340, 780, 40);
    bar->SetSkinName(u"Panel4");
    // Docking to the bottom edge takes over the position and width given above; of those bounds
    // the height of 40 is what still counts.
    bar->SetAlign(alBottom);

    auto* categories = Place<TLxCategoryPanelGroup>(form, form, u"CategoryGroup", 588, 12, 176, 300);
    // Without docking the group keeps the bounds it was just given.
    categories->SetAlign(alNone);
    categories->SetColor(kBackground);
    categories->HeaderFont()->SetName(u"DejaVu Sans");
    categories->HeaderFont()->SetSize(9);
    const struct {
        const char16_t* name;
        const char16_t* caption;
        int height;
        bool collapsed;
    } categoryPanels[] = {
        {u"VideoCategory", u"Video", 120, false},
        {u"AudioCategory", u"Audio", 90, true},
        {u"SubtitleCategory", u"Subtitles", 100, false},
    };
    for (const auto& c : categoryPanels) {
        auto* panel = Place<TLxCategoryPanel>(form, categories, c.name, 0, 0, 176, c.height);
        panel->SetCaption(c.caption);
        // Collapsing comes last, once the panel has its parent and its full height, 90 for
        // "Audio".
        if (c.collapsed) panel->Collapse();
    }
    // Must follow the loop, as the group has no panels before it. Index 0 means the first row of
    // categoryPanels, "Video", which is left open; a new first row would take the combo box over.
    auto* aspect = Place<TLxComboBox>(form, categories->Panels(0), u"AspectCombo", 12, 14, 140, 24);
    aspect->SetStyle(csDropDownList);
    AddItems(aspect->Items(), {u"16:9", u"4:3"});
    aspect->SetItemIndex(0);
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("skinpanels", &MakePanelsForm);

} // namespace
