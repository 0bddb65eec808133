// The resource tree: an owner-drawn, vertically scrolling list of group rows
// (TGroup) that hold media rows (TResItem) and further groups, followed by
// media rows of no group. Each row shows a thumbnail, a caption, a time text
// and a skinned function button. Rows are collection items, not windows: they
// keep their geometry in the tree's client coordinates, the tree paints them
// and forwards the mouse messages of the row under the mouse to it.
//
// The tree selects rows with click, Ctrl and Shift, drags the selection with
// an insertion line and automatic scrolling, moves it up and down, deletes it,
// renames a row in place and reports files dropped from the shell.
//
// Rows are made through the collections (Add) or, for derived row classes,
// by constructing them on a collection: `new TTitleRow(tree->ITems())` places
// the row at the end of that collection, which owns it from then on.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "LxControls/GPGraphics.h"
#include "LxControls/NCScrollBar.h"
#include "LxControls/SkinEngine.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace lx {

class TResTree;
class TGroup;
class TGroups;
class TResItem;
class TResItems;
class TItem;

// The function buttons OnClickFunBtn reports: fuEdit on a media row,
// fuImport on a group. fuDelete is part of a row's button set only.
enum TFun { fuEdit, fuDelete, fuImport };
using TFuns = unsigned; // bits (1 << TFun)

using TOnSelected = std::function<void(TItem* item)>;
using TOnItemReName = std::function<void(TItem* item, const String& newName, const String& oldName)>;
using TOnClickFunBtn = std::function<void(TFun fun, vcl::TObject* item)>;
using TOnItemDeleting = std::function<void(TItem* item, bool& allow)>;
using TOnItemMovePosChanged =
    std::function<void(TItem* item, int oldIndex, int newIndex, TGroup* oldGroup, TGroup* newGroup)>;
using TOnResDragOver = std::function<void(TItem* source, TItem* target, int x, int y)>;
using TOnResDragStart = std::function<void(TItem* source, int x, int y)>;
using TOnResDragDrop = std::function<void(TItem* source, TItem* target, int x, int y, bool& accept)>;
// The WM_DROPFILES message (its WParam is the HDROP) and the drop point in
// tree client coordinates.
using TOnDropFiles = std::function<void(vcl::TMessage& message, POINT point)>;

// Message to the tree: relays it out. It carries no row: a row is freed by
// its collection only, never through a pointer that waits in the queue.
inline constexpr UINT RTM_RELAYOUT = WM_USER + 10;

// Part 0 of a named skin item, looked up when the name is set and again after
// a skin reload.
class TResSkinRef {
public:
    const String& Name() const { return m_name; }
    // False when the name did not change.
    bool SetName(const String& name);
    TSkinItemPart* Part();
    // State `index` of the part, null without the item or the state.
    TSkinItemState* State(int index);

private:
    String m_name;
    TSkinItemPart* m_part = nullptr;
    unsigned m_generation = 0;
    bool m_lookedUp = false;
};

// Hot parts of a row: the part of it under the mouse.
enum TRowHotPart { hpNone = 0, hpImportButton = 1, hpEditButton = 2, hpExpandBox = 4 };

class TItem : public vcl::TCollectionItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TItem(vcl::TCollection* collection);
    ~TItem() override;

    void Assign(vcl::TPersistent* source) override;
    String DisplayName() const override;
    void SetCollection(vcl::TCollection* collection) override;

    // Paints the whole row on the tree's canvas in row coordinates.
    virtual void DrawItem();
    // Loads a picture file into the row's picture and draws it; a missing or
    // unreadable file leaves the picture empty.
    virtual void LoadThumbnail(const String& fileName);
    // Draws a picture fitted into the thumbnail box.
    virtual void DrawThumbnail(vcl::TGraphic* graphic);
    virtual void DrawButtons() = 0;
    // The row's message entry: the tree forwards mouse messages here in row
    // coordinates.
    virtual void WndProc(vcl::TMessage& message);
    virtual bool IsGroup() const { return false; }

    TResTree* Tree() const { return m_tree; }
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetHeight(int height) { m_height = height; }
    RECT RowRect() const { return m_rowRect; }
    int Level() const;

    String Caption() const { return m_caption; }
    void SetCaption(const String& text);
    String DisplayCaption() const { return m_displayCaption; }
    bool Selected() const { return m_selected; }
    void SetSelected(bool value);
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool value);
    String ImageFile() const { return m_imageFile; }
    void SetImageFile(const String& fileName);
    String SkinName() const { return m_skin.Name(); }
    void SetSkinName(const String& name);
    String ButtonSkinName() const { return m_buttonSkin.Name(); }
    void SetButtonSkinName(const String& name);
    bool AcceptDrop() const { return m_acceptDrop; }
    void SetAcceptDrop(bool value);
    // Repaints the row in place (nothing while the tree is locked, or for a
    // media row of a collapsed group).
    void Redraw();

    int ThumbnailWidth() const { return m_thumbWidth; }
    int ThumbnailHeight() const { return m_thumbHeight; }
    void SetThumbnailSize(int width, int height);
    int ButtonWidth() const { return m_buttonWidth; }
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonSize(int width, int height);

    bool Hot() const { return m_hot; }
    int HotPart() const { return m_hotPart; }
    // True while a dragged row is over the upper half of this row (a drop
    // then goes before it), false over the lower half (after it).
    bool DropHalfUpper() const { return m_dropUpper; }
    TGPGraphic* Picture() const { return m_picture.get(); }
    // Row coordinates, as the last painting placed them.
    RECT ThumbRect() const { return m_thumbRect; }
    RECT PictureRect() const { return m_pictureRect; }
    RECT CaptionRect() const { return m_captionRect; }
    RECT ButtonRect() const { return m_buttonRect; }
    vcl::TColor Color() const { return m_color; }

protected:
    vcl::TCanvas* Canvas() const;
    // The states of the background (normal, hot, selected) and the button.
    TSkinItemState* BackgroundState(int which);
    TSkinItemState* ButtonState(bool hot);
    // Shortens the caption into DisplayCaption for a caption rectangle this wide.
    void ShortenCaption(int available);
    // Sends a message to the row's own entry.
    void Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetHotPart(int part);
    // Takes the row out of the tree's references and out of its collection,
    // and has the tree relaid out.
    void Detach();
    // The cursor rule of the rename area.
    void UpdateCursor(int x, int y);
    // Repaints only the buttons (not while dragging).
    void RedrawButtons();
    // Clips and moves the origin to the row on the tree's canvas; false when
    // the row must not be painted now.
    bool BeginRowPaint(int& saved);
    void EndRowPaint(int saved);

    void CMMouseEnter(vcl::TMessage& m);
    void CMMouseLeave(vcl::TMessage& m);
    void WMMouseMove(vcl::TMessage& m);

    TResTree* m_tree = nullptr;
    TResSkinRef m_skin;
    TResSkinRef m_buttonSkin;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 30;
    int m_thumbWidth = 80, m_thumbHeight = 60;
    int m_buttonWidth = 20, m_buttonHeight = 15;
    POINT m_buttonPos{};
    String m_caption;
    String m_displayCaption;
    vcl::TColor m_color = 0;
    bool m_selected = false;
    bool m_expanded = false;
    String m_imageFile;
    bool m_hot = false;
    int m_hotPart = hpNone;
    bool m_pressed = false;
    bool m_armed = false;
    bool m_dropUpper = false;
    int m_lastDropHalf = -1;
    bool m_acceptDrop = true;
    bool m_painted = false;
    std::unique_ptr<TGPGraphic> m_picture;
    RECT m_rowRect{};
    RECT m_thumbRect{};
    RECT m_pictureRect{};
    RECT m_captionRect{};
    RECT m_buttonRect{};

private:
    friend class TResTree;
    friend class TResItems;
    friend class TGroups;
    void AttachToTree();
};

class TResItem : public TItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TResItem(vcl::TCollection* collection);

    void Assign(vcl::TPersistent* source) override;
    void SetCollection(vcl::TCollection* collection) override;
    void DrawItem() override;
    void DrawButtons() override;

    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    // The group whose Items hold the row; null at the top level. Setting it
    // moves the row to the end of that group's rows (or of the top level).
    TGroup* Group() const;
    void SetGroup(TGroup* group);
    String TimeText() const { return m_timeText; }
    void SetTimeText(const String& text);
    TFuns Functions() const { return m_functions; }
    void SetFunctions(TFuns functions) { m_functions = functions; }

private:
    void CMMouseEnter(vcl::TMessage& m);
    void CMMouseLeave(vcl::TMessage& m);
    void WMLButtonDown(vcl::TMessage& m);
    void WMLButtonUp(vcl::TMessage& m);
    void WMMouseMove(vcl::TMessage& m);

    int m_imageIndex = -1;
    String m_timeText;
    TFuns m_functions = 0;
};

class TResItems : public vcl::TCollection {
public:
    TResItems(TResTree* tree, TGroup* group);
    TResItem* Add() { return static_cast<TResItem*>(vcl::TCollection::Add()); }
    TResItem* GetItem(int index) const { return static_cast<TResItem*>(Items(index)); }
    TGroup* Group() const { return m_group; }
    TResTree* Tree() const { return m_tree; }

private:
    TResTree* m_tree;
    TGroup* m_group;
};

class TGroups : public vcl::TCollection {
public:
    TGroups(TResTree* tree, TGroup* group);
    TGroup* Add();
    TGroup* GetItem(int index) const;
    // The group whose subgroups these are; null for the top level.
    TGroup* Group() const { return m_group; }
    TResTree* Tree() const { return m_tree; }

protected:
    void Update(vcl::TCollectionItem* item) override;

private:
    TResTree* m_tree;
    TGroup* m_group;
};

class TGroup : public TItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TGroup(vcl::TCollection* collection);
    ~TGroup() override;

    void Assign(vcl::TPersistent* source) override;
    void DrawItem() override;
    void DrawButtons() override;
    bool IsGroup() const override { return true; }

    TResItems* Items() const { return m_items.get(); }
    TGroups* Groups() const { return m_groups.get(); }
    TGroup* ParentGroup() const;
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    String TimeText() const { return m_timeText; }
    void SetTimeText(const String& text);
    // The height of what the group shows when expanded: its media rows and
    // its expanded subgroups, at every depth.
    int ExpandedContentHeight() const;

    // The expand box, by state: normal, selected and hot, each expanded and
    // collapsed, and the box under the mouse.
    String ExpandNormalSkinName() const { return m_expandSkins[0].Name(); }
    void SetExpandNormalSkinName(const String& name) { m_expandSkins[0].SetName(name); }
    String ExpandSelectedSkinName() const { return m_expandSkins[1].Name(); }
    void SetExpandSelectedSkinName(const String& name) { m_expandSkins[1].SetName(name); }
    String ExpandHotSkinName() const { return m_expandSkins[2].Name(); }
    void SetExpandHotSkinName(const String& name) { m_expandSkins[2].SetName(name); }
    String ExpandbtnHotSkinName() const { return m_expandSkins[3].Name(); }
    void SetExpandbtnHotSkinName(const String& name) { m_expandSkins[3].SetName(name); }
    String UnExpandNormalSkinName() const { return m_expandSkins[4].Name(); }
    void SetUnExpandNormalSkinName(const String& name) { m_expandSkins[4].SetName(name); }
    String UnExpandSelectedSkinName() const { return m_expandSkins[5].Name(); }
    void SetUnExpandSelectedSkinName(const String& name) { m_expandSkins[5].SetName(name); }
    String UnExpandHotSkinName() const { return m_expandSkins[6].Name(); }
    void SetUnExpandHotSkinName(const String& name) { m_expandSkins[6].SetName(name); }
    String UnExpandbtnHotSkinName() const { return m_expandSkins[7].Name(); }
    void SetUnExpandbtnHotSkinName(const String& name) { m_expandSkins[7].SetName(name); }

    RECT ExpandBoxRect() const { return m_expandRect; }
    RECT TimeRect() const { return m_timeRect; }
    static constexpr int ExpandBoxWidth = 20;

private:
    friend class TItem;
    void CMMouseEnter(vcl::TMessage& m);
    void CMMouseLeave(vcl::TMessage& m);
    void WMLButtonDown(vcl::TMessage& m);
    void WMLButtonUp(vcl::TMessage& m);
    void WMMouseMove(vcl::TMessage& m);
    // Draws the expand box in the state that fits; buttonHot: the mouse is on it.
    void DrawExpandBox(bool buttonHot);

    std::unique_ptr<TResItems> m_items;
    std::unique_ptr<TGroups> m_groups;
    int m_imageIndex = -1;
    String m_timeText;
    TResSkinRef m_expandSkins[8];
    RECT m_expandRect{};
    RECT m_timeRect{};
};

class TResTree : public vcl::TScrollingWinControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TResTree(vcl::TComponent* owner);
    ~TResTree() override;

    // ---- Rows ----
    TGroups* ITems() const { return m_groups.get(); }
    void SetITems(TGroups* groups) { m_groups->Assign(groups); }
    TResItems* SingleItems() const { return m_singleItems.get(); }
    // The row at a client point, or null.
    TItem* ItemAt(int x, int y);
    void MakeVisible(TItem* row);
    // Lock painting and relayout; EndUpdate ends every pending BeginUpdate
    // and does not repaint.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate() { m_updateCount = 0; }
    bool Locked() const { return m_updateCount > 0; }
    bool Destroying() const { return m_destroying; }
    // Lays every row out and repaints.
    void Relayout();

    // ---- Selection and editing ----
    const std::vector<TItem*>& Selection() const { return m_selection; }
    TItem* FocusedItem() const { return m_focused; }
    TItem* HotItem() const { return m_hot; }
    void ClearSelection();
    void SelectAll();
    void DeleteSelected();
    void MoveSelectionUp() { MoveSelection(false); }
    void MoveSelectionDown() { MoveSelection(true); }
    bool CanMoveUp();
    bool CanMoveDown();
    // Moves one row a place down (or up); true when it moved.
    bool MoveItem(TItem* row, bool down);
    void BeginEdit();
    void EndEdit();
    bool GetIsEditing() const;
    bool IsEditing() const { return GetIsEditing(); }
    bool IsDragging() const { return m_dragging; }
    vcl::TEdit* Editor() const { return m_editor; }

    // ---- Properties ----
    vcl::TImageList* Images() const { return m_images; }
    void SetImages(vcl::TImageList* list);
    vcl::TImageList* SmallImages() const { return m_smallImages; }
    void SetSmallImages(vcl::TImageList* list);
    bool EnableDrag() const { return m_enableDrag; }
    void SetEnableDrag(bool on) { m_enableDrag = on; }
    bool EnableEdit() const { return m_enableEdit; }
    void SetEnableEdit(bool on) { m_enableEdit = on; }
    int ItemThumbnailWidth() const { return m_itemThumbWidth; }
    void SetItemThumbnailWidth(int width);
    int ItemThumbnailHeight() const { return m_itemThumbHeight; }
    void SetItemThumbnailHeight(int height);
    int GroupThumbnailWidth() const { return m_groupThumbWidth; }
    void SetGroupThumbnailWidth(int width);
    int GroupThumbnailHeight() const { return m_groupThumbHeight; }
    void SetGroupThumbnailHeight(int height);
    int TopItemHeight() const { return m_topItemHeight; }
    int EditBtnWidth() const { return m_editBtnWidth; }
    void SetEditBtnWidth(int width);
    int EditBtnHeight() const { return m_editBtnHeight; }
    void SetEditBtnHeight(int height);
    String ScrollBarSkin() const;
    void SetScrollBarSkin(const String& name);
    bool ExpandedAll() const { return m_expandedAll; }
    void SetExpandedAll(bool on);
    bool GroupSelectUn() const { return m_groupSelectUn; }
    void SetGroupSelectUn(bool on) { m_groupSelectUn = on; }
    vcl::TColor BackgroudColor() const { return m_backgroundColor; }
    void SetBackgroudColor(vcl::TColor color);
    vcl::TColor HotColor() const { return m_hotColor; }
    void SetHotColor(vcl::TColor color);
    bool ShowButton() const { return m_showButton; }
    void SetShowButton(bool on);
    vcl::TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(vcl::TBorderStyle style);
    String ExpandBoxSkinName() const { return m_expandBoxSkin.Name(); }
    void SetExpandBoxSkinName(const String& name) { m_expandBoxSkin.SetName(name); }
    String UnExpandBoxSkinName() const { return m_unExpandBoxSkin.Name(); }
    void SetUnExpandBoxSkinName(const String& name) { m_unExpandBoxSkin.SetName(name); }
    TNCScrollBar* NCScrollBar() const { return m_scrollBar.get(); }
    vcl::TCanvas* Canvas() const { return m_canvas.get(); }
    vcl::TTimer* AutoScrollTimer() const { return m_timer; }

    // ---- Events ----
    vcl::TNotifyEvent OnClickItem;
    TOnClickFunBtn OnClickFunBtn;
    TOnItemReName OnItemReName;
    TOnSelected OnSelected;
    TOnResDragOver OnResDragOver;
    TOnResDragStart OnDragStart;
    TOnResDragDrop OnResDragDrop;
    vcl::TNotifyEvent OnDragFinish;
    TOnItemDeleting OnItemDeleting;
    TOnItemMovePosChanged OnItemMovePosChanged;
    TOnDropFiles OnDropFiles;

    void WndProc(vcl::TMessage& message) override;
    void DblClick() override {}

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    void Resize() override;
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;

private:
    friend class TItem;
    friend class TResItem;
    friend class TGroup;
    friend class TGroups;

    // ---- Layout and painting ----
    void Layout(bool full);
    bool LayoutGroup(TGroup* group, int level, bool full);
    bool PlaceRow(TItem* row, int left, int width, bool full);
    void PaintRows();
    void PaintRow(TItem* row);
    void SetScrollPos(int position);
    void ScrollByRows(int delta);
    void ToggleExpanded(TGroup* group);

    // ---- Rows leaving, hot row ----
    void Forget(TItem* row);
    void SetHotRow(TItem* row);
    void ForwardToHotRow(vcl::TMessage& message);
    bool InClient(POINT p);

    // ---- Selection ----
    void AddToSelection(TItem* row);
    void RemoveFromSelection(TItem* row);
    void ApplyGroupSelectUn(TItem* row);
    void SelectRange(TItem* anchor, TItem* row);
    void SortSelectionByTop();
    void ForEachRow(const std::function<void(TItem*)>& proc, bool expandedOnly);
    // Every row the tree shows, in display order (media rows of collapsed
    // groups left out), whether or not it is scrolled into view.
    std::vector<TItem*> DisplayOrder();
    // The text width in the tree's font, also outside painting.
    int MeasureText(const String& text);
    void ReportClick(TItem* row, int x, int y);
    void HandleDblClick(int x, int y);

    // ---- Drag and drop ----
    void StartDrag(int x, int y);
    void DragOverAt(int x, int y);
    void AutoScrollCheck(int y);
    void AutoScrollTick(vcl::TObject*);
    void StopAutoScroll();
    void DropAt(int x, int y);
    // The drop at a release (or a move without the button), locked.
    void FinishDrop(int x, int y);
    // Moves row relative to ref; true asks the drop to stop.
    // chained: ref is the row moved before, and row goes after it.
    bool MoveRelative(TItem* row, TItem* ref, bool refUpper, bool downward, bool chained, TItem* target, int x, int y);
    bool AskDrop(TItem* row, TItem* target, int x, int y);
    void MoveSelection(bool down);

    // ---- Renaming ----
    void EditorKeyPress(vcl::TObject*, WCHAR& key);
    void EditorExit(vcl::TObject*);
    void EditorChange(vcl::TObject*);
    void CommitEdit(bool focusTree);
    void CancelEdit();

    void WMMouseWheel(vcl::TMessage& m);
    void WMDropFiles(vcl::TMessage& m);
    void WMRelayout(vcl::TMessage& m);

    std::unique_ptr<TGroups> m_groups;
    std::unique_ptr<TResItems> m_singleItems;
    std::unique_ptr<vcl::TCanvas> m_canvas;
    std::unique_ptr<TNCScrollBar> m_scrollBar;
    vcl::TTimer* m_timer = nullptr;
    vcl::TEdit* m_editor = nullptr;
    vcl::TImageList* m_images = nullptr;
    vcl::TImageList* m_smallImages = nullptr;
    String m_scrollBarSkin;
    TResSkinRef m_expandBoxSkin;
    TResSkinRef m_unExpandBoxSkin;

    bool m_enableDrag = true;
    bool m_enableEdit = true;
    int m_itemThumbWidth = 80, m_itemThumbHeight = 60;
    int m_groupThumbWidth = 50, m_groupThumbHeight = 40;
    int m_topItemHeight = 70;
    int m_editBtnWidth = 0, m_editBtnHeight = 0;
    bool m_expandedAll = false;
    bool m_groupSelectUn = false;
    vcl::TColor m_backgroundColor = vcl::clWhite;
    vcl::TColor m_hotColor = 0x0093E9FB;
    bool m_showButton = true;
    vcl::TBorderStyle m_borderStyle = vcl::bsSingle;

    std::vector<TItem*> m_selection;
    TItem* m_focused = nullptr;
    TItem* m_anchor = nullptr;
    TItem* m_dragSource = nullptr;
    TItem* m_dropTarget = nullptr;
    TItem* m_hot = nullptr;
    TItem* m_editRow = nullptr;
    POINT m_downPoint{};
    bool m_pressed = false;
    bool m_selectionChanged = false;
    bool m_dragging = false;
    int m_scrollDirection = 0; // -1 up, 1 down

    std::vector<TItem*> m_chain; // display order of the last layout
    int m_y = 0;
    int m_total = 0;
    int m_firstVisible = -1;
    int m_firstBelow = -1;
    int m_updateCount = 0;
    int m_editStartWidth = 0;
    bool m_inWheel = false;
    bool m_relayoutDue = false;
    bool m_rangeGuard = false;
    bool m_destroying = false;
};

} // namespace lx
