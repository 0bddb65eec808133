// The program's hint window: a hint is shown where it was asked for, 4 pixels
// taller, kept on the screen it starts on, above every window and without
// taking the activation; a text change while the hint is being placed does not resize
// it, one afterwards fits the window to the text. A short hint that follows
// no other within 250 ms comes in animated, as the system's tooltip settings
// say: a fade, or a slide from the cursor's side.
#pragma once

#include "LxControls/LxBase.h"
#include "vcl/Forms.h"

namespace lx {

class TLxHintWindow : public vcl::THintWindow {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxHintWindow(vcl::TComponent* owner);

    void ActivateHint(RECT rect, const String& hint) override;
    // Also the frame's mouse buttons; never the pointer moving over a frame,
    // where the caption buttons' hints show.
    bool IsHintMsg(const MSG& msg) override;
    // When the last activation ended (GetTickCount), 0 before the first.
    DWORD LastActivation() const { return m_lastActivation; }

protected:
    void WndProc(vcl::TMessage& message) override;

private:
    bool Animates(const String& hint) const;
    void AnimateIn(POINT at);

    bool m_activating = false;
    DWORD m_lastActivation = 0;
};

} // namespace lx
