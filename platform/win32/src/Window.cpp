// Window objects: classes, creation and destruction, rectangles and the
// client area through WM_NCCALCSIZE, show states, z-order, styles, properties,
// regions and layered attributes.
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

std::vector<WindowClass>& Classes()
{
    static std::vector<WindowClass> classes;
    return classes;
}

std::set<HWND>& Live()
{
    static std::set<HWND> live;
    return live;
}

std::vector<HWND>& TopList()
{
    static std::vector<HWND> tops;
    return tops;
}

HWND g_focus = nullptr;
HWND g_active = nullptr;

const WindowClass* FindClass(LPCWSTR name)
{
    if (!name)
        return nullptr;
    for (const auto& c : Classes())
        if (base::WEqualsNoCase(c.name, base::View(name)))
            return &c;
    return nullptr;
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
RECT FromQRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

std::vector<HWND>& SiblingsOf(HWND wnd) { return wnd->parent ? wnd->parent->children : TopList(); }

void Unlink(HWND wnd)
{
    auto& list = SiblingsOf(wnd);
    list.erase(std::remove(list.begin(), list.end(), wnd), list.end());
}

void PlaceInZOrder(HWND wnd, HWND after)
{
    auto& list = SiblingsOf(wnd);
    list.erase(std::remove(list.begin(), list.end(), wnd), list.end());
    if (after == HWND_BOTTOM) {
        list.push_back(wnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !IsLive(after)) {
        list.insert(list.begin(), wnd);
    } else {
        auto it = std::find(list.begin(), list.end(), after);
        list.insert(it == list.end() ? list.end() : it + 1, wnd);
    }
    if (wnd->widget && wnd->widget->isVisible() && list.front() == wnd)
        wnd->widget->raise();
}

void MakeWidget(HWND wnd)
{
    QWidget* parentWidget = wnd->parent ? wnd->parent->widget.get() : nullptr;
    wnd->widget = std::make_unique<HostWidget>(wnd, parentWidget);
    if (!wnd->parent) {
        Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
        if (wnd->exStyle & WS_EX_TOOLWINDOW)
            flags = Qt::Tool | Qt::FramelessWindowHint;
        if (wnd->exStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        wnd->widget->setWindowFlags(flags);
        wnd->widget->setWindowTitle(QString::fromStdU16String(wnd->text));
    }
    wnd->widget->setAcceptDrops(wnd->acceptFiles);
}

void DropWidget(HWND wnd)
{
    if (!wnd->widget)
        return;
    HostWidget* w = wnd->widget.release();
    w->hide();
    w->deleteLater();
}

// Standard frame of a window for its styles: insets from the window edges.
RECT StandardFrame(DWORD style, DWORD exStyle, bool child)
{
    int b = 0;
    int by = 0;
    if (style & WS_THICKFRAME) {
        b = GetSystemMetrics(SM_CXFRAME);
        by = GetSystemMetrics(SM_CYFRAME);
    } else if ((style & WS_DLGFRAME) || (!child && (exStyle & WS_EX_DLGMODALFRAME))) {
        b = GetSystemMetrics(SM_CXDLGFRAME);
        by = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
        b = by = 1;
    }
    RECT f{b, by, b, by};
    if ((style & WS_CAPTION) == WS_CAPTION)
        f.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    f.left += edge;
    f.top += edge;
    f.right += edge;
    f.bottom += edge;
    if (style & WS_VSCROLL) {
        if (exStyle & WS_EX_LEFTSCROLLBAR)
            f.left += GetSystemMetrics(SM_CXVSCROLL);
        else
            f.right += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (style & WS_HSCROLL)
        f.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return f;
}

// Client rectangle through WM_NCCALCSIZE; `initial` sends the creation form
// (wParam FALSE, a single rectangle).
void RecalcClient(HWND wnd, const RECT& oldRect, bool initial)
{
    RECT newClient;
    if (initial) {
        RECT r = wnd->rect;
        SendMessageW(wnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
        newClient = r;
    } else {
        WINDOWPOS pos{wnd, nullptr, wnd->rect.left, wnd->rect.top, wnd->rect.right - wnd->rect.left,
            wnd->rect.bottom - wnd->rect.top, 0};
        NCCALCSIZE_PARAMS params;
        params.rgrc[0] = wnd->rect;
        params.rgrc[1] = oldRect;
        params.rgrc[2] = RECT{oldRect.left + wnd->client.left, oldRect.top + wnd->client.top,
            oldRect.left + wnd->client.right, oldRect.top + wnd->client.bottom};
        params.lppos = &pos;
        SendMessageW(wnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        newClient = params.rgrc[0];
    }
    if (!IsLive(wnd))
        return;
    OffsetRect(&newClient, -wnd->rect.left, -wnd->rect.top);
    newClient.right = std::max(newClient.right, newClient.left);
    newClient.bottom = std::max(newClient.bottom, newClient.top);
    wnd->client = newClient;
}

void SendDestroy(HWND wnd)
{
    SendMessageW(wnd, WM_DESTROY, 0, 0);
    if (!IsLive(wnd))
        return;
    auto children = wnd->children;
    for (HWND c : children)
        if (IsLive(c)) {
            c->destroying = true;
            SendDestroy(c);
        }
}

void NcDestroy(HWND wnd)
{
    auto children = wnd->children;
    for (HWND c : children)
        if (IsLive(c))
            NcDestroy(c);
    SendMessageW(wnd, WM_NCDESTROY, 0, 0);
    KillTimersOf(wnd);
    PurgeMessagesOf(wnd);
    CancelCaptureIf(wnd);
    ClearFocusIf(wnd);
    ResetMouseTracking(wnd);
    if (g_active == wnd)
        g_active = nullptr;
    Unlink(wnd);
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

void InvalidateWhole(HWND wnd)
{
    wnd->ncDirty = true;
    InvalidateClient(wnd, QRegion(0, 0, wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top),
        true, true);
}

void InvalidateAreaInParent(HWND wnd, const RECT& rectInParent)
{
    if (!wnd->parent || !IsLive(wnd->parent))
        return;
    InvalidateClient(wnd->parent, QRegion(ToQRect(rectInParent)), true, true);
}

} // namespace

bool IsLive(HWND wnd) { return wnd && Live().count(wnd) != 0; }
bool IsTopLevel(HWND wnd) { return wnd && !wnd->parent; }
HWND TopLevelOf(HWND wnd)
{
    while (wnd && wnd->parent)
        wnd = wnd->parent;
    return wnd;
}
const std::vector<HWND>& TopLevels() { return TopList(); }

QRect WindowRectInTop(HWND wnd)
{
    if (!wnd->parent)
        return QRect(0, 0, wnd->rect.right - wnd->rect.left, wnd->rect.bottom - wnd->rect.top);
    return ToQRect(wnd->rect).translated(ClientRectInTop(wnd->parent).topLeft());
}

QRect ClientRectInTop(HWND wnd)
{
    return ToQRect(wnd->client).translated(WindowRectInTop(wnd).topLeft());
}

QRegion VisibleRegion(HWND wnd, bool clientOnly)
{
    QRegion r(clientOnly ? ClientRectInTop(wnd) : WindowRectInTop(wnd));
    if (wnd->region)
        r &= wnd->region->translated(WindowRectInTop(wnd).topLeft());
    if (wnd->style & WS_CLIPCHILDREN)
        for (HWND c : wnd->children)
            if (c->style & WS_VISIBLE)
                r -= QRegion(WindowRectInTop(c));
    for (HWND w = wnd; w->parent; w = w->parent) {
        HWND p = w->parent;
        r &= QRegion(ClientRectInTop(p));
        if (p->region)
            r &= p->region->translated(WindowRectInTop(p).topLeft());
        if (w->style & WS_CLIPSIBLINGS)
            for (HWND s : p->children) {
                if (s == w)
                    break;
                if (s->style & WS_VISIBLE)
                    r -= QRegion(WindowRectInTop(s));
            }
    }
    return r;
}

void SyncWidget(HWND wnd)
{
    if (!wnd->widget)
        return;
    QRect g = wnd->parent ? ToQRect(wnd->rect).translated(wnd->parent->client.left, wnd->parent->client.top)
                          : ToQRect(wnd->rect);
    if (!wnd->sizingFromQt && wnd->widget->geometry() != g)
        wnd->widget->setGeometry(g);
    for (HWND c : wnd->children)
        SyncWidget(c);
}

void ResizeSurface(HWND top)
{
    QSize size(std::max<LONG>(1, top->rect.right - top->rect.left), std::max<LONG>(1, top->rect.bottom - top->rect.top));
    if (top->surface.size() == size)
        return;
    QImage next(size, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!top->surface.isNull()) {
        for (int y = 0; y < std::min(size.height(), top->surface.height()); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(top->surface.constScanLine(y)),
                std::min(size.width(), top->surface.width()), reinterpret_cast<QRgb*>(next.scanLine(y)));
    }
    top->surface = std::move(next);
}

void TakeQtGeometry(HWND top, const QRect& g, bool sizing)
{
    RECT r = FromQRect(g);
    if (EqualRect(&r, &top->rect))
        return;
    if (sizing) {
        // Interactive sizing keeps to the window's tracking limits, as the system's sizing loop does.
        MINMAXINFO mmi;
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
        mmi.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
        SendMessageW(top, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!IsLive(top))
            return;
        int w = std::clamp<int>(r.right - r.left, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        int h = std::clamp<int>(r.bottom - r.top, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        if (r.left != top->rect.left && r.right == top->rect.right)
            r.left = r.right - w;
        else
            r.right = r.left + w;
        if (r.top != top->rect.top && r.bottom == top->rect.bottom)
            r.top = r.bottom - h;
        else
            r.bottom = r.top + h;
        SendMessageW(top, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r));
        if (!IsLive(top))
            return;
    }
    top->sizingFromQt = true;
    SetWindowPos(top, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsLive(top)) {
        top->sizingFromQt = false;
        SyncWidget(top);   // the window may have kept another size than Qt proposed
    }
}

RECT StandardFrameOf(HWND wnd) { return StandardFrame(wnd->style, wnd->exStyle, wnd->parent != nullptr); }

LRESULT DefaultHitTest(HWND wnd, POINT screen)
{
    RECT wr;
    GetWindowRect(wnd, &wr);
    POINT p{screen.x - wr.left, screen.y - wr.top};
    int w = wr.right - wr.left;
    int h = wr.bottom - wr.top;
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
        return HTNOWHERE;
    if (wnd->region && !wnd->region->contains(QPoint(p.x, p.y)))
        return HTNOWHERE;
    if (PtInRect(&wnd->client, p))
        return HTCLIENT;
    RECT f = StandardFrame(wnd->style & ~(WS_HSCROLL | WS_VSCROLL), wnd->exStyle, wnd->parent != nullptr);
    int edge = (wnd->exStyle & WS_EX_CLIENTEDGE) ? 2 : (wnd->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    RECT inner{f.left, f.top, w - f.right, h - f.bottom};
    if (PtInRect(&inner, p)) {
        bool inV = (wnd->style & WS_VSCROLL) && p.y < wnd->client.bottom &&
                   ((wnd->exStyle & WS_EX_LEFTSCROLLBAR) ? p.x < wnd->client.left : p.x >= wnd->client.right);
        bool inH = (wnd->style & WS_HSCROLL) && p.y >= wnd->client.bottom && p.x >= wnd->client.left &&
                   p.x < wnd->client.right;
        if (inV)
            return HTVSCROLL;
        if (inH)
            return HTHSCROLL;
        if ((wnd->style & WS_HSCROLL) && (wnd->style & WS_VSCROLL) && p.y >= wnd->client.bottom)
            return HTGROWBOX;
        return HTBORDER;
    }
    int border = f.left - edge;
    int borderY = f.bottom - edge;
    bool caption = (wnd->style & WS_CAPTION) == WS_CAPTION;
    int capTop = borderY;
    int capHeight = caption ? f.top - edge - borderY : 0;
    if (caption && p.y >= capTop && p.y < capTop + capHeight && p.x >= border && p.x < w - border) {
        if ((wnd->style & WS_SYSMENU) && p.x >= w - border - capHeight)
            return HTCLOSE;
        if ((wnd->style & WS_SYSMENU) && p.x < border + capHeight && !(wnd->exStyle & WS_EX_TOOLWINDOW))
            return HTSYSMENU;
        return HTCAPTION;
    }
    if ((wnd->style & WS_THICKFRAME) && !wnd->maximized) {
        int corner = GetSystemMetrics(SM_CYCAPTION);
        bool left = p.x < border, right = p.x >= w - border, top = p.y < borderY, bottom = p.y >= h - borderY;
        if ((top || bottom) && (p.x < corner || p.x >= w - corner)) {
            left = p.x < corner;
            right = !left;
        }
        if ((left || right) && (p.y < corner || p.y >= h - corner)) {
            top = p.y < corner;
            bottom = !top;
        }
        if (top && left)
            return HTTOPLEFT;
        if (top && right)
            return HTTOPRIGHT;
        if (bottom && left)
            return HTBOTTOMLEFT;
        if (bottom && right)
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    return HTBORDER;
}

void DrawDefaultFrame(HWND wnd, HDC dc)
{
    RECT wr;
    GetWindowRect(wnd, &wr);
    int w = wr.right - wr.left;
    int h = wr.bottom - wr.top;
    RECT f = StandardFrame(wnd->style & ~(WS_HSCROLL | WS_VSCROLL), wnd->exStyle, wnd->parent != nullptr);
    HRGN clip = CreateRectRgn(0, 0, w, h);
    HRGN inner = CreateRectRgn(wnd->client.left, wnd->client.top, wnd->client.right, wnd->client.bottom);
    CombineRgn(clip, clip, inner, RGN_DIFF);
    FillRgn(dc, clip, GetSysColorBrush(COLOR_BTNFACE));
    DeleteObject(inner);
    DeleteObject(clip);
    if (f.left > 0) {
        RECT all{0, 0, w, h};
        FrameRect(dc, &all, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    int edge = (wnd->exStyle & WS_EX_CLIENTEDGE) ? 2 : (wnd->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    if (edge) {
        RECT e{f.left - edge, f.top - edge, w - f.right + edge, h - f.bottom + edge};
        DrawEdge(dc, &e, edge == 2 ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    }
    if ((wnd->style & WS_CAPTION) == WS_CAPTION) {
        int border = f.left - edge;
        int borderY = f.bottom - edge;
        RECT cap{border, borderY, w - border, f.top - edge};
        bool active = GetActiveWindow() == wnd;
        HBRUSH b = GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        FillRect(dc, &cap, b);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text = cap;
        text.left += 4;
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, wnd->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
    }
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        if (!(wnd->style & bit))
            continue;
        RECT r;
        if (bar == SB_HORZ) {
            r = RECT{wnd->client.left, wnd->client.bottom, wnd->client.right, wnd->client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        } else if (wnd->exStyle & WS_EX_LEFTSCROLLBAR) {
            r = RECT{wnd->client.left - GetSystemMetrics(SM_CXVSCROLL), wnd->client.top, wnd->client.left, wnd->client.bottom};
        } else {
            r = RECT{wnd->client.right, wnd->client.top, wnd->client.right + GetSystemMetrics(SM_CXVSCROLL), wnd->client.bottom};
        }
        FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
        int arrow = bar == SB_HORZ ? GetSystemMetrics(SM_CXHSCROLL) : GetSystemMetrics(SM_CYVSCROLL);
        RECT a1 = r, a2 = r;
        if (bar == SB_HORZ) {
            a1.right = std::min(r.right, r.left + arrow);
            a2.left = std::max(r.left, r.right - arrow);
        } else {
            a1.bottom = std::min(r.bottom, r.top + arrow);
            a2.top = std::max(r.top, r.bottom - arrow);
        }
        DrawFrameControl(dc, &a1, DFC_SCROLL, bar == SB_HORZ ? DFCS_SCROLLLEFT : DFCS_SCROLLUP);
        DrawFrameControl(dc, &a2, DFC_SCROLL, bar == SB_HORZ ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN);
        const SCROLLINFO& si = wnd->scroll[bar];
        int track = (bar == SB_HORZ ? r.right - r.left : r.bottom - r.top) - 2 * arrow;
        int count = si.nMax - si.nMin + 1;
        if (track > 0 && count > 0 && si.nPage < static_cast<UINT>(count)) {
            int thumb = si.nPage ? std::max(MulDiv(si.nPage, track, count), 8) : arrow;
            thumb = std::min(thumb, track);
            int range = count - static_cast<int>(si.nPage);
            int pos = range > 0 ? MulDiv(si.nPos - si.nMin, track - thumb, range) : 0;
            RECT t = r;
            if (bar == SB_HORZ) {
                t.left = r.left + arrow + pos;
                t.right = t.left + thumb;
            } else {
                t.top = r.top + arrow + pos;
                t.bottom = t.top + thumb;
            }
            DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
        }
    }
    if ((wnd->style & WS_HSCROLL) && (wnd->style & WS_VSCROLL)) {
        RECT box{wnd->client.right, wnd->client.bottom, wnd->client.right + GetSystemMetrics(SM_CXVSCROLL),
            wnd->client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    }
}

void Activate(HWND wnd, WPARAM how)
{
    wnd = TopLevelOf(wnd);
    if (wnd == g_active)
        return;
    HWND old = g_active;
    g_active = wnd;
    if (IsLive(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(wnd));
    }
    if (IsLive(wnd)) {
        SendMessageW(wnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(wnd, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(old));
        if (IsLive(wnd) && wnd->widget && wnd->widget->isVisible())
            wnd->widget->activateWindow();
    }
}

void ClearFocusIf(HWND wnd)
{
    for (HWND f = g_focus; f; f = f->parent)
        if (f == wnd) {
            g_focus = nullptr;
            return;
        }
}

void MarkShown(HWND wnd) { InvalidateWhole(wnd); }

QRegion ColorKeyRegion(HWND top)
{
    const QImage& s = top->surface;
    QRgb key = qRgb(GetRValue(top->colorKey), GetGValue(top->colorKey), GetBValue(top->colorKey)) & 0x00FFFFFF;
    QRegion shown;
    for (int y = 0; y < s.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= s.width(); ++x) {
            bool keep = x < s.width() && (line[x] & 0x00FFFFFF) != key;
            if (keep && start < 0)
                start = x;
            if (!keep && start >= 0) {
                shown += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return shown;
}

bool HasColorKey(HWND wnd) { return !wnd->parent && (wnd->exStyle & WS_EX_LAYERED) && (wnd->layeredFlags & LWA_COLORKEY); }

void ApplyShape(HWND wnd)
{
    if (!wnd->widget)
        return;
    std::optional<QRegion> shape = wnd->region;
    if (HasColorKey(wnd))
        shape = shape ? (*shape & ColorKeyRegion(wnd)) : ColorKeyRegion(wnd);
    if (shape)
        wnd->widget->setMask(*shape);
    else
        wnd->widget->clearMask();
}

} // namespace win32

using namespace win32;

// ---- Rectangles ----
BOOL SetRect(RECT* r, int l, int t, int rr, int b)
{
    if (!r)
        return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* d, const RECT* s)
{
    if (!d || !s)
        return FALSE;
    *d = *s;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL PtInRect(const RECT* r, POINT p) { return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }
BOOL OffsetRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b)
{
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(d);
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b)
{
    if (IsRectEmpty(a)) {
        *d = IsRectEmpty(b) ? RECT{} : *b;
    } else if (IsRectEmpty(b)) {
        *d = *a;
    } else {
        *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(d);
}
BOOL SubtractRect(RECT* d, const RECT* a, const RECT* b)
{
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    *d = r;
    return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
int MulDiv(int n, int num, int den)
{
    if (den == 0)
        return -1;
    long long v = static_cast<long long>(n) * num;
    long long half = (den > 0 ? den : -den) / 2;
    long long q = (v >= 0) == (den > 0) ? (v + (v >= 0 ? half : -half)) / den : (v + (v >= 0 ? half : -half)) / den;
    return static_cast<int>(q);
}

// ---- Metrics and colours ----
int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        EnsureApplication();
        QScreen* s = QGuiApplication::primaryScreen();
        QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
        return index == SM_CXSCREEN ? g.width() : g.height();
    }
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB:
        return 17;
    case SM_CYCAPTION: return 22;
    case SM_CYSMCAPTION: return 18;
    case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    default: return 0;
    }
}

UINT GetDoubleClickTime() { return 500; }

COLORREF GetSysColor(int index)
{
    static const COLORREF colours[] = {
        RGB(200, 200, 200), RGB(0, 0, 0), RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
        RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(180, 180, 180),
        RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255), RGB(255, 255, 255), RGB(240, 240, 240),
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0), RGB(67, 78, 84), RGB(255, 255, 255),
        RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0), RGB(255, 255, 225), RGB(181, 181, 181),
        RGB(0, 102, 204), RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255), RGB(240, 240, 240)};
    if (index < 0 || index >= static_cast<int>(std::size(colours)))
        return 0;
    return colours[index];
}

// ---- Classes ----
ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    c.name = std::u16string(base::View(wc->lpszClassName));
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.cursor = wc->hCursor;
    c.icon = wc->hIcon;
    c.background = wc->hbrBackground;
    Classes().push_back(std::move(c));
    return static_cast<ATOM>(0xC000 + Classes().size());
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE)
{
    auto& cs = Classes();
    auto it = std::find_if(cs.begin(), cs.end(), [&](const WindowClass& c) { return name && base::WEqualsNoCase(c.name, base::View(name)); });
    if (it == cs.end())
        return FALSE;
    cs.erase(it);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* wc)
{
    const WindowClass* c = FindClass(name);
    if (!c || !wc)
        return FALSE;
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->hCursor = c->cursor;
    wc->hIcon = c->icon;
    wc->hbrBackground = c->background;
    wc->lpszClassName = c->name.c_str();
    return TRUE;
}

int GetClassNameW(HWND wnd, LPWSTR name, int capacity)
{
    if (IsForeign(wnd) && name && capacity > 0) {
        auto state = QueryForeign(wnd);
        if (!state)
            return 0;
        base::WStrCopy(name, static_cast<size_t>(capacity), state->className);
        return static_cast<int>(base::WStrLen(name));
    }
    if (!IsLive(wnd) || !name || capacity <= 0)
        return 0;
    base::WStrCopy(name, capacity, wnd->className);
    return static_cast<int>(base::WStrLen(name));
}

// ---- Creation and destruction ----
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param)
{
    EnsureApplication();
    if (!IsGuiThread())
        return nullptr;
    const WindowClass* cls = FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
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
    wnd->style = style & ~WS_VISIBLE;
    wnd->exStyle = exStyle;
    wnd->text = std::u16string(base::View(title));
    if (child) {
        wnd->parent = parent;
        wnd->id = reinterpret_cast<LONG_PTR>(menuOrId);
        parent->children.insert(parent->children.begin(), wnd);
    } else {
        wnd->owner = IsLive(parent) ? TopLevelOf(parent) : nullptr;
        TopList().insert(TopList().begin(), wnd);
        StartDesktopService();
    }
    wnd->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    wnd->restoreRect = wnd->rect;
    Live().insert(wnd);
    MakeWidget(wnd);
    if (!child)
        ResizeSurface(wnd);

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
    if (!SendMessageW(wnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (IsLive(wnd))
            DestroyWindow(wnd);
        return nullptr;
    }
    RecalcClient(wnd, wnd->rect, true);
    if (!IsLive(wnd))
        return nullptr;
    SyncWidget(wnd);
    if (SendMessageW(wnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (IsLive(wnd))
            DestroyWindow(wnd);
        return nullptr;
    }
    if (!IsLive(wnd))
        return nullptr;
    SendMessageW(wnd, WM_SIZE, SIZE_RESTORED,
        MAKELPARAM(wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top));
    SendMessageW(wnd, WM_MOVE, 0, MAKELPARAM(wnd->rect.left + wnd->client.left, wnd->rect.top + wnd->client.top));
    if (child && IsLive(wnd))
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(wnd->id)), reinterpret_cast<LPARAM>(wnd));
    if (IsLive(wnd) && (style & WS_VISIBLE))
        ShowWindow(wnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
    return IsLive(wnd) ? wnd : nullptr;
}

BOOL DestroyWindow(HWND wnd)
{
    if (!IsLive(wnd) || wnd->destroying)
        return FALSE;
    wnd->destroying = true;
    std::vector<HWND> owned;
    for (HWND t : TopList())
        if (t->owner == wnd)
            owned.push_back(t);
    for (HWND o : owned)
        DestroyWindow(o);
    if (!IsLive(wnd))
        return TRUE;
    bool wasVisible = wnd->style & WS_VISIBLE;
    RECT inParent = wnd->rect;
    wnd->style &= ~WS_VISIBLE;
    if (wnd->widget)
        wnd->widget->hide();
    if (wasVisible)
        InvalidateAreaInParent(wnd, inParent);
    if (GetActiveWindow() == wnd && wnd->owner && IsLive(wnd->owner))
        Activate(wnd->owner, WA_ACTIVE);
    if (wnd->parent && !(wnd->exStyle & 0x4 /* WS_EX_NOPARENTNOTIFY */))
        SendMessageW(wnd->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int>(wnd->id)), reinterpret_cast<LPARAM>(wnd));
    SendDestroy(wnd);
    if (IsLive(wnd))
        NcDestroy(wnd);
    return TRUE;
}

BOOL IsWindow(HWND wnd) { return IsLive(wnd) || (IsForeign(wnd) && QueryForeign(wnd).has_value()); }

BOOL IsWindowVisible(HWND wnd)
{
    if (IsForeign(wnd)) {
        auto state = QueryForeign(wnd);
        return state && state->visible;
    }
    if (!IsLive(wnd))
        return FALSE;
    for (HWND w = wnd; w; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

BOOL IsWindowEnabled(HWND wnd) { return IsLive(wnd) && !(wnd->style & WS_DISABLED); }
BOOL IsIconic(HWND wnd)
{
    if (IsForeign(wnd)) {
        auto state = QueryForeign(wnd);
        return state && state->iconic;
    }
    return IsLive(wnd) && wnd->minimized;
}
BOOL IsZoomed(HWND wnd) { return IsLive(wnd) && wnd->maximized; }
BOOL IsChild(HWND parent, HWND wnd)
{
    if (!IsLive(wnd))
        return FALSE;
    for (HWND p = wnd->parent; p; p = p->parent)
        if (p == parent)
            return TRUE;
    return FALSE;
}

// ---- Show states ----
BOOL ShowWindow(HWND wnd, int cmd)
{
    if (IsForeign(wnd))
        return ShowForeign(wnd, cmd);
    if (!IsLive(wnd))
        return FALSE;
    bool wasVisible = wnd->style & WS_VISIBLE;
    if (cmd == SW_HIDE) {
        if (!wasVisible)
            return FALSE;
        SendMessageW(wnd, WM_SHOWWINDOW, FALSE, 0);
        if (!IsLive(wnd))
            return TRUE;
        wnd->style &= ~WS_VISIBLE;
        if (wnd->widget)
            wnd->widget->hide();
        if (wnd->parent)
            InvalidateAreaInParent(wnd, wnd->rect);
        ClearFocusIf(wnd);
        if (GetActiveWindow() == wnd) {
            g_active = nullptr;
            if (wnd->owner && IsWindowVisible(wnd->owner))
                Activate(wnd->owner, WA_ACTIVE);
        }
        return TRUE;
    }
    bool restore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL;
    if (cmd == SW_MAXIMIZE || cmd == SW_SHOWMAXIMIZED) {
        if (!wnd->maximized) {
            if (!wnd->minimized)
                wnd->restoreRect = wnd->rect;
            MINMAXINFO mmi;
            RECT work{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            RECT f = StandardFrameOf(wnd);
            mmi.ptMaxSize = POINT{work.right - work.left + f.left + f.right, work.bottom - work.top + f.top + f.bottom};
            mmi.ptMaxPosition = POINT{work.left - f.left, work.top - f.top};
            mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
            mmi.ptMaxTrackSize = mmi.ptMaxSize;
            SendMessageW(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            if (!IsLive(wnd))
                return wasVisible;
            wnd->maximized = true;
            wnd->minimized = false;
            wnd->style = (wnd->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            SetWindowPos(wnd, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y,
                SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        if (!wnd->minimized) {
            if (!wnd->maximized)
                wnd->restoreRect = wnd->rect;
            wnd->minimized = true;
            wnd->style = (wnd->style | WS_MINIMIZE);
            SendMessageW(wnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
    } else if (restore && (wnd->minimized || wnd->maximized)) {
        bool wasMax = wnd->maximized && !wnd->minimized;
        if (wnd->minimized && (wnd->style & WS_VISIBLE))
            InvalidateWhole(wnd);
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
    if (!IsLive(wnd))
        return wasVisible;
    if (!wasVisible) {
        SendMessageW(wnd, WM_SHOWWINDOW, TRUE, 0);
        if (!IsLive(wnd))
            return FALSE;
        wnd->style |= WS_VISIBLE;
        InvalidateWhole(wnd);
        RedrawWindow(wnd, nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
    }
    bool activate = !wnd->parent && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                    !(wnd->exStyle & WS_EX_NOACTIVATE);
    if (wnd->widget) {
        if (!wnd->parent) {
            wnd->widget->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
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
    if (activate)
        Activate(wnd, WA_ACTIVE);
    return wasVisible;
}

BOOL OpenIcon(HWND wnd) { return ShowWindow(wnd, SW_RESTORE) || IsLive(wnd); }


BOOL EnableWindow(HWND wnd, BOOL enable)
{
    if (!IsLive(wnd))
        return FALSE;
    bool wasDisabled = wnd->style & WS_DISABLED;
    if (wasDisabled == !enable)
        return wasDisabled;
    if (enable) {
        wnd->style &= ~WS_DISABLED;
    } else {
        wnd->style |= WS_DISABLED;
        ClearFocusIf(wnd);
        CancelCaptureIf(wnd);
    }
    if (wnd->widget && !wnd->parent)
        wnd->widget->setEnabled(enable);
    SendMessageW(wnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// ---- Position ----
BOOL SetWindowPos(HWND wnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsLive(wnd))
        return FALSE;
    WINDOWPOS pos{wnd, after, x, y, cx, cy, flags};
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
        SendMessageW(wnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (!IsLive(wnd))
            return FALSE;
    }
    RECT old = wnd->rect;
    RECT next{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    bool moved = next.left != old.left || next.top != old.top;
    bool sized = (next.right - next.left) != (old.right - old.left) || (next.bottom - next.top) != (old.bottom - old.top);
    if (moved)
        pos.flags &= ~SWP_NOMOVE;
    else
        pos.flags |= SWP_NOMOVE;
    if (sized)
        pos.flags &= ~SWP_NOSIZE;
    else
        pos.flags |= SWP_NOSIZE;
    wnd->rect = next;
    RECT oldClient = wnd->client;
    if (sized || (pos.flags & SWP_FRAMECHANGED))
        RecalcClient(wnd, old, false);
    if (!IsLive(wnd))
        return FALSE;
    if (!(pos.flags & SWP_NOZORDER)) {
        if (pos.hwndInsertAfter == HWND_TOPMOST)
            wnd->exStyle |= WS_EX_TOPMOST;
        else if (pos.hwndInsertAfter == HWND_NOTOPMOST)
            wnd->exStyle &= ~WS_EX_TOPMOST;
        PlaceInZOrder(wnd, pos.hwndInsertAfter);
    }
    if (!wnd->parent)
        ResizeSurface(wnd);
    SyncWidget(wnd);
    bool clientChanged = !EqualRect(&oldClient, &wnd->client);
    if (pos.flags & SWP_SHOWWINDOW)
        ShowWindow(wnd, (pos.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (pos.flags & SWP_HIDEWINDOW)
        ShowWindow(wnd, SW_HIDE);
    if (!IsLive(wnd))
        return FALSE;
    if (!(pos.flags & SWP_NOREDRAW) && (wnd->style & WS_VISIBLE)) {
        if (sized || clientChanged || (pos.flags & SWP_FRAMECHANGED))
            InvalidateWhole(wnd);
        if (wnd->parent && (moved || sized)) {
            InvalidateAreaInParent(wnd, old);
            InvalidateAreaInParent(wnd, next);
        }
    }
    SendMessageW(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND wnd, int x, int y, int w, int h, BOOL repaint)
{
    return SetWindowPos(wnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND wnd) { return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL SetForegroundWindow(HWND wnd)
{
    if (IsForeign(wnd))
        return ForegroundForeign(wnd);
    if (!IsLive(wnd))
        return FALSE;
    BringWindowToTop(TopLevelOf(wnd));
    Activate(wnd, WA_ACTIVE);
    return TRUE;
}
HWND GetForegroundWindow() { return g_active; }
HWND GetActiveWindow() { return IsLive(g_active) ? g_active : nullptr; }
HWND SetActiveWindow(HWND wnd)
{
    HWND old = GetActiveWindow();
    if (IsLive(wnd))
        Activate(wnd, WA_ACTIVE);
    return old;
}

BOOL GetWindowRect(HWND wnd, RECT* r)
{
    if (!IsLive(wnd) || !r)
        return FALSE;
    HWND top = TopLevelOf(wnd);
    QRect q = WindowRectInTop(wnd).translated(top->rect.left, top->rect.top);
    *r = FromQRect(q);
    return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* r)
{
    if (!IsLive(wnd) || !r)
        return FALSE;
    *r = RECT{0, 0, wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top};
    return TRUE;
}

namespace {
QPoint ClientOrigin(HWND wnd)
{
    HWND top = TopLevelOf(wnd);
    return ClientRectInTop(wnd).topLeft() + QPoint(top->rect.left, top->rect.top);
}
} // namespace

BOOL ClientToScreen(HWND wnd, POINT* p)
{
    if (!IsLive(wnd) || !p)
        return FALSE;
    QPoint o = ClientOrigin(wnd);
    p->x += o.x();
    p->y += o.y();
    return TRUE;
}

BOOL ScreenToClient(HWND wnd, POINT* p)
{
    if (!IsLive(wnd) || !p)
        return FALSE;
    QPoint o = ClientOrigin(wnd);
    p->x -= o.x();
    p->y -= o.y();
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    QPoint a = IsLive(from) ? ClientOrigin(from) : QPoint();
    QPoint b = IsLive(to) ? ClientOrigin(to) : QPoint();
    QPoint d = a - b;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += d.x();
        points[i].y += d.y();
    }
    return MAKELONG(static_cast<WORD>(d.x()), static_cast<WORD>(d.y()));
}

// ---- Hierarchy ----
HWND GetParent(HWND wnd)
{
    if (!IsLive(wnd))
        return nullptr;
    return wnd->parent ? wnd->parent : wnd->owner;
}

HWND SetParent(HWND wnd, HWND parent)
{
    if (!IsLive(wnd) || (parent && !IsLive(parent)) || parent == wnd || IsChild(wnd, parent))
        return nullptr;
    HWND old = wnd->parent ? wnd->parent : GetDesktopWindow();
    bool visible = wnd->style & WS_VISIBLE;
    if (visible && wnd->parent)
        InvalidateAreaInParent(wnd, wnd->rect);
    Unlink(wnd);
    DropWidget(wnd);
    wnd->parent = parent;
    if (parent) {
        wnd->owner = nullptr;
        parent->children.insert(parent->children.begin(), wnd);
        wnd->surface = QImage();
    } else {
        TopList().insert(TopList().begin(), wnd);
        ResizeSurface(wnd);
    }
    std::function<void(HWND)> rebuild = [&](HWND w) {
        MakeWidget(w);
        SyncWidget(w);
        if (w->style & WS_VISIBLE)
            w->widget->show();
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            DropWidget(*it);
            rebuild(*it);
        }
    };
    rebuild(wnd);
    if (visible)
        InvalidateWhole(wnd);
    return old;
}

HWND GetAncestor(HWND wnd, UINT flags)
{
    if (!IsLive(wnd))
        return nullptr;
    switch (flags) {
    case GA_PARENT: return wnd->parent;
    case GA_ROOT: return TopLevelOf(wnd);
    case GA_ROOTOWNER: {
        HWND r = TopLevelOf(wnd);
        while (r->owner)
            r = r->owner;
        return r;
    }
    default: return nullptr;
    }
}

HWND GetWindow(HWND wnd, UINT cmd)
{
    if (!IsLive(wnd))
        return nullptr;
    if (cmd == GW_CHILD)
        return wnd->children.empty() ? nullptr : wnd->children.front();
    if (cmd == GW_OWNER)
        return wnd->owner;
    auto& list = SiblingsOf(wnd);
    auto it = std::find(list.begin(), list.end(), wnd);
    switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND wnd)
{
    if (!wnd)
        return TopList().empty() ? nullptr : TopList().front();
    return GetWindow(wnd, GW_CHILD);
}

HWND GetDesktopWindow() { return nullptr; }

namespace {
HWND DeepestAt(HWND wnd, QPoint inTop)
{
    for (HWND c : wnd->children) {
        if (!(c->style & WS_VISIBLE) || !WindowRectInTop(c).contains(inTop))
            continue;
        if (c->region && !c->region->contains(inTop - WindowRectInTop(c).topLeft()))
            continue;
        if (!ClientRectInTop(wnd).contains(inTop))
            break;
        return DeepestAt(c, inTop);
    }
    return wnd;
}
} // namespace

HWND WindowFromPoint(POINT p)
{
    for (HWND t : TopList()) {
        if (!(t->style & WS_VISIBLE) || t->minimized)
            continue;
        QPoint in(p.x - t->rect.left, p.y - t->rect.top);
        if (!WindowRectInTop(t).contains(in) || (t->region && !t->region->contains(in)))
            continue;
        if (HasColorKey(t) && t->surface.rect().contains(in) &&
            (t->surface.pixel(in) & 0x00FFFFFF) == (qRgb(GetRValue(t->colorKey), GetGValue(t->colorKey), GetBValue(t->colorKey)) & 0x00FFFFFF))
            continue;
        HWND w = DeepestAt(t, in);
        while (w != t && (w->style & WS_DISABLED))
            w = w->parent;
        return w;
    }
    return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT cp)
{
    if (!IsLive(parent))
        return nullptr;
    RECT cr;
    GetClientRect(parent, &cr);
    if (!PtInRect(&cr, cp))
        return nullptr;
    for (HWND c : parent->children)
        if (PtInRect(&c->rect, cp))
            return c;
    return parent;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title)
{
    for (HWND t : TopList()) {
        if (className && !base::WEqualsNoCase(t->className, base::View(className)))
            continue;
        if (title && t->text != base::View(title))
            continue;
        return t;
    }
    // The windows of the user's other processes (another running instance).
    for (HWND f : ForeignTopLevels()) {
        auto state = QueryForeign(f);
        if (!state || (className && !base::WEqualsNoCase(state->className, base::View(className))) ||
            (title && state->title != base::View(title)))
            continue;
        return f;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param)
{
    auto tops = TopList();
    for (HWND t : tops)
        if (IsLive(t) && !proc(t, param))
            return FALSE;
    for (HWND f : ForeignTopLevels())
        if (!proc(f, param))
            return FALSE;
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param)
{
    if (!IsLive(parent))
        return FALSE;
    auto children = parent->children;
    for (HWND c : children) {
        if (!IsLive(c))
            continue;
        if (!proc(c, param))
            return FALSE;
        if (!EnumChildWindows(c, proc, param) && IsLive(c) && !c->children.empty())
            return FALSE;
    }
    return TRUE;
}

// ---- Window longs ----
LONG_PTR GetWindowLongPtrW(HWND wnd, int index)
{
    if (!IsLive(wnd))
        return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(wnd->proc);
    case GWL_STYLE: return static_cast<LONG>(wnd->style);
    case GWL_EXSTYLE: return static_cast<LONG>(wnd->exStyle);
    case GWLP_USERDATA: return wnd->userData;
    case GWLP_ID: return wnd->id;
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(wnd->parent ? wnd->parent : wnd->owner);
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND wnd, int index, LONG_PTR value)
{
    if (!IsLive(wnd))
        return 0;
    LONG_PTR old = GetWindowLongPtrW(wnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        wnd->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        SendMessageW(wnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        if (!IsLive(wnd))
            return old;
        if (index == GWL_STYLE) {
            DWORD visibleBefore = wnd->style & WS_VISIBLE;
            wnd->style = ss.styleNew;
            if ((ss.styleNew & WS_VISIBLE) != visibleBefore && wnd->widget)
                wnd->widget->setVisible(ss.styleNew & WS_VISIBLE);
        } else {
            wnd->exStyle = ss.styleNew;
        }
        SendMessageW(wnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        break;
    }
    case GWLP_USERDATA: wnd->userData = value; break;
    case GWLP_ID: wnd->id = value; break;
    case GWLP_HWNDPARENT:
        if (!wnd->parent)
            wnd->owner = IsLive(reinterpret_cast<HWND>(value)) ? reinterpret_cast<HWND>(value) : nullptr;
        break;
    default: return 0;
    }
    return old;
}

LONG GetWindowLongW(HWND wnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(wnd, index)); }
LONG SetWindowLongW(HWND wnd, int index, LONG value) { return static_cast<LONG>(SetWindowLongPtrW(wnd, index, value)); }
int GetDlgCtrlID(HWND wnd) { return IsLive(wnd) ? static_cast<int>(wnd->id) : 0; }
HWND GetDlgItem(HWND parent, int id)
{
    if (!IsLive(parent))
        return nullptr;
    for (HWND c : parent->children)
        if (c->id == id)
            return c;
    return nullptr;
}

// ---- Text ----
int GetWindowTextW(HWND wnd, LPWSTR text, int capacity)
{
    if (IsForeign(wnd) && text && capacity > 0) {
        auto state = QueryForeign(wnd);
        if (!state)
            return 0;
        base::WStrCopy(text, static_cast<size_t>(capacity), state->title);
        return static_cast<int>(base::WStrLen(text));
    }
    if (!IsLive(wnd) || !text || capacity <= 0)
        return 0;
    return static_cast<int>(SendMessageW(wnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(text)));
}
int GetWindowTextLengthW(HWND wnd)
{
    if (IsForeign(wnd)) {
        auto state = QueryForeign(wnd);
        return state ? static_cast<int>(state->title.size()) : 0;
    }
    return IsLive(wnd) ? static_cast<int>(SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}
BOOL SetWindowTextW(HWND wnd, LPCWSTR text)
{
    return IsLive(wnd) && SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// ---- Properties ----
namespace {
std::u16string PropKey(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return u"#" + base::IntToWStr(reinterpret_cast<ULONG_PTR>(name));
    return base::ToUpper(base::View(name));
}
} // namespace

BOOL SetPropW(HWND wnd, LPCWSTR name, HANDLE data)
{
    if (!IsLive(wnd) || !name)
        return FALSE;
    wnd->props[PropKey(name)] = data;
    return TRUE;
}
HANDLE GetPropW(HWND wnd, LPCWSTR name)
{
    if (!IsLive(wnd) || !name)
        return nullptr;
    auto it = wnd->props.find(PropKey(name));
    return it == wnd->props.end() ? nullptr : it->second;
}
HANDLE RemovePropW(HWND wnd, LPCWSTR name)
{
    if (!IsLive(wnd) || !name)
        return nullptr;
    auto it = wnd->props.find(PropKey(name));
    if (it == wnd->props.end())
        return nullptr;
    HANDLE h = it->second;
    wnd->props.erase(it);
    return h;
}

// ---- Regions and layering ----
int SetWindowRgn(HWND wnd, HRGN region, BOOL redraw)
{
    if (!IsLive(wnd))
        return 0;
    if (region) {
        wnd->region = RegionOf(region);
        DeleteObject(region);
    } else {
        wnd->region.reset();
    }
    ApplyShape(wnd);
    if (redraw && (wnd->style & WS_VISIBLE)) {
        InvalidateWhole(wnd);
        if (wnd->parent)
            InvalidateAreaInParent(wnd, wnd->rect);
    }
    return 1;
}

int GetWindowRgn(HWND wnd, HRGN region)
{
    if (!IsLive(wnd) || !wnd->region || !region)
        return ERROR;
    SetRegionOf(region, *wnd->region);
    return wnd->region->isEmpty() ? NULLREGION : wnd->region->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL SetLayeredWindowAttributes(HWND wnd, COLORREF key, BYTE alpha, DWORD flags)
{
    if (!IsLive(wnd) || !(wnd->exStyle & WS_EX_LAYERED))
        return FALSE;
    wnd->colorKey = key;
    wnd->alpha = (flags & LWA_ALPHA) ? alpha : 255;
    wnd->layeredFlags = flags;
    if (wnd->widget && !wnd->parent)
        wnd->widget->setWindowOpacity(wnd->alpha / 255.0);
    ApplyShape(wnd);
    FlushToScreen(wnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND wnd, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    if (!IsLive(wnd) || !(wnd->exStyle & WS_EX_LAYERED))
        return FALSE;
    if (key)
        *key = wnd->colorKey;
    if (alpha)
        *alpha = wnd->alpha;
    if (flags)
        *flags = wnd->layeredFlags;
    return TRUE;
}

BOOL FlashWindowEx(const FLASHWINFO* info)
{
    if (!info || !IsLive(info->hwnd))
        return FALSE;
    if (info->hwnd->widget)
        QApplication::alert(TopLevelOf(info->hwnd)->widget.get(), static_cast<int>(info->uCount * info->dwTimeout));
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!r)
        return FALSE;
    RECT f = StandardFrame(style & ~(WS_HSCROLL | WS_VSCROLL), exStyle, (style & WS_CHILD) != 0);
    r->left -= f.left;
    r->top -= f.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
    r->right += f.right;
    r->bottom += f.bottom;
    return TRUE;
}

// ---- Monitors ----
BOOL SystemParametersInfoW(UINT action, UINT, LPVOID value, UINT)
{
    if (action == SPI_GETWORKAREA && value) {
        EnsureApplication();
        QScreen* s = QGuiApplication::primaryScreen();
        *static_cast<RECT*>(value) = FromQRect(s ? s->availableGeometry() : QRect(0, 0, 1024, 768));
        return TRUE;
    }
    if (action == SPI_GETKEYBOARDCUES && value) {
        *static_cast<BOOL*>(value) = TRUE;
        return TRUE;
    }
    return FALSE;
}

HMONITOR MonitorFromPoint(POINT p, DWORD flags)
{
    EnsureApplication();
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(QPoint(p.x, p.y)))
            return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(i + 1));
    if (flags == MONITOR_DEFAULTTONULL || screens.isEmpty())
        return nullptr;
    return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(1));
}

HMONITOR MonitorFromWindow(HWND wnd, DWORD flags)
{
    RECT r{};
    if (!GetWindowRect(wnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{}, flags);
    return MonitorFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    EnsureApplication();
    const auto screens = QGuiApplication::screens();
    auto index = reinterpret_cast<ULONG_PTR>(monitor);
    if (!info || index == 0 || index > static_cast<ULONG_PTR>(screens.size()))
        return FALSE;
    QScreen* s = screens[static_cast<int>(index - 1)];
    info->rcMonitor = FromQRect(s->geometry());
    info->rcWork = FromQRect(s->availableGeometry());
    info->dwFlags = s == QGuiApplication::primaryScreen() ? 1 : 0;
    return TRUE;
}

void DragAcceptFiles(HWND wnd, BOOL accept)
{
    if (!IsLive(wnd))
        return;
    wnd->acceptFiles = accept;
    if (accept)
        wnd->exStyle |= WS_EX_ACCEPTFILES;
    else
        wnd->exStyle &= ~WS_EX_ACCEPTFILES;
    if (wnd->widget)
        wnd->widget->setAcceptDrops(accept);
}

// ---- Focus ----
HWND SetFocus(HWND wnd)
{
    HWND old = IsLive(g_focus) ? g_focus : nullptr;
    if (wnd && (!IsLive(wnd) || !IsWindowEnabled(wnd)))
        return nullptr;
    if (wnd == old)
        return old;
    if (wnd && TopLevelOf(wnd) != GetActiveWindow())
        Activate(wnd, WA_ACTIVE);
    g_focus = wnd;
    if (old)
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
    if (wnd && IsLive(wnd) && g_focus == wnd)
        SendMessageW(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return IsLive(g_focus) ? g_focus : nullptr; }
