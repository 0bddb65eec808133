// The list box: a vertical list of text items (or items the parent draws),
// single, multiple or extended selection, scrolled by whole items. It also
// serves as the drop-down list of a combo box (LBS_COMBOBOX), where it reports
// to its combo box instead of a parent and hands the choice back on release.
#include <algorithm>
#include <vector>

#include "Engine.h"
#include "base/WString.h"

namespace comctl {
namespace {

constexpr int kTextIndent = 3;

struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = 0;   // variable owner draw only
};

class ListBox {
public:
    ListBox(HWND wnd, const CREATESTRUCTW& cs);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool OwnerDraw() const { return style_ & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
    bool Variable() const { return style_ & LBS_OWNERDRAWVARIABLE; }
    bool HasStrings() const { return !OwnerDraw() || (style_ & LBS_HASSTRINGS); }
    bool MultiSel() const { return style_ & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
    bool Extended() const { return style_ & LBS_EXTENDEDSEL; }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    int Count() const { return static_cast<int>(items_.size()); }
    // Where notifications and owner-draw requests go: the parent, or the
    // combo box for a drop-down list (which passes them on as its own).
    HWND Target() const { return combo_ ? GetParent(combo_) : GetParent(wnd_); }
    HWND Reporter() const { return combo_ ? combo_ : wnd_; }
    void Notify(WORD code);
    bool Notifies() const { return (style_ & LBS_NOTIFY) || combo_; }

    // Items
    int Insert(int index, LPARAM value);
    LRESULT Delete(int index);
    void Reset();
    int Find(int start, LPARAM value, bool exact) const;
    LRESULT GetText(int index, LPWSTR buffer) const;
    void MeasureItem(int index);

    // Geometry
    RECT Client() const;
    int ItemHeight(int index) const { return Variable() && Valid(index) ? items_[index].height : itemHeight_; }
    RECT ItemRect(int index) const;
    // The item under a client point (nearest item) and whether the point lies past the items.
    int ItemFromPoint(POINT p, bool* outside) const;
    int MaxTop() const;
    int PageCount(int from) const;   // items from `from` that fit fully
    void SetTop(int top);
    void EnsureVisible(int index);
    void UpdateScrollBar();
    void Scroll(WORD code);

    // Selection
    bool IsSelected(int index) const;
    bool SelectOnly(int index);
    bool SelectRange(int first, int last, bool on);
    bool SetCaret(int index);
    void MoveTo(int index, bool shift, bool ctrl);
    void ClickAt(POINT p, WPARAM keys);
    void TrackTo(POINT p);
    void KeyDown(WPARAM key);
    void TypeAhead(WCHAR ch);

    // Painting
    void Changed();
    void Paint(HDC dc);
    void PaintItem(HDC dc, int index, const RECT& r);

    HWND wnd_;
    HWND combo_ = nullptr;
    DWORD style_;
    std::vector<Item> items_;
    HFONT font_ = nullptr;
    int itemHeight_ = 0;
    bool explicitHeight_ = false;
    int top_ = 0;
    int cursel_ = -1;   // single selection
    int caret_ = 0;
    int anchor_ = -1;
    bool focused_ = false;
    bool tracking_ = false;
    bool redraw_ = true;
};

ListBox::ListBox(HWND wnd, const CREATESTRUCTW& cs) : wnd_(wnd), style_(static_cast<DWORD>(cs.style))
{
    if (style_ & LBS_COMBOBOX)
        combo_ = static_cast<HWND>(cs.lpCreateParams);
    if (style_ & LBS_NOREDRAW)
        redraw_ = false;
    itemHeight_ = FontLineHeight(nullptr) + 2;
}

void ListBox::Notify(WORD code)
{
    if (!Notifies())
        return;
    // A drop-down list reports only the final choice, through its combo box.
    if (combo_)
        return;
    NotifyCommand(Target(), wnd_, code);
}

// ---- Items ----

void ListBox::MeasureItem(int index)
{
    MEASUREITEMSTRUCT mis;
    mis.CtlType = combo_ ? ODT_COMBOBOX : ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(Reporter()));
    mis.itemID = static_cast<UINT>(index);
    mis.itemWidth = static_cast<UINT>(Width(Client()));
    mis.itemHeight = static_cast<UINT>(itemHeight_);
    mis.itemData = Valid(index) ? items_[index].data : 0;
    SendMessageW(Target(), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (Variable() && Valid(index))
        items_[index].height = std::max(1, static_cast<int>(mis.itemHeight));
    else
        itemHeight_ = std::max(1, static_cast<int>(mis.itemHeight));
}

int ListBox::Insert(int index, LPARAM value)
{
    Item item;
    if (HasStrings())
        item.text = std::u16string(base::View(reinterpret_cast<LPCWSTR>(value)));
    else
        item.data = static_cast<ULONG_PTR>(value);
    if (index < 0 || index > Count())
        index = Count();
    if ((style_ & LBS_SORT) && HasStrings())
        index = static_cast<int>(std::upper_bound(items_.begin(), items_.end(), item.text,
            [](const std::u16string& s, const Item& i) { return base::WStrICmp(s.c_str(), i.text.c_str()) < 0; }) - items_.begin());
    items_.insert(items_.begin() + index, std::move(item));
    if (cursel_ >= index)
        ++cursel_;
    if (anchor_ >= index)
        ++anchor_;
    if (caret_ >= index && Count() > 1)
        ++caret_;
    if (Variable())
        MeasureItem(index);
    Changed();
    return index;
}

LRESULT ListBox::Delete(int index)
{
    if (!Valid(index))
        return LB_ERR;
    items_.erase(items_.begin() + index);
    auto shift = [index](int& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(cursel_);
    shift(anchor_);
    if (caret_ > index || caret_ >= Count())
        caret_ = std::max(0, caret_ - 1);
    top_ = std::min(top_, MaxTop());
    Changed();
    return Count();
}

void ListBox::Reset()
{
    items_.clear();
    cursel_ = -1;
    anchor_ = -1;
    caret_ = 0;
    top_ = 0;
    Changed();
}

int ListBox::Find(int start, LPARAM value, bool exact) const
{
    int n = Count();
    if (n == 0)
        return LB_ERR;
    int from = Valid(start) ? start + 1 : 0;
    std::u16string_view wanted = HasStrings() ? base::View(reinterpret_cast<LPCWSTR>(value)) : std::u16string_view();
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const Item& item = items_[i];
        bool match = !HasStrings() ? item.data == static_cast<ULONG_PTR>(value)
            : exact ? base::WEqualsNoCase(item.text, wanted) : StartsWithNoCase(item.text, wanted);
        if (match)
            return i;
    }
    return LB_ERR;
}

LRESULT ListBox::GetText(int index, LPWSTR buffer) const
{
    if (!Valid(index) || !buffer)
        return LB_ERR;
    if (!HasStrings()) {
        // Items without strings hand out their item data, as the system list box does.
        *reinterpret_cast<ULONG_PTR*>(buffer) = items_[index].data;
        return sizeof(ULONG_PTR);
    }
    const std::u16string& text = items_[index].text;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<LRESULT>(text.size());
}

// ---- Geometry ----

RECT ListBox::Client() const
{
    RECT r;
    GetClientRect(wnd_, &r);
    return r;
}

RECT ListBox::ItemRect(int index) const
{
    int y = 0;
    if (index >= top_)
        for (int i = top_; i < index; ++i)
            y += ItemHeight(i);
    else
        for (int i = index; i < top_; ++i)
            y -= ItemHeight(i);
    return RECT{0, y, Client().right, y + ItemHeight(index)};
}

int ListBox::ItemFromPoint(POINT p, bool* outside) const
{
    RECT client = Client();
    *outside = !PtInRect(&client, p);
    if (Count() == 0) {
        *outside = true;
        return 0;
    }
    if (p.y < 0) {
        *outside = true;
        return std::max(0, top_ - 1);
    }
    int y = 0;
    for (int i = top_; i < Count(); ++i) {
        y += ItemHeight(i);
        if (p.y < y)
            return i;
    }
    *outside = true;
    return Count() - 1;
}

int ListBox::PageCount(int from) const
{
    int height = Height(Client()), n = 0, y = 0;
    for (int i = from; i < Count(); ++i) {
        y += ItemHeight(i);
        if (y > height)
            break;
        ++n;
    }
    return std::max(1, n);
}

int ListBox::MaxTop() const
{
    int height = Height(Client()), y = 0;
    for (int i = Count() - 1; i >= 0; --i) {
        y += ItemHeight(i);
        if (y > height)
            return std::min(Count() - 1, i + 1);
    }
    return 0;
}

void ListBox::SetTop(int top)
{
    top = std::clamp(top, 0, MaxTop());
    if (top == top_)
        return;
    top_ = top;
    Changed();
}

void ListBox::EnsureVisible(int index)
{
    if (!Valid(index))
        return;
    if (index < top_) {
        SetTop(index);
        return;
    }
    int top = top_;
    while (top < index && ItemRect(index).bottom - ItemRect(top).top > Height(Client()))
        ++top;
    SetTop(top);
}

void ListBox::UpdateScrollBar()
{
    if (!(GetWindowLongW(wnd_, GWL_STYLE) & WS_VSCROLL) && !(style_ & WS_VSCROLL))
        return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((style_ & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    si.nMax = std::max(0, Count() - 1);
    si.nPage = static_cast<UINT>(PageCount(top_));
    si.nPos = top_;
    SetScrollInfo(wnd_, SB_VERT, &si, redraw_);
}

void ListBox::Scroll(WORD code)
{
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(wnd_, SB_VERT, &si);
    switch (code) {
    case SB_LINEUP: SetTop(top_ - 1); break;
    case SB_LINEDOWN: SetTop(top_ + 1); break;
    case SB_PAGEUP: SetTop(top_ - PageCount(top_)); break;
    case SB_PAGEDOWN: SetTop(top_ + PageCount(top_)); break;
    case SB_TOP: SetTop(0); break;
    case SB_BOTTOM: SetTop(MaxTop()); break;
    case SB_THUMBTRACK: SetTop(si.nTrackPos); break;
    case SB_THUMBPOSITION: SetTop(si.nPos); break;
    default: break;
    }
}

// ---- Selection ----

bool ListBox::IsSelected(int index) const
{
    if (!Valid(index))
        return false;
    return MultiSel() ? items_[index].selected : index == cursel_;
}

bool ListBox::SelectOnly(int index)
{
    bool changed = false;
    if (MultiSel()) {
        for (int i = 0; i < Count(); ++i) {
            bool on = i == index;
            changed |= items_[i].selected != on;
            items_[i].selected = on;
        }
    } else {
        int sel = Valid(index) ? index : -1;
        changed = sel != cursel_;
        cursel_ = sel;
    }
    return changed;
}

bool ListBox::SelectRange(int first, int last, bool on)
{
    if (!MultiSel())
        return false;
    bool changed = false;
    first = std::max(0, first);
    last = std::min(Count() - 1, last);
    for (int i = first; i <= last; ++i) {
        changed |= items_[i].selected != on;
        items_[i].selected = on;
    }
    return changed;
}

bool ListBox::SetCaret(int index)
{
    if (!Valid(index) || index == caret_)
        return false;
    caret_ = index;
    return true;
}

// Keyboard and mouse moves: the plain move selects only the new item; Shift
// extends from the anchor; Ctrl (extended) and multiple selection move only
// the caret.
void ListBox::MoveTo(int index, bool shift, bool ctrl)
{
    index = std::clamp(index, 0, Count() - 1);
    bool changed = SetCaret(index);
    bool selChanged = false;
    if (style_ & LBS_NOSEL) {
    } else if (!MultiSel()) {
        selChanged = SelectOnly(index);
    } else if (Extended() && shift) {
        if (!Valid(anchor_))
            anchor_ = index;
        if (!ctrl)
            selChanged = SelectOnly(-1);
        selChanged |= SelectRange(std::min(anchor_, index), std::max(anchor_, index), true);
    } else if (Extended() && !ctrl) {
        selChanged = SelectOnly(index);
        anchor_ = index;
    }
    EnsureVisible(index);
    if (changed || selChanged)
        Changed();
    if (selChanged)
        Notify(LBN_SELCHANGE);
}

void ListBox::ClickAt(POINT p, WPARAM keys)
{
    bool outside = false;
    int index = ItemFromPoint(p, &outside);
    RECT client = Client();
    if (Count() == 0 || (outside && PtInRect(&client, p)))   // below the last item
        return;
    if (style_ & LBS_MULTIPLESEL) {
        SetCaret(index);
        items_[index].selected = !items_[index].selected;
        anchor_ = index;
        Changed();
        Notify(LBN_SELCHANGE);
    } else if (Extended() && (keys & MK_CONTROL) && !(keys & MK_SHIFT)) {
        SetCaret(index);
        items_[index].selected = !items_[index].selected;
        anchor_ = index;
        Changed();
        Notify(LBN_SELCHANGE);
    } else {
        MoveTo(index, keys & MK_SHIFT, keys & MK_CONTROL);
    }
}

void ListBox::TrackTo(POINT p)
{
    if (Count() == 0 || (style_ & LBS_MULTIPLESEL))
        return;
    bool outside = false;
    int index = ItemFromPoint(p, &outside);
    if (combo_ && outside)
        return;
    if (Extended())
        MoveTo(index, true, GetKeyState(static_cast<int>(VK_CONTROL)) < 0);
    else
        MoveTo(index, false, false);
}

void ListBox::KeyDown(WPARAM key)
{
    if (Count() == 0)
        return;
    bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0, ctrl = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
    int page = PageCount(top_);
    switch (key) {
    case VK_UP: MoveTo(caret_ - 1, shift, ctrl); break;
    case VK_DOWN: MoveTo(caret_ + 1, shift, ctrl); break;
    case VK_PRIOR: MoveTo(caret_ - std::max(1, page - 1), shift, ctrl); break;
    case VK_NEXT: MoveTo(caret_ + std::max(1, page - 1), shift, ctrl); break;
    case VK_HOME: MoveTo(0, shift, ctrl); break;
    case VK_END: MoveTo(Count() - 1, shift, ctrl); break;
    case VK_SPACE:
        if (MultiSel()) {
            items_[caret_].selected = !items_[caret_].selected;
            anchor_ = caret_;
            Changed();
            Notify(LBN_SELCHANGE);
        }
        break;
    default: break;
    }
}

void ListBox::TypeAhead(WCHAR ch)
{
    if (!HasStrings() || ch < u' ')
        return;
    WCHAR prefix[2] = {ch, 0};
    int found = Find(caret_, reinterpret_cast<LPARAM>(prefix), false);
    if (found != LB_ERR)
        MoveTo(found, false, false);
}

// ---- Painting ----

void ListBox::Changed()
{
    UpdateScrollBar();
    if (redraw_)
        InvalidateRect(wnd_, nullptr, TRUE);
}

void ListBox::PaintItem(HDC dc, int index, const RECT& r)
{
    bool selected = IsSelected(index);
    bool focus = focused_ && index == caret_;
    bool disabled = !IsWindowEnabled(wnd_);
    if (OwnerDraw()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = combo_ ? ODT_COMBOBOX : ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(Reporter()));
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0);
        dis.hwndItem = Reporter();
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = items_[index].data;
        int saved = SaveDC(dc);
        SendMessageW(Target(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    COLORREF oldText = GetTextColor(dc);
    if (selected) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (disabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    RECT text = r;
    text.left += kTextIndent;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((style_ & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0);
    DrawTextW(dc, items_[index].text.c_str(), static_cast<int>(items_[index].text.size()), &text, format);
    SetTextColor(dc, oldText);
    if (focus && !combo_)
        DrawFocusRect(dc, &r);
}

void ListBox::Paint(HDC dc)
{
    RECT client = Client();
    HBRUSH background = ControlColors(combo_ ? combo_ : Target(), wnd_, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &client, background);
    HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    for (int i = top_; i < Count(); ++i) {
        RECT r = ItemRect(i);
        if (r.top >= client.bottom)
            break;
        PaintItem(dc, i, r);
    }
    SelectObject(dc, oldFont);
}

LRESULT ListBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        if ((style_ & LBS_OWNERDRAWFIXED) && !Variable())
            MeasureItem(0);
        UpdateScrollBar();
        return 0;
    case WM_SIZE:
        top_ = std::min(top_, MaxTop());
        UpdateScrollBar();
        break;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (!OwnerDraw() && !explicitHeight_)
            itemHeight_ = FontLineHeight(font_) + 2;
        if (LOWORD(lParam))
            Changed();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_SETREDRAW:
        redraw_ = wParam != 0;
        if (redraw_)
            Changed();
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd_, &ps);
        Paint(dc);
        EndPaint(wnd_, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ENABLE:
        InvalidateRect(wnd_, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        focused_ = true;
        Changed();
        Notify(LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        focused_ = false;
        Changed();
        Notify(LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p = MAKEPOINT(lParam);
        if (combo_) {
            RECT client = Client();
            if (!PtInRect(&client, p)) {   // a press outside the dropped list dismisses it
                SendMessageW(combo_, kMsgListClosed, static_cast<WPARAM>(-1), 0);
                return 0;
            }
        } else if (GetFocus() != wnd_) {
            SetFocus(wnd_);
        }
        ClickAt(p, wParam);
        tracking_ = true;
        if (GetCapture() != wnd_)
            SetCapture(wnd_);
        if (msg == WM_LBUTTONDBLCLK && !combo_)
            Notify(LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (tracking_ || (combo_ && GetCapture() == wnd_))
            TrackTo(MAKEPOINT(lParam));
        return 0;
    case WM_LBUTTONUP:
        // A release over a dropped list's item picks it; elsewhere (on the
        // combo box that opened the list) the list stays open.
        if (combo_) {
            bool outside = false;
            int index = ItemFromPoint(MAKEPOINT(lParam), &outside);
            tracking_ = false;
            if (!outside)
                SendMessageW(combo_, kMsgListClosed, static_cast<WPARAM>(index), 0);
            return 0;
        }
        if (tracking_) {
            tracking_ = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        tracking_ = false;
        if (combo_ && reinterpret_cast<HWND>(lParam) != wnd_)
            SendMessageW(combo_, kMsgListClosed, static_cast<WPARAM>(-1), 0);
        return 0;
    case WM_KEYDOWN:
        KeyDown(wParam);
        return 0;
    case WM_CHAR:
        TypeAhead(static_cast<WCHAR>(wParam));
        return 0;
    case WM_VSCROLL:
        Scroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        int delta = static_cast<SHORT>(HIWORD(wParam));
        SetTop(top_ - delta / 40);
        return 0;
    }

    case LB_ADDSTRING:
        return Insert(-1, lParam);
    case LB_INSERTSTRING:
        return Insert(static_cast<int>(wParam), lParam);
    case LB_DELETESTRING:
        return Delete(static_cast<int>(wParam));
    case LB_RESETCONTENT:
        Reset();
        return 0;
    case LB_INITSTORAGE:
        items_.reserve(items_.size() + wParam);
        return static_cast<LRESULT>(items_.capacity());
    case LB_GETCOUNT:
        return Count();
    case LB_GETTEXT:
        return GetText(static_cast<int>(wParam), reinterpret_cast<LPWSTR>(lParam));
    case LB_GETTEXTLEN:
        return Valid(static_cast<int>(wParam))
            ? (HasStrings() ? static_cast<LRESULT>(items_[wParam].text.size()) : static_cast<LRESULT>(sizeof(ULONG_PTR)))
            : LB_ERR;
    case LB_GETITEMDATA:
        return Valid(static_cast<int>(wParam)) ? static_cast<LRESULT>(items_[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(static_cast<int>(wParam)))
            return LB_ERR;
        items_[wParam].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return Find(static_cast<int>(wParam), lParam, msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        if (MultiSel())
            return LB_ERR;
        int found = Find(static_cast<int>(wParam), lParam, false);
        if (found != LB_ERR) {
            SelectOnly(found);
            caret_ = found;
            EnsureVisible(found);
            Changed();
        }
        return found;
    }
    case LB_GETCURSEL:
        return MultiSel() ? (Valid(caret_) ? caret_ : LB_ERR) : cursel_;
    case LB_SETCURSEL: {
        if (MultiSel())
            return LB_ERR;
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        SelectOnly(index);
        if (Valid(index)) {
            caret_ = index;
            EnsureVisible(index);
        }
        Changed();
        return Valid(index) ? index : LB_ERR;
    }
    case LB_GETSEL:
        return Valid(static_cast<int>(wParam)) ? (IsSelected(static_cast<int>(wParam)) ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
        int index = static_cast<int>(lParam);
        if (!MultiSel() || (index != -1 && !Valid(index)))
            return LB_ERR;
        if (index == -1)
            SelectRange(0, Count() - 1, wParam != 0);
        else
            SelectRange(index, index, wParam != 0);
        Changed();
        return LB_OKAY;
    }
    case LB_SELITEMRANGE:
        if (!MultiSel())
            return LB_ERR;
        SelectRange(LOWORD(lParam), HIWORD(lParam), wParam != 0);
        Changed();
        return LB_OKAY;
    case LB_SELITEMRANGEEX: {
        if (!MultiSel())
            return LB_ERR;
        int first = static_cast<int>(wParam), last = static_cast<int>(lParam);
        if (first <= last)
            SelectRange(first, last, true);
        else
            SelectRange(last, first, false);
        Changed();
        return LB_OKAY;
    }
    case LB_GETSELCOUNT:
        return MultiSel() ? std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.selected; }) : LB_ERR;
    case LB_GETSELITEMS: {
        if (!MultiSel())
            return LB_ERR;
        auto* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        for (int i = 0; i < Count() && n < static_cast<int>(wParam); ++i)
            if (items_[i].selected)
                out[n++] = i;
        return n;
    }
    case LB_GETCARETINDEX:
        return Count() ? caret_ : LB_ERR;
    case LB_SETCARETINDEX:
        if (!Valid(static_cast<int>(wParam)))
            return LB_ERR;
        caret_ = static_cast<int>(wParam);
        if (!LOWORD(lParam))
            EnsureVisible(caret_);
        Changed();
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return anchor_;
    case LB_SETANCHORINDEX:
        if (!Valid(static_cast<int>(wParam)))
            return LB_ERR;
        anchor_ = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_GETTOPINDEX:
        return top_;
    case LB_SETTOPINDEX:
        if (Count() && !Valid(static_cast<int>(wParam)))
            return LB_ERR;
        SetTop(static_cast<int>(wParam));
        return LB_OKAY;
    case LB_GETITEMHEIGHT:
        return ItemHeight(static_cast<int>(wParam));
    case LB_SETITEMHEIGHT: {
        int height = LOWORD(lParam);
        if (height <= 0 || height > 255)
            return LB_ERR;
        if (Variable()) {
            if (!Valid(static_cast<int>(wParam)))
                return LB_ERR;
            items_[wParam].height = height;
        } else {
            itemHeight_ = height;
            explicitHeight_ = true;
        }
        top_ = std::min(top_, MaxTop());
        Changed();
        return LB_OKAY;
    }
    case LB_GETITEMRECT: {
        int index = static_cast<int>(wParam);
        if (!lParam || (!Valid(index) && !(index == 0 && Count() == 0)))
            return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(index);
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        bool outside = false;
        int index = ItemFromPoint(MAKEPOINT(lParam), &outside);
        return MAKELONG(static_cast<WORD>(index), outside ? 1 : 0);
    }
    default:
        break;
    }
    return DefWindowProcW(wnd_, msg, wParam, lParam);
}

} // namespace

LRESULT ListBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<ListBox>(wnd, msg, wParam, lParam);
}

} // namespace comctl
