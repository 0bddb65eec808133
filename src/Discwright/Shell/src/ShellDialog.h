// The common look of the shell's dialogs and a way to place their controls.
#pragma once

#include "LxControls/LxExtCtrls.h"
#include "LxControls/SkinForm.h"
#include "Shell/CommonFun.h"
#include "vcl/Forms.h"

namespace shell {

class TShellDialog : public lx::TSkinForm {
public:
    TShellDialog(vcl::TComponent* owner, const String& name, const String& skinName = u"CommonForm")
        : lx::TSkinForm(owner, 0)
    {
        SetUpDialog(*this, {.name = name, .skinName = skinName});
    }
};

inline RECT Rect(int left, int top, int width, int height)
{
    return RECT{left, top, left + width, top + height};
}

template <typename T>
T* Place(vcl::TCustomForm* form, const String& name, const RECT& r)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    control->SetParent(form);
    return control;
}

// A label of fixed size (word-wrapped, see-through): its size is set once it
// no longer fits itself to its text.
inline lx::TLxLabel* PlaceLabel(vcl::TCustomForm* form, const String& name, const RECT& r, const String& text)
{
    auto* label = new lx::TLxLabel(form);
    label->SetName(name);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetTransparent(true);
    label->SetParent(form);
    label->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    label->SetCaption(text);
    return label;
}

} // namespace shell
