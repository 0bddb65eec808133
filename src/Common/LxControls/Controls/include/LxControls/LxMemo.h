// The multi-line text box of the error list and the video properties
// dialog: the class library's memo with skinned non-client scroll bars and,
// without Ctl3D, a one-pixel border in BorderColor drawn inside the client
// area (the text is kept inside it).
#pragma once

#include <memory>

#include "LxControls/NCScrollBar.h"
#include "vcl/StdCtrls.h"

namespace lx {

class TLxCustomMemo : public vcl::TCustomMemo {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomMemo(vcl::TComponent* owner);
    ~TLxCustomMemo() override;

    TNCScrollBar* ScrollBar() const { return scrollBar_.get(); }
    // Copies the settings of another bar into the memo's own.
    void SetScrollBar(const TNCScrollBar& bar) { scrollBar_->Assign(bar); }
    vcl::TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(vcl::TColor colour);
    // With Ctl3D the system's sunken edge, without it the flat border.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);
    bool FlatBorder() const { return BorderStyle() == vcl::bsSingle && !ctl3D_; }
    // Empties the text; without a window the lines stay as they are.
    void Clear() override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(vcl::TMessage& message) override;

private:
    void PaintFlat(vcl::TMessage& message);

    std::unique_ptr<TNCScrollBar> scrollBar_;
    vcl::TColor borderColor_ = vcl::clWindowFrame;
    bool ctl3D_ = true;
};

class TLxMemo : public TLxCustomMemo {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxMemo(vcl::TComponent* owner) : TLxCustomMemo(owner) {}
};

} // namespace lx
