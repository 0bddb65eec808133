#include "LxControls/ScrollHooks.h"

#include "LxControls/LxApiHook.h"
#include "LxControls/NCScrollBar.h"

namespace lx {
namespace {

using SetInfoFn = int (*)(HWND, int, const SCROLLINFO*, BOOL);
using GetInfoFn = BOOL (*)(HWND, int, SCROLLINFO*);
using SetPosFn = int (*)(HWND, int, int, BOOL);
using SetRangeFn = BOOL (*)(HWND, int, int, int, BOOL);
using DispatchFn = LRESULT (*)(const MSG*);

// The functions the replacements call on through, in the order they are
// hooked. The hook engine knows each by the address of its variable here and
// re-points it when a hook below it goes.
enum TRedirected {
    rdSetScrollInfo,
    rdSetScrollPos,
    rdSetScrollRange,
    rdDispatchA,
    rdDispatchW,
    rdGetScrollInfo,
    rdCount
};
const char* const kRedirectedNames[rdCount] = {"SetScrollInfo",    "SetScrollPos",     "SetScrollRange",
                                               "DispatchMessageA", "DispatchMessageW", "GetScrollInfo"};

HookProc g_next[rdCount] = {};
bool g_installed = false;

template <typename Fn>
Fn Next(TRedirected which)
{
    return reinterpret_cast<Fn>(g_next[which]);
}

TScrollHookRecord* RecordOf(HWND wnd)
{
    return wnd ? static_cast<TScrollHookRecord*>(GetPropW(wnd, HookPropertyName())) : nullptr;
}

void RepaintBars(TScrollHookRecord& record)
{
    if (record.Repaint) record.Repaint(record.RepaintData);
}

// Runs call (BOOL redraw) -> result; for a window whose skinned bar takes
// over the system's redraw, without the redraw and with the skinned bars
// repainted afterwards. The record is read again after the call: the change
// may have recreated the frame, or freed the bar.
template <typename Call>
auto WithSkinnedRedraw(HWND wnd, BOOL redraw, bool quietWhileDeletingAll, Call call)
{
    const TScrollHookRecord* before = RecordOf(wnd);
    if (!redraw || !before || !before->Active || !before->SuppressSystemRedraw) return call(redraw);
    auto result = call(FALSE);
    TScrollHookRecord* after = RecordOf(wnd);
    if (after && after->Active && IsWindowVisible(wnd) && !(quietWhileDeletingAll && after->DeleteAllInProgress))
        RepaintBars(*after);
    return result;
}

int HookedSetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    return WithSkinnedRedraw(wnd, redraw, true,
                             [&](BOOL r) { return Next<SetInfoFn>(rdSetScrollInfo)(wnd, bar, info, r); });
}

int HookedSetScrollPos(HWND wnd, int bar, int pos, BOOL redraw)
{
    return WithSkinnedRedraw(wnd, redraw, false,
                             [&](BOOL r) { return Next<SetPosFn>(rdSetScrollPos)(wnd, bar, pos, r); });
}

BOOL HookedSetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    return WithSkinnedRedraw(wnd, redraw, false,
                             [&](BOOL r) { return Next<SetRangeFn>(rdSetScrollRange)(wnd, bar, minPos, maxPos, r); });
}

BOOL HookedGetScrollInfo(HWND wnd, int bar, SCROLLINFO* info)
{
    const BOOL ok = Next<GetInfoFn>(rdGetScrollInfo)(wnd, bar, info);
    if (!ok || !(info->fMask & SIF_TRACKPOS)) return ok;
    // The window layer knows nothing of a drag the skinned bar runs itself.
    const TScrollHookRecord* record = RecordOf(wnd);
    if (record && record->Active && record->Bar && record->Bar->Tracking()) info->nTrackPos = record->TrackPos;
    return ok;
}

// Cuts the bars out of wnd's region; false when wnd has no rectangle (the
// region is left alone then). restore: what to set back afterwards.
bool ClipBars(HWND wnd, HRGN& restore)
{
    restore = nullptr;
    RECT wr{};
    if (!GetWindowRect(wnd, &wr)) return false;
    RECT horz{}, vert{}, sizeBox{};
    GetScrollBarRects(wnd, horz, vert, sizeBox);
    auto cutBars = [&](HRGN region) {
        for (const RECT& r : {horz, vert, sizeBox}) {
            if (IsRectEmpty(&r)) continue;
            HRGN bar = CreateRectRgnIndirect(&r);
            CombineRgn(region, region, bar, RGN_DIFF);
            DeleteObject(bar);
        }
    };
    HRGN whole = CreateRectRgn(0, 0, wr.right - wr.left + 1, wr.bottom - wr.top + 1);
    if (GetWindowRgn(wnd, whole) == ERROR) {
        cutBars(whole);
        SetWindowRgn(wnd, whole, FALSE); // takes the region
        return true;
    }
    HRGN clipped = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(clipped, whole, nullptr, RGN_COPY);
    cutBars(clipped);
    SetWindowRgn(wnd, clipped, FALSE);
    restore = whole;
    return true;
}

// A timer callback of a window with skinned bars may paint: it runs with the
// bars cut out of the window (unless the bar asks not to), and the skinned
// bars are repainted after it.
LRESULT DispatchWithSkinnedBars(DispatchFn next, const MSG* msg)
{
    if (!msg || msg->message != WM_TIMER || !msg->lParam) return next(msg);
    const HWND wnd = msg->hwnd;
    const TScrollHookRecord* record = RecordOf(wnd);
    if (!record || !record->Active || !record->HandleTimers) return next(msg);
    HRGN restore = nullptr;
    const bool clipped = record->TimerClipping && ClipBars(wnd, restore);
    const LRESULT result = next(msg);
    if (clipped) {
        if (IsWindow(wnd))
            SetWindowRgn(wnd, restore, FALSE);
        else if (restore)
            DeleteObject(restore);
    }
    if (TScrollHookRecord* after = RecordOf(wnd); after && after->Active) RepaintBars(*after);
    return result;
}

LRESULT HookedDispatchMessageA(const MSG* msg)
{
    return DispatchWithSkinnedBars(Next<DispatchFn>(rdDispatchA), msg);
}

LRESULT HookedDispatchMessageW(const MSG* msg)
{
    return DispatchWithSkinnedBars(Next<DispatchFn>(rdDispatchW), msg);
}

template <typename Fn>
bool Hook(TRedirected which, Fn replacement)
{
    return HookApi("user32.dll", kRedirectedNames[which], reinterpret_cast<HookProc>(replacement), g_next[which]);
}

// Undoes the redirections when the program ends.
struct TRemoveAtExit {
    ~TRemoveAtExit() { RemoveScrollHooks(); }
};

} // namespace

bool InstallScrollHooks()
{
    if (g_installed) return true;
    if (!Hook(rdSetScrollInfo, &HookedSetScrollInfo)) return false;
    Hook(rdSetScrollPos, &HookedSetScrollPos);
    Hook(rdSetScrollRange, &HookedSetScrollRange);
    Hook(rdDispatchA, &HookedDispatchMessageA);
    Hook(rdDispatchW, &HookedDispatchMessageW);
    Hook(rdGetScrollInfo, &HookedGetScrollInfo);
    g_installed = true;
    // Made after the hook engine's own bookkeeping, so it is undone first.
    static TRemoveAtExit removeAtExit;
    return true;
}

bool RemoveScrollHooks()
{
    if (!g_installed) return false;
    for (HookProc& next : g_next) RemoveInlineHook(next); // one that was never placed is null: skipped
    g_installed = false;
    return true;
}

HRGN ClipScrollBarsFromRegion(HWND wnd)
{
    HRGN restore = nullptr;
    ClipBars(wnd, restore);
    return restore;
}

} // namespace lx
