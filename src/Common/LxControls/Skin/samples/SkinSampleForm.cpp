// The sample form "skin": the default skin's controls drawn in their normal,
// hover, pressed and disabled looks side by side, a dialog frame, and one
// live button that follows the mouse. scripts/screenshot shows it.
#include <memory>

#include "LxControls/SkinEngine.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace {

using lx::SkinEngine;
using lx::TSkinItemPart;
using lx::TSkinItemState;

const TColor kBackground = 0x00F6F4F3; // the frame colour of the default skin
const TColor kLabel = 0x00736559;

// One column of the gallery: its heading and the three flags handed to SelectState.
struct Look {
    const char16_t* title;
    bool enabled, hot, down;
};
// The order matters: the gallery draws the entries as columns from left to right, and the frame
// preview picks normal as entry 0 and hover as entry 1.
constexpr Look kLooks[] = {
    {u"Normal", true, false, false},
    {u"Hover", true, true, false},
    {u"Pressed", true, false, true},
    {u"Disabled", false, false, false},
};

// Gives null when the skin has no such part. Face draws nothing for null, so a missing skin item
// leaves an empty cell.
TSkinItemState* Select(const char16_t* item, int part, const Look& look)
{
    TSkinItemPart* p = SkinEngine()->GetItemPart(item, part);
    return p ? p->SelectState(look.enabled, look.hot, look.down) : nullptr;
}

// Text is centred vertically in r and, unless centre is false, horizontally too. In a cell 112
// wide, text 40 wide starts 36 pixels from the left. The clear brush keeps the text from painting
// a box over the state below it.
void Label(TCanvas* c, const RECT& r, const String& text, TColor colour, bool centre = true)
{
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(colour);
    const SIZE size = c->TextExtent(text);
    const int x = centre ? r.left + (r.right - r.left - size.cx) / 2 : r.left;
    c->TextOut(x, r.top + (r.bottom - r.top - size.cy) / 2, text);
}

// Draws a state, then a caption in the state's font.
void Face(TCanvas* c, TSkinItemState* state, const RECT& r, const String& caption)
{
    if (!state) return;
    state->Draw(c, r);
    if (caption.empty()) return;
    // The font is set back in full before the state's font is applied, so nothing from the cell
    // drawn before, such as a bold style, carries over into this one.
    c->Font()->SetName(u"DejaVu Sans");
    c->Font()->SetSize(9);
    c->Font()->SetStyle(0);
    state->Font.ApplyToFont(c->Font());
    Label(c, r, caption, c->Font()->Color());
}

// The gallery: one row per control, one column per look.
class TSkinGallery : public TCustomControl {
public:
    explicit TSkinGallery(TComponent* owner) : TCustomControl(owner) { SetColor(kBackground); }

protected:
    // kLeft is the width kept for the row titles. kColumn and kRow are distances between cell
    // origins; a cell itself is 16 pixels narrower than its column.
    static constexpr int kLeft = 96, kColumn = 128, kRow = 40;

    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Brush()->SetColor(Color());
        c->FillRect(ClientRect());
        c->Font()->SetName(u"DejaVu Sans");
        c->Font()->SetSize(9);
        for (int i = 0; i < 4; ++i) Label(c, Cell(-1, i, 20), kLooks[i].title, kLabel);
        // Each row pairs a title with the member function that draws one cell of it. A new control
        // needs an entry here and a function of the same signature, and the form must leave room
        // for the extra 40 pixels.
        const std::pair<const char16_t*, void (TSkinGallery::*)(TCanvas*, const RECT&, const Look&)> rows[] = {
            {u"Button", &TSkinGallery::Buttons},     {u"Accent", &TSkinGallery::Accent},
            {u"Check, radio", &TSkinGallery::Marks}, {u"Edit", &TSkinGallery::Edit},
            {u"Combo box", &TSkinGallery::Combo},    {u"Tool buttons", &TSkinGallery::Tools},
            {u"Tabs", &TSkinGallery::Tabs},          {u"Track bar", &TSkinGallery::Track},
            {u"Scroll bar", &TSkinGallery::Scroll},
        };
        int row = 0;
        for (const auto& [title, draw] : rows) {
            // Reset for each row, as Face leaves the font of the last state it drew on the canvas.
            c->Font()->SetName(u"DejaVu Sans");
            c->Font()->SetSize(9);
            c->Font()->SetStyle(0);
            // The title takes its top and bottom from the row's first cell, so it lines up with
            // the controls beside it.
            Label(c, RECT{10, Cell(row, 0, 28).top, kLeft, Cell(row, 0, 28).bottom}, title, kLabel, false);
            for (int i = 0; i < 4; ++i) (this->*draw)(c, Cell(row, i, 28), kLooks[i]);
            ++row;
        }
    }

    // Column col of row (row -1: the header), height h, centred in the row.
    RECT Cell(int row, int col, int h) const
    {
        // Row 0 with height 28 gives 44 + 0 + 6 = 50, so the cell runs from 50 to 78. The header,
        // row -1 with height 20, gives 44 - 40 + 10 + 14 = 28 and ends at 48, just above it.
        // Column 0 spans 96 to 208.
        const int top = 44 + row * kRow + (kRow - h) / 2 + (row < 0 ? 14 : 0);
        return RECT{kLeft + col * kColumn, top, kLeft + col * kColumn + kColumn - 16, top + h};
    }

    void Buttons(TCanvas* c, const RECT& r, const Look& l) { Face(c, Select(u"Button", 0, l), r, u"OK"); }
    void Accent(TCanvas* c, const RECT& r, const Look& l) { Face(c, Select(u"BtnBurn", 0, l), r, u"Burn"); }
    void Marks(TCanvas* c, const RECT& r, const Look& l)
    {
        // The marks are 16 pixel squares placed 6 pixels down, which centres them in a cell 28
        // high.
        Face(c, Select(u"CheckBox", 0, l), RECT{r.left, r.top + 6, r.left + 16, r.top + 22}, u"");
        Face(c, Select(u"CheckBox", 1, l), RECT{r.left + 24, r.top + 6, r.left + 40, r.top + 22}, u"");
        Face(c, Select(u"RadioButton", 0, l), RECT{r.left + 56, r.top + 6, r.left + 72, r.top + 22}, u"");
        Face(c, Select(u"RadioButton", 1, l), RECT{r.left + 80, r.top + 6, r.left + 96, r.top + 22}, u"");
    }
    void Edit(TCanvas* c, const RECT& r, const Look& l)
    {
        const RECT field{r.left, r.top + 2, r.right, r.bottom - 2};
        Face(c, Select(u"Edit", 0, l), field, u"");
        // Drawn with Label instead of as Face's caption, because the text is left-aligned and
        // takes its colour from the enabled flag alone: hover and pressed show the same text
        // colour.
        Label(c, RECT{field.left + 8, field.top, field.right, field.bottom}, u"Holiday 2026",
              l.enabled ? TColor(0x0033291F) : TColor(0x00ABA19A), false);
    }
    void Combo(TCanvas* c, const RECT& r, const Look& l)
    {
        const RECT field{r.left, r.top + 2, r.right, r.bottom - 2};
        Face(c, Select(u"ComboBox", 0, l), field, u"");
        Label(c, RECT{field.left + 8, field.top, field.right, field.bottom}, u"16:9",
              l.enabled ? TColor(0x0033291F) : TColor(0x00ABA19A), false);
        // The button sits one pixel inside the field's edge. Part 2 is then drawn over part 1 in
        // the same rectangle, so their order must stay.
        const RECT button{field.right - 22, field.top + 1, field.right - 1, field.bottom - 1};
        Face(c, Select(u"ComboBox", 1, l), button, u"");
        Face(c, Select(u"ComboBox", 2, l), button, u"");
    }
    void Tools(TCanvas* c, const RECT& r, const Look& l)
    {
        // Four buttons of 28 pixels fill the 112 pixel cell exactly.
        const char16_t* items[] = {u"BtnPlay", u"BtnPause", u"BtnStop", u"BtnNext"};
        for (int i = 0; i < 4; ++i)
            Face(c, Select(items[i], 0, l), RECT{r.left + i * 28, r.top, r.left + i * 28 + 28, r.top + 28}, u"");
    }
    void Tabs(TCanvas* c, const RECT& r, const Look& l)
    {
        TSkinItemPart* tabs = SkinEngine()->GetItemPart(u"TabControl", 1);
        if (!tabs) return;
        // Tabs have normal, hot and selected looks; disabled is the grey copy.
        TSkinItemState* state = !l.enabled ? tabs->GetDisabledState() : tabs->GetState(l.down ? 2 : l.hot ? 1 : 0);
        Face(c, state, RECT{r.left, r.top + 2, r.right, r.bottom}, u"Menu");
    }
    void Track(TCanvas* c, const RECT& r, const Look& l)
    {
        TSkinItemPart* groove = SkinEngine()->GetItemPart(u"VideoTrackBar", 0);
        TSkinItemPart* thumb = SkinEngine()->GetItemPart(u"VideoTrackBar", 1);
        if (!groove || !thumb) return;
        // The groove is 6 pixels high, from 11 to 17, and the thumb 16 high, from 6 to 22; both
        // are centred on the cell's middle at 14.
        const RECT bar{r.left + 8, r.top + 11, r.right - 8, r.top + 17};
        // The position shown is 40 in a range of 0 to 100. When disabled, the filled part gets the
        // groove's own state.
        lx::DrawProgressBarStates(c, bar, groove->GetState(0), l.enabled ? groove->GetState(1) : groove->GetState(0),
                                  40, 0, 100, false);
        // The thumb's own width is taken off its travel, so it would end flush at 100. With a bar
        // 96 wide that is 80 * 40 / 100 = 32 pixels from the left.
        const int x = bar.left + (bar.right - bar.left - 16) * 40 / 100;
        thumb->SelectState(l.enabled, l.hot, l.down)->Draw(c, RECT{x, r.top + 6, x + 16, r.top + 22});
    }
    void Scroll(TCanvas* c, const RECT& r, const Look& l)
    {
        const RECT track{r.left, r.top + 6, r.right, r.top + 22};
        // The track goes first, in state 0 for each look, since the arrows and the thumb are drawn
        // over it.
        if (TSkinItemPart* p = SkinEngine()->GetItemPart(u"ScrollBar", 3)) p->GetState(0)->Draw(c, track);
        const RECT left{track.left, track.top, track.left + 16, track.bottom};
        const RECT right{track.right - 16, track.top, track.right, track.bottom};
        // Each arrow and the thumb are made of two parts, the second laid over the first in the
        // same rectangle: 0 and 4, 2 and 5, 1 and 6.
        Face(c, Select(u"ScrollBar", 0, l), left, u"");
        Face(c, Select(u"ScrollBar", 4, l), left, u"");
        Face(c, Select(u"ScrollBar", 2, l), right, u"");
        Face(c, Select(u"ScrollBar", 5, l), right, u"");
        const RECT thumb{track.left + 30, track.top, track.left + 70, track.bottom};
        Face(c, Select(u"ScrollBar", 1, l), thumb, u"");
        Face(c, Select(u"ScrollBar", 6, l), thumb, u"");
    }
};

// A dialog frame of the default skin drawn at its active look, with its
// caption buttons where the skin places them.
class TSkinFramePreview : public TCustomControl {
public:
    explicit TSkinFramePreview(TComponent* owner) : TCustomControl(owner) { SetColor(kBackground); }

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        const RECT all = ClientRect();
        c->Brush()->SetColor(Color());
        c->FillRect(all);
        lx::TSkinItem* item = SkinEngine()->GetItem(u"CommonForm");
        if (!item) return;
        item->FindPart(0)->GetState(1)->Draw(c, all);
        TSkinItemPart* caption = item->FindPart(1);
        c->Font()->SetName(u"DejaVu Sans");
        c->Font()->SetSize(9);
        caption->GetState(1)->Font.ApplyToFont(c->Font());
        Label(c, caption->Position.CalcRect(all), u"Burn settings", c->Font()->Color(), false);
        // Pairs of part id and look. The last one takes the hover look, which the line of text
        // below points out.
        const std::pair<int, Look> buttons[] = {{2, kLooks[0]}, {4, kLooks[0]}, {5, kLooks[0]}, {6, kLooks[1]}};
        for (const auto& [id, look] : buttons) {
            TSkinItemPart* part = item->FindPart(id);
            part->SelectState(look.enabled, look.hot, look.down)->Draw(c, part->Position.CalcRect(all));
        }
        // The caption's skin font may have changed the style, so it is cleared for the label.
        c->Font()->SetStyle(0);
        Label(c, RECT{16, 40, all.right, 60}, u"The close button shows its hover look.", kLabel, false);
    }
};

// A button that follows the mouse: hover, press and release.
class TSkinLiveButton : public TCustomControl {
public:
    explicit TSkinLiveButton(TComponent* owner) : TCustomControl(owner) { SetColor(kBackground); }

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Brush()->SetColor(Color());
        c->FillRect(ClientRect());
        // Select reads only the three flags, so the title stays empty. The look is worked out at
        // each paint from the members the mouse handlers set.
        Face(c, Select(u"Button", 0, Look{u"", Enabled(), m_hot, m_down}), ClientRect(), Caption());
    }
    void WndProc(TMessage& message) override
    {
        if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
            m_hot = message.Msg == CM_MOUSEENTER;
            Invalidate();
        }
        TCustomControl::WndProc(message);
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override
    {
        // Assigned, not only set: a press of another button clears the pressed look.
        m_down = button == mbLeft;
        Invalidate();
        TCustomControl::MouseDown(button, shift, x, y);
    }
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override
    {
        m_down = false;
        Invalidate();
        TCustomControl::MouseUp(button, shift, x, y);
    }

private:
    bool m_hot = false, m_down = false;
};

// The right and bottom of bounds hold a width and a height, not edges: {16, 414, 340, 110} is a
// control 340 wide and 110 high. The form is passed as owner as well as set as parent.
template <typename T>
T* Place(TCustomForm* form, const String& name, RECT bounds)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    control->SetParent(form);
    return control;
}

TCustomForm* MakeSkinForm()
{
    // The skin files the program loads at start-up.
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    // Loaded before the form exists, because the controls look up their skin parts by name
    // whenever they paint.
    for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml", u"CommonFrm.xml", u"MenuPreview.xml"})
        SkinEngine()->LoadSkinFile(file);
    auto* form = new TForm(Application(), 0);
    form->SetName(u"SkinSample");
    form->SetCaption(u"Default skin");
    form->SetBounds(20, 20, 620, 560);
    form->SetColor(kBackground);
    Place<TSkinGallery>(form, u"Gallery", RECT{0, 0, 620, 410});
    Place<TSkinFramePreview>(form, u"FramePreview", RECT{16, 414, 340, 110});
    auto* live = Place<TSkinLiveButton>(form, u"LiveButton", RECT{380, 454, 120, 30});
    live->SetCaption(u"Try me");
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("skin", &MakeSkinForm);

} // namespace
