// Skinned standard scroll bars and the subclassing base they stand on.
#include "LxControls/NCScrollBar.h"

#include <algorithm>

#include "LxControls/LxCommon.h"
#include "LxControls/ScrollHooks.h"
#include "vcl/Thread.h"
#include "win32/Windows.h"

namespace lx {

namespace {

// List views announce deleting all their items with this message; scroll
// information changes meanwhile need no repaint.
constexpr UINT kDeleteAllItems = 0x1009;
// Used when the desktop switched caret blinking off (or gives nonsense).
constexpr UINT kFallbackRepeatDelay = 500;

// Part ids of the scroll-bar item, by bar (0 horizontal, 1 vertical).
struct TBarParts {
    int32_t FirstButton, Thumb, SecondButton, Track, FirstGlyph, SecondGlyph, Grip;
};
constexpr TBarParts kBarParts[2] = {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13}};
// Elements of the first arrow, the second arrow and the thumb, by bar.
constexpr int kBarElements[2][3] = {
    {TNCScrollBar::seLeftArrow, TNCScrollBar::seRightArrow, TNCScrollBar::seHorzThumb},
    {TNCScrollBar::seUpArrow, TNCScrollBar::seDownArrow, TNCScrollBar::seVertThumb}};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
int BarLength(const RECT& r, int bar) { return bar == SB_HORZ ? Width(r) : Height(r); }

class TWindowDC {
public:
    TWindowDC(HWND wnd, HDC dc) : wnd_(wnd), dc_(dc) {}
    ~TWindowDC()
    {
        if (dc_)
            ReleaseDC(wnd_, dc_);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND wnd_;
    HDC dc_;
};

class TRegion {
public:
    explicit TRegion(HRGN region) : region_(region) {}
    ~TRegion()
    {
        if (region_)
            DeleteObject(region_);
    }
    TRegion(const TRegion&) = delete;
    TRegion& operator=(const TRegion&) = delete;
    HRGN Get() const { return region_; }

private:
    HRGN region_;
};

// An off-screen bitmap of width x height selected into a memory DC.
class TOffscreen {
public:
    TOffscreen(HDC reference, int width, int height)
        : dc_(CreateCompatibleDC(reference)), bitmap_(CreateCompatibleBitmap(reference, width, height))
    {
        if (dc_ && bitmap_)
            old_ = SelectObject(dc_, bitmap_);
    }
    ~TOffscreen()
    {
        if (dc_ && old_)
            SelectObject(dc_, old_);
        if (bitmap_)
            DeleteObject(bitmap_);
        if (dc_)
            DeleteDC(dc_);
    }
    TOffscreen(const TOffscreen&) = delete;
    TOffscreen& operator=(const TOffscreen&) = delete;
    HDC Get() const { return old_ ? dc_ : nullptr; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_ = nullptr;
};

// value x numerator / denominator, rounded as MulDiv does, for a positive
// denominator; wide enough for any scroll range.
long long ScaleRounded(long long value, long long numerator, long long denominator)
{
    const long long product = value * numerator;
    const long long half = denominator / 2;
    return (product >= 0 ? product + half : product - half) / denominator;
}

bool WindowAlive(HWND wnd) { return wnd && IsWindow(wnd); }

// A message for the modal loops of the bar, or false once the program quits
// (the quit message is put back for the main loop). Worker threads' queued
// calls keep running while the loop waits.
bool NextLoopMessage(MSG& msg)
{
    while (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!vcl::TThread::CheckSynchronize())
            WaitMessage();
    }
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    return true;
}

// Where a mouse message of the loops happened, in wnd's client coordinates.
POINT MessagePointInClient(const MSG& msg, HWND wnd)
{
    POINT p = MAKEPOINT(msg.lParam);
    if (msg.message == WM_NCMOUSEMOVE)
        ScreenToClient(wnd, &p);
    else if (msg.hwnd != wnd)
        MapWindowPoints(msg.hwnd, wnd, &p, 1);
    return p;
}

void Dispatch(const MSG& msg)
{
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

} // namespace

// ---- TSkinControl ----

TSkinControl::TSkinControl(vcl::TControl* control, TLxSkinEngine* engine) : engine_(engine), control_(control) {}

TSkinControl::~TSkinControl()
{
    Unhook();
}

void TSkinControl::HookControl(vcl::TWinControl* control)
{
    if (attachedControl_ != control) {
        if (attachedControl_)
            attachedControl_->WindowProc = previousHook_;
        previousHook_ = control->WindowProc;
        control->WindowProc = [this](vcl::TMessage& message) { WindowProc(message); };
        attachedControl_ = control;
    }
    handle_ = control->Handle();
    subclassed_ = true;
}

void TSkinControl::HookWindow(HWND wnd)
{
    Unhook();
    instance_ = vcl::MakeObjectInstance([this](vcl::TMessage& message) { WindowProc(message); });
    previousProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(instance_)));
    rawWindow_ = wnd;
    handle_ = wnd;
    subclassed_ = true;
}

void TSkinControl::Unhook()
{
    if (attachedControl_) {
        attachedControl_->WindowProc = previousHook_;
        attachedControl_ = nullptr;
        previousHook_ = nullptr;
    }
    if (instance_) {
        if (WindowAlive(rawWindow_) &&
            GetWindowLongPtrW(rawWindow_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(instance_))
            SetWindowLongPtrW(rawWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
        vcl::FreeObjectInstance(instance_);
        instance_ = nullptr;
        previousProc_ = nullptr;
        rawWindow_ = nullptr;
    }
    subclassed_ = false;
}

void TSkinControl::CallPrevious(vcl::TMessage& message)
{
    if (attachedControl_) {
        if (previousHook_)
            previousHook_(message);
    } else if (previousProc_) {
        message.Result = CallWindowProcW(previousProc_, rawWindow_, message.Msg, message.WParam, message.LParam);
    }
}

void TSkinControl::WindowProc(vcl::TMessage& message)
{
    // Controls recreate their windows; follow the current one.
    if (attachedControl_ && attachedControl_->HandleAllocated())
        handle_ = attachedControl_->Handle();
    if (BeforeMessage(message)) {
        CallPrevious(message);
        AfterMessage(message);
    }
}

void TSkinControl::AfterMessage(vcl::TMessage& message)
{
    if (message.Msg == WM_SETREDRAW)
        redraw_ = message.WParam != 0;
}

void TSkinControl::WindowDestroyed() {}

void TSkinControl::FillBackground(HDC dc, const RECT& rect)
{
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
}

void TSkinControl::PaintNonClient(HDC dc, HRGN region)
{
    if (!WindowAlive(handle_) || !GetWindowRect(handle_, &windowRect_))
        return;
    try {
        if (dc) {
            Paint(dc, windowRect_);
            return;
        }
        TWindowDC windowDC(handle_, GetNCPaintDC(handle_, region));
        if (windowDC.Get())
            Paint(windowDC.Get(), windowRect_);
    } catch (...) {
        // A fault while painting the frame must not take the window's message down.
    }
}

// ---- Free functions ----

LPCWSTR HookPropertyName()
{
    return u"LX_HOOK_WNDPROP";
}

bool GetScrollBarRects(HWND wnd, RECT& horz, RECT& vert, RECT& sizeBox)
{
    horz = vert = sizeBox = RECT{};
    RECT client{};
    if (!WindowAlive(wnd) || !GetClientRect(wnd, &client) || !ClientToWindowRect(wnd, client))
        return false;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(wnd, GWL_EXSTYLE));
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const int cy = GetSystemMetrics(SM_CYHSCROLL);
    if (style & WS_HSCROLL)
        horz = RECT{client.left, client.bottom, client.right, client.bottom + cy};
    if (style & WS_VSCROLL) {
        vert = (exStyle & WS_EX_LEFTSCROLLBAR) ? RECT{client.left - cx, client.top, client.left, client.bottom}
                                               : RECT{client.right, client.top, client.right + cx, client.bottom};
    }
    if ((style & WS_HSCROLL) && (style & WS_VSCROLL))
        sizeBox = RECT{vert.left, horz.top, vert.right, horz.bottom};
    return true;
}

// ---- TNCScrollBar ----

TNCScrollBar::TNCScrollBar(vcl::TControl* control, TLxSkinEngine* engine) : TSkinControl(control, engine)
{
    hook_.Bar = this;
    hook_.Repaint = &TNCScrollBar::RepaintThunk;
    hook_.RepaintData = this;
}

TNCScrollBar::~TNCScrollBar()
{
    *alive_ = false;
    StopRepeat();
    RemoveHookProperty();
}

void TNCScrollBar::RepaintThunk(void* data)
{
    static_cast<TNCScrollBar*>(data)->Repaint();
}

void TNCScrollBar::AttachControl(vcl::TWinControl* control, bool thumbTracking)
{
    hotElement_ = seNone;
    HWND wnd = control->Handle();
    if (wnd != Handle())
        RemoveHookProperty();
    HookControl(control);
    AttachCommon(wnd, thumbTracking);
}

void TNCScrollBar::AttachWindow(HWND wnd, bool thumbTracking)
{
    hotElement_ = seNone;
    if (wnd != Handle())
        RemoveHookProperty();
    HookWindow(wnd);
    AttachCommon(wnd, thumbTracking);
}

void TNCScrollBar::AttachCommon(HWND wnd, bool thumbTracking)
{
    SetHandle(wnd);
    LoadSkinItems();
    if (!GetPropW(wnd, HookPropertyName()))
        SetPropW(wnd, HookPropertyName(), &hook_);
    // A form being designed shows no skinned bars at run time: the process
    // keeps its own scroll painting then.
    if (!Control() || !(Control()->ComponentState() & vcl::csDesigning))
        InstallScrollHooks();
    for (TBarState& bar : bars_)
        bar = TBarState{};
    tracking_ = false;
    thumbTracking_ = thumbTracking;
    // A window already on screen shows the system's bars until its next
    // frame paint: the skinned ones replace them at once.
    Repaint();
}

void TNCScrollBar::RemoveHookProperty()
{
    HWND wnd = Handle();
    if (WindowAlive(wnd) && GetPropW(wnd, HookPropertyName()) == &hook_)
        RemovePropW(wnd, HookPropertyName());
}

void TNCScrollBar::LoadSkinItems()
{
    TLxSkinEngine* engine = Engine();
    skinItem_ = engine ? engine->GetItem(skinName_) : nullptr;
    sizeGridItem_ = engine ? engine->GetItem(sizeGridSkinName_) : nullptr;
    itemsGeneration_ = engine ? engine->Generation() : 0;
    hook_.Active = enabled_ && skinItem_;
}

void TNCScrollBar::RefreshItems()
{
    if (Engine() && Engine()->Generation() != itemsGeneration_)
        LoadSkinItems();
}

void TNCScrollBar::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    LoadSkinItems();
    if (WindowAlive(Handle()))
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
            SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TNCScrollBar::SetSkinName(const String& name)
{
    if (name == skinName_)
        return;
    skinName_ = name;
    LoadSkinItems();
}

void TNCScrollBar::SetSizeGridSkinName(const String& name)
{
    if (name == sizeGridSkinName_)
        return;
    sizeGridSkinName_ = name;
    LoadSkinItems();
}

void TNCScrollBar::Assign(const TNCScrollBar& source)
{
    hook_.SuppressSystemRedraw = source.hook_.SuppressSystemRedraw;
    hook_.HandleTimers = source.hook_.HandleTimers;
    hook_.TimerClipping = source.hook_.TimerClipping;
    addSizeGrid_ = source.addSizeGrid_;
    SetSkinName(source.skinName_);
    SetSizeGridSkinName(source.sizeGridSkinName_);
    SetEnabled(source.enabled_);
}

// ---- Geometry ----

void TNCScrollBar::UpdateGeometry()
{
    HWND wnd = Handle();
    const DWORD style = WindowAlive(wnd) ? static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE)) : 0;
    sizeBoxShown_ = (style & WS_HSCROLL) && (style & WS_VSCROLL);
    GetScrollBarRects(wnd, horzRect_, vertRect_, sizeBoxRect_);
    if (!sizeBoxShown_ && addSizeGrid_ && (style & WS_VSCROLL)) {
        // A lone vertical bar gives up its bottom square to the grip.
        sizeBoxShown_ = true;
        const int side = Width(vertRect_);
        sizeBoxRect_ = RECT{vertRect_.left, std::max(0, vertRect_.bottom - side), vertRect_.right, vertRect_.bottom};
        vertRect_.bottom = sizeBoxRect_.top;
    }
    bars_[SB_HORZ].ArrowLength = std::min(GetSystemMetrics(SM_CXHSCROLL), Width(horzRect_) / 2);
    bars_[SB_VERT].ArrowLength = std::min(GetSystemMetrics(SM_CYVSCROLL), Height(vertRect_) / 2);
}

void TNCScrollBar::UpdateBarInfo(int bar)
{
    if (tracking_)
        return;
    TBarState& state = bars_[bar];
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!WindowAlive(Handle()) || !GetScrollInfo(Handle(), bar, &si))
        si = SCROLLINFO{};
    const bool horizontal = bar == SB_HORZ;
    const int metric = GetSystemMetrics(horizontal ? SM_CXHSCROLL : SM_CYVSCROLL);
    const int minThumb = GetSystemMetrics(horizontal ? SM_CXHTHUMB : SM_CYVTHUMB);
    const int track = std::max(0, BarLength(horizontal ? horzRect_ : vertRect_, bar) - 2 * metric);
    // Wide enough for any pair of ints: a range from INT_MIN to INT_MAX must not wrap.
    const long long count = static_cast<long long>(si.nMax) - si.nMin + 1;
    const long long page = si.nPage;
    int thumb = minThumb;
    if (si.nPage && count > 0)
        thumb = static_cast<int>(std::max<long long>(ScaleRounded(page, track, count), 16));
    thumb = std::min(thumb, track);
    state.Scrollable = count > 0 && page < count;
    // During a drag the thumb shows the position being dragged to: the bar's
    // own when it runs the drag, the window's track position otherwise.
    int position = si.nPos;
    if (hook_.UseTrackPos)
        position = thumbTracking_ ? hook_.TrackPos : si.nTrackPos;
    state.ThumbPos = 0;
    if (state.Scrollable) {
        const long long span = track - thumb;
        const long long offset = ScaleRounded(static_cast<long long>(position) - si.nMin, span, count - page);
        state.ThumbPos = static_cast<int>(std::clamp<long long>(offset, 0, std::max<long long>(span, 0)));
    }
    state.Info = si;
    state.TrackLength = track;
    state.ArrowMetric = metric;
    state.ThumbSize = thumb;
}

int TNCScrollBar::GetBarElement(int offset, int bar) const
{
    const TBarState& s = bars_[bar];
    const int a = s.ArrowLength;
    if (offset < a)
        return baFirstArrow;
    if (offset < a + s.ThumbPos)
        return baPageBefore;
    if (offset < a + s.ThumbPos + s.ThumbSize)
        return baThumb;
    if (offset < a + s.TrackLength)
        return baPageAfter;
    if (offset < 2 * a + s.TrackLength)
        return baSecondArrow;
    return baBeyond;
}

bool TNCScrollBar::OverBars(POINT windowPoint) const
{
    return PtInRect(&horzRect_, windowPoint) || PtInRect(&vertRect_, windowPoint);
}

// ---- Messages ----

bool TNCScrollBar::BeforeMessage(vcl::TMessage& message)
{
    if (message.Msg == WM_NCDESTROY) {
        // Served even while inactive: the bar must let go of a dying window.
        CallPrevious(message);
        WindowDestroyed();
        return false;
    }
    RefreshItems();
    if (!hook_.Active)
        return true;
    switch (message.Msg) {
    case WM_NCPAINT:
        return HandleNCPaint(message);
    case WM_PRINT:
        HandlePrint(message);
        return false;
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
        return !HandleMouseMove(message);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        return !HandleMouseDown(message);
    case WM_NCLBUTTONUP: {
        StopRepeat();
        hook_.UseTrackPos = false;
        pressedElement_ = seNone;
        const auto hit = static_cast<LRESULT>(message.WParam);
        if (hit != HTHSCROLL && hit != HTVSCROLL)
            return true;
        auto alive = alive_;
        CallPrevious(message);
        if (*alive)
            Repaint();
        return false;
    }
    case WM_LBUTTONUP: {
        StopRepeat();
        if (pressedElement_ == seNone)
            return true;
        pressedElement_ = seNone;
        auto alive = alive_;
        CallPrevious(message);
        if (*alive)
            Repaint();
        return false;
    }
    case WM_TIMER:
        if (message.WParam != RepeatTimerId)
            return true;
        if (repeating_) {
            auto alive = alive_;
            SendScroll(repeatMessage_, repeatCode_);
            if (*alive && repeating_ && WindowAlive(Handle()))
                SetTimer(Handle(), RepeatTimerId, RepeatInterval, nullptr);
        } else if (WindowAlive(Handle())) {
            KillTimer(Handle(), RepeatTimerId);
        }
        return false;
    case WM_HSCROLL:
    case WM_VSCROLL:
        HandleScroll(message);
        return false;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
        return !HandleMouseLeave(message);
    case kDeleteAllItems:
        if (AttachedControl())
            hook_.DeleteAllInProgress = true;
        return true;
    default:
        return true;
    }
}

void TNCScrollBar::AfterMessage(vcl::TMessage& message)
{
    switch (message.Msg) {
    case WM_WINDOWPOSCHANGED:
        if (!AttachedControl() && hook_.Active)
            Repaint();
        break;
    case kDeleteAllItems:
        hook_.DeleteAllInProgress = false;
        break;
    case CM_SKINCHANGED:
        LoadSkinItems();
        break;
    default:
        break;
    }
    TSkinControl::AfterMessage(message);
}

void TNCScrollBar::WindowDestroyed()
{
    StopRepeat();
    RemoveHookProperty();
    hotElement_ = pressedElement_ = seNone;
    hook_.UseTrackPos = false;
    SetGripHot(false);
    SetHandle(nullptr);
}

bool TNCScrollBar::HandleNCPaint(vcl::TMessage& message)
{
    HWND wnd = Handle();
    RECT wr{};
    if (!GetWindowRect(wnd, &wr))
        return true;
    HRGN update = nullptr;
    const auto given = reinterpret_cast<HRGN>(message.WParam);
    if (message.WParam > 1) {
        update = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(update, given, nullptr, RGN_COPY);
    } else {
        update = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(wnd, update) != ERROR)
            OffsetRgn(update, wr.left, wr.top);
        else
            SetRectRgn(update, wr.left, wr.top, wr.right + 1, wr.bottom + 1);
    }
    TRegion region(update);
    UpdateGeometry();
    for (RECT r : {horzRect_, vertRect_, sizeBoxShown_ ? sizeBoxRect_ : RECT{}}) {
        if (IsRectEmpty(&r))
            continue;
        OffsetRect(&r, wr.left, wr.top);
        TRegion cut(CreateRectRgn(r.left, r.top, r.right, r.bottom));
        CombineRgn(region.Get(), region.Get(), cut.Get(), RGN_DIFF);
    }
    const WPARAM original = message.WParam;
    message.WParam = reinterpret_cast<WPARAM>(region.Get());
    auto alive = alive_;
    CallPrevious(message);
    if (!*alive)
        return false;
    message.WParam = original;
    PaintNonClient(nullptr, nullptr);
    return false;
}

void TNCScrollBar::HandlePrint(vcl::TMessage& message)
{
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    UpdateGeometry();
    const int saved = SaveDC(dc);
    for (const RECT& r : {horzRect_, vertRect_, sizeBoxShown_ ? sizeBoxRect_ : RECT{}})
        if (!IsRectEmpty(&r))
            ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    auto alive = alive_;
    CallPrevious(message);
    if (!*alive)
        return;
    RestoreDC(dc, saved);
    if (message.LParam & PRF_NONCLIENT)
        PaintNonClient(dc, nullptr);
}

bool TNCScrollBar::HandleMouseMove(vcl::TMessage& message)
{
    HWND wnd = Handle();
    UpdateGeometry();
    POINT point = MAKEPOINT(message.LParam);
    LRESULT hit = HTNOWHERE;
    if (message.Msg == WM_NCMOUSEMOVE) {
        hit = static_cast<LRESULT>(message.WParam);
        ScreenToClient(wnd, &point);
    } else {
        POINT inWindow = point;
        ClientToScreen(wnd, &inWindow);
        ScreenToWindowPoint(wnd, inWindow);
        if (PtInRect(&vertRect_, inWindow))
            hit = HTVSCROLL;
        else if (PtInRect(&horzRect_, inWindow))
            hit = HTHSCROLL;
        else if (sizeBoxShown_ && addSizeGrid_ && PtInRect(&sizeBoxRect_, inWindow))
            hit = HTBOTTOMRIGHT;
    }
    if ((hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) && addSizeGrid_) {
        if (!gripHot_) {
            gripHot_ = true;
            if (GetCapture() == wnd)
                gripSavedCursor_ = SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
        }
        hotElement_ = seNone;
        Repaint();
        return true;
    }
    SetGripHot(false);
    int area = baNone;
    int element = seNone;
    if (hit == HTHSCROLL || hit == HTVSCROLL) {
        const int bar = hit == HTHSCROLL ? SB_HORZ : SB_VERT;
        UpdateBarInfo(bar);
        area = GetBarElement(bar == SB_HORZ ? point.x : point.y, bar);
        if (area == baFirstArrow)
            element = kBarElements[bar][0];
        else if (area == baSecondArrow)
            element = kBarElements[bar][1];
        else if (area == baThumb)
            element = kBarElements[bar][2];
    }
    SetHotElement(element);
    return hit == HTHSCROLL || hit == HTVSCROLL || area == baBeyond;
}

void TNCScrollBar::SetHotElement(int element)
{
    if (element != hotElement_) {
        hotElement_ = element;
        Repaint();
    }
    if (hotElement_ != seNone && WindowAlive(Handle())) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_NONCLIENT | TME_LEAVE;
        track.hwndTrack = Handle();
        TrackMouseEvent(&track);
    }
}

void TNCScrollBar::SetPressedElement(int element)
{
    if (element == pressedElement_)
        return;
    pressedElement_ = element;
    Repaint();
}

void TNCScrollBar::SetGripHot(bool hot)
{
    if (gripHot_ == hot)
        return;
    gripHot_ = hot;
    if (!hot && gripSavedCursor_) {
        SetCursor(gripSavedCursor_);
        gripSavedCursor_ = nullptr;
    }
}

bool TNCScrollBar::HandleMouseDown(vcl::TMessage& message)
{
    HWND wnd = Handle();
    UpdateGeometry();
    const POINT screen = MAKEPOINT(message.LParam);
    POINT point = screen;
    ScreenToClient(wnd, &point);
    const auto hit = static_cast<LRESULT>(message.WParam);
    if ((hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) && addSizeGrid_) {
        SizeTrackingLoop(screen);
        return true;
    }
    if (hit != HTHSCROLL && hit != HTVSCROLL)
        return false;
    const int bar = hit == HTHSCROLL ? SB_HORZ : SB_VERT;
    const UINT scrollMessage = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    UpdateBarInfo(bar);
    if (!bars_[bar].Scrollable)
        return true;   // a bar with nothing to scroll swallows the click
    const int area = GetBarElement(bar == SB_HORZ ? point.x : point.y, bar);
    int element = seNone;
    if (area == baFirstArrow)
        element = kBarElements[bar][0];
    else if (area == baSecondArrow)
        element = kBarElements[bar][1];
    else if (area == baThumb)
        element = kBarElements[bar][2];
    SetPressedElement(element);
    switch (area) {
    case baBeyond:
        if (!addSizeGrid_)
            return false;
        SizeTrackingLoop(screen);
        return true;
    case baFirstArrow:
    case baSecondArrow:
    case baPageBefore:
    case baPageAfter:
        // The areas are numbered as the scroll codes they send.
        StartRepeat(scrollMessage, static_cast<WORD>(area));
        return true;
    case baThumb:
        hook_.TrackPos = bars_[bar].Info.nPos;
        hook_.UseTrackPos = true;
        dragStart_ = point;
        dragStartThumbPos_ = bars_[bar].ThumbPos;
        if (!thumbTracking_)
            return false;
        ThumbTrackingLoop(bar, scrollMessage);
        return true;
    default:
        return false;
    }
}

bool TNCScrollBar::HandleMouseLeave(vcl::TMessage& message)
{
    if (hotElement_ == seNone) {
        if (message.Msg == WM_NCMOUSELEAVE)
            Repaint();
        return false;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToWindowPoint(Handle(), cursor);
    UpdateGeometry();
    if (OverBars(cursor))
        return false;
    StopRepeat();
    auto alive = alive_;
    CallPrevious(message);
    if (!*alive)
        return true;
    const bool changed = hotElement_ != seNone || pressedElement_ != seNone;
    hotElement_ = pressedElement_ = seNone;
    if (changed)
        Repaint();
    return true;
}

void TNCScrollBar::HandleScroll(vcl::TMessage& message)
{
    const bool horizontal = message.Msg == WM_HSCROLL;
    const WORD code = LOWORD(static_cast<DWORD>(message.WParam));
    switch (code) {
    case SB_LINEUP: pressedElement_ = horizontal ? seLeftArrow : seUpArrow; break;
    case SB_LINEDOWN: pressedElement_ = horizontal ? seRightArrow : seDownArrow; break;
    case SB_PAGEUP:
    case SB_PAGEDOWN: pressedElement_ = seNone; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pressedElement_ = horizontal ? seHorzThumb : seVertThumb; break;
    default: break;
    }
    auto alive = alive_;
    CallPrevious(message);
    if (!*alive)
        return;
    if (code == SB_THUMBTRACK) {
        Repaint();
    } else if (code == SB_ENDSCROLL) {
        pressedElement_ = seNone;
        hook_.UseTrackPos = false;
        Repaint();
    }
}

// ---- Auto-repeat and tracking ----

void TNCScrollBar::SendScroll(UINT scrollMessage, WORD code, int position)
{
    if (WindowAlive(Handle()))
        SendMessageW(Handle(), scrollMessage, MAKEWPARAM(code, position), 0);
}

void TNCScrollBar::StartRepeat(UINT scrollMessage, WORD code)
{
    repeatMessage_ = scrollMessage;
    repeatCode_ = code;
    repeating_ = true;
    auto alive = alive_;
    SendScroll(scrollMessage, code);
    if (!*alive || !repeating_ || !WindowAlive(Handle()))
        return;
    UINT delay = GetCaretBlinkTime();
    if (delay == 0 || delay > 10 * kFallbackRepeatDelay)
        delay = kFallbackRepeatDelay;
    SetTimer(Handle(), RepeatTimerId, delay, nullptr);
}

void TNCScrollBar::StopRepeat()
{
    if (!repeating_)
        return;
    repeating_ = false;
    if (WindowAlive(Handle()))
        KillTimer(Handle(), RepeatTimerId);
}

void TNCScrollBar::ThumbTrackingLoop(int bar, UINT scrollMessage)
{
    HWND wnd = Handle();
    UpdateGeometry();
    UpdateBarInfo(bar);
    const SCROLLINFO si = bars_[bar].Info;
    tracking_ = true;
    // Changes are counted from where the thumb stands, so that a drag that
    // does not move it sends no SB_THUMBTRACK.
    hook_.TrackPos = si.nPos;
    SetCapture(wnd);
    // A dispatched message may destroy the window, or the bar with it: after
    // each one the loop looks at both before touching anything.
    auto alive = alive_;
    auto ended = [&] { return !*alive || !WindowAlive(wnd); };
    const int maxPos = si.nPage ? si.nMax - static_cast<int>(si.nPage) + 1 : si.nMax;
    MSG msg{};
    while (!ended() && NextLoopMessage(msg)) {
        const bool move = msg.message == WM_NCMOUSEMOVE || msg.message == WM_MOUSEMOVE;
        if (move && (msg.message == WM_NCMOUSEMOVE || (msg.wParam & MK_LBUTTON))) {
            const POINT cursor = MessagePointInClient(msg, wnd);
            TBarState& state = bars_[bar];
            int offset = (bar == SB_HORZ ? cursor.x - dragStart_.x : cursor.y - dragStart_.y) + dragStartThumbPos_;
            offset = std::max(0, offset);
            const int range = state.TrackLength - state.ThumbSize;
            int position = si.nPos;
            if (range <= 0) {
                offset = 0;   // the thumb fills the track: nothing to drag
            } else if (offset < range) {
                position = si.nMin + MulDiv(offset, maxPos - si.nMin, range);
            } else {
                offset = range;
                position = maxPos;
            }
            position = std::max(position, si.nMin);
            state.ThumbPos = offset;
            if (position == hook_.TrackPos) {
                Repaint();
            } else {
                hook_.TrackPos = position;
                SendScroll(scrollMessage, SB_THUMBTRACK, position);
                if (!ended())
                    UpdateWindow(wnd);
            }
            continue;
        }
        const bool buttonUp = msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP;
        Dispatch(msg);
        if (buttonUp || move)
            break;   // released, or moved without the button held
    }
    if (!*alive) {
        if (GetCapture() == wnd)
            ReleaseCapture();
        return;
    }
    tracking_ = false;
    SendScroll(scrollMessage, SB_THUMBPOSITION, hook_.TrackPos);
    if (*alive)
        SendScroll(scrollMessage, SB_ENDSCROLL);
    if (GetCapture() == wnd && WindowAlive(wnd))
        ReleaseCapture();
}

void TNCScrollBar::SizeTrackingLoop(POINT start)
{
    HWND wnd = Handle();
    const bool leftBar = GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, leftBar ? IDC_SIZENESW : IDC_SIZENWSE));
    SetCapture(wnd);
    POINT last = start;
    RECT startRect{};
    GetWindowRect(wnd, &startRect);
    auto alive = alive_;
    auto ended = [&] { return !*alive || !WindowAlive(wnd); };
    MSG msg{};
    while (!ended() && NextLoopMessage(msg)) {
        const bool move = msg.message == WM_NCMOUSEMOVE || (msg.message == WM_MOUSEMOVE && (msg.wParam & MK_LBUTTON));
        if (move) {
            POINT cursor = MessagePointInClient(msg, wnd);
            ClientToScreen(wnd, &cursor);
            if (cursor.x == last.x && cursor.y == last.y)
                continue;
            last = cursor;
            SetWindowPos(wnd, nullptr, 0, 0, Width(startRect) + cursor.x - start.x,
                Height(startRect) + cursor.y - start.y,
                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOCOPYBITS);
            if (!ended())
                UpdateWindow(wnd);
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP ||
            (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE))
            break;   // the size reached stays
        Dispatch(msg);
    }
    SetCursor(previous);
    if (!*alive) {
        if (GetCapture() == wnd)
            ReleaseCapture();
        return;
    }
    Repaint();
    if (GetCapture() == wnd)
        ReleaseCapture();
}

// ---- Painting ----

void TNCScrollBar::Repaint()
{
    if (hook_.Active && WindowAlive(Handle()) && IsWindowVisible(Handle()))
        PaintNonClient(nullptr, nullptr);
}

void TNCScrollBar::Paint(HDC dc, const RECT& windowRect)
{
    RefreshItems();
    if (!hook_.Active)
        return;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE));
    const bool horz = style & WS_HSCROLL;
    const bool vert = style & WS_VSCROLL;
    if (!horz && !vert) {
        horzRect_ = vertRect_ = sizeBoxRect_ = RECT{};
        return;
    }
    const int w = Width(windowRect);
    const int h = Height(windowRect);
    if (w <= 0 || h <= 0 || w > 10000 || h > 10000)
        return;
    UpdateGeometry();
    const RECT whole{0, 0, w, h};
    auto fits = [&](const RECT& r) {
        RECT inside{};
        return !IsRectEmpty(&r) && IntersectRect(&inside, &r, &whole) && EqualRect(&inside, &r);
    };
    if (horz && fits(horzRect_))
        PaintBar(dc, SB_HORZ, horzRect_);
    if (vert && fits(vertRect_))
        PaintBar(dc, SB_VERT, vertRect_);
    if ((horz && vert) || (vert && addSizeGrid_))
        PaintSizeBox(dc);
}

RECT TNCScrollBar::ArrowRect(int bar, const RECT& barRect, bool second) const
{
    const int a = bars_[bar].ArrowLength;
    RECT r = barRect;
    if (bar == SB_HORZ) {
        if (second)
            r.left = r.right - a;
        else
            r.right = r.left + a;
    } else {
        if (second)
            r.top = r.bottom - a;
        else
            r.bottom = r.top + a;
    }
    return r;
}

void TNCScrollBar::PaintBar(HDC dc, int bar, const RECT& rect)
{
    UpdateBarInfo(bar);
    const int w = Width(rect);
    const int h = Height(rect);
    TOffscreen off(dc, w, h);
    HDC mem = off.Get();
    if (!mem)
        return;
    SetStretchBltMode(mem, COLORONCOLOR);
    BitBlt(mem, 0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);
    const RECT local{0, 0, w, h};
    const TBarParts& parts = kBarParts[bar];
    const TBarState& state = bars_[bar];
    if (TSkinItemState* track = skinItem_->GetPartState(parts.Track, 0))
        track->DrawToDC(mem, local);
    auto drawPart = [&](int32_t part, const RECT& r, bool enabled, int element, bool center, bool skipIfLarger) {
        TSkinItemState* s =
            skinItem_->SelectPartState(part, enabled, hotElement_ == element, pressedElement_ == element);
        if (s)
            s->DrawToDC(mem, r, 0, 0, nullptr, center, skipIfLarger);
    };
    const RECT first = ArrowRect(bar, local, false);
    const RECT second = ArrowRect(bar, local, true);
    drawPart(parts.FirstButton, first, state.Scrollable, kBarElements[bar][0], false, false);
    drawPart(parts.FirstGlyph, first, state.Scrollable, kBarElements[bar][0], true, false);
    drawPart(parts.SecondButton, second, state.Scrollable, kBarElements[bar][1], false, false);
    drawPart(parts.SecondGlyph, second, state.Scrollable, kBarElements[bar][1], true, false);
    if (state.Scrollable && state.TrackLength > 0 && state.ThumbSize < state.TrackLength) {
        RECT thumb = local;
        const int from = state.ArrowLength + state.ThumbPos;
        if (bar == SB_HORZ) {
            thumb.left = from;
            thumb.right = from + state.ThumbSize;
        } else {
            thumb.top = from;
            thumb.bottom = from + state.ThumbSize;
        }
        drawPart(parts.Thumb, thumb, state.Scrollable, kBarElements[bar][2], false, false);
        drawPart(parts.Grip, thumb, enabled_, kBarElements[bar][2], true, true);
    }
    BitBlt(dc, rect.left, rect.top, w, h, mem, 0, 0, SRCCOPY);
}

bool TNCScrollBar::SizeBoxHasGrip() const
{
    if (addSizeGrid_)
        return true;
    // The box of a window sitting in the bottom-right corner of a sizable
    // window's client area works as that window's grip.
    RECT box = sizeBoxRect_;
    POINT corner{box.right, box.bottom};
    WindowToScreenPoint(Handle(), corner);
    for (HWND w = Handle(); w; w = GetParent(w)) {
        if (!(GetWindowLongW(w, GWL_STYLE) & WS_THICKFRAME))
            continue;
        RECT client{};
        GetClientRect(w, &client);
        POINT bottomRight{client.right, client.bottom};
        ClientToScreen(w, &bottomRight);
        return bottomRight.x == corner.x && bottomRight.y == corner.y;
    }
    return false;
}

void TNCScrollBar::PaintSizeBox(HDC dc)
{
    if (!sizeBoxShown_ || IsRectEmpty(&sizeBoxRect_))
        return;
    const RECT box = sizeBoxRect_;
    TSkinItemState* background = sizeGridItem_ ? sizeGridItem_->SelectPartState(0, true, gripHot_, false) : nullptr;
    if (!background || !background->DrawToDC(dc, box))
        FillBackground(dc, box);
    if (!SizeBoxHasGrip())
        return;
    TSkinItemState* grip = sizeGridItem_ ? sizeGridItem_->SelectPartState(1, true, gripHot_, false) : nullptr;
    if (grip) {
        const RECT r{box.right - grip->GetWidth(), box.bottom - grip->GetHeight(), box.right, box.bottom};
        grip->DrawToDC(dc, r);
        return;
    }
    RECT frame = box;
    const bool leftBar = GetWindowLongW(Handle(), GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    DrawFrameControl(dc, &frame, DFC_SCROLL, leftBar ? DFCS_SCROLLSIZEGRIPRIGHT : DFCS_SCROLLSIZEGRIP);
}

} // namespace lx
