// The transition manager's preview player: plays a transition between two
// picture files in a window placed inside a host's window. One player per
// process, bound to the manager (Crossway.h) that lives when it is created.
// Times are in 100-ns units.
//
// The player has a thread of its own, below normal priority, on which every
// frame is computed. Its window belongs to the window layer's GUI thread, as
// every window does; that thread's message loop runs the window's timer and
// paints, and makes the window when InitPreviewTransition is called on
// another thread. Every export may be called from any thread. Those that
// drive the preview wait up to 2000 ms for the player to be ready (its thread
// running and its window made) and return 0 when it is not, or at once when
// no player was started. The host ends the player with
// DeInitPreviewTransition; ending the manager first is safe (the player then
// computes nothing).
#pragma once

#include "TransitionPlugin.h"
#include "win32/WinDef.h"

extern "C" {

// Creates the player, starts its thread and has its hidden window made. 1
// when the thread runs at its priority; 0 when no manager lives (the player
// then answers 0 until it is ended) or the thread cannot be started.
DW_EXPORT int InitPreviewTransition();
// Places the preview inside `parent` (filling its client area, taken the
// first time a parent is given) and loads the two pictures letterboxed into
// it. 0 when parent is not a window, fps is not above 0, a file is missing
// or cannot be read; 1 otherwise, with the preview at position 0.
DW_EXPORT int ReadyToPlayTransition(HWND parent, const WCHAR* fromPath, const WCHAR* toPath, int fps);
// Plays `param` from the current position: positions 0 to whole seconds of
// `duration` x fps at fps positions a second (a duration under one second
// plays as one second), ending rewound to 0. 0 when param is NULL.
DW_EXPORT int PlayTransition(const TransitionParam* param, LONGLONG duration);
DW_EXPORT int PauseTransition();
// Stops and shows position 0.
DW_EXPORT int StopTransition();
// Shows the position at whole seconds of `position` x fps (held within the
// playback) before it returns.
DW_EXPORT int SeekTransitionTo(LONGLONG position);
// Destroys the window and frees the player.
DW_EXPORT void DeInitPreviewTransition();

} // extern "C"
