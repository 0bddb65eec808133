/*
 * Implements two push buttons, one without a window that can stay down and work in groups, and one
 * with a window that takes focus and keys. Both share a mix-in that holds a face skin, a glyph
 * skin and a glyph picture; changing a skin name calls back into the button, which applies the new
 * part and repaints. Input only updates state fields and invalidates, and painting derives the
 * look from them. Painting passes the states to a fade animator first, then draws face, glyph and
 * caption when the animator asks for it.
 */
#include "LxControls/LxButtons.h"

#include "ControlDraw.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo LxButtonLayoutInfo{u"TLxButtonLayout",
                                  {u"blGlyphLeft", u"blGlyphRight", u"blGlyphTop", u"blGlyphBottom"}};
const EnumInfo LxVerticalAlignmentInfo{u"TVerticalAlignment", {u"taAlignTop", u"taAlignBottom", u"taVerticalCenter"}};

namespace {

// An empty picture or none clears the glyph (the glyph part draws instead).
void AssignGlyph(std::unique_ptr<TPicture>& own, TPicture* picture, TControl* control, bool runTime)
{
    if (picture && picture->Graphic() && picture->Width() > 0) {
        if (!own) {
            own = std::make_unique<TPicture>();
            own->OnChange = [control](TObject*) { control->Invalidate(); };
        }
        own->Assign(picture);
        return;
    }
    if (own) own->SetGraphic(nullptr);
    // At run time the picture object itself goes away, so code using Glyph() has to expect null.
    // In the designer it stays as an empty picture that can still be filled.
    if (runTime) own.reset();
    control->Invalidate();
}

std::unique_ptr<TPicture> EmptyGlyph(TControl* control)
{
    auto glyph = std::make_unique<TPicture>();
    glyph->OnChange = [control](TObject*) { control->Invalidate(); };
    return glyph;
}

bool Designing(const TComponent* c)
{
    return (c->ComponentState() & csDesigning) != 0;
}

// Whether a hot or pressed change shows: with a face of several looks, a
// glyph of several looks, or the themed face.
bool PartsShowChanges(TControlSkinPart& face, TControlSkinPart& glyph, bool themed)
{
    // A face with a single state and no glyph part looks the same hot or pressed, so the callers
    // can skip the repaint.
    TSkinItemPart* f = face.Part();
    TSkinItemPart* g = glyph.Part();
    return (!f && themed) || (f && f->StateCount() > 1) || (g && g->StateCount() > 1);
}

template <class T>
void PublishCommonButton(Publisher<T>&& p)
{
    p.Str(u"SkinName", &T::SkinName, &T::SetSkinName)
        .Str(u"GlyphSkinName", &T::GlyphSkinName, &T::SetGlyphSkinName)
        .Object(u"Glyph", &T::Glyph, &T::SetGlyph)
        .Enum(u"Alignment", AlignmentInfo, &T::Alignment, &T::SetAlignment)
        .Enum(u"VerticalAlignment", LxVerticalAlignmentInfo, &T::VerticalAlignment, &T::SetVerticalAlignment)
        .Enum(u"Layout", LxButtonLayoutInfo, &T::Layout, &T::SetLayout)
        .Integer(u"Margin", &T::Margin, &T::SetMargin)
        .Integer(u"Spacing", &T::Spacing, &T::SetSpacing)
        .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
        .Method(u"OnClick", &T::OnClick);
}

} // namespace

// ---------------------------------------------------------------- TButtonSkins

TButtonSkins::TButtonSkins(TControl* button) : m_button(button), m_glyph(EmptyGlyph(button))
{
    // Both skins are tied to the button here and released by Done in the destructor.
    Skin.Init(button);
    GlyphSkin.Init(button);
}

TButtonSkins::~TButtonSkins()
{
    Skin.Done();
    GlyphSkin.Done();
}

void TButtonSkins::SetSkinName(const String& name)
{
    Skin.SetSkinName(name);
    // UpdateFace is supplied by the deriving button, which looks the part up and adapts its own
    // flags to it.
    UpdateFace();
}

void TButtonSkins::SetGlyphSkinName(const String& name)
{
    GlyphSkin.SetSkinName(name);
    UpdateGlyph();
}

void TButtonSkins::SetGlyph(TPicture* picture)
{
    AssignGlyph(m_glyph, picture, m_button, !Designing(m_button));
}

// ---------------------------------------------------------------- TLxSkinButton

TClass& TLxSkinButton::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxSkinButton", &TGraphicControl::Class(), [](TComponent* o) { return new TLxSkinButton(o); });
        PublishCommonButton(Publisher<TLxSkinButton>(c));
        Publisher<TLxSkinButton>(c)
            .Integer(u"DownOffset", &TLxSkinButton::DownOffset, &TLxSkinButton::SetDownOffset)
            .Boolean(u"Exclusive", &TLxSkinButton::Exclusive, &TLxSkinButton::SetExclusive)
            .Integer(u"GroupIndex", &TLxSkinButton::GroupIndex, &TLxSkinButton::SetGroupIndex)
            .Boolean(u"Down", &TLxSkinButton::Down, &TLxSkinButton::SetDown)
            .Boolean(u"AllowAllUp", &TLxSkinButton::AllowAllUp, &TLxSkinButton::SetAllowAllUp)
            .Boolean(u"ThemedFrame", &TLxSkinButton::ThemedFrame, &TLxSkinButton::SetThemedFrame)
            .Boolean(u"WordWrap", &TLxSkinButton::WordWrap, &TLxSkinButton::SetWordWrap)
            .Boolean(u"Stretch", &TLxSkinButton::Stretch, &TLxSkinButton::SetStretch);
        return c;
    }();
    return cls;
}

TLxSkinButton::TLxSkinButton(TComponent* owner) : TGraphicControl(owner), TButtonSkins(this)
{
    // Clicks come only from the button's own release rule.
    ControlStyle = csCaptureMouse;
    SetBounds(Left(), Top(), 75, 25);
    SetColor(clBtnFace);
}

TLxSkinButton::~TLxSkinButton()
{
    // The animator was built on this control, so it goes before the rest of the button is taken
    // apart.
    m_fade.reset();
}

void TLxSkinButton::UpdateFace()
{
    Skin.Update();
    TSkinItemPart* part = Skin.Part();
    if (part) {
        // Only these two fill modes decide the stretching; with any other the current setting
        // stays.
        part->ApplyToControl(this);
        if (part->FillMode == sfmNone)
            m_skinStretch = false;
        else if (part->FillMode == sfmStretch)
            m_skinStretch = true;
    }
    // The button counts as opaque only with a non-transparent part stretched over the whole area.
    // This overrides an earlier Transparent setting each time the face is updated.
    SetTransparent(!part || part->IsTransparent() || !m_skinStretch);
    Invalidate();
}

void TLxSkinButton::UpdateGlyph()
{
    GlyphSkin.Update();
    if (TSkinItemPart* part = GlyphSkin.Part()) {
        part->ApplyToControl(this);
        if (part->FillMode == sfmNone)
            m_stretch = false;
        else if (part->FillMode == sfmStretch)
            m_stretch = true;
    }
    Invalidate();
}

void TLxSkinButton::Loaded()
{
    TGraphicControl::Loaded();
    UpdateFace();
    UpdateGlyph();
}

void TLxSkinButton::SetTransparent(bool on)
{
    m_transparent = on;
    // csOpaque promises that the button covers its whole rectangle, so it must be off whenever
    // something behind may show through.
    ControlStyle = on ? ControlStyle & ~csOpaque : ControlStyle | csOpaque;
    Invalidate();
}

void TLxSkinButton::SetMargin(int v)
{
    // The lowest accepted margin is -1; anything smaller is ignored and the old value stays.
    if (v >= -1) SetLook(m_margin, v);
}

void TLxSkinButton::SetDown(bool down)
{
    if (m_down == down) return;
    m_down = down;
    SetState(down ? bsExclusive : bsUp);
    // Only a button going down tells the others, since one coming up releases nobody.
    if (down) TellGroup();
}

void TLxSkinButton::SetGroupIndex(int index)
{
    if (m_groupIndex == index) return;
    m_groupIndex = index;
    // Sent after the index has changed, so the new group hears it: a button that joins while down
    // releases the one that was down there, and the group takes over its AllowAllUp.
    TellGroup();
}

void TLxSkinButton::SetAllowAllUp(bool on)
{
    if (m_allowAllUp == on) return;
    m_allowAllUp = on;
    TellGroup();
}

// Sends the group message to every control of the parent, this button included. Receivers sort out
// whether it concerns them, and group 0 means no group.
void TLxSkinButton::TellGroup()
{
    if (m_groupIndex == 0 || !Parent()) return;
    TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(m_groupIndex), reinterpret_cast<LPARAM>(this), 0};
    TWinControl* parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i) parent->Controls(i)->WindowProc(m);
}

void TLxSkinButton::ButtonPressed(TMessage& m)
{
    // The pointer must have been stored as a TLxSkinButton, as TellGroup does: the class has
    // several bases, so a pointer to one of them may hold a different address.
    auto* sender = reinterpret_cast<TLxSkinButton*>(m.LParam);
    if (static_cast<int>(m.WParam) != m_groupIndex || !sender || sender == this) return;
    if (sender->Down() && m_down) {
        // The field is written directly because SetDown would also do for a user's change; a
        // released sibling has nothing to tell the group.
        m_down = false;
        SetState(bsUp);
    }
    // The setting belongs to the group as a whole, so each message brings this button in line with
    // its sender.
    m_allowAllUp = sender->AllowAllUp();
}

bool TLxSkinButton::LookCanChange()
{
    return Enabled() && PartsShowChanges(Skin, GlyphSkin, m_themedFrame);
}

void TLxSkinButton::SetState(TState state)
{
    if (m_state == state) return;
    m_state = state;
    // The state is stored even when no repaint is needed, so later painting and mouse handling
    // still see it.
    if (LookCanChange()) Invalidate();
}

void TLxSkinButton::SetMouseInControl(bool on)
{
    if (m_mouseInControl == on) return;
    m_mouseInControl = on;
    if (LookCanChange()) Invalidate();
}

// The bottom edge counts as inside, the right edge does not.
bool TLxSkinButton::Inside(int x, int y)
{
    // On a 75 x 25 button the point (74, 25) is inside and (75, 10) is not.
    return x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
}

void TLxSkinButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled()) return;
    // A button that is already down keeps its bsExclusive look while it is pressed again.
    if (!m_down) SetState(bsDown);
    m_dragging = true;
}

void TLxSkinButton::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!m_dragging) return;
    // While the mouse is held, the pressed look follows the pointer in and out; a button that is
    // down stays down either way.
    if (Inside(x, y))
        SetState(m_down ? bsExclusive : bsDown);
    else
        SetState(m_down ? bsExclusive : bsUp);
}

void TLxSkinButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (button != mbLeft || !m_dragging) return;
    const bool inside = Inside(x, y);
    // Cleared before the state changes and Click, so that the press is over by the time an event
    // handler runs.
    m_dragging = false;
    // In a group a click can only put the button down; it comes up when a sibling goes down. An
    // exclusive button without a group toggles on a release inside, and a plain one always springs
    // back.
    if (m_exclusive && m_groupIndex != 0) {
        if (inside)
            SetDown(true);
        else if (m_down)
            SetState(bsExclusive);
    } else if (inside && m_exclusive) {
        SetDown(!m_down);
    } else {
        m_down = false;
        SetState(bsUp);
    }
    // Click comes last so that its handler already reads the new Down value.
    if (inside) Click();
}

void TLxSkinButton::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_BUTTONPRESSED: ButtonPressed(m); return;
    case CM_DIALOGCHAR:
        // An accelerator clicks only when the button is enabled and really on screen. The result
        // of 1 marks the character as used.
        if (IsAccel(static_cast<WCHAR>(m.WParam), Caption()) && Enabled() && Visible() && Parent() &&
            Parent()->Showing()) {
            Click();
            m.Result = 1;
            return;
        }
        TGraphicControl::WndProc(m);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        TGraphicControl::WndProc(m);
        SetMouseInControl(m.Msg == CM_MOUSEENTER);
        return;
    case CM_ENABLEDCHANGED:
        TGraphicControl::WndProc(m);
        if (m_fade) m_fade->StopFade();
        // The fields are set directly and the repaint is unconditional, because SetState and
        // SetMouseInControl do not repaint a disabled button. Enabling again returns to the look
        // that fits m_down.
        m_mouseInControl = false;
        if (!Enabled())
            m_state = bsDisabled;
        else if (m_state == bsDisabled)
            m_state = m_down ? bsExclusive : bsUp;
        Invalidate();
        return;
    case CM_SKINCHANGED:
        TGraphicControl::WndProc(m);
        UpdateFace();
        UpdateGlyph();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        TGraphicControl::WndProc(m);
        // A running fade still shows the old caption or font, so it is stopped before the repaint.
        if (m_fade) m_fade->StopFade();
        Invalidate();
        return;
    default: TGraphicControl::WndProc(m);
    }
}

void TLxSkinButton::DrawCaption(RECT& rect, UINT flags, bool measure)
{
    String text = Caption();
    // An empty text or a lone "&" has nothing to measure; the added blank gives it the height of a
    // line.
    if (measure && (text.empty() || text == u"&")) text += u' ';
    if (m_wordWrap) {
        // Shortens a wrapped caption until its height fits the rect, first word by word from the
        // end, then character by character. Every pass removes something, so the loop ends at the
        // latest with an empty text.
        while (!text.empty()) {
            RECT probe = rect;
            const int h = CanvasDrawText(Canvas(), text, probe, flags | DT_CALCRECT);
            if (h <= rect.bottom - rect.top || h <= Font()->Height()) break;
            const size_t cut = text.find_last_of(u" \t");
            if (cut != String::npos) {
                text.resize(cut);
                continue;
            }
            text.pop_back();
            // The character just removed was the second half of a surrogate pair, so its first
            // half must go too or a broken character would be drawn.
            if (!text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00) text.pop_back();
        }
    }
    CanvasDrawText(Canvas(), text, rect, measure ? flags | DT_CALCRECT : flags);
}

void TLxSkinButton::Paint()
{
    if (!m_fade) m_fade = std::make_unique<TControlSkinFadeAnimator>(this, true);
    const bool down = PaintedDown();
    m_fade->UpdateStates(Enabled(), m_mouseInControl, down, false);
    TCanvas* c = Canvas();
    const RECT client = ClientRect();
    // When BeginPaint answers false the drawing is skipped, but EndPaint below still runs.
    if (m_fade->BeginPaint(c, client)) {
        if (Designing(this) && !(m_themedFrame || (GlyphSkin.Part() && m_transparent))) DrawDesignFrame(this, c);
        c->SetFont(Font());
        TSkinItemPart* face = Skin.Part();
        TSkinItemState* state = face ? face->SelectState(Enabled(), m_mouseInControl, down) : nullptr;
        if (state) {
            state->Font.ApplyToFont(c->Font());
            RECT r = client;
            if (!m_skinStretch) {
                const int w = state->GetWidth(), h = state->GetHeight();
                // An unstretched state is centred at its own size: 21 x 21 on a 75 x 25 button
                // gives the rect 27, 2, 48, 23.
                r = RECT{(Width() - w) / 2, (Height() - h) / 2, (Width() - w) / 2 + w, (Height() - h) / 2 + h};
            }
            DrawSkinState(c, Skin, state, r);
        } else {
            // Without a face state the glyph's state supplies the font, and the themed frame is
            // drawn only when that is missing as well.
            TSkinItemPart* glyphPart = GlyphSkin.Part();
            TSkinItemState* glyphState = glyphPart ? glyphPart->SelectState(Enabled(), m_mouseInControl, down)
                                                   : nullptr;
            if (glyphState)
                glyphState->Font.ApplyToFont(c->Font());
            else if (m_themedFrame)
                DrawThemedButton(this, c->Handle(), client, Enabled(), m_mouseInControl, down, false, false, true);
        }
        const SIZE glyph = GlyphSize(Glyph(), GlyphSkin);
        SIZE text{0, 0};
        if (!Caption().empty()) {
            RECT room = client;
            // A glyph beside the caption takes width and one above or below takes height: 75 wide
            // with a 16 pixel glyph and spacing 4 leaves 55. The comparison relies on the left and
            // right layouts coming first in the enum. Only the size of the room matters, as
            // CalcButtonLayout sets the position.
            if (m_wordWrap && (m_layout <= blGlyphRight ? glyph.cx : glyph.cy) != 0) {
                if (m_layout <= blGlyphRight)
                    room.right -= glyph.cx + m_spacing;
                else
                    room.top += glyph.cy + m_spacing;
            }
            const UINT wrap = m_wordWrap ? DT_WORDBREAK : 0;
            DrawCaption(room, wrap, true);
            text = SIZE{room.right - room.left, room.bottom - room.top};
        }
        const int offset = down ? m_downOffset : 0;
        // Spacing counts only when there are both a caption and a glyph to keep apart.
        const int spacing = !Caption().empty() && glyph.cx >= 1 && glyph.cy >= 1 ? m_spacing : 0;
        int gx = 0, gy = 0, tx = 0, ty = 0;
        CalcButtonLayout(m_layout, m_alignment, m_verticalAlignment, Width(), Height(), glyph.cx, glyph.cy, text.cx,
                         text.cy, offset, m_margin, spacing, gx, gy, tx, ty);
        // An assigned picture wins over the glyph skin.
        if (Glyph() && Glyph()->Graphic() && Glyph()->Width() > 0) {
            DrawGlyphPicture(c, Glyph(), gx, gy, Enabled());
        } else if (TSkinItemPart* glyphPart = GlyphSkin.Part()) {
            TSkinItemState* glyphState = glyphPart->SelectState(Enabled(), m_mouseInControl, down);
            if (glyphState) {
                glyphState->Font.ApplyToFont(c->Font());
                DrawSkinState(c, GlyphSkin, glyphState,
                              RECT{gx, gy, gx + glyphState->GetWidth(), gy + glyphState->GetHeight()});
            }
        }
        if (!Caption().empty()) {
            RECT r{tx, ty, tx + text.cx, ty + text.cy};
            // Indexed by m_verticalAlignment, so the order must stay that of the enum: top,
            // bottom, centre.
            static const UINT vertical[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
            DrawCaption(r, (m_wordWrap ? DT_WORDBREAK : 0) | AlignmentFlag(m_alignment) | vertical[m_verticalAlignment],
                        false);
        }
    }
    m_fade->EndPaint(true);
}

// ---------------------------------------------------------------- TLxCustomButton

TClass& TLxCustomButton::Class()
{
    static TClass cls(u"TLxCustomButton", &TCustomControl::Class());
    return cls;
}

TLxCustomButton::TLxCustomButton(TComponent* owner) : TCustomControl(owner), TButtonSkins(this)
{
    SetBounds(Left(), Top(), 75, 25);
    SetTabStop(true);
    ControlStyle |= csParentBackground;
    // Written straight to the field, so no part is looked up yet; that happens in Loaded or at the
    // latest in CreateWnd.
    Skin.SkinName = u"Button";
}

TLxCustomButton::~TLxCustomButton()
{
    m_fade.reset();
}

void TLxCustomButton::SetTransparent(bool on)
{
    ControlStyle = on ? ControlStyle | csParentBackground : ControlStyle & ~csParentBackground;
    Invalidate();
}

void TLxCustomButton::UpdateFace()
{
    Skin.Update();
    if (TSkinItemPart* part = Skin.Part()) {
        part->ApplyToControl(this);
        // Without a part the transparency stays as it was set; a part that is found decides it.
        SetTransparent(part->IsTransparent());
        if (part->IsTransparent()) SetDoubleBuffered(true);
    }
    Invalidate();
}

void TLxCustomButton::UpdateGlyph()
{
    GlyphSkin.Update();
    if (TSkinItemPart* part = GlyphSkin.Part()) part->ApplyToControl(this);
    Invalidate();
}

void TLxCustomButton::Loaded()
{
    TCustomControl::Loaded();
    UpdateFace();
    UpdateGlyph();
}

void TLxCustomButton::Click()
{
    // Set before the inherited Click, so that an OnClick handler can still change the form's
    // result.
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(m_modalResult);
    TCustomControl::Click();
}

void TLxCustomButton::SetDefault(bool on)
{
    m_default = on;
    if (HandleAllocated()) Invalidate();
}

void TLxCustomButton::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.WindowClass.style |= CS_PARENTDC;
    // Without CS_DBLCLKS the second of two quick presses arrives as an ordinary button-down
    // message, so fast clicking presses the button each time. The designer keeps its double
    // clicks.
    if (!Designing(this)) params.WindowClass.style &= ~CS_DBLCLKS;
}

void TLxCustomButton::CreateWnd()
{
    TCustomControl::CreateWnd();
    // A skin part may only be found once the skin files are loaded.
    if (!Skin.Part()) UpdateFace();
}

bool TLxCustomButton::LookCanChange()
{
    // A missing face part counts as themed here, because Paint then draws the themed button, which
    // has its own hot and pressed looks.
    return Enabled() && PartsShowChanges(Skin, GlyphSkin, true);
}

void TLxCustomButton::SetPressed(bool on)
{
    if (m_pressed == on) return;
    m_pressed = on;
    if (LookCanChange()) Invalidate();
}

void TLxCustomButton::SetActive(bool on)
{
    if (m_active == on) return;
    m_active = on;
    Invalidate();
}

void TLxCustomButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && Enabled()) {
        // Focus and the pressed look come before the inherited handling, so a handler called from
        // there sees the button already pressed.
        if (CanFocus()) SetFocus();
        SetActive(true);
        SetPressed(true);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

bool TLxCustomButton::KeyDown(WORD& key, TShiftState shift)
{
    if (TCustomControl::KeyDown(key, shift)) return true;
    if (key == VK_SPACE) {
        SetPressed(true);
        return true;
    }
    return false;
}

bool TLxCustomButton::KeyUp(WORD& key, TShiftState shift)
{
    if (TCustomControl::KeyUp(key, shift)) return true;
    // Requires a press that began on this button; a Space released here after being pressed
    // elsewhere does not click.
    if (key == VK_SPACE && m_pressed) {
        Click();
        SetPressed(false);
        return true;
    }
    return false;
}

// Enter clicks the focused button, and the default button when the focus is
// on a control that is no button; Escape clicks the cancel button.
void TLxCustomButton::DialogKey(TMessage& m)
{
    // A negative key state means the key is held. With Shift, Ctrl or Alt down, neither Enter nor
    // Escape clicks.
    const bool shiftHeld = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    bool wanted = false;
    if (m.WParam == VK_RETURN) {
        TCustomForm* form = GetParentForm(this);
        TWinControl* focused = form ? form->ActiveControl() : nullptr;
        // When the focus is on another button of this class, that one answers Enter and the
        // default button stays quiet.
        wanted = m_active || (m_default && !dynamic_cast<TLxCustomButton*>(focused));
    } else if (m.WParam == VK_ESCAPE) {
        wanted = m_cancel;
    }
    if (wanted && !shiftHeld && CanFocus()) {
        Click();
        Invalidate();
        m.Result = 1;
        return;
    }
    TCustomControl::WndProc(m);
}

void TLxCustomButton::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGKEY: DialogKey(m); return;
    case WM_LBUTTONUP: SetPressed(false); break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        m_mouseIn = m.Msg == CM_MOUSEENTER;
        // Leaving drops the press, so coming back with the mouse still held does not show the
        // button pressed again.
        if (!m_mouseIn) m_pressed = false;
        TCustomControl::WndProc(m);
        if (LookCanChange()) Invalidate();
        return;
    case WM_SETFOCUS:
        TCustomControl::WndProc(m);
        if (Enabled()) SetActive(true);
        // Repaints even when m_active was already set, as it is after a mouse press, because the
        // focus look depends on Focused().
        Invalidate();
        return;
    case WM_KILLFOCUS:
        TCustomControl::WndProc(m);
        SetActive(false);
        Invalidate();
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::WndProc(m);
        if (!Enabled()) {
            // Both fields are written directly, as the one repaint below covers them.
            m_active = false;
            m_pressed = false;
        }
        if (m_fade) m_fade->StopFade();
        Invalidate();
        return;
    case CM_SKINCHANGED:
        TCustomControl::WndProc(m);
        UpdateFace();
        UpdateGlyph();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        TCustomControl::WndProc(m);
        if (m_fade) m_fade->StopFade();
        Invalidate();
        return;
    case WM_ERASEBKGND:
        // Without double buffering the parent's background goes straight into the DC being erased,
        // and the result of 1 tells the system that erasing is done.
        if (Transparent() && !DoubleBuffered()) {
            DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    TCustomControl::WndProc(m);
}

void TLxCustomButton::Paint()
{
    if (!m_fade) m_fade = std::make_unique<TControlSkinFadeAnimator>(this, true);
    const bool focused = Focused();
    // The face is drawn down only while the pointer is over the button, whereas the animator gets
    // the bare pressed flag.
    const bool down = m_mouseIn && m_pressed;
    m_fade->UpdateStates(Enabled(), m_mouseIn, m_pressed, focused);
    TCanvas* c = Canvas();
    const RECT client = ClientRect();
    if (m_fade->BeginPaint(c, client)) {
        if (Transparent()) DrawParentBackground(this, c->Handle());
        c->SetFont(Font());
        TSkinItemPart* face = Skin.Part();
        // A default button uses the same face state as a focused one.
        TSkinItemState* state = face ? face->SelectStateEx(Enabled(), m_mouseIn, down, focused || m_default) : nullptr;
        if (state) {
            state->Font.ApplyToFont(c->Font());
            DrawSkinState(c, Skin, state, client);
        } else {
            DrawThemedButton(this, c->Handle(), client, Enabled(), m_mouseIn, down, focused, m_default, Transparent());
            // The skin states bring their own font settings; the themed button does not, so the
            // disabled caption is greyed here.
            if (!Enabled()) c->Font()->SetColor(clGrayText);
        }
        const SIZE glyph = GlyphSize(Glyph(), GlyphSkin);
        SIZE text{0, 0};
        if (!Caption().empty()) {
            RECT r{0, 0, 0, 0};
            CanvasDrawText(c, Caption(), r, DT_CALCRECT);
            // The measuring rect starts at 0, 0, so its right and bottom are the width and height.
            text = SIZE{r.right, r.bottom};
        }
        // Here DownOffset is a switch worth one pixel, not a distance as in TLxSkinButton.
        const int offset = down && m_downOffset ? 1 : 0;
        const int spacing = !Caption().empty() && glyph.cx >= 1 && glyph.cy >= 1 ? m_spacing : 0;
        int gx = 0, gy = 0, tx = 0, ty = 0;
        CalcButtonLayout(m_layout, m_alignment, m_verticalAlignment, Width(), Height(), glyph.cx, glyph.cy, text.cx,
                         text.cy, offset, m_margin, spacing, gx, gy, tx, ty);
        if (Glyph() && Glyph()->Graphic() && Glyph()->Width() > 0) {
            DrawGlyphPicture(c, Glyph(), gx, gy, Enabled());
        } else if (TSkinItemPart* glyphPart = GlyphSkin.Part()) {
            if (TSkinItemState* glyphState = glyphPart->SelectState(Enabled(), m_mouseIn, down)) {
                glyphState->Font.ApplyToFont(c->Font());
                DrawSkinState(c, GlyphSkin, glyphState,
                              RECT{gx, gy, gx + glyphState->GetWidth(), gy + glyphState->GetHeight()});
            }
        }
        if (!Caption().empty()) {
            RECT r{tx, ty, tx + text.cx, ty + text.cy};
            static const UINT vertical[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
            UINT flags = AlignmentFlag(m_alignment) | vertical[m_verticalAlignment] | DT_EXPANDTABS;
            // The underline of the accelerator is left out while the window's state hides it.
            if (!IsAccelVisible(Handle())) flags |= DT_HIDEPREFIX;
            CanvasDrawText(c, Caption(), r, flags);
        }
        if (focused && IsFocusRectVisible(Handle())) {
            // The focus rect lies 3 pixels inside the edge: 3, 3, 72, 22 on a 75 x 25 button.
            RECT f{3, 3, Width() - 3, Height() - 3};
            DrawFocusRectOnCanvas(c, f);
        }
    }
    m_fade->EndPaint(true);
}

TClass& TLxButton::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxButton", &TLxCustomButton::Class(), [](TComponent* o) { return new TLxButton(o); });
        PublishCommonButton(Publisher<TLxButton>(c));
        Publisher<TLxButton>(c)
            .Boolean(u"DownOffset", &TLxButton::DownOffset, &TLxButton::SetDownOffset)
            .Boolean(u"Cancel", &TLxButton::Cancel, &TLxButton::SetCancel)
            .Boolean(u"Default", &TLxButton::Default, &TLxButton::SetDefault)
            .Integer(u"ModalResult", &TLxButton::ModalResult, &TLxButton::SetModalResult);
        return c;
    }();
    return cls;
}

} // namespace lx
