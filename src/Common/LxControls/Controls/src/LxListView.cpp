// The skinned list view: window creation, the list-control operations, the
// window's notifications (display information, changes, label editing,
// custom and owner draw), sorting, column auto-size and check-box clicks.
// Painting and drag feedback are in LxListViewPaint.cpp.
#include <QString>
#include <algorithm>

#include "LxControls/LxCommon.h"
#include "LxControls/LxListView.h"
#include "base/WString.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// Drives a Win32 list view window whose data lives in item and column objects. A setter stores its
// value and then sends it or has the window made again, while CreateParams and CreateWnd replay
// the stored fields into each new window. WndProc takes messages in; reflected notifications go on
// to ListNotify, which answers display requests from the item objects and raises the events.
// Sorting and display requests read an item's lParam as a pointer to its object. A label edit in
// progress is held in m_editItem, m_editIndex and m_customEditor, which EndLabelEdit clears.
const EnumInfo kViewStyleInfo{u"TViewStyle", {u"vsIcon", u"vsSmallIcon", u"vsList", u"vsReport"}};
const EnumInfo kSortTypeInfo{u"TSortType", {u"stNone", u"stData", u"stText", u"stBoth"}};

// A change mask can carry several bits but an event reports one kind, so text wins over image and
// image over state. LVIF_TEXT | LVIF_STATE gives ctText; a mask with neither text nor image gives
// ctState.
TItemChange ChangeOf(UINT changed)
{
    if (changed & LVIF_TEXT) return ctText;
    if (changed & LVIF_IMAGE) return ctImage;
    return ctState;
}

// Compares by the rules of the user's locale, not by code unit, and returns a negative, zero or
// positive number as the list view's sort callback needs.
int CompareCaptions(const String& a, const String& b)
{
    return QString::fromUtf16(a.data(), static_cast<qsizetype>(a.size()))
        .localeAwareCompare(QString::fromUtf16(b.data(), static_cast<qsizetype>(b.size())));
}

} // namespace

TClass& TLxCustomListView::Class()
{
    // The lambda runs once, on the first call, and later calls return the same object.
    static TClass cls = [] {
        TClass c(u"TLxCustomListView", &TWinControl::Class(), [](TComponent* o) { return new TLxCustomListView(o); });
        using V = TLxCustomListView;
        // Ties each published name to its accessors. Columns, Groups, IconOptions and Items pass a
        // getter alone, so their objects can be read but not replaced here, while the three image
        // lists can also be set.
        Publisher<V>(c)
            .Color(u"BorderColor", &V::BorderColor, &V::SetBorderColor)
            .Boolean(u"ColLines", &V::ColLines, &V::SetColLines)
            .Boolean(u"RowLines", &V::RowLines, &V::SetRowLines)
            .Color(u"LinesColor", &V::LinesColor, &V::SetLinesColor)
            .Integer(u"LinesWidth", &V::LinesWidth, &V::SetLinesWidth)
            .Boolean(u"NoScroll", &V::NoScroll, &V::SetNoScroll)
            .Boolean(u"OwnerDrawHeader", &V::OwnerDrawHeader, &V::SetOwnerDrawHeader)
            .Boolean(u"ProgLabelCenter", &V::ProgLabelCenter, &V::SetProgLabelCenter)
            .Integer(u"ProgressColumn", &V::ProgressColumn, &V::SetProgressColumn)
            .Integer(u"AllocBy", &V::AllocBy, &V::SetAllocBy)
            .Boolean(u"AllowColumnResize", &V::AllowColumnResize, &V::SetAllowColumnResize)
            .Enum(u"BorderStyle", BorderStyleInfo, &V::BorderStyle, &V::SetBorderStyle)
            .Boolean(u"Checkboxes", &V::Checkboxes, &V::SetCheckboxes)
            .Object(u"Columns", &V::Columns)
            .Boolean(u"ColumnClick", &V::ColumnClick, &V::SetColumnClick)
            .Boolean(u"FlatScrollBars", &V::FlatScrollBars, &V::SetFlatScrollBars)
            .Boolean(u"FullDrag", &V::FullDrag, &V::SetFullDrag)
            .Boolean(u"GridLines", &V::GridLines, &V::SetGridLines)
            .Boolean(u"HotTrack", &V::HotTrack, &V::SetHotTrack)
            .Boolean(u"RowSelect", &V::RowSelect, &V::SetRowSelect)
            .Object(u"Groups", &V::Groups)
            .Boolean(u"GroupView", &V::GroupView, &V::SetGroupView)
            .Boolean(u"HideSelection", &V::HideSelection, &V::SetHideSelection)
            .Integer(u"HoverTime", &V::HoverTime, &V::SetHoverTime)
            .Integer(u"HeaderHeight", &V::HeaderHeight, &V::SetHeaderHeight)
            .Object(u"IconOptions", &V::IconOptions)
            .Object(u"Items", &V::Items)
            .Boolean(u"MultiSelect", &V::MultiSelect, &V::SetMultiSelect)
            .Boolean(u"OwnerDraw", &V::OwnerDraw, &V::SetOwnerDraw)
            .Boolean(u"ReadOnly", &V::ReadOnly, &V::SetReadOnly)
            .Boolean(u"ShowColumnHeaders", &V::ShowColumnHeaders, &V::SetShowColumnHeaders)
            .Boolean(u"ShowWorkAreas", &V::ShowWorkAreas, &V::SetShowWorkAreas)
            .Object(u"SmallImages", &V::SmallImages, &V::SetSmallImages)
            .Object(u"LargeImages", &V::LargeImages, &V::SetLargeImages)
            .Object(u"StateImages", &V::StateImages, &V::SetStateImages)
            .Enum(u"SortType", kSortTypeInfo, &V::SortType, &V::SetSortType)
            .Enum(u"ViewStyle", kViewStyleInfo, &V::ViewStyle, &V::SetViewStyle)
            .Boolean(u"SysDoubleBuffered", &V::SysDoubleBuffered, &V::SetSysDoubleBuffered)
            .Boolean(u"BorderSelect", &V::BorderSelect, &V::SetBorderSelect)
            .Boolean(u"Transparent", &V::Transparent, &V::SetTransparent)
            .Boolean(u"DoubleBuffered", &V::DoubleBuffered, &V::SetDoubleBuffered)
            .Method(u"OnChange", &V::OnChange)
            .Method(u"OnChanging", &V::OnChanging)
            .Method(u"OnColumnClick", &V::OnColumnClick)
            .Method(u"OnColumnDragged", &V::OnColumnDragged)
            .Method(u"OnColumnRightClick", &V::OnColumnRightClick)
            .Method(u"OnCompare", &V::OnCompare)
            .Method(u"OnCustomDraw", &V::OnCustomDraw)
            .Method(u"OnCustomDrawItem", &V::OnCustomDrawItem)
            .Method(u"OnCustomDrawSubItem", &V::OnCustomDrawSubItem)
            .Method(u"OnAdvancedCustomDraw", &V::OnAdvancedCustomDraw)
            .Method(u"OnAdvancedCustomDrawItem", &V::OnAdvancedCustomDrawItem)
            .Method(u"OnAdvancedCustomDrawSubItem", &V::OnAdvancedCustomDrawSubItem)
            .Method(u"OnDeletion", &V::OnDeletion)
            .Method(u"OnDrawItem", &V::OnDrawItem)
            .Method(u"OnEdited", &V::OnEdited)
            .Method(u"OnEditing", &V::OnEditing)
            .Method(u"OnGetImageIndex", &V::OnGetImageIndex)
            .Method(u"OnGetSubItemImage", &V::OnGetSubItemImage)
            .Method(u"OnInfoTip", &V::OnInfoTip)
            .Method(u"OnInsert", &V::OnInsert)
            .Method(u"OnSelectItem", &V::OnSelectItem)
            .Method(u"OnEmptyLabelClick", &V::OnEmptyLabelClick)
            .Method(u"OnClick", &V::OnClick)
            .Method(u"OnDblClick", &V::OnDblClick)
            .Method(u"OnMouseDown", &V::OnMouseDown)
            .Method(u"OnMouseUp", &V::OnMouseUp)
            .Method(u"OnMouseMove", &V::OnMouseMove)
            .Method(u"OnKeyDown", &V::OnKeyDown)
            .Method(u"OnStartDrag", &V::OnStartDrag)
            .Method(u"OnDragOver", &V::OnDragOver)
            .Method(u"OnDragDrop", &V::OnDragDrop)
            .Method(u"OnEndDrag", &V::OnEndDrag);
        return c;
    }();
    return cls;
}

// The owned lists and canvases are built before the body runs, because the setters called there
// may already reach them. The window is not made here; CreateWnd sends it the settings later.
TLxCustomListView::TLxCustomListView(TComponent* owner)
    : TWinControl(owner), m_columns(std::make_unique<TLxListColumns>(this)),
      m_items(std::make_unique<TLxListItems>(this, true)), m_groups(std::make_unique<TLxListGroups>(this)),
      m_workAreas(std::make_unique<TLxWorkAreas>(this)), m_iconOptions(std::make_unique<TLxIconOptions>(this)),
      m_canvas(std::make_unique<TCanvas>()), m_headerCanvas(std::make_unique<TCanvas>()),
      m_dragImages(std::make_unique<TDragImageList>(nullptr)),
      m_scrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
    InitCommonControls();
    // The window captures the mouse and reports clicks itself.
    ControlStyle = (ControlStyle & ~(csCaptureMouse | csClickEvents)) | csDisplayDragImage | csReflector;
    SetBounds(0, 0, 250, 150);
    SetParentColor(false);
    SetColor(clWindow);
    SetTabStop(true);
    m_dragImages->SetSize(32, 32);
    m_exStyle = LVS_EX_BORDERSELECT;
    RefreshHeaderSkin();
}

TLxCustomListView::~TLxCustomListView()
{
    // Set before anything else: DestroyWnd then keeps no items for a next window, and Delete no
    // longer raises OnDeletion.
    m_destroying = true;
    // Items held over from an earlier window are in no window, so the delete-all message below
    // would not reach them.
    m_keptItems.clear();
    // Items go with the window: each deletion frees its object.
    if (HandleAllocated()) SendMessageW(Handle(), LVM_DELETEALLITEMS, 0, 0);
    // The scroll bar goes while the window it is attached to still exists. ReadItemSpacing tests
    // for the null pointer this leaves.
    m_scrollBar.reset();
    DestroyHandle();
}

void TLxCustomListView::ReplaceItemList()
{
    // The assignment destroys the previous list object once the new one has been made.
    m_items = CreateListItems();
}

TLxListItemFactory TLxCustomListView::DefaultItemClass() const
{
    return [](TLxListItems* owner) { return new TLxListItem(owner); };
}

// OnCreateItemClass may put another factory in place of the default one before it is called, which
// lets a handler supply its own item class. The factory gets the current item list as owner.
TLxListItem* TLxCustomListView::CreateListItem()
{
    TLxListItemFactory factory = DefaultItemClass();
    if (OnCreateItemClass) OnCreateItemClass(this, factory);
    return factory(m_items.get());
}

std::unique_ptr<TLxListItems> TLxCustomListView::CreateListItems()
{
    return std::make_unique<TLxListItems>(this, true);
}

// ---- Window ----

void TLxCustomListView::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_LISTVIEWW);
    // Indexed by m_viewStyle, so the order must follow the TViewStyle values: icon, small icon,
    // list, report.
    static constexpr DWORD kViews[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    // LVS_SHAREIMAGELISTS stops the window from destroying the image lists along with itself. They
    // belong to the image list components and are sent again to the next window.
    p.Style |= kViews[m_viewStyle] | LVS_SHAREIMAGELISTS | WS_CLIPCHILDREN;
    if (m_borderStyle == bsSingle) p.Style |= WS_BORDER;
    if (m_iconOptions->Arrangement() == iaLeft) p.Style |= LVS_ALIGNLEFT;
    // Several window styles are the reverse of the property, so here and below the bit is set when
    // the property is off. A read-only view, for instance, simply lacks LVS_EDITLABELS.
    if (!m_readOnly) p.Style |= LVS_EDITLABELS;
    if (!m_multiSelect) p.Style |= LVS_SINGLESEL;
    if (!m_hideSelection) p.Style |= LVS_SHOWSELALWAYS;
    if (m_iconOptions->AutoArrange()) p.Style |= LVS_AUTOARRANGE;
    if (!m_iconOptions->WrapText()) p.Style |= LVS_NOLABELWRAP;
    if (!m_showColumnHeaders) p.Style |= LVS_NOCOLUMNHEADER;
    if (!m_columnClick) p.Style |= LVS_NOSORTHEADER;
    if (m_ownerDraw) p.Style |= LVS_OWNERDRAWFIXED;
    if (m_noScroll) p.Style |= LVS_NOSCROLL;
}

// Replays all stored settings into the new window, then puts back the items DestroyWnd kept.
// Columns come before the items, and the automatic column widths are worked out after both.
void TLxCustomListView::CreateWnd()
{
    TWinControl::CreateWnd();
    HWND wnd = Handle();
    SendExStyles();
    SendColors();
    SendViewFont();
    // A hint for the control to reserve memory for that many items; it adds none.
    if (m_allocBy > 0) SendMessageW(wnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_allocBy), 0);
    // A value of -1 means no hover time was chosen, and the control keeps its own default.
    if (m_hoverTime != -1) SendMessageW(wnd, LVM_SETHOVERTIME, 0, m_hoverTime);
    HookHeader(reinterpret_cast<HWND>(SendMessageW(wnd, LVM_GETHEADER, 0, 0)));
    m_columns->UpdateCols();
    SendImageLists();
    if (!m_keptItems.empty()) {
        m_items->BeginUpdate();
        // The kept items move to a local list first, so the member is already empty while items
        // are being added and notifications arrive.
        std::vector<std::unique_ptr<TLxListItem>> kept = std::move(m_keptItems);
        m_keptItems.clear();
        for (size_t i = 0; i < kept.size(); ++i) {
            // release() gives up the smart pointer's claim, so the object is not freed when the
            // local list goes out of scope.
            TLxListItem* item = kept[i].release();
            // The check state is put on the object before it is added. The bound test covers a
            // list of states shorter than the list of items, which then count as unchecked.
            item->m_checked = i < m_keptChecks.size() && m_keptChecks[i];
            m_items->AddItem(item, -1);
        }
        m_keptChecks.clear();
        // The index is -1 when nothing was selected; no item is found then and the selection stays
        // empty.
        if (TLxListItem* selected = m_items->Item(m_keptSelected)) {
            selected->SetSelected(true);
            selected->MakeVisible(false);
        }
        m_items->EndUpdate();
    }
    AutoSizeColumns();
    SendGroupView();
    SendWorkAreas();
    // Attached after the items and columns are in; ReadItemSpacing below then gives it its scroll
    // units.
    m_scrollBar->AttachControl(this, true);
    ReadItemSpacing();
}

// A window made again takes the items, their check states and the selection
// over; the item objects themselves stay (their Data pointers and identity).
void TLxCustomListView::DestroyWnd()
{
    RemoveInsertCaret();
    StopAutoScroll();
    // Items are kept when the window is to be made again, not when the control itself is going
    // away, in which case the delete path frees them.
    if (HandleAllocated() && !m_destroying && !(ComponentState() & csDestroying)) {
        // ItemIndex finds the first selected item, so that one is selected again in the new
        // window.
        m_keptSelected = ItemIndex();
        m_keptChecks.clear();
        // All check states are read before the first Extract, while every item still has its place
        // in the window. Taking item 0 repeatedly afterwards keeps the order, so m_keptChecks[i]
        // belongs to m_keptItems[i].
        for (int i = 0; i < m_items->Count(); ++i) m_keptChecks.push_back(m_items->Item(i)->Checked());
        while (m_items->Count() > 0) m_keptItems.push_back(m_items->Extract(m_items->Item(0)));
    }
    if (m_header) {
        // The header gets its own procedure back before it is destroyed, and the null handle lets
        // the next window's header be hooked.
        SetWindowLongPtrW(m_header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_headerPrevious));
        m_header = nullptr;
    }
    TWinControl::DestroyWnd();
}

void TLxCustomListView::SendViewFont()
{
    if (!HandleAllocated()) return;
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
    SendMessageW(Handle(), LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font()->Color())));
}

void TLxCustomListView::SendColors()
{
    if (!HandleAllocated()) return;
    // CLR_NONE tells the control to paint no background of its own. The text background gets the
    // same value, or each label would show as a filled box.
    COLORREF colour = Transparent() ? CLR_NONE : ColorToRGB(Color());
    SendMessageW(Handle(), LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour));
    SendMessageW(Handle(), LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(colour));
}

void TLxCustomListView::SendExStyles()
{
    if (!HandleAllocated()) return;
    // These three bits are worked out afresh on each call, whatever m_exStyle holds: sub-item
    // images and info tips go with check boxes being off, double buffering follows
    // m_sysDoubleBuffered.
    DWORD styles = m_exStyle & ~(LVS_EX_SUBITEMIMAGES | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
    if (!Ex(LVS_EX_CHECKBOXES)) styles |= LVS_EX_SUBITEMIMAGES | LVS_EX_INFOTIP;
    if (m_sysDoubleBuffered) styles |= LVS_EX_DOUBLEBUFFER;
    // The state image list is handed over again around the change.
    HWND wnd = Handle();
    // Sending a null list detaches the current state images and returns them, so they can be put
    // back after the styles change.
    auto state = SendMessageW(wnd, LVM_SETIMAGELIST, LVSIL_STATE, 0);
    // A mask of 0 in wParam makes the message replace the whole set of extended styles, so bits
    // missing from styles are switched off.
    SendMessageW(wnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles));
    // The view's own state images win. Without them the detached list goes back if boxes are off;
    // with boxes on nothing is sent here, so the check images made by the control stay in use.
    if (m_images[LVSIL_STATE])
        SendMessageW(wnd, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(m_images[LVSIL_STATE]->Handle()));
    else if (!Ex(LVS_EX_CHECKBOXES))
        SendMessageW(wnd, LVM_SETIMAGELIST, LVSIL_STATE, state);
}

void TLxCustomListView::SetEx(DWORD bit, bool on)
{
    // Sending the styles also swaps the state image list, so a call that changes no bit is left
    // out.
    DWORD next = on ? (m_exStyle | bit) : (m_exStyle & ~bit);
    if (next != m_exStyle) {
        m_exStyle = next;
        SendExStyles();
    }
}

// Turning boxes on keeps the remembered check states; turning them off
// remembers the current ones first.
void TLxCustomListView::SetCheckboxes(bool value)
{
    if (value == Checkboxes()) return;
    std::vector<bool> checks;
    for (int i = 0; i < m_items->Count(); ++i) {
        TLxListItem* item = m_items->Item(i);
        // Turning on takes the state remembered in the object, turning off takes the live one.
        // Both are written to m_checked before the style changes, since the change resets the
        // state images.
        checks.push_back(value ? item->m_checked : item->Checked());
        item->m_checked = checks.back();
    }
    SetEx(LVS_EX_CHECKBOXES, value);
    for (int i = 0; value && i < m_items->Count(); ++i) {
        TLxListItem* item = m_items->Item(i);
        LVITEMW info;
        info.stateMask = LVIS_STATEIMAGEMASK;
        // State images count from 1: 1 is the empty box and 2 the ticked one. The macro shifts the
        // index left by 12 bits, so a checked item gets 0x2000.
        info.state = INDEXTOSTATEIMAGEMASK(checks[static_cast<size_t>(i)] ? 2 : 1);
        SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
        (void)item;
    }
}

void TLxCustomListView::SetSysDoubleBuffered(bool value)
{
    if (value == m_sysDoubleBuffered) return;
    m_sysDoubleBuffered = value;
    SendExStyles();
}

// Serves settings that exist as window styles read in CreateParams. The field must hold the new
// value before RecreateWnd, because the new window is built from it.
void TLxCustomListView::SetRecreating(bool& field, bool on)
{
    if (on == field) return;
    field = on;
    if (HandleAllocated()) RecreateWnd();
}

void TLxCustomListView::SetBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle) return;
    m_borderStyle = value;
    if (HandleAllocated()) RecreateWnd();
}

void TLxCustomListView::SetTransparent(bool value)
{
    // Transparency is kept as the csParentBackground bit of ControlStyle, not in a field. It has
    // to change before SendColors, which picks the background colour by it.
    ControlStyle = value ? ControlStyle | csParentBackground : ControlStyle & ~csParentBackground;
    SendColors();
    Invalidate();
}

int TLxCustomListView::HoverTime() const
{
    // With a window the control is asked, so the answer can be its real default instead of the
    // stored -1.
    if (!HandleAllocated()) return m_hoverTime;
    return static_cast<int>(SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(), LVM_GETHOVERTIME, 0, 0));
}

void TLxCustomListView::SetHoverTime(int value)
{
    m_hoverTime = value;
    if (HandleAllocated()) SendMessageW(Handle(), LVM_SETHOVERTIME, 0, value);
}

void TLxCustomListView::SetImageList(int which, TImageList* list)
{
    // Setting the same list again returns early and leaves the free notification as it is.
    // Otherwise the old list is released from notifying before the new one is registered, so
    // Notification can clear the slot when a list is destroyed.
    if (m_images[which] == list) return;
    if (m_images[which]) m_images[which]->RemoveFreeNotification(this);
    m_images[which] = list;
    if (list) list->FreeNotification(this);
    SendImageLists();
}

void TLxCustomListView::SendImageLists()
{
    if (!HandleAllocated()) return;
    for (int which : {LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE})
        SendMessageW(Handle(), LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                     reinterpret_cast<LPARAM>(m_images[which] ? m_images[which]->Handle() : nullptr));
}

void TLxCustomListView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    // The loop goes on after a match, because one image list may fill several slots and each of
    // them must lose the pointer.
    for (int which = 0; which < 4; ++which)
        if (m_images[which] == component) {
            m_images[which] = nullptr;
            SendImageLists();
        }
}

void TLxCustomListView::Loaded()
{
    TWinControl::Loaded();
    SendGroupView();
    RefreshHeaderSkin();
}

void TLxCustomListView::SetGroupView(bool value)
{
    if (value == m_groupView) return;
    m_groupView = value;
    SendGroupView();
}

void TLxCustomListView::SendGroupView()
{
    if (!HandleAllocated()) return;
    // The mode is switched before UpdateGroups sends the groups.
    SendMessageW(Handle(), LVM_ENABLEGROUPVIEW, m_groupView, 0);
    m_groups->UpdateGroups();
}

void TLxCustomListView::SendWorkAreas()
{
    if (!HandleAllocated()) return;
    std::vector<RECT> areas;
    for (int i = 0; i < m_workAreas->Count(); ++i) areas.push_back(m_workAreas->Items(i)->Rect());
    // A count of 0 with a null pointer removes all work areas, which is why an empty list is still
    // sent.
    SendMessageW(Handle(), LVM_SETWORKAREAS, areas.size(), areas.empty() ? 0 : reinterpret_cast<LPARAM>(areas.data()));
    Invalidate();
}

void TLxCustomListView::SetViewStyle(TViewStyle value)
{
    if (value == m_viewStyle) return;
    m_viewStyle = value;
    if (!HandleAllocated()) return;
    static constexpr DWORD kViews[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    // The view changes in place by swapping the type bits of the style, so the items stay in the
    // window and nothing is created again.
    LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    SetWindowLongW(Handle(), GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~LVS_TYPEMASK) | kViews[value]));
    // Column widths depend on the view, as RefreshColumn treats list and report differently, so
    // the columns are updated after the style.
    m_columns->UpdateColumn(nullptr);
    if (value == vsIcon || value == vsSmallIcon)
        Arrange(m_iconOptions->Arrangement() == iaLeft ? LVA_ALIGNLEFT : LVA_ALIGNTOP);
    ReadItemSpacing();
}

// Under an update lock the new type waits for the last unlock, which sorts.
void TLxCustomListView::SetSortType(TSortType value)
{
    if (m_items->UpdateCount() > 0) {
        m_items->m_savedSort = value;
        return;
    }
    // A type that is already set does not sort again; AlphaSort can be called directly for that.
    if (value == m_sortType) return;
    m_sortType = value;
    // stData needs OnCompare, as the captions are not what it sorts by. Without a handler the type
    // is stored and the order stays.
    if (value == stText || value == stBoth || (value == stData && OnCompare)) AlphaSort();
}

void TLxCustomListView::SetProgressColumn(int value)
{
    // Column 0 is the item itself and cannot show progress, so 0 and negative values all become
    // -1, meaning no progress column.
    value = value <= 0 ? -1 : value;
    if (value == m_progressColumn) return;
    m_progressColumn = value;
    Invalidate();
}

void TLxCustomListView::SetRedraw(bool on)
{
    // Repeated calls with the same value send nothing, so WM_SETREDRAW goes out when the state
    // really changes.
    if (on == m_redrawOn) return;
    m_redrawOn = on;
    if (HandleAllocated()) SendMessageW(Handle(), WM_SETREDRAW, on, 0);
}

// The spacing of the icon styles becomes the scroll bars' units; list and
// report scroll by single pixels.
void TLxCustomListView::ReadItemSpacing()
{
    if (!HandleAllocated() || !m_scrollBar) return;
    int x = 1, y = 1;
    if (m_viewStyle == vsIcon || m_viewStyle == vsSmallIcon) {
        // The low word is the horizontal and the high word the vertical spacing: 0x0020004B gives
        // 75 across and 32 down. The lower limit of 1 keeps the units from being zero.
        auto spacing = static_cast<DWORD>(SendMessageW(Handle(), LVM_GETITEMSPACING, m_viewStyle == vsSmallIcon, 0));
        x = std::max(1, static_cast<int>(LOWORD(spacing)));
        y = std::max(1, static_cast<int>(HIWORD(spacing)));
    }
    m_scrollBar->SetHorzScrollUnit(x);
    m_scrollBar->SetVertScrollUnit(y);
}

// ---- Columns ----

void TLxCustomListView::RefreshColumn(TLxListColumn* column)
{
    if (!HandleAllocated()) return;
    int index = column->Index();
    // Indexed by the column's alignment in the order left, right, centre.
    static constexpr int kFormats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER};
    LVCOLUMNW col;
    col.mask = LVCF_TEXT | LVCF_FMT | LVCF_IMAGE;
    col.pszText = const_cast<LPWSTR>(column->m_caption.c_str());
    // The first column is sent as left-aligned whatever its own alignment is, since the list view
    // requires that of column 0.
    col.fmt = index == 0 ? LVCFMT_LEFT : kFormats[column->m_alignment];
    col.iImage = column->m_imageIndex;
    if (column->m_imageIndex != -1) col.fmt |= LVCFMT_IMAGE | LVCFMT_COL_HAS_IMAGES;
    // A negative width is one of the control's automatic modes, not a size in pixels, so it is
    // left out here and sent by LVM_SETCOLUMNWIDTH below.
    if (column->m_width >= 0) {
        col.mask |= LVCF_WIDTH;
        col.cx = column->m_width;
    }
    HWND wnd = Handle();
    // The window knows a column by m_windowIndex. After columns have been dragged this can differ
    // from Index(), the place in the collection.
    SendMessageW(wnd, LVM_SETCOLUMNW, static_cast<WPARAM>(column->m_windowIndex), reinterpret_cast<LPARAM>(&col));
    bool automatic = column->m_width < 0;
    // In list view there is one width for all columns and the message requires column index 0; in
    // report view the column's own window index is used.
    if (automatic && (m_viewStyle == vsList || m_viewStyle == vsReport))
        SendMessageW(wnd, LVM_SETCOLUMNWIDTH, m_viewStyle == vsList ? 0 : static_cast<WPARAM>(column->m_windowIndex),
                     MAKELPARAM(column->m_width, 0));
}

// The free width shared among the AutoSize columns; a column that its limits
// hold off its share leaves the set and the rest share again.
void TLxCustomListView::AutoSizeColumns()
{
    if (!HandleAllocated() || (ComponentState() & csReading)) return;
    // Starts as the full client width and loses the width of each column that does not size
    // itself, so it is what the AutoSize columns may share. It can fall below zero when the fixed
    // columns are wider than the window.
    int free = ClientWidth();
    std::vector<TLxListColumn*> set;
    for (int i = 0; i < m_columns->Count(); ++i) {
        TLxListColumn* column = m_columns->Items(i);
        if (column->m_autoSize)
            set.push_back(column);
        else
            free -= column->Width();
    }
    if (set.empty()) return;
    m_columns->BeginUpdate();
    bool changed = true;
    // A round without a refused width ends the loop. Each other round removes at least one column
    // from the set, so it ends in any case.
    while (!set.empty() && changed) {
        changed = false;
        int share = free / static_cast<int>(set.size());
        // The first column takes the pixels the division leaves over. With 301 free and three
        // columns the widths are 101, 100 and 100.
        int rest = free % static_cast<int>(set.size());
        std::vector<TLxListColumn*> next;
        for (size_t k = 0; k < set.size(); ++k) {
            int wanted = share + (k == 0 ? rest : 0);
            set[k]->SetWidth(wanted);
            // SetWidth may hold the column to its limits. If the second of three columns stops at
            // 80 of its 100, free drops from 301 to 221 and the other two share again: 111 and
            // 110, which with 80 makes 301.
            if (set[k]->m_width != wanted) {
                free -= set[k]->m_width;
                changed = true;
            } else {
                next.push_back(set[k]);
            }
        }
        set = std::move(next);
    }
    m_columns->EndUpdate();
}

int TLxCustomListView::ColumnAtHeaderPoint(int x) const
{
    int left = 0;
    for (int i = 0; i < m_columns->Count(); ++i) {
        int width = m_columns->Items(i)->Width();
        // Both ends count as inside, so the left column wins on a shared edge. With widths of 100
        // and 50, x = 100 gives column 0, x = 120 gives column 1 and x = 151 gives -1.
        if (x >= left && x <= left + width) return i;
        left += width;
    }
    return -1;
}

// Brings the collection into the order the user has dragged the header into, then raises
// OnColumnDragged.
void TLxCustomListView::ColumnsReordered()
{
    if (!HandleAllocated()) return;
    int n = m_columns->Count();
    std::vector<int> order(static_cast<size_t>(n));
    // Entry i receives the window index of the column shown at place i.
    SendMessageW(Handle(), LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(order.data()));
    std::vector<TLxListColumn*> byWindow(static_cast<size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
        int w = m_columns->Items(i)->m_windowIndex;
        // Columns are looked up by window index through this table, because the collection changes
        // order while the loop below moves them. Indexes outside the range are left out.
        if (w >= 0 && w < n) byWindow[static_cast<size_t>(w)] = m_columns->Items(i);
    }
    m_columns->BeginUpdate();
    for (int i = 0; i < n; ++i)
        if (int k = order[static_cast<size_t>(i)]; k >= 0 && k < n && byWindow[static_cast<size_t>(k)])
            byWindow[static_cast<size_t>(k)]->TCollectionItem::SetIndex(i);
    m_columns->EndUpdate();
    if (OnColumnDragged) OnColumnDragged(this);
}

// ---- List-control operations ----

int TLxCustomListView::ItemIndex() const
{
    if (!HandleAllocated()) return -1;
    return static_cast<int>(SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TLxCustomListView::SetItemIndex(int value)
{
    // A negative value takes the selection from the first selected item. In a multi-select view
    // other selected items keep theirs, and ClearSelection is the way to drop them all.
    if (value < 0) {
        if (TLxListItem* item = Selected()) item->SetSelected(false);
        return;
    }
    if (TLxListItem* item = m_items->Item(value)) item->SetSelected(true);
}

void TLxCustomListView::AddItem(const String& caption, void* data)
{
    TLxListItem* item = m_items->Add();
    item->SetCaption(caption);
    item->SetData(data);
}

void TLxCustomListView::Clear()
{
    m_items->BeginUpdate();
    m_items->Clear();
    m_items->EndUpdate();
}

void TLxCustomListView::ClearSelection()
{
    for (int i = 0; i < m_items->Count(); ++i) m_items->Item(i)->SetSelected(false);
}

void TLxCustomListView::SelectAll()
{
    for (int i = 0; i < m_items->Count(); ++i) m_items->Item(i)->SetSelected(true);
}

void TLxCustomListView::DeleteSelected()
{
    m_items->BeginUpdate();
    // Goes from the end, so that a deletion does not shift the items still to be visited. With
    // items 1 and 3 selected, 3 goes first and 1 keeps its index.
    for (int i = m_items->Count() - 1; i >= 0; --i)
        if (TLxListItem* item = m_items->Item(i); item && item->Selected()) delete item;
    m_items->EndUpdate();
}

int TLxCustomListView::SelCount() const
{
    return HandleAllocated() ? static_cast<int>(SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(),
                                                             LVM_GETSELECTEDCOUNT, 0, 0))
                             : 0;
}

TLxListItem* TLxCustomListView::Selected() const
{
    // Relies on the item list returning null for -1, so an empty selection gives a null pointer.
    return m_items->Item(ItemIndex());
}

TLxListItem* TLxCustomListView::ItemFocused() const
{
    if (!HandleAllocated()) return nullptr;
    return m_items->Item(static_cast<int>(SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(), LVM_GETNEXTITEM,
                                                       static_cast<WPARAM>(-1), LVNI_FOCUSED)));
}

TLxListItem* TLxCustomListView::GetItemAt(int x, int y) const
{
    if (!HandleAllocated()) return nullptr;
    LVHITTESTINFO info;
    info.pt = POINT{x, y};
    int index = static_cast<int>(
        SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // The flags must show a hit on the icon, the label or the state image; a point elsewhere gives
    // null.
    return (info.flags & LVHT_ONITEM) ? m_items->Item(index) : nullptr;
}

// The states argument is a set with one bit per state, at position 1 << state. An item must have
// all of the given states to match. A null start begins at -1 and so includes item 0, whereas a
// given start item is itself passed over.
TLxListItem* TLxCustomListView::GetNextItem(TLxListItem* start, TSearchDirection direction, unsigned states) const
{
    if (!HandleAllocated()) return nullptr;
    // Indexed by TSearchDirection, so both must keep the order left, right, above, below, all.
    // FindItemAt uses the same order for its key codes.
    static constexpr UINT kDirections[] = {LVNI_TOLEFT, LVNI_TORIGHT, LVNI_ABOVE, LVNI_BELOW, LVNI_ALL};
    UINT flags = kDirections[direction];
    if (states & (1u << isCut)) flags |= LVNI_CUT;
    if (states & (1u << isDropHilited)) flags |= LVNI_DROPHILITED;
    if (states & (1u << isFocused)) flags |= LVNI_FOCUSED;
    if (states & (1u << isSelected)) flags |= LVNI_SELECTED;
    int from = start ? start->GetIndex() : -1;
    return m_items->Item(static_cast<int>(SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(), LVM_GETNEXTITEM,
                                                       static_cast<WPARAM>(from), flags)));
}

TLxListItem* TLxCustomListView::FindItemAt(POINT point, TSearchDirection direction) const
{
    if (!HandleAllocated()) return nullptr;
    static constexpr UINT kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, 0};
    LVFINDINFOW find;
    // The control looks for the item nearest to the point in the direction of an arrow key, a
    // search it supports in the icon views.
    find.flags = LVFI_NEARESTXY;
    find.pt = point;
    find.vkDirection = kKeys[direction];
    return m_items->Item(static_cast<int>(SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(), LVM_FINDITEMW,
                                                       static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find))));
}

TLxListItem* TLxCustomListView::DropTarget() const
{
    TLxListItem* hilited = GetNextItem(nullptr, sdAll, 1u << isDropHilited);
    // The window's own highlight comes first. The remembered item answers when no item is
    // highlighted.
    return hilited ? hilited : m_dropTarget;
}

void TLxCustomListView::SetDropTarget(TLxListItem* item)
{
    // The old highlight is removed first, so two items are not shown as the target at once.
    // Passing null just clears it.
    if (TLxListItem* old = GetNextItem(nullptr, sdAll, 1u << isDropHilited)) old->SetDropTarget(false);
    m_dropTarget = item;
    if (item) item->SetDropTarget(true);
}

TLxListItem* TLxCustomListView::TopItem() const
{
    // The control has a top index in list and report view; the icon views have no such row, so the
    // answer is null.
    if (!HandleAllocated() || (m_viewStyle != vsList && m_viewStyle != vsReport)) return nullptr;
    return m_items->Item(
        static_cast<int>(SendMessageW(const_cast<TLxCustomListView*>(this)->Handle(), LVM_GETTOPINDEX, 0, 0)));
}

int TLxCustomListView::VisibleRowCount() const
{
    if (!HandleAllocated()) return 1;
    auto* self = const_cast<TLxCustomListView*>(this);
    if (m_viewStyle == vsList || m_viewStyle == vsReport)
        return std::max(1, static_cast<int>(SendMessageW(self->Handle(), LVM_GETCOUNTPERPAGE, 0, 0)));
    auto spacing = static_cast<DWORD>(SendMessageW(self->Handle(), LVM_GETITEMSPACING, m_viewStyle == vsSmallIcon, 0));
    int x = std::max(1, static_cast<int>(LOWORD(spacing))), y = std::max(1, static_cast<int>(HIWORD(spacing)));
    // In the icon views this is the number of items that fit along one line: across when icons are
    // arranged from the top, down otherwise. A client width of 250 with a spacing of 75 gives 3.
    // The result is at least 1, so callers may divide by it.
    return std::max(1, m_iconOptions->Arrangement() == iaTop ? self->ClientWidth() / x : self->ClientHeight() / y);
}

void TLxCustomListView::Arrange(UINT code)
{
    if (HandleAllocated()) SendMessageW(Handle(), LVM_ARRANGE, code, 0);
}

// ---- Sorting ----

namespace {

// Lives on AlphaSort's stack. That is enough because SendMessageW returns after the sort is
// finished.
struct SortContext {
    TLxCustomListView* view;
    const TLxLVCompareEvent* compare;
};

int CompareItems(LPARAM a, LPARAM b, LPARAM context)
{
    auto* c = reinterpret_cast<SortContext*>(context);
    auto* first = reinterpret_cast<TLxListItem*>(a);
    auto* second = reinterpret_cast<TLxListItem*>(b);
    if (*c->compare) {
        // Starts as 0, so a handler that leaves the result alone makes the two items equal.
        int result = 0;
        (*c->compare)(c->view, first, second, 0, result);
        return result;
    }
    return CompareCaptions(first->Caption(), second->Caption());
}

} // namespace

bool TLxCustomListView::AlphaSort()
{
    // The order lives in the window, so without one nothing is sorted and the result is false.
    if (!HandleAllocated()) return false;
    SortContext context{this, &OnCompare};
    // The control passes wParam on to each comparison as its third argument and calls the function
    // given in lParam with the lParam values of two items.
    SendMessageW(Handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context), reinterpret_cast<LPARAM>(&CompareItems));
    return true;
}

// ---- Notifications ----

bool TLxCustomListView::CanChange(TLxListItem* item, UINT change)
{
    bool allow = true;
    if (OnChanging) OnChanging(this, item, ChangeOf(change), allow);
    return allow;
}

void TLxCustomListView::Change(TLxListItem* item, UINT change)
{
    if (OnChange) OnChange(this, item, ChangeOf(change));
}

bool TLxCustomListView::CanEdit(TLxListItem* item)
{
    bool allow = true;
    if (OnEditing) OnEditing(this, item, allow);
    return allow;
}

void TLxCustomListView::ColClick(TLxListColumn* column)
{
    if (OnColumnClick) OnColumnClick(this, column);
}

void TLxCustomListView::ColRightClick(TLxListColumn* column, POINT point)
{
    if (OnColumnRightClick) OnColumnRightClick(this, column, point);
}

void TLxCustomListView::InsertItem(TLxListItem* item)
{
    if (OnInsert) OnInsert(this, item);
}

void TLxCustomListView::SortMarkChanged(TLxListColumn* column)
{
    if (OnSortMarkChanged) OnSortMarkChanged(column, column->SortMark());
}

// Runs when the window drops an item, whether the window or the item object began the deletion.
// Items being moved are taken out and put back, so for them nothing is reported or freed.
void TLxCustomListView::Delete(TLxListItem* item)
{
    if (!item || item->m_deletionReported || m_items->Moving()) return;
    // An open label edit is cancelled while the item still exists, so the edit state does not keep
    // a pointer to a freed object.
    if (item == m_editItem) SendMessageW(Handle(), LVM_CANCELEDITLABEL, 0, 0);
    if (OnDeletion && !m_destroying) OnDeletion(this, item);
    // Marked before the object is deleted, so a second notification for the same item does
    // nothing.
    item->m_deletionReported = true;
    // The window is deleting it already: the object must not ask it again.
    item->m_windowDeleting = true;
    // When m_deleting is set the object's own destruction is already running and led here, so
    // deleting it again would free it twice.
    if (!item->m_deleting) delete item;
}

void TLxCustomListView::GetImageIndex(TLxListItem* item)
{
    if (OnGetImageIndex) OnGetImageIndex(this, item);
}

// The item's own text is handed over by pointer: no buffer cuts it.
void TLxCustomListView::GetDispInfo(TLxListItem* item, LVITEMW& info)
{
    if (info.mask & LVIF_TEXT) {
        if (info.iSubItem == 0)
            info.pszText = const_cast<LPWSTR>(item->m_caption.c_str());
        else {
            // Sub-item 1 is the first entry of m_subItems, hence the minus one. A column without
            // an entry shows empty text. The member m_dispText keeps the string alive after the
            // return, while the window still reads the pointer.
            m_dispText = info.iSubItem - 1 < item->m_subItems->Count() ? item->m_subItems->Get(info.iSubItem - 1)
                                                                       : String();
            info.pszText = m_dispText.data();
        }
    }
    if (info.mask & LVIF_IMAGE) {
        if (info.iSubItem == 0) {
            // The handler runs first, so an image index it sets on the item is the one handed over
            // in the next line.
            GetImageIndex(item);
            info.iImage = item->GetImageIndex();
        } else {
            int image = item->SubItemImage(info.iSubItem - 1);
            if (OnGetSubItemImage) OnGetSubItemImage(this, item, info.iSubItem - 1, image);
            info.iImage = image;
        }
    }
    if (info.mask & LVIF_STATE) {
        // State images take precedence over check boxes. They count from 1 in the window, so
        // m_stateIndex 0 becomes image 1 and -1 becomes 0, which means no image.
        if (m_images[LVSIL_STATE]) {
            info.stateMask |= LVIS_STATEIMAGEMASK;
            info.state |= INDEXTOSTATEIMAGEMASK(item->m_stateIndex + 1);
        } else if (Checkboxes() && item->m_checkBoxVisible) {
            info.stateMask |= LVIS_STATEIMAGEMASK;
            info.state |= INDEXTOSTATEIMAGEMASK(item->Checked() ? 2 : 1);
        }
    }
    if (info.mask & LVIF_INDENT) info.iIndent = item->m_indent;
    if (info.mask & LVIF_GROUPID) info.iGroupId = item->m_groupId;
}

// Answers the notifications the parent reflects back as CN_NOTIFY. m.Result goes back to the
// control, and what it means depends on the code: 1 refuses a change but suppresses further delete
// messages for a delete-all.
void TLxCustomListView::ListNotify(TMessage& m)
{
    auto& hdr = *reinterpret_cast<NMHDR*>(m.LParam);
    auto& nm = reinterpret_cast<NMLISTVIEW&>(hdr);
    switch (hdr.code) {
    case LVN_ITEMCHANGING:
        // A result of 1 keeps the control from making the change.
        if (TLxListItem* item = m_items->Item(nm.iItem); item && !CanChange(item, nm.uChanged)) m.Result = 1;
        break;
    case LVN_ITEMCHANGED:
        if (TLxListItem* item = m_items->Item(nm.iItem)) {
            Change(item, nm.uChanged);
            if (nm.uChanged & LVIF_STATE) {
                // The XOR shows whether the selection bit really changed, so OnSelectItem is not
                // raised when only the focus moves.
                if (((nm.uNewState ^ nm.uOldState) & LVIS_SELECTED) && OnSelectItem)
                    OnSelectItem(this, item, (nm.uNewState & LVIS_SELECTED) != 0);
                // The state image index sits in bits 12 to 15: 0x2000 >> 12 is 2, the ticked box,
                // and 0x1000 gives 1, the empty one.
                if (((nm.uNewState ^ nm.uOldState) & LVIS_STATEIMAGEMASK) && OnItemChecked)
                    OnItemChecked(this, item, ((nm.uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2);
            }
        }
        break;
    case LVN_INSERTITEM:
        // Moving an item inserts it again, and that must not look like a new item to OnInsert.
        if (!m_items->Moving()) InsertItem(m_items->Item(nm.iItem));
        break;
    case LVN_DELETEITEM:
        Delete(m_items->Item(nm.iItem));
        m.Result = 1;
        break;
    case LVN_DELETEALLITEMS:
        // All items are reported and freed here. The result of 1 then tells the control not to
        // send LVN_DELETEITEM for each of them.
        for (int i = m_items->Count() - 1; i >= 0; --i) Delete(m_items->Item(i));
        m.Result = 1;
        break;
    case LVN_COLUMNCLICK:
        // The notification carries the window index of the column, so the columns are searched for
        // it instead of using it as a place in the collection.
        if (nm.iSubItem >= 0 && nm.iSubItem < m_columns->Count())
            for (int i = 0; i < m_columns->Count(); ++i)
                if (m_columns->Items(i)->m_windowIndex == nm.iSubItem) ColClick(m_columns->Items(i));
        break;
    case LVN_BEGINLABELEDITW: BeginLabelEdit(reinterpret_cast<NMLVDISPINFOW&>(hdr), m.Result); break;
    case LVN_ENDLABELEDITW:
        // EndLabelEdit has set the caption itself by now. The result of 0 keeps the control from
        // also storing the text it passed.
        EndLabelEdit(reinterpret_cast<NMLVDISPINFOW&>(hdr));
        m.Result = 0;
        break;
    case LVN_GETDISPINFOW: {
        auto& di = reinterpret_cast<NMLVDISPINFOW&>(hdr);
        auto* item = reinterpret_cast<TLxListItem*>(di.item.lParam);
        // The pointer in lParam is the direct way to the item; when it is null the index is used
        // to look it up.
        if (!item) item = m_items->Item(di.item.iItem);
        if (item) {
            m_dispInfoItem = item;
            item->m_cachedIndex = di.item.iItem;
            GetDispInfo(item, di.item);
        }
        break;
    }
    case NM_CUSTOMDRAW: m.Result = CustomDrawNotify(reinterpret_cast<NMLVCUSTOMDRAW&>(hdr)); break;
    case NM_CLICK:
        // Tells LButtonDown that the click was already reported while the control was handling the
        // press.
        m_clicked = true;
        Click();
        break;
    case NM_DBLCLK: DblClick(); break;
    default: break;
    }
    m_dispInfoItem = nullptr;
}

// ---- Label editing ----

namespace {

constexpr LPCWSTR kEditorProp = u"LxListViewEditor";

String WindowText(HWND wnd)
{
    // The length does not count the closing null, so one more is allowed when reading: for 5
    // characters the call gets 6, and the null lands on the string's own terminator.
    String text(static_cast<size_t>(GetWindowTextLengthW(wnd)), u'\0');
    GetWindowTextW(wnd, text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

} // namespace

void TLxCustomListView::BeginLabelEdit(NMLVDISPINFOW& di, LRESULT& result)
{
    TLxListItem* item = m_items->Item(di.item.iItem);
    // A result of 1 refuses the edit. That happens when there is no such item or when OnEditing
    // says no.
    if (!item || !CanEdit(item)) {
        result = 1;
        return;
    }
    // The item is stored before the editor is shown and moved, because EditWndProc needs it to
    // find the label's place.
    m_editItem = item;
    m_editIndex = di.item.iItem;
    result = 0;
    if (!m_customEditor) return;
    // The property both leads EditorProc to the view and marks a window that is already hooked.
    // Hooking it twice would store EditorProc as its own predecessor and make it call itself
    // without end.
    if (!GetPropW(m_customEditor, kEditorProp)) {
        SetPropW(m_customEditor, kEditorProp, reinterpret_cast<HANDLE>(this));
        m_editorPrevious = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m_customEditor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditorProc)));
    }
    ::SetFocus(m_customEditor);
    ShowWindow(m_customEditor, SW_SHOW);
    // The editor procedure turns this move into the label's place.
    SetWindowPos(m_customEditor, nullptr, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER);
}

// The handler's window takes the place of the window's own editor, with
// the whole text it holds.
HWND TLxCustomListView::TakeCustomEditor(HWND platformEditor)
{
    // Without a handler, or when it supplies no window, the control's own editor is returned
    // untouched.
    HWND custom = OnGetEditControl ? OnGetEditControl(this) : nullptr;
    if (!custom) return platformEditor;
    if (platformEditor) {
        // The text is copied over before the platform editor is destroyed, as it is gone with the
        // window.
        String text = WindowText(platformEditor);
        SetWindowTextW(custom, text.c_str());
        DestroyWindow(platformEditor);
    }
    m_customEditor = custom;
    return custom;
}

// With a supplied editor the control's own label edit is not started. The method plays its part
// instead and sends the view the begin notification, so that BeginLabelEdit asks OnEditing as
// usual.
void TLxCustomListView::EditLabel(TMessage& m)
{
    HWND custom = OnGetEditControl ? OnGetEditControl(this) : nullptr;
    if (!custom) {
        TWinControl::WndProc(m);
        return;
    }
    // Going through INT_PTR keeps an index of -1 negative. No item is found for it, BeginLabelEdit
    // refuses, and the editor is destroyed with a result of 0.
    int index = static_cast<int>(static_cast<INT_PTR>(m.WParam));
    TLxListItem* item = m_items->Item(index);
    SetWindowLongPtrW(custom, GWLP_ID, 1);
    SetWindowTextW(custom, item ? item->Caption().c_str() : u"");
    // Set before the notification, because BeginLabelEdit checks this member to decide whether
    // there is an editor to hook and show.
    m_customEditor = custom;
    m.Result = reinterpret_cast<LRESULT>(custom);
    NMLVDISPINFOW di;
    di.hdr.hwndFrom = Handle();
    di.hdr.code = LVN_BEGINLABELEDITW;
    di.item.iItem = index;
    di.item.lParam = reinterpret_cast<LPARAM>(item);
    if (Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&di)) != 0) {
        // Cleared before the window is destroyed, so the member does not name a dead window.
        m_customEditor = nullptr;
        DestroyWindow(custom);
        m.Result = 0;
    }
}

// Sends the notification the control would send at the end of its own edit, so both kinds of
// editor finish in EndLabelEdit. A null text stands for a cancelled edit.
void TLxCustomListView::NotifyEndEdit(int index, const String* text)
{
    String copy = text ? *text : String();
    NMLVDISPINFOW di;
    di.hdr.hwndFrom = Handle();
    di.hdr.code = LVN_ENDLABELEDITW;
    di.item.iItem = index;
    di.item.pszText = text ? copy.data() : nullptr;
    Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&di));
}

void TLxCustomListView::EndLabelEdit(const NMLVDISPINFOW& di)
{
    // The remembered item is preferred, as its index may have changed since the edit began.
    TLxListItem* item = m_editItem ? m_editItem : m_items->Item(di.item.iItem);
    // Cleared before the editor is hidden. Hiding takes the focus away, and the resulting EndEdit
    // call must find no edit in progress.
    m_editItem = nullptr;
    m_editIndex = -1;
    // A null text means the edit was cancelled and the caption stays; an empty string is a real
    // result and is taken.
    if (item && di.item.pszText) Edit(item, String(base::View(di.item.pszText)));
    if (HWND custom = std::exchange(m_customEditor, nullptr)) {
        ShowWindow(custom, SW_HIDE);
        DestroyWindow(custom);
    }
}

void TLxCustomListView::Edit(TLxListItem* item, const String& text)
{
    String s = text;
    // The handler may alter the text, and what it leaves becomes the caption.
    if (OnEdited) OnEdited(this, item, s);
    item->SetCaption(s);
}

// The editor's whole text, however long: the window's text buffers of 260
// characters do not apply here.
void TLxCustomListView::EndEdit(bool takeText)
{
    // Returning when no edit is open makes the call harmless for scrolling and focus changes, and
    // stops a second end from within the first.
    if (!m_editItem || !HandleAllocated()) return;
    if (m_customEditor) {
        String text = WindowText(m_customEditor);
        NotifyEndEdit(m_editIndex, takeText ? &text : nullptr);
        return;
    }
    // Kept in a local variable, as the cancel message below leads to EndLabelEdit, which clears
    // m_editItem.
    TLxListItem* item = m_editItem;
    String text;
    if (HWND editor = reinterpret_cast<HWND>(SendMessageW(Handle(), LVM_GETEDITCONTROL, 0, 0)); editor && takeText)
        text = WindowText(editor);
    // Cancelling makes the control close its editor and report a null text, so EndLabelEdit
    // changes no caption. The text therefore has to be read beforehand and is applied afterwards
    // by Edit.
    SendMessageW(Handle(), LVM_CANCELEDITLABEL, 0, 0);
    m_editItem = nullptr;
    m_editIndex = -1;
    if (takeText) Edit(item, text);
}

LRESULT TLxCustomListView::EditorProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* view = reinterpret_cast<TLxCustomListView*>(GetPropW(wnd, kEditorProp));
    if (!view) return DefWindowProcW(wnd, msg, wParam, lParam);
    WNDPROC previous = view->m_editorPrevious;
    // This is the last message a window gets, so the property is removed and the old procedure put
    // back before it is passed on.
    if (msg == WM_NCDESTROY) {
        RemovePropW(wnd, kEditorProp);
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return CallWindowProcW(previous, wnd, msg, wParam, lParam);
    }
    TMessage m{msg, wParam, lParam, 0};
    // An exception from an event handler must not pass through the system's message dispatch, so
    // it is reported here.
    try {
        view->EditWndProc(m);
    } catch (...) {
        Application()->HandleException(view);
    }
    return m.Result;
}

// The supplied editor: Return takes the text, Escape and a focus move away
// drop it; keys go through the view's key events; it sits on the label.
void TLxCustomListView::EditWndProc(TMessage& m)
{
    HWND editor = m_customEditor;
    auto previous = [&] { m.Result = CallWindowProcW(m_editorPrevious, editor, m.Msg, m.WParam, m.LParam); };
    if (!editor) {
        m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
        return;
    }
    switch (m.Msg) {
    case WM_KILLFOCUS: {
        auto to = reinterpret_cast<HWND>(m.WParam);
        // The editor handles the loss of focus first, since EndEdit may destroy it.
        previous();
        // Focus may move to a child of the editor, such as the edit field inside a combo box,
        // without ending the edit.
        if (to != editor && !IsChild(editor, to)) EndEdit(false);
        return;
    }
    case WM_KEYDOWN:
        if (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) {
            EndEdit(m.WParam == VK_RETURN);
            return;
        } else {
            WORD key = static_cast<WORD>(m.WParam);
            // A handler can use a key up or set it to 0; in both cases the editor does not see it.
            // Otherwise the key may have been changed, and the new one is passed on.
            if (FireKeyDown(key, KeyDataToShiftState(m.LParam)) || key == 0) return;
            m.WParam = key;
        }
        break;
    case WM_KEYUP: {
        WORD key = static_cast<WORD>(m.WParam);
        if (FireKeyUp(key, KeyDataToShiftState(m.LParam)) || key == 0) return;
        break;
    }
    case WM_CHAR: {
        // Return and Escape were acted on at WM_KEYDOWN, so their characters are dropped.
        if (m.WParam == u'\r' || m.WParam == 0x1B) return;
        WCHAR key = static_cast<WCHAR>(m.WParam);
        if (FireKeyPress(key) || key == 0) return;
        m.WParam = key;
        break;
    }
    case WM_WINDOWPOSCHANGING:
        // Answers the move BeginLabelEdit makes to 0, 0 with size 0. A label from 20, 40 to 120,
        // 58 puts the editor at 23, 40 with a width of 96 and a height of 18. A larger size asked
        // for by the caller is kept.
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam); pos && m_editItem && !(pos->flags & SWP_NOMOVE)) {
            RECT label = m_editItem->DisplayRect(drLabel);
            pos->x = label.left + 3;
            pos->y = label.top;
            pos->cx = std::max<int>(pos->cx, label.right - label.left - 4);
            pos->cy = std::max<int>(pos->cy, label.bottom - label.top);
            // Without clearing this flag the width and height set above would be ignored.
            pos->flags &= ~SWP_NOSIZE;
        }
        break;
    default: break;
    }
    previous();
}

// ---- Hints ----

// Over an item the hint is its caption as OnInfoTip leaves it; elsewhere none.
void TLxCustomListView::ShowInfoTip(String& hint, LRESULT& result)
{
    POINT p;
    GetCursorPos(&p);
    p = ScreenToClient(p);
    TLxListItem* item = GetItemAt(p.x, p.y);
    // A result of 1 means that no hint is to be shown.
    if (!item) {
        result = 1;
        return;
    }
    String tip = item->Caption();
    // Called without a test, so the caller must make sure a handler is set, as the CM_HINTSHOW
    // case does.
    OnInfoTip(this, item, tip);
    hint = tip;
    result = 0;
}

// ---- Custom and owner draw ----

bool TLxCustomListView::IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage) const
{
    bool subItem = (stage == cdPrePaint ? (OnCustomDrawSubItem || OnAdvancedCustomDrawSubItem)
                                        : static_cast<bool>(OnAdvancedCustomDrawSubItem)) ||
                   (m_viewStyle == vsReport && m_progressColumn > 0);
    bool item = (stage == cdPrePaint ? (OnCustomDrawItem || OnAdvancedCustomDrawItem)
                                     : static_cast<bool>(OnAdvancedCustomDrawItem)) ||
                subItem;
    switch (target) {
    case dtSubItem: return subItem;
    case dtItem: return item;
    case dtControl:
        // Column or row lines also need the control's paint stage, even when no handler is set,
        // because CustomDraw draws them.
        return (stage == cdPrePaint ? (OnCustomDraw || OnAdvancedCustomDraw)
                                    : static_cast<bool>(OnAdvancedCustomDraw)) ||
               item || (stage == cdPrePaint && (m_colLines || m_rowLines));
    }
    return false;
}

bool TLxCustomListView::CustomDraw(const RECT& rect, TCustomDrawStage stage)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDraw) OnCustomDraw(this, rect, defaultDraw);
    // Runs after the simple event and receives its answer, so the advanced handler has the last
    // word. The item and sub-item methods follow the same order.
    if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, rect, stage, defaultDraw);
    if (stage == cdPrePaint) DrawColumnLines(true);
    return defaultDraw;
}

bool TLxCustomListView::CustomDrawItem(TLxListItem* item, TCustomDrawState state, TCustomDrawStage stage)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDrawItem) OnCustomDrawItem(this, item, state, defaultDraw);
    if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, item, state, stage, defaultDraw);
    return defaultDraw;
}

bool TLxCustomListView::CustomDrawSubItem(TLxListItem* item, int subItem, TCustomDrawState state,
                                          TCustomDrawStage stage)
{
    bool defaultDraw = true;
    if (stage == cdPrePaint && OnCustomDrawSubItem) OnCustomDrawSubItem(this, item, subItem, state, defaultDraw);
    if (OnAdvancedCustomDrawSubItem) OnAdvancedCustomDrawSubItem(this, item, subItem, state, stage, defaultDraw);
    return defaultDraw;
}

LRESULT TLxCustomListView::CustomDrawNotify(NMLVCUSTOMDRAW& cd)
{
    DWORD stage = cd.nmcd.dwDrawStage;
    // The low bits count the stages from 1, the enum from 0: CDDS_ITEMPREPAINT is 0x10001, which
    // leaves 1 and gives cdPrePaint.
    auto stageOf = [](DWORD s) { return static_cast<TCustomDrawStage>((s & 0xF) - 1); };
    LRESULT result = CDRF_DODEFAULT;
    // The device context belongs to the control and is valid for this notification, so the canvas
    // is detached from it again at the end.
    m_canvas->SetHandle(cd.nmcd.hdc);
    m_canvas->SetFont(Font());
    m_canvas->Brush()->SetColor(Color());
    if (!(stage & CDDS_ITEM)) {
        TCustomDrawStage s = stageOf(stage);
        if (IsCustomDrawn(dtControl, s) && !CustomDraw(cd.nmcd.rc, s)) {
            result = CDRF_SKIPDEFAULT;
        } else if (stage == CDDS_PREPAINT) {
            // The control sends item notifications when they are asked for at this point, so a
            // handler at an inner level depends on this answer.
            if (IsCustomDrawn(dtItem, cdPrePaint) || IsCustomDrawn(dtItem, cdPreErase) ||
                IsCustomDrawn(dtSubItem, cdPrePaint))
                result |= CDRF_NOTIFYITEMDRAW;
            if (IsCustomDrawn(dtItem, cdPostPaint)) result |= CDRF_NOTIFYPOSTPAINT;
            if (IsCustomDrawn(dtItem, cdPostErase)) result |= CDRF_NOTIFYPOSTERASE;
        }
    } else {
        TLxListItem* item = m_items->Item(static_cast<int>(cd.nmcd.dwItemSpec));
        TCustomDrawState state = cd.nmcd.uItemState;
        TCustomDrawStage s = stageOf(stage & ~(CDDS_ITEM | CDDS_SUBITEM));
        bool sub = (stage & CDDS_SUBITEM) != 0;
        // The colours before the handler runs. Comparing with them afterwards shows whether the
        // handler chose its own, and just those are passed on to the control.
        TColor fontColor = m_canvas->Font()->Color(), brushColor = m_canvas->Brush()->Color();
        bool keep = sub ? CustomDrawSubItem(item, cd.iSubItem, state, s) : CustomDrawItem(item, state, s);
        // The progress bar is drawn when the handlers left the cell to default drawing; once it is
        // drawn, the control must not paint over it.
        if (keep && sub && s == cdPrePaint && DrawProgressCell(cd, item)) keep = false;
        if (!keep) {
            result = CDRF_SKIPDEFAULT;
        } else if (s == cdPrePaint) {
            if (m_canvas->Font()->Color() != fontColor) cd.clrText = ColorToRGB(m_canvas->Font()->Color());
            if (m_canvas->Brush()->Color() != brushColor) cd.clrTextBk = ColorToRGB(m_canvas->Brush()->Color());
            result |= CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYPOSTERASE;
            // Sub-item notifications are asked for on the item's answer, not when the answer is
            // for a sub-item itself.
            if (!sub && IsCustomDrawn(dtSubItem, cdPrePaint)) result |= CDRF_NOTIFYSUBITEMDRAW;
        }
    }
    m_canvas->SetHandle(nullptr);
    return result;
}

void TLxCustomListView::DrawItem(TLxListItem* item, const RECT& rect, UINT state)
{
    // A handler does the whole drawing. Without one the row is filled and shows just the caption,
    // even in report view.
    if (OnDrawItem) {
        OnDrawItem(this, item, rect, state);
        return;
    }
    m_canvas->FillRect(rect);
    if (item) m_canvas->TextOut(rect.left + 2, rect.top, item->Caption());
}

// ---- Mouse ----

// A press on an item's box toggles it without the window's own handling.
bool TLxCustomListView::MouseDownOnCheckBox(TMessage& m)
{
    // With state images set the picture beside the item is not a check box, so the press is left
    // to the normal handling.
    if (!Checkboxes() || m_images[LVSIL_STATE]) return false;
    LVHITTESTINFO info;
    info.pt = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    int index = static_cast<int>(SendMessageW(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // The index is tested first because LVHT_ABOVE has the same value as LVHT_ONITEMSTATEICON.
    // Comparing the masked flags for equality also rejects a hit that reports the whole item, 0xE,
    // and not just the state image, 0x8.
    if (index < 0 || (info.flags & LVHT_ONITEM) != LVHT_ONITEMSTATEICON) return false;
    if (TLxListItem* item = m_items->Item(index); item && item->m_checkBoxVisible) item->SetChecked(!item->Checked());
    // The press is used up even when the item shows no box, so it does not select the item either.
    return true;
}

void TLxCustomListView::LButtonDown(TMessage& m)
{
    if (MouseDownOnCheckBox(m)) return;
    if (!(ComponentState() & csDesigning) && CanFocus()) SetFocus();
    // Cleared before the control handles the press, during which NM_CLICK may set it again.
    m_clicked = false;
    TWinControl::WndProc(m);
    if (m_clicked) return;
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    TLxListItem* item = GetItemAt(p.x, p.y);
    bool modifiers = m_multiSelect && (m.WParam & (MK_SHIFT | MK_CONTROL));
    if (DragMode() == dmAutomatic && item && item->Selected() && !modifiers) BeginDrag(false);
}

// Cases that return have fully handled the message; those that break fall through to the inherited
// handling at the end.
void TLxCustomListView::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CN_NOTIFY: ListNotify(m); return;
    case WM_NOTIFY:
        // The header is a child of the list view, so its notifications arrive here as WM_NOTIFY,
        // unlike the view's own, which come back as CN_NOTIFY.
        if (m_header && m.LParam && reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom == m_header) {
            HeaderNotify(m);
            return;
        }
        break;
    case CN_DRAWITEM: {
        auto& dis = *reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        m_canvas->SetHandle(dis.hDC);
        m_canvas->SetFont(Font());
        m_canvas->Brush()->SetColor(Color());
        // An item number of -1 is sent for an empty list, where just the background is filled.
        if (static_cast<int>(dis.itemID) == -1)
            m_canvas->FillRect(dis.rcItem);
        else
            DrawItem(m_items->Item(static_cast<int>(dis.itemID)), dis.rcItem, dis.itemState);
        m_canvas->SetHandle(nullptr);
        m.Result = TRUE;
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The check-box test also toggles the box, so when it returns true the press is finished
        // and both conditions let it end at the return. Double clicks come here too, so a quick
        // second click on a box toggles it back.
        if (DragMode() == dmAutomatic && !MouseDownOnCheckBox(m)) {
            DefaultHandler(m);
            return;
        }
        if (DragMode() != dmAutomatic) LButtonDown(m);
        return;
    case WM_PAINT:
    case WM_ERASEBKGND:
        if (m_items->RedrawSuppressed()) return;
        if (m.Msg == WM_ERASEBKGND && Transparent()) {
            EraseBackground(m);
            return;
        }
        if (m.Msg == WM_PAINT) {
            DefaultHandler(m);
            // Drawn after the control has painted, so its own output does not cover the lines and
            // work areas.
            DrawColumnLines(false);
            DrawWorkAreas();
            return;
        }
        break;
    case WM_NCPAINT:
        TWinControl::WndProc(m);
        PaintNonClientBorder(m);
        return;
    case WM_PRINT: PrintWindow(m); return;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        // The editor sits on the label and would stay behind when the items scroll, so the edit is
        // dropped first.
        EndEdit(false);
        TWinControl::WndProc(m);
        // Scrolling sideways moves the existing pixels, and the column lines must be drawn again
        // at their new places.
        if (m.Msg == WM_HSCROLL && m_colLines && m_viewStyle == vsReport) Invalidate();
        return;
    case WM_WINDOWPOSCHANGED:
        TWinControl::WndProc(m);
        // A pure move leaves the client width alone, so the columns are shared out again when the
        // size may have changed.
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam); !pos || !(pos->flags & SWP_NOSIZE)) AutoSizeColumns();
        return;
    case WM_STYLECHANGED:
        TWinControl::WndProc(m);
        ReadItemSpacing();
        return;
    case WM_TIMER:
        if (m.WParam == AutoScrollTimerId) {
            AutoScrollTick();
            return;
        }
        break;
    case WM_PARENTNOTIFY:
        TWinControl::WndProc(m);
        // The control can create its header later than itself, for example on the change to report
        // view, so it is hooked when its creation is reported.
        if (LOWORD(static_cast<DWORD>(m.WParam)) == WM_CREATE && !m_header)
            HookHeader(reinterpret_cast<HWND>(SendMessageW(Handle(), LVM_GETHEADER, 0, 0)));
        return;
    case WM_CONTEXTMENU:
        if (!(ComponentState() & csDesigning) && CanFocus()) SetFocus();
        // A position of -1 means the menu was asked for from the keyboard. It then opens at the
        // centre of the selected item: bounds from 0, 20 to 100, 40 give 50, 30, turned into
        // screen coordinates.
        if (m.LParam == -1)
            if (TLxListItem* item = Selected()) {
                RECT r = item->DisplayRect(drSelectBounds);
                POINT centre = ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                m.LParam = MAKELPARAM(centre.x, centre.y);
            }
        break;
    case LVM_EDITLABELW: EditLabel(m); return;
    case LVM_GETEDITCONTROL:
        // While a supplied editor is open the control does not know it, so the view answers in its
        // place.
        if (m_customEditor) {
            m.Result = reinterpret_cast<LRESULT>(m_customEditor);
            return;
        }
        TWinControl::WndProc(m);
        if (m.Result && OnGetEditControl)
            m.Result = reinterpret_cast<LRESULT>(TakeCustomEditor(reinterpret_cast<HWND>(m.Result)));
        return;
    case CM_HINTSHOW:
        if (OnInfoTip && m.LParam) {
            ShowInfoTip(*reinterpret_cast<String*>(m.LParam), m.Result);
            return;
        }
        break;
    case WM_CTLCOLOREDIT: m.Result = DefWindowProcW(Handle(), m.Msg, m.WParam, m.LParam); return;
    case CM_COLORCHANGED:
        TWinControl::WndProc(m);
        // Sent after the inherited handling, so the control receives the new colour. The font case
        // below follows the same order.
        SendColors();
        return;
    case CM_FONTCHANGED:
        TWinControl::WndProc(m);
        SendViewFont();
        InvalidateHeader();
        return;
    case CM_DRAG:
        TWinControl::WndProc(m);
        DragHighlight(m);
        return;
    case CM_SKINCHANGED:
        TWinControl::WndProc(m);
        RefreshHeaderSkin();
        return;
    case WM_DESTROY: TWinControl::WndProc(m); return;
    default: break;
    }
    TWinControl::WndProc(m);
}

} // namespace lx
