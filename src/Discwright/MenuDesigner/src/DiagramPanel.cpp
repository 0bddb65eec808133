/*
 * Hosts drawable items on a scaled, scrolled page and acts as their window, passing them mouse,
 * key and panel messages through Perform. Input enters at WndProc: keys go first to the focused
 * item, mouse messages to a capturing item, a grip or the item under the pointer, and what no item
 * takes feeds the rubber band. Selection lives in the items' isSelected state; the methods that
 * change it then send CM_DIAGRAM_SELCHANGED, whose handler recounts m_selectedCount and tells the
 * items. Painting, band selection and invalidation share the conversion that Mapping builds, so it
 * must reflect the current scale and scroll position.
 */
#include "MenuDesigner/DiagramPanel.h"

#include <algorithm>
#include <cmath>

#include "vcl/Forms.h"
#include "win32/WinUser.h"

using namespace vcl;

namespace menudesign {

namespace {

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3; plain casts would pull both
// towards zero and shift points left of or above the origin.
POINT Rounded(PointF p)
{
    return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
}
PointF ToF(POINT p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// COLORREF keeps red in its lowest byte while ARGB wants it in bits 16 to 23, so the channels
// change places: 0x000000FF becomes 0xFFFF0000. ColorToRGB comes first because a TColor may name a
// system colour instead of holding a value.
ARGB Opaque(TColor colour)
{
    const COLORREF c = ColorToRGB(colour);
    return 0xFF000000u | (static_cast<ARGB>(GetRValue(c)) << 16) | (static_cast<ARGB>(GetGValue(c)) << 8) |
           GetBValue(c);
}

void SetQuality(lx::TGPGraphics* graphics)
{
    graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    graphics->SetSmoothingMode(SmoothingModeHighQuality);
    graphics->SetInterpolationMode(InterpolationModeDefault);
    graphics->SetPixelOffsetMode(PixelOffsetModeHalf);
}

// The keys held with a button message: Shift and Ctrl as the message
// carries them, Alt from the keyboard.
TShiftState PressShift(WPARAM keys)
{
    TShiftState shift = KeysToShiftState(keys);
    // GetKeyState sets the high bit of its SHORT while the key is down, so a negative value means
    // held. The test ignores the low toggle bit.
    if (GetKeyState(VK_MENU) < 0) shift |= 1u << ssAlt;
    return shift;
}

// The second press of a double click arrives as a DBLCLK message in place of a DOWN, so both kinds
// count; otherwise quick second presses would not activate or select.
bool IsButtonPress(UINT msg)
{
    return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ||
           msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
}

// Whatever is not right or middle is reported as left, so callers check IsButtonPress first.
TMouseButton PressButton(UINT msg)
{
    if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK) return mbRight;
    if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK) return mbMiddle;
    return mbLeft;
}

// The comparisons are strict: rectangles that merely share an edge do not intersect.
bool Intersects(const RectF& a, const RectF& b)
{
    return a.left < b.Right() && b.left < a.Right() && a.top < b.Bottom() && b.top < a.Bottom();
}

} // namespace

TDragKind DragKindOf(int hitCode)
{
    if (hitCode == htBody) return dkMove;
    if (IsGrip(hitCode)) return dkResize;
    return hitCode == htRotate ? dkRotate : dkNone;
}

// The static local builds the message table once, on the first call. Handlers that need the
// ancestor's reaction pass this same table to DispatchInherited, so a handler that leaves that
// call out replaces the inherited behaviour.
TClass& TDiagramPanel::Class()
{
    static TClass cls = [] {
        TClass c(u"TDiagramPanel", &TScrollingWinControl::Class());
        using T = TDiagramPanel;
        OnMessage(c, CM_MOUSEACTIVATE, &T::CMMouseActivate);
        OnMessage(c, CM_FOCUSCHANGED, &T::CMFocusChanged);
        OnMessage(c, CM_DIAGRAM_SELCHANGED, &T::CMSelChanged);
        OnMessage(c, CM_DIAGRAM_DRAGCHECK, &T::CMDragCheck);
        OnMessage(c, CM_DIAGRAM_DRAGEND, &T::CMDragEnd);
        OnMessage(c, CM_CONTROLCHANGE, &T::CMControlChange);
        OnMessage(c, WM_SIZE, &T::WMSize);
        OnMessage(c, WM_MOUSEWHEEL, &T::WMMouseWheel);
        OnMessage(c, WM_ERASEBKGND, &T::WMEraseBkgnd);
        OnMessage(c, WM_CANCELMODE, &T::WMCancelMode);
        OnMessage(c, WM_HSCROLL, &T::WMScroll);
        OnMessage(c, WM_VSCROLL, &T::WMScroll);
        return c;
    }();
    return cls;
}

TDiagramPanel::TDiagramPanel(TComponent* owner) : TScrollingWinControl(owner)
{
    SetDoubleBuffered(true);
    SetColor(clBlack);
    SetTabStop(true);
}

TDiagramPanel::~TDiagramPanel()
{
    // Emptied here, while the panel's members are still alive. The pointer is tested directly
    // because Items() would create a list just to clear it.
    if (m_items) m_items->Clear();
}

// The list is made on first use and stays owned by the panel, so callers must not delete it. The
// const_cast is needed because const methods such as ItemsOverlap may be the first to ask.
TDiagramItemList* TDiagramPanel::Items() const
{
    if (!m_items) m_items = const_cast<TDiagramPanel*>(this)->CreateItemList();
    return m_items.get();
}

std::unique_ptr<TDiagramItemList> TDiagramPanel::CreateItemList()
{
    return std::make_unique<TDiagramItemList>(this);
}

// Drops the panel's pointers to an item that is leaving, which would otherwise dangle in the key
// and hover routing. The count is lowered by hand, not below zero, and no CM_DIAGRAM_SELCHANGED
// goes out.
void TDiagramPanel::ItemLeft(TDiagramItem* item)
{
    if (m_focusedItem == item) m_focusedItem = nullptr;
    if (m_hoverItem == item) m_hoverItem = nullptr;
    if (item->HasState(isSelected)) m_selectedCount = std::max(0, m_selectedCount - 1);
}

// Stops at the first item that answers with a nonzero result, so items later in the list do not
// see that message. Handlers of pure notifications should leave the result at zero.
LRESULT TDiagramPanel::Broadcast(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TDiagramItemList* list = Items();
    for (int i = 0; i < list->Count(); ++i)
        if (LRESULT r = list->Items(i)->Perform(msg, wParam, lParam)) return r;
    return 0;
}

// ---------------------------------------------------------------- page and scale

bool TDiagramPanel::HasOption(int bit) const
{
    // The range test comes first because shifting by a negative or too large amount is undefined;
    // options outside 0 to 15 simply read as off.
    return bit >= 0 && bit < 16 && (m_options >> bit) & 1u;
}

void TDiagramPanel::SetOption(int bit, bool on)
{
    if (bit < 0 || bit >= 16 || HasOption(bit) == on) return;
    // The early return has established that the bit differs from the wanted value, so flipping it
    // is the same as setting it.
    m_options ^= 1u << bit;
    if (bit == doMultiSelect && !on) DeselectAll();
    if (bit == doFitPage) {
        if (on) {
            // The bars are hidden before FitPage measures the client area, so the fit is made for
            // the space without them.
            UpdateScrollRanges();
            FitPage();
        } else {
            // SetScale returns early when the scale is already 1, so the ranges are updated
            // separately to bring the bars back in that case too.
            SetScale(1.0);
            UpdateScrollRanges();
        }
    }
    Invalidate();
}

void TDiagramPanel::SetPageColor(TColor color)
{
    if (color == m_pageColor) return;
    m_pageColor = color;
    Invalidate();
}

// While the page is fitted, both bars are hidden with range 0. Otherwise the range is the page
// size in pixels: a 720 wide page at scale 0.5 gives 360.
void TDiagramPanel::UpdateScrollRanges()
{
    const bool fit = HasOption(doFitPage);
    HorzScrollBar()->Visible = !fit;
    VertScrollBar()->Visible = !fit;
    HorzScrollBar()->SetRange(fit ? 0 : static_cast<int>(std::lround(m_pageScale * m_pageWidth)));
    VertScrollBar()->SetRange(fit ? 0 : static_cast<int>(std::lround(m_pageScale * m_pageHeight)));
}

// A scale of zero or less is refused, since PaintWindow divides by it. The ranges are brought up
// to date before the panel and then the items hear of the zoom, so their handlers can already rely
// on the new values.
void TDiagramPanel::SetScale(double scale)
{
    if (scale == m_pageScale || scale <= 0) return;
    m_pageScale = scale;
    UpdateScrollRanges();
    Invalidate();
    Perform(CM_DIAGRAM_ZOOMCHANGED, 0, 0);
    Broadcast(CM_DIAGRAM_ZOOMCHANGED, 0, 0);
}

// Does nothing outside fit mode or before the window exists, so callers need not test either. A
// fit of zero or less keeps the old scale.
void TDiagramPanel::FitPage()
{
    if (!HasOption(doFitPage) || !HandleAllocated()) return;
    const double s = FitScale(m_pageWidth, m_pageHeight, ClientWidth(), ClientHeight());
    if (s > 0) SetScale(s);
}

// Items keep their relative place on the page. Going from 720x480 to 720x576 gives ry = 1.2, so an
// item at top 100 with height 50 moves to 120 with height 60. The ratios must be taken before the
// fields are overwritten; an old size of zero counts as ratio 1.
void TDiagramPanel::SetPageSize(float width, float height)
{
    if (width == m_pageWidth && height == m_pageHeight) return;
    const float rx = m_pageWidth != 0 ? width / m_pageWidth : 1;
    const float ry = m_pageHeight != 0 ? height / m_pageHeight : 1;
    m_pageWidth = width;
    m_pageHeight = height;
    UpdateScrollRanges();
    auto scaled = [](float limit, float ratio) { return limit != 0 ? std::round(limit * ratio) : 0.0f; };
    TDiagramItemList* list = Items();
    for (int i = 0; i < list->Count(); ++i) {
        TDiagramItem* item = list->Items(i);
        const SizeLimits& l = item->Constraints();
        // All four limits are worked out before the call starts, so it does no harm that l refers
        // to the item's own limits, which this call replaces.
        item->SetConstraints(
            {scaled(l.minWidth, rx), scaled(l.minHeight, ry), scaled(l.maxWidth, rx), scaled(l.maxHeight, ry)});
        const RectF b = item->GetBoundsRect();
        item->SetBounds(b.left * rx, b.top * ry, b.width * rx, b.height * ry);
    }
    FitPage();
    Invalidate();
}

// A snapshot of page size, scale and scroll position; take a new one after any of them changes.
// Without a window the client size stays at the defaults of PageMapping.
PageMapping TDiagramPanel::Mapping()
{
    PageMapping m;
    m.pageWidth = m_pageWidth;
    m.pageHeight = m_pageHeight;
    m.scale = m_pageScale;
    m.scrollX = HorzScrollBar()->Position();
    m.scrollY = VertScrollBar()->Position();
    if (HandleAllocated()) {
        m.clientWidth = ClientWidth();
        m.clientHeight = ClientHeight();
    }
    m.centre = HasOption(doCentrePage);
    return m;
}

void TDiagramPanel::InvalidatePageRect(const RectF& page)
{
    if (!HandleAllocated()) return;
    const RectF c = Mapping().RectToClient(page);
    // Rounded outwards so that partly covered pixels are repainted as well: a span from 10.3 to
    // 20.2 becomes 10 to 21, whose right edge is exclusive.
    const RECT r{static_cast<LONG>(std::floor(c.left)), static_cast<LONG>(std::floor(c.top)),
                 static_cast<LONG>(std::ceil(c.Right())), static_cast<LONG>(std::ceil(c.Bottom()))};
    InvalidateRect(Handle(), &r, TRUE);
}

// ---------------------------------------------------------------- selection and focus

bool TDiagramPanel::ShowsGrips() const
{
    // With up to one selected item grips show regardless of options; with two or more, both multi
    // options must be on. GripItemAtPoint relies on this to ignore grips that are not shown.
    return m_selectedCount < 2 || (HasOption(doMultiSelect) && HasOption(doMultiGrips));
}

// Sets the pointer without sending CM_FOCUSCHANGED. FinishBand depends on that, because a focus
// change would drop the selection of the other items it has just marked.
void TDiagramPanel::SetFocusedItem(TDiagramItem* item)
{
    m_focusedItem = item;
    if (item) item->SetState(isHot, true);
}

void TDiagramPanel::SelectItem(TDiagramItem* item)
{
    item->SetState(isSelected, true);
    item->SetState(isHot, true);
    // The focus change first drops the others' selection, so that the count
    // the selection change announces is the new one.
    Perform(CM_FOCUSCHANGED, reinterpret_cast<WPARAM>(item), reinterpret_cast<LPARAM>(Parent()));
    // The handlers of both messages raise OnItemSelect, so a listener can hear of the same item
    // twice in one selection.
    Perform(CM_DIAGRAM_SELCHANGED, reinterpret_cast<WPARAM>(item), 0);
}

// The old states are gathered while they are cleared, and the change is announced once, only if
// something had been selected. That spares a broadcast and a repaint on an empty selection.
void TDiagramPanel::DeselectAll()
{
    bool any = false;
    TDiagramItemList* list = Items();
    for (int i = 0; i < list->Count(); ++i) {
        any = any || list->Items(i)->HasState(isSelected);
        list->Items(i)->SetState(isSelected, false);
    }
    if (any) Perform(CM_DIAGRAM_SELCHANGED, 0, 0);
}

TDiagramItem* TDiagramPanel::FindNextItem(TDiagramItem* current, bool forward, bool tabMode, bool wrap)
{
    TDiagramItemList* list = Items();
    std::vector<TraversalItem> items;
    // Hidden items are entered too, with their flag, rather than left out: the index that comes
    // back is used directly on the list, so both must stay aligned.
    for (int i = 0; i < list->Count(); ++i)
        items.push_back({list->Items(i)->HasState(isVisible), list->Items(i)->HasOption(ioTabStop)});
    const int i = FindNextIndex(items, list->IndexOf(current), forward, tabMode, HasOption(doDesignMode), wrap);
    return i < 0 ? nullptr : list->Items(i);
}

// Searches from the end of the list because PaintItems draws from the start, which makes the last
// item the topmost one. The box test in local coordinates sorts out most candidates before the
// item itself is asked.
TDiagramItem* TDiagramPanel::ItemAtPoint(POINT client, bool includeDisabled)
{
    const PointF page = ClientToPage(ToF(client));
    const PointF rounded{std::round(page.x), std::round(page.y)};
    TDiagramItemList* list = Items();
    for (int i = list->Count() - 1; i >= 0; --i) {
        TDiagramItem* item = list->Items(i);
        if (!item->HasState(isVisible) || (!includeDisabled && !item->HasState(isEnabled))) continue;
        const PointF local = item->PageToLocal(rounded);
        if (!RectF{0, 0, item->Width(), item->Height()}.Contains(local)) continue;
        // The item has the last word: a result of zero or less lets the search go on to the items
        // beneath it.
        if (item->Perform(CM_HITTEST, 0, MAKELPARAM(std::lround(local.x), std::lround(local.y))) > 0) return item;
    }
    return nullptr;
}

// No box test here, since a handle may lie outside its item's rectangle. Hits on the body do not
// count and are left to ItemAtPoint; as callers try grips first, a selected item's grip wins even
// under another item's body.
TDiagramItem* TDiagramPanel::GripItemAtPoint(POINT client)
{
    if (!ShowsGrips()) return nullptr;
    const PointF page = ClientToPage(ToF(client));
    TDiagramItemList* list = Items();
    for (int i = list->Count() - 1; i >= 0; --i) {
        TDiagramItem* item = list->Items(i);
        if (!item->HasState(isVisible) || !item->HasState(isEnabled) || !item->HasState(isSelected)) continue;
        const POINT local = Rounded(item->PageToLocal(page));
        if (item->HitTest(local.x, local.y) > htBody) return item;
    }
    return nullptr;
}

// Compares the upright boxes around the turned items, so two rotated items can count as
// overlapping where only the corners of their boxes meet. Hidden items and those with ioMayOverlap
// take no part.
bool TDiagramPanel::ItemsOverlap() const
{
    TDiagramItemList* list = Items();
    std::vector<RECT> boxes;
    for (int i = 0; i < list->Count(); ++i) {
        TDiagramItem* item = list->Items(i);
        if (item->HasState(isVisible) && !item->HasOption(ioMayOverlap))
            boxes.push_back(RoundRect(RotatedBounds(item->GetBoundsRect(), item->Angle())));
    }
    return AnyOverlap(boxes);
}

POINT TDiagramPanel::LocalPointOf(TDiagramItem* item, POINT client)
{
    return Rounded(item->PageToLocal(ClientToPage(ToF(client))));
}

// ---------------------------------------------------------------- message routing

void TDiagramPanel::WndProc(TMessage& m)
{
    // Each case either returns once an item has taken the message or leaves the switch, so that
    // the ancestor handles it.
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // A key the focused item takes goes no further.
        if (m_focusedItem && (m.Result = m_focusedItem->Perform(m.Msg, m.WParam, m.LParam)) != 0) return;
        break;
    case WM_MOUSELEAVE:
        if (m_hoverItem) m_hoverItem->Perform(CM_MOUSELEAVE, 0, 0);
        m_hoverItem = nullptr;
        // The request made with TrackMouseEvent ends when the leave message arrives; clearing the
        // flag lets the next move ask again.
        m_trackingMouse = false;
        break;
    case WM_CONTEXTMENU:
        if (RouteContextMenu(m)) return;
        break;
    case WM_SETCURSOR:
        if (RouteSetCursor(m)) return;
        break;
    default:
        if (m.Msg >= WM_MOUSEFIRST && m.Msg < WM_MOUSEWHEEL && HandleAllocated()) {
            // Activation runs before the press is routed, so focus and selection are settled by
            // the time the item handles the button. The upper bound of the range keeps wheel
            // messages out, which go to WMMouseWheel.
            if (IsButtonPress(m.Msg)) RouteMouseActivate(m);
            if (RouteMouse(m)) return;
            BandMouse(m);
        }
        break;
    }
    TScrollingWinControl::WndProc(m);
}

// The window layer asks WM_MOUSEACTIVATE only of inactive windows; the
// selection must follow every press, so the press itself activates.
void TDiagramPanel::RouteMouseActivate(TMessage& m)
{
    const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    TDiagramItem* item = GripItemAtPoint(p);
    if (!item) item = ItemAtPoint(p, false);
    if (item) {
        const PointF page = ClientToPage(ToF(p));
        TMouseActivateRecord record;
        record.button = PressButton(m.Msg);
        record.shift = PressShift(m.WParam);
        // The offset from the item's corner is in page units and ignores its rotation. Each term
        // is rounded by itself: page 100.6 and left 20.4 give 101 - 20 = 81, not 80.
        record.x = static_cast<int>(std::lround(page.x) - std::lround(item->Left()));
        record.y = static_cast<int>(std::lround(page.y) - std::lround(item->Top()));
        record.hitTest = HTCLIENT;
        // A nonzero answer means the item has dealt with the activation. Otherwise the panel
        // activates itself below, just as for a press on empty ground.
        if (item->Perform(CM_MOUSEACTIVATE, 0, reinterpret_cast<LPARAM>(&record))) return;
    }
    TMouseActivateRecord own;
    own.hitTest = HTCLIENT;
    Perform(CM_MOUSEACTIVATE, 0, reinterpret_cast<LPARAM>(&own));
}

// While an item holds the capture it counts as hovered, and no enter or leave goes out. After the
// release, the next move compares against that item and sends the leave then. Disabled items are
// included, so they get hover messages although they get no clicks.
void TDiagramPanel::TrackHover(POINT client)
{
    TDiagramItem* captured = TDiagramItem::CaptureItem();
    TDiagramItem* over = captured;
    if (!over) over = GripItemAtPoint(client);
    if (!over) over = ItemAtPoint(client, true);
    if (over != m_hoverItem) {
        if (!captured) {
            if (m_hoverItem) m_hoverItem->Perform(CM_MOUSELEAVE, 0, 0);
            if (over) over->Perform(CM_MOUSEENTER, 0, 0);
        }
        m_hoverItem = over;
    }
    if (!m_trackingMouse) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = Handle();
        track.dwHoverTime = HOVER_DEFAULT;
        // Requested once and remembered until the leave message; a failed request keeps the flag
        // false, so the next move tries again.
        m_trackingMouse = TrackMouseEvent(&track) != FALSE;
    }
}

bool TDiagramPanel::RouteMouse(TMessage& m)
{
    const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    TDiagramItem* captured = TDiagramItem::CaptureItem();
    // A capture that no item holds belongs to a control (this panel during a band, say).
    const bool controlCapture = !captured && GetCapture() != nullptr;
    // A press where the pointer has not moved since the window appeared
    // under it comes without a move before it: it tracks the hover too.
    if ((m.Msg == WM_MOUSEMOVE || IsButtonPress(m.Msg)) && !controlCapture) TrackHover(p);
    // Grips come before item bodies, but only when nobody holds the capture: a drag in progress
    // must keep going to the item that started it.
    if (!controlCapture && !captured)
        if (TDiagramItem* grip = GripItemAtPoint(p)) {
            const POINT local = LocalPointOf(grip, p);
            m.Result = grip->Perform(m.Msg, m.WParam, MAKELPARAM(local.x, local.y));
            return true;
        }
    TDiagramItem* target = nullptr;
    // A capture held by another panel's item yields no target here. When the panel itself holds
    // the capture, no item is looked up either, so the message stays available to the band.
    if (captured)
        target = captured->Panel() == this ? captured : nullptr;
    else if (GetCapture() != Handle())
        target = ItemAtPoint(p, false);
    if (!target) return false;
    const POINT local = LocalPointOf(target, p);
    // The event is raised before the item handles the release, and not for a release over a grip,
    // which has returned above.
    if (m.Msg == WM_LBUTTONUP && OnItemMouseUp) OnItemMouseUp(this, target);
    m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(local.x, local.y));
    return true;
}

bool TDiagramPanel::RouteContextMenu(TMessage& m)
{
    // A result that is already set means someone has handled the menu. The position arrives in
    // screen coordinates and is converted only for the search; the item gets the original message
    // values.
    if (m.Result) return false;
    const POINT client = ScreenToClient(POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
    TDiagramItem* item = ItemAtPoint(client, false);
    if (!item) return false;
    m.Result = item->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
    return m.Result != 0;
}

bool TDiagramPanel::RouteSetCursor(TMessage& m)
{
    // Only the client area of this very window is handled; the same message also reaches a parent
    // on behalf of its child windows, and those keep their own cursors.
    if (LOWORD(static_cast<DWORD>(m.LParam)) != HTCLIENT || !HandleAllocated() ||
        reinterpret_cast<HWND>(m.WParam) != Handle())
        return false;
    // A cursor set for the whole screen wins, then the item's, then the panel's, or an arrow while
    // designing. If all are crDefault the message goes on to the ancestor.
    TCursor cursor = Screen()->Cursor();
    if (cursor == crDefault) {
        POINT screen;
        GetCursorPos(&screen);
        const POINT p = ScreenToClient(screen);
        TDiagramItem* item = GripItemAtPoint(p);
        if (!item) item = ItemAtPoint(p, false);
        if (item) cursor = item->Cursor();
        if (cursor == crDefault) cursor = (ComponentState() & csDesigning) ? crArrow : Cursor();
    }
    if (cursor == crDefault) return false;
    ::SetCursor(Screen()->Cursors(cursor));
    m.Result = 1;
    return true;
}

// ---------------------------------------------------------------- rubber band

void TDiagramPanel::BandMouse(TMessage& m)
{
    const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    switch (m.Msg) {
    // The press only records the anchor. The band appears with the first move, so a plain click
    // draws nothing.
    case WM_LBUTTONDOWN:
        m_leftPress = true;
        m_bandAnchor = m_bandPoint = p;
        m_band = {};
        break;
    case WM_MOUSEMOVE:
        // The button state in the message is tested besides m_leftPress, so a move without the
        // button held cannot stretch a band.
        if (m_leftPress && (m.WParam & MK_LBUTTON) && HasOption(doDesignMode) && HasOption(doMultiSelect)) {
            RECT old = m_band;
            // Old and new band are both repainted, one pixel larger on each side, because the
            // outline drawn on the right and bottom edge falls outside the rectangle.
            InflateRect(&old, 1, 1);
            InvalidateRect(Handle(), &old, FALSE);
            m_bandPoint = p;
            m_band = menudesign::BandRect(m_bandAnchor, p);
            RECT now = m_band;
            InflateRect(&now, 1, 1);
            InvalidateRect(Handle(), &now, FALSE);
        }
        break;
    case WM_LBUTTONUP:
        if (m_leftPress) {
            m_leftPress = false;
            FinishBand(p);
        }
        break;
    default: break;
    }
}

// Replaces the selection instead of adding to it: each visible, enabled item that the band touches
// is selected and the others are deselected. The test uses the unrotated bounds in page units,
// hence the conversion of the pixel band.
void TDiagramPanel::FinishBand(POINT client)
{
    const RECT spanned = menudesign::BandRect(m_bandAnchor, client);
    m_band = {};
    if (BandSelects(spanned) && HasOption(doDesignMode) && HasOption(doMultiSelect)) {
        const RectF page = Mapping().RectToPage({static_cast<float>(spanned.left), static_cast<float>(spanned.top),
                                                 static_cast<float>(spanned.right - spanned.left),
                                                 static_cast<float>(spanned.bottom - spanned.top)});
        TDiagramItem* first = nullptr;
        TDiagramItemList* list = Items();
        for (int i = 0; i < list->Count(); ++i) {
            TDiagramItem* item = list->Items(i);
            const bool hit = item->HasState(isVisible) && item->HasState(isEnabled) &&
                             Intersects(item->GetBoundsRect(), page);
            item->SetState(isSelected, hit);
            if (hit && !first) first = item;
        }
        // An item that already has the focus keeps it; otherwise the first hit in list order gets
        // it, without the focus message that would undo the multiple selection.
        if (first && !m_focusedItem) SetFocusedItem(first);
        if (first) Perform(CM_DIAGRAM_SELCHANGED, 0, 0);
    }
    Invalidate();
}

// ---------------------------------------------------------------- keys

bool TDiagramPanel::KeyDown(WORD& key, TShiftState shift)
{
    // Escape cancels a running band through WMCancelMode and is then processed further like other
    // keys.
    if (key == VK_ESCAPE) Perform(WM_CANCELMODE, 0, 0);
    const bool modified = shift & ((1u << ssAlt) | (1u << ssCtrl));
    if (!HasOption(doKeyTraversal) || modified) return TScrollingWinControl::KeyDown(key, shift);
    bool forward = true, tab = false, wrap = true;
    switch (key) {
    case VK_TAB:
        tab = true;
        forward = !(shift & (1u << ssShift));
        // Tab wraps round inside the panel only if the panel is not a tab stop itself. With
        // TabStop on, as the constructor sets it, Tab on the last item finds no next one and
        // leaves the panel. Arrow keys keep wrapping.
        wrap = !TabStop();
        break;
    case VK_RIGHT:
    case VK_DOWN: break;
    case VK_LEFT:
    case VK_UP: forward = false; break;
    default: return TScrollingWinControl::KeyDown(key, shift);
    }
    // Traversal starts from the first selected item in list order, not from m_focusedItem; with
    // several selected, the earliest one counts.
    TDiagramItem* current = nullptr;
    TDiagramItemList* list = Items();
    for (int i = 0; i < list->Count() && !current; ++i)
        if (list->Items(i)->HasState(isSelected)) current = list->Items(i);
    if (TDiagramItem* next = FindNextItem(current, forward, tab, wrap)) {
        SelectItem(next);
        key = 0;
        return true;
    }
    // Tab past the last item: the focus leaves the panel.
    DeselectAll();
    return TScrollingWinControl::KeyDown(key, shift);
}

// ---------------------------------------------------------------- panel messages

void TDiagramPanel::CMMouseActivate(TMessage& m)
{
    // The record lies on the sender's stack, so it is valid only during this call and must not be
    // kept.
    const auto* record = reinterpret_cast<const TMouseActivateRecord*>(m.LParam);
    if (!record || record->hitTest != HTCLIENT) return;
    if (CanFocus()) SetFocus();
    // Naming the panel itself as the new focus makes CMFocusChanged clear m_focusedItem and tells
    // the items that none of them has it.
    Perform(CM_FOCUSCHANGED, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(this));
}

void TDiagramPanel::CMFocusChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    Broadcast(CM_FOCUSCHANGED, m.WParam, m.LParam);
    // The pointer travelled through WPARAM as a bare number, so TObject must sit at the same
    // address as the object that was sent. A null object leaves m_focusedItem alone; anything that
    // is not an item of this panel clears it.
    auto* object = reinterpret_cast<TObject*>(m.WParam);
    if (auto* item = dynamic_cast<TDiagramItem*>(object); item && item->Panel() == this) {
        m_focusedItem = item;
        if (OnItemSelect) OnItemSelect(this, item);
    } else if (object) {
        m_focusedItem = nullptr;
    }
}

// Recounts from the items instead of adjusting the old number, so the count is right whichever way
// the states were changed. The new count travels to the items in lParam.
void TDiagramPanel::CMSelChanged(TMessage& m)
{
    TDiagramItemList* list = Items();
    m_selectedCount = 0;
    for (int i = 0; i < list->Count(); ++i) m_selectedCount += list->Items(i)->HasState(isSelected) ? 1 : 0;
    Broadcast(CM_DIAGRAM_SELCHANGED, m.WParam, m_selectedCount);
    Invalidate();
    // The item is null when the sender named none, as after DeselectAll or a band, so listeners
    // must expect that.
    if (OnItemSelect) OnItemSelect(this, reinterpret_cast<TDiagramItem*>(m.WParam));
}

// Zero means the drag may start and 1 refuses it. Without an OnDragQuery handler it is allowed.
void TDiagramPanel::CMDragCheck(TMessage& m)
{
    bool allow = true;
    if (OnDragQuery) OnDragQuery(this, DragKindOf(static_cast<int>(m.LParam)), allow);
    m.Result = allow ? 0 : 1;
}

// If overlaps are forbidden and one exists, the items still flagged as moving, resizing or
// rotating go back to where the drag began, and OnDragDone is not raised. The flags must therefore
// still be set when this message is sent.
void TDiagramPanel::CMDragEnd(TMessage& m)
{
    if (HasOption(doAllowOverlap) || !ItemsOverlap()) {
        if (OnDragDone) OnDragDone(this, DragKindOf(static_cast<int>(m.LParam)));
        return;
    }
    TDiagramItemList* list = Items();
    for (int i = 0; i < list->Count(); ++i) {
        TDiagramItem* item = list->Items(i);
        if (item->HasState(isMoving) || item->HasState(isResizing) || item->HasState(isRotating))
            item->RestoreDragStart();
    }
}

void TDiagramPanel::CMControlChange(TMessage& m)
{
    DispatchInherited(Class(), m);
    auto* control = reinterpret_cast<TControl*>(m.WParam);
    if (m.LParam) {
        FitPage();
        if (OnControlAdded) OnControlAdded(this, control);
    } else if (OnControlRemoved) {
        OnControlRemoved(this, control);
    }
}

void TDiagramPanel::WMSize(TMessage& m)
{
    DispatchInherited(Class(), m);
    UpdateScrollRanges();
    FitPage();
    Invalidate();
}

void TDiagramPanel::WMMouseWheel(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (m.Result) return;
    // The high word holds a signed distance, so it is narrowed to SHORT: 0xFF88 becomes -120 and
    // scrolls down. Each message moves one line whatever the distance. The horizontal bar is used
    // only when the page height already fits.
    const int delta = static_cast<SHORT>(HIWORD(static_cast<DWORD>(m.WParam)));
    const WPARAM step = delta < 0 ? SB_LINEDOWN : SB_LINEUP;
    if (ClientHeight() < VertScrollBar()->Range())
        Perform(WM_VSCROLL, step, 0);
    else if (ClientWidth() < HorzScrollBar()->Range())
        Perform(WM_HSCROLL, step, 0);
    m.Result = 1;
}

void TDiagramPanel::WMEraseBkgnd(TMessage& m)
{
    // Reports the background as erased because PaintWindow fills the client area itself; erasing
    // first would flicker.
    m.Result = 1;
}

void TDiagramPanel::WMCancelMode(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (m_leftPress || m_band.right > m_band.left) {
        // Clearing the press as well keeps later moves from reviving the band and the release from
        // selecting with it.
        m_leftPress = false;
        m_band = {};
        Invalidate();
    }
}

void TDiagramPanel::WMScroll(TMessage& m)
{
    DispatchInherited(Class(), m);
    // The page is drawn at the scroll position: everything moves.
    Invalidate();
}

// ---------------------------------------------------------------- painting

void TDiagramPanel::PaintItems(lx::TGPGraphics* graphics, bool overlays)
{
    // Draws in list order, so later items cover earlier ones. A container around each item keeps
    // its shift and rotation from reaching the next; inside, the item draws from its own top left
    // corner, turned about its centre.
    TDiagramItemList* list = Items();
    for (int i = 0; i < list->Count(); ++i) {
        TDiagramItem* item = list->Items(i);
        if (!item->HasState(isVisible)) continue;
        const GraphicsContainer container = graphics->BeginContainer();
        graphics->TranslateTransform(item->Left(), item->Top());
        SetQuality(graphics);
        if (item->Angle() != 0)
            graphics->RotateAt({item->Width() / 2, item->Height() / 2}, static_cast<REAL>(item->Angle()));
        if (overlays)
            item->PaintOverlay(graphics);
        else
            item->PaintContent(graphics);
        graphics->EndContainer(container);
    }
}

void TDiagramPanel::PaintWindow(HDC dc)
{
    const RECT client = ClientRect();
    // In fit mode a client area of at most 9 by 9 pixels is not painted at all.
    if (HasOption(doFitPage) && client.right <= 9 && client.bottom <= 9) return;
    lx::TGPGraphics graphics(dc);
    graphics.SetPageUnit(UnitPixel);
    SetQuality(&graphics);
    const PageMapping map = Mapping();
    const RectF pageClient = map.RectToClient(GetPageRect());
    const LONG left = std::lround(pageClient.left), top = std::lround(pageClient.top);
    const LONG width = static_cast<LONG>(pageClient.width), height = static_cast<LONG>(pageClient.height);
    {
        lx::TGPSolidBrush outside(Opaque(Color()));
        lx::TGPSolidBrush page(Opaque(m_pageColor));
        // The two background fills use whole pixels without the half pixel offset, so the page
        // edge stays sharp. The offset is restored for the items.
        graphics.SetPixelOffsetMode(PixelOffsetModeNone);
        graphics.FillRectangleI(&outside, 0, 0, client.right, client.bottom);
        graphics.FillRectangleI(&page, left, top, width, height);
        graphics.SetPixelOffsetMode(PixelOffsetModeHalf);
    }
    const POINT origin = map.Origin();
    graphics.SetPageScale(static_cast<REAL>(m_pageScale));
    // The page scale multiplies the shift as well, so the origin is divided by it first: 30 pixels
    // at scale 0.5 are entered as 60 units and land on 30 again.
    graphics.TranslateTransform(static_cast<REAL>(origin.x / m_pageScale), static_cast<REAL>(origin.y / m_pageScale));
    if (!HasOption(doNoPageClip)) graphics.SetClip({0, 0, m_pageWidth, m_pageHeight});
    PaintBackground(&graphics);
    PaintItems(&graphics, false);
    // Overlays are drawn in a second pass without the clip, so they lie above all item contents
    // and can reach past the page edge.
    graphics.ResetClip();
    PaintItems(&graphics, true);
    // Back to plain pixels, since the band is kept in client coordinates; PaintForeground draws in
    // pixels too.
    graphics.SetPageScale(1);
    graphics.ResetTransform();
    if (m_band.right > m_band.left || m_band.bottom > m_band.top) {
        graphics.SetPixelOffsetMode(PixelOffsetModeNone);
        lx::TGPSolidBrush fill(0x320000FFu);
        lx::TGPPen outline(0xFF0000FFu, 1.0f);
        const float w = static_cast<float>(m_band.right - m_band.left),
                    h = static_cast<float>(m_band.bottom - m_band.top);
        graphics.FillRectangle(&fill, static_cast<float>(m_band.left), static_cast<float>(m_band.top), w, h);
        graphics.DrawRectangle(&outline, static_cast<float>(m_band.left), static_cast<float>(m_band.top), w, h);
    }
    PaintForeground(&graphics);
}

} // namespace menudesign
