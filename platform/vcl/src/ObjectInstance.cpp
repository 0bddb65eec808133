// Window procedures bound to objects and hidden utility windows.
#include "vcl/Controls.h"

#include <algorithm>
#include <array>

#include "win32/Surface.h"

namespace vcl {

// ---- Object instances and utility windows ----
namespace {

// Upper limit on object instances alive at once; each slot has its own compiled procedure.
constexpr int kInstanceSlots = 512;
std::array<TWndMethod, kInstanceSlots>& Slots()
{
    static std::array<TWndMethod, kInstanceSlots> table;
    return table;
}

// A WNDPROC carries no object pointer, so each N gets its own function and the address itself
// tells which slot to call. An empty slot answers 0.
template <int N>
LRESULT SlotProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    if (Slots()[N]) Slots()[N](m);
    return m.Result;
}

template <int... N>
constexpr std::array<WNDPROC, sizeof...(N)> MakeProcs(std::integer_sequence<int, N...>)
{
    return {&SlotProc<N>...};
}

// Entry i is SlotProc<i>; MakeObjectInstance and FreeObjectInstance rely on this pairing with
// Slots.
const std::array<WNDPROC, kInstanceSlots>& Procs()
{
    static const auto procs = MakeProcs(std::make_integer_sequence<int, kInstanceSlots>());
    return procs;
}

LRESULT UtilWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Messages sent during creation, before the method is attached, take the default path.
    if (!method || !*method) return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    (*method)(m);
    return m.Result;
}

} // namespace

// Takes the first empty slot and throws when all 512 are in use. Pair each call with
// FreeObjectInstance.
WNDPROC MakeObjectInstance(TWndMethod method)
{
    auto& table = Slots();
    for (int i = 0; i < kInstanceSlots; ++i)
        if (!table[i]) {
            table[i] = std::move(method);
            return Procs()[i];
        }
    throw EInvalidOperation(u"Out of object instances");
}

// Empties the slot, so the same address may later serve another object. An unknown procedure is
// ignored.
void FreeObjectInstance(WNDPROC proc)
{
    const auto& procs = Procs();
    auto it = std::find(procs.begin(), procs.end(), proc);
    if (it != procs.end()) Slots()[static_cast<size_t>(it - procs.begin())] = nullptr;
}

HWND AllocateHWnd(TWndMethod method)
{
    static bool registered = false;
    if (!registered) {
        win32::EnsureApplication();
        WNDCLASSW wc;
        wc.lpfnWndProc = UtilWindowProc;
        wc.lpszClassName = u"TPUtilWindow";
        RegisterClassW(&wc);
        registered = true;
    }
    HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, u"TPUtilWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    // The window keeps a heap copy of the method, which DeallocateHWnd deletes.
    if (wnd) SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(method))));
    return wnd;
}

void DeallocateHWnd(HWND wnd)
{
    if (!IsWindow(wnd)) return;
    auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    // Detached before DestroyWindow, so the messages sent during destruction no longer reach the
    // method or its object.
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
    delete method;
}

} // namespace vcl
