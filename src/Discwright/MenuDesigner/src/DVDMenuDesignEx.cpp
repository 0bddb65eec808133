/*
 * Adds editing to the menu items: mouse and keyboard changes, supplied pictures, and labels whose
 * text can be edited in place. TEditingItem wraps the three basic items; a press, drag and release
 * end in checks that compare the item with its state at the start of the drag and notify what
 * changed. Arrow keys are turned into a one-step drag, so they pass through the same checks.
 * Frames also limit drags by their turned outline, and labels forward mouse events to the page,
 * which runs the text edit.
 */
#include "MenuDesigner/DVDMenuDesignEx.h"

#include <algorithm>
#include <cmath>

#include "MenuDesigner/DVDMenuPageEx.h"
#include "MenuText.h"
#include "win32/WinUser.h"

using namespace vcl;

namespace menudesign {

namespace {

// Masks over the shift state, which carries one bit for each modifier or button; comparing the
// masked value with a single bit demands that key or button alone.
constexpr TShiftState kModifiers = (1u << ssShift) | (1u << ssAlt) | (1u << ssCtrl);
constexpr TShiftState kButtons = (1u << ssLeft) | (1u << ssRight) | (1u << ssMiddle);

// F2, one after F1 (the window layer names F1 and F10 only).
constexpr WORD kKeyF2 = VK_F1 + 1;

bool IsArrow(WORD key)
{
    return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

bool IsCorner(int code)
{
    return code == htTopLeft || code == htTopRight || code == htBottomLeft || code == htBottomRight;
}

// Whether a picture's drag check goes on to the item's own check: moves and
// turns do; a resize only at a corner and in a direction that is checked.
bool PictureCheckGoesOn(const TDiagramItem& item, int code, PointF d)
{
    if (code == htBody) return true;
    if (code == htRotate) return item.HasOption(ioRotatable);
    return IsGrip(code) && item.HasOption(ioResizable) && IsCorner(code) && CornerCheckApplies(code, d.x, d.y);
}

// Replaces a raw picture slot; false (the slot kept) for a refused picture.
bool TakePicture(TDiagramItem& item, std::unique_ptr<TRawPicture>& slot, const BITMAPINFOHEADER* header,
                 const BYTE* bits)
{
    // The new picture is built before the slot is touched, so a refusal leaves the old one in
    // place and on screen.
    std::unique_ptr<TRawPicture> picture = TRawPicture::FromDib(header, bits);
    if (!picture) return false;
    slot = std::move(picture);
    item.Invalidate();
    item.Update();
    return true;
}

void DrawPicture(lx::TGPGraphics* graphics, const TRawPicture* picture, const RECT& r)
{
    if (picture) graphics->DrawImageRectI(picture->Bitmap(), r.left, r.top, r.right - r.left, r.bottom - r.top);
}

ARGB WithAlpha(TColor colour, int alpha)
{
    const COLORREF c = ColorToRGB(colour);
    // COLORREF keeps red in its lowest byte while ARGB wants it above green and blue, so the
    // channels are placed one by one. Pure red with alpha 128 becomes 0x80FF0000.
    return (static_cast<ARGB>(alpha) << 24) | (static_cast<ARGB>(GetRValue(c)) << 16) |
           (static_cast<ARGB>(GetGValue(c)) << 8) | GetBValue(c);
}

} // namespace

// ---------------------------------------------------------------- rules

bool CornerCheckApplies(int code, float dx, float dy)
{
    // Says whether a corner's movement needs the further check. The corners do not share one rule:
    // top left asks for growth in either direction, bottom right for growth in both, and the other
    // two are exempt only when both sides shrink. A step of (5, 0) is therefore checked at the top
    // right but not at the bottom right.
    switch (code) {
    case htTopLeft: return dx < 0 || dy < 0;
    case htTopRight: return !(dx < 0 && dy > 0);
    case htBottomLeft: return !(dx > 0 && dy < 0);
    case htBottomRight: return dx > 0 && dy > 0;
    default: return false;
    }
}

bool StrictlyInsidePage(const RECT& box, float pageWidth, float pageHeight)
{
    // Touching an edge counts as outside: a box with left 0, or with right 720 on a page 720 wide,
    // fails.
    return 0 < box.left && 0 < box.top && box.right < pageWidth && box.bottom < pageHeight;
}

bool FrameStepPasses(int code, PointF d, const RECT& box, float pageWidth, float pageHeight)
{
    if (code == htBody) return true;
    // A box already at or over an edge must still be able to come back, so a step passes if it
    // pulls the corner inward in at least one direction. At the top left, (3, -2) passes and (-3,
    // -2) does not.
    if (!StrictlyInsidePage(box, pageWidth, pageHeight)) {
        switch (code) {
        case htTopLeft: return d.x > 0 || d.y > 0;
        case htTopRight: return d.x < 0 || d.y > 0;
        case htBottomLeft: return d.x > 0 || d.y < 0;
        case htBottomRight: return d.x < 0 || d.y < 0;
        default: return false;
        }
    }
    // From inside, both edges that the corner carries must stay strictly within the page. With
    // right at 715 and a page 720 wide, a step of 4 passes and a step of 5 is refused.
    switch (code) {
    case htTopLeft: return box.left + d.x > 0 && box.top + d.y > 0;
    case htTopRight: return box.right + d.x < pageWidth && box.top + d.y > 0;
    case htBottomLeft: return box.left + d.x > 0 && box.bottom + d.y < pageHeight;
    case htBottomRight: return box.right + d.x < pageWidth && box.bottom + d.y < pageHeight;
    default: return false;
    }
}

// ---------------------------------------------------------------- the common editing behaviour

template <class Base>
TDVDMenuPageEx* TEditingItem<Base>::EditingPage() const
{
    // Null when the item has no panel or sits on a plain page; callers test for this before using
    // the editing features.
    return dynamic_cast<TDVDMenuPageEx*>(this->Panel());
}

template <class Base>
void TEditingItem<Base>::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    Base::MouseDown(button, shift, x, y);
    // Runs after the base handler because the frame's version reads the drag start state.
    Pressed(button, shift, x, y);
    // Posted, not sent, so the page handles it after this press has returned. The item travels as
    // a raw TDiagramItem pointer and has to be still alive by then.
    if (TDVDMenuPageEx* page = EditingPage(); page && page->HandleAllocated())
        PostMessageW(page->Handle(), CM_MENUITEM_PRESSED, reinterpret_cast<WPARAM>(static_cast<TDiagramItem*>(this)),
                     0);
    if (OnPress) OnPress(this);
}

template <class Base>
void TEditingItem<Base>::MouseMove(TShiftState shift, int x, int y)
{
    Moving(shift, x, y);
    Base::MouseMove(shift, x, y);
    TDiagramPanel* panel = this->Panel();
    // Only a plain left drag is confined to the panel. Another button or a held modifier, such as
    // Ctrl, frees the cursor on the next move.
    if (panel && panel->HandleAllocated() && (shift & (kModifiers | kButtons)) == (1u << ssLeft)) {
        const POINT origin = panel->ClientToScreen({0, 0});
        // ClipCursor works in screen coordinates, so the client area is shifted by the panel's
        // screen origin.
        const RECT clip{origin.x, origin.y, origin.x + panel->ClientWidth(), origin.y + panel->ClientHeight()};
        ClipCursor(&clip);
    } else {
        ClipCursor(nullptr);
    }
}

template <class Base>
void TEditingItem<Base>::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // The cursor is confined for the whole desktop, so it is freed before any handler below can
    // run.
    ClipCursor(nullptr);
    Base::MouseUp(button, shift, x, y);
    // The checks follow the base handler, so they compare the final bounds and angle with the
    // start of the drag.
    CheckMoved();
    CheckResized();
    CheckRotated();
    Released(button, shift, x, y);
}

template <class Base>
void TEditingItem<Base>::CheckMoved()
{
    const RectF& start = this->DragStartState().bounds;
    // Dragging a left or top grip shifts the origin as well as the size; requiring an equal size
    // reports that as a resize only.
    if (this->Width() == start.width && this->Height() == start.height &&
        (this->Left() != start.left || this->Top() != start.top))
        Notify(mcMoved);
}

template <class Base>
void TEditingItem<Base>::CheckResized()
{
    const RectF& start = this->DragStartState().bounds;
    if (this->Width() != start.width || this->Height() != start.height) Notify(mcResized);
}

template <class Base>
void TEditingItem<Base>::CheckRotated()
{
    if (this->Angle() != this->DragStartState().angle) Notify(mcRotated);
}

template <class Base>
void TEditingItem<Base>::KeyDown(WORD& key, TShiftState shift)
{
    // The base handler still sees the original key; it is cleared only afterwards, to mark the
    // arrow as used.
    const bool nudged = NudgeKey(key, shift);
    Base::KeyDown(key, shift);
    if (nudged) key = 0;
}

template <class Base>
bool TEditingItem<Base>::NudgeKey(WORD key, TShiftState shift)
{
    if (!IsArrow(key)) return false;
    // The modifiers must match exactly, so Ctrl and Shift together do nothing here. Ctrl+Up moves
    // by (0, -1), and Shift+Right widens by (1, 0) at the right grip.
    const TShiftState mods = shift & kModifiers;
    const float step = key == VK_LEFT || key == VK_UP ? -1.0f : 1.0f;
    const bool across = key == VK_LEFT || key == VK_RIGHT;
    if (mods == (1u << ssCtrl) && this->HasOption(ioMovable)) {
        Nudge(htBody, across ? step : 0, across ? 0 : step);
        return true;
    }
    if (mods == (1u << ssShift) && this->HasOption(ioResizable)) {
        Nudge(across ? htRight : htBottom, across ? step : 0, across ? 0 : step);
        return true;
    }
    return false;
}

template <class Base>
void TEditingItem<Base>::Nudge(int code, float dx, float dy)
{
    TDiagramPanel* panel = this->Panel();
    if (!panel) return;
    if (panel->CanFocus()) panel->SetFocus();
    POINT cursor;
    GetCursorPos(&cursor);
    // Plays a whole drag in one go: pressed state, start, a single step, release. Ending in
    // MouseUp gives a key press the same checks and notifications as a mouse drag, but MouseDown
    // and its Pressed hook do not run.
    this->SetState(isPressed, true);
    this->BeginDrag(cursor, code);
    this->DragStep(code, dx, dy);
    const PointF local = this->ScreenToLocal(cursor);
    MouseUp(mbLeft, 0, static_cast<int>(std::lround(local.x)), static_cast<int>(std::lround(local.y)));
}

// The template bodies live in this source file, so the item types in use have to be instantiated
// here; another base needs its own line.
template class TEditingItem<TDVDMenuImage>;
template class TEditingItem<TDVDMenuFrame>;
template class TEditingItem<TDVDMenuLabel>;

// ---------------------------------------------------------------- picture

TClass& TDVDMenuImageEx::Class()
{
    static TClass cls = [] {
        TClass c(u"TDVDMenuImageEx", &TDVDMenuImage::Class());
        OnMessage(c, CM_DIAGRAM_DRAGCHECK, &TDVDMenuImageEx::CMDragCheck);
        return c;
    }();
    return cls;
}

TDVDMenuImageEx::TDVDMenuImageEx()
{
    SetConstraints({30, 30, 0, 0});
}

bool TDVDMenuImageEx::SetOutputImage(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (!TakePicture(*this, m_output, header, bits)) return false;
    // Sent only for an accepted picture, so listeners are not told of a refusal.
    Notify(mcPicture);
    return true;
}

void TDVDMenuImageEx::PaintContent(lx::TGPGraphics* graphics)
{
    TDVDMenuImage::PaintContent(graphics);
    DrawPicture(graphics, m_output.get(), {0, 0, std::lround(Width()), std::lround(Height())});
}

void TDVDMenuImageEx::CMDragCheck(TMessage& m)
{
    // The result stays 0 unless the inherited handler is reached. WParam points to the step and
    // LParam holds the grip code.
    m.Result = 0;
    if (!NavigationButtonMode() || !HasState(isSelected)) return;
    if (PictureCheckGoesOn(*this, static_cast<int>(m.LParam), *reinterpret_cast<PointF*>(m.WParam)))
        DispatchInherited(Class(), m);
}

// ---------------------------------------------------------------- frame

TClass& TDVDMenuFrameEx::Class()
{
    static TClass cls = [] {
        TClass c(u"TDVDMenuFrameEx", &TDVDMenuFrame::Class());
        OnMessage(c, CM_DIAGRAM_DRAGCHECK, &TDVDMenuFrameEx::CMDragCheck);
        OnMessage(c, CM_DIAGRAM_DRAGAPPLY, &TDVDMenuFrameEx::CMDragApply);
        return c;
    }();
    return cls;
}

TDVDMenuFrameEx::TDVDMenuFrameEx()
{
    SetConstraints({50, 50, 0, 0});
}

bool TDVDMenuFrameEx::SetOutputImage(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (!TakePicture(*this, m_output, header, bits)) return false;
    Notify(mcPicture);
    return true;
}

bool TDVDMenuFrameEx::SetContentImage(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (!TakePicture(*this, m_content, header, bits)) return false;
    Notify(mcContent);
    return true;
}

void TDVDMenuFrameEx::SetContentRect(const RECT& r)
{
    const double s = GetPageScale();
    auto scaled = [s](LONG v) { return std::lround(s * v); };
    // Stores the rectangle relative to the frame's corner, in scaled units. With scale 0.5, Left
    // 100 and r from 300 to 500, the edges scale to 150 and 250, so left becomes 50 and right 100
    // + 50 = 150.
    m_contentRect.left = std::lround(scaled(r.left) - Left());
    m_contentRect.top = std::lround(scaled(r.top) - Top());
    // The size comes from the scaled edges rather than from the offset position, so a fractional
    // Left cannot change it by a pixel.
    m_contentRect.right = scaled(r.right) - scaled(r.left) + m_contentRect.left;
    m_contentRect.bottom = scaled(r.bottom) - scaled(r.top) + m_contentRect.top;
}

RECT TDVDMenuFrameEx::TurnedBox() const
{
    return RoundRect(RotatedBounds(GetBoundsRect(), Angle()));
}

// The page test applies only while CMDragApply is running and uses the grip and step that
// CMDragCheck stored. A refused step leaves the bounds as they were; bounds set from elsewhere
// pass straight through.
void TDVDMenuFrameEx::SetBounds(float left, float top, float width, float height)
{
    // A turned frame's drag may not carry it off the page (a corner grip
    // would otherwise push the turned box over the edge).
    if (m_applyingDrag && Angle() > 0 && Panel() &&
        !FrameStepPasses(m_lastCode, m_lastDelta, TurnedBox(), Panel()->PageWidth(), Panel()->PageHeight()))
        return;
    TEditingItem<TDVDMenuFrame>::SetBounds(left, top, width, height);
}

void TDVDMenuFrameEx::Pressed(TMouseButton, TShiftState, int, int)
{
    // Taken once, at the first press, as the width that the content rectangle belongs to;
    // PaintContent scales from it.
    if (m_referenceWidth == 0) m_referenceWidth = DragStartState().bounds.width;
}

void TDVDMenuFrameEx::CheckResized()
{
    const RectF& start = DragStartState().bounds;
    if (Width() == start.width && Height() == start.height) return;
    // A keyboard resize comes without a press, so the reference is taken here from the width
    // before the change.
    if (m_referenceWidth == 0) m_referenceWidth = start.width;
    Notify(mcResized);
}

void TDVDMenuFrameEx::KeyDown(WORD& key, TShiftState shift)
{
    // Only Ctrl with an arrow on a movable frame needs the page test below; other keys take the
    // common path.
    if (!IsArrow(key) || (shift & kModifiers) != (1u << ssCtrl) || !HasOption(ioMovable) || !Panel()) {
        TEditingItem<TDVDMenuFrame>::KeyDown(key, shift);
        return;
    }
    if (TDVDMenuPageEx* page = EditingPage(); page && page->OnCloseHelpers) page->OnCloseHelpers(page);
    SetOption(ioRotatable, true);
    // The turned outline is tested, so a rotated frame stops where its corners meet the edge, even
    // if its unturned bounds still have room.
    const RECT box = TurnedBox();
    const float pw = Panel()->PageWidth(), ph = Panel()->PageHeight();
    bool room = false;
    switch (key) {
    case VK_LEFT: room = 0 < box.left; break;
    case VK_UP: room = 0 < box.top; break;
    case VK_RIGHT: room = box.right < pw; break;
    default: room = box.bottom < ph; break;
    }
    if (room)
        NudgeKey(key, shift);
    else
        SetOption(ioRotatable, false);
    // Goes past the TEditingItem handler on purpose: that one would nudge a second time for the
    // same key.
    TDVDMenuFrame::KeyDown(key, shift);
    key = 0;
}

void TDVDMenuFrameEx::CMDragCheck(TMessage& m)
{
    m.Result = 0;
    if (!HasState(isSelected) || !Panel()) return;
    // Kept before the check goes on, because SetBounds needs the same grip and step when the drag
    // is applied.
    m_lastCode = static_cast<int>(m.LParam);
    m_lastDelta = *reinterpret_cast<PointF*>(m.WParam);
    if (PictureCheckGoesOn(*this, m_lastCode, m_lastDelta)) DispatchInherited(Class(), m);
    // Rotation is offered only while the turned outline lies clear of the page edges. It is
    // updated after each check of a selected frame, even if the drag itself was refused.
    SetOption(ioRotatable, StrictlyInsidePage(TurnedBox(), Panel()->PageWidth(), Panel()->PageHeight()));
}

void TDVDMenuFrameEx::CMDragApply(TMessage& m)
{
    // Tells SetBounds that the bounds it receives come from a drag, which is the one case it may
    // refuse.
    m_applyingDrag = true;
    DispatchInherited(Class(), m);
    m_applyingDrag = false;
}

void TDVDMenuFrameEx::PaintContent(lx::TGPGraphics* graphics)
{
    TDVDMenuFrame::PaintContent(graphics);
    const LONG width = std::lround(Width());
    DrawPicture(graphics, m_output.get(), {0, 0, width, std::lround(Height())});
    if (!m_content) return;
    RECT r = m_contentRect;
    if (m_referenceWidth != 0) {
        // One factor, taken from the width, scales both directions. With a reference of 200 and a
        // width of 300 it is 1.5, so a content rectangle from 20 to 120 is drawn from 30 to 180.
        const double k = width / m_referenceWidth;
        r = {std::lround(r.left * k), std::lround(r.top * k), std::lround(r.right * k), std::lround(r.bottom * k)};
    }
    // Drawn last, so the content lies over the output picture.
    DrawPicture(graphics, m_content.get(), r);
}

// ---------------------------------------------------------------- label

TClass& TDVDMenuLabelEx::Class()
{
    static TClass cls = [] {
        using T = TDVDMenuLabelEx;
        TClass c(u"TDVDMenuLabelEx", &TDVDMenuLabel::Class());
        OnMessage(c, CM_TEXTCHANGED, &T::CMTextChanged);
        OnMessage(c, CM_FONTCHANGED, &T::CMFontChanged);
        OnMessage(c, CM_MOUSEENTER, &T::CMMouseEnter);
        OnMessage(c, CM_MOUSELEAVE, &T::CMMouseLeave);
        return c;
    }();
    return cls;
}

TDVDMenuLabelEx::TDVDMenuLabelEx()
{
    SetConstraints({Constraints().minWidth, 30, 0, 0});
    // Both sizes start from the font's own, so that the first font change is compared with a real
    // value.
    m_fontSizeEx = static_cast<float>(Font()->Size());
    m_lastFontSize = Font()->Size();
}

void TDVDMenuLabelEx::SetFontSizeEx(float size)
{
    if (size == m_fontSizeEx) return;
    // Set before the font, so that CMFontChanged finds a matching rounded size and keeps the
    // fraction. For 12.4 the font gets 12, and 12.4 also rounds to 12, so it survives.
    m_fontSizeEx = size;
    Font()->SetSize(static_cast<int>(std::lround(size)));
    // The whole-point size may not have changed: the text is measured again anyway.
    AdjustSize();
    Invalidate();
    Notify(mcLabelFont);
}

void TDVDMenuLabelEx::SetTextAlpha(int alpha)
{
    // Values outside one byte are ignored without a repaint; WithAlpha shifts the number into the
    // top byte and does no checking.
    if (alpha < 0 || alpha > 255) return;
    m_textAlpha = alpha;
    Invalidate();
    Update();
}

void TDVDMenuLabelEx::SetPlaceholderAlpha(int alpha)
{
    if (alpha < 0 || alpha > 255) return;
    m_placeholderAlpha = alpha;
    Invalidate();
    Update();
}

void TDVDMenuLabelEx::ClearCaption()
{
    if (TDVDMenuPageEx* page = EditingPage(); page && HasState(isSelected)) page->SetPlaceholderIn(this);
}

void TDVDMenuLabelEx::BeginEdit()
{
    if (TDVDMenuPageEx* page = EditingPage(); page && HasState(isSelected)) page->BeginLabelEdit(this);
}

bool TDVDMenuLabelEx::InTextArea(int x, int y) const
{
    // The border band on all four sides is left out. With a border of 6 and a width of 100, the
    // text area starts at 6 and is 88 wide.
    const float b = static_cast<float>(BorderWidth);
    return RectF{b, b, Width() - 2 * b, Height() - 2 * b}.Contains({static_cast<float>(x), static_cast<float>(y)});
}

int TDVDMenuLabelEx::HitTest(int x, int y)
{
    int code = TEditingItem<TDVDMenuLabel>::HitTest(x, y);
    // Worked out afresh on each hit test and read by GetHitCursor, so the cursor matches the point
    // that was tested last.
    m_textArea = false;
    const bool inside = RectF{0, 0, Width(), Height()}.Contains({static_cast<float>(x), static_cast<float>(y)});
    // Codes above htBody are returned untouched, so the border band does not take over from them.
    if (!DesignMode() || !HasOption(ioMovable) || !inside || code > htBody) return code;
    if (InTextArea(x, y))
        m_textArea = true;
    else
        code = htBody;
    return code;
}

TCursor TDVDMenuLabelEx::GetHitCursor(int code)
{
    if (m_textArea && code <= htBody && !ReadOnlyText) return crIBeam;
    return TEditingItem<TDVDMenuLabel>::GetHitCursor(code);
}

void TDVDMenuLabelEx::PaintOverlay(lx::TGPGraphics* graphics)
{
    TEditingItem<TDVDMenuLabel>::PaintOverlay(graphics);
    const bool selected = HasState(isSelected);
    if (!DesignMode() || !HasOption(ioFrame) || !(selected || HasState(isHot))) return;
    const float b = static_cast<float>(BorderWidth), w = Width(), h = Height();
    // Half transparent: the band lies over the edge of the text, which stays readable.
    lx::TGPHatchBrush hatch(HatchStyleBackwardDiagonal, 0x80FFFFFFu, 0x80808080u);
    graphics->FillRectangle(&hatch, 0, 0, w, b);
    graphics->FillRectangle(&hatch, 0, h - b, w, b);
    // The side strips start below the top one and stop above the bottom one; overlapping would
    // paint the half transparent corners twice.
    graphics->FillRectangle(&hatch, 0, b, b, h - 2 * b);
    graphics->FillRectangle(&hatch, w - b, b, b, h - 2 * b);
    // The band lies under the text, which stays whole and readable.
    RectF layout{0, 0, w, h};
    RenderText(graphics, layout, 0);
    // The band covers the frame: the grips and the handle go on top again.
    if (selected) TEditingItem<TDVDMenuLabel>::PaintOverlay(graphics);
}

float TDVDMenuLabelEx::TextPixels() const
{
    // The page's pixels are the model's: the fractional size scales the font's own height.
    const int size = Font()->Size();
    // A Windows font height may be negative, hence the absolute value. Height -16 at size 12 with
    // a wanted size of 12.5 gives 16 * 12.5 / 12, about 16.7. Size 0 would divide by zero, so the
    // wanted size is used as it is.
    return size != 0 ? std::abs(static_cast<float>(Font()->Height()) * m_fontSizeEx / size) : m_fontSizeEx;
}

void TDVDMenuLabelEx::RenderText(lx::TGPGraphics* graphics, RectF& layout, unsigned flags)
{
    const String face = Font()->Name();
    const vistaboard::MenuTextFont font{face, TextPixels(), static_cast<INT>(Font()->Style() & 0x0F)};
    const String text = GetText();
    if (flags & kMeasureText) {
        vistaboard::MenuTextSize size;
        // A failed measurement counts as empty text, and AdjustSize then falls back on the minimum
        // box.
        if (!vistaboard::MeasureMenuText(graphics->Native(), text, font, layout.width, &size)) size = {};
        layout = {layout.left, layout.top, size.width + 1, size.height};
        return;
    }
    // While its text is edited in place the edit box shows it, not the label.
    if (TDVDMenuPageEx* page = EditingPage(); page && page->EditedLabel() == this && page->IsEditing()) return;
    const ARGB ink = WithAlpha(Font()->Color(), m_showsPlaceholder ? m_placeholderAlpha : m_textAlpha);
    vistaboard::DrawMenuText(graphics->Native(), text, font, {layout.left, layout.top, layout.width, layout.height},
                             ink);
}

void TDVDMenuLabelEx::TellPage(UINT msg, TMouseButton button, TShiftState shift, int x, int y)
{
    TDVDMenuPageEx* page = EditingPage();
    if (!page) return;
    // The record lives on this stack frame. WindowProc is called directly and returns before the
    // record goes, so the page must not keep the pointer.
    TMenuLabelRecord record{msg, this, button, shift, x, y};
    TMessage m{msg, 0, reinterpret_cast<LPARAM>(&record), 0};
    page->WindowProc(m);
}

void TDVDMenuLabelEx::Pressed(TMouseButton button, TShiftState shift, int x, int y)
{
    TDVDMenuPageEx* page = EditingPage();
    if (!page) return;
    m_pressTick = page->Clock();
    TellPage(CM_MENULABEL_DOWN, button, shift, x, y);
    // The page hears of the press first, while an edit in progress is still open, and only then
    // closes it.
    page->FinishLabelEdit();
}

void TDVDMenuLabelEx::Moving(TShiftState shift, int x, int y)
{
    TellPage(CM_MENULABEL_MOVE, mbLeft, shift, x, y);
}

void TDVDMenuLabelEx::Released(TMouseButton button, TShiftState shift, int x, int y)
{
    TDVDMenuPageEx* page = EditingPage();
    if (!page) return;
    m_pressTick = page->Clock();
    // A press that moved the label is a drag, not a click into its text.
    const bool moved = GetBoundsRect() != DragStartState().bounds;
    // Key handling can also end in MouseUp. The flag keeps such a release from passing as a click,
    // for instance when a nudge was refused and the bounds stayed equal.
    if (!m_handlingKey && button == mbLeft && !moved && InTextArea(x, y))
        TellPage(CM_MENULABEL_CLICK, button, shift, x, y);
}

void TDVDMenuLabelEx::KeyDown(WORD& key, TShiftState shift)
{
    m_handlingKey = true;
    const bool plainReturn = key == VK_RETURN && !(shift & kModifiers);
    // Read-only text cannot be edited, so Return plays a press and release without a grip instead,
    // and the usual release checks run.
    if (plainReturn && ReadOnlyText) {
        SetState(isHot, true);
        m_handlingKey = false;
        POINT cursor;
        GetCursorPos(&cursor);
        Perform(CM_DIAGRAM_DRAGBEGIN, reinterpret_cast<WPARAM>(&cursor), htNothing);
        MouseUp(mbLeft, 0, 0, 0);
    } else if (key == kKeyF2 || plainReturn) {
        // Return on a selected label starts typing into it, as F2 does.
        BeginEdit();
        if (TDVDMenuPageEx* page = EditingPage(); page && page->OnItemSelect) page->OnItemSelect(page, this);
    }
    // For an arrow key the flag is still set here, because the call may nudge the label and so
    // reach Released.
    TEditingItem<TDVDMenuLabel>::KeyDown(key, shift);
    m_handlingKey = false;
}

void TDVDMenuLabelEx::CMTextChanged(TMessage& m)
{
    // The inherited handler measures the label again, so listeners of the notification find its
    // new bounds.
    DispatchInherited(Class(), m);
    Notify(mcLabelText);
}

void TDVDMenuLabelEx::CMFontChanged(TMessage& m)
{
    const int size = Font()->Size();
    // A size set through the font itself (not SetFontSizeEx) becomes the drawn size too.
    if (std::lround(m_fontSizeEx) != size) m_fontSizeEx = static_cast<float>(size);
    // Comes after the size update, because the inherited handler measures the text with
    // m_fontSizeEx.
    DispatchInherited(Class(), m);
    // An unchanged size means that something else about the font changed, which is reported here.
    // A new size is only remembered; SetFontSizeEx sends its own notification.
    if (size == m_lastFontSize)
        Notify(mcLabelFont);
    else
        m_lastFontSize = size;
}

void TDVDMenuLabelEx::CMMouseEnter(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TDVDMenuLabelEx::CMMouseLeave(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (OnMouseLeave) OnMouseLeave(this);
}

} // namespace menudesign
