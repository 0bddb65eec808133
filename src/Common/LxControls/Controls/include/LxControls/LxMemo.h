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

    TNCScrollBar* ScrollBar() const { return m_scrollBar.get(); }
    // Copies the settings of another bar into the memo's own.
    void SetScrollBar(const TNCScrollBar& bar) { m_scrollBar->Assign(bar); }
    vcl::TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(vcl::TColor colour);
    // With Ctl3D the system's sunken edge, without it the flat border.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);
    bool FlatBorder() const { return BorderStyle() == vcl::bsSingle && !m_ctl3D; }
    // Empties the text; without a window the lines stay as they are.
    void Clear() override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(vcl::TMessage& message) override;

private:
    void PaintFlat(vcl::TMessage& message);

    std::unique_ptr<TNCScrollBar> m_scrollBar;
    vcl::TColor m_borderColor = vcl::clWindowFrame;
    bool m_ctl3D = true;
};

class TLxMemo : public TLxCustomMemo {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxMemo(vcl::TComponent* owner) : TLxCustomMemo(owner) {}
};

} // namespace lx
