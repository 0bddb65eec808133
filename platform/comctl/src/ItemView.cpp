// Scrolling by pixels and the in-place label editor of the item controls.
#include "ItemView.h"

#include <algorithm>

#include "base/WString.h"

namespace comctl {

// ---- PixelScroll ----

void PixelScroll::SetView(const RECT& view)
{
    view_ = view;
    SetContent(content_);
}

void PixelScroll::SetLine(int bar, int pixels)
{
    line_[bar == SB_HORZ ? 0 : 1] = std::max(1, pixels);
}

int PixelScroll::MaxPos(int bar) const
{
    return bar == SB_HORZ ? std::max(0, static_cast<int>(content_.cx) - Width(view_))
                          : std::max(0, static_cast<int>(content_.cy) - Height(view_));
}

void PixelScroll::UpdateBars()
{
    if (GetWindowLongW(wnd_, GWL_STYLE) & kNoScrollStyle)
        return;
    // Showing one bar shrinks the client area, and the owner's WM_SIZE
    // handling comes back here with a new view: that round is run again by
    // the outer call instead of nesting.
    if (updating_) {
        again_ = true;
        return;
    }
    updating_ = true;
    for (int round = 0; round < 4; ++round) {
        again_ = false;
        for (int bar : {SB_HORZ, SB_VERT}) {
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            si.nMax = std::max(0, static_cast<int>(bar == SB_HORZ ? content_.cx : content_.cy) - 1);
            si.nPage = static_cast<UINT>(std::max(0, bar == SB_HORZ ? Width(view_) : Height(view_)));
            si.nPos = bar == SB_HORZ ? origin_.x : origin_.y;
            SetScrollInfo(wnd_, bar, &si, TRUE);
        }
        if (!again_)
            break;
    }
    updating_ = false;
}

void PixelScroll::SetContent(SIZE content)
{
    content_ = content;
    POINT old = origin_;
    origin_.x = std::clamp(static_cast<int>(origin_.x), 0, MaxPos(SB_HORZ));
    origin_.y = std::clamp(static_cast<int>(origin_.y), 0, MaxPos(SB_VERT));
    UpdateBars();
    if (old.x != origin_.x || old.y != origin_.y) {
        if (moved)
            moved(old);
        InvalidateRect(wnd_, nullptr, TRUE);
    }
}

bool PixelScroll::ScrollTo(POINT origin)
{
    origin.x = std::clamp(static_cast<int>(origin.x), 0, MaxPos(SB_HORZ));
    origin.y = std::clamp(static_cast<int>(origin.y), 0, MaxPos(SB_VERT));
    if (origin.x == origin_.x && origin.y == origin_.y)
        return false;
    POINT old = origin_;
    origin_ = origin;
    UpdateBars();
    if (moved)
        moved(old);
    InvalidateRect(wnd_, nullptr, TRUE);
    return true;
}

bool PixelScroll::EnsureVisible(const RECT& content, bool partialOk)
{
    RECT visible{origin_.x, origin_.y, origin_.x + Width(view_), origin_.y + Height(view_)};
    RECT overlap;
    if (partialOk && IntersectRect(&overlap, &visible, &content))
        return false;
    POINT to = origin_;
    auto fit = [](LONG& pos, LONG lo, LONG hi, int extent) {
        if (hi - lo > extent || lo < pos)
            pos = lo;   // too big to fit: show its start
        else if (hi > pos + extent)
            pos = hi - extent;
    };
    fit(to.x, content.left, content.right, Width(view_));
    fit(to.y, content.top, content.bottom, Height(view_));
    return ScrollTo(to);
}

bool PixelScroll::OnScroll(int bar, WORD code)
{
    int axis = bar == SB_HORZ ? 0 : 1;
    int pos = axis == 0 ? origin_.x : origin_.y;
    int page = std::max(1, axis == 0 ? Width(view_) : Height(view_));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(wnd_, bar, &si);
    switch (code) {
    case SB_LINEUP: pos -= line_[axis]; break;
    case SB_LINEDOWN: pos += line_[axis]; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = MaxPos(bar); break;
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_THUMBPOSITION: pos = si.nPos; break;
    default: return false;
    }
    return axis == 0 ? ScrollTo(POINT{pos, origin_.y}) : ScrollTo(POINT{origin_.x, pos});
}

bool PixelScroll::OnWheel(int delta, bool horizontal)
{
    // One notch (120) scrolls three lines, as the system's default.
    int lines = -delta * 3 / 120;
    if (lines == 0)
        lines = delta > 0 ? -1 : 1;
    return horizontal ? ScrollBy(lines * line_[0], 0) : ScrollBy(0, lines * line_[1]);
}

POINT PixelScroll::ToClient(POINT content) const
{
    return POINT{content.x - origin_.x + view_.left, content.y - origin_.y + view_.top};
}

RECT PixelScroll::ToClient(RECT content) const
{
    OffsetRect(&content, view_.left - origin_.x, view_.top - origin_.y);
    return content;
}

POINT PixelScroll::ToContent(POINT client) const
{
    return POINT{client.x + origin_.x - view_.left, client.y + origin_.y - view_.top};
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
    if (editor_) {
        HWND editor = editor_;
        Forget();
        DestroyWindow(editor);
    }
}

HWND LabelEdit::Begin(INT_PTR item, std::u16string_view text, HFONT font)
{
    End(true);
    if (!owner_.AllowLabelEdit(item))
        return nullptr;
    RECT r = owner_.LabelRect(item);
    std::u16string owned(text);
    HWND editor = CreateWindowExW(0, u"EDIT", owned.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT,
        r.left, r.top, std::max(20, Width(r)), std::max(4, Height(r)), control_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditorId)), nullptr, nullptr);
    if (!editor)
        return nullptr;
    SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : DefaultFont()), FALSE);
    editor_ = editor;
    item_ = item;
    SetPropW(editor, kLabelEditProp, this);
    previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProc)));
    Place();
    SendMessageW(editor, EM_SETSEL, 0, -1);
    ShowWindow(editor, SW_SHOW);
    SetFocus(editor);
    return editor;
}

void LabelEdit::Place()
{
    if (!editor_)
        return;
    RECT r = owner_.LabelRect(item_);
    // The label's text may be narrower than what is typed: the editor keeps
    // room for a few more characters, inside the control.
    RECT client;
    GetClientRect(control_, &client);
    int width = std::min(std::max(Width(r) + 24, 60), static_cast<int>(client.right - r.left));
    SetWindowPos(editor_, nullptr, r.left, r.top, std::max(20, width), std::max(4, Height(r) + 4),
        SWP_NOZORDER | SWP_NOACTIVATE);
}

void LabelEdit::End(bool take)
{
    if (!editor_ || ending_)
        return;
    // The end notification may move the focus or end the edit again; the
    // flag keeps it to one notification per edit.
    ending_ = true;
    HWND editor = editor_;
    INT_PTR item = item_;
    std::u16string text;
    if (take) {
        text.resize(static_cast<size_t>(GetWindowTextLengthW(editor)) + 1);
        text.resize(static_cast<size_t>(GetWindowTextW(editor, text.data(), static_cast<int>(text.size()))));
    }
    Forget();
    bool focused = GetFocus() == editor;
    ShowWindow(editor, SW_HIDE);
    if (focused)
        SetFocus(control_);
    owner_.EndLabelEdit(item, take ? &text : nullptr);
    DestroyWindow(editor);
    ending_ = false;
}

void LabelEdit::Forget()
{
    if (!editor_)
        return;
    if (IsWindow(editor_)) {
        RemovePropW(editor_, kLabelEditProp);
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(editor_, GWLP_WNDPROC)) == &EditorProc)
            SetWindowLongPtrW(editor_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    }
    editor_ = nullptr;
    item_ = -1;
}

LRESULT LabelEdit::EditorProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<LabelEdit*>(GetPropW(wnd, kLabelEditProp));
    if (!self)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    WNDPROC previous = self->previous_;
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | CallWindowProcW(previous, wnd, msg, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            self->End(wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == u'\r' || wParam == 0x1B)
            return 0;
        break;
    case WM_KILLFOCUS:
        if (reinterpret_cast<HWND>(wParam) != wnd) {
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
    default:
        break;
    }
    return CallWindowProcW(previous, wnd, msg, wParam, lParam);
}

bool ViewWindow::CommonMessage(UINT msg, WPARAM wParam, LRESULT* result)
{
    *result = 0;
    switch (msg) {
    case WM_GETFONT:
        *result = reinterpret_cast<LRESULT>(font_);
        return true;
    case WM_SETREDRAW:
        redraw_ = wParam != 0;
        if (redraw_)
            Relayout();
        return true;
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd_, &ps);
        if (redraw_)
            Paint(dc, ps.rcPaint);
        EndPaint(wnd_, &ps);
        return true;
    }
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(wnd_, &client);
        Paint(reinterpret_cast<HDC>(wParam), client);
        return true;
    }
    case WM_ENABLE:
        InvalidateRect(wnd_, nullptr, TRUE);
        return true;
    case WM_GETDLGCODE:
        *result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return true;
    default:
        return false;
    }
}

} // namespace comctl
