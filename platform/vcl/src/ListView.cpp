// TListView: a thin control over the list view window of comctl. Items are
// objects of their own that the window points to with its item data; their
// texts, images and sub items are sent to the window as they change, and
// kept across a re-creation of the window. The reflected notifications
// (CN_NOTIFY) become the events, custom draw included.
#include "vcl/ComCtrls.h"

#include <algorithm>

#include "base/WString.h"

#include "vcl/TypInfo.h"

#include "ControlsInternal.h"

namespace vcl {

// Keeps one list twice, in m_items and in the window, matched by index, with the window's item
// data pointing to the TListItem. Changes go out through SendItem, SendSubItems, SendImages and
// SendColumns, which do nothing without a window; CreateWnd sends everything, and DestroyWnd first
// saves the states in m_keptState. CNNotify brings notifications back and finds items by index, so
// an item enters m_items before the window hears of it and leaves after. A sort happens in the
// window, and FollowWindowOrder then puts m_items in the same order.
const EnumInfo ViewStyleInfo{u"TViewStyle", {u"vsIcon", u"vsSmallIcon", u"vsList", u"vsReport"}};
const EnumInfo SortTypeInfo{u"TSortType", {u"stNone", u"stData", u"stText", u"stBoth"}};

// Makes a separate 32-bit list with a copy of each image, drawn out through a TBitmap. The caller
// owns the result; a null list gives null.
HIMAGELIST CopyImageList(TImageList* list)
{
    if (!list) return nullptr;
    HIMAGELIST made = ImageList_Create(list->Width(), list->Height(), ILC_COLOR32, list->Count(), 4);
    for (int i = 0; i < list->Count(); ++i) {
        TBitmap bitmap;
        list->GetBitmap(i, &bitmap);
        ImageList_Add(made, bitmap.Handle(), nullptr);
    }
    return made;
}

// The message returns the list the window had before. A window that shares its image lists does
// not free them, so the old one is destroyed here.
void SendImageListCopy(HWND wnd, UINT setMessage, int which, TImageList* list)
{
    HIMAGELIST made = CopyImageList(list);
    ImageList_Destroy(reinterpret_cast<HIMAGELIST>(
        SendMessageW(wnd, setMessage, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(made))));
}

// A font handle carries no colour, so the colour goes in a second message, which the caller names
// because it differs between kinds of control.
void SendViewFont(HWND wnd, TFont* font, UINT colourMessage)
{
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font->Handle()), TRUE);
    SendMessageW(wnd, colourMessage, 0, static_cast<LPARAM>(ColorToRGB(font->Color())));
}

namespace {

// Indexed by TItemState, so the order must follow that enumeration; the first entry has no bit.
constexpr UINT kStateBits[] = {0, LVIS_CUT, LVIS_DROPHILITED, LVIS_FOCUSED, LVIS_SELECTED, LVIS_ACTIVATING};

// Lets callers pass the result of Window() without testing it; no window gives 0.
LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return wnd ? SendMessageW(wnd, msg, wParam, lParam) : 0;
}

// A notification can flag several changes at once. State comes first, then image, and whatever is
// left counts as text.
TItemChange ChangeOf(UINT changed)
{
    return (changed & LVIF_STATE) ? ctState : (changed & LVIF_IMAGE) ? ctImage : ctText;
}

} // namespace

// ---- TListColumn ----

TClass& TListColumn::Class()
{
    // Built once, on the first call, which also builds the parent's class.
    static TClass cls = [] {
        TClass c(u"TListColumn", &TCollectionItem::Class());
        Publisher<TListColumn>(c)
            .Str(u"Caption", &TListColumn::Caption, &TListColumn::SetCaption)
            .Integer(u"Width", &TListColumn::Width, &TListColumn::SetWidth)
            .Enum(u"Alignment", AlignmentInfo, &TListColumn::Alignment, &TListColumn::SetAlignment)
            .Integer(u"ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex)
            .Integer(u"MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth)
            .Integer(u"MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth);
        return c;
    }();
    return cls;
}

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

void TListColumn::SetCaption(const String& s)
{
    if (s != m_caption) {
        m_caption = s;
        Changed(false);
    }
}

// In report view the user can drag a column wider, so the window is asked. Otherwise the stored
// width is returned, which may be one of the negative automatic widths.
TWidth TListColumn::Width() const
{
    auto* columns = static_cast<TListColumns*>(Collection());
    TCustomListView* view = columns ? columns->Owner() : nullptr;
    if (view && view->HandleAllocated() && view->ViewStyle() == vsReport)
        return static_cast<TWidth>(SendMessageW(view->Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(Index()), 0));
    return m_width;
}

void TListColumn::SetWidth(TWidth width)
{
    // Negative widths pass both limits untouched: they are the list view's automatic sizes, such
    // as -1 to fit the contents, and SendColumns hands them on. With a minimum of 40, a width of
    // 10 becomes 40.
    if (width >= 0 && width < m_minWidth) width = m_minWidth;
    // Applied second, so the maximum wins where the two limits contradict each other. A maximum of
    // 0 means none.
    if (m_maxWidth > 0 && width > m_maxWidth) width = m_maxWidth;
    m_width = width;
    // There is no test for an equal value here, so setting -1 again measures the contents again.
    Changed(false);
}

void TListColumn::SetAlignment(TAlignment a)
{
    if (a != m_alignment) {
        m_alignment = a;
        Changed(false);
    }
}

void TListColumn::SetImageIndex(TImageIndex i)
{
    if (i != m_imageIndex) {
        m_imageIndex = i;
        Changed(false);
    }
}

TListColumns::TListColumns(TCustomListView* owner)
    : TCollection([](TCollection* c) { return new TListColumn(c); }, owner), m_view(owner)
{
}

// A change to one column comes through here and rebuilds all of them; which item changed is not
// looked at.
void TListColumns::Update(TCollectionItem*)
{
    m_view->SendColumns();
}

// ---- TSubItems ----

void TSubItems::Put(int index, const String& s)
{
    // The list changes first, because SendSubItems reads the texts back from it. The same order
    // holds in the methods below.
    TStringList::Put(index, s);
    m_owner->SendSubItems();
}

void TSubItems::Insert(int index, const String& s)
{
    TStringList::Insert(index, s);
    m_owner->SendSubItems();
}

void TSubItems::Delete(int index)
{
    // The texts after index move up by one, so the whole row is sent again and the freed last
    // column is blanked.
    TStringList::Delete(index);
    m_owner->SendSubItems();
}

void TSubItems::Clear()
{
    TStringList::Clear();
    m_owner->SendSubItems();
}

// ---- TListItem ----

TClass& TListItem::Class()
{
    static TClass cls(u"TListItem", &TPersistent::Class());
    return cls;
}

// The sub items get a pointer back to this item, through which their changes reach the window.
TListItem::TListItem(TListItems* owner) : m_owner(owner), m_subItems(std::make_unique<TSubItems>(this)) {}

TListItem::~TListItem() = default;

TCustomListView* TListItem::ListView() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

// Null while there is no list or no window. Callers then change only the stored fields, which
// SendItem sends once a window exists.
HWND TListItem::Window() const
{
    TCustomListView* view = ListView();
    return view && view->HandleAllocated() ? view->Handle() : nullptr;
}

// Searched for in m_items at each call and not stored, so it stays right after inserts, deletions
// and sorts, at the cost of a walk through the list.
int TListItem::Index() const
{
    return m_owner ? m_owner->IndexOf(this) : -1;
}

void TListItem::SetCaption(const String& s)
{
    if (s == m_caption) return;
    // Stored before the message goes out, as pszText points into m_caption.
    m_caption = s;
    if (HWND wnd = Window()) {
        LVITEMW item;
        item.pszText = const_cast<LPWSTR>(m_caption.c_str());
        SendMessageW(wnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&item));
        TCustomListView* view = ListView();
        // Sorting can move this item, so an index taken before SetCaption may belong to another
        // item afterwards.
        if (view->SortType() == stText || view->SortType() == stBoth) view->Sort();
    }
}

void TListItem::SendSubItems()
{
    HWND wnd = Window();
    if (!wnd) return;
    // Covers every column even when there are fewer texts, so that old texts are blanked. With 4
    // columns and 1 sub item the count is max(1, 3) = 3, and columns 2 and 3 get an empty text.
    int columns = std::max(m_subItems->Count(), ListView()->Columns()->Count() - 1);
    for (int k = 0; k < columns; ++k) {
        String text = k < m_subItems->Count() ? m_subItems->Get(k) : String();
        LVITEMW item;
        item.iSubItem = k + 1;
        // SendMessageW returns after the window has dealt with the text, so a local string lives
        // long enough.
        item.pszText = const_cast<LPWSTR>(text.c_str());
        SendMessageW(wnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&item));
    }
}

// The item image, and the overlay and state images as state bits (index + 1).
void TListItem::SendImages()
{
    HWND wnd = Window();
    if (!wnd) return;
    LVITEMW item;
    item.mask = LVIF_IMAGE | LVIF_STATE;
    item.iItem = Index();
    item.iImage = m_imageIndex;
    item.stateMask = LVIS_OVERLAYMASK;
    // An index of -1 gives 0, which means no overlay.
    item.state = INDEXTOOVERLAYMASK(m_overlayIndex + 1);
    // Check boxes live in the state image bits. With check boxes on and no state index, those bits
    // stay out of the mask, or a new icon would wipe the tick. A state index of 2 means image 3,
    // bits 0x3000.
    if (!ListView()->Checkboxes() || m_stateIndex >= 0) {
        item.stateMask |= LVIS_STATEIMAGEMASK;
        item.state |= INDEXTOSTATEIMAGEMASK(m_stateIndex + 1);
    }
    SendMessageW(wnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void TListItem::SetImageIndex(TImageIndex i)
{
    if (i != m_imageIndex) {
        m_imageIndex = i;
        SendImages();
    }
}

void TListItem::SetOverlayIndex(TImageIndex i)
{
    if (i != m_overlayIndex) {
        m_overlayIndex = i;
        SendImages();
    }
}

void TListItem::SetStateIndex(TImageIndex i)
{
    if (i != m_stateIndex) {
        m_stateIndex = i;
        SendImages();
    }
}

// The user changes states in the window, so it is asked while it exists; m_keptState answers only
// without one.
bool TListItem::GetState(TItemState state) const
{
    UINT bit = kStateBits[state];
    if (HWND wnd = Window()) return SendMessageW(wnd, LVM_GETITEMSTATE, static_cast<WPARAM>(Index()), bit) != 0;
    return (m_keptState & bit) != 0;
}

void TListItem::SetState(TItemState state, bool on)
{
    UINT bit = kStateBits[state];
    // Recorded with or without a window, so a state set before the window exists is sent later by
    // SendItem.
    m_keptState = on ? (m_keptState | bit) : (m_keptState & ~bit);
    if (HWND wnd = Window()) {
        LVITEMW item;
        item.state = on ? bit : 0;
        // The mask limits the change to this one bit; other states stay as they are.
        item.stateMask = bit;
        SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&item));
    }
}

// The check box is state image 2 (checked) or 1.
bool TListItem::Checked() const
{
    // The state image number sits in bits 12 to 15, so 0x2000 shifted down gives 2, checked.
    if (HWND wnd = Window())
        return (SendMessageW(wnd, LVM_GETITEMSTATE, static_cast<WPARAM>(Index()), LVIS_STATEIMAGEMASK) >> 12) == 2;
    return (m_keptState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

void TListItem::SetChecked(bool on)
{
    UINT bits = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    // Clears the old image number before setting the new one; or-ing 1 onto 2 would give 3.
    // Selection and focus bits are untouched.
    m_keptState = (m_keptState & ~LVIS_STATEIMAGEMASK) | bits;
    if (HWND wnd = Window()) {
        LVITEMW item;
        item.state = bits;
        item.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageW(wnd, LVM_SETITEMSTATE, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&item));
    }
}

RECT TListItem::DisplayRect(TDisplayCode code) const
{
    RECT r{};
    // The message reads from left which rectangle is wanted, then overwrites the whole structure
    // with the answer.
    r.left = static_cast<LONG>(code);
    if (HWND wnd = Window())
        if (SendMessageW(wnd, LVM_GETITEMRECT, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&r))) return r;
    return RECT{};
}

void TListItem::MakeVisible(bool partialOk)
{
    Send(Window(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index()), partialOk);
}

void TListItem::Update()
{
    Send(Window(), LVM_UPDATE, static_cast<WPARAM>(Index()), 0);
}

// True when the window opened its edit control. Before that it sends LVN_BEGINLABELEDITW, where
// CNNotify can refuse.
bool TListItem::EditCaption()
{
    TCustomListView* view = ListView();
    if (!view) return false;
    return SendMessageW(view->Handle(), LVM_EDITLABELW, static_cast<WPARAM>(Index()), 0) != 0;
}

void TListItem::CancelEdit()
{
    // An index of -1 ends an edit in progress.
    Send(Window(), LVM_EDITLABELW, static_cast<WPARAM>(-1), 0);
}

void TListItem::Delete()
{
    // This destroys the item itself, so neither this method nor the caller may touch it
    // afterwards.
    if (m_owner) m_owner->Delete(Index());
}

void TListItem::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TListItem*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // The caption goes through its setter and may cause a sort. The image indexes are stored
    // directly so that one SendImages covers all three. m_keptState is not copied.
    SetCaption(other->m_caption);
    Data = other->Data;
    m_imageIndex = other->m_imageIndex;
    m_overlayIndex = other->m_overlayIndex;
    m_stateIndex = other->m_stateIndex;
    SendImages();
    m_subItems->Assign(other->m_subItems.get());
    SendSubItems();
}

// ---- TListItems ----

TListItems::TListItems(TCustomListView* owner) : m_view(owner) {}

TListItems::~TListItems() = default;

// Null for an index out of range. Window messages answer -1 for "no item", and ItemOf relies on
// that becoming null here.
TListItem* TListItems::Item(int index) const
{
    return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

int TListItems::IndexOf(const TListItem* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item) return static_cast<int>(i);
    return -1;
}

TListItem* TListItems::Insert(int index)
{
    // The list owns the item; the returned pointer is good until the item is deleted.
    auto item = std::make_unique<TListItem>(this);
    TListItem* made = item.get();
    Insert(index, std::move(item));
    return made;
}

void TListItems::Insert(int index, std::unique_ptr<TListItem> item)
{
    // With 3 items, -5 becomes 0 and 99 becomes 3, which appends.
    index = std::clamp(index, 0, Count());
    // The item must be in m_items before SendItem runs: LVN_INSERTITEM arrives during the
    // insertion, and CNNotify looks the item up by its index.
    m_items.insert(m_items.begin() + index, std::move(item));
    SendItem(index);
}

// Puts the item at index into the window, with the item object as its data.
void TListItems::SendItem(int index)
{
    // Nothing is lost without a window, as CreateWnd calls SendAll.
    if (!m_view->HandleAllocated()) return;
    TListItem* item = m_items[static_cast<size_t>(index)].get();
    LVITEMW lv;
    lv.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    lv.iItem = index;
    lv.pszText = const_cast<LPWSTR>(item->m_caption.c_str());
    // Sorting and FollowWindowOrder read this pointer back, so the item's address must not change.
    // The unique_ptr keeps it fixed while the vector grows or is reordered.
    lv.lParam = reinterpret_cast<LPARAM>(item);
    lv.iImage = item->m_imageIndex;
    SendMessageW(m_view->Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv));
    // The insertion carried only the caption, data and icon; overlay, state image and sub items
    // need messages of their own, which need the item in place.
    item->SendImages();
    item->SendSubItems();
    if (item->m_keptState) {
        // The overlay image is the item's own; a kept check state replaces the window's first one.
        LVITEMW state;
        state.state = item->m_keptState;
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT | LVIS_DROPHILITED |
                          ((item->m_keptState & LVIS_STATEIMAGEMASK) ? LVIS_STATEIMAGEMASK : 0u);
        SendMessageW(m_view->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
    }
}

void TListItems::SendAll()
{
    // Redrawing is held back so that the window does not repaint for each item.
    BeginUpdate();
    for (int i = 0; i < Count(); ++i) SendItem(i);
    EndUpdate();
}

// Before the window goes: the states it holds are kept in the items.
void TListItems::KeepStates()
{
    // The mask ~0u asks for all the bits, so the state image comes along and ticks survive a
    // re-creation as well as the selection.
    for (int i = 0; i < Count(); ++i)
        m_items[static_cast<size_t>(i)]->m_keptState = static_cast<UINT>(
            SendMessageW(m_view->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(i), ~0u));
}

// After the window sorted: the items take its order.
void TListItems::FollowWindowOrder()
{
    std::vector<std::unique_ptr<TListItem>> ordered;
    ordered.reserve(m_items.size());
    for (int i = 0; i < Count(); ++i) {
        LVITEMW lv;
        lv.mask = LVIF_PARAM;
        lv.iItem = i;
        SendMessageW(m_view->Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv));
        auto* item = reinterpret_cast<TListItem*>(lv.lParam);
        auto it = std::find_if(m_items.begin(), m_items.end(), [item](const auto& p) { return p.get() == item; });
        // Moving an item out leaves a null in m_items. If the window shows C, A, B for stored A,
        // B, C, the items are taken from places 2, 0 and 1.
        if (it != m_items.end()) ordered.push_back(std::move(*it));
    }
    // Items the window did not name are still here. They go to the end, as they would otherwise be
    // destroyed with the old vector.
    for (auto& rest : m_items)
        if (rest) ordered.push_back(std::move(rest));
    m_items = std::move(ordered);
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    // The window's deletion notification fires OnDeletion while the item lives.
    if (m_view->HandleAllocated())
        SendMessageW(m_view->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
    else if (m_view->OnDeletion)
        m_view->OnDeletion(m_view, m_items[static_cast<size_t>(index)].get());
    // The item is destroyed here, after the window has dropped the same index, so both lists agree
    // again.
    m_items.erase(m_items.begin() + index);
}

void TListItems::Clear()
{
    // Deleting from the end spares the other items a move, and going through Delete gives each one
    // its OnDeletion.
    BeginUpdate();
    while (Count() > 0) Delete(Count() - 1);
    EndUpdate();
}

void TListItems::BeginUpdate()
{
    // Calls may nest; only the outermost pair switches redrawing off and on.
    if (m_updateCount++ == 0 && m_view->HandleAllocated()) SendMessageW(m_view->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored. The outermost one repaints the control,
    // because changes made in between were not drawn.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_view->HandleAllocated()) {
        SendMessageW(m_view->Handle(), WM_SETREDRAW, TRUE, 0);
        m_view->Invalidate();
    }
}

// ---- TCustomListView ----

TClass& TCustomListView::Class()
{
    // Published properties, events and message handlers are set up once here; TListView gets them
    // through its parent class.
    static TClass cls = [] {
        TClass c(u"TCustomListView", &TWinControl::Class());
        Publisher<TCustomListView>(c)
            .Enum(u"ViewStyle", ViewStyleInfo, &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle)
            .Enum(u"SortType", SortTypeInfo, &TCustomListView::SortType, &TCustomListView::SetSortType)
            .Enum(u"BorderStyle", BorderStyleInfo, &TCustomListView::BorderStyle, &TCustomListView::SetBorderStyle)
            .Boolean(u"ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly)
            .Boolean(u"MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect)
            .Boolean(u"HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection)
            .Boolean(u"ShowColumnHeaders", &TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders)
            .Boolean(u"ColumnClick", &TCustomListView::ColumnClick, &TCustomListView::SetColumnClick)
            .Boolean(u"RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect)
            .Boolean(u"GridLines", &TCustomListView::GridLines, &TCustomListView::SetGridLines)
            .Boolean(u"Checkboxes", &TCustomListView::Checkboxes, &TCustomListView::SetCheckboxes)
            .Boolean(u"FullDrag", &TCustomListView::FullDrag, &TCustomListView::SetFullDrag)
            .Object(u"Columns", &TCustomListView::Columns)
            .Method(u"OnChange", &TCustomListView::OnChange)
            .Method(u"OnChanging", &TCustomListView::OnChanging)
            .Method(u"OnSelectItem", &TCustomListView::OnSelectItem)
            .Method(u"OnColumnClick", &TCustomListView::OnColumnClick)
            .Method(u"OnCompare", &TCustomListView::OnCompare)
            .Method(u"OnEditing", &TCustomListView::OnEditing)
            .Method(u"OnEdited", &TCustomListView::OnEdited)
            .Method(u"OnDeletion", &TCustomListView::OnDeletion)
            .Method(u"OnInsert", &TCustomListView::OnInsert)
            .Method(u"OnCustomDraw", &TCustomListView::OnCustomDraw)
            .Method(u"OnCustomDrawItem", &TCustomListView::OnCustomDrawItem)
            .Method(u"OnCustomDrawSubItem", &TCustomListView::OnCustomDrawSubItem)
            .Method(u"OnAdvancedCustomDraw", &TCustomListView::OnAdvancedCustomDraw)
            .Method(u"OnAdvancedCustomDrawItem", &TCustomListView::OnAdvancedCustomDrawItem)
            .Method(u"OnAdvancedCustomDrawSubItem", &TCustomListView::OnAdvancedCustomDrawSubItem);
        OnMessage(c, CN_NOTIFY, &TCustomListView::CNNotify);
        OnMessage(c, CM_FONTCHANGED, &TCustomListView::CMFontChanged);
        OnMessage(c, WM_PAINT, &TCustomListView::WMPaint);
        // Erasing takes the same way as painting, to the window's own handling.
        OnMessage(c, WM_ERASEBKGND, &TCustomListView::WMPaint);
        return c;
    }();
    return cls;
}

TClass& TListView::Class()
{
    // The function given here creates a TListView from its class; TCustomListView is registered
    // without one.
    static TClass cls(u"TListView", &TCustomListView::Class(), [](TComponent* owner) { return new TListView(owner); });
    return cls;
}

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner), m_columns(std::make_unique<TListColumns>(this)), m_items(std::make_unique<TListItems>(this)),
      m_canvas(std::make_unique<TCanvas>())
{
    InitCommonControls();
    // Clicks come from the window's notifications, and it captures the mouse itself.
    ControlStyle &= ~(csClickEvents | csCaptureMouse);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 250, 150);
}

TCustomListView::~TCustomListView()
{
    // Set before the window goes: DestroyWnd then skips saving states and CNNotify raises no
    // OnDeletion.
    m_destroying = true;
    // The window is destroyed here while m_items and m_columns still exist, since its last
    // notifications look things up in them.
    DestroyHandle();
}

// Turns the fields into window styles. Several are inverted: the style is set when the property is
// off, such as LVS_SINGLESEL without MultiSelect. A setter for one of these has to re-create the
// window.
void TCustomListView::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_LISTVIEWW);
    static constexpr DWORD kViews[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    // LVS_SHAREIMAGELISTS stops the window from freeing its image lists; SendImageListCopy and
    // DestroyWnd do that. kViews follows the order of TViewStyle.
    p.Style |= kViews[m_viewStyle] | LVS_SHAREIMAGELISTS | WS_CLIPCHILDREN;
    if (m_arrangement == iaLeft) p.Style |= LVS_ALIGNLEFT;
    if (!m_readOnly) p.Style |= LVS_EDITLABELS;
    if (!m_multiSelect) p.Style |= LVS_SINGLESEL;
    if (!m_hideSelection) p.Style |= LVS_SHOWSELALWAYS;
    if (!m_showColumnHeaders) p.Style |= LVS_NOCOLUMNHEADER;
    if (!m_columnClick) p.Style |= LVS_NOSORTHEADER;
    if (m_borderStyle == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

// The base call makes the window that all later lines send to. Columns come before items, because
// a sub item's text needs its column to exist.
void TCustomListView::CreateWnd()
{
    TWinControl::CreateWnd();
    SendFont();
    // A mask of 0 makes the window take every extended style from m_exStyle; SetExStyle passes a
    // single bit instead.
    SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(m_exStyle));
    SendMessageW(Handle(), LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    SendMessageW(Handle(), LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    for (int which : {LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE}) SendImages(which);
    SendColumns();
    m_items->SendAll();
}

void TCustomListView::DestroyWnd()
{
    // Has to come before the window is destroyed, as the states are read from it. A control being
    // destroyed has no later window to give them to.
    if (HandleAllocated() && !m_destroying) m_items->KeepStates();
    // Setting a null list returns the one in use, which can then be destroyed. This also needs the
    // window still alive.
    if (HandleAllocated())
        for (int which : {LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE})
            ImageList_Destroy(
                reinterpret_cast<HIMAGELIST>(SendMessageW(Handle(), LVM_SETIMAGELIST, static_cast<WPARAM>(which), 0)));
    // The window tells every item's going; the items stay with this control.
    m_windowGoing = true;
    TWinControl::DestroyWnd();
    m_windowGoing = false;
}

void TCustomListView::SendFont()
{
    if (HandleAllocated()) SendViewFont(Handle(), Font(), LVM_SETTEXTCOLOR);
}

void TCustomListView::CMFontChanged(TMessage& m)
{
    SendFont();
    DispatchInherited(Class(), m);
}

// The window draws itself (asking for custom-drawn parts).
void TCustomListView::WMPaint(TMessage& m)
{
    DefaultHandler(m);
}

// The window gets a list of its own made from the class library's images.
void TCustomListView::SendImages(int which)
{
    if (!HandleAllocated()) return;
    SendImageListCopy(Handle(), LVM_SETIMAGELIST, which, m_images[which]);
}

void TCustomListView::SetImages(int which, TImageList* list)
{
    // There is no test for the same list, so setting it again sends a fresh copy with any images
    // added since. CreateWnd copies from m_images again for a new window.
    m_images[which] = list;
    SendImages(which);
}

// Every window column again from the collection, in its order.
void TCustomListView::SendColumns()
{
    if (!HandleAllocated()) return;
    HWND wnd = Handle();
    // Removes column 0 until the window refuses, which means that none are left.
    while (SendMessageW(wnd, LVM_DELETECOLUMN, 0, 0)) {}
    // In the order of TAlignment.
    static constexpr int kFormats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER};
    for (int i = 0; i < m_columns->Count(); ++i) {
        TListColumn* column = m_columns->Items(i);
        LVCOLUMNW col;
        col.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = const_cast<LPWSTR>(column->m_caption.c_str());
        col.fmt = kFormats[column->m_alignment];
        // An automatic width cannot be given at insertion, so the column starts at 50 and
        // LVM_SETCOLUMNWIDTH below applies the negative value.
        col.cx = column->m_width < 0 ? 50 : column->m_width;
        col.iSubItem = i;
        if (column->m_imageIndex >= 0) {
            col.mask |= LVCF_IMAGE;
            col.fmt |= LVCFMT_IMAGE;
            col.iImage = column->m_imageIndex;
        }
        SendMessageW(wnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
        if (column->m_width < 0)
            SendMessageW(wnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(column->m_width, 0));
    }
    // Deleting the columns also dropped the sub item texts, so each item sends its own again.
    for (int i = 0; i < m_items->Count(); ++i) m_items->Item(i)->SendSubItems();
}

void TCustomListView::SetExStyle(DWORD bit, bool on)
{
    DWORD next = on ? (m_exStyle | bit) : (m_exStyle & ~bit);
    if (next == m_exStyle) return;
    m_exStyle = next;
    // The first parameter is the mask, so the window changes this bit and leaves its other
    // extended styles alone.
    if (HandleAllocated()) SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? bit : 0);
}

void TCustomListView::SetViewStyle(TViewStyle style)
{
    if (style == m_viewStyle) return;
    m_viewStyle = style;
    if (HandleAllocated()) {
        static constexpr DWORD kViews[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
        LONG s = GetWindowLongW(Handle(), GWL_STYLE);
        // The view can change on a live window: only the type bits are replaced, and items and
        // their states stay without a re-creation.
        SetWindowLongW(Handle(), GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(s) & ~LVS_TYPEMASK) | kViews[style]));
        SendColumns();
    }
}

void TCustomListView::SetSortType(TSortType type)
{
    if (type == m_sortType) return;
    m_sortType = type;
    // With stData there is nothing to sort by until OnCompare is assigned, so the type is only
    // noted.
    if (type == stText || type == stBoth || (type == stData && OnCompare)) Sort();
}

void TCustomListView::SetArrangement(TIconArrangement a)
{
    if (a != m_arrangement) {
        m_arrangement = a;
        RecreateWnd();
    }
}

// Shared by the options that CreateParams reads. The field must be set before RecreateWnd, or the
// new window would get the old style. Items and states come back through KeepStates and SendAll.
void TCustomListView::SetRecreating(bool& field, bool on)
{
    if (on != field) {
        field = on;
        RecreateWnd();
    }
}

void TCustomListView::SetReadOnly(bool on)
{
    SetRecreating(m_readOnly, on);
}
void TCustomListView::SetMultiSelect(bool on)
{
    SetRecreating(m_multiSelect, on);
}
void TCustomListView::SetHideSelection(bool on)
{
    SetRecreating(m_hideSelection, on);
}
void TCustomListView::SetShowColumnHeaders(bool on)
{
    SetRecreating(m_showColumnHeaders, on);
}
void TCustomListView::SetColumnClick(bool on)
{
    SetRecreating(m_columnClick, on);
}

void TCustomListView::SetBorderStyle(TBorderStyle style)
{
    if (style != m_borderStyle) {
        m_borderStyle = style;
        RecreateWnd();
    }
}

TListItem* TCustomListView::ItemOf(int index) const
{
    return m_items->Item(index);
}

// Starting at -1 finds the first selected item; an answer of -1 becomes null in ItemOf. The
// const_cast is needed because Handle() is not const.
TListItem* TCustomListView::Selected() const
{
    return HandleAllocated()
               ? ItemOf(static_cast<int>(SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_GETNEXTITEM,
                                                      static_cast<WPARAM>(-1), LVNI_SELECTED)))
               : nullptr;
}

// The old selection goes first, even with MultiSelect on. Null only clears.
void TCustomListView::SetSelected(TListItem* item)
{
    ClearSelection();
    if (item) {
        item->SetSelected(true);
        item->SetFocused(true);
    }
}

TListItem* TCustomListView::ItemFocused() const
{
    return HandleAllocated()
               ? ItemOf(static_cast<int>(SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_GETNEXTITEM,
                                                      static_cast<WPARAM>(-1), LVNI_FOCUSED)))
               : nullptr;
}

int TCustomListView::ItemIndex() const
{
    TListItem* item = Selected();
    return item ? item->Index() : -1;
}

// An index out of range, such as -1, gives a null item and so clears the selection.
void TCustomListView::SetItemIndex(int index)
{
    SetSelected(ItemOf(index));
}

int TCustomListView::SelCount() const
{
    return HandleAllocated() ? static_cast<int>(SendMessageW(const_cast<TCustomListView*>(this)->Handle(),
                                                             LVM_GETSELECTEDCOUNT, 0, 0))
                             : 0;
}

void TCustomListView::ClearSelection()
{
    // Goes through each item and not by one message to the window, so that m_keptState follows and
    // it works without a window.
    for (int i = 0; i < m_items->Count(); ++i) m_items->Item(i)->SetSelected(false);
}

void TCustomListView::SelectAll()
{
    for (int i = 0; i < m_items->Count(); ++i) m_items->Item(i)->SetSelected(true);
}

UINT TCustomListView::GetHitTestInfoAt(int x, int y) const
{
    if (!HandleAllocated()) return LVHT_NOWHERE;
    LVHITTESTINFO info;
    info.pt = POINT{x, y};
    SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return info.flags;
}

// The hit test answers with the index of the item, or -1 where there is none.
TListItem* TCustomListView::GetItemAt(int x, int y) const
{
    if (!HandleAllocated()) return nullptr;
    LVHITTESTINFO info;
    info.pt = POINT{x, y};
    return ItemOf(static_cast<int>(
        SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))));
}

// The search begins after start, or at the beginning of the list when start is null.
TListItem* TCustomListView::GetNextItem(TListItem* start, TSearchDirection direction, unsigned states) const
{
    if (!HandleAllocated()) return nullptr;
    static constexpr UINT kDirections[] = {LVNI_TOLEFT, LVNI_TORIGHT, LVNI_ABOVE, LVNI_BELOW, LVNI_ALL};
    UINT flags = kDirections[direction];
    // States is a set with bit s standing for state s: isCut is 1 and isSelected 4, so 2 + 16 = 18
    // asks for items both cut and selected. The loop needs these values to be consecutive.
    for (int s = isCut; s <= isSelected; ++s)
        if (states & (1u << s))
            flags |= s == isCut           ? LVNI_CUT
                     : s == isDropHilited ? LVNI_DROPHILITED
                     : s == isFocused     ? LVNI_FOCUSED
                                          : LVNI_SELECTED;
    int from = start ? start->Index() : -1;
    return ItemOf(static_cast<int>(
        SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(from), flags)));
}

TListItem* TCustomListView::FindCaption(int start, const String& caption, bool partial, bool inclusive, bool wrap) const
{
    if (!HandleAllocated()) return nullptr;
    LVFINDINFOW find;
    find.flags = (partial ? LVFI_PARTIAL : LVFI_STRING) | (wrap ? LVFI_WRAP : 0);
    find.psz = caption.c_str();
    // The message starts after the index it is given, so an inclusive search passes one less:
    // start 0 becomes -1, the beginning.
    int from = inclusive ? start - 1 : start;
    return ItemOf(static_cast<int>(SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_FINDITEMW,
                                                static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&find))));
}

// Searches m_items and so works without a window, unlike FindCaption.
TListItem* TCustomListView::FindData(int start, void* data, bool inclusive, bool wrap) const
{
    int n = m_items->Count();
    int from = inclusive ? start : start + 1;
    // With 5 items and start 3, not inclusive, from is 4. Without wrap one item is checked, index
    // 4; with wrap all five are, in the order 4, 0, 1, 2, 3, the remainder bringing the index back
    // to 0.
    for (int k = 0; k < (wrap ? n : n - std::max(0, from)); ++k) {
        TListItem* item = m_items->Item((std::max(0, from) + k) % std::max(1, n));
        if (item && item->Data == data) return item;
    }
    return nullptr;
}

TListItem* TCustomListView::TopItem() const
{
    // Asked only in the two views that scroll by whole rows or columns and so have a top index.
    if (!HandleAllocated() || (m_viewStyle != vsReport && m_viewStyle != vsList)) return nullptr;
    return ItemOf(static_cast<int>(SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_GETTOPINDEX, 0, 0)));
}

int TCustomListView::VisibleRowCount() const
{
    return HandleAllocated()
               ? static_cast<int>(SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_GETCOUNTPERPAGE, 0, 0))
               : 0;
}

void TCustomListView::Scroll(int dx, int dy)
{
    if (HandleAllocated()) SendMessageW(Handle(), LVM_SCROLL, static_cast<WPARAM>(dx), dy);
}

void TCustomListView::Arrange()
{
    if (HandleAllocated()) SendMessageW(Handle(), LVM_ARRANGE, LVA_DEFAULT, 0);
}

int TCustomListView::StringWidth(const String& s) const
{
    return HandleAllocated()
               ? static_cast<int>(SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_GETSTRINGWIDTHW, 0,
                                               reinterpret_cast<LPARAM>(s.c_str())))
               : 0;
}

bool TCustomListView::IsEditing() const
{
    return HandleAllocated() &&
           SendMessageW(const_cast<TCustomListView*>(this)->Handle(), LVM_GETEDITCONTROL, 0, 0) != 0;
}

namespace {

// The comparison of one sort: OnCompare when assigned, else the captions.
struct SortContext {
    TCustomListView* view;
    std::function<int(TListItem*, TListItem*, int)> compare;
    int data;
};

// The two values are the item pointers that SendItem stored as item data.
int CompareThroughContext(LPARAM a, LPARAM b, LPARAM context)
{
    auto* c = reinterpret_cast<SortContext*>(context);
    return c->compare(reinterpret_cast<TListItem*>(a), reinterpret_cast<TListItem*>(b), c->data);
}

} // namespace

bool TCustomListView::CustomSort(const std::function<int(TListItem*, TListItem*, int)>& compare, int data)
{
    if (!HandleAllocated() || !compare) return false;
    // May live on the stack, because SendMessageW returns only when the sort is done.
    SortContext context{this, compare, data};
    SendMessageW(Handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                 reinterpret_cast<LPARAM>(&CompareThroughContext));
    // Up to here m_items has its old order, so Index() inside a comparison gives the position
    // before the sort. Without this step window indexes would lead to the wrong items.
    m_items->FollowWindowOrder();
    return true;
}

bool TCustomListView::AlphaSort()
{
    return CustomSort(
        [this](TListItem* a, TListItem* b, int data) {
            if (OnCompare) {
                // A handler that leaves this alone declares the two items equal.
                int result = 0;
                OnCompare(this, a, b, data, result);
                return result;
            }
            return base::WStrCmp(a->Caption().c_str(), b->Caption().c_str());
        },
        0);
}

void TCustomListView::Sort()
{
    if (m_sortType != stNone) AlphaSort();
}

// ---- Notifications ----

void TCustomListView::ItemChanged(const NMLISTVIEW& nm, bool changing, LRESULT& result)
{
    // The list view uses index -1 for a change to all items at once; that finds no item and raises
    // no event.
    TListItem* item = ItemOf(nm.iItem);
    if (!item) return;
    TItemChange change = ChangeOf(nm.uChanged);
    if (changing) {
        bool allow = true;
        if (OnChanging) OnChanging(this, item, change, allow);
        // TRUE tells the window to refuse the change.
        result = allow ? FALSE : TRUE;
        return;
    }
    if (OnChange) OnChange(this, item, change);
    // The exclusive or leaves the bits that changed, so a mere focus move raises no OnSelectItem.
    // From 0 to selected and focused, the selected bit differs and the handler gets true.
    if (change == ctState && ((nm.uNewState ^ nm.uOldState) & LVIS_SELECTED) && OnSelectItem)
        OnSelectItem(this, item, (nm.uNewState & LVIS_SELECTED) != 0);
}

// A level counts as drawn if a level below it is, since the window reports sub items only when
// asked at the item, and items only when asked at the control. The plain events exist for
// cdPrePaint alone; other stages look at the advanced ones.
bool TCustomListView::IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage) const
{
    if (stage == cdPrePaint) {
        switch (target) {
        case dtControl: return OnCustomDraw || OnAdvancedCustomDraw || IsCustomDrawn(dtItem, stage);
        case dtItem: return OnCustomDrawItem || OnAdvancedCustomDrawItem || IsCustomDrawn(dtSubItem, stage);
        case dtSubItem: return OnCustomDrawSubItem || OnAdvancedCustomDrawSubItem;
        }
    }
    switch (target) {
    case dtControl: return OnAdvancedCustomDraw || IsCustomDrawn(dtItem, stage);
    case dtItem: return OnAdvancedCustomDrawItem || IsCustomDrawn(dtSubItem, stage);
    case dtSubItem: return static_cast<bool>(OnAdvancedCustomDrawSubItem);
    }
    return false;
}

// Both handlers work on the same defaultDraw, so the advanced one sees the plain one's answer and
// can overrule it. False means the window should not draw this part. The two methods below follow
// the same pattern.
bool TCustomListView::CustomDraw(const RECT& rect, TCustomDrawStage stage)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDraw) OnCustomDraw(this, rect, defaultDraw);
    if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, rect, stage, defaultDraw);
    return defaultDraw;
}

bool TCustomListView::CustomDrawItem(TListItem* item, TCustomDrawState state, TCustomDrawStage stage)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDrawItem) OnCustomDrawItem(this, item, state, defaultDraw);
    if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, item, state, stage, defaultDraw);
    return defaultDraw;
}

bool TCustomListView::CustomDrawSubItem(TListItem* item, int subItem, TCustomDrawState state, TCustomDrawStage stage)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDrawSubItem) OnCustomDrawSubItem(this, item, subItem, state, defaultDraw);
    if (OnAdvancedCustomDrawSubItem) OnAdvancedCustomDrawSubItem(this, item, subItem, state, stage, defaultDraw);
    return defaultDraw;
}

// The custom-draw stages become the events; a handler that changes the
// canvas's font or brush colour changes how the window draws that item.
LRESULT TCustomListView::OnCustomDrawNotify(NMLVCUSTOMDRAW& cd)
{
    DWORD stage = cd.nmcd.dwDrawStage;
    // The low four bits hold the stage, counted from 1: CDDS_PREPAINT is 1 and becomes 0,
    // cdPrePaint, and CDDS_POSTPAINT is 2 and becomes 1.
    auto stageOf = [](DWORD s) { return static_cast<TCustomDrawStage>((s & 0xF) - 1); };
    // The device context belongs to the window and is lent for this notification, so the canvas
    // lets go of it before returning.
    m_canvas->SetHandle(cd.nmcd.hdc);
    // Font and brush are set afresh each time, or colours a handler chose for one item would carry
    // over to the next.
    m_canvas->SetFont(Font());
    m_canvas->Brush()->SetColor(Color());
    LRESULT result = CDRF_DODEFAULT;
    if (!(stage & CDDS_ITEM)) {
        TCustomDrawStage s = stageOf(stage);
        if (IsCustomDrawn(dtControl, s) && !CustomDraw(cd.nmcd.rc, s))
            result = CDRF_SKIPDEFAULT;
        else if (stage == CDDS_PREPAINT) {
            // Without this flag in the answer to the first stage, the window sends no
            // notifications for single items.
            if (IsCustomDrawn(dtItem, cdPrePaint)) result |= CDRF_NOTIFYITEMDRAW;
            if (IsCustomDrawn(dtItem, cdPostPaint) || IsCustomDrawn(dtControl, cdPostPaint))
                result |= CDRF_NOTIFYPOSTPAINT;
        }
    } else {
        TListItem* item = ItemOf(static_cast<int>(cd.nmcd.dwItemSpec));
        TCustomDrawState state = cd.nmcd.uItemState;
        TCustomDrawStage s = stageOf(stage & ~(CDDS_ITEM | CDDS_SUBITEM));
        // Noted before the handlers run, to tell afterwards whether they chose a colour.
        TColor fontColor = m_canvas->Font()->Color(), brushColor = m_canvas->Brush()->Color();
        bool keep = (stage & CDDS_SUBITEM) ? CustomDrawSubItem(item, cd.iSubItem, state, s)
                                           : CustomDrawItem(item, state, s);
        if (!keep) {
            result = CDRF_SKIPDEFAULT;
        } else if (s == cdPrePaint) {
            // Only a colour that a handler changed is passed on; otherwise the one the window put
            // into the structure stays.
            if (m_canvas->Font()->Color() != fontColor) cd.clrText = ColorToRGB(m_canvas->Font()->Color());
            if (m_canvas->Brush()->Color() != brushColor) cd.clrTextBk = ColorToRGB(m_canvas->Brush()->Color());
            // Sub item notifications are asked for item by item, in the answer to the item's own
            // stage.
            if (!(stage & CDDS_SUBITEM) && IsCustomDrawn(dtSubItem, cdPrePaint)) result |= CDRF_NOTIFYSUBITEMDRAW;
            if (IsCustomDrawn(dtItem, cdPostPaint)) result |= CDRF_NOTIFYPOSTPAINT;
        }
    }
    m_canvas->SetHandle(nullptr);
    return result;
}

// The window's notifications arrive here, and m.Result goes back as the answer for those that ask
// one.
void TCustomListView::CNNotify(TMessage& m)
{
    auto& hdr = *reinterpret_cast<NMHDR*>(m.LParam);
    switch (hdr.code) {
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED:
        ItemChanged(reinterpret_cast<NMLISTVIEW&>(hdr), hdr.code == LVN_ITEMCHANGING, m.Result);
        break;
    case LVN_INSERTITEM:
        if (OnInsert) OnInsert(this, ItemOf(reinterpret_cast<NMLISTVIEW&>(hdr).iItem));
        break;
    case LVN_DELETEITEM:
        if (OnDeletion && !m_destroying && !m_windowGoing)
            OnDeletion(this, ItemOf(reinterpret_cast<NMLISTVIEW&>(hdr).iItem));
        break;
    case LVN_COLUMNCLICK: {
        // Matches the position in m_columns, because SendColumns numbers the columns that way.
        int index = reinterpret_cast<NMLISTVIEW&>(hdr).iSubItem;
        if (OnColumnClick && index >= 0 && index < m_columns->Count()) OnColumnClick(this, m_columns->Items(index));
        break;
    }
    case LVN_BEGINLABELEDITW: {
        // ReadOnly refuses before OnEditing is asked; a result of TRUE stops the edit.
        bool allow = !m_readOnly;
        if (allow && OnEditing) OnEditing(this, ItemOf(reinterpret_cast<NMLVDISPINFOW&>(hdr).item.iItem), allow);
        m.Result = allow ? FALSE : TRUE;
        break;
    }
    case LVN_ENDLABELEDITW: {
        auto& di = reinterpret_cast<NMLVDISPINFOW&>(hdr);
        TListItem* item = ItemOf(di.item.iItem);
        // A null text means the edit was cancelled, so the caption stays.
        if (item && di.item.pszText) {
            String s(base::View(di.item.pszText));
            // Runs before SetCaption, so the handler still finds the old caption in the item.
            if (OnEdited) OnEdited(this, item, s);
            item->SetCaption(s);
        }
        // The item took its caption above; the window needs no second change.
        m.Result = FALSE;
        break;
    }
    case NM_CUSTOMDRAW: m.Result = OnCustomDrawNotify(reinterpret_cast<NMLVCUSTOMDRAW&>(hdr)); break;
    case NM_CLICK: Click(); break;
    case NM_DBLCLK: DblClick(); break;
    default: break;
    }
}

} // namespace vcl
