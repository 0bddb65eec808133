// What every control engine of this library shares: the engine object that
// lives as long as its window, notifications to the parent, fonts and the
// colours the parent chooses.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "comctl/CommCtrl.h"

namespace comctl {

// What a combo box's drop-down list tells its combo box: the user picked the
// item in wParam (-1: dismissed the list without a choice).
inline constexpr UINT kMsgListClosed = 0x03E0;

// The engine of a window is created on WM_NCCREATE and owned by the window
// (a property) until WM_NCDESTROY.
inline constexpr LPCWSTR kEngineProp = u"DwComctlEngine";

template <class Engine>
LRESULT EngineProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* engine = static_cast<Engine*>(GetPropW(wnd, kEngineProp));
    if (!engine) {
        if (msg != WM_NCCREATE) return DefWindowProcW(wnd, msg, wParam, lParam);
        auto made = std::make_unique<Engine>(wnd, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        engine = made.get();
        SetPropW(wnd, kEngineProp, made.release());
    }
    if (msg == WM_NCDESTROY) {
        std::unique_ptr<Engine> owned(static_cast<Engine*>(RemovePropW(wnd, kEngineProp)));
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    return engine->Handle(msg, wParam, lParam);
}

// The engine of a window of class Engine, or null.
template <class Engine>
Engine* EngineOf(HWND wnd)
{
    return IsWindow(wnd) ? static_cast<Engine*>(GetPropW(wnd, kEngineProp)) : nullptr;
}

// Sends WM_COMMAND (code, control id) from wnd to target.
void NotifyCommand(HWND target, HWND wnd, WORD code);
// Sends WM_NOTIFY from wnd to its parent with the record's header filled in
// (wnd, its control id, code); answers the parent's result.
LRESULT SendNotify(HWND wnd, NMHDR& hdr, UINT code);

// The font a control draws with until it is given one by WM_SETFONT.
HFONT DefaultFont();
// Line height of a font: the text height plus the leading.
int FontLineHeight(HFONT font);

// Asks target for the colours of wnd with a WM_CTLCOLOR... message; sets the
// text and background colours of dc and answers the background brush (the
// window colours when target leaves them to the control).
HBRUSH ControlColors(HWND target, HWND wnd, HDC dc, UINT ctlColorMsg);

// Case-insensitive prefix and whole-text comparisons of the item finders.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

int Width(const RECT& r);
int Height(const RECT& r);

// The first shown of a run of items (a list's rows, a tab strip's tabs) once
// item `index` is brought into view: `index` when it lies before `first`,
// else the least step on from `first` after which extentTo(first), the
// extent from that item's start to the end of `index`, fits `room`.
int FirstShowing(int first, int index, int room, const std::function<int(int first)>& extentTo);
// Moves the first shown item to `to`, kept in 0..maxFirst; whether it moved.
bool MoveFirst(int& first, int to, int maxFirst);

} // namespace comctl
