// Small helpers for the window layer's tests: a registered class with a
// per-test procedure, and a pump that runs the queue dry.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32/Surface.h"
#include "win32/Windows.h"

namespace testwin {

using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

// The procedure of the test class: the current handler answers first; what it
// leaves goes to DefWindowProcW.
inline Handler& CurrentHandler()
{
    static Handler handler;
    return handler;
}

inline LRESULT TestProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (CurrentHandler() && CurrentHandler()(wnd, msg, wParam, lParam, result)) return result;
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

inline LPCWSTR TestClass()
{
    static bool registered = false;
    if (!registered) {
        win32::EnsureApplication();
        WNDCLASSW wc;
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = u"DwTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.style = CS_DBLCLKS;
        RegisterClassW(&wc);
        registered = true;
    }
    return u"DwTestWindow";
}

// Dispatches everything the queue holds now (posted, input, paint, due timers).
inline void Pump()
{
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline QRgb Pixel(HWND wnd, int x, int y)
{
    return win32::WindowSurface(wnd)->pixel(x, y) & 0x00FFFFFF;
}

} // namespace testwin
