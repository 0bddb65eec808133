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
using TFuns = unsigned;   // bits (1 << TFun)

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
    const String& Name() const { return name_; }
    // False when the name did not change.
    bool SetName(const String& name);
    TSkinItemPart* Part();
    // State `index` of the part, null without the item or the state.
    TSkinItemState* State(int index);

private:
    String name_;
    TSkinItemPart* part_ = nullptr;
    unsigned generation_ = 0;
    bool lookedUp_ = false;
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

    TResTree* Tree() const { return tree_; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetHeight(int height) { height_ = height; }
    RECT RowRect() const { return rowRect_; }
    int Level() const;

    String Caption() const { return caption_; }
    void SetCaption(const String& text);
    String DisplayCaption() const { return displayCaption_; }
    bool Selected() const { return selected_; }
    void SetSelected(bool value);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool value);
    String ImageFile() const { return imageFile_; }
    void SetImageFile(const String& fileName);
    String SkinName() const { return skin_.Name(); }
    void SetSkinName(const String& name);
    String ButtonSkinName() const { return buttonSkin_.Name(); }
    void SetButtonSkinName(const String& name);
    bool AcceptDrop() const { return acceptDrop_; }
    void SetAcceptDrop(bool value);
    // Repaints the row in place (nothing while the tree is locked, or for a
    // media row of a collapsed group).
    void Redraw();

    int ThumbnailWidth() const { return thumbWidth_; }
    int ThumbnailHeight() const { return thumbHeight_; }
    void SetThumbnailSize(int width, int height);
    int ButtonWidth() const { return buttonWidth_; }
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonSize(int width, int height);

    bool Hot() const { return hot_; }
    int HotPart() const { return hotPart_; }
    // True while a dragged row is over the upper half of this row (a drop
    // then goes before it), false over the lower half (after it).
    bool DropHalfUpper() const { return dropUpper_; }
    TGPGraphic* Picture() const { return picture_.get(); }
    // Row coordinates, as the last painting placed them.
    RECT ThumbRect() const { return thumbRect_; }
    RECT PictureRect() const { return pictureRect_; }
    RECT CaptionRect() const { return captionRect_; }
    RECT ButtonRect() const { return buttonRect_; }
    vcl::TColor Color() const { return color_; }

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

    TResTree* tree_ = nullptr;
    TResSkinRef skin_;
    TResSkinRef buttonSkin_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 30;
    int thumbWidth_ = 80, thumbHeight_ = 60;
    int buttonWidth_ = 20, buttonHeight_ = 15;
    POINT buttonPos_{};
    String caption_;
    String displayCaption_;
    vcl::TColor color_ = 0;
    bool selected_ = false;
    bool expanded_ = false;
    String imageFile_;
    bool hot_ = false;
    int hotPart_ = hpNone;
    bool pressed_ = false;
    bool armed_ = false;
    bool dropUpper_ = false;
    int lastDropHalf_ = -1;
    bool acceptDrop_ = true;
    bool painted_ = false;
    std::unique_ptr<TGPGraphic> picture_;
    RECT rowRect_{};
    RECT thumbRect_{};
    RECT pictureRect_{};
    RECT captionRect_{};
    RECT buttonRect_{};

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

    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }
    // The group whose Items hold the row; null at the top level. Setting it
    // moves the row to the end of that group's rows (or of the top level).
    TGroup* Group() const;
    void SetGroup(TGroup* group);
    String TimeText() const { return timeText_; }
    void SetTimeText(const String& text);
    TFuns Functions() const { return functions_; }
    void SetFunctions(TFuns functions) { functions_ = functions; }

private:
    void CMMouseEnter(vcl::TMessage& m);
    void CMMouseLeave(vcl::TMessage& m);
    void WMLButtonDown(vcl::TMessage& m);
    void WMLButtonUp(vcl::TMessage& m);
    void WMMouseMove(vcl::TMessage& m);

    int imageIndex_ = -1;
    String timeText_;
    TFuns functions_ = 0;
};

class TResItems : public vcl::TCollection {
public:
    TResItems(TResTree* tree, TGroup* group);
    TResItem* Add() { return static_cast<TResItem*>(vcl::TCollection::Add()); }
    TResItem* GetItem(int index) const { return static_cast<TResItem*>(Items(index)); }
    TGroup* Group() const { return group_; }
    TResTree* Tree() const { return tree_; }

private:
    TResTree* tree_;
    TGroup* group_;
};

class TGroups : public vcl::TCollection {
public:
    TGroups(TResTree* tree, TGroup* group);
    TGroup* Add();
    TGroup* GetItem(int index) const;
    // The group whose subgroups these are; null for the top level.
    TGroup* Group() const { return group_; }
    TResTree* Tree() const { return tree_; }

protected:
    void Update(vcl::TCollectionItem* item) override;

private:
    TResTree* tree_;
    TGroup* group_;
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

    TResItems* Items() const { return items_.get(); }
    TGroups* Groups() const { return groups_.get(); }
    TGroup* ParentGroup() const;
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    String TimeText() const { return timeText_; }
    void SetTimeText(const String& text);
    // The height of what the group shows when expanded: its media rows and
    // its expanded subgroups, at every depth.
    int ExpandedContentHeight() const;

    // The expand box, by state: normal, selected and hot, each expanded and
    // collapsed, and the box under the mouse.
    String ExpandNormalSkinName() const { return expandSkins_[0].Name(); }
    void SetExpandNormalSkinName(const String& name) { expandSkins_[0].SetName(name); }
    String ExpandSelectedSkinName() const { return expandSkins_[1].Name(); }
    void SetExpandSelectedSkinName(const String& name) { expandSkins_[1].SetName(name); }
    String ExpandHotSkinName() const { return expandSkins_[2].Name(); }
    void SetExpandHotSkinName(const String& name) { expandSkins_[2].SetName(name); }
    String ExpandbtnHotSkinName() const { return expandSkins_[3].Name(); }
    void SetExpandbtnHotSkinName(const String& name) { expandSkins_[3].SetName(name); }
    String UnExpandNormalSkinName() const { return expandSkins_[4].Name(); }
    void SetUnExpandNormalSkinName(const String& name) { expandSkins_[4].SetName(name); }
    String UnExpandSelectedSkinName() const { return expandSkins_[5].Name(); }
    void SetUnExpandSelectedSkinName(const String& name) { expandSkins_[5].SetName(name); }
    String UnExpandHotSkinName() const { return expandSkins_[6].Name(); }
    void SetUnExpandHotSkinName(const String& name) { expandSkins_[6].SetName(name); }
    String UnExpandbtnHotSkinName() const { return expandSkins_[7].Name(); }
    void SetUnExpandbtnHotSkinName(const String& name) { expandSkins_[7].SetName(name); }

    RECT ExpandBoxRect() const { return expandRect_; }
    RECT TimeRect() const { return timeRect_; }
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

    std::unique_ptr<TResItems> items_;
    std::unique_ptr<TGroups> groups_;
    int imageIndex_ = -1;
    String timeText_;
    TResSkinRef expandSkins_[8];
    RECT expandRect_{};
    RECT timeRect_{};
};

class TResTree : public vcl::TScrollingWinControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TResTree(vcl::TComponent* owner);
    ~TResTree() override;

    // ---- Rows ----
    TGroups* ITems() const { return groups_.get(); }
    void SetITems(TGroups* groups) { groups_->Assign(groups); }
    TResItems* SingleItems() const { return singleItems_.get(); }
    // The row at a client point, or null.
    TItem* ItemAt(int x, int y);
    void MakeVisible(TItem* row);
    // Lock painting and relayout; EndUpdate ends every pending BeginUpdate
    // and does not repaint.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { updateCount_ = 0; }
    bool Locked() const { return updateCount_ > 0; }
    bool Destroying() const { return destroying_; }
    // Lays every row out and repaints.
    void Relayout();

    // ---- Selection and editing ----
    const std::vector<TItem*>& Selection() const { return selection_; }
    TItem* FocusedItem() const { return focused_; }
    TItem* HotItem() const { return hot_; }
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
    bool IsDragging() const { return dragging_; }
    vcl::TEdit* Editor() const { return editor_; }

    // ---- Properties ----
    vcl::TImageList* Images() const { return images_; }
    void SetImages(vcl::TImageList* list);
    vcl::TImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(vcl::TImageList* list);
    bool EnableDrag() const { return enableDrag_; }
    void SetEnableDrag(bool on) { enableDrag_ = on; }
    bool EnableEdit() const { return enableEdit_; }
    void SetEnableEdit(bool on) { enableEdit_ = on; }
    int ItemThumbnailWidth() const { return itemThumbWidth_; }
    void SetItemThumbnailWidth(int width);
    int ItemThumbnailHeight() const { return itemThumbHeight_; }
    void SetItemThumbnailHeight(int height);
    int GroupThumbnailWidth() const { return groupThumbWidth_; }
    void SetGroupThumbnailWidth(int width);
    int GroupThumbnailHeight() const { return groupThumbHeight_; }
    void SetGroupThumbnailHeight(int height);
    int TopItemHeight() const { return topItemHeight_; }
    int EditBtnWidth() const { return editBtnWidth_; }
    void SetEditBtnWidth(int width);
    int EditBtnHeight() const { return editBtnHeight_; }
    void SetEditBtnHeight(int height);
    String ScrollBarSkin() const;
    void SetScrollBarSkin(const String& name);
    bool ExpandedAll() const { return expandedAll_; }
    void SetExpandedAll(bool on);
    bool GroupSelectUn() const { return groupSelectUn_; }
    void SetGroupSelectUn(bool on) { groupSelectUn_ = on; }
    vcl::TColor BackgroudColor() const { return backgroundColor_; }
    void SetBackgroudColor(vcl::TColor color);
    vcl::TColor HotColor() const { return hotColor_; }
    void SetHotColor(vcl::TColor color);
    bool ShowButton() const { return showButton_; }
    void SetShowButton(bool on);
    vcl::TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(vcl::TBorderStyle style);
    String ExpandBoxSkinName() const { return expandBoxSkin_.Name(); }
    void SetExpandBoxSkinName(const String& name) { expandBoxSkin_.SetName(name); }
    String UnExpandBoxSkinName() const { return unExpandBoxSkin_.Name(); }
    void SetUnExpandBoxSkinName(const String& name) { unExpandBoxSkin_.SetName(name); }
    TNCScrollBar* NCScrollBar() const { return scrollBar_.get(); }
    vcl::TCanvas* Canvas() const { return canvas_.get(); }
    vcl::TTimer* AutoScrollTimer() const { return timer_; }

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

    std::unique_ptr<TGroups> groups_;
    std::unique_ptr<TResItems> singleItems_;
    std::unique_ptr<vcl::TCanvas> canvas_;
    std::unique_ptr<TNCScrollBar> scrollBar_;
    vcl::TTimer* timer_ = nullptr;
    vcl::TEdit* editor_ = nullptr;
    vcl::TImageList* images_ = nullptr;
    vcl::TImageList* smallImages_ = nullptr;
    String scrollBarSkin_;
    TResSkinRef expandBoxSkin_;
    TResSkinRef unExpandBoxSkin_;

    bool enableDrag_ = true;
    bool enableEdit_ = true;
    int itemThumbWidth_ = 80, itemThumbHeight_ = 60;
    int groupThumbWidth_ = 50, groupThumbHeight_ = 40;
    int topItemHeight_ = 70;
    int editBtnWidth_ = 0, editBtnHeight_ = 0;
    bool expandedAll_ = false;
    bool groupSelectUn_ = false;
    vcl::TColor backgroundColor_ = vcl::clWhite;
    vcl::TColor hotColor_ = 0x0093E9FB;
    bool showButton_ = true;
    vcl::TBorderStyle borderStyle_ = vcl::bsSingle;

    std::vector<TItem*> selection_;
    TItem* focused_ = nullptr;
    TItem* anchor_ = nullptr;
    TItem* dragSource_ = nullptr;
    TItem* dropTarget_ = nullptr;
    TItem* hot_ = nullptr;
    TItem* editRow_ = nullptr;
    POINT downPoint_{};
    bool pressed_ = false;
    bool selectionChanged_ = false;
    bool dragging_ = false;
    int scrollDirection_ = 0;   // -1 up, 1 down

    std::vector<TItem*> chain_;   // display order of the last layout
    int y_ = 0;
    int total_ = 0;
    int firstVisible_ = -1;
    int firstBelow_ = -1;
    int updateCount_ = 0;
    int editStartWidth_ = 0;
    bool inWheel_ = false;
    bool relayoutDue_ = false;
    bool rangeGuard_ = false;
    bool destroying_ = false;
};

} // namespace lx
