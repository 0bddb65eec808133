// Invalidation and painting: update regions per window, paint DCs from
// BeginPaint, window and client DCs, and the copy of a surface to the screen.
#include "GdiInternal.h"
#include "Host.h"

namespace win32 {
namespace {

// In client coordinates, so the origin is (0, 0) whatever the place of the client area in its
// window.
QRegion ClientBounds(HWND wnd)
{
    return QRegion(0, 0, wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top);
}

// Explicit flags win over the style, RDW_ALLCHILDREN first; without either, children are included
// unless the parent clips them.
bool ChildrenIncluded(HWND wnd, UINT flags)
{
    if (flags & RDW_ALLCHILDREN) return true;
    if (flags & RDW_NOCHILDREN) return false;
    return !(wnd->style & WS_CLIPCHILDREN);
}

// Takes the region off the window's pending paint and, with children, off the whole tree below. A
// child's rect is in its parent's client coordinates and its client rect is relative to its own
// window, so both offsets come off: with rect.left 10 and client.left 2, the parent's x = 15 is
// the child's 3.
void Validate(HWND wnd, const QRegion& region, UINT flags, bool children)
{
    wnd->update -= region;
    if (flags & RDW_NOERASE) wnd->erase = false;
    // The pending frame paint is dropped only when exactly the whole client area is validated.
    if (!(flags & RDW_NOFRAME) && region == ClientBounds(wnd)) wnd->ncDirty = false;
    if (!children) return;
    for (HWND c : wnd->children) {
        QRegion inChild = (region & QRegion(QRect(c->rect.left, c->rect.top, c->rect.right - c->rect.left,
                                                  c->rect.bottom - c->rect.top)))
                              .translated(-c->rect.left - c->client.left, -c->rect.top - c->client.top);
        if (!inChild.isEmpty()) Validate(c, inChild, flags, true);
    }
}

// Frame and background now, the client paint left to the queue (RDW_ERASENOW).
void EraseTree(HWND wnd, bool children)
{
    // Message handlers may destroy the window, which is why IsLive is asked again after each
    // message.
    if (!IsLive(wnd) || !IsWindowVisible(wnd) || !wnd->redraw) return;
    if (wnd->ncDirty) {
        wnd->ncDirty = false;
        SendMessageW(wnd, WM_NCPAINT, 1, 0);
    }
    if (IsLive(wnd) && wnd->erase && !wnd->update.isEmpty()) {
        // Cleared before the message, so an erase requested by the handler itself stays pending.
        // The update region is left alone: it limits the drawing here and still brings the
        // WM_PAINT later.
        wnd->erase = false;
        HDC dc = NewDc(HDC__::Kind::Client, wnd);
        dc->system = wnd->update;
        SendMessageW(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        FreeDc(dc);
        FlushToScreen(wnd);
    }
    if (!children || !IsLive(wnd)) return;
    // Walked as a copy, since handlers may add or remove children during the loop.
    auto kids = wnd->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) EraseTree(*it, true);
}

void UpdateTree(HWND wnd, bool children)
{
    if (!IsLive(wnd) || !IsWindowVisible(wnd)) return;
    // The parent paints before its children, so what it draws beneath them can't end up over them.
    UpdateWindow(wnd);
    if (!children || !IsLive(wnd)) return;
    auto kids = wnd->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) UpdateTree(*it, true);
}

} // namespace

// Adds to what is pending and never takes away: an erase asked for once stays set through later
// calls without it. Children get their part of the region as passed in. Whether grandchildren are
// reached depends on each child's own WS_CLIPCHILDREN.
void InvalidateClient(HWND wnd, const QRegion& clientRegion, bool erase, bool children)
{
    QRegion r = clientRegion & ClientBounds(wnd);
    if (!r.isEmpty()) {
        wnd->update |= r;
        wnd->erase = wnd->erase || erase;
    }
    if (children) {
        for (HWND c : wnd->children) {
            QRect cr(c->rect.left, c->rect.top, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
            QRegion part = clientRegion & QRegion(cr);
            if (part.isEmpty()) continue;
            QRegion inWindow = part.translated(-c->rect.left, -c->rect.top);
            QRect cc(c->client.left, c->client.top, c->client.right - c->client.left, c->client.bottom - c->client.top);
            // Whatever part of the area falls outside the child's client rect lies on its frame,
            // so the frame must be painted too.
            if (!(inWindow - QRegion(cc)).isEmpty()) c->ncDirty = true;
            InvalidateClient(c, inWindow.translated(-c->client.left, -c->client.top), erase,
                             !(c->style & WS_CLIPCHILDREN));
        }
    }
    RequestPump();
}

// Differs from InvalidateClient in that it always asks for an erase and goes down regardless of
// WS_CLIPCHILDREN.
void InvalidateUncovered(HWND wnd, const QRegion& clientRegion)
{
    QRegion r = clientRegion & ClientBounds(wnd);
    if (r.isEmpty()) return;
    wnd->update |= r;
    wnd->erase = true;
    // Every window in the area lost what it showed, those inside a parent
    // that clips its children too: their parent paints around them.
    for (HWND c : wnd->children) {
        QRegion inWindow = (clientRegion & QRegion(ToQRect(c->rect))).translated(-c->rect.left, -c->rect.top);
        if (inWindow.isEmpty()) continue;
        QRect cc(c->client.left, c->client.top, c->client.right - c->client.left, c->client.bottom - c->client.top);
        if (!(inWindow - QRegion(cc)).isEmpty()) c->ncDirty = true;
        InvalidateUncovered(c, inWindow.translated(-c->client.left, -c->client.top));
    }
    RequestPump();
}

// Child windows share the surface of their top-level window, so that one's widget is refreshed.
// QWidget::update only schedules the repaint; several calls in a row can end in one.
void FlushToScreen(HWND wnd)
{
    HWND top = TopLevelOf(wnd);
    if (!IsLive(top) || !top->widget) return;
    if (HasColorKey(top)) ApplyShape(top);
    top->widget->update();
}

// The pointer leads into the top-level window itself and must not be kept beyond that window's
// life.
const QImage* WindowSurface(HWND wnd)
{
    HWND top = TopLevelOf(wnd);
    return IsLive(top) ? &top->surface : nullptr;
}

QImage GrabWindow(HWND wnd)
{
    if (!IsLive(wnd)) return QImage();
    return TopLevelOf(wnd)->surface.copy(WindowRectInTop(wnd));
}

QWidget* WindowWidget(HWND wnd)
{
    return IsLive(wnd) ? wnd->widget.get() : nullptr;
}

// The cast yields null for a null widget and for one that is not a HostWidget.
HWND WidgetWindow(const QWidget* widget)
{
    auto* host = dynamic_cast<const HostWidget*>(widget);
    return host && IsLive(host->Window()) ? host->Window() : nullptr;
}

} // namespace win32

using namespace win32;

// A null window reaches all top-level windows through RedrawWindow, and a null rectangle means the
// whole client area.
BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase)
{
    return RedrawWindow(wnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND wnd, HRGN region, BOOL erase)
{
    return RedrawWindow(wnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// Without RDW_NOERASE a pending erase request survives, while validating the whole client area
// also drops a pending frame paint.
BOOL ValidateRect(HWND wnd, const RECT* rect)
{
    return RedrawWindow(wnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL RedrawWindow(HWND wnd, const RECT* rect, HRGN region, UINT flags)
{
    if (!wnd) {
        // A copy of the list, because RDW_UPDATENOW runs handlers that may open or close windows.
        auto tops = TopLevels();
        for (HWND t : tops) RedrawWindow(t, rect, region, flags);
        return TRUE;
    }
    if (!IsLive(wnd)) return FALSE;
    // A region takes precedence over a rectangle; with neither, the whole client area is meant.
    QRegion area = region ? RegionOf(region)
                   : rect ? QRegion(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top))
                          : ClientBounds(wnd);
    bool children = ChildrenIncluded(wnd, flags);
    if (flags & RDW_INVALIDATE) {
        if (flags & RDW_FRAME) wnd->ncDirty = true;
        InvalidateClient(wnd, area, flags & RDW_ERASE, children);
        if ((flags & RDW_FRAME) && children)
            for (HWND c : wnd->children) c->ncDirty = true;
    } else if (flags & RDW_VALIDATE) {
        Validate(wnd, area, flags, children);
    }
    // RDW_UPDATENOW wins over RDW_ERASENOW, as a full paint erases in BeginPaint anyway.
    if (flags & RDW_UPDATENOW)
        UpdateTree(wnd, children);
    else if (flags & RDW_ERASENOW)
        EraseTree(wnd, children);
    return TRUE;
}

BOOL UpdateWindow(HWND wnd)
{
    if (!IsLive(wnd)) return FALSE;
    if (!IsWindowVisible(wnd) || !wnd->redraw || TopLevelOf(wnd)->layeredContent) return TRUE;
    // Only a frame without client paint is handled here; otherwise BeginPaint sends WM_NCPAINT
    // ahead of the client paint.
    if (wnd->ncDirty && wnd->update.isEmpty()) {
        wnd->ncDirty = false;
        SendMessageW(wnd, WM_NCPAINT, 1, 0);
    }
    if (IsLive(wnd) && !wnd->update.isEmpty()) SendMessageW(wnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL GetUpdateRect(HWND wnd, RECT* r, BOOL)
{
    if (!IsLive(wnd)) return FALSE;
    QRect b = wnd->update.boundingRect();
    // QRect's right and bottom are the last pixels inside, a RECT's are one past them: ten pixels
    // from 0 have right() 9 and give 10.
    if (r) *r = wnd->update.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return !wnd->update.isEmpty();
}

BOOL LockWindowUpdate(HWND)
{
    return TRUE;
}

// Works out which pixels can be kept, moves them on the surface, then moves the pending update
// region and the children, and last invalidates what was uncovered. The result tells the shape of
// the uncovered region, or ERROR for a dead window.
int ScrollWindowEx(HWND wnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRegion, RECT* updateRect,
                   UINT flags)
{
    if (!IsLive(wnd)) return ERROR;
    QRect client(0, 0, wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top);
    QRect area = (scroll ? ToQRect(*scroll) : client) & client;
    if (clip) area &= ToQRect(*clip);
    // Children that scroll along are moved with their pixels.
    std::vector<HWND> moving;
    if (flags & SW_SCROLLCHILDREN)
        for (HWND c : wnd->children)
            if (!scroll || ToQRect(c->rect).intersects(ToQRect(*scroll))) moving.push_back(c);
    // What lands inside the area from a place of it that could be seen keeps
    // its pixels; everything else of the area is uncovered.
    QPoint toTop = ClientRectInTop(wnd).topLeft();
    bool shown = IsWindowVisible(wnd) && wnd->redraw;
    QRegion visible = shown ? VisibleRegion(wnd, true).translated(-toTop) : QRegion();
    if (shown)
        for (HWND c : moving)
            if (c->style & WS_VISIBLE) visible |= VisibleRegion(c, false).translated(-toTop);
    visible &= QRegion(area);
    // With an area 100 wide, fully visible, and dx = -10, kept is 0 to 89 and uncovered 90 to 99.
    QRegion kept = visible.translated(dx, dy) & visible;
    QRegion uncovered = QRegion(area) - kept;
    SuspendCaret(wnd);
    if (!kept.isEmpty()) {
        QImage& surface = TopLevelOf(wnd)->surface;
        QRect from = kept.boundingRect().translated(-dx, -dy).translated(toTop);
        // Source and target overlap on one surface, so the pixels go through a separate image. The
        // clip is needed because the bounding rectangle may hold pixels that are not in kept.
        QImage moved = surface.copy(from);
        QPainter p(&surface);
        p.setClipRegion(kept.translated(toTop));
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(from.topLeft() + QPoint(dx, dy), moved);
    }
    // A part still waiting for its paint moves along with its pixels.
    QRegion pending = wnd->update & QRegion(area);
    // With dy = -5, pending rows 20 to 29 become 15 to 24. Left in place, the stale pixels would
    // show at their new position without ever being repainted.
    wnd->update = (wnd->update - pending) | (pending.translated(dx, dy) & QRegion(area));
    for (HWND c : moving) {
        // Moving one child can run handlers that destroy the next.
        if (!IsLive(c)) continue;
        SetWindowPos(c, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        // A child that came into the uncovered part has nothing to show there yet.
        if ((flags & SW_INVALIDATE) && uncovered.intersects(ToQRect(c->rect)))
            RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    if (flags & SW_INVALIDATE) InvalidateClient(wnd, uncovered, flags & SW_ERASE, !(wnd->style & WS_CLIPCHILDREN));
    if (updateRegion) SetRegionOf(updateRegion, uncovered);
    if (updateRect) *updateRect = uncovered.isEmpty() ? RECT{} : FromQRect(uncovered.boundingRect());
    ResumeCaret(wnd);
    FlushToScreen(wnd);
    return uncovered.isEmpty() ? NULLREGION : uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND wnd, int dx, int dy, const RECT* rect, const RECT* clip)
{
    // Without a rectangle the whole client area scrolls, children included.
    UINT flags = SW_INVALIDATE | SW_ERASE | (rect ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(wnd, dx, dy, rect, clip, nullptr, nullptr, flags) != ERROR;
}

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps)
{
    if (!IsLive(wnd) || !ps) return nullptr;
    if (wnd->ncDirty) {
        wnd->ncDirty = false;
        SendMessageW(wnd, WM_NCPAINT, 1, 0);
        if (!IsLive(wnd)) return nullptr;
    }
    // EndPaint resumes the caret, so each successful BeginPaint needs its EndPaint.
    SuspendCaret(wnd);
    QRegion region = wnd->update;
    bool erase = wnd->erase;
    // Region and erase flag are taken over and cleared before any drawing. What is invalidated
    // during the paint then collects for the next WM_PAINT.
    wnd->update = QRegion();
    wnd->erase = false;
    HDC dc = NewDc(HDC__::Kind::Client, wnd);
    dc->system = region;
    dc->fromGetDC = true;
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    QRect b = region.boundingRect();
    ps->rcPaint = region.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    // TRUE only if an erase was due and the WM_ERASEBKGND handler returned 0, leaving the
    // background to the caller.
    ps->fErase = erase ? !SendMessageW(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) : FALSE;
    return dc;
}

BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps)
{
    if (!ps) return FALSE;
    // The DC goes even when the window was destroyed during its paint.
    FreeDc(ps->hdc);
    if (IsLive(wnd)) {
        ResumeCaret(wnd);
        FlushToScreen(wnd);
    }
    return TRUE;
}

HDC GetDC(HWND wnd)
{
    EnsureApplication();
    if (!wnd) {
        // The screen: reading it gives what the top-level windows show (drawing
        // on it changes nothing on screen); what is made compatible with it is colour.
        HDC dc = NewDc(HDC__::Kind::Memory, nullptr);
        dc->ownBitmap->mono = false;
        dc->screen = true;
        dc->fromGetDC = true;
        return dc;
    }
    if (!IsLive(wnd)) return nullptr;
    HDC dc = NewDc(HDC__::Kind::Client, wnd);
    dc->fromGetDC = true;
    return dc;
}

HDC GetWindowDC(HWND wnd)
{
    if (!wnd) return GetDC(nullptr);
    if (!IsLive(wnd)) return nullptr;
    HDC dc = NewDc(HDC__::Kind::Window, wnd);
    dc->fromGetDC = true;
    return dc;
}

HDC GetDCEx(HWND wnd, HRGN clip, DWORD flags)
{
    HDC dc = (flags & DCX_WINDOW) ? GetWindowDC(wnd) : GetDC(wnd);
    // Returning here leaves the region undeleted, so it still belongs to the caller.
    if (!dc || !wnd || !(flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)) || !ObjectOf(clip)) return dc;
    // The region is in screen coordinates.
    RECT wr;
    GetWindowRect(wnd, &wr);
    QPoint origin(wr.left, wr.top);
    // A client DC counts from the client corner: with the window at 100 and client.left 4, screen
    // x = 110 becomes 6.
    if (!(flags & DCX_WINDOW)) origin += QPoint(wnd->client.left, wnd->client.top);
    QRegion r = RegionOf(clip).translated(-origin);
    if (flags & DCX_INTERSECTRGN)
        dc->system = r;
    else
        dc->system = QRegion(-0x4000000, -0x4000000, 0x8000000, 0x8000000) - r;
    // Without DCX_KEEPCLIPRGN the call takes ownership of the region; the DC keeps its own
    // translated copy.
    if (!(flags & DCX_KEEPCLIPRGN)) DeleteObject(clip);
    return dc;
}

int ReleaseDC(HWND wnd, HDC dc)
{
    if (!IsLiveDc(dc) || !dc->fromGetDC) return 0;
    // Read before FreeDc, after which the DC can't be asked. The window flushed is the DC's own,
    // not the one passed in.
    HWND target = dc->wnd;
    FreeDc(dc);
    if (IsLive(target)) FlushToScreen(target);
    (void)wnd;
    return 1;
}

HWND WindowFromDC(HDC dc)
{
    return IsLiveDc(dc) ? dc->wnd : nullptr;
}
