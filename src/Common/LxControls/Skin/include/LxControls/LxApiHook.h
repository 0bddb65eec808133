// Run-time redirection of the window layer's redirectable functions (the
// scroll-bar functions and message dispatch, win32/Redirect.h). Every caller
// of those functions goes through the window layer's table of function
// pointers, so a hook swaps one table entry and hands back the previous
// function; the replacement calls on through it. No machine code is written
// and no executable image is walked: the program is 64-bit ELF and all
// callers are our own window layer, so the table reaches every call.
//
// Functions are passed type-erased as HookProc (any function pointer converts
// to it and back with reinterpret_cast); the typed templates below do that.
// Hooks are installed and removed on the GUI thread.
#pragma once

#include <functional>
#include <string>

namespace lx {

using HookProc = void (*)();

// The function of the table named procName of module moduleName ("user32.dll",
// letter case ignored, with or without the extension) is hooked: false when
// the module or the function is not one the window layer redirects.
bool HookApi(const std::u16string& moduleName, const std::u16string& procName, HookProc replacement,
             HookProc& trampoline);
bool HookApi(const std::string& moduleName, const std::string& procName, HookProc replacement, HookProc& trampoline);

// target is a redirected function: its public entry (win32::SetScrollInfo,
// ...) or the function its table entry holds now. The entry gets replacement;
// trampoline receives the previous function and stays registered (by its
// address) until RemoveInlineHook. False for an unknown target, a null
// replacement or a trampoline already in use.
bool InstallInlineHook(HookProc target, HookProc replacement, HookProc& trampoline);

// Undoes the hook whose trampoline this is: the entry gets the previous
// function back; when a later hook sits on top of this one, that hook's
// trampoline is re-pointed past it. The trampoline becomes null. False for a
// trampoline that is null or not registered.
bool RemoveInlineHook(HookProc& trampoline);

// The public entry of a redirected function resolved to the function its
// table entry holds now; any other address as it is.
HookProc ResolveImportThunk(HookProc code);

// The same swap, answering the number of entries changed (0 or 1); real
// receives the function that was called before. Undone by RemoveInlineHook (real).
int HookImport(HookProc function, HookProc replacement, HookProc& real);

namespace hookdetail {
// The trampoline variable is known by its address and written through setter.
using TrampolineSetter = std::function<void(HookProc)>;
bool Install(HookProc target, HookProc replacement, const void* trampolineKey, TrampolineSetter setter);
bool Remove(const void* trampolineKey);
} // namespace hookdetail

template <typename Fn>
bool InstallInlineHook(Fn target, Fn replacement, Fn& trampoline)
{
    return hookdetail::Install(reinterpret_cast<HookProc>(target), reinterpret_cast<HookProc>(replacement), &trampoline,
                               [&trampoline](HookProc p) { trampoline = reinterpret_cast<Fn>(p); });
}

template <typename Fn>
bool RemoveInlineHook(Fn& trampoline)
{
    return trampoline && hookdetail::Remove(&trampoline);
}

template <typename Fn>
int HookImport(Fn function, Fn replacement, Fn& real)
{
    return InstallInlineHook(function, replacement, real) ? 1 : 0;
}

} // namespace lx
