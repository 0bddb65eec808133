// System metrics, system colours, monitors and desktop parameters.
#include <QGuiApplication>
#include <QScreen>

#include "Host.h"
#include "Internal.h"

using namespace win32;

// ---- Metrics and colours ----
int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        // Qt knows its screens only once an application object exists, so this comes before the
        // query. With no screen attached, the 1024 by 768 rectangle stands in, and callers that
        // divide by the size don't meet a zero.
        EnsureApplication();
        QScreen* s = QGuiApplication::primaryScreen();
        QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
        return index == SM_CXSCREEN ? g.width() : g.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CYSMCAPTION: return 18;
    case SM_CYMENU: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    // An index without a case gives 0, the same as a metric that is really zero, so a metric a
    // caller depends on needs its own case above.
    default: return 0;
    }
}

UINT GetDoubleClickTime()
{
    return 500;
}

// The position in the table is the COLOR_ index, so entries can't be reordered or dropped without
// shifting those after them. COLOR_HIGHLIGHT is 13 and picks RGB(51, 153, 255); the last valid
// index is 30.
COLORREF GetSysColor(int index)
{
    static const COLORREF colours[] = {RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
                                       RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
                                       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
                                       RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255), RGB(240, 240, 240),
                                       RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
                                       RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
                                       RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 102, 204),   RGB(185, 209, 234),
                                       RGB(215, 228, 242), RGB(51, 153, 255),  RGB(240, 240, 240)};
    // Out of range gives 0, which is also plain black, so the result alone doesn't tell a caller
    // that the index was bad.
    if (index < 0 || index >= static_cast<int>(std::size(colours))) return 0;
    return colours[index];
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
    // On, as the system's defaults have them: keyboard cues, and tooltips
    // coming in animated, by a fade.
    if ((action == SPI_GETKEYBOARDCUES || action == SPI_GETTOOLTIPANIMATION || action == SPI_GETTOOLTIPFADE) && value) {
        *static_cast<BOOL*>(value) = TRUE;
        return TRUE;
    }
    // An action not handled above, or a null value pointer, ends here with the caller's buffer
    // untouched.
    return FALSE;
}

// The handle is no pointer but the place in Qt's screen list plus one, which keeps null free for
// "no monitor". The second screen has i = 1 and becomes handle 2; GetMonitorInfoW takes the one
// off again. A handle therefore means the same screen only while the list keeps its order.
HMONITOR MonitorFromPoint(POINT p, DWORD flags)
{
    EnsureApplication();
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(QPoint(p.x, p.y)))
            return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(i + 1));
    if (flags == MONITOR_DEFAULTTONULL || screens.isEmpty()) return nullptr;
    return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(1));
}

HMONITOR MonitorFromWindow(HWND wnd, DWORD flags)
{
    RECT r{};
    // A window without a rectangle is looked up as the point (0, 0), unless the caller asked for
    // null.
    if (!GetWindowRect(wnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{}, flags);
    // The centre decides for a window across two screens: from 100 to 500 the point tested is x =
    // 300.
    return MonitorFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    EnsureApplication();
    const auto screens = QGuiApplication::screens();
    auto index = reinterpret_cast<ULONG_PTR>(monitor);
    // The upper bound also turns down a handle kept from a time when more screens were attached.
    if (!info || index == 0 || index > static_cast<ULONG_PTR>(screens.size())) return FALSE;
    QScreen* s = screens[static_cast<int>(index - 1)];
    info->rcMonitor = FromQRect(s->geometry());
    info->rcWork = FromQRect(s->availableGeometry());
    info->dwFlags = s == QGuiApplication::primaryScreen() ? 1 : 0;
    return TRUE;
}
