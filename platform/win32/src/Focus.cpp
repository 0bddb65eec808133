// Activation and keyboard focus.
#include "Desktop.h"
#include "Host.h"
#include "Internal.h"

namespace win32 {

namespace {

HWND g_focus = nullptr;
HWND g_active = nullptr;

} // namespace

namespace {

// Moves the activation to wnd's top-level window and tells both windows;
// false when it was already there.
bool SwitchActive(HWND wnd, WPARAM how)
{
    if (wnd == g_active) return false;
    HWND old = g_active;
    g_active = wnd;
    if (IsLive(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(wnd));
    }
    if (IsLive(wnd)) {
        SendMessageW(wnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(wnd, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(old));
    }
    return true;
}

void RequestSystemActivation(HWND wnd)
{
    if (IsLive(wnd) && wnd->widget && wnd->widget->isVisible()) wnd->widget->activateWindow();
}

// The visible, enabled window that wnd owns (directly or through other owned
// windows), the one a disabled owner hands its activation to; none when
// there is no such window.
HWND EnabledOwnedPopup(HWND wnd)
{
    for (HWND t : TopLevels())
        if (t->owner == wnd && IsLive(t) && (t->style & WS_VISIBLE)) {
            if (!(t->style & WS_DISABLED)) return t;
            if (HWND deeper = EnabledOwnedPopup(t)) return deeper;
        }
    return nullptr;
}

} // namespace

void Activate(HWND wnd, WPARAM how)
{
    wnd = TopLevelOf(wnd);
    if (SwitchActive(wnd, how)) RequestSystemActivation(wnd);
}

void TakeSystemActivation(HWND wnd)
{
    wnd = TopLevelOf(wnd);
    if (!IsLive(wnd)) return;
    if (wnd->style & WS_DISABLED) {
        // A window disabled under a modal one is never active: the modal
        // window takes the activation, and the window system is told, once,
        // so it raises that one instead.
        HWND popup = EnabledOwnedPopup(wnd);
        if (!popup) return;
        SwitchActive(popup, WA_ACTIVE);
        RequestSystemActivation(popup);
        return;
    }
    // No request back: the window system already did it, and a request for
    // a report that is out of date (a window shown before another one) would
    // come back as one more report, and the windows would trade activation
    // for ever.
    SwitchActive(wnd, WA_ACTIVE);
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
    if (g_active == wnd) g_active = nullptr;
}

} // namespace win32

using namespace win32;

BOOL SetForegroundWindow(HWND wnd)
{
    if (IsForeign(wnd)) return ForegroundForeign(wnd);
    if (!IsLive(wnd)) return FALSE;
    BringWindowToTop(TopLevelOf(wnd));
    Activate(wnd, WA_ACTIVE);
    return TRUE;
}
HWND GetForegroundWindow()
{
    return g_active;
}
HWND GetActiveWindow()
{
    return IsLive(g_active) ? g_active : nullptr;
}
HWND SetActiveWindow(HWND wnd)
{
    HWND old = GetActiveWindow();
    if (IsLive(wnd)) Activate(wnd, WA_ACTIVE);
    return old;
}

// ---- Focus ----
HWND SetFocus(HWND wnd)
{
    HWND old = IsLive(g_focus) ? g_focus : nullptr;
    if (wnd && (!IsLive(wnd) || !IsWindowEnabled(wnd))) return nullptr;
    if (wnd == old) return old;
    if (wnd && TopLevelOf(wnd) != GetActiveWindow()) Activate(wnd, WA_ACTIVE);
    g_focus = wnd;
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
    if (wnd && IsLive(wnd) && g_focus == wnd) SendMessageW(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    return IsLive(g_focus) ? g_focus : nullptr;
}
