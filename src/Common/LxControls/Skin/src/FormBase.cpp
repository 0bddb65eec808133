/*
 * Gives forms a frame drawn from a skin, and adds edge docking, fading, modal and taskbar
 * handling. Window messages reach the handlers registered in TBaseForm::Class; frame painting, hit
 * testing and caption clicks are taken over only while IsCustomFrame holds. Custom and system
 * metrics are kept side by side, and the client area is the system's result corrected by their
 * difference. Painting goes through PaintNonClient to PaintFrame on a borrowed canvas. Caption
 * buttons get their places from skin parts, so a size change must lay them out again.
 */
#include "LxControls/FormBase.h"

#include <cstdlib>
#include <utility>

#include <QWidget>
#include <QWindow>

#include "LxControls/LxCommon.h"
#include "LxControls/LxHintWindow.h"
#include "LxControls/SkinAnimators.h"
#include "base/Time.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

using namespace vcl;

namespace lx {

// ---- TNCMetrics ----

void TNCMetrics::Before()
{
    // Neither this event nor OnChange fires while m_updateCount is not zero.
    if (m_updateCount == 0 && OnBeforeChange) OnBeforeChange(this);
}

void TNCMetrics::After()
{
    if (m_updateCount == 0 && OnChange) OnChange(this);
}

// The first event fires while the old value is still in place, which lets the form record its size
// under the old frame. An equal value fires nothing.
void TNCMetrics::Set(int& field, int value)
{
    if (field == value) return;
    Before();
    field = value;
    After();
}

// Changes all five values between a single pair of events, so the form computes its frame once.
// Unlike Set, it fires the events even when no value differs.
void TNCMetrics::SetAll(int captionHeight, int top, int left, int right, int bottom)
{
    Before();
    m_captionHeight = captionHeight;
    m_top = top;
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    After();
}

void TNCMetrics::Reset()
{
    SetAll(kDefaultCaptionHeight, kDefaultBorder, kDefaultBorder, kDefaultBorder, kDefaultBorder);
}

void TNCMetrics::Assign(TPersistent* source)
{
    // Copied through SetAll, so a form that listens to these metrics updates its frame. A source
    // of another class is left to the base class.
    if (auto* other = dynamic_cast<TNCMetrics*>(source)) {
        SetAll(other->m_captionHeight, other->m_top, other->m_left, other->m_right, other->m_bottom);
        return;
    }
    TPersistent::Assign(source);
}

TClass& TNCMetrics::Class()
{
    // Built once, on the first call, so it does not depend on the order in which source files are
    // initialised.
    static TClass cls = [] {
        TClass c(u"TNCMetrics", &TPersistent::Class());
        Publisher<TNCMetrics>(c)
            .Integer(u"CaptionHeight", &TNCMetrics::CaptionHeight, &TNCMetrics::SetCaptionHeight)
            .Integer(u"Top", &TNCMetrics::Top, &TNCMetrics::SetTop)
            .Integer(u"Left", &TNCMetrics::Left, &TNCMetrics::SetLeft)
            .Integer(u"Right", &TNCMetrics::Right, &TNCMetrics::SetRight)
            .Integer(u"Bottom", &TNCMetrics::Bottom, &TNCMetrics::SetBottom);
        return c;
    }();
    return cls;
}

// ---- TCaptionButton ----

TClass& TCaptionButton::Class()
{
    static TClass cls = [] {
        TClass c(u"TCaptionButton", &TPersistent::Class());
        Publisher<TCaptionButton>(c)
            .Str(u"SkinName", &TCaptionButton::SkinName, &TCaptionButton::SetSkinName)
            .Str(u"Hint", &TCaptionButton::Hint, &TCaptionButton::SetHint);
        return c;
    }();
    return cls;
}

// hitCode is what the form's hit test reports over the button. sysCommand is sent when it is
// clicked; 0 means that the click runs OnClick directly. The form owns its buttons, so the plain
// pointer back to it stays valid for their lifetime.
TCaptionButton::TCaptionButton(TBaseForm* form, LRESULT hitCode, UINT sysCommand)
    : m_form(form), m_sysCommand(sysCommand), m_hitCode(hitCode)
{
    m_ownSkin.Init(form);
}

TCaptionButton::~TCaptionButton() = default;

void TCaptionButton::Set(bool& field, bool value)
{
    // Without this exit each repeated assignment would make the window compute and draw its frame
    // again.
    if (field == value) return;
    field = value;
    m_form->FrameChanged(true);
}

// A right or bottom smaller than its left or top is read as a width or height: {300, 40, 20, 16}
// becomes {300, 40, 320, 56}. Each axis is judged alone, and {12, 10, 28, 26} stays as it is.
void TCaptionButton::SetBounds(const RECT& rect)
{
    RECT r = rect;
    if (r.right < r.left) r.right = r.left + r.right;
    if (r.bottom < r.top) r.bottom = r.top + r.bottom;
    m_bounds = r;
}

String TCaptionButton::SkinName() const
{
    return m_ownSkin.SkinName.empty() ? String() : m_ownSkin.GetSkinName();
}

void TCaptionButton::SetSkinName(const String& value)
{
    m_ownSkin.SetSkinName(value);
    // An empty name drops the part id too, so nothing of the old skin is left when Update looks
    // the part up.
    if (value.empty()) {
        m_ownSkin.SkinName.clear();
        m_ownSkin.PartId = 0;
    }
    m_ownSkin.Update();
    TSkinItemPart* part = m_ownSkin.Part();
    // Visibility follows the new part at once. The position needs the window's size; without a
    // window it waits until CreateWnd lays out the buttons.
    UpdateFromPart();
    if (part && m_form->HandleAllocated())
        SetBounds(part->Position.CalcRect(RECT{0, 0, m_form->Width(), m_form->Height()}));
}

void TCaptionButton::Assign(TPersistent* source)
{
    // Copies the hint and the skin name only; bounds, mouse state and event handlers stay the
    // button's own.
    if (auto* other = dynamic_cast<TCaptionButton*>(source)) {
        m_hint = other->m_hint;
        SetSkinName(other->SkinName());
        return;
    }
    TPersistent::Assign(source);
}

void TCaptionButton::SetPart(TSkinItem* item, int partId)
{
    // A skin the button was given by name wins over the part the form's skin offers.
    if (HasOwnSkin()) return;
    // A missing item or part leaves null here, and UpdateFromPart then hides and disables the
    // button.
    m_part = item ? item->FindPart(partId) : nullptr;
    UpdateFromPart();
}

TSkinItemPart* TCaptionButton::Part()
{
    return HasOwnSkin() ? m_ownSkin.Part() : m_part;
}

void TCaptionButton::UpdateFromPart()
{
    TSkinItemPart* part = Part();
    // What the skin wants is kept apart from m_visible, because the form later combines it with
    // the border icons and must be able to ask for it again when the window state changes.
    m_skinVisible = part && part->Position.IsSet() && part->Visible;
    SetVisible(m_skinVisible);
    SetEnabled(part && part->Enabled);
}

void TCaptionButton::Click()
{
    if (OnClick) OnClick(m_form);
}

bool TCaptionButton::IsSysMenuIcon() const
{
    return m_hitCode == HTSYSMENU;
}

// p is in window coordinates, counted from the window's top-left corner with the frame included.
// PtInRect leaves out the right and bottom edges: with bounds from 12 to 28, x = 27 is inside and
// 28 is not.
bool TCaptionButton::Under(POINT p) const
{
    return m_visible && PtInRect(&m_bounds, p);
}

bool TCaptionButton::HintShow(THintInfo& info)
{
    if (m_hint.empty()) return false;
    // The hint's point is in client coordinates, the bounds are in window coordinates. With the
    // client area starting at (4, 34), a cursor at (10, -20) over the caption becomes (14, 14).
    // The rectangle handed back is shifted the other way.
    const POINT origin = m_form->ClientToWindow(POINT{0, 0});
    if (!Under(POINT{info.CursorPos.x + origin.x, info.CursorPos.y + origin.y})) return false;
    info.HintStr = m_hint;
    info.CursorRect = m_bounds;
    OffsetRect(&info.CursorRect, -origin.x, -origin.y);
    return true;
}

bool TCaptionButton::HitTest(POINT p, LRESULT& hit)
{
    if (!Under(p)) return false;
    // A disabled icon behaves as caption, so the form can be dragged by it. Another disabled
    // button reports HTOBJECT, which neither drags the form nor runs a command.
    hit = m_enabled ? m_hitCode : IsSysMenuIcon() ? HTCAPTION : HTOBJECT;
    return true;
}

bool TCaptionButton::MouseDown(POINT p, TShiftState shift)
{
    if (!Under(p)) return false;
    if (m_enabled) {
        SetDown(true);
        if (OnMouseDown) OnMouseDown(m_form, mbLeft, shift, p.x, p.y);
    }
    // A press on a disabled button is still taken, so it does not reach the caption below; on a
    // disabled icon it is passed on.
    return m_enabled || !IsSysMenuIcon();
}

bool TCaptionButton::MouseUp(POINT p, LPARAM screenPoint)
{
    // A release elsewhere ends the press without a click.
    if (!Under(p) || !m_enabled) {
        SetDown(false);
        return false;
    }
    // The pressed state is read first and cleared before the action, which may hide, minimize or
    // close the form. Only a press that began on this button counts as a click.
    const bool wasDown = m_down;
    SetDown(false);
    if (wasDown) {
        if (OnMouseUp) OnMouseUp(m_form, mbLeft, 0, p.x, p.y);
        // The command goes through the form's window, where WMSysCommand calls Click in turn; a
        // button without a command calls it here.
        if (m_sysCommand)
            SendMessageW(m_form->Handle(), WM_SYSCOMMAND, m_sysCommand, screenPoint);
        else
            Click();
    }
    return true;
}

bool TCaptionButton::MouseMove(POINT p)
{
    const bool under = Under(p);
    SetHot(under);
    // The button may have been released where no message reached this form. Coming back with the
    // left button up must not show the pressed look, nor count as half a click.
    if (under && m_down && !(GetKeyState(VK_LBUTTON) & 0x8000)) SetDown(false);
    return under;
}

bool TCaptionButton::Fading() const
{
    return m_fade && (m_fade->Animating() || m_fade->IsChanged());
}

void TCaptionButton::StopFade()
{
    if (m_fade) m_fade->StopFade();
}

void TCaptionButton::Paint(TCanvas* canvas)
{
    TSkinItemPart* part = Part();
    // The icon and parts without states have nothing to fade between and are drawn directly.
    if (!part || !part->HasStates() || IsSysMenuIcon()) {
        DrawState(canvas, m_bounds);
        return;
    }
    if (!m_fade) {
        m_fade = std::make_unique<TSkinFadeAnimator>();
        // Each step of the fade repaints through the frame. The animator belongs to the button, so
        // the captured pointer does not outlive it.
        m_fade->OnChange = [this](TSkinAnimator*) { m_form->FrameChanged(true); };
        m_fade->SetActive(true);
    }
    m_fade->UpdateHotState(m_hot, m_down, false);
    // BeginPaint tells whether the state itself has to be drawn now. EndPaint follows in either
    // case and closes the pair.
    if (m_fade->BeginPaint(canvas, m_bounds)) DrawState(canvas, m_bounds);
    m_fade->EndPaint(true);
}

void TCaptionButton::DrawState(TCanvas* canvas, const RECT& rect)
{
    if (!m_visible || IsRectEmpty(&rect)) return;
    TSkinItemPart* part = Part();
    if (!part) return;
    // The icon has no hot or pressed look.
    const bool icon = IsSysMenuIcon();
    // The icon is also passed as enabled below, so a disabled one keeps its normal picture.
    const bool hot = m_hot && !icon, down = m_down && !icon;
    // Down only counts while the pointer is over the button: leaving it held
    // shows the normal look, coming back the pressed one.
    if (TSkinItemState* state = part->SelectStateEx(m_enabled || icon, hot, hot && down, false))
        state->Draw(canvas, rect);
}

// ---- TBaseForm ----

namespace {

// The taskbar asks for a window's system menu (its button right-clicked).
constexpr UINT kWMTaskbarMenu = 0x313;
// Where the system menu opens, from the window's top-left corner.
constexpr POINT kSysMenuPoint{12, 26};
// Tells the docking timer apart from other timers of the same window in WMTimer.
constexpr UINT_PTR kDockTimer = 101;
// Milliseconds between two looks at the pointer, so a docked form reacts within about half a
// second.
constexpr UINT kDockInterval = 500;
// What a slid-out docked form leaves on its edge.
constexpr int kDockStrip = 2;

// Every hint of a program made of these forms shows in the program's own
// hint window; set at start-up, before any hint can show.
[[maybe_unused]] const bool g_hintWindowClassSet = [] {
    SetHintWindowClass(TLxHintWindow::Class());
    return true;
}();

} // namespace

TClass& TBaseForm::Class()
{
    static TClass cls = [] {
        TClass c(u"TBaseForm", &TForm::Class(), [](TComponent* owner) { return new TBaseForm(owner, 0); });
        // Ties each message to its handler. A handler that calls DispatchInherited with this class
        // reaches the handling of the classes above it, and whether it does so before or after its
        // own work matters in many of them.
        OnMessage(c, WM_NCCALCSIZE, &TBaseForm::WMNCCalcSize);
        OnMessage(c, WM_NCHITTEST, &TBaseForm::WMNCHitTest);
        OnMessage(c, WM_SETCURSOR, &TBaseForm::WMSetCursor);
        OnMessage(c, WM_NCLBUTTONDOWN, &TBaseForm::WMNCLButtonDown);
        OnMessage(c, WM_NCLBUTTONUP, &TBaseForm::WMNCLButtonUp);
        OnMessage(c, WM_ENTERSIZEMOVE, &TBaseForm::WMEnterSizeMove);
        OnMessage(c, WM_NCPAINT, &TBaseForm::WMNCPaint);
        OnMessage(c, WM_NCACTIVATE, &TBaseForm::WMNCActivate);
        OnMessage(c, WM_SETTEXT, &TBaseForm::WMSetText);
        // Shares the handler of WM_SETTEXT, since both change what the caption shows; the handler
        // tells them apart by the message number.
        OnMessage(c, WM_SETICON, &TBaseForm::WMSetText);
        OnMessage(c, WM_GETMINMAXINFO, &TBaseForm::WMGetMinMaxInfo);
        OnMessage(c, WM_PRINT, &TBaseForm::WMPrint);
        OnMessage(c, CM_SHOWINGCHANGED, &TBaseForm::CMShowingChanged);
        OnMessage(c, WM_PRINTCLIENT, &TBaseForm::WMPrintClient);
        OnMessage(c, WM_SETTINGCHANGE, &TBaseForm::WMSettingChange);
        OnMessage(c, WM_SIZING, &TBaseForm::WMSizing);
        OnMessage(c, WM_STYLECHANGING, &TBaseForm::WMStyleChanging);
        OnMessage(c, WM_STYLECHANGED, &TBaseForm::WMStyleChanged);
        OnMessage(c, WM_NCMOUSEMOVE, &TBaseForm::WMNCMouseMove);
        OnMessage(c, WM_NCMOUSELEAVE, &TBaseForm::WMNCMouseLeave);
        OnMessage(c, CM_HINTSHOW, &TBaseForm::CMHintShow);
        OnMessage(c, WM_NCLBUTTONDBLCLK, &TBaseForm::WMNCLButtonDblClk);
        OnMessage(c, WM_SYSCOMMAND, &TBaseForm::WMSysCommand);
        OnMessage(c, WM_CONTEXTMENU, &TBaseForm::WMContextMenu);
        OnMessage(c, kWMTaskbarMenu, &TBaseForm::WMTaskbarMenu);
        OnMessage(c, WM_COMMAND, &TBaseForm::WMCommand);
        OnMessage(c, WM_INITMENUPOPUP, &TBaseForm::WMInitMenuPopup);
        OnMessage(c, WM_SIZE, &TBaseForm::WMSize);
        OnMessage(c, WM_TIMER, &TBaseForm::WMTimer);
        OnMessage(c, WM_MOVING, &TBaseForm::WMMoving);
        OnMessage(c, WM_EXITSIZEMOVE, &TBaseForm::WMExitSizeMove);
        OnMessage(c, WM_WINDOWPOSCHANGING, &TBaseForm::WMWindowPosChanging);
        OnMessage(c, WM_SHOWWINDOW, &TBaseForm::WMShowWindow);
        OnMessage(c, WM_ACTIVATE, &TBaseForm::WMActivate);
        OnMessage(c, WM_ENABLE, &TBaseForm::WMEnable);
        return c;
    }();
    return cls;
}

TBaseForm::TBaseForm(TComponent* owner, int dummy)
    : TForm(owner, dummy), m_ncMetrics(std::make_unique<TNCMetrics>()), m_systemMetrics(std::make_unique<TNCMetrics>())
{
    // Only the custom metrics get listeners. The system metrics change silently, so
    // ReadSystemMetrics can run at any time without causing a frame update.
    m_ncMetrics->OnBeforeChange = [this](TNCMetrics*) { SaveSize(); };
    m_ncMetrics->OnChange = [this](TNCMetrics*) {
        FrameChanged(true);
        RedrawAll();
    };
    m_sysMenuIcon = std::make_unique<TCaptionButton>(this, HTSYSMENU, 0);
    // Holds until a skin part gives the icon its place.
    m_sysMenuIcon->SetBounds(RECT{12, 10, 28, 26});
    m_minButton = std::make_unique<TCaptionButton>(this, HTMINBUTTON, SC_MINIMIZE);
    // OnClick holds the action itself. A mouse click gets here by way of WM_SYSCOMMAND and
    // WMSysCommand, and so does the same command from the system menu.
    m_minButton->OnClick = [](TBaseForm* form) { ShowWindow(form->Handle(), SW_MINIMIZE); };
    m_maxButton = std::make_unique<TCaptionButton>(this, HTMAXBUTTON, SC_MAXIMIZE);
    m_maxButton->OnClick = [](TBaseForm* form) {
        ShowWindow(form->Handle(), IsZoomed(form->Handle()) ? SW_RESTORE : SW_SHOWMAXIMIZED);
    };
    // Uses the same hit code as maximize, because it takes that button's place when the window is
    // maximized.
    m_restoreButton = std::make_unique<TCaptionButton>(this, HTMAXBUTTON, SC_RESTORE);
    m_restoreButton->OnClick = [](TBaseForm* form) { form->RestoreWindow(); };
    m_closeButton = std::make_unique<TCaptionButton>(this, HTCLOSE, SC_CLOSE);
    m_closeButton->OnClick = [](TBaseForm* form) { form->Close(); };
    m_customButton = std::make_unique<TCaptionButton>(this, HTOBJECT, 0);
    // Stays hidden until a skin name brings it a visible part.
    m_customButton->SetVisible(false);
    SetShowHint(true);
}

TBaseForm::~TBaseForm() = default;

void TBaseForm::AfterConstruction()
{
    // A form whose skin is already active does not load it again, and a form in the designer keeps
    // the plain system frame.
    if (m_skinEnabled && !m_skinActive && !(ComponentState() & csDesigning)) {
        // A skin that fails to load leaves an ordinary form; the fault is
        // reported and the form is built all the same.
        try {
            LoadSkin();
        } catch (...) {
            Application()->HandleException(this);
        }
    }
    LayoutCaptionButtons();
    TForm::AfterConstruction();
}

void TBaseForm::Loaded()
{
    // The border style may have come from the form's stored properties, so the system frame is
    // measured again.
    ReadSystemMetrics();
    TForm::Loaded();
}

void TBaseForm::CreateWnd()
{
    // The window's first client area is computed while it is being created:
    // the system frame must already match the border style then.
    ReadSystemMetrics();
    TForm::CreateWnd();
    // With the window in place, EffectiveBorderStyle can look at its real extended style, which
    // may give another frame than the property did before.
    ReadSystemMetrics();
    SaveSize();
    AttachNCScrollBar();
    // The border icons and style are read again: the platform form makes a
    // new window when they change, and tells nobody else.
    if (m_skinEnabled && m_skinActive) UpdateCaptionButtons();
    LayoutCaptionButtons();
    // A shape set before the window existed takes effect now.
    UpdateWindowRegion(false);
    // The timer belongs to the window and is gone with it, so each new window starts its own if
    // docking is on.
    StartDockTimer(m_autoDock);
}

void TBaseForm::CreateParams(TCreateParams& params)
{
    TForm::CreateParams(params);
    // Covers a TaskIcon set before the window existed, when SetTaskIcon can only store the value.
    if (m_taskIcon && !(ComponentState() & csDesigning)) params.ExStyle |= WS_EX_APPWINDOW;
}

void TBaseForm::DestroyWnd()
{
    StartDockTimer(false);
    // A slide that is cut short never calls EndDockSlide. Left set, this flag would block docking
    // in the next window.
    m_docking = false;
    TForm::DestroyWnd();
}

void TBaseForm::CMShowingChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (!Showing()) return;
    LayoutCaptionButtons();
    // Second half of ShowModal's work: the forms noted there are enabled again once this one is on
    // screen. The list is emptied before the loop, so each handle is used once, and IsWindow skips
    // those destroyed meanwhile.
    for (HWND wnd : std::exchange(m_keepEnabled, {}))
        if (IsWindow(wnd)) EnableWindow(wnd, TRUE);
}

// The test that decides between skin and system frame. A minimized window counts as unskinned, and
// so does a form without a window.
bool TBaseForm::IsCustomFrame()
{
    return m_skinEnabled && m_skinActive && HandleAllocated() && !IsIconic(Handle());
}

void TBaseForm::SetSkinActive(bool value)
{
    if (m_skinActive == value) return;
    m_skinActive = value;
    if (m_skinEnabled) RebuildFrame();
}

// The client size is saved under the old frame and restored under the new one, so the controls
// keep their room and the window grows or shrinks around them.
void TBaseForm::RebuildFrame()
{
    if (!HandleAllocated() || (ComponentState() & csLoading)) return;
    SaveSize();
    FrameChanged(true);
    RestoreSize(0);
}

void TBaseForm::SetSkinEnabled(bool value)
{
    if (m_skinEnabled == value) return;
    m_skinEnabled = value;
    FrameChanged(true);
}

void TBaseForm::FrameChanged(bool recalc)
{
    if (!HandleAllocated()) return;
    // Nothing is moved, sized or reordered, so the zeros passed below are ignored.
    // SWP_FRAMECHANGED is what makes the system ask for the client area again with WM_NCCALCSIZE.
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (recalc) flags |= SWP_FRAMECHANGED;
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, flags);
}

void TBaseForm::RedrawAll()
{
    if (HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_NOFRAME);
}

void TBaseForm::SaveSize()
{
    // Sizes are still changing while a form loads, so they are not recorded then, except in the
    // designer.
    if ((ComponentState() & csLoading) && !(ComponentState() & csDesigning)) return;
    if (HandleAllocated()) {
        const RECT client = ClientRect();
        m_keptClient = SIZE{client.right - client.left, client.bottom - client.top};
        // Without a window there is no true client area. RestoreSize tests this flag before it
        // trusts the kept client size.
        m_clientKeptFromHandle = true;
    }
    m_keptWindow = SIZE{Width(), Height()};
}

void TBaseForm::RestoreSize(int)
{
    // A maximized window takes its size from the monitor, not from the kept values.
    if (HandleAllocated() && IsZoomed(Handle())) return;
    if (m_keepingSize == kstWindow) {
        SetBounds(Left(), Top(), m_keptWindow.cx, m_keptWindow.cy);
    } else if (m_clientKeptFromHandle && HandleAllocated()) {
        // Adds back what the new frame took from the client area. With 400 kept, 392 left and a
        // window 408 wide, the new width is 408 + 400 - 392 = 416.
        const RECT client = ClientRect();
        SetBounds(Left(), Top(), Width() + m_keptClient.cx - (client.right - client.left),
                  Height() + m_keptClient.cy - (client.bottom - client.top));
    }
    SaveSize();
}

POINT KeepInWorkArea(POINT pos, SIZE size, const RECT& work)
{
    // Right and bottom come first, so that left and top win for a window larger than the work
    // area. In an area from 0 to 1000, a window 1200 wide at 50 goes to -200 and then to 0, which
    // keeps its caption corner in view.
    if (pos.x + size.cx > work.right) pos.x = work.right - size.cx;
    if (pos.x < work.left) pos.x = work.left;
    if (pos.y + size.cy > work.bottom) pos.y = work.bottom - size.cy;
    if (pos.y < work.top) pos.y = work.top;
    return pos;
}

void TBaseForm::SetBounds(int left, int top, int width, int height)
{
    // A modal form on screen stays where it can be reached: nothing else
    // can be used until it is closed.
    RECT monitor, work;
    if (m_ncMetrics && Modal() && Showing() && MonitorRects(monitor, work)) {
        const POINT kept = KeepInWorkArea(POINT{left, top}, SIZE{width, height}, work);
        left = kept.x;
        top = kept.y;
    }
    // Called from the platform form's constructor too, before the metrics exist.
    const bool custom = m_ncMetrics && IsCustomFrame();
    // Compared before the base class stores the new size; afterwards there would be no difference
    // to see.
    const bool resized = width != Width() || height != Height();
    if (custom && resized && !(ComponentState() & csLoading)) SaveSize();
    TForm::SetBounds(left, top, width, height);
    // Button places and the window's shape depend on the size alone, so a plain move skips both.
    if (custom && resized) {
        LayoutCaptionButtons();
        UpdateWindowRegion(true);
    }
}

// Window coordinates start at the outer corner of the frame. Button bounds and the frame metrics
// are compared in them.
POINT TBaseForm::ScreenToWindow(POINT screen)
{
    ScreenToWindowPoint(Handle(), screen);
    return screen;
}

POINT TBaseForm::ClientToWindow(POINT client)
{
    return ScreenToWindow(ClientToScreen(client));
}

void TBaseForm::RestoreWindow()
{
    ShowWindow(Handle(), SW_RESTORE);
}

void TBaseForm::LoadSkin()
{
    if (!m_skinEnabled || !m_skinActive) return;
    UpdateCaptionButtons();
    // Setting the same name again makes the button look its part up anew in the current skin.
    if (m_customButton->HasOwnSkin()) m_customButton->SetSkinName(m_customButton->SkinName());
}

// ---- Caption buttons ----

void TBaseForm::LayoutCaptionButtons()
{
    if (!HandleAllocated()) return;
    // Skin positions are relative to the whole window, frame included. A button without a part
    // keeps the bounds it has.
    const RECT window{0, 0, Width(), Height()};
    for (TCaptionButton* b : {m_sysMenuIcon.get(), m_minButton.get(), m_restoreButton.get(), m_maxButton.get(),
                              m_closeButton.get(), m_customButton.get()})
        if (TSkinItemPart* part = b->Part()) b->SetBounds(part->Position.CalcRect(window));
}

void TBaseForm::UpdateCaptionButtons()
{
    const TBorderIcons icons = BorderIcons();
    const TFormBorderStyle style = BorderStyle();
    const bool framed = style == bsSingle || style == bsSizeable;
    const bool sysMenu = icons & (1u << biSystemMenu);
    // The order of these steps matters, as maximize depends on minimize and restore on maximize. A
    // sizeable form with a minimize but no maximize icon shows maximize disabled.
    m_sysMenuIcon->SetVisible(m_sysMenuIcon->SkinVisible() && sysMenu);
    m_minButton->SetVisible(m_minButton->SkinVisible() && (icons & (1u << biMinimize)) && framed);
    m_maxButton->SetVisible(m_maxButton->SkinVisible() && m_minButton->Visible() && framed);
    m_maxButton->SetEnabled(m_maxButton->Visible() && (icons & (1u << biMaximize)));
    m_restoreButton->SetVisible(m_restoreButton->SkinVisible() && !m_maxButton->Visible() && framed);
    m_closeButton->SetVisible(m_closeButton->SkinVisible() && sysMenu);
    // Without a minimize icon maximize is hidden, and restore was just shown in its place. This
    // call hides restore again while the window is neither maximized nor minimized.
    UpdateButtonsForWindowState();
}

// Maximize and restore take turns with the window state.
void TBaseForm::UpdateButtonsForWindowState()
{
    if (!m_skinEnabled || !HandleAllocated()) return;
    const TFormBorderStyle style = BorderStyle();
    const bool fit = (style == bsSingle || style == bsSizeable) && (BorderIcons() & (1u << biMaximize));
    const bool zoomed = IsZoomed(Handle()), iconic = IsIconic(Handle());
    // These two run for each border style: a maximized window never shows maximize, and a normal
    // one never shows restore.
    if (zoomed)
        m_maxButton->SetVisible(false);
    else if (!iconic)
        m_restoreButton->SetVisible(false);
    // Without a maximize icon the buttons stay as the border icons made them.
    if (!fit) return;
    if (zoomed || iconic)
        m_restoreButton->SetVisible(m_restoreButton->SkinVisible());
    else
        m_maxButton->SetVisible(m_maxButton->SkinVisible() && m_minButton->Visible());
}

void TBaseForm::WMSize(TMessage& m)
{
    // The base class takes in the new size first; the layout below reads it through Width and
    // Height.
    DispatchInherited(Class(), m);
    UpdateButtonsForWindowState();
    if (m_skinEnabled && !IsIconic(Handle()) && !(ComponentState() & csLoading)) {
        LayoutCaptionButtons();
        UpdateWindowRegion(true);
    }
}

void TBaseForm::PaintCaptionButtons(TCanvas* canvas)
{
    // Without the system menu icon none of the buttons is painted, the custom one included.
    if (!(BorderIcons() & (1u << biSystemMenu))) return;
    const TFormBorderStyle style = BorderStyle();
    if (style == bsSingle || style == bsSizeable) m_sysMenuIcon->Paint(canvas);
    for (TCaptionButton* b :
         {m_maxButton.get(), m_restoreButton.get(), m_minButton.get(), m_closeButton.get(), m_customButton.get()})
        b->Paint(canvas);
}

// The first visible button under p wins, so this order decides where bounds overlap.
bool TBaseForm::HitTestCaptionButtons(POINT p, LRESULT& hit)
{
    for (TCaptionButton* b : {m_sysMenuIcon.get(), m_minButton.get(), m_maxButton.get(), m_restoreButton.get(),
                              m_closeButton.get(), m_customButton.get()})
        if (b->HitTest(p, hit)) return true;
    return false;
}

bool TBaseForm::CaptionButtonsMouseDown(TMessage& m)
{
    const POINT p = ScreenToWindow(MAKEPOINT(m.LParam));
    const TShiftState shift = KeysToShiftState(0) | (1u << ssLeft);
    // The icon only gets its pressed state here. Whether the press opens the menu is decided below
    // by the hit code, which for a disabled icon is HTCAPTION.
    m_sysMenuIcon->MouseDown(p, shift);
    // The loop stops at the first button that takes the press. With none, the caller goes on to
    // dragging or sizing.
    bool taken = false;
    for (TCaptionButton* b :
         {m_minButton.get(), m_maxButton.get(), m_restoreButton.get(), m_closeButton.get(), m_customButton.get()})
        if (b->MouseDown(p, shift)) {
            taken = true;
            break;
        }
    if (static_cast<LRESULT>(m.WParam) == HTSYSMENU) {
        SystemMenuClicked();
        taken = true;
    }
    if (taken) m.Result = 0;
    return taken;
}

// A press on the icon opens the system menu; a second one while it is open,
// within the double-click time, closes the form.
void TBaseForm::SystemMenuClicked()
{
    // The menu runs its own message loop inside ShowSystemMenu, so a second press can arrive here
    // before the first call has returned.
    if (m_sysMenuClickPending) return;
    m_sysMenuClickPending = true;
    m_sysMenuClickTick = GetTickCount();
    POINT at = kSysMenuPoint;
    WindowToScreenPoint(Handle(), at);
    ShowSystemMenu(Handle(), at.x, at.y);
    // The chosen command may have destroyed the window.
    if (!HandleAllocated()) return;
    m_sysMenuClickPending = false;
    m_sysMenuIcon->SetDown(false);
    POINT cursor;
    GetCursorPos(&cursor);
    const RECT icon = m_sysMenuIcon->BoundsRect();
    // The time runs from opening the menu until it closed. With a double-click time of 500 ms, a
    // second press on the icon after 200 ms closes the form, and one after 700 ms only closes the
    // menu.
    if (GetTickCount() - m_sysMenuClickTick <= GetDoubleClickTime() && PtInRect(&icon, ScreenToWindow(cursor)))
        SendMessageW(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool TBaseForm::CaptionButtonsMouseUp(TMessage& m)
{
    const POINT p = ScreenToWindow(MAKEPOINT(m.LParam));
    const TFormBorderStyle style = BorderStyle();
    // The icon's answer is not used: its release only clears the pressed state, or runs its click,
    // while the other buttons still get their turn.
    if (style == bsSingle || style == bsSizeable) m_sysMenuIcon->MouseUp(p, m.LParam);
    for (TCaptionButton* b :
         {m_minButton.get(), m_maxButton.get(), m_restoreButton.get(), m_closeButton.get(), m_customButton.get()})
        if (b->MouseUp(p, m.LParam)) return true;
    return false;
}

void TBaseForm::WMNCMouseMove(TMessage& m)
{
    DispatchInherited(Class(), m);
    // The caption buttons' hints follow the pointer over the frame.
    Application()->HintMouseMessage(this, ScreenToClient(MAKEPOINT(m.LParam)));
    // Over the frame counts as inside the form, so a docked form slides out when the pointer
    // touches the strip it left on the edge.
    if (m_autoDock && !m_docking) {
        m_mouseInside = true;
        if (m_dockHidden) DockSlide(false);
    }
    if (!IsCustomFrame()) return;
    const POINT p = ScreenToWindow(MAKEPOINT(m.LParam));
    // In the loop MouseMove stands left of the ||, so it runs for each button even after one has
    // matched. The button the pointer has just left needs the call to lose its hot look.
    bool any = false;
    for (TCaptionButton* b : {m_sysMenuIcon.get(), m_minButton.get(), m_maxButton.get(), m_restoreButton.get(),
                              m_closeButton.get(), m_customButton.get()})
        any = b->MouseMove(p) || any;
    if (any) {
        m.Result = 1;
        // Asks the system for WM_NCMOUSELEAVE, which clears the hot looks when the pointer leaves
        // the frame. Such a request is used up by the message, so moves over a button renew it.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_NONCLIENT | TME_LEAVE, Handle(), HOVER_DEFAULT};
        TrackMouseEvent(&track);
    }
}

void TBaseForm::WMNCMouseLeave(TMessage& m)
{
    DispatchInherited(Class(), m);
    for (TCaptionButton* b : {m_sysMenuIcon.get(), m_minButton.get(), m_maxButton.get(), m_restoreButton.get(),
                              m_closeButton.get(), m_customButton.get()})
        b->SetHot(false);
}

void TBaseForm::CMHintShow(TMessage& m)
{
    auto* info = reinterpret_cast<THintInfo*>(m.WParam);
    // Hints for child controls pass through here as well and are left to the base class. Under the
    // form's own, the first button below the cursor supplies the text.
    if (info && info->HintControl == this) {
        info->HintWindowClass = &TLxHintWindow::Class();
        for (TCaptionButton* b :
             {m_customButton.get(), m_minButton.get(), m_maxButton.get(), m_restoreButton.get(), m_closeButton.get()})
            if (b->HintShow(*info)) {
                // Zero lets the hint show; for CM_HINTSHOW another value would cancel it.
                m.Result = 0;
                return;
            }
    }
    DispatchInherited(Class(), m);
}

void TBaseForm::WMNCLButtonDblClk(TMessage& m)
{
    if (!IsCustomFrame() || static_cast<LRESULT>(m.WParam) != HTCAPTION) {
        DispatchInherited(Class(), m);
        return;
    }
    // A double click restores a minimized or maximized form. A normal one is maximized only if its
    // button could do it too, so a form without a maximize button keeps its size.
    if (IsIconic(Handle()) || IsZoomed(Handle()))
        RestoreWindow();
    else if (m_maxButton->Visible() && m_maxButton->Enabled())
        ShowWindow(Handle(), SW_SHOWMAXIMIZED);
    m.Result = 0;
}

// ---- System menu ----

void TBaseForm::ShowSystemMenu(HWND owner, int x, int y)
{
    // The handle is kept so that WMInitMenuPopup knows the menu as this form's. The choice comes
    // to the owner window as WM_COMMAND, and WMCommand turns it into a system command.
    m_trackedMenu = GetSystemMenu(Handle(), FALSE);
    TrackPopupMenu(m_trackedMenu, TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
}

void TBaseForm::WMSysCommand(TMessage& m)
{
    if (ComponentState() & csDesigning) {
        DispatchInherited(Class(), m);
        return;
    }
    // Caption-button clicks come this way too, so a descendant can intercept
    // them before the button acts.
    switch (m.WParam & 0xFFF0) {
    // The system uses the low four bits of the command itself, so they are masked off above:
    // SC_MOVE + HTCAPTION, 0xF012, is compared as 0xF010.
    case SC_MINIMIZE: m_minButton->Click(); break;
    case SC_MAXIMIZE: m_maxButton->Click(); break;
    case SC_RESTORE: m_restoreButton->Click(); break;
    case SC_CLOSE: m_closeButton->Click(); break;
    case SC_KEYMENU:
        // The key pressed together with Alt comes in LParam. Alt+Space opens the menu where the
        // icon does; other keys are dropped under a custom frame, where the default handling would
        // look for a system menu bar.
        if (m.LParam == u' ') {
            POINT at = kSysMenuPoint;
            WindowToScreenPoint(Handle(), at);
            ShowSystemMenu(Handle(), at.x, at.y);
        } else if (!IsCustomFrame()) {
            DispatchInherited(Class(), m);
        }
        break;
    default: DispatchInherited(Class(), m); return;
    }
    m.Result = 0;
}

void TBaseForm::WMContextMenu(TMessage& m)
{
    // The form's own hit test says what is under the point. A right click elsewhere goes on to the
    // usual context menu handling.
    const LRESULT hit = SendMessageW(Handle(), WM_NCHITTEST, 0, m.LParam);
    if (!IsCustomFrame() || (hit != HTCAPTION && hit != HTSYSMENU)) {
        DispatchInherited(Class(), m);
        return;
    }
    const POINT at = MAKEPOINT(m.LParam);
    ShowSystemMenu(Handle(), at.x, at.y);
    m.Result = 0;
}

void TBaseForm::WMTaskbarMenu(TMessage& m)
{
    // A form disabled under a modal one does not offer its menu.
    if (!Enabled()) return;
    // A popup menu closes on a click elsewhere only if its owner is the foreground window.
    SetForegroundWindow(Handle());
    const POINT at = MAKEPOINT(m.LParam);
    ShowSystemMenu(Handle(), at.x, at.y);
    m.Result = 0;
}

void TBaseForm::WMCommand(TMessage& m)
{
    // System command ids lie above 0xEFFF, so ordinary menu and control commands are not
    // forwarded. The command is posted, which lets the handling of the menu finish before, say, a
    // close. The inherited handler may destroy the window, hence the test of the handle.
    DispatchInherited(Class(), m);
    // A choice of the system menu this form opened.
    if (HandleAllocated() && LOWORD(m.WParam) > 0xEFFF) PostMessageW(Handle(), WM_SYSCOMMAND, LOWORD(m.WParam), 0);
}

namespace {

// Makes command the menu's only default item.
void MarkDefaultCommand(HMENU menu, UINT command)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info;
        info.fMask = MIIM_STATE | MIIM_ID;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        // The mask is narrowed before writing back, so only the state changes and the item keeps
        // its id.
        info.fMask = MIIM_STATE;
        info.fState = info.wID == command ? info.fState | MFS_DEFAULT : info.fState & ~MFS_DEFAULT;
        SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    }
}

} // namespace

void TBaseForm::WMInitMenuPopup(TMessage& m)
{
    HMENU menu = reinterpret_cast<HMENU>(m.WParam);
    // Only this form's system menu is adjusted. Other popups, and forms with the system frame,
    // keep the inherited handling.
    if (!m_skinEnabled || !m_skinActive || !HandleAllocated() || !menu ||
        (menu != m_trackedMenu && menu != GetSystemMenu(Handle(), FALSE))) {
        DispatchInherited(Class(), m);
        return;
    }
    // For a maximized sizeable form, size and move are greyed, restore is offered if its button is
    // enabled, and restore becomes the default item.
    const bool iconic = IsIconic(Handle()), zoomed = IsZoomed(Handle()), normal = !iconic && !zoomed;
    const TFormBorderStyle style = BorderStyle();
    const bool sizeable = style == bsSizeable || style == bsSizeToolWin;
    auto enable = [menu](UINT command, bool on) {
        EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    };
    enable(SC_MINIMIZE, !iconic && m_minButton->Visible() && m_minButton->Enabled());
    enable(SC_SIZE, normal && sizeable);
    enable(SC_MOVE, normal);
    enable(SC_RESTORE, !normal && m_restoreButton->Enabled());
    enable(SC_MAXIMIZE, !zoomed && m_maxButton->Visible() && m_maxButton->Enabled());
    MarkDefaultCommand(menu, normal ? SC_MAXIMIZE : SC_RESTORE);
    DispatchInherited(Class(), m);
}

// ---- Window behaviours ----

const EnumInfo AutoDockPosInfo{u"TAutoDockPos", {u"dpNone", u"dpTop", u"dpLeft", u"dpRight", u"dpBottom"}};

TAutoDockPos SnapToEdges(POINT& pos, SIZE size, const RECT& monitor, const RECT& work, int snapBuffer)
{
    TAutoDockPos dock = dpNone;
    // The comparison is strict: with a buffer of 10, an edge 9 pixels away snaps and one 10 pixels
    // away does not.
    auto near = [snapBuffer](int a, int b) { return std::abs(a - b) < snapBuffer; };
    // A side counts only where the work area reaches the monitor's edge; where a panel lies along
    // it, the form does not dock. Both axes may snap in one call, but the last match names the
    // dock: in the top-left corner the result is dpTop.
    if (work.left == monitor.left && near(pos.x, monitor.left)) {
        pos.x = monitor.left;
        dock = dpLeft;
    }
    if (work.top == monitor.top && near(pos.y, monitor.top)) {
        pos.y = monitor.top;
        dock = dpTop;
    }
    if (work.right == monitor.right && near(pos.x + size.cx, monitor.right)) {
        pos.x = monitor.right - size.cx;
        dock = dpRight;
    }
    if (work.bottom == monitor.bottom && near(pos.y + size.cy, monitor.bottom)) {
        pos.y = monitor.bottom - size.cy;
        dock = dpBottom;
    }
    return dock;
}

POINT DockedPosition(TAutoDockPos dock, bool hidden, POINT current, SIZE size, const RECT& monitor)
{
    // Only the coordinate across the docked edge changes. On a monitor starting at 0, a form 300
    // high docked at the top hides at 0 + 2 - 300 = -298, which leaves two rows on screen. At a
    // right edge of 1920 it hides at 1918.
    switch (dock) {
    case dpTop: current.y = hidden ? monitor.top + kDockStrip - size.cy : monitor.top; break;
    case dpLeft: current.x = hidden ? monitor.left + kDockStrip - size.cx : monitor.left; break;
    case dpRight: current.x = hidden ? monitor.right - kDockStrip : monitor.right - size.cx; break;
    case dpBottom: current.y = hidden ? monitor.bottom - kDockStrip : monitor.bottom - size.cy; break;
    case dpNone: break;
    }
    return current;
}

void SetAppWindowToolStyle()
{
    HWND app = Application()->Handle();
    const LONG ex = GetWindowLongW(app, GWL_EXSTYLE);
    // The two styles work against each other in the taskbar: the tool window style keeps the
    // window out of it, the other would force an entry.
    SetWindowLongW(app, GWL_EXSTYLE, (ex | static_cast<LONG>(WS_EX_TOOLWINDOW)) & ~static_cast<LONG>(WS_EX_APPWINDOW));
}

namespace {

// The window system learns who owns a form through Qt's transient parent: an
// owned window stays above its owner and gets no taskbar entry of its own. A
// form with a taskbar entry has no owner there; one owned by the hidden
// application window (or by none) is owned by the main form, by which the
// desktop shows the program.
void ApplyTaskbarOwner(TBaseForm& form)
{
    QWidget* widget = win32::WindowWidget(form.Handle());
    // Only a top-level widget has a place in the taskbar.
    if (!widget || !widget->isWindow()) return;
    HWND owner = nullptr;
    if (!form.TaskIcon()) {
        owner = GetWindow(form.Handle(), GW_OWNER);
        // The hidden application window cannot stand in as an owner on screen, so the main form
        // does. The main form itself, or a program without one, ends with no owner.
        if (!owner || owner == Application()->Handle()) {
            TCustomForm* main = Application()->MainForm();
            owner = main && main != &form && main->HandleAllocated() ? main->Handle() : nullptr;
        }
    }
    QWidget* ownerWidget = owner && owner != form.Handle() ? win32::WindowWidget(owner) : nullptr;
    QWindow* parent = ownerWidget ? ownerWidget->window()->windowHandle() : nullptr;
    widget->winId(); // the native window the transient parent belongs to
    if (QWindow* window = widget->windowHandle(); window && window != parent) window->setTransientParent(parent);
}

} // namespace

void TBaseForm::SetTaskIcon(bool value)
{
    if (m_taskIcon == value) return;
    m_taskIcon = value;
    // Without a window the value is only stored; CreateParams applies it when the window is made.
    if (!HandleAllocated() || (ComponentState() & csDesigning)) return;
    // The entry follows the style and the owner; a window system without
    // taskbar control keeps the window as it is.
    const LONG ex = GetWindowLongW(Handle(), GWL_EXSTYLE);
    const LONG app = static_cast<LONG>(WS_EX_APPWINDOW);
    SetWindowLongW(Handle(), GWL_EXSTYLE, value ? ex | app : ex & ~app);
    ApplyTaskbarOwner(*this);
}

void TBaseForm::SetAutoDock(bool value)
{
    if (m_autoDock == value) return;
    m_autoDock = value;
    StartDockTimer(value);
}

void TBaseForm::StartDockTimer(bool on)
{
    if (!HandleAllocated()) return;
    // m_dockTimer records whether a timer runs, so repeated calls neither start a second one nor
    // stop one that is not there. If SetTimer fails it stays false and a later call tries again.
    if (on && !m_dockTimer)
        m_dockTimer = SetTimer(Handle(), kDockTimer, kDockInterval, nullptr) != 0;
    else if (!on && m_dockTimer) {
        KillTimer(Handle(), kDockTimer);
        m_dockTimer = false;
    }
}

bool TBaseForm::MonitorRects(RECT& monitor, RECT& work)
{
    MONITORINFO info;
    // On false the two rectangles are left unfilled, so callers must leave before reading them.
    if (!HandleAllocated() || !GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &info))
        return false;
    monitor = info.rcMonitor;
    work = info.rcWork;
    return true;
}

void TBaseForm::SnapToScreenEdges(int& x, int& y)
{
    RECT monitor, work;
    if (!MonitorRects(monitor, work)) return;
    POINT pos{x, y};
    const TAutoDockPos dock = SnapToEdges(pos, SIZE{Width(), Height()}, monitor, work, SnapBuffer);
    // Away from the edges nothing changes, m_dockPos included. A drag has already cleared it in
    // WMMoving.
    if (dock == dpNone) return;
    x = pos.x;
    y = pos.y;
    m_dockPos = dock;
}

void TBaseForm::DockSlide(bool hide)
{
    // Nothing slides that is not docked, is already where it should be, is being dragged or is
    // sliding now; a minimized or maximized window stays put as well.
    if (m_dockPos == dpNone || hide == m_dockHidden || m_userMoving || m_docking || !HandleAllocated() ||
        IsIconic(Handle()) || IsZoomed(Handle()))
        return;
    RECT monitor, work;
    if (!MonitorRects(monitor, work)) return;
    // Set before the event, so a handler that causes another DockSlide cannot start a second
    // slide. The handle is tested again afterwards, because the handler may have destroyed the
    // window.
    m_docking = true;
    if (OnBeforeDock) OnBeforeDock(this);
    if (!HandleAllocated()) {
        m_docking = false;
        return;
    }
    const POINT from{Left(), Top()};
    // Computed from the whole monitor, not the work area, as only sides where the two agree can
    // dock.
    const POINT to = DockedPosition(m_dockPos, hide, from, SIZE{Width(), Height()}, monitor);
    // Ends with the window: a form destroyed mid-way is no longer docking
    // (DestroyWnd) and never hears of the slide's end.
    win32::SlideWindow(Handle(), from, to, m_dockAnimateTime, [this, hide] { EndDockSlide(hide); });
}

void TBaseForm::EndDockSlide(bool hide)
{
    FrameChanged(true);
    // The hidden state changes only when the slide has ended. Until then m_docking keeps the timer
    // and the snapping in WMWindowPosChanging out.
    m_dockHidden = hide;
    m_docking = false;
    if (OnAfterDock) OnAfterDock(this);
}

void TBaseForm::DockTimerTick()
{
    if (!m_autoDock || m_docking || !Visible()) return;
    POINT cursor;
    GetCursorPos(&cursor);
    RECT window;
    GetWindowRect(Handle(), &window);
    // The form hides only after the pointer has been inside and left. One that has just docked
    // without the pointer stays in view until it has been visited.
    if (PtInRect(&window, cursor)) {
        if (m_dockHidden) DockSlide(false);
        m_mouseInside = true;
    } else if (m_mouseInside) {
        DockSlide(true);
        m_mouseInside = false;
    }
}

void TBaseForm::WMTimer(TMessage& m)
{
    if (m.WParam == kDockTimer) {
        DockTimerTick();
        // The docking timer ends here; other timers of the window go on to the base class.
        m.Result = 0;
        return;
    }
    DispatchInherited(Class(), m);
}

void TBaseForm::WMMoving(TMessage& m)
{
    m_userMoving = true;
    // A drag gives up the dock. If the form is still near an edge, the position change that
    // follows docks it again.
    m_dockPos = dpNone;
    DispatchInherited(Class(), m);
}

void TBaseForm::WMExitSizeMove(TMessage& m)
{
    m_userMoving = false;
    DispatchInherited(Class(), m);
}

void TBaseForm::WMWindowPosChanging(TMessage& m)
{
    auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
    // A change to exactly (0, 0) is not treated as a move here.
    const bool move = pos && !(pos->flags & SWP_NOMOVE) && (pos->x != 0 || pos->y != 0);
    // Only pure moves snap. While an edge is being dragged the size differs, and moving the form
    // then would work against the pointer.
    const bool sameSize = pos && ((pos->flags & SWP_NOSIZE) || (pos->cx == Width() && pos->cy == Height()));
    if (m_autoDock && !m_dockHidden && !m_docking && move && sameSize) {
        // The position is corrected inside the message's own structure, so the window goes
        // straight to the snapped place.
        SnapToScreenEdges(pos->x, pos->y);
        m_userMoving = false;
    }
    DispatchInherited(Class(), m);
}

void TBaseForm::WMShowWindow(TMessage& m)
{
    const bool show = m.WParam != 0;
    // Only borderless forms fade (a framed one would fade its frame with it
    // under a compositing window manager), only on a direct ShowWindow, never
    // an alpha-blended or maximized form.
    if (m_showAnimate && m_animateTime > 0 && m.LParam == 0 && BorderStyle() == bsNone && !AlphaBlend() &&
        !IsZoomed(Handle()) && !(ComponentState() & csDesigning))
        win32::FadeWindow(Handle(), show, m_animateTime);
    DispatchInherited(Class(), m);
    if (!show) return;
    // Worked out again at each show, since the main form may be another one, or have got its
    // window, since the last time.
    if (!(ComponentState() & csDesigning)) ApplyTaskbarOwner(*this);
    LayoutCaptionButtons();
    if (m_autoDock) {
        // A form shown near an edge docks at once, without having been dragged there.
        int x = Left(), y = Top();
        SnapToScreenEdges(x, y);
        SetBounds(x, y, Width(), Height());
    }
}

POINT CentredOver(const RECT& reference, SIZE size, const RECT& work)
{
    // With a reference from 100 to 500 and a width of 200, left is 100 + (400 - 200) / 2 = 200. A
    // window larger than its reference sticks out evenly on both sides before it is moved into the
    // work area.
    const POINT centred{reference.left + (reference.right - reference.left - size.cx) / 2,
                        reference.top + (reference.bottom - reference.top - size.cy) / 2};
    return KeepInWorkArea(centred, size, work);
}

namespace {

// The monitor a window without a parent is centred on.
HMONITOR ReferenceMonitor()
{
    TCustomForm* main = Application()->MainForm();
    TCustomForm* active = Screen()->ActiveForm();
    // The active form's monitor comes first, then the main form's, then the primary one. Without a
    // main form the active one is not considered.
    if (main && active && active->HandleAllocated())
        return MonitorFromWindow(active->Handle(), MONITOR_DEFAULTTONEAREST);
    if (main && main->HandleAllocated()) return MonitorFromWindow(main->Handle(), MONITOR_DEFAULTTONEAREST);
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

} // namespace

void CenterWindowOver(HWND parent, HWND wnd)
{
    RECT r;
    if (!GetWindowRect(wnd, &r)) return;
    RECT reference;
    MONITORINFO info;
    // Without a usable parent the window is centred on the whole monitor, but still kept inside
    // its work area.
    if (!parent || !GetWindowRect(parent, &reference)) {
        if (!GetMonitorInfoW(ReferenceMonitor(), &info)) return;
        reference = info.rcMonitor;
    }
    // For a parent that lies across two monitors, its middle decides which work area applies.
    const POINT middle{(reference.left + reference.right) / 2, (reference.top + reference.bottom) / 2};
    if (!GetMonitorInfoW(MonitorFromPoint(middle, MONITOR_DEFAULTTONEAREST), &info)) return;
    const POINT at = CentredOver(reference, SIZE{r.right - r.left, r.bottom - r.top}, info.rcWork);
    SetWindowPos(wnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TBaseForm::CentreSystemDialog(HWND dialog)
{
    // Only a dialog owned by this form is moved, and only once: if it were centred at each change
    // of activation, it would jump back after the user had moved it.
    if (!dialog || dialog == m_centredDialog || !HandleAllocated() || GetWindow(dialog, GW_OWNER) != Handle()) return;
    WCHAR name[16];
    // "#32770" is the window class of the system's dialogs, so the program's own forms are not
    // touched. A name too long for the buffer is cut short and cannot match.
    if (!GetClassNameW(dialog, name, 16) || String(name) != u"#32770") return;
    CenterWindowOver(Handle(), dialog);
    m_centredDialog = dialog;
}

void TBaseForm::WMActivate(TMessage& m)
{
    DispatchInherited(Class(), m);
    const bool active = LOWORD(m.WParam) != WA_INACTIVE;
    if (active && m_autoDock && !m_docking) DockSlide(false);
    // When the form loses the activation, LParam names the window that gets it. m_wasActive limits
    // this to a real change from active to inactive.
    if (!active && m_wasActive) CentreSystemDialog(reinterpret_cast<HWND>(m.LParam));
    // The box centred last is gone once the form is active again; a later
    // box may come with the same handle and is centred too.
    if (active && m_centredDialog && !IsWindowVisible(m_centredDialog)) m_centredDialog = nullptr;
    m_wasActive = active;
}

// A form disabled by the window layer (under another form's modal loop)
// reports itself disabled, and enabled again with its window.
void TBaseForm::WMEnable(TMessage& m)
{
    DispatchInherited(Class(), m);
    // Keeps the Enabled property in step with the window. WMTaskbarMenu, for one, reads the
    // property and not the window style.
    if (!(ComponentState() & csDesigning)) SetEnabled(m.WParam != 0);
}

HWND TBaseForm::FindModalOwner()
{
    HWND active = GetActiveWindow();
    // The active window is the owner only if it can be seen and used; otherwise the main form
    // stands in, and null is returned when there is none besides this form.
    if (active && active != Handle() && IsWindowVisible(active) && IsWindowEnabled(active) && !IsIconic(active))
        return active;
    TCustomForm* main = Application()->MainForm();
    return main && main != this && main->HandleAllocated() ? main->Handle() : nullptr;
}

TModalResult TBaseForm::ShowModal()
{
    // The platform's loop disables every other form; all but the owner are
    // enabled again as soon as this form shows.
    const HWND owner = FindModalOwner();
    m_keepEnabled.clear();
    for (int i = 0; i < Screen()->FormCount(); ++i) {
        TCustomForm* f = Screen()->Forms(i);
        // Only windows that are visible and enabled now are noted, so a form that was already
        // disabled is not enabled by mistake. The owner is left out and stays disabled until the
        // modal loop ends.
        if (f != this && f->HandleAllocated() && f->Handle() != owner && IsWindowEnabled(f->Handle()) &&
            IsWindowVisible(f->Handle()))
            m_keepEnabled.push_back(f->Handle());
    }
    try {
        const TModalResult result = TForm::ShowModal();
        // Usually empty by now, as CMShowingChanged takes the list when the form shows. Clearing
        // it here and on an exception keeps old handles from being enabled by a later show.
        m_keepEnabled.clear();
        return result;
    } catch (...) {
        m_keepEnabled.clear();
        throw;
    }
}

// ---- System frame ----

TFormBorderStyle TBaseForm::EffectiveBorderStyle()
{
    const TFormBorderStyle style = BorderStyle();
    if (!HandleAllocated()) return style;
    // The window's real style outweighs the property: a single border with the tool style counts
    // as a tool window, and a tool window without it as a dialog. The frame sizes read from the
    // system must match what it really draws.
    if (GetWindowLongW(Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) {
        if (style == bsSingle || style == bsDialog) return bsToolWindow;
        return style == bsSizeable ? bsSizeToolWin : style;
    }
    if (style == bsToolWindow) return bsDialog;
    return style == bsSizeToolWin ? bsSizeable : style;
}

void TBaseForm::ReadSystemMetrics()
{
    const TFormBorderStyle style = EffectiveBorderStyle();
    const bool tool = style == bsToolWindow || style == bsSizeToolWin;
    // A borderless form keeps the caption height read earlier, while its borders become zero.
    int caption = m_systemMetrics->CaptionHeight();
    if (style != bsNone) caption = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
    int cx = 0, cy = 0;
    if (style == bsSizeable || style == bsSizeToolWin) {
        cx = GetSystemMetrics(SM_CXFRAME);
        cy = GetSystemMetrics(SM_CYFRAME);
    } else if (style != bsNone) {
        cx = GetSystemMetrics(SM_CXDLGFRAME);
        cy = GetSystemMetrics(SM_CYDLGFRAME);
    }
    // The order is caption, top, left, right, bottom, so the vertical size cy stands second and
    // last.
    m_systemMetrics->SetAll(caption, cy, cx, cx, cy);
}

// ---- Client area and hit test ----

void TBaseForm::WMNCCalcSize(TMessage& m)
{
    // The system insets the rectangle for its own frame first; the correction works on that result
    // and cannot run before it.
    DispatchInherited(Class(), m);
    AdjustNCCalcSize(m);
}

void TBaseForm::AdjustNCCalcSize(TMessage& m)
{
    if (!IsCustomFrame() || BorderStyle() == bsNone) return;
    // The creation form carries a single rectangle; it is inset the same
    // way, so the first client area already fits the custom frame.
    RECT& r = m.WParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0] : *reinterpret_cast<RECT*>(m.LParam);
    const TNCMetrics& nc = *m_ncMetrics;
    const TNCMetrics& sys = *m_systemMetrics;
    // Each side moves by the difference between the two frames. With a system border of 8 and a
    // custom one of 4, left moves 4 outwards. With a custom top of 4 + 30 and a system one of 8 +
    // 23, the client area starts 3 lower.
    r.left += nc.Left() - sys.Left();
    r.top += (nc.Top() + nc.CaptionHeight()) - (sys.Top() + sys.CaptionHeight());
    r.right += sys.Right() - nc.Right();
    r.bottom += sys.Bottom() - nc.Bottom();
    if (!m.WParam) {
        m.Result = 0;
        return;
    }
    // Under WVR_VALIDRECTS the second rectangle tells the system where the kept client pixels
    // belong, so it has to match the corrected client area.
    reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[1] = r;
    m.Result = WVR_VALIDRECTS;
}

void TBaseForm::WMNCHitTest(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (!IsCustomFrame()) return;
    const POINT screen = MAKEPOINT(m.LParam);
    const POINT p = ScreenToWindow(screen);
    const TNCMetrics& nc = *m_ncMetrics;
    // The caption band is tested across the whole width and before the children. The buttons and
    // the sizing borders, tested further down, then take their parts of it back.
    if (p.y >= nc.Top() && p.y < nc.Top() + nc.CaptionHeight()) {
        m.Result = HTCAPTION;
    } else if (TControl* child = ControlAtPos(ScreenToClient(screen), false, false)) {
        // A graphic child under the pointer takes the mouse, even where it
        // reaches into the frame.
        if (!(child->ControlStyle & csNoStdEvents)) m.Result = HTCLIENT;
    }
    switch (m.Result) {
    case HTSYSMENU:
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE:
    case HTHELP:
        // The system's own buttons are not on screen under a custom frame.
        m.Result = HTCAPTION;
        break;
    default: break;
    }
    const TFormBorderStyle style = BorderStyle();
    // Buttons are tested before the sizing borders, so one that reaches into a border can still be
    // clicked in full.
    LRESULT button = 0;
    if ((style == bsSingle || style == bsSizeable) && HitTestCaptionButtons(p, button)) {
        m.Result = button;
        return;
    }
    // A maximized form is not sized by its edges; there the earlier result stands.
    if ((style == bsSizeable || style == bsSizeToolWin) && !IsZoomed(Handle())) m.Result = SizingHitTest(p, m.Result);
}

LRESULT TBaseForm::SizingHitTest(POINT p, LRESULT hit)
{
    const TNCMetrics& nc = *m_ncMetrics;
    const bool left = p.x < nc.Left(), top = p.y < nc.Top();
    const bool right = p.x > Width() - nc.Right(), bottom = p.y > Height() - nc.Bottom();
    // Corners come before edges, since a point in a corner lies in both. With borders of 4, the
    // point (2, 2) gives HTTOPLEFT and (2, 50) gives HTLEFT.
    if (left && top) return HTTOPLEFT;
    if (right && top) return HTTOPRIGHT;
    if (right && bottom) return HTBOTTOMRIGHT;
    if (left && bottom) return HTBOTTOMLEFT;
    if (left) return HTLEFT;
    if (top) return HTTOP;
    if (right) return HTRIGHT;
    if (bottom) return HTBOTTOM;
    return hit;
}

void TBaseForm::WMSetCursor(TMessage& m)
{
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    LPCWSTR cursor = nullptr;
    // The low word holds the hit code. It is read as signed because some hit codes are negative.
    switch (static_cast<SHORT>(LOWORD(static_cast<DWORD>(m.LParam)))) {
    case HTLEFT:
    case HTRIGHT: cursor = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: cursor = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: cursor = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: cursor = IDC_SIZENESW; break;
    default: DispatchInherited(Class(), m); return;
    }
    ::SetCursor(LoadCursorW(nullptr, cursor));
    // TRUE tells the system that the cursor is set; otherwise it could be replaced at once.
    m.Result = TRUE;
}

// ---- Non-client mouse ----

void TBaseForm::LockRedraw(bool lock)
{
    // The flag pairs each lock with one unlock, as the release may be asked for both when sizing
    // starts and when the button goes up.
    if (m_redrawLocked == lock) return;
    m_redrawLocked = lock;
    SendMessageW(Handle(), WM_SETREDRAW, lock ? FALSE : TRUE, 0);
}

static bool IsSizingHit(LRESULT hit)
{
    // The eight edge and corner codes follow each other without a gap, from HTLEFT to
    // HTBOTTOMRIGHT.
    return hit == HTGROWBOX || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT);
}

void TBaseForm::WMNCLButtonDown(TMessage& m)
{
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    // Buttons come first: they lie on the caption, and a press on one must not start a drag.
    if (CaptionButtonsMouseDown(m)) return;
    const auto hit = static_cast<LRESULT>(m.WParam);
    if (hit == HTCAPTION) {
        BringWindowToTop(Handle());
        if (m_captionDragMove && !IsZoomed(Handle())) {
            // The capture has to be given up before the system can run its own move loop, which
            // SC_MOVE + HTCAPTION starts from the caption.
            ReleaseCapture();
            SendMessageW(Handle(), WM_SYSCOMMAND, SC_MOVE + HTCAPTION, m.LParam);
        }
        m.Result = 0;
        return;
    }
    // Drawing stays off from the press on a border until WM_ENTERSIZEMOVE, or until the release if
    // sizing never starts.
    if (IsSizingHit(hit)) LockRedraw(true);
    DispatchInherited(Class(), m);
    // The inherited handling of a menu bar press may have drawn over the frame, so the skin is
    // painted again, provided the window still exists.
    if (hit == HTMENU && HandleAllocated()) {
        HDC dc = GetWindowDC(Handle());
        PaintNonClient(dc, RECT{0, 0, Width(), Height()}, true, true, [this] { PaintFrame(); });
        ReleaseDC(Handle(), dc);
    }
}

void TBaseForm::WMEnterSizeMove(TMessage& m)
{
    if (HandleAllocated()) LockRedraw(false);
    DispatchInherited(Class(), m);
}

void TBaseForm::WMNCLButtonUp(TMessage& m)
{
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    // Unlocked before anything else is handled; otherwise a press on a border that never became a
    // resize would leave the form without drawing.
    if (IsSizingHit(static_cast<LRESULT>(m.WParam))) LockRedraw(false);
    if (!CaptionButtonsMouseUp(m)) DispatchInherited(Class(), m);
}

// ---- Painting ----

namespace {

// The canvas draws on another DC for a while; its own DC and the target's
// state come back whatever happens meanwhile.
class TCanvasSwap {
public:
    // A canvas that has no DC yet is remembered as null and gets null back. The target's state is
    // saved here, before any clip or origin is changed on it.
    TCanvasSwap(TCanvas* canvas, HDC target)
        : m_canvas(canvas), m_previous(canvas->HandleAllocated() ? canvas->Handle() : nullptr), m_target(target),
          m_saved(SaveDC(target))
    {
    }
    ~TCanvasSwap()
    {
        // The canvas lets go of the target before the target's old state comes back.
        m_canvas->SetHandle(m_previous);
        RestoreDC(m_target, m_saved);
    }
    // A copy would restore the canvas and the DC a second time.
    TCanvasSwap(const TCanvasSwap&) = delete;
    TCanvasSwap& operator=(const TCanvasSwap&) = delete;
    void DrawOn(HDC dc) { m_canvas->SetHandle(dc); }

private:
    TCanvas* m_canvas;
    HDC m_previous;
    HDC m_target;
    int m_saved;
};

// A memory DC with a screen-compatible bitmap of the given size selected.
class TMemoryImage {
public:
    TMemoryImage(int width, int height)
    {
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        // Made from the screen DC: a new memory DC holds a one-pixel monochrome bitmap, and a
        // bitmap compatible with that would have no colours.
        m_bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~TMemoryImage()
    {
        // The bitmap can be deleted only once it is no longer selected, so the old one goes back
        // first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    TMemoryImage(const TMemoryImage&) = delete;
    TMemoryImage& operator=(const TMemoryImage&) = delete;
    HDC DC() const { return m_dc; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

} // namespace

void TBaseForm::PaintNonClient(HDC dc, const RECT& rect, bool excludeClient, bool buffered, const TPaintProc& paint)
{
    TCanvasSwap swap(Canvas(), dc);
    BeginNonClientPaint(dc, excludeClient);
    if (!buffered) {
        swap.DrawOn(dc);
        paint();
        EndNonClientPaint(dc, excludeClient);
        return;
    }
    // Drawn off screen and copied once, so the frame never shows half drawn;
    // the clip set on the target keeps the client area untouched.
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    TMemoryImage image(w, h);
    // Shifts the origin so that the painter can use window coordinates: the point (rect.left,
    // rect.top) lands on the bitmap's first pixel.
    SetViewportOrgEx(image.DC(), -rect.left, -rect.top, nullptr);
    BeginNonClientPaint(image.DC(), excludeClient);
    swap.DrawOn(image.DC());
    paint();
    EndNonClientPaint(image.DC(), excludeClient);
    // The copy below reads from (0, 0) of the bitmap itself, so the shift is taken back first.
    SetViewportOrgEx(image.DC(), 0, 0, nullptr);
    if (excludeClient) {
        // The image also has pixels where the client area lies. Cutting that area out of the
        // target keeps the copy from covering the controls.
        RECT client = ClientRect();
        ClientToWindowRect(Handle(), client);
        ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    }
    BitBlt(dc, rect.left, rect.top, w, h, image.DC(), 0, 0, SRCCOPY);
    EndNonClientPaint(dc, excludeClient);
}

void TBaseForm::PaintWholeFrame(HRGN updateRegion)
{
    HDC dc = GetNCPaintDC(Handle(), updateRegion);
    if (!dc) return;
    // A shaped form is painted only inside its shape. Selecting a clip region copies it, so it can
    // be deleted straight away.
    if (HRGN region = CreateWindowRegion()) {
        ExtSelectClipRgn(dc, region, RGN_AND);
        DeleteObject(region);
    }
    PaintNonClient(dc, RECT{0, 0, Width(), Height()}, true, true, [this] { PaintFrame(); });
    ReleaseDC(Handle(), dc);
}

void TBaseForm::WMNCPaint(TMessage& m)
{
    // A form that is not showing yet is left to the base class, and its skin is drawn once it
    // shows.
    if (!IsCustomFrame() || !Showing()) {
        DispatchInherited(Class(), m);
        return;
    }
    // WParam carries the region of the frame that needs drawing.
    PaintWholeFrame(reinterpret_cast<HRGN>(m.WParam));
    m.Result = 0;
}

void TBaseForm::WMNCActivate(TMessage& m)
{
    // Recorded even under the system frame, so a skin switched on later starts with the right
    // look.
    m_ncActive = m.WParam != 0;
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    // Running fades are stopped, so the buttons change together with the frame instead of fading
    // on from the old look. The icon is not listed because it never fades.
    for (TCaptionButton* b :
         {m_minButton.get(), m_maxButton.get(), m_restoreButton.get(), m_closeButton.get(), m_customButton.get()})
        b->StopFade();
    if (Showing()) PaintWholeFrame(nullptr);
    // For this message TRUE lets the change of activation go ahead; zero would hold it back when
    // the form is being deactivated.
    m.Result = 1;
}

void TBaseForm::WMSetText(TMessage& m)
{
    DispatchInherited(Class(), m);
    // The window layer draws no caption of its own under a custom frame, so
    // the default handler needs no hiding around it (taking WS_VISIBLE away
    // here would unmap the window); the skin repaints the caption once.
    if (!IsCustomFrame()) return;
    // WM_SETICON arrives here too, but only a new text renews the window's shape.
    if (m.Msg == WM_SETTEXT) UpdateWindowRegion(true);
    if (Showing()) PaintWholeFrame(nullptr);
}

// A picture of the whole form (window animation asks for it while the form
// is still hidden): the skinned frame, then the client area and children.
void TBaseForm::WMPrint(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    const LPARAM flags = m.LParam | PRF_CHECKVISIBLE;
    const bool doubleBuffered = DoubleBuffered();
    // Switched off for this call so that painting goes straight to the given DC; the old setting
    // is put back at the end.
    SetDoubleBuffered(false);
    const LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    // A hidden form is marked visible for the time of the call, by its style bit alone, so that
    // drawing code which tests visibility works and nothing appears on screen. The bit is taken
    // back at the end.
    if (!(style & WS_VISIBLE)) SetWindowLongW(Handle(), GWL_STYLE, style | static_cast<LONG>(WS_VISIBLE));
    const int saved = SaveDC(dc);
    if (HRGN region = CreateWindowRegion()) {
        RECT window;
        GetWindowRect(Handle(), &window);
        // What lies outside a shaped form is filled with the screen behind it first, as the clip
        // set next keeps the form's own drawing out of there.
        CopyScreenRect(dc, RECT{0, 0, window.right - window.left, window.bottom - window.top});
        ExtSelectClipRgn(dc, region, RGN_AND);
        DeleteObject(region);
    }
    if (flags & PRF_NONCLIENT) {
        if (IsCustomFrame()) {
            // Drawn directly, without the off-screen image: the target is a picture already, so a
            // half-drawn frame cannot be seen.
            PaintNonClient(dc, RECT{0, 0, Width(), Height()}, true, false, [this] { PaintFrame(); });
        } else {
            TMessage frame = m;
            // The base class is asked for the frame only, since the client area and the children
            // are drawn below.
            frame.LParam = flags & ~(PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN | 0x100 | 0x200);
            DispatchInherited(Class(), frame);
        }
    }
    RECT client = ClientRect();
    ClientToWindowRect(Handle(), client);
    // The DC starts at the window's corner; moving the origin to the client area lets the handlers
    // below draw as they do on screen. RestoreDC undoes the move.
    OffsetViewportOrgEx(dc, client.left, client.top, nullptr);
    if (flags & PRF_ERASEBKGND) Perform(WM_ERASEBKGND, m.WParam, m.WParam);
    if (flags & PRF_CLIENT) Perform(WM_PRINTCLIENT, m.WParam, flags);
    if (flags & PRF_CHILDREN) {
        TMessage children = m;
        children.LParam = flags;
        PrintChildControls(this, children);
    }
    RestoreDC(dc, saved);
    // The style is put back only if the window still exists and was hidden at the start.
    if (HandleAllocated() && !(style & WS_VISIBLE)) SetWindowLongW(Handle(), GWL_STYLE, style);
    SetDoubleBuffered(doubleBuffered);
    m.Result = 1;
}

void TBaseForm::WMPrintClient(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    // Painting may change clip, origin and selected objects; the caller gets its DC back as it
    // was.
    const int saved = SaveDC(dc);
    PaintHandler(m);
    RestoreDC(dc, saved);
}

// ---- Sizes ----

RECT MaximizedBounds(const RECT& work, const TNCMetrics& frame)
{
    // From the work area's width and height, not its edges: a work area that
    // does not start at the screen's origin (a panel on the left or top, a
    // second monitor) still gives a window that fits it.
    return RECT{work.left - frame.Left(), work.top - frame.Top(), work.right + frame.Right(),
                work.bottom + frame.Bottom()};
}

void TBaseForm::WMGetMinMaxInfo(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (!IsCustomFrame()) return;
    MONITORINFO info;
    if (!GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &info)) return;
    // With a work area of 1920 by 1040 at the origin and system borders of 8, the position is (-8,
    // -8) and the size 1936 by 1056, so the borders lie just outside the work area.
    const RECT bounds = MaximizedBounds(info.rcWork, *m_systemMetrics);
    auto* mmi = reinterpret_cast<MINMAXINFO*>(m.LParam);
    mmi->ptMaxPosition = POINT{bounds.left, bounds.top};
    mmi->ptMaxSize = POINT{bounds.right - bounds.left, bounds.bottom - bounds.top};
    m.Result = 0;
}

void TBaseForm::WMSettingChange(TMessage& m)
{
    DispatchInherited(Class(), m);
    // The new system sizes must be known before RestoreSize asks for a new frame, because the
    // client area is computed from them.
    ReadSystemMetrics();
    if (IsCustomFrame()) {
        RestoreSize(0);
        RedrawAll();
        FrameChanged(false);
    }
}

void TBaseForm::WMSizing(TMessage& m)
{
    // Sizing blocks the docking slide just as dragging does, until WMExitSizeMove clears the flag.
    m_userMoving = true;
    SaveSize();
    DispatchInherited(Class(), m);
}

static bool FrameStyleChanged(const TMessage& m)
{
    // GWL_STYLE is negative, so it is cast to the unsigned type of WParam before the comparison.
    // Changes of the extended style do not count.
    if (m.WParam != static_cast<WPARAM>(GWL_STYLE)) return false;
    const auto* change = reinterpret_cast<const STYLESTRUCT*>(m.LParam);
    return (change->styleOld ^ change->styleNew) > WS_VISIBLE;
}

void TBaseForm::WMStyleChanging(TMessage& m)
{
    // The client size is saved while the old frame still stands; WMStyleChanged restores it under
    // the new one.
    if (FrameStyleChanged(m)) SaveSize();
    DispatchInherited(Class(), m);
}

void TBaseForm::WMStyleChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    // Read again before the size is restored, as another border style brings other system borders
    // and perhaps another caption height.
    ReadSystemMetrics();
    if (FrameStyleChanged(m) && IsCustomFrame()) RestoreSize(0);
}

} // namespace lx
