// The program's hint window: a hint is shown where it was asked for, 4 pixels
// taller, kept on the screen it starts on, above every window and without
// taking the activation; a text change while the hint is being placed does not resize
// it, one afterwards fits the window to the text.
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
    // When the last activation ended (GetTickCount), 0 before the first.
    DWORD LastActivation() const { return lastActivation_; }

protected:
    void WndProc(vcl::TMessage& message) override;

private:
    bool activating_ = false;
    DWORD lastActivation_ = 0;
};

} // namespace lx
