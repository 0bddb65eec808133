// The default window procedure: standard frame, hit test, painting, system
// commands (moves and sizes through Qt's system move and resize), cursors.
#include <QWidget>
#include <QWindow>

#include "Host.h"
#include "Internal.h"
#include "base/WString.h"

namespace win32 {
namespace {

// Gives messages that a window does not handle itself their standard effect. DefWindowProcW is the
// way in, and often it does not act at once but sends the window a further message: a press on the
// caption becomes WM_SYSCOMMAND, which comes back here and ends in DefSysCommand, and a position
// change becomes WM_MOVE and WM_SIZE. The window's own procedure can thus step in at each stage.
// Any such send may destroy the window, which is why IsLive is asked again between steps that
// still need the record.
LRESULT DefNcCalcSize(HWND wnd, WPARAM wParam, LPARAM lParam)
{
    RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    if (!r) return 0;
    RECT f = StandardFrameOf(wnd);
    r->left += f.left;
    r->top += f.top;
    r->right -= f.right;
    r->bottom -= f.bottom;
    return 0;
}

Qt::Edges EdgesOf(WPARAM wmsz)
{
    switch (wmsz) {
    case WMSZ_LEFT: return Qt::LeftEdge;
    case WMSZ_RIGHT: return Qt::RightEdge;
    case WMSZ_TOP: return Qt::TopEdge;
    case WMSZ_TOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case WMSZ_TOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case WMSZ_BOTTOM: return Qt::BottomEdge;
    case WMSZ_BOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    // Besides the bottom-right corner this takes 0, which arrives when SC_SIZE comes without an
    // edge.
    default: return Qt::BottomEdge | Qt::RightEdge;
    }
}

LRESULT DefSysCommand(HWND wnd, WPARAM wParam, LPARAM lParam)
{
    // The low four bits are not part of the command but say where it began. SC_SIZE + 1 is 0xF001:
    // the command is 0xF000 and the edge 1, WMSZ_LEFT.
    WPARAM cmd = wParam & 0xFFF0;
    HWND top = TopLevelOf(wnd);
    switch (cmd) {
    case SC_MOVE:
    case SC_SIZE: {
        // Qt can move only a real top-level window, so a child's request ends here.
        if (wnd != top || !top->widget) return 0;
        QWindow* handle = top->widget->windowHandle();
        SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
        // The handle is null until Qt has made the native window. The enter and exit messages are
        // sent all the same, so they stay paired.
        if (handle) {
            if (cmd == SC_MOVE)
                handle->startSystemMove();
            else
                handle->startSystemResize(EdgesOf(wParam & 0xF));
        }
        if (IsLive(wnd)) SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
        return 0;
    }
    case SC_MINIMIZE: ShowWindow(wnd, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(wnd, SW_MAXIMIZE); return 0;
    case SC_RESTORE: ShowWindow(wnd, SW_RESTORE); return 0;
    case SC_CLOSE: SendMessageW(wnd, WM_CLOSE, 0, 0); return 0;
    case SC_KEYMENU: {
        if (wnd != top) return 0;
        // A character looks for the menu item it marks; 0, sent when Alt or F10 was pressed alone,
        // also goes to KeyMenu.
        if (lParam != u' ') {
            KeyMenu(top, lParam);
            return 0;
        }
        // Alt+Space opens the window menu at the window's top-left corner.
        RECT wr;
        GetWindowRect(wnd, &wr);
        ShowSystemMenu(wnd, POINT{wr.left, wr.top + GetSystemMetrics(SM_CYCAPTION)});
        return 0;
    }
    default: return 0;
    }
}

LPCWSTR SizingCursor(LRESULT hit)
{
    // Opposite corners share a diagonal. Null means the hit is not on a sizing border, and
    // WM_SETCURSOR then takes the arrow.
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return nullptr;
    }
}

// Turns one press into a single line or page step, chosen by where along the bar it fell. The
// notification goes to the window itself, followed by SB_ENDSCROLL.
void ClickScrollBar(HWND wnd, LRESULT hit, POINT screen)
{
    int bar = hit == HTHSCROLL ? SB_HORZ : SB_VERT;
    UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    RECT wr;
    GetWindowRect(wnd, &wr);
    // The client rectangle is relative to the window's corner, so both offsets come off the screen
    // position to measure from the start of the bar.
    int along = bar == SB_HORZ ? screen.x - wr.left - wnd->client.left : screen.y - wr.top - wnd->client.top;
    int length = bar == SB_HORZ ? wnd->client.right - wnd->client.left : wnd->client.bottom - wnd->client.top;
    int arrow = GetSystemMetrics(bar == SB_HORZ ? SM_CXHSCROLL : SM_CYVSCROLL);
    const SCROLLINFO& si = wnd->scroll[bar];
    int track = length - 2 * arrow;
    // nMax is itself a valid position, so the range 0 to 99 counts 100.
    int count = si.nMax - si.nMin + 1;
    int thumbPos = 0;
    // If the page covers the whole range, or the arrows leave no room, the thumb offset stays 0.
    // The test also keeps the divisor below above zero.
    if (track > 0 && count > static_cast<int>(si.nPage)) {
        // The thumb takes the page's share of the track, but at least 8 pixels; without a page
        // size it is as long as an arrow.
        int thumb = si.nPage ? std::max(MulDiv(si.nPage, track, count), 8) : arrow;
        // Example: length 200 and arrow 16 leave a track of 168. With range 0 to 99, page 10 and
        // position 30, the thumb is 17 long and its offset is 30 * 151 / 90, about 50. A press
        // from 16 up to 65 then pages up.
        thumbPos = MulDiv(si.nPos - si.nMin, track - std::min(thumb, track), count - static_cast<int>(si.nPage));
    }
    WORD code;
    if (along < arrow)
        code = SB_LINEUP;
    else if (along >= length - arrow)
        code = SB_LINEDOWN;
    else if (along < arrow + thumbPos)
        code = SB_PAGEUP;
    else
        code = SB_PAGEDOWN;
    SendMessageW(wnd, msg, code, 0);
    // The first message may have destroyed the window.
    if (IsLive(wnd)) SendMessageW(wnd, msg, SB_ENDSCROLL, 0);
}

} // namespace
} // namespace win32

using namespace win32;

LRESULT DefWindowProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages can arrive for a window already destroyed; its record must not be read.
    if (!IsLive(wnd)) return 0;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_NCCALCSIZE: return DefNcCalcSize(wnd, wParam, lParam);
    case WM_NCHITTEST: return DefaultHitTest(wnd, MAKEPOINT(lParam));
    case WM_NCPAINT: {
        HDC dc = GetWindowDC(wnd);
        DrawDefaultFrame(wnd, dc);
        ReleaseDC(wnd, dc);
        return 0;
    }
    case WM_NCACTIVATE:
        // The frame shows the new state through the window's own WM_NCPAINT.
        if (wnd->style & WS_VISIBLE) SendMessageW(wnd, WM_NCPAINT, 1, 0);
        return TRUE;
    case WM_ERASEBKGND: {
        HBRUSH b = wnd->classBackground;
        // Zero tells the sender that the background was not erased.
        if (!b) return 0;
        // A class may give a system color number plus one in place of a brush handle. COLOR_WINDOW
        // is 5, so the value 6 is turned into the brush for color 5.
        if (reinterpret_cast<ULONG_PTR>(b) <= COLOR_MENUBAR + 1)
            b = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(b)) - 1);
        RECT r;
        GetClientRect(wnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, b);
        return 1;
    }
    case WM_PAINT: {
        // Nothing is drawn, but the begin and end pair is still needed: it clears the update
        // region, which would otherwise keep asking for WM_PAINT.
        PAINTSTRUCT ps;
        BeginPaint(wnd, &ps);
        EndPaint(wnd, &ps);
        return 0;
    }
    case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(wnd)) return 0;
        if (lParam & PRF_NONCLIENT) DrawDefaultFrame(wnd, dc);
        // The frame above is drawn from the window's corner, the rest from the client area's. The
        // origin is moved only between save and restore, so the caller gets its DC back unchanged.
        int saved = SaveDC(dc);
        OffsetViewportOrgEx(dc, wnd->client.left, wnd->client.top, nullptr);
        if (lParam & PRF_ERASEBKGND) SendMessageW(wnd, WM_ERASEBKGND, wParam, 0);
        if ((lParam & PRF_CLIENT) && IsLive(wnd)) SendMessageW(wnd, WM_PRINTCLIENT, wParam, lParam);
        RestoreDC(dc, saved);
        return 0;
    }
    case WM_SETREDRAW: wnd->redraw = wParam != 0; return 0;
    case WM_SETTEXT:
        wnd->text = std::u16string(base::View(reinterpret_cast<LPCWSTR>(lParam)));
        // Only a top-level window has a title that the desktop shows; a child's text stays in the
        // record.
        if (wnd->widget && !wnd->parent) wnd->widget->setWindowTitle(QString::fromStdU16String(wnd->text));
        // WS_CAPTION is made of two bits, and a plain border sets just one of them, hence the
        // comparison with the whole value. The frame is not drawn here but marked for the next
        // pump.
        if ((wnd->style & WS_CAPTION) == WS_CAPTION && (wnd->style & WS_VISIBLE)) wnd->ncDirty = true, RequestPump();
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) return 0;
        base::WStrCopy(reinterpret_cast<LPWSTR>(lParam), wParam, wnd->text);
        // Counted in the buffer, so a text cut to fit reports the length that was copied, not the
        // full one.
        return static_cast<LRESULT>(base::WStrLen(reinterpret_cast<LPWSTR>(lParam)));
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(wnd->text.size());
    case WM_SETCURSOR: {
        // The hit code is signed: HTERROR is -2 and arrives as 0xFFFE, so it must pass through
        // SHORT to compare equal below.
        LRESULT hit = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
        if (wnd->parent && hit == HTCLIENT && SendMessageW(wnd->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (hit == HTCLIENT) {
            SetCursor(wnd->classCursor ? wnd->classCursor : LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
        LPCWSTR sizing = SizingCursor(hit);
        SetCursor(LoadCursorW(nullptr, sizing ? sizing : IDC_ARROW));
        return hit == HTERROR ? FALSE : TRUE;
    }
    case WM_MOUSEACTIVATE: return 1;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOMOVE))
            SendMessageW(wnd, WM_MOVE, 0,
                         MAKELPARAM(wnd->rect.left + wnd->client.left, wnd->rect.top + wnd->client.top));
        // The WM_MOVE handler may have destroyed the window. A frame change can alter the client
        // area while the outer size stays, so it sends WM_SIZE even with SWP_NOSIZE.
        if (IsLive(wnd) && (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED)))
            SendMessageW(wnd, WM_SIZE,
                         wnd->maximized   ? SIZE_MAXIMIZED
                         : wnd->minimized ? SIZE_MINIMIZED
                                          : SIZE_RESTORED,
                         MAKELPARAM(wnd->client.right - wnd->client.left, wnd->client.bottom - wnd->client.top));
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(static_cast<DWORD>(wParam)) != WA_INACTIVE && !wnd->minimized) {
            HWND f = GetFocus();
            // Focus already on a child of this window is left there; it moves only if it is
            // nowhere or in another window.
            if (!f || TopLevelOf(f) != wnd) SetFocus(wnd);
        }
        return 0;
    case WM_NCLBUTTONDOWN: {
        LRESULT hit = static_cast<LRESULT>(wParam);
        if (hit == HTCAPTION) {
            Activate(wnd, WA_CLICKACTIVE);
            // A maximized window is activated but not dragged. The added HTCAPTION sits in the low
            // four bits, which DefSysCommand masks off.
            if (!wnd->maximized) SendMessageW(wnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
        } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
            // Hit codes and WMSZ_ edges run in the same order, from 10 and from 1. HTTOPLEFT is
            // 13, so 13 - 10 + 1 gives 4, WMSZ_TOPLEFT.
            SendMessageW(wnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
        } else if (hit == HTHSCROLL || hit == HTVSCROLL) {
            ClickScrollBar(wnd, hit, MAKEPOINT(lParam));
        } else if (hit == HTMENU) {
            ClickMenuBar(wnd, MAKEPOINT(lParam));
        } else if (hit == HTSYSMENU) {
            ShowSystemMenu(wnd, MAKEPOINT(lParam));
        }
        return 0;
    }
    case WM_SYSCHAR:
        // Alt with a character: the window menu (Space) or the menu bar item it marks.
        if (lParam & (1 << 29)) SendMessageW(TopLevelOf(wnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    case WM_SYSKEYUP:
        // Alt or F10 pressed and let go alone works the menu bar.
        if ((wParam == VK_MENU || wParam == VK_F10) && LastKeyPressed() == static_cast<int>(wParam))
            SendMessageW(TopLevelOf(wnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_NCRBUTTONUP:
        if (static_cast<LRESULT>(wParam) == HTCAPTION || static_cast<LRESULT>(wParam) == HTSYSMENU)
            ShowSystemMenu(wnd, MAKEPOINT(lParam));
        return 0;
    case WM_NCLBUTTONUP:
        // Closing waits for the release over the button, so a press alone does nothing.
        if (static_cast<LRESULT>(wParam) == HTCLOSE) SendMessageW(wnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (static_cast<LRESULT>(wParam) == HTCAPTION && (wnd->style & WS_MAXIMIZEBOX) && (wnd->style & WS_THICKFRAME))
            SendMessageW(wnd, WM_SYSCOMMAND, wnd->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSCOMMAND: return DefSysCommand(wnd, wParam, lParam);
    // Reaching this point destroys the window; one that wants to ask the user first must handle
    // WM_CLOSE itself.
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    case WM_GETMINMAXINFO: return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        // What a child leaves goes to the windows around it.
        if (wnd->parent) return SendMessageW(wnd->parent, msg, wParam, lParam);
        return 0;
    case WM_GETICON: return reinterpret_cast<LRESULT>(wnd->icon);
    case WM_SETICON: {
        // The old icon is handed back and not freed, since the window does not own it.
        HICON old = wnd->icon;
        wnd->icon = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_PRINTCLIENT:
    case WM_QUERYUISTATE:
    case WM_CANCELMODE:
        // Capture held by another window is left alone. The two messages above share only the
        // return value.
        if (msg == WM_CANCELMODE && GetCapture() == wnd) ReleaseCapture();
        return 0;
    default: return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(wnd, msg, wParam, lParam) : 0;
}
