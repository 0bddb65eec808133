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

// Keeps a vector of items and answers a list box window's messages from it: Handle sends input,
// painting and LB_ messages to the item, geometry and selection methods. Positions are item
// indexes, with m_top the first item shown, and pixels are worked out from item heights when
// needed. Inserting and deleting adjust the stored indexes that refer to items. Changes end in
// Changed, which updates the scroll bar and, while redraw is on, invalidates the window. Moves by
// mouse or keyboard also notify the parent; changes made through LB_ messages do not. A drop-down
// list reports to its combo box with kMsgListClosed, where -1 means no choice.
constexpr int kTextIndent = 3;

// In a list without strings the text stays empty and data identifies the item. The selected flag
// serves multiple and extended selection; single selection uses m_cursel instead.
struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = 0; // variable owner draw only
};

class ListBox {
public:
    ListBox(HWND wnd, const CREATESTRUCTW& cs);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool OwnerDraw() const { return m_style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
    bool Variable() const { return m_style & LBS_OWNERDRAWVARIABLE; }
    // An owner-draw list without LBS_HASSTRINGS keeps no text, and the lParam of its add and find
    // messages is then item data rather than a string pointer.
    bool HasStrings() const { return !OwnerDraw() || (m_style & LBS_HASSTRINGS); }
    bool MultiSel() const { return m_style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
    bool Extended() const { return m_style & LBS_EXTENDEDSEL; }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Where notifications and owner-draw requests go: the parent, or the
    // combo box for a drop-down list (which passes them on as its own).
    HWND Target() const { return m_combo ? GetParent(m_combo) : GetParent(m_wnd); }
    // The window named in owner-draw requests, so that the parent of a combo box sees the combo
    // box's identifier and handle, not those of the inner list.
    HWND Reporter() const { return m_combo ? m_combo : m_wnd; }
    void Notify(WORD code);
    bool Notifies() const { return (m_style & LBS_NOTIFY) || m_combo; }

    // Items
    int Insert(int index, LPARAM value);
    LRESULT Delete(int index);
    void Reset();
    int Find(int start, LPARAM value, bool exact) const;
    LRESULT GetText(int index, LPWSTR buffer) const;
    void MeasureItem(int index);

    // Geometry
    RECT Client() const;
    // An index that is not valid falls back to the common height, which lets an empty list still
    // answer LB_GETITEMRECT for item 0.
    int ItemHeight(int index) const { return Variable() && Valid(index) ? m_items[index].height : m_itemHeight; }
    RECT ItemRect(int index) const;
    // The item under a client point (nearest item) and whether the point lies past the items.
    int ItemFromPoint(POINT p, bool* outside) const;
    int MaxTop() const;
    int PageCount(int from) const; // items from `from` that fit fully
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

    HWND m_wnd;
    // Null for an ordinary list box; set means this is the drop-down list of that combo box.
    HWND m_combo = nullptr;
    DWORD m_style;
    std::vector<Item> m_items;
    HFONT m_font = nullptr;
    int m_itemHeight = 0;
    // Set by LB_SETITEMHEIGHT, after which a new font no longer changes the height.
    bool m_explicitHeight = false;
    int m_top = 0;
    int m_cursel = -1; // single selection
    // Stays 0 in an empty list, so code that indexes with it has to check Count() first.
    int m_caret = 0;
    // The fixed end of a Shift selection, or -1 when there is none.
    int m_anchor = -1;
    bool m_focused = false;
    // True from a button press until its release or the loss of the capture.
    bool m_tracking = false;
    bool m_redraw = true;
};

ListBox::ListBox(HWND wnd, const CREATESTRUCTW& cs) : m_wnd(wnd), m_style(static_cast<DWORD>(cs.style))
{
    // The combo box passes its own handle as the creation parameter.
    if (m_style & LBS_COMBOBOX) m_combo = static_cast<HWND>(cs.lpCreateParams);
    if (m_style & LBS_NOREDRAW) m_redraw = false;
    m_itemHeight = FontLineHeight(nullptr) + 2;
}

void ListBox::Notify(WORD code)
{
    if (!Notifies()) return;
    // A drop-down list reports only the final choice, through its combo box.
    if (m_combo) return;
    NotifyCommand(Target(), m_wnd, code);
}

// ---- Items ----

void ListBox::MeasureItem(int index)
{
    MEASUREITEMSTRUCT mis;
    mis.CtlType = m_combo ? ODT_COMBOBOX : ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(Reporter()));
    mis.itemID = static_cast<UINT>(index);
    mis.itemWidth = static_cast<UINT>(Width(Client()));
    // The current height is filled in beforehand, so a parent that does not answer leaves it as it
    // was.
    mis.itemHeight = static_cast<UINT>(m_itemHeight);
    mis.itemData = Valid(index) ? m_items[index].data : 0;
    SendMessageW(Target(), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    // Variable lists store the answer per item and others as the common height; either way it is
    // at least 1 pixel.
    if (Variable() && Valid(index))
        m_items[index].height = std::max(1, static_cast<int>(mis.itemHeight));
    else
        m_itemHeight = std::max(1, static_cast<int>(mis.itemHeight));
}

int ListBox::Insert(int index, LPARAM value)
{
    Item item;
    if (HasStrings())
        item.text = std::u16string(base::View(reinterpret_cast<LPCWSTR>(value)));
    else
        item.data = static_cast<ULONG_PTR>(value);
    // -1, as LB_ADDSTRING passes, or an index past the end means append.
    if (index < 0 || index > Count()) index = Count();
    // The sorted position replaces the index asked for. The search needs the items to be in order
    // already, and an equal text goes after those present.
    if ((m_style & LBS_SORT) && HasStrings())
        index = static_cast<int>(std::upper_bound(m_items.begin(), m_items.end(), item.text,
                                                  [](const std::u16string& s, const Item& i) {
                                                      return base::WStrICmp(s.c_str(), i.text.c_str()) < 0;
                                                  }) -
                                 m_items.begin());
    m_items.insert(m_items.begin() + index, std::move(item));
    // Indexes at or behind the new item follow their items: with item 2 selected, inserting at 1
    // makes it 3. An index of -1 is below every position and stays.
    if (m_cursel >= index) ++m_cursel;
    if (m_anchor >= index) ++m_anchor;
    // The first item of an empty list leaves the caret at 0, where it now has an item.
    if (m_caret >= index && Count() > 1) ++m_caret;
    // Comes after the insertion because MeasureItem stores the height in the item and passes the
    // parent its data.
    if (Variable()) MeasureItem(index);
    Changed();
    return index;
}

LRESULT ListBox::Delete(int index)
{
    if (!Valid(index)) return LB_ERR;
    m_items.erase(m_items.begin() + index);
    // Deleting item 2 turns a selection of 2 into -1 and a selection of 3 into 2.
    auto shift = [index](int& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(m_cursel);
    shift(m_anchor);
    // Unlike the selection, the caret does not become -1: on a deleted item it stays for the one
    // that moves up, and at the end it steps back to the new last item.
    if (m_caret > index || m_caret >= Count()) m_caret = std::max(0, m_caret - 1);
    // Fewer items can leave the top too far down, with empty space below the last one.
    m_top = std::min(m_top, MaxTop());
    Changed();
    return Count();
}

void ListBox::Reset()
{
    m_items.clear();
    m_cursel = -1;
    m_anchor = -1;
    m_caret = 0;
    m_top = 0;
    Changed();
}

int ListBox::Find(int start, LPARAM value, bool exact) const
{
    int n = Count();
    if (n == 0) return LB_ERR;
    // The search begins after the start item, wraps round and tries the start item last: with five
    // items and start 3 the order is 4, 0, 1, 2, 3. A start of -1 begins at item 0.
    int from = Valid(start) ? start + 1 : 0;
    std::u16string_view wanted = HasStrings() ? base::View(reinterpret_cast<LPCWSTR>(value)) : std::u16string_view();
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const Item& item = m_items[i];
        // Without strings the value is compared with the item data, and the exact flag has no
        // effect.
        bool match = !HasStrings() ? item.data == static_cast<ULONG_PTR>(value)
                     : exact       ? base::WEqualsNoCase(item.text, wanted)
                                   : StartsWithNoCase(item.text, wanted);
        if (match) return i;
    }
    return LB_ERR;
}

LRESULT ListBox::GetText(int index, LPWSTR buffer) const
{
    // The buffer's size is not known here: the caller must provide room for the length from
    // LB_GETTEXTLEN plus the terminator.
    if (!Valid(index) || !buffer) return LB_ERR;
    if (!HasStrings()) {
        // Items without strings hand out their item data, as the system list box does.
        *reinterpret_cast<ULONG_PTR*>(buffer) = m_items[index].data;
        return sizeof(ULONG_PTR);
    }
    const std::u16string& text = m_items[index].text;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<LRESULT>(text.size());
}

// ---- Geometry ----

RECT ListBox::Client() const
{
    RECT r;
    GetClientRect(m_wnd, &r);
    return r;
}

RECT ListBox::ItemRect(int index) const
{
    int y = 0;
    // Measured from the top item, so items above it get negative positions: with 16-pixel items
    // and top 3, item 5 starts at 32 and item 1 at -32.
    if (index >= m_top)
        for (int i = m_top; i < index; ++i) y += ItemHeight(i);
    else
        for (int i = index; i < m_top; ++i) y -= ItemHeight(i);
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
        // A point above the client area gives the item just before the top one, so a drag up there
        // scrolls the list back item by item.
        return std::max(0, m_top - 1);
    }
    int y = 0;
    for (int i = m_top; i < Count(); ++i) {
        y += ItemHeight(i);
        // Below the client area this can be an item not yet shown; it was marked as outside at the
        // start, and a drag scrolls towards it.
        if (p.y < y) return i;
    }
    *outside = true;
    return Count() - 1;
}

int ListBox::PageCount(int from) const
{
    int height = Height(Client()), n = 0, y = 0;
    for (int i = from; i < Count(); ++i) {
        y += ItemHeight(i);
        if (y > height) break;
        ++n;
    }
    // At least 1, so that paging still moves when a single item is taller than the window.
    return std::max(1, n);
}

int ListBox::MaxTop() const
{
    int height = Height(Client()), y = 0;
    for (int i = Count() - 1; i >= 0; --i) {
        y += ItemHeight(i);
        // Adds heights from the end until they no longer fit: ten items of 16 in a height of 100
        // overflow at item 3, giving 4, so items 4 to 9 fill the last page. If even the last item
        // is too tall, the minimum keeps it as the top.
        if (y > height) return std::min(Count() - 1, i + 1);
    }
    return 0;
}

void ListBox::SetTop(int top)
{
    if (MoveFirst(m_top, top, MaxTop())) Changed();
}

void ListBox::EnsureVisible(int index)
{
    if (!Valid(index)) return;
    // Gives the pixels from the top of one item to the bottom of the wanted one. Both rectangles
    // are relative to the same m_top, which cancels out in the difference.
    SetTop(FirstShowing(m_top, index, Height(Client()),
                        [&](int top) { return ItemRect(index).bottom - ItemRect(top).top; }));
}

void ListBox::UpdateScrollBar()
{
    // Windows clears WS_VSCROLL from the window while the bar is hidden, so the creation style is
    // checked too; otherwise a hidden bar would not come back.
    if (!(GetWindowLongW(m_wnd, GWL_STYLE) & WS_VSCROLL) && !(m_style & WS_VSCROLL)) return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((m_style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    // The range counts items and includes its last value: ten items with a page of 6 run from 0 to
    // 9, with 4 as the last position.
    si.nMax = std::max(0, Count() - 1);
    si.nPage = static_cast<UINT>(PageCount(m_top));
    si.nPos = m_top;
    SetScrollInfo(m_wnd, SB_VERT, &si, m_redraw);
}

void ListBox::Scroll(WORD code)
{
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    // Needed for the thumb cases, which take the position from the scroll information rather than
    // from the 16 bits of the message.
    GetScrollInfo(m_wnd, SB_VERT, &si);
    switch (code) {
    case SB_LINEUP: SetTop(m_top - 1); break;
    case SB_LINEDOWN: SetTop(m_top + 1); break;
    case SB_PAGEUP: SetTop(m_top - PageCount(m_top)); break;
    case SB_PAGEDOWN: SetTop(m_top + PageCount(m_top)); break;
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
    if (!Valid(index)) return false;
    return MultiSel() ? m_items[index].selected : index == m_cursel;
}

bool ListBox::SelectOnly(int index)
{
    bool changed = false;
    if (MultiSel()) {
        // An index that matches no item, such as -1, clears the whole selection.
        for (int i = 0; i < Count(); ++i) {
            bool on = i == index;
            changed |= m_items[i].selected != on;
            m_items[i].selected = on;
        }
    } else {
        int sel = Valid(index) ? index : -1;
        changed = sel != m_cursel;
        m_cursel = sel;
    }
    return changed;
}

bool ListBox::SelectRange(int first, int last, bool on)
{
    if (!MultiSel()) return false;
    bool changed = false;
    // Clamping lets callers pass ranges beyond the items; a range that is empty afterwards changes
    // nothing.
    first = std::max(0, first);
    last = std::min(Count() - 1, last);
    for (int i = first; i <= last; ++i) {
        changed |= m_items[i].selected != on;
        m_items[i].selected = on;
    }
    return changed;
}

bool ListBox::SetCaret(int index)
{
    if (!Valid(index) || index == m_caret) return false;
    m_caret = index;
    return true;
}

// Keyboard and mouse moves: the plain move selects only the new item; Shift
// extends from the anchor; Ctrl (extended) and multiple selection move only
// the caret.
void ListBox::MoveTo(int index, bool shift, bool ctrl)
{
    // The list must not be empty, as clamping to an upper bound of -1 is undefined; the callers
    // make sure of that. Out-of-range targets are fine, so Up on item 0 may pass -1.
    index = std::clamp(index, 0, Count() - 1);
    bool changed = SetCaret(index);
    bool selChanged = false;
    // With LBS_NOSEL the caret moves and scrolls into view, but nothing becomes selected.
    if (m_style & LBS_NOSEL) {
    } else if (!MultiSel()) {
        selChanged = SelectOnly(index);
    } else if (Extended() && shift) {
        // Without an anchor the selection starts at the new item. The anchor then stays put, so
        // from anchor 2 a move to 5 selects 2 to 5 and a later move to 3 shrinks that to 2 to 3.
        if (!Valid(m_anchor)) m_anchor = index;
        // With Ctrl held as well, items selected earlier stay selected and the range is added to
        // them.
        if (!ctrl) selChanged = SelectOnly(-1);
        selChanged |= SelectRange(std::min(m_anchor, index), std::max(m_anchor, index), true);
    } else if (Extended() && !ctrl) {
        selChanged = SelectOnly(index);
        m_anchor = index;
    }
    EnsureVisible(index);
    if (changed || selChanged) Changed();
    // Comes last, when selection, caret and scroll position already agree, since the parent may
    // query or change the list while handling it.
    if (selChanged) Notify(LBN_SELCHANGE);
}

void ListBox::ClickAt(POINT p, WPARAM keys)
{
    bool outside = false;
    int index = ItemFromPoint(p, &outside);
    RECT client = Client();
    if (Count() == 0 || (outside && PtInRect(&client, p))) // below the last item
        return;
    if (m_style & LBS_MULTIPLESEL) {
        // In a multiple-selection list each click toggles its item and leaves the others as they
        // are.
        SetCaret(index);
        m_items[index].selected = !m_items[index].selected;
        m_anchor = index;
        Changed();
        Notify(LBN_SELCHANGE);
    } else if (Extended() && (keys & MK_CONTROL) && !(keys & MK_SHIFT)) {
        // Ctrl without Shift toggles the one item and makes it the anchor for a later Shift click.
        SetCaret(index);
        m_items[index].selected = !m_items[index].selected;
        m_anchor = index;
        Changed();
        Notify(LBN_SELCHANGE);
    } else {
        MoveTo(index, keys & MK_SHIFT, keys & MK_CONTROL);
    }
}

void ListBox::TrackTo(POINT p)
{
    if (Count() == 0 || (m_style & LBS_MULTIPLESEL)) return;
    bool outside = false;
    int index = ItemFromPoint(p, &outside);
    // Moving off a dropped list keeps the last item selected instead of scrolling.
    if (m_combo && outside) return;
    // Passing Shift as held makes the drag extend from the anchor, which a plain press set to the
    // pressed item.
    if (Extended())
        MoveTo(index, true, GetKeyState(static_cast<int>(VK_CONTROL)) < 0);
    else
        MoveTo(index, false, false);
}

void ListBox::KeyDown(WPARAM key)
{
    if (Count() == 0) return;
    bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0, ctrl = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
    int page = PageCount(m_top);
    switch (key) {
    case VK_UP: MoveTo(m_caret - 1, shift, ctrl); break;
    case VK_DOWN: MoveTo(m_caret + 1, shift, ctrl); break;
    // A page step is one item less than fits, so one item of the old page stays in view: with six
    // showing the caret moves by five.
    case VK_PRIOR: MoveTo(m_caret - std::max(1, page - 1), shift, ctrl); break;
    case VK_NEXT: MoveTo(m_caret + std::max(1, page - 1), shift, ctrl); break;
    case VK_HOME: MoveTo(0, shift, ctrl); break;
    case VK_END: MoveTo(Count() - 1, shift, ctrl); break;
    case VK_SPACE:
        // Space toggles the caret's item; in a single-selection list the selection already follows
        // the caret.
        if (MultiSel()) {
            m_items[m_caret].selected = !m_items[m_caret].selected;
            m_anchor = m_caret;
            Changed();
            Notify(LBN_SELCHANGE);
        }
        break;
    default: break;
    }
}

void ListBox::TypeAhead(WCHAR ch)
{
    // Control characters such as Return and Backspace are ignored, while a space still searches.
    if (!HasStrings() || ch < u' ') return;
    WCHAR prefix[2] = {ch, 0};
    // Searching on from the caret makes repeated presses of a letter step through the items that
    // start with it, ignoring case.
    int found = Find(m_caret, reinterpret_cast<LPARAM>(prefix), false);
    if (found != LB_ERR) MoveTo(found, false, false);
}

// ---- Painting ----

void ListBox::Changed()
{
    UpdateScrollBar();
    // While redraw is off the repaint is left out; WM_SETREDRAW calls this again when it is
    // switched on.
    if (m_redraw) InvalidateRect(m_wnd, nullptr, TRUE);
}

void ListBox::PaintItem(HDC dc, int index, const RECT& r)
{
    bool selected = IsSelected(index);
    bool focus = m_focused && index == m_caret;
    bool disabled = !IsWindowEnabled(m_wnd);
    if (OwnerDraw()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = m_combo ? ODT_COMBOBOX : ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(Reporter()));
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0);
        dis.hwndItem = Reporter();
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = m_items[index].data;
        // The parent may change the DC's font, colours or clipping, and saving it keeps those
        // changes away from the next item.
        int saved = SaveDC(dc);
        SendMessageW(Target(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    COLORREF oldText = GetTextColor(dc);
    if (selected) {
        // Only a selected item fills its background; the others show what Paint has already
        // filled.
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (disabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    RECT text = r;
    text.left += kTextIndent;
    // DT_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((m_style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0);
    DrawTextW(dc, m_items[index].text.c_str(), static_cast<int>(m_items[index].text.size()), &text, format);
    SetTextColor(dc, oldText);
    if (focus && !m_combo) DrawFocusRect(dc, &r);
}

void ListBox::Paint(HDC dc)
{
    RECT client = Client();
    // A drop-down list asks its combo box for the colours, an ordinary list asks its parent.
    HBRUSH background = ControlColors(m_combo ? m_combo : Target(), m_wnd, dc, WM_CTLCOLORLISTBOX);
    FillRect(dc, &client, background);
    HGDIOBJ oldFont = SelectObject(dc, m_font ? m_font : DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    for (int i = m_top; i < Count(); ++i) {
        RECT r = ItemRect(i);
        // The last item may be cut off by the lower edge; the first one wholly below it ends the
        // loop.
        if (r.top >= client.bottom) break;
        PaintItem(dc, i, r);
    }
    SelectObject(dc, oldFont);
}

LRESULT ListBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Cases that return have finished the message; those that break, such as WM_SIZE and
    // WM_SETREDRAW, go on to DefWindowProcW as well.
    switch (msg) {
    case WM_CREATE:
        // Fixed owner-draw lists ask for their common height once, before there are items, so the
        // parent receives item data 0. Variable lists ask in Insert.
        if ((m_style & LBS_OWNERDRAWFIXED) && !Variable()) MeasureItem(0);
        UpdateScrollBar();
        return 0;
    case WM_SIZE:
        // A taller window shows more items, which lowers the last useful top.
        m_top = std::min(m_top, MaxTop());
        UpdateScrollBar();
        break;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        // Owner-draw heights come from the parent, and a height set by message is kept.
        if (!OwnerDraw() && !m_explicitHeight) m_itemHeight = FontLineHeight(m_font) + 2;
        if (LOWORD(lParam)) Changed();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_SETREDRAW:
        m_redraw = wParam != 0;
        if (m_redraw) Changed();
        break;
    // Claims the erasing as done, since Paint fills the whole client area; erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_wnd, &ps);
        Paint(dc);
        EndPaint(m_wnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ENABLE: InvalidateRect(m_wnd, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        m_focused = true;
        Changed();
        Notify(LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        Changed();
        Notify(LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p = MAKEPOINT(lParam);
        if (m_combo) {
            RECT client = Client();
            if (!PtInRect(&client, p)) { // a press outside the dropped list dismisses it
                SendMessageW(m_combo, kMsgListClosed, static_cast<WPARAM>(-1), 0);
                return 0;
            }
        } else if (GetFocus() != m_wnd) {
            SetFocus(m_wnd);
        }
        ClickAt(p, wParam);
        m_tracking = true;
        // With the capture, moves and the release arrive even when the pointer has left the
        // window.
        if (GetCapture() != m_wnd) SetCapture(m_wnd);
        if (msg == WM_LBUTTONDBLCLK && !m_combo) Notify(LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE:
        // A dropped list follows the pointer without a pressed button as long as it holds the
        // capture.
        if (m_tracking || (m_combo && GetCapture() == m_wnd)) TrackTo(MAKEPOINT(lParam));
        return 0;
    case WM_LBUTTONUP:
        // A release over a dropped list's item picks it; elsewhere (on the
        // combo box that opened the list) the list stays open.
        if (m_combo) {
            bool outside = false;
            int index = ItemFromPoint(MAKEPOINT(lParam), &outside);
            m_tracking = false;
            if (!outside) SendMessageW(m_combo, kMsgListClosed, static_cast<WPARAM>(index), 0);
            return 0;
        }
        if (m_tracking) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away.
            m_tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        m_tracking = false;
        // A dropped list that loses the capture to another window closes without a choice.
        if (m_combo && reinterpret_cast<HWND>(lParam) != m_wnd)
            SendMessageW(m_combo, kMsgListClosed, static_cast<WPARAM>(-1), 0);
        return 0;
    case WM_KEYDOWN: KeyDown(wParam); return 0;
    case WM_CHAR: TypeAhead(static_cast<WCHAR>(wParam)); return 0;
    case WM_VSCROLL: Scroll(LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: {
        int delta = static_cast<SHORT>(HIWORD(wParam));
        // One notch of 120 moves three items; a positive delta goes up, and one below 40 divides
        // to 0 and does not move.
        SetTop(m_top - delta / 40);
        return 0;
    }

    case LB_ADDSTRING: return Insert(-1, lParam);
    case LB_INSERTSTRING: return Insert(static_cast<int>(wParam), lParam);
    case LB_DELETESTRING: return Delete(static_cast<int>(wParam));
    case LB_RESETCONTENT: Reset(); return 0;
    case LB_INITSTORAGE: m_items.reserve(m_items.size() + wParam); return static_cast<LRESULT>(m_items.capacity());
    case LB_GETCOUNT: return Count();
    case LB_GETTEXT: return GetText(static_cast<int>(wParam), reinterpret_cast<LPWSTR>(lParam));
    case LB_GETTEXTLEN:
        return Valid(static_cast<int>(wParam)) ? (HasStrings() ? static_cast<LRESULT>(m_items[wParam].text.size())
                                                               : static_cast<LRESULT>(sizeof(ULONG_PTR)))
                                               : LB_ERR;
    case LB_GETITEMDATA: return Valid(static_cast<int>(wParam)) ? static_cast<LRESULT>(m_items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(static_cast<int>(wParam))) return LB_ERR;
        m_items[wParam].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: return Find(static_cast<int>(wParam), lParam, msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        if (MultiSel()) return LB_ERR;
        int found = Find(static_cast<int>(wParam), lParam, false);
        if (found != LB_ERR) {
            // Selects without a notification, as the request came from the program and not the
            // user.
            SelectOnly(found);
            m_caret = found;
            EnsureVisible(found);
            Changed();
        }
        return found;
    }
    // With multiple selection this is the caret's item; a single-selection list without a
    // selection answers -1, which equals LB_ERR.
    case LB_GETCURSEL: return MultiSel() ? (Valid(m_caret) ? m_caret : LB_ERR) : m_cursel;
    case LB_SETCURSEL: {
        if (MultiSel()) return LB_ERR;
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        // Index -1 clears the selection, and the answer is LB_ERR even though the clearing worked.
        SelectOnly(index);
        if (Valid(index)) {
            m_caret = index;
            EnsureVisible(index);
        }
        Changed();
        return Valid(index) ? index : LB_ERR;
    }
    case LB_GETSEL: return Valid(static_cast<int>(wParam)) ? (IsSelected(static_cast<int>(wParam)) ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
        // Here lParam holds the index, with -1 for all items, and wParam tells whether to select
        // or deselect.
        int index = static_cast<int>(lParam);
        if (!MultiSel() || (index != -1 && !Valid(index))) return LB_ERR;
        if (index == -1)
            SelectRange(0, Count() - 1, wParam != 0);
        else
            SelectRange(index, index, wParam != 0);
        Changed();
        return LB_OKAY;
    }
    case LB_SELITEMRANGE:
        if (!MultiSel()) return LB_ERR;
        // Both ends come as 16-bit words, so items past 65535 need LB_SELITEMRANGEEX.
        SelectRange(LOWORD(lParam), HIWORD(lParam), wParam != 0);
        Changed();
        return LB_OKAY;
    case LB_SELITEMRANGEEX: {
        if (!MultiSel()) return LB_ERR;
        int first = static_cast<int>(wParam), last = static_cast<int>(lParam);
        // The order of the ends decides the action: 2 to 5 selects these items, 5 to 2 deselects
        // them.
        if (first <= last)
            SelectRange(first, last, true);
        else
            SelectRange(last, first, false);
        Changed();
        return LB_OKAY;
    }
    case LB_GETSELCOUNT:
        return MultiSel() ? std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; })
                          : LB_ERR;
    case LB_GETSELITEMS: {
        if (!MultiSel()) return LB_ERR;
        auto* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // wParam is the room in the caller's array, counted in integers; selected items beyond it
        // are left out.
        for (int i = 0; i < Count() && n < static_cast<int>(wParam); ++i)
            if (m_items[i].selected) out[n++] = i;
        return n;
    }
    case LB_GETCARETINDEX: return Count() ? m_caret : LB_ERR;
    case LB_SETCARETINDEX:
        if (!Valid(static_cast<int>(wParam))) return LB_ERR;
        m_caret = static_cast<int>(wParam);
        // A nonzero low word moves the caret without scrolling to it.
        if (!LOWORD(lParam)) EnsureVisible(m_caret);
        Changed();
        return LB_OKAY;
    case LB_GETANCHORINDEX: return m_anchor;
    case LB_SETANCHORINDEX:
        if (!Valid(static_cast<int>(wParam))) return LB_ERR;
        m_anchor = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_GETTOPINDEX: return m_top;
    case LB_SETTOPINDEX:
        // An empty list accepts any index, as there is none to check against.
        if (Count() && !Valid(static_cast<int>(wParam))) return LB_ERR;
        SetTop(static_cast<int>(wParam));
        return LB_OKAY;
    case LB_GETITEMHEIGHT: return ItemHeight(static_cast<int>(wParam));
    case LB_SETITEMHEIGHT: {
        int height = LOWORD(lParam);
        // Heights from 1 to 255 are accepted.
        if (height <= 0 || height > 255) return LB_ERR;
        if (Variable()) {
            if (!Valid(static_cast<int>(wParam))) return LB_ERR;
            m_items[wParam].height = height;
        } else {
            m_itemHeight = height;
            m_explicitHeight = true;
        }
        // Smaller items let more fit on the last page, so the top may have to move back.
        m_top = std::min(m_top, MaxTop());
        Changed();
        return LB_OKAY;
    }
    case LB_GETITEMRECT: {
        int index = static_cast<int>(wParam);
        // Item 0 of an empty list is accepted and gets a rectangle of the common height.
        if (!lParam || (!Valid(index) && !(index == 0 && Count() == 0))) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(index);
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        bool outside = false;
        int index = ItemFromPoint(MAKEPOINT(lParam), &outside);
        // The low word holds the nearest item, the high word 1 when the point lies outside the
        // items or the client area.
        return MAKELONG(static_cast<WORD>(index), outside ? 1 : 0);
    }
    default: break;
    }
    return DefWindowProcW(m_wnd, msg, wParam, lParam);
}

} // namespace

// The entry point for the window class; the ListBox class itself stays local to the unnamed
// namespace.
LRESULT ListBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<ListBox>(wnd, msg, wParam, lParam);
}

} // namespace comctl
