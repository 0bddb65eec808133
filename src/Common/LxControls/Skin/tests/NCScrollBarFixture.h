// A form with a memo whose standard scroll bars are skinned from the shipped
// default skin, for the tests of the skinned bars.
#pragma once

#include <memory>
#include <string>

#include "LxControls/LxCommon.h"
#include "LxControls/NCScrollBar.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace nctest {

inline std::string DefaultSkinFolder()
{
    return testsupport::ProgramFolder() + "/Skin/Default";
}

struct MemoForm {
    explicit MemoForm(vcl::TScrollStyle bars = vcl::ssVertical, int lines = 60)
    {
        engine->SetSkinPath(base::Utf8ToUtf16(DefaultSkinFolder()));
        form->SetName(u"ScrollForm");
        form->SetBounds(40, 40, 320, 240);
        memo->SetName(u"Memo");
        memo->SetParent(form);
        memo->SetBounds(8, 8, 200, 150);
        memo->SetScrollBars(bars);
        memo->SetWordWrap(false);
        for (int i = 0; i < lines; ++i) memo->Lines()->Add(u"line " + base::Utf8ToUtf16(std::to_string(i)));
        form->Show();
        bar->AttachControl(memo, true);
        vcl::Application()->ProcessMessages();
        Measure();
    }
    void Measure()
    {
        bar->UpdateGeometry();
        bar->UpdateBarInfo(SB_VERT);
    }
    ~MemoForm()
    {
        bar.reset();
        delete form;
    }

    HWND Wnd() { return memo->Handle(); }
    int FirstLine() { return static_cast<int>(SendMessageW(Wnd(), EM_GETFIRSTVISIBLELINE, 0, 0)); }
    SCROLLINFO Info(int which = SB_VERT)
    {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(Wnd(), which, &si);
        return si;
    }
    // A point of the vertical bar, offset along it from its top (from its
    // bottom when negative), in screen coordinates.
    POINT VertPoint(int along)
    {
        Measure();
        if (along < 0) along += bar->VertRect().bottom - bar->VertRect().top;
        POINT p{(bar->VertRect().left + bar->VertRect().right) / 2, bar->VertRect().top + along};
        lx::WindowToScreenPoint(Wnd(), p);
        return p;
    }

    std::unique_ptr<lx::TLxSkinEngine> engine = std::make_unique<lx::TLxSkinEngine>();
    vcl::TForm* form = new vcl::TForm(vcl::Application(), 0);
    vcl::TMemo* memo = new vcl::TMemo(form);
    std::unique_ptr<lx::TNCScrollBar> bar = std::make_unique<lx::TNCScrollBar>(memo, engine.get());
};

} // namespace nctest
