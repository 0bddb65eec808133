// The common controls of the class library over the standard controls of
// comctl: thin controls that keep their properties and forward them as the
// windows' messages; the windows' notifications (reflected as CN_NOTIFY)
// become events.
#pragma once

#include <memory>
#include <vector>

#include "comctl/CommCtrl.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace vcl {

// ---- List view ----

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };
enum TIconArrangement { iaTop, iaLeft };
enum TListHotTrackStyle { htHandPoint, htUnderlineCold, htUnderlineHot };
using TListHotTrackStyles = unsigned; // bits 1 << TListHotTrackStyle
enum TItemState { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
enum TItemChange { ctText, ctImage, ctState };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };
// The custom-draw item state: the CDIS_ bits.
using TCustomDrawState = UINT;
inline constexpr TCustomDrawState cdsSelected = CDIS_SELECTED, cdsGrayed = CDIS_GRAYED, cdsDisabled = CDIS_DISABLED,
                                  cdsChecked = CDIS_CHECKED, cdsFocused = CDIS_FOCUS, cdsDefault = CDIS_DEFAULT,
                                  cdsHot = CDIS_HOT, cdsMarked = CDIS_MARKED, cdsIndeterminate = CDIS_INDETERMINATE;
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };
using TImageIndex = int;
using TWidth = int;
extern const EnumInfo ViewStyleInfo;
extern const EnumInfo SortTypeInfo;

class TCustomListView;
class TListItems;

// A column of the report view. Its width is the window's while there is one.
class TListColumn : public TCollectionItem {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TListColumn(TCollection* collection);
    String Caption() const { return m_caption; }
    void SetCaption(const String& s);
    TWidth Width() const;
    // A value under MinWidth becomes MinWidth, one over a positive MaxWidth
    // MaxWidth; the automatic codes (LVSCW_AUTOSIZE...) pass.
    void SetWidth(TWidth width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    TImageIndex ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(TImageIndex i);
    TWidth MinWidth() const { return m_minWidth; }
    void SetMinWidth(TWidth w) { m_minWidth = w; }
    TWidth MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(TWidth w) { m_maxWidth = w; }
    int Tag = 0;
    String DisplayName() const override { return m_caption.empty() ? TCollectionItem::DisplayName() : m_caption; }

private:
    friend class TCustomListView;
    String m_caption;
    TWidth m_width = 50;
    TAlignment m_alignment = taLeftJustify;
    TImageIndex m_imageIndex = -1;
    TWidth m_minWidth = 0, m_maxWidth = 0;
};

class TListColumns : public TCollection {
public:
    explicit TListColumns(TCustomListView* owner);
    TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
    TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }
    TCustomListView* Owner() const { return m_view; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TCustomListView* m_view;
};

// The texts of an item's sub items; every change goes to the window.
class TSubItems : public TStringList {
public:
    explicit TSubItems(class TListItem* owner) : m_owner(owner) {}
    void Put(int index, const String& s) override;
    void Insert(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;

private:
    class TListItem* m_owner;
};

// One item. The window shows it (its item data points here); its state is
// the window's while there is one.
class TListItem : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TListItem(TListItems* owner);
    ~TListItem() override;
    TListItems* Owner() const { return m_owner; }
    TCustomListView* ListView() const;
    int Index() const;
    String Caption() const { return m_caption; }
    void SetCaption(const String& s);
    TStrings* SubItems() const { return m_subItems.get(); }
    void* Data = nullptr;
    TImageIndex ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(TImageIndex i);
    TImageIndex OverlayIndex() const { return m_overlayIndex; }
    void SetOverlayIndex(TImageIndex i);
    TImageIndex StateIndex() const { return m_stateIndex; }
    void SetStateIndex(TImageIndex i);
    bool Selected() const { return GetState(isSelected); }
    void SetSelected(bool on) { SetState(isSelected, on); }
    bool Focused() const { return GetState(isFocused); }
    void SetFocused(bool on) { SetState(isFocused, on); }
    bool Cut() const { return GetState(isCut); }
    void SetCut(bool on) { SetState(isCut, on); }
    bool DropTarget() const { return GetState(isDropHilited); }
    void SetDropTarget(bool on) { SetState(isDropHilited, on); }
    bool Checked() const;
    void SetChecked(bool on);
    bool GetState(TItemState state) const;
    void SetState(TItemState state, bool on);
    RECT DisplayRect(TDisplayCode code) const;
    void MakeVisible(bool partialOk);
    void Update();
    bool EditCaption();
    void CancelEdit();
    void Delete();
    void Assign(TPersistent* source) override;

private:
    friend class TListItems;
    friend class TSubItems;
    friend class TCustomListView;
    HWND Window() const;
    void SendSubItems();
    void SendImages();
    TListItems* m_owner;
    String m_caption;
    std::unique_ptr<TSubItems> m_subItems;
    TImageIndex m_imageIndex = -1, m_overlayIndex = -1, m_stateIndex = -1;
    UINT m_keptState = 0; // selection and the rest while there is no window
};

class TListItems : public TPersistent {
public:
    explicit TListItems(TCustomListView* owner);
    ~TListItems() override;
    TCustomListView* Owner() const { return m_view; }
    int Count() const { return static_cast<int>(m_items.size()); }
    TListItem* Item(int index) const;
    TListItem* Add() { return Insert(Count()); }
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListItem;
    friend class TCustomListView;
    void Insert(int index, std::unique_ptr<TListItem> item);
    void SendItem(int index);
    void SendAll();
    void KeepStates();
    void FollowWindowOrder();
    TCustomListView* m_view;
    std::vector<std::unique_ptr<TListItem>> m_items;
    int m_updateCount = 0;
};

using TLVChangeEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVChangingEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change, bool& allowChange)>;
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;
using TLVColumnClickEvent = std::function<void(TObject* sender, TListColumn* column)>;
using TLVCompareEvent =
    std::function<void(TObject* sender, TListItem* item1, TListItem* item2, int data, int& compare)>;
using TLVEditingEvent = std::function<void(TObject* sender, TListItem* item, bool& allowEdit)>;
using TLVEditedEvent = std::function<void(TObject* sender, TListItem* item, String& s)>;
using TLVDeletedEvent = std::function<void(TObject* sender, TListItem* item)>;
using TLVCustomDrawEvent = std::function<void(TCustomListView* sender, const RECT& rect, bool& defaultDraw)>;
using TLVCustomDrawItemEvent =
    std::function<void(TCustomListView* sender, TListItem* item, TCustomDrawState state, bool& defaultDraw)>;
using TLVCustomDrawSubItemEvent = std::function<void(TCustomListView* sender, TListItem* item, int subItem,
                                                     TCustomDrawState state, bool& defaultDraw)>;
using TLVAdvancedCustomDrawEvent =
    std::function<void(TCustomListView* sender, const RECT& rect, TCustomDrawStage stage, bool& defaultDraw)>;
using TLVAdvancedCustomDrawItemEvent = std::function<void(
    TCustomListView* sender, TListItem* item, TCustomDrawState state, TCustomDrawStage stage, bool& defaultDraw)>;
using TLVAdvancedCustomDrawSubItemEvent =
    std::function<void(TCustomListView* sender, TListItem* item, int subItem, TCustomDrawState state,
                       TCustomDrawStage stage, bool& defaultDraw)>;

// The list view control over the "SysListView32" window.
class TCustomListView : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomListView(TComponent* owner);
    ~TCustomListView() override;

    TListColumns* Columns() const { return m_columns.get(); }
    TListItems* Items() const { return m_items.get(); }
    TCanvas* Canvas() const { return m_canvas.get(); }
    TViewStyle ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(TViewStyle style);
    TSortType SortType() const { return m_sortType; }
    void SetSortType(TSortType type);
    TIconArrangement Arrangement() const { return m_arrangement; }
    void SetArrangement(TIconArrangement a);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool on);
    bool ShowColumnHeaders() const { return m_showColumnHeaders; }
    void SetShowColumnHeaders(bool on);
    bool ColumnClick() const { return m_columnClick; }
    void SetColumnClick(bool on);
    bool RowSelect() const { return m_exStyle & LVS_EX_FULLROWSELECT; }
    void SetRowSelect(bool on) { SetExStyle(LVS_EX_FULLROWSELECT, on); }
    bool GridLines() const { return m_exStyle & LVS_EX_GRIDLINES; }
    void SetGridLines(bool on) { SetExStyle(LVS_EX_GRIDLINES, on); }
    bool Checkboxes() const { return m_exStyle & LVS_EX_CHECKBOXES; }
    void SetCheckboxes(bool on) { SetExStyle(LVS_EX_CHECKBOXES, on); }
    bool FullDrag() const { return m_exStyle & LVS_EX_HEADERDRAGDROP; }
    void SetFullDrag(bool on) { SetExStyle(LVS_EX_HEADERDRAGDROP, on); }
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    // Image lists are copied into the window's own when assigned (and when
    // the window is made again); assign a list again after changing it.
    TImageList* LargeImages() const { return m_images[LVSIL_NORMAL]; }
    void SetLargeImages(TImageList* list) { SetImages(LVSIL_NORMAL, list); }
    TImageList* SmallImages() const { return m_images[LVSIL_SMALL]; }
    void SetSmallImages(TImageList* list) { SetImages(LVSIL_SMALL, list); }
    TImageList* StateImages() const { return m_images[LVSIL_STATE]; }
    void SetStateImages(TImageList* list) { SetImages(LVSIL_STATE, list); }

    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    TListItem* ItemFocused() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    int SelCount() const;
    void ClearSelection();
    void SelectAll();
    TListItem* GetItemAt(int x, int y) const;
    // The window's hit-test flags (LVHT_) at a client point.
    UINT GetHitTestInfoAt(int x, int y) const;
    TListItem* GetNextItem(TListItem* start, TSearchDirection direction, unsigned states) const;
    TListItem* FindCaption(int start, const String& caption, bool partial, bool inclusive, bool wrap) const;
    TListItem* FindData(int start, void* data, bool inclusive, bool wrap) const;
    TListItem* TopItem() const;
    int VisibleRowCount() const;
    void Scroll(int dx, int dy);
    void Arrange();
    bool AlphaSort();
    bool CustomSort(const std::function<int(TListItem*, TListItem*, int)>& compare, int data);
    int StringWidth(const String& s) const;
    bool IsEditing() const;

    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVSelectItemEvent OnSelectItem;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVDeletedEvent OnDeletion;
    TLVDeletedEvent OnInsert;
    TLVCustomDrawEvent OnCustomDraw;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TLVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TLVAdvancedCustomDrawSubItemEvent OnAdvancedCustomDrawSubItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    virtual bool IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage) const;
    virtual bool CustomDraw(const RECT& rect, TCustomDrawStage stage);
    virtual bool CustomDrawItem(TListItem* item, TCustomDrawState state, TCustomDrawStage stage);
    virtual bool CustomDrawSubItem(TListItem* item, int subItem, TCustomDrawState state, TCustomDrawStage stage);

private:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumns;
    void SetExStyle(DWORD bit, bool on);
    // Styles fixed at window creation: a change makes the window again.
    void SetRecreating(bool& field, bool on);
    void SetImages(int which, TImageList* list);
    void SendImages(int which);
    void SendColumns();
    void SendFont();
    void Sort();
    TListItem* ItemOf(int index) const;
    void CNNotify(TMessage& m);
    LRESULT OnCustomDrawNotify(NMLVCUSTOMDRAW& cd);
    void ItemChanged(const NMLISTVIEW& nm, bool changing, LRESULT& result);
    void CMFontChanged(TMessage& m);
    void WMPaint(TMessage& m);

    std::unique_ptr<TListColumns> m_columns;
    std::unique_ptr<TListItems> m_items;
    std::unique_ptr<TCanvas> m_canvas;
    TImageList* m_images[3] = {};
    TViewStyle m_viewStyle = vsIcon;
    TSortType m_sortType = stNone;
    TIconArrangement m_arrangement = iaTop;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_readOnly = false, m_multiSelect = false, m_hideSelection = true, m_showColumnHeaders = true,
         m_columnClick = true;
    DWORD m_exStyle = 0;
    bool m_destroying = false;
    bool m_windowGoing = false;
};

class TListView : public TCustomListView {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomListView::TCustomListView;
};

// ---- End of list view ----

// ---- Tree view ----

// Where a node goes relative to another (TTreeNodes::Add..., TTreeNode::MoveTo).
enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };
enum THitTest {
    htAbove,
    htBelow,
    htNowhere,
    htOnItem,
    htOnButton,
    htOnIcon,
    htOnIndent,
    htOnLabel,
    htOnRight,
    htOnStateIcon,
    htToLeft,
    htToRight
};
using THitTests = unsigned; // bits 1 << THitTest

class TCustomTreeView;
class TTreeNodes;

// One node. The node object is the model: the window shows it (its item data
// points here) and its texts, images and expansion outlive the window.
class TTreeNode : public TPersistent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TTreeNode(TTreeNodes* owner);
    ~TTreeNode() override;
    TTreeNodes* Owner() const { return m_owner; }
    TCustomTreeView* TreeView() const;
    HTREEITEM ItemId() const { return m_item; }
    String Text() const { return m_text; }
    void SetText(const String& s);
    void* Data = nullptr;
    TImageIndex ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(TImageIndex i);
    TImageIndex SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(TImageIndex i);
    // The state image (the window's state image index: with check boxes 1
    // unchecked, 2 checked; -1 none). A check box clicked in the window changes it.
    TImageIndex StateIndex() const;
    void SetStateIndex(TImageIndex i);
    bool Expanded() const;
    void SetExpanded(bool on);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // A node shows a button when it has children or says it has (filled when it expands).
    bool HasChildren() const { return m_hasChildren || !m_kids.empty(); }
    void SetHasChildren(bool on);
    TTreeNode* Parent() const { return m_parent; }
    int Count() const { return static_cast<int>(m_kids.size()); }
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstChild() const { return Item(0); }
    TTreeNode* GetLastChild() const { return Item(Count() - 1); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node in depth-first order (children first), null after the last.
    TTreeNode* GetNext() const;
    int Level() const;
    int Index() const;
    int AbsoluteIndex() const;
    bool HasAsParent(const TTreeNode* node) const;
    void MoveTo(TTreeNode* destination, TNodeAttachMode mode);
    // The row (or with textOnly the label) in client coordinates; empty while hidden.
    RECT DisplayRect(bool textOnly) const;
    bool IsVisible() const;
    void MakeVisible();
    bool Selected() const;
    void SetSelected(bool on);
    // The node with the focus rectangle: the tree's selected node.
    bool Focused() const;
    void SetFocused(bool on);
    bool EditText();
    void EndEdit(bool cancel);
    void Delete();
    void DeleteChildren();
    void Assign(TPersistent* source) override;

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    HWND Window() const;
    void SendItem(UINT mask);
    std::vector<std::unique_ptr<TTreeNode>>& Siblings() const;
    TTreeNodes* m_owner;
    TTreeNode* m_parent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> m_kids;
    HTREEITEM m_item = nullptr;
    String m_text;
    TImageIndex m_imageIndex = 0, m_selectedIndex = 0, m_stateIndex = -1;
    bool m_hasChildren = false;
    bool m_expanded = false; // kept while there is no window
    bool m_selected = false; // kept while there is no window
};

// The nodes of a tree view, in tree order.
class TTreeNodes : public TPersistent {
public:
    explicit TTreeNodes(TCustomTreeView* owner);
    ~TTreeNodes() override;
    TCustomTreeView* Owner() const { return m_view; }
    // All nodes, and the one at a depth-first position.
    int Count() const;
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstNode() const { return m_roots.empty() ? nullptr : m_roots.front().get(); }
    // A node after the last sibling of `sibling` (top level for null) ...
    TTreeNode* Add(TTreeNode* sibling, const String& s) { return AddObject(sibling, s, nullptr); }
    TTreeNode* AddObject(TTreeNode* sibling, const String& s, void* data) { return AddNode(sibling, s, data, naAdd); }
    TTreeNode* AddFirst(TTreeNode* sibling, const String& s) { return AddNode(sibling, s, nullptr, naAddFirst); }
    // ... the last child of `parent` ...
    TTreeNode* AddChild(TTreeNode* parent, const String& s) { return AddChildObject(parent, s, nullptr); }
    TTreeNode* AddChildObject(TTreeNode* parent, const String& s, void* data)
    {
        return AddNode(parent, s, data, naAddChild);
    }
    TTreeNode* AddChildFirst(TTreeNode* parent, const String& s)
    {
        return AddNode(parent, s, nullptr, naAddChildFirst);
    }
    // ... or before `sibling`.
    TTreeNode* Insert(TTreeNode* sibling, const String& s) { return InsertObject(sibling, s, nullptr); }
    TTreeNode* InsertObject(TTreeNode* sibling, const String& s, void* data)
    {
        return AddNode(sibling, s, data, naInsert);
    }
    TTreeNode* AddNode(TTreeNode* relative, const String& s, void* data, TNodeAttachMode mode);
    void Delete(TTreeNode* node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    void Attach(std::unique_ptr<TTreeNode> node, TTreeNode* relative, TNodeAttachMode mode);
    std::unique_ptr<TTreeNode> Detach(TTreeNode* node);
    void Send(TTreeNode* node);
    void SendAll();
    void KeepStates(TTreeNode* node);
    void Forget(TTreeNode* node);
    TCustomTreeView* m_view;
    std::vector<std::unique_ptr<TTreeNode>> m_roots;
    int m_updateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVChangingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowChange)>;
using TTVExpandingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVEditingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allowEdit)>;
using TTVEditedEvent = std::function<void(TObject* sender, TTreeNode* node, String& s)>;
using TTVCustomDrawEvent = std::function<void(TCustomTreeView* sender, const RECT& rect, bool& defaultDraw)>;
using TTVCustomDrawItemEvent =
    std::function<void(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw)>;

// The tree view control over the "SysTreeView32" window.
class TCustomTreeView : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomTreeView(TComponent* owner);
    ~TCustomTreeView() override;

    TTreeNodes* Items() const { return m_items.get(); }
    TCanvas* Canvas() const { return m_canvas.get(); }
    bool ShowButtons() const { return (m_style & TVS_HASBUTTONS) != 0; }
    void SetShowButtons(bool on) { SetStyle(TVS_HASBUTTONS, on); }
    bool ShowLines() const { return (m_style & TVS_HASLINES) != 0; }
    void SetShowLines(bool on) { SetStyle(TVS_HASLINES, on); }
    bool ShowRoot() const { return (m_style & TVS_LINESATROOT) != 0; }
    void SetShowRoot(bool on) { SetStyle(TVS_LINESATROOT, on); }
    bool ReadOnly() const { return !(m_style & TVS_EDITLABELS); }
    void SetReadOnly(bool on) { SetStyle(TVS_EDITLABELS, !on); }
    bool HideSelection() const { return !(m_style & TVS_SHOWSELALWAYS); }
    void SetHideSelection(bool on) { SetStyle(TVS_SHOWSELALWAYS, !on); }
    bool RowSelect() const { return (m_style & TVS_FULLROWSELECT) != 0; }
    void SetRowSelect(bool on) { SetStyle(TVS_FULLROWSELECT, on); }
    int Indent() const;
    void SetIndent(int pixels);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    // Image lists are copied into the window's own when assigned (and when
    // the window is made again); assign a list again after changing it.
    TImageList* Images() const { return m_images[TVSIL_NORMAL]; }
    void SetImages(TImageList* list) { SetImageList(TVSIL_NORMAL, list); }
    TImageList* StateImages() const { return m_images[TVSIL_STATE]; }
    void SetStateImages(TImageList* list) { SetImageList(TVSIL_STATE, list); }

    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    TTreeNode* TopItem() const;
    TTreeNode* GetNodeAt(int x, int y) const;
    THitTests GetHitTestInfoAt(int x, int y) const;
    void FullExpand();
    void FullCollapse();
    bool IsEditing() const;
    HWND EditHandle() const;

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;
    TTVExpandedEvent OnDeletion;
    TTVCustomDrawEvent OnCustomDraw;
    TTVCustomDrawItemEvent OnCustomDrawItem;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    // An image list freed elsewhere stops being the tree's.
    void Notification(TComponent* component, TOperation operation) override;
    // The events of expansion; false when a handler refused.
    virtual bool CanExpand(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Expanded(TTreeNode* node);
    virtual void Collapsed(TTreeNode* node);

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    void SetStyle(DWORD bit, bool on);
    void SetImageList(int which, TImageList* list);
    void SendImages(int which);
    void SendFont();
    // Expands or collapses a node in the window with the events around it.
    void ExpandNode(TTreeNode* node, bool expand);
    static TTreeNode* NodeOf(const TVITEMW& item) { return reinterpret_cast<TTreeNode*>(item.lParam); }
    void CNNotify(TMessage& m);
    LRESULT OnCustomDrawNotify(NMTVCUSTOMDRAW& cd);
    void CMFontChanged(TMessage& m);
    void WMPaint(TMessage& m);

    std::unique_ptr<TTreeNodes> m_items;
    std::unique_ptr<TCanvas> m_canvas;
    TImageList* m_images[3] = {};
    DWORD m_style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS;
    int m_indent = 19;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_destroying = false;
    bool m_windowGoing = false; // the window's deletions are no node's deletion
    bool m_quiet = false;       // the control itself changes the window: no events
};

class TTreeView : public TCustomTreeView {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomTreeView::TCustomTreeView;
};

// ---- End of tree view ----

// ---- Tab control and page control ----

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
extern const EnumInfo TabPositionInfo;

class TCustomTabControl;
class TPageControl;

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;
using TDrawTabEvent = std::function<void(TCustomTabControl* control, int tabIndex, const RECT& rect, bool active)>;
using TTabGetImageEvent = std::function<void(TObject* sender, int tabIndex, int& imageIndex)>;

// The tabs of a tab control: text and object of each, kept by the control
// and shown by its window (across re-creation of the window).
class TTabStrings : public TStrings {
public:
    explicit TTabStrings(TCustomTabControl* control);
    int Count() const override { return m_list.Count(); }
    String Get(int index) const override { return m_list.Get(index); }
    void Put(int index, const String& s) override;
    TObject* GetObject(int index) const override { return m_list.GetObject(index); }
    void PutObject(int index, TObject* object) override { m_list.PutObject(index, object); }
    void Insert(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TCustomTabControl* m_control;
    TStringList m_list;
};

// The tab control (window class "SysTabControl32"): tabs on one side of a
// page area, one row or several, images from an image list, drawn by the
// window or by OnDrawTab.
class TCustomTabControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomTabControl(TComponent* owner);
    ~TCustomTabControl() override;

    TCanvas* Canvas() const { return m_canvas.get(); }
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool on);
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool on);
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool on);
    bool RaggedRight() const { return m_raggedRight; }
    void SetRaggedRight(bool on);
    TTabPosition TabPosition() const { return m_tabPosition; }
    void SetTabPosition(TTabPosition position);
    int TabHeight() const { return m_tabHeight; }
    void SetTabHeight(int height);
    int TabWidth() const { return m_tabWidth; }
    void SetTabWidth(int width);
    int TabIndex();
    virtual void SetTabIndex(int index);

    // The page area inside the frame, in client coordinates.
    RECT DisplayRect();
    int IndexOfTabAt(int x, int y);
    RECT TabRect(int index);
    int RowCount();
    // Scrolls a single row of tabs by `delta` tabs (negative: back).
    void ScrollTabs(int delta);

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;
    TTabGetImageEvent OnGetImageIndex;

protected:
    TStrings* Tabs() const { return m_tabs.get(); }
    void SetTabs(TStrings* tabs) { m_tabs->Assign(tabs); }
    virtual bool CanChange();
    virtual void Change();
    virtual void DrawTab(int tabIndex, const RECT& rect, bool active);
    virtual int GetImageIndex(int tabIndex);
    void UpdateTabImages();
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void AdjustClientRect(RECT& rect) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTabStrings;
    void ShowTab(int index, bool inserted);
    void TabDeleted(int index);
    void TabsCleared();
    void TabsChanged();
    void CNNotify(TMessage& m);
    void CNDrawItem(TMessage& m);
    void WMPaint(TMessage& m);
    void CMFontChanged(TMessage& m);
    void ImagesChanged(TObject*);
    void SetStyleFlag(bool& flag, bool on);

    std::unique_ptr<TTabStrings> m_tabs;
    std::unique_ptr<TCanvas> m_canvas;
    TImageList* m_images = nullptr;
    bool m_hotTrack = false;
    bool m_multiLine = false;
    bool m_ownerDraw = false;
    bool m_raggedRight = false;
    TTabPosition m_tabPosition = tpTop;
    int m_tabHeight = 0;
    int m_tabWidth = 0;
    int m_savedIndex = -1; // TabIndex while there is no window
};

class TTabControl : public TCustomTabControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomTabControl::SetTabs;
    using TCustomTabControl::Tabs;
    using TCustomTabControl::TCustomTabControl;
};

// One page of a page control; its tab shows its caption and image.
class TTabSheet : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return m_pageControl; }
    void SetPageControl(TPageControl* control);
    int PageIndex() const;
    void SetPageIndex(int index);
    // The index of the page's tab, -1 while its tab is not shown.
    int TabIndex() const;
    bool TabVisible() const { return m_tabVisible; }
    void SetTabVisible(bool on);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    bool Highlighted() const { return m_highlighted; }
    void SetHighlighted(bool on);
    void SetParent(TWinControl* parent) override;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

private:
    friend class TPageControl;
    void CMTextChanged(TMessage& m);
    TPageControl* m_pageControl = nullptr;
    bool m_tabVisible = true;
    bool m_tabShowing = false;
    int m_imageIndex = 0;
    bool m_highlighted = false;
};

// Pages on a tab control: one page per visible tab, the active one shown.
class TPageControl : public TCustomTabControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    TTabSheet* Pages(int index) const { return m_pages.at(static_cast<size_t>(index)); }
    TTabSheet* ActivePage() const { return m_activePage; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    // An index out of range activates no page.
    void SetActivePageIndex(int index);
    void SetTabIndex(int index) override;
    // The next (previous) page after `current` (or from the end), wrapping; null when none.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    void Loaded() override;
    // The page that holds a docked control, null for none.
    TTabSheet* DockPage(TControl* client) const;

protected:
    void Change() override;
    int GetImageIndex(int tabIndex) override;
    // A docked control gets a page of its own (named by its caption), or its
    // page moves to the end when it was docked here already; undocking frees it.
    void DoAddDockClient(TControl* client) override;
    void DoRemoveDockClient(TControl* client) override;
    // The page made for a docked control (a page of the control's own kind).
    virtual TTabSheet* CreateDockPage() { return new TTabSheet(this); }

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void MovePage(TTabSheet* page, int index);
    void UpdateTab(TTabSheet* page);
    void ChangeActivePage(TTabSheet* page);
    void ApplyHighlight(TTabSheet* page);
    void CreateWnd() override;
    TTabSheet* PageForTab(int tabIndex) const;
    void CMDialogKey(TMessage& m);
    void CMDockNotification(TMessage& m);
    void WMLButtonDblClk(TMessage& m);

    std::vector<TTabSheet*> m_pages;
    TTabSheet* m_activePage = nullptr;
    bool m_inSetActivePage = false;
};

// ---- End of tab control and page control ----

} // namespace vcl
