// Placing the controls of the burn front end's forms, which are laid out in
// code at fixed client coordinates.
#pragma once

#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "vcl/Controls.h"

namespace burn {

inline RECT Box(int left, int top, int width, int height)
{
    return RECT{left, top, left + width, top + height};
}

// The translated text of `key`, or `fallback` when the language has none.
inline lx::String TextOf(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

// A control owned by `owner` and placed on `parent`.
template <typename T>
T* Place(vcl::TComponent* owner, vcl::TWinControl* parent, const lx::String& name, const RECT& r)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    control->SetParent(parent);
    return control;
}

// A transparent label of fixed size.
inline lx::TLxLabel* PlaceLabel(vcl::TComponent* owner, vcl::TWinControl* parent, const lx::String& name, const RECT& r,
                                const lx::String& text)
{
    // Fixed size: set before the bounds, or an empty label shrinks to nothing.
    auto* label = new lx::TLxLabel(owner);
    label->SetName(name);
    label->SetAutoSize(false);
    label->SetTransparent(true);
    label->SetParent(parent);
    label->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    label->SetCaption(text);
    return label;
}

} // namespace burn
