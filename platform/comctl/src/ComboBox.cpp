// The combo box: a selection field (an edit part, or the chosen item drawn
// by the combo box itself for the list styles) over a list box that drops
// down as a pop-up window or, for CBS_SIMPLE, stays shown below the field.
// The window height given to a drop-down combo box is the field plus the
// dropped list; the window itself keeps the field's height, as the system
// combo box does, and remembers the rest as the list height.
#include <algorithm>

#include "Engine.h"
#include "base/WString.h"

namespace comctl {

namespace {

constexpr int kFrame = 2; // sunken edge around the selection field
// FieldHeight counts this on top of the frame. Paint uses one pixel less for the text's left edge,
// because its item rectangle is already inset by one.
constexpr int kFieldPadding = 3;

// ---- The edit part: the system edit control ----
// Keys that move through the list or open and close it go from the edit part
// to the combo box; the rest are the edit's.
bool IsComboKey(WPARAM key)
{
    // Home and End are left out on purpose: with an edit part they move the caret, and KeyDown
    // acts on them only when there is no edit part.
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_F1 + 3:
    case VK_RETURN:
    case VK_ESCAPE: return true;
    default: return false;
    }
}

// The lookup runs once, on the first call, and the result is kept. EditPartProc chains to this
// class procedure, so no previous procedure has to be stored for each edit part.
WNDPROC SystemEditProc()
{
    static const WNDPROC proc = [] {
        WNDCLASSW wc;
        return GetClassInfoW(nullptr, u"EDIT", &wc) ? wc.lpfnWndProc : nullptr;
    }();
    return proc;
}

// The edit part is created as a child of the combo box, so GetParent gives the combo box, whose
// Handle passes these keys to KeyDown. System keys are included so that Alt+Up and Alt+Down arrive
// too.
LRESULT EditPartProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && IsComboKey(wParam))
        return SendMessageW(GetParent(wnd), msg, wParam, lParam);
    return CallWindowProcW(SystemEditProc(), wnd, msg, wParam, lParam);
}

// No border style is asked for, since Paint draws the sunken edge around the whole field, button
// included.
DWORD EditPartStyle(DWORD comboStyle)
{
    return WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ((comboStyle & CBS_UPPERCASE) ? ES_UPPERCASE : 0) |
           ((comboStyle & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
}

// ---- The combo box ----
int FieldHeight(HFONT font)
{
    // A font line of 16 pixels gives a field of 16 + 2 * (2 + 3) = 26.
    return FontLineHeight(font) + 2 * (kFrame + kFieldPadding);
}

// The list window holds the items, and m_cursel is the combo box's own record of the choice. The
// list's selection may differ from it while dropped; CloseUp either takes the list's item through
// Select or sets the list back to m_cursel. Any change to the items must keep m_cursel in step, as
// the add, insert, delete and reset messages in Handle do.
class ComboBox {
public:
    ComboBox(HWND wnd, const CREATESTRUCTW& cs);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    // The three kinds are the values 1, 2 and 3 in the low two bits, not separate flags, so they
    // must be compared after masking: CBS_DROPDOWNLIST contains the bits of both others.
    DWORD Kind() const { return m_style & 3; }
    bool HasEdit() const { return Kind() == CBS_SIMPLE || Kind() == CBS_DROPDOWN; }
    bool OwnerDraw() const { return m_style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
    // An owner-drawn list without CBS_HASSTRINGS keeps only item data, so there is no text to
    // show, return or search by typing.
    bool HasStrings() const { return !OwnerDraw() || (m_style & CBS_HASSTRINGS); }
    LRESULT List(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return SendMessageW(m_list, msg, wParam, lParam);
    }
    void Notify(WORD code) { NotifyCommand(GetParent(m_wnd), m_wnd, code); }

    void Create();
    void Layout();
    RECT ButtonRect() const;
    RECT FieldRect() const;
    std::u16string ItemText(int index) const;
    void Select(int index, bool byUser);
    void Drop();
    void CloseUp(int chosen);
    int Find(WPARAM start, LPARAM text, bool exact) const;
    void KeyDown(WPARAM key, LPARAM keyData);
    void TypeAhead(WCHAR ch);
    void Paint(HDC dc);
    void FocusChanged(HWND lost, HWND gained);
    void CreateEditPart();
    void SetEditText(LPCWSTR text);

    HWND m_wnd;
    DWORD m_style;
    // Null until Create has run and again after WM_DESTROY, which is why WM_SIZE tests it before
    // calling Layout.
    HWND m_list = nullptr;
    HWND m_edit = nullptr;
    // Set by WM_SETFONT and not deleted here, so it stays the sender's to free. Null means Paint
    // falls back to DefaultFont.
    HFONT m_font = nullptr;
    int m_fieldHeight = 0; // the window's own height for the drop-down styles
    int m_listHeight = 0;  // the dropped list's height as the window height set it
    // A minimum only: the dropped list is never narrower than the window, and 0 means no wish
    // beyond that.
    int m_droppedWidth = 0;
    // -1 when nothing is chosen, the same value as LB_ERR and CB_ERR.
    int m_cursel = -1;
    bool m_dropped = false;
    bool m_extendedUi = false;
    // True while the focus is in any part of the control. It keeps CBN_SETFOCUS and CBN_KILLFOCUS
    // in pairs.
    bool m_focused = false;
    bool m_settingText = false;
};

ComboBox::ComboBox(HWND wnd, const CREATESTRUCTW& cs) : m_wnd(wnd), m_style(static_cast<DWORD>(cs.style))
{
    // Scroll bars asked of a combo box are its list's; the field has none.
    if (m_style & (WS_VSCROLL | WS_HSCROLL))
        SetWindowLongW(m_wnd, GWL_STYLE, static_cast<LONG>(m_style & ~(WS_VSCROLL | WS_HSCROLL)));
    // No font is set yet, so this is a first estimate that Create or WM_SETFONT may replace. With
    // a field of 26, a window height of 200 leaves 174 for the list; a window shorter than the
    // field leaves 0.
    m_fieldHeight = FieldHeight(nullptr);
    m_listHeight = std::max(0, cs.cy - m_fieldHeight);
}

void ComboBox::Create()
{
    // The parent is offered the inner height, which is the field less the frame and the one-pixel
    // inset on both sides: 26 - 4 - 2 = 20. Its answer is turned back into a field height the same
    // way. An itemID of -1 stands for the field and not a list item.
    if (OwnerDraw()) { // the selection field's height comes from the parent too
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = static_cast<UINT>(GetDlgCtrlID(m_wnd));
        mis.itemID = static_cast<UINT>(-1);
        mis.itemHeight = static_cast<UINT>(m_fieldHeight - 2 * kFrame - 2);
        SendMessageW(GetParent(m_wnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        m_fieldHeight = static_cast<int>(mis.itemHeight) + 2 * kFrame + 2;
    }
    // The combo styles are translated to their list box counterparts. LBS_NOINTEGRALHEIGHT keeps
    // the list at the exact height it is given, as Drop already works out whole rows.
    DWORD listStyle = WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                      ((m_style & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED : 0) |
                      ((m_style & CBS_OWNERDRAWVARIABLE) ? LBS_OWNERDRAWVARIABLE : 0) |
                      ((m_style & CBS_HASSTRINGS) ? LBS_HASSTRINGS : 0) | ((m_style & CBS_SORT) ? LBS_SORT : 0) |
                      ((m_style & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0);
    listStyle |= Kind() == CBS_SIMPLE ? (WS_CHILD | WS_VISIBLE) : WS_POPUP;
    // The dropped list never takes activation or focus from the window it drops from.
    DWORD listExStyle = Kind() == CBS_SIMPLE ? 0 : WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    m_list = CreateWindowExW(listExStyle, WC_LISTBOXW, nullptr, listStyle, 0, 0, 10, 10, m_wnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboListId)), nullptr, m_wnd);
    if (Kind() != CBS_SIMPLE) // a pop-up is no child: its creation is announced here
        SendMessageW(m_wnd, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, kComboListId), reinterpret_cast<LPARAM>(m_list));
    if (HasEdit()) CreateEditPart();
    RECT wr;
    GetWindowRect(m_wnd, &wr);
    // Setting the window to its present size looks idle, but it sends WM_WINDOWPOSCHANGING, where
    // the drop-down kinds are cut to the field height and the rest becomes the list height. It has
    // to follow the measuring above, or the split would use the wrong field height.
    SetWindowPos(m_wnd, nullptr, 0, 0, Width(wr), Height(wr), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Called directly because a CBS_SIMPLE window keeps its size above and so may get no WM_SIZE.
    Layout();
}

void ComboBox::CreateEditPart()
{
    m_edit = CreateWindowExW(0, u"EDIT", nullptr, EditPartStyle(m_style), 0, 0, 10, 10, m_wnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboEditId)), nullptr, nullptr);
    // The procedure is replaced only after creation, so the system edit control sets itself up
    // undisturbed.
    SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditPartProc));
}

// The combo box's own changes of the edit text are no edit by the user.
void ComboBox::SetEditText(LPCWSTR text)
{
    // The edit control sends EN_UPDATE and EN_CHANGE while WM_SETTEXT is still running, so the
    // flag covers both, and the WM_COMMAND case then holds back CBN_EDITUPDATE and CBN_EDITCHANGE.
    m_settingText = true;
    SendMessageW(m_edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    m_settingText = false;
}

RECT ComboBox::FieldRect() const
{
    RECT r;
    GetClientRect(m_wnd, &r);
    // The client area of a CBS_SIMPLE combo box includes the list, so the bottom is set from the
    // field height. For a client 200 wide, a field of 26 and a button of 17, the result is 2, 2,
    // 181, 24.
    r.bottom = m_fieldHeight;
    InflateRect(&r, -kFrame, -kFrame);
    if (Kind() != CBS_SIMPLE) r.right = ButtonRect().left;
    return r;
}

RECT ComboBox::ButtonRect() const
{
    RECT r;
    GetClientRect(m_wnd, &r);
    // An empty rectangle at the right edge: no click can fall in it, so the hit test needs no
    // special case.
    if (Kind() == CBS_SIMPLE) return RECT{r.right, 0, r.right, 0};
    int width = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{r.right - kFrame - width, kFrame, r.right - kFrame, m_fieldHeight - kFrame};
}

void ComboBox::Layout()
{
    // Only the edit part and a CBS_SIMPLE list are placed here. A pop-up list gets its position
    // each time Drop shows it.
    RECT field = FieldRect();
    if (m_edit) MoveWindow(m_edit, field.left + 1, field.top + 1, Width(field) - 2, Height(field) - 2, TRUE);
    if (Kind() == CBS_SIMPLE) {
        RECT client;
        GetClientRect(m_wnd, &client);
        MoveWindow(m_list, 0, m_fieldHeight, client.right, std::max(0, client.bottom - m_fieldHeight), TRUE);
    }
}

std::u16string ComboBox::ItemText(int index) const
{
    LRESULT n = List(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // An index the list refuses, such as -1 for no choice, gives an empty string. Without strings
    // LB_GETTEXT would return item data in place of characters, so it must not be called.
    if (n == LB_ERR || !HasStrings()) return {};
    // One extra character makes room for the terminator that LB_GETTEXT writes; the resize below
    // drops it again.
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    List(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

void ComboBox::Select(int index, bool byUser)
{
    int count = static_cast<int>(List(LB_GETCOUNT));
    // Any index outside the list means no selection, so callers may pass a failed search result
    // straight in.
    index = index >= 0 && index < count ? index : -1;
    bool changed = index != m_cursel;
    m_cursel = index;
    List(LB_SETCURSEL, static_cast<WPARAM>(index));
    // A selection made by the program rewrites the edit text even when the item is unchanged,
    // replacing whatever was typed. One made by the user does so only on a change.
    if (m_edit && (changed || !byUser)) {
        SetEditText(ItemText(index).c_str());
        if (GetFocus() == m_edit) SendMessageW(m_edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(m_wnd, nullptr, TRUE);
    // Sent last, so a parent that asks for the selection or the text in its handler gets the new
    // one. Selections made by the program send nothing.
    if (byUser && changed) Notify(CBN_SELCHANGE);
}

void ComboBox::Drop()
{
    if (m_dropped || Kind() == CBS_SIMPLE) return;
    Notify(CBN_DROPDOWN); // the parent may still size the list (and the window) here
    RECT wr;
    GetWindowRect(m_wnd, &wr);
    // At least one row is measured, so an empty list still drops down with some height.
    int count = std::max(1, static_cast<int>(List(LB_GETCOUNT)));
    int height = 0;
    for (int i = 0; i < count; ++i) {
        int item = static_cast<int>(List(LB_GETITEMHEIGHT, static_cast<WPARAM>(i)));
        // Only whole rows are shown. With a list height of 100 and rows of 16, six rows make 96
        // and a seventh would make 112, so the loop stops at 96; the window gets 2 more for its
        // borders. The first row is kept even if it is too tall.
        if (i > 0 && height + item > m_listHeight) break;
        height += item;
    }
    int width = std::max(Width(wr), m_droppedWidth);
    m_dropped = true;
    List(LB_SETCURSEL, static_cast<WPARAM>(m_cursel));
    SetWindowPos(m_list, HWND_TOPMOST, wr.left, wr.bottom, width, height + 2, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (m_cursel >= 0) List(LB_SETTOPINDEX, static_cast<WPARAM>(m_cursel));
    // With the capture, the list also receives mouse input outside its own window, such as a click
    // elsewhere.
    SetCapture(m_list);
    InvalidateRect(m_wnd, nullptr, TRUE);
}

void ComboBox::CloseUp(int chosen)
{
    if (!m_dropped) return;
    // Cleared before anything is sent, so that a nested CloseUp, for instance from the parent's
    // handler or a focus change, returns at once and the notifications are not repeated.
    m_dropped = false;
    Notify(chosen >= 0 ? CBN_SELENDOK : CBN_SELENDCANCEL);
    ShowWindow(m_list, SW_HIDE);
    if (GetCapture() == m_list) ReleaseCapture();
    InvalidateRect(m_wnd, nullptr, TRUE);
    Notify(CBN_CLOSEUP);
    if (chosen >= 0) {
        // Compared before Select overwrites m_cursel. Select is silent for an unchanged item, so
        // the notification below does not double its own.
        bool same = chosen == m_cursel;
        Select(chosen, true);
        if (same) // picking the shown item again is still a choice the parent hears of
            Notify(CBN_SELCHANGE);
    } else {
        // Cancelling puts the list's selection back to the item the field shows.
        List(LB_SETCURSEL, static_cast<WPARAM>(m_cursel));
    }
}

int ComboBox::Find(WPARAM start, LPARAM text, bool exact) const
{
    // The search begins after the start index and wraps round; -1 searches from the first item. A
    // miss gives LB_ERR, which equals CB_ERR, so the result can be returned to the sender as it
    // is.
    return static_cast<int>(List(exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, start, text));
}

void ComboBox::KeyDown(WPARAM key, LPARAM keyData)
{
    bool alt = GetKeyState(static_cast<int>(VK_MENU)) < 0;
    int count = static_cast<int>(List(LB_GETCOUNT));
    // A page is one row less than fits: a list height of 160 with rows of 16 gives 10 - 1 = 9. The
    // inner limit prevents a division by zero or by an error value, and the outer one makes a page
    // move at least one row.
    int page = std::max(1, m_listHeight / std::max(1, static_cast<int>(List(LB_GETITEMHEIGHT, 0))) - 1);
    switch (key) {
    case VK_F1 + 3: // F4
        // If the list has no selection, LB_GETCURSEL gives -1 and CloseUp treats that as a cancel.
        // The same holds for Alt with an arrow and for Return.
        m_dropped ? CloseUp(static_cast<int>(List(LB_GETCURSEL))) : Drop();
        return;
    case VK_UP:
    case VK_DOWN:
        if (alt) {
            m_dropped ? CloseUp(static_cast<int>(List(LB_GETCURSEL))) : Drop();
            return;
        }
        // The count test must come first, since std::clamp needs its lower bound not to exceed its
        // upper one. With nothing chosen, both Down (-1 + 1) and Up (-2, clamped) land on item 0.
        if (count) Select(std::clamp(m_cursel + (key == VK_DOWN ? 1 : -1), 0, count - 1), true);
        return;
    case VK_PRIOR:
    case VK_NEXT:
        if (count) Select(std::clamp(m_cursel + (key == VK_NEXT ? page : -page), 0, count - 1), true);
        return;
    case VK_HOME:
    case VK_END:
        if (count && !m_edit) Select(key == VK_HOME ? 0 : count - 1, true);
        return;
    case VK_RETURN:
        if (m_dropped) CloseUp(static_cast<int>(List(LB_GETCURSEL)));
        return;
    case VK_ESCAPE:
        if (m_dropped) CloseUp(-1);
        return;
    default: DefWindowProcW(m_wnd, WM_KEYDOWN, key, keyData);
    }
}

void ComboBox::TypeAhead(WCHAR ch)
{
    if (m_edit) { // characters typed at the combo box belong to its edit part
        SendMessageW(m_edit, WM_CHAR, ch, 0);
        return;
    }
    if (ch < u' ' || !HasStrings()) return;
    WCHAR prefix[2] = {ch, 0};
    // The search uses one character and starts after the current item, so pressing the same key
    // again steps through the items that begin with it and wraps to the first.
    int found = Find(static_cast<WPARAM>(m_cursel), reinterpret_cast<LPARAM>(prefix), false);
    if (found != LB_ERR) Select(found, true);
}

void ComboBox::Paint(HDC dc)
{
    RECT client;
    GetClientRect(m_wnd, &client);
    RECT field{0, 0, client.right, m_fieldHeight};
    HBRUSH background = ControlColors(GetParent(m_wnd), m_wnd, dc, m_edit ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
    FillRect(dc, &field, IsWindowEnabled(m_wnd) ? background : GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT);
    if (Kind() != CBS_SIMPLE) {
        RECT button = ButtonRect();
        DrawFrameControl(dc, &button, DFC_SCROLL,
                         DFCS_SCROLLDOWN | (m_dropped ? DFCS_PUSHED | DFCS_FLAT : 0) |
                             (IsWindowEnabled(m_wnd) ? 0 : DFCS_INACTIVE));
    }
    // The edit part is a window of its own and draws its text itself.
    if (m_edit) return;
    RECT item = FieldRect();
    InflateRect(&item, -1, -1);
    // While the list is open the highlight belongs to the list, so the field is drawn plain.
    bool selected = m_focused && !m_dropped;
    HGDIOBJ oldFont = SelectObject(dc, m_font ? m_font : DefaultFont());
    if (OwnerDraw()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(m_wnd));
        // With no choice the parent receives an itemID of -1 and item data of 0.
        dis.itemID = static_cast<UINT>(m_cursel);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ODS_COMBOBOXEDIT | (selected ? ODS_SELECTED | ODS_FOCUS : 0) |
                        (IsWindowEnabled(m_wnd) ? 0 : ODS_DISABLED);
        dis.hwndItem = m_wnd;
        dis.hDC = dc;
        dis.rcItem = item;
        dis.itemData = m_cursel >= 0 ? static_cast<ULONG_PTR>(List(LB_GETITEMDATA, static_cast<WPARAM>(m_cursel))) : 0;
        // Fonts, colours or clipping the parent changes while drawing are undone before this
        // function goes on with the device context.
        int saved = SaveDC(dc);
        SendMessageW(GetParent(m_wnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
    } else {
        if (selected) {
            FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!IsWindowEnabled(m_wnd)) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        }
        SetBkMode(dc, TRANSPARENT);
        std::u16string text = ItemText(m_cursel);
        RECT r = item;
        r.left += kFieldPadding - 1;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (selected) DrawFocusRect(dc, &item);
    }
    SelectObject(dc, oldFont);
}

// Focus moves between the combo box, its edit part and its list count as
// staying inside the control.
void ComboBox::FocusChanged(HWND lost, HWND gained)
{
    auto inside = [this](HWND w) { return w && (w == m_wnd || w == m_edit || w == m_list); };
    // The arguments only tell gain from loss; whether the focus has really left is decided by
    // GetFocus. An open list is cancelled before CBN_KILLFOCUS, so the parent hears of the closing
    // first.
    if (gained && !m_focused) {
        m_focused = true;
        Notify(CBN_SETFOCUS);
    } else if (lost && !inside(GetFocus()) && m_focused) {
        CloseUp(-1);
        m_focused = false;
        Notify(CBN_KILLFOCUS);
    }
    InvalidateRect(m_wnd, nullptr, TRUE);
}

LRESULT ComboBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: Create(); return 0;
    case WM_DESTROY:
        // A CBS_SIMPLE list is a child and goes with its parent window; the pop-up is destroyed
        // here.
        if (m_list && Kind() != CBS_SIMPLE) DestroyWindow(m_list);
        m_list = nullptr;
        break;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (Kind() != CBS_SIMPLE && !(pos->flags & SWP_NOSIZE)) {
            // A height of 200 with a field of 26 sets the list height to 174. A height equal to
            // the field's leaves the list height alone; without that test the combo box's own
            // resizing after a font or item height change would set it to 0. m_fieldHeight must
            // therefore be updated before SetWindowPos is called.
            if (pos->cy != m_fieldHeight) m_listHeight = std::max(0, pos->cy - m_fieldHeight);
            pos->cy = m_fieldHeight;
        }
        return 0;
    }
    case WM_SIZE:
        if (m_list) Layout();
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        // An owner-drawn field has the height the parent chose, so a new font does not alter it.
        if (!OwnerDraw()) {
            m_fieldHeight = FieldHeight(m_font);
            RECT wr;
            GetWindowRect(m_wnd, &wr);
            if (Kind() != CBS_SIMPLE)
                SetWindowPos(m_wnd, nullptr, 0, 0, Width(wr), m_fieldHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
        }
        if (m_edit) SendMessageW(m_edit, WM_SETFONT, wParam, lParam);
        SendMessageW(m_list, WM_SETFONT, wParam, lParam);
        InvalidateRect(m_wnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    // Paint fills the whole field itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_wnd, &ps);
        Paint(dc);
        EndPaint(m_wnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_ENABLE:
        if (m_edit) EnableWindow(m_edit, static_cast<BOOL>(wParam));
        InvalidateRect(m_wnd, nullptr, TRUE);
        return 0;
    // In a dialog this brings the arrow keys and characters to the combo box, where the dialog
    // would otherwise use them for navigation and shortcuts.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        // With an edit part the focus is passed on, and CBN_SETFOCUS goes out once its EN_SETFOCUS
        // arrives. The WM_KILLFOCUS this causes on the combo box is ignored, as the focus is still
        // inside.
        if (m_edit)
            SetFocus(m_edit);
        else
            FocusChanged(nullptr, m_wnd);
        return 0;
    case WM_KILLFOCUS: FocusChanged(m_wnd, nullptr); return 0;
    case WM_COMMAND:
        // The second test matters for the list style: m_edit is null there, and a command from a
        // menu or accelerator also has a null lParam.
        if (reinterpret_cast<HWND>(lParam) == m_edit && m_edit) {
            switch (HIWORD(wParam)) {
            case EN_SETFOCUS:
                SendMessageW(m_edit, EM_SETSEL, 0, -1);
                FocusChanged(nullptr, m_edit);
                break;
            case EN_KILLFOCUS: FocusChanged(m_edit, nullptr); break;
            case EN_UPDATE:
                if (!m_settingText) Notify(CBN_EDITUPDATE);
                break;
            case EN_CHANGE:
                if (!m_settingText) Notify(CBN_EDITCHANGE);
                break;
            default: break;
            }
            return 0;
        }
        break;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: // the parent colours the parts (a disabled edit part too) as the combo box
        return SendMessageW(GetParent(m_wnd), msg, wParam, reinterpret_cast<LPARAM>(m_wnd));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        HWND focusTarget = m_edit ? m_edit : m_wnd;
        if (GetFocus() != focusTarget) SetFocus(focusTarget);
        POINT p = MAKEPOINT(lParam);
        RECT button = ButtonRect();
        // The list style opens and closes on a click anywhere in the field, the edit style only on
        // the button. The focus was set first, so CBN_SETFOCUS comes before CBN_DROPDOWN.
        if (Kind() == CBS_DROPDOWNLIST || PtInRect(&button, p)) m_dropped ? CloseUp(-1) : Drop();
        return 0;
    }
    case WM_MOUSEWHEEL:
        // The wheel comes to the focus, the combo box: an open list scrolls under it.
        if (m_dropped) return List(WM_MOUSEWHEEL, wParam, lParam);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: KeyDown(wParam, lParam); return 0;
    case WM_CHAR: TypeAhead(static_cast<WCHAR>(wParam)); return 0;
    case WM_SETTEXT:
        if (m_edit) {
            SetEditText(reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        }
        {
            // Without an edit part, setting the text means choosing the item that matches it
            // exactly. A null text or one with no match clears the selection and returns CB_ERR.
            int found = lParam ? Find(static_cast<WPARAM>(-1), lParam, true) : -1;
            Select(found, false);
            return found >= 0 ? TRUE : CB_ERR;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (m_edit) return SendMessageW(m_edit, msg, wParam, lParam);
        std::u16string text = ItemText(m_cursel);
        if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
        if (!wParam || !lParam) return 0;
        base::WStrCopy(reinterpret_cast<LPWSTR>(lParam), wParam, text);
        // The length is measured after copying, so it is that of the text in the buffer, not of
        // the whole item.
        return static_cast<LRESULT>(base::WStrLen(reinterpret_cast<LPWSTR>(lParam)));
    }
    // wParam carries the chosen index, or a negative value for a cancel; the signed cast preserves
    // it.
    case kMsgListClosed: CloseUp(static_cast<int>(static_cast<INT_PTR>(wParam))); return 0;

    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        LRESULT index = msg == CB_ADDSTRING ? List(LB_ADDSTRING, 0, lParam) : List(LB_INSERTSTRING, wParam, lParam);
        // An item placed at or before the chosen one pushes it down: with item 3 chosen, an
        // insertion at 1 makes it 4. This also covers sorted lists, where the list picks the
        // place. Errors are negative and change nothing.
        if (index >= 0 && index <= m_cursel) ++m_cursel;
        return index;
    }
    case CB_DELETESTRING: {
        int index = static_cast<int>(wParam);
        LRESULT left = List(LB_DELETESTRING, wParam);
        // Deleting the chosen item leaves no choice; deleting an earlier one moves the index up,
        // so 3 becomes 2.
        if (left != LB_ERR && index <= m_cursel) m_cursel = index == m_cursel ? -1 : m_cursel - 1;
        InvalidateRect(m_wnd, nullptr, TRUE);
        return left;
    }
    case CB_RESETCONTENT:
        List(LB_RESETCONTENT);
        m_cursel = -1;
        if (m_edit) SetEditText(u"");
        InvalidateRect(m_wnd, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOUNT: return List(LB_GETCOUNT);
    case CB_GETLBTEXT: return List(LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return List(LB_GETTEXTLEN, wParam);
    case CB_GETITEMDATA: return List(LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA: return List(LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT: return Find(wParam, lParam, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int found = Find(wParam, lParam, false);
        // A miss leaves the present selection as it was, unlike WM_SETTEXT.
        if (found != CB_ERR) Select(found, false);
        return found;
    }
    case CB_GETCURSEL: return m_cursel;
    case CB_SETCURSEL:
        Select(static_cast<int>(static_cast<INT_PTR>(wParam)), false);
        // Select turns an index out of range into -1, so the comparison fails and CB_ERR is
        // returned with the selection cleared. Passing -1 to clear it returns -1 as well.
        return m_cursel == static_cast<int>(static_cast<INT_PTR>(wParam)) ? m_cursel : CB_ERR;
    case CB_GETTOPINDEX: return List(LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return List(LB_SETTOPINDEX, wParam);
    // Closing by message counts as a cancel, so the parent receives CBN_SELENDCANCEL.
    case CB_SHOWDROPDOWN: wParam ? Drop() : CloseUp(-1); return TRUE;
    case CB_GETDROPPEDSTATE: return m_dropped || Kind() == CBS_SIMPLE ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT wr;
        GetWindowRect(m_wnd, &wr);
        wr.bottom += m_listHeight;
        *reinterpret_cast<RECT*>(lParam) = wr;
        return TRUE;
    }
    case CB_GETITEMHEIGHT:
        // Index -1 means the field, any other an item of the list. A field of 26 is reported as
        // 20, and CB_SETITEMHEIGHT with 20 makes it 26 again.
        return static_cast<int>(static_cast<INT_PTR>(wParam)) == -1 ? m_fieldHeight - 2 * kFrame - 2
                                                                    : List(LB_GETITEMHEIGHT, wParam);
    case CB_SETITEMHEIGHT:
        if (static_cast<int>(static_cast<INT_PTR>(wParam)) == -1) {
            int height = LOWORD(lParam);
            if (height <= 0) return CB_ERR;
            m_fieldHeight = height + 2 * kFrame + 2;
            RECT wr;
            GetWindowRect(m_wnd, &wr);
            if (Kind() != CBS_SIMPLE)
                SetWindowPos(m_wnd, nullptr, 0, 0, Width(wr), m_fieldHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
            InvalidateRect(m_wnd, nullptr, TRUE);
            return CB_OKAY;
        }
        return List(LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETEDITSEL: return m_edit ? SendMessageW(m_edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (!m_edit) return CB_ERR;
        // The two halves are widened as signed values so that -1 keeps its meaning for EM_SETSEL:
        // a start of 0 with an end of 0xFFFF becomes 0 and -1, which selects all the text.
        SendMessageW(m_edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                     static_cast<SHORT>(HIWORD(lParam)));
        return TRUE;
    // EM_LIMITTEXT has no useful result, so the comma expression supplies TRUE.
    case CB_LIMITTEXT: return m_edit ? SendMessageW(m_edit, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
    case CB_SETEXTENDEDUI: m_extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return m_extendedUi ? TRUE : FALSE;
    case CB_GETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(m_wnd, &wr);
        // The same rule Drop applies, so this is the width the list will open with.
        return std::max(Width(wr), m_droppedWidth);
    }
    case CB_SETDROPPEDWIDTH: m_droppedWidth = static_cast<int>(wParam); return m_droppedWidth;
    case CB_INITSTORAGE: return List(LB_INITSTORAGE, wParam, lParam);
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        if (!info) return FALSE;
        info->rcItem = FieldRect();
        info->rcButton = ButtonRect();
        info->stateButton = m_dropped ? 8 : 0; // STATE_SYSTEM_PRESSED
        info->hwndCombo = m_wnd;
        info->hwndItem = m_edit ? m_edit : m_wnd;
        info->hwndList = m_list;
        return TRUE;
    }
    default: break;
    }
    // Cases that leave the switch with a break, such as WM_DESTROY or the wheel over a closed
    // list, get the default handling too.
    return DefWindowProcW(m_wnd, msg, wParam, lParam);
}

} // namespace

LRESULT ComboBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<ComboBox>(wnd, msg, wParam, lParam);
}

} // namespace comctl
