// Functions the system redirects at run time: every call of these goes through
// one table of function pointers, so that a hook can put its own function in
// an entry and keep the previous one to call on. No code is patched.
#pragma once

#include "win32/WinUser.h"

namespace win32 {

struct RedirectTable {
    int (*SetScrollInfo)(HWND, int, const SCROLLINFO*, BOOL);
    BOOL (*GetScrollInfo)(HWND, int, SCROLLINFO*);
    int (*SetScrollPos)(HWND, int, int, BOOL);
    BOOL (*SetScrollRange)(HWND, int, int, int, BOOL);
    LRESULT (*DispatchMessageW)(const MSG*);
    LRESULT (*DispatchMessageA)(const MSG*);
};

// The live table. The public functions of the same names call through it.
RedirectTable& Redirects();

// Swaps one entry: `entry` names a member of the table, the replacement is
// stored and the previous pointer is handed back.
template <typename Fn>
Fn Redirect(Fn RedirectTable::*entry, Fn replacement)
{
    Fn previous = Redirects().*entry;
    Redirects().*entry = replacement;
    return previous;
}

// The original functions, for restoring an entry.
const RedirectTable& OriginalRedirects();

} // namespace win32
