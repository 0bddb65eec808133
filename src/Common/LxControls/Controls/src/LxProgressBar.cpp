/*
 * Two progress bars, one on TGraphicControl and one on TCustomControl, take their range, position,
 * skin handling and painting from a shared template base. A setter adjusts or compares the new
 * value, stores it, invalidates the control and, for range and position, raises OnChange.
 * SetPosition skips repaints too small to show by measuring from the position last painted, which
 * Paint also records. The derived classes supply LoadSkin and SetTransparent, because each kind of
 * control becomes transparent in its own way.
 */
#include "LxControls/LxProgressBar.h"

#include <climits>
#include <cstdlib>

#include "LxControls/LxCommon.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

namespace {

// Templated on the final class so that each member pointer, SetTransparent above all, binds to
// that class's own version.
template <class T>
void PublishProgress(Publisher<T>&& p)
{
    p.Str(u"SkinName", &T::SkinName, &T::SetSkinName)
        .Integer(u"Max", &T::Max, &T::SetMax)
        .Integer(u"Min", &T::Min, &T::SetMin)
        .Integer(u"Position", &T::Position, &T::SetPosition)
        .Boolean(u"ShowPercent", &T::ShowPercent, &T::SetShowPercent)
        .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
        .Method(u"OnChange", &T::OnChange);
}

} // namespace

// ---------------------------------------------------------------- shared design

template <class Base>
TLxProgressBarBase<Base>::TLxProgressBarBase(TComponent* owner) : Base(owner)
{
    m_skin.Init(this);
    // Assigned straight to the field because SetSkinName would call LoadSkin, and the derived part
    // does not exist yet while this constructor runs. The derived constructors call LoadSkin
    // themselves.
    m_skin.SkinName = u"ProgressBar";
    Base::SetBounds(0, 0, 200, 16);
}

template <class Base>
TLxProgressBarBase<Base>::~TLxProgressBarBase()
{
    m_skin.Done();
}

template <class Base>
void TLxProgressBarBase<Base>::SetSkinName(const String& name)
{
    if (name == m_skin.GetSkinName()) return;
    m_skin.SetSkinName(name);
    LoadSkin();
}

template <class Base>
void TLxProgressBarBase<Base>::Changed()
{
    if (OnChange) OnChange(this);
}

// A maximum at or below Min becomes Min + 1: with Min 10, setting 5 stores 11. The position is
// pulled down with it, and OnChange fires once for both.
template <class Base>
void TLxProgressBarBase<Base>::SetMax(int value)
{
    // Min + 1 would overflow at the top of the range; Min stays below Max instead.
    if (value <= m_min) value = m_min < INT_MAX ? m_min + 1 : m_min;
    if (value == m_max) return;
    m_max = value;
    if (m_position > m_max) m_position = m_max;
    UpdateRepaintStep();
    this->Invalidate();
    Changed();
}

template <class Base>
void TLxProgressBarBase<Base>::SetMin(int value)
{
    // Mirrors SetMax: with Max 100, setting 150 stores 99.
    if (value >= m_max) value = m_max - 1;
    if (value == m_min) return;
    m_min = value;
    if (m_position < m_min) m_position = m_min;
    UpdateRepaintStep();
    this->Invalidate();
    Changed();
}

template <class Base>
void TLxProgressBarBase<Base>::SetPosition(int value)
{
    value = value < m_min ? m_min : value > m_max ? m_max : value;
    if (value == m_position) return;
    m_position = value;
    // Widened before subtracting, since two int positions can lie further apart than an int can
    // hold.
    const long long moved = std::llabs(static_cast<long long>(m_position) - m_lastPainted);
    // Both ends always repaint, so the bar never stops just short of empty or full. In between,
    // with a step of 5 and 20 last painted, 23 draws nothing and 25 repaints. OnChange fires
    // either way.
    if (m_position == m_min || m_position == m_max || moved >= m_repaintStep) {
        m_lastPainted = m_position;
        this->Invalidate();
    }
    Changed();
}

template <class Base>
void TLxProgressBarBase<Base>::SetShowPercent(bool on)
{
    if (on == m_showPercent) return;
    m_showPercent = on;
    this->Invalidate();
}

// A range change also changes what one pixel is worth: a step left from a
// wider range would keep a narrowed bar from repainting.
template <class Base>
void TLxProgressBarBase<Base>::UpdateRepaintStep()
{
    const int width = Base::ClientWidth();
    const long long range = static_cast<long long>(m_max) - m_min;
    // Position units per pixel: 0..1000 over 200 pixels gives 5, while 0..100 gives 0 and is
    // raised to 1. A control without width also uses 1, which avoids dividing by zero.
    const long long step = width > 0 ? range / width : 1;
    m_repaintStep = static_cast<int>(step < 1 ? 1 : step);
}

template <class Base>
void TLxProgressBarBase<Base>::Resize()
{
    Base::Resize();
    UpdateRepaintStep();
    this->Invalidate();
}

template <class Base>
void TLxProgressBarBase<Base>::Paint()
{
    // Paints can come from elsewhere, such as an uncovered window, so the reference for
    // SetPosition is reset here too.
    m_lastPainted = m_position;
    DrawSkinProgressBar(Base::Canvas(), Base::ClientRect(), m_skin.Part(), m_position, m_min, m_max, m_showPercent);
}

template <class Base>
void TLxProgressBarBase<Base>::Loaded()
{
    Base::Loaded();
    // Streamed properties are in place only now, so the skin is loaded again for the final name.
    LoadSkin();
}

template <class Base>
void TLxProgressBarBase<Base>::WndProc(TMessage& m)
{
    Base::WndProc(m);
    if (m.Msg == CM_SKINCHANGED) LoadSkin();
}

// The member templates are defined in this source file, so other units can link only to the
// instantiations made here.
template class TLxProgressBarBase<TGraphicControl>;
template class TLxProgressBarBase<TCustomControl>;

// ---------------------------------------------------------------- TLxProgressBar

TClass& TLxProgressBar::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxProgressBar", &TGraphicControl::Class(), [](TComponent* o) { return new TLxProgressBar(o); });
        PublishProgress(Publisher<TLxProgressBar>(c));
        return c;
    }();
    return cls;
}

TLxProgressBar::TLxProgressBar(TComponent* owner) : TLxProgressBarBase(owner)
{
    LoadSkin();
}

void TLxProgressBar::LoadSkin()
{
    m_skin.Update();
    if (TSkinItemPart* part = m_skin.Part()) {
        part->ApplyToControl(this);
        // The skin's transparency replaces whatever was set before. Without a part, the current
        // setting stays.
        SetTransparent(part->IsTransparent());
    }
    Invalidate();
}

void TLxProgressBar::SetTransparent(bool on)
{
    if (on == Transparent()) return;
    // The flag is inverted: transparent means csOpaque is cleared, which has the parent paint
    // behind the control.
    ControlStyle = on ? ControlStyle & ~csOpaque : ControlStyle | csOpaque;
    Invalidate();
}

// ---------------------------------------------------------------- TLxProgressBar2

TClass& TLxProgressBar2::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxProgressBar2", &TCustomControl::Class(), [](TComponent* o) { return new TLxProgressBar2(o); });
        PublishProgress(Publisher<TLxProgressBar2>(c));
        Publisher<TLxProgressBar2>(c).Boolean(u"DoubleBuffered", &TLxProgressBar2::DoubleBuffered,
                                              &TLxProgressBar2::SetDoubleBuffered);
        return c;
    }();
    return cls;
}

TLxProgressBar2::TLxProgressBar2(TComponent* owner) : TLxProgressBarBase(owner)
{
    LoadSkin();
}

void TLxProgressBar2::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.WindowClass.style |= CS_PARENTDC;
}

void TLxProgressBar2::LoadSkin()
{
    m_skin.Update();
    if (TSkinItemPart* part = m_skin.Part()) {
        part->ApplyToControl(this);
        SetTransparent(part->IsTransparent());
        // Buffering is switched on for a transparent skin but not switched off again for an opaque
        // one.
        if (Transparent()) SetDoubleBuffered(true);
    }
    Invalidate();
}

void TLxProgressBar2::SetTransparent(bool on)
{
    if (on == Transparent()) return;
    ControlStyle = on ? ControlStyle | csParentBackground : ControlStyle & ~csParentBackground;
    Invalidate();
}

void TLxProgressBar2::WndProc(TMessage& m)
{
    if (m.Msg == WM_ERASEBKGND && Transparent()) {
        // A double-buffered paint erases its buffer with the buffer as both
        // parameters; only that DC (or any DC without buffering) gets the parent.
        if (!DoubleBuffered() || m.WParam == static_cast<WPARAM>(m.LParam))
            DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
        // A result of 1 tells Windows the background is done, even when nothing was drawn because
        // the DC was not the buffer. The base handler is skipped, so it cannot fill over the
        // parent's image.
        m.Result = 1;
        return;
    }
    TLxProgressBarBase::WndProc(m);
}

} // namespace lx
