// Shared services of the control engines and the registration of their classes.
#include "Engine.h"

#include <algorithm>

#include "base/WString.h"
#include "win32/Surface.h"

namespace comctl {

LRESULT ListBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT HeaderProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListViewProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TabControlProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TreeViewProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

void NotifyCommand(HWND target, HWND wnd, WORD code)
{
    // The message is sent, not posted, so the target has handled it when this returns. A null
    // target means nobody is told.
    if (target) SendMessageW(target, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), code), reinterpret_cast<LPARAM>(wnd));
}

LRESULT SendNotify(HWND wnd, NMHDR& hdr, UINT code)
{
    hdr.hwndFrom = wnd;
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(wnd));
    hdr.code = code;
    HWND parent = GetParent(wnd);
    // The parent receives only the header's address, so hdr has to be the first member of any
    // larger record the parent casts it to. The send is synchronous: the record may live on the
    // caller's stack, and what the parent writes into it is there on return.
    return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

HFONT DefaultFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int FontLineHeight(HFONT font)
{
    HDC dc = GetDC(nullptr);
    // The previous font goes back into the screen DC before the DC is released.
    HGDIOBJ old = SelectObject(dc, font ? font : DefaultFont());
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight + tm.tmExternalLeading;
}

HBRUSH ControlColors(HWND target, HWND wnd, HDC dc, UINT ctlColorMsg)
{
    // The defaults are set before target is asked, so colours it sets while handling the message
    // win.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    LRESULT brush = target
                        ? SendMessageW(target, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(wnd))
                        : 0;
    return brush ? reinterpret_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_WINDOW);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && base::WEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// With rows 20 high, first 0, index 4 and room 50, the extents 100, 80 and 60 are too large and 40
// fits, so the answer is 3. The search stops at index even when that item alone exceeds the room.
int FirstShowing(int first, int index, int room, const std::function<int(int first)>& extentTo)
{
    if (index < first) return index;
    while (first < index && extentTo(first) > room) ++first;
    return first;
}

bool MoveFirst(int& first, int to, int maxFirst)
{
    // maxFirst must not be negative, as std::clamp needs an ordered range.
    to = std::clamp(to, 0, maxFirst);
    if (to == first) return false;
    first = to;
    return true;
}

} // namespace comctl

void InitCommonControls()
{
    // The static's initializer runs once, so later calls register nothing again.
    static const bool registered = [] {
        win32::EnsureApplication();
        auto add = [](LPCWSTR name, WNDPROC proc, LPCWSTR cursor) {
            WNDCLASSW wc;
            // Without CS_DBLCLKS the windows would get no WM_LBUTTONDBLCLK, which the header turns
            // into its double-click notifications.
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = proc;
            wc.hCursor = LoadCursorW(nullptr, cursor);
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        };
        add(WC_LISTBOXW, comctl::ListBoxProc, IDC_ARROW);
        add(WC_COMBOBOXW, comctl::ComboBoxProc, IDC_ARROW);
        add(WC_HEADERW, comctl::HeaderProc, IDC_ARROW);
        add(WC_LISTVIEWW, comctl::ListViewProc, IDC_ARROW);
        add(WC_TABCONTROLW, comctl::TabControlProc, IDC_ARROW);
        add(WC_TREEVIEWW, comctl::TreeViewProc, IDC_ARROW);
        return true;
    }();
    (void)registered;
}
