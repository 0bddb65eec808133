/*
 * Redirects a fixed set of scroll and message dispatch functions by exchanging function pointers
 * in the table that win32::Redirects() returns, so a hook acts on calls made through that table. A
 * request finds the Slot of its function, and Install or Remove then changes the table entry and
 * the shared hook list together. Hooks of one function form a chain in which each keeps the
 * function it calls on to. The address of the caller's trampoline variable identifies a hook.
 */
#include "LxControls/LxApiHook.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/WString.h"
#include "win32/Redirect.h"

namespace lx {
namespace {

using win32::RedirectTable;

// One redirectable function: its name, its public entry and access to its
// table entry without knowing its type.
struct Slot {
    const char16_t* name;
    HookProc publicEntry;
    HookProc (*get)();
    void (*set)(HookProc);
};

template <auto Entry, auto Public>
Slot MakeSlot(const char16_t* name)
{
    using Fn = std::remove_reference_t<decltype(win32::Redirects().*Entry)>;
    // Neither lambda captures anything, so both convert to plain function pointers; the template
    // argument alone tells them which table entry to use.
    return Slot{name, reinterpret_cast<HookProc>(Public),
                [] { return reinterpret_cast<HookProc>(win32::Redirects().*Entry); },
                [](HookProc p) { win32::Redirects().*Entry = reinterpret_cast<Fn>(p); }};
}

const std::array<Slot, 6>& Slots()
{
    static const std::array<Slot, 6> slots{
        MakeSlot<&RedirectTable::SetScrollInfo, &::SetScrollInfo>(u"SetScrollInfo"),
        MakeSlot<&RedirectTable::GetScrollInfo, &::GetScrollInfo>(u"GetScrollInfo"),
        MakeSlot<&RedirectTable::SetScrollPos, &::SetScrollPos>(u"SetScrollPos"),
        MakeSlot<&RedirectTable::SetScrollRange, &::SetScrollRange>(u"SetScrollRange"),
        MakeSlot<&RedirectTable::DispatchMessageW, &::DispatchMessageW>(u"DispatchMessageW"),
        MakeSlot<&RedirectTable::DispatchMessageA, &::DispatchMessageA>(u"DispatchMessageA"),
    };
    return slots;
}

// The public entry is the one unambiguous name of a slot: the functions the
// entries hold may be shared (both dispatch entries start with the same one).
const Slot* SlotOf(HookProc target)
{
    if (!target) return nullptr;
    // All public entries are compared before any table entry. A pointer read back from the table,
    // such as a replacement now in place, is matched in the second pass.
    for (const Slot& s : Slots())
        if (s.publicEntry == target) return &s;
    for (const Slot& s : Slots())
        if (s.get() == target) return &s;
    return nullptr;
}

struct Hook {
    const Slot* slot;
    HookProc replacement;
    // What the replacement calls on to. Remove rewrites it when the hook beneath this one goes
    // away.
    HookProc previous;
    const void* key;
    hookdetail::TrampolineSetter setTrampoline;
};

std::vector<Hook>& Hooks()
{
    static std::vector<Hook> hooks;
    return hooks;
}

} // namespace

namespace hookdetail {

bool Install(HookProc target, HookProc replacement, const void* trampolineKey, TrampolineSetter setter)
{
    const Slot* slot = SlotOf(target);
    auto& hooks = Hooks();
    // One trampoline variable serves one hook at a time, because Remove finds the hook by that
    // address alone.
    if (!slot || !replacement ||
        std::any_of(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.key == trampolineKey; }))
        return false;
    HookProc previous = slot->get();
    slot->set(replacement);
    setter(previous);
    hooks.push_back(Hook{slot, replacement, previous, trampolineKey, std::move(setter)});
    return true;
}

bool Remove(const void* trampolineKey)
{
    auto& hooks = Hooks();
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.key == trampolineKey; });
    if (it == hooks.end()) return false;
    // The entry still holds this replacement, so no later hook lies on top and the earlier
    // function can simply go back.
    if (it->slot->get() == it->replacement) {
        it->slot->set(it->previous);
    } else {
        // A later hook of the same entry calls on through this one: it now calls past it.
        for (Hook& later : hooks)
            if (later.slot == it->slot && later.previous == it->replacement) {
                // With A hooked first and B second, the table holds B and B.previous is A.
                // Removing A leaves the table alone and points B, and B's trampoline variable, at
                // what A called.
                later.previous = it->previous;
                later.setTrampoline(it->previous);
            }
    }
    // Moved out because erase destroys the list element while its setter is still needed below.
    Hook removed = std::move(*it);
    hooks.erase(it);
    removed.setTrampoline(nullptr);
    return true;
}

} // namespace hookdetail

bool HookApi(const std::u16string& moduleName, const std::u16string& procName, HookProc replacement,
             HookProc& trampoline)
{
    std::u16string module = base::ToUpper(base::Trim(moduleName));
    // The module name may have any letter case and surrounding spaces, but the function name below
    // must match exactly.
    if (module != u"USER32" && module != u"USER32.DLL") return false;
    for (const Slot& s : Slots())
        if (procName == s.name) return InstallInlineHook(s.publicEntry, replacement, trampoline);
    return false;
}

bool HookApi(const std::string& moduleName, const std::string& procName, HookProc replacement, HookProc& trampoline)
{
    return HookApi(base::Utf8ToUtf16(moduleName), base::Utf8ToUtf16(procName), replacement, trampoline);
}

bool InstallInlineHook(HookProc target, HookProc replacement, HookProc& trampoline)
{
    // The setter keeps a reference, so the trampoline variable must live at least as long as the
    // hook.
    return hookdetail::Install(target, replacement, &trampoline, [&trampoline](HookProc p) { trampoline = p; });
}

bool RemoveInlineHook(HookProc& trampoline)
{
    // Remove sets the variable to null, so a second call returns false here without searching the
    // list.
    return trampoline && hookdetail::Remove(&trampoline);
}

HookProc ResolveImportThunk(HookProc code)
{
    // A public entry becomes whatever its table entry holds now, which is the replacement while a
    // hook is in place. Other pointers come back unchanged.
    for (const Slot& s : Slots())
        if (s.publicEntry == code) return s.get();
    return code;
}

int HookImport(HookProc function, HookProc replacement, HookProc& real)
{
    return InstallInlineHook(function, replacement, real) ? 1 : 0;
}

} // namespace lx
