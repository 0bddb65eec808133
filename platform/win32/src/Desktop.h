// The user's desktop shared between processes: the top-level windows of other
// running instances (found, asked and posted to through a socket per process)
// and the global atom table. Used by the single-instance hand-over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/WinDef.h"

namespace win32 {

// A folder of this user's session (created 0700), e.g. "discwright-mutex".
std::string SessionFolder(const char* name);

// Starts answering other processes about this one's windows (GUI thread, once).
void StartDesktopService();

// Windows of other processes stand for themselves as proxy handles.
bool IsForeign(HWND wnd);
std::vector<HWND> ForeignTopLevels();
struct ForeignState {
    std::u16string className;
    std::u16string title;
    bool visible = false;
    bool iconic = false;
    DWORD pid = 0;
};
std::optional<ForeignState> QueryForeign(HWND wnd); // none once the window or its process is gone
BOOL PostForeign(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL ShowForeign(HWND wnd, int command);
BOOL ForegroundForeign(HWND wnd);
BOOL PeekForeign(HWND wnd, UINT first, UINT last);

// Answers for the service, on the GUI thread (Queue.cpp).
bool HasPostedMessage(HWND wnd, UINT first, UINT last);

} // namespace win32
