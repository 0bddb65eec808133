// Redirection of the scroll functions and of message dispatch for the whole
// process, so that windows with skinned standard bars (TNCScrollBar) never
// get the plain bars painted over the skinned ones: a scroll change that asks
// for a redraw reaches the window layer without it and the skinned bars are
// repainted instead; a timer callback of such a window runs with its bars
// cut out of the window region; a window that asks for the track position
// during the bar's own thumb drag gets the position being dragged to.
//
// The replacements find a window's bar through its HookPropertyName()
// property (TScrollHookRecord); without one they are the unhooked functions.
//
// All six are swapped in the window layer's redirect table through the hook
// engine (LxApiHook.h). There is no import-table patching besides it, so the
// choice between patching imports (visual themes on) and inline hooks is one
// path here, and nothing is left in place at exit: RemoveScrollHooks undoes
// every swap.
//
// GUI thread only.
#pragma once

#include "win32/Windows.h"

namespace lx {

// Installs the redirections once; answers whether they are installed. When
// SetScrollInfo cannot be redirected none of the six is. Every attachment of
// a skinned bar runs it (not at design time); the redirections stay until
// RemoveScrollHooks, which runs by itself at program exit.
bool InstallScrollHooks();

// Undoes the redirections; false when none were installed.
bool RemoveScrollHooks();

// Cuts wnd's standard bars and size box out of its window region, for the
// span of a timer dispatch. Answers the region to set back afterwards
// (SetWindowRgn without redraw): the window's own region, or null when it
// had none (setting null removes the cut one again). Null also when wnd has
// no rectangle; then the region is left alone.
HRGN ClipScrollBarsFromRegion(HWND wnd);

} // namespace lx
