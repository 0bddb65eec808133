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

constexpr int kFrame = 2;   // sunken edge around the selection field
constexpr int kFieldPadding = 3;

// ---- The edit part: the system edit control ----
// Keys that move through the list or open and close it go from the edit part
// to the combo box; the rest are the edit's.
bool IsComboKey(WPARAM key)
{
    switch (key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_F1 + 3: case VK_RETURN: case VK_ESCAPE:
        return true;
    default:
        return false;
    }
}

WNDPROC SystemEditProc()
{
    static const WNDPROC proc = [] {
        WNDCLASSW wc;
        return GetClassInfoW(nullptr, u"EDIT", &wc) ? wc.lpfnWndProc : nullptr;
    }();
    return proc;
}

LRESULT EditPartProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && IsComboKey(wParam))
        return SendMessageW(GetParent(wnd), msg, wParam, lParam);
    return CallWindowProcW(SystemEditProc(), wnd, msg, wParam, lParam);
}

DWORD EditPartStyle(DWORD comboStyle)
{
    return WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ((comboStyle & CBS_UPPERCASE) ? ES_UPPERCASE : 0)
        | ((comboStyle & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
}

// ---- The combo box ----
int FieldHeight(HFONT font)
{
    return FontLineHeight(font) + 2 * (kFrame + kFieldPadding);
}

class ComboBox {
public:
    ComboBox(HWND wnd, const CREATESTRUCTW& cs);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    DWORD Kind() const { return style_ & 3; }
    bool HasEdit() const { return Kind() == CBS_SIMPLE || Kind() == CBS_DROPDOWN; }
    bool OwnerDraw() const { return style_ & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
    bool HasStrings() const { return !OwnerDraw() || (style_ & CBS_HASSTRINGS); }
    LRESULT List(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return SendMessageW(list_, msg, wParam, lParam); }
    void Notify(WORD code) { NotifyCommand(GetParent(wnd_), wnd_, code); }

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

    HWND wnd_;
    DWORD style_;
    HWND list_ = nullptr;
    HWND edit_ = nullptr;
    HFONT font_ = nullptr;
    int fieldHeight_ = 0;     // the window's own height for the drop-down styles
    int listHeight_ = 0;      // the dropped list's height as the window height set it
    int droppedWidth_ = 0;
    int cursel_ = -1;
    bool dropped_ = false;
    bool extendedUi_ = false;
    bool focused_ = false;
    bool settingText_ = false;
};

ComboBox::ComboBox(HWND wnd, const CREATESTRUCTW& cs) : wnd_(wnd), style_(static_cast<DWORD>(cs.style))
{
    // Scroll bars asked of a combo box are its list's; the field has none.
    if (style_ & (WS_VSCROLL | WS_HSCROLL))
        SetWindowLongW(wnd_, GWL_STYLE, static_cast<LONG>(style_ & ~(WS_VSCROLL | WS_HSCROLL)));
    fieldHeight_ = FieldHeight(nullptr);
    listHeight_ = std::max(0, cs.cy - fieldHeight_);
}

void ComboBox::Create()
{
    if (OwnerDraw()) {   // the selection field's height comes from the parent too
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd_));
        mis.itemID = static_cast<UINT>(-1);
        mis.itemHeight = static_cast<UINT>(fieldHeight_ - 2 * kFrame - 2);
        SendMessageW(GetParent(wnd_), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        fieldHeight_ = static_cast<int>(mis.itemHeight) + 2 * kFrame + 2;
    }
    DWORD listStyle = WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT
        | ((style_ & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED : 0) | ((style_ & CBS_OWNERDRAWVARIABLE) ? LBS_OWNERDRAWVARIABLE : 0)
        | ((style_ & CBS_HASSTRINGS) ? LBS_HASSTRINGS : 0) | ((style_ & CBS_SORT) ? LBS_SORT : 0)
        | ((style_ & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0);
    listStyle |= Kind() == CBS_SIMPLE ? (WS_CHILD | WS_VISIBLE) : WS_POPUP;
    // The dropped list never takes activation or focus from the window it drops from.
    DWORD listExStyle = Kind() == CBS_SIMPLE ? 0 : WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    list_ = CreateWindowExW(listExStyle, WC_LISTBOXW, nullptr, listStyle, 0, 0, 10, 10, wnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboListId)), nullptr, wnd_);
    if (Kind() != CBS_SIMPLE)   // a pop-up is no child: its creation is announced here
        SendMessageW(wnd_, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, kComboListId), reinterpret_cast<LPARAM>(list_));
    if (HasEdit())
        CreateEditPart();
    RECT wr;
    GetWindowRect(wnd_, &wr);
    SetWindowPos(wnd_, nullptr, 0, 0, Width(wr), Height(wr), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}

void ComboBox::CreateEditPart()
{
    edit_ = CreateWindowExW(0, u"EDIT", nullptr, EditPartStyle(style_), 0, 0, 10, 10, wnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboEditId)), nullptr, nullptr);
    SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditPartProc));
}

// The combo box's own changes of the edit text are no edit by the user.
void ComboBox::SetEditText(LPCWSTR text)
{
    settingText_ = true;
    SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    settingText_ = false;
}

RECT ComboBox::FieldRect() const
{
    RECT r;
    GetClientRect(wnd_, &r);
    r.bottom = fieldHeight_;
    InflateRect(&r, -kFrame, -kFrame);
    if (Kind() != CBS_SIMPLE)
        r.right = ButtonRect().left;
    return r;
}

RECT ComboBox::ButtonRect() const
{
    RECT r;
    GetClientRect(wnd_, &r);
    if (Kind() == CBS_SIMPLE)
        return RECT{r.right, 0, r.right, 0};
    int width = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{r.right - kFrame - width, kFrame, r.right - kFrame, fieldHeight_ - kFrame};
}

void ComboBox::Layout()
{
    RECT field = FieldRect();
    if (edit_)
        MoveWindow(edit_, field.left + 1, field.top + 1, Width(field) - 2, Height(field) - 2, TRUE);
    if (Kind() == CBS_SIMPLE) {
        RECT client;
        GetClientRect(wnd_, &client);
        MoveWindow(list_, 0, fieldHeight_, client.right, std::max(0, client.bottom - fieldHeight_), TRUE);
    }
}

std::u16string ComboBox::ItemText(int index) const
{
    LRESULT n = List(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (n == LB_ERR || !HasStrings())
        return {};
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    List(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

void ComboBox::Select(int index, bool byUser)
{
    int count = static_cast<int>(List(LB_GETCOUNT));
    index = index >= 0 && index < count ? index : -1;
    bool changed = index != cursel_;
    cursel_ = index;
    List(LB_SETCURSEL, static_cast<WPARAM>(index));
    if (edit_ && (changed || !byUser)) {
        SetEditText(ItemText(index).c_str());
        if (GetFocus() == edit_)
            SendMessageW(edit_, EM_SETSEL, 0, -1);
    }
    InvalidateRect(wnd_, nullptr, TRUE);
    if (byUser && changed)
        Notify(CBN_SELCHANGE);
}

void ComboBox::Drop()
{
    if (dropped_ || Kind() == CBS_SIMPLE)
        return;
    Notify(CBN_DROPDOWN);   // the parent may still size the list (and the window) here
    RECT wr;
    GetWindowRect(wnd_, &wr);
    int count = std::max(1, static_cast<int>(List(LB_GETCOUNT)));
    int height = 0;
    for (int i = 0; i < count; ++i) {
        int item = static_cast<int>(List(LB_GETITEMHEIGHT, static_cast<WPARAM>(i)));
        if (i > 0 && height + item > listHeight_)
            break;
        height += item;
    }
    int width = std::max(Width(wr), droppedWidth_);
    dropped_ = true;
    List(LB_SETCURSEL, static_cast<WPARAM>(cursel_));
    SetWindowPos(list_, HWND_TOPMOST, wr.left, wr.bottom, width, height + 2, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (cursel_ >= 0)
        List(LB_SETTOPINDEX, static_cast<WPARAM>(cursel_));
    SetCapture(list_);
    InvalidateRect(wnd_, nullptr, TRUE);
}

void ComboBox::CloseUp(int chosen)
{
    if (!dropped_)
        return;
    dropped_ = false;
    Notify(chosen >= 0 ? CBN_SELENDOK : CBN_SELENDCANCEL);
    ShowWindow(list_, SW_HIDE);
    if (GetCapture() == list_)
        ReleaseCapture();
    InvalidateRect(wnd_, nullptr, TRUE);
    Notify(CBN_CLOSEUP);
    if (chosen >= 0) {
        bool same = chosen == cursel_;
        Select(chosen, true);
        if (same)   // picking the shown item again is still a choice the parent hears of
            Notify(CBN_SELCHANGE);
    } else {
        List(LB_SETCURSEL, static_cast<WPARAM>(cursel_));
    }
}

int ComboBox::Find(WPARAM start, LPARAM text, bool exact) const
{
    return static_cast<int>(List(exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, start, text));
}

void ComboBox::KeyDown(WPARAM key, LPARAM keyData)
{
    bool alt = GetKeyState(static_cast<int>(VK_MENU)) < 0;
    int count = static_cast<int>(List(LB_GETCOUNT));
    int page = std::max(1, listHeight_ / std::max(1, static_cast<int>(List(LB_GETITEMHEIGHT, 0))) - 1);
    switch (key) {
    case VK_F1 + 3:   // F4
        dropped_ ? CloseUp(static_cast<int>(List(LB_GETCURSEL))) : Drop();
        return;
    case VK_UP:
    case VK_DOWN:
        if (alt) {
            dropped_ ? CloseUp(static_cast<int>(List(LB_GETCURSEL))) : Drop();
            return;
        }
        if (count)
            Select(std::clamp(cursel_ + (key == VK_DOWN ? 1 : -1), 0, count - 1), true);
        return;
    case VK_PRIOR:
    case VK_NEXT:
        if (count)
            Select(std::clamp(cursel_ + (key == VK_NEXT ? page : -page), 0, count - 1), true);
        return;
    case VK_HOME:
    case VK_END:
        if (count && !edit_)
            Select(key == VK_HOME ? 0 : count - 1, true);
        return;
    case VK_RETURN:
        if (dropped_)
            CloseUp(static_cast<int>(List(LB_GETCURSEL)));
        return;
    case VK_ESCAPE:
        if (dropped_)
            CloseUp(-1);
        return;
    default:
        DefWindowProcW(wnd_, WM_KEYDOWN, key, keyData);
    }
}

void ComboBox::TypeAhead(WCHAR ch)
{
    if (edit_) {   // characters typed at the combo box belong to its edit part
        SendMessageW(edit_, WM_CHAR, ch, 0);
        return;
    }
    if (ch < u' ' || !HasStrings())
        return;
    WCHAR prefix[2] = {ch, 0};
    int found = Find(static_cast<WPARAM>(cursel_), reinterpret_cast<LPARAM>(prefix), false);
    if (found != LB_ERR)
        Select(found, true);
}

void ComboBox::Paint(HDC dc)
{
    RECT client;
    GetClientRect(wnd_, &client);
    RECT field{0, 0, client.right, fieldHeight_};
    HBRUSH background = ControlColors(GetParent(wnd_), wnd_, dc, edit_ ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
    FillRect(dc, &field, IsWindowEnabled(wnd_) ? background : GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT);
    if (Kind() != CBS_SIMPLE) {
        RECT button = ButtonRect();
        DrawFrameControl(dc, &button, DFC_SCROLL,
            DFCS_SCROLLDOWN | (dropped_ ? DFCS_PUSHED | DFCS_FLAT : 0) | (IsWindowEnabled(wnd_) ? 0 : DFCS_INACTIVE));
    }
    if (edit_)
        return;
    RECT item = FieldRect();
    InflateRect(&item, -1, -1);
    bool selected = focused_ && !dropped_;
    HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : DefaultFont());
    if (OwnerDraw()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd_));
        dis.itemID = static_cast<UINT>(cursel_);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ODS_COMBOBOXEDIT | (selected ? ODS_SELECTED | ODS_FOCUS : 0) | (IsWindowEnabled(wnd_) ? 0 : ODS_DISABLED);
        dis.hwndItem = wnd_;
        dis.hDC = dc;
        dis.rcItem = item;
        dis.itemData = cursel_ >= 0 ? static_cast<ULONG_PTR>(List(LB_GETITEMDATA, static_cast<WPARAM>(cursel_))) : 0;
        int saved = SaveDC(dc);
        SendMessageW(GetParent(wnd_), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
    } else {
        if (selected) {
            FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!IsWindowEnabled(wnd_)) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        }
        SetBkMode(dc, TRANSPARENT);
        std::u16string text = ItemText(cursel_);
        RECT r = item;
        r.left += kFieldPadding - 1;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (selected)
            DrawFocusRect(dc, &item);
    }
    SelectObject(dc, oldFont);
}

// Focus moves between the combo box, its edit part and its list count as
// staying inside the control.
void ComboBox::FocusChanged(HWND lost, HWND gained)
{
    auto inside = [this](HWND w) { return w && (w == wnd_ || w == edit_ || w == list_); };
    if (gained && !focused_) {
        focused_ = true;
        Notify(CBN_SETFOCUS);
    } else if (lost && !inside(GetFocus()) && focused_) {
        CloseUp(-1);
        focused_ = false;
        Notify(CBN_KILLFOCUS);
    }
    InvalidateRect(wnd_, nullptr, TRUE);
}

LRESULT ComboBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        Create();
        return 0;
    case WM_DESTROY:
        if (list_ && Kind() != CBS_SIMPLE)
            DestroyWindow(list_);
        list_ = nullptr;
        break;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (Kind() != CBS_SIMPLE && !(pos->flags & SWP_NOSIZE)) {
            if (pos->cy != fieldHeight_)
                listHeight_ = std::max(0, pos->cy - fieldHeight_);
            pos->cy = fieldHeight_;
        }
        return 0;
    }
    case WM_SIZE:
        if (list_)
            Layout();
        return 0;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (!OwnerDraw()) {
            fieldHeight_ = FieldHeight(font_);
            RECT wr;
            GetWindowRect(wnd_, &wr);
            if (Kind() != CBS_SIMPLE)
                SetWindowPos(wnd_, nullptr, 0, 0, Width(wr), fieldHeight_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
        }
        if (edit_)
            SendMessageW(edit_, WM_SETFONT, wParam, lParam);
        SendMessageW(list_, WM_SETFONT, wParam, lParam);
        InvalidateRect(wnd_, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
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
        if (edit_)
            EnableWindow(edit_, static_cast<BOOL>(wParam));
        InvalidateRect(wnd_, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        if (edit_)
            SetFocus(edit_);
        else
            FocusChanged(nullptr, wnd_);
        return 0;
    case WM_KILLFOCUS:
        FocusChanged(wnd_, nullptr);
        return 0;
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == edit_ && edit_) {
            switch (HIWORD(wParam)) {
            case EN_SETFOCUS:
                SendMessageW(edit_, EM_SETSEL, 0, -1);
                FocusChanged(nullptr, edit_);
                break;
            case EN_KILLFOCUS: FocusChanged(edit_, nullptr); break;
            case EN_UPDATE:
                if (!settingText_)
                    Notify(CBN_EDITUPDATE);
                break;
            case EN_CHANGE:
                if (!settingText_)
                    Notify(CBN_EDITCHANGE);
                break;
            default: break;
            }
            return 0;
        }
        break;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:   // the parent colours the parts (a disabled edit part too) as the combo box
        return SendMessageW(GetParent(wnd_), msg, wParam, reinterpret_cast<LPARAM>(wnd_));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        HWND focusTarget = edit_ ? edit_ : wnd_;
        if (GetFocus() != focusTarget)
            SetFocus(focusTarget);
        POINT p = MAKEPOINT(lParam);
        RECT button = ButtonRect();
        if (Kind() == CBS_DROPDOWNLIST || PtInRect(&button, p))
            dropped_ ? CloseUp(-1) : Drop();
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        KeyDown(wParam, lParam);
        return 0;
    case WM_CHAR:
        TypeAhead(static_cast<WCHAR>(wParam));
        return 0;
    case WM_SETTEXT:
        if (edit_) {
            SetEditText(reinterpret_cast<LPCWSTR>(lParam));
            return TRUE;
        }
        {
            int found = lParam ? Find(static_cast<WPARAM>(-1), lParam, true) : -1;
            Select(found, false);
            return found >= 0 ? TRUE : CB_ERR;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (edit_)
            return SendMessageW(edit_, msg, wParam, lParam);
        std::u16string text = ItemText(cursel_);
        if (msg == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(text.size());
        if (!wParam || !lParam)
            return 0;
        base::WStrCopy(reinterpret_cast<LPWSTR>(lParam), wParam, text);
        return static_cast<LRESULT>(base::WStrLen(reinterpret_cast<LPWSTR>(lParam)));
    }
    case kMsgListClosed:
        CloseUp(static_cast<int>(static_cast<INT_PTR>(wParam)));
        return 0;

    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        LRESULT index = msg == CB_ADDSTRING ? List(LB_ADDSTRING, 0, lParam) : List(LB_INSERTSTRING, wParam, lParam);
        if (index >= 0 && index <= cursel_)
            ++cursel_;
        return index;
    }
    case CB_DELETESTRING: {
        int index = static_cast<int>(wParam);
        LRESULT left = List(LB_DELETESTRING, wParam);
        if (left != LB_ERR && index <= cursel_)
            cursel_ = index == cursel_ ? -1 : cursel_ - 1;
        InvalidateRect(wnd_, nullptr, TRUE);
        return left;
    }
    case CB_RESETCONTENT:
        List(LB_RESETCONTENT);
        cursel_ = -1;
        if (edit_)
            SetEditText(u"");
        InvalidateRect(wnd_, nullptr, TRUE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return List(LB_GETCOUNT);
    case CB_GETLBTEXT:
        return List(LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return List(LB_GETTEXTLEN, wParam);
    case CB_GETITEMDATA:
        return List(LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA:
        return List(LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return Find(wParam, lParam, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        int found = Find(wParam, lParam, false);
        if (found != CB_ERR)
            Select(found, false);
        return found;
    }
    case CB_GETCURSEL:
        return cursel_;
    case CB_SETCURSEL:
        Select(static_cast<int>(static_cast<INT_PTR>(wParam)), false);
        return cursel_ == static_cast<int>(static_cast<INT_PTR>(wParam)) ? cursel_ : CB_ERR;
    case CB_GETTOPINDEX:
        return List(LB_GETTOPINDEX);
    case CB_SETTOPINDEX:
        return List(LB_SETTOPINDEX, wParam);
    case CB_SHOWDROPDOWN:
        wParam ? Drop() : CloseUp(-1);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return dropped_ || Kind() == CBS_SIMPLE ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT wr;
        GetWindowRect(wnd_, &wr);
        wr.bottom += listHeight_;
        *reinterpret_cast<RECT*>(lParam) = wr;
        return TRUE;
    }
    case CB_GETITEMHEIGHT:
        return static_cast<int>(static_cast<INT_PTR>(wParam)) == -1 ? fieldHeight_ - 2 * kFrame - 2 : List(LB_GETITEMHEIGHT, wParam);
    case CB_SETITEMHEIGHT:
        if (static_cast<int>(static_cast<INT_PTR>(wParam)) == -1) {
            int height = LOWORD(lParam);
            if (height <= 0)
                return CB_ERR;
            fieldHeight_ = height + 2 * kFrame + 2;
            RECT wr;
            GetWindowRect(wnd_, &wr);
            if (Kind() != CBS_SIMPLE)
                SetWindowPos(wnd_, nullptr, 0, 0, Width(wr), fieldHeight_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
            InvalidateRect(wnd_, nullptr, TRUE);
            return CB_OKAY;
        }
        return List(LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETEDITSEL:
        return edit_ ? SendMessageW(edit_, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (!edit_)
            return CB_ERR;
        SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))), static_cast<SHORT>(HIWORD(lParam)));
        return TRUE;
    case CB_LIMITTEXT:
        return edit_ ? SendMessageW(edit_, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
    case CB_SETEXTENDEDUI:
        extendedUi_ = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return extendedUi_ ? TRUE : FALSE;
    case CB_GETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(wnd_, &wr);
        return std::max(Width(wr), droppedWidth_);
    }
    case CB_SETDROPPEDWIDTH:
        droppedWidth_ = static_cast<int>(wParam);
        return droppedWidth_;
    case CB_INITSTORAGE:
        return List(LB_INITSTORAGE, wParam, lParam);
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        if (!info)
            return FALSE;
        info->rcItem = FieldRect();
        info->rcButton = ButtonRect();
        info->stateButton = dropped_ ? 8 : 0;   // STATE_SYSTEM_PRESSED
        info->hwndCombo = wnd_;
        info->hwndItem = edit_ ? edit_ : wnd_;
        info->hwndList = list_;
        return TRUE;
    }
    default:
        break;
    }
    return DefWindowProcW(wnd_, msg, wParam, lParam);
}

} // namespace

LRESULT ComboBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return EngineProc<ComboBox>(wnd, msg, wParam, lParam);
}

} // namespace comctl
