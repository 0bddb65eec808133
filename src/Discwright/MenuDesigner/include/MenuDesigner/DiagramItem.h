// The design item: a windowless element of a design panel (DiagramPanel.h).
// It has no window of its own; the panel routes window messages to it and it
// answers them the way a class-library control does (mouse, keys, context
// menu, focus and change notifications), so element classes are written like
// controls. Its bounds are float page units, turned by any angle about the
// centre; in design mode it shows a dashed hover or selection frame, corner
// grips and a rotation handle, and is moved, resized and rotated by the drag
// protocol of the CM_DIAGRAM_* messages, which every item of the panel takes
// part in so that a multiple selection moves as one. The arithmetic lives in
// DiagramGeometry.h.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "LxControls/GdiPlusObjects.h"
#include "MenuDesigner/DiagramGeometry.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"

namespace menudesign {

class TDiagramPanel;

// Messages of the design surface (besides the class library's CM_ messages).
inline constexpr UINT CM_MOUSEACTIVATE = 0xB04B;
inline constexpr UINT CM_DIAGRAM_ZOOMCHANGED = 0xB0CC;
inline constexpr UINT CM_DIAGRAM_SELCHANGED = 0xB0CD; // WParam item or 0, LParam selected count
inline constexpr UINT CM_DIAGRAM_DRAGBEGIN = 0xB0CF;  // WParam POINT* press (screen), LParam hit code
inline constexpr UINT CM_DIAGRAM_DRAGCHECK = 0xB0D0;  // WParam PointF* delta, LParam hit code; Result != 0 vetoes
inline constexpr UINT CM_DIAGRAM_DRAGAPPLY = 0xB0D1;  // WParam PointF* final delta, LParam hit code
inline constexpr UINT CM_DIAGRAM_DRAGEND = 0xB0D2;    // WParam PointF* release point, LParam hit code
inline constexpr UINT CM_DIAGRAM_ANGLECHANGED = 0xB0D3;

// What CM_MOUSEACTIVATE carries (LParam is its address).
struct TMouseActivateRecord {
    vcl::TMouseButton button = vcl::mbLeft;
    vcl::TShiftState shift = 0;
    int x = 0, y = 0; // relative to the item's rounded Left/Top
    int hitTest = 0;
};

// Bits of ItemState.
enum TItemStateBit : int {
    isVisible = 0,
    isEnabled = 1,
    isSelected = 2,
    isHot = 3,
    isPressed = 4,
    isMoving = 5,
    isResizing = 6,
    isRotating = 7,
    isLoading = 8, // a stored record is being read: no automatic sizing
};

// Bits of ItemOptions.
enum TItemOptionBit : int {
    ioHandCursor = 0, // outside design mode
    ioMovable = 1,
    ioResizable = 2,
    ioRotatable = 3,
    ioFrame = 4,   // dashed hover and selection frame in design mode
    ioTabStop = 5, // keyboard traversal outside design mode
    ioMayOverlap = 6,
    ioKeepAspect = 7,
};

using TItemSizeEvent = std::function<void(vcl::TObject* sender, float& width, float& height, bool& allow)>;
using TItemLimitsEvent = std::function<void(vcl::TObject* sender, SizeLimits& limits)>;
using TContextPopupEvent = std::function<void(vcl::TObject* sender, POINT local, bool& handled)>;
using TMouseActivateEvent = std::function<void(vcl::TObject* sender, const TMouseActivateRecord& record)>;

class TDiagramItem : public vcl::TComponent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TDiagramItem();
    ~TDiagramItem() override;

    // ---- Messages ----
    vcl::TWndMethod WindowProc; // WndProc unless a hook replaced it
    virtual void WndProc(vcl::TMessage& message);
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

    TDiagramPanel* Panel() const { return m_panel; }

    // ---- Geometry (page units) ----
    RectF GetBoundsRect() const { return m_bounds; }
    RECT GetBoundsRectI() const { return RoundRect(m_bounds); }
    void SetBoundsRect(const RectF& r) { SetBounds(r.left, r.top, r.width, r.height); }
    void SetBoundsRectI(const RECT& r);
    float Left() const { return m_bounds.left; }
    float Top() const { return m_bounds.top; }
    float Width() const { return m_bounds.width; }
    float Height() const { return m_bounds.height; }
    void SetLeft(float v) { SetBounds(v, m_bounds.top, m_bounds.width, m_bounds.height); }
    void SetTop(float v) { SetBounds(m_bounds.left, v, m_bounds.width, m_bounds.height); }
    void SetWidth(float v) { SetBounds(m_bounds.left, m_bounds.top, v, m_bounds.height); }
    void SetHeight(float v) { SetBounds(m_bounds.left, m_bounds.top, m_bounds.width, v); }
    virtual void SetBounds(float left, float top, float width, float height);
    double Angle() const { return m_angle; }
    void SetAngle(double degrees);
    // The panel's scale; 1 without a panel or while it is 0.
    double GetPageScale() const;
    const SizeLimits& Constraints() const { return m_constraints; }
    void SetConstraints(const SizeLimits& limits);

    // ---- Appearance ----
    float FontSize() const { return m_fontSize; }
    void SetFontSize(float size);
    vcl::TFont* Font() const { return m_font.get(); }
    void SetFont(vcl::TFont* font) { m_font->Assign(font); }
    vcl::TColor Color() const { return m_color; }
    void SetColor(vcl::TColor color);
    vcl::TCursor Cursor() const { return m_cursor; }
    void SetCursor(vcl::TCursor cursor);
    vcl::String GetText() const { return m_text; }
    void SetText(const vcl::String& text);
    bool AutoSize() const { return m_autoSize; }
    virtual void SetAutoSize(bool on);
    vcl::TColor SelectionColor = 255;
    vcl::TColor HoverColor = 0xFF0000;
    vcl::TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(vcl::TPopupMenu* menu);

    // ---- State and option sets ----
    bool HasState(int bit) const;
    void SetState(int bit, bool on);
    bool HasOption(int bit) const;
    void SetOption(int bit, bool on);
    unsigned ControlStyle = vcl::csCaptureMouse | vcl::csClickEvents | vcl::csSetCaption | vcl::csDoubleClicks;
    unsigned ControlState = 0;

    // ---- Order in the panel's list (the last is on top) ----
    void BringToFront();
    void SendToBack();
    void SetIndex(int index);

    // ---- Coordinates ----
    // Page to local undoes the rotation; local to page adds Left/Top only.
    PointF PageToLocal(PointF page) const;
    PointF LocalToPage(PointF local) const { return {local.x + m_bounds.left, local.y + m_bounds.top}; }
    POINT LocalToScreen(PointF local) const;
    PointF ScreenToLocal(POINT screen) const;

    // ---- The surface's operations ----
    virtual int HitTest(int x, int y);
    virtual vcl::TCursor GetHitCursor(int code);
    virtual void DragStep(int code, float dx, float dy);
    virtual void PaintOverlay(lx::TGPGraphics* graphics);
    virtual void PaintContent(lx::TGPGraphics* graphics) {}
    virtual bool InvalidateArea();
    virtual void Invalidate();
    virtual void Update();
    // Puts back the bounds and angle of the drag's start.
    void RestoreDragStart();
    // What the last drag began with.
    const DragStart& DragStartState() const { return m_dragStart; }

    // The item holding the mouse capture (its panel's window holds it), or null.
    static TDiagramItem* CaptureItem();
    void SetMouseCapture(bool on);

    // ---- Events ----
    TMouseActivateEvent OnMouseActivate;
    vcl::TMouseEvent OnMouseDown;
    vcl::TMouseMoveEvent OnMouseMove;
    vcl::TMouseEvent OnMouseUp;
    vcl::TNotifyEvent OnClick;
    vcl::TNotifyEvent OnDblClick;
    vcl::TKeyEvent OnKeyDown;
    vcl::TKeyEvent OnKeyUp;
    vcl::TKeyPressEvent OnKeyPress;
    TContextPopupEvent OnContextPopup;
    TItemSizeEvent OnCanResize;
    TItemLimitsEvent OnConstrainedResize;
    vcl::TNotifyEvent OnResize;
    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseLeave;

protected:
    friend class TDiagramItemList;
    void SetPanel(TDiagramPanel* panel) { m_panel = panel; }
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

    virtual bool CanResize(float& width, float& height);
    virtual void ConstrainedResize(SizeLimits& limits);
    virtual void MouseActivate(const TMouseActivateRecord& record);
    virtual void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    virtual void MouseMove(vcl::TShiftState shift, int x, int y);
    virtual void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    virtual void DoContextPopup(POINT local, bool& handled);
    virtual void KeyDown(WORD& key, vcl::TShiftState shift);
    virtual void KeyUp(WORD& key, vcl::TShiftState shift);
    virtual void KeyPress(WCHAR& key);
    virtual void DblClick();
    virtual void Click();
    virtual void Resize();
    void ReapplyBounds() { SetBounds(m_bounds.left, m_bounds.top, m_bounds.width, m_bounds.height); }
    bool DesignMode() const;
    // Broadcasts to every item of the panel in list order, stopping at a non-zero Result.
    LRESULT Broadcast(UINT msg, WPARAM wParam, LPARAM lParam);
    // Stores the drag's start and broadcasts CM_DIAGRAM_DRAGBEGIN: the start of every drag, by mouse or key.
    void BeginDrag(POINT pressScreen, int code);
    // The release of a drag at a local point: pressed off, the cursor follows, CM_DIAGRAM_DRAGEND goes round.
    void EndDrag(PointF local);
    // Local rectangles of the invalidation, mapped to page units and invalidated on the panel.
    void InvalidateLocal(const RectF& local);

    // Message handlers.
    void WMMouse(vcl::TMessage& m);
    void WMKeyDown(vcl::TMessage& m);
    void WMKeyUp(vcl::TMessage& m);
    void WMChar(vcl::TMessage& m);
    void WMContextMenu(vcl::TMessage& m);
    void CMMouseActivate(vcl::TMessage& m);
    void CMMouseEnter(vcl::TMessage& m);
    void CMMouseLeave(vcl::TMessage& m);
    void CMFocusChanged(vcl::TMessage& m);
    void CMFontChanged(vcl::TMessage& m);
    void CMHitTest(vcl::TMessage& m);
    void CMVisibleChanged(vcl::TMessage& m);
    void CMRepaint(vcl::TMessage& m);
    void CMDragBegin(vcl::TMessage& m);
    void CMDragCheck(vcl::TMessage& m);
    void CMDragApply(vcl::TMessage& m);
    void CMDragEnd(vcl::TMessage& m);

private:
    void ShowCursorNow();
    bool ConstrainSize(float& width, float& height);
    void FontNotify();

    TDiagramPanel* m_panel = nullptr;
    RectF m_bounds{0, 0, 100, 50};
    double m_angle = 0;
    float m_fontSize = 0;
    std::unique_ptr<vcl::TFont> m_font;
    vcl::TColor m_color = 0;
    vcl::TCursor m_cursor = vcl::crDefault;
    vcl::String m_text;
    bool m_autoSize = false;
    SizeLimits m_constraints{14, 14, 0, 0};
    vcl::TPopupMenu* m_popupMenu = nullptr;
    unsigned m_state = (1u << isVisible) | (1u << isEnabled);
    unsigned m_options = (1u << ioMovable) | (1u << ioResizable) | (1u << ioRotatable) | (1u << ioFrame) |
                         (1u << ioTabStop);
    // The drag's bookkeeping.
    POINT m_pressScreen{};
    int m_dragCode = htNothing;
    DragStart m_dragStart;
    bool m_settingFontSize = false;
};

// The items of one panel: owns them (deleting frees, extracting does not)
// and gives each its panel while it holds it.
class TDiagramItemList {
public:
    explicit TDiagramItemList(TDiagramPanel* panel) : m_panel(panel) {}
    virtual ~TDiagramItemList();
    TDiagramItemList(const TDiagramItemList&) = delete;
    TDiagramItemList& operator=(const TDiagramItemList&) = delete;

    TDiagramPanel* Panel() const { return m_panel; }
    int Add(TDiagramItem* item); // nothing when the item is already in
    void Insert(int index, TDiagramItem* item);
    TDiagramItem* Extract(TDiagramItem* item);
    void Remove(TDiagramItem* item);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TDiagramItem* Items(int index) const { return m_items.at(static_cast<size_t>(index)); }
    int IndexOf(const TDiagramItem* item) const;

private:
    void Added(TDiagramItem* item);
    void Left(TDiagramItem* item);
    TDiagramPanel* m_panel;
    std::vector<TDiagramItem*> m_items;
};

} // namespace menudesign
