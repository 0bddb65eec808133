/*
 * Draws and drives a two-state option control, a mark beside a caption, in two variants: a check
 * box that toggles and a radio button that clears its siblings. The shared base turns messages and
 * keys into hot, pressed and checked flags and invalidates; Paint later reads those flags, asks
 * MarkSize and DrawCaption for extents, and places both parts. The subclasses decide what a mouse
 * release, the space bar or an accelerator does, and draw the mark when the skin has no item for
 * it. AdjustSize uses the same mark size and spacing as Paint, so the two must change together.
 */
#include "LxControls/LxCheckBox.h"

#include "ControlDraw.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo TextLayoutInfo{u"TTextLayout", {u"tlTop", u"tlCenter", u"tlBottom"}};
const EnumInfo LeftRightInfo{u"TLeftRight", {u"taLeftJustify", u"taRightJustify"}};

namespace {

// Side in pixels of the square mark when no skin item is found. MarkSize reports it to both Paint
// and AdjustSize.
constexpr int kPlainMark = 13;

// A template so that the member pointers belong to the concrete class being published; both option
// classes get the same property list from here.
template <class T>
void PublishOption(Publisher<T>&& p)
{
    p.Str(u"SkinName", &T::SkinName, &T::SetSkinName)
        .Boolean(u"AutoSize", &T::AutoSize, &T::SetAutoSize)
        .Enum(u"Alignment", LeftRightInfo, &T::Alignment, &T::SetAlignment)
        .Boolean(u"Checked", &T::Checked, &T::SetChecked)
        .Integer(u"Spacing", &T::Spacing, &T::SetSpacing)
        .Enum(u"Layout", TextLayoutInfo, &T::Layout, &T::SetLayout)
        .Boolean(u"Shadow", &T::Shadow, &T::SetShadow)
        .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
        .Boolean(u"WordWrap", &T::WordWrap, &T::SetWordWrap)
        .Method(u"OnClick", &T::OnClick);
}

} // namespace

// ---------------------------------------------------------------- shared design

TClass& TLxOptionControl::Class()
{
    static TClass cls(u"TLxOptionControl", &TCustomControl::Class());
    return cls;
}

TLxOptionControl::TLxOptionControl(TComponent* owner, const String& skinItemName)
    : TCustomControl(owner), m_skinItemName(skinItemName)
{
    // The subclasses call Click themselves from the mouse release. With this style left on, the
    // class library would raise a click of its own as well.
    ControlStyle &= ~csClickEvents;
    SetParentColor(true);
    SetParentFont(true);
    SetTabStop(true);
    m_hideFocus = !GetKeyboardCues();
    LookUpSkin();
    SetBounds(0, 0, 121, 17);
}

// Both animators were given a pointer to this control, so they are destroyed while it still
// exists.
TLxOptionControl::~TLxOptionControl()
{
    m_markAnimator.reset();
    m_fade.reset();
}

// The cached item is valid for one skin generation. A changed generation forces a new lookup
// before the pointer is used again; the result may be null, and callers test for that.
TSkinItem* TLxOptionControl::SkinItem()
{
    if (m_skinGeneration != SkinEngine()->Generation()) {
        m_skinItem = SkinEngine()->GetItem(m_skinItemName);
        m_skinGeneration = SkinEngine()->Generation();
    }
    return m_skinItem;
}

// Unlike SkinItem, this looks the item up unconditionally and also lets part 0 set its properties
// on the control.
void TLxOptionControl::LookUpSkin()
{
    m_skinItem = SkinEngine()->GetItem(m_skinItemName);
    m_skinGeneration = SkinEngine()->Generation();
    if (m_skinItem)
        if (TSkinItemPart* part = m_skinItem->FindPart(0)) part->ApplyToControl(this);
}

void TLxOptionControl::UpdateSkin()
{
    LookUpSkin();
    if (SizesOnSkinUpdate()) AdjustSize();
    Invalidate();
}

void TLxOptionControl::SetSkinName(const String& name)
{
    if (name == SkinName()) return;
    ParseSkinPartName(name, m_skinItemName, m_skinPartId);
    UpdateSkin();
    // UpdateSkin has already sized the control when SizesOnSkinUpdate is true; this covers the
    // other case, so a new name leads to one sizing either way.
    if (!SizesOnSkinUpdate()) AdjustSize();
    Invalidate();
}

void TLxOptionControl::Loaded()
{
    TCustomControl::Loaded();
    // AdjustSize does nothing while csLoading is set, so the size waits until the inherited Loaded
    // has cleared that flag and the skin has been applied.
    UpdateSkin();
    AdjustSize();
}

void TLxOptionControl::SetShadow(bool on)
{
    m_shadow = on;
    Invalidate();
}

void TLxOptionControl::SetTransparent(bool on)
{
    // The setting is kept as csParentBackground in the control style, not in a field of its own.
    ControlStyle = on ? ControlStyle | csParentBackground : ControlStyle & ~csParentBackground;
    Invalidate();
}

// Stores and repaints without any click or group logic; the SetChecked of each subclass adds its
// own rules around it.
void TLxOptionControl::StoreChecked(bool on)
{
    m_checked = on;
    Invalidate();
}

void TLxOptionControl::SetPressed(bool on)
{
    if (m_pressed == on) return;
    m_pressed = on;
    Invalidate();
}

void TLxOptionControl::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    // The mark and caption are placed from the width and height, so a resize has to redraw the
    // whole client area.
    params.WindowClass.style |= CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    // Without CS_DBLCLKS the second of two quick clicks arrives as an ordinary button press and
    // acts like the first. The designer keeps double clicks.
    if (!(ComponentState() & csDesigning)) params.WindowClass.style &= ~CS_DBLCLKS;
}

bool TLxOptionControl::KeyDown(WORD& key, TShiftState shift)
{
    if (TCustomControl::KeyDown(key, shift)) return true;
    if (key != VK_SPACE) return false;
    // Space shows the pressed look here and acts in KeyUp. Auto-repeat of a held key does no harm,
    // since SetPressed returns when nothing changes.
    SetPressed(true);
    return true;
}

bool TLxOptionControl::KeyUp(WORD& key, TShiftState shift)
{
    if (TCustomControl::KeyUp(key, shift)) return true;
    if (key != VK_SPACE) return false;
    SetPressed(false);
    SpaceUp();
    return true;
}

void TLxOptionControl::StopFade()
{
    // The animator is created by the first Paint, so it may not exist yet.
    if (m_fade) m_fade->StopFade();
}

void TLxOptionControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<WCHAR>(m.WParam), Caption()) && CanFocus()) {
            Accelerator();
            // A nonzero result tells the sender that the accelerator was taken, so the search for
            // a matching control ends here.
            m.Result = 1;
            return;
        }
        break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        m_hot = m.Msg == CM_MOUSEENTER;
        TCustomControl::WndProc(m);
        if (Enabled()) Invalidate();
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::WndProc(m);
        // The mouse release handlers return early on a disabled control and would leave the
        // pressed flag set, so it is dropped here.
        if (!Enabled()) m_pressed = false;
        StopFade();
        Invalidate();
        return;
    case CM_FONTCHANGED:
        TCustomControl::WndProc(m);
        StopFade();
        AdjustSize();
        return;
    case CM_TEXTCHANGED:
        TCustomControl::WndProc(m);
        AdjustSize();
        StopFade();
        Invalidate();
        return;
    case CM_SKINCHANGED:
        TCustomControl::WndProc(m);
        UpdateSkin();
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomControl::WndProc(m);
        Invalidate();
        return;
    case WM_ERASEBKGND:
        if (Transparent()) {
            if (!DoubleBuffered()) DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
            // Reports the background as erased, so the default handler does not fill over it.
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    TCustomControl::WndProc(m);
}

SIZE TLxOptionControl::MarkSize()
{
    // The call also refreshes m_skinItem, which the next line uses directly. Without a skin the
    // mark is 13 by 13; a skin lacking a matching state gives 0 by 0.
    if (!SkinItem()) return SIZE{kPlainMark, kPlainMark};
    TSkinItemState* state = m_skinItem->SelectPartState(m_checked ? 0 : 1, Enabled(), m_hot, m_pressed);
    return state ? SIZE{state->GetWidth(), state->GetHeight()} : SIZE{0, 0};
}

void TLxOptionControl::DrawMark(const RECT& rect)
{
    if (!SkinItem()) {
        DrawPlainMark(Canvas()->Handle(), rect);
        return;
    }
    TSkinItemState* state = m_skinItem->SelectPartState(m_checked ? 0 : 1, Enabled(), m_hot, m_pressed);
    // Created on the first skinned draw, then kept, so the animation carries on from one paint to
    // the next.
    if (!m_markAnimator) m_markAnimator = std::make_unique<TControlSkinFrameAnimator>(this, true);
    m_markAnimator->SetState(state);
    if (state) state->Draw(Canvas(), rect, m_markAnimator->Frame());
}

UINT TLxOptionControl::TextFlags()
{
    UINT flags = DT_EXPANDTABS | (m_wordWrap ? DT_WORDBREAK : 0);
    // Hides the underline of the accelerator while the window is not showing keyboard cues.
    // Without a window there is nothing to ask, and the prefix stays visible.
    if (HandleAllocated() && !IsAccelVisible(Handle())) flags |= DT_HIDEPREFIX;
    return flags;
}

// With measure set, rect is resized to fit the text and nothing is drawn. Otherwise the caption is
// drawn in rect, and the focus rectangle after it.
void TLxOptionControl::DrawCaption(RECT& rect, bool measure)
{
    TCanvas* c = Canvas();
    c->SetFont(Font());
    const String text = Caption();
    if (measure) {
        CanvasDrawText(c, text, rect, TextFlags() | DT_CALCRECT);
        return;
    }
    // drawIn recolours the canvas font, so the original colour is kept here and put back once the
    // text is drawn.
    const TColor own = c->Font()->Color();
    auto drawIn = [&](TColor colour, int dx, int dy) {
        RECT r{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
        c->Font()->SetColor(colour);
        CanvasDrawText(c, text, r, TextFlags());
    };
    // The disabled look wins over the shadow option. The first pass lies one pixel right and down,
    // and the second covers it except for an edge.
    if (!Enabled()) {
        drawIn(clBtnHighlight, 1, 1);
        drawIn(clBtnShadow, 0, 0);
    } else if (m_shadow) {
        drawIn(clBlack, 1, 1);
        drawIn(clWhite, 0, 0);
    } else {
        drawIn(own, 0, 0);
    }
    c->Font()->SetColor(own);
    if (!m_hideFocus && Focused() && !text.empty()) {
        // Measured on a copy: the focus rectangle hugs the text in width, while it spans the full
        // client height.
        RECT measured = rect;
        CanvasDrawText(c, text, measured, TextFlags() | DT_CALCRECT);
        c->Brush()->SetColor(Color());
        DrawFocusRectOnCanvas(c, RECT{rect.left - 1, 0, measured.right + 1, ClientHeight()});
    }
}

void TLxOptionControl::Paint()
{
    if (!m_fade) m_fade = std::make_unique<TControlSkinFadeAnimator>(this, true);
    m_fade->UpdateStates(Enabled(), m_hot, m_pressed, Focused());
    TCanvas* c = Canvas();
    const RECT r = ClientRect();
    if (m_fade->BeginPaint(c, r)) {
        const SIZE mark = MarkSize();
        // The alignment names the side of the text: taRightJustify puts the mark at the left edge.
        const bool markLeft = m_alignment == taRightJustify;
        const int h = Height();
        // Gives the distance from the top for a part of the given extent. With a height of 17 and
        // a mark of 13, the centre layout gives (17 - 13) / 2 = 2 and the bottom layout 4.
        auto down = [&](int extent) {
            return m_layout == tlTop ? 0 : m_layout == tlCenter ? (h - extent) / 2 : h - extent;
        };
        const int markX = markLeft ? r.left : r.right - mark.cx;
        const int markY = r.top + down(mark.cy);
        DrawMark(RECT{markX, markY, markX + mark.cx, markY + mark.cy});
        RECT text = r;
        if (markLeft)
            text.left = markX + mark.cx + m_spacing;
        else
            text.right = r.right - mark.cx - m_spacing;
        // A wrapped caption's height depends on the width left beside the mark, so it is measured
        // first and the text rectangle is then moved down by the offset.
        RECT measured = text;
        DrawCaption(measured, true);
        const int offset = down(measured.bottom - measured.top);
        text.top += offset;
        text.bottom += offset;
        DrawCaption(text, false);
    }
    m_fade->EndPaint(true);
}

void TLxOptionControl::AdjustSize()
{
    if (!m_autoSize || (ComponentState() & csLoading)) return;
    const SIZE mark = MarkSize();
    // Measures on a screen device context, so the size can be worked out before the control has a
    // window.
    TCanvas screen;
    HDC dc = GetDC(nullptr);
    screen.SetHandle(dc);
    screen.SetFont(Font());
    // The current width is the wrapping limit when WordWrap is on.
    RECT r{0, 0, Width() - mark.cx - m_spacing, Height()};
    CanvasDrawText(&screen, Caption(), r, DT_CALCRECT | DT_EXPANDTABS | (m_wordWrap ? DT_WORDBREAK : 0));
    // The canvas lets go of the context before it is released.
    screen.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    // With a 13 by 13 mark, spacing 4 and text of 50 by 13, the width is 13 + 4 + 50 + 1 = 68 and
    // the height max(13 + 2, 13) = 15.
    SetBounds(Left(), Top(), mark.cx + m_spacing + (r.right - r.left) + 1,
              std::max<int>(r.bottom - r.top + 2, mark.cy));
}

// ---------------------------------------------------------------- TLxCheckBox

TClass& TLxCheckBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxCheckBox", &TLxOptionControl::Class(), [](TComponent* o) { return new TLxCheckBox(o); });
        PublishOption(Publisher<TLxCheckBox>(c));
        return c;
    }();
    return cls;
}

TLxCheckBox::TLxCheckBox(TComponent* owner) : TLxOptionControl(owner, u"CheckBox") {}

void TLxCheckBox::SetChecked(bool on)
{
    if (on != Checked()) StoreChecked(on);
}

void TLxCheckBox::Click()
{
    // The state flips before the inherited Click runs, so code reached from there reads the new
    // value.
    SetChecked(!Checked());
    TLxOptionControl::Click();
}

void TLxCheckBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TLxOptionControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled()) return;
    if (CanFocus()) SetFocus();
    SetPressed(true);
}

// A press that began on the box toggles it wherever it is released.
void TLxCheckBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TLxOptionControl::MouseUp(button, shift, x, y);
    if (button != mbLeft || !Enabled()) return;
    SetPressed(false);
    Click();
}

void TLxCheckBox::SpaceUp()
{
    Click();
}

void TLxCheckBox::Accelerator()
{
    // WndProc has already checked CanFocus before calling this.
    SetFocus();
    SetChecked(!Checked());
}

void TLxCheckBox::DrawPlainMark(HDC dc, const RECT& rect)
{
    DrawThemedCheckBox(this, dc, rect, Enabled(), Hot(), Pressed(), Checked(), Transparent());
}

// ---------------------------------------------------------------- TLxRadioButton

TClass& TLxRadioButton::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxRadioButton", &TLxOptionControl::Class(), [](TComponent* o) { return new TLxRadioButton(o); });
        PublishOption(Publisher<TLxRadioButton>(c));
        Publisher<TLxRadioButton>(c).Integer(u"GroupIndex", &TLxRadioButton::GroupIndex,
                                             &TLxRadioButton::SetGroupIndex);
        return c;
    }();
    return cls;
}

TLxRadioButton::TLxRadioButton(TComponent* owner) : TLxOptionControl(owner, u"RadioButton") {}

void TLxRadioButton::SetChecked(bool on)
{
    if (on == Checked()) return;
    // The tab stop follows the check, so the Tab key reaches the chosen button of a group and
    // skips those that were cleared.
    SetTabStop(on);
    StoreChecked(on);
    // Clearing ends here, which also ends the recursion: the SetChecked(false) calls below never
    // start a loop of their own.
    if (!on || !Parent()) return;
    TWinControl* parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* other = dynamic_cast<TLxRadioButton*>(parent->Controls(i));
            other && other != this && other->GroupIndex() == m_groupIndex)
            other->SetChecked(false);
}

void TLxRadioButton::Click()
{
    SetChecked(true);
    TLxOptionControl::Click();
}

void TLxRadioButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button != mbLeft || !Enabled()) return;
    if (CanFocus()) SetFocus();
    SetPressed(true);
    TLxOptionControl::MouseDown(button, shift, x, y);
}

void TLxRadioButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TLxOptionControl::MouseUp(button, shift, x, y);
    // The release counts when the press was recorded on this button, and a button that is already
    // checked raises no further click.
    if (button != mbLeft || !Enabled() || !Pressed()) return;
    SetPressed(false);
    if (!Checked()) Click();
}

void TLxRadioButton::SpaceUp()
{
    if (!Checked()) Click();
}

void TLxRadioButton::Accelerator()
{
    // Moves the focus and leaves the choice in the group as it is.
    SetFocus();
}

void TLxRadioButton::DrawPlainMark(HDC dc, const RECT& rect)
{
    UINT state = DFCS_BUTTONRADIO;
    if (!Enabled())
        state |= DFCS_INACTIVE;
    else if (Pressed() || Checked())
        state |= DFCS_CHECKED;
    // DrawFrameControl takes a writable rectangle, hence the copy.
    RECT r = rect;
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
}

} // namespace lx
