// Scroll information per window. The bars are bands of the non-client area
// (WS_HSCROLL, WS_VSCROLL); changing the range shows or hides a bar as the
// standard scroll bars do. The public functions go through the redirect table.
#include <algorithm>

#include "Internal.h"

namespace win32 {
namespace {

// The bar doubles as the index into the window's scroll array, so values other than SB_HORZ and
// SB_VERT, such as SB_BOTH, are turned away here.
SCROLLINFO* InfoOf(HWND wnd, int bar)
{
    if (!IsLive(wnd) || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
    return &wnd->scroll[bar];
}

void ClampPos(SCROLLINFO& si)
{
    // The last position is the one where the page ends at nMax: range 0 to 99 with page 10 stops
    // at 90. A page of 0 takes nothing off, so 99 can be reached.
    int maxPos = si.nMax - std::max<int>(static_cast<int>(si.nPage) - 1, 0);
    // The inner max keeps the upper bound from falling below nMin, which std::clamp requires.
    si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, maxPos));
}

void SetBarShown(HWND wnd, int bar, bool show)
{
    DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    // Without a change of state the costly frame recalculation below is skipped.
    if (((wnd->style & bit) != 0) == show) return;
    if (show)
        wnd->style |= bit;
    else
        wnd->style &= ~bit;
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void RepaintBars(HWND wnd)
{
    if (wnd->style & WS_VISIBLE) {
        wnd->ncDirty = true;
        RequestPump();
    }
}

} // namespace

int ScrollSetInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    SCROLLINFO* si = InfoOf(wnd, bar);
    if (!si || !info) return 0;
    // The range goes first because the page limit and the clamping of the position are computed
    // from it.
    if (info->fMask & SIF_RANGE) {
        si->nMin = info->nMin;
        si->nMax = info->nMax;
    }
    // A page cannot exceed the number of positions: for 0 to 99 it is capped at 100.
    if (info->fMask & SIF_PAGE)
        si->nPage = std::min<UINT>(info->nPage, static_cast<UINT>(std::max(0, si->nMax - si->nMin + 1)));
    if (info->fMask & SIF_POS) si->nPos = info->nPos;
    // Runs whatever the mask says, so a smaller range or larger page can pull in a position the
    // caller did not pass.
    ClampPos(*si);
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
        // A bar is needed while the page does not cover the range: for 0 to 99, page 99 shows it
        // and page 100 does not. With SIF_DISABLENOSCROLL an unneeded bar is left as it is.
        bool needed = si->nMax > si->nMin && static_cast<int>(si->nPage) < si->nMax - si->nMin + 1;
        if (needed || !(info->fMask & SIF_DISABLENOSCROLL)) SetBarShown(wnd, bar, needed);
    }
    if (redraw) RepaintBars(wnd);
    return si->nPos;
}

BOOL ScrollGetInfo(HWND wnd, int bar, SCROLLINFO* info)
{
    SCROLLINFO* si = InfoOf(wnd, bar);
    if (!si || !info) return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = si->nMin;
        info->nMax = si->nMax;
    }
    if (info->fMask & SIF_PAGE) info->nPage = si->nPage;
    if (info->fMask & SIF_POS) info->nPos = si->nPos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = si->nTrackPos;
    return TRUE;
}

int ScrollSetPos(HWND wnd, int bar, int pos, BOOL redraw)
{
    SCROLLINFO* si = InfoOf(wnd, bar);
    if (!si) return 0;
    int old = si->nPos;
    // The other fields can stay unset, since ScrollSetInfo reads just those named in the mask.
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    ScrollSetInfo(wnd, bar, &info, redraw);
    return old;
}

BOOL ScrollSetRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    // Checked here because the 0 that ScrollSetInfo returns on failure is also a valid position.
    if (!InfoOf(wnd, bar)) return FALSE;
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    ScrollSetInfo(wnd, bar, &info, redraw);
    return TRUE;
}

} // namespace win32

using namespace win32;

int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    return Redirects().SetScrollInfo(wnd, bar, info, redraw);
}
BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info)
{
    return Redirects().GetScrollInfo(wnd, bar, info);
}
int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw)
{
    return Redirects().SetScrollPos(wnd, bar, pos, redraw);
}
BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    return Redirects().SetScrollRange(wnd, bar, minPos, maxPos, redraw);
}

// Asks through the public call, so a redirected GetScrollInfo is honoured. Failure gives 0, the
// same as a real position of 0.
int GetScrollPos(HWND wnd, int bar)
{
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(wnd, bar, &si) ? si.nPos : 0;
}

BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(wnd, bar, &si)) return FALSE;
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND wnd, int bar, BOOL show)
{
    if (!IsLive(wnd)) return FALSE;
    // An unknown bar yields no bits, so the style stays equal and the call succeeds without
    // effect.
    DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                 : bar == SB_VERT ? WS_VSCROLL
                 : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                  : 0;
    DWORD next = show ? (wnd->style | bits) : (wnd->style & ~bits);
    if (next == wnd->style) return TRUE;
    wnd->style = next;
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL EnableScrollBar(HWND wnd, UINT, UINT)
{
    return IsLive(wnd);
}
