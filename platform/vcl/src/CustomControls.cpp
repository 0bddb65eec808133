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

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), m_canvas(std::make_unique<TCanvas>()) {}
TCustomControl::~TCustomControl()
{
    // Unbinds the canvas from any DC first, so it is not still bound when the member is destroyed.
    m_canvas->SetHandle(nullptr);
}

void TCustomControl::PaintWindow(HDC dc)
{
    // A throwing Paint still leaves the canvas unbound and unlocked, because PaintOnCanvas
    // releases it in a destructor.
    PaintOnCanvas(*m_canvas, dc, Font(), [this] { Paint(); });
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

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), m_canvas(std::make_unique<TCanvas>()) {}
TGraphicControl::~TGraphicControl()
{
    m_canvas->SetHandle(nullptr);
}

void TGraphicControl::WMPaint(TMessage& m)
{
    // A windowless control has no window to get a DC from, so the sender passes one in WParam;
    // with zero there, nothing is painted.
    if (!m.WParam) return;
    m_canvas->Lock();
    m_canvas->SetHandle(reinterpret_cast<HDC>(m.WParam));
    m_canvas->Font()->Assign(Font());
    try {
        Paint();
    } catch (...) {
        // The canvas must be let go before the exception travels on, or it would stay locked and
        // bound to the sender's DC.
        m_canvas->SetHandle(nullptr);
        m_canvas->Unlock();
        throw;
    }
    m_canvas->SetHandle(nullptr);
    m_canvas->Unlock();
}

} // namespace vcl
