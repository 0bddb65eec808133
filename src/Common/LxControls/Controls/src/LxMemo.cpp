/*
 * A memo that can draw a flat one-pixel border itself and has a skinned scroll bar attached to its
 * window. When the border is flat, the window is created without the sunken edge, and painting
 * draws the frame first and then lets the edit print its text inside it. The border setting
 * therefore matters both at window creation and at each paint, so changing it recreates the
 * window, while a new border colour only needs a redraw.
 */
#include "LxControls/LxMemo.h"

#include "FlatBorder.h"
#include "LxControls/LxCommon.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

TClass& TLxCustomMemo::Class()
{
    static TClass cls(u"TLxCustomMemo", &TCustomMemo::Class());
    return cls;
}

TLxCustomMemo::TLxCustomMemo(TComponent* owner)
    : TCustomMemo(owner), m_scrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
}

TLxCustomMemo::~TLxCustomMemo() = default;

void TLxCustomMemo::CreateParams(TCreateParams& params)
{
    TCustomMemo::CreateParams(params);
    // The flat border is painted inside the client area.
    if (FlatBorder()) params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TLxCustomMemo::CreateWnd()
{
    TCustomMemo::CreateWnd();
    // The window has to exist before the scroll bar is attached to it. This runs for each window
    // created, including one made after a change of Ctl3D.
    m_scrollBar->AttachControl(this, true);
}

void TLxCustomMemo::Clear()
{
    // Does nothing while there is no window.
    if (HandleAllocated()) TCustomMemo::Clear();
}

void TLxCustomMemo::SetBorderColor(TColor colour)
{
    if (colour == m_borderColor) return;
    m_borderColor = colour;
    // Paints at once instead of waiting for the next WM_PAINT. Without a window the colour is just
    // stored for later painting.
    if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

void TLxCustomMemo::SetCtl3D(bool on)
{
    if (m_ctl3D == on) return;
    m_ctl3D = on;
    // CreateParams decides on the edge style only while the window is being created, so an
    // existing window has to be replaced.
    if (HandleAllocated()) RecreateWnd();
}

// The border along the client rectangle; the edit paints inside it.
void TLxCustomMemo::PaintFlat(TMessage& m)
{
    PAINTSTRUCT ps;
    // A device context passed in WParam belongs to the sender, so BeginPaint and EndPaint are used
    // only without one.
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(Handle(), &ps);
    const RECT client = ClientRect();
    DrawBorderFrame(dc, client, clNone, m_borderColor, false);
    const int saved = SaveDC(dc);
    // Keeps the edit off the frame just drawn: in a client area of 100 by 50 it can paint from 1
    // to 99 across and from 1 to 49 down.
    IntersectClipRect(dc, client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    TMessage print{WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT, 0};
    // Goes straight to the default handler, which has the edit draw its text into dc; the saved
    // state then removes the clipping.
    DefaultHandler(print);
    RestoreDC(dc, saved);
    if (!m.WParam) EndPaint(Handle(), &ps);
}

void TLxCustomMemo::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT:
        if (FlatBorder()) {
            PaintFlat(m);
            return;
        }
        break;
    case WM_PRINT:
        // The lambda calls the base class explicitly, so printing does not come back into this
        // method.
        PrintWithFlatBorder(
            *this, m, [this](TMessage& message) { TCustomMemo::WndProc(message); }, FlatBorder(), ClientRect(), clNone,
            m_borderColor);
        return;
    case CM_SYSCOLORCHANGE:
    case CM_PARENTCOLORCHANGED:
        TCustomMemo::WndProc(m);
        // The border is part of the client painting, so the whole client area is painted again
        // after a colour change.
        Invalidate();
        return;
    default: break;
    }
    TCustomMemo::WndProc(m);
}

TClass& TLxMemo::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxMemo", &TLxCustomMemo::Class(), [](TComponent* o) { return new TLxMemo(o); });
        using T = TLxMemo;
        Publisher<T>(c)
            .Integer(u"MaxLength", &T::MaxLength, &T::SetMaxLength)
            .Boolean(u"ReadOnly", &T::ReadOnly, &T::SetReadOnly)
            .Enum(u"Alignment", AlignmentInfo, &T::Alignment, &T::SetAlignment)
            .Enum(u"BorderStyle", BorderStyleInfo, &T::BorderStyle, &T::SetBorderStyle)
            .Boolean(u"HideSelection", &T::HideSelection, &T::SetHideSelection)
            .Enum(u"ScrollBars", ScrollStyleInfo, &T::ScrollBars, &T::SetScrollBars)
            .Boolean(u"WordWrap", &T::WordWrap, &T::SetWordWrap)
            .Boolean(u"WantReturns", &T::WantReturns, &T::SetWantReturns)
            .Boolean(u"WantTabs", &T::WantTabs, &T::SetWantTabs)
            .Object(u"Lines", &T::Lines, &T::SetLines)
            .Color(u"BorderColor", &T::BorderColor, &T::SetBorderColor)
            .Boolean(u"Ctl3D", &T::Ctl3D, &T::SetCtl3D)
            .Method(u"OnChange", &T::OnChange);
        return c;
    }();
    return cls;
}

} // namespace lx
