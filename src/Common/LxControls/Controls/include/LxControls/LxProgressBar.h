// Skinned progress bars: a position between Min and Max drawn from one skin
// part (state 0 the track, state 1 the filled share), optionally with the
// percentage. TLxProgressBar has no window; TLxProgressBar2 is the windowed
// twin for dialogs that update it from a busy loop. Position changes smaller
// than one pixel of the bar do not repaint.
#pragma once

#include "LxControls/SkinEngine.h"
#include "vcl/Controls.h"

namespace lx {

// What both bars share, over the class library's graphic or custom control.
template <class Base>
class TLxProgressBarBase : public Base {
public:
    String SkinName() const { return m_skin.GetSkinName(); }
    void SetSkinName(const String& name);
    TSkinItemPart* SkinPart() { return m_skin.Part(); }
    int Min() const { return m_min; }
    // Never reaches Max: a Min at or above Max becomes Max - 1.
    void SetMin(int value);
    int Max() const { return m_max; }
    // Never falls to Min: a Max at or below Min becomes Min + 1.
    void SetMax(int value);
    int Position() const { return m_position; }
    void SetPosition(int value);
    bool ShowPercent() const { return m_showPercent; }
    void SetShowPercent(bool on);
    // The smallest position change that repaints: one pixel's worth of the range.
    int RepaintStep() const { return m_repaintStep; }

    vcl::TNotifyEvent OnChange;

    void Loaded() override;

protected:
    explicit TLxProgressBarBase(vcl::TComponent* owner);
    ~TLxProgressBarBase() override;
    void Paint() override;
    void Resize() override;
    void WndProc(vcl::TMessage& message) override;
    virtual void LoadSkin() = 0;

    TControlSkinPart m_skin;

private:
    void Changed();
    void UpdateRepaintStep();

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_lastPainted = 0;
    int m_repaintStep = 1;
    bool m_showPercent = false;
};

extern template class TLxProgressBarBase<vcl::TGraphicControl>;
extern template class TLxProgressBarBase<vcl::TCustomControl>;

class TLxProgressBar : public TLxProgressBarBase<vcl::TGraphicControl> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxProgressBar(vcl::TComponent* owner);
    // Transparent leaves the parent's face visible where the skin is not opaque.
    bool Transparent() const { return (ControlStyle & vcl::csOpaque) == 0; }
    void SetTransparent(bool on);

protected:
    void LoadSkin() override;
};

class TLxProgressBar2 : public TLxProgressBarBase<vcl::TCustomControl> {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxProgressBar2(vcl::TComponent* owner);
    // The parent's background under the bar.
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void WndProc(vcl::TMessage& message) override;
    void LoadSkin() override;
};

} // namespace lx
