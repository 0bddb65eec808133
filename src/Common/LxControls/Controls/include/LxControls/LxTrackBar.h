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
using TDrawTickEvent =
    std::function<bool(TLxVideoTrackBar* sender, POINT location, int height, int tickIndex)>;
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

    String SkinName() const { return skinName_; }
    void SetSkinName(const String& name);
    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int Position() const { return position_; }
    void SetPosition(int value);
    bool SlideVisible() const { return slideVisible_; }
    void SetSlideVisible(bool on) { Store(slideVisible_, on); }
    // Keeps Position inside the cut range as well.
    bool CutRangeSlide() const { return cutRangeSlide_; }
    void SetCutRangeSlide(bool on);
    bool ShowCuts() const { return showCuts_; }
    void SetShowCuts(bool on) { Store(showCuts_, on); }
    int CutStartPos() const { return cutStart_; }
    void SetCutStartPos(int value);
    int CutEndPos() const { return cutEnd_; }
    void SetCutEndPos(int value);
    vcl::TColor CutRangeColor() const { return cutRangeColor_; }
    void SetCutRangeColor(vcl::TColor color) { Store(cutRangeColor_, color); }
    bool ShowTicks() const { return showTicks_; }
    void SetShowTicks(bool on) { Store(showTicks_, on); }
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle style) { Store(tickStyle_, style); }
    vcl::TColor TickColor() const { return tickColor_; }
    void SetTickColor(vcl::TColor color) { Store(tickColor_, color); }
    int TickStep() const { return tickStep_; }
    // Steps below 1 are ignored.
    void SetTickStep(int step);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on) { autoSize_ = on; }

    // Where the ticks fall: every multiple of TickStep in Min..Max, at most
    // one per pixel (the first value of a pixel wins). Empty without a groove.
    std::vector<TTrackTick> Ticks();
    // The value a thumb (or a cut marker) centred at x stands for.
    int ThumbValueAt(int x);
    int CutValueAt(int x, TCutPointer pointer);
    RECT ThumbRect();
    RECT CutRect(TCutPointer pointer);
    bool ThumbHot() const { return thumb_.hot; }
    bool ThumbDown() const { return thumb_.down; }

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
        if (field == value)
            return;
        field = value;
        Invalidate();
    }
    void LookUpSkin();
    TSkinItemPart* Part(int index);
    // Left of a w-wide element at value between the part's margins.
    int ElementLeft(TSkinItemPart* part, int value);
    int ValueAt(TSkinItemPart* part, int x, int offset);
    void ReapplyPosition() { SetPosition(position_); }
    void UpdateHot(int x, int y);
    void ClearHot();
    void DrawGroove(TSkinItemPart* groove);
    void DrawTicks(TSkinItemPart* groove);
    void DrawCuts();

    String skinName_ = u"VideoTrackBar";
    TSkinItem* item_ = nullptr;
    unsigned generation_ = 0;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool slideVisible_ = true;
    bool cutRangeSlide_ = false;
    bool showCuts_ = false;
    int cutStart_ = 0;
    int cutEnd_ = 0;
    vcl::TColor cutRangeColor_ = vcl::clBlue;
    bool showTicks_ = false;
    TTickStyle tickStyle_ = tkStandard;
    vcl::TColor tickColor_ = vcl::clBtnShadow;
    int tickStep_ = 1;
    bool autoSize_ = false;
    Handle thumb_;
    Handle cutStartHandle_;
    Handle cutEndHandle_;
};

// The same slider placed as a volume control.
class TLxVolumeTrackBar : public TLxVideoTrackBar {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxVolumeTrackBar(vcl::TComponent* owner) : TLxVideoTrackBar(owner) {}
};

} // namespace lx
