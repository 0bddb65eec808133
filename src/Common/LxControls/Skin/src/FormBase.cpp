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
    if (updateCount_ == 0 && OnBeforeChange)
        OnBeforeChange(this);
}

void TNCMetrics::After()
{
    if (updateCount_ == 0 && OnChange)
        OnChange(this);
}

void TNCMetrics::Set(int& field, int value)
{
    if (field == value)
        return;
    Before();
    field = value;
    After();
}

void TNCMetrics::SetAll(int captionHeight, int top, int left, int right, int bottom)
{
    Before();
    captionHeight_ = captionHeight;
    top_ = top;
    left_ = left;
    right_ = right;
    bottom_ = bottom;
    After();
}

void TNCMetrics::Reset()
{
    SetAll(kDefaultCaptionHeight, kDefaultBorder, kDefaultBorder, kDefaultBorder, kDefaultBorder);
}

void TNCMetrics::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TNCMetrics*>(source)) {
        SetAll(other->captionHeight_, other->top_, other->left_, other->right_, other->bottom_);
        return;
    }
    TPersistent::Assign(source);
}

TClass& TNCMetrics::Class()
{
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

TCaptionButton::TCaptionButton(TBaseForm* form, LRESULT hitCode, UINT sysCommand)
    : form_(form), sysCommand_(sysCommand), hitCode_(hitCode)
{
    ownSkin_.Init(form);
}

TCaptionButton::~TCaptionButton() = default;

void TCaptionButton::Set(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    form_->FrameChanged(true);
}

void TCaptionButton::SetBounds(const RECT& rect)
{
    RECT r = rect;
    if (r.right < r.left)
        r.right = r.left + r.right;
    if (r.bottom < r.top)
        r.bottom = r.top + r.bottom;
    bounds_ = r;
}

String TCaptionButton::SkinName() const { return ownSkin_.SkinName.empty() ? String() : ownSkin_.GetSkinName(); }

void TCaptionButton::SetSkinName(const String& value)
{
    ownSkin_.SetSkinName(value);
    if (value.empty()) {
        ownSkin_.SkinName.clear();
        ownSkin_.PartId = 0;
    }
    ownSkin_.Update();
    TSkinItemPart* part = ownSkin_.Part();
    UpdateFromPart();
    if (part && form_->HandleAllocated())
        SetBounds(part->Position.CalcRect(RECT{0, 0, form_->Width(), form_->Height()}));
}

void TCaptionButton::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TCaptionButton*>(source)) {
        hint_ = other->hint_;
        SetSkinName(other->SkinName());
        return;
    }
    TPersistent::Assign(source);
}

void TCaptionButton::SetPart(TSkinItem* item, int partId)
{
    if (HasOwnSkin())
        return;
    part_ = item ? item->FindPart(partId) : nullptr;
    UpdateFromPart();
}

TSkinItemPart* TCaptionButton::Part() { return HasOwnSkin() ? ownSkin_.Part() : part_; }

void TCaptionButton::UpdateFromPart()
{
    TSkinItemPart* part = Part();
    skinVisible_ = part && part->Position.IsSet() && part->Visible;
    SetVisible(skinVisible_);
    SetEnabled(part && part->Enabled);
}

void TCaptionButton::Click()
{
    if (OnClick)
        OnClick(form_);
}

bool TCaptionButton::IsSysMenuIcon() const { return hitCode_ == HTSYSMENU; }

bool TCaptionButton::Under(POINT p) const { return visible_ && PtInRect(&bounds_, p); }

bool TCaptionButton::HitTest(POINT p, LRESULT& hit)
{
    if (!Under(p))
        return false;
    hit = enabled_ ? hitCode_ : IsSysMenuIcon() ? HTCAPTION : HTOBJECT;
    return true;
}

bool TCaptionButton::MouseDown(POINT p, TShiftState shift)
{
    if (!Under(p))
        return false;
    if (enabled_) {
        SetDown(true);
        if (OnMouseDown)
            OnMouseDown(form_, mbLeft, shift, p.x, p.y);
    }
    return enabled_ || !IsSysMenuIcon();
}

bool TCaptionButton::MouseUp(POINT p, LPARAM screenPoint)
{
    if (!Under(p) || !enabled_) {
        SetDown(false);
        return false;
    }
    const bool wasDown = down_;
    SetDown(false);
    if (wasDown) {
        if (OnMouseUp)
            OnMouseUp(form_, mbLeft, 0, p.x, p.y);
        if (sysCommand_)
            SendMessageW(form_->Handle(), WM_SYSCOMMAND, sysCommand_, screenPoint);
        else
            Click();
    }
    return true;
}

bool TCaptionButton::MouseMove(POINT p)
{
    const bool under = Under(p);
    SetHot(under);
    if (under && down_ && !(GetKeyState(VK_LBUTTON) & 0x8000))
        SetDown(false);
    return under;
}

void TCaptionButton::StopFade()
{
    if (fade_)
        fade_->StopFade();
}

void TCaptionButton::Paint(TCanvas* canvas)
{
    TSkinItemPart* part = Part();
    if (!part || !part->HasStates() || IsSysMenuIcon()) {
        DrawState(canvas, bounds_);
        return;
    }
    if (!fade_) {
        fade_ = std::make_unique<TSkinFadeAnimator>();
        fade_->OnChange = [this](TSkinAnimator*) { form_->FrameChanged(true); };
        fade_->SetActive(true);
    }
    fade_->UpdateHotState(hot_, down_, false);
    if (fade_->BeginPaint(canvas, bounds_))
        DrawState(canvas, bounds_);
    fade_->EndPaint(true);
}

void TCaptionButton::DrawState(TCanvas* canvas, const RECT& rect)
{
    if (!visible_ || IsRectEmpty(&rect))
        return;
    TSkinItemPart* part = Part();
    if (!part)
        return;
    // The icon has no hot or pressed look.
    const bool icon = IsSysMenuIcon();
    const bool hot = hot_ && !icon, down = down_ && !icon;
    if (TSkinItemState* state = part->SelectStateEx(enabled_ || icon, hot, false, hot && down))
        state->Draw(canvas, rect);
}

// ---- TBaseForm ----

namespace {

// The taskbar asks for a window's system menu (its button right-clicked).
constexpr UINT kWMTaskbarMenu = 0x313;
// Where the system menu opens, from the window's top-left corner.
constexpr POINT kSysMenuPoint{12, 26};
constexpr UINT_PTR kDockTimer = 101;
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
        OnMessage(c, WM_NCCALCSIZE, &TBaseForm::WMNCCalcSize);
        OnMessage(c, WM_NCHITTEST, &TBaseForm::WMNCHitTest);
        OnMessage(c, WM_SETCURSOR, &TBaseForm::WMSetCursor);
        OnMessage(c, WM_NCLBUTTONDOWN, &TBaseForm::WMNCLButtonDown);
        OnMessage(c, WM_NCLBUTTONUP, &TBaseForm::WMNCLButtonUp);
        OnMessage(c, WM_ENTERSIZEMOVE, &TBaseForm::WMEnterSizeMove);
        OnMessage(c, WM_NCPAINT, &TBaseForm::WMNCPaint);
        OnMessage(c, WM_NCACTIVATE, &TBaseForm::WMNCActivate);
        OnMessage(c, WM_SETTEXT, &TBaseForm::WMSetText);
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
    : TForm(owner, dummy), ncMetrics_(std::make_unique<TNCMetrics>()), systemMetrics_(std::make_unique<TNCMetrics>())
{
    ncMetrics_->OnBeforeChange = [this](TNCMetrics*) { SaveSize(); };
    ncMetrics_->OnChange = [this](TNCMetrics*) {
        FrameChanged(true);
        RedrawAll();
    };
    sysMenuIcon_ = std::make_unique<TCaptionButton>(this, HTSYSMENU, 0);
    sysMenuIcon_->SetBounds(RECT{12, 10, 28, 26});
    minButton_ = std::make_unique<TCaptionButton>(this, HTMINBUTTON, SC_MINIMIZE);
    minButton_->OnClick = [](TBaseForm* form) { ShowWindow(form->Handle(), SW_MINIMIZE); };
    maxButton_ = std::make_unique<TCaptionButton>(this, HTMAXBUTTON, SC_MAXIMIZE);
    maxButton_->OnClick = [](TBaseForm* form) {
        ShowWindow(form->Handle(), IsZoomed(form->Handle()) ? SW_RESTORE : SW_SHOWMAXIMIZED);
    };
    restoreButton_ = std::make_unique<TCaptionButton>(this, HTMAXBUTTON, SC_RESTORE);
    restoreButton_->OnClick = [](TBaseForm* form) { form->RestoreWindow(); };
    closeButton_ = std::make_unique<TCaptionButton>(this, HTCLOSE, SC_CLOSE);
    closeButton_->OnClick = [](TBaseForm* form) { form->Close(); };
    customButton_ = std::make_unique<TCaptionButton>(this, HTOBJECT, 0);
    customButton_->SetVisible(false);
    SetShowHint(true);
}

TBaseForm::~TBaseForm() = default;

void TBaseForm::AfterConstruction()
{
    if (skinEnabled_ && !skinActive_ && !(ComponentState() & csDesigning)) {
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
    ReadSystemMetrics();
    TForm::Loaded();
}

void TBaseForm::CreateWnd()
{
    // The window's first client area is computed while it is being created:
    // the system frame must already match the border style then.
    ReadSystemMetrics();
    TForm::CreateWnd();
    ReadSystemMetrics();
    SaveSize();
    AttachNCScrollBar();
    // The border icons and style are read again: the platform form makes a
    // new window when they change, and tells nobody else.
    if (skinEnabled_ && skinActive_)
        UpdateCaptionButtons();
    LayoutCaptionButtons();
    // A shape set before the window existed takes effect now.
    UpdateWindowRegion(false);
    StartDockTimer(autoDock_);
}

void TBaseForm::CreateParams(TCreateParams& params)
{
    TForm::CreateParams(params);
    if (taskIcon_ && !(ComponentState() & csDesigning))
        params.ExStyle |= WS_EX_APPWINDOW;
}

void TBaseForm::DestroyWnd()
{
    StartDockTimer(false);
    docking_ = false;
    TForm::DestroyWnd();
}

void TBaseForm::CMShowingChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (!Showing())
        return;
    LayoutCaptionButtons();
    for (HWND wnd : std::exchange(keepEnabled_, {}))
        if (IsWindow(wnd))
            EnableWindow(wnd, TRUE);
}

bool TBaseForm::IsCustomFrame()
{
    return skinEnabled_ && skinActive_ && HandleAllocated() && !IsIconic(Handle());
}

void TBaseForm::SetSkinActive(bool value)
{
    if (skinActive_ == value)
        return;
    skinActive_ = value;
    if (skinEnabled_)
        RebuildFrame();
}

void TBaseForm::RebuildFrame()
{
    if (!HandleAllocated() || (ComponentState() & csLoading))
        return;
    SaveSize();
    FrameChanged(true);
    RestoreSize(0);
}

void TBaseForm::SetSkinEnabled(bool value)
{
    if (skinEnabled_ == value)
        return;
    skinEnabled_ = value;
    FrameChanged(true);
}

void TBaseForm::FrameChanged(bool recalc)
{
    if (!HandleAllocated())
        return;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (recalc)
        flags |= SWP_FRAMECHANGED;
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, flags);
}

void TBaseForm::RedrawAll()
{
    if (HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_NOFRAME);
}

void TBaseForm::SaveSize()
{
    if ((ComponentState() & csLoading) && !(ComponentState() & csDesigning))
        return;
    if (HandleAllocated()) {
        const RECT client = ClientRect();
        keptClient_ = SIZE{client.right - client.left, client.bottom - client.top};
        clientKeptFromHandle_ = true;
    }
    keptWindow_ = SIZE{Width(), Height()};
}

void TBaseForm::RestoreSize(int)
{
    if (HandleAllocated() && IsZoomed(Handle()))
        return;
    if (keepingSize_ == kstWindow) {
        SetBounds(Left(), Top(), keptWindow_.cx, keptWindow_.cy);
    } else if (clientKeptFromHandle_ && HandleAllocated()) {
        const RECT client = ClientRect();
        SetBounds(Left(), Top(), Width() + keptClient_.cx - (client.right - client.left),
            Height() + keptClient_.cy - (client.bottom - client.top));
    }
    SaveSize();
}

POINT KeepInWorkArea(POINT pos, SIZE size, const RECT& work)
{
    if (pos.x + size.cx > work.right)
        pos.x = work.right - size.cx;
    if (pos.x < work.left)
        pos.x = work.left;
    if (pos.y + size.cy > work.bottom)
        pos.y = work.bottom - size.cy;
    if (pos.y < work.top)
        pos.y = work.top;
    return pos;
}

void TBaseForm::SetBounds(int left, int top, int width, int height)
{
    // A modal form on screen stays where it can be reached: nothing else
    // can be used until it is closed.
    RECT monitor, work;
    if (ncMetrics_ && Modal() && Showing() && MonitorRects(monitor, work)) {
        const POINT kept = KeepInWorkArea(POINT{left, top}, SIZE{width, height}, work);
        left = kept.x;
        top = kept.y;
    }
    // Called from the platform form's constructor too, before the metrics exist.
    const bool custom = ncMetrics_ && IsCustomFrame();
    const bool resized = width != Width() || height != Height();
    if (custom && resized && !(ComponentState() & csLoading))
        SaveSize();
    TForm::SetBounds(left, top, width, height);
    if (custom && resized) {
        LayoutCaptionButtons();
        UpdateWindowRegion(true);
    }
}

POINT TBaseForm::ScreenToWindow(POINT screen)
{
    ScreenToWindowPoint(Handle(), screen);
    return screen;
}

void TBaseForm::RestoreWindow() { ShowWindow(Handle(), SW_RESTORE); }

void TBaseForm::LoadSkin()
{
    if (!skinEnabled_ || !skinActive_)
        return;
    UpdateCaptionButtons();
    if (customButton_->HasOwnSkin())
        customButton_->SetSkinName(customButton_->SkinName());
}

// ---- Caption buttons ----

void TBaseForm::LayoutCaptionButtons()
{
    if (!HandleAllocated())
        return;
    const RECT window{0, 0, Width(), Height()};
    for (TCaptionButton* b : {sysMenuIcon_.get(), minButton_.get(), restoreButton_.get(), maxButton_.get(),
             closeButton_.get(), customButton_.get()})
        if (TSkinItemPart* part = b->Part())
            b->SetBounds(part->Position.CalcRect(window));
}

void TBaseForm::UpdateCaptionButtons()
{
    const TBorderIcons icons = BorderIcons();
    const TFormBorderStyle style = BorderStyle();
    const bool framed = style == bsSingle || style == bsSizeable;
    const bool sysMenu = icons & (1u << biSystemMenu);
    sysMenuIcon_->SetVisible(sysMenuIcon_->SkinVisible() && sysMenu);
    minButton_->SetVisible(minButton_->SkinVisible() && (icons & (1u << biMinimize)) && framed);
    maxButton_->SetVisible(maxButton_->SkinVisible() && minButton_->Visible() && framed);
    maxButton_->SetEnabled(maxButton_->Visible() && (icons & (1u << biMaximize)));
    restoreButton_->SetVisible(restoreButton_->SkinVisible() && !maxButton_->Visible() && framed);
    closeButton_->SetVisible(closeButton_->SkinVisible() && sysMenu);
    UpdateButtonsForWindowState();
}

// Maximize and restore take turns with the window state.
void TBaseForm::UpdateButtonsForWindowState()
{
    if (!skinEnabled_ || !HandleAllocated())
        return;
    const TFormBorderStyle style = BorderStyle();
    const bool fit = (style == bsSingle || style == bsSizeable) && (BorderIcons() & (1u << biMaximize));
    const bool zoomed = IsZoomed(Handle()), iconic = IsIconic(Handle());
    if (zoomed)
        maxButton_->SetVisible(false);
    else if (!iconic)
        restoreButton_->SetVisible(false);
    // Without a maximize icon the buttons stay as the border icons made them.
    if (!fit)
        return;
    if (zoomed || iconic)
        restoreButton_->SetVisible(restoreButton_->SkinVisible());
    else
        maxButton_->SetVisible(maxButton_->SkinVisible() && minButton_->Visible());
}

void TBaseForm::WMSize(TMessage& m)
{
    DispatchInherited(Class(), m);
    UpdateButtonsForWindowState();
    if (skinEnabled_ && !IsIconic(Handle()) && !(ComponentState() & csLoading)) {
        LayoutCaptionButtons();
        UpdateWindowRegion(true);
    }
}

void TBaseForm::PaintCaptionButtons(TCanvas* canvas)
{
    if (!(BorderIcons() & (1u << biSystemMenu)))
        return;
    const TFormBorderStyle style = BorderStyle();
    if (style == bsSingle || style == bsSizeable)
        sysMenuIcon_->Paint(canvas);
    for (TCaptionButton* b : {maxButton_.get(), restoreButton_.get(), minButton_.get(), closeButton_.get(),
             customButton_.get()})
        b->Paint(canvas);
}

bool TBaseForm::HitTestCaptionButtons(POINT p, LRESULT& hit)
{
    for (TCaptionButton* b : {sysMenuIcon_.get(), minButton_.get(), maxButton_.get(), restoreButton_.get(),
             closeButton_.get(), customButton_.get()})
        if (b->HitTest(p, hit))
            return true;
    return false;
}

bool TBaseForm::CaptionButtonsMouseDown(TMessage& m)
{
    const POINT p = ScreenToWindow(MAKEPOINT(m.LParam));
    const TShiftState shift = KeysToShiftState(0) | (1u << ssLeft);
    sysMenuIcon_->MouseDown(p, shift);
    bool taken = false;
    for (TCaptionButton* b : {minButton_.get(), maxButton_.get(), restoreButton_.get(), closeButton_.get(),
             customButton_.get()})
        if (b->MouseDown(p, shift)) {
            taken = true;
            break;
        }
    if (static_cast<LRESULT>(m.WParam) == HTSYSMENU) {
        SystemMenuClicked();
        taken = true;
    }
    if (taken)
        m.Result = 0;
    return taken;
}

// A press on the icon opens the system menu; a second one while it is open,
// within the double-click time, closes the form.
void TBaseForm::SystemMenuClicked()
{
    if (sysMenuClickPending_)
        return;
    sysMenuClickPending_ = true;
    sysMenuClickTick_ = GetTickCount();
    POINT at = kSysMenuPoint;
    WindowToScreenPoint(Handle(), at);
    ShowSystemMenu(Handle(), at.x, at.y);
    if (!HandleAllocated())
        return;
    sysMenuClickPending_ = false;
    sysMenuIcon_->SetDown(false);
    POINT cursor;
    GetCursorPos(&cursor);
    const RECT icon = sysMenuIcon_->BoundsRect();
    if (GetTickCount() - sysMenuClickTick_ <= GetDoubleClickTime() && PtInRect(&icon, ScreenToWindow(cursor)))
        SendMessageW(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool TBaseForm::CaptionButtonsMouseUp(TMessage& m)
{
    const POINT p = ScreenToWindow(MAKEPOINT(m.LParam));
    const TFormBorderStyle style = BorderStyle();
    if (style == bsSingle || style == bsSizeable)
        sysMenuIcon_->MouseUp(p, m.LParam);
    for (TCaptionButton* b : {minButton_.get(), maxButton_.get(), restoreButton_.get(), closeButton_.get(),
             customButton_.get()})
        if (b->MouseUp(p, m.LParam))
            return true;
    return false;
}

void TBaseForm::WMNCMouseMove(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (autoDock_ && !docking_) {
        mouseInside_ = true;
        if (dockHidden_)
            DockSlide(false);
    }
    if (!IsCustomFrame())
        return;
    const POINT p = ScreenToWindow(MAKEPOINT(m.LParam));
    bool any = false;
    for (TCaptionButton* b : {sysMenuIcon_.get(), minButton_.get(), maxButton_.get(), restoreButton_.get(),
             closeButton_.get(), customButton_.get()})
        any = b->MouseMove(p) || any;
    if (any) {
        m.Result = 1;
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_NONCLIENT | TME_LEAVE, Handle(), HOVER_DEFAULT};
        TrackMouseEvent(&track);
    }
}

void TBaseForm::WMNCMouseLeave(TMessage& m)
{
    DispatchInherited(Class(), m);
    for (TCaptionButton* b : {sysMenuIcon_.get(), minButton_.get(), maxButton_.get(), restoreButton_.get(),
             closeButton_.get(), customButton_.get()})
        b->SetHot(false);
}

void TBaseForm::WMNCLButtonDblClk(TMessage& m)
{
    if (!IsCustomFrame() || static_cast<LRESULT>(m.WParam) != HTCAPTION) {
        DispatchInherited(Class(), m);
        return;
    }
    if (IsIconic(Handle()) || IsZoomed(Handle()))
        RestoreWindow();
    else if (maxButton_->Visible() && maxButton_->Enabled())
        ShowWindow(Handle(), SW_SHOWMAXIMIZED);
    m.Result = 0;
}

// ---- System menu ----

void TBaseForm::ShowSystemMenu(HWND owner, int x, int y)
{
    trackedMenu_ = GetSystemMenu(Handle(), FALSE);
    TrackPopupMenu(trackedMenu_, TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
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
    case SC_MINIMIZE: minButton_->Click(); break;
    case SC_MAXIMIZE: maxButton_->Click(); break;
    case SC_RESTORE: restoreButton_->Click(); break;
    case SC_CLOSE: closeButton_->Click(); break;
    case SC_KEYMENU:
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
    if (!Enabled())
        return;
    SetForegroundWindow(Handle());
    const POINT at = MAKEPOINT(m.LParam);
    ShowSystemMenu(Handle(), at.x, at.y);
    m.Result = 0;
}

void TBaseForm::WMCommand(TMessage& m)
{
    DispatchInherited(Class(), m);
    // A choice of the system menu this form opened.
    if (HandleAllocated() && LOWORD(m.WParam) > 0xEFFF)
        PostMessageW(Handle(), WM_SYSCOMMAND, LOWORD(m.WParam), 0);
}

namespace {

// Makes command the menu's only default item.
void MarkDefaultCommand(HMENU menu, UINT command)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info;
        info.fMask = MIIM_STATE | MIIM_ID;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        info.fMask = MIIM_STATE;
        info.fState = info.wID == command ? info.fState | MFS_DEFAULT : info.fState & ~MFS_DEFAULT;
        SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    }
}

} // namespace

void TBaseForm::WMInitMenuPopup(TMessage& m)
{
    HMENU menu = reinterpret_cast<HMENU>(m.WParam);
    if (!skinEnabled_ || !skinActive_ || !HandleAllocated() || !menu ||
        (menu != trackedMenu_ && menu != GetSystemMenu(Handle(), FALSE))) {
        DispatchInherited(Class(), m);
        return;
    }
    const bool iconic = IsIconic(Handle()), zoomed = IsZoomed(Handle()), normal = !iconic && !zoomed;
    const TFormBorderStyle style = BorderStyle();
    const bool sizeable = style == bsSizeable || style == bsSizeToolWin;
    auto enable = [menu](UINT command, bool on) {
        EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    };
    enable(SC_MINIMIZE, !iconic && minButton_->Visible() && minButton_->Enabled());
    enable(SC_SIZE, normal && sizeable);
    enable(SC_MOVE, normal);
    enable(SC_RESTORE, !normal && restoreButton_->Enabled());
    enable(SC_MAXIMIZE, !zoomed && maxButton_->Visible() && maxButton_->Enabled());
    MarkDefaultCommand(menu, normal ? SC_MAXIMIZE : SC_RESTORE);
    DispatchInherited(Class(), m);
}

// ---- Window behaviours ----

const EnumInfo AutoDockPosInfo{u"TAutoDockPos", {u"dpNone", u"dpTop", u"dpLeft", u"dpRight", u"dpBottom"}};

TAutoDockPos SnapToEdges(POINT& pos, SIZE size, const RECT& monitor, const RECT& work, int snapBuffer)
{
    TAutoDockPos dock = dpNone;
    auto near = [snapBuffer](int a, int b) { return std::abs(a - b) < snapBuffer; };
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
    if (!widget || !widget->isWindow())
        return;
    HWND owner = nullptr;
    if (!form.TaskIcon()) {
        owner = GetWindow(form.Handle(), GW_OWNER);
        if (!owner || owner == Application()->Handle()) {
            TCustomForm* main = Application()->MainForm();
            owner = main && main != &form && main->HandleAllocated() ? main->Handle() : nullptr;
        }
    }
    QWidget* ownerWidget = owner && owner != form.Handle() ? win32::WindowWidget(owner) : nullptr;
    QWindow* parent = ownerWidget ? ownerWidget->window()->windowHandle() : nullptr;
    widget->winId();   // the native window the transient parent belongs to
    if (QWindow* window = widget->windowHandle(); window && window != parent)
        window->setTransientParent(parent);
}

} // namespace

void TBaseForm::SetTaskIcon(bool value)
{
    if (taskIcon_ == value)
        return;
    taskIcon_ = value;
    if (!HandleAllocated() || (ComponentState() & csDesigning))
        return;
    // The entry follows the style and the owner; a window system without
    // taskbar control keeps the window as it is.
    const LONG ex = GetWindowLongW(Handle(), GWL_EXSTYLE);
    const LONG app = static_cast<LONG>(WS_EX_APPWINDOW);
    SetWindowLongW(Handle(), GWL_EXSTYLE, value ? ex | app : ex & ~app);
    ApplyTaskbarOwner(*this);
}

void TBaseForm::SetAutoDock(bool value)
{
    if (autoDock_ == value)
        return;
    autoDock_ = value;
    StartDockTimer(value);
}

void TBaseForm::StartDockTimer(bool on)
{
    if (!HandleAllocated())
        return;
    if (on && !dockTimer_)
        dockTimer_ = SetTimer(Handle(), kDockTimer, kDockInterval, nullptr) != 0;
    else if (!on && dockTimer_) {
        KillTimer(Handle(), kDockTimer);
        dockTimer_ = false;
    }
}

bool TBaseForm::MonitorRects(RECT& monitor, RECT& work)
{
    MONITORINFO info;
    if (!HandleAllocated() || !GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &info))
        return false;
    monitor = info.rcMonitor;
    work = info.rcWork;
    return true;
}

void TBaseForm::SnapToScreenEdges(int& x, int& y)
{
    RECT monitor, work;
    if (!MonitorRects(monitor, work))
        return;
    POINT pos{x, y};
    const TAutoDockPos dock = SnapToEdges(pos, SIZE{Width(), Height()}, monitor, work, SnapBuffer);
    if (dock == dpNone)
        return;
    x = pos.x;
    y = pos.y;
    dockPos_ = dock;
}

void TBaseForm::DockSlide(bool hide)
{
    if (dockPos_ == dpNone || hide == dockHidden_ || userMoving_ || docking_ || !HandleAllocated() ||
        IsIconic(Handle()) || IsZoomed(Handle()))
        return;
    RECT monitor, work;
    if (!MonitorRects(monitor, work))
        return;
    docking_ = true;
    if (OnBeforeDock)
        OnBeforeDock(this);
    if (!HandleAllocated()) {
        docking_ = false;
        return;
    }
    const POINT from{Left(), Top()};
    const POINT to = DockedPosition(dockPos_, hide, from, SIZE{Width(), Height()}, monitor);
    // Ends with the window: a form destroyed mid-way is no longer docking
    // (DestroyWnd) and never hears of the slide's end.
    win32::SlideWindow(Handle(), from, to, dockAnimateTime_, [this, hide] { EndDockSlide(hide); });
}

void TBaseForm::EndDockSlide(bool hide)
{
    FrameChanged(true);
    dockHidden_ = hide;
    docking_ = false;
    if (OnAfterDock)
        OnAfterDock(this);
}

void TBaseForm::DockTimerTick()
{
    if (!autoDock_ || docking_ || !Visible())
        return;
    POINT cursor;
    GetCursorPos(&cursor);
    RECT window;
    GetWindowRect(Handle(), &window);
    if (PtInRect(&window, cursor)) {
        if (dockHidden_)
            DockSlide(false);
        mouseInside_ = true;
    } else if (mouseInside_) {
        DockSlide(true);
        mouseInside_ = false;
    }
}

void TBaseForm::WMTimer(TMessage& m)
{
    if (m.WParam == kDockTimer) {
        DockTimerTick();
        m.Result = 0;
        return;
    }
    DispatchInherited(Class(), m);
}

void TBaseForm::WMMoving(TMessage& m)
{
    userMoving_ = true;
    dockPos_ = dpNone;
    DispatchInherited(Class(), m);
}

void TBaseForm::WMExitSizeMove(TMessage& m)
{
    userMoving_ = false;
    DispatchInherited(Class(), m);
}

void TBaseForm::WMWindowPosChanging(TMessage& m)
{
    auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
    const bool move = pos && !(pos->flags & SWP_NOMOVE) && (pos->x != 0 || pos->y != 0);
    const bool sameSize = pos && ((pos->flags & SWP_NOSIZE) || (pos->cx == Width() && pos->cy == Height()));
    if (autoDock_ && !dockHidden_ && !docking_ && move && sameSize) {
        SnapToScreenEdges(pos->x, pos->y);
        userMoving_ = false;
    }
    DispatchInherited(Class(), m);
}

void TBaseForm::WMShowWindow(TMessage& m)
{
    const bool show = m.WParam != 0;
    // Only borderless forms fade (a framed one would fade its frame with it
    // under a compositing window manager), only on a direct ShowWindow, never
    // an alpha-blended or maximized form.
    if (showAnimate_ && animateTime_ > 0 && m.LParam == 0 && BorderStyle() == bsNone && !AlphaBlend() &&
        !IsZoomed(Handle()) && !(ComponentState() & csDesigning))
        win32::FadeWindow(Handle(), show, animateTime_);
    DispatchInherited(Class(), m);
    if (!show)
        return;
    if (!(ComponentState() & csDesigning))
        ApplyTaskbarOwner(*this);
    LayoutCaptionButtons();
    if (autoDock_) {
        int x = Left(), y = Top();
        SnapToScreenEdges(x, y);
        SetBounds(x, y, Width(), Height());
    }
}

POINT CentredOver(const RECT& reference, SIZE size, const RECT& work)
{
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
    if (main && active && active->HandleAllocated())
        return MonitorFromWindow(active->Handle(), MONITOR_DEFAULTTONEAREST);
    if (main && main->HandleAllocated())
        return MonitorFromWindow(main->Handle(), MONITOR_DEFAULTTONEAREST);
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

} // namespace

void CenterWindowOver(HWND parent, HWND wnd)
{
    RECT r;
    if (!GetWindowRect(wnd, &r))
        return;
    RECT reference;
    MONITORINFO info;
    if (!parent || !GetWindowRect(parent, &reference)) {
        if (!GetMonitorInfoW(ReferenceMonitor(), &info))
            return;
        reference = info.rcMonitor;
    }
    const POINT middle{(reference.left + reference.right) / 2, (reference.top + reference.bottom) / 2};
    if (!GetMonitorInfoW(MonitorFromPoint(middle, MONITOR_DEFAULTTONEAREST), &info))
        return;
    const POINT at = CentredOver(reference, SIZE{r.right - r.left, r.bottom - r.top}, info.rcWork);
    SetWindowPos(wnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TBaseForm::CentreSystemDialog(HWND dialog)
{
    if (!dialog || dialog == centredDialog_ || !HandleAllocated() || GetWindow(dialog, GW_OWNER) != Handle())
        return;
    WCHAR name[16];
    if (!GetClassNameW(dialog, name, 16) || String(name) != u"#32770")
        return;
    CenterWindowOver(Handle(), dialog);
    centredDialog_ = dialog;
}

void TBaseForm::WMActivate(TMessage& m)
{
    DispatchInherited(Class(), m);
    const bool active = LOWORD(m.WParam) != WA_INACTIVE;
    if (active && autoDock_ && !docking_)
        DockSlide(false);
    if (!active && wasActive_)
        CentreSystemDialog(reinterpret_cast<HWND>(m.LParam));
    // The box centred last is gone once the form is active again; a later
    // box may come with the same handle and is centred too.
    if (active && centredDialog_ && !IsWindowVisible(centredDialog_))
        centredDialog_ = nullptr;
    wasActive_ = active;
}

// A form disabled by the window layer (under another form's modal loop)
// reports itself disabled, and enabled again with its window.
void TBaseForm::WMEnable(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (!(ComponentState() & csDesigning))
        SetEnabled(m.WParam != 0);
}

HWND TBaseForm::FindModalOwner()
{
    HWND active = GetActiveWindow();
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
    keepEnabled_.clear();
    for (int i = 0; i < Screen()->FormCount(); ++i) {
        TCustomForm* f = Screen()->Forms(i);
        if (f != this && f->HandleAllocated() && f->Handle() != owner && IsWindowEnabled(f->Handle()) &&
            IsWindowVisible(f->Handle()))
            keepEnabled_.push_back(f->Handle());
    }
    try {
        const TModalResult result = TForm::ShowModal();
        keepEnabled_.clear();
        return result;
    } catch (...) {
        keepEnabled_.clear();
        throw;
    }
}

// ---- System frame ----

TFormBorderStyle TBaseForm::EffectiveBorderStyle()
{
    const TFormBorderStyle style = BorderStyle();
    if (!HandleAllocated())
        return style;
    if (GetWindowLongW(Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) {
        if (style == bsSingle || style == bsDialog)
            return bsToolWindow;
        return style == bsSizeable ? bsSizeToolWin : style;
    }
    if (style == bsToolWindow)
        return bsDialog;
    return style == bsSizeToolWin ? bsSizeable : style;
}

void TBaseForm::ReadSystemMetrics()
{
    const TFormBorderStyle style = EffectiveBorderStyle();
    const bool tool = style == bsToolWindow || style == bsSizeToolWin;
    int caption = systemMetrics_->CaptionHeight();
    if (style != bsNone)
        caption = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
    int cx = 0, cy = 0;
    if (style == bsSizeable || style == bsSizeToolWin) {
        cx = GetSystemMetrics(SM_CXFRAME);
        cy = GetSystemMetrics(SM_CYFRAME);
    } else if (style != bsNone) {
        cx = GetSystemMetrics(SM_CXDLGFRAME);
        cy = GetSystemMetrics(SM_CYDLGFRAME);
    }
    systemMetrics_->SetAll(caption, cy, cx, cx, cy);
}

// ---- Client area and hit test ----

void TBaseForm::WMNCCalcSize(TMessage& m)
{
    DispatchInherited(Class(), m);
    AdjustNCCalcSize(m);
}

void TBaseForm::AdjustNCCalcSize(TMessage& m)
{
    if (!IsCustomFrame() || BorderStyle() == bsNone)
        return;
    // The creation form carries a single rectangle; it is inset the same
    // way, so the first client area already fits the custom frame.
    RECT& r = m.WParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0] : *reinterpret_cast<RECT*>(m.LParam);
    const TNCMetrics& nc = *ncMetrics_;
    const TNCMetrics& sys = *systemMetrics_;
    r.left += nc.Left() - sys.Left();
    r.top += (nc.Top() + nc.CaptionHeight()) - (sys.Top() + sys.CaptionHeight());
    r.right += sys.Right() - nc.Right();
    r.bottom += sys.Bottom() - nc.Bottom();
    if (!m.WParam) {
        m.Result = 0;
        return;
    }
    reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[1] = r;
    m.Result = WVR_VALIDRECTS;
}

void TBaseForm::WMNCHitTest(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (!IsCustomFrame())
        return;
    const POINT screen = MAKEPOINT(m.LParam);
    const POINT p = ScreenToWindow(screen);
    const TNCMetrics& nc = *ncMetrics_;
    if (p.y >= nc.Top() && p.y < nc.Top() + nc.CaptionHeight()) {
        m.Result = HTCAPTION;
    } else if (TControl* child = ControlAtPos(ScreenToClient(screen), false, false)) {
        // A graphic child under the pointer takes the mouse, even where it
        // reaches into the frame.
        if (!(child->ControlStyle & csNoStdEvents))
            m.Result = HTCLIENT;
    }
    switch (m.Result) {
    case HTSYSMENU: case HTMINBUTTON: case HTMAXBUTTON: case HTCLOSE: case HTHELP:
        // The system's own buttons are not on screen under a custom frame.
        m.Result = HTCAPTION;
        break;
    default: break;
    }
    const TFormBorderStyle style = BorderStyle();
    LRESULT button = 0;
    if ((style == bsSingle || style == bsSizeable) && HitTestCaptionButtons(p, button)) {
        m.Result = button;
        return;
    }
    if ((style == bsSizeable || style == bsSizeToolWin) && !IsZoomed(Handle()))
        m.Result = SizingHitTest(p, m.Result);
}

LRESULT TBaseForm::SizingHitTest(POINT p, LRESULT hit)
{
    const TNCMetrics& nc = *ncMetrics_;
    const bool left = p.x < nc.Left(), top = p.y < nc.Top();
    const bool right = p.x > Width() - nc.Right(), bottom = p.y > Height() - nc.Bottom();
    if (left && top)
        return HTTOPLEFT;
    if (right && top)
        return HTTOPRIGHT;
    if (right && bottom)
        return HTBOTTOMRIGHT;
    if (left && bottom)
        return HTBOTTOMLEFT;
    if (left)
        return HTLEFT;
    if (top)
        return HTTOP;
    if (right)
        return HTRIGHT;
    if (bottom)
        return HTBOTTOM;
    return hit;
}

void TBaseForm::WMSetCursor(TMessage& m)
{
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    LPCWSTR cursor = nullptr;
    switch (static_cast<SHORT>(LOWORD(static_cast<DWORD>(m.LParam)))) {
    case HTLEFT: case HTRIGHT: cursor = IDC_SIZEWE; break;
    case HTTOP: case HTBOTTOM: cursor = IDC_SIZENS; break;
    case HTTOPLEFT: case HTBOTTOMRIGHT: cursor = IDC_SIZENWSE; break;
    case HTTOPRIGHT: case HTBOTTOMLEFT: cursor = IDC_SIZENESW; break;
    default: DispatchInherited(Class(), m); return;
    }
    ::SetCursor(LoadCursorW(nullptr, cursor));
    m.Result = TRUE;
}

// ---- Non-client mouse ----

void TBaseForm::LockRedraw(bool lock)
{
    if (redrawLocked_ == lock)
        return;
    redrawLocked_ = lock;
    SendMessageW(Handle(), WM_SETREDRAW, lock ? FALSE : TRUE, 0);
}

static bool IsSizingHit(LRESULT hit)
{
    return hit == HTGROWBOX || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT);
}

void TBaseForm::WMNCLButtonDown(TMessage& m)
{
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    if (CaptionButtonsMouseDown(m))
        return;
    const auto hit = static_cast<LRESULT>(m.WParam);
    if (hit == HTCAPTION) {
        BringWindowToTop(Handle());
        if (captionDragMove_ && !IsZoomed(Handle())) {
            ReleaseCapture();
            SendMessageW(Handle(), WM_SYSCOMMAND, SC_MOVE + HTCAPTION, m.LParam);
        }
        m.Result = 0;
        return;
    }
    if (IsSizingHit(hit))
        LockRedraw(true);
    DispatchInherited(Class(), m);
    if (hit == HTMENU && HandleAllocated()) {
        HDC dc = GetWindowDC(Handle());
        PaintNonClient(dc, RECT{0, 0, Width(), Height()}, true, true, [this] { PaintFrame(); });
        ReleaseDC(Handle(), dc);
    }
}

void TBaseForm::WMEnterSizeMove(TMessage& m)
{
    if (HandleAllocated())
        LockRedraw(false);
    DispatchInherited(Class(), m);
}

void TBaseForm::WMNCLButtonUp(TMessage& m)
{
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    if (IsSizingHit(static_cast<LRESULT>(m.WParam)))
        LockRedraw(false);
    if (!CaptionButtonsMouseUp(m))
        DispatchInherited(Class(), m);
}

// ---- Painting ----

namespace {

// The canvas draws on another DC for a while; its own DC and the target's
// state come back whatever happens meanwhile.
class TCanvasSwap {
public:
    TCanvasSwap(TCanvas* canvas, HDC target)
        : canvas_(canvas), previous_(canvas->HandleAllocated() ? canvas->Handle() : nullptr), target_(target),
          saved_(SaveDC(target))
    {
    }
    ~TCanvasSwap()
    {
        canvas_->SetHandle(previous_);
        RestoreDC(target_, saved_);
    }
    TCanvasSwap(const TCanvasSwap&) = delete;
    TCanvasSwap& operator=(const TCanvasSwap&) = delete;
    void DrawOn(HDC dc) { canvas_->SetHandle(dc); }

private:
    TCanvas* canvas_;
    HDC previous_;
    HDC target_;
    int saved_;
};

// A memory DC with a screen-compatible bitmap of the given size selected.
class TMemoryImage {
public:
    TMemoryImage(int width, int height)
    {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~TMemoryImage()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    TMemoryImage(const TMemoryImage&) = delete;
    TMemoryImage& operator=(const TMemoryImage&) = delete;
    HDC DC() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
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
    SetViewportOrgEx(image.DC(), -rect.left, -rect.top, nullptr);
    BeginNonClientPaint(image.DC(), excludeClient);
    swap.DrawOn(image.DC());
    paint();
    EndNonClientPaint(image.DC(), excludeClient);
    SetViewportOrgEx(image.DC(), 0, 0, nullptr);
    if (excludeClient) {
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
    if (!dc)
        return;
    if (HRGN region = CreateWindowRegion()) {
        ExtSelectClipRgn(dc, region, RGN_AND);
        DeleteObject(region);
    }
    PaintNonClient(dc, RECT{0, 0, Width(), Height()}, true, true, [this] { PaintFrame(); });
    ReleaseDC(Handle(), dc);
}

void TBaseForm::WMNCPaint(TMessage& m)
{
    if (!IsCustomFrame() || !Showing()) {
        DispatchInherited(Class(), m);
        return;
    }
    PaintWholeFrame(reinterpret_cast<HRGN>(m.WParam));
    m.Result = 0;
}

void TBaseForm::WMNCActivate(TMessage& m)
{
    ncActive_ = m.WParam != 0;
    if (!IsCustomFrame()) {
        DispatchInherited(Class(), m);
        return;
    }
    for (TCaptionButton* b : {minButton_.get(), maxButton_.get(), restoreButton_.get(), closeButton_.get(),
             customButton_.get()})
        b->StopFade();
    if (Showing())
        PaintWholeFrame(nullptr);
    m.Result = 1;
}

void TBaseForm::WMSetText(TMessage& m)
{
    DispatchInherited(Class(), m);
    // The window layer draws no caption of its own under a custom frame, so
    // the default handler needs no hiding around it (taking WS_VISIBLE away
    // here would unmap the window); the skin repaints the caption once.
    if (!IsCustomFrame())
        return;
    if (m.Msg == WM_SETTEXT)
        UpdateWindowRegion(true);
    if (Showing())
        PaintWholeFrame(nullptr);
}

// A picture of the whole form (window animation asks for it while the form
// is still hidden): the skinned frame, then the client area and children.
void TBaseForm::WMPrint(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    const LPARAM flags = m.LParam | PRF_CHECKVISIBLE;
    const bool doubleBuffered = DoubleBuffered();
    SetDoubleBuffered(false);
    const LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    if (!(style & WS_VISIBLE))
        SetWindowLongW(Handle(), GWL_STYLE, style | static_cast<LONG>(WS_VISIBLE));
    const int saved = SaveDC(dc);
    if (HRGN region = CreateWindowRegion()) {
        RECT window;
        GetWindowRect(Handle(), &window);
        CopyScreenRect(dc, RECT{0, 0, window.right - window.left, window.bottom - window.top});
        ExtSelectClipRgn(dc, region, RGN_AND);
        DeleteObject(region);
    }
    if (flags & PRF_NONCLIENT) {
        if (IsCustomFrame()) {
            PaintNonClient(dc, RECT{0, 0, Width(), Height()}, true, false, [this] { PaintFrame(); });
        } else {
            TMessage frame = m;
            frame.LParam = flags & ~(PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN | 0x100 | 0x200);
            DispatchInherited(Class(), frame);
        }
    }
    RECT client = ClientRect();
    ClientToWindowRect(Handle(), client);
    OffsetViewportOrgEx(dc, client.left, client.top, nullptr);
    if (flags & PRF_ERASEBKGND)
        Perform(WM_ERASEBKGND, m.WParam, m.WParam);
    if (flags & PRF_CLIENT)
        Perform(WM_PRINTCLIENT, m.WParam, flags);
    if (flags & PRF_CHILDREN) {
        TMessage children = m;
        children.LParam = flags;
        PrintChildControls(this, children);
    }
    RestoreDC(dc, saved);
    if (HandleAllocated() && !(style & WS_VISIBLE))
        SetWindowLongW(Handle(), GWL_STYLE, style);
    SetDoubleBuffered(doubleBuffered);
    m.Result = 1;
}

void TBaseForm::WMPrintClient(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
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
    if (!IsCustomFrame())
        return;
    MONITORINFO info;
    if (!GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &info))
        return;
    const RECT bounds = MaximizedBounds(info.rcWork, *systemMetrics_);
    auto* mmi = reinterpret_cast<MINMAXINFO*>(m.LParam);
    mmi->ptMaxPosition = POINT{bounds.left, bounds.top};
    mmi->ptMaxSize = POINT{bounds.right - bounds.left, bounds.bottom - bounds.top};
    m.Result = 0;
}

void TBaseForm::WMSettingChange(TMessage& m)
{
    DispatchInherited(Class(), m);
    ReadSystemMetrics();
    if (IsCustomFrame()) {
        RestoreSize(0);
        RedrawAll();
        FrameChanged(false);
    }
}

void TBaseForm::WMSizing(TMessage& m)
{
    userMoving_ = true;
    SaveSize();
    DispatchInherited(Class(), m);
}

static bool FrameStyleChanged(const TMessage& m)
{
    if (m.WParam != static_cast<WPARAM>(GWL_STYLE))
        return false;
    const auto* change = reinterpret_cast<const STYLESTRUCT*>(m.LParam);
    return (change->styleOld ^ change->styleNew) > WS_VISIBLE;
}

void TBaseForm::WMStyleChanging(TMessage& m)
{
    if (FrameStyleChanged(m))
        SaveSize();
    DispatchInherited(Class(), m);
}

void TBaseForm::WMStyleChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    ReadSystemMetrics();
    if (FrameStyleChanged(m) && IsCustomFrame())
        RestoreSize(0);
}

} // namespace lx
