// Controls and windowed controls: the window procedure chain, creation of
// windows from CreateParams, alignment and anchors, painting of windowed and
// graphic children, mouse routing to graphic controls, focus and keys.
#include "vcl/Controls.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

namespace vcl {

const EnumInfo AlignInfo{u"TAlign", {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient", u"alCustom"}};
const EnumInfo AnchorInfo{u"TAnchorKind", {u"akLeft", u"akTop", u"akRight", u"akBottom"}};

namespace {

const WCHAR kControlProp[] = u"DwVclControl";
TControl* g_captureControl = nullptr;
TControl* g_mouseControl = nullptr;

TShiftState Bit(TShiftFlag f) { return 1u << f; }

} // namespace

TShiftState KeysToShiftState(WPARAM keys)
{
    TShiftState s = 0;
    if (keys & MK_SHIFT)
        s |= Bit(ssShift);
    if (keys & MK_CONTROL)
        s |= Bit(ssCtrl);
    if (keys & MK_LBUTTON)
        s |= Bit(ssLeft);
    if (keys & MK_RBUTTON)
        s |= Bit(ssRight);
    if (keys & MK_MBUTTON)
        s |= Bit(ssMiddle);
    if (GetKeyState(VK_MENU) < 0)
        s |= Bit(ssAlt);
    return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData)
{
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        s |= Bit(ssShift);
    if (GetKeyState(VK_CONTROL) < 0)
        s |= Bit(ssCtrl);
    if (keyData & (1 << 29))
        s |= Bit(ssAlt);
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
            .Method(u"OnResize", &TControl::OnResize);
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
        return c;
    }();
    return cls;
}

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>())
{
    WindowProc = [this](TMessage& m) { WndProc(m); };
    font_->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl()
{
    if (g_captureControl == this)
        g_captureControl = nullptr;
    if (g_mouseControl == this)
        g_mouseControl = nullptr;
    Application()->ControlDestroyed(this);
    SetParent(nullptr);
}

void TControl::WndProc(TMessage& m) { Dispatch(m); }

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
        if (m.WParam && m.LParam)
            base::WStrCopy(reinterpret_cast<LPWSTR>(m.LParam), m.WParam, t);
        m.Result = m.LParam ? static_cast<LRESULT>(base::WStrLen(reinterpret_cast<LPWSTR>(m.LParam))) : 0;
        break;
    }
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(GetText().size()); break;
    case WM_SETTEXT:
        text_ = String(base::View(reinterpret_cast<LPCWSTR>(m.LParam)));
        m.Result = 1;
        break;
    default: break;
    }
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent == this)
        throw EInvalidOperation(u"A control cannot have itself as its parent");
    if (parent_)
        parent_->RemoveControl(this);
    if (parent)
        parent->InsertControl(this);
}

void TControl::SetBounds(int l, int t, int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    if (l == left_ && t == top_ && w == width_ && h == height_)
        return;
    Invalidate();
    left_ = l;
    top_ = t;
    width_ = w;
    height_ = h;
    CaptureAnchors();
    Invalidate();
    Perform(WM_WINDOWPOSCHANGED, 0, 0);
    RequestAlign();
    if (!(ComponentState() & csLoading))
        Resize();
}

void TControl::UpdateBoundsRect(const RECT& r)
{
    left_ = r.left;
    top_ = r.top;
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
}

void TControl::CaptureAnchors()
{
    if (!parent_ || parent_->aligning_)
        return;
    RECT pr = parent_->ClientRect();
    anchorOrigin_ = {left_, top_, width_, height_, pr.right, pr.bottom, true};
}

RECT TControl::ClientRect() { return RECT{0, 0, width_, height_}; }

void TControl::SetClientWidth(int v) { SetWidth(width_ + v - ClientWidth()); }
void TControl::SetClientHeight(int v) { SetHeight(height_ + v - ClientHeight()); }

POINT TControl::ClientOrigin()
{
    if (!parent_)
        return POINT{left_, top_};
    POINT p = parent_->ClientOrigin();
    return POINT{p.x + left_, p.y + top_};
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
    if (align == align_)
        return;
    align_ = align;
    if (align == alLeft || align == alRight)
        anchors_ = (1u << akLeft) | (1u << akTop) | (1u << akBottom);
    else if (align == alTop || align == alBottom)
        anchors_ = (1u << akLeft) | (1u << akTop) | (1u << akRight);
    else if (align == alClient)
        anchors_ = 0xF;
    RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors)
{
    anchors_ = anchors;
    CaptureAnchors();
}

void TControl::RequestAlign()
{
    if (parent_ && !(ComponentState() & csLoading))
        parent_->Realign();
}

void TControl::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    VisibleChanging();
    Invalidate();
    visible_ = visible;
    Perform(CM_VISIBLECHANGED, visible, 0);
    RequestAlign();
}

bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::SetText(const String& text)
{
    if (text == GetText())
        return;
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    parentColor_ = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool on) { SetParentFlag(parentColor_, on, CM_PARENTCOLORCHANGED); }

void TControl::SetParentFont(bool on) { SetParentFlag(parentFont_, on, CM_PARENTFONTCHANGED); }

// Turning a follow-the-parent flag on takes the parent's value at once.
void TControl::SetParentFlag(bool& flag, bool on, UINT changed)
{
    if (on == flag)
        return;
    flag = on;
    if (parent_ && on)
        Perform(changed, 0, 0);
}

void TControl::FontChanged()
{
    parentFont_ = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor cursor)
{
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    Perform(WM_SETCURSOR, 0, MAKELPARAM(static_cast<int>(HTCLIENT), static_cast<int>(WM_MOUSEMOVE)));
}

void TControl::SetShowHint(bool on)
{
    showHint_ = on;
    parentShowHint_ = false;
    Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool on)
{
    parentShowHint_ = on;
    if (parent_ && on)
        Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::CMParentColorChanged(TMessage&)
{
    if (parentColor_ && parent_) {
        color_ = parent_->Color();
        parentColor_ = true;
        Perform(CM_COLORCHANGED, 0, 0);
        parentColor_ = true;
    }
}

void TControl::CMParentFontChanged(TMessage&)
{
    if (parentFont_ && parent_) {
        TNotifyEvent keep = font_->OnChange;
        font_->OnChange = nullptr;
        font_->Assign(parent_->Font());
        font_->OnChange = keep;
        Perform(CM_FONTCHANGED, 0, 0);
    }
}

void TControl::CMParentShowHintChanged(TMessage&)
{
    if (parentShowHint_ && parent_)
        showHint_ = parent_->ShowHint();
}

void TControl::CMMouseEnter(TMessage& m) { MouseCrossed(OnMouseEnter, CM_MOUSEENTER, m); }

void TControl::CMMouseLeave(TMessage& m) { MouseCrossed(OnMouseLeave, CM_MOUSELEAVE, m); }

// The parents hear of it too, told which control the mouse first crossed.
void TControl::MouseCrossed(const TNotifyEvent& event, UINT msg, const TMessage& m)
{
    if (event)
        event(this);
    if (parent_)
        parent_->Perform(msg, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

void TControl::WMCancelMode(TMessage&) { SetMouseCapture(false); }

bool TControl::MouseCapture() const { return g_captureControl == this; }

void TControl::SetMouseCapture(bool on)
{
    if (on == MouseCapture())
        return;
    if (on) {
        g_captureControl = this;
        TWinControl* w = dynamic_cast<TWinControl*>(this) ? static_cast<TWinControl*>(this) : parent_;
        if (w)
            SetCapture(w->Handle());
    } else {
        g_captureControl = nullptr;
        ReleaseCapture();
    }
}

void TControl::SendCancelMode()
{
    if (g_captureControl)
        g_captureControl->Perform(WM_CANCELMODE, 0, 0);
}

void TControl::Invalidate()
{
    if (parent_ && parent_->HandleAllocated() && visible_) {
        RECT r = BoundsRect();
        InvalidateRect(parent_->Handle(), &r, !(ControlStyle & csOpaque));
    }
}

void TControl::Update()
{
    if (parent_)
        parent_->Update();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

void TControl::BringToFront()
{
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    std::erase(list, this);
    list.push_back(this);
    Invalidate();
}

void TControl::SendToBack()
{
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    std::erase(list, this);
    list.insert(list.begin(), this);
    Invalidate();
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::Loaded()
{
    TComponent::Loaded();
    CaptureAnchors();
    if (parentColor_ && parent_)
        Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (parentFont_ && parent_)
        Perform(CM_PARENTFONTCHANGED, 0, 0);
    RequestAlign();
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, b, s, x, y);
}

void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, b, s, x, y);
}

void TControl::MouseMove(TShiftState s, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, s, x, y);
}

void TControl::WMMouseButton(TMessage& m)
{
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    TShiftState shift = KeysToShiftState(m.WParam);
    TMouseButton button = mbLeft;
    UINT base = WM_LBUTTONDOWN;
    if (m.Msg >= WM_MBUTTONDOWN) {
        button = mbMiddle;
        base = WM_MBUTTONDOWN;
    } else if (m.Msg >= WM_RBUTTONDOWN) {
        button = mbRight;
        base = WM_RBUTTONDOWN;
    }
    UINT kind = m.Msg - base;   // 0 down, 1 up, 2 double click
    if (ControlStyle & csNoStdEvents) {
        DefaultHandler(m);
        return;
    }
    if (kind == 0 || kind == 2) {
        if ((ControlStyle & csCaptureMouse) && button == mbLeft)
            SetMouseCapture(true);
        if ((ControlStyle & csClickEvents) && button == mbLeft)
            ControlState |= csClicked;
        if (kind == 2) {
            shift |= Bit(ssDouble);
            if (button == mbLeft && (ControlStyle & csDoubleClicks))
                DblClick();
        }
        MouseDown(button, shift, x, y);
    } else {
        if (button == mbLeft && MouseCapture())
            SetMouseCapture(false);
        bool clicked = (ControlState & csClicked) && button == mbLeft;
        if (button == mbLeft)
            ControlState &= ~csClicked;
        MouseUp(button, shift, x, y);
        RECT cr = ClientRect();
        if (clicked && PtInRect(&cr, POINT{x, y}))
            Click();
    }
    DefaultHandler(m);
}

void TControl::WMMouseMove(TMessage& m)
{
    if (!(ControlStyle & csNoStdEvents))
        MouseMove(KeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    DefaultHandler(m);
}

// ---- Object instances and utility windows ----
namespace {

constexpr int kInstanceSlots = 512;
std::array<TWndMethod, kInstanceSlots>& Slots()
{
    static std::array<TWndMethod, kInstanceSlots> table;
    return table;
}

template <int N>
LRESULT SlotProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    if (Slots()[N])
        Slots()[N](m);
    return m.Result;
}

template <int... N>
constexpr std::array<WNDPROC, sizeof...(N)> MakeProcs(std::integer_sequence<int, N...>)
{
    return {&SlotProc<N>...};
}

const std::array<WNDPROC, kInstanceSlots>& Procs()
{
    static const auto procs = MakeProcs(std::make_integer_sequence<int, kInstanceSlots>());
    return procs;
}

LRESULT UtilWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!method || !*method)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    (*method)(m);
    return m.Result;
}

} // namespace

WNDPROC MakeObjectInstance(TWndMethod method)
{
    auto& table = Slots();
    for (int i = 0; i < kInstanceSlots; ++i)
        if (!table[i]) {
            table[i] = std::move(method);
            return Procs()[i];
        }
    throw EInvalidOperation(u"Out of object instances");
}

void FreeObjectInstance(WNDPROC proc)
{
    const auto& procs = Procs();
    auto it = std::find(procs.begin(), procs.end(), proc);
    if (it != procs.end())
        Slots()[static_cast<size_t>(it - procs.begin())] = nullptr;
}

HWND AllocateHWnd(TWndMethod method)
{
    static bool registered = false;
    if (!registered) {
        win32::EnsureApplication();
        WNDCLASSW wc;
        wc.lpfnWndProc = UtilWindowProc;
        wc.lpszClassName = u"TPUtilWindow";
        RegisterClassW(&wc);
        registered = true;
    }
    HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, u"TPUtilWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (wnd)
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(method))));
    return wnd;
}

void DeallocateHWnd(HWND wnd)
{
    if (!IsWindow(wnd))
        return;
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
    delete method;
}

// ---- TWinControl ----
LRESULT VclWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* control = static_cast<TWinControl*>(GetPropW(wnd, kControlProp));
    if (!control && msg == WM_NCCREATE) {
        control = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (control) {
            SetPropW(wnd, kControlProp, control);
            control->handle_ = wnd;
        }
    }
    if (!control)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    try {
        control->WindowProc(m);
    } catch (const std::exception&) {
        Application()->HandleException(control);
    }
    if (msg == WM_NCDESTROY) {
        RemovePropW(wnd, kControlProp);
        if (control->handle_ == wnd)
            control->handle_ = nullptr;
    }
    return m.Result;
}

TClass& TWinControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TWinControl", &TControl::Class());
        Publisher<TWinControl>(c)
            .Integer(u"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
            .Boolean(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)
            .Boolean(u"DoubleBuffered", &TWinControl::DoubleBuffered, &TWinControl::SetDoubleBuffered)
            .Method(u"OnKeyDown", &TWinControl::OnKeyDown)
            .Method(u"OnKeyUp", &TWinControl::OnKeyUp)
            .Method(u"OnKeyPress", &TWinControl::OnKeyPress)
            .Method(u"OnEnter", &TWinControl::OnEnter)
            .Method(u"OnExit", &TWinControl::OnExit);
        OnMessage(c, WM_PAINT, &TWinControl::WMPaint);
        OnMessage(c, WM_ERASEBKGND, &TWinControl::WMEraseBkgnd);
        OnMessage(c, WM_SIZE, &TWinControl::WMSize);
        OnMessage(c, WM_MOVE, &TWinControl::WMMove);
        OnMessage(c, WM_WINDOWPOSCHANGED, &TWinControl::WMWindowPosChanged);
        OnMessage(c, WM_SETFOCUS, &TWinControl::WMSetFocus);
        OnMessage(c, WM_KILLFOCUS, &TWinControl::WMKillFocus);
        OnMessage(c, WM_KEYDOWN, &TWinControl::WMKeyDown);
        OnMessage(c, WM_SYSKEYDOWN, &TWinControl::WMKeyDown);
        OnMessage(c, WM_KEYUP, &TWinControl::WMKeyUp);
        OnMessage(c, WM_SYSKEYUP, &TWinControl::WMKeyUp);
        OnMessage(c, WM_CHAR, &TWinControl::WMChar);
        OnMessage(c, WM_SETCURSOR, &TWinControl::WMSetCursor);
        OnMessage(c, WM_MOUSELEAVE, &TWinControl::WMMouseLeave);
        OnMessage(c, WM_COMMAND, &TWinControl::WMCommand);
        OnMessage(c, WM_NOTIFY, &TWinControl::WMNotify);
        OnMessage(c, CM_DIALOGKEY, &TWinControl::CMDialogKey);
        OnMessage(c, CM_VISIBLECHANGED, &TWinControl::CMVisibleChanged);
        OnMessage(c, CM_ENABLEDCHANGED, &TWinControl::CMEnabledChanged);
        OnMessage(c, CM_TEXTCHANGED, &TWinControl::CMTextChanged);
        OnMessage(c, CM_COLORCHANGED, &TWinControl::CMColorChanged);
        OnMessage(c, CM_FONTCHANGED, &TWinControl::CMFontChanged);
        OnMessage(c, CM_SHOWINGCHANGED, &TWinControl::CMShowingChanged);
        OnMessage(c, CM_RECREATEWND, &TWinControl::CMRecreateWnd);
        return c;
    }();
    return cls;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    SetState(csDestroying, true);
    DestroyHandle();
    // Child controls go with their parent (they leave their owners as they go).
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        RemoveControl(c);
        delete c;
    }
}

TWinControl* TWinControl::FindControl(HWND wnd)
{
    return IsWindow(wnd) ? static_cast<TWinControl*>(GetPropW(wnd, kControlProp)) : nullptr;
}

HWND TWinControl::Handle()
{
    HandleNeeded();
    return handle_;
}

void TWinControl::HandleNeeded()
{
    if (handle_)
        return;
    if (Parent())
        Parent()->HandleNeeded();
    CreateHandle();
}

void TWinControl::CreateHandle()
{
    if (handle_)
        return;
    CreateWnd();
    if (!handle_)
        throw EInvalidOperation(u"Error creating window for " + ClassName());
    UpdateBoundsFromWindow();
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible())
            w->HandleNeeded();
    Realign();
    UpdateShowing();
}

void TWinControl::CreateParams(TCreateParams& p)
{
    p.Caption = GetText();
    p.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlStyle & csAcceptsControls)
        p.Style |= WS_CLIPCHILDREN;
    if (!Enabled())
        p.Style |= WS_DISABLED;
    if (tabStop_)
        p.Style |= WS_TABSTOP;
    p.X = Left();
    p.Y = Top();
    p.Width = Width();
    p.Height = Height();
    p.WndParent = Parent() ? Parent()->Handle() : parentWindow_;
    p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    p.WindowClass.lpfnWndProc = VclWndProc;
    p.WindowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    p.WinClassName = ClassName();
}

void TWinControl::CreateWnd()
{
    TCreateParams p;
    CreateParams(p);
    if (!p.WndParent && (p.Style & WS_CHILD))
        throw EInvalidOperation(u"Control '" + Name() + u"' has no parent window");
    WNDCLASSW existing;
    if (!GetClassInfoW(nullptr, p.WinClassName.c_str(), &existing)) {
        WNDCLASSW wc = p.WindowClass;
        wc.lpfnWndProc = VclWndProc;
        wc.lpszClassName = p.WinClassName.c_str();
        RegisterClassW(&wc);
    }
    CreateWindowHandle(p);
}

void TWinControl::CreateWindowHandle(const TCreateParams& p)
{
    ControlState |= csCreating;
    CreateWindowExW(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width, p.Height,
        p.WndParent, nullptr, nullptr, this);
    ControlState &= ~csCreating;
}

void TWinControl::DestroyWnd()
{
    if (handle_) {
        KeepText(GetText());
        DestroyWindow(handle_);
    }
    handle_ = nullptr;
}

String TWinControl::GetText() const
{
    if (!handle_)
        return TControl::GetText();
    int n = GetWindowTextLengthW(handle_);
    String text(static_cast<size_t>(n) + 1, u'\0');
    n = GetWindowTextW(handle_, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(0, n)));
    return text;
}

void TWinControl::DestroyHandle()
{
    if (!handle_)
        return;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->DestroyHandle();
    ControlState |= csDestroyingHandle;
    DestroyWnd();
    ControlState &= ~csDestroyingHandle;
    showing_ = false;
}

void TWinControl::RecreateWnd()
{
    if (handle_)
        Perform(CM_RECREATEWND, 0, 0);
}

void TWinControl::CMRecreateWnd(TMessage&)
{
    bool wasFocused = Focused();
    DestroyHandle();
    HandleNeeded();
    if (wasFocused && CanFocus())
        ::SetFocus(handle_);
}

void TWinControl::SetParentWindow(HWND wnd)
{
    parentWindow_ = wnd;
    if (handle_ && !Parent())
        ::SetParent(handle_, wnd);
}

void TWinControl::DefaultHandler(TMessage& m)
{
    if (handle_) {
        m.Result = CallWindowProcW(DefWndProc, handle_, m.Msg, m.WParam, m.LParam);
        return;
    }
    TControl::DefaultHandler(m);
}

bool TWinControl::Showing() const { return showing_; }

void TWinControl::UpdateShowing()
{
    bool show = Visible() && (Parent() ? Parent()->Showing() : (parentWindow_ != nullptr || dynamic_cast<TCustomForm*>(this)));
    if (show && !handle_)
        CreateHandle();
    if (show == showing_)
        return;
    showing_ = show;
    Perform(CM_SHOWINGCHANGED, 0, 0);
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&)
{
    if (!handle_)
        return;
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (showing_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMVisibleChanged(TMessage&)
{
    if (!Visible() && Parent() && Focused())
        if (TCustomForm* form = GetParentForm(this))
            form->SetFocusedControl(nullptr);
    UpdateShowing();
}

void TWinControl::CMEnabledChanged(TMessage&)
{
    if (!Enabled() && Parent() && Focused())
        if (TCustomForm* form = GetParentForm(this))
            form->SetFocusedControl(nullptr);
    if (handle_)
        EnableWindow(handle_, Enabled());
    Invalidate();
}

void TWinControl::CMTextChanged(TMessage&)
{
    if (handle_)
        Invalidate();
}

void TWinControl::CMColorChanged(TMessage&)
{
    Invalidate();
    for (TControl* c : controls_)
        c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TWinControl::CMFontChanged(TMessage&)
{
    Invalidate();
    for (TControl* c : controls_)
        c->Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TWinControl::FontChanged() { TControl::FontChanged(); }

void TWinControl::InsertControl(TControl* control)
{
    control->parent_ = this;
    controls_.push_back(control);
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        tabList_.push_back(w);
        if (handle_ && w->Visible())
            w->HandleNeeded();
        w->UpdateShowing();
    }
    control->CaptureAnchors();
    if (control->parentColor_)
        control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (control->parentFont_)
        control->Perform(CM_PARENTFONTCHANGED, 0, 0);
    if (control->parentShowHint_)
        control->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), TRUE);
    control->Invalidate();
    Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end())
        return;
    control->Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        if (TCustomForm* form = GetParentForm(this); form && w->ContainsControl(form->ActiveControl()))
            form->SetFocusedControl(nullptr);
        w->DestroyHandle();
        std::erase(tabList_, w);
    }
    if (g_mouseControl == control)
        g_mouseControl = nullptr;
    controls_.erase(std::find(controls_.begin(), controls_.end(), control));
    control->parent_ = nullptr;
    if (!(ComponentState() & csDestroying)) {
        Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), FALSE);
        Realign();
    }
}

bool TWinControl::ContainsControl(TControl* control) const
{
    for (TControl* c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls)
{
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (!allowWinControls && dynamic_cast<TWinControl*>(c))
            continue;
        RECT r = c->BoundsRect();
        if (c->Visible() && (allowDisabled || c->Enabled()) && PtInRect(&r, p))
            return c;
    }
    return nullptr;
}

int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order)
{
    if (!Parent())
        return;
    auto& list = Parent()->tabList_;
    std::erase(list, this);
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool on)
{
    tabStop_ = on;
    if (handle_) {
        LONG style = GetWindowLongW(handle_, GWL_STYLE);
        SetWindowLongW(handle_, GWL_STYLE, on ? (style | static_cast<LONG>(WS_TABSTOP)) : (style & ~static_cast<LONG>(WS_TABSTOP)));
    }
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

bool TWinControl::CanFocus()
{
    for (TWinControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return GetParentForm(this) != nullptr || !Parent();
}

void TWinControl::SetFocus()
{
    if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->FocusControl(this);
    else if (Showing() && CanFocus())
        ::SetFocus(Handle());
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list)
{
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent)
{
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    int start = it == list.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = forward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        if (c == current)
            break;
        if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus())
            return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop)
{
    if (TWinControl* next = FindNextControl(current, forward, checkTabStop, false))
        next->SetFocus();
}

void TWinControl::SetDoubleBuffered(bool on) { doubleBuffered_ = on; }

void TWinControl::EnableAlign()
{
    if (--alignDisabled_ == 0)
        Realign();
}

void TWinControl::Realign()
{
    if (alignDisabled_ > 0 || aligning_ || (ComponentState() & (csLoading | csDestroying)))
        return;
    RECT r = ClientRect();
    AdjustClientRect(r);
    aligning_ = true;
    AlignControls(nullptr, r);
    aligning_ = false;
}

void TWinControl::AlignControls(TControl*, RECT& rect)
{
    RECT client = ClientRect();
    auto byPosition = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->Visible() && c->Align() == align)
                list.push_back(c);
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case alTop: return a->Top() < b->Top();
            case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft: return a->Left() < b->Left();
            case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
            default: return false;
            }
        });
        return list;
    };
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : byPosition(align)) {
            int w = rect.right - rect.left, h = rect.bottom - rect.top;
            switch (align) {
            case alTop:
                c->SetBounds(rect.left, rect.top, w, c->Height());
                rect.top += c->Height();
                break;
            case alBottom:
                c->SetBounds(rect.left, rect.bottom - c->Height(), w, c->Height());
                rect.bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(rect.left, rect.top, c->Width(), h);
                rect.left += c->Width();
                break;
            case alRight:
                c->SetBounds(rect.right - c->Width(), rect.top, c->Width(), h);
                rect.right -= c->Width();
                break;
            default: c->SetBounds(rect.left, rect.top, w, h); break;
            }
        }
    }
    // Anchored controls keep their distances to the anchored edges.
    for (TControl* c : controls_) {
        if (c->Align() != alNone || !c->anchorOrigin_.valid || c->Anchors() == AnchorsDefault)
            continue;
        auto& o = c->anchorOrigin_;
        int dx = client.right - o.parentWidth, dy = client.bottom - o.parentHeight;
        TAnchors a = c->Anchors();
        int l = o.left, t = o.top, w = o.width, h = o.height;
        if (a & (1u << akRight)) {
            if (a & (1u << akLeft))
                w += dx;
            else
                l += dx;
        } else if (!(a & (1u << akLeft))) {
            l += dx / 2;
        }
        if (a & (1u << akBottom)) {
            if (a & (1u << akTop))
                h += dy;
            else
                t += dy;
        } else if (!(a & (1u << akTop))) {
            t += dy / 2;
        }
        c->SetBounds(l, t, w, h);
    }
}

void TWinControl::SetBounds(int l, int t, int w, int h)
{
    if (!handle_) {
        TControl::SetBounds(l, t, w, h);
        return;
    }
    if (l == Left() && t == Top() && w == Width() && h == Height())
        return;
    SetWindowPos(handle_, nullptr, l, t, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
    CaptureAnchors();
}

void TWinControl::UpdateBoundsFromWindow()
{
    if (!handle_)
        return;
    RECT r;
    GetWindowRect(handle_, &r);
    if (GetWindowLongW(handle_, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) {
        HWND parent = GetParent(handle_);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    UpdateBoundsRect(r);
}

RECT TWinControl::ClientRect()
{
    if (!handle_)
        return TControl::ClientRect();
    RECT r;
    GetClientRect(handle_, &r);
    return r;
}

POINT TWinControl::ClientOrigin()
{
    if (!handle_)
        return TControl::ClientOrigin();
    POINT p{0, 0};
    ::ClientToScreen(handle_, &p);
    return p;
}

void TWinControl::WMWindowPosChanged(TMessage& m)
{
    if (handle_ && m.LParam) {
        RECT before = BoundsRect();
        UpdateBoundsFromWindow();
        RECT after = BoundsRect();
        DefaultHandler(m);   // WM_MOVE and WM_SIZE
        if (!EqualRect(&before, &after) && Parent() && !Parent()->aligning_)
            CaptureAnchors();
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMSize(TMessage& m)
{
    UpdateBoundsFromWindow();
    Realign();
    if (!(ComponentState() & csLoading))
        Resize();
    DefaultHandler(m);
}

void TWinControl::WMMove(TMessage& m)
{
    UpdateBoundsFromWindow();
    DefaultHandler(m);
}

void TWinControl::Invalidate()
{
    if (handle_)
        InvalidateRect(handle_, nullptr, !(ControlStyle & csOpaque));
}

void TWinControl::Update()
{
    if (handle_)
        UpdateWindow(handle_);
}

void TWinControl::Repaint()
{
    if (handle_)
        RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::WMEraseBkgnd(TMessage& m)
{
    // A double-buffered control erases into its buffer (wParam == lParam) only.
    if (doubleBuffered_ && static_cast<LPARAM>(m.WParam) != m.LParam) {
        m.Result = 1;
        return;
    }
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    RECT r = ClientRect();
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    m.Result = 1;
}

void TWinControl::WMPaint(TMessage& m) { PaintHandler(m); }

void TWinControl::PaintHandler(TMessage& m)
{
    PAINTSTRUCT ps;
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(handle_, &ps);
    if (!dc)
        return;
    if (doubleBuffered_ && !m.WParam) {
        RECT r = ClientRect();
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom));
        HGDIOBJ old = SelectObject(mem, bmp);
        Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
        PaintWindow(mem);
        PaintControls(mem, nullptr);
        BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    } else {
        PaintWindow(dc);
        PaintControls(dc, nullptr);
    }
    if (!m.WParam)
        EndPaint(handle_, &ps);
}

void TWinControl::PaintControls(HDC dc, TControl* first)
{
    auto it = first ? std::find(controls_.begin(), controls_.end(), first) : controls_.begin();
    for (; it != controls_.end(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c) || !c->Visible())
            continue;
        RECT r = c->BoundsRect();
        if (!RectVisible(dc, &r))
            continue;
        int saved = SaveDC(dc);
        POINT org;
        GetViewportOrgEx(dc, &org);
        SetViewportOrgEx(dc, org.x + c->Left(), org.y + c->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        RestoreDC(dc, saved);
    }
}

void TWinControl::PaintTo(HDC dc, int x, int y)
{
    int saved = SaveDC(dc);
    SetViewportOrgEx(dc, x, y, nullptr);
    IntersectClipRect(dc, 0, 0, Width(), Height());
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible())
            w->PaintTo(dc, x + w->Left(), y + w->Top());
    RestoreDC(dc, saved);
}

void TWinControl::WMSetFocus(TMessage& m)
{
    if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->SetFocusedControl(this);
    else
        DoEnter();
    DefaultHandler(m);
}

void TWinControl::WMKillFocus(TMessage& m)
{
    if (!GetParentForm(this) || GetParentForm(this) == this)
        DoExit();
    DefaultHandler(m);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

namespace {

// The form that sees this control's keys before the control does, if any.
TCustomForm* PreviewingForm(TWinControl* control)
{
    TCustomForm* form = GetParentForm(control);
    return form && form != control && form->KeyPreview ? form : nullptr;
}

}  // namespace

bool TWinControl::KeyDown(WORD& key, TShiftState shift)
{
    if (TCustomForm* form = PreviewingForm(this); form && form->KeyDown(key, shift))
        return true;
    return FireKeyDown(key, shift);
}

bool TWinControl::KeyUp(WORD& key, TShiftState shift)
{
    if (TCustomForm* form = PreviewingForm(this); form && form->KeyUp(key, shift))
        return true;
    return FireKeyUp(key, shift);
}

bool TWinControl::KeyPress(WCHAR& key)
{
    if (TCustomForm* form = PreviewingForm(this); form && form->KeyPress(key))
        return true;
    return FireKeyPress(key);
}

// A handler that sets the key to zero has consumed it.
bool TWinControl::FireKeyDown(WORD& key, TShiftState shift)
{
    if (key && OnKeyDown)
        OnKeyDown(this, key, shift);
    return key == 0;
}

bool TWinControl::FireKeyUp(WORD& key, TShiftState shift)
{
    if (key && OnKeyUp)
        OnKeyUp(this, key, shift);
    return key == 0;
}

bool TWinControl::FireKeyPress(WCHAR& key)
{
    if (key && OnKeyPress)
        OnKeyPress(this, key);
    return key == 0;
}

void TWinControl::WMKeyDown(TMessage& m)
{
    WORD key = static_cast<WORD>(m.WParam);
    TShiftState shift = KeyDataToShiftState(m.LParam);
    if (KeyDown(key, shift))
        return;
    // Keys the control does not want go to its form as dialog keys.
    bool navigation = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_LEFT || key == VK_RIGHT ||
                      key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
    if (navigation && !Perform(CM_WANTSPECIALKEY, key, 0)) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->Perform(CM_DIALOGKEY, key, m.LParam))
            return;
    }
    m.WParam = key;
    DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m)
{
    WORD key = static_cast<WORD>(m.WParam);
    if (KeyUp(key, KeyDataToShiftState(m.LParam)))
        return;
    DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m)
{
    WCHAR c = static_cast<WCHAR>(m.WParam);
    if (KeyPress(c))
        return;
    if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGCHAR, c, m.LParam))
        return;
    m.WParam = c;
    DefaultHandler(m);
}

void TWinControl::CMDialogKey(TMessage& m)
{
    for (TControl* c : controls_) {
        c->WindowProc(m);
        if (m.Result)
            return;
    }
}

void TWinControl::WMSetCursor(TMessage& m)
{
    if (reinterpret_cast<HWND>(m.WParam) == handle_ && LOWORD(static_cast<DWORD>(m.LParam)) == HTCLIENT) {
        TCursor cursor = Screen()->Cursor();
        if (cursor == crDefault) {
            POINT p;
            GetCursorPos(&p);
            ::ScreenToClient(handle_, &p);
            TControl* over = ControlAtPos(p, false);
            cursor = over ? over->Cursor() : Cursor();
        }
        if (cursor != crDefault) {
            ::SetCursor(Screen()->Cursors(cursor));
            m.Result = 1;
            return;
        }
    }
    DefaultHandler(m);
}

void TWinControl::WMCommand(TMessage& m)
{
    // Notifications of child windows are reflected to their controls.
    if (TWinControl* c = FindControl(reinterpret_cast<HWND>(m.LParam)); c && c != this) {
        m.Result = c->Perform(CN_COMMAND, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMNotify(TMessage& m)
{
    auto* header = reinterpret_cast<HWND*>(m.LParam);
    if (header)
        if (TWinControl* c = FindControl(*header); c && c != this) {
            m.Result = c->Perform(CN_NOTIFY, m.WParam, m.LParam);
            return;
        }
    DefaultHandler(m);
}

void TWinControl::UpdateMouseControl(TControl* over)
{
    if (over == g_mouseControl)
        return;
    TControl* old = g_mouseControl;
    g_mouseControl = over;
    if (old)
        old->Perform(CM_MOUSELEAVE, 0, 0);
    if (over) {
        over->Perform(CM_MOUSEENTER, 0, 0);
        Application()->HintMouseMessage(over);
    }
}

void TWinControl::WMMouseLeave(TMessage& m)
{
    if (g_mouseControl && (g_mouseControl == this || ContainsControl(g_mouseControl)))
        UpdateMouseControl(nullptr);
    DefaultHandler(m);
}

bool TWinControl::IsControlMouseMsg(TMessage& m)
{
    TControl* target = nullptr;
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    if (g_captureControl && g_captureControl->Parent() == this)
        target = g_captureControl;
    else if (!g_captureControl || g_captureControl == this)
        target = ControlAtPos(p, false);
    if (!target || target == this)
        return false;
    p.x -= target->Left();
    p.y -= target->Top();
    m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(p.x, p.y));
    return true;
}

void TWinControl::WndProc(TMessage& m)
{
    if (m.Msg == WM_MOUSEMOVE && handle_) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        TControl* over = g_captureControl ? g_captureControl : ControlAtPos(p, false);
        UpdateMouseControl(over ? over : this);
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = handle_;
        TrackMouseEvent(&tme);
    }
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK)
            if (CanFocus() && !Focused() && !(ControlStyle & csNoStdEvents) && tabStop_)
                SetFocus();
        if (IsControlMouseMsg(m))
            return;
    }
    TControl::WndProc(m);
}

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
    canvas_->Lock();
    canvas_->SetHandle(dc);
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

// ---- Scrolling ----
void TControlScrollBar::SetRange(int range)
{
    range_ = std::max(0, range);
    Update();
}

void TControlScrollBar::SetPosition(int position)
{
    RECT cr = control_->ClientRect();
    int page = bar_ == SB_HORZ ? cr.right : cr.bottom;
    position = std::clamp(position, 0, std::max(0, range_ - page));
    if (position == position_)
        return;
    int delta = position_ - position;
    position_ = position;
    if (auto* s = dynamic_cast<TScrollingWinControl*>(control_))
        s->ScrollBy(bar_ == SB_HORZ ? delta : 0, bar_ == SB_VERT ? delta : 0);
    Update();
}

void TControlScrollBar::Update()
{
    if (!control_->HandleAllocated())
        return;
    RECT cr = control_->ClientRect();
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = Visible && range_ > 0 ? range_ - 1 : 0;
    si.nPage = static_cast<UINT>(bar_ == SB_HORZ ? cr.right : cr.bottom);
    si.nPos = position_;
    SetScrollInfo(control_->Handle(), bar_, &si, TRUE);
}

void TControlScrollBar::ScrollMessage(TMessage& m)
{
    RECT cr = control_->ClientRect();
    int page = bar_ == SB_HORZ ? cr.right : cr.bottom;
    switch (LOWORD(static_cast<DWORD>(m.WParam))) {
    case SB_LINEUP: SetPosition(position_ - Increment); break;
    case SB_LINEDOWN: SetPosition(position_ + Increment); break;
    case SB_PAGEUP: SetPosition(position_ - page); break;
    case SB_PAGEDOWN: SetPosition(position_ + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetPosition(static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)))); break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(range_); break;
    default: break;
    }
}

TClass& TScrollingWinControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TScrollingWinControl", &TWinControl::Class());
        OnMessage(c, WM_HSCROLL, &TScrollingWinControl::WMHScroll);
        OnMessage(c, WM_VSCROLL, &TScrollingWinControl::WMVScroll);
        return c;
    }();
    return cls;
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), horz_(std::make_unique<TControlScrollBar>(this, SB_HORZ)),
      vert_(std::make_unique<TControlScrollBar>(this, SB_VERT))
{
}

void TScrollingWinControl::CreateWnd()
{
    TWinControl::CreateWnd();
    horz_->Update();
    vert_->Update();
}

void TScrollingWinControl::ScrollBy(int dx, int dy)
{
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    EnableAlign();
    Invalidate();
}

void TScrollingWinControl::WMHScroll(TMessage& m)
{
    if (m.LParam == 0)
        horz_->ScrollMessage(m);
    else
        DefaultHandler(m);
}

void TScrollingWinControl::WMVScroll(TMessage& m)
{
    if (m.LParam == 0)
        vert_->ScrollMessage(m);
    else
        DefaultHandler(m);
}

} // namespace vcl
