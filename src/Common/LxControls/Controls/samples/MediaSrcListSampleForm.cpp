// The sample form "mediasrclist": three media thumbnail lists, one for each
// kind of drop feedback (marker strips, opening gap, insertion line), filled
// with clip items that paint a picture box and a caption as the slideshow
// editor's clips do. The list's tests drive it, and scripts/screenshot shows it.
#include "LxControls/LxButtons.h"
#include "LxControls/MediaSrcList.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

// A clip: the item's state colour around a picture box and its caption.
class TSampleClip : public TMediaSrc {
public:
    TSampleClip(TComponent* owner, const String& caption, TColor picture) : TMediaSrc(owner), m_picture(picture)
    {
        SetCaption(caption);
    }

protected:
    void Paint() override
    {
        TMediaSrc::Paint();
        TCanvas* c = Canvas();
        const int box = Height() - 12;
        const RECT pictureRect{6, 6, 6 + box * 4 / 3, 6 + box};
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(m_picture);
        c->FillRect(pictureRect);
        c->Brush()->SetColor(clWhite);
        c->FrameRect(pictureRect);
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(clWhite);
        c->TextOut(pictureRect.right + 8, 8, Caption());
        c->Font()->SetColor(0x00E0E0E0);
        c->TextOut(pictureRect.right + 8, 26, u"00:00:05");
    }

private:
    TColor m_picture;
};

constexpr TColor kPictures[] = {0x00C08040, 0x004080C0, 0x0040A060, 0x008040A0, 0x0060A0C0, 0x00A0A040};

TMediaSrcList* AddList(TCustomForm* form, const String& name, int left, TMediaDropMode mode)
{
    auto* list = new TMediaSrcList(form);
    list->SetName(name);
    list->SetParent(form);
    list->SetBounds(left, 10, 225, 400);
    list->SetItemHeight(64);
    list->SetColor(0x00403C3A);
    list->SetDragStyle(mode);
    int n = 0;
    for (TColor colour : kPictures) {
        ++n;
        auto* clip = new TSampleClip(list, u"Clip " + base::IntToWStr(n), colour);
        clip->SetName(name + u"Clip" + base::IntToWStr(n));
        list->AddItem(clip);
    }
    return list;
}

TCustomForm* MakeMediaSrcListForm()
{
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"MediaSrcListSample");
    form->SetCaption(u"Media thumbnail lists");
    form->SetBounds(10, 10, 720, 460);
    form->SetColor(0x00F6F4F3);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);
    AddList(form, u"Strips", 10, dmMarkerStrips);
    AddList(form, u"Gap", 245, dmOpeningGap);
    TMediaSrcList* line = AddList(form, u"Line", 480, dmInsertionLine);
    line->SetBorderStyle(0);
    line->GetItem(1)->SetSelected(true);
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("mediasrclist", &MakeMediaSrcListForm);

} // namespace
