// The sample form "skinframe": a sizeable form whose frame and caption are
// the default skin's "CommonForm" item, in its active and inactive looks.
#include "LxControls/FormBase.h"
#include "LxControls/SkinEngine.h"
#include "SampleForms.h"
#include "base/WString.h"

using namespace vcl;

namespace {

// Ids under which the skin's "CommonForm" item keeps its parts. LoadSkin and PaintFrame find parts
// by them, so they must agree with the skin file.
constexpr int kFramePart = 0, kCaptionPart = 1, kSysMenuPart = 2, kRestorePart = 3, kMinimizePart = 4,
              kMaximizePart = 5, kClosePart = 6;

class TSkinFrameSample : public lx::TBaseForm {
public:
    using lx::TBaseForm::TBaseForm;

protected:
    void LoadSkin() override
    {
        m_item = lx::SkinEngine()->GetItem(u"CommonForm");
        lx::TSkinItemPart* frame = m_item ? m_item->FindPart(kFramePart) : nullptr;
        lx::TSkinItemState* state = frame ? frame->GetState(0) : nullptr;
        // Leaving here keeps the skin inactive and the system frame on the form. PaintFrame uses
        // m_item and its frame part without a test, which relies on this exit.
        if (!state) return;
        // The skin's top margin holds the top border and the caption band.
        const lx::TBorderMargins& m = state->Margins;
        // SetAll takes caption height, top, left, right, bottom. The bottom margin also serves as
        // the top border: margins of 34 above and 4 below give a 30 pixel caption under a 4 pixel
        // border.
        NCMetrics()->SetAll(m.Top - m.Bottom, m.Bottom, m.Left, m.Right, m.Bottom);
        SysMenuIcon()->SetPart(m_item, kSysMenuPart);
        RestoreButton()->SetPart(m_item, kRestorePart);
        MinButton()->SetPart(m_item, kMinimizePart);
        MaxButton()->SetPart(m_item, kMaximizePart);
        CloseButton()->SetPart(m_item, kClosePart);
        // SetPart shows each button the skin places; this call then hides those the border icons
        // and style rule out, so it follows the SetPart calls.
        UpdateCaptionButtons();
        // Switched on last, because an existing window rebuilds its frame at once from the metrics
        // and buttons set above.
        SetSkinActive(true);
    }

    void PaintFrame() override
    {
        TCanvas* c = Canvas();
        const RECT all{0, 0, Width(), Height()};
        const int look = NCActive() ? 1 : 0;
        m_item->FindPart(kFramePart)->GetState(look)->Draw(c, all);
        PaintCaptionButtons(c);
        lx::TSkinItemPart* caption = m_item->FindPart(kCaptionPart);
        if (!caption || !ShowCaptionText()) return;
        RECT band = caption->Position.CalcRect(all);
        c->Font()->SetName(u"DejaVu Sans");
        c->Font()->SetSize(9);
        // Applied after the name and size, so whatever the skin's font sets replaces these
        // defaults.
        caption->GetState(look)->Font.ApplyToFont(c->Font());
        c->Brush()->SetStyle(bsClear);
        const String text = Caption();
        const SIZE size = c->TextExtent(text);
        c->TextOut(band.left, band.top + (band.bottom - band.top - size.cy) / 2, text);
    }

    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Font()->SetName(u"DejaVu Sans");
        c->Font()->SetSize(9);
        c->Font()->SetColor(0x00736559);
        c->Brush()->SetStyle(bsClear);
        c->TextOut(16, 16, u"Drag the caption to move the form,");
        c->TextOut(16, 36, u"its edges to size it.");
    }

private:
    lx::TSkinItem* m_item = nullptr;
};

TCustomForm* MakeSkinFrameForm()
{
    // The skin has to be loaded before the form is built: TBaseForm::AfterConstruction calls
    // LoadSkin, which looks up "CommonForm".
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    lx::SkinEngine()->LoadSkinFile(u"CommonFrm.xml");
    auto* form = New<TSkinFrameSample>(Application(), 0);
    form->SetName(u"SkinFrameSample");
    form->SetCaption(u"Burn settings");
    form->SetBorderStyle(bsSizeable);
    form->SetBorderIcons((1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize));
    form->SetBounds(40, 40, 360, 220);
    form->SetColor(0x00F6F4F3);
    return form;
}

// The same form shown behind another one that has taken the activation, so
// that the frame shows its inactive look.
TCustomForm* MakeInactiveSkinFrameForm()
{
    TCustomForm* framed = MakeSkinFrameForm();
    // Shown here because the caller receives only the front form.
    framed->Show();
    auto* front = new TForm(Application(), 0);
    front->SetName(u"FrontForm");
    front->SetCaption(u"Another window");
    front->SetBounds(300, 200, 300, 200);
    return front;
}

const bool kRegistered = testsupport::RegisterSampleForm("skinframe", &MakeSkinFrameForm);
const bool kInactiveRegistered = testsupport::RegisterSampleForm("skinframe-inactive", &MakeInactiveSkinFrameForm);

} // namespace
