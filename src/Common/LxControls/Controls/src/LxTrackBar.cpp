#include "LxControls/LxTrackBar.h"

#include <algorithm>
#include <cmath>

#include "LxControls/LxCommon.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo TickStyleInfo{u"TTickStyle", {u"tkStandard", u"tkOwnerDraw"}};

namespace {

constexpr int kGroove = 0, kThumb = 1, kCutStart = 2, kCutEnd = 3;

int PartIndex(TCutPointer pointer)
{
    return pointer == cpCutStart ? kCutStart : kCutEnd;
}

// Halves to even, as the bar's other roundings.
long long RoundEven(double value)
{
    return std::llrint(value);
}

// The first multiple of step at or above value (step > 0).
long long FirstMultiple(long long value, long long step)
{
    const long long below = value / step * step;
    return below < value ? below + step : below;
}

} // namespace

TClass& TLxVideoTrackBar::Class()
{
    static TClass cls = [] {
        using T = TLxVideoTrackBar;
        TClass c(u"TLxVideoTrackBar", &TGraphicControl::Class(), [](TComponent* o) { return new T(o); });
        Publisher<T>(c)
            .Str(u"SkinName", &T::SkinName, &T::SetSkinName)
            .Integer(u"Min", &T::Min, &T::SetMin)
            .Integer(u"Max", &T::Max, &T::SetMax)
            .Integer(u"Position", &T::Position, &T::SetPosition)
            .Boolean(u"SlideVisible", &T::SlideVisible, &T::SetSlideVisible)
            .Boolean(u"CutRangeSlide", &T::CutRangeSlide, &T::SetCutRangeSlide)
            .Boolean(u"ShowCuts", &T::ShowCuts, &T::SetShowCuts)
            .Integer(u"CutStartPos", &T::CutStartPos, &T::SetCutStartPos)
            .Integer(u"CutEndPos", &T::CutEndPos, &T::SetCutEndPos)
            .Color(u"CutRangeColor", &T::CutRangeColor, &T::SetCutRangeColor)
            .Boolean(u"ShowTicks", &T::ShowTicks, &T::SetShowTicks)
            .Enum(u"TickStyle", TickStyleInfo, &T::TickStyle, &T::SetTickStyle)
            .Color(u"TickColor", &T::TickColor, &T::SetTickColor)
            .Integer(u"TickStep", &T::TickStep, &T::SetTickStep)
            .Boolean(u"AutoSize", &T::AutoSize, &T::SetAutoSize)
            .Method(u"OnDrawTick", &T::OnDrawTick)
            .Method(u"OnChanging", &T::OnChanging)
            .Method(u"OnChange", &T::OnChange)
            .Method(u"OnCutRangeChanging", &T::OnCutRangeChanging)
            .Method(u"OnCutRangeChange", &T::OnCutRangeChange)
            .Method(u"OnCutButtonDown", &T::OnCutButtonDown)
            .Method(u"OnCutButtonUp", &T::OnCutButtonUp)
            .Method(u"OnTrackButtonDown", &T::OnTrackButtonDown)
            .Method(u"OnTrackButtonUp", &T::OnTrackButtonUp);
        return c;
    }();
    return cls;
}

TClass& TLxVolumeTrackBar::Class()
{
    static TClass cls(u"TLxVolumeTrackBar", &TLxVideoTrackBar::Class(),
        [](TComponent* o) { return new TLxVolumeTrackBar(o); });
    return cls;
}

TLxVideoTrackBar::TLxVideoTrackBar(TComponent* owner) : TGraphicControl(owner)
{
    SetBounds(0, 0, 360, 24);
    LookUpSkin();
}

// ---------------------------------------------------------------- skin

void TLxVideoTrackBar::LookUpSkin()
{
    item_ = SkinEngine()->GetItem(skinName_);
    generation_ = SkinEngine()->Generation();
    Invalidate();
}

void TLxVideoTrackBar::SetSkinName(const String& name)
{
    if (name == skinName_)
        return;
    skinName_ = name;
    LookUpSkin();
}

TSkinItemPart* TLxVideoTrackBar::Part(int index)
{
    if (generation_ != SkinEngine()->Generation())
        LookUpSkin();
    return item_ ? item_->GetPartByIndex(index) : nullptr;
}

void TLxVideoTrackBar::WndProc(TMessage& m)
{
    TGraphicControl::WndProc(m);
    if (m.Msg == CM_SKINCHANGED)
        LookUpSkin();
    else if (m.Msg == CM_MOUSELEAVE)
        ClearHot();
}

// ---------------------------------------------------------------- values

void TLxVideoTrackBar::SetPosition(int value)
{
    value = std::clamp(value, min_, max_);
    if (cutRangeSlide_)
        value = std::clamp(value, cutStart_, std::max(cutStart_, cutEnd_));
    if (value == position_)
        return;
    position_ = value;
    if (OnChanging)
        OnChanging(this);
    Invalidate();
}

// The cut range follows a narrowed value range so that it stays inside it
// and never turns over.
void TLxVideoTrackBar::SetMin(int value)
{
    if (value > max_ || value == min_)
        return;
    min_ = value;
    cutStart_ = std::max(cutStart_, min_);
    cutEnd_ = std::max(cutEnd_, min_);
    ReapplyPosition();
    Invalidate();
}

void TLxVideoTrackBar::SetMax(int value)
{
    if (value < min_ || value == max_)
        return;
    max_ = value;
    cutEnd_ = std::min(cutEnd_, max_);
    cutStart_ = std::min(cutStart_, max_);
    ReapplyPosition();
    Invalidate();
}

void TLxVideoTrackBar::SetCutStartPos(int value)
{
    value = std::min(value, cutEnd_);
    if (value < min_ || value == cutStart_)
        return;
    cutStart_ = value;
    ReapplyPosition();
    if (OnCutRangeChanging)
        OnCutRangeChanging(this, cpCutStart);
    Invalidate();
}

void TLxVideoTrackBar::SetCutEndPos(int value)
{
    value = std::max(value, cutStart_);
    if (value > max_ || value == cutEnd_)
        return;
    cutEnd_ = value;
    ReapplyPosition();
    if (OnCutRangeChanging)
        OnCutRangeChanging(this, cpCutEnd);
    Invalidate();
}

void TLxVideoTrackBar::SetCutRangeSlide(bool on)
{
    if (on == cutRangeSlide_)
        return;
    cutRangeSlide_ = on;
    ReapplyPosition();
    Invalidate();
}

void TLxVideoTrackBar::SetTickStep(int step)
{
    if (step >= 1)
        Store(tickStep_, step);
}

// ---------------------------------------------------------------- geometry

int TLxVideoTrackBar::ElementLeft(TSkinItemPart* part, int value)
{
    const TSkinItemPos& pos = part->Position;
    if (min_ == max_)
        return pos.X;
    const double span = Width() - pos.Width - pos.X - pos.X2;
    return static_cast<int>(RoundEven((static_cast<double>(value) - min_) * span / (static_cast<double>(max_) - min_)))
        + pos.X;
}

RECT TLxVideoTrackBar::ThumbRect()
{
    TSkinItemPart* part = Part(kThumb);
    if (!part)
        return RECT{};
    const TSkinItemPos& pos = part->Position;
    const int left = ElementLeft(part, position_);
    return RECT{left, pos.Y, left + pos.Width, pos.Y + pos.Height};
}

RECT TLxVideoTrackBar::CutRect(TCutPointer pointer)
{
    TSkinItemPart* part = Part(PartIndex(pointer));
    if (!part)
        return RECT{};
    const TSkinItemPos& pos = part->Position;
    const int left = min_ == max_ ? 0 : ElementLeft(part, pointer == cpCutStart ? cutStart_ : cutEnd_);
    return RECT{left, pos.Y, left + pos.Width, pos.Y + pos.Height};
}

// A bar no wider than its thumb has no travel: every x stands for Min.
int TLxVideoTrackBar::ValueAt(TSkinItemPart* part, int x, int offset)
{
    if (x < 0)
        return min_;
    if (x > Width())
        return max_;
    double origin = 1;
    double span = Width() - 2;
    if (part) {
        const TSkinItemPos& pos = part->Position;
        origin = pos.X + offset;
        span = Width() - pos.Width - pos.X - pos.X2;
    }
    if (span <= 0)
        return min_;
    const double range = static_cast<double>(max_) - min_;
    const long long value = RoundEven((x - origin) * range / span) + min_;
    return static_cast<int>(std::clamp<long long>(value, min_, max_));
}

int TLxVideoTrackBar::ThumbValueAt(int x)
{
    TSkinItemPart* part = Part(kThumb);
    return ValueAt(part, x, part ? part->Position.Width / 2 : 0);
}

int TLxVideoTrackBar::CutValueAt(int x, TCutPointer pointer)
{
    return ValueAt(Part(PartIndex(pointer)), x, 0);
}

std::vector<TTrackTick> TLxVideoTrackBar::Ticks()
{
    std::vector<TTrackTick> ticks;
    TSkinItemPart* groove = Part(kGroove);
    if (!groove)
        return ticks;
    const TSkinItemPos& pos = groove->Position;
    const long long range = static_cast<long long>(max_) - min_;
    const double scale = range > 0 ? static_cast<double>(Width() - pos.X - pos.X2 - 1) / range : 0.0;
    const auto xOf = [&](long long v) { return pos.X + static_cast<int>((v - min_) * scale); };
    long long v = FirstMultiple(min_, tickStep_);
    while (v <= max_) {
        const int x = xOf(v);
        if (ticks.empty() || x != ticks.back().X)
            ticks.push_back(TTrackTick{static_cast<int>(v), x});
        if (scale <= 0)
            break;
        // Skip the values that fall on the same pixel.
        const long long nextPixel = min_ + static_cast<long long>(std::ceil((x + 1 - pos.X) / scale));
        v = std::max(v + tickStep_, FirstMultiple(nextPixel, tickStep_));
    }
    return ticks;
}

// ---------------------------------------------------------------- painting

void TLxVideoTrackBar::DrawGroove(TSkinItemPart* groove)
{
    TSkinItemState* track = groove->GetState(0);
    TSkinItemState* bar = groove->GetState(1);
    RECT r = ClientRect();
    if (!track || !bar) {
        DrawSkinProgressBar(Canvas(), r, groove, position_, min_, max_, false);
        return;
    }
    const TSkinItemPos& pos = groove->Position;
    r.left += pos.X;
    r.top += pos.Y;
    r.right -= pos.X2;
    if (pos.Height > 0)
        r.bottom = r.top + pos.Height;
    DrawProgressBarStates(Canvas(), r, track, bar, position_, min_, max_, false);
}

void TLxVideoTrackBar::DrawTicks(TSkinItemPart* groove)
{
    const TSkinItemPos& pos = groove->Position;
    int top = 2;
    int length = 0;
    if (pos.Y > 0) {
        top = 0;
        length = pos.Y - 1;
    } else if (pos.Y2 > 0) {
        length = pos.Y2 - 1;
        top = Height() - length;
    } else if (pos.Height > 0) {
        top = pos.Height;
        length = Height() - pos.Height - 2;
    } else if (TSkinItemState* track = groove->GetState(0)) {
        length = track->GetHeight() - 2;
    }
    TCanvas* c = Canvas();
    c->Pen()->SetColor(tickColor_);
    for (const TTrackTick& tick : Ticks()) {
        if (tickStyle_ == tkOwnerDraw && OnDrawTick && !OnDrawTick(this, POINT{tick.X, top}, length, tick.Value))
            continue;
        c->MoveTo(tick.X, top);
        c->LineTo(tick.X, top + length);
    }
}

void TLxVideoTrackBar::DrawCuts()
{
    TSkinItemPart* start = Part(kCutStart);
    TSkinItemPart* end = Part(kCutEnd);
    if (!start || !end)
        return;
    const RECT startRect = CutRect(cpCutStart);
    const RECT endRect = CutRect(cpCutEnd);
    const struct {
        TSkinItemPart* part;
        const RECT& rect;
        const Handle& handle;
    } markers[] = {{start, startRect, cutStartHandle_}, {end, endRect, cutEndHandle_}};
    for (const auto& m : markers)
        if (TSkinItemState* state = m.part->SelectState(Enabled(), m.handle.hot, m.handle.down))
            state->Draw(Canvas(), m.rect);
    if (cutRangeColor_ == clNone || (cutStart_ == min_ && cutEnd_ == max_))
        return;
    const int y = start->Position.Y + end->Position.Height / 2;
    Canvas()->Pen()->SetColor(cutRangeColor_);
    Canvas()->MoveTo(startRect.left + end->Position.Width, y);
    Canvas()->LineTo(endRect.left, y);
}

void TLxVideoTrackBar::Paint()
{
    DrawDesignFrame(this, Canvas());
    TSkinItemPart* groove = Part(kGroove);
    if (groove)
        DrawGroove(groove);
    if (showTicks_ && groove)
        DrawTicks(groove);
    if (slideVisible_)
        if (TSkinItemPart* thumb = Part(kThumb))
            if (TSkinItemState* state = thumb->SelectState(Enabled(), thumb_.hot, thumb_.down))
                state->Draw(Canvas(), ThumbRect());
    if (showCuts_)
        DrawCuts();
}

// ---------------------------------------------------------------- mouse

void TLxVideoTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const POINT p{x, y};
    const RECT thumb = ThumbRect();
    const RECT cutStart = CutRect(cpCutStart);
    const RECT cutEnd = CutRect(cpCutEnd);
    if (PtInRect(&thumb, p)) {
        thumb_.down = true;
        if (OnTrackButtonDown)
            OnTrackButtonDown(this);
    } else if (PtInRect(&cutStart, p) || PtInRect(&cutEnd, p)) {
        Handle& h = PtInRect(&cutStart, p) ? cutStartHandle_ : cutEndHandle_;
        h.down = true;
        h.pressValue = &h == &cutStartHandle_ ? cutStart_ : cutEnd_;
        if (OnCutButtonDown)
            OnCutButtonDown(this);
    } else if (slideVisible_) {
        thumb_.hot = true;
        thumb_.down = true;
        if (OnTrackButtonDown)
            OnTrackButtonDown(this);
        SetPosition(ThumbValueAt(x));
    }
    Invalidate();
}

void TLxVideoTrackBar::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (thumb_.down)
        SetPosition(ThumbValueAt(x));
    UpdateHot(x, y);
    if (cutStartHandle_.down)
        SetCutStartPos(CutValueAt(x, cpCutStart));
    if (cutEndHandle_.down)
        SetCutEndPos(CutValueAt(x, cpCutEnd));
}

void TLxVideoTrackBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (thumb_.down) {
        thumb_.down = false;
        if (OnTrackButtonUp)
            OnTrackButtonUp(this);
        if (OnChange)
            OnChange(this);
    }
    const std::pair<Handle*, TCutPointer> cuts[] = {{&cutStartHandle_, cpCutStart}, {&cutEndHandle_, cpCutEnd}};
    for (const auto& [h, pointer] : cuts) {
        if (!h->down)
            continue;
        h->down = false;
        const int now = pointer == cpCutStart ? cutStart_ : cutEnd_;
        if (now != h->pressValue && OnCutRangeChange)
            OnCutRangeChange(this, pointer);
        if (OnCutButtonUp)
            OnCutButtonUp(this);
    }
    Invalidate();
}

void TLxVideoTrackBar::UpdateHot(int x, int y)
{
    const POINT p{x, y};
    const RECT rects[] = {ThumbRect(), CutRect(cpCutStart), CutRect(cpCutEnd)};
    Handle* handles[] = {&thumb_, &cutStartHandle_, &cutEndHandle_};
    for (int i = 0; i < 3; ++i) {
        const bool hot = PtInRect(&rects[i], p) != 0;
        if (hot != handles[i]->hot) {
            handles[i]->hot = hot;
            Invalidate();
        }
    }
}

void TLxVideoTrackBar::ClearHot()
{
    for (Handle* h : {&thumb_, &cutStartHandle_, &cutEndHandle_})
        h->hot = false;
    Invalidate();
}

} // namespace lx
