// The media thumbnail list: a vertically scrolling column of equal-height
// windowless items (TMediaSrc and classes derived from it) with selection by
// click, Shift and Ctrl, moving the selection up and down, and dragging the
// selection with one of three kinds of drop feedback: marker strips between
// the items, a gap that opens under the mouse, or an insertion line. The
// items forward their mouse messages to the list as private messages; the
// list turns them into its own mouse events.
//
// The drag cursors are the files "CrDrag.cur" and "CrMeger.cur" in the
// program folder; without them the standard drag cursor shows.
//
// GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "LxControls/NCScrollBar.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

namespace lx {

class TMediaSrcList;

// Private messages an item sends to its list.
inline constexpr UINT MSL_LBUTTONDOWN = 0x0634, MSL_LBUTTONUP = 0x0635, MSL_RBUTTONDOWN = 0x0636,
    MSL_RBUTTONUP = 0x0637, MSL_MOUSEWHEEL = 0x0638, MSL_MOUSEMOVE = 0x0639, MSL_LBUTTONDBLCLK = 0x063A;

class TBaseItem : public vcl::TGraphicControl {
public:
    // State bits.
    static constexpr unsigned StateNormal = 1, StateHot = 2, StateSelected = 4, StateDragMark = 8;

    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    // The owner list also becomes the item's parent.
    explicit TBaseItem(vcl::TComponent* owner);
    // Leaves its list, also when freed by its owner rather than by the list.
    ~TBaseItem() override;

    TMediaSrcList* List() const { return list_; }
    int ItemIndex() const { return index_; }
    bool IsHot() const { return (state_ & StateHot) != 0; }
    bool Selected() const { return selected_; }
    void SetSelected(bool value);
    unsigned State() const { return state_; }
    bool Pressed() const { return pressed_; }
    vcl::TColor NormalColor = 0x0079736E;
    vcl::TColor HotColor = 0x009F9C99;
    vcl::TColor SelectedColor = 0x009F9C99;

    vcl::TNotifyEvent OnItemSelected;
    vcl::TNotifyEvent OnItemUnselected;
    vcl::TNotifyEvent OnItemEnter;
    vcl::TNotifyEvent OnItemLeave;

    void WndProc(vcl::TMessage& message) override;

protected:
    void Paint() override;

private:
    friend class TMediaSrcList;
    TMediaSrcList* list_;
    int index_ = -1;
    bool selected_ = false;
    unsigned state_ = StateNormal;
    bool pressed_ = false;
};

// The item class users derive from.
class TMediaSrc : public TBaseItem {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TMediaSrc(vcl::TComponent* owner) : TBaseItem(owner) {}

protected:
    void Paint() override;
};

// Drop feedback while the selection is dragged.
enum TMediaDropMode { dmMarkerStrips = 0, dmOpeningGap = 1, dmInsertionLine = 2 };

using TMediaMergeEvent = std::function<void(TMediaSrcList* list, TBaseItem* item)>;
// accept starts false; atEnd: the drop goes after the last item.
using TMediaDropQueryEvent = std::function<void(TMediaSrcList* list, TBaseItem* item, bool& accept, bool atEnd)>;

class TMediaSrcList : public vcl::TScrollingWinControl {
public:
    static constexpr UINT_PTR BlinkTimerId = 1933;
    static constexpr int DragThreshold = 15;
    static constexpr int StripHeight = 10;
    static constexpr int StripWidth = 225;

    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TMediaSrcList(vcl::TComponent* owner);
    ~TMediaSrcList() override;

    // ---- Items ----
    void AddItem(TBaseItem* item);
    void DeleteItem(TBaseItem* item);
    void DeleteSelected();
    int GetCount() const { return static_cast<int>(items_.size()); }
    // Null for an empty list or a negative index; EListError past the end.
    TBaseItem* GetItem(int index) const;
    // The item control under the mouse cursor (disabled ones too), or null.
    TBaseItem* ItemAtCursor();
    void SelectAll();
    void MoveSelectedUp();
    void MoveSelectedDown();
    void EnsureSelectedVisible(bool movedDown);
    bool AllSelected() const;
    bool IsFirstSelected() const;
    bool IsLastSelected() const;
    // Moves the selected items, in their order, to the target index.
    void MoveSelectionTo(int target);

    // ---- Properties ----
    bool CanDrag() const { return canDrag_; }
    void SetCanDrag(bool on) { canDrag_ = on; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    int Itemwidth();
    // 0 none, 1 a single-line border (applied when the window is made).
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int style);
    TMediaDropMode DragStyle() const { return dropMode_; }
    void SetDragStyle(TMediaDropMode mode) { dropMode_ = mode; }
    bool AllowDrop() const { return allowDrop_; }
    void SetAllowDrop(bool on) { allowDrop_ = on; }
    bool AllowMerge() const { return allowMerge_; }
    void SetAllowMerge(bool on) { allowMerge_ = on; }

    // ---- Drag state, for painting and for callers ----
    bool Dragging() const { return dragging_; }
    int DropTarget() const { return dropTarget_; }
    bool InsideMergeZone() const { return insideMerge_; }
    const std::vector<RECT>& MarkerStrips() const { return strips_; }
    RECT GapMarker() const { return gapMarker_; }
    // The insertion line of mode 2 in list coordinates; empty when none.
    RECT InsertionLine() const { return insertionLine_; }
    TNCScrollBar* NCScrollBar() const { return scrollBar_.get(); }
    vcl::TTimer* AutoScrollTimer() const { return timer_; }

    vcl::TMouseEvent OnLButtonDown;
    vcl::TMouseEvent OnLButtonUp;
    vcl::TMouseEvent OnLDBClick;
    vcl::TMouseEvent OnRButtonDown;
    vcl::TMouseEvent OnRButtonUp;
    vcl::TMouseEvent OnMMove;
    TMediaMergeEvent OnMerge;
    TMediaDropQueryEvent OnDropQuery;

    void WndProc(vcl::TMessage& message) override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;
    void Resize() override;

private:
    friend class TBaseItem;
    // An item being freed leaves the list: the rest close up.
    void ItemGone(TBaseItem* item);
    void Renumber();
    // Places every item at its index (closing an opened gap) and sizes the
    // strips again.
    void PlaceItems();
    void RebuildStrips();
    void ScrollContent(int delta);
    void SelectOnly(TBaseItem* keep);
    void UpdateMultiple();
    TBaseItem* ItemAtPoint(POINT p);

    void MslLButtonDown(vcl::TMessage& m);
    void MslLButtonUp(vcl::TMessage& m);
    void MslRButtonDown(vcl::TMessage& m);
    void MslRButtonUp(vcl::TMessage& m);
    void MslMouseMove(vcl::TMessage& m);
    void MslDblClick(vcl::TMessage& m);
    void MslMouseWheel(vcl::TMessage& m);
    void WMMouseWheel(vcl::TMessage& m);
    void WMDropFiles(vcl::TMessage& m);
    void WMTimer(vcl::TMessage& m);
    void FireMouse(const vcl::TMouseEvent& event, vcl::TMouseButton button, const vcl::TMessage& m);

    void StartDrag();
    void DragOver(POINT p);
    void ShowDropMark(POINT p);
    void EndDrag();
    void SetDragCursor(int index, const char* fileName);
    void StartAutoScroll(POINT p);
    void AutoScrollTick(vcl::TObject*);

    std::vector<TBaseItem*> items_;
    std::unique_ptr<vcl::TCanvas> canvas_;
    std::unique_ptr<TNCScrollBar> scrollBar_;
    vcl::TTimer* timer_ = nullptr;
    bool canDrag_ = true;
    int itemHeight_ = 96;
    int borderStyle_ = 1;
    TMediaDropMode dropMode_ = dmMarkerStrips;
    bool allowDrop_ = true;
    bool allowMerge_ = false;

    TBaseItem* sender_ = nullptr;        // the item whose message is handled
    TBaseItem* pressedItem_ = nullptr;
    std::map<int, bool> cursorFiles_;    // screen cursor index: its file loaded
    vcl::TCursor currentCursor_ = vcl::crDefault;
    TBaseItem* anchor_ = nullptr;
    bool keepMultiple_ = false;
    bool wasSelected_ = false;
    bool leftDown_ = false;
    POINT pressPoint_{};
    bool dragging_ = false;
    bool outside_ = false;
    int dropTarget_ = -1;
    int lastTarget_ = -1;
    TBaseItem* hovered_ = nullptr;
    int savedRange_ = 0;
    std::vector<RECT> strips_;
    RECT gapMarker_{};
    RECT insertionLine_{};
    bool blinkOn_ = false;
    bool gapOpened_ = false;
    bool insideMerge_ = false;
    int scrollDirection_ = 0;
    bool narrowed_ = false;
};

} // namespace lx
