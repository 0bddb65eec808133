// Windowed controls: the window procedure chain, creation of windows from
// CreateParams, alignment and anchors, painting of windowed and graphic
// children, mouse routing to graphic controls, focus and keys.
#include "vcl/Controls.h"

#include <algorithm>

#include "ControlsInternal.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/TypInfo.h"

namespace vcl {

// ---- TWinControl ----
LRESULT VclWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The control belonging to a window is kept as a window property. CreateWindowHandle passes
    // `this` as the creation parameter, and WM_NCCREATE is where it is first seen here, so the
    // property and m_handle are set before the control handles that message. Messages arriving
    // before it find no control and get the system's default handling.
    auto* control = static_cast<TWinControl*>(GetPropW(wnd, kControlProp));
    if (!control && msg == WM_NCCREATE) {
        control = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (control) {
            SetPropW(wnd, kControlProp, control);
            control->m_handle = wnd;
        }
    }
    if (!control) return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    // Windows called this function, so a C++ exception must not travel back through its frames.
    // Standard exceptions go to the application's handler and the message then returns whatever
    // Result holds, 0 if nothing set it.
    try {
        control->WindowProc(m);
    } catch (const std::exception&) {
        Application()->HandleException(control);
    }
    // WM_NCDESTROY is the last message a window gets, so the link is cut after the control has
    // handled it. The comparison leaves m_handle alone if it already names another window.
    if (msg == WM_NCDESTROY) {
        RemovePropW(wnd, kControlProp);
        if (control->m_handle == wnd) control->m_handle = nullptr;
    }
    return m.Result;
}

TClass& TWinControl::Class()
{
    // Built once, at the first call. The parent class is TControl, so its properties and messages
    // are inherited, and the entries below add the windowed ones.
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
        // Plain and system keys share a handler; WMChar tells the two apart by m.Msg, while the
        // key handlers treat them alike.
        OnMessage(c, WM_KEYDOWN, &TWinControl::WMKeyDown);
        OnMessage(c, WM_SYSKEYDOWN, &TWinControl::WMKeyDown);
        OnMessage(c, WM_KEYUP, &TWinControl::WMKeyUp);
        OnMessage(c, WM_SYSKEYUP, &TWinControl::WMKeyUp);
        OnMessage(c, WM_CHAR, &TWinControl::WMChar);
        OnMessage(c, WM_SYSCHAR, &TWinControl::WMChar);
        OnMessage(c, WM_SETCURSOR, &TWinControl::WMSetCursor);
        OnMessage(c, WM_MOUSELEAVE, &TWinControl::WMMouseLeave);
        OnMessage(c, WM_COMMAND, &TWinControl::WMCommand);
        OnMessage(c, WM_NOTIFY, &TWinControl::WMNotify);
        OnMessage(c, WM_DRAWITEM, &TWinControl::WMDrawItem);
        OnMessage(c, WM_MEASUREITEM, &TWinControl::WMMeasureItem);
        OnMessage(c, WM_CTLCOLOREDIT, &TWinControl::WMCtlColor);
        OnMessage(c, WM_CTLCOLORSTATIC, &TWinControl::WMCtlColor);
        OnMessage(c, WM_CTLCOLORLISTBOX, &TWinControl::WMCtlColor);
        // Both dialog messages use one handler because it only hands the message on to the
        // children, whatever its number.
        OnMessage(c, CM_DIALOGKEY, &TWinControl::CMDialogKey);
        OnMessage(c, CM_DIALOGCHAR, &TWinControl::CMDialogKey);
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

void TWinControl::DoAddDockClient(TControl* client)
{
    client->SetParent(this);
}

TWinControl::~TWinControl()
{
    // Set first, since RemoveControl and Realign check this flag: without it each child removed
    // below would send CM_CONTROLCHANGE and lay out a parent that is half gone.
    SetState(csDestroying, true);
    // Docked controls go with their pages or children below, no longer as clients.
    for (TControl* client : m_dockClients) client->m_hostDockSite = nullptr;
    m_dockClients.clear();
    LeaveFocusAndTabOrder();
    DestroyHandle();
    // Child controls go with their parent (they leave their owners as they go).
    while (!m_controls.empty()) {
        // Children go from the back, so erasing shifts nothing. RemoveControl comes before delete
        // to clear the child's m_parent; a windowed child's own destructor then finds no parent
        // and skips LeaveFocusAndTabOrder's work.
        TControl* c = m_controls.back();
        RemoveControl(c);
        delete c;
    }
}

// A control deleted on its own leaves its parent only in ~TControl, where it
// is no longer a TWinControl to RemoveControl: its form and its parent's tab
// order forget it here. The form forgets it silently, as its exit handlers
// may reach parts already destroyed.
void TWinControl::LeaveFocusAndTabOrder()
{
    if (!Parent()) return;
    if (TCustomForm* form = GetParentForm(this); form && ContainsControl(form->ActiveControl()))
        form->SetActiveControl(nullptr);
    std::erase(Parent()->m_tabList, this);
}

TWinControl* TWinControl::FindControl(HWND wnd)
{
    // Gives null for a window that carries no control property, which callers such as
    // ReflectToChild rely on to recognise foreign windows.
    return IsWindow(wnd) ? static_cast<TWinControl*>(GetPropW(wnd, kControlProp)) : nullptr;
}

HWND TWinControl::Handle()
{
    // Asking for the handle creates the window, and those of the parents, if there is none yet.
    // Code that must not cause creation tests m_handle instead.
    HandleNeeded();
    return m_handle;
}

void TWinControl::HandleNeeded()
{
    if (m_handle) return;
    // The parent's window has to exist before a child window can be made in it. This recurses up
    // to the root, so one call can create a whole chain of windows.
    if (Parent()) Parent()->HandleNeeded();
    CreateHandle();
}

void TWinControl::CreateHandle()
{
    // Tested again although HandleNeeded did so: creating the parent's window there also creates
    // those of its visible children, so this control may have its window by now.
    if (m_handle) return;
    CreateWnd();
    // m_handle is set by VclWndProc during WM_NCCREATE and not from a return value, so a null here
    // is how a failed creation shows.
    if (!m_handle) throw EInvalidOperation(u"Error creating window for " + ClassName());
    // The window may not have got the bounds asked for, so they are read back first. The visible
    // children then get their windows and are laid out, and UpdateShowing comes last so that the
    // window appears with its contents in place.
    UpdateBoundsFromWindow();
    for (TControl* c : m_controls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible()) w->HandleNeeded();
    Realign();
    UpdateShowing();
}

void TWinControl::CreateParams(TCreateParams& p)
{
    // With no window yet, GetText falls back to TControl's text, which is how a caption survives
    // the window being destroyed and made again.
    p.Caption = GetText();
    p.Style = WS_CHILD | WS_CLIPSIBLINGS;
    // A container does not paint over the areas of its child windows; without this style its
    // background would be drawn across them and they would flicker.
    if (ControlStyle & csAcceptsControls) p.Style |= WS_CLIPCHILDREN;
    if (!Enabled()) p.Style |= WS_DISABLED;
    if (m_tabStop) p.Style |= WS_TABSTOP;
    p.X = Left();
    p.Y = Top();
    p.Width = Width();
    p.Height = Height();
    // Parent()->Handle() creates the parent's window if needed. m_parentWindow counts only for a
    // control without a parent control.
    p.WndParent = Parent() ? Parent()->Handle() : m_parentWindow;
    p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    p.WindowClass.lpfnWndProc = VclWndProc;
    p.WindowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The window class is named after the control's class, so CreateWnd registers one for each
    // class name that is not known yet.
    p.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& p, LPCWSTR className)
{
    WNDCLASSW system;
    if (!GetClassInfoW(nullptr, className, &system))
        throw EInvalidOperation(u"Window class '" + String(className) + u"' does not exist");
    // The system class's own procedure becomes the end of the chain: DefaultHandler calls it for
    // whatever the control's handlers pass on, while VclWndProc stays the procedure that Windows
    // calls.
    DefWndProc = system.lpfnWndProc;
    p.WindowClass.style = system.style;
    p.WindowClass.hCursor = system.hCursor;
    p.WindowClass.hbrBackground = system.hbrBackground;
}

void TWinControl::CreateWnd()
{
    TCreateParams p;
    CreateParams(p);
    // A child window cannot exist without a parent window. Throwing here names the control, where
    // a failing CreateWindowExW would only leave a null handle.
    if (!p.WndParent && (p.Style & WS_CHILD))
        throw EInvalidOperation(u"Control '" + Name() + u"' has no parent window");
    WNDCLASSW existing;
    // Registration happens when the class name is not found. The style, cursor and background
    // registered then serve later controls of that class too, so a different WindowClass in their
    // CreateParams has no effect on them.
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
    // WS_VISIBLE is taken out because showing is left to UpdateShowing, after children and layout
    // are ready. The last argument, `this`, is what VclWndProc picks up in WM_NCCREATE to bind the
    // window to the control.
    CreateWindowExW(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width,
                    p.Height, p.WndParent, nullptr, nullptr, this);
    ControlState &= ~csCreating;
}

void TWinControl::DestroyWnd()
{
    if (m_handle) {
        // The text lives in the window while there is one, so it must be saved before
        // DestroyWindow; CreateParams uses it when the window is made again.
        KeepText(GetText());
        DestroyWindow(m_handle);
    }
    m_handle = nullptr;
}

String TWinControl::GetText() const
{
    if (!m_handle) return TControl::GetText();
    // The buffer has one more place for the terminating null and is then cut to what was copied.
    // For "Save" the length is 4, the buffer 5, and the final string 4 characters. The reported
    // length can exceed the real one, so the second count decides.
    int n = GetWindowTextLengthW(m_handle);
    String text(static_cast<size_t>(n) + 1, u'\0');
    n = GetWindowTextW(m_handle, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(0, n)));
    return text;
}

void TWinControl::DestroyHandle()
{
    if (!m_handle) return;
    // Destroying this window would take the child windows with it, so the children go first: each
    // can still save its text in DestroyWnd and reset m_showing.
    for (TControl* c : m_controls)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    ControlState |= csDestroyingHandle;
    DestroyWnd();
    ControlState &= ~csDestroyingHandle;
    m_showing = false;
}

void TWinControl::RecreateWnd()
{
    // Without a window nothing need be done, as the next creation reads the current settings in
    // CreateParams anyway.
    if (m_handle) Perform(CM_RECREATEWND, 0, 0);
}

void TWinControl::CMRecreateWnd(TMessage&)
{
    // Focus is noted before the old window goes, because it is lost with it. DestroyHandle also
    // clears m_showing, so the UpdateShowing inside HandleNeeded sees a change and shows the new
    // window and its children.
    bool wasFocused = Focused();
    DestroyHandle();
    HandleNeeded();
    if (wasFocused && CanFocus()) ::SetFocus(m_handle);
}

void TWinControl::SetParentWindow(HWND wnd)
{
    m_parentWindow = wnd;
    if (m_handle && !Parent()) ::SetParent(m_handle, wnd);
}

void TWinControl::DefaultHandler(TMessage& m)
{
    if (m_handle) {
        // DefWndProc is the procedure behind the control, for instance the one CreateSubClass took
        // from a system class. Handlers that skip DefaultHandler therefore suppress the window's
        // built-in behaviour.
        m.Result = CallWindowProcW(DefWndProc, m_handle, m.Msg, m.WParam, m.LParam);
        return;
    }
    TControl::DefaultHandler(m);
}

bool TWinControl::Showing() const
{
    return m_showing;
}

void TWinControl::UpdateShowing()
{
    // A control shows when it is visible and its parent shows. A root has no parent to ask, so it
    // needs a foreign parent window or has to be a form.
    bool show = Visible() &&
                (Parent() ? Parent()->Showing() : (m_parentWindow != nullptr || dynamic_cast<TCustomForm*>(this)));
    // CreateHandle ends with its own call to UpdateShowing, which does the whole job; the
    // comparison on the next line then finds nothing left to change.
    if (show && !m_handle) CreateHandle();
    if (show == m_showing) return;
    m_showing = show;
    Perform(CM_SHOWINGCHANGED, 0, 0);
    // m_showing is already set, so the children see this control's new state when they ask
    // Parent()->Showing(). A child whose own state does not change ends the walk for its branch.
    for (TControl* c : m_controls)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&)
{
    if (!m_handle) return;
    SetWindowPos(m_handle, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (m_showing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMVisibleChanged(TMessage&)
{
    // The form is told to move the focus away before UpdateShowing hides the window, so focus does
    // not stay on something the user cannot see.
    if (!Visible() && Parent() && Focused())
        if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(nullptr);
    UpdateShowing();
}

void TWinControl::CMEnabledChanged(TMessage&)
{
    if (!Enabled() && Parent() && Focused())
        if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(nullptr);
    if (m_handle) EnableWindow(m_handle, Enabled());
    Invalidate();
}

void TWinControl::CMTextChanged(TMessage&)
{
    if (m_handle) Invalidate();
}

void TWinControl::CMColorChanged(TMessage&)
{
    Invalidate();
    // The children are told of the change and not given the colour; InsertControl sends the same
    // message to a new child that follows its parent's colour.
    for (TControl* c : m_controls) c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TWinControl::CMFontChanged(TMessage&)
{
    Invalidate();
    for (TControl* c : m_controls) c->Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
}

// The root also stores the components it owns that are no controls (timers,
// image lists) before its controls.
void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    if (root == this)
        for (int i = 0; i < ComponentCount(); ++i)
            if (!dynamic_cast<TControl*>(Components(i))) proc(Components(i));
    // Controls owned by something other than the root are left out, even though this control is
    // their parent.
    for (TControl* control : m_controls)
        if (control->Owner() == root) proc(control);
}

void TWinControl::InsertControl(TControl* control)
{
    // The parent link comes first because HandleNeeded and UpdateShowing read it to find the
    // parent window and whether it shows.
    control->m_parent = this;
    m_controls.push_back(control);
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        m_tabList.push_back(w);
        if (m_handle && w->Visible()) w->HandleNeeded();
        // Needed even after HandleNeeded, as that is skipped when this parent has no window.
        // UpdateShowing creates the child's window itself if the child turns out to be showing.
        w->UpdateShowing();
    }
    control->CaptureAnchors();
    if (control->m_parentColor) control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (control->m_parentFont) control->Perform(CM_PARENTFONTCHANGED, 0, 0);
    if (control->m_parentShowHint) control->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), TRUE);
    control->Invalidate();
    Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(m_controls.begin(), m_controls.end(), control);
    // A control that is not a child here is ignored, so removing it twice does no harm.
    if (it == m_controls.end()) return;
    control->Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // The form gives up its active control if that is the removed one or lies inside it. This
        // runs while the parent links are intact, since ContainsControl climbs them.
        if (TCustomForm* form = GetParentForm(this); form && w->ContainsControl(form->ActiveControl()))
            form->SetFocusedControl(nullptr);
        w->DestroyHandle();
        std::erase(m_tabList, w);
    }
    if (g_mouseControl == control) g_mouseControl = nullptr;
    // Looked up afresh, because the focus change and the destruction of the window above run other
    // code, and a change to the list would make `it` invalid.
    m_controls.erase(std::find(m_controls.begin(), m_controls.end(), control));
    control->m_parent = nullptr;
    if (!(ComponentState() & csDestroying)) {
        Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), FALSE);
        Realign();
    }
}

bool TWinControl::ContainsControl(TControl* control) const
{
    // Climbs from the control to the root, so a control contains itself, and null is contained in
    // nothing.
    for (TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls)
{
    // Searched from the back, as PaintControls draws from the front: where two children overlap,
    // the one drawn last is hit first. PtInRect leaves out the right and bottom edges, so a
    // control with Left 10 and Width 20 covers x from 10 to 29.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        TControl* c = *it;
        // Windowed children get their mouse messages from Windows directly, so by default only
        // graphic ones are looked for.
        if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
        RECT r = c->BoundsRect();
        if (c->Visible() && (allowDisabled || c->Enabled()) && PtInRect(&r, p)) return c;
    }
    return nullptr;
}

int TWinControl::TabOrder() const
{
    if (!Parent()) return -1;
    auto& list = Parent()->m_tabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order)
{
    if (!Parent()) return;
    auto& list = Parent()->m_tabList;
    // Removed before the clamp, so the limit is the number of the other siblings. Among four
    // controls a request for 99 becomes 3, the last place.
    std::erase(list, this);
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool on)
{
    m_tabStop = on;
    if (m_handle) {
        // Windows keeps its own copy of the tab stop as a style bit, so an existing window is
        // changed along with m_tabStop; a later one gets the bit in CreateParams.
        LONG style = GetWindowLongW(m_handle, GWL_STYLE);
        SetWindowLongW(m_handle, GWL_STYLE,
                       on ? (style | static_cast<LONG>(WS_TABSTOP)) : (style & ~static_cast<LONG>(WS_TABSTOP)));
    }
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

bool TWinControl::CanFocus()
{
    // One hidden or disabled ancestor is enough to refuse the focus. Beyond that the control needs
    // a form around it, or must be a root itself.
    for (TWinControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return GetParentForm(this) != nullptr || !Parent();
}

void TWinControl::SetFocus()
{
    // Inside a form the form does the focusing, so that its active control stays in step. A form
    // itself, or a control without one, takes the Windows focus directly.
    if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->FocusControl(this);
    else if (Showing() && CanFocus())
        ::SetFocus(Handle());
}

bool TWinControl::Focused() const
{
    return m_handle && GetFocus() == m_handle;
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list)
{
    // Depth first: a control is followed by everything inside it before its next sibling, so
    // tabbing passes through a container's contents in place.
    for (TWinControl* c : m_tabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent)
{
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    // An unknown or null `current` starts just outside the list, so that the first step lands on
    // an end. With three controls, forward starts at 2 and moves to 0, and backward starts at 0
    // and moves to 2.
    int start = it == list.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = forward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        // Back at the start after a full round means no other control qualifies, and the result is
        // null. When `current` is not in the list, the step count ends the loop.
        if (c == current) break;
        if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop)
{
    if (TWinControl* next = FindNextControl(current, forward, checkTabStop, false)) next->SetFocus();
}

void TWinControl::SetDoubleBuffered(bool on)
{
    m_doubleBuffered = on;
}

void TWinControl::EnableAlign()
{
    // Disabling nests by count, so layout resumes when the last holder lets go, and one Realign
    // makes up for those refused meanwhile.
    if (--m_alignDisabled == 0) Realign();
}

void TWinControl::Realign()
{
    // m_aligning stops recursion: moving the children can lead back here through their size
    // changes. It also tells a child's WMWindowPosChanged that the move came from layout, so that
    // it does not take new anchor distances from it.
    if (m_alignDisabled > 0 || m_aligning || (ComponentState() & (csLoading | csDestroying))) return;
    RECT r = ClientRect();
    AdjustClientRect(r);
    m_aligning = true;
    AlignControls(nullptr, r);
    m_aligning = false;
}

void TWinControl::AlignControls(TControl*, RECT& rect)
{
    RECT client = ClientRect();
    // Returns a separate list, so placing the controls cannot disturb the loop over them. The
    // control nearest the edge comes first, for alBottom the one with the lowest bottom edge, and
    // the stable sort keeps equal positions in child order.
    auto byPosition = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* c : m_controls)
            if (c->Visible() && c->Align() == align) list.push_back(c);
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
    // Each group takes its strip from what the groups before left in `rect`. In a 200 by 100 area,
    // a top control of height 20 gets the full width, a left one of width 50 gets height 80, and
    // alClient gets the remaining 150 by 80 at (50, 20).
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : byPosition(align)) {
            int w = rect.right - rect.left, h = rect.bottom - rect.top;
            switch (align) {
            case alTop:
                c->SetBounds(rect.left, rect.top, w, c->Height());
                // The height is read again after SetBounds, so the strip removed matches the size
                // the control really took.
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
            // alClient does not shrink `rect`, so several such controls lie on top of each other
            // with the same bounds.
            default: c->SetBounds(rect.left, rect.top, w, h); break;
            }
        }
    }
    // Anchored controls keep their distances to the anchored edges.
    for (TControl* c : m_controls) {
        if (c->Align() != alNone || !c->m_anchorOrigin.valid || c->Anchors() == AnchorsDefault) continue;
        auto& o = c->m_anchorOrigin;
        // The change in parent size since the origin was captured. If the parent grew from 300 to
        // 340, dx is 40; a control at left 10, width 100, becomes 140 wide when anchored left and
        // right, moves to 50 when anchored right alone, and to 30 when anchored to neither.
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
    // Without a window the bounds are plain fields. With one, SetWindowPos moves the window, and
    // the fields follow when WM_WINDOWPOSCHANGED reaches UpdateBoundsFromWindow. Negative sizes
    // are raised to 0.
    if (!m_handle) {
        TControl::SetBounds(l, t, w, h);
        return;
    }
    if (l == Left() && t == Top() && w == Width() && h == Height()) return;
    SetWindowPos(m_handle, nullptr, l, t, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
    CaptureAnchors();
}

void TWinControl::UpdateBoundsFromWindow()
{
    if (!m_handle) return;
    RECT r;
    GetWindowRect(m_handle, &r);
    // GetWindowRect answers in screen coordinates, but a child's bounds are relative to its
    // parent's client area. With that area's origin at (100, 200), a window at (130, 250) gets
    // Left 30 and Top 50. Other windows keep screen coordinates.
    if (GetWindowLongW(m_handle, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) {
        HWND parent = GetParent(m_handle);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    UpdateBoundsRect(r);
}

RECT TWinControl::ClientRect()
{
    if (!m_handle) return TControl::ClientRect();
    RECT r;
    GetClientRect(m_handle, &r);
    return r;
}

POINT TWinControl::ClientOrigin()
{
    if (!m_handle) return TControl::ClientOrigin();
    POINT p{0, 0};
    ::ClientToScreen(m_handle, &p);
    return p;
}

void TWinControl::WMWindowPosChanged(TMessage& m)
{
    if (m_handle && m.LParam) {
        // Both rectangles are taken around the update to tell a real move from a mere change of
        // order or visibility. Anchor distances are captured again for a real move, unless the
        // parent is laying out its children.
        RECT before = BoundsRect();
        UpdateBoundsFromWindow();
        RECT after = BoundsRect();
        DefaultHandler(m); // WM_MOVE and WM_SIZE
        if (!EqualRect(&before, &after) && Parent() && !Parent()->m_aligning) CaptureAnchors();
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMSize(TMessage& m)
{
    UpdateBoundsFromWindow();
    Realign();
    if (!(ComponentState() & csLoading)) Resize();
    DefaultHandler(m);
}

void TWinControl::WMMove(TMessage& m)
{
    UpdateBoundsFromWindow();
    DefaultHandler(m);
}

void TWinControl::Invalidate()
{
    if (m_handle) InvalidateRect(m_handle, nullptr, !(ControlStyle & csOpaque));
}

void TWinControl::Update()
{
    if (m_handle) UpdateWindow(m_handle);
}

void TWinControl::Repaint()
{
    if (m_handle)
        RedrawWindow(m_handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::WMEraseBkgnd(TMessage& m)
{
    // A double-buffered control erases into its buffer (wParam == lParam) only.
    if (m_doubleBuffered && static_cast<LPARAM>(m.WParam) != m.LParam) {
        // Claims the background is erased, so Windows leaves the screen as it is until the
        // finished buffer is copied over it.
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

void TWinControl::WMPaint(TMessage& m)
{
    PaintHandler(m);
}

void TWinControl::PaintHandler(TMessage& m)
{
    PAINTSTRUCT ps;
    // A device context in WParam comes from PaintTo, which wants the picture drawn there.
    // Otherwise this is a real paint request, and BeginPaint must be matched by the EndPaint at
    // the end.
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(m_handle, &ps);
    if (!dc) return;
    if (m_doubleBuffered && !m.WParam) {
        RECT r = ClientRect();
        HDC mem = CreateCompatibleDC(dc);
        // The size is kept at 1 or more, since a minimised or collapsed control can have an empty
        // client area.
        HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom));
        HGDIOBJ old = SelectObject(mem, bmp);
        // Passing the same context in both parameters is the sign by which WMEraseBkgnd knows the
        // buffer and really fills it.
        Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
        PaintWindow(mem);
        PaintControls(mem, nullptr);
        BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // first.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    } else {
        PaintWindow(dc);
        PaintControls(dc, nullptr);
    }
    if (!m.WParam) EndPaint(m_handle, &ps);
}

void TWinControl::PaintControls(HDC dc, TControl* first)
{
    auto it = first ? std::find(m_controls.begin(), m_controls.end(), first) : m_controls.begin();
    for (; it != m_controls.end(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
        RECT r = c->BoundsRect();
        if (!RectVisible(dc, &r)) continue;
        int saved = SaveDC(dc);
        POINT org;
        GetViewportOrgEx(dc, &org);
        // Shifts the origin so that the child draws from its own (0, 0). The shift adds to the
        // present origin, which PaintTo may have moved: with an origin of (100, 0), a child at
        // (30, 40) draws from (130, 40).
        SetViewportOrgEx(dc, org.x + c->Left(), org.y + c->Top(), nullptr);
        // Keeps the child from drawing outside its bounds. SaveDC and RestoreDC around it undo
        // both clip and origin, as well as any pen or font the child leaves selected.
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
    // PaintControls leaves out windowed children, so they are painted here, over this control.
    // Positions add up from the target's origin: painting at (100, 50) puts a child at (10, 20) at
    // (110, 70). The context is restored after them, so they stay clipped to this control.
    for (TControl* c : m_controls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->Visible()) w->PaintTo(dc, x + w->Left(), y + w->Top());
    RestoreDC(dc, saved);
}

void TWinControl::WMSetFocus(TMessage& m)
{
    // Within a form the control reports to the form and does not fire OnEnter here. The form
    // itself and controls outside one call DoEnter, and WMKillFocus makes the same distinction for
    // DoExit.
    if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->SetFocusedControl(this);
    else
        DoEnter();
    DefaultHandler(m);
}

void TWinControl::WMKillFocus(TMessage& m)
{
    if (!GetParentForm(this) || GetParentForm(this) == this) DoExit();
    DefaultHandler(m);
}

void TWinControl::DoEnter()
{
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit) OnExit(this);
}

namespace {

// Runs `fire` on each form around the control that previews keys, the
// innermost first, until one consumes the key.
template <typename Fire>
bool PreviewingForms(TWinControl* control, Fire fire)
{
    // Starts at the parent, so a form does not preview its own keys; those reach its handler
    // through the Fire call that follows the preview.
    for (TWinControl* p = control->Parent(); p; p = p->Parent())
        if (auto* form = dynamic_cast<TCustomForm*>(p); form && form->KeyPreview && fire(*form)) return true;
    return false;
}

} // namespace

bool TWinControl::PreviewKeyDown(WORD& key, TShiftState shift)
{
    return PreviewingForms(this, [&](TWinControl& form) { return form.FireKeyDown(key, shift); });
}

bool TWinControl::PreviewKeyUp(WORD& key, TShiftState shift)
{
    return PreviewingForms(this, [&](TWinControl& form) { return form.FireKeyUp(key, shift); });
}

bool TWinControl::PreviewKeyPress(WCHAR& key)
{
    return PreviewingForms(this, [&](TWinControl& form) { return form.FireKeyPress(key); });
}

bool TWinControl::KeyDown(WORD& key, TShiftState shift)
{
    // The key is passed by reference all the way: a previewing form can replace it and the control
    // then sees the new value, or set it to zero and the control's own handler is skipped.
    return PreviewKeyDown(key, shift) || FireKeyDown(key, shift);
}

bool TWinControl::KeyUp(WORD& key, TShiftState shift)
{
    return PreviewKeyUp(key, shift) || FireKeyUp(key, shift);
}

bool TWinControl::KeyPress(WCHAR& key)
{
    return PreviewKeyPress(key) || FireKeyPress(key);
}

// A handler that sets the key to zero has consumed it.
bool TWinControl::FireKeyDown(WORD& key, TShiftState shift)
{
    if (key && OnKeyDown) OnKeyDown(this, key, shift);
    return key == 0;
}

bool TWinControl::FireKeyUp(WORD& key, TShiftState shift)
{
    if (key && OnKeyUp) OnKeyUp(this, key, shift);
    return key == 0;
}

bool TWinControl::FireKeyPress(WCHAR& key)
{
    if (key && OnKeyPress) OnKeyPress(this, key);
    return key == 0;
}

void TWinControl::WMKeyDown(TMessage& m)
{
    WORD key = static_cast<WORD>(m.WParam);
    TShiftState shift = KeyDataToShiftState(m.LParam);
    if (key == VK_ESCAPE && CancelDragByKey()) return;
    // The shortcuts of the form's menu come before the control's own keys; a
    // key they take makes no character (what was queued for it goes).
    TCustomForm* form = GetParentForm(this);
    if (form && form->Menu() && form->Menu()->IsShortCut(key, shift)) {
        // The character message for this key may already wait in the queue, so dropping the key
        // alone would still type a letter. The loop removes both plain and system characters until
        // none is left.
        MSG queued;
        while (PeekMessageW(&queued, m_handle, WM_CHAR, WM_CHAR, PM_REMOVE) ||
               PeekMessageW(&queued, m_handle, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE)) {}
        return;
    }
    if (KeyDown(key, shift)) return;
    // Keys the control does not want go to its form as dialog keys.
    bool navigation = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_LEFT || key == VK_RIGHT ||
                      key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
    // A nonzero answer to CM_WANTSPECIALKEY keeps the key for the control, as an editor might want
    // the arrows. Otherwise the form may use it, for instance to move the focus, and the control's
    // default handling is then skipped.
    if (navigation && !Perform(CM_WANTSPECIALKEY, key, 0)) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->Perform(CM_DIALOGKEY, key, m.LParam)) return;
    }
    // Handlers may have replaced the key, so the default procedure gets the value as it now
    // stands.
    m.WParam = key;
    DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m)
{
    WORD key = static_cast<WORD>(m.WParam);
    if (KeyUp(key, KeyDataToShiftState(m.LParam))) return;
    DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m)
{
    WCHAR c = static_cast<WCHAR>(m.WParam);
    TCustomForm* form = GetParentForm(this);
    // Alt with a letter is a control's accelerator before it is the menu bar's.
    if (m.Msg == WM_SYSCHAR) {
        // System characters skip KeyPress: the form's controls are asked first, and what none of
        // them takes goes to the default procedure, where the menu bar gets its turn.
        if (!form || !form->Perform(CM_DIALOGCHAR, c, m.LParam)) DefaultHandler(m);
        return;
    }
    if (KeyPress(c)) return;
    // A character the control does not type is an accelerator of the form's controls.
    const bool typed = (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) != 0;
    if (!typed && form && form->Perform(CM_DIALOGCHAR, c, m.LParam)) return;
    m.WParam = c;
    DefaultHandler(m);
}

// Dialog keys and accelerator characters go round the controls until one takes them.
void TWinControl::CMDialogKey(TMessage& m)
{
    for (TControl* c : m_controls) {
        // The same message object goes down, so windowed children repeat this walk for their own
        // children, and a Result set at any depth ends the search on the levels above.
        c->WindowProc(m);
        if (m.Result) return;
    }
}

void TWinControl::WMSetCursor(TMessage& m)
{
    // A child window's default handling offers this message to its parent too, so the test leaves
    // alone cursors that belong to a child, and those over borders and scroll bars.
    if (reinterpret_cast<HWND>(m.WParam) == m_handle && LOWORD(static_cast<DWORD>(m.LParam)) == HTCLIENT) {
        // The screen's cursor overrides all others, for instance while the program is busy. Next
        // comes that of the graphic control under the pointer, then this window's own. If the
        // choice is crDefault, the window procedure decides.
        TCursor cursor = Screen()->Cursor();
        if (cursor == crDefault) {
            POINT p;
            GetCursorPos(&p);
            ::ScreenToClient(m_handle, &p);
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

// A child window's notification, colour question or owner-drawn item goes to
// the child's control as the CN_ twin of the message; what no child control
// takes stays with this window.
void TWinControl::ReflectToChild(HWND child, TMessage& m)
{
    // A null handle, a window without a control and this window itself all fall through to the
    // default handler, so callers can pass null for messages that are not to be reflected.
    if (TWinControl* c = child ? FindControl(child) : nullptr; c && c != this) {
        m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMCommand(TMessage& m)
{
    ReflectToChild(reinterpret_cast<HWND>(m.LParam), m);
}

void TWinControl::WMCtlColor(TMessage& m)
{
    ReflectToChild(reinterpret_cast<HWND>(m.LParam), m);
}

void TWinControl::WMNotify(TMessage& m)
{
    // The notification header begins with the sender's window handle, so reading the first field
    // is enough.
    const auto* header = reinterpret_cast<const HWND*>(m.LParam);
    ReflectToChild(header ? *header : nullptr, m);
}

// Menu items are drawn by their menu's owner, so they stay with this window.
void TWinControl::WMDrawItem(TMessage& m)
{
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    ReflectToChild(dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr, m);
}

// Measuring comes before the item has a window to name, so the child is found
// by its control id.
void TWinControl::WMMeasureItem(TMessage& m)
{
    const auto* mis = reinterpret_cast<const MEASUREITEMSTRUCT*>(m.LParam);
    ReflectToChild(
        mis && mis->CtlType != ODT_MENU && m_handle ? GetDlgItem(m_handle, static_cast<int>(mis->CtlID)) : nullptr, m);
}

void TWinControl::UpdateMouseControl(TControl* over)
{
    // g_mouseControl is shared by all windows, so entering a control in one window also ends the
    // stay in another. It is updated before the messages go out, so handlers already see the new
    // state.
    if (over == g_mouseControl) return;
    TControl* old = g_mouseControl;
    g_mouseControl = over;
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    if (over) {
        over->Perform(CM_MOUSEENTER, 0, 0);
        Application()->HintMouseMessage(over);
    }
}

void TWinControl::WMMouseLeave(TMessage& m)
{
    // By the time this arrives the pointer may have entered another window, which has then made
    // itself the mouse control. The test keeps that newer state from being wiped out.
    if (g_mouseControl && (g_mouseControl == this || ContainsControl(g_mouseControl))) UpdateMouseControl(nullptr);
    DefaultHandler(m);
}

bool TWinControl::IsControlMouseMsg(TMessage& m)
{
    TControl* target = nullptr;
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    // A graphic control has no window to capture the mouse with, so its parent passes the messages
    // on. When the capture belongs to neither this window nor one of its direct children, no
    // target is chosen.
    TControl* capture = CaptureControl();
    if (capture && capture->Parent() == this)
        target = capture;
    else if (!capture || capture == this)
        target = ControlAtPos(p, false);
    if (!target || target == this) return false;
    // The child expects coordinates from its own corner: (35, 50) in a child at (30, 40) becomes
    // (5, 10). During capture they can be negative, which the signed 16-bit halves of LParam still
    // carry.
    p.x -= target->Left();
    p.y -= target->Top();
    m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(p.x, p.y));
    return true;
}

void TWinControl::WndProc(TMessage& m)
{
    if (m.Msg == WM_MOUSEMOVE && m_handle) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        TControl* capture = CaptureControl();
        // During capture the holder counts as the control under the mouse wherever the pointer is,
        // so no other control gets enter or leave messages in the middle of a drag.
        TControl* over = capture ? capture : ControlAtPos(p, false);
        UpdateMouseControl(over ? over : this);
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_handle;
        TrackMouseEvent(&tme);
    }
    // The wheel message carries screen coordinates, which do not fit the client positions used by
    // ControlAtPos, so it takes the ordinary path.
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
        // Focus moves before the click is passed on, so a click on a graphic child focuses this
        // window too, and exit handlers elsewhere run before the click's own. Only controls that
        // are tab stops take focus this way.
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK)
            if (CanFocus() && !Focused() && !(ControlStyle & csNoStdEvents) && m_tabStop) SetFocus();
        // A message a graphic child received ends here; otherwise this window would also react to
        // the click.
        if (IsControlMouseMsg(m)) return;
    }
    TControl::WndProc(m);
}

} // namespace vcl
