// The sample form "ncscroll": memos whose standard scroll bars are drawn from
// the default skin, one with both bars and the size box, one with a lone
// vertical bar and its sizing grip.
#include <memory>
#include <string>

#include "LxControls/NCScrollBar.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

using namespace lx;
using namespace vcl;

namespace {

class TScrollSampleForm : public TForm {
public:
    TScrollSampleForm() : TForm(Application(), 0)
    {
        SetName(u"ScrollSample");
        SetCaption(u"Skinned scroll bars");
        SetBounds(20, 20, 460, 300);
        m_both = AddMemo(u"BothBars", RECT{12, 12, 240, 240}, ssBoth, 80);
        m_lone = AddMemo(u"LoneBar", RECT{264, 12, 170, 240}, ssVertical, 40);
        m_lone->SetAddSizeGrid(true);
    }

private:
    std::unique_ptr<TNCScrollBar> AddMemo(const String& name, RECT bounds, TScrollStyle bars, int lines)
    {
        auto* memo = new TMemo(this);
        memo->SetName(name);
        memo->SetParent(this);
        memo->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
        memo->SetWordWrap(false);
        memo->SetScrollBars(bars);
        for (int i = 0; i < lines; ++i)
            memo->Lines()->Add(u"Line " + base::Utf8ToUtf16(std::to_string(i + 1)) +
                               u" of a text wider and longer than its memo");
        auto bar = std::make_unique<TNCScrollBar>(memo, SkinEngine());
        bar->AttachControl(memo, true);
        return bar;
    }

    std::unique_ptr<TNCScrollBar> m_both;
    std::unique_ptr<TNCScrollBar> m_lone;
};

TCustomForm* MakeScrollSampleForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    return new TScrollSampleForm;
}

const bool kRegistered = testsupport::RegisterSampleForm("ncscroll", &MakeScrollSampleForm);

} // namespace
