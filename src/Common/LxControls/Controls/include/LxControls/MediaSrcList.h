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
                      MSL_RBUTTONUP = 0x0637, MSL_MOUSEWHEEL = 0x0638, MSL_MOUSEMOVE = 0x0639,
                      MSL_LBUTTONDBLCLK = 0x063A;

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

    TMediaSrcList* List() const { return m_list; }
    int ItemIndex() const { return m_index; }
    bool IsHot() const { return (m_state & StateHot) != 0; }
    bool Selected() const { return m_selected; }
    void SetSelected(bool value);
    unsigned State() const { return m_state; }
    bool Pressed() const { return m_pressed; }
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
    TMediaSrcList* m_list;
    int m_index = -1;
    bool m_selected = false;
    unsigned m_state = StateNormal;
    bool m_pressed = false;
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
    int GetCount() const { return static_cast<int>(m_items.size()); }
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
    bool CanDrag() const { return m_canDrag; }
    void SetCanDrag(bool on) { m_canDrag = on; }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);
    int Itemwidth();
    // 0 none, 1 a single-line border (applied when the window is made).
    int BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int style);
    TMediaDropMode DragStyle() const { return m_dropMode; }
    void SetDragStyle(TMediaDropMode mode) { m_dropMode = mode; }
    bool AllowDrop() const { return m_allowDrop; }
    void SetAllowDrop(bool on) { m_allowDrop = on; }
    bool AllowMerge() const { return m_allowMerge; }
    void SetAllowMerge(bool on) { m_allowMerge = on; }

    // ---- Drag state, for painting and for callers ----
    bool Dragging() const { return m_dragging; }
    int DropTarget() const { return m_dropTarget; }
    bool InsideMergeZone() const { return m_insideMerge; }
    const std::vector<RECT>& MarkerStrips() const { return m_strips; }
    RECT GapMarker() const { return m_gapMarker; }
    // The insertion line of mode 2 in list coordinates; empty when none.
    RECT InsertionLine() const { return m_insertionLine; }
    TNCScrollBar* NCScrollBar() const { return m_scrollBar.get(); }
    vcl::TTimer* AutoScrollTimer() const { return m_timer; }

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

    std::vector<TBaseItem*> m_items;
    std::unique_ptr<vcl::TCanvas> m_canvas;
    std::unique_ptr<TNCScrollBar> m_scrollBar;
    vcl::TTimer* m_timer = nullptr;
    bool m_canDrag = true;
    int m_itemHeight = 96;
    int m_borderStyle = 1;
    TMediaDropMode m_dropMode = dmMarkerStrips;
    bool m_allowDrop = true;
    bool m_allowMerge = false;

    TBaseItem* m_sender = nullptr; // the item whose message is handled
    TBaseItem* m_pressedItem = nullptr;
    std::map<int, bool> m_cursorFiles; // screen cursor index: its file loaded
    vcl::TCursor m_currentCursor = vcl::crDefault;
    TBaseItem* m_anchor = nullptr;
    bool m_keepMultiple = false;
    bool m_wasSelected = false;
    bool m_leftDown = false;
    POINT m_pressPoint{};
    bool m_dragging = false;
    bool m_outside = false;
    int m_dropTarget = -1;
    int m_lastTarget = -1;
    TBaseItem* m_hovered = nullptr;
    int m_savedRange = 0;
    std::vector<RECT> m_strips;
    RECT m_gapMarker{};
    RECT m_insertionLine{};
    bool m_blinkOn = false;
    bool m_gapOpened = false;
    bool m_insideMerge = false;
    int m_scrollDirection = 0;
    bool m_narrowed = false;
};

} // namespace lx
