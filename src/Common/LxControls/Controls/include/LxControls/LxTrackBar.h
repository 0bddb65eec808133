// The skinned horizontal slider of the editors and players: a thumb over a
// groove that fills up to the position like a progress bar, an optional cut
// range (two markers bounding a sub-range, joined by a coloured line) and
// optional ticks with an owner-draw hook. One skin item gives every look:
// part 0 the groove, 1 the thumb, 2 the cut-start and 3 the cut-end marker;
// each part's Position rule gives its margins and size.
#pragma once

#include <functional>
#include <vector>

#include "LxControls/SkinEngine.h"
#include "vcl/Controls.h"

namespace lx {

enum TTickStyle : BYTE { tkStandard = 0, tkOwnerDraw = 1 };
enum TCutPointer : BYTE { cpCutStart = 0, cpCutEnd = 1 };
extern const vcl::EnumInfo TickStyleInfo;

class TLxVideoTrackBar;
// Answers whether the standard tick is drawn at location.
using TDrawTickEvent = std::function<bool(TLxVideoTrackBar* sender, POINT location, int height, int tickIndex)>;
using TCutChangeEvent = std::function<void(TLxVideoTrackBar* sender, TCutPointer pointer)>;

// A tick: its value and its x in client coordinates.
struct TTrackTick {
    int Value;
    int X;
};

class TLxVideoTrackBar : public vcl::TGraphicControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxVideoTrackBar(vcl::TComponent* owner);

    String SkinName() const { return m_skinName; }
    void SetSkinName(const String& name);
    int Min() const { return m_min; }
    void SetMin(int value);
    int Max() const { return m_max; }
    void SetMax(int value);
    int Position() const { return m_position; }
    void SetPosition(int value);
    bool SlideVisible() const { return m_slideVisible; }
    void SetSlideVisible(bool on) { Store(m_slideVisible, on); }
    // Keeps Position inside the cut range as well.
    bool CutRangeSlide() const { return m_cutRangeSlide; }
    void SetCutRangeSlide(bool on);
    bool ShowCuts() const { return m_showCuts; }
    void SetShowCuts(bool on) { Store(m_showCuts, on); }
    int CutStartPos() const { return m_cutStart; }
    void SetCutStartPos(int value);
    int CutEndPos() const { return m_cutEnd; }
    void SetCutEndPos(int value);
    vcl::TColor CutRangeColor() const { return m_cutRangeColor; }
    void SetCutRangeColor(vcl::TColor color) { Store(m_cutRangeColor, color); }
    bool ShowTicks() const { return m_showTicks; }
    void SetShowTicks(bool on) { Store(m_showTicks, on); }
    TTickStyle TickStyle() const { return m_tickStyle; }
    void SetTickStyle(TTickStyle style) { Store(m_tickStyle, style); }
    vcl::TColor TickColor() const { return m_tickColor; }
    void SetTickColor(vcl::TColor color) { Store(m_tickColor, color); }
    int TickStep() const { return m_tickStep; }
    // Steps below 1 are ignored.
    void SetTickStep(int step);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on) { m_autoSize = on; }

    // Where the ticks fall: every multiple of TickStep in Min..Max, at most
    // one per pixel (the first value of a pixel wins). Empty without a groove.
    std::vector<TTrackTick> Ticks();
    // The value a thumb (or a cut marker) centred at x stands for.
    int ThumbValueAt(int x);
    int CutValueAt(int x, TCutPointer pointer);
    RECT ThumbRect();
    RECT CutRect(TCutPointer pointer);
    bool ThumbHot() const { return m_thumb.hot; }
    bool ThumbDown() const { return m_thumb.down; }

    TDrawTickEvent OnDrawTick;
    vcl::TNotifyEvent OnChanging;
    vcl::TNotifyEvent OnChange;
    TCutChangeEvent OnCutRangeChanging;
    TCutChangeEvent OnCutRangeChange;
    vcl::TNotifyEvent OnCutButtonDown;
    vcl::TNotifyEvent OnCutButtonUp;
    vcl::TNotifyEvent OnTrackButtonDown;
    vcl::TNotifyEvent OnTrackButtonUp;

protected:
    void Paint() override;
    void WndProc(vcl::TMessage& message) override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

private:
    // The thumb or a cut marker: hovered, dragged, and a cut's value at the press.
    struct Handle {
        bool hot = false;
        bool down = false;
        int pressValue = 0;
    };
    template <class V>
    void Store(V& field, V value)
    {
        if (field == value) return;
        field = value;
        Invalidate();
    }
    void LookUpSkin();
    TSkinItemPart* Part(int index);
    // Left of a w-wide element at value between the part's margins.
    int ElementLeft(TSkinItemPart* part, int value);
    int ValueAt(TSkinItemPart* part, int x, int offset);
    void ReapplyPosition() { SetPosition(m_position); }
    void UpdateHot(int x, int y);
    void ClearHot();
    void DrawGroove(TSkinItemPart* groove);
    void DrawTicks(TSkinItemPart* groove);
    void DrawCuts();

    String m_skinName = u"VideoTrackBar";
    TSkinItem* m_item = nullptr;
    unsigned m_generation = 0;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    bool m_slideVisible = true;
    bool m_cutRangeSlide = false;
    bool m_showCuts = false;
    int m_cutStart = 0;
    int m_cutEnd = 0;
    vcl::TColor m_cutRangeColor = vcl::clBlue;
    bool m_showTicks = false;
    TTickStyle m_tickStyle = tkStandard;
    vcl::TColor m_tickColor = vcl::clBtnShadow;
    int m_tickStep = 1;
    bool m_autoSize = false;
    Handle m_thumb;
    Handle m_cutStartHandle;
    Handle m_cutEndHandle;
};

// The same slider placed as a volume control.
class TLxVolumeTrackBar : public TLxVideoTrackBar {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxVolumeTrackBar(vcl::TComponent* owner) : TLxVideoTrackBar(owner) {}
};

} // namespace lx
