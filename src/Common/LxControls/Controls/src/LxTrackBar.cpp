/*
 * Draws a skinned horizontal slider with a thumb, two cut markers and ticks, and turns mouse input
 * into changes of its position and cut range. Values and pixels are linked by two opposite
 * mappings: ElementLeft places a part for a value, ValueAt reads a value back from an x. A mouse
 * drag runs through ValueAt into the same setters that code uses, so the limits hold for both, and
 * the setters invalidate so Paint draws the new state. The cached skin item is reached through
 * Part, which refreshes it when the engine's generation changes.
 */
#include "LxControls/LxTrackBar.h"

#include <algorithm>
#include <cmath>

#include "LxControls/LxCommon.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo TickStyleInfo{u"TTickStyle", {u"tkStandard", u"tkOwnerDraw"}};

namespace {

// Indexes of the parts within the skin item, as passed to Part.
constexpr int kGroove = 0, kThumb = 1, kCutStart = 2, kCutEnd = 3;

int PartIndex(TCutPointer pointer)
{
    return pointer == cpCutStart ? kCutStart : kCutEnd;
}

// Halves to even, as the bar's other roundings.
long long RoundEven(double value)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return std::llrint(value);
}

// The first multiple of step at or above value (step > 0).
long long FirstMultiple(long long value, long long step)
{
    // Division truncates toward zero, so a negative value is already rounded up: with step 5, -7
    // gives -5 and is returned as it is, while 7 gives 5 and needs one step more, 10.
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
    m_item = SkinEngine()->GetItem(m_skinName);
    // The generation is stored with the item so that Part can tell when the cached pointer is out
    // of date.
    m_generation = SkinEngine()->Generation();
    Invalidate();
}

void TLxVideoTrackBar::SetSkinName(const String& name)
{
    if (name == m_skinName) return;
    m_skinName = name;
    LookUpSkin();
}

TSkinItemPart* TLxVideoTrackBar::Part(int index)
{
    // The item pointer must not outlive the skin it came from, so it is looked up again before
    // use. That lookup also invalidates, even when Part is called from Paint.
    if (m_generation != SkinEngine()->Generation()) LookUpSkin();
    return m_item ? m_item->GetPartByIndex(index) : nullptr;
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
    // std::clamp needs its lower bound not to exceed the upper one; SetMin and SetMax keep that
    // true by refusing a value that would cross the other end.
    value = std::clamp(value, m_min, m_max);
    if (m_cutRangeSlide) value = std::clamp(value, m_cutStart, std::max(m_cutStart, m_cutEnd));
    if (value == m_position) return;
    // Stored before the event, so a handler reads the new position. OnChanging fires for changes
    // made by code as well as by dragging; OnChange is left to MouseUp.
    m_position = value;
    if (OnChanging) OnChanging(this);
    Invalidate();
}

// The cut range follows a narrowed value range so that it stays inside it
// and never turns over.
void TLxVideoTrackBar::SetMin(int value)
{
    // Min may equal Max, and the geometry code handles that case apart. With Max 100 and cuts
    // 10..40, a Min of 50 moves both cuts to 50; lowering Min leaves them where they are.
    if (value > m_max || value == m_min) return;
    m_min = value;
    m_cutStart = std::max(m_cutStart, m_min);
    m_cutEnd = std::max(m_cutEnd, m_min);
    ReapplyPosition();
    Invalidate();
}

void TLxVideoTrackBar::SetMax(int value)
{
    if (value < m_min || value == m_max) return;
    m_max = value;
    m_cutEnd = std::min(m_cutEnd, m_max);
    m_cutStart = std::min(m_cutStart, m_max);
    ReapplyPosition();
    Invalidate();
}

void TLxVideoTrackBar::SetCutStartPos(int value)
{
    // A start beyond the end is pulled back to it, but one below Min is ignored, not clamped: with
    // Min 0 and cuts 20..60, 80 becomes 60 and -5 changes nothing.
    value = std::min(value, m_cutEnd);
    if (value < m_min || value == m_cutStart) return;
    m_cutStart = value;
    // The position is reapplied before the event, so an OnChanging caused by it comes ahead of
    // OnCutRangeChanging.
    ReapplyPosition();
    if (OnCutRangeChanging) OnCutRangeChanging(this, cpCutStart);
    Invalidate();
}

void TLxVideoTrackBar::SetCutEndPos(int value)
{
    // Mirror of SetCutStartPos: a value before the start becomes the start, one above Max is
    // ignored.
    value = std::max(value, m_cutStart);
    if (value > m_max || value == m_cutEnd) return;
    m_cutEnd = value;
    ReapplyPosition();
    if (OnCutRangeChanging) OnCutRangeChanging(this, cpCutEnd);
    Invalidate();
}

void TLxVideoTrackBar::SetCutRangeSlide(bool on)
{
    if (on == m_cutRangeSlide) return;
    m_cutRangeSlide = on;
    ReapplyPosition();
    Invalidate();
}

void TLxVideoTrackBar::SetTickStep(int step)
{
    // Ticks divides by the step and advances by it, so zero or a negative step must never be
    // stored.
    if (step >= 1) Store(m_tickStep, step);
}

// ---------------------------------------------------------------- geometry

int TLxVideoTrackBar::ElementLeft(TSkinItemPart* part, int value)
{
    const TSkinItemPos& pos = part->Position;
    // An empty value range would divide by zero below.
    if (m_min == m_max) return pos.X;
    // The travel is what remains of the width after the part itself and both margins. With Width
    // 360, a part 10 wide and margins of 5, it is 340; value 50 in 0..100 then lands at 170 + 5 =
    // 175.
    const double span = Width() - pos.Width - pos.X - pos.X2;
    // Both ends are widened to double before subtracting, since Max - Min can overflow an int.
    return static_cast<int>(
               RoundEven((static_cast<double>(value) - m_min) * span / (static_cast<double>(m_max) - m_min))) +
           pos.X;
}

RECT TLxVideoTrackBar::ThumbRect()
{
    TSkinItemPart* part = Part(kThumb);
    // An empty rectangle contains no point, so a missing part can't be hit by the mouse.
    if (!part) return RECT{};
    const TSkinItemPos& pos = part->Position;
    const int left = ElementLeft(part, m_position);
    return RECT{left, pos.Y, left + pos.Width, pos.Y + pos.Height};
}

RECT TLxVideoTrackBar::CutRect(TCutPointer pointer)
{
    TSkinItemPart* part = Part(PartIndex(pointer));
    if (!part) return RECT{};
    const TSkinItemPos& pos = part->Position;
    const int left = m_min == m_max ? 0 : ElementLeft(part, pointer == cpCutStart ? m_cutStart : m_cutEnd);
    return RECT{left, pos.Y, left + pos.Width, pos.Y + pos.Height};
}

// A bar no wider than its thumb has no travel: every x stands for Min.
int TLxVideoTrackBar::ValueAt(TSkinItemPart* part, int x, int offset)
{
    // Points outside the control go straight to the ends, which lets a drag that overshoots reach
    // Min or Max.
    if (x < 0) return m_min;
    if (x > Width()) return m_max;
    // Without a skin part the scale runs across the width less one pixel at each side.
    double origin = 1;
    double span = Width() - 2;
    if (part) {
        const TSkinItemPos& pos = part->Position;
        origin = pos.X + offset;
        span = Width() - pos.Width - pos.X - pos.X2;
    }
    if (span <= 0) return m_min;
    const double range = static_cast<double>(m_max) - m_min;
    // Inverse of ElementLeft. In the 360-pixel example with an offset of 5, x = 180 gives (180 -
    // 10) * 100 / 340 = 50, the value whose thumb is centred there.
    const long long value = RoundEven((x - origin) * range / span) + m_min;
    // An x inside the control but left of the origin computes a value below Min, and one in the
    // right margin a value above Max.
    return static_cast<int>(std::clamp<long long>(value, m_min, m_max));
}

int TLxVideoTrackBar::ThumbValueAt(int x)
{
    TSkinItemPart* part = Part(kThumb);
    // The half width makes the thumb's centre follow the pointer; the cut markers pass 0 and
    // follow it with their left edge.
    return ValueAt(part, x, part ? part->Position.Width / 2 : 0);
}

int TLxVideoTrackBar::CutValueAt(int x, TCutPointer pointer)
{
    return ValueAt(Part(PartIndex(pointer)), x, 0);
}

// Lists at most one tick per pixel column, stepping by pixels where the values are denser than
// that. With scale 0.1, Min 0 and step 1, the tick at 0 is followed by ceil(1 / 0.1) = 10 at x =
// 1; the values 1 to 9 are never visited.
std::vector<TTrackTick> TLxVideoTrackBar::Ticks()
{
    std::vector<TTrackTick> ticks;
    TSkinItemPart* groove = Part(kGroove);
    if (!groove) return ticks;
    const TSkinItemPos& pos = groove->Position;
    const long long range = static_cast<long long>(m_max) - m_min;
    const double scale = range > 0 ? static_cast<double>(Width() - pos.X - pos.X2 - 1) / range : 0.0;
    const auto xOf = [&](long long v) { return pos.X + static_cast<int>((v - m_min) * scale); };
    // Ticks sit on multiples of the step, not at Min plus steps: Min 3 with step 5 starts at 5.
    // The counter is 64 bits wide so that it can pass a Max near the int limit and end the loop.
    long long v = FirstMultiple(m_min, m_tickStep);
    while (v <= m_max) {
        const int x = xOf(v);
        if (ticks.empty() || x != ticks.back().X) ticks.push_back(TTrackTick{static_cast<int>(v), x});
        // With no range or no room all values share one x, so a single tick is enough, and the
        // division below would fail.
        if (scale <= 0) break;
        // Skip the values that fall on the same pixel.
        const long long nextPixel = m_min + static_cast<long long>(std::ceil((x + 1 - pos.X) / scale));
        v = std::max(v + m_tickStep, FirstMultiple(nextPixel, m_tickStep));
    }
    return ticks;
}

// ---------------------------------------------------------------- painting

void TLxVideoTrackBar::DrawGroove(TSkinItemPart* groove)
{
    TSkinItemState* track = groove->GetState(0);
    TSkinItemState* bar = groove->GetState(1);
    RECT r = ClientRect();
    // Without both states there is nothing to compose the bar from by hand, so the whole part goes
    // to the general progress painter with the full client area.
    if (!track || !bar) {
        DrawSkinProgressBar(Canvas(), r, groove, m_position, m_min, m_max, false);
        return;
    }
    const TSkinItemPos& pos = groove->Position;
    r.left += pos.X;
    r.top += pos.Y;
    r.right -= pos.X2;
    // A part with no height of its own keeps the bottom of the client area.
    if (pos.Height > 0) r.bottom = r.top + pos.Height;
    DrawProgressBarStates(Canvas(), r, track, bar, m_position, m_min, m_max, false);
}

void TLxVideoTrackBar::DrawTicks(TSkinItemPart* groove)
{
    const TSkinItemPos& pos = groove->Position;
    // The ticks take the free band beside the groove: above it if it has a top margin, else below
    // it. A top margin of 6 gives a length of 5, rows 0 to 4, because LineTo leaves out its end
    // point.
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
    c->Pen()->SetColor(m_tickColor);
    for (const TTrackTick& tick : Ticks()) {
        // A handler that returns false has drawn the tick or wants none; true asks for the
        // standard line too. Owner draw without a handler falls back to the standard line.
        if (m_tickStyle == tkOwnerDraw && OnDrawTick && !OnDrawTick(this, POINT{tick.X, top}, length, tick.Value))
            continue;
        c->MoveTo(tick.X, top);
        c->LineTo(tick.X, top + length);
    }
}

void TLxVideoTrackBar::DrawCuts()
{
    TSkinItemPart* start = Part(kCutStart);
    TSkinItemPart* end = Part(kCutEnd);
    if (!start || !end) return;
    const RECT startRect = CutRect(cpCutStart);
    const RECT endRect = CutRect(cpCutEnd);
    const struct {
        TSkinItemPart* part;
        const RECT& rect;
        const Handle& handle;
    } markers[] = {{start, startRect, m_cutStartHandle}, {end, endRect, m_cutEndHandle}};
    for (const auto& m : markers)
        if (TSkinItemState* state = m.part->SelectState(Enabled(), m.handle.hot, m.handle.down))
            state->Draw(Canvas(), m.rect);
    // A cut that covers the whole range is no selection, so the connecting line is left out.
    if (m_cutRangeColor == clNone || (m_cutStart == m_min && m_cutEnd == m_max)) return;
    const int y = start->Position.Y + end->Position.Height / 2;
    Canvas()->Pen()->SetColor(m_cutRangeColor);
    Canvas()->MoveTo(startRect.left + end->Position.Width, y);
    Canvas()->LineTo(endRect.left, y);
}

// The order is the stacking order: ticks over the groove, then the thumb, and the cut markers on
// top.
void TLxVideoTrackBar::Paint()
{
    DrawDesignFrame(this, Canvas());
    TSkinItemPart* groove = Part(kGroove);
    if (groove) DrawGroove(groove);
    if (m_showTicks && groove) DrawTicks(groove);
    if (m_slideVisible)
        if (TSkinItemPart* thumb = Part(kThumb))
            if (TSkinItemState* state = thumb->SelectState(Enabled(), m_thumb.hot, m_thumb.down))
                state->Draw(Canvas(), ThumbRect());
    if (m_showCuts) DrawCuts();
}

// ---------------------------------------------------------------- mouse

void TLxVideoTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    const POINT p{x, y};
    const RECT thumb = ThumbRect();
    const RECT cutStart = CutRect(cpCutStart);
    const RECT cutEnd = CutRect(cpCutEnd);
    // The thumb is tested first and the start marker before the end marker, which settles who gets
    // a press where they overlap.
    if (PtInRect(&thumb, p)) {
        m_thumb.down = true;
        if (OnTrackButtonDown) OnTrackButtonDown(this);
    } else if (PtInRect(&cutStart, p) || PtInRect(&cutEnd, p)) {
        Handle& h = PtInRect(&cutStart, p) ? m_cutStartHandle : m_cutEndHandle;
        h.down = true;
        // Remembered so that MouseUp can tell a real move from a mere click.
        h.pressValue = &h == &m_cutStartHandle ? m_cutStart : m_cutEnd;
        if (OnCutButtonDown) OnCutButtonDown(this);
    } else if (m_slideVisible) {
        // A press on the bare bar brings the thumb to the pointer, so it is marked hot and down at
        // once. OnTrackButtonDown comes before the OnChanging that the jump may raise.
        m_thumb.hot = true;
        m_thumb.down = true;
        if (OnTrackButtonDown) OnTrackButtonDown(this);
        SetPosition(ThumbValueAt(x));
    }
    Invalidate();
}

void TLxVideoTrackBar::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (m_thumb.down) SetPosition(ThumbValueAt(x));
    // Tested after the thumb has moved, so the hot state matches its new place.
    UpdateHot(x, y);
    if (m_cutStartHandle.down) SetCutStartPos(CutValueAt(x, cpCutStart));
    if (m_cutEndHandle.down) SetCutEndPos(CutValueAt(x, cpCutEnd));
}

void TLxVideoTrackBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (m_thumb.down) {
        // Cleared before the handlers run, so that mouse moves processed inside them no longer
        // drag the thumb. OnChange then fires even if the position is the same as at the press.
        m_thumb.down = false;
        if (OnTrackButtonUp) OnTrackButtonUp(this);
        if (OnChange) OnChange(this);
    }
    const std::pair<Handle*, TCutPointer> cuts[] = {{&m_cutStartHandle, cpCutStart}, {&m_cutEndHandle, cpCutEnd}};
    for (const auto& [h, pointer] : cuts) {
        if (!h->down) continue;
        h->down = false;
        const int now = pointer == cpCutStart ? m_cutStart : m_cutEnd;
        // Unlike OnChange, this needs a value that differs from the one at the press; a marker
        // dragged away and back stays silent. OnCutButtonUp follows in either case.
        if (now != h->pressValue && OnCutRangeChange) OnCutRangeChange(this, pointer);
        if (OnCutButtonUp) OnCutButtonUp(this);
    }
    Invalidate();
}

void TLxVideoTrackBar::UpdateHot(int x, int y)
{
    const POINT p{x, y};
    // Both arrays must keep the same order, as they are paired by index.
    const RECT rects[] = {ThumbRect(), CutRect(cpCutStart), CutRect(cpCutEnd)};
    Handle* handles[] = {&m_thumb, &m_cutStartHandle, &m_cutEndHandle};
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
    // The down flags stay set, so leaving the control does not end a drag.
    for (Handle* h : {&m_thumb, &m_cutStartHandle, &m_cutEndHandle}) h->hot = false;
    Invalidate();
}

} // namespace lx
