// Activation and keyboard focus.
#include "Desktop.h"
#include "Host.h"
#include "Internal.h"

namespace win32 {

namespace {

HWND g_focus = nullptr;
HWND g_active = nullptr;

} // namespace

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

void ForgetActive(HWND wnd)
{
    if (g_active == wnd)
        g_active = nullptr;
}

} // namespace win32

using namespace win32;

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
