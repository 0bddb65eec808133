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

    vcl::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(vcl::TAlignment value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    String Caption() const { return caption_; }
    void SetCaption(const String& value);
    vcl::TImageIndex ImageIndex() const { return imageIndex_; }
    void SetImageIndex(vcl::TImageIndex value);
    vcl::TWidth MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(vcl::TWidth value);
    vcl::TWidth MinWidth() const { return minWidth_; }
    void SetMinWidth(vcl::TWidth value);
    int Tag = 0;
    // The window's width in report view; the stored one otherwise.
    vcl::TWidth Width() const;
    // Limited to MinWidth..MaxWidth; the automatic codes (-1, -2) pass.
    void SetWidth(vcl::TWidth value);
    vcl::TWidth StoredWidth() const { return width_; }
    TLxColumnSortStyle SortMark() const { return sortMark_; }
    void SetSortMark(TLxColumnSortStyle value);
    // Moves the column in the collection and sends the window the new order.
    void SetIndex(int index);
    // Its position in the window at the last full rebuild.
    int WindowIndex() const { return windowIndex_; }

    String DisplayName() const override { return caption_.empty() ? TCollectionItem::DisplayName() : caption_; }
    void Assign(vcl::TPersistent* source) override;
    // "WidthType": a negative (automatic) width kept in form files.
    void DefineProperties(vcl::TFiler* filer) override;

private:
    friend class TLxListColumns;
    friend class TLxCustomListView;
    friend class TLxListItems;
    TLxCustomListView* View() const;
    void DoChange();
    String caption_;
    vcl::TAlignment alignment_ = vcl::taLeftJustify;
    bool autoSize_ = false;
    vcl::TImageIndex imageIndex_ = -1;
    vcl::TWidth minWidth_ = 0, maxWidth_ = 0, width_ = 50;
    TLxColumnSortStyle sortMark_ = smsNone;
    int windowIndex_ = 0;
    vcl::TWidth savedWidth_ = 0;   // the automatic code while an update lock fixes the width
};

class TLxListColumns : public vcl::TCollection {
public:
    explicit TLxListColumns(TLxCustomListView* view);
    TLxListColumn* Add() { return static_cast<TLxListColumn*>(TCollection::Add()); }
    TLxListColumn* Items(int index) const { return static_cast<TLxListColumn*>(TCollection::Items(index)); }
    TLxCustomListView* View() const { return view_; }
    // Null: every window column from the collection; otherwise that column.
    void UpdateColumn(TLxListColumn* column);
    // All window columns made again from the collection, in its order.
    void UpdateCols();
    void ClearOtherSortMarks(TLxListColumn* column);

private:
    TLxCustomListView* view_;
};

// ---- Items ----

enum TLxItemState { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating, isChecked };
using TLxItemStates = unsigned;   // bits 1 << TLxItemState

// The sub-item texts of one item and an image index for each.
class TSubItems : public vcl::TStringList {
public:
    explicit TSubItems(TLxListItem* owner) : owner_(owner) {}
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
    TLxListItem* owner_;
    std::vector<int> images_;
};

class TLxListItem : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxListItem(TLxListItems* owner);
    ~TLxListItem() override;

    TLxListItems* Owner() const { return owner_; }
    TLxCustomListView* ListView() const;
    HWND Handle() const;
    // The window's index of the item (found by its data pointer).
    virtual int GetIndex() const;
    int Index() const { return GetIndex(); }
    String Caption() const { return caption_; }
    void SetCaption(const String& value);
    void* Data() const { return data_; }
    void SetData(void* value);
    TSubItems* SubItems() const { return subItems_.get(); }
    // ShellImageIndex instead of ImageIndex outside the large-icon style when set.
    int GetImageIndex() const;
    int ImageIndex() const { return imageIndex_.load(); }
    void SetImageIndex(int value) { SetImage(0, value); }
    // Stores ImageIndex only (one atomic exchange), for builders on other threads.
    void SetImageIndexDirect(int value) { imageIndex_.exchange(value); }
    int OverlayIndex() const { return overlayIndex_; }
    void SetOverlayIndex(int value) { SetImage(1, value); }
    int StateIndex() const { return stateIndex_; }
    void SetStateIndex(int value) { SetImage(2, value); }
    int ShellImageIndex() const { return shellImageIndex_; }
    void SetShellImageIndex(int value) { SetImage(3, value); }
    int Indent() const { return indent_; }
    void SetIndent(int value);
    int GroupID() const { return groupId_; }
    void SetGroupID(int value);
    bool Checked() const;
    void SetChecked(bool value);
    bool CheckBoxVisible() const { return checkBoxVisible_; }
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
    int SubItemImage(int index) const { return subItems_->ImageIndex(index); }
    void SetSubItemImage(int index, int value);
    void MakeVisible(bool partialOk);
    void Update();
    void Invalidate();
    virtual RECT DisplayRect(vcl::TDisplayCode code) const;
    bool Deleting() const { return deleting_; }
    void Assign(vcl::TPersistent* source) override;
    // What the form-file writer compares: caption and Data.
    bool SameAs(const TLxListItem& other) const { return caption_ == other.caption_ && data_ == other.data_; }
    int32_t Extra = 0;   // carried by the item data stream only

private:
    friend class TLxListItems;
    friend class TLxCustomListView;
    friend class TSubItems;
    // Kinds: 0 ImageIndex, 1 OverlayIndex, 2 StateIndex, 3 ShellImageIndex.
    void SetImage(int kind, int value);
    void Redraw();
    TLxListItems* owner_;
    std::unique_ptr<TSubItems> subItems_;
    void* data_ = nullptr;
    int cachedIndex_ = -1;
    std::atomic<int> imageIndex_{-1};
    int shellImageIndex_ = -1, overlayIndex_ = -1, stateIndex_ = -1;
    int indent_ = 0;
    String caption_;
    bool deleting_ = false;
    bool deletionReported_ = false;
    bool windowDeleting_ = false;   // the window is taking the item out itself
    bool checked_ = false;
    int groupId_ = -1;
    bool checkBoxVisible_ = true;
};

class TLxListItems : public vcl::TPersistent {
public:
    TLxListItems(TLxCustomListView* view, bool ownsItems);
    ~TLxListItems() override;

    TLxCustomListView* Owner() const { return view_; }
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
    int UpdateCount() const { return updateCount_; }
    bool Moving() const { return moving_; }
    // Set while the last unlock turns the window's redraw back on.
    bool RedrawSuppressed() const { return redrawSuppressed_; }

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
    TLxCustomListView* view_;
    bool ownsItems_;
    int updateCount_ = 0;
    bool moving_ = false;
    bool redrawSuppressed_ = false;
    vcl::TSortType savedSort_ = vcl::stNone;
};

// ---- Groups and work areas ----

enum TListGroupState { lgsNormal, lgsHidden, lgsCollapsed, lgsNoHeader, lgsCollapsible, lgsFocused, lgsSelected,
    lgsSubseted, lgsSubSetLinkFocused };
using TListGroupStateSet = unsigned;   // bits 1 << TListGroupState
extern const vcl::EnumInfo ListGroupStateInfo;

// A group of items in the model. The window engine has no group view, so a
// group is kept for the items' GroupID and form files only.
class TLxListGroup : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxListGroup(vcl::TCollection* collection);
    ~TLxListGroup() override;

    String Header, Footer, Subtitle, Task, TopDescription, BottomDescription, SubsetTitle;
    TListGroupStateSet State = 1u << lgsNormal;
    vcl::TAlignment HeaderAlign = vcl::taLeftJustify, FooterAlign = vcl::taLeftJustify;
    vcl::TImageIndex TitleImage = -1, ExtendedImage = -1;
    int GroupID() const { return groupId_; }
    // Nothing happens when another group has the identifier; the group's
    // items follow it to the new one.
    void SetGroupID(int value);
    String DisplayName() const override { return Header.empty() ? TCollectionItem::DisplayName() : Header; }
    void Assign(vcl::TPersistent* source) override;

private:
    TLxCustomListView* View() const;
    int groupId_ = 0;
};

class TLxListGroups : public vcl::TCollection {
public:
    explicit TLxListGroups(TLxCustomListView* view);
    TLxListGroup* Add() { return static_cast<TLxListGroup*>(TCollection::Add()); }
    TLxListGroup* Items(int index) const { return static_cast<TLxListGroup*>(TCollection::Items(index)); }
    TLxListGroup* FindGroup(int groupId) const;
    // The smallest identifier >= 0 that no group has.
    int NextGroupID() const;
    TLxCustomListView* View() const { return view_; }

private:
    TLxCustomListView* view_;
};

class TLxWorkArea : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    using TCollectionItem::TCollectionItem;
    RECT Rect{};
    vcl::TColor Color = vcl::clWindowText;
    String DisplayName() const override { return displayName_; }
    void SetDisplayName(const String& value) { displayName_ = value; }

private:
    String displayName_;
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
    vcl::TIconArrangement Arrangement() const { return arrangement_; }
    void SetArrangement(vcl::TIconArrangement value);
    bool AutoArrange() const { return autoArrange_; }
    void SetAutoArrange(bool value);
    bool WrapText() const { return wrapText_; }
    void SetWrapText(bool value);
    void Assign(vcl::TPersistent* source) override;

private:
    TLxCustomListView* view_;
    vcl::TIconArrangement arrangement_ = vcl::iaTop;
    bool autoArrange_ = false;
    bool wrapText_ = true;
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
using TLxLVSubItemImageEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, int subItem, int& imageIndex)>;
using TLxLVInfoTipEvent = std::function<void(vcl::TObject* sender, TLxListItem* item, String& infoTip)>;
// Makes the item objects of a view: the C++ form of an item class reference.
using TLxListItemFactory = std::function<TLxListItem*(TLxListItems* owner)>;
using TLxLVItemClassEvent = std::function<void(vcl::TObject* sender, TLxListItemFactory& itemClass)>;
using TLxLVSortMarkEvent = std::function<void(TLxListColumn* column, TLxColumnSortStyle value)>;
using TLxLVCustomDrawEvent = std::function<void(TLxCustomListView* sender, const RECT& rect, bool& defaultDraw)>;
using TLxLVCustomDrawItemEvent =
    std::function<void(TLxCustomListView* sender, TLxListItem* item, vcl::TCustomDrawState state, bool& defaultDraw)>;
using TLxLVCustomDrawSubItemEvent = std::function<void(
    TLxCustomListView* sender, TLxListItem* item, int subItem, vcl::TCustomDrawState state, bool& defaultDraw)>;
using TLxLVAdvancedCustomDrawEvent = std::function<void(
    TLxCustomListView* sender, const RECT& rect, vcl::TCustomDrawStage stage, bool& defaultDraw)>;
using TLxLVAdvancedCustomDrawItemEvent = std::function<void(TLxCustomListView* sender, TLxListItem* item,
    vcl::TCustomDrawState state, vcl::TCustomDrawStage stage, bool& defaultDraw)>;
using TLxLVAdvancedCustomDrawSubItemEvent = std::function<void(TLxCustomListView* sender, TLxListItem* item,
    int subItem, vcl::TCustomDrawState state, vcl::TCustomDrawStage stage, bool& defaultDraw)>;
// A window to edit labels in instead of the list view's own editor (null for none).
using TLxLVGetEditControlEvent = std::function<HWND(vcl::TObject* sender)>;
using TLxLVDrawItemEvent = std::function<void(TLxCustomListView* sender, TLxListItem* item, const RECT& rect, UINT state)>;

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
    TLxListItems* Items() const { return items_.get(); }
    TLxListColumns* Columns() const { return columns_.get(); }
    void SetColumns(TLxListColumns* value) { columns_->Assign(value); }
    TLxListGroups* Groups() const { return groups_.get(); }
    TLxWorkAreas* WorkAreas() const { return workAreas_.get(); }
    TLxIconOptions* IconOptions() const { return iconOptions_.get(); }

    // ---- Properties ----
    vcl::TViewStyle ViewStyle() const { return viewStyle_; }
    virtual void SetViewStyle(vcl::TViewStyle value);
    vcl::TSortType SortType() const { return sortType_; }
    void SetSortType(vcl::TSortType value);
    vcl::TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(vcl::TColor value);
    vcl::TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(vcl::TBorderStyle value);
    bool ColLines() const { return colLines_; }
    void SetColLines(bool value);
    bool RowLines() const { return rowLines_; }
    void SetRowLines(bool value);
    vcl::TColor LinesColor() const { return linesColor_; }
    void SetLinesColor(vcl::TColor value);
    int LinesWidth() const { return linesWidth_; }
    void SetLinesWidth(int value);
    bool NoScroll() const { return noScroll_; }
    void SetNoScroll(bool value) { SetRecreating(noScroll_, value); }
    bool OwnerDrawHeader() const { return ownerDrawHeader_; }
    void SetOwnerDrawHeader(bool value);
    bool ProgLabelCenter() const { return progLabelCenter_; }
    void SetProgLabelCenter(bool value);
    int ProgressColumn() const { return progressColumn_; }
    // 0 or less: none (-1).
    void SetProgressColumn(int value);
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int value) { allocBy_ = value; }
    bool AllowColumnResize() const { return allowColumnResize_; }
    void SetAllowColumnResize(bool value) { allowColumnResize_ = value; }
    bool Checkboxes() const { return Ex(LVS_EX_CHECKBOXES); }
    void SetCheckboxes(bool value);
    bool ColumnClick() const { return columnClick_; }
    void SetColumnClick(bool value) { SetRecreating(columnClick_, value); }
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
    bool SysDoubleBuffered() const { return sysDoubleBuffered_; }
    void SetSysDoubleBuffered(bool value);
    bool GroupView() const { return groupView_; }
    void SetGroupView(bool value) { groupView_ = value; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value) { SetRecreating(hideSelection_, value); }
    int HoverTime() const;
    void SetHoverTime(int value);
    int HeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(int value);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value) { SetRecreating(multiSelect_, value); }
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool value) { SetRecreating(ownerDraw_, value); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { SetRecreating(readOnly_, value); }
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void SetShowColumnHeaders(bool value) { SetRecreating(showColumnHeaders_, value); }
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool value);
    vcl::TImageList* LargeImages() const { return images_[LVSIL_NORMAL]; }
    void SetLargeImages(vcl::TImageList* list) { SetImageList(LVSIL_NORMAL, list); }
    vcl::TImageList* SmallImages() const { return images_[LVSIL_SMALL]; }
    void SetSmallImages(vcl::TImageList* list) { SetImageList(LVSIL_SMALL, list); }
    vcl::TImageList* StateImages() const { return images_[LVSIL_STATE]; }
    void SetStateImages(vcl::TImageList* list) { SetImageList(LVSIL_STATE, list); }
    TNCScrollBar* ScrollBar() const { return scrollBar_.get(); }
    vcl::TCanvas* Canvas() const { return canvas_.get(); }

    // ---- List-control operations ----
    int ItemIndex() const;
    void SetItemIndex(int value);
    void AddItem(const String& caption, void* data);
    void Clear();
    void ClearSelection();
    void SelectAll();
    void DeleteSelected();
    int Count() const { return items_->Count(); }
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
    bool IsEditing() const { return editItem_ != nullptr; }
    // The window an OnGetEditControl handler supplied while it edits a label.
    HWND CustomEditor() const { return customEditor_; }
    TLxListItem* EditedItem() const { return editItem_; }
    // Ends the label edit from the view, taking the editor's whole text when asked.
    void EndEdit(bool takeText);
    // Sorts the window with OnCompare or the captions.
    bool AlphaSort();
    // The column under a header point (collection order, running left edge).
    int ColumnAtHeaderPoint(int x) const;
    HWND HeaderHandle() const { return header_; }
    // The window's redraw switch (sent only on a change).
    void SetRedraw(bool on);

    // ---- Painting and drag feedback ----
    TSkinItem* HeaderSkinItem() const { return headerItem_; }
    void RefreshHeaderSkin();
    void InvalidateHeader();
    int HotColumn() const { return hotColumn_; }
    int PressedColumn() const { return pressedColumn_; }
    // Index -1 removes the mark.
    void ShowInsertMark(int index, bool after, bool dragImages = true);
    int GetInsertPosition(int x, int y, bool& after) const;
    // Whether the insertion mark is the caret emulation (else the window's own).
    bool EmulatedInsertMark() const { return emulateInsertMark_; }
    void SetEmulatedInsertMark(bool value) { emulateInsertMark_ = value; }
    int InsertMarkIndex() const { return caretIndex_; }
    bool AutoScrolling() const { return autoScrolling_; }
    POINT AutoScrollStep() const { return scrollStep_; }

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
    virtual bool CustomDrawSubItem(
        TLxListItem* item, int subItem, vcl::TCustomDrawState state, vcl::TCustomDrawStage stage);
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
    bool Ex(DWORD bit) const { return (exStyle_ & bit) != 0; }
    void SetEx(DWORD bit, bool on);
    void SendExStyles();
    void SetRecreating(bool& field, bool on);
    void SetImageList(int which, vcl::TImageList* list);
    void SendColors();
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

    std::unique_ptr<TLxListColumns> columns_;
    std::unique_ptr<TLxListItems> items_;
    std::unique_ptr<TLxListGroups> groups_;
    std::unique_ptr<TLxWorkAreas> workAreas_;
    std::unique_ptr<TLxIconOptions> iconOptions_;
    std::unique_ptr<vcl::TCanvas> canvas_;
    std::unique_ptr<vcl::TCanvas> headerCanvas_;
    std::unique_ptr<vcl::TDragImageList> dragImages_;
    std::unique_ptr<TNCScrollBar> scrollBar_;
    // Items taken out of the window while it is made again.
    std::vector<std::unique_ptr<TLxListItem>> keptItems_;
    std::vector<bool> keptChecks_;
    int keptSelected_ = -1;
    vcl::TImageList* images_[4] = {};
    vcl::TViewStyle viewStyle_ = vcl::vsIcon;
    vcl::TSortType sortType_ = vcl::stNone;
    vcl::TBorderStyle borderStyle_ = vcl::bsSingle;
    vcl::TColor borderColor_ = vcl::clWindowFrame;
    vcl::TColor linesColor_ = static_cast<vcl::TColor>(0xEDEDED);
    int linesWidth_ = 1;
    bool colLines_ = false, rowLines_ = false, noScroll_ = false;
    bool ownerDrawHeader_ = true, progLabelCenter_ = true;
    int progressColumn_ = -1;
    int allocBy_ = 0;
    bool allowColumnResize_ = true, columnClick_ = true, sysDoubleBuffered_ = true, groupView_ = false;
    bool hideSelection_ = true, multiSelect_ = false, ownerDraw_ = false, readOnly_ = false;
    bool showColumnHeaders_ = true;
    int hoverTime_ = -1;
    int headerHeight_ = -1;
    DWORD exStyle_ = 0;
    bool redrawOn_ = true;
    bool destroying_ = false;
    // Header.
    HWND header_ = nullptr;
    WNDPROC headerPrevious_ = nullptr;
    String headerSkinName_ = u"Header";
    TSkinItem* headerItem_ = nullptr;
    int hotColumn_ = -1, pressedColumn_ = -1;
    bool columnDragged_ = false;
    // Editing, clicks and drags.
    TLxListItem* editItem_ = nullptr;
    HWND customEditor_ = nullptr;
    WNDPROC editorPrevious_ = nullptr;
    int editIndex_ = -1;
    TLxListItem* dispInfoItem_ = nullptr;
    String dispText_;   // a sub item's text while the window copies it
    TLxListItem* dropTarget_ = nullptr;
    bool clicked_ = false;
    vcl::TCursor savedDragCursor_ = vcl::crDrag;
    bool autoScrolling_ = false;
    POINT scrollStep_{};
    // Insertion mark.
    bool emulateInsertMark_ = false;
    bool caretExists_ = false;
    int caretIndex_ = -1;
    UINT savedBlinkTime_ = 0;
    bool blinkTimeSaved_ = false;
};

} // namespace lx
