// The standard non-client frame: its insets for a style, hit tests and drawing.
#include <algorithm>

#include "Internal.h"

namespace win32 {

namespace {

// Standard frame of a window for its styles: insets from the window edges.
RECT StandardFrame(DWORD style, DWORD exStyle, bool child, int menuBar = 0)
{
    int b = 0;
    int by = 0;
    // The first matching style wins, so a sizing frame hides a dialog frame or thin border.
    // WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window without WS_THICKFRAME gets
    // the dialog border.
    if (style & WS_THICKFRAME) {
        b = GetSystemMetrics(SM_CXFRAME);
        by = GetSystemMetrics(SM_CYFRAME);
    } else if ((style & WS_DLGFRAME) || (!child && (exStyle & WS_EX_DLGMODALFRAME))) {
        b = GetSystemMetrics(SM_CXDLGFRAME);
        by = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
        b = by = 1;
    }
    // The fields hold thicknesses, not coordinates: right and bottom are distances inward from
    // those edges.
    RECT f{b, by, b, by};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a window with just a
    // thin border would gain a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        f.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    f.top += menuBar;
    // A client edge takes precedence when both edge styles are set; the two never add up.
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
    if (style & WS_HSCROLL) f.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return f;
}

} // namespace

// Includes the scroll bars and menu bar, unlike the calls below that mask the scroll styles out.
RECT StandardFrameOf(HWND wnd)
{
    return StandardFrame(wnd->style, wnd->exStyle, wnd->parent != nullptr, MenuBarHeight(wnd));
}

// The result is in window coordinates, with 0,0 at the window's top left corner. Without a menu
// bar it is empty, and PtInRect finds no point in an empty rectangle, so DefaultHitTest needs no
// separate check.
RECT MenuBarRect(HWND wnd)
{
    int height = MenuBarHeight(wnd);
    if (!height) return RECT{};
    RECT wr;
    GetWindowRect(wnd, &wr);
    // Below the border and the caption, above the client edge.
    RECT f = StandardFrame(wnd->style & ~(WS_HSCROLL | WS_VSCROLL),
                           wnd->exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false);
    return RECT{f.left, f.top, wr.right - wr.left - f.right, f.top + height};
}

// Works from the outside in, and the first match decides. wnd->client and wnd->region are compared
// in window coordinates, hence the conversion from screen coordinates first.
LRESULT DefaultHitTest(HWND wnd, POINT screen)
{
    RECT wr;
    GetWindowRect(wnd, &wr);
    POINT p{screen.x - wr.left, screen.y - wr.top};
    int w = wr.right - wr.left;
    int h = wr.bottom - wr.top;
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return HTNOWHERE;
    if (wnd->region && !wnd->region->contains(QPoint(p.x, p.y))) return HTNOWHERE;
    if (PtInRect(&wnd->client, p)) return HTCLIENT;
    if (RECT band = MenuBarRect(wnd); PtInRect(&band, p)) return HTMENU;
    // The scroll styles are masked out so that the bars lie within the inner rectangle. With them
    // counted as frame, a point on a bar would fall through to the caption and sizing tests.
    RECT f = StandardFrame(wnd->style & ~(WS_HSCROLL | WS_VSCROLL), wnd->exStyle, wnd->parent != nullptr,
                           MenuBarHeight(wnd));
    int edge = (wnd->exStyle & WS_EX_CLIENTEDGE) ? 2 : (wnd->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    RECT inner{f.left, f.top, w - f.right, h - f.bottom};
    if (PtInRect(&inner, p)) {
        bool inV = (wnd->style & WS_VSCROLL) && p.y < wnd->client.bottom &&
                   ((wnd->exStyle & WS_EX_LEFTSCROLLBAR) ? p.x < wnd->client.left : p.x >= wnd->client.right);
        bool inH = (wnd->style & WS_HSCROLL) && p.y >= wnd->client.bottom && p.x >= wnd->client.left &&
                   p.x < wnd->client.right;
        if (inV) return HTVSCROLL;
        if (inH) return HTHSCROLL;
        // The part of this strip below the client area has already returned HTHSCROLL, so what
        // remains is the corner beside it, on whichever side the vertical bar is.
        if ((wnd->style & WS_HSCROLL) && (wnd->style & WS_VSCROLL) && p.y >= wnd->client.bottom) return HTGROWBOX;
        return HTBORDER;
    }
    // The bottom inset gives the vertical border thickness because, unlike the top one, it holds
    // no caption or menu bar.
    int border = f.left - edge;
    int borderY = f.bottom - edge;
    bool caption = (wnd->style & WS_CAPTION) == WS_CAPTION;
    int capTop = borderY;
    // Takes the other parts back out of the top inset. With a border of 4, caption 20, menu bar 19
    // and edge 2, f.top is 45 and 45 - 2 - 19 - 4 gives 20.
    int capHeight = caption ? f.top - edge - MenuBarHeight(wnd) - borderY : 0;
    if (caption && p.y >= capTop && p.y < capTop + capHeight && p.x >= border && p.x < w - border) {
        // The buttons are squares as wide as the caption is high. At width 200, border 4 and
        // caption height 20, close covers x 176 to 195 and the system menu 4 to 23.
        if ((wnd->style & WS_SYSMENU) && p.x >= w - border - capHeight) return HTCLOSE;
        if ((wnd->style & WS_SYSMENU) && p.x < border + capHeight && !(wnd->exStyle & WS_EX_TOOLWINDOW))
            return HTSYSMENU;
        return HTCAPTION;
    }
    if ((wnd->style & WS_THICKFRAME) && !wnd->maximized) {
        int corner = GetSystemMetrics(SM_CYCAPTION);
        bool left = p.x < border, right = p.x >= w - border, top = p.y < borderY, bottom = p.y >= h - borderY;
        // Corners reach further along an edge than the border is thick, which makes them easier to
        // grab. With a corner of 20, a point on the top border at x = 10 counts as top left even
        // if the border is 4 wide.
        if ((top || bottom) && (p.x < corner || p.x >= w - corner)) {
            left = p.x < corner;
            right = !left;
        }
        if ((left || right) && (p.y < corner || p.y >= h - corner)) {
            top = p.y < corner;
            bottom = !top;
        }
        // Corners must be tested before single sides, since a corner point has two flags set.
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    return HTBORDER;
}

// Expects a dc whose origin is the window's top left corner. Later steps paint over earlier ones,
// so the background fill has to come first.
void DrawDefaultFrame(HWND wnd, HDC dc)
{
    RECT wr;
    GetWindowRect(wnd, &wr);
    int w = wr.right - wr.left;
    int h = wr.bottom - wr.top;
    RECT f = StandardFrame(wnd->style & ~(WS_HSCROLL | WS_VSCROLL), wnd->exStyle, wnd->parent != nullptr,
                           MenuBarHeight(wnd));
    HRGN clip = CreateRectRgn(0, 0, w, h);
    HRGN inner = CreateRectRgn(wnd->client.left, wnd->client.top, wnd->client.right, wnd->client.bottom);
    // Cutting out the client area keeps the fill from erasing the window's contents.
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
        // Steps back out by the edge thickness, because f already includes it: with border 4 and
        // edge 2, f.left is 6 and the edge starts at 4.
        RECT e{f.left - edge, f.top - edge, w - f.right + edge, h - f.bottom + edge};
        DrawEdge(dc, &e, edge == 2 ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    }
    if ((wnd->style & WS_CAPTION) == WS_CAPTION) {
        int border = f.left - edge;
        int borderY = f.bottom - edge;
        // Must match the caption area in DefaultHitTest, or clicks would miss what is drawn.
        RECT cap{border, borderY, w - border, f.top - edge - MenuBarHeight(wnd)};
        // SwitchActive stores the new active window before sending WM_NCACTIVATE, so a repaint
        // during that message already picks the right colours.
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
    DrawMenuBarBand(wnd, dc, MenuBarRect(wnd));
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        if (!(wnd->style & bit)) continue;
        RECT r;
        if (bar == SB_HORZ) {
            r = RECT{wnd->client.left, wnd->client.bottom, wnd->client.right,
                     wnd->client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        } else if (wnd->exStyle & WS_EX_LEFTSCROLLBAR) {
            r = RECT{wnd->client.left - GetSystemMetrics(SM_CXVSCROLL), wnd->client.top, wnd->client.left,
                     wnd->client.bottom};
        } else {
            r = RECT{wnd->client.right, wnd->client.top, wnd->client.right + GetSystemMetrics(SM_CXVSCROLL),
                     wnd->client.bottom};
        }
        FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
        int arrow = bar == SB_HORZ ? GetSystemMetrics(SM_CXHSCROLL) : GetSystemMetrics(SM_CYVSCROLL);
        // The clamps keep both arrows inside a bar shorter than one arrow.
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
        // nMin and nMax are both inclusive, so 0 to 99 is 100 positions. A page that covers them
        // all leaves nothing to scroll, and no thumb is drawn.
        int count = si.nMax - si.nMin + 1;
        if (track > 0 && count > 0 && si.nPage < static_cast<UINT>(count)) {
            // Proportional to the page but at least 8 long; without a page size it is as long as
            // an arrow. For 100 positions, page 10 and track 200 the thumb is 20.
            int thumb = si.nPage ? std::max(MulDiv(si.nPage, track, count), 8) : arrow;
            thumb = std::min(thumb, track);
            // The last position that still shows a full page puts the thumb at the end of the
            // track. In the same example range is 90, so nPos 90 gives 180, which is 200 - 20.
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

} // namespace win32

using namespace win32;

// Grows a client rectangle to its window rectangle. Scroll bars are left out, so a caller that
// wants them must add their size.
BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!r) return FALSE;
    RECT f = StandardFrame(style & ~(WS_HSCROLL | WS_VSCROLL), exStyle, (style & WS_CHILD) != 0);
    r->left -= f.left;
    // There is no window to measure here, so the menu counts as one standard row. With border 4,
    // caption 20 and menu 19, a top of 0 becomes -43.
    r->top -= f.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
    r->right += f.right;
    r->bottom += f.bottom;
    return TRUE;
}
