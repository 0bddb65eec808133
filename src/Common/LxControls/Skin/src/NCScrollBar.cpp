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
// Indexed by SB_HORZ (0) and SB_VERT (1), so the order of the two rows must match those values.
// PaintBar takes the glyph and grip parts from here and draws them over the buttons and the thumb.
constexpr TBarParts kBarParts[2] = {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13}};
// Elements of the first arrow, the second arrow and the thumb, by bar.
constexpr int kBarElements[2][3] = {{TNCScrollBar::seLeftArrow, TNCScrollBar::seRightArrow, TNCScrollBar::seHorzThumb},
                                    {TNCScrollBar::seUpArrow, TNCScrollBar::seDownArrow, TNCScrollBar::seVertThumb}};

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}
// Length along the scrolling direction. For RECT{202, 2, 219, 102} a vertical bar gives 100 and a
// horizontal one 17.
int BarLength(const RECT& r, int bar)
{
    return bar == SB_HORZ ? Width(r) : Height(r);
}

// Owns a window DC and gives it back to the window it came from on scope exit. PaintNonClient
// relies on this when Paint throws: the handler there swallows the exception, and the DC is still
// released during unwinding.
class TWindowDC {
public:
    TWindowDC(HWND wnd, HDC dc) : m_wnd(wnd), m_dc(dc) {}
    ~TWindowDC()
    {
        if (m_dc) ReleaseDC(m_wnd, m_dc);
    }
    // A copy would release the same DC twice.
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_wnd;
    HDC m_dc;
};

// Owns a region handle. HandleNCPaint lends the handle to the previous window procedure through
// WParam, so the object has to outlive that call.
class TRegion {
public:
    explicit TRegion(HRGN region) : m_region(region) {}
    ~TRegion()
    {
        if (m_region) DeleteObject(m_region);
    }
    TRegion(const TRegion&) = delete;
    TRegion& operator=(const TRegion&) = delete;
    HRGN Get() const { return m_region; }

private:
    HRGN m_region;
};

// An off-screen bitmap of width x height selected into a memory DC.
class TOffscreen {
public:
    TOffscreen(HDC reference, int width, int height)
        : m_dc(CreateCompatibleDC(reference)), m_bitmap(CreateCompatibleBitmap(reference, width, height))
    {
        // m_old doubles as the success flag: it stays null when either object could not be created
        // or the selection failed, and Get then returns null.
        if (m_dc && m_bitmap) m_old = SelectObject(m_dc, m_bitmap);
    }
    ~TOffscreen()
    {
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // in first, then the bitmap and the DC are deleted.
        if (m_dc && m_old) SelectObject(m_dc, m_old);
        if (m_bitmap) DeleteObject(m_bitmap);
        if (m_dc) DeleteDC(m_dc);
    }
    TOffscreen(const TOffscreen&) = delete;
    TOffscreen& operator=(const TOffscreen&) = delete;
    HDC Get() const { return m_old ? m_dc : nullptr; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old = nullptr;
};

// value x numerator / denominator, rounded as MulDiv does, for a positive
// denominator; wide enough for any scroll range.
long long ScaleRounded(long long value, long long numerator, long long denominator)
{
    // Half the denominator is added away from zero before the truncating division: 10 x 100 / 30
    // becomes (1000 + 15) / 30 = 33, and -10 gives -33.
    const long long product = value * numerator;
    const long long half = denominator / 2;
    return (product >= 0 ? product + half : product - half) / denominator;
}

bool WindowAlive(HWND wnd)
{
    return wnd && IsWindow(wnd);
}

// A message for the modal loops of the bar, or false once the program quits
// (the quit message is put back for the main loop). Worker threads' queued
// calls keep running while the loop waits.
bool NextLoopMessage(MSG& msg)
{
    // The thread sleeps only when the queue is empty and no synchronized call was waiting. After
    // running such a call the queue is looked at again first, since the call may have posted
    // something.
    while (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!vcl::TThread::CheckSynchronize()) WaitMessage();
    }
    if (msg.message == WM_QUIT) {
        // PM_REMOVE has taken the quit message out of the queue, so without posting it again the
        // outer loop would go on running with its exit code lost.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    return true;
}

// Where a mouse message of the loops happened, in wnd's client coordinates.
POINT MessagePointInClient(const MSG& msg, HWND wnd)
{
    // Non-client messages carry screen coordinates, client ones are relative to the window that
    // received them. The loops also see messages for other windows of the thread, hence the
    // mapping from msg.hwnd.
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

TSkinControl::TSkinControl(vcl::TControl* control, TLxSkinEngine* engine) : m_engine(engine), m_control(control) {}

// The installed hooks capture this object, so they have to come off before it goes away.
TSkinControl::~TSkinControl()
{
    Unhook();
}

// Attaching the same control again just refreshes the handle. Hooking it a second time would store
// our own handler as m_previousHook, and CallPrevious would then call itself without end. A
// different control replaces the old one, which gets its handler back first.
void TSkinControl::HookControl(vcl::TWinControl* control)
{
    if (m_attachedControl != control) {
        if (m_attachedControl) m_attachedControl->WindowProc = m_previousHook;
        m_previousHook = control->WindowProc;
        control->WindowProc = [this](vcl::TMessage& message) { WindowProc(message); };
        m_attachedControl = control;
    }
    m_handle = control->Handle();
    m_subclassed = true;
}

// Subclasses a plain window through its window procedure. Unhook comes first because
// m_previousProc and m_instance have room for one window.
void TSkinControl::HookWindow(HWND wnd)
{
    Unhook();
    m_instance = vcl::MakeObjectInstance([this](vcl::TMessage& message) { WindowProc(message); });
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_instance)));
    m_rawWindow = wnd;
    m_handle = wnd;
    m_subclassed = true;
}

// Takes off whichever hook is in place, the control's handler or the raw window procedure, and
// clears the members so that a repeated call does nothing. m_handle is left as it is.
void TSkinControl::Unhook()
{
    if (m_attachedControl) {
        m_attachedControl->WindowProc = m_previousHook;
        m_attachedControl = nullptr;
        m_previousHook = nullptr;
    }
    if (m_instance) {
        if (WindowAlive(m_rawWindow) &&
            GetWindowLongPtrW(m_rawWindow, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(m_instance))
            SetWindowLongPtrW(m_rawWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        vcl::FreeObjectInstance(m_instance);
        m_instance = nullptr;
        m_previousProc = nullptr;
        m_rawWindow = nullptr;
    }
    m_subclassed = false;
}

void TSkinControl::CallPrevious(vcl::TMessage& message)
{
    if (m_attachedControl) {
        if (m_previousHook) m_previousHook(message);
    } else if (m_previousProc) {
        message.Result = CallWindowProcW(m_previousProc, m_rawWindow, message.Msg, message.WParam, message.LParam);
    }
}

// Entry point for both kinds of hook. When BeforeMessage returns false the message is finished:
// neither the previous handler nor AfterMessage sees it, so an override that still wants the
// default handling must call CallPrevious itself before returning false.
void TSkinControl::WindowProc(vcl::TMessage& message)
{
    // Controls recreate their windows; follow the current one.
    if (m_attachedControl && m_attachedControl->HandleAllocated()) m_handle = m_attachedControl->Handle();
    if (BeforeMessage(message)) {
        CallPrevious(message);
        AfterMessage(message);
    }
}

void TSkinControl::AfterMessage(vcl::TMessage& message)
{
    // A WParam of zero turns redrawing off, anything else turns it on. The flag is recorded after
    // the window has processed the message.
    if (message.Msg == WM_SETREDRAW) m_redraw = message.WParam != 0;
}

void TSkinControl::WindowDestroyed() {}

void TSkinControl::FillBackground(HDC dc, const RECT& rect)
{
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
}

// Refreshes m_windowRect and calls Paint with it. A DC passed in, as HandlePrint does, is used and
// stays the caller's; with a null one a DC for the window frame is fetched and released here. If
// the window is gone or has no rectangle nothing is painted.
void TSkinControl::PaintNonClient(HDC dc, HRGN region)
{
    if (!WindowAlive(m_handle) || !GetWindowRect(m_handle, &m_windowRect)) return;
    try {
        if (dc) {
            Paint(dc, m_windowRect);
            return;
        }
        TWindowDC windowDC(m_handle, GetNCPaintDC(m_handle, region));
        if (windowDC.Get()) Paint(windowDC.Get(), m_windowRect);
    } catch (...) {
        // A fault while painting the frame must not take the window's message down.
    }
}

// ---- Free functions ----

LPCWSTR HookPropertyName()
{
    return u"LX_HOOK_WNDPROP";
}

// Computes where the bars lie, in coordinates relative to the window's top-left corner. The client
// area already excludes the bars, so they sit against its edges: with client {2, 2, 202, 102} and
// metrics of 17, horz is {2, 102, 202, 119}, vert {202, 2, 219, 102} and sizeBox {202, 102, 219,
// 119}. A bar missing from the style leaves an empty rectangle, and on failure all three are
// empty.
bool GetScrollBarRects(HWND wnd, RECT& horz, RECT& vert, RECT& sizeBox)
{
    horz = vert = sizeBox = RECT{};
    RECT client{};
    if (!WindowAlive(wnd) || !GetClientRect(wnd, &client) || !ClientToWindowRect(wnd, client)) return false;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(wnd, GWL_EXSTYLE));
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const int cy = GetSystemMetrics(SM_CYHSCROLL);
    if (style & WS_HSCROLL) horz = RECT{client.left, client.bottom, client.right, client.bottom + cy};
    if (style & WS_VSCROLL) {
        // WS_EX_LEFTSCROLLBAR puts the vertical bar on the other side of the client area. The size
        // box takes its left and right edges from vert and so follows it.
        vert = (exStyle & WS_EX_LEFTSCROLLBAR) ? RECT{client.left - cx, client.top, client.left, client.bottom}
                                               : RECT{client.right, client.top, client.right + cx, client.bottom};
    }
    if ((style & WS_HSCROLL) && (style & WS_VSCROLL)) sizeBox = RECT{vert.left, horz.top, vert.right, horz.bottom};
    return true;
}

// ---- TNCScrollBar ----

TNCScrollBar::TNCScrollBar(vcl::TControl* control, TLxSkinEngine* engine) : TSkinControl(control, engine)
{
    // The hook record holds pointers back to this object and is published as a window property by
    // AttachCommon, so it must be withdrawn before the object dies.
    m_hook.Bar = this;
    m_hook.Repaint = &TNCScrollBar::RepaintThunk;
    m_hook.RepaintData = this;
}

// Handlers keep a copy of m_alive across calls that can run foreign code, and clearing the flag
// first tells those still on the stack not to touch the bar again. The timer and the window
// property go next, while the handle is still known; the base destructor then removes the hook.
TNCScrollBar::~TNCScrollBar()
{
    *m_alive = false;
    StopRepeat();
    RemoveHookProperty();
}

// Plain function for the Repaint pointer of the hook record; data is the RepaintData set in the
// constructor.
void TNCScrollBar::RepaintThunk(void* data)
{
    static_cast<TNCScrollBar*>(data)->Repaint();
}

void TNCScrollBar::AttachControl(vcl::TWinControl* control, bool thumbTracking)
{
    m_hotElement = seNone;
    HWND wnd = control->Handle();
    // RemoveHookProperty works on the current handle, so it has to run before HookControl switches
    // to the new window. Otherwise the old window would keep a property pointing at m_hook.
    if (wnd != Handle()) RemoveHookProperty();
    HookControl(control);
    AttachCommon(wnd, thumbTracking);
}

void TNCScrollBar::AttachWindow(HWND wnd, bool thumbTracking)
{
    m_hotElement = seNone;
    if (wnd != Handle()) RemoveHookProperty();
    HookWindow(wnd);
    AttachCommon(wnd, thumbTracking);
}

// Shared second half of both attach methods, run once the window is hooked. Skin items are loaded
// before the final Repaint because they decide whether the bar is active, and an inactive bar
// paints nothing.
void TNCScrollBar::AttachCommon(HWND wnd, bool thumbTracking)
{
    SetHandle(wnd);
    LoadSkinItems();
    // A property already on the window is left alone, whoever set it. RemoveHookProperty makes the
    // matching check and removes nothing but a pointer to this bar's own record.
    if (!GetPropW(wnd, HookPropertyName())) SetPropW(wnd, HookPropertyName(), &m_hook);
    // A form being designed shows no skinned bars at run time: the process
    // keeps its own scroll painting then.
    if (!Control() || !(Control()->ComponentState() & vcl::csDesigning)) InstallScrollHooks();
    // Positions and sizes measured on an earlier window must not carry over. Clearing m_tracking
    // as well lets UpdateBarInfo measure again, as it returns early while a drag is on.
    for (TBarState& bar : m_bars) bar = TBarState{};
    m_tracking = false;
    m_thumbTracking = thumbTracking;
    // A window already on screen shows the system's bars until its next
    // frame paint: the skinned ones replace them at once.
    Repaint();
}

void TNCScrollBar::RemoveHookProperty()
{
    HWND wnd = Handle();
    if (WindowAlive(wnd) && GetPropW(wnd, HookPropertyName()) == &m_hook) RemovePropW(wnd, HookPropertyName());
}

// Looks up the skin items by name and notes the engine's generation they belong to. The bar
// becomes active only when it is enabled and its item was found; without an engine both items are
// null and the system's bars stay. PaintBar uses m_skinItem without a check because Paint stops
// first when the bar is inactive.
void TNCScrollBar::LoadSkinItems()
{
    TLxSkinEngine* engine = Engine();
    m_skinItem = engine ? engine->GetItem(m_skinName) : nullptr;
    m_sizeGridItem = engine ? engine->GetItem(m_sizeGridSkinName) : nullptr;
    m_itemsGeneration = engine ? engine->Generation() : 0;
    m_hook.Active = m_enabled && m_skinItem;
}

// The cached item pointers count as current while the engine's generation number matches.
// BeforeMessage and Paint call this before they use them, so a reloaded skin is picked up even
// without CM_SKINCHANGED.
void TNCScrollBar::RefreshItems()
{
    if (Engine() && Engine()->Generation() != m_itemsGeneration) LoadSkinItems();
}

// Active is brought up to date before SetWindowPos, whose SWP_FRAMECHANGED makes the window
// recalculate its frame; messages arriving from that call already see the new state.
void TNCScrollBar::SetEnabled(bool on)
{
    if (on == m_enabled) return;
    m_enabled = on;
    LoadSkinItems();
    if (WindowAlive(Handle()))
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TNCScrollBar::SetSkinName(const String& name)
{
    if (name == m_skinName) return;
    m_skinName = name;
    LoadSkinItems();
}

void TNCScrollBar::SetSizeGridSkinName(const String& name)
{
    if (name == m_sizeGridSkinName) return;
    m_sizeGridSkinName = name;
    LoadSkinItems();
}

// Copies the settings one by one instead of the whole hook record, because Bar and RepaintData in
// it must go on pointing at this object. SetEnabled comes last, so the frame change it may cause
// happens with the new skin names loaded.
void TNCScrollBar::Assign(const TNCScrollBar& source)
{
    m_hook.SuppressSystemRedraw = source.m_hook.SuppressSystemRedraw;
    m_hook.HandleTimers = source.m_hook.HandleTimers;
    m_hook.TimerClipping = source.m_hook.TimerClipping;
    m_addSizeGrid = source.m_addSizeGrid;
    SetSkinName(source.m_skinName);
    SetSizeGridSkinName(source.m_sizeGridSkinName);
    SetEnabled(source.m_enabled);
}

// ---- Geometry ----

void TNCScrollBar::UpdateGeometry()
{
    HWND wnd = Handle();
    const DWORD style = WindowAlive(wnd) ? static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE)) : 0;
    m_sizeBoxShown = (style & WS_HSCROLL) && (style & WS_VSCROLL);
    GetScrollBarRects(wnd, m_horzRect, m_vertRect, m_sizeBoxRect);
    if (!m_sizeBoxShown && m_addSizeGrid && (style & WS_VSCROLL)) {
        // A lone vertical bar gives up its bottom square to the grip.
        m_sizeBoxShown = true;
        // The square is as high as the bar is wide: a bar {202, 2, 219, 102} keeps {202, 2, 219,
        // 85} and the box becomes {202, 85, 219, 102}.
        const int side = Width(m_vertRect);
        m_sizeBoxRect = RECT{m_vertRect.left, std::max(0, m_vertRect.bottom - side), m_vertRect.right,
                             m_vertRect.bottom};
        m_vertRect.bottom = m_sizeBoxRect.top;
    }
    // On a bar too short for two full arrows each gets half: with a metric of 17 a bar 20 pixels
    // long has arrows of 10. For a missing bar the rectangle is empty and the length 0.
    m_bars[SB_HORZ].ArrowLength = std::min(GetSystemMetrics(SM_CXHSCROLL), Width(m_horzRect) / 2);
    m_bars[SB_VERT].ArrowLength = std::min(GetSystemMetrics(SM_CYVSCROLL), Height(m_vertRect) / 2);
}

// Reads the window's scroll information and turns it into pixels. With nMin 0, nMax 99, nPage 10
// and a bar of 234 pixels with arrows of 17, the track is 200, the thumb 10 x 200 / 100 = 20, and
// position 45 puts it at 45 x 180 / 90 = 90. It needs the rectangles from UpdateGeometry, so that
// has to run first.
void TNCScrollBar::UpdateBarInfo(int bar)
{
    // During the bar's own drag ThumbTrackingLoop sets ThumbPos straight from the mouse.
    // Recomputing it from the position here would make the thumb jump to the nearest scroll step.
    if (m_tracking) return;
    TBarState& state = m_bars[bar];
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    if (!WindowAlive(Handle()) || !GetScrollInfo(Handle(), bar, &si)) si = SCROLLINFO{};
    const bool horizontal = bar == SB_HORZ;
    const int metric = GetSystemMetrics(horizontal ? SM_CXHSCROLL : SM_CYVSCROLL);
    const int minThumb = GetSystemMetrics(horizontal ? SM_CXHTHUMB : SM_CYVTHUMB);
    const int track = std::max(0, BarLength(horizontal ? m_horzRect : m_vertRect, bar) - 2 * metric);
    // Wide enough for any pair of ints: a range from INT_MIN to INT_MAX must not wrap.
    const long long count = static_cast<long long>(si.nMax) - si.nMin + 1;
    const long long page = si.nPage;
    int thumb = minThumb;
    // With a page size the thumb is proportional but at least 16 pixels long; without one it keeps
    // the system's thumb size. The next line then cuts it down to the track, which may be shorter
    // still.
    if (si.nPage && count > 0) thumb = static_cast<int>(std::max<long long>(ScaleRounded(page, track, count), 16));
    thumb = std::min(thumb, track);
    // A page that covers the whole range leaves nothing to scroll: 100 lines with a page of 100
    // are not scrollable, with a page of 99 they are.
    state.Scrollable = count > 0 && page < count;
    // During a drag the thumb shows the position being dragged to: the bar's
    // own when it runs the drag, the window's track position otherwise.
    int position = si.nPos;
    if (m_hook.UseTrackPos) position = m_thumbTracking ? m_hook.TrackPos : si.nTrackPos;
    state.ThumbPos = 0;
    if (state.Scrollable) {
        const long long span = track - thumb;
        // The highest position a window can reach is nMax - nPage + 1, so count - page steps are
        // spread over the free part of the track. The clamp keeps the thumb inside for positions
        // outside the range.
        const long long offset = ScaleRounded(static_cast<long long>(position) - si.nMin, span, count - page);
        state.ThumbPos = static_cast<int>(std::clamp<long long>(offset, 0, std::max<long long>(span, 0)));
    }
    state.Info = si;
    state.TrackLength = track;
    state.ArrowMetric = metric;
    state.ThumbSize = thumb;
}

// Maps a distance from the start of the bar to an area. Client coordinates serve directly, since
// both bars start at the client area's origin. With arrows of 17, a track of 200 and a thumb of 20
// at 90, offsets 0 to 16 are the first arrow, 17 to 106 the page before, 107 to 126 the thumb, 127
// to 216 the page after, 217 to 233 the second arrow, and 234 lies beyond.
int TNCScrollBar::GetBarElement(int offset, int bar) const
{
    const TBarState& s = m_bars[bar];
    const int a = s.ArrowLength;
    if (offset < a) return baFirstArrow;
    if (offset < a + s.ThumbPos) return baPageBefore;
    if (offset < a + s.ThumbPos + s.ThumbSize) return baThumb;
    if (offset < a + s.TrackLength) return baPageAfter;
    if (offset < 2 * a + s.TrackLength) return baSecondArrow;
    return baBeyond;
}

// Takes a point relative to the window's corner, like the rectangles, not a client point. The size
// box does not count as a bar.
bool TNCScrollBar::OverBars(POINT windowPoint) const
{
    return PtInRect(&m_horzRect, windowPoint) || PtInRect(&m_vertRect, windowPoint);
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
    // While the bar is inactive everything goes through to the window untouched, which leaves it
    // the system's bars.
    if (!m_hook.Active) return true;
    switch (message.Msg) {
    case WM_NCPAINT: return HandleNCPaint(message);
    case WM_PRINT: HandlePrint(message); return false;
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE: return !HandleMouseMove(message);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: return !HandleMouseDown(message);
    case WM_NCLBUTTONUP: {
        // The release ends the auto-repeat and the pressed look wherever it happens. The remaining
        // steps apply to a release over a bar, where the frame is painted again after the default
        // handling.
        StopRepeat();
        m_hook.UseTrackPos = false;
        m_pressedElement = seNone;
        const auto hit = static_cast<LRESULT>(message.WParam);
        if (hit != HTHSCROLL && hit != HTVSCROLL) return true;
        // The copy outlives the bar. The previous handler may run application code that destroys
        // it, so the flag must be tested before any member is used again.
        auto alive = m_alive;
        CallPrevious(message);
        if (*alive) Repaint();
        return false;
    }
    case WM_LBUTTONUP: {
        StopRepeat();
        if (m_pressedElement == seNone) return true;
        m_pressedElement = seNone;
        auto alive = m_alive;
        CallPrevious(message);
        if (*alive) Repaint();
        return false;
    }
    case WM_TIMER:
        if (message.WParam != RepeatTimerId) return true;
        if (m_repeating) {
            auto alive = m_alive;
            SendScroll(m_repeatMessage, m_repeatCode);
            // The scroll handler may have destroyed the bar or ended the repeat, so both are
            // checked before the next tick is set. Setting the timer again under the same id
            // replaces the longer first delay with RepeatInterval.
            if (*alive && m_repeating && WindowAlive(Handle()))
                SetTimer(Handle(), RepeatTimerId, RepeatInterval, nullptr);
        } else if (WindowAlive(Handle())) {
            // A tick that was already queued when the repeat ended, or a timer left over, is
            // silenced here. Either way the window never sees this timer id.
            KillTimer(Handle(), RepeatTimerId);
        }
        return false;
    case WM_HSCROLL:
    case WM_VSCROLL: HandleScroll(message); return false;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE: return !HandleMouseLeave(message);
    case kDeleteAllItems:
        // Raised before the control handles the message and lowered again in AfterMessage, which
        // runs because this case returns true.
        if (AttachedControl()) m_hook.DeleteAllInProgress = true;
        return true;
    default: return true;
    }
}

void TNCScrollBar::AfterMessage(vcl::TMessage& message)
{
    switch (message.Msg) {
    case WM_WINDOWPOSCHANGED:
        // Applies to plain windows hooked through AttachWindow; an attached control gets no
        // repaint from here.
        if (!AttachedControl() && m_hook.Active) Repaint();
        break;
    case kDeleteAllItems: m_hook.DeleteAllInProgress = false; break;
    case CM_SKINCHANGED: LoadSkinItems(); break;
    default: break;
    }
    TSkinControl::AfterMessage(message);
}

// Runs after the window has processed WM_NCDESTROY. The timer and the property need the handle, so
// SetHandle(nullptr) comes last. The bar object itself lives on and can be attached again.
void TNCScrollBar::WindowDestroyed()
{
    StopRepeat();
    RemoveHookProperty();
    m_hotElement = m_pressedElement = seNone;
    m_hook.UseTrackPos = false;
    SetGripHot(false);
    SetHandle(nullptr);
}

// Lets the window paint its frame with the bars cut out of the update region, then draws the
// skinned bars into the gap. This way the system's bars do not flash up first. Returning true
// hands the unchanged message to the default path.
bool TNCScrollBar::HandleNCPaint(vcl::TMessage& message)
{
    HWND wnd = Handle();
    RECT wr{};
    if (!GetWindowRect(wnd, &wr)) return true;
    HRGN update = nullptr;
    const auto given = reinterpret_cast<HRGN>(message.WParam);
    // WM_NCPAINT passes a region in screen coordinates, or 1 for the entire frame. A given region
    // belongs to the sender and is copied before anything is cut from it.
    if (message.WParam > 1) {
        update = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(update, given, nullptr, RGN_COPY);
    } else {
        update = CreateRectRgn(0, 0, 0, 0);
        // The window's own shape is relative to its corner and has to be moved to screen
        // coordinates. Without such a shape the window rectangle serves.
        if (GetWindowRgn(wnd, update) != ERROR)
            OffsetRgn(update, wr.left, wr.top);
        else
            SetRectRgn(update, wr.left, wr.top, wr.right + 1, wr.bottom + 1);
    }
    TRegion region(update);
    UpdateGeometry();
    for (RECT r : {m_horzRect, m_vertRect, m_sizeBoxShown ? m_sizeBoxRect : RECT{}}) {
        if (IsRectEmpty(&r)) continue;
        // The bar rectangles are relative to the window, the update region to the screen.
        OffsetRect(&r, wr.left, wr.top);
        TRegion cut(CreateRectRgn(r.left, r.top, r.right, r.bottom));
        CombineRgn(region.Get(), region.Get(), cut.Get(), RGN_DIFF);
    }
    const WPARAM original = message.WParam;
    message.WParam = reinterpret_cast<WPARAM>(region.Get());
    auto alive = m_alive;
    CallPrevious(message);
    if (!*alive) return false;
    // The sender gets its own value back, since the temporary region is deleted on return.
    message.WParam = original;
    PaintNonClient(nullptr, nullptr);
    return false;
}

// Same scheme as HandleNCPaint, but for a DC supplied by the sender: the bars are clipped out
// while the window prints itself. The clipping must be undone by RestoreDC before the bars are
// drawn, or they would be clipped away too, and they are drawn only if the frame was asked for.
void TNCScrollBar::HandlePrint(vcl::TMessage& message)
{
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    UpdateGeometry();
    const int saved = SaveDC(dc);
    for (const RECT& r : {m_horzRect, m_vertRect, m_sizeBoxShown ? m_sizeBoxRect : RECT{}})
        if (!IsRectEmpty(&r)) ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    auto alive = m_alive;
    CallPrevious(message);
    if (!*alive) return;
    RestoreDC(dc, saved);
    if (message.LParam & PRF_NONCLIENT) PaintNonClient(dc, nullptr);
}

// Works out what the mouse is over and makes it the hot element. The result true means the message
// is consumed, which is the case over the bars and over the grip.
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
        // A client message brings no hit-test code, so one is derived by comparing the point,
        // converted to window coordinates, with the rectangles.
        POINT inWindow = point;
        ClientToScreen(wnd, &inWindow);
        ScreenToWindowPoint(wnd, inWindow);
        if (PtInRect(&m_vertRect, inWindow))
            hit = HTVSCROLL;
        else if (PtInRect(&m_horzRect, inWindow))
            hit = HTHSCROLL;
        else if (m_sizeBoxShown && m_addSizeGrid && PtInRect(&m_sizeBoxRect, inWindow))
            hit = HTBOTTOMRIGHT;
    }
    if ((hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) && m_addSizeGrid) {
        if (!m_gripHot) {
            m_gripHot = true;
            if (GetCapture() == wnd) m_gripSavedCursor = SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
        }
        m_hotElement = seNone;
        Repaint();
        return true;
    }
    SetGripHot(false);
    // Over the page areas element stays seNone: just the arrows and the thumb have a hot look.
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
    if (element != m_hotElement) {
        m_hotElement = element;
        Repaint();
    }
    // Windows drops a tracking request once it has sent the leave message, so it is renewed on
    // each move over a hot element, even when the element has not changed.
    if (m_hotElement != seNone && WindowAlive(Handle())) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_NONCLIENT | TME_LEAVE;
        track.hwndTrack = Handle();
        TrackMouseEvent(&track);
    }
}

void TNCScrollBar::SetPressedElement(int element)
{
    if (element == m_pressedElement) return;
    m_pressedElement = element;
    Repaint();
}

// Leaving the grip puts back the cursor that HandleMouseMove saved, if it saved one. Clearing it
// afterwards prevents a second restore.
void TNCScrollBar::SetGripHot(bool hot)
{
    if (m_gripHot == hot) return;
    m_gripHot = hot;
    if (!hot && m_gripSavedCursor) {
        SetCursor(m_gripSavedCursor);
        m_gripSavedCursor = nullptr;
    }
}

// Starts what a click calls for: auto-repeat on arrows and page areas, a drag on the thumb,
// resizing on the grip. False passes the click on to the window. The coordinates are measured
// afresh because the window may have changed since the last paint.
bool TNCScrollBar::HandleMouseDown(vcl::TMessage& message)
{
    HWND wnd = Handle();
    UpdateGeometry();
    const POINT screen = MAKEPOINT(message.LParam);
    POINT point = screen;
    ScreenToClient(wnd, &point);
    const auto hit = static_cast<LRESULT>(message.WParam);
    if ((hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) && m_addSizeGrid) {
        SizeTrackingLoop(screen);
        return true;
    }
    if (hit != HTHSCROLL && hit != HTVSCROLL) return false;
    const int bar = hit == HTHSCROLL ? SB_HORZ : SB_VERT;
    const UINT scrollMessage = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    UpdateBarInfo(bar);
    if (!m_bars[bar].Scrollable) return true; // a bar with nothing to scroll swallows the click
    const int area = GetBarElement(bar == SB_HORZ ? point.x : point.y, bar);
    int element = seNone;
    if (area == baFirstArrow)
        element = kBarElements[bar][0];
    else if (area == baSecondArrow)
        element = kBarElements[bar][1];
    else if (area == baThumb)
        element = kBarElements[bar][2];
    // Must come before the switch, because the drag and the first scroll message run inside it and
    // should already show the pressed part.
    SetPressedElement(element);
    switch (area) {
    case baBeyond:
        if (!m_addSizeGrid) return false;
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
        // The drag starts from the current position, and UseTrackPos tells UpdateBarInfo to show
        // the tracked position from now on. It is set for both ways of dragging and cleared by
        // SB_ENDSCROLL or the button release.
        m_hook.TrackPos = m_bars[bar].Info.nPos;
        m_hook.UseTrackPos = true;
        m_dragStart = point;
        m_dragStartThumbPos = m_bars[bar].ThumbPos;
        // Without own tracking the default window procedure runs the drag, and the thumb follows
        // the track position the system reports.
        if (!m_thumbTracking) return false;
        ThumbTrackingLoop(bar, scrollMessage);
        return true;
    default: return false;
    }
}

bool TNCScrollBar::HandleMouseLeave(vcl::TMessage& message)
{
    if (m_hotElement == seNone) {
        if (message.Msg == WM_NCMOUSELEAVE) Repaint();
        return false;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToWindowPoint(Handle(), cursor);
    UpdateGeometry();
    // A leave message can arrive while the cursor is still over a bar, for instance when it passes
    // from the client area to the frame. The hot state and a running repeat are kept then.
    if (OverBars(cursor)) return false;
    StopRepeat();
    auto alive = m_alive;
    CallPrevious(message);
    if (!*alive) return true;
    // Looked at after the call, as the previous handler may have changed either element in the
    // meantime.
    const bool changed = m_hotElement != seNone || m_pressedElement != seNone;
    m_hotElement = m_pressedElement = seNone;
    if (changed) Repaint();
    return true;
}

// Derives the pressed element from the scroll code before passing the message on, so whatever is
// painted during the scrolling already shows it. This also covers scroll messages that did not
// start with a click handled here. The horizontal codes share their values with the vertical ones,
// so one switch serves both.
void TNCScrollBar::HandleScroll(vcl::TMessage& message)
{
    const bool horizontal = message.Msg == WM_HSCROLL;
    const WORD code = LOWORD(static_cast<DWORD>(message.WParam));
    switch (code) {
    case SB_LINEUP: m_pressedElement = horizontal ? seLeftArrow : seUpArrow; break;
    case SB_LINEDOWN: m_pressedElement = horizontal ? seRightArrow : seDownArrow; break;
    case SB_PAGEUP:
    case SB_PAGEDOWN: m_pressedElement = seNone; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: m_pressedElement = horizontal ? seHorzThumb : seVertThumb; break;
    default: break;
    }
    auto alive = m_alive;
    CallPrevious(message);
    if (!*alive) return;
    if (code == SB_THUMBTRACK) {
        Repaint();
    } else if (code == SB_ENDSCROLL) {
        m_pressedElement = seNone;
        // The drag is over, so the thumb goes back to showing the window's real position, which
        // may differ from the one dragged to.
        m_hook.UseTrackPos = false;
        Repaint();
    }
}

// ---- Auto-repeat and tracking ----

void TNCScrollBar::SendScroll(UINT scrollMessage, WORD code, int position)
{
    // MAKEWPARAM keeps the low 16 bits of the position; the full value of a drag stands in
    // m_hook.TrackPos.
    if (WindowAlive(Handle())) SendMessageW(Handle(), scrollMessage, MAKEWPARAM(code, position), 0);
}

void TNCScrollBar::StartRepeat(UINT scrollMessage, WORD code)
{
    m_repeatMessage = scrollMessage;
    m_repeatCode = code;
    // Set before the first message so that its handler can end the repeat through StopRepeat; the
    // check after sending then starts no timer.
    m_repeating = true;
    auto alive = m_alive;
    SendScroll(scrollMessage, code);
    if (!*alive || !m_repeating || !WindowAlive(Handle())) return;
    UINT delay = GetCaretBlinkTime();
    // A blink time of 530 is used as it is; 0 or anything above 5000, which includes INFINITE,
    // becomes 500 milliseconds.
    if (delay == 0 || delay > 10 * kFallbackRepeatDelay) delay = kFallbackRepeatDelay;
    SetTimer(Handle(), RepeatTimerId, delay, nullptr);
}

void TNCScrollBar::StopRepeat()
{
    if (!m_repeating) return;
    m_repeating = false;
    if (WindowAlive(Handle())) KillTimer(Handle(), RepeatTimerId);
}

// Modal loop for the bar's own thumb drag. Each mouse move is turned into a thumb offset and a
// scroll position, and the window gets SB_THUMBTRACK when the position changes. SB_THUMBPOSITION
// and SB_ENDSCROLL follow at the end.
void TNCScrollBar::ThumbTrackingLoop(int bar, UINT scrollMessage)
{
    HWND wnd = Handle();
    UpdateGeometry();
    UpdateBarInfo(bar);
    // The range is frozen for the whole drag, so a window that changes its scroll range while
    // scrolling does not shift the scale under the mouse.
    const SCROLLINFO si = m_bars[bar].Info;
    m_tracking = true;
    // Changes are counted from where the thumb stands, so that a drag that
    // does not move it sends no SB_THUMBTRACK.
    m_hook.TrackPos = si.nPos;
    SetCapture(wnd);
    // A dispatched message may destroy the window, or the bar with it: after
    // each one the loop looks at both before touching anything.
    auto alive = m_alive;
    auto ended = [&] { return !*alive || !WindowAlive(wnd); };
    // The last reachable position leaves a full page visible: nMax 99 with a page of 10 gives 90.
    const int maxPos = si.nPage ? si.nMax - static_cast<int>(si.nPage) + 1 : si.nMax;
    MSG msg{};
    while (!ended() && NextLoopMessage(msg)) {
        const bool move = msg.message == WM_NCMOUSEMOVE || msg.message == WM_MOUSEMOVE;
        if (move && (msg.message == WM_NCMOUSEMOVE || (msg.wParam & MK_LBUTTON))) {
            const POINT cursor = MessagePointInClient(msg, wnd);
            TBarState& state = m_bars[bar];
            // The distance from the click is added to the thumb's place at that moment, so the
            // thumb keeps its grab point under the cursor.
            int offset = (bar == SB_HORZ ? cursor.x - m_dragStart.x : cursor.y - m_dragStart.y) + m_dragStartThumbPos;
            offset = std::max(0, offset);
            const int range = state.TrackLength - state.ThumbSize;
            int position = si.nPos;
            if (range <= 0) {
                offset = 0; // the thumb fills the track: nothing to drag
            } else if (offset < range) {
                // With nMin 0, maxPos 90 and 180 free pixels, an offset of 60 gives position 30.
                // From 180 on the end is set directly.
                position = si.nMin + MulDiv(offset, maxPos - si.nMin, range);
            } else {
                offset = range;
                position = maxPos;
            }
            position = std::max(position, si.nMin);
            state.ThumbPos = offset;
            if (position == m_hook.TrackPos) {
                // The mouse moved by less than one scroll step: the thumb still follows by pixels,
                // but the window is not told.
                Repaint();
            } else {
                m_hook.TrackPos = position;
                SendScroll(scrollMessage, SB_THUMBTRACK, position);
                // Paints the scrolled content at once, as further mouse moves would otherwise keep
                // pushing the paint messages back.
                if (!ended()) UpdateWindow(wnd);
            }
            continue;
        }
        const bool buttonUp = msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP;
        Dispatch(msg);
        if (buttonUp || move) break; // released, or moved without the button held
    }
    if (!*alive) {
        // The bar no longer exists here, so nothing but locals may be used. The capture is still
        // given up if the window holds it.
        if (GetCapture() == wnd) ReleaseCapture();
        return;
    }
    // Cleared before the closing messages so that the repaints they cause measure the bar again.
    m_tracking = false;
    SendScroll(scrollMessage, SB_THUMBPOSITION, m_hook.TrackPos);
    if (*alive) SendScroll(scrollMessage, SB_ENDSCROLL);
    if (GetCapture() == wnd && WindowAlive(wnd)) ReleaseCapture();
}

// Modal loop for dragging the grip. The new size is the size at the start plus the cursor's way
// since then: a window 300 wide with the cursor moved from 500 to 520 becomes 320. Counting from
// the start, not from the last move, keeps errors from adding up when the window refuses a size.
void TNCScrollBar::SizeTrackingLoop(POINT start)
{
    HWND wnd = Handle();
    const bool leftBar = GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, leftBar ? IDC_SIZENESW : IDC_SIZENWSE));
    SetCapture(wnd);
    POINT last = start;
    RECT startRect{};
    GetWindowRect(wnd, &startRect);
    auto alive = m_alive;
    auto ended = [&] { return !*alive || !WindowAlive(wnd); };
    MSG msg{};
    while (!ended() && NextLoopMessage(msg)) {
        const bool move = msg.message == WM_NCMOUSEMOVE || (msg.message == WM_MOUSEMOVE && (msg.wParam & MK_LBUTTON));
        if (move) {
            POINT cursor = MessagePointInClient(msg, wnd);
            ClientToScreen(wnd, &cursor);
            // Windows can send mouse moves without any movement; resizing on those would repaint
            // the frame for nothing.
            if (cursor.x == last.x && cursor.y == last.y) continue;
            last = cursor;
            SetWindowPos(wnd, nullptr, 0, 0, Width(startRect) + cursor.x - start.x,
                         Height(startRect) + cursor.y - start.y,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOCOPYBITS);
            if (!ended()) UpdateWindow(wnd);
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP ||
            (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE))
            break; // the size reached stays
        Dispatch(msg);
    }
    SetCursor(previous);
    if (!*alive) {
        if (GetCapture() == wnd) ReleaseCapture();
        return;
    }
    Repaint();
    if (GetCapture() == wnd) ReleaseCapture();
}

// ---- Painting ----

void TNCScrollBar::Repaint()
{
    // Hidden windows and inactive bars are skipped, so callers may ask for a repaint whenever some
    // state changed.
    if (m_hook.Active && WindowAlive(Handle()) && IsWindowVisible(Handle())) PaintNonClient(nullptr, nullptr);
}

void TNCScrollBar::Paint(HDC dc, const RECT& windowRect)
{
    RefreshItems();
    if (!m_hook.Active) return;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE));
    const bool horz = style & WS_HSCROLL;
    const bool vert = style & WS_VSCROLL;
    if (!horz && !vert) {
        // With no bars in the style the old rectangles would still catch the mouse in OverBars.
        m_horzRect = m_vertRect = m_sizeBoxRect = RECT{};
        return;
    }
    const int w = Width(windowRect);
    const int h = Height(windowRect);
    if (w <= 0 || h <= 0 || w > 10000 || h > 10000) return;
    UpdateGeometry();
    const RECT whole{0, 0, w, h};
    // True for a non-empty rectangle that lies completely within the window. In a window too small
    // for its bars a bar sticking out is not drawn.
    auto fits = [&](const RECT& r) {
        RECT inside{};
        return !IsRectEmpty(&r) && IntersectRect(&inside, &r, &whole) && EqualRect(&inside, &r);
    };
    if (horz && fits(m_horzRect)) PaintBar(dc, SB_HORZ, m_horzRect);
    if (vert && fits(m_vertRect)) PaintBar(dc, SB_VERT, m_vertRect);
    if ((horz && vert) || (vert && m_addSizeGrid)) PaintSizeBox(dc);
}

// Works in the coordinates of barRect, so PaintBar can pass its off-screen rectangle. The lengths
// come from UpdateGeometry, which must have run.
RECT TNCScrollBar::ArrowRect(int bar, const RECT& barRect, bool second) const
{
    const int a = m_bars[bar].ArrowLength;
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

// Composes the bar off-screen in layers, track, buttons, glyphs, thumb, grip, and copies it over
// in one go to avoid flicker. If no bitmap can be had the bar is left unpainted.
void TNCScrollBar::PaintBar(HDC dc, int bar, const RECT& rect)
{
    UpdateBarInfo(bar);
    const int w = Width(rect);
    const int h = Height(rect);
    TOffscreen off(dc, w, h);
    HDC mem = off.Get();
    if (!mem) return;
    SetStretchBltMode(mem, COLORONCOLOR);
    // Starts from the pixels already there, so places the skin leaves open keep what was under
    // them.
    BitBlt(mem, 0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);
    const RECT local{0, 0, w, h};
    const TBarParts& parts = kBarParts[bar];
    const TBarState& state = m_bars[bar];
    if (TSkinItemState* track = m_skinItem->GetPartState(parts.Track, 0)) track->DrawToDC(mem, local);
    auto drawPart = [&](int32_t part, const RECT& r, bool enabled, int element, bool center, bool skipIfLarger) {
        TSkinItemState* s = m_skinItem->SelectPartState(part, enabled, m_hotElement == element,
                                                        m_pressedElement == element);
        if (s) s->DrawToDC(mem, r, 0, 0, nullptr, center, skipIfLarger);
    };
    const RECT first = ArrowRect(bar, local, false);
    const RECT second = ArrowRect(bar, local, true);
    drawPart(parts.FirstButton, first, state.Scrollable, kBarElements[bar][0], false, false);
    drawPart(parts.FirstGlyph, first, state.Scrollable, kBarElements[bar][0], true, false);
    drawPart(parts.SecondButton, second, state.Scrollable, kBarElements[bar][1], false, false);
    drawPart(parts.SecondGlyph, second, state.Scrollable, kBarElements[bar][1], true, false);
    // The thumb is left out when there is nothing to scroll or when it would fill the track and
    // could not move.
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
        drawPart(parts.Grip, thumb, m_enabled, kBarElements[bar][2], true, true);
    }
    BitBlt(dc, rect.left, rect.top, w, h, mem, 0, 0, SRCCOPY);
}

bool TNCScrollBar::SizeBoxHasGrip() const
{
    if (m_addSizeGrid) return true;
    // The box of a window sitting in the bottom-right corner of a sizable
    // window's client area works as that window's grip.
    RECT box = m_sizeBoxRect;
    POINT corner{box.right, box.bottom};
    WindowToScreenPoint(Handle(), corner);
    // Climbs from the window itself to the first one with a sizing border, and that one decides.
    // If none has such a border there is nothing to resize and no grip is shown.
    for (HWND w = Handle(); w; w = GetParent(w)) {
        if (!(GetWindowLongW(w, GWL_STYLE) & WS_THICKFRAME)) continue;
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
    if (!m_sizeBoxShown || IsRectEmpty(&m_sizeBoxRect)) return;
    const RECT box = m_sizeBoxRect;
    TSkinItemState* background = m_sizeGridItem ? m_sizeGridItem->SelectPartState(0, true, m_gripHot, false) : nullptr;
    // The plain background stands in when the skin has no such item or state, and also when
    // drawing it fails.
    if (!background || !background->DrawToDC(dc, box)) FillBackground(dc, box);
    if (!SizeBoxHasGrip()) return;
    TSkinItemState* grip = m_sizeGridItem ? m_sizeGridItem->SelectPartState(1, true, m_gripHot, false) : nullptr;
    if (grip) {
        // The grip keeps its own size and sits in the bottom-right corner of the box.
        const RECT r{box.right - grip->GetWidth(), box.bottom - grip->GetHeight(), box.right, box.bottom};
        grip->DrawToDC(dc, r);
        return;
    }
    RECT frame = box;
    // Without a skinned grip the system's own is drawn, mirrored when the vertical bar is on the
    // left.
    const bool leftBar = GetWindowLongW(Handle(), GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
    DrawFrameControl(dc, &frame, DFC_SCROLL, leftBar ? DFCS_SCROLLSIZEGRIPRIGHT : DFCS_SCROLLSIZEGRIP);
}

} // namespace lx
