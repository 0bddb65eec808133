/*
 * Implements two windowless controls on a VCL-style framework, a text label that can act as a link
 * and carry a second clickable trailing text, and an image drawn from a skin part, plus the URL
 * checks behind the link. In the label, mouse handlers update hover flags that choose font and
 * underline, while one drawing routine serves both measuring and painting, so auto-sizing and
 * output agree. The image caches a part pointer tagged with the skin engine's generation and looks
 * it up again when that number changes. Paint fits the part's first state into the client area and
 * draws the animator's current frame.
 */
#include "LxControls/LxExtCtrls.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "ControlDraw.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo HyperLinkUnderlineInfo{u"THyperLinkUnderlineType", {u"hlNever", u"hlAlways", u"hlCover"}};

namespace {

TUrlOpener& UrlOpener()
{
    // An empty opener means the desktop's default handler is used. The function-local static is
    // built on first use, so it does not depend on initialisation order between translation units.
    static TUrlOpener opener;
    return opener;
}

QUrl ParseLink(const String& link)
{
    // The length is passed explicitly, so the text needs no terminator. Strict mode makes
    // malformed links invalid instead of letting Qt repair them.
    return QUrl(QString::fromUtf16(link.data(), static_cast<qsizetype>(link.size())).trimmed(), QUrl::StrictMode);
}

} // namespace

// ---------------------------------------------------------------- links

bool IsOpenableHyperLink(const String& link)
{
    const QUrl url = ParseLink(link);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // A mailto URL has no host; its recipient is in the path, so a bare "mailto:" is refused. Web
    // links need a host instead, and text without a scheme fails both tests.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool OpenHyperLink(const String& link)
{
    if (!IsOpenableHyperLink(link)) return false;
    const QUrl url = ParseLink(link);
    if (!UrlOpener()) return QDesktopServices::openUrl(url);
    const QString text = url.toString();
    // The opener receives the text rebuilt from the parsed URL, not the caller's string, so
    // surrounding spaces are already gone. QString holds UTF-16, which is why the cast to char16_t
    // fits.
    return UrlOpener()(String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

TUrlOpener SetUrlOpener(TUrlOpener opener)
{
    // The swap leaves the previous opener in the parameter, so a caller can keep the result and
    // put it back later.
    std::swap(UrlOpener(), opener);
    return opener;
}

// ---------------------------------------------------------------- TLxLabel

TClass& TLxLabel::Class()
{
    static TClass cls = [] {
        using T = TLxLabel;
        TClass c(u"TLxLabel", &TGraphicControl::Class(), [](TComponent* o) { return new T(o); });
        Publisher<T>(c)
            .Enum(u"Alignment", AlignmentInfo, &T::Alignment, &T::SetAlignment)
            .Boolean(u"AutoSize", &T::AutoSize, &T::SetAutoSize)
            .Enum(u"Layout", TextLayoutInfo, &T::Layout, &T::SetLayout)
            .Boolean(u"WordWrap", &T::WordWrap, &T::SetWordWrap)
            .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
            .Boolean(u"ShowAccelChar", &T::ShowAccelChar, &T::SetShowAccelChar)
            .Str(u"TrailLabel", &T::TrailLabel, &T::SetTrailLabel)
            .Integer(u"TrailSpacing", &T::TrailSpacing, &T::SetTrailSpacing)
            .Boolean(u"IsHyperLink", &T::IsHyperLink, &T::SetIsHyperLink)
            .Enum(u"UnderLineType", HyperLinkUnderlineInfo, &T::UnderLineType, &T::SetUnderLineType)
            .Str(u"HyperLink", &T::HyperLink, &T::SetHyperLink)
            .Color(u"ActiveFontColor", &T::ActiveFontColor, &T::SetActiveFontColor)
            .Color(u"InactiveFontColor", &T::InactiveFontColor, &T::SetInactiveFontColor)
            .Method(u"OnTrailLabelClick", &T::OnTrailLabelClick)
            .Method(u"OnClick", &T::OnClick);
        return c;
    }();
    return cls;
}

TLxLabel::TLxLabel(TComponent* owner) : TGraphicControl(owner)
{
    SetBounds(0, 0, 65, 17);
}

void TLxLabel::SetAutoSize(bool on)
{
    if (on == m_autoSize) return;
    m_autoSize = on;
    AdjustBounds();
}

void TLxLabel::SetTransparent(bool on)
{
    ControlStyle = on ? ControlStyle & ~csOpaque : ControlStyle | csOpaque;
    Invalidate();
}

void TLxLabel::SetIsHyperLink(bool on)
{
    m_isHyperLink = on;
    SetCursor(on ? crHandPoint : crDefault);
    Invalidate();
}

void TLxLabel::SetUnderLineType(THyperLinkUnderlineType type)
{
    m_underLineType = type;
    if (m_isHyperLink) Invalidate();
}

void TLxLabel::SetHyperLink(const String& link)
{
    if (link == m_hyperLink) return;
    m_hyperLink = link;
    Invalidate();
}

void TLxLabel::SetActiveFontColor(TColor color)
{
    m_activeFontColor = color;
    if (m_mouseOver) Invalidate();
}

void TLxLabel::SetInactiveFontColor(TColor color)
{
    m_inactiveFontColor = color;
    if (!m_mouseOver) Invalidate();
}

UINT TLxLabel::TextFlags() const
{
    UINT flags = DT_EXPANDTABS | AlignmentFlag(m_alignment) | (m_wordWrap ? DT_WORDBREAK : 0);
    if (!m_showAccelChar) flags |= DT_NOPREFIX;
    return flags;
}

void TLxLabel::ApplyLinkLook(bool active)
{
    TFont* font = Canvas()->Font();
    // Starting from the control's own font each time keeps the colour and underline of an earlier
    // call from carrying over. Plain or disabled labels stop here with that font unchanged.
    font->Assign(Font());
    if (!m_isHyperLink || !Enabled()) return;
    const TColor colour = active ? m_activeFontColor : m_inactiveFontColor;
    if (colour != clNone) font->SetColor(colour);
    const bool underline = m_underLineType == hlAlways || (m_underLineType == hlCover && active);
    TFontStyles style = font->Style();
    // The bit is cleared as well as set: with hlCover and no hover, even a font that is itself
    // underlined is shown without the line.
    style = underline ? style | (1u << fsUnderline) : style & ~(1u << fsUnderline);
    font->SetStyle(style);
}

int TLxLabel::TrailWidth()
{
    m_trailWidth = 0;
    if (!m_trailLabel.empty()) {
        // The canvas must have a DC here. The result is also kept in m_trailWidth for hit testing
        // in MouseMove, and the canvas font is left in the trail's look, so callers must apply the
        // caption's look afterwards.
        ApplyLinkLook(m_mouseOverTrail);
        m_trailWidth = Canvas()->TextWidth(m_trailLabel);
    }
    return m_trailWidth;
}

// With DT_CALCRECT this only measures and grows rect; otherwise it draws within rect. A caption 50
// wide with a trail of 30 and spacing of 4 measures 50 + 1 + 34 = 85. Drawn at width 85, the
// caption gets 0 to 51 and the trail 55 to 85.
void TLxLabel::DrawLabel(RECT& rect, UINT flags)
{
    const bool measuring = (flags & DT_CALCRECT) != 0;
    const String caption = Caption();
    // An empty caption still measures one line high.
    const bool blank = caption.empty() || (m_showAccelChar && caption == u"&");
    const String text = measuring && blank ? String(1, u' ') : caption;
    const int trailWidth = TrailWidth();
    if (trailWidth > 0 && !measuring) {
        rect.right -= trailWidth + m_trailSpacing;
        flags |= DT_END_ELLIPSIS;
    }
    ApplyLinkLook(m_mouseOver && !m_mouseOverTrail);
    if (!Enabled()) Canvas()->Font()->SetColor(clBtnShadow);
    CanvasDrawText(Canvas(), text, rect, flags);
    if (measuring) {
        ++rect.right;
        ++rect.bottom;
    }
    if (trailWidth == 0) return;
    if (!measuring) {
        ApplyLinkLook(m_mouseOverTrail);
        RECT trail{rect.right + m_trailSpacing, rect.top, rect.right + m_trailSpacing + trailWidth, rect.bottom};
        CanvasDrawText(Canvas(), m_trailLabel, trail, flags & ~DT_END_ELLIPSIS);
    }
    // When drawing, this undoes the earlier subtraction; when measuring, it adds the room the
    // trail needs.
    rect.right += trailWidth + m_trailSpacing;
}

void TLxLabel::AdjustBounds()
{
    if (!m_autoSize || (ComponentState() & csLoading) || !Parent() || !Parent()->HandleAllocated()) return;
    // Outside painting the canvas has no DC, so the screen's is borrowed for measuring. It is
    // detached from the canvas before release so the canvas never keeps a released handle.
    HDC dc = GetDC(nullptr);
    Canvas()->SetHandle(dc);
    RECT r{0, 0, m_wordWrap ? Width() : 0, 0};
    DrawLabel(r, TextFlags() | DT_CALCRECT);
    Canvas()->SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    int left = Left();
    // Keeps the aligned edge in place. Shrinking from 100 to 85 at left 10 moves a right-aligned
    // label to 25, so its right edge stays at 110; a centred one moves by 7.
    if (m_alignment == vcl::taRightJustify)
        left += Width() - r.right;
    else if (m_alignment == vcl::taCenter)
        left += (Width() - r.right) / 2;
    SetBounds(left, Top(), r.right, r.bottom);
}

void TLxLabel::Paint()
{
    TCanvas* c = Canvas();
    if (!Transparent()) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(ClientRect());
    }
    RECT rect = ClientRect();
    if (m_layout != tlTop) {
        // Measures on a copy, because DrawLabel changes its rectangle. In a height of 40 with text
        // 18 high the offset is 22: bottom layout starts at 22, centre at 11.
        RECT measured = rect;
        DrawLabel(measured, TextFlags() | DT_CALCRECT);
        const int offset = rect.bottom - measured.bottom;
        rect.top += m_layout == tlBottom ? offset : offset / 2;
    }
    DrawLabel(rect, TextFlags());
}

void TLxLabel::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    // The width measured at the last paint or sizing: the canvas has no DC here.
    const int trailWidth = m_trailLabel.empty() ? 0 : m_trailWidth;
    // The trail ends at the right edge, so a width of 85 with a trail of 30 makes x from 55 to 84
    // hot, over the full height.
    const bool overTrail = trailWidth > 0 && x >= Width() - trailWidth && x < Width() && y >= 0 && y < Height();
    if (overTrail == m_mouseOverTrail) return;
    m_mouseOverTrail = overTrail;
    Invalidate();
}

void TLxLabel::Click()
{
    // A handled trail click ends here, so neither the base click nor the link runs. Without a
    // trail handler, a click on the trail acts like one on the caption.
    if (OnTrailLabelClick && m_mouseOverTrail) {
        OnTrailLabelClick(this);
        return;
    }
    TGraphicControl::Click();
    // An assigned OnClick takes the place of opening the link.
    if (!m_isHyperLink || OnClick) return;
    // The link alone is opened: a caption is text for people, not an address.
    if (!m_hyperLink.empty()) OpenHyperLink(m_hyperLink);
}

void TLxLabel::WndProc(TMessage& m)
{
    TGraphicControl::WndProc(m);
    switch (m.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        m_mouseOver = m.Msg == CM_MOUSEENTER;
        // No mouse move arrives once the pointer has left, so the trail flag has to be cleared
        // here.
        if (!m_mouseOver) m_mouseOverTrail = false;
        if (m_isHyperLink) Invalidate();
        break;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
        AdjustBounds();
        // Needed even after AdjustBounds, which returns early when auto-sizing is off.
        Invalidate();
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- TLxSkinImage

TClass& TLxSkinImage::Class()
{
    static TClass cls = [] {
        using T = TLxSkinImage;
        TClass c(u"TLxSkinImage", &TGraphicControl::Class(), [](TComponent* o) { return new T(o); });
        Publisher<T>(c)
            .Str(u"SkinName", &T::SkinName, &T::SetSkinName)
            .Boolean(u"Proportional", &T::Proportional, &T::SetProportional)
            .Boolean(u"Stretch", &T::Stretch, &T::SetStretch)
            .Boolean(u"Center", &T::Center, &T::SetCenter)
            .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
            .Boolean(u"AutoSize", &T::AutoSize, &T::SetAutoSize);
        return c;
    }();
    return cls;
}

TLxSkinImage::TLxSkinImage(TComponent* owner) : TGraphicControl(owner)
{
    SetBounds(0, 0, 105, 105);
    Refresh();
}

TLxSkinImage::~TLxSkinImage()
{
    // The animator was given a pointer to this control, so it is destroyed before the other
    // members and the base.
    m_animator.reset();
}

void TLxSkinImage::SetSkinName(const String& name)
{
    if (name == SkinName()) return;
    ParseSkinPartName(name, m_skinItemName, m_skinPartId);
    Refresh();
}

void TLxSkinImage::SetTransparent(bool on)
{
    ControlStyle = on ? ControlStyle & ~csOpaque : ControlStyle | csOpaque;
    Invalidate();
}

void TLxSkinImage::SetAutoSize(bool on)
{
    if (on == m_autoSize) return;
    m_autoSize = on;
    Refresh();
}

TSkinItemPart* TLxSkinImage::Part()
{
    // A changed generation means the cached pointer may belong to an earlier skin state. Painting
    // goes through here instead of reading m_part directly.
    if (m_generation != SkinEngine()->Generation()) Refresh();
    return m_part;
}

void TLxSkinImage::Refresh()
{
    m_part = m_skinItemName.empty() ? nullptr : SkinEngine()->GetItemPart(m_skinItemName, m_skinPartId);
    m_generation = SkinEngine()->Generation();
    if (m_part) {
        if (m_autoSize && m_part->GetWidth() > 0 && m_part->GetHeight() > 0)
            SetBounds(Left(), Top(), m_part->GetWidth(), m_part->GetHeight());
        m_part->ApplyToControl(this);
        // The part's fill mode overrides the control's own stretch and centre settings on every
        // refresh.
        switch (m_part->FillMode) {
        case sfmNone: m_stretch = false; break;
        case sfmStretch: m_stretch = true; break;
        case sfmCenter:
            m_center = true;
            m_stretch = false;
            break;
        case sfmTile: m_fillClient = true; break;
        default: break;
        }
    }
    // An image that is not stretched may leave client area uncovered, so the control counts as
    // opaque only with a non-transparent, stretched part.
    SetTransparent(!m_part || m_part->IsTransparent() || !m_stretch);
}

void TLxSkinImage::Loaded()
{
    TGraphicControl::Loaded();
    // Looks the part up again after loading, so its fill mode has the last word over values set
    // while loading.
    Refresh();
}

RECT TLxSkinImage::DestRect(int w, int h)
{
    const int cw = Width();
    const int ch = Height();
    // Returning early for a zero size also keeps the ratio below from dividing by zero.
    if (m_fillClient || w == 0 || h == 0) return RECT{0, 0, cw, ch};
    int width = w;
    int height = h;
    // Proportional alone only shrinks: a 50x50 image in a 105x105 control keeps its size, while
    // stretch also enlarges.
    if (m_stretch || (m_proportional && (w > cw || h > ch))) {
        width = cw;
        height = ch;
        if (m_proportional) {
            const double ratio = static_cast<double>(w) / h;
            if (w > h) {
                // Fits the width first, then falls back to the height. A 200x100 image in 105x105
                // becomes 105x52; in 100x30 the height would be 50, so it becomes 60x30.
                height = static_cast<int>(cw / ratio);
                if (height > ch) {
                    height = ch;
                    width = static_cast<int>(ratio * ch);
                }
            } else {
                width = static_cast<int>(ratio * ch);
                if (width > cw) {
                    width = cw;
                    height = static_cast<int>(cw / ratio);
                }
            }
        }
    }
    RECT r{0, 0, width, height};
    if (m_center) OffsetRect(&r, (cw - width) / 2, (ch - height) / 2);
    return r;
}

void TLxSkinImage::Paint()
{
    // Fetched first because a refresh may resize the control, and DestRect reads the size.
    TSkinItemPart* part = Part();
    TSkinItemState* state = part ? part->GetState(0) : nullptr;
    if (!m_animator) m_animator = std::make_unique<TControlSkinFrameAnimator>(this, true);
    // Runs before the null check, so the animator is also told when there is no state to show.
    m_animator->SetState(state);
    if (!state) {
        DrawDesignFrame(this, Canvas());
        return;
    }
    state->Draw(Canvas(), DestRect(state->GetWidth(), state->GetHeight()), m_animator->Frame());
}

void TLxSkinImage::WndProc(TMessage& m)
{
    TGraphicControl::WndProc(m);
    if (m.Msg == CM_SKINCHANGED) Refresh();
}

} // namespace lx
