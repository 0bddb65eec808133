// TListBox and TComboBox: thin controls over the list box and combo box
// windows of comctl.
#include "vcl/StdCtrls.h"

#include <algorithm>
#include <atomic>

#include "base/WString.h"

#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {

const EnumInfo ListBoxStyleInfo{u"TListBoxStyle", {u"lbStandard", u"lbOwnerDrawFixed", u"lbOwnerDrawVariable"}};
const EnumInfo ComboBoxStyleInfo{u"TComboBoxStyle",
    {u"csDropDown", u"csSimple", u"csDropDownList", u"csOwnerDrawFixed", u"csOwnerDrawVariable"}};

namespace {

constexpr TListMessages kListBoxMessages{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
    LB_GETTEXT, LB_GETTEXTLEN, LB_GETITEMDATA, LB_SETITEMDATA, LB_FINDSTRINGEXACT};
constexpr TListMessages kComboBoxMessages{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
    CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETITEMDATA, CB_SETITEMDATA, CB_FINDSTRINGEXACT};

// Owner-draw requests name the control by its identifier, so every list
// control window gets one of its own.
int NextControlId()
{
    static std::atomic<int> next{0x4000};
    return next++;
}

} // namespace

// ---- TListControlStrings ----

TListControlStrings::TListControlStrings(TWinControl* owner, const TListMessages& messages) : owner_(owner), msg_(messages) {}

LRESULT TListControlStrings::Send(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    return SendMessageW(owner_->Handle(), msg, wParam, lParam);
}

int TListControlStrings::Count() const
{
    return Live() ? static_cast<int>(Send(msg_.count, 0, 0)) : kept_.Count();
}

String TListControlStrings::Get(int index) const
{
    if (!Live())
        return kept_.Get(index);
    LRESULT n = Send(msg_.getTextLen, static_cast<WPARAM>(index), 0);
    if (n < 0)
        throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    String text(static_cast<size_t>(n) + 1, u'\0');
    n = Send(msg_.getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
    return text;
}

TObject* TListControlStrings::GetObject(int index) const
{
    if (!Live())
        return kept_.GetObject(index);
    LRESULT data = Send(msg_.getData, static_cast<WPARAM>(index), 0);
    if (data == -1 && (index < 0 || index >= Count()))
        throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    return reinterpret_cast<TObject*>(data);
}

void TListControlStrings::PutObject(int index, TObject* object)
{
    if (!Live()) {
        kept_.PutObject(index, object);
        return;
    }
    Send(msg_.setData, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object));
}

void TListControlStrings::Insert(int index, const String& s)
{
    if (!Live()) {
        kept_.Insert(index, s);
        return;
    }
    if (Send(msg_.insert, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str())) < 0)
        throw EOutOfResources(u"Unable to insert a line");
}

int TListControlStrings::Add(const String& s)
{
    if (!Live())
        return kept_.Add(s);
    LRESULT index = Send(msg_.add, 0, reinterpret_cast<LPARAM>(s.c_str()));
    if (index < 0)
        throw EOutOfResources(u"Unable to insert a line");
    return static_cast<int>(index);
}

void TListControlStrings::Delete(int index)
{
    if (!Live()) {
        kept_.Delete(index);
        return;
    }
    Send(msg_.remove, static_cast<WPARAM>(index), 0);
}

void TListControlStrings::Clear()
{
    if (!Live()) {
        kept_.Clear();
        return;
    }
    Send(msg_.reset, 0, 0);
}

int TListControlStrings::IndexOf(const String& s) const
{
    if (!Live())
        return kept_.IndexOf(s);
    LRESULT found = Send(msg_.findExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str()));
    return found < 0 ? -1 : static_cast<int>(found);
}

void TListControlStrings::SetUpdateState(bool updating)
{
    if (!Live())
        return;
    Send(WM_SETREDRAW, updating ? FALSE : TRUE, 0);
    if (!updating)
        owner_->Refresh();
}

void TListControlStrings::WindowCreated()
{
    for (int i = 0; i < kept_.Count(); ++i) {
        int index = Add(kept_.Get(i));
        PutObject(index, kept_.GetObject(i));
    }
    kept_.Clear();
}

void TListControlStrings::WindowDestroying()
{
    kept_.Clear();
    int n = static_cast<int>(Send(msg_.count, 0, 0));
    for (int i = 0; i < n; ++i)
        kept_.AddObject(Get(i), GetObject(i));
}

// ---- TCustomListControl ----

TClass& TCustomListControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomListControl", &TWinControl::Class());
        Publisher<TCustomListControl>(c)
            .Integer(u"ItemIndex", &TCustomListControl::ItemIndex, &TCustomListControl::SetItemIndex)
            .Integer(u"ItemHeight", &TCustomListControl::ItemHeight, &TCustomListControl::SetItemHeight)
            .Boolean(u"Sorted", &TCustomListControl::Sorted, &TCustomListControl::SetSorted)
            .Method(u"OnDrawItem", &TCustomListControl::OnDrawItem)
            .Method(u"OnMeasureItem", &TCustomListControl::OnMeasureItem);
        OnMessage(c, CN_DRAWITEM, &TCustomListControl::CNDrawItem);
        OnMessage(c, CN_MEASUREITEM, &TCustomListControl::CNMeasureItem);
        OnMessage(c, CM_FONTCHANGED, &TCustomListControl::CMFontChanged);
        OnMessage(c, WM_PAINT, &TCustomListControl::WMPaint);
        OnMessage(c, WM_ERASEBKGND, &TCustomListControl::WMPaint);
        return c;
    }();
    return cls;
}

TCustomListControl::TCustomListControl(TComponent* owner, const TListMessages& messages)
    : TWinControl(owner), items_(std::make_unique<TListControlStrings>(this, messages)), canvas_(std::make_unique<TCanvas>())
{
    InitCommonControls();
    // Clicks come from the selection notifications, not from the mouse.
    ControlStyle &= ~csClickEvents;
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomListControl::~TCustomListControl()
{
    // The window goes while this object still answers its virtual calls; its
    // items and selection need no keeping any more.
    destroying_ = true;
    DestroyHandle();
}

void TCustomListControl::SetItemHeight(int height)
{
    if (height > 0 && height != itemHeight_) {
        itemHeight_ = height;
        RecreateWnd();
    }
}

void TCustomListControl::SetSorted(bool on)
{
    if (on != sorted_) {
        sorted_ = on;
        RecreateWnd();
    }
}

void TCustomListControl::CreateSubClass(TCreateParams& p, LPCWSTR systemClass)
{
    WNDCLASSW wc;
    if (GetClassInfoW(nullptr, systemClass, &wc)) {
        DefWndProc = wc.lpfnWndProc;
        p.WindowClass.style = wc.style;
        p.WindowClass.hCursor = wc.hCursor;
    }
}

void TCustomListControl::CreateWindowHandle(const TCreateParams& p)
{
    ControlState |= csCreating;
    CreateWindowExW(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width,
        p.Height, p.WndParent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())), nullptr, this);
    ControlState &= ~csCreating;
}

void TCustomListControl::CreateWnd()
{
    TWinControl::CreateWnd();
    SendFont();
    items_->WindowCreated();
    int index = std::min(savedIndex_, items_->Count() - 1);
    savedIndex_ = -1;
    if (index >= 0)
        SetItemIndex(index);
}

void TCustomListControl::DestroyWnd()
{
    if (HandleAllocated() && !destroying_) {
        savedIndex_ = ItemIndex();
        items_->WindowDestroying();
    }
    TWinControl::DestroyWnd();
}

void TCustomListControl::SendFont()
{
    if (HandleAllocated())
        SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
}

void TCustomListControl::CMFontChanged(TMessage& m)
{
    SendFont();
    DispatchInherited(Class(), m);
}

// The window draws itself (and asks for owner-drawn items).
void TCustomListControl::WMPaint(TMessage& m)
{
    DefaultHandler(m);
}

void TCustomListControl::CNMeasureItem(TMessage& m)
{
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    int height = static_cast<int>(mis->itemHeight);
    if (static_cast<int>(mis->itemID) >= 0)
        height = itemHeight_;
    MeasureItem(static_cast<int>(mis->itemID), height);
    mis->itemHeight = static_cast<UINT>(height);
    m.Result = TRUE;
}

void TCustomListControl::MeasureItem(int index, int& height)
{
    if (OnMeasureItem && index >= 0)
        OnMeasureItem(this, index, height);
}

void TCustomListControl::CNDrawItem(TMessage& m)
{
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    TOwnerDrawState state = LOWORD(dis->itemState);
    canvas_->SetHandle(dis->hDC);
    canvas_->SetFont(Font());
    canvas_->Brush()->SetColor(Color());
    if (state & odSelected) {
        canvas_->Brush()->SetColor(clHighlight);
        canvas_->Font()->SetColor(clHighlightText);
    }
    if (static_cast<int>(dis->itemID) >= 0)
        DrawItem(static_cast<int>(dis->itemID), dis->rcItem, state);
    else
        canvas_->FillRect(dis->rcItem);
    if (state & odFocused)
        canvas_->DrawFocusRect(dis->rcItem);
    canvas_->SetHandle(nullptr);
    m.Result = TRUE;
}

void TCustomListControl::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas_->FillRect(rect);
    if (index < Items()->Count())
        canvas_->TextOut(rect.left + 2, rect.top, Items()->Get(index));
}

// ---- TCustomListBox ----

TClass& TCustomListBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomListBox", &TCustomListControl::Class());
        Publisher<TCustomListBox>(c)
            .Enum(u"Style", ListBoxStyleInfo, &TCustomListBox::Style, &TCustomListBox::SetStyle)
            .Boolean(u"MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect)
            .Boolean(u"ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect);
        OnMessage(c, CN_COMMAND, &TCustomListBox::CNCommand);
        return c;
    }();
    return cls;
}

TClass& TListBox::Class()
{
    static TClass cls(u"TListBox", &TCustomListBox::Class(), [](TComponent* owner) { return new TListBox(owner); });
    return cls;
}

TCustomListBox::TCustomListBox(TComponent* owner) : TCustomListControl(owner, kListBoxMessages)
{
    SetBounds(0, 0, 121, 97);
}

void TCustomListBox::CreateParams(TCreateParams& p)
{
    TCustomListControl::CreateParams(p);
    CreateSubClass(p, WC_LISTBOXW);
    static constexpr DWORD kStyles[] = {0, LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE};
    p.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | kStyles[style_];
    if (Sorted())
        p.Style |= LBS_SORT;
    if (multiSelect_)
        p.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::SetStyle(TListBoxStyle style)
{
    if (style != style_) {
        style_ = style;
        RecreateWnd();
    }
}

void TCustomListBox::SetMultiSelect(bool on)
{
    if (on != multiSelect_) {
        multiSelect_ = on;
        RecreateWnd();
    }
}

void TCustomListBox::SetExtendedSelect(bool on)
{
    if (on != extendedSelect_) {
        extendedSelect_ = on;
        RecreateWnd();
    }
}

int TCustomListBox::ItemIndex()
{
    if (!HandleAllocated())
        return savedIndex_;
    return static_cast<int>(SendMessageW(Handle(), multiSelect_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int index)
{
    if (!HandleAllocated()) {
        savedIndex_ = index;
        return;
    }
    if (multiSelect_)
        SendMessageW(Handle(), LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
    else
        SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TCustomListBox::Selected(int index)
{
    LRESULT r = SendMessageW(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0);
    if (r == LB_ERR)
        throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    return r != 0;
}

void TCustomListBox::SetSelected(int index, bool on)
{
    if (multiSelect_)
        SendMessageW(Handle(), LB_SETSEL, on ? TRUE : FALSE, index);
    else if (on)
        SetItemIndex(index);
    else if (ItemIndex() == index)
        SetItemIndex(-1);
}

int TCustomListBox::SelCount()
{
    return multiSelect_ ? static_cast<int>(SendMessageW(Handle(), LB_GETSELCOUNT, 0, 0)) : -1;
}

int TCustomListBox::TopIndex()
{
    return static_cast<int>(SendMessageW(Handle(), LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int index)
{
    SendMessageW(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

int TCustomListBox::ItemAtPos(POINT p, bool existing)
{
    LRESULT r = SendMessageW(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    if (HIWORD(static_cast<DWORD>(r)) && existing)
        return -1;
    return Items()->Count() ? LOWORD(static_cast<DWORD>(r)) : -1;
}

RECT TCustomListBox::ItemRect(int index)
{
    RECT r;
    SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

void TCustomListBox::CNCommand(TMessage& m)
{
    switch (HIWORD(m.WParam)) {
    case LBN_SELCHANGE:
        Click();
        break;
    case LBN_DBLCLK:
        DblClick();
        break;
    default:
        break;
    }
}

// ---- TCustomComboBox ----

TClass& TCustomComboBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomComboBox", &TCustomListControl::Class());
        Publisher<TCustomComboBox>(c)
            .Enum(u"Style", ComboBoxStyleInfo, &TCustomComboBox::Style, &TCustomComboBox::SetStyle)
            .Integer(u"DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount)
            .Integer(u"MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength)
            .Method(u"OnChange", &TCustomComboBox::OnChange)
            .Method(u"OnSelect", &TCustomComboBox::OnSelect)
            .Method(u"OnDropDown", &TCustomComboBox::OnDropDown)
            .Method(u"OnCloseUp", &TCustomComboBox::OnCloseUp);
        OnMessage(c, CN_COMMAND, &TCustomComboBox::CNCommand);
        return c;
    }();
    return cls;
}

TClass& TComboBox::Class()
{
    static TClass cls(u"TComboBox", &TCustomComboBox::Class(), [](TComponent* owner) { return new TComboBox(owner); });
    return cls;
}

TCustomComboBox::TCustomComboBox(TComponent* owner) : TCustomListControl(owner, kComboBoxMessages)
{
    SetBounds(0, 0, 145, 25);
}

void TCustomComboBox::CreateParams(TCreateParams& p)
{
    TCustomListControl::CreateParams(p);
    CreateSubClass(p, WC_COMBOBOXW);
    static constexpr DWORD kStyles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST,
        CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE};
    p.Style |= WS_VSCROLL | WS_CLIPCHILDREN | CBS_HASSTRINGS | CBS_AUTOHSCROLL | kStyles[style_];
    if (Sorted())
        p.Style |= CBS_SORT;
}

void TCustomComboBox::CreateWnd()
{
    TCustomListControl::CreateWnd();
    SendMessageW(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomComboBox::SetStyle(TComboBoxStyle style)
{
    if (style != style_) {
        style_ = style;
        RecreateWnd();
    }
}

void TCustomComboBox::SetMaxLength(int length)
{
    maxLength_ = std::max(0, length);
    if (HandleAllocated())
        SendMessageW(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

int TCustomComboBox::ItemIndex()
{
    return HandleAllocated() ? static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0)) : savedIndex_;
}

void TCustomComboBox::SetItemIndex(int index)
{
    if (!HandleAllocated()) {
        savedIndex_ = index;
        return;
    }
    if (ItemIndex() != index)
        SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TCustomComboBox::DroppedDown()
{
    return HandleAllocated() && SendMessageW(Handle(), CB_GETDROPPEDSTATE, 0, 0);
}

void TCustomComboBox::SetDroppedDown(bool on)
{
    SendMessageW(Handle(), CB_SHOWDROPDOWN, on ? TRUE : FALSE, 0);
    Invalidate();
}

void TCustomComboBox::SelectAll()
{
    SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TCustomComboBox::AdjustDropDown()
{
    int count = std::max(1, std::min(Items()->Count(), dropDownCount_));
    int itemHeight = static_cast<int>(SendMessageW(Handle(), CB_GETITEMHEIGHT, 0, 0));
    SetWindowPos(Handle(), nullptr, 0, 0, Width(), count * itemHeight + Height() + 2,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Select()
{
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::CNCommand(TMessage& m)
{
    switch (HIWORD(m.WParam)) {
    case CBN_SELCHANGE:
        if (ItemIndex() >= 0)
            SetText(Items()->Get(ItemIndex()));
        Click();
        Select();
        break;
    case CBN_DBLCLK:
        DblClick();
        break;
    case CBN_EDITCHANGE:
        Change();
        break;
    case CBN_DROPDOWN:
        if (OnDropDown)
            OnDropDown(this);
        AdjustDropDown();
        break;
    case CBN_CLOSEUP:
        if (OnCloseUp)
            OnCloseUp(this);
        break;
    default:
        break;
    }
}

} // namespace vcl
