// The skinned tree view: check-box clicks handed to OnCheckItem, click
// expansion, the fixed item height, the flat border and transparency.
#include "LxControls/LxTreeView.h"

#include "LxControls/LxCommon.h"
#include "LxControls/SkinEngine.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

TClass& TLxCustomTreeView::Class()
{
    // Registered without a creator function; the derived TLxTreeView supplies one.
    static TClass cls = [] {
        TClass c(u"TLxCustomTreeView", &TCustomTreeView::Class());
        using V = TLxCustomTreeView;
        Publisher<V>(c)
            .Color(u"BorderColor", &V::BorderColor, &V::SetBorderColor)
            .Boolean(u"DoubleBuffered", &V::DoubleBuffered, &V::SetDoubleBuffered)
            .Boolean(u"Transparent", &V::Transparent, &V::SetTransparent)
            .Boolean(u"Checkboxes", &V::Checkboxes, &V::SetCheckboxes)
            .Boolean(u"ClickExpand", &V::ClickExpand, &V::SetClickExpand)
            .Integer(u"ItemHeight", &V::ItemHeight, &V::SetItemHeight)
            .Method(u"OnCheckItem", &V::OnCheckItem)
            .Method(u"OnClick", &V::OnClick)
            .Method(u"OnDblClick", &V::OnDblClick)
            .Method(u"OnMouseDown", &V::OnMouseDown)
            .Method(u"OnMouseUp", &V::OnMouseUp)
            .Method(u"OnMouseMove", &V::OnMouseMove)
            .Method(u"OnKeyDown", &V::OnKeyDown)
            .Method(u"OnKeyUp", &V::OnKeyUp);
        return c;
    }();
    return cls;
}

TClass& TLxTreeView::Class()
{
    static TClass cls(u"TLxTreeView", &TLxCustomTreeView::Class(), [](TComponent* o) { return new TLxTreeView(o); });
    return cls;
}

TLxCustomTreeView::TLxCustomTreeView(TComponent* owner)
    : TCustomTreeView(owner), m_scrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
}

TLxCustomTreeView::~TLxCustomTreeView()
{
    m_scrollBar.reset();
}

// A single border of the control's own colour instead of the sunken edge.
void TLxCustomTreeView::CreateParams(TCreateParams& params)
{
    TCustomTreeView::CreateParams(params);
    if (params.ExStyle & WS_EX_CLIENTEDGE) {
        params.ExStyle &= ~WS_EX_CLIENTEDGE;
        params.Style |= WS_BORDER;
    }
    // Set here as well as in SetCheckboxes, so that a recreated window keeps its boxes.
    if (m_checkboxes) params.Style |= TVS_CHECKBOXES;
}

void TLxCustomTreeView::CreateWnd()
{
    TCustomTreeView::CreateWnd();
    // Both steps need a window handle and are lost with it, so they are repeated each time the
    // window is created; m_itemHeight holds the value in between.
    m_scrollBar->AttachControl(this, true);
    SendMessageW(Handle(), TVM_SETITEMHEIGHT, static_cast<WPARAM>(m_itemHeight), 0);
}

void TLxCustomTreeView::SetBorderColor(TColor value)
{
    if (value == m_borderColor) return;
    m_borderColor = value;
    // The border lies outside the client area, where Invalidate has no effect. A frame change
    // makes Windows send WM_NCPAINT, which draws it in the new colour.
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TLxCustomTreeView::SetCheckboxes(bool value)
{
    if (value == m_checkboxes) return;
    m_checkboxes = value;
    if (!HandleAllocated()) return;
    // Windows lets this style be added to a live tree but not taken away, so switching it off
    // needs a new window, built by CreateParams without the flag.
    if (value)
        SetWindowLongW(Handle(), GWL_STYLE, GetWindowLongW(Handle(), GWL_STYLE) | static_cast<LONG>(TVS_CHECKBOXES));
    else
        RecreateWnd();
}

void TLxCustomTreeView::SetItemHeight(int value)
{
    if (value == m_itemHeight) return;
    m_itemHeight = value;
    if (HandleAllocated()) SendMessageW(Handle(), TVM_SETITEMHEIGHT, static_cast<WPARAM>(value), 0);
}

void TLxCustomTreeView::SetTransparent(bool value)
{
    // The flag has its effect in WM_ERASEBKGND, where the parent's background is drawn in place of
    // the control's own.
    ControlStyle = value ? ControlStyle | csParentBackground : ControlStyle & ~csParentBackground;
    Invalidate();
}

bool TLxCustomTreeView::GetNodeChecked(TTreeNode* node)
{
    if (!node || !node->ItemId() || !HandleAllocated()) return false;
    auto state = static_cast<UINT>(
        SendMessageW(Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node->ItemId()), TVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 to 15, with 1 for an empty box and 2 for a ticked one:
    // 0x2000 >> 12 is 2.
    return ((state & TVIS_STATEIMAGEMASK) >> 12) == 2;
}

// A press on a box is kept from the window (which would toggle it) and
// reported with the state the node has now.
bool TLxCustomTreeView::CheckBoxClick(TMessage& m)
{
    TVHITTESTINFO hit;
    // The macros keep the sign, which negative coordinates need on a window that has the mouse
    // captured.
    hit.pt = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    SendMessageW(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (!(hit.flags & TVHT_ONITEMSTATEICON)) return false;
    TTreeNode* node = GetNodeAt(hit.pt.x, hit.pt.y);
    // The box has not changed at this point, so the handler gets the old state and has to set the
    // new one itself.
    if (OnCheckItem && node) OnCheckItem(this, node, GetNodeChecked(node));
    // The press is swallowed even when no handler is set, so a click alone never toggles a box.
    return true;
}

void TLxCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomTreeView::MouseDown(button, shift, x, y);
    if (!m_clickExpand) return;
    // A left press on a check box does not get here, since WndProc returns before the base class
    // sees it. Both calls pass false and so leave the deeper levels alone.
    if (TTreeNode* node = GetNodeAt(x, y)) {
        if (node->Expanded())
            node->Collapse(false);
        else
            node->Expand(false);
    }
}

void TLxCustomTreeView::PrintWindow(TMessage& m)
{
    // Buffering is off only while the base class prints, so that it draws straight into the
    // caller's device context; the old setting is put back afterwards.
    bool buffered = DoubleBuffered();
    SetDoubleBuffered(false);
    TCustomTreeView::WndProc(m);
    SetDoubleBuffered(buffered);
    if ((m.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle())) return;
    // The frame belongs to the non-client area, so it is drawn only if the caller asked for that,
    // and after the base class so that it ends up on top.
    if (BorderStyle() == bsSingle && (m.LParam & PRF_NONCLIENT))
        DrawBorderFrame(reinterpret_cast<HDC>(m.WParam), RECT{0, 0, Width(), Height()}, Color(), m_borderColor, false);
}

void TLxCustomTreeView::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and must be held back too, or the
    // window would toggle the box by itself.
    case WM_LBUTTONDBLCLK:
        if (HandleAllocated() && CheckBoxClick(m)) return;
        break;
    case WM_NCPAINT:
        // The base class paints the non-client area first; the coloured border then goes over its
        // edge.
        TCustomTreeView::WndProc(m);
        if (BorderStyle() == bsSingle)
            DrawWindowBorder(Handle(), reinterpret_cast<HRGN>(m.WParam), clNone, m_borderColor, false);
        return;
    case WM_PRINT: PrintWindow(m); return;
    case WM_ERASEBKGND:
        if (Transparent()) {
            DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
            // A nonzero result tells Windows that the background is done.
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    TCustomTreeView::WndProc(m);
}

} // namespace lx
