// Controls: position, alignment and anchors, visibility, text, colour and font
// with their follow-the-parent flags, mouse capture and mouse messages.
#include "vcl/Controls.h"

#include <algorithm>

#include "ControlsInternal.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {

const EnumInfo AlignInfo{u"TAlign",
                         {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient", u"alCustom"}};
const EnumInfo AnchorInfo{u"TAnchorKind", {u"akLeft", u"akTop", u"akRight", u"akBottom"}};

namespace {

TShiftState Bit(TShiftFlag f)
{
    return 1u << f;
}

} // namespace

// The mouse message carries the buttons, Shift and Ctrl but not Alt, so that one is read from the
// keyboard state.
TShiftState KeysToShiftState(WPARAM keys)
{
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= Bit(ssShift);
    if (keys & MK_CONTROL) s |= Bit(ssCtrl);
    if (keys & MK_LBUTTON) s |= Bit(ssLeft);
    if (keys & MK_RBUTTON) s |= Bit(ssRight);
    if (keys & MK_MBUTTON) s |= Bit(ssMiddle);
    if (GetKeyState(VK_MENU) < 0) s |= Bit(ssAlt);
    return s;
}

// For key messages Alt comes from bit 29 of the key data, while Shift and Ctrl are read from the
// keyboard state that belongs to the message.
TShiftState KeyDataToShiftState(LPARAM keyData)
{
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= Bit(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s |= Bit(ssCtrl);
    if (keyData & (1 << 29)) s |= Bit(ssAlt);
    return s;
}

// ---- TControl ----
TClass& TControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TControl", &TComponent::Class());
        Publisher<TControl>(c)
            .Integer(u"Left", &TControl::Left, &TControl::SetLeft)
            .Integer(u"Top", &TControl::Top, &TControl::SetTop)
            .Integer(u"Width", &TControl::Width, &TControl::SetWidth)
            .Integer(u"Height", &TControl::Height, &TControl::SetHeight)
            .Enum(u"Align", AlignInfo, &TControl::Align, &TControl::SetAlign)
            .Set(u"Anchors", AnchorInfo, &TControl::Anchors, &TControl::SetAnchors)
            .Boolean(u"Visible", &TControl::Visible, &TControl::SetVisible)
            .Boolean(u"Enabled", &TControl::Enabled, &TControl::SetEnabled)
            .Str(u"Caption", &TControl::Caption, &TControl::SetCaption)
            .Color(u"Color", &TControl::Color, &TControl::SetColor)
            .Boolean(u"ParentColor", &TControl::ParentColor, &TControl::SetParentColor)
            .Object(u"Font", &TControl::Font)
            .Boolean(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont)
            .Integer(u"Cursor", &TControl::Cursor, &TControl::SetCursor)
            .Str(u"Hint", &TControl::Hint, &TControl::SetHint)
            .Boolean(u"ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
            .Boolean(u"ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint)
            .Field(u"Tag", TypeKind::Integer, &TControl::Tag)
            .Method(u"OnClick", &TControl::OnClick)
            .Method(u"OnDblClick", &TControl::OnDblClick)
            .Method(u"OnMouseDown", &TControl::OnMouseDown)
            .Method(u"OnMouseUp", &TControl::OnMouseUp)
            .Method(u"OnMouseMove", &TControl::OnMouseMove)
            .Method(u"OnMouseEnter", &TControl::OnMouseEnter)
            .Method(u"OnMouseLeave", &TControl::OnMouseLeave)
            .Method(u"OnResize", &TControl::OnResize)
            .Enum(u"DragMode", DragModeInfo, &TControl::DragMode, &TControl::SetDragMode)
            .Integer(u"DragCursor", &TControl::DragCursor, &TControl::SetDragCursor)
            .Method(u"OnStartDrag", &TControl::OnStartDrag)
            .Method(u"OnDragOver", &TControl::OnDragOver)
            .Method(u"OnDragDrop", &TControl::OnDragDrop)
            .Method(u"OnEndDrag", &TControl::OnEndDrag);
        // All nine button messages share one handler, which works out the button and the kind of
        // event from the message number.
        for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK,
                       WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK})
            OnMessage(c, m, &TControl::WMMouseButton);
        OnMessage(c, WM_MOUSEMOVE, &TControl::WMMouseMove);
        OnMessage(c, CM_PARENTCOLORCHANGED, &TControl::CMParentColorChanged);
        OnMessage(c, CM_PARENTFONTCHANGED, &TControl::CMParentFontChanged);
        OnMessage(c, CM_PARENTSHOWHINTCHANGED, &TControl::CMParentShowHintChanged);
        OnMessage(c, CM_MOUSEENTER, &TControl::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &TControl::CMMouseLeave);
        OnMessage(c, WM_CANCELMODE, &TControl::WMCancelMode);
        OnMessage(c, CM_DRAG, &TControl::CMDrag);
        return c;
    }();
    return cls;
}

TControl::TControl(TComponent* owner) : TComponent(owner), m_font(std::make_unique<TFont>())
{
    // Messages sent by Perform enter through WindowProc, so code that replaces it sees them before
    // WndProc and can pass them on.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    m_font->OnChange = [this](TObject*) { FontChanged(); };
}

// Global pointers to the control are cleared first, then it leaves its dock site and its parent.
// The site is not asked, since a refusal could not stop the destruction.
TControl::~TControl()
{
    ForgetDragControl(this);
    if (g_captureControl == this) g_captureControl = nullptr;
    if (g_mouseControl == this) g_mouseControl = nullptr;
    Application()->ControlDestroyed(this);
    LeaveHostDockSite(nullptr, false);
    SetParent(nullptr);
}

void TControl::WndProc(TMessage& m)
{
    Dispatch(m);
}

// Runs a message through the control directly, without a window or a queue, so it also works for
// controls that have no window.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    WindowProc(m);
    return m.Result;
}

void TControl::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    case WM_GETTEXT: {
        String t = GetText();
        // WParam is the size of the buffer in characters, so a longer text is cut. The result is
        // the length that arrived in the buffer, not the length of the whole text.
        if (m.WParam && m.LParam) base::WStrCopy(reinterpret_cast<LPWSTR>(m.LParam), m.WParam, t);
        m.Result = m.LParam ? static_cast<LRESULT>(base::WStrLen(reinterpret_cast<LPWSTR>(m.LParam))) : 0;
        break;
    }
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(GetText().size()); break;
    case WM_SETTEXT:
        m_text = String(base::View(reinterpret_cast<LPCWSTR>(m.LParam)));
        m.Result = 1;
        break;
    default: break;
    }
}

// A parent that is no window control is passed over silently, for instance when a form file nests
// the control in a plain component.
void TControl::SetParentComponent(TComponent* parent)
{
    if (auto* control = dynamic_cast<TWinControl*>(parent)) SetParent(control);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == m_parent) return;
    if (parent == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
    // The old parent lets go before the new one takes the control, so it is not in two child lists
    // at once. Null just removes it.
    if (m_parent) m_parent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int l, int t, int w, int h)
{
    // Negative sizes become 0 before the comparison, so asking for -5 on a control of width 0
    // counts as no change.
    w = std::max(0, w);
    h = std::max(0, h);
    if (l == m_left && t == m_top && w == m_width && h == m_height) return;
    // Invalidated twice: here for the area the control leaves, and again after the change for the
    // area it now covers.
    Invalidate();
    m_left = l;
    m_top = t;
    m_width = w;
    m_height = h;
    // The new position becomes the base for the anchors before RequestAlign lets the parent lay
    // out its controls from it.
    CaptureAnchors();
    Invalidate();
    Perform(WM_WINDOWPOSCHANGED, 0, 0);
    RequestAlign();
    if (!(ComponentState() & csLoading)) Resize();
}

// Takes over a position that is already in effect. Nothing is repainted, realigned or reported,
// and the anchors keep their base, unlike in SetBounds.
void TControl::UpdateBoundsRect(const RECT& r)
{
    m_left = r.left;
    m_top = r.top;
    m_width = r.right - r.left;
    m_height = r.bottom - r.top;
}

void TControl::CaptureAnchors()
{
    // Bounds set by the parent's own layout are not recorded. Otherwise each resize would replace
    // the position the anchors are measured from, and rounding or a very small parent would shift
    // the control for good.
    if (!m_parent || m_parent->m_aligning) return;
    RECT pr = m_parent->ClientRect();
    m_anchorOrigin = {m_left, m_top, m_width, m_height, pr.right, pr.bottom, true};
}

RECT TControl::ClientRect()
{
    return RECT{0, 0, m_width, m_height};
}

void TControl::SetClientWidth(int v)
{
    // Adds the difference between outer and client width. With a width of 200 and a client width
    // of 184, asking for 300 gives 316. A plain control has no border, so both are the same.
    SetWidth(m_width + v - ClientWidth());
}
void TControl::SetClientHeight(int v)
{
    SetHeight(m_height + v - ClientHeight());
}

// Adds up the offsets along the parents. A control at 10 in a parent whose client area starts at
// 100 on the screen gives 110. Without a parent its own position is taken as the origin.
POINT TControl::ClientOrigin()
{
    if (!m_parent) return POINT{m_left, m_top};
    POINT p = m_parent->ClientOrigin();
    return POINT{p.x + m_left, p.y + m_top};
}

POINT TControl::ClientToScreen(POINT p)
{
    POINT o = ClientOrigin();
    return POINT{p.x + o.x, p.y + o.y};
}

POINT TControl::ScreenToClient(POINT p)
{
    POINT o = ClientOrigin();
    return POINT{p.x - o.x, p.y - o.y};
}

void TControl::SetAlign(TAlign align)
{
    if (align == m_align) return;
    // An aligned control gets the anchors that fit its side: alTop holds left, top and right, so
    // it follows the width of the parent. alNone and alCustom leave the anchors as they are.
    m_align = align;
    if (align == alLeft || align == alRight)
        m_anchors = (1u << akLeft) | (1u << akTop) | (1u << akBottom);
    else if (align == alTop || align == alBottom)
        m_anchors = (1u << akLeft) | (1u << akTop) | (1u << akRight);
    else if (align == alClient)
        m_anchors = 0xF;
    RequestAlign();
}

// The distances are measured again from the present position, so the new anchors hold from here on
// and not from an older layout.
void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
    CaptureAnchors();
}

// While a form file is read the siblings may still be missing or unplaced, so layout waits; Loaded
// asks for it.
void TControl::RequestAlign()
{
    if (m_parent && !(ComponentState() & csLoading)) m_parent->Realign();
}

void TControl::SetVisible(bool visible)
{
    if (visible == m_visible) return;
    VisibleChanging();
    // Must come before m_visible changes: Invalidate skips hidden controls, so a control being
    // hidden would otherwise leave its picture on the parent.
    Invalidate();
    m_visible = visible;
    Perform(CM_VISIBLECHANGED, visible, 0);
    // An aligned control gives up or claims its space when its visibility changes, so its siblings
    // are laid out again.
    RequestAlign();
    NotifyHostDockSite(CM_VISIBLECHANGED);
}

// Visible on its own is just the wish; the control shows if the parents above it do too. Without a
// parent this is false.
bool TControl::Showing() const
{
    return m_visible && m_parent && m_parent->Showing();
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const String& text)
{
    // The same text again sends no messages, so setting a caption from a change handler comes to
    // an end.
    if (text == GetText()) return;
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Perform(CM_TEXTCHANGED, 0, 0);
    NotifyHostDockSite(CM_TEXTCHANGED);
}

// The site hears of the docked control's caption and visibility (a page
// control names and shows the control's page by them).
void TControl::NotifyHostDockSite(UINT change)
{
    if (m_hostDockSite)
        m_hostDockSite->Perform(CM_DOCKNOTIFICATION, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(change));
}

// The old site may refuse, unless the control is going away; once the control
// left it is no longer its client (its parent is left to the caller).
bool TControl::LeaveHostDockSite(TWinControl* newTarget, bool mayRefuse)
{
    TWinControl* old = m_hostDockSite;
    if (!old) return true;
    bool allow = true;
    if (mayRefuse && old->OnUnDock) old->OnUnDock(old, this, newTarget, allow);
    if (!allow) return false;
    // The tie is cut on both sides before the site is told. Changes the site makes to the control
    // in DoRemoveDockClient are then no longer reported back to it as coming from a docked client.
    std::erase(old->m_dockClients, this);
    m_hostDockSite = nullptr;
    old->DoRemoveDockClient(this);
    return true;
}

bool TControl::ManualDock(TWinControl* site)
{
    // A target that does not accept docking is refused before the old site is asked, so a failed
    // call leaves the control where it was.
    if (site && !site->DockSite()) return false;
    if (site != m_hostDockSite && !LeaveHostDockSite(site, true)) return false;
    // Null undocks: the control loses its parent, and a form is shown as a window of its own.
    // Other controls just stay without a parent.
    if (!site) {
        SetParent(nullptr);
        if (auto* form = dynamic_cast<TCustomForm*>(this)) form->Show();
        return true;
    }
    // Docking again at the same site adds no second entry, but the site is still called; a page
    // control then moves the page to the end. m_hostDockSite is set before the call because
    // DockPage checks it.
    if (m_hostDockSite != site) site->m_dockClients.push_back(this);
    m_hostDockSite = site;
    site->DoAddDockClient(this);
    if (site->OnDockDrop) site->OnDockDrop(site, this);
    return true;
}

void TControl::SetColor(TColor color)
{
    if (color == m_color) return;
    m_color = color;
    // A colour of its own ends following the parent. Setting the colour the control already has
    // returns earlier and leaves the flag alone.
    m_parentColor = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool on)
{
    SetParentFlag(m_parentColor, on, CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool on)
{
    SetParentFlag(m_parentFont, on, CM_PARENTFONTCHANGED);
}

// Turning a follow-the-parent flag on takes the parent's value at once.
void TControl::SetParentFlag(bool& flag, bool on, UINT changed)
{
    // Turning the flag off keeps the present value; the control just stops following. Without a
    // parent there is nothing to take over yet, and Loaded does it later for controls from a form
    // file.
    if (on == flag) return;
    flag = on;
    if (m_parent && on) Perform(changed, 0, 0);
}

// Runs when the font object itself is changed, for instance its size, so any direct change ends
// following the parent.
void TControl::FontChanged()
{
    m_parentFont = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor cursor)
{
    if (cursor == m_cursor) return;
    m_cursor = cursor;
    // Sent as if the mouse had just moved over the client area, so that a pointer already over the
    // control can change without waiting for a real move.
    Perform(WM_SETCURSOR, 0, MAKELPARAM(static_cast<int>(HTCLIENT), static_cast<int>(WM_MOUSEMOVE)));
}

// Ends following the parent even when the value stays the same, as there is no comparison first.
void TControl::SetShowHint(bool on)
{
    m_showHint = on;
    m_parentShowHint = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool on)
{
    m_parentShowHint = on;
    if (m_parent && on) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::CMParentColorChanged(TMessage&)
{
    if (m_parentColor && m_parent) {
        m_color = m_parent->Color();
        m_parentColor = true;
        Perform(CM_COLORCHANGED, 0, 0);
        // Set again because handling CM_COLORCHANGED may set a colour, and SetColor clears the
        // flag; the control has to go on following its parent.
        m_parentColor = true;
    }
}

void TControl::CMParentFontChanged(TMessage&)
{
    if (m_parentFont && m_parent) {
        TNotifyEvent keep = m_font->OnChange;
        // The font is copied with its event off. Otherwise Assign would call FontChanged, which
        // clears m_parentFont, and the control would stop following after the first change.
        // CM_FONTCHANGED is then sent by hand.
        m_font->OnChange = nullptr;
        m_font->Assign(m_parent->Font());
        m_font->OnChange = keep;
        Perform(CM_FONTCHANGED, 0, 0);
    }
}

void TControl::CMParentShowHintChanged(TMessage&)
{
    if (m_parentShowHint && m_parent) m_showHint = m_parent->ShowHint();
}

void TControl::CMMouseEnter(TMessage& m)
{
    MouseCrossed(OnMouseEnter, CM_MOUSEENTER, m);
}

void TControl::CMMouseLeave(TMessage& m)
{
    MouseCrossed(OnMouseLeave, CM_MOUSELEAVE, m);
}

// The parents hear of it too, told which control the mouse first crossed.
void TControl::MouseCrossed(const TNotifyEvent& event, UINT msg, const TMessage& m)
{
    if (event) event(this);
    // The control crossed first has LParam 0 and puts itself in; parents further up pass the same
    // pointer on.
    if (m_parent) m_parent->Perform(msg, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::WMCancelMode(TMessage&)
{
    SetMouseCapture(false);
}

// A window that takes the capture from the control's window (a drop-down
// list opened by the press) ends the control's capture: its release goes to
// that window, and no control keeps the mouse afterwards.
TControl* CaptureControl()
{
    if (!g_captureControl) return nullptr;
    auto* window = dynamic_cast<TWinControl*>(g_captureControl);
    // A control without a window captures through the window of its parent, so that is the one
    // compared with the system's capture.
    if (!window) window = g_captureControl->Parent();
    if (!window || !window->HandleAllocated() || ::GetCapture() != window->Handle()) g_captureControl = nullptr;
    return g_captureControl;
}

bool TControl::MouseCapture() const
{
    return CaptureControl() == this;
}

// Keeps the library's capture and the system's together. The system knows windows alone, so
// g_captureControl names the control meant, and a control without a window borrows the capture of
// its parent's window.
void TControl::SetMouseCapture(bool on)
{
    if (on == MouseCapture()) return;
    if (on) {
        g_captureControl = this;
        TWinControl* w = dynamic_cast<TWinControl*>(this) ? static_cast<TWinControl*>(this) : m_parent;
        if (w) SetCapture(w->Handle());
    } else {
        g_captureControl = nullptr;
        ReleaseCapture();
    }
}

// Asks the control holding the mouse to give it up, through a message so that it can end its own
// action, such as a press, first.
void TControl::SendCancelMode()
{
    if (TControl* capture = CaptureControl()) capture->Perform(WM_CANCELMODE, 0, 0);
}

void TControl::Invalidate()
{
    if (m_parent && m_parent->HandleAllocated() && m_visible) {
        // The control paints on its parent's window, so its bounds there are the area to redraw.
        // An opaque control covers its background itself and skips the erase, which avoids
        // flicker.
        RECT r = BoundsRect();
        InvalidateRect(m_parent->Handle(), &r, !(ControlStyle & csOpaque));
    }
}

void TControl::Update()
{
    if (m_parent) m_parent->Update();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

// The end of the parent's list is the front and its beginning the back, so moving the entry is all
// that changes the order.
void TControl::BringToFront()
{
    if (!m_parent) return;
    auto& list = m_parent->m_controls;
    std::erase(list, this);
    list.push_back(this);
    Invalidate();
}

void TControl::SendToBack()
{
    if (!m_parent) return;
    auto& list = m_parent->m_controls;
    std::erase(list, this);
    list.insert(list.begin(), this);
    Invalidate();
}

void TControl::Click()
{
    if (OnClick) OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

// Catches up on what was put off while reading: the base for the anchors, colour and font from the
// parent, and layout. These wait because the parent's own values may be read after the child is
// created.
void TControl::Loaded()
{
    TComponent::Loaded();
    CaptureAnchors();
    if (m_parentColor && m_parent) Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (m_parentFont && m_parent) Perform(CM_PARENTFONTCHANGED, 0, 0);
    RequestAlign();
}

void TControl::Resize()
{
    if (OnResize) OnResize(this);
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}

void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}

void TControl::MouseMove(TShiftState s, int x, int y)
{
    if (OnMouseMove) OnMouseMove(this, s, x, y);
}

void TControl::WMMouseButton(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    TShiftState shift = KeysToShiftState(m.WParam);
    TMouseButton button = mbLeft;
    UINT base = WM_LBUTTONDOWN;
    // Tested from the highest numbers down, as the three groups follow one another. WM_RBUTTONUP
    // is 0x0205; less WM_RBUTTONDOWN, 0x0204, it gives 1, a release.
    if (m.Msg >= WM_MBUTTONDOWN) {
        button = mbMiddle;
        base = WM_MBUTTONDOWN;
    } else if (m.Msg >= WM_RBUTTONDOWN) {
        button = mbRight;
        base = WM_RBUTTONDOWN;
    }
    UINT kind = m.Msg - base; // 0 down, 1 up, 2 double click
    if (ControlStyle & csNoStdEvents) {
        DefaultHandler(m);
        return;
    }
    if (kind == 0 || kind == 2) {
        // With the capture the release comes here even if the mouse has left the control, so the
        // press can be finished properly.
        if ((ControlStyle & csCaptureMouse) && button == mbLeft) SetMouseCapture(true);
        // The first press of a double click already made its click: the
        // second one gives the double click alone.
        if ((ControlStyle & csClickEvents) && button == mbLeft && kind == 0) ControlState |= csClicked;
        if (kind == 2) {
            shift |= Bit(ssDouble);
            if (button == mbLeft && (ControlStyle & csDoubleClicks)) DblClick();
        }
        MouseDown(button, shift, x, y);
        // Started after MouseDown, so the handler has seen the press. A double click starts no
        // drag.
        if (m_dragMode == dmAutomatic && button == mbLeft && kind == 0) BeginDrag(false);
    } else {
        // The capture ends and the click flag is cleared before the handlers run, so a handler
        // that opens a dialog does not leave the mouse held or a click pending.
        if (button == mbLeft && MouseCapture()) SetMouseCapture(false);
        bool clicked = (ControlState & csClicked) && button == mbLeft;
        if (button == mbLeft) ControlState &= ~csClicked;
        MouseUp(button, shift, x, y);
        RECT cr = ClientRect();
        // A click needs both the press and the release on the control. Sliding off before letting
        // go gives MouseUp with a point outside and no Click. For a width of 50, x = 49 is inside
        // and x = 50 is not.
        if (clicked && PtInRect(&cr, POINT{x, y})) Click();
    }
    DefaultHandler(m);
}

void TControl::WMMouseMove(TMessage& m)
{
    if (!(ControlStyle & csNoStdEvents))
        MouseMove(KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    DefaultHandler(m);
}

} // namespace vcl
