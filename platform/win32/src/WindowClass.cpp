// Window classes: registration and look-up by name.
#include <algorithm>

#include "Desktop.h"
#include "Internal.h"
#include "base/WString.h"

namespace win32 {

std::vector<WindowClass>& Classes()
{
    // The system's control classes exist from the start.
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& classes = *new std::vector<WindowClass>{EditClass(), DialogClass()};
    return classes;
}

// The result points into the registry's vector, so it holds only until a class is next registered
// or unregistered: either can move the entries. A null name finds nothing.
const WindowClass* FindClass(LPCWSTR name)
{
    if (!name) return nullptr;
    for (const auto& c : Classes())
        if (base::WEqualsNoCase(c.name, base::View(name))) return &c;
    return nullptr;
}

} // namespace win32

using namespace win32;

// ---- Classes ----
ATOM RegisterClassW(const WNDCLASSW* wc)
{
    // A class needs both a name and a window procedure. The two refusals return 0 alike, and only
    // the last error tells them apart.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The look-up ignores case, so a name that differs only in case counts as taken. That leaves
    // FindClass at most one match among the registered names.
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    c.name = std::u16string(base::View(wc->lpszClassName));
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.cursor = wc->hCursor;
    c.icon = wc->hIcon;
    c.background = wc->hbrBackground;
    Classes().push_back(std::move(c));
    // The size is taken after the push. With the two system classes in place, the first program
    // class makes it 3 and gets 0xC003.
    return static_cast<ATOM>(0xC000 + Classes().size());
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE)
{
    auto& cs = Classes();
    // The null test sits inside the predicate, so a null name matches no entry and ends in FALSE
    // below.
    auto it = std::find_if(cs.begin(), cs.end(),
                           [&](const WindowClass& c) { return name && base::WEqualsNoCase(c.name, base::View(name)); });
    if (it == cs.end()) return FALSE;
    cs.erase(it);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* wc)
{
    const WindowClass* c = FindClass(name);
    if (!c || !wc) return FALSE;
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->hCursor = c->cursor;
    wc->hIcon = c->icon;
    wc->hbrBackground = c->background;
    // The name is lent, not copied: it points into the registry entry and must not be used after
    // that entry moves or goes.
    wc->lpszClassName = c->name.c_str();
    return TRUE;
}

int GetClassNameW(HWND wnd, LPWSTR name, int capacity)
{
    if (IsForeign(wnd) && name && capacity > 0) {
        auto state = QueryForeign(wnd);
        if (!state) return 0;
        base::WStrCopy(name, static_cast<size_t>(capacity), state->className);
        // The length is measured on the copy, so it counts the characters that fitted, not those
        // of the full name.
        return static_cast<int>(base::WStrLen(name));
    }
    if (!IsLive(wnd) || !name || capacity <= 0) return 0;
    base::WStrCopy(name, capacity, wnd->className);
    return static_cast<int>(base::WStrLen(name));
}
