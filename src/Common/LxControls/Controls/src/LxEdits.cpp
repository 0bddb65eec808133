/*
 * Implements the skinned single-line edit and its two descendants, one with a button and one with
 * up and down spin buttons. The base class intercepts window messages: it sizes the non-client
 * border, paints frame and buttons through one routine, and lets the skinned frame show behind the
 * text by answering the colour messages with a hollow brush. Descendants override the button
 * painting and handle the mouse over their buttons as non-client input, falling back to the base
 * for the rest. State changes set a flag first and then redraw the frame, so painting reads its
 * state from the fields.
 */
#include "LxControls/LxEdits.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <limits>

#include "ControlDraw.h"
#include "base/Format.h"
#include "base/WString.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// Registers the properties that the concrete edits share. It is a template because the member
// pointers must belong to the class being published. Text is left to the callers, since the spin
// edit publishes Value in its place.
template <class T>
void PublishSkinnedEdit(Publisher<T>&& p)
{
    p.Color(u"BorderColor", &T::BorderColor, &T::SetBorderColor)
        .Str(u"SkinName", &T::SkinName, &T::SetSkinName)
        .Boolean(u"Ctl3D", &T::Ctl3D, &T::SetCtl3D)
        .Boolean(u"AutoSize", &T::AutoSize, &T::SetAutoSize)
        .Integer(u"MaxLength", &T::MaxLength, &T::SetMaxLength)
        .Boolean(u"ReadOnly", &T::ReadOnly, &T::SetReadOnly)
        .Enum(u"CharCase", CharCaseInfo, &T::CharCase, &T::SetCharCase)
        .Enum(u"BorderStyle", BorderStyleInfo, &T::BorderStyle, &T::SetBorderStyle)
        .Boolean(u"AutoSelect", &T::AutoSelect, &T::SetAutoSelect)
        .Integer(u"PasswordChar", &T::PasswordChar, &T::SetPasswordChar)
        .Method(u"OnChange", &T::OnChange);
}

// A whole decimal number, with an optional sign; false for anything else or
// a value outside 32 bits.
bool ParseInt(const String& text, int& value)
{
    if (text.empty()) return false;
    // A lone sign has no digits, so it is rejected on the next line.
    size_t i = text[0] == u'-' || text[0] == u'+' ? 1 : 0;
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        v = v * 10 + (text[i] - u'0');
        // Stopping here keeps v from overflowing on long digit strings. The limit is 2147483648,
        // one above the largest int, so that "-2147483648" still gets through; the unsigned form
        // of that number is refused after the sign is applied. The output is written only on
        // success, so callers keep their own default.
        if (v > 0x80000000LL) return false;
    }
    if (text[0] == u'-') v = -v;
    if (v > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
}

// Clamps a 64-bit result into int range: 2147483647 + 1 gives 2147483647 where plain int
// arithmetic would overflow.
int Saturate(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

POINT MessagePoint(LPARAM lParam)
{
    // The GET_ macros keep the sign, which matters for screen points on a monitor to the left of
    // or above the primary one.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

// ---------------------------------------------------------------- TLxCustomEdit

TClass& TLxCustomEdit::Class()
{
    static TClass cls(u"TLxCustomEdit", &TCustomEdit::Class());
    return cls;
}

TLxCustomEdit::TLxCustomEdit(TComponent* owner) : TCustomEdit(owner)
{
    UpdateSkin();
}

TLxCustomEdit::~TLxCustomEdit() = default;

// Returns the cached skin item and looks it up again when the engine's generation number has moved
// on. Code in this class should come through here when it needs the current item, because the
// stored pointer belongs to one generation.
TSkinItem* TLxCustomEdit::SkinItem()
{
    if (m_skinGeneration != SkinEngine()->Generation()) {
        m_skinItem = SkinEngine()->GetItem(m_skinItemName);
        m_skinGeneration = SkinEngine()->Generation();
    }
    return m_skinItem;
}

// Reloads the skin item, works out which part number holds the frame, and applies that skin part
// to the control. Without a window handle it ends there, so it can run before the window exists.
void TLxCustomEdit::UpdateSkin()
{
    TSkinItem* old = m_skinItem;
    m_skinItem = SkinEngine()->GetItem(m_skinItemName);
    m_skinGeneration = SkinEngine()->Generation();
    const TFrameLayout layout = FrameLayoutOf(m_skinItem);
    m_frameIsPart2 = layout.frameIsPart2;
    if (TSkinItemPart* applied = layout.applied) {
        applied->ApplyToControl(this);
        SetTransparent(applied->IsTransparent());
    }
    if (!HandleAllocated()) return;
    // Gaining or losing a skin altogether rebuilds the window; swapping one skin item for another
    // just needs the frame repainted.
    if ((old == nullptr) != (m_skinItem == nullptr))
        RecreateWnd();
    else
        RedrawFrame();
}

void TLxCustomEdit::SetSkinName(const String& name)
{
    String item;
    int32_t partId = 0;
    // The name may also carry a part number, but just the item name is kept and compared, so two
    // names that differ in the part alone count as the same skin.
    ParseSkinPartName(name, item, partId);
    if (item == m_skinItemName) return;
    m_skinItemName = item;
    // Clearing the pointer makes UpdateSkin see no previous item, so an allocated window is
    // recreated whenever the new name finds one.
    m_skinItem = nullptr;
    UpdateSkin();
    Invalidate();
}

void TLxCustomEdit::SetBorderColor(TColor colour)
{
    m_borderColor = colour;
    RedrawFrame();
}

void TLxCustomEdit::SetCtl3D(bool on)
{
    if (m_ctl3D == on) return;
    m_ctl3D = on;
    // The flag is read while the window styles are built in CreateParams, so an existing window
    // has to be recreated to pick it up.
    if (HandleAllocated()) RecreateWnd();
}

TSkinItemPart* TLxCustomEdit::FramePart()
{
    TSkinItem* item = SkinItem();
    // The frame is part 2 or part 0 depending on the layout found by UpdateSkin. Null means there
    // is no skin or no such part, and PaintFrame then draws a plain edge.
    return item ? item->FindPart(m_frameIsPart2 ? 2 : 0) : nullptr;
}

void TLxCustomEdit::Loaded()
{
    TCustomEdit::Loaded();
    // Font changes are not fitted while the component is loading, so the height is settled once
    // here. In the designer the stored height stays as it is.
    if (!(ComponentState() & csDesigning)) FitHeight();
}

// Sets the height from the font when AutoSize is on: the height of "Wg", which has a tall letter
// and a descender, plus 8 pixels. A text height of 13 gives a control height of 21. Measuring on
// the screen DC means no window handle is needed.
void TLxCustomEdit::FitHeight()
{
    if (!m_autoSize) return;
    TCanvas screen;
    HDC dc = GetDC(nullptr);
    screen.SetHandle(dc);
    screen.SetFont(Font());
    const int height = screen.TextHeight(u"Wg");
    // The canvas lets go of the DC before it is released, so it never holds a dead handle.
    screen.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    SetHeight(height + 8);
}

void TLxCustomEdit::CreateParams(TCreateParams& params)
{
    TCustomEdit::CreateParams(params);
    params.WindowClass.style |= CS_PARENTDC;
    // Without Ctl3D the border is one flat pixel.
    if (BorderStyle() == bsSingle && !m_ctl3D) {
        params.ExStyle &= ~WS_EX_CLIENTEDGE;
        params.Style |= WS_BORDER;
    }
}

// Repaints the border and client area at once, without erasing the background first, which limits
// flicker. It does nothing before the window exists, so setters may call it freely.
void TLxCustomEdit::RedrawFrame()
{
    if (HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
}

// Makes Windows send WM_NCCALCSIZE again, so that a changed button width reaches the client area.
// The other flags leave position, size, stacking order and activation alone.
void TLxCustomEdit::FrameChanged()
{
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLxCustomEdit::SetPressed(bool on)
{
    if (m_pressed == on) return;
    m_pressed = on;
    // The pressed look is visible in the skinned frame alone, so an unskinned edit records the
    // flag without repainting.
    if (SkinItem() && HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

// Draws one skin state on a borrowed DC, stretched over the rectangle or centred in it. A null
// state draws nothing, so callers can pass the result of a state lookup unchecked.
void TLxCustomEdit::DrawState(HDC dc, TSkinItemState* state, const RECT& rect, bool centred)
{
    if (!state) return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    if (centred)
        DrawStateCentred(&canvas, state, rect);
    else
        state->Draw(&canvas, rect);
    canvas.SetHandle(nullptr);
}

void TLxCustomEdit::NcCalcSize(TMessage& m)
{
    // The default handling has to run first, because AdjustClientArea below works on the client
    // rectangle it leaves behind.
    TCustomEdit::WndProc(m);
    // Border thickness per side: 0 without a border, 2 for the 3D one, 1 for the flat one.
    // CtlColor and the button rectangles use these values later.
    m_borderX = m_borderY = BorderStyle() != bsSingle ? 0 : m_ctl3D ? 2 : 1;
    // With a nonzero WParam the message carries a NCCALCSIZE_PARAMS whose first rectangle is the
    // one to shrink; otherwise LParam points straight at the rectangle.
    RECT* client = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                            : reinterpret_cast<RECT*>(m.LParam);
    if (client) AdjustClientArea(*client);
}

// The border (and its buttons) in window coordinates.
void TLxCustomEdit::PaintFrame(HDC dc)
{
    // Chooses between three borders: one flat line without Ctl3D, the skin's frame when it has a
    // state for the current condition, and otherwise a filled sunken edge. NcPaint, CtlColor and
    // Print all come through here, so a change shows up on screen, behind the text and in print.
    RECT all = WindowBox();
    if (BorderStyle() == bsSingle) {
        if (!m_ctl3D) {
            DrawBorderFrame(dc, all, Color(), m_borderColor, false);
        } else if (TSkinItemPart* frame = FramePart(); frame && frame->SelectState(Enabled(), m_mouseOver, m_pressed)) {
            DrawState(dc, frame->SelectState(Enabled(), m_mouseOver, m_pressed), all, false);
        } else {
            TBrush fill;
            fill.SetColor(Color());
            FillRect(dc, &all, fill.Handle());
            DrawEdge(dc, &all, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        }
    }
    // The box is fetched afresh because DrawEdge with BF_ADJUST has shrunk the local copy. Buttons
    // are painted even when the edit has no border.
    PaintButtons(dc, WindowBox());
}

void TLxCustomEdit::NcPaint()
{
    HDC dc = GetWindowDC(Handle());
    RECT client = ClientRect();
    ClientToWindowRect(Handle(), client);
    // Clipping out the client area stops the frame fill from painting over the text, which is
    // drawn separately.
    if (BorderStyle() == bsSingle) ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    PaintFrame(dc);
    ReleaseDC(Handle(), dc);
}

void TLxCustomEdit::FillOwnColour(HDC dc)
{
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    const RECT client = ClientRect();
    FillRect(dc, &client, brush);
    DeleteObject(brush);
}

// The skinned frame shows behind the text: the edit paints on a clear background.
void TLxCustomEdit::CtlColor(TMessage& m)
{
    // Answers the edit's request for text colours and a background brush. With the keyboard focus,
    // and outside button look, the default handling applies; otherwise a skinned or transparent
    // edit gets its background painted here and a hollow brush in return.
    auto dc = reinterpret_cast<HDC>(m.WParam);
    const bool systemColours = !m_buttonLook && Focused();
    const bool skinned = SkinItem() && BorderStyle() == bsSingle && m_ctl3D;
    const bool clear = BorderStyle() != bsSingle && Transparent();
    if (systemColours || (!skinned && !clear)) {
        TCustomEdit::WndProc(m);
        // A transparent edit answers a hollow brush: with the keyboard it
        // shows its own colour, so it clears that itself before the text.
        if (systemColours && Transparent()) FillOwnColour(dc);
        return;
    }
    const int saved = SaveDC(dc);
    if (skinned) {
        // PaintFrame works in window coordinates but this DC starts at the client corner. Shifting
        // by the border lines them up: with a border of 2, window point (2,2) lands on client
        // point (0,0).
        OffsetViewportOrgEx(dc, -m_borderX, -m_borderY, nullptr);
        DrawParentBackground(this, dc);
        PaintFrame(dc);
    } else {
        DrawParentBackground(this, dc);
    }
    RestoreDC(dc, saved);
    // Text colour and background mode are part of what RestoreDC puts back, so they must be set
    // after it to survive until the edit draws its text.
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    SetBkMode(dc, TRANSPARENT);
    m.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

// Returns the text, or for a password edit a mask of equal length, so six characters give six mask
// characters. The mask is kept between calls and dropped on CM_TEXTCHANGED.
String TLxCustomEdit::PrintedText()
{
    if (!PasswordChar()) return Text();
    const size_t length = Text().size();
    if (m_maskText.size() != length) m_maskText.assign(length, PasswordChar());
    return m_maskText;
}

// A form shown animated is printed, not painted: the frame, then the text as
// the edit would show it (never a password itself).
void TLxCustomEdit::Print(HDC dc)
{
    PaintFrame(dc);
    RECT client = ClientRect();
    // The frame was drawn in window coordinates, so the text rectangle is moved into the same
    // system.
    ClientToWindowRect(Handle(), client);
    if (BorderStyle() == bsSingle) {
        const int inset = m_ctl3D ? 1 : 2;
        client.left += inset;
        client.top += inset;
    }
    const int saved = SaveDC(dc);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->Assign(Font());
    canvas.Brush()->SetStyle(bsClear);
    const String text = PrintedText();
    DrawTextW(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &client, DT_NOPREFIX | DT_SINGLELINE);
    if (m_buttonLook && Focused() && IsFocusRectVisible(Handle())) {
        canvas.Brush()->SetColor(Color());
        canvas.DrawFocusRect(client);
    }
    canvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
}

void TLxCustomEdit::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCCALCSIZE: NcCalcSize(m); return;
    case WM_NCPAINT:
        // With a skinned 3D border the default frame is skipped, since NcPaint covers it all; in
        // the other cases the default runs first and NcPaint draws over it.
        if (!(SkinItem() && BorderStyle() == bsSingle && m_ctl3D)) TCustomEdit::WndProc(m);
        NcPaint();
        m.Result = 0;
        return;
    case CN_CTLCOLOREDIT: CtlColor(m); return;
    // Windows sends the static colour message for an edit that is read-only or disabled. With a
    // skin it is treated like the normal one, so the background stays the same in both states.
    case CN_CTLCOLORSTATIC:
        if (SkinItem()) {
            CtlColor(m);
            return;
        }
        break;
    case WM_ERASEBKGND:
        if (!SkinItem()) break;
        // Reports the background as erased without drawing. The skinned background arrives through
        // CtlColor, and erasing before it would flicker.
        m.Result = 1;
        return;
    case WM_PRINT:
        Print(reinterpret_cast<HDC>(m.WParam));
        m.Result = 0;
        return;
    case CM_TEXTCHANGED: m_maskText.clear(); break;
    case CM_SYSCOLORCHANGE:
    case CM_PARENTCOLORCHANGED:
        TCustomEdit::WndProc(m);
        Invalidate();
        return;
    case WM_LBUTTONDOWN: SetPressed(true); break;
    case WM_LBUTTONUP:
        TCustomEdit::WndProc(m);
        SetPressed(false);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        m_mouseOver = m.Msg == CM_MOUSEENTER;
        // The hover flag is set before the redraw, because PaintFrame picks the skin state from
        // it.
        TCustomEdit::WndProc(m);
        RedrawFrame();
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_ENABLEDCHANGED:
    case WM_SIZE:
        TCustomEdit::WndProc(m);
        RedrawFrame();
        return;
    case CM_SKINCHANGED:
        TCustomEdit::WndProc(m);
        UpdateSkin();
        Invalidate();
        return;
    case CM_FONTCHANGED:
        TCustomEdit::WndProc(m);
        // While loading, the font may arrive before other properties, so fitting waits for Loaded.
        if (!(ComponentState() & csLoading)) FitHeight();
        return;
    default: break;
    }
    TCustomEdit::WndProc(m);
}

TClass& TLxEdit::Class()
{
    // The class record is completed inside the lambda and built once on first use. Unlike the
    // custom base classes, it is given a factory function that creates instances.
    static TClass cls = [] {
        TClass c(u"TLxEdit", &TLxCustomEdit::Class(), [](TComponent* o) { return new TLxEdit(o); });
        PublishSkinnedEdit(Publisher<TLxEdit>(c));
        Publisher<TLxEdit>(c)
            .Str(u"Text", &TLxEdit::Text, &TLxEdit::SetText)
            .Enum(u"Alignment", AlignmentInfo, &TLxEdit::Alignment, &TLxEdit::SetAlignment)
            .Boolean(u"NumberOnly", &TLxEdit::NumberOnly, &TLxEdit::SetNumberOnly)
            .Boolean(u"Transparent", &TLxEdit::Transparent, &TLxEdit::SetTransparent)
            .Boolean(u"HideSelection", &TLxEdit::HideSelection, &TLxEdit::SetHideSelection);
        return c;
    }();
    return cls;
}

// ---------------------------------------------------------------- TLxCustomButtonEdit

TClass& TLxCustomButtonEdit::Class()
{
    static TClass cls(u"TLxCustomButtonEdit", &TLxCustomEdit::Class());
    return cls;
}

TLxCustomButtonEdit::TLxCustomButtonEdit(TComponent* owner) : TLxCustomEdit(owner)
{
    ControlStyle |= csCaptureMouse;
    SetSkinName(u"ButtonEdit");
}

RECT TLxCustomButtonEdit::ButtonRect()
{
    // The button's place in window coordinates, used for both painting and hit testing so the two
    // agree. With a box 100 wide, a 3D border of 2 and a button width of 17, the right edge is 99
    // and the left is 82, then 81 after the extra border pixel.
    RECT r = WindowBox();
    if (BorderStyle() == bsSingle) InflateRect(&r, -1, -1);
    r.left = r.right - m_buttonWidth;
    if (BorderStyle() == bsSingle) r.left -= BorderX() - 1;
    return r;
}

void TLxCustomButtonEdit::SetButtonWidth(int width)
{
    if (m_buttonWidth == width) return;
    m_buttonWidth = width;
    FrameChanged();
}

void TLxCustomButtonEdit::SetButtonMode(bool on)
{
    m_buttonMode = on;
    // Switching the mode on also switches on the button look and stops automatic selection;
    // switching it off touches neither.
    if (on) {
        SetButtonLook(true);
        SetAutoSelect(false);
    }
}

void TLxCustomButtonEdit::SetButtonCaption(const String& caption)
{
    m_buttonCaption = caption;
    RedrawFrame();
}

void TLxCustomButtonEdit::SetButtonHot(bool on)
{
    if (m_buttonHot == on) return;
    m_buttonHot = on;
    // In button mode the whole control is the button, so the client area is erased and redrawn
    // along with the frame.
    if (m_buttonMode && HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    else
        RedrawFrame();
}

void TLxCustomButtonEdit::SetButtonPressed(bool on)
{
    if (m_buttonPressed == on) return;
    m_buttonPressed = on;
    if (m_buttonMode && HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
    else
        RedrawFrame();
}

// Takes a screen point, converted in the local copy. In button mode any point counts as being over
// the button.
bool TLxCustomButtonEdit::OverButton(POINT screen)
{
    if (m_buttonMode) return true;
    ScreenToWindowPoint(Handle(), screen);
    const RECT r = ButtonRect();
    return PtInRect(&r, screen) != FALSE;
}

void TLxCustomButtonEdit::ButtonDown()
{
    if (m_buttonMode) SetPressed(true);
    // The hot flag comes from earlier mouse moves, so a press away from the button is ignored
    // unless the whole control is the button.
    if (!m_buttonHot && !m_buttonMode) return;
    SetButtonPressed(true);
    POINT p{};
    GetCursorPos(&p);
    if (OnButtonMouseDown) OnButtonMouseDown(this, mbLeft, 0, p.x, p.y);
    if (CanFocus()) SetFocus();
}

void TLxCustomButtonEdit::ButtonUp()
{
    // A release counts only after a press that began on the button. If the pointer has since moved
    // off it, the pressed look is cleared but no click or mouse-up event is raised.
    if (!m_buttonPressed) return;
    SetButtonPressed(false);
    if (m_buttonMode) SetPressed(false);
    if (!m_buttonHot && !m_buttonMode) return;
    POINT p{};
    GetCursorPos(&p);
    if (OnButtonClick) OnButtonClick(this);
    if (OnButtonMouseUp) OnButtonMouseUp(this, mbLeft, 0, p.x, p.y);
}

bool TLxCustomButtonEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (TLxCustomEdit::KeyDown(key, shift)) return true;
    // Alt with the up or down arrow acts as a click on the button, as is usual for drop-down
    // controls. The inherited handler gets the key first and can use it up.
    if ((key == VK_UP || key == VK_DOWN) && (shift & (1u << ssAlt))) {
        if (OnButtonClick) OnButtonClick(this);
        return true;
    }
    return false;
}

void TLxCustomButtonEdit::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCHITTEST:
        if (!(ComponentState() & csDesigning) && OverButton(MessagePoint(m.LParam))) {
            // HTOBJECT makes Windows report the mouse here as non-client messages, which the cases
            // below rely on. At design time the default answer is kept.
            m.Result = HTOBJECT;
            return;
        }
        break;
    case WM_NCMOUSEMOVE: {
        const bool hot = OverButton(MessagePoint(m.LParam));
        if (hot && !m_buttonHot) {
            // A negative key state means the button is held. If the pointer returns with the left
            // button up, the release happened elsewhere, so the stale pressed state is dropped.
            if (m_buttonPressed && GetKeyState(VK_LBUTTON) >= 0) SetButtonPressed(false);
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_NONCLIENT | TME_LEAVE;
            track.hwndTrack = Handle();
            TrackMouseEvent(&track);
        }
        SetButtonHot(hot);
        break;
    }
    case WM_NCMOUSELEAVE: SetButtonHot(false); break;
    case WM_MOUSELEAVE: {
        POINT p{};
        GetCursorPos(&p);
        // Leaving the client area can mean moving onto the button, which lies outside it, so the
        // real cursor position decides.
        SetButtonHot(OverButton(p));
        break;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: ButtonDown(); return;
    case WM_NCLBUTTONUP: ButtonUp(); return;
    case WM_LBUTTONUP:
        if (m_buttonHot) {
            if (OnButtonClick) OnButtonClick(this);
            SetButtonPressed(false);
        }
        break;
    case WM_CAPTURECHANGED: SetButtonPressed(false); break;
    default: break;
    }
    TLxCustomEdit::WndProc(m);
}

void TLxCustomButtonEdit::PaintButtons(HDC dc, const RECT&)
{
    const RECT button = ButtonRect();
    TSkinItem* item = SkinItem();
    // The numbering follows the layout: with the frame in part 2 the button face is part 0 and its
    // glyph part 1; otherwise the face is part 1 and the glyph part 2.
    const int buttonId = FrameIsPart2() ? 0 : 1;
    TSkinItemPart* face = item ? item->FindPart(buttonId) : nullptr;
    TSkinItemPart* glyph = item ? item->FindPart(buttonId + 1) : nullptr;
    // The button looks sunken while it is pressed and the pointer is over it, so dragging off
    // shows it raised again.
    const bool down = m_buttonHot && m_buttonPressed;
    TSkinItemState* state = face ? face->SelectState(Enabled(), m_buttonHot, down) : nullptr;
    if (state) {
        // A see-through face needs the control's colour beneath it, unless the edit itself is
        // transparent.
        if (!Transparent() && face->IsTransparent()) {
            TBrush fill;
            fill.SetColor(Color());
            FillRect(dc, &button, fill.Handle());
        }
        // Measured from the right edge by the button width, which leaves out the extra border
        // pixel that ButtonRect may add on the left.
        const RECT r{button.right - m_buttonWidth, button.top, button.right, button.bottom};
        DrawState(dc, state, r, false);
        if (glyph) DrawState(dc, glyph->SelectStateEx(Enabled(), m_buttonHot, down, false), r, true);
    } else {
        TBrush fill;
        fill.SetColor(Color());
        const RECT strip{button.left, button.top + 1, button.left + 1, button.bottom - 1};
        FillRect(dc, &strip, fill.Handle());
        RECT r = button;
        InflateRect(&r, -1, -1);
        DrawThemedButton(this, dc, r, Enabled(), m_buttonHot, down, false, false, false);
    }
    if (m_buttonCaption.empty()) return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.SetFont(Font());
    RECT r = button;
    CanvasDrawText(&canvas, m_buttonCaption, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    canvas.SetHandle(nullptr);
}

TClass& TLxButtonEdit::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxButtonEdit", &TLxCustomButtonEdit::Class(), [](TComponent* o) { return new TLxButtonEdit(o); });
        PublishSkinnedEdit(Publisher<TLxButtonEdit>(c));
        Publisher<TLxButtonEdit>(c)
            .Str(u"Text", &TLxButtonEdit::Text, &TLxButtonEdit::SetText)
            .Enum(u"Alignment", AlignmentInfo, &TLxButtonEdit::Alignment, &TLxButtonEdit::SetAlignment)
            .Boolean(u"Transparent", &TLxButtonEdit::Transparent, &TLxButtonEdit::SetTransparent)
            .Boolean(u"ButtonMode", &TLxButtonEdit::ButtonMode, &TLxButtonEdit::SetButtonMode)
            .Str(u"ButtonCaption", &TLxButtonEdit::ButtonCaption, &TLxButtonEdit::SetButtonCaption)
            .Integer(u"ButtonWidth", &TLxButtonEdit::ButtonWidth, &TLxButtonEdit::SetButtonWidth)
            .Method(u"OnButtonClick", &TLxButtonEdit::OnButtonClick)
            .Method(u"OnButtonMouseDown", &TLxButtonEdit::OnButtonMouseDown)
            .Method(u"OnButtonMouseUp", &TLxButtonEdit::OnButtonMouseUp);
        return c;
    }();
    return cls;
}

// ---------------------------------------------------------------- spin buttons

RECT TSpinButtons::Area(const RECT& window, int borderX, int borderY, int width)
{
    // The strip for both spin buttons, inside the border. A 100 by 24 window with borders of 2 and
    // a width of 15 gives left 82, top 2, right 98, bottom 22.
    RECT r = window;
    r.top += borderY;
    r.bottom -= borderY;
    r.right -= borderX;
    r.left = r.right - width - 1;
    return r;
}

RECT TSpinButtons::Up(const RECT& area)
{
    return RECT{area.left, area.top, area.right, area.top + (area.bottom - area.top) / 2};
}

RECT TSpinButtons::Down(const RECT& area)
{
    // Both halves round down, measured from opposite ends. A strip 20 high splits into 10 and 10;
    // one 21 high leaves a middle row that belongs to neither button.
    return RECT{area.left, area.bottom - (area.bottom - area.top) / 2, area.right, area.bottom};
}

// Turns mouse messages into hot flags and press callbacks for the two buttons. True means the
// message is finished; false lets the edit continue with it. The pressed flags are left to the
// press callback, while redraw is called when a hot flag really changes.
bool TSpinButtons::Mouse(TWinControl& edit, TMessage& m, const RECT& area, const std::function<void()>& redraw,
                         const std::function<void(bool up, bool on)>& press)
{
    auto setHot = [&](bool up, bool down) {
        if (UpHot == up && DownHot == down) return;
        UpHot = up;
        DownHot = down;
        redraw();
    };
    auto windowPoint = [&] {
        POINT p = MessagePoint(m.LParam);
        ScreenToWindowPoint(edit.Handle(), p);
        return p;
    };
    switch (m.Msg) {
    case WM_NCHITTEST: {
        const POINT p = windowPoint();
        if ((edit.ComponentState() & csDesigning) || !PtInRect(&area, p)) return false;
        m.Result = HTOBJECT;
        return true;
    }
    case WM_NCMOUSEMOVE: {
        const POINT p = windowPoint();
        const RECT up = Up(area), down = Down(area);
        setHot(PtInRect(&up, p) != FALSE, PtInRect(&down, p) != FALSE);
        if (UpHot || DownHot) {
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_NONCLIENT | TME_LEAVE;
            track.hwndTrack = edit.Handle();
            TrackMouseEvent(&track);
        }
        return false;
    }
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE: setHot(false, false); return false;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (UpHot || DownHot) {
            // Capture keeps the release coming to this window even if the pointer leaves it. It
            // then arrives as WM_LBUTTONUP, which is why that case releases the buttons too.
            SetCapture(edit.Handle());
            press(UpHot, true);
        }
        return true;
    case WM_NCLBUTTONUP:
        ReleaseCapture();
        // Both buttons are released whichever was pressed, because the pointer may have moved
        // since. The callback ignores a button that is already up.
        press(true, false);
        press(false, false);
        return true;
    case WM_LBUTTONUP:
        press(true, false);
        press(false, false);
        return false;
    default: return false;
    }
}

UINT SpinRepeatDelay()
{
    // Qt's flash time is a whole on-off cycle; the caret blink time is half of it.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // A flash time of 1000 ms gives a first delay of 500 ms. A caret that does not blink reports
    // zero or less, and 500 is used then as well.
    return flash > 0 ? static_cast<UINT>(flash / 2) : 500;
}

// ---------------------------------------------------------------- TLxCustomSpinEdit

TClass& TLxCustomSpinEdit::Class()
{
    static TClass cls(u"TLxCustomSpinEdit", &TLxCustomEdit::Class());
    return cls;
}

TLxCustomSpinEdit::TLxCustomSpinEdit(TComponent* owner) : TLxCustomEdit(owner)
{
    SetText(u"0");
    ControlStyle |= csCaptureMouse;
    SetSkinName(u"SpinEdit");
}

// The text is the spin edit's only store of its number, so it is parsed on each call. Empty or
// malformed text counts as the minimum.
int TLxCustomSpinEdit::TextValue()
{
    int v = 0;
    return ParseInt(Text(), v) ? v : m_minValue;
}

int TLxCustomSpinEdit::Value()
{
    return std::min(std::max(TextValue(), m_minValue), m_maxValue);
}

void TLxCustomSpinEdit::SetValue(int value)
{
    value = std::max(value, m_minValue);
    if (m_maxValue != 0) value = std::min(value, m_maxValue);
    // The difference is taken in 64 bits and then clamped, because two distant ints can differ by
    // more than an int holds. A handler may refuse the change, and the text then stays as it was.
    if (ChangeAllowed(value, Saturate(static_cast<long long>(value) - TextValue())))
        SetText(base::WFormat(u"%d", value));
}

void TLxCustomSpinEdit::SetMaxValue(int value)
{
    // A maximum below the minimum is ignored, which keeps the range in order. The new limit is
    // stored before SetValue runs, so with a text of 80 a new maximum of 50 brings the value down
    // to 50.
    if (value == m_maxValue || value < m_minValue) return;
    m_maxValue = value;
    if (TextValue() > value) SetValue(value);
}

void TLxCustomSpinEdit::SetMinValue(int value)
{
    if (value == m_minValue || value > m_maxValue) return;
    m_minValue = value;
    if (TextValue() < value) SetValue(value);
}

bool TLxCustomSpinEdit::ChangeAllowed(int newValue, int delta)
{
    // Asks the handlers whether a change may go ahead. Both share one flag that starts as true,
    // and OnChangingEx runs last. The direction stays updNone when nothing changes or when the
    // step leaves the range, as from 100 to 101 with a maximum of 100.
    bool allow = true;
    TUpDownDirection direction = updNone;
    if (delta > 0 && newValue <= m_maxValue)
        direction = updUp;
    else if (delta < 0 && newValue >= m_minValue)
        direction = updDown;
    if (OnChanging) OnChanging(this, allow);
    if (OnChangingEx) OnChangingEx(this, allow, newValue, direction);
    return allow;
}

// Steps in 32 bits: a value beyond the 16-bit range steps on instead of wrapping.
void TLxCustomSpinEdit::Step(bool up)
{
    // The increment is widened before negation, since the smallest int has no positive
    // counterpart. From 99 with an increment of 5 and a maximum of 100, the handlers are asked
    // about 104, then SetValue limits it to 100 and asks about that.
    const long long delta = up ? m_increment : -static_cast<long long>(m_increment);
    const int newValue = Saturate(Value() + delta);
    if (!ChangeAllowed(newValue, Saturate(delta))) return;
    SetValue(newValue);
    if (OnUpDownClick) OnUpDownClick(this, up ? btPrev : btNext);
}

void TLxCustomSpinEdit::Press(bool up, bool on)
{
    bool& pressed = up ? m_spin.UpPressed : m_spin.DownPressed;
    // Repeated calls with the same state stop here. Automatic key repeat therefore adds no steps
    // of its own; the timer sets the pace while a button or key is held.
    if (pressed == on) return;
    pressed = on;
    if (on) {
        // The first step happens at once, and the timer brings the next one after the longer
        // starting delay.
        SetTimer(Handle(), 1, SpinRepeatDelay(), nullptr);
        Step(up);
    } else if (!m_spin.UpPressed && !m_spin.DownPressed) {
        KillTimer(Handle(), 1);
    }
    RedrawFrame();
}

void TLxCustomSpinEdit::SetHot(bool up, bool down)
{
    if (m_spin.UpHot == up && m_spin.DownHot == down) return;
    m_spin.UpHot = up;
    m_spin.DownHot = down;
    RedrawFrame();
}

bool TLxCustomSpinEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (TLxCustomEdit::KeyDown(key, shift)) return true;
    if (key != VK_UP && key != VK_DOWN) return false;
    const bool up = key == VK_UP;
    // Tells the timer to use the faster key rate, and the hot flag below lights the matching
    // button as if the mouse were on it.
    m_keyRepeat = true;
    SetHot(up ? true : m_spin.UpHot, up ? m_spin.DownHot : true);
    Press(up, true);
    return true;
}

bool TLxCustomSpinEdit::KeyUp(WORD& key, TShiftState shift)
{
    if (TLxCustomEdit::KeyUp(key, shift)) return true;
    if (key != VK_UP && key != VK_DOWN) return false;
    const bool up = key == VK_UP;
    m_keyRepeat = false;
    SetHot(up ? false : m_spin.UpHot, up ? m_spin.DownHot : false);
    Press(up, false);
    return true;
}

bool TLxCustomSpinEdit::KeyPress(WCHAR& key)
{
    if (TLxCustomEdit::KeyPress(key)) return true;
    // Lets through digits, backspace and, when negative values are possible, a minus sign.
    // Position is not checked, so "1-2" can be typed; it fails to parse later.
    const bool wanted = (key >= u'0' && key <= u'9') || key == VK_BACK || (key == u'-' && m_minValue < 0);
    if (wanted) return false;
    key = 0;
    return true;
}

void TLxCustomSpinEdit::WndProc(TMessage& m)
{
    // The spin buttons see each message first, and a message they finish goes no further.
    if (m_spin.Mouse(
            *this, m, SpinRect(), [this] { RedrawFrame(); }, [this](bool up, bool on) { Press(up, on); }))
        return;
    switch (m.Msg) {
    case WM_TIMER:
        if (m.WParam == 1) {
            // Restarting the same timer replaces the starting delay with the repeat rate: 30 ms
            // for a held key, 100 ms for the mouse.
            SetTimer(Handle(), 1, m_keyRepeat ? 30 : 100, nullptr);
            if (m_spin.UpPressed || m_spin.DownPressed) Step(m_spin.UpPressed);
            return;
        }
        break;
    case CM_EXIT: {
        TLxCustomEdit::WndProc(m);
        int v = 0;
        // Leaving the control writes the number back in plain form, so a typed "007" becomes "7"
        // and a value outside the limits is brought inside them.
        SetValue(ParseInt(Text(), v) ? v : m_maxValue);
        return;
    }
    default: break;
    }
    TLxCustomEdit::WndProc(m);
}

void TLxCustomSpinEdit::PaintButtons(HDC dc, const RECT&)
{
    const RECT area = SpinRect();
    TSkinItem* item = SkinItem();
    const struct {
        RECT rect;
        bool hot, pressed;
        int buttonPart;
        UINT scroll;
    } buttons[] = {
        {TSpinButtons::Up(area), m_spin.UpHot, m_spin.UpPressed, 1, DFCS_SCROLLUP},
        {TSpinButtons::Down(area), m_spin.DownHot, m_spin.DownPressed, 3, DFCS_SCROLLDOWN},
    };
    for (const auto& b : buttons) {
        if (item) {
            TSkinItemPart* face = item->FindPart(b.buttonPart);
            TSkinItemPart* arrow = item->FindPart(b.buttonPart + 1);
            if (face) DrawState(dc, face->SelectState(Enabled(), b.hot, b.pressed), b.rect, false);
            if (arrow) DrawState(dc, arrow->SelectState(Enabled(), b.hot, b.pressed), b.rect, true);
            // Once a skin item exists the system arrows are not used, so a part missing from the
            // skin is simply not drawn.
            continue;
        }
        UINT state = b.scroll;
        if (b.pressed) state |= DFCS_PUSHED;
        if (!Enabled()) state |= DFCS_INACTIVE;
        if (b.hot) state |= DFCS_HOT;
        // DrawFrameControl takes a writable rectangle, so it gets a copy of the constant table
        // entry.
        RECT r = b.rect;
        DrawFrameControl(dc, &r, DFC_SCROLL, state);
    }
}

TClass& TLxSpinEdit::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxSpinEdit", &TLxCustomSpinEdit::Class(), [](TComponent* o) { return new TLxSpinEdit(o); });
        PublishSkinnedEdit(Publisher<TLxSpinEdit>(c));
        // The number is published through Value and its limits, with no Text property. The limits
        // are registered before the value that depends on them.
        Publisher<TLxSpinEdit>(c)
            .Enum(u"Alignment", AlignmentInfo, &TLxSpinEdit::Alignment, &TLxSpinEdit::SetAlignment)
            .Boolean(u"NumberOnly", &TLxSpinEdit::NumberOnly, &TLxSpinEdit::SetNumberOnly)
            .Boolean(u"Transparent", &TLxSpinEdit::Transparent, &TLxSpinEdit::SetTransparent)
            .Integer(u"MinValue", &TLxSpinEdit::MinValue, &TLxSpinEdit::SetMinValue)
            .Integer(u"MaxValue", &TLxSpinEdit::MaxValue, &TLxSpinEdit::SetMaxValue)
            .Integer(u"Increment", &TLxSpinEdit::Increment, &TLxSpinEdit::SetIncrement)
            .Integer(u"Value", &TLxSpinEdit::Value, &TLxSpinEdit::SetValue)
            .Method(u"OnClick", &TLxSpinEdit::OnUpDownClick)
            .Method(u"OnChanging", &TLxSpinEdit::OnChanging)
            .Method(u"OnChangingEx", &TLxSpinEdit::OnChangingEx);
        return c;
    }();
    return cls;
}

} // namespace lx
