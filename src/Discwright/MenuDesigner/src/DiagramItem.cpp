/*
 * Implements the items of a diagram surface and the list that owns them. An item has no window of
 * its own: messages reach it through WindowProc, are routed by the table built in Class(), and end
 * in virtual-style hooks that call the user's event handlers. A drag runs from MouseDown through
 * BeginDrag, then DragStep for each mouse move, then EndDrag; each stage is broadcast to the whole
 * list so that all selected items follow the one under the mouse. Position, angle and state bits
 * change through setters that invalidate the affected area of the panel. The list sets an item's
 * panel on entry and clears it on exit, and deletes the items it still holds.
 */
#include "MenuDesigner/DiagramItem.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "MenuDesigner/DiagramPanel.h"
#include "vcl/Forms.h"
#include "win32/Surface.h"
#include "win32/WinUser.h"

using namespace vcl;

namespace menudesign {

namespace {

// Windows knows only that the panel's window has the capture; this records which item inside it
// asked. The destructor clears it, so it does not outlive the item.
TDiagramItem* g_captureItem = nullptr;

// A circular arrow, open at the top; `filled` draws the arrow solid (the
// cursor while the handle is held).
HCURSOR MakeRotationCursor(bool filled)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arc;
    // Qt measures angles counter-clockwise from three o'clock. The sweep starts at 60 degrees and
    // runs 300 to reach 360, which leaves a gap from 0 to 60 with the arrowhead sitting at its 60
    // degree end.
    arc.arcMoveTo(QRectF(6, 6, 20, 20), 60);
    arc.arcTo(QRectF(6, 6, 20, 20), 60, 300);
    const QPolygonF head({QPointF(19, 2), QPointF(27, 8), QPointF(18, 12)});
    // White goes first at width 5, then black at 2.5 on top, so a 1.25 pixel white rim remains on
    // both sides and the cursor shows on dark and light pages alike.
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 5.0}, std::pair{QColor(Qt::black), 2.5}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
    }
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(filled ? QColor(Qt::black) : QColor(Qt::white));
    p.drawPolygon(head);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(head);
    p.end();
    ICONINFO info;
    info.fIcon = FALSE;
    info.xHotspot = 16;
    info.yHotspot = 16;
    info.hbmColor = win32::BitmapFromImage(image);
    HCURSOR cursor = CreateIconIndirect(&info);
    // CreateIconIndirect copies the bitmap, so this one still belongs to us and would leak if
    // kept.
    DeleteObject(info.hbmColor);
    return cursor;
}

// The first screen-cursor slot that still holds the default cursor: from
// 0xFFFD downward, then from 1 upward.
int FreeCursorSlot()
{
    // A slot counts as free when it yields the same handle as crDefault. crDefault itself matches
    // by definition and has to be skipped.
    HCURSOR standard = Screen()->Cursors(crDefault);
    for (int i = 0xFFFD; i >= -32768; --i)
        if (i != crDefault && Screen()->Cursors(i) == standard) return i;
    for (int i = 1;; ++i)
        if (Screen()->Cursors(i) == standard) return i;
}

// The rotate and rotating cursors, installed in the screen's cursor slots
// once, for the life of the program.
struct RotationCursors {
    TCursor rotate = crDefault, rotating = crDefault;
    RotationCursors()
    {
        // The first cursor must be installed before the second search, or both searches would find
        // the same slot.
        rotate = FreeCursorSlot();
        Screen()->SetCursors(rotate, MakeRotationCursor(false));
        rotating = FreeCursorSlot();
        Screen()->SetCursors(rotating, MakeRotationCursor(true));
    }
};

const RotationCursors& Rotation()
{
    // Built on the first call, so the screen object is not touched during static initialisation.
    static const RotationCursors cursors;
    return cursors;
}

// WM_MOUSEMOVE also falls through to mbLeft; WMMouse does not use the button for moves.
TMouseButton ButtonOf(UINT msg)
{
    switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return mbRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: return mbMiddle;
    default: return mbLeft;
    }
}

// COLORREF keeps red in the low byte while ARGB keeps blue there, so the channels are moved one by
// one: 0x000000FF, pure red, becomes 0xFFFF0000. ColorToRGB comes first because a TColor may name
// a system colour.
ARGB Opaque(TColor colour)
{
    const COLORREF c = ColorToRGB(colour);
    return 0xFF000000u | (static_cast<ARGB>(GetRValue(c)) << 16) | (static_cast<ARGB>(GetGValue(c)) << 8) |
           GetBValue(c);
}

} // namespace

TClass& TDiagramItem::Class()
{
    // The lambda fills the table once, on the first call; afterwards all items share it.
    static TClass cls = [] {
        TClass c(u"TDiagramItem", &TComponent::Class());
        using T = TDiagramItem;
        // Ten mouse messages share one handler, which tells them apart again by m.Msg.
        for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK,
                         WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MOUSEMOVE})
            OnMessage(c, msg, &T::WMMouse);
        OnMessage(c, WM_KEYDOWN, &T::WMKeyDown);
        OnMessage(c, WM_KEYUP, &T::WMKeyUp);
        OnMessage(c, WM_CHAR, &T::WMChar);
        OnMessage(c, WM_CONTEXTMENU, &T::WMContextMenu);
        OnMessage(c, CM_MOUSEACTIVATE, &T::CMMouseActivate);
        OnMessage(c, CM_MOUSEENTER, &T::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &T::CMMouseLeave);
        OnMessage(c, CM_FOCUSCHANGED, &T::CMFocusChanged);
        OnMessage(c, CM_FONTCHANGED, &T::CMFontChanged);
        OnMessage(c, CM_HITTEST, &T::CMHitTest);
        OnMessage(c, CM_VISIBLECHANGED, &T::CMVisibleChanged);
        OnMessage(c, CM_ENABLEDCHANGED, &T::CMRepaint);
        OnMessage(c, CM_COLORCHANGED, &T::CMRepaint);
        // These four arrive through Broadcast, so an item receives them for drags started on other
        // items as well as its own.
        OnMessage(c, CM_DIAGRAM_DRAGBEGIN, &T::CMDragBegin);
        OnMessage(c, CM_DIAGRAM_DRAGCHECK, &T::CMDragCheck);
        OnMessage(c, CM_DIAGRAM_DRAGAPPLY, &T::CMDragApply);
        OnMessage(c, CM_DIAGRAM_DRAGEND, &T::CMDragEnd);
        return c;
    }();
    return cls;
}

TDiagramItem::TDiagramItem() : TComponent(nullptr), m_font(std::make_unique<TFont>())
{
    // The lambda captures this, so the object must stay at its address. Perform goes through
    // WindowProc too, so whoever replaces it also sees the messages the item sends to itself.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    m_fontSize = static_cast<float>(m_font->Size());
    m_font->OnChange = [this](TObject*) { Perform(CM_FONTCHANGED, 0, 0); };
}

TDiagramItem::~TDiagramItem()
{
    if (g_captureItem == this) g_captureItem = nullptr;
    if (m_popupMenu) m_popupMenu->RemoveFreeNotification(this);
    // An item deleted directly takes itself out of the list; otherwise the list would later delete
    // it a second time.
    if (m_panel) m_panel->Items()->Extract(this);
}

void TDiagramItem::WndProc(TMessage& m)
{
    Dispatch(m);
}

// Runs synchronously, so pointers to the caller's locals may travel in the parameters. The result
// starts at 0 and stays so unless a handler sets it.
LRESULT TDiagramItem::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    WindowProc(m);
    return m.Result;
}

void TDiagramItem::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // The menu is being destroyed elsewhere; dropping the pointer here keeps WMContextMenu from
    // using it. SetPopupMenu registers for this notice.
    if (operation == opRemove && component == m_popupMenu) m_popupMenu = nullptr;
}

// ---------------------------------------------------------------- geometry

void TDiagramItem::SetBoundsRectI(const RECT& r)
{
    // Turns edges into a position and a size: left 10, right 110 gives a width of 100.
    SetBounds(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right - r.left),
              static_cast<float>(r.bottom - r.top));
}

bool TDiagramItem::ConstrainSize(float& width, float& height)
{
    if (!CanResize(width, height)) return false;
    // Handlers get a copy, so limits they change hold for this call and leave m_constraints as it
    // was.
    SizeLimits limits = m_constraints;
    ConstrainedResize(limits);
    ApplyLimits(limits, width, height);
    return true;
}

// Size is settled first, by veto and limits, and only then compared with the current bounds, so a
// request trimmed back to the present size and position has no effect at all. Moves and resizes
// both send WM_WINDOWPOSCHANGED; only a changed size calls Resize.
void TDiagramItem::SetBounds(float left, float top, float width, float height)
{
    // Twice: a handler may answer the limits with a size that needs them again.
    if (!ConstrainSize(width, height) || !ConstrainSize(width, height)) return;
    const bool sized = width != m_bounds.width || height != m_bounds.height;
    // A resize stopped by a limit would otherwise move the item.
    if (HasState(isResizing) && !sized) return;
    if (!sized && left == m_bounds.left && top == m_bounds.top) return;
    // Invalidated on both sides of the assignment, because the area the item leaves needs
    // repainting as much as the one it takes.
    Invalidate();
    m_bounds = {left, top, width, height};
    Invalidate();
    Perform(WM_WINDOWPOSCHANGED, 0, 0);
    if (sized) Resize();
}

void TDiagramItem::SetAngle(double degrees)
{
    // Compared after normalising, so an angle that normalises to the current one changes nothing
    // and sends no message.
    const double a = NormalizeAngle(degrees);
    if (a == m_angle) return;
    // The old area too: turning back to 0 leaves the cheaper invalidation.
    Invalidate();
    m_angle = a;
    Perform(CM_DIAGRAM_ANGLECHANGED, 0, 0);
    // Turning away from 0 needs this second call: the first one still saw an upright item and
    // covered only its rectangle.
    Invalidate();
}

// Does not return 0, because the drawing and invalidation code divides by it. An item without a
// panel counts as unscaled.
double TDiagramItem::GetPageScale() const
{
    if (!m_panel || m_panel->PageScale() == 0) return 1;
    return m_panel->PageScale();
}

void TDiagramItem::SetConstraints(const SizeLimits& limits)
{
    m_constraints = limits;
    ReapplyBounds();
}

bool TDiagramItem::CanResize(float& width, float& height)
{
    bool allow = true;
    if (OnCanResize) OnCanResize(this, width, height, allow);
    return allow;
}

void TDiagramItem::ConstrainedResize(SizeLimits& limits)
{
    if (OnConstrainedResize) OnConstrainedResize(this, limits);
}

void TDiagramItem::Resize()
{
    if (OnResize) OnResize(this);
}

// ---------------------------------------------------------------- appearance

void TDiagramItem::SetFontSize(float size)
{
    // The fraction lives only in m_fontSize, since the font takes whole points: 10.4 is kept here
    // as 10.4 while the font is set to 10.
    if (size == m_fontSize) return;
    m_fontSize = size;
    // The font's own notification would put the whole-point size back.
    TNotifyEvent notify = std::move(m_font->OnChange);
    m_font->OnChange = nullptr;
    m_font->SetSize(static_cast<int>(std::lround(size)));
    m_font->OnChange = std::move(notify);
    // The message is still sent so that other handlers learn of the change, but the flag stops
    // CMFontChanged from overwriting 10.4 with the font's 10.
    m_settingFontSize = true;
    Perform(CM_FONTCHANGED, 0, 0);
    m_settingFontSize = false;
    Invalidate();
}

// Needs no Invalidate of its own: CM_COLORCHANGED leads to CMRepaint, which does it.
void TDiagramItem::SetColor(TColor color)
{
    if (color == m_color) return;
    m_color = color;
    Perform(CM_COLORCHANGED, 0, 0);
}

// Stores the choice and announces it; the pointer on screen changes only when something like
// ShowCursorNow applies it.
void TDiagramItem::SetCursor(TCursor cursor)
{
    if (cursor == m_cursor) return;
    m_cursor = cursor;
    Perform(CM_CURSORCHANGED, 0, 0);
}

void TDiagramItem::SetText(const String& text)
{
    if (text == m_text) return;
    m_text = text;
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TDiagramItem::SetAutoSize(bool on)
{
    if (on == m_autoSize) return;
    m_autoSize = on;
    // Only switching on recomputes the bounds; switching off keeps the size the item has.
    if (on) ReapplyBounds();
}

void TDiagramItem::SetPopupMenu(TPopupMenu* menu)
{
    if (menu == m_popupMenu) return;
    // The old menu must forget this item before the pointer is replaced, so that registrations
    // match the one menu held.
    if (m_popupMenu) m_popupMenu->RemoveFreeNotification(this);
    m_popupMenu = menu;
    if (menu) menu->FreeNotification(this);
}

// ---------------------------------------------------------------- sets

bool TDiagramItem::HasState(int bit) const
{
    // The range test comes first because shifting by a negative or too large count is undefined;
    // an unknown bit simply reads as off.
    return bit >= 0 && bit < 16 && (m_state >> bit) & 1u;
}

void TDiagramItem::SetState(int bit, bool on)
{
    if (bit < 0 || bit >= 16 || HasState(bit) == on) return;
    // XOR is enough to set or clear, because the early return has shown that the bit differs from
    // the wanted value. The bit changes before the message goes out, so handlers read the new
    // state.
    m_state ^= 1u << bit;
    if (bit == isVisible)
        Perform(CM_VISIBLECHANGED, on, 0);
    else if (bit == isEnabled)
        Perform(CM_ENABLEDCHANGED, 0, 0);
    Invalidate();
}

bool TDiagramItem::HasOption(int bit) const
{
    return bit >= 0 && bit < 8 && (m_options >> bit) & 1u;
}

void TDiagramItem::SetOption(int bit, bool on)
{
    if (bit < 0 || bit >= 8 || HasOption(bit) == on) return;
    m_options ^= 1u << bit;
    Invalidate();
}

// ---------------------------------------------------------------- order

void TDiagramItem::BringToFront()
{
    if (m_panel) SetIndex(m_panel->Items()->Count() - 1);
}

// SetIndex checks for the panel itself; BringToFront has to check earlier because it needs the
// panel's count.
void TDiagramItem::SendToBack()
{
    SetIndex(0);
}

void TDiagramItem::SetIndex(int index)
{
    if (!m_panel) return;
    TDiagramItemList* list = m_panel->Items();
    const int current = list->IndexOf(this);
    index = std::clamp(index, 0, list->Count() - 1);
    if (current < 0 || index == current) return;
    // Extract ends in SetPanel(nullptr), so the panel is remembered here for the insertion.
    TDiagramPanel* panel = m_panel;
    list->Extract(this);
    // The index is the final position, counted with the item already removed: in A B C, moving A
    // to 2 leaves B C and then inserts at 2, giving B C A. ItemLeft on the panel runs during such
    // a reorder too.
    panel->Items()->Insert(index, this);
    Invalidate();
}

// ---------------------------------------------------------------- coordinates

PointF TDiagramItem::PageToLocal(PointF page) const
{
    // Turning the point back about the centre undoes the item's rotation; only then does
    // subtracting the upright left and top give a local position.
    const PointF p = RotatePoint(page, m_bounds.Centre(), -m_angle);
    return {p.x - m_bounds.left, p.y - m_bounds.top};
}

POINT TDiagramItem::LocalToScreen(PointF local) const
{
    if (!m_panel) return {};
    const PointF client = m_panel->PageToClient(LocalToPage(local));
    return m_panel->ClientToScreen({std::lround(client.x), std::lround(client.y)});
}

PointF TDiagramItem::ScreenToLocal(POINT screen) const
{
    if (!m_panel) return {};
    const POINT client = m_panel->ScreenToClient(screen);
    const PointF page = m_panel->ClientToPage({static_cast<float>(client.x), static_cast<float>(client.y)});
    return {std::round(page.x) - m_bounds.left, std::round(page.y) - m_bounds.top};
}

// ---------------------------------------------------------------- hit test and cursor

bool TDiagramItem::DesignMode() const
{
    // True implies that m_panel is set. DragStep, EndDrag and PaintOverlay rely on this when they
    // use the panel without a check of their own.
    return m_panel && m_panel->HasOption(doDesignMode);
}

// Collects the item's state for the free function of the same name. The namespace is spelled out
// there because this member would hide it.
int TDiagramItem::HitTest(int x, int y)
{
    HitShape shape;
    shape.width = m_bounds.width;
    shape.height = m_bounds.height;
    shape.scale = GetPageScale();
    shape.selected = HasState(isSelected);
    shape.designMode = DesignMode();
    shape.showGrips = m_panel && m_panel->ShowsGrips();
    shape.movable = HasOption(ioMovable);
    shape.resizable = HasOption(ioResizable);
    shape.rotatable = HasOption(ioRotatable);
    return menudesign::HitTest(shape, {static_cast<float>(x), static_cast<float>(y)});
}

TCursor TDiagramItem::GetHitCursor(int code)
{
    if (code == htBody) return crSizeAll;
    // While the button is held the solid arrow is chosen, otherwise the outlined one. The first
    // request creates and installs both cursors.
    if (code == htRotate) return HasState(isPressed) ? Rotation().rotating : Rotation().rotate;
    return GripCursor(code, m_angle);
}

void TDiagramItem::ShowCursorNow()
{
    // The global function must be named with ::, as the member SetCursor hides it. For the default
    // cursor the pointer is left as it is.
    if (m_cursor != crDefault) ::SetCursor(Screen()->Cursors(m_cursor));
}

// ---------------------------------------------------------------- invalidation and painting

void TDiagramItem::InvalidateLocal(const RectF& local)
{
    // Requires a panel and an unrotated item, since it only shifts the rectangle. InvalidateArea
    // deals with both cases before calling it.
    m_panel->InvalidatePageRect({local.left + m_bounds.left, local.top + m_bounds.top, local.width, local.height});
}

bool TDiagramItem::InvalidateArea()
{
    if (!m_panel) return false;
    // A turned item covers more than its upright rectangle, so the whole panel is repainted
    // instead of working out the rotated outline.
    if (m_angle != 0) {
        m_panel->Invalidate();
        return true;
    }
    const float s = static_cast<float>(GetPageScale());
    auto inflated = [](RectF r, float by) {
        return RectF{r.left - by, r.top - by, r.width + 2 * by, r.height + 2 * by};
    };
    if (!DesignMode()) {
        InvalidateLocal(inflated({0, 0, m_bounds.width, m_bounds.height}, 2));
        return true;
    }
    // Dividing by the scale keeps the margin the same on screen: 5 pixels are 2.5 page units at
    // scale 2. It leaves room for the frame and grips that exist only in design mode.
    InvalidateLocal(inflated({0, 0, m_bounds.width, m_bounds.height}, 5 / s));
    if (auto handle = GripRect(htRotate, m_bounds.width, m_bounds.height, s)) {
        RectF r = inflated(*handle, 4);
        // Extends the handle's rectangle downward over the stem to the item. The 20 exceeds the
        // 16.5 that PaintOverlay draws, so no piece of the line is left behind.
        r.height += 20 / s;
        InvalidateLocal(r);
    }
    return true;
}

void TDiagramItem::Invalidate()
{
    // Hidden items are skipped here; InvalidateArea does not look at visibility, which
    // CMVisibleChanged depends on.
    if (HasState(isVisible)) InvalidateArea();
}

void TDiagramItem::Update()
{
    if (m_panel) m_panel->Update();
}

// Draws with the item's corner at 0,0, so the graphics object must already carry the item's
// position and angle in its transform.
void TDiagramItem::PaintOverlay(lx::TGPGraphics* graphics)
{
    const bool design = DesignMode();
    const bool selected = HasState(isSelected);
    if (design && HasOption(ioFrame) && (selected || HasState(isHot))) {
        // A failure while drawing the frame is reported and goes no further, so the grips below
        // are still attempted.
        try {
            lx::TGPPen pen(Opaque(selected ? SelectionColor : HoverColor), 1.01f);
            pen.SetDashStyle(DashStyleDash);
            graphics->DrawRectangle(&pen, 0, 0, m_bounds.width, m_bounds.height);
        } catch (const std::exception& e) {
            Application()->ShowException(e);
        }
    }
    // The order of the tests matters: the panel is used only after design has shown that there is
    // one.
    if (!selected || !design || !m_panel->ShowsGrips()) return;
    const double scale = GetPageScale();
    const ARGB colour = Opaque(SelectionColor);
    lx::TGPPen pen(colour, 1.0f);
    lx::TGPSolidBrush white(0xFFFFFFFFu);
    if (HasOption(ioRotatable))
        if (auto r = GripRect(htRotate, m_bounds.width, m_bounds.height, scale)) {
            const float x = r->left + r->width / 2;
            // The stem starts at the bottom of the handle and runs towards the item. Its length is
            // divided by the scale, so at scale 2 it is 8.25 page units.
            graphics->DrawLine(&pen, x, r->Bottom(), x, r->Bottom() + static_cast<float>(16.5 / scale));
            graphics->FillEllipse(&white, r->left, r->top, r->width - 1, r->height - 1);
            graphics->DrawEllipse(&pen, r->left, r->top, r->width - 1, r->height - 1);
        }
    if (!HasOption(ioResizable) || m_bounds.width == 0 || m_bounds.height == 0) return;
    constexpr float kEpsilon = 1.192092896e-7f;
    for (int code : {htTopLeft, htTopRight, htBottomLeft, htBottomRight}) {
        auto r = GripRect(code, m_bounds.width, m_bounds.height, scale);
        // Grips can be absent or have practically no extent, and those are passed over.
        if (!r || r->width <= kEpsilon || r->height <= kEpsilon) continue;
        graphics->FillRectangle(&white, r->left, r->top, r->width - 1, r->height - 1);
        graphics->DrawRectangle(&pen, r->left, r->top, r->width - 1, r->height - 1);
    }
}

// ---------------------------------------------------------------- capture

TDiagramItem* TDiagramItem::CaptureItem()
{
    // The record alone is not enough: another window may have taken the capture meanwhile, so
    // Windows is asked whether the panel still holds it.
    if (g_captureItem && g_captureItem->m_panel && g_captureItem->m_panel->HandleAllocated() &&
        GetCapture() == g_captureItem->m_panel->Handle())
        return g_captureItem;
    return nullptr;
}

void TDiagramItem::SetMouseCapture(bool on)
{
    if (on) {
        ReleaseCapture();
        g_captureItem = this;
        if (m_panel) SetCapture(m_panel->Handle());
    } else if (g_captureItem == this) {
        // Cleared before the release, because ReleaseCapture notifies the window at once and
        // CaptureItem should already answer null then. An item that is not the holder leaves the
        // capture alone.
        g_captureItem = nullptr;
        ReleaseCapture();
    }
}

// ---------------------------------------------------------------- broadcasting and dragging

LRESULT TDiagramItem::Broadcast(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_panel) return 0;
    TDiagramItemList* list = m_panel->Items();
    // The first nonzero answer stops the round, and items after it do not get the message. The
    // sender is in the list as well and receives its own broadcast. The count is read anew on each
    // pass.
    for (int i = 0; i < list->Count(); ++i)
        if (LRESULT r = list->Items(i)->Perform(msg, wParam, lParam)) return r;
    return 0;
}

void TDiagramItem::BeginDrag(POINT pressScreen, int code)
{
    // The pointer refers to a local value and is valid only during this call, so handlers must
    // copy what they want to keep.
    Broadcast(CM_DIAGRAM_DRAGBEGIN, reinterpret_cast<WPARAM>(&pressScreen), code);
}

void TDiagramItem::DragStep(int code, float dx, float dy)
{
    if (!DesignMode() || !HasState(isPressed)) return;
    // One delta is shared by the check phase, where handlers may alter it through the pointer. All
    // checks finish before anything is applied, so the selected items move by the same final
    // amount. A nonzero answer from the panel or an item cancels this step.
    PointF delta{dx, dy};
    const WPARAM d = reinterpret_cast<WPARAM>(&delta);
    if (m_panel->Perform(CM_DIAGRAM_DRAGCHECK, d, code) || Broadcast(CM_DIAGRAM_DRAGCHECK, d, code)) return;
    Broadcast(CM_DIAGRAM_DRAGAPPLY, d, code);
    TMessage apply{CM_DIAGRAM_DRAGAPPLY, d, code, 0};
    m_panel->WindowProc(apply);
}

void TDiagramItem::EndDrag(PointF local)
{
    // Cleared before the cursor is chosen, so that releasing over the rotation handle brings back
    // the outlined arrow.
    SetState(isPressed, false);
    if (!DesignMode()) return;
    const int code = HitTest(std::lround(local.x), std::lround(local.y));
    SetCursor(GetHitCursor(code));
    ShowCursorNow();
    // The panel hears of the end before the items do, so their moving, resizing and rotating
    // states are still set when its handler runs. During DragStep the order is the reverse: items
    // apply first, then the panel.
    TMessage end{CM_DIAGRAM_DRAGEND, reinterpret_cast<WPARAM>(&local), code, 0};
    m_panel->WindowProc(end);
    Broadcast(CM_DIAGRAM_DRAGEND, reinterpret_cast<WPARAM>(&local), code);
}

// Goes back to the geometry noted by CMDragBegin, so it has meaning only after a drag has begun.
void TDiagramItem::RestoreDragStart()
{
    SetAngle(m_dragStart.angle);
    SetBoundsRect(m_dragStart.bounds);
    Invalidate();
}

void TDiagramItem::CMDragBegin(TMessage& m)
{
    m_pressScreen = *reinterpret_cast<const POINT*>(m.WParam);
    m_dragCode = static_cast<int>(m.LParam);
    // Recorded for unselected items too; only the states below depend on selection, design mode
    // and the matching option.
    m_dragStart = {m_bounds, m_angle};
    if (HasState(isSelected) && DesignMode()) {
        if (m_dragCode == htBody && HasOption(ioMovable))
            SetState(isMoving, true);
        else if (IsGrip(m_dragCode) && HasOption(ioResizable))
            SetState(isResizing, true);
        else if (m_dragCode == htRotate && HasOption(ioRotatable))
            SetState(isRotating, true);
    }
    m.Result = 0;
}

void TDiagramItem::CMDragCheck(TMessage& m)
{
    m.Result = 0;
    if (!HasState(isSelected) || !m_panel) return;
    auto* delta = reinterpret_cast<PointF*>(m.WParam);
    const int code = static_cast<int>(m.LParam);
    // Moves and grip drags are checked against the page and the limits; a rotation passes through
    // untouched.
    if ((code == htBody && HasOption(ioMovable)) || (IsGrip(code) && HasOption(ioResizable))) {
        DragRules rules;
        rules.pageWidth = m_panel->PageWidth();
        rules.pageHeight = m_panel->PageHeight();
        rules.clampToPage = !m_panel->HasOption(doAllowOutside);
        rules.keepAspect = HasOption(ioKeepAspect);
        rules.limits = m_constraints;
        CheckDrag(code, m_dragStart, m_angle, rules, delta->x, delta->y);
    }
}

void TDiagramItem::CMDragApply(TMessage& m)
{
    if (!HasState(isSelected)) return;
    const PointF delta = *reinterpret_cast<const PointF*>(m.WParam);
    const int code = static_cast<int>(m.LParam);
    // Bounds are computed from the start of the drag, with the delta counted from the press, so
    // steps do not add up: a delta of 10 followed by 15 ends 15 from the start, not 25. Resizing
    // also demands isResizing, the state SetBounds reads to hold an item still at its size limit.
    if (code == htBody && HasOption(ioMovable))
        SetBoundsRect(MovedBounds(m_dragStart, delta.x, delta.y));
    else if (IsGrip(code) && HasOption(ioResizable) && HasState(isResizing))
        SetBoundsRect(ResizedBounds(code, m_dragStart, m_angle, HasOption(ioKeepAspect), delta.x, delta.y));
    else if (code == htRotate && HasOption(ioRotatable))
        SetAngle(RotatedAngle(m_dragStart.angle, delta.x, delta.y));
}

// Reaches items that were not dragged as well; for them SetState finds nothing to change and
// returns.
void TDiagramItem::CMDragEnd(TMessage&)
{
    SetState(isMoving, false);
    SetState(isResizing, false);
    SetState(isRotating, false);
}

// ---------------------------------------------------------------- mouse

void TDiagramItem::WMMouse(TMessage& m)
{
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    // The message packs each coordinate into 16 signed bits, at most 32767, which cannot address
    // all of a larger item. For those the real cursor position is read instead.
    if (m_bounds.width > 32768 || m_bounds.height > 32768) {
        POINT screen;
        GetCursorPos(&screen);
        const PointF local = ScreenToLocal(screen);
        p = {std::lround(local.x), std::lround(local.y)};
    }
    const TShiftState shift = KeysToShiftState(m.WParam);
    const bool stdEvents = !(ControlStyle & csNoStdEvents);
    const TMouseButton button = ButtonOf(m.Msg);
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        if (stdEvents) MouseMove(shift, p.x, p.y);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Taken before the handlers run, so the release comes back to this item even when the
        // mouse has left it.
        if (ControlStyle & csCaptureMouse) SetMouseCapture(true);
        if (ControlStyle & csClickEvents) {
            // Only a single press arms the click. The second press of a double click calls
            // DblClick instead, so its release does not produce another Click.
            if (m.Msg == WM_LBUTTONDOWN)
                ControlState |= csClicked;
            else
                DblClick();
        }
        if (stdEvents) MouseDown(button, shift | (m.Msg == WM_LBUTTONDBLCLK ? 1u << ssDouble : 0u), p.x, p.y);
        break;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        if (stdEvents)
            MouseDown(button, shift | (m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK ? 1u << ssDouble : 0u),
                      p.x, p.y);
        break;
    case WM_LBUTTONUP:
        // Given back before Click runs, so a handler that opens a dialog does not start with the
        // mouse still captured.
        SetMouseCapture(false);
        if (ControlState & csClicked) {
            ControlState &= ~csClicked;
            // A release outside the item is no click. The far edges are excluded: a width of 100
            // accepts x from 0 to 99. The flag is already cleared by then, so a missed click does
            // not linger.
            if (p.x >= 0 && p.y >= 0 && p.x < std::lround(m_bounds.width) && p.y < std::lround(m_bounds.height))
                Click();
        }
        if (stdEvents) MouseUp(button, shift, p.x, p.y);
        break;
    // The right and middle releases end up here; they neither click nor touch the capture.
    default:
        if (stdEvents) MouseUp(button, shift, p.x, p.y);
        break;
    }
}

void TDiagramItem::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
    // The handler has seen the double click, but its second press takes no focus and starts no
    // drag.
    if (shift & (1u << ssDouble)) return;
    if (m_panel && m_panel->CanFocus()) m_panel->SetFocus();
    // Pressing another button clears the state, so isPressed stands for the left button here.
    SetState(isPressed, button == mbLeft);
    if (!HasState(isPressed) || !DesignMode()) return;
    // The press is kept in screen coordinates because local ones would shift as the item moves
    // under the mouse.
    POINT press;
    GetCursorPos(&press);
    const int code = HitTest(x, y);
    SetCursor(GetHitCursor(code));
    ShowCursorNow();
    BeginDrag(press, code);
}

void TDiagramItem::MouseMove(TShiftState shift, int x, int y)
{
    if (!DesignMode()) {
        SetCursor(HasOption(ioHandCursor) ? crHandPoint : crDefault);
    } else if (HasState(isPressed)) {
        POINT now;
        GetCursorPos(&now);
        PointF page;
        // Rotation depends on where the pointer is on the page, not just how far it travelled, so
        // the page position is worked out only for the handle.
        if (m_dragCode == htRotate) {
            const POINT client = m_panel->ScreenToClient(now);
            page = m_panel->ClientToPage({static_cast<float>(client.x), static_cast<float>(client.y)});
            page = {std::round(page.x), std::round(page.y)};
        }
        const PointF d = DragDelta(m_dragCode, m_pressScreen, now, GetPageScale(), m_angle, m_dragStart.angle, m_bounds,
                                   page);
        DragStep(m_dragCode, d.x, d.y);
    } else {
        SetCursor(GetHitCursor(HitTest(x, y)));
    }
    // Called after the drag step, so the handler sees the item where this move has put it.
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TDiagramItem::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
    // Only the release of the press that began a drag ends it: another
    // button's release leaves the surface's drag bookkeeping alone.
    if (button == mbLeft && HasState(isPressed))
        EndDrag({static_cast<float>(x), static_cast<float>(y)});
    else
        SetState(isPressed, false);
}

void TDiagramItem::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TDiagramItem::Click()
{
    if (OnClick) OnClick(this);
}

void TDiagramItem::MouseActivate(const TMouseActivateRecord& record)
{
    if (OnMouseActivate) OnMouseActivate(this, record);
}

void TDiagramItem::CMMouseActivate(TMessage& m)
{
    const auto& record = *reinterpret_cast<const TMouseActivateRecord*>(m.LParam);
    MouseActivate(record);
    m.Result = 1;
    if (!m_panel) return;
    const WPARAM self = reinterpret_cast<WPARAM>(this);
    // With Ctrl and doMultiSelect the press toggles this item alone. Without them, an item already
    // selected is left as it is, which lets a group be dragged by pressing any of its members.
    if ((record.shift & (1u << ssCtrl)) && m_panel->HasOption(doMultiSelect)) {
        SetState(isSelected, !HasState(isSelected));
        m_panel->Perform(CM_DIAGRAM_SELCHANGED, self, 0);
    } else if (!HasState(isSelected)) {
        SetState(isSelected, true);
        m_panel->Perform(CM_FOCUSCHANGED, self, reinterpret_cast<LPARAM>(m_panel));
        m_panel->Perform(CM_DIAGRAM_SELCHANGED, self, 0);
        // Repeated because the panel's handlers for the two messages above may have changed the
        // selection; if the state is still set, this does nothing.
        SetState(isSelected, true);
    }
}

void TDiagramItem::CMMouseEnter(TMessage&)
{
    SetState(isHot, true);
}
void TDiagramItem::CMMouseLeave(TMessage&)
{
    SetState(isHot, false);
}

void TDiagramItem::CMFocusChanged(TMessage& m)
{
    // WParam names the item that takes the focus; an item that is told of another one gives up its
    // selection and highlight.
    if (reinterpret_cast<TObject*>(m.WParam) != this) {
        SetState(isSelected, false);
        SetState(isHot, false);
    }
}

void TDiagramItem::CMFontChanged(TMessage&)
{
    if (!m_settingFontSize) m_fontSize = static_cast<float>(m_font->Size());
}

void TDiagramItem::CMHitTest(TMessage& m)
{
    // Claims whatever point it is asked about; telling body from grips is left to HitTest.
    m.Result = 1;
}
void TDiagramItem::CMVisibleChanged(TMessage&)
{
    // Uses InvalidateArea directly: when an item is being hidden its visible bit is already off,
    // and Invalidate would skip the repaint that removes it from the screen.
    InvalidateArea();
}
void TDiagramItem::CMRepaint(TMessage&)
{
    Invalidate();
}

// ---------------------------------------------------------------- keys and context menu

void TDiagramItem::WMKeyDown(TMessage& m)
{
    WORD key = static_cast<WORD>(m.WParam);
    if (key == VK_SPACE) SetState(isPressed, true);
    // The key is passed by reference. A handler that sets it to 0 has consumed it, and the result
    // then reports the message as handled.
    if (!(ControlStyle & csNoStdEvents)) KeyDown(key, KeyDataToShiftState(m.LParam));
    m.Result = key == 0;
}

void TDiagramItem::WMKeyUp(TMessage& m)
{
    WORD key = static_cast<WORD>(m.WParam);
    if (key == VK_SPACE) SetState(isPressed, false);
    if (!(ControlStyle & csNoStdEvents)) KeyUp(key, KeyDataToShiftState(m.LParam));
    m.Result = key == 0;
}

void TDiagramItem::WMChar(TMessage& m)
{
    WCHAR key = static_cast<WCHAR>(m.WParam);
    KeyPress(key);
    m.Result = key == 0;
}

void TDiagramItem::KeyDown(WORD& key, TShiftState shift)
{
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TDiagramItem::KeyUp(WORD& key, TShiftState shift)
{
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TDiagramItem::KeyPress(WCHAR& key)
{
    if (OnKeyPress) OnKeyPress(this, key);
}

void TDiagramItem::DoContextPopup(POINT local, bool& handled)
{
    if (OnContextPopup) OnContextPopup(this, local, handled);
}

void TDiagramItem::WMContextMenu(TMessage& m)
{
    // A nonzero result means the message has already been dealt with; at design time the menu is
    // left to the designer.
    if (m.Result || (ComponentState() & csDesigning)) return;
    POINT screen{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    // Windows sends -1,-1 when the menu is asked for from the keyboard. There is no mouse point to
    // test then, so the bounds check is skipped and the handler receives -1,-1 as it stands.
    const bool byKeyboard = screen.x == -1 && screen.y == -1;
    POINT local = screen;
    if (!byKeyboard) {
        const PointF l = ScreenToLocal(screen);
        local = {std::lround(l.x), std::lround(l.y)};
        if (!RectF{0, 0, m_bounds.width, m_bounds.height}.Contains({l.x, l.y})) return;
    }
    bool handled = false;
    DoContextPopup(local, handled);
    if (handled) {
        m.Result = 1;
        return;
    }
    if (!m_popupMenu) return;
    // Set before Popup so that the menu's handlers can tell which item it was opened for.
    m_popupMenu->PopupComponent = this;
    // A keyboard menu opens at the item's top left corner, converted through the page so that it
    // follows scale and rotation.
    if (byKeyboard) screen = LocalToScreen({0, 0});
    m_popupMenu->Popup(screen.x, screen.y);
    m.Result = 1;
}

// ---------------------------------------------------------------- the item list

TDiagramItemList::~TDiagramItemList()
{
    Clear();
}

void TDiagramItemList::Added(TDiagramItem* item)
{
    // The panel has to be set first, as an item without one has nothing to invalidate.
    item->SetPanel(m_panel);
    item->Invalidate();
}

void TDiagramItemList::Left(TDiagramItem* item)
{
    // The reverse order of Added: the item can repaint its old area only while it still knows its
    // panel, so clearing that comes last.
    item->Invalidate();
    m_panel->ItemLeft(item);
    item->SetPanel(nullptr);
}

int TDiagramItemList::Add(TDiagramItem* item)
{
    // Adding an item twice keeps its place and returns the index it already has.
    if (int i = IndexOf(item); i >= 0) return i;
    m_items.push_back(item);
    Added(item);
    return Count() - 1;
}

void TDiagramItemList::Insert(int index, TDiagramItem* item)
{
    if (IndexOf(item) >= 0) return;
    // Count() itself is allowed and appends; anything further out is pulled to the nearest end.
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, item);
    Added(item);
}

TDiagramItem* TDiagramItemList::Extract(TDiagramItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) return nullptr;
    // Erased before Left runs, so the panel's ItemLeft already sees a list without the item. The
    // caller then owns it; a null return means it was not in this list.
    m_items.erase(it);
    Left(item);
    return item;
}

void TDiagramItemList::Remove(TDiagramItem* item)
{
    // Deletes only what was really in this list; a foreign item stays untouched.
    if (Extract(item)) delete item;
}

void TDiagramItemList::Clear()
{
    while (!m_items.empty()) Remove(m_items.back());
}

// Compares addresses, not contents, and gives -1 when the item is absent, which SetIndex, Add and
// Insert rely on.
int TDiagramItemList::IndexOf(const TDiagramItem* item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

} // namespace menudesign
