// Scrolling by pixels and the in-place label editor of the item controls.
#include "ItemView.h"

#include <algorithm>

#include "base/WString.h"

namespace comctl {

// ---- PixelScroll ----

void PixelScroll::SetView(const RECT& view)
{
    m_view = view;
    // The same content is set again because a new view changes how far the origin may go: with
    // content 500 high, a view growing from 200 to 300 lowers the limit from 300 to 200.
    SetContent(m_content);
}

void PixelScroll::SetLine(int bar, int pixels)
{
    // A step of 0 would leave the arrows and the wheel without effect.
    m_line[bar == SB_HORZ ? 0 : 1] = std::max(1, pixels);
}

void PixelScroll::Arrange(const RECT& view, SIZE lines, SIZE content)
{
    if (!EqualRect(&m_view, &view)) SetView(view);
    SetLine(SB_HORZ, lines.cx);
    SetLine(SB_VERT, lines.cy);
    // Runs even when the view is unchanged, and last, so that the final clamp and the bars use the
    // new view and the new content together.
    SetContent(content);
}

int PixelScroll::MaxPos(int bar) const
{
    // Content 500 wide in a view of 200 can scroll to 300; content that fits gives 0, which pins
    // the origin.
    return bar == SB_HORZ ? std::max(0, static_cast<int>(m_content.cx) - Width(m_view))
                          : std::max(0, static_cast<int>(m_content.cy) - Height(m_view));
}

void PixelScroll::UpdateBars()
{
    if (GetWindowLongW(m_wnd, GWL_STYLE) & kNoScrollStyle) return;
    // Showing one bar shrinks the client area, and the owner's WM_SIZE
    // handling comes back here with a new view: that round is run again by
    // the outer call instead of nesting.
    if (m_updating) {
        m_again = true;
        return;
    }
    m_updating = true;
    // Each round reads the view, content and origin afresh, since the nested call has already
    // stored its new values. The limit of four stops two bars that keep switching each other on
    // and off.
    for (int round = 0; round < 4; ++round) {
        m_again = false;
        for (int bar : {SB_HORZ, SB_VERT}) {
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            // Scroll ranges include their last value, hence the 1 less: content 500 with a page of
            // 200 gives a range up to 499 and a last position of 499 - 200 + 1 = 300, the same as
            // MaxPos.
            si.nMax = std::max(0, static_cast<int>(bar == SB_HORZ ? m_content.cx : m_content.cy) - 1);
            si.nPage = static_cast<UINT>(std::max(0, bar == SB_HORZ ? Width(m_view) : Height(m_view)));
            si.nPos = bar == SB_HORZ ? m_origin.x : m_origin.y;
            SetScrollInfo(m_wnd, bar, &si, TRUE);
        }
        if (!m_again) break;
    }
    m_updating = false;
}

void PixelScroll::SetContent(SIZE content)
{
    m_content = content;
    POINT old = m_origin;
    m_origin.x = std::clamp(static_cast<int>(m_origin.x), 0, MaxPos(SB_HORZ));
    m_origin.y = std::clamp(static_cast<int>(m_origin.y), 0, MaxPos(SB_VERT));
    UpdateBars();
    if (old.x != m_origin.x || old.y != m_origin.y) {
        // The callback gets the old origin while Origin() already answers the new one, so the
        // owner can work out the distance.
        if (moved) moved(old);
        InvalidateRect(m_wnd, nullptr, TRUE);
    }
}

bool PixelScroll::ScrollTo(POINT origin)
{
    origin.x = std::clamp(static_cast<int>(origin.x), 0, MaxPos(SB_HORZ));
    origin.y = std::clamp(static_cast<int>(origin.y), 0, MaxPos(SB_VERT));
    // The comparison follows the clamp, so scrolling further at either end answers false and
    // repaints nothing.
    if (origin.x == m_origin.x && origin.y == m_origin.y) return false;
    POINT old = m_origin;
    m_origin = origin;
    UpdateBars();
    if (moved) moved(old);
    InvalidateRect(m_wnd, nullptr, TRUE);
    return true;
}

bool PixelScroll::EnsureVisible(const RECT& content, bool partialOk)
{
    RECT visible{m_origin.x, m_origin.y, m_origin.x + Width(m_view), m_origin.y + Height(m_view)};
    RECT overlap;
    if (partialOk && IntersectRect(&overlap, &visible, &content)) return false;
    POINT to = m_origin;
    auto fit = [](LONG& pos, LONG lo, LONG hi, int extent) {
        // With pos 100 and an extent of 200, a range of 280 to 320 moves pos to 120, one of 50 to
        // 90 moves it to 50, and one already inside leaves it.
        if (hi - lo > extent || lo < pos)
            pos = lo; // too big to fit: show its start
        else if (hi > pos + extent)
            pos = hi - extent;
    };
    fit(to.x, content.left, content.right, Width(m_view));
    fit(to.y, content.top, content.bottom, Height(m_view));
    return ScrollTo(to);
}

bool PixelScroll::OnScroll(int bar, WORD code)
{
    int axis = bar == SB_HORZ ? 0 : 1;
    int pos = axis == 0 ? m_origin.x : m_origin.y;
    int page = std::max(1, axis == 0 ? Width(m_view) : Height(m_view));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    // The thumb cases need this: the scroll message carries a 16-bit position, while the scroll
    // information holds all 32 bits.
    GetScrollInfo(m_wnd, bar, &si);
    switch (code) {
    case SB_LINEUP: pos -= m_line[axis]; break;
    case SB_LINEDOWN: pos += m_line[axis]; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = MaxPos(bar); break;
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_THUMBPOSITION: pos = si.nPos; break;
    default: return false;
    }
    return axis == 0 ? ScrollTo(POINT{pos, m_origin.y}) : ScrollTo(POINT{m_origin.x, pos});
}

bool PixelScroll::OnWheel(int delta, bool horizontal)
{
    // One notch (120) scrolls three lines, as the system's default.
    int lines = -delta * 3 / 120;
    // A fine wheel may send less than a line's worth: a delta of 30 gives -90 / 120 = 0 and is
    // raised to one line up.
    if (lines == 0) lines = delta > 0 ? -1 : 1;
    return horizontal ? ScrollBy(lines * m_line[0], 0) : ScrollBy(0, lines * m_line[1]);
}

void PixelScroll::OnScrollMessage(UINT msg, WPARAM wParam, bool wheelHorizontal)
{
    // The wheel delta is signed, so the high word goes through SHORT: 0xFF88 means -120, not
    // 65416.
    if (msg == WM_MOUSEWHEEL)
        OnWheel(static_cast<SHORT>(HIWORD(wParam)), wheelHorizontal);
    else
        OnScroll(msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam));
}

POINT PixelScroll::ToClient(POINT content) const
{
    // With the origin at y 100 and the view's top at 20, content y 130 lands on client y 50;
    // ToContent reverses this.
    return POINT{content.x - m_origin.x + m_view.left, content.y - m_origin.y + m_view.top};
}

RECT PixelScroll::ToClient(RECT content) const
{
    OffsetRect(&content, m_view.left - m_origin.x, m_view.top - m_origin.y);
    return content;
}

POINT PixelScroll::ToContent(POINT client) const
{
    return POINT{client.x + m_origin.x - m_view.left, client.y + m_origin.y - m_view.top};
}

// ---- LabelEdit ----

namespace {

// The edit that ends an edit knows its LabelEdit through this property.
constexpr LPCWSTR kLabelEditProp = u"DwComctlLabelEdit";
// The control identifier the system gives its label editor.
constexpr int kEditorId = 1;

} // namespace

LabelEdit::~LabelEdit()
{
    if (m_editor) {
        HWND editor = m_editor;
        // Detaching first keeps the messages of DestroyWindow away from EditorProc, which would
        // otherwise call End on an object being destroyed.
        Forget();
        DestroyWindow(editor);
    }
}

HWND LabelEdit::Begin(INT_PTR item, std::u16string_view text, HFONT font)
{
    // A running edit is finished with its text taken before the owner is asked about the new one.
    End(true);
    if (!m_owner.AllowLabelEdit(item)) return nullptr;
    RECT r = m_owner.LabelRect(item);
    std::u16string owned(text);
    HWND editor = CreateWindowExW(0, u"EDIT", owned.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT, r.left,
                                  r.top, std::max(20, Width(r)), std::max(4, Height(r)), m_control,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), nullptr, nullptr);
    if (!editor) return nullptr;
    SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : DefaultFont()), FALSE);
    m_editor = editor;
    m_item = item;
    // The property has to be there before EditorProc is installed, because EditorProc hands a
    // window without it to DefWindowProcW and the edit control would miss those messages.
    SetPropW(editor, kLabelEditProp, this);
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProc)));
    Place();
    SendMessageW(editor, EM_SETSEL, 0, -1);
    ShowWindow(editor, SW_SHOW);
    SetFocus(editor);
    return editor;
}

void LabelEdit::Place()
{
    if (!m_editor) return;
    RECT r = m_owner.LabelRect(m_item);
    // The label's text may be narrower than what is typed: the editor keeps
    // room for a few more characters, inside the control.
    RECT client;
    GetClientRect(m_control, &client);
    // A label 30 wide gets 60, one 100 wide gets 124, both cut off at the control's right edge.
    // The minimum of 20 below wins over that edge.
    int width = std::min(std::max(Width(r) + 24, 60), static_cast<int>(client.right - r.left));
    SetWindowPos(m_editor, nullptr, r.left, r.top, std::max(20, width), std::max(4, Height(r) + 4),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void LabelEdit::End(bool take)
{
    if (!m_editor || m_ending) return;
    // The end notification may move the focus or end the edit again; the
    // flag keeps it to one notification per edit.
    m_ending = true;
    HWND editor = m_editor;
    INT_PTR item = m_item;
    std::u16string text;
    if (take) {
        // The extra place is for the terminator; the second resize trims the string to the length
        // actually copied.
        text.resize(static_cast<size_t>(GetWindowTextLengthW(editor)) + 1);
        text.resize(static_cast<size_t>(GetWindowTextW(editor, text.data(), static_cast<int>(text.size()))));
    }
    // Clears m_editor and m_item, hence the copies above. From here on the focus change below no
    // longer reaches EditorProc, and Active() is false when the owner is notified.
    Forget();
    bool focused = GetFocus() == editor;
    ShowWindow(editor, SW_HIDE);
    // Focus returns to the control if the editor still had it; after a click into another window
    // it stays there.
    if (focused) SetFocus(m_control);
    m_owner.EndLabelEdit(item, take ? &text : nullptr);
    DestroyWindow(editor);
    m_ending = false;
}

void LabelEdit::Forget()
{
    if (!m_editor) return;
    if (IsWindow(m_editor)) {
        RemovePropW(m_editor, kLabelEditProp);
        // If the application has subclassed the editor on top, its procedure is left in place, as
        // restoring ours would cut it out of the chain.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_editor, GWLP_WNDPROC)) == &EditorProc)
            SetWindowLongPtrW(m_editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    }
    m_editor = nullptr;
    m_item = -1;
}

LRESULT LabelEdit::EditorProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<LabelEdit*>(GetPropW(wnd, kLabelEditProp));
    if (!self) return DefWindowProcW(wnd, msg, wParam, lParam);
    WNDPROC previous = self->m_previous;
    switch (msg) {
    // Inside a dialog this brings Return and Escape to the editor instead of the dialog's default
    // and cancel buttons.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProcW(previous, wnd, msg, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            self->End(wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        // The key press was handled in WM_KEYDOWN; a single-line edit would beep at the character
        // that follows it.
        if (wParam == u'\r' || wParam == 0x1B) return 0;
        break;
    case WM_KILLFOCUS:
        if (reinterpret_cast<HWND>(wParam) != wnd) {
            // The edit control sees the focus loss first, because End destroys the window.
            LRESULT r = CallWindowProcW(previous, wnd, msg, wParam, lParam);
            self->End(true);
            return r;
        }
        break;
    case WM_DESTROY:
        // Destroyed by someone else (an application replacing the editor):
        // the edit ends without a notification.
        self->Forget();
        break;
    default: break;
    }
    return CallWindowProcW(previous, wnd, msg, wParam, lParam);
}

bool ViewWindow::CommonMessage(UINT msg, WPARAM wParam, LRESULT* result)
{
    *result = 0;
    switch (msg) {
    case WM_GETFONT: *result = reinterpret_cast<LRESULT>(m_font); return true;
    case WM_SETREDRAW:
        m_redraw = wParam != 0;
        if (m_redraw) Relayout();
        return true;
    case WM_ERASEBKGND: *result = 1; return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_wnd, &ps);
        // BeginPaint and EndPaint run even while redraw is off, since an update region that is not
        // validated would bring WM_PAINT back endlessly.
        if (m_redraw) Paint(dc, ps.rcPaint);
        EndPaint(m_wnd, &ps);
        return true;
    }
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(m_wnd, &client);
        Paint(reinterpret_cast<HDC>(wParam), client);
        return true;
    }
    case WM_ENABLE: InvalidateRect(m_wnd, nullptr, TRUE); return true;
    case WM_GETDLGCODE: *result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
    default: return false;
    }
}

} // namespace comctl
