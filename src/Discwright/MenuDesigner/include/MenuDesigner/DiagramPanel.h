// The design panel: a scrolling surface that shows a page of fixed logical
// size (default 640 x 480 page units) at a page scale and hosts the
// windowless design items (DiagramItem.h). It routes mouse and key messages
// to the items, keeps the selection and the focused item, draws a rubber
// band for multiple selection, moves the selection with Tab and the arrow
// keys, rejects a drop that makes items overlap, and paints the page, the
// items' contents and then their overlays (frames, grips) in page units.
#pragma once

#include <memory>

#include "MenuDesigner/DiagramItem.h"
#include "vcl/Controls.h"

namespace menudesign {

// Bits of DiagramOptions.
enum TDiagramOptionBit : int {
    doMultiSelect = 0,
    doFitPage = 1,
    doCentrePage = 2,
    doDesignMode = 3,
    doAllowOverlap = 4,
    doAllowOutside = 5,
    doKeyTraversal = 6,
    doMultiGrips = 7,
    doNoPageClip = 8,
};

// What a drag does, by its hit code.
enum TDragKind : int { dkNone = 0, dkMove = 1, dkResize = 2, dkRotate = 3 };
TDragKind DragKindOf(int hitCode);

using TItemEvent = std::function<void(vcl::TObject* sender, TDiagramItem* item)>;
using TDragQueryEvent = std::function<void(vcl::TObject* sender, TDragKind kind, bool& allow)>;
using TDragDoneEvent = std::function<void(vcl::TObject* sender, TDragKind kind)>;
using TControlEvent = std::function<void(vcl::TObject* sender, vcl::TControl* control)>;

class TDiagramPanel : public vcl::TScrollingWinControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDiagramPanel(vcl::TComponent* owner);
    ~TDiagramPanel() override;

    // ---- Page ----
    float PageWidth() const { return m_pageWidth; }
    float PageHeight() const { return m_pageHeight; }
    void SetPageSize(float width, float height);
    void SetPageWidth(float width) { SetPageSize(width, m_pageHeight); }
    void SetPageHeight(float height) { SetPageSize(m_pageWidth, height); }
    RectF GetPageRect() const { return {0, 0, m_pageWidth, m_pageHeight}; }
    double PageScale() const { return m_pageScale; }
    void SetScale(double scale);
    vcl::TColor PageColor() const { return m_pageColor; }
    void SetPageColor(vcl::TColor color);
    bool HasOption(int bit) const;
    void SetOption(int bit, bool on);

    // ---- Coordinates: page units and client pixels ----
    PageMapping Mapping();
    PointF PageToClient(PointF page) { return Mapping().ToClient(page); }
    PointF ClientToPage(PointF client) { return Mapping().ToPage(client); }
    // Invalidates (with erase) the client pixels of a page rectangle.
    void InvalidatePageRect(const RectF& page);

    // ---- Items, selection and focus ----
    // Made on first use by CreateItemList, so that a page class can hand out its own list class.
    TDiagramItemList* Items() const;
    TDiagramItem* GetFocusedItem() const { return m_focusedItem; }
    void SetFocusedItem(TDiagramItem* item);
    int SelectedCount() const { return m_selectedCount; }
    void SelectItem(TDiagramItem* item);
    void DeselectAll();
    bool ShowsGrips() const;
    TDiagramItem* FindNextItem(TDiagramItem* current, bool forward, bool tabMode, bool wrap);
    // The topmost visible item (enabled unless asked otherwise) that answers CM_HITTEST at the client point.
    TDiagramItem* ItemAtPoint(POINT client, bool includeDisabled);
    // While grips are shown: the topmost selected item with a grip or its handle at the client point.
    TDiagramItem* GripItemAtPoint(POINT client);
    // Whether the visible items that may not overlap do.
    bool ItemsOverlap() const;
    // The rubber band in client pixels (empty when none).
    RECT BandRect() const { return m_band; }
    TDiagramItem* HoverItem() const { return m_hoverItem; }

    TControlEvent OnControlAdded;
    TControlEvent OnControlRemoved;
    TItemEvent OnItemSelect;
    TItemEvent OnItemMouseUp;
    TDragQueryEvent OnDragQuery;
    TDragDoneEvent OnDragDone;

    void WndProc(vcl::TMessage& message) override;
    virtual bool CanDeleteItem(TDiagramItem* item) { return true; }

protected:
    virtual void PaintBackground(lx::TGPGraphics* graphics) {}
    virtual void PaintForeground(lx::TGPGraphics* graphics) = 0;
    virtual std::unique_ptr<TDiagramItemList> CreateItemList();
    void PaintWindow(HDC dc) override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    // The scale follows the client size while the page is fitted.
    void FitPage();
    // Broadcasts to every item in list order, stopping at a non-zero Result.
    LRESULT Broadcast(UINT msg, WPARAM wParam, LPARAM lParam);

    void CMMouseActivate(vcl::TMessage& m);
    void CMFocusChanged(vcl::TMessage& m);
    void CMSelChanged(vcl::TMessage& m);
    void CMDragCheck(vcl::TMessage& m);
    void CMDragEnd(vcl::TMessage& m);
    void CMControlChange(vcl::TMessage& m);
    void WMSize(vcl::TMessage& m);
    void WMMouseWheel(vcl::TMessage& m);
    void WMEraseBkgnd(vcl::TMessage& m);
    void WMCancelMode(vcl::TMessage& m);
    void WMScroll(vcl::TMessage& m);

private:
    friend class TDiagramItemList;
    // An item leaves the list: it is no longer focused or hovered.
    void ItemLeft(TDiagramItem* item);
    bool RouteMouse(vcl::TMessage& m);
    // A button press activates the item under it first (selection), else the panel itself.
    void RouteMouseActivate(vcl::TMessage& m);
    void TrackHover(POINT client);
    bool RouteContextMenu(vcl::TMessage& m);
    bool RouteSetCursor(vcl::TMessage& m);
    void BandMouse(vcl::TMessage& m);
    void FinishBand(POINT client);
    void PaintItems(lx::TGPGraphics* graphics, bool overlays);
    void UpdateScrollRanges();
    POINT LocalPointOf(TDiagramItem* item, POINT client);

    float m_pageWidth = 640, m_pageHeight = 480;
    double m_pageScale = 1;
    vcl::TColor m_pageColor = 0xFFFFFF;
    unsigned m_options = (1u << doAllowOverlap) | (1u << doKeyTraversal) | (1u << doMultiGrips);
    mutable std::unique_ptr<TDiagramItemList> m_items;
    TDiagramItem* m_focusedItem = nullptr;
    TDiagramItem* m_hoverItem = nullptr;
    int m_selectedCount = 0;
    POINT m_bandAnchor{}, m_bandPoint{};
    RECT m_band{};
    bool m_leftPress = false;
    bool m_trackingMouse = false;
};

} // namespace menudesign
