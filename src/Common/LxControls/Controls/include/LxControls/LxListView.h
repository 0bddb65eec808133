// The program's list view: a "SysListView32" window fronted by columns,
// items, groups and work areas of its own, with skinned scroll bars, a
// header painted from the skin item "Header", a flat border, column lines,
// a progress column, label editing and drag feedback (cursors, automatic
// scrolling, an insertion mark).
//
// The items live in the window: each window item carries a pointer to its
// TLxListItem as item data, the window asks the view back for texts and
// images, and the item list has no storage of its own. A window item's
// deletion frees its item object (unless the object is the one being
// destroyed). GUI thread only, except TLxListItem::SetImageIndexDirect.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "LxControls/NCScrollBar.h"
#include "LxControls/SkinObjects.h"
#include "vcl/ComCtrls.h"
#include "vcl/DragDrop.h"

namespace lx {

class TLxCustomListView;
class TLxListItems;
class TLxListItem;

enum TLxColumnSortStyle { smsNone, smsAsc, smsDesc };
extern const vcl::EnumInfo LxColumnSortStyleInfo;

// ---- Columns ----

class TLxListColumn : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxListColumn(vcl::TCollection* collection);
    ~TLxListColumn() override;

    vcl::TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(vcl::TAlignment value);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    String Caption() const { return m_caption; }
    void SetCaption(const String& value);
    vcl::TImageIndex ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(vcl::TImageIndex value);
    vcl::TWidth MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(vcl::TWidth value);
    vcl::TWidth MinWidth() const { return m_minWidth; }
    void SetMinWidth(vcl::TWidth value);
    int Tag = 0;
    // The window's width in report view; the stored one otherwise.
    vcl::TWidth Width() const;
    // Limited to MinWidth..MaxWidth; the automatic codes (-1, -2) pass.
    void SetWidth(vcl::TWidth value);
    vcl::TWidth StoredWidth() const { return m_width; }
    TLxColumnSortStyle SortMark() const { return m_sortMark; }
    void SetSortMark(TLxColumnSortStyle value);
    // Moves the column in the collection and sends the window the new order.
    void SetIndex(int index);
    // Its position in the window at the last full rebuild.
    int WindowIndex() const { return m_windowIndex; }

    String DisplayName() const override { return m_caption.empty() ? TCollectionItem::DisplayName() : m_caption; }
    void Assign(vcl::TPersistent* source) override;
    // "WidthType": a negative (automatic) width kept in form files.
    void DefineProperties(vcl::TFiler* filer) override;

private:
    friend class TLxListColumns;
    friend class TLxCustomListView;
    friend class TLxListItems;
    TLxCustomListView* View() const;
    void DoChange();
    String m_caption;
    vcl::TAlignment m_alignment = vcl::taLeftJustify;
    bool m_autoSize = false;
    vcl::TImageIndex m_imageIndex = -1;
    vcl::TWidth m_minWidth = 0, m_maxWidth = 0, m_width = 50;
    TLxColumnSortStyle m_sortMark = smsNone;
    int m_windowIndex = 0;
    vcl::TWidth m_savedWidth = 0; // the automatic code while an update lock fixes the width
};

class TLxListColumns : public vcl::TCollection {
public:
    explicit TLxListColumns(TLxCustomListView* view);
    TLxListColumn* Add() { return static_cast<TLxListColumn*>(TCollection::Add()); }
    TLxListColumn* Items(int index) const { return static_cast<TLxListColumn*>(TCollection::Items(index)); }
    TLxCustomListView* View() const { return m_view; }
    // Null: every window column from the collection; otherwise that column.
    void UpdateColumn(TLxListColumn* column);
    // All window columns made again from the collection, in its order.
    void UpdateCols();
    void ClearOtherSortMarks(TLxListColumn* column);

private:
    TLxCustomListView* m_view;
};

// ---- Items ----

enum TLxItemState { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating, isChecked };
using TLxItemStates = unsigned; // bits 1 << TLxItemState

// The sub-item texts of one item and an image index for each.
class TSubItems : public vcl::TStringList {
public:
    explicit TSubItems(TLxListItem* owner) : m_owner(owner) {}
    int Add(const String& s) override;
    void Insert(int index, const String& s) override;
    void Put(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;
    int ImageIndex(int index) const;
    void SetImageIndex(int index, int image);

protected:
    void SetUpdateState(bool updating) override;

private:
    // Sets the window's text of sub item `index` (column index + 1) to the callback.
    void RefreshColumn(int index);
    TLxListItem* m_owner;
    std::vector<int> m_images;
};

class TLxListItem : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxListItem(TLxListItems* owner);
    ~TLxListItem() override;

    TLxListItems* Owner() const { return m_owner; }
    TLxCustomListView* ListView() const;
    HWND Handle() const;
    // The window's index of the item (found by its data pointer).
    virtual int GetIndex() const;
    int Index() const { return GetIndex(); }
    String Caption() const { return m_caption; }
    void SetCaption(const String& value);
    void* Data() const { return m_data; }
    void SetData(void* value);
    TSubItems* SubItems() const { return m_subItems.get(); }
    // ShellImageIndex instead of ImageIndex outside the large-icon style when set.
    int GetImageIndex() const;
    int ImageIndex() const { return m_imageIndex.load(); }
    void SetImageIndex(int value) { SetImage(0, value); }
    // Stores ImageIndex only (one atomic exchange), for builders on other threads.
    void SetImageIndexDirect(int value) { m_imageIndex.exchange(value); }
    int OverlayIndex() const { return m_overlayIndex; }
    void SetOverlayIndex(int value) { SetImage(1, value); }
    int StateIndex() const { return m_stateIndex; }
    void SetStateIndex(int value) { SetImage(2, value); }
    int ShellImageIndex() const { return m_shellImageIndex; }
    void SetShellImageIndex(int value) { SetImage(3, value); }
    int Indent() const { return m_indent; }
    void SetIndent(int value);
    int GroupID() const { return m_groupId; }
    void SetGroupID(int value);
    bool Checked() const;
    void SetChecked(bool value);
    bool CheckBoxVisible() const { return m_checkBoxVisible; }
    void SetCheckBoxVisible(bool value);
    bool GetState(TLxItemState state) const;
    void SetState(TLxItemState state, bool value);
    bool Selected() const { return GetState(isSelected); }
    void SetSelected(bool value) { SetState(isSelected, value); }
    bool Focused() const { return GetState(isFocused); }
    void SetFocused(bool value) { SetState(isFocused, value); }
    bool Cut() const { return GetState(isCut); }
    bool DropTarget() const { return GetState(isDropHilited); }
    void SetDropTarget(bool value) { SetState(isDropHilited, value); }
    int SubItemImage(int index) const { return m_subItems->ImageIndex(index); }
    void SetSubItemImage(int index, int value);
    void MakeVisible(bool partialOk);
    void Update();
    void Invalidate();
    virtual RECT DisplayRect(vcl::TDisplayCode code) const;
    bool Deleting() const { return m_deleting; }
    void Assign(vcl::TPersistent* source) override;
    // What the form-file writer compares: caption and Data.
    bool SameAs(const TLxListItem& other) const { return m_caption == other.m_caption && m_data == other.m_data; }
    int32_t Extra = 0; // carried by the item data stream only

private:
    friend class TLxListItems;
    friend class TLxCustomListView;
    friend class TSubItems;
    // Kinds: 0 ImageIndex, 1 OverlayIndex, 2 StateIndex, 3 ShellImageIndex.
    void SetImage(int kind, int value);
    void Redraw();
    TLxListItems* m_owner;
    std::unique_ptr<TSubItems> m_subItems;
    void* m_data = nullptr;
    int m_cachedIndex = -1;
    std::atomic<int> m_imageIndex{-1};
    int m_shellImageIndex = -1, m_overlayIndex = -1, m_stateIndex = -1;
    int m_indent = 0;
    String m_caption;
    bool m_deleting = false;
    bool m_deletionReported = false;
    bool m_windowDeleting = false; // the window is taking the item out itself
    bool m_checked = false;
    int m_groupId = -1;
    bool m_checkBoxVisible = true;
};

class TLxListItems : public vcl::TPersistent {
public:
    TLxListItems(TLxCustomListView* view, bool ownsItems);
    ~TLxListItems() override;

    TLxCustomListView* Owner() const { return m_view; }
    HWND Handle() const;
    virtual int GetCount() const;
    int Count() const { return GetCount(); }
    virtual TLxListItem* GetItem(int index) const;
    TLxListItem* Item(int index) const { return GetItem(index); }
    virtual void SetItem(int index, TLxListItem* value);
    TLxListItem* Add() { return AddItem(nullptr, -1); }
    // Inserts item (a new one when null) into the window at index (the end when negative).
    TLxListItem* AddItem(TLxListItem* item, int index);
    int AddIndex(TLxListItem* item);
    TLxListItem* Insert(int index) { return AddItem(nullptr, index); }
    int IndexOf(const TLxListItem* item) const;
    void Delete(int index);
    void Clear();
    // Takes the item out of the window without freeing it; the caller owns it.
    std::unique_ptr<TLxListItem> Extract(TLxListItem* item);
    void Move(int curIndex, int newIndex);
    // The selected items, in their order, to index (the end for -1 or beyond the last).
    void MoveSelected(int index);
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }
    bool Moving() const { return m_moving; }
    // Set while the last unlock turns the window's redraw back on.
    bool RedrawSuppressed() const { return m_redrawSuppressed; }

    void Assign(vcl::TPersistent* source) override;
    // "ItemData" (and the older "Data", read only) in form files.
    void DefineProperties(vcl::TFiler* filer) override;
    void WriteItemData(vcl::TStream* stream) const;
    void ReadItemData(vcl::TStream* stream);
    void ReadLegacyData(vcl::TStream* stream);

private:
    friend class TLxListItem;
    friend class TLxCustomListView;
    friend class TSubItems;
    void SetRedraw(bool on);
    void SortByIndex();
    TLxCustomListView* m_view;
    bool m_ownsItems;
    int m_updateCount = 0;
    bool m_moving = false;
    bool m_redrawSuppressed = false;
    vcl::TSortType m_savedSort = vcl::stNone;
};

// ---- Groups and work areas ----

enum TListGroupState {
    lgsNormal,
    lgsHidden,
    lgsCollapsed,
    lgsNoHeader,
    lgsCollapsible,
    lgsFocused,
    lgsSelected,
    lgsSubseted,
    lgsSubSetLinkFocused
};
using TListGroupStateSet = unsigned; // bits 1 << TListGroupState
extern const vcl::EnumInfo ListGroupStateInfo;

// A group of items: with the view's GroupView on, the window shows its
// items in a band under its header. Every change reaches the window (all
// groups are inserted again, unless the view is being read from a stream).
class TLxListGroup : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxListGroup(vcl::TCollection* collection);
    ~TLxListGroup() override;

    const String& Header() const { return m_header; }
    void SetHeader(const String& value) { Store(m_header, value); }
    const String& Footer() const { return m_footer; }
    void SetFooter(const String& value) { Store(m_footer, value); }
    const String& Subtitle() const { return m_subtitle; }
    void SetSubtitle(const String& value) { Store(m_subtitle, value); }
    const String& Task() const { return m_task; }
    void SetTask(const String& value) { Store(m_task, value); }
    const String& TopDescription() const { return m_topDescription; }
    void SetTopDescription(const String& value) { Store(m_topDescription, value); }
    const String& BottomDescription() const { return m_bottomDescription; }
    void SetBottomDescription(const String& value) { Store(m_bottomDescription, value); }
    const String& SubsetTitle() const { return m_subsetTitle; }
    void SetSubsetTitle(const String& value) { Store(m_subsetTitle, value); }
    // Read back from the window when it has one: a person may have folded the group.
    TListGroupStateSet State();
    void SetState(TListGroupStateSet value) { Store(m_state, value); }
    vcl::TAlignment HeaderAlign() const { return m_headerAlign; }
    void SetHeaderAlign(vcl::TAlignment value) { Store(m_headerAlign, value); }
    vcl::TAlignment FooterAlign() const { return m_footerAlign; }
    void SetFooterAlign(vcl::TAlignment value) { Store(m_footerAlign, value); }
    vcl::TImageIndex TitleImage() const { return m_titleImage; }
    void SetTitleImage(vcl::TImageIndex value) { Store(m_titleImage, value); }
    vcl::TImageIndex ExtendedImage() const { return m_extendedImage; }
    void SetExtendedImage(vcl::TImageIndex value) { Store(m_extendedImage, value); }
    int GroupID() const { return m_groupId; }
    // Nothing happens when another group has the identifier; the group's
    // items follow it to the new one.
    void SetGroupID(int value);
    String DisplayName() const override { return m_header.empty() ? TCollectionItem::DisplayName() : m_header; }
    void Assign(vcl::TPersistent* source) override;

private:
    friend class TLxListGroups;
    // The window's description of the group (its texts stay the group's own).
    LVGROUP WindowGroup();
    template <typename T>
    void Store(T& field, const T& value)
    {
        if (field == value) return;
        field = value;
        Changed(true);
    }
    TLxCustomListView* View() const;
    int m_groupId = 0;
    String m_header, m_footer, m_subtitle, m_task, m_topDescription, m_bottomDescription, m_subsetTitle;
    TListGroupStateSet m_state = 1u << lgsNormal;
    vcl::TAlignment m_headerAlign = vcl::taLeftJustify, m_footerAlign = vcl::taLeftJustify;
    vcl::TImageIndex m_titleImage = -1, m_extendedImage = -1;
};

class TLxListGroups : public vcl::TCollection {
public:
    explicit TLxListGroups(TLxCustomListView* view);
    TLxListGroup* Add() { return static_cast<TLxListGroup*>(TCollection::Add()); }
    TLxListGroup* Items(int index) const { return static_cast<TLxListGroup*>(TCollection::Items(index)); }
    TLxListGroup* FindGroup(int groupId) const;
    // The smallest identifier >= 0 that no group has.
    int NextGroupID() const;
    TLxCustomListView* View() const { return m_view; }
    // Every group into the window again, in collection order.
    void UpdateGroups();

private:
    TLxCustomListView* m_view;
};

class TLxWorkArea : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    using TCollectionItem::TCollectionItem;
    // In the view's item coordinates; a change reaches the window.
    const RECT& Rect() const { return m_rect; }
    void SetRect(const RECT& value);
    vcl::TColor Color() const { return m_color; }
    void SetColor(vcl::TColor value);
    String DisplayName() const override { return m_displayName; }
    void SetDisplayName(const String& value);

private:
    RECT m_rect{};
    vcl::TColor m_color = vcl::clWindowText;
    String m_displayName;
};

class TLxWorkAreas : public vcl::TCollection {
public:
    explicit TLxWorkAreas(TLxCustomListView* view);
    TLxWorkArea* Add() { return static_cast<TLxWorkArea*>(TCollection::Add()); }
    TLxWorkArea* Items(int index) const { return static_cast<TLxWorkArea*>(TCollection::Items(index)); }
};

class TLxIconOptions : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    // Raises EComponentError "Invalid owner" without a view.
    explicit TLxIconOptions(TLxCustomListView* view);
    vcl::TIconArrangement Arrangement() const { return m_arrangement; }
    void SetArrangement(vcl::TIconArrangement value);
    bool AutoArrange() const { return m_autoArrange; }
    void SetAutoArrange(bool value);
    bool WrapText() const { return m_wrapText; }
    void SetWrapText(bool value);
    void Assign(vcl::TPersistent* source) override;

private:
    TLxCustomListView* m_view;
    vcl::TIconArrangement m_arrangement = vcl::iaTop;
    bool m_autoArrange = false;
    bool m_wrapText = true;
};

// ---- The view ----

using TLxLVNotifyEvent = std::function<void(vcl::TObject* sender, TLxListItem* item)>;
using TLxLVChangeEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, vcl::TItemChange change)>;
using TLxLVChangingEvent =
    std::function<void(vcl::TObject* sender, TLxListItem* item, vcl::TItemChange change, bool& allowChange)>;
using TLxLVSelectItemEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, bool selected)>;
using TLxLVCheckedEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, bool checked)>;
using TLxLVColumnClickEvent = std::function<void(vcl::TObject* sender, TLxListColumn* column)>;
using TLxLVColumnRClickEvent = std::function<void(vcl::TObject* sender, TLxListColumn* column, POINT point)>;
using TLxLVCompareEvent =
    std::function<void(vcl::TObject* sender, TLxListItem* item1, TLxListItem* item2, int data, int& compare)>;
using TLxLVEditingEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, bool& allowEdit)>;
using TLxLVEditedEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, String& s)>;
using TLxLVSubItemImageEvent =
    std::function<void(vcl::TObject* sender, TLxListItem* item, int subItem, int& imageIndex)>;
using TLxLVInfoTipEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, String& infoTip)>;
// Makes the item objects of a view: the C++ form of an item class reference.
using TLxListItemFactory = std::function<TLxListItem*(TLxListItems* owner)>;
using TLxLVItemClassEvent = std::function<void(vcl::TObject* sender, TLxListItemFactory& itemClass)>;
using TLxLVSortMarkEvent = std::function<void(TLxListColumn* column, TLxColumnSortStyle value)>;
using TLxLVCustomDrawEvent = std::function<void(TLxCustomListView* sender, const RECT& rect, bool& defaultDraw)>;
using TLxLVCustomDrawItemEvent =
    std::function<void(TLxCustomListView* sender, TLxListItem* item, vcl::TCustomDrawState state, bool& defaultDraw)>;
using TLxLVCustomDrawSubItemEvent = std::function<void(TLxCustomListView* sender, TLxListItem* item, int subItem,
                                                       vcl::TCustomDrawState state, bool& defaultDraw)>;
using TLxLVAdvancedCustomDrawEvent =
    std::function<void(TLxCustomListView* sender, const RECT& rect, vcl::TCustomDrawStage stage, bool& defaultDraw)>;
using TLxLVAdvancedCustomDrawItemEvent =
    std::function<void(TLxCustomListView* sender, TLxListItem* item, vcl::TCustomDrawState state,
                       vcl::TCustomDrawStage stage, bool& defaultDraw)>;
using TLxLVAdvancedCustomDrawSubItemEvent =
    std::function<void(TLxCustomListView* sender, TLxListItem* item, int subItem, vcl::TCustomDrawState state,
                       vcl::TCustomDrawStage stage, bool& defaultDraw)>;
// A window to edit labels in instead of the list view's own editor (null for none).
using TLxLVGetEditControlEvent = std::function<HWND(vcl::TObject* sender)>;
using TLxLVDrawItemEvent =
    std::function<void(TLxCustomListView* sender, TLxListItem* item, const RECT& rect, UINT state)>;

// Cursor table indices of the view's drag cursors (0 when a file is missing).
struct TLxListViewCursors {
    vcl::TCursor DragMulti = 0, ScrollUp = 0, ScrollDown = 0, ScrollLeft = 0, ScrollRight = 0;
};
// Loads the cursor files of the program folder into the screen's cursor table once.
const TLxListViewCursors& ListViewCursors();

class TLxCustomListView : public vcl::TWinControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomListView(vcl::TComponent* owner);
    ~TLxCustomListView() override;

    static constexpr UINT_PTR AutoScrollTimerId = 11;
    static constexpr UINT AutoScrollInterval = 25;
    static constexpr int AutoScrollZone = 40;

    // ---- Model ----
    TLxListItems* Items() const { return m_items.get(); }
    TLxListColumns* Columns() const { return m_columns.get(); }
    void SetColumns(TLxListColumns* value) { m_columns->Assign(value); }
    TLxListGroups* Groups() const { return m_groups.get(); }
    TLxWorkAreas* WorkAreas() const { return m_workAreas.get(); }
    TLxIconOptions* IconOptions() const { return m_iconOptions.get(); }

    // ---- Properties ----
    vcl::TViewStyle ViewStyle() const { return m_viewStyle; }
    virtual void SetViewStyle(vcl::TViewStyle value);
    vcl::TSortType SortType() const { return m_sortType; }
    void SetSortType(vcl::TSortType value);
    vcl::TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(vcl::TColor value);
    vcl::TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(vcl::TBorderStyle value);
    bool ColLines() const { return m_colLines; }
    void SetColLines(bool value);
    bool RowLines() const { return m_rowLines; }
    void SetRowLines(bool value);
    vcl::TColor LinesColor() const { return m_linesColor; }
    void SetLinesColor(vcl::TColor value);
    int LinesWidth() const { return m_linesWidth; }
    void SetLinesWidth(int value);
    bool NoScroll() const { return m_noScroll; }
    void SetNoScroll(bool value) { SetRecreating(m_noScroll, value); }
    bool OwnerDrawHeader() const { return m_ownerDrawHeader; }
    void SetOwnerDrawHeader(bool value);
    bool ProgLabelCenter() const { return m_progLabelCenter; }
    void SetProgLabelCenter(bool value);
    int ProgressColumn() const { return m_progressColumn; }
    // 0 or less: none (-1).
    void SetProgressColumn(int value);
    int AllocBy() const { return m_allocBy; }
    void SetAllocBy(int value) { m_allocBy = value; }
    bool AllowColumnResize() const { return m_allowColumnResize; }
    void SetAllowColumnResize(bool value) { m_allowColumnResize = value; }
    bool Checkboxes() const { return Ex(LVS_EX_CHECKBOXES); }
    void SetCheckboxes(bool value);
    bool ColumnClick() const { return m_columnClick; }
    void SetColumnClick(bool value) { SetRecreating(m_columnClick, value); }
    bool FlatScrollBars() const { return Ex(LVS_EX_FLATSB); }
    void SetFlatScrollBars(bool value) { SetEx(LVS_EX_FLATSB, value); }
    bool FullDrag() const { return Ex(LVS_EX_HEADERDRAGDROP); }
    void SetFullDrag(bool value) { SetEx(LVS_EX_HEADERDRAGDROP, value); }
    bool GridLines() const { return Ex(LVS_EX_GRIDLINES); }
    void SetGridLines(bool value) { SetEx(LVS_EX_GRIDLINES, value); }
    bool HotTrack() const { return Ex(LVS_EX_TRACKSELECT); }
    void SetHotTrack(bool value) { SetEx(LVS_EX_TRACKSELECT, value); }
    bool RowSelect() const { return Ex(LVS_EX_FULLROWSELECT); }
    void SetRowSelect(bool value) { SetEx(LVS_EX_FULLROWSELECT, value); }
    bool BorderSelect() const { return Ex(LVS_EX_BORDERSELECT); }
    void SetBorderSelect(bool value) { SetEx(LVS_EX_BORDERSELECT, value); }
    bool ShowWorkAreas() const { return Ex(LVS_EX_MULTIWORKAREAS); }
    void SetShowWorkAreas(bool value) { SetEx(LVS_EX_MULTIWORKAREAS, value); }
    bool SysDoubleBuffered() const { return m_sysDoubleBuffered; }
    void SetSysDoubleBuffered(bool value);
    bool GroupView() const { return m_groupView; }
    void SetGroupView(bool value);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value) { SetRecreating(m_hideSelection, value); }
    int HoverTime() const;
    void SetHoverTime(int value);
    int HeaderHeight() const { return m_headerHeight; }
    void SetHeaderHeight(int value);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value) { SetRecreating(m_multiSelect, value); }
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool value) { SetRecreating(m_ownerDraw, value); }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { SetRecreating(m_readOnly, value); }
    bool ShowColumnHeaders() const { return m_showColumnHeaders; }
    void SetShowColumnHeaders(bool value) { SetRecreating(m_showColumnHeaders, value); }
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool value);
    vcl::TImageList* LargeImages() const { return m_images[LVSIL_NORMAL]; }
    void SetLargeImages(vcl::TImageList* list) { SetImageList(LVSIL_NORMAL, list); }
    vcl::TImageList* SmallImages() const { return m_images[LVSIL_SMALL]; }
    void SetSmallImages(vcl::TImageList* list) { SetImageList(LVSIL_SMALL, list); }
    vcl::TImageList* StateImages() const { return m_images[LVSIL_STATE]; }
    void SetStateImages(vcl::TImageList* list) { SetImageList(LVSIL_STATE, list); }
    TNCScrollBar* ScrollBar() const { return m_scrollBar.get(); }
    vcl::TCanvas* Canvas() const { return m_canvas.get(); }

    // ---- List-control operations ----
    int ItemIndex() const;
    void SetItemIndex(int value);
    void AddItem(const String& caption, void* data);
    void Clear();
    void ClearSelection();
    void SelectAll();
    void DeleteSelected();
    int Count() const { return m_items->Count(); }
    int SelCount() const;
    TLxListItem* Selected() const;
    TLxListItem* ItemFocused() const;
    TLxListItem* GetItemAt(int x, int y) const;
    TLxListItem* GetNextItem(TLxListItem* start, vcl::TSearchDirection direction, unsigned states) const;
    TLxListItem* FindItemAt(POINT point, vcl::TSearchDirection direction) const;
    TLxListItem* DropTarget() const;
    void SetDropTarget(TLxListItem* item);
    TLxListItem* TopItem() const;
    int VisibleRowCount() const;
    void Arrange(UINT code);
    bool IsEditing() const { return m_editItem != nullptr; }
    // The window an OnGetEditControl handler supplied while it edits a label.
    HWND CustomEditor() const { return m_customEditor; }
    TLxListItem* EditedItem() const { return m_editItem; }
    // Ends the label edit from the view, taking the editor's whole text when asked.
    void EndEdit(bool takeText);
    // Sorts the window with OnCompare or the captions.
    bool AlphaSort();
    // The column under a header point (collection order, running left edge).
    int ColumnAtHeaderPoint(int x) const;
    HWND HeaderHandle() const { return m_header; }
    // The window's redraw switch (sent only on a change).
    void SetRedraw(bool on);

    // ---- Painting and drag feedback ----
    TSkinItem* HeaderSkinItem() const { return m_headerItem; }
    void RefreshHeaderSkin();
    void InvalidateHeader();
    int HotColumn() const { return m_hotColumn; }
    int PressedColumn() const { return m_pressedColumn; }
    // Index -1 removes the mark.
    void ShowInsertMark(int index, bool after, bool dragImages = true);
    int GetInsertPosition(int x, int y, bool& after) const;
    // Whether the insertion mark is the caret emulation (else the window's own).
    bool EmulatedInsertMark() const { return m_emulateInsertMark; }
    void SetEmulatedInsertMark(bool value) { m_emulateInsertMark = value; }
    int InsertMarkIndex() const { return m_caretIndex; }
    bool AutoScrolling() const { return m_autoScrolling; }
    POINT AutoScrollStep() const { return m_scrollStep; }

    // ---- Events ----
    TLxLVChangeEvent OnChange;
    TLxLVChangingEvent OnChanging;
    TLxLVSelectItemEvent OnSelectItem;
    TLxLVCheckedEvent OnItemChecked;
    TLxLVColumnClickEvent OnColumnClick;
    TLxLVColumnRClickEvent OnColumnRightClick;
    vcl::TNotifyEvent OnColumnDragged;
    TLxLVCompareEvent OnCompare;
    TLxLVNotifyEvent OnDeletion;
    TLxLVNotifyEvent OnInsert;
    TLxLVNotifyEvent OnGetImageIndex;
    TLxLVSubItemImageEvent OnGetSubItemImage;
    TLxLVEditingEvent OnEditing;
    TLxLVEditedEvent OnEdited;
    TLxLVInfoTipEvent OnInfoTip;
    vcl::TNotifyEvent OnEmptyLabelClick;
    TLxLVItemClassEvent OnCreateItemClass;
    TLxLVSortMarkEvent OnSortMarkChanged;
    TLxLVCustomDrawEvent OnCustomDraw;
    TLxLVCustomDrawItemEvent OnCustomDrawItem;
    TLxLVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TLxLVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TLxLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TLxLVAdvancedCustomDrawSubItemEvent OnAdvancedCustomDrawSubItem;
    TLxLVDrawItemEvent OnDrawItem;
    TLxLVGetEditControlEvent OnGetEditControl;

    void Loaded() override;
    void WndProc(vcl::TMessage& message) override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
    vcl::TDragImageList* GetDragImages() override;
    void DoStartDrag(vcl::TDragObject*& dragObject) override;
    void DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) override;
    void DoEndDrag(vcl::TObject* target, int x, int y) override;

    virtual void GetImageIndex(TLxListItem* item);
    virtual void GetDispInfo(TLxListItem* item, LVITEMW& info);
    // A new item made by DefaultItemClass, or by the factory the item-class
    // event puts in its place.
    TLxListItem* CreateListItem();
    // TLxListItem; derived views give their own item class.
    virtual TLxListItemFactory DefaultItemClass() const;
    virtual std::unique_ptr<TLxListItems> CreateListItems();
    virtual bool IsCustomDrawn(vcl::TCustomDrawTarget target, vcl::TCustomDrawStage stage) const;
    virtual bool CustomDraw(const RECT& rect, vcl::TCustomDrawStage stage);
    virtual bool CustomDrawItem(TLxListItem* item, vcl::TCustomDrawState state, vcl::TCustomDrawStage stage);
    virtual bool CustomDrawSubItem(TLxListItem* item, int subItem, vcl::TCustomDrawState state,
                                   vcl::TCustomDrawStage stage);
    virtual void DrawItem(TLxListItem* item, const RECT& rect, UINT state);
    virtual void SortMarkChanged(TLxListColumn* column);
    virtual bool CanChange(TLxListItem* item, UINT change);
    virtual bool CanEdit(TLxListItem* item);
    virtual void Change(TLxListItem* item, UINT change);
    virtual void ColClick(TLxListColumn* column);
    virtual void ColRightClick(TLxListColumn* column, POINT point);
    virtual void Delete(TLxListItem* item);
    virtual void Edit(TLxListItem* item, const String& text);
    virtual void InsertItem(TLxListItem* item);
    // The item list made by CreateListItems (derived views call it in their constructor).
    void ReplaceItemList();
    // The spacing of the icon styles as the scroll bars' units (again after a spacing change).
    void ReadItemSpacing();
    // The assigned image lists to the window (again after a derived view changed its own).
    void SendImageLists();

private:
    friend class TLxListItem;
    friend class TLxListItems;
    friend class TLxListColumn;
    friend class TLxListColumns;
    friend class TSubItems;
    friend class TLxIconOptions;
    friend class TLxListGroup;
    friend class TLxWorkAreas;
    bool Ex(DWORD bit) const { return (m_exStyle & bit) != 0; }
    void SetEx(DWORD bit, bool on);
    void SendExStyles();
    void SetRecreating(bool& field, bool on);
    void SetImageList(int which, vcl::TImageList* list);
    void SendColors();
    void SendGroupView();
    // The work areas' rectangles to the window, in collection order.
    void SendWorkAreas();
    void RefreshColumn(TLxListColumn* column);
    void AutoSizeColumns();
    void Sort();
    void HookHeader(HWND header);
    static LRESULT HeaderProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void SendViewFont();
    void HeaderWndProc(vcl::TMessage& message);
    void HeaderLayout(vcl::TMessage& message);
    void PaintHeader(HDC dc);
    void DrawHeaderSection(vcl::TCanvas* canvas, TLxListColumn* column, const RECT& rect, const RECT& client,
                           bool first, bool last, bool hot, bool pressed);
    void SetHotColumn(int index);
    void SetPressedColumn(int index);
    void HeaderNotify(vcl::TMessage& message);
    void ListNotify(vcl::TMessage& message);
    LRESULT CustomDrawNotify(NMLVCUSTOMDRAW& cd);
    bool DrawProgressCell(NMLVCUSTOMDRAW& cd, TLxListItem* item);
    void DrawColumnLines(bool prePaint);
    void DrawWorkAreas();
    void BeginLabelEdit(NMLVDISPINFOW& di, LRESULT& result);
    HWND TakeCustomEditor(HWND platformEditor);
    void EditLabel(vcl::TMessage& message);
    void NotifyEndEdit(int index, const String* text);
    static LRESULT EditorProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void EditWndProc(vcl::TMessage& message);
    void ShowInfoTip(String& hint, LRESULT& result);
    void EndLabelEdit(const NMLVDISPINFOW& di);
    bool MouseDownOnCheckBox(vcl::TMessage& message);
    void LButtonDown(vcl::TMessage& message);
    void UpdateAutoScroll(int x, int y, bool leaving);
    void StopAutoScroll();
    void AutoScrollTick();
    void DragHighlight(vcl::TMessage& message);
    void RemoveInsertCaret();
    void CreateInsertCaret();
    void PaintNonClientBorder(vcl::TMessage& message);
    void PrintWindow(vcl::TMessage& message);
    void EraseBackground(vcl::TMessage& message);
    void ColumnsReordered();

    std::unique_ptr<TLxListColumns> m_columns;
    std::unique_ptr<TLxListItems> m_items;
    std::unique_ptr<TLxListGroups> m_groups;
    std::unique_ptr<TLxWorkAreas> m_workAreas;
    std::unique_ptr<TLxIconOptions> m_iconOptions;
    std::unique_ptr<vcl::TCanvas> m_canvas;
    std::unique_ptr<vcl::TCanvas> m_headerCanvas;
    std::unique_ptr<vcl::TDragImageList> m_dragImages;
    std::unique_ptr<TNCScrollBar> m_scrollBar;
    // Items taken out of the window while it is made again.
    std::vector<std::unique_ptr<TLxListItem>> m_keptItems;
    std::vector<bool> m_keptChecks;
    int m_keptSelected = -1;
    vcl::TImageList* m_images[4] = {};
    vcl::TViewStyle m_viewStyle = vcl::vsIcon;
    vcl::TSortType m_sortType = vcl::stNone;
    vcl::TBorderStyle m_borderStyle = vcl::bsSingle;
    vcl::TColor m_borderColor = vcl::clWindowFrame;
    vcl::TColor m_linesColor = static_cast<vcl::TColor>(0xEDEDED);
    int m_linesWidth = 1;
    bool m_colLines = false, m_rowLines = false, m_noScroll = false;
    bool m_ownerDrawHeader = true, m_progLabelCenter = true;
    int m_progressColumn = -1;
    int m_allocBy = 0;
    bool m_allowColumnResize = true, m_columnClick = true, m_sysDoubleBuffered = true, m_groupView = false;
    bool m_hideSelection = true, m_multiSelect = false, m_ownerDraw = false, m_readOnly = false;
    bool m_showColumnHeaders = true;
    int m_hoverTime = -1;
    int m_headerHeight = -1;
    DWORD m_exStyle = 0;
    bool m_redrawOn = true;
    bool m_destroying = false;
    // Header.
    HWND m_header = nullptr;
    WNDPROC m_headerPrevious = nullptr;
    String m_headerSkinName = u"Header";
    TSkinItem* m_headerItem = nullptr;
    int m_hotColumn = -1, m_pressedColumn = -1;
    bool m_columnDragged = false;
    // Editing, clicks and drags.
    TLxListItem* m_editItem = nullptr;
    HWND m_customEditor = nullptr;
    WNDPROC m_editorPrevious = nullptr;
    int m_editIndex = -1;
    TLxListItem* m_dispInfoItem = nullptr;
    String m_dispText; // a sub item's text while the window copies it
    TLxListItem* m_dropTarget = nullptr;
    bool m_clicked = false;
    vcl::TCursor m_savedDragCursor = vcl::crDrag;
    bool m_autoScrolling = false;
    POINT m_scrollStep{};
    // Insertion mark.
    bool m_emulateInsertMark = false;
    bool m_caretExists = false;
    int m_caretIndex = -1;
    UINT m_savedBlinkTime = 0;
    bool m_blinkTimeSaved = false;
};

} // namespace lx
