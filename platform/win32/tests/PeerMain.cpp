// A second process for the cross-process tests: one top-level window that
// prints the name of the atom posted to it with WM_USER + 15, then ends.
#include <cstdio>

#include "base/WString.h"
#include "win32/Surface.h"
#include "win32/Windows.h"

namespace {

LRESULT PeerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 15) {
        WCHAR name[MAX_PATH];
        UINT n = GlobalGetAtomNameW(static_cast<ATOM>(lParam), name, MAX_PATH);
        GlobalDeleteAtom(static_cast<ATOM>(lParam));
        std::printf("atom:%s\n", base::Utf16ToUtf8(std::u16string_view(name, n)).c_str());
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

} // namespace

int main()
{
    win32::EnsureApplication();
    WNDCLASSW wc;
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = u"DwPeerWindow";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, u"DwPeerWindow", u"Peer Instance", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                               nullptr, nullptr, nullptr);
    SetTimer(wnd, 1, 20000, nullptr); // gives up when nobody posts
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER) break;
        DispatchMessageW(&msg);
    }
    return 0;
}
