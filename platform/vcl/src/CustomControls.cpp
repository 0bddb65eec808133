// The custom (windowed) and graphic (windowless) bases that paint on a canvas.
#include "ControlsInternal.h"
#include "vcl/Controls.h"

namespace vcl {

// ---- TCustomControl, TGraphicControl ----
TClass& TCustomControl::Class()
{
    static TClass cls(u"TCustomControl", &TWinControl::Class());
    return cls;
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {}
TCustomControl::~TCustomControl() { canvas_->SetHandle(nullptr); }

void TCustomControl::PaintWindow(HDC dc)
{
    PaintOnCanvas(*canvas_, dc, Font(), [this] { Paint(); });
}

TClass& TGraphicControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TGraphicControl", &TControl::Class());
        OnMessage(c, WM_PAINT, &TGraphicControl::WMPaint);
        return c;
    }();
    return cls;
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), canvas_(std::make_unique<TCanvas>()) {}
TGraphicControl::~TGraphicControl() { canvas_->SetHandle(nullptr); }

void TGraphicControl::WMPaint(TMessage& m)
{
    if (!m.WParam)
        return;
    canvas_->Lock();
    canvas_->SetHandle(reinterpret_cast<HDC>(m.WParam));
    canvas_->Font()->Assign(Font());
    try {
        Paint();
    } catch (...) {
        canvas_->SetHandle(nullptr);
        canvas_->Unlock();
        throw;
    }
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
}

} // namespace vcl
