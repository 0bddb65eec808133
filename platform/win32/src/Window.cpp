// Window objects: creation and destruction, the client area through
// WM_NCCALCSIZE, show states, z-order and position.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <set>

#include "Desktop.h"
#include "Host.h"
#include "Internal.h"
#include "base/WString.h"

namespace win32 {
namespace {

// The handles that name a window. CreateWindowExW enters a handle before its first message, and
// NcDestroy takes it out after the last.
std::set<HWND>& Live()
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& live = *new std::set<HWND>{};
    return live;
}

// Windows without a parent in z-order, the front of the vector being the topmost.
std::vector<HWND>& TopList()
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& tops = *new std::vector<HWND>{};
    return tops;
}

// The vector returned is the z-order itself and not a copy, so edits through it restack the
// window. The choice depends on wnd->parent, which must still be the old parent when a window is
// being unlinked.
std::vector<HWND>& SiblingsOf(HWND wnd)
{
    return wnd->parent ? wnd->parent->children : TopList();
}

void Unlink(HWND wnd)
{
    auto& list = SiblingsOf(wnd);
    list.erase(std::remove(list.begin(), list.end(), wnd), list.end());
}

// Takes the window out of its siblings' list and puts it back at the requested place. With A, B, C
// from front to back, placing C after A gives A, C, B.
void PlaceInZOrder(HWND wnd, HWND after)
{
    auto& list = SiblingsOf(wnd);
    list.erase(std::remove(list.begin(), list.end(), wnd), list.end());
    if (after == HWND_BOTTOM) {
        // The back of the list is the bottom of the z-order.
        list.push_back(wnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !IsLive(after)) {
        // The special values are no real windows and are compared before IsLive is asked. A dead
        // handle is treated like HWND_TOP.
        list.insert(list.begin(), wnd);
    } else {
        auto it = std::find(list.begin(), list.end(), after);
        // An `after` that is live but no sibling, or is the window itself, is not found here, and
        // the window goes to the bottom.
        list.insert(it == list.end() ? list.end() : it + 1, wnd);
    }
    // Qt is told when a visible window reaches the front. Other moves change the list alone, which
    // VisibleRegion reads for overlap.
    if (wnd->widget && wnd->widget->isVisible() && list.front() == wnd) wnd->widget->raise();
}

// An owned window is a dialog to Qt: only windows of the transient kinds
// tell the window manager whom they belong to.
Qt::WindowFlags TopLevelFlags(HWND wnd)
{
    Qt::WindowFlags flags = (wnd->owner ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint;
    // A tool window replaces the dialog or window kind chosen above, whether or not it has an
    // owner.
    if (wnd->exStyle & WS_EX_TOOLWINDOW) flags = Qt::Tool | Qt::FramelessWindowHint;
    if (wnd->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    // Input passes through when both styles are set; either one alone leaves the window clickable.
    if ((wnd->exStyle & WS_EX_LAYERED) && (wnd->exStyle & WS_EX_TRANSPARENT)) flags |= Qt::WindowTransparentForInput;
    return flags;
}

// Builds the Qt side of a window. A child's widget is created inside its parent's, so the parent
// must have its widget first. Flags and title matter to the window manager and are set for
// top-level windows alone.
void MakeWidget(HWND wnd)
{
    QWidget* parentWidget = wnd->parent ? wnd->parent->widget.get() : nullptr;
    wnd->widget = std::make_unique<HostWidget>(wnd, parentWidget);
    if (!wnd->parent) {
        wnd->widget->setWindowFlags(TopLevelFlags(wnd));
        wnd->widget->setWindowTitle(QString::fromStdU16String(wnd->text));
    }
    wnd->widget->setAcceptDrops(wnd->acceptFiles);
}

} // namespace

void ApplyTransientOwner(HWND wnd)
{
    if (!IsLive(wnd) || !wnd->widget || wnd->parent) return;
    // The owner counts if it is live and its widget is showing. Otherwise the transient parent is
    // cleared at the end.
    QWidget* owner = IsLive(wnd->owner) && wnd->owner->widget && wnd->owner->widget->isVisible()
                         ? wnd->owner->widget.get()
                         : nullptr;
    // Both need their native windows to name one another.
    wnd->widget->winId();
    QWindow* window = wnd->widget->windowHandle();
    if (!window) return;
    // An owner given after the window was made changes its kind in place
    // (remaking it would hide it); the window manager hears of it when the
    // window shows next.
    const Qt::WindowFlags flags = TopLevelFlags(wnd);
    if (wnd->widget->windowFlags() != flags) {
        wnd->widget->overrideWindowFlags(flags);
        window->setFlags(flags);
    }
    window->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

namespace {

// The pointer is released at once, so later code finds no widget, while deleteLater leaves the
// object alive for any of its event handlers still on the stack.
void DropWidget(HWND wnd)
{
    if (!wnd->widget) return;
    StopAnimations(wnd);
    HostWidget* w = wnd->widget.release();
    w->hide();
    w->deleteLater();
}

// Client rectangle through WM_NCCALCSIZE; `initial` sends the creation form
// (wParam FALSE, a single rectangle).
void RecalcClient(HWND wnd, const RECT& oldRect, bool initial)
{
    RECT newClient;
    if (initial) {
        // The handler shrinks a copy, so that wnd->rect keeps the full window rectangle.
        RECT r = wnd->rect;
        SendMessageW(wnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
        newClient = r;
    } else {
        WINDOWPOS pos{wnd,
                      nullptr,
                      wnd->rect.left,
                      wnd->rect.top,
                      wnd->rect.right - wnd->rect.left,
                      wnd->rect.bottom - wnd->rect.top,
                      0};
        NCCALCSIZE_PARAMS params;
        // On the way in the three rectangles are the new window, the old window and the old client
        // area, all in the coordinates of wnd->rect. The handler leaves the new client area in the
        // first. wnd->client must still hold its old value here.
        params.rgrc[0] = wnd->rect;
        params.rgrc[1] = oldRect;
        params.rgrc[2] = RECT{oldRect.left + wnd->client.left, oldRect.top + wnd->client.top,
                              oldRect.left + wnd->client.right, oldRect.top + wnd->client.bottom};
        params.lppos = &pos;
        SendMessageW(wnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        newClient = params.rgrc[0];
    }
    if (!IsLive(wnd)) return;
    // The client area is stored relative to the window's corner. A window at 100,50 whose handler
    // returns 108,80 to 492,342 gets the client 8,30 to 392,292.
    OffsetRect(&newClient, -wnd->rect.left, -wnd->rect.top);
    // A frame larger than the window would turn the rectangle inside out, so it is reduced to an
    // empty one.
    newClient.right = std::max(newClient.right, newClient.left);
    newClient.bottom = std::max(newClient.bottom, newClient.top);
    wnd->client = newClient;
}

// WM_DESTROY goes to the parent first and then down to its children, the reverse of NcDestroy.
void SendDestroy(HWND wnd)
{
    SendMessageW(wnd, WM_DESTROY, 0, 0);
    if (!IsLive(wnd)) return;
    // A copy, because handlers may destroy or add children while the loop runs.
    auto children = wnd->children;
    for (HWND c : children)
        if (IsLive(c)) {
            // Makes a DestroyWindow call on the child from inside a handler return FALSE, so it is
            // not torn down twice.
            c->destroying = true;
            SendDestroy(c);
        }
}

// Children finish before their parent. The list is copied because each child unlinks itself from
// wnd->children on its way out. Timers, messages, capture, focus and the other per-window state
// are dropped while the handle is still live.
void NcDestroy(HWND wnd)
{
    auto children = wnd->children;
    for (HWND c : children)
        if (IsLive(c)) NcDestroy(c);
    SendMessageW(wnd, WM_NCDESTROY, 0, 0);
    KillTimersOf(wnd);
    PurgeMessagesOf(wnd);
    CancelCaptureIf(wnd);
    ClearFocusIf(wnd);
    ResetMouseTracking(wnd);
    ForgetActive(wnd);
    ForgetMenusOf(wnd);
    ForgetCaretOf(wnd);
    Unlink(wnd);
    // From here IsLive is false. The widget is dropped afterwards, so code that checks the handle
    // while the widget hides finds it dead.
    Live().erase(wnd);
    DropWidget(wnd);
    // The record itself stays allocated (emptied) so that its address, the
    // handle, never names a later window: code that kept a stale handle must
    // find it dead rather than meet a stranger.
    wnd->props.clear();
    wnd->children.clear();
    wnd->region.reset();
    wnd->update = QRegion();
    wnd->surface = QImage();
    wnd->text.clear();
}

} // namespace

// Marks the frame through ncDirty and the client area through a region that starts at 0,0 in
// client coordinates.
void InvalidateWhole(HWND wnd)
{
    wnd->ncDirty = true;
    InvalidateUncovered(wnd, QRegion(0, 0, wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top));
}

// Repaints what lies under a child after it moves or hides. The rectangle is in the parent's
// client coordinates, the same as a child's rect. A top-level window has no parent to repaint.
void InvalidateAreaInParent(HWND wnd, const RECT& rectInParent)
{
    if (!wnd->parent || !IsLive(wnd->parent)) return;
    InvalidateUncovered(wnd->parent, QRegion(ToQRect(rectInParent)));
}

// A lookup by address that does not read through the pointer, so stale handles and special values
// such as HWND_BOTTOM may be passed. Code that sends a message asks again afterwards, since the
// handler may have destroyed the window.
bool IsLive(HWND wnd)
{
    return wnd && Live().count(wnd) != 0;
}
bool IsTopLevel(HWND wnd)
{
    return wnd && !wnd->parent;
}
HWND TopLevelOf(HWND wnd)
{
    while (wnd && wnd->parent) wnd = wnd->parent;
    return wnd;
}
// This is the live list in z-order. Creating, destroying or restacking top-level windows changes
// it, so a loop that does so needs its own copy.
const std::vector<HWND>& TopLevels()
{
    return TopList();
}

// Calls itself up the parent chain through ClientRectInTop. The top-level window sits at 0,0
// whatever its screen position. If its client area starts at 8,30, a child at 10,20 lands at
// 18,50.
QRect WindowRectInTop(HWND wnd)
{
    if (!wnd->parent) return QRect(0, 0, wnd->rect.right - wnd->rect.left, wnd->rect.bottom - wnd->rect.top);
    return ToQRect(wnd->rect).translated(ClientRectInTop(wnd->parent).topLeft());
}

QRect ClientRectInTop(HWND wnd)
{
    return ToQRect(wnd->client).translated(WindowRectInTop(wnd).topLeft());
}

// The part of a window that can be painted, in top-level coordinates. It starts with the window's
// own rectangle, removes visible children if asked by style, and then climbs the parents, cutting
// by each client area and region. The window's own WS_VISIBLE is not tested.
QRegion VisibleRegion(HWND wnd, bool clientOnly)
{
    QRegion r(clientOnly ? ClientRectInTop(wnd) : WindowRectInTop(wnd));
    // Regions are stored relative to the window's corner and must be moved before they are
    // combined.
    if (wnd->region) r &= wnd->region->translated(WindowRectInTop(wnd).topLeft());
    if (wnd->style & WS_CLIPCHILDREN)
        for (HWND c : wnd->children)
            if (c->style & WS_VISIBLE) r -= QRegion(WindowRectInTop(c));
    for (HWND w = wnd; w->parent; w = w->parent) {
        HWND p = w->parent;
        r &= QRegion(ClientRectInTop(p));
        if (p->region) r &= p->region->translated(WindowRectInTop(p).topLeft());
        if (w->style & WS_CLIPSIBLINGS)
            for (HWND s : p->children) {
                // Siblings listed before w lie in front of it and are the ones that cover it, so
                // the loop stops on reaching w.
                if (s == w) break;
                if (s->style & WS_VISIBLE) r -= QRegion(WindowRectInTop(s));
            }
    }
    return r;
}

void SyncWidget(HWND wnd)
{
    if (!wnd->widget) return;
    // A child's rect counts from the parent's client area, but its widget is placed from the
    // parent widget's corner, so the client offset is added.
    QRect g = wnd->parent ? ToQRect(wnd->rect).translated(wnd->parent->client.left, wnd->parent->client.top)
                          : ToQRect(wnd->rect);
    // While TakeQtGeometry applies a size that came from Qt, it is not sent back. The children are
    // still synchronised.
    if (!wnd->sizingFromQt && wnd->widget->geometry() != g) wnd->widget->setGeometry(g);
    for (HWND c : wnd->children) SyncWidget(c);
}

void ResizeSurface(HWND top)
{
    // At least one pixel each way, because a QImage of zero size is null and could not be painted
    // on.
    QSize size(std::max<LONG>(1, top->rect.right - top->rect.left),
               std::max<LONG>(1, top->rect.bottom - top->rect.top));
    if (top->surface.size() == size) return;
    QImage next(size, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!top->surface.isNull()) {
        // Keeps the overlapping part and leaves new area white. Going from 300x200 to 400x150
        // copies 300 pixels in each of 150 rows. Rows are copied one by one because the two images
        // differ in line length.
        for (int y = 0; y < std::min(size.height(), top->surface.height()); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(top->surface.constScanLine(y)),
                        std::min(size.width(), top->surface.width()), reinterpret_cast<QRgb*>(next.scanLine(y)));
    }
    top->surface = std::move(next);
}

// Brings a move or resize made on the Qt side into the window's own state, through SetWindowPos so
// that the usual messages are sent.
void TakeQtGeometry(HWND top, const QRect& g, bool sizing)
{
    RECT r = FromQRect(g);
    // Qt reporting a rectangle the window already has ends here, which stops the two sides from
    // answering each other endlessly.
    if (EqualRect(&r, &top->rect)) return;
    if (sizing) {
        // Interactive sizing keeps to the window's tracking limits, as the system's sizing loop does.
        MINMAXINFO mmi;
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
        mmi.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
        SendMessageW(top, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!IsLive(top)) return;
        // The upper limit is raised to the lower one if a handler set them the wrong way round,
        // since std::clamp requires ordered bounds.
        int w = std::clamp<int>(r.right - r.left, mmi.ptMinTrackSize.x,
                                std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        int h = std::clamp<int>(r.bottom - r.top, mmi.ptMinTrackSize.y,
                                std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        // If the left edge moved and the right did not, the right edge stays fixed. With a minimum
        // width of 120, a window from 100 to 300 whose left edge is dragged to 250 becomes 180 to
        // 300. Top and bottom work alike.
        if (r.left != top->rect.left && r.right == top->rect.right)
            r.left = r.right - w;
        else
            r.right = r.left + w;
        if (r.top != top->rect.top && r.bottom == top->rect.bottom)
            r.top = r.bottom - h;
        else
            r.bottom = r.top + h;
        // The handler may rewrite r, and the result is what SetWindowPos receives.
        SendMessageW(top, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r));
        if (!IsLive(top)) return;
    }
    top->sizingFromQt = true;
    SetWindowPos(top, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsLive(top)) {
        // Must be cleared before SyncWidget, which would otherwise skip the correction.
        top->sizingFromQt = false;
        SyncWidget(top); // the window may have kept another size than Qt proposed
    }
}

void MarkShown(HWND wnd)
{
    InvalidateWhole(wnd);
}

} // namespace win32

using namespace win32;

// ---- Creation and destruction ----
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param)
{
    EnsureApplication();
    if (!IsGuiThread()) return nullptr;
    const WindowClass* cls = FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // A child needs a live parent, or creation fails. Without WS_CHILD, `parent` names an owner
    // and may be null.
    bool child = (style & WS_CHILD) && IsLive(parent);
    if ((style & WS_CHILD) && !child) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto* wnd = new HWND__;
    wnd->className = cls->name;
    wnd->classStyle = cls->style;
    wnd->classCursor = cls->cursor;
    wnd->classBackground = cls->background;
    wnd->icon = cls->icon;
    wnd->proc = cls->proc;
    // The visible bit is held back until ShowWindow at the end, which then sees a hidden window
    // becoming visible and sends the messages for it.
    wnd->style = style & ~WS_VISIBLE;
    wnd->exStyle = exStyle;
    wnd->text = std::u16string(base::View(title));
    if (child) {
        wnd->parent = parent;
        // For a child this argument carries its control id instead of a menu.
        wnd->id = reinterpret_cast<LONG_PTR>(menuOrId);
        parent->children.insert(parent->children.begin(), wnd);
    } else {
        // Owners are top-level windows, so a child passed here is replaced by the window that
        // contains it.
        wnd->owner = IsLive(parent) ? TopLevelOf(parent) : nullptr;
        TopList().insert(TopList().begin(), wnd);
        StartDesktopService();
    }
    wnd->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    wnd->restoreRect = wnd->rect;
    // Must come before the first message, since handlers call functions that refuse a handle that
    // is not live.
    Live().insert(wnd);
    MakeWidget(wnd);
    // Top-level windows get an image of their own; children get none.
    if (!child) ResizeSurface(wnd);

    CREATESTRUCTW cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // Either creation message can refuse the window: FALSE from WM_NCCREATE or -1 from WM_CREATE.
    // The handler may also have destroyed it already, hence the checks before DestroyWindow.
    if (!SendMessageW(wnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (IsLive(wnd)) DestroyWindow(wnd);
        return nullptr;
    }
    // The client area is settled before WM_CREATE, so a handler can lay out its children by
    // GetClientRect.
    RecalcClient(wnd, wnd->rect, true);
    if (!IsLive(wnd)) return nullptr;
    SyncWidget(wnd);
    if (SendMessageW(wnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (IsLive(wnd)) DestroyWindow(wnd);
        return nullptr;
    }
    if (!IsLive(wnd)) return nullptr;
    SendMessageW(wnd, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top));
    SendMessageW(wnd, WM_MOVE, 0, MAKELPARAM(wnd->rect.left + wnd->client.left, wnd->rect.top + wnd->client.top));
    if (child && IsLive(wnd))
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(wnd->id)),
                     reinterpret_cast<LPARAM>(wnd));
    if (IsLive(wnd) && (style & WS_VISIBLE))
        ShowWindow(wnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
    return IsLive(wnd) ? wnd : nullptr;
}

BOOL DestroyWindow(HWND wnd)
{
    // The flag makes a second call from within a handler return FALSE instead of starting over.
    if (!IsLive(wnd) || wnd->destroying) return FALSE;
    wnd->destroying = true;
    // Collected first, because destroying an owned window removes it from the list being walked.
    std::vector<HWND> owned;
    for (HWND t : TopList())
        if (t->owner == wnd) owned.push_back(t);
    for (HWND o : owned) DestroyWindow(o);
    if (!IsLive(wnd)) return TRUE;
    bool wasVisible = wnd->style & WS_VISIBLE;
    RECT inParent = wnd->rect;
    // The window disappears from the screen before its handlers run, and the parent repaints the
    // area it covered.
    wnd->style &= ~WS_VISIBLE;
    if (wnd->widget) wnd->widget->hide();
    if (wasVisible) InvalidateAreaInParent(wnd, inParent);
    // Activation passes to the owner while this window is still live.
    if (GetActiveWindow() == wnd && wnd->owner && IsLive(wnd->owner)) Activate(wnd->owner, WA_ACTIVE);
    if (wnd->parent && !(wnd->exStyle & 0x4 /* WS_EX_NOPARENTNOTIFY */))
        SendMessageW(wnd->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int>(wnd->id)),
                     reinterpret_cast<LPARAM>(wnd));
    SendDestroy(wnd);
    if (IsLive(wnd)) NcDestroy(wnd);
    return TRUE;
}

BOOL IsWindow(HWND wnd)
{
    // A foreign handle is valid as long as a query for it still returns a state.
    return IsLive(wnd) || (IsForeign(wnd) && QueryForeign(wnd).has_value());
}

BOOL IsWindowVisible(HWND wnd)
{
    if (IsForeign(wnd)) {
        auto state = QueryForeign(wnd);
        return state && state->visible;
    }
    if (!IsLive(wnd)) return FALSE;
    // A window counts as visible when it and all its parents carry the style, so a child in a
    // hidden parent is not visible.
    for (HWND w = wnd; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

BOOL IsWindowEnabled(HWND wnd)
{
    return IsLive(wnd) && !(wnd->style & WS_DISABLED);
}
BOOL IsIconic(HWND wnd)
{
    if (IsForeign(wnd)) {
        auto state = QueryForeign(wnd);
        return state && state->iconic;
    }
    return IsLive(wnd) && wnd->minimized;
}
BOOL IsZoomed(HWND wnd)
{
    return IsLive(wnd) && wnd->maximized;
}
BOOL IsChild(HWND parent, HWND wnd)
{
    if (!IsLive(wnd)) return FALSE;
    // Starts at the parent, so a window is not its own child, but matches at any depth.
    for (HWND p = wnd->parent; p; p = p->parent)
        if (p == parent) return TRUE;
    return FALSE;
}

// ---- Show states ----
BOOL ShowWindow(HWND wnd, int cmd)
{
    if (IsForeign(wnd)) return ShowForeign(wnd, cmd);
    if (!IsLive(wnd)) return FALSE;
    // The former visibility is the return value, as with the system call, and does not tell
    // success from failure.
    bool wasVisible = wnd->style & WS_VISIBLE;
    if (cmd == SW_HIDE) {
        if (!wasVisible) return FALSE;
        // Sent while the window is still marked visible; the style changes after the handler
        // returns.
        SendMessageW(wnd, WM_SHOWWINDOW, FALSE, 0);
        if (!IsLive(wnd)) return TRUE;
        wnd->style &= ~WS_VISIBLE;
        // A window fading out leaves the screen when its fade ends.
        if (wnd->widget && !FadingOut(wnd)) wnd->widget->hide();
        if (wnd->parent) InvalidateAreaInParent(wnd, wnd->rect);
        ClearFocusIf(wnd);
        if (GetActiveWindow() == wnd) {
            ForgetActive(wnd);
            if (wnd->owner && IsWindowVisible(wnd->owner)) Activate(wnd->owner, WA_ACTIVE);
        }
        return TRUE;
    }
    CancelFadeOut(wnd);
    bool restore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL;
    if (cmd == SW_MAXIMIZE || cmd == SW_SHOWMAXIMIZED) {
        if (!wnd->maximized) {
            // A minimized window saved its rectangle when it was minimized. Saving again could
            // replace the normal size with a maximized one.
            if (!wnd->minimized) wnd->restoreRect = wnd->rect;
            MINMAXINFO mmi;
            RECT work{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            RECT f = StandardFrameOf(wnd);
            // The frame hangs over the edges of the work area. With a work area of 1920x1040 at
            // 0,0 and a frame of 8 on all sides, the window is 1936x1056 at -8,-8.
            mmi.ptMaxSize = POINT{work.right - work.left + f.left + f.right, work.bottom - work.top + f.top + f.bottom};
            mmi.ptMaxPosition = POINT{work.left - f.left, work.top - f.top};
            mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
            mmi.ptMaxTrackSize = mmi.ptMaxSize;
            SendMessageW(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            if (!IsLive(wnd)) return wasVisible;
            // Set before SetWindowPos, so handlers called from it already see the maximized state.
            wnd->maximized = true;
            wnd->minimized = false;
            wnd->style = (wnd->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            SetWindowPos(wnd, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        if (!wnd->minimized) {
            if (!wnd->maximized) wnd->restoreRect = wnd->rect;
            // Minimizing keeps both the rectangle and the maximized state, so that a restore can
            // return to them.
            wnd->minimized = true;
            wnd->style = (wnd->style | WS_MINIMIZE);
            SendMessageW(wnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
    } else if (restore && (wnd->minimized || wnd->maximized)) {
        // A window maximized and then minimized needs two restores. The first finds it minimized
        // with WS_MAXIMIZE set and takes the else branch, back to maximized. The second finds
        // wasMax true and returns to restoreRect.
        bool wasMax = wnd->maximized && !wnd->minimized;
        if (wnd->minimized && (wnd->style & WS_VISIBLE)) InvalidateWhole(wnd);
        wnd->minimized = false;
        wnd->style &= ~WS_MINIMIZE;
        if (wasMax || !(wnd->style & WS_MAXIMIZE)) {
            wnd->maximized = false;
            wnd->style &= ~WS_MAXIMIZE;
            RECT r = wnd->restoreRect;
            SetWindowPos(wnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        } else {
            SendMessageW(wnd, WM_SIZE, SIZE_MAXIMIZED,
                         MAKELPARAM(wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top));
        }
    }
    if (!IsLive(wnd)) return wasVisible;
    if (!wasVisible) {
        SendMessageW(wnd, WM_SHOWWINDOW, TRUE, 0);
        if (!IsLive(wnd)) return FALSE;
        // The style is set before invalidating and erasing, so that the drawing finds the window
        // visible.
        wnd->style |= WS_VISIBLE;
        InvalidateWhole(wnd);
        RedrawWindow(wnd, nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
    }
    bool activate = !wnd->parent && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                    !(wnd->exStyle & WS_EX_NOACTIVATE);
    if (wnd->widget) {
        if (!wnd->parent) {
            // Qt reads this attribute when the widget is shown, so it has to be set before the
            // show calls.
            wnd->widget->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
            ApplyTransientOwner(wnd);
            if (wnd->minimized)
                wnd->widget->showMinimized();
            else if (wnd->widget->isMinimized())
                wnd->widget->showNormal();
            else
                wnd->widget->show();
        } else {
            wnd->widget->show();
        }
    }
    if (activate) Activate(wnd, WA_ACTIVE);
    return wasVisible;
}

BOOL OpenIcon(HWND wnd)
{
    // ShowWindow returns FALSE for a window that was hidden before, so being live afterwards
    // counts as success too.
    return ShowWindow(wnd, SW_RESTORE) || IsLive(wnd);
}

BOOL EnableWindow(HWND wnd, BOOL enable)
{
    if (!IsLive(wnd)) return FALSE;
    bool wasDisabled = wnd->style & WS_DISABLED;
    // No change means no message. Enabling a window that is not disabled compares false with false
    // and returns here.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
        wnd->style &= ~WS_DISABLED;
    } else {
        wnd->style |= WS_DISABLED;
        // A disabled window must not keep the keyboard focus or the mouse capture.
        ClearFocusIf(wnd);
        CancelCaptureIf(wnd);
    }
    if (wnd->widget && !wnd->parent) wnd->widget->setEnabled(enable);
    SendMessageW(wnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// ---- Position ----
BOOL SetWindowPos(HWND wnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsLive(wnd)) return FALSE;
    WINDOWPOS pos{wnd, after, x, y, cx, cy, flags};
    // Unused position or size arguments are replaced by the current values, so handlers see real
    // numbers.
    if (flags & SWP_NOMOVE) {
        pos.x = wnd->rect.left;
        pos.y = wnd->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = wnd->rect.right - wnd->rect.left;
        pos.cy = wnd->rect.bottom - wnd->rect.top;
    }
    pos.cx = std::max(0, pos.cx);
    pos.cy = std::max(0, pos.cy);
    if (!(flags & SWP_NOSENDCHANGING)) {
        // The handler may change the position, size, order and flags, so the code below reads
        // `pos` and not the arguments.
        SendMessageW(wnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (!IsLive(wnd)) return FALSE;
    }
    RECT old = wnd->rect;
    RECT next{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    bool moved = next.left != old.left || next.top != old.top;
    bool sized = (next.right - next.left) != (old.right - old.left) ||
                 (next.bottom - next.top) != (old.bottom - old.top);
    // The flags are rewritten to say what really happened. Moving a window to where it already is
    // reports both SWP_NOMOVE and SWP_NOSIZE in WM_WINDOWPOSCHANGED.
    if (moved)
        pos.flags &= ~SWP_NOMOVE;
    else
        pos.flags |= SWP_NOMOVE;
    if (sized)
        pos.flags &= ~SWP_NOSIZE;
    else
        pos.flags |= SWP_NOSIZE;
    // RecalcClient reads the new rectangle from here and receives the old one as an argument.
    wnd->rect = next;
    RECT oldClient = wnd->client;
    if (sized || (pos.flags & SWP_FRAMECHANGED)) RecalcClient(wnd, old, false);
    if (!IsLive(wnd)) return FALSE;
    if (!(pos.flags & SWP_NOZORDER)) {
        if (pos.hwndInsertAfter == HWND_TOPMOST)
            wnd->exStyle |= WS_EX_TOPMOST;
        else if (pos.hwndInsertAfter == HWND_NOTOPMOST)
            wnd->exStyle &= ~WS_EX_TOPMOST;
        PlaceInZOrder(wnd, pos.hwndInsertAfter);
    }
    // The image takes its new size before anything is shown or repainted.
    if (!wnd->parent) ResizeSurface(wnd);
    SyncWidget(wnd);
    bool clientChanged = !EqualRect(&oldClient, &wnd->client);
    if (pos.flags & SWP_SHOWWINDOW)
        ShowWindow(wnd, (pos.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (pos.flags & SWP_HIDEWINDOW)
        ShowWindow(wnd, SW_HIDE);
    if (!IsLive(wnd)) return FALSE;
    // A child that moved uncovers its old place and covers a new one, so both areas of the parent
    // are repainted.
    if (!(pos.flags & SWP_NOREDRAW) && (wnd->style & WS_VISIBLE)) {
        if (sized || clientChanged || (pos.flags & SWP_FRAMECHANGED)) InvalidateWhole(wnd);
        if (wnd->parent && (moved || sized)) {
            InvalidateAreaInParent(wnd, old);
            InvalidateAreaInParent(wnd, next);
        }
    }
    // Sent last, when rectangle, order and visibility are final.
    SendMessageW(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND wnd, int x, int y, int w, int h, BOOL repaint)
{
    return SetWindowPos(wnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND wnd)
{
    return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND wnd, RECT* r)
{
    if (!IsLive(wnd) || !r) return FALSE;
    HWND top = TopLevelOf(wnd);
    // The position inside the top-level window plus that window's screen position gives screen
    // coordinates for children as well.
    QRect q = WindowRectInTop(wnd).translated(top->rect.left, top->rect.top);
    *r = FromQRect(q);
    return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* r)
{
    if (!IsLive(wnd) || !r) return FALSE;
    *r = RECT{0, 0, wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top};
    return TRUE;
}

namespace {
// Screen position of the client area's corner. A top-level window at 100,50 with its client area
// at 8,30 gives 108,80.
QPoint ClientOrigin(HWND wnd)
{
    HWND top = TopLevelOf(wnd);
    return ClientRectInTop(wnd).topLeft() + QPoint(top->rect.left, top->rect.top);
}
} // namespace

BOOL ClientToScreen(HWND wnd, POINT* p)
{
    if (!IsLive(wnd) || !p) return FALSE;
    QPoint o = ClientOrigin(wnd);
    p->x += o.x();
    p->y += o.y();
    return TRUE;
}

BOOL ScreenToClient(HWND wnd, POINT* p)
{
    if (!IsLive(wnd) || !p) return FALSE;
    QPoint o = ClientOrigin(wnd);
    p->x -= o.x();
    p->y -= o.y();
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    // A null or dead handle stands for the screen, whose origin is 0,0. From a client origin of
    // 108,80 to the screen, 108 and 80 are added to the points and packed into the result.
    QPoint a = IsLive(from) ? ClientOrigin(from) : QPoint();
    QPoint b = IsLive(to) ? ClientOrigin(to) : QPoint();
    QPoint d = a - b;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += d.x();
        points[i].y += d.y();
    }
    return MAKELONG(static_cast<WORD>(d.x()), static_cast<WORD>(d.y()));
}

HWND SetParent(HWND wnd, HWND parent)
{
    // A window cannot go into itself or into one of its descendants, as the parent chain would
    // then have no end.
    if (!IsLive(wnd) || (parent && !IsLive(parent)) || parent == wnd || IsChild(wnd, parent)) return nullptr;
    HWND old = wnd->parent ? wnd->parent : GetDesktopWindow();
    bool visible = wnd->style & WS_VISIBLE;
    // The old place is repainted and the window unlinked while wnd->parent still names the old
    // parent, since both steps read it.
    if (visible && wnd->parent) InvalidateAreaInParent(wnd, wnd->rect);
    Unlink(wnd);
    DropWidget(wnd);
    wnd->parent = parent;
    if (parent) {
        wnd->owner = nullptr;
        parent->children.insert(parent->children.begin(), wnd);
        // A child keeps no image of its own, while a window becoming top-level gets one.
        wnd->surface = QImage();
    } else {
        TopList().insert(TopList().begin(), wnd);
        ResizeSurface(wnd);
    }
    // Widgets are made anew for the whole subtree, parent before child, because MakeWidget puts a
    // child's widget inside its parent's current one.
    std::function<void(HWND)> rebuild = [&](HWND w) {
        MakeWidget(w);
        SyncWidget(w);
        if (w->style & WS_VISIBLE) w->widget->show();
        // Runs from back to front, since Qt stacks later siblings on top and the front of the list
        // must end up highest.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            DropWidget(*it);
            rebuild(*it);
        }
    };
    rebuild(wnd);
    if (visible) InvalidateWhole(wnd);
    return old;
}
