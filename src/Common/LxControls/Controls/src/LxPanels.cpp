/*
 * Paints a panel, a group box and a list box with a skin's look or a plain frame. The panel and
 * the group box each hold a skin reference that is looked up in the constructor, again in Loaded
 * and on CM_SKINCHANGED; the part found sets the control's properties and transparency, and Paint
 * then draws one of its states. Transparent ones show the parent's background, painted while the
 * erase message is handled. The list box takes no skin part: its border comes from window styles
 * set at creation, and its colour is painted over the non-client frame.
 */
#include "LxControls/LxPanels.h"

#include "ControlDraw.h"
#include "FlatBorder.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// Parses a part reference; true when it names another part than skin holds.
bool TakeSkinName(TControlSkinPart& skin, const String& name)
{
    // Names are compared in parsed form, so two spellings that parse to the same item and part
    // count as equal. A change is merely stored: the caller must run LookUpSkin for it to take
    // effect.
    String item;
    int32_t partId = 0;
    ParseSkinPartName(name, item, partId);
    if (item == skin.SkinName && partId == skin.PartId) return false;
    skin.SkinName = item;
    skin.PartId = partId;
    return true;
}

void SetParentBackground(TControl& control, bool on)
{
    control.ControlStyle = on ? control.ControlStyle | csParentBackground : control.ControlStyle & ~csParentBackground;
    control.Invalidate();
}

// A transparent control shows its parent's background: painted into the
// DC unless a double-buffered control is erasing the screen (it erases
// into its buffer, where WParam equals LParam).
void EraseTransparent(TWinControl& control, TMessage& m)
{
    if (!control.DoubleBuffered() || static_cast<LPARAM>(m.WParam) == m.LParam)
        DrawParentBackground(&control, reinterpret_cast<HDC>(m.WParam));
    // A nonzero result tells the system that the background is done, also when the drawing above
    // was skipped.
    m.Result = 1;
}

// The height of "0" in font: the caption line of a group box.
int CaptionLineHeight(TFont* font)
{
    TCanvas screen;
    // Measured on a borrowed screen DC, so the control needs no window of its own. The handle is
    // taken off the canvas before the release; otherwise the canvas would keep a DC that it may no
    // longer use.
    HDC dc = GetDC(nullptr);
    screen.SetHandle(dc);
    screen.SetFont(font);
    const int height = screen.TextHeight(u"0");
    screen.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    return height;
}

} // namespace

// ---------------------------------------------------------------- TLxPanel

TClass& TLxPanel::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxPanel", &TCustomControl::Class(), [](TComponent* o) { return new TLxPanel(o); });
        Publisher<TLxPanel>(c)
            .Str(u"SkinName", &TLxPanel::SkinName, &TLxPanel::SetSkinName)
            .Boolean(u"Transparent", &TLxPanel::Transparent, &TLxPanel::SetTransparent);
        return c;
    }();
    return cls;
}

TLxPanel::TLxPanel(TComponent* owner) : TCustomControl(owner)
{
    ControlStyle |= csAcceptsControls | csReplicatable;
    SetBounds(0, 0, 185, 41);
    m_skin.Init(this);
    m_skin.SkinName = u"Panel";
    LookUpSkin();
}

void TLxPanel::LookUpSkin()
{
    // A lookup that finds no part leaves colours, transparency and buffering as they were. When
    // there is a part, its transparency replaces the one set before, so a Transparent set by hand
    // lasts until the next lookup.
    m_skin.Update();
    if (TSkinItemPart* part = m_skin.Part()) {
        part->ApplyToControl(this);
        SetTransparent(part->IsTransparent());
        if (Transparent()) SetDoubleBuffered(true);
    }
    Invalidate();
}

void TLxPanel::SetSkinName(const String& name)
{
    if (!TakeSkinName(m_skin, name)) return;
    LookUpSkin();
    // SWP_FRAMECHANGED makes the window work out its frame again; the other flags keep its place,
    // size, order and activation.
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLxPanel::SetTransparent(bool on)
{
    SetParentBackground(*this, on);
}

void TLxPanel::Loaded()
{
    TCustomControl::Loaded();
    // Comes after the stored properties have been read, so the part's transparency wins over a
    // stored Transparent.
    LookUpSkin();
}

void TLxPanel::Paint()
{
    TCanvas* canvas = Canvas();
    const RECT client = ClientRect();
    // An opaque panel has to fill its whole area here, because WndProc reports the background as
    // erased without painting it. Otherwise old pixels would show.
    if (!Transparent()) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(client);
    }
    DrawDesignFrame(this, canvas);
    // State 0 is used whatever the mouse or Enabled say, and goes on last, over the fill and the
    // design frame.
    if (TSkinItemPart* part = m_skin.Part())
        if (TSkinItemState* state = part->GetState(0)) state->Draw(canvas, client);
}

void TLxPanel::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_ERASEBKGND:
        if (Transparent()) EraseTransparent(*this, m);
        m.Result = 1;
        return;
    case CM_SKINCHANGED:
        TCustomControl::WndProc(m);
        LookUpSkin();
        return;
    default: break;
    }
    TCustomControl::WndProc(m);
}

// ---------------------------------------------------------------- TLxCustomGroupBox

TClass& TLxCustomGroupBox::Class()
{
    static TClass cls(u"TLxCustomGroupBox", &TCustomControl::Class());
    return cls;
}

TLxCustomGroupBox::TLxCustomGroupBox(TComponent* owner) : TCustomControl(owner)
{
    ControlStyle |= csAcceptsControls | csReplicatable;
    SetBounds(0, 0, 185, 105);
    m_skin.Init(this);
    m_skin.SkinName = u"GroupBox";
    LookUpSkin();
}

void TLxCustomGroupBox::LookUpSkin()
{
    m_skin.Update();
    if (TSkinItemPart* part = m_skin.Part()) {
        part->ApplyToControl(this);
        SetTransparent(part->IsTransparent());
    }
    Invalidate();
}

void TLxCustomGroupBox::SetSkinName(const String& name)
{
    if (TakeSkinName(m_skin, name)) LookUpSkin();
}

void TLxCustomGroupBox::SetTransparent(bool on)
{
    SetParentBackground(*this, on);
}

void TLxCustomGroupBox::SetCtl3D(bool on)
{
    // The border is 2 pixels wide with Ctl3D and 1 without, so a change moves the children as well
    // as the frame.
    if (m_ctl3D == on) return;
    m_ctl3D = on;
    Relayout();
}

void TLxCustomGroupBox::Relayout()
{
    Invalidate();
    Realign();
}

void TLxCustomGroupBox::Loaded()
{
    TCustomControl::Loaded();
    LookUpSkin();
}

void TLxCustomGroupBox::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.WindowClass.style |= CS_PARENTDC;
}

void TLxCustomGroupBox::AdjustClientRect(RECT& rect)
{
    TCustomControl::AdjustClientRect(rect);
    rect.top += CaptionLineHeight(Font());
    const int border = m_ctl3D ? 2 : 1;
    InflateRect(&rect, -border, -border);
}

TSkinItemState* TLxCustomGroupBox::PrepareCanvas()
{
    // Must run before CaptionRect, which measures the text with this canvas's font. The control's
    // own font is set first and the state's font over it. Returns null without a part, and Paint
    // then draws the classic box.
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    TSkinItemPart* part = m_skin.Part();
    TSkinItemState* state = part ? part->SelectState(Enabled(), m_mouseIn, false) : nullptr;
    // The skin may give the caption its own font (a bold title, say).
    if (state) state->Font.ApplyToFont(canvas->Font());
    return state;
}

RECT TLxCustomGroupBox::CaptionRect()
{
    // An empty caption has no height, which puts the top of the frame at 0 in FrameRect.
    if (Caption().empty()) return RECT{8, 0, 8, 0};
    const SIZE extent = Canvas()->TextExtent(Caption());
    return RECT{8, 0, 8 + extent.cx, extent.cy};
}

RECT TLxCustomGroupBox::FrameRect()
{
    RECT frame = ClientRect();
    const RECT caption = CaptionRect();
    // The top line runs through the middle of the caption: a caption 13 pixels high puts it at 13
    // / 2 = 6.
    frame.top = (caption.bottom - caption.top) / 2;
    return frame;
}

void TLxCustomGroupBox::Paint()
{
    TCanvas* canvas = Canvas();
    HDC dc = canvas->Handle();
    TSkinItemState* state = PrepareCanvas();
    RECT caption = CaptionRect();
    RECT frame = FrameRect();
    if (!state) {
        // The classic box: the caption sits on a line one text height high.
        caption.bottom = caption.top + canvas->TextHeight(u"0");
        frame.top = (caption.bottom - caption.top) / 2;
    }
    const int saved = SaveDC(dc);
    // Cuts the caption, with 2 pixels on either side, out of the clip region so that the frame
    // line breaks there. RestoreDC must undo this before the caption is drawn, or the text would
    // be clipped away too.
    if (!Caption().empty()) ExcludeClipRect(dc, caption.left - 2, caption.top, caption.right + 2, caption.bottom);
    if (state) {
        state->Draw(canvas, frame);
    } else if (m_ctl3D) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(clBtnHighlight);
        // The light rectangle lies one pixel right and down of the dark one. The dark one is drawn
        // second and wins where they cross, which gives the etched line.
        canvas->FrameRect(RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom});
        canvas->Brush()->SetColor(clBtnShadow);
        canvas->FrameRect(RECT{frame.left, frame.top, frame.right - 1, frame.bottom - 1});
    } else {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(clWindowFrame);
        canvas->FrameRect(frame);
    }
    RestoreDC(dc, saved);
    if (Caption().empty()) return;
    // A transparent box skips the fill, which would cover the parent's background behind the text.
    if (!Transparent()) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(caption);
    }
    CanvasDrawText(canvas, Caption(), caption, DT_SINGLELINE | DT_LEFT | DT_TOP);
}

void TLxCustomGroupBox::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_ERASEBKGND:
        if (Transparent()) {
            EraseTransparent(*this, m);
            return;
        }
        break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // Set before the base class sees the message; PrepareCanvas picks the hot state from it at
        // the next painting.
        m_mouseIn = m.Msg == CM_MOUSEENTER;
        TCustomControl::WndProc(m);
        Invalidate();
        return;
    // Font and Ctl3D change the rectangle that AdjustClientRect leaves to the children, so a
    // repaint alone would not do.
    case CM_TEXTCHANGED:
    case CM_CTL3DCHANGED:
    case CM_FONTCHANGED:
        TCustomControl::WndProc(m);
        Relayout();
        return;
    case WM_SIZE:
        TCustomControl::WndProc(m);
        Invalidate();
        return;
    case CM_DIALOGCHAR:
        // The caption's accelerator moves into the box: to its first child that takes the focus.
        if (IsAccel(static_cast<WCHAR>(m.WParam), Caption()) && CanFocus()) {
            if (TWinControl* first = FindNextControl(nullptr, true, true, false)) first->SetFocus();
            // The key counts as handled even when no child can take the focus.
            m.Result = 1;
            return;
        }
        break;
    case CM_SKINCHANGED:
        TCustomControl::WndProc(m);
        LookUpSkin();
        return;
    default: break;
    }
    TCustomControl::WndProc(m);
}

TClass& TLxGroupBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxGroupBox", &TLxCustomGroupBox::Class(), [](TComponent* o) { return new TLxGroupBox(o); });
        Publisher<TLxGroupBox>(c)
            .Str(u"SkinName", &TLxGroupBox::SkinName, &TLxGroupBox::SetSkinName)
            .Boolean(u"Transparent", &TLxGroupBox::Transparent, &TLxGroupBox::SetTransparent)
            .Boolean(u"Ctl3D", &TLxGroupBox::Ctl3D, &TLxGroupBox::SetCtl3D);
        return c;
    }();
    return cls;
}

// ---------------------------------------------------------------- TLxListBox

TClass& TLxListBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxListBox", &TListBox::Class(), [](TComponent* o) { return new TLxListBox(o); });
        Publisher<TLxListBox>(c)
            .Color(u"BorderColor", &TLxListBox::BorderColor, &TLxListBox::SetBorderColor)
            .Enum(u"BorderStyle", BorderStyleInfo, &TLxListBox::BorderStyle, &TLxListBox::SetBorderStyle)
            .Boolean(u"Ctl3D", &TLxListBox::Ctl3D, &TLxListBox::SetCtl3D)
            .Object(u"Items", &TLxListBox::Items);
        return c;
    }();
    return cls;
}

TLxListBox::TLxListBox(TComponent* owner)
    : TListBox(owner), m_scrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
}

TLxListBox::~TLxListBox() = default;

void TLxListBox::CreateParams(TCreateParams& params)
{
    TListBox::CreateParams(params);
    // A single border with Ctl3D keeps the styles the base class chose. Otherwise the sunken edge
    // goes, and a flat border gets WS_BORDER, whose frame WM_NCPAINT then paints in the border
    // colour.
    if (m_borderStyle == bsSingle && m_ctl3D) return;
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
    if (FlatBorder()) params.Style |= WS_BORDER;
}

void TLxListBox::CreateWnd()
{
    TListBox::CreateWnd();
    // Runs for each new window: RecreateWnd replaces the one the scroll bar was attached to.
    m_scrollBar->AttachControl(this, true);
}

template <class V>
static void SetAndRecreate(TWinControl& control, V& field, V value)
{
    if (field == value) return;
    // Stored before the window is recreated, because CreateParams reads the field. Without a
    // window the value waits for the first CreateParams.
    field = value;
    if (control.HandleAllocated()) control.RecreateWnd();
}

void TLxListBox::SetBorderStyle(TBorderStyle style)
{
    SetAndRecreate(*this, m_borderStyle, style);
}
void TLxListBox::SetCtl3D(bool on)
{
    SetAndRecreate(*this, m_ctl3D, on);
}

void TLxListBox::SetBorderColor(TColor colour)
{
    m_borderColor = colour;
    // The colour is no window style, so redrawing the frame is enough and the window stays.
    if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

void TLxListBox::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_NCPAINT:
        // The base class paints its frame first; the coloured border goes over it.
        TListBox::WndProc(m);
        if (FlatBorder()) DrawWindowBorder(Handle(), reinterpret_cast<HRGN>(m.WParam), clNone, m_borderColor, false);
        return;
    case WM_PRINT:
        PrintWithFlatBorder(
            *this, m, [this](TMessage& message) { TListBox::WndProc(message); }, FlatBorder(),
            RECT{0, 0, Width(), Height()}, Color(), m_borderColor);
        return;
    default: break;
    }
    TListBox::WndProc(m);
}

} // namespace lx
