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
    static TUrlOpener opener;
    return opener;
}

QUrl ParseLink(const String& link)
{
    return QUrl(QString::fromUtf16(link.data(), static_cast<qsizetype>(link.size())).trimmed(), QUrl::StrictMode);
}

} // namespace

// ---------------------------------------------------------------- links

bool IsOpenableHyperLink(const String& link)
{
    const QUrl url = ParseLink(link);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool OpenHyperLink(const String& link)
{
    if (!IsOpenableHyperLink(link))
        return false;
    const QUrl url = ParseLink(link);
    if (!UrlOpener())
        return QDesktopServices::openUrl(url);
    const QString text = url.toString();
    return UrlOpener()(String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

TUrlOpener SetUrlOpener(TUrlOpener opener)
{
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
    if (on == autoSize_)
        return;
    autoSize_ = on;
    AdjustBounds();
}

void TLxLabel::SetTransparent(bool on)
{
    ControlStyle = on ? ControlStyle & ~csOpaque : ControlStyle | csOpaque;
    Invalidate();
}

void TLxLabel::SetIsHyperLink(bool on)
{
    isHyperLink_ = on;
    SetCursor(on ? crHandPoint : crDefault);
    Invalidate();
}

void TLxLabel::SetUnderLineType(THyperLinkUnderlineType type)
{
    underLineType_ = type;
    if (isHyperLink_)
        Invalidate();
}

void TLxLabel::SetHyperLink(const String& link)
{
    if (link == hyperLink_)
        return;
    hyperLink_ = link;
    Invalidate();
}

void TLxLabel::SetActiveFontColor(TColor color)
{
    activeFontColor_ = color;
    if (mouseOver_)
        Invalidate();
}

void TLxLabel::SetInactiveFontColor(TColor color)
{
    inactiveFontColor_ = color;
    if (!mouseOver_)
        Invalidate();
}

UINT TLxLabel::TextFlags() const
{
    UINT flags = DT_EXPANDTABS | AlignmentFlag(alignment_) | (wordWrap_ ? DT_WORDBREAK : 0);
    if (!showAccelChar_)
        flags |= DT_NOPREFIX;
    return flags;
}

void TLxLabel::ApplyLinkLook(bool active)
{
    TFont* font = Canvas()->Font();
    font->Assign(Font());
    if (!isHyperLink_ || !Enabled())
        return;
    const TColor colour = active ? activeFontColor_ : inactiveFontColor_;
    if (colour != clNone)
        font->SetColor(colour);
    const bool underline = underLineType_ == hlAlways || (underLineType_ == hlCover && active);
    TFontStyles style = font->Style();
    style = underline ? style | (1u << fsUnderline) : style & ~(1u << fsUnderline);
    font->SetStyle(style);
}

int TLxLabel::TrailWidth()
{
    trailWidth_ = 0;
    if (!trailLabel_.empty()) {
        ApplyLinkLook(mouseOverTrail_);
        trailWidth_ = Canvas()->TextWidth(trailLabel_);
    }
    return trailWidth_;
}

void TLxLabel::DrawLabel(RECT& rect, UINT flags)
{
    const bool measuring = (flags & DT_CALCRECT) != 0;
    const String caption = Caption();
    // An empty caption still measures one line high.
    const bool blank = caption.empty() || (showAccelChar_ && caption == u"&");
    const String text = measuring && blank ? String(1, u' ') : caption;
    const int trailWidth = TrailWidth();
    if (trailWidth > 0 && !measuring) {
        rect.right -= trailWidth + trailSpacing_;
        flags |= DT_END_ELLIPSIS;
    }
    ApplyLinkLook(mouseOver_ && !mouseOverTrail_);
    if (!Enabled())
        Canvas()->Font()->SetColor(clBtnShadow);
    CanvasDrawText(Canvas(), text, rect, flags);
    if (measuring) {
        ++rect.right;
        ++rect.bottom;
    }
    if (trailWidth == 0)
        return;
    if (!measuring) {
        ApplyLinkLook(mouseOverTrail_);
        RECT trail{rect.right + trailSpacing_, rect.top, rect.right + trailSpacing_ + trailWidth, rect.bottom};
        CanvasDrawText(Canvas(), trailLabel_, trail, flags & ~DT_END_ELLIPSIS);
    }
    rect.right += trailWidth + trailSpacing_;
}

void TLxLabel::AdjustBounds()
{
    if (!autoSize_ || (ComponentState() & csLoading) || !Parent() || !Parent()->HandleAllocated())
        return;
    HDC dc = GetDC(nullptr);
    Canvas()->SetHandle(dc);
    RECT r{0, 0, wordWrap_ ? Width() : 0, 0};
    DrawLabel(r, TextFlags() | DT_CALCRECT);
    Canvas()->SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    int left = Left();
    if (alignment_ == vcl::taRightJustify)
        left += Width() - r.right;
    else if (alignment_ == vcl::taCenter)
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
    if (layout_ != tlTop) {
        RECT measured = rect;
        DrawLabel(measured, TextFlags() | DT_CALCRECT);
        const int offset = rect.bottom - measured.bottom;
        rect.top += layout_ == tlBottom ? offset : offset / 2;
    }
    DrawLabel(rect, TextFlags());
}

void TLxLabel::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    // The width measured at the last paint or sizing: the canvas has no DC here.
    const int trailWidth = trailLabel_.empty() ? 0 : trailWidth_;
    const bool overTrail = trailWidth > 0 && x >= Width() - trailWidth && x < Width() && y >= 0 && y < Height();
    if (overTrail == mouseOverTrail_)
        return;
    mouseOverTrail_ = overTrail;
    Invalidate();
}

void TLxLabel::Click()
{
    if (OnTrailLabelClick && mouseOverTrail_) {
        OnTrailLabelClick(this);
        return;
    }
    TGraphicControl::Click();
    if (!isHyperLink_ || OnClick)
        return;
    // The link alone is opened: a caption is text for people, not an address.
    if (!hyperLink_.empty())
        OpenHyperLink(hyperLink_);
}

void TLxLabel::WndProc(TMessage& m)
{
    TGraphicControl::WndProc(m);
    switch (m.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        mouseOver_ = m.Msg == CM_MOUSEENTER;
        if (!mouseOver_)
            mouseOverTrail_ = false;
        if (isHyperLink_)
            Invalidate();
        break;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
        AdjustBounds();
        Invalidate();
        break;
    default:
        break;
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
    animator_.reset();
}

void TLxSkinImage::SetSkinName(const String& name)
{
    if (name == SkinName())
        return;
    ParseSkinPartName(name, skinItemName_, skinPartId_);
    Refresh();
}

void TLxSkinImage::SetTransparent(bool on)
{
    ControlStyle = on ? ControlStyle & ~csOpaque : ControlStyle | csOpaque;
    Invalidate();
}

void TLxSkinImage::SetAutoSize(bool on)
{
    if (on == autoSize_)
        return;
    autoSize_ = on;
    Refresh();
}

TSkinItemPart* TLxSkinImage::Part()
{
    if (generation_ != SkinEngine()->Generation())
        Refresh();
    return part_;
}

void TLxSkinImage::Refresh()
{
    part_ = skinItemName_.empty() ? nullptr : SkinEngine()->GetItemPart(skinItemName_, skinPartId_);
    generation_ = SkinEngine()->Generation();
    if (part_) {
        if (autoSize_ && part_->GetWidth() > 0 && part_->GetHeight() > 0)
            SetBounds(Left(), Top(), part_->GetWidth(), part_->GetHeight());
        part_->ApplyToControl(this);
        switch (part_->FillMode) {
        case sfmNone: stretch_ = false; break;
        case sfmStretch: stretch_ = true; break;
        case sfmCenter:
            center_ = true;
            stretch_ = false;
            break;
        case sfmTile: fillClient_ = true; break;
        default: break;
        }
    }
    SetTransparent(!part_ || part_->IsTransparent() || !stretch_);
}

void TLxSkinImage::Loaded()
{
    TGraphicControl::Loaded();
    Refresh();
}

RECT TLxSkinImage::DestRect(int w, int h)
{
    const int cw = Width();
    const int ch = Height();
    if (fillClient_ || w == 0 || h == 0)
        return RECT{0, 0, cw, ch};
    int width = w;
    int height = h;
    if (stretch_ || (proportional_ && (w > cw || h > ch))) {
        width = cw;
        height = ch;
        if (proportional_) {
            const double ratio = static_cast<double>(w) / h;
            if (w > h) {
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
    if (center_)
        OffsetRect(&r, (cw - width) / 2, (ch - height) / 2);
    return r;
}

void TLxSkinImage::Paint()
{
    TSkinItemPart* part = Part();
    TSkinItemState* state = part ? part->GetState(0) : nullptr;
    if (!animator_)
        animator_ = std::make_unique<TControlSkinFrameAnimator>(this, true);
    animator_->SetState(state);
    if (!state) {
        DrawDesignFrame(this, Canvas());
        return;
    }
    state->Draw(Canvas(), DestRect(state->GetWidth(), state->GetHeight()), animator_->Frame());
}

void TLxSkinImage::WndProc(TMessage& m)
{
    TGraphicControl::WndProc(m);
    if (m.Msg == CM_SKINCHANGED)
        Refresh();
}

} // namespace lx
