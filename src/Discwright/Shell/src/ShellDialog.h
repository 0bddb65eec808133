// The common look of the shell's dialogs and a way to place their controls.
#pragma once

#include "LxControls/SkinForm.h"
#include "Shell/CommonFun.h"
#include "vcl/Forms.h"

namespace shell {

class TShellDialog : public lx::TSkinForm {
public:
    TShellDialog(vcl::TComponent* owner, const String& name, const String& skinName = u"CommonForm")
        : lx::TSkinForm(owner, 0)
    {
        SetName(name);
        SetSkinName(skinName);
        SetBorderStyle(vcl::bsDialog);
        SetBorderIcons(1u << vcl::biSystemMenu);
        SetColor(0x00F6F4F3);
        Font()->SetName(u"Tahoma");
        Font()->SetSize(ScaledFontSize(8));
        SetPosition(dynamic_cast<vcl::TCustomForm*>(owner) ? vcl::poOwnerFormCenter : vcl::poScreenCenter);
    }
};

inline RECT Rect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

template <typename T>
T* Place(vcl::TCustomForm* form, const String& name, const RECT& r)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    control->SetParent(form);
    return control;
}

} // namespace shell
