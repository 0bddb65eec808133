// Forms (border styles, show and close, modal loop, focus, dialog keys), the
// application object and the screen.
#include "vcl/Forms.h"

#include <QPainter>

#include <algorithm>

#include "vcl/Menus.h"

#include "base/Debug.h"
#include "base/WString.h"
#include "ControlsInternal.h"
#include "vcl/ExtCtrls.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

namespace vcl {

// Forms here are driven by their windows' messages: a change of visibility arrives as
// CM_SHOWINGCHANGED, which fires OnShow, fits and places the window and only then shows it. The
// application object takes messages off the thread's queue for two loops, its own in Run and the
// one in a form's ShowModal, and both stop on the same terminated flag. Closing is a request:
// handlers may refuse it, and freeing a form that has a window waits for a posted message. Forms
// enter the screen's list when constructed and leave it when destroyed, and modal loops and the
// search for the active form walk that list. Hints run on two timers of the application's own
// window.
const EnumInfo FormBorderStyleInfo{
    u"TFormBorderStyle", {u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"}};
const EnumInfo BorderIconInfo{u"TBorderIcon", {u"biSystemMenu", u"biMinimize", u"biMaximize", u"biHelp"}};
const EnumInfo WindowStateInfo{u"TWindowState", {u"wsNormal", u"wsMinimized", u"wsMaximized"}};
const EnumInfo PositionInfo{u"TPosition",
                            {u"poDesigned", u"poDefault", u"poDefaultPosOnly", u"poDefaultSizeOnly", u"poScreenCenter",
                             u"poDesktopCenter", u"poMainFormCenter", u"poOwnerFormCenter"}};

// Climbs to the outermost control, so a form placed inside another form yields the outer one. The
// result is null for a null control and for a chain whose top is not a form.
TCustomForm* GetParentForm(TControl* control)
{
    while (control && control->Parent()) control = control->Parent();
    return dynamic_cast<TCustomForm*>(control);
}

// ---- TCustomForm ----
TClass& TCustomForm::Class()
{
    // Built once, on the first call. The parent's record is fetched inside the lambda, so it
    // exists before this one whatever order units start up in.
    static TClass cls = [] {
        TClass c(u"TCustomForm", &TScrollingWinControl::Class());
        Publisher<TCustomForm>(c)
            .Enum(u"BorderStyle", FormBorderStyleInfo, &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle)
            .Set(u"BorderIcons", BorderIconInfo, &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
            .Enum(u"WindowState", WindowStateInfo, &TCustomForm::WindowState, &TCustomForm::SetWindowState)
            .Enum(u"Position", PositionInfo, &TCustomForm::Position, &TCustomForm::SetPosition)
            .Boolean(u"AlphaBlend", &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend)
            .Integer(u"AlphaBlendValue", &TCustomForm::AlphaBlendValue, &TCustomForm::SetAlphaBlendValue)
            .Field(u"KeyPreview", TypeKind::Boolean, &TCustomForm::KeyPreview)
            .Integer(u"ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
            .Integer(u"ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
            .Object(u"ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl)
            .Method(u"OnCreate", &TCustomForm::OnCreate)
            .Method(u"OnDestroy", &TCustomForm::OnDestroy)
            .Method(u"OnShow", &TCustomForm::OnShow)
            .Method(u"OnHide", &TCustomForm::OnHide)
            .Method(u"OnActivate", &TCustomForm::OnActivate)
            .Method(u"OnDeactivate", &TCustomForm::OnDeactivate)
            .Method(u"OnPaint", &TCustomForm::OnPaint)
            .Method(u"OnClose", &TCustomForm::OnClose)
            .Method(u"OnCloseQuery", &TCustomForm::OnCloseQuery);
        OnMessage(c, CM_SHOWINGCHANGED, &TCustomForm::CMShowingChanged);
        OnMessage(c, CM_DIALOGKEY, &TCustomForm::CMDialogKey);
        OnMessage(c, CM_RELEASE, &TCustomForm::CMRelease);
        OnMessage(c, WM_CLOSE, &TCustomForm::WMClose);
        OnMessage(c, WM_ACTIVATE, &TCustomForm::WMActivate);
        OnMessage(c, WM_DESTROY, &TCustomForm::WMDestroy);
        OnMessage(c, WM_COMMAND, &TCustomForm::WMMenuMessage);
        OnMessage(c, WM_MEASUREITEM, &TCustomForm::WMMenuMessage);
        OnMessage(c, WM_DRAWITEM, &TCustomForm::WMMenuMessage);
        // A form cut to the work area scrolls by the wheel that no control
        // under the focus took, three lines a notch.
        c.AddMessage(WM_MOUSEWHEEL, [](TObject* self, TMessage& m) {
            auto* form = static_cast<TCustomForm*>(self);
            TControlScrollBar& bar = *form->VertScrollBar();
            // A range that ends within the client area leaves nothing to scroll, so the message
            // goes on to the default handling.
            if (bar.Range() <= form->ClientRect().bottom) {
                self->DefaultHandler(m);
                return;
            }
            constexpr int kWheelDelta = 120;
            // The high word is signed: one notch towards the user is -120. With an Increment of 8
            // the position then grows by 120 * 3 * 8 / 120 = 24. Multiplying before dividing keeps
            // part notches from fine wheels: a delta of -40 still moves 8.
            const int delta = static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)));
            bar.SetPosition(bar.Position() - delta * 3 * bar.Increment / kWheelDelta);
            m.Result = 1;
        });
        return c;
    }();
    return cls;
}

TClass& TForm::Class()
{
    // Unlike TCustomForm, this class has a creator, so a form can be made from the class record
    // alone.
    static TClass cls(u"TForm", &TCustomForm::Class(), [](TComponent* owner) { return new TForm(owner, 0); });
    return cls;
}

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner)
{
    Init();
}
TCustomForm::TCustomForm(TComponent* owner, int) : TScrollingWinControl(owner)
{
    Init();
}

// Shared by both constructors. The form starts hidden, which ShowModal requires, and it joins the
// screen's list here, to be taken out by the destructor.
void TCustomForm::Init()
{
    m_canvas = std::make_unique<TCanvas>();
    ControlStyle |= csAcceptsControls;
    InitVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    Screen()->m_forms.push_back(this);
}

void TCustomForm::AfterConstruction()
{
    // Fired after construction, not from the constructor, because a handler can only be assigned
    // to a form that already exists.
    if (OnCreate) OnCreate(this);
}

TCustomForm::~TCustomForm()
{
    // The handler runs first, while the form's components and window still exist. A form destroyed
    // in the middle of loading is not announced.
    if (OnDestroy && !(ComponentState() & csLoading)) OnDestroy(this);
    std::erase(Screen()->m_forms, this);
    // Cleared before the rest is torn down, so that nothing reached from here on finds a dying
    // main form.
    if (Application()->MainForm() == this) Application()->SetMainForm(nullptr);
    // Owned components go while the form's window is still there, and the canvas gives up its
    // device context last.
    DestroyComponents();
    DestroyHandle();
    m_canvas->SetHandle(nullptr);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == m_borderStyle) return;
    m_borderStyle = style;
    // The border is made of window styles worked out in CreateParams, so a change needs a new
    // window. The test above spares that when the value stays the same.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons)
{
    if (icons == m_borderIcons) return;
    m_borderIcons = icons;
    RecreateWnd();
}

TWindowState TCustomForm::WindowState() const
{
    // The user can minimise or maximise the window without the form's setter being called, so a
    // live window is asked for its state. The field holds only the state last requested, for use
    // when there is no window.
    if (HandleAllocated()) {
        HWND h = const_cast<TCustomForm*>(this)->Handle();
        if (IsIconic(h)) return wsMinimized;
        if (IsZoomed(h)) return wsMaximized;
        return wsNormal;
    }
    return m_windowState;
}

void TCustomForm::SetWindowState(TWindowState state)
{
    m_windowState = state;
    // On a form not showing the state is just recorded, and CMShowingChanged turns it into the
    // show command later.
    if (HandleAllocated() && Showing())
        ShowWindow(Handle(), state == wsMaximized ? SW_MAXIMIZE : state == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TCustomForm::SetAlphaBlend(bool on)
{
    m_alphaBlend = on;
    if (HandleAllocated()) {
        // The extended style is read and written back so that its other bits survive. The layered
        // bit has to be on before the alpha value is set, since the system refuses that value for
        // a window without it.
        LONG ex = GetWindowLongW(Handle(), GWL_EXSTYLE);
        SetWindowLongW(Handle(), GWL_EXSTYLE,
                       on ? (ex | static_cast<LONG>(WS_EX_LAYERED)) : (ex & ~static_cast<LONG>(WS_EX_LAYERED)));
        if (on) SetLayeredWindowAttributes(Handle(), 0, m_alphaValue, LWA_ALPHA);
    }
}

void TCustomForm::SetAlphaBlendValue(BYTE v)
{
    m_alphaValue = v;
    // 0 is fully transparent and 255 opaque. While blending is off or no window exists the value
    // is only stored; SetAlphaBlend and CreateWnd apply it later.
    if (m_alphaBlend && HandleAllocated()) SetLayeredWindowAttributes(Handle(), 0, v, LWA_ALPHA);
}

void TCustomForm::CreateParams(TCreateParams& p)
{
    TScrollingWinControl::CreateParams(p);
    // A form placed in another window (a page inside the main window) is a
    // child window of it: a pop-up there would be a second top-level window
    // trading activation with the one it sits in.
    const bool hosted = p.WndParent != nullptr;
    // The style is assigned, not added to, so whatever the base class chose is dropped. That is
    // why the disabled bit is put back below, and why the window is created hidden until
    // CMShowingChanged shows it.
    p.Style = (hosted ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (!Enabled()) p.Style |= WS_DISABLED;
    switch (m_borderStyle) {
    case bsNone: break;
    case bsSingle:
    case bsToolWindow: p.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
        p.Style |= WS_CAPTION | WS_DLGFRAME;
        p.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    }
    if (m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin) p.ExStyle |= WS_EX_TOOLWINDOW;
    // The boxes are offered only beside a system menu, without which the system does not show
    // them. With all icons set, bsSizeable gets the system menu and both boxes, while bsDialog
    // gets the system menu alone.
    if (m_borderStyle != bsNone && (m_borderIcons & (1u << biSystemMenu))) {
        p.Style |= WS_SYSMENU;
        if (m_borderStyle != bsDialog && m_borderStyle != bsToolWindow && m_borderStyle != bsSizeToolWin) {
            if (m_borderIcons & (1u << biMinimize)) p.Style |= WS_MINIMIZEBOX;
            if (m_borderIcons & (1u << biMaximize)) p.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (m_alphaBlend) p.ExStyle |= WS_EX_LAYERED;
    if (!hosted) {
        // The main form owns the other top-level forms, which keeps them above it. It cannot own
        // itself, and its window is not created just for this: without one the form has no owner.
        TCustomForm* main = Application()->MainForm();
        p.WndParent = (main && main != this && main->HandleAllocated()) ? main->Handle() : nullptr;
    }
    // With no class brush the system does not fill the background ahead of the form's own
    // painting.
    p.WindowClass.hbrBackground = nullptr;
}

// Commands and owner drawing of the menu bar and of menus the form shows.
void TCustomForm::WMMenuMessage(TMessage& m)
{
    // WM_COMMAND also comes from child controls, so a message no menu claims goes on to the
    // handler above this class.
    if (!TMenu::HandleMenuMessage(m)) DispatchInherited(Class(), m);
}

void TCustomForm::SetMenu(TMainMenu* menu)
{
    if (m_menu == menu) return;
    // The old menu lets go of the window before the new one takes it, and the bar is removed in
    // between, so that a null menu leaves the window without one. With no window yet, CreateWnd
    // attaches the menu.
    if (m_menu) m_menu->SetWindow(nullptr);
    m_menu = menu;
    if (HandleAllocated()) ::SetMenu(Handle(), nullptr);
    if (m_menu && HandleAllocated()) m_menu->SetWindow(Handle());
}

void TCustomForm::CreateWnd()
{
    TScrollingWinControl::CreateWnd();
    // The menu bar and the alpha value belong to the window, not the form, so they are applied
    // again each time a window is created, including after a change of border.
    if (m_menu) m_menu->SetWindow(Handle());
    if (m_alphaBlend) SetLayeredWindowAttributes(Handle(), 0, m_alphaValue, LWA_ALPHA);
}

bool TCustomForm::Showing() const
{
    return TScrollingWinControl::Showing();
}

RECT TCustomForm::ClientRect()
{
    // The measurement needs a window, so asking for it creates one. A form being destroyed is
    // excepted, or it would get a new window on its way out.
    if (!(ComponentState() & csDestroying)) HandleNeeded();
    return TScrollingWinControl::ClientRect();
}

namespace {

// A window taller or wider than the work area (a dialog on a small screen)
// is cut to it, and what it holds scrolls over the client size it was laid
// out for, so no button stays out of reach below the screen.
void FitInWorkArea(TCustomForm& form)
{
    // A hosted form is bounded by its parent, and a maximised one already fits.
    if (form.Parent() || form.WindowState() == wsMaximized) return;
    const RECT work = Screen()->WorkAreaRect();
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    // The work area is all zeros when the system could not supply it; cutting to that would leave
    // no window.
    if (workWidth <= 0 || workHeight <= 0) return;
    // Read before any cut, because shrinking the window shrinks its client area. A form 1200 high
    // with 1170 of client height, on a work area of 1040, becomes 1040 high and keeps a scroll
    // range of 1170.
    const int contentWidth = form.ClientWidth(), contentHeight = form.ClientHeight();
    // Many forms draw their own frame, which has no place for the window's
    // scroll bars: no bar takes room from the client area, and the content
    // scrolls by the wheel and to the focused control.
    auto cut = [](TControlScrollBar& bar, int range) {
        bar.Visible = false;
        bar.SetRange(range);
    };
    if (form.Height() > workHeight) {
        form.SetHeight(workHeight);
        cut(*form.VertScrollBar(), contentHeight);
    }
    if (form.Width() > workWidth) {
        form.SetWidth(workWidth);
        cut(*form.HorzScrollBar(), contentWidth);
    }
}

// The focused control is brought into the view of a form that scrolls.
void ScrollIntoView(TCustomForm& form, TWinControl& control)
{
    if (!form.HandleAllocated() || !control.HandleAllocated()) return;
    RECT r;
    GetWindowRect(control.Handle(), &r);
    // The rectangle is converted as two points, from screen coordinates to the form's client
    // coordinates, the ones its client rectangle uses.
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
    const RECT client = form.ClientRect();
    auto bring = [](TControlScrollBar& bar, LONG low, LONG high, LONG viewLow, LONG viewHigh) {
        // A range of zero means the form was not cut in this direction and does not scroll.
        if (bar.Range() <= 0) return;
        // With a view of 0 to 400, a control at 450 to 500 scrolls by min(100, 450) = 100 and ends
        // at the lower edge. One at 10 to 500 is larger than the view and scrolls by min(100, 10)
        // = 10, so its start stays visible rather than its end.
        if (high > viewHigh)
            bar.SetPosition(bar.Position() + std::min(high - viewHigh, low - viewLow));
        else if (low < viewLow)
            bar.SetPosition(bar.Position() - (viewLow - low));
    };
    bring(*form.VertScrollBar(), r.top, r.bottom, client.top, client.bottom);
    bring(*form.HorzScrollBar(), r.left, r.right, client.left, client.right);
}

} // namespace

void TCustomForm::ApplyPosition()
{
    RECT area = Screen()->WorkAreaRect();
    TCustomForm* center = nullptr;
    if (m_position == poMainFormCenter)
        center = Application()->MainForm();
    else if (m_position == poOwnerFormCenter)
        center = dynamic_cast<TCustomForm*>(Owner());
    // A form cannot be centred on itself: a main form set to poMainFormCenter stays where it is.
    if (center == this) center = nullptr;
    // A form to centre on that has no window leaves the area at the work area. Positions that name
    // no centre return here with the bounds untouched.
    if (center && center->HandleAllocated())
        GetWindowRect(center->Handle(), &area);
    else if (m_position != poScreenCenter && m_position != poDesktopCenter && !center)
        return;
    // In an area from 0 to 1920 a form 320 wide starts at (1920 - 320) / 2 = 800.
    int x = area.left + (area.right - area.left - Width()) / 2;
    int y = area.top + (area.bottom - area.top - Height()) / 2;
    // Centred on a small screen (or on an owner near its edge) a form would
    // start above or left of the work area, its caption out of reach: it
    // stays inside, from the top-left when it is the larger.
    const RECT work = Screen()->WorkAreaRect();
    if (work.right > work.left && work.bottom > work.top) {
        // The far edge is applied first and the near edge last, so the near edge wins. A form 1200
        // wide on a work area of 0 to 1000 is centred at -100, moved to -200 by the inner minimum
        // and brought to 0 by the maximum.
        x = std::max(std::min(x, static_cast<int>(work.right) - Width()), static_cast<int>(work.left));
        y = std::max(std::min(y, static_cast<int>(work.bottom) - Height()), static_cast<int>(work.top));
    }
    SetBounds(x, y, Width(), Height());
}

void TCustomForm::CMShowingChanged(TMessage&)
{
    HWND h = Handle();
    if (Showing()) {
        // The order matters. OnShow may still change size, position or state; fitting settles the
        // size that centring needs; the window appears only once it is in place; and the focus
        // comes last, as a hidden window cannot take it.
        DoShow();
        FitInWorkArea(*this);
        ApplyPosition();
        int cmd = m_windowState == wsMaximized   ? SW_SHOWMAXIMIZED
                  : m_windowState == wsMinimized ? SW_SHOWMINIMIZED
                                                 : SW_SHOWNORMAL;
        ShowWindow(h, cmd);
        if (m_activeControl && m_activeControl->CanFocus()) ::SetFocus(m_activeControl->Handle());
    } else {
        ShowWindow(h, SW_HIDE);
        DoHide();
    }
}

void TCustomForm::DoShow()
{
    if (OnShow) OnShow(this);
}

void TCustomForm::DoHide()
{
    if (OnHide) OnHide(this);
}

void TCustomForm::Show()
{
    // For a form that is already visible this changes nothing, and bringing the window to the top
    // is the whole effect.
    SetVisible(true);
    if (HandleAllocated()) BringWindowToTop(Handle());
}

bool TCustomForm::CloseQuery()
{
    // Without a handler the answer is yes; a handler gets the flag by reference and clears it to
    // refuse.
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomForm::DoClose(TCloseAction& action)
{
    if (OnClose) OnClose(this, action);
}

void TCustomForm::Close()
{
    // A modal form only records the result here. The loop in ShowModal sees it and calls
    // CloseModal, which asks CloseQuery, so the question is not put twice.
    if (m_modal) {
        m_modalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    // The handler receives caHide and may replace it; caNone keeps the form open.
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form ends the application, whichever action other than caNone was chosen.
    if (Application()->MainForm() == this) {
        Application()->Terminate();
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
    }
}

void TCustomForm::CloseModal()
{
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    // Resetting the result to mrNone is how a refusal keeps the modal loop running. For caFree the
    // form is released by a posted message, so ShowModal can still finish with it. The other
    // actions leave the result alone, and the loop ends.
    if (action == caNone)
        m_modalResult = mrNone;
    else if (action == caFree)
        Release();
}

TModalResult TCustomForm::ShowModal()
{
    // The form must be hidden, enabled and not already modal, since this call does the showing and
    // runs its own loop until a result is set.
    if (Visible() || !Enabled() || m_modal) throw EInvalidOperation(u"Cannot make a visible window modal");
    // Ends any menu, drag or mouse capture under way, which would otherwise keep mouse input from
    // the new window.
    SendCancelMode();
    ReleaseCapture();
    m_modal = true;
    HWND previousActive = GetActiveWindow();
    // Only windows disabled by this call are remembered, so nested dialogs unwind correctly. If A
    // is open over the main form and B opens over A, B disables A alone, and closing B leaves the
    // main form disabled for A. Handles are kept instead of forms because a form may be freed
    // while the loop runs.
    std::vector<HWND> disabled;
    for (int i = 0; i < Screen()->FormCount(); ++i) {
        TCustomForm* f = Screen()->Forms(i);
        if (f != this && f->HandleAllocated() && IsWindowEnabled(f->Handle()) && IsWindowVisible(f->Handle())) {
            EnableWindow(f->Handle(), FALSE);
            disabled.push_back(f->Handle());
        }
    }
    // Cleared before Show, so that a result set by an OnShow handler is kept and seen on the first
    // pass of the loop.
    m_modalResult = mrNone;
    // The window it was opened over owns it while it shows, so that it stays
    // above that window (a question asked from a dialog above the dialog,
    // not merely above the main form).
    const HWND owner = GetWindow(Handle(), GW_OWNER);
    const bool overActive = previousActive && previousActive != Handle() && IsWindowVisible(previousActive);
    if (overActive) SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(previousActive));
    // The destructor puts the former owner back on both ways out, the normal return and an
    // exception. It does nothing if the owner was not changed or the window is gone.
    struct OwnerBack {
        TCustomForm& form;
        HWND owner;
        bool changed;
        ~OwnerBack()
        {
            if (changed && form.HandleAllocated())
                SetWindowLongPtrW(form.Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        }
    } ownerBack{*this, owner, overActive};
    try {
        Show();
        do {
            Application()->HandleMessage();
            // When the application is ending, the dialog is cancelled without asking CloseQuery,
            // so a handler cannot hold up the exit. Any other result passes through CloseModal,
            // which may reset it and let the loop go on.
            if (Application()->Terminated())
                m_modalResult = mrCancel;
            else if (m_modalResult != mrNone)
                CloseModal();
        } while (m_modalResult == mrNone);
    } catch (...) {
        for (HWND h : disabled) EnableWindow(h, TRUE);
        m_modal = false;
        throw;
    }
    // The other windows are enabled before this one hides. Were they still disabled, the system
    // would find none of them fit to activate and could turn to another program's window.
    for (HWND h : disabled) EnableWindow(h, TRUE);
    if (HandleAllocated()) Hide();
    m_modal = false;
    // The window that was active before may have been destroyed while the dialog ran.
    if (IsWindow(previousActive)) SetActiveWindow(previousActive);
    return m_modalResult;
}

void TCustomForm::Release()
{
    // Posting lets the handlers now running on this form return before it is deleted. Without a
    // window no message can reach it, so it is deleted at once, and a caller must not touch it
    // after this call.
    if (HandleAllocated())
        PostMessageW(Handle(), CM_RELEASE, 0, 0);
    else
        delete this;
}

void TCustomForm::CMRelease(TMessage&)
{
    delete this;
}

void TCustomForm::WMClose(TMessage&)
{
    // Not passed to the default handling, which would destroy the window without asking; Close
    // decides what happens.
    Close();
}

void TCustomForm::WMDestroy(TMessage& m)
{
    // A window also goes when it is replaced by a new one, so the form outlives this message and
    // must not go on counting as active.
    m_active = false;
    DefaultHandler(m);
}

void TCustomForm::WMActivate(TMessage& m)
{
    bool activating = LOWORD(static_cast<DWORD>(m.WParam)) != WA_INACTIVE;
    // The default handling gives the focus to the form's window itself, so it has to run before
    // the focus is moved on to the active control.
    DefaultHandler(m);
    if (activating) {
        m_active = true;
        if (m_activeControl && m_activeControl->CanFocus() && m_activeControl->HandleAllocated())
            ::SetFocus(m_activeControl->Handle());
        Activate();
    } else {
        m_active = false;
        Deactivate();
    }
}

void TCustomForm::Activate()
{
    if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate()
{
    if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::SetActiveControl(TWinControl* control)
{
    // The control must lie inside this form and not be the form itself; null clears the choice.
    if (control && (!ContainsControl(control) || control == this)) throw EInvalidOperation(u"Invalid active control");
    m_activeControl = control;
    // While the form is inactive the control is only remembered, and WMActivate focuses it when
    // the form becomes active.
    if (control && Showing() && m_active && control->CanFocus()) ::SetFocus(control->Handle());
}

void TCustomForm::FocusControl(TWinControl* control)
{
    // Only a form that is showing can move the focus now. Otherwise the control is noted, and
    // CMShowingChanged focuses it once the window appears.
    if (Showing() && control->CanFocus()) {
        ::SetFocus(control->Handle());
        return;
    }
    m_activeControl = control;
}

void TCustomForm::SetFocusedControl(TWinControl* control)
{
    TWinControl* old = m_activeControl;
    if (old == control) return;
    // Changed before the exit and enter handlers run, so that they see the new control as active.
    // A handler may move the focus again, hence the check below that this control is still the
    // active one before scrolling to it. Returning early for the same control avoids repeated
    // enter and exit events.
    m_activeControl = control;
    if (old) old->Perform(CM_EXIT, 0, 0), old->DoExit();
    if (control) control->Perform(CM_ENTER, 0, 0), control->DoEnter();
    if (control && m_activeControl == control) ScrollIntoView(*this, *control);
}

void TCustomForm::CMDialogKey(TMessage& m)
{
    // A negative key state means the key is down, so this takes Tab and Shift+Tab and leaves the
    // Ctrl and Alt combinations to the inherited handler. Without Shift the selection moves
    // forward.
    if (GetKeyState(VK_MENU) >= 0 && m.WParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
        SelectNext(m_activeControl, GetKeyState(VK_SHIFT) >= 0, true);
        m.Result = 1;
        return;
    }
    DispatchInherited(Class(), m);
    // A modal dialog whose buttons give Escape to none of them still closes
    // on it, as its close box closes it: windowless buttons cannot be cancel buttons.
    const bool shiftHeld = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    // Tried only after the inherited handling left the key unanswered, so a cancel button comes
    // first. As the form is modal, Close sets mrCancel and the loop does the rest.
    if (!m.Result && m.WParam == VK_ESCAPE && m_modal && !shiftHeld) {
        Close();
        m.Result = 1;
    }
}

// A form's own keys go to its handlers first, then to the forms around it
// that preview keys (a page placed in a window).
bool TCustomForm::KeyDown(WORD& key, TShiftState shift)
{
    // The surrounding forms are asked only if this form's own handler returned false.
    return FireKeyDown(key, shift) || PreviewKeyDown(key, shift);
}

bool TCustomForm::KeyUp(WORD& key, TShiftState shift)
{
    return FireKeyUp(key, shift) || PreviewKeyUp(key, shift);
}

bool TCustomForm::KeyPress(WCHAR& key)
{
    return FireKeyPress(key) || PreviewKeyPress(key);
}

void TCustomForm::PaintWindow(HDC dc)
{
    PaintOnCanvas(*m_canvas, dc, Font(), [this] { Paint(); });
}

void TCustomForm::Paint()
{
    if (OnPaint) OnPaint(this);
}

// ---- THintWindow ----
TClass& THintWindow::Class()
{
    static TClass cls(u"THintWindow", &TCustomControl::Class(),
                      [](TComponent* owner) { return new THintWindow(owner); });
    return cls;
}

namespace {
// Zero until set: the default needs no start-up order among units that set it.
const TClass* g_hintWindowClass = nullptr;
} // namespace

const TClass& HintWindowClass()
{
    return g_hintWindowClass ? *g_hintWindowClass : THintWindow::Class();
}

void SetHintWindowClass(const TClass& cls)
{
    // ShowHintNow creates the window from the class record and casts it to THintWindow, so the
    // class must descend from that and have a creator. Only its address is kept: the record must
    // outlive its use here.
    if (!cls.InheritsFrom(THintWindow::Class()) || !cls.CanCreate())
        throw EInvalidOperation(cls.Name() + u" is not a hint window class");
    g_hintWindowClass = &cls;
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner)
{
    InitVisible(false);
    // Colours are taken at construction; a later change of HintColor reaches only hint windows
    // made afterwards.
    SetColor(Application()->HintColor);
    Font()->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& p)
{
    TCustomControl::CreateParams(p);
    // Replaces the base styles entirely. The window has no owner, stays on top and is never
    // activated by a click, so a hint does not take the focus from the control it describes.
    p.Style = WS_POPUP | WS_BORDER;
    p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    p.WndParent = nullptr;
}

RECT THintWindow::CalcHintRect(int maxWidth, const String& hint)
{
    // The width given is the limit at which lines wrap; measuring then sets the rectangle to what
    // the text really needs.
    RECT r{0, 0, maxWidth, 0};
    // The screen's device context is used, so measuring needs no hint window. The former font is
    // selected again before the context is released, because the font belongs to the Font object.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    DrawTextW(dc, hint.c_str(), -1, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    r.right += 6;
    r.bottom += 4;
    return r;
}

void THintWindow::ActivateHint(RECT rect, const String& hint)
{
    SetCaption(hint);
    SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // The rectangle is in screen coordinates. The window is shown directly by this call, without
    // activation, and the Visible property stays false.
    SetWindowPos(Handle(), HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // A window used again at the same place and size would otherwise keep its former text.
    Invalidate();
}

bool THintWindow::IsHintMsg(const MSG& msg)
{
    const UINT m = msg.message;
    // Keys, mouse buttons and the wheel dismiss a hint. Plain movement inside a client area is
    // left out by the strict comparison, since HintMouseMessage judges it by the hint's rectangle.
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m > WM_MOUSEMOVE && m <= WM_MOUSELAST) || m == WM_COMMAND ||
           m == WM_NCMOUSEMOVE || m == WM_NCLBUTTONDOWN;
}

void THintWindow::ReleaseHandle()
{
    // Only the window goes; the object stays and gets a new window the next time a hint is shown.
    DestroyHandle();
}

void THintWindow::Paint()
{
    RECT r = ClientRect();
    InflateRect(&r, -2, -2);
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Font()->SetColor(clInfoText);
    HDC dc = Canvas()->Handle();
    Canvas()->TextExtent(u" "); // selects the font
    String text = Caption();
    // The wrapping flags match those in CalcHintRect, so lines break where they were measured.
    DrawTextW(dc, text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---- TApplication ----
namespace {
LRESULT ApplicationWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Empty while the window is being created and again once the destructor has cleared it; the
    // system's default handling serves both times.
    if (!method) return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    (*method)(m);
    return m.Result;
}

constexpr UINT_PTR kHintShowTimer = 1, kHintHideTimer = 2;
} // namespace

TClass& TApplication::Class()
{
    static TClass cls(u"TApplication", &TComponent::Class());
    return cls;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication()
{
    // The hint window is owned by the application and goes first, while the timers' window still
    // exists. The user data is cleared before the window is destroyed, so its last messages do not
    // reach this object, and only then is the method freed.
    DestroyComponents();
    if (m_handle) {
        auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(m_handle, GWLP_USERDATA));
        SetWindowLongPtrW(m_handle, GWLP_USERDATA, 0);
        DestroyWindow(m_handle);
        delete method;
    }
}

HWND TApplication::Handle()
{
    // Created on first use: a window of no size, never shown here, which receives timers and
    // whatever the hooks look for.
    if (!m_handle) {
        win32::EnsureApplication();
        WNDCLASSW wc;
        wc.lpfnWndProc = ApplicationWindowProc;
        wc.lpszClassName = u"TApplication";
        RegisterClassW(&wc);
        m_handle = CreateWindowExW(WS_EX_TOOLWINDOW, u"TApplication", Title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, nullptr, nullptr);
        SetWindowLongPtrW(m_handle, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(new TWndMethod([this](TMessage& m) { WndProc(m); })));
    }
    return m_handle;
}

void TApplication::WndProc(TMessage& m)
{
    for (auto& [id, hook] : m_hooks)
        if (hook(m)) return;
    if (m.Msg == WM_TIMER && m.WParam == kHintShowTimer) {
        // System timers repeat until killed, and a hint is to appear once per pause.
        KillTimer(m_handle, kHintShowTimer);
        ShowHintNow();
        return;
    }
    if (m.Msg == WM_TIMER && m.WParam == kHintHideTimer) {
        CancelHint();
        return;
    }
    m.Result = DefWindowProcW(m_handle, m.Msg, m.WParam, m.LParam);
}

int TApplication::HookMainWindow(TWindowHook hook)
{
    // The number returned is the caller's only way to remove the hook; removing an unknown number
    // does nothing.
    int id = m_nextHook++;
    m_hooks[id] = std::move(hook);
    return id;
}

void TApplication::UnhookMainWindow(int id)
{
    m_hooks.erase(id);
}

void TApplication::Initialize()
{
    if (m_initialized) return;
    // Set before the handler runs, so a call to Initialize from within it returns at once.
    m_initialized = true;
    Handle();
    if (OnInitialize) OnInitialize();
}

void TApplication::Run()
{
    Initialize();
    if (m_mainForm && ShowMainForm) m_mainForm->Show();
    while (!m_terminated) {
        // The try stands inside the loop, so an exception from one message is reported and the
        // next message is still handled.
        try {
            HandleMessage();
        } catch (const std::exception&) {
            HandleException(this);
        }
    }
}

void TApplication::Terminate()
{
    // Only asks for the end: the caller carries on, and the flag is set when ProcessMessage takes
    // WM_QUIT from the queue.
    PostQuitMessage(0);
}

bool TApplication::ProcessMessage(MSG& msg)
{
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        // The quit message is consumed by whichever loop happens to be running, often a modal one.
        // The flag outlasts it, so every outer loop ends as well.
        m_terminated = true;
        return true;
    }
    bool handled = false;
    // A message the handler claims is neither translated nor dispatched, and it leaves a hint
    // standing.
    if (OnMessage) OnMessage(msg, handled);
    if (!handled) {
        if (m_hintWindow && m_hintWindow->HandleAllocated() && m_hintWindow->IsHintMsg(msg)) CancelHint();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void TApplication::HandleMessage()
{
    MSG msg;
    if (!ProcessMessage(msg)) {
        if (OnIdle) OnIdle(this);
        // Reached only with an empty queue, and blocks until something arrives. The flag is tested
        // again because OnIdle may have processed messages itself and taken WM_QUIT, after which
        // nothing might come to end the wait.
        if (!m_terminated) WaitMessage();
    }
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (ProcessMessage(msg)) {}
}

void TApplication::HandleException(TObject* sender)
{
    try {
        // Recovers the exception now being handled, so this may be called only from within a catch
        // block; elsewhere the bare throw ends the process. Exceptions of other types are
        // swallowed below.
        throw;
    } catch (const std::exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (...) {
    }
}

void TApplication::ShowException(const std::exception& e)
{
    auto* ve = dynamic_cast<const Exception*>(&e);
    // The library's own exceptions carry UTF-16 text; for the rest, what() is read as UTF-8. The
    // text goes to the debug output only, with no dialog.
    String text = ve ? ve->Message() : base::Utf8ToUtf16(e.what());
    OutputDebugStringW((u"Exception: " + text).c_str());
}

int TApplication::MessageBox(const String& text, const String& caption, UINT flags)
{
    TCustomForm* active = Screen()->ActiveForm();
    // With no form active the application's own window owns the box.
    HWND owner = active ? active->Handle() : Handle();
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

void TApplication::HintMouseMessage(TControl* control)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    HintMouseMessage(control, control ? control->ScreenToClient(cursor) : cursor);
}

void TApplication::HintMouseMessage(TControl* control, POINT clientPos)
{
    // Movement within the same part of the same control leaves a waiting or visible hint alone. If
    // a control limits its hint to a row from y 20 to 40, moving from 30 to 45 cancels it and
    // starts the pause again.
    if (control == m_hintControl && PtInRect(&m_hintCursorRect, clientPos)) return;
    CancelHint();
    m_hintControl = control;
    // Until the control says otherwise (CM_HINTSHOW), its hint is about all of it.
    m_hintCursorRect = control ? control->ClientRect() : RECT{};
    // The text may come from the control's CM_HINTSHOW alone, so an empty Hint still waits.
    if (ShowHint && control && control->ShowHint())
        SetTimer(Handle(), kHintShowTimer, static_cast<UINT>(HintPause), nullptr);
}

void TApplication::ShowHintNow()
{
    if (!m_hintControl) return;
    POINT p;
    GetCursorPos(&p);
    THintInfo info;
    info.HintControl = m_hintControl;
    info.HintWindowClass = &HintWindowClass();
    info.CursorPos = m_hintControl->ScreenToClient(p);
    info.CursorRect = m_hintControl->ClientRect();
    info.HintStr = m_hintControl->Hint();
    // The control may change the text, rectangle or window class through the structure. A non-zero
    // answer, or a text left empty, means no hint.
    if (m_hintControl->Perform(CM_HINTSHOW, reinterpret_cast<WPARAM>(&info), reinterpret_cast<LPARAM>(&info.HintStr)) !=
            0 ||
        info.HintStr.empty())
        return;
    m_hintCursorRect = info.CursorRect;
    const TClass& windowClass = info.HintWindowClass ? *info.HintWindowClass : HintWindowClass();
    // The classes must match exactly, so a hint window of a descendant class is replaced too.
    if (m_hintWindow && &m_hintWindow->ClassType() != &windowClass)
        delete m_hintWindow; // clears m_hintWindow through ControlDestroyed
    if (!m_hintWindow) m_hintWindow = static_cast<THintWindow*>(windowClass.Create(this));
    // Text wraps at a third of the screen width, 640 on a screen of 1920. The window opens 20
    // pixels below the cursor position, so that the pointer does not cover it.
    RECT r = m_hintWindow->CalcHintRect(Screen()->Width() / 3, info.HintStr);
    OffsetRect(&r, p.x, p.y + 20);
    m_hintWindow->ActivateHint(r, info.HintStr);
    SetTimer(Handle(), kHintHideTimer, static_cast<UINT>(HintHidePause), nullptr);
}

void TApplication::CancelHint()
{
    // The field is tested instead of calling Handle, which would create a window merely to stop
    // timers. The hint's control is kept, so a hint that timed out does not return while the mouse
    // stays within its rectangle.
    if (m_handle) {
        KillTimer(m_handle, kHintShowTimer);
        KillTimer(m_handle, kHintHideTimer);
    }
    if (m_hintWindow && m_hintWindow->HandleAllocated()) m_hintWindow->ReleaseHandle();
}

void TApplication::ControlDestroyed(TControl* control)
{
    // Both pointers are borrowed and must be cleared when their control goes, or the next timer or
    // mouse message would use a dead object.
    if (control == m_hintControl) {
        CancelHint();
        m_hintControl = nullptr;
    }
    if (control == m_hintWindow) m_hintWindow = nullptr;
}

// ---- TScreen ----
TClass& TScreen::Class()
{
    static TClass cls(u"TScreen", &TComponent::Class());
    return cls;
}

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

namespace {

// The class library's own drag cursor, which the system set lacks: the arrow
// carrying a sheet.
HCURSOR MakeDragCursor()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, static_cast<int>(std::size(arrow)));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(12.5, 16.5, 11, 13));
    for (int y = 20; y <= 26; y += 3) p.drawLine(QPointF(15, y + 0.5), QPointF(21, y + 0.5));
    p.end();
    ICONINFO info;
    info.fIcon = FALSE;
    // The hot spot lies on the arrow's tip, the polygon's first point at (1, 1).
    info.xHotspot = 1;
    info.yHotspot = 1;
    info.hbmColor = win32::BitmapFromImage(image);
    HCURSOR cursor = CreateIconIndirect(&info);
    // The cursor keeps its own copy of the picture, so the bitmap is released here.
    DeleteObject(info.hbmColor);
    return cursor;
}

} // namespace

HCURSOR TScreen::Cursors(int index)
{
    // The table comes first, so a cursor set for a standard index overrides the system's.
    auto it = m_cursors.find(index);
    if (it != m_cursors.end()) return it->second;
    LPCWSTR id = IDC_ARROW;
    switch (index) {
    case crNone: return nullptr;
    // Kept in the table because it is made here and would otherwise be drawn anew on each call.
    // System cursors are shared and stay out, so SetCursors does not destroy them.
    case crDrag: return m_cursors[crDrag] = MakeDragCursor();
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS:
    case crVSplit: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE:
    case crHSplit: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass: id = IDC_WAIT; break;
    case crNo:
    case crNoDrop: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    case crDefault:
    case crArrow: break;
    // An unknown index gets the default cursor; crDefault has its own case above, so this goes one
    // level deep.
    default: return Cursors(crDefault);
    }
    return LoadCursorW(nullptr, id);
}

void TScreen::SetCursors(int index, HCURSOR cursor)
{
    // The table owns what it holds: a cursor replaced (a file cursor loaded
    // again on every mouse move) is destroyed, not leaked.
    auto it = m_cursors.find(index);
    if (it != m_cursors.end() && it->second != cursor) {
        // A cursor must not be destroyed while it is displayed, so its successor, or the arrow, is
        // put up first. Setting the same cursor again keeps it.
        if (::GetCursor() == it->second) ::SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
        DestroyCursor(it->second);
    }
    if (cursor)
        m_cursors[index] = cursor;
    else
        m_cursors.erase(index);
}

void TScreen::SetCursor(TCursor cursor)
{
    // Stored as the current choice and also shown at once, without waiting for the mouse to move.
    m_cursor = cursor;
    ::SetCursor(Cursors(cursor == crDefault ? crArrow : cursor));
}

TCustomForm* TScreen::ActiveForm() const
{
    HWND active = GetActiveWindow();
    // Forms without a window are skipped, as asking for their handle would create one. The result
    // is null when the active window belongs to no form, as with a message box.
    for (TCustomForm* f : m_forms)
        if (f->HandleAllocated() && const_cast<TCustomForm*>(f)->Handle() == active) return f;
    return nullptr;
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

RECT TScreen::WorkAreaRect() const
{
    // Stays all zeros if the call fails, which FitInWorkArea and ApplyPosition test for. It covers
    // the primary monitor only.
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

TMonitor TScreen::MonitorFromWindow(HWND wnd) const
{
    TMonitor m;
    MONITORINFO info;
    // A window lying outside every monitor gets the nearest one. If the query fails, the result
    // keeps its initial values.
    if (GetMonitorInfoW(::MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info)) {
        m.BoundsRect = info.rcMonitor;
        m.WorkareaRect = info.rcWork;
        m.Primary = info.dwFlags & 1;
    }
    return m;
}

void RegisterLibraryClasses()
{
    RegisterClass(TForm::Class());
    RegisterClass(TTimer::Class());
    RegisterClass(TImageList::Class());
}

// The application and screen objects live as long as the process.
TApplication* Application()
{
    // Made on first use and never deleted, so a form destroyed late in the shutdown can still
    // reach it.
    static auto* app = new TApplication(nullptr);
    return app;
}

TScreen* Screen()
{
    static auto* screen = new TScreen(nullptr);
    return screen;
}

} // namespace vcl
