// Data kept on a window: window longs, text and properties.
#include "Desktop.h"
#include "Host.h"
#include "Internal.h"
#include "base/WString.h"

using namespace win32;

// ---- Window longs ----
LONG_PTR GetWindowLongPtrW(HWND wnd, int index)
{
    if (!IsLive(wnd)) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(wnd->proc);
    // Going through LONG keeps the sign: where LONG_PTR is wider, a style with the top bit set,
    // such as WS_POPUP, comes back negative.
    case GWL_STYLE: return static_cast<LONG>(wnd->style);
    case GWL_EXSTYLE: return static_cast<LONG>(wnd->exStyle);
    case GWLP_USERDATA: return wnd->userData;
    case GWLP_ID: return wnd->id;
    // A parent takes precedence; the owner is reported only for a window that has no parent.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(wnd->parent ? wnd->parent : wnd->owner);
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND wnd, int index, LONG_PTR value)
{
    if (!IsLive(wnd)) return 0;
    // Read before anything changes, since this is the return value. A 0 is therefore ambiguous:
    // the window may be dead, the index unknown, or the old value really 0.
    LONG_PTR old = GetWindowLongPtrW(wnd, index);
    switch (index) {
    case GWLP_WNDPROC: wnd->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        // The window's procedure gets a pointer to this struct and may alter styleNew, which is
        // why ss.styleNew is stored below and not value.
        STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        SendMessageW(wnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        // The handler may have destroyed the window, so it is checked again before its fields are
        // touched.
        if (!IsLive(wnd)) return old;
        if (index == GWL_STYLE) {
            DWORD visibleBefore = wnd->style & WS_VISIBLE;
            wnd->style = ss.styleNew;
            // The widget is told only when the visible bit flips. Changing a border style on a
            // visible window leaves it alone.
            if ((ss.styleNew & WS_VISIBLE) != visibleBefore && wnd->widget)
                wnd->widget->setVisible(ss.styleNew & WS_VISIBLE);
        } else {
            wnd->exStyle = ss.styleNew;
        }
        SendMessageW(wnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        break;
    }
    case GWLP_USERDATA: wnd->userData = value; break;
    case GWLP_ID: wnd->id = value; break;
    case GWLP_HWNDPARENT:
        // Only a window without a parent takes a new owner here; for a child the value is ignored.
        if (!wnd->parent) {
            // A value that is not a live window, null included, clears the owner.
            wnd->owner = IsLive(reinterpret_cast<HWND>(value)) ? reinterpret_cast<HWND>(value) : nullptr;
            if (wnd->widget && wnd->widget->isVisible()) ApplyTransientOwner(wnd);
        }
        break;
    default: return 0;
    }
    return old;
}

LONG GetWindowLongW(HWND wnd, int index)
{
    // The narrowing to LONG can cut a pointer, so procedures and pointers kept as user data belong
    // in the Ptr form.
    return static_cast<LONG>(GetWindowLongPtrW(wnd, index));
}
LONG SetWindowLongW(HWND wnd, int index, LONG value)
{
    return static_cast<LONG>(SetWindowLongPtrW(wnd, index, value));
}
int GetDlgCtrlID(HWND wnd)
{
    return IsLive(wnd) ? static_cast<int>(wnd->id) : 0;
}
HWND GetDlgItem(HWND parent, int id)
{
    if (!IsLive(parent)) return nullptr;
    // Only direct children are searched, and with duplicate ids the first in the list wins.
    for (HWND c : parent->children)
        if (c->id == id) return c;
    return nullptr;
}

// ---- Text ----
int GetWindowTextW(HWND wnd, LPWSTR text, int capacity)
{
    // Another process's window cannot fill a buffer of ours through a message, so its title is
    // read from the queried state. The result is the length that fitted: "Peer Instance" with a
    // capacity of 5 gives "Peer" and 4.
    if (IsForeign(wnd) && text && capacity > 0) {
        auto state = QueryForeign(wnd);
        if (!state) return 0;
        base::WStrCopy(text, static_cast<size_t>(capacity), state->title);
        return static_cast<int>(base::WStrLen(text));
    }
    if (!IsLive(wnd) || !text || capacity <= 0) return 0;
    // For our own windows the text is whatever the window's procedure answers, so a control can
    // keep its text elsewhere.
    return static_cast<int>(
        SendMessageW(wnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(text)));
}
int GetWindowTextLengthW(HWND wnd)
{
    if (IsForeign(wnd)) {
        auto state = QueryForeign(wnd);
        return state ? static_cast<int>(state->title.size()) : 0;
    }
    return IsLive(wnd) ? static_cast<int>(SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}
BOOL SetWindowTextW(HWND wnd, LPCWSTR text)
{
    return IsLive(wnd) && SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// ---- Properties ----
namespace {
std::u16string PropKey(LPCWSTR name)
{
    // An integer name is a small number in a pointer and must not be read as a string. 42 becomes
    // "#42", the same key as the string "#42". String names are upper-cased, so look-ups ignore
    // case.
    if (IS_INTRESOURCE(name)) return u"#" + base::IntToWStr(reinterpret_cast<ULONG_PTR>(name));
    return base::ToUpper(base::View(name));
}
} // namespace

BOOL SetPropW(HWND wnd, LPCWSTR name, HANDLE data)
{
    if (!IsLive(wnd) || !name) return FALSE;
    // Setting a name again replaces the handle; the old one is dropped without being freed.
    wnd->props[PropKey(name)] = data;
    return TRUE;
}
HANDLE GetPropW(HWND wnd, LPCWSTR name)
{
    if (!IsLive(wnd) || !name) return nullptr;
    auto it = wnd->props.find(PropKey(name));
    // Null means either no such property or one that was stored as null.
    return it == wnd->props.end() ? nullptr : it->second;
}
HANDLE RemovePropW(HWND wnd, LPCWSTR name)
{
    if (!IsLive(wnd) || !name) return nullptr;
    auto it = wnd->props.find(PropKey(name));
    if (it == wnd->props.end()) return nullptr;
    // Taken out before the erase makes the iterator invalid. The handle goes back to the caller,
    // as nothing here frees it.
    HANDLE h = it->second;
    wnd->props.erase(it);
    return h;
}
