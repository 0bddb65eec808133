/*
 * Builds a form with a design panel and three captioned boxes, and registers it under a name while
 * static objects are initialised. Each box keeps its fill colour and takes its caption as its
 * text, and paints both in its own coordinates, so position and angle stay with the item. The
 * form's client area is computed last, from the panel's size.
 */
#include "DiagramSample.h"

#include "SampleForms.h"

using namespace vcl;

namespace menudesign::sample {

namespace {

// Turns a COLORREF, which has red in its lowest byte, into a GDI+ ARGB value, which has blue
// there. The blue box's 0x00B05A1E has red 1E, green 5A and blue B0, and becomes 0xFF1E5AB0.
ARGB Argb(TColor colour, BYTE alpha = 0xFF)
{
    const COLORREF c = ColorToRGB(colour);
    return (static_cast<ARGB>(alpha) << 24) | (static_cast<ARGB>(GetRValue(c)) << 16) |
           (static_cast<ARGB>(GetGValue(c)) << 8) | GetBValue(c);
}

// The caption serves as both the component name and the drawn text, so it must be a valid,
// distinct name on the panel. The box is returned for settings that only one box needs, such as
// the angle.
TSampleBox* AddBox(TDiagramPanel* panel, TColor fill, const String& caption, RectF bounds)
{
    auto* box = new TSampleBox(fill, caption);
    box->SetName(caption);
    box->SetBoundsRect(bounds);
    panel->Items()->Add(box);
    return box;
}

} // namespace

TSampleBox::TSampleBox(TColor fill, const String& caption) : m_fill(fill)
{
    SetText(caption);
    Font()->SetName(u"DejaVu Sans");
    Font()->SetSize(11);
}

void TSampleBox::PaintContent(lx::TGPGraphics* graphics)
{
    lx::TGPSolidBrush brush(Argb(m_fill));
    lx::TGPPen pen(0xFF303030u, 1.0f);
    graphics->FillRectangle(&brush, 0, 0, Width(), Height());
    // One less each way keeps the one-unit outline inside the box: a 200 x 120 box is outlined at
    // 199 x 119.
    graphics->DrawRectangle(&pen, 0, 0, Width() - 1, Height() - 1);
    auto font = lx::TGPFont::CreateByName(Font()->Name(), nullptr, FontSize(), FontStyleBold, UnitPoint);
    lx::TGPStringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
    lx::TGPSolidBrush ink(0xFFFFFFFFu);
    const GpRectF layout{0, 0, Width(), Height()};
    const String text = GetText();
    graphics->DrawString(text, font.get(), layout, &format, &ink);
}

TCustomForm* MakeDiagramForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"DiagramSample");
    form->SetCaption(u"Design surface");
    form->SetBounds(20, 2, 680, 520);
    form->SetColor(0x00F6F4F3);
    auto* panel = New<TSampleDiagram>(form);
    panel->SetName(u"Designer");
    panel->SetBounds(kPanelLeft, kPanelTop, 660, 500);
    panel->SetColor(0x00585050);
    panel->SetOption(doDesignMode, true);
    panel->SetOption(doMultiSelect, true);
    panel->SetOption(doCentrePage, true);
    panel->SetParent(form);
    AddBox(panel, 0x00B05A1E, u"Blue", {60, 60, 200, 120});
    TSampleBox* green = AddBox(panel, 0x00409A30, u"Green", {340, 80, 160, 160});
    green->SetAngle(20);
    AddBox(panel, 0x001E8CE6, u"Orange", {100, 300, 240, 60});
    panel->SelectItem(green);
    // Leaves the same margin on both sides of the panel: 660 + 2 x 10 = 680 wide and 500 + 2 x 10
    // = 520 high.
    form->SetClientWidth(panel->Width() + 2 * kPanelLeft);
    form->SetClientHeight(panel->Height() + 2 * kPanelTop);
    return form;
}

namespace {
const bool kRegistered = testsupport::RegisterSampleForm("diagram", &MakeDiagramForm);
} // namespace

} // namespace menudesign::sample
