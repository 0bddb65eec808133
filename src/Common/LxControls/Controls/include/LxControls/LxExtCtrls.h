// Labels and skinned pictures. TLxLabel is a text label with an optional
// hyperlink mode (hover colours, an underline rule, opening its link on a
// click) and an optional trailing second text with its own click event.
// TLxSkinImage shows one part of a skin item, animated when the part is.
#pragma once

#include <functional>
#include <memory>

#include "LxControls/LxCheckBox.h"
#include "LxControls/SkinAnimators.h"
#include "LxControls/SkinEngine.h"
#include "vcl/Controls.h"
#include "vcl/StdCtrls.h"

namespace lx {

enum THyperLinkUnderlineType : BYTE { hlNever = 0, hlAlways = 1, hlCover = 2 };
extern const vcl::EnumInfo HyperLinkUnderlineInfo;

// Opens a link with the desktop's URL handler. Only http, https and mailto
// addresses are opened; anything else (a file, a program, a bare word)
// answers false without being handed on.
bool OpenHyperLink(const String& link);
// Whether OpenHyperLink would hand the link on.
bool IsOpenableHyperLink(const String& link);
// Replaces the desktop's URL handler (null restores it); answers the previous
// one. It is handed the checked address in its normalised form.
using TUrlOpener = std::function<bool(const String& url)>;
TUrlOpener SetUrlOpener(TUrlOpener opener);

class TLxLabel : public vcl::TGraphicControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxLabel(vcl::TComponent* owner);

    vcl::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(vcl::TAlignment a) { SetLook(alignment_, a); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout) { SetLook(layout_, layout); }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on) { SetLook(wordWrap_, on); }
    bool Transparent() const { return (ControlStyle & vcl::csOpaque) == 0; }
    void SetTransparent(bool on);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool on) { SetLook(showAccelChar_, on); }
    String TrailLabel() const { return trailLabel_; }
    void SetTrailLabel(const String& text) { SetLook(trailLabel_, text); }
    int TrailSpacing() const { return trailSpacing_; }
    void SetTrailSpacing(int spacing) { SetLook(trailSpacing_, spacing); }
    bool IsHyperLink() const { return isHyperLink_; }
    void SetIsHyperLink(bool on);
    THyperLinkUnderlineType UnderLineType() const { return underLineType_; }
    void SetUnderLineType(THyperLinkUnderlineType type);
    String HyperLink() const { return hyperLink_; }
    void SetHyperLink(const String& link);
    vcl::TColor ActiveFontColor() const { return activeFontColor_; }
    void SetActiveFontColor(vcl::TColor color);
    vcl::TColor InactiveFontColor() const { return inactiveFontColor_; }
    void SetInactiveFontColor(vcl::TColor color);
    bool MouseOver() const { return mouseOver_; }
    bool MouseOverTrail() const { return mouseOverTrail_; }
    // Fits the control to its caption and trail text (AutoSize only).
    void AdjustBounds();

    vcl::TNotifyEvent OnTrailLabelClick;

    void Click() override;

protected:
    void Paint() override;
    void WndProc(vcl::TMessage& message) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;

private:
    template <class V>
    void SetLook(V& field, V value)
    {
        if (field == value)
            return;
        field = value;
        AdjustBounds();
        Invalidate();
    }
    // Draws (or with DT_CALCRECT measures) caption and trail text into rect;
    // needs the canvas on a DC.
    void DrawLabel(RECT& rect, UINT flags);
    void ApplyLinkLook(bool active);
    // Measures the trail text on the canvas's DC and keeps the width.
    int TrailWidth();
    UINT TextFlags() const;

    vcl::TAlignment alignment_ = vcl::taLeftJustify;
    bool autoSize_ = true;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    bool showAccelChar_ = false;
    String trailLabel_;
    int trailSpacing_ = 10;
    bool isHyperLink_ = false;
    THyperLinkUnderlineType underLineType_ = hlCover;
    String hyperLink_;
    vcl::TColor activeFontColor_ = 204;
    vcl::TColor inactiveFontColor_ = 10027008;
    bool mouseOver_ = false;
    bool mouseOverTrail_ = false;
    int trailWidth_ = 0;
};

class TLxSkinImage : public vcl::TGraphicControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxSkinImage(vcl::TComponent* owner);
    ~TLxSkinImage() override;

    String SkinName() const { return MakeSkinPartName(skinItemName_, skinPartId_); }
    void SetSkinName(const String& name);
    TSkinItemPart* Part();
    bool Proportional() const { return proportional_; }
    void SetProportional(bool on) { SetLook(proportional_, on); }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on) { SetLook(stretch_, on); }
    bool Center() const { return center_; }
    void SetCenter(bool on) { SetLook(center_, on); }
    bool Transparent() const { return (ControlStyle & vcl::csOpaque) == 0; }
    void SetTransparent(bool on);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    // Where a w x h state is drawn in the client area.
    RECT DestRect(int w, int h);
    void Loaded() override;

protected:
    void Paint() override;
    void WndProc(vcl::TMessage& message) override;

private:
    template <class V>
    void SetLook(V& field, V value)
    {
        if (field == value)
            return;
        field = value;
        Invalidate();
    }
    void Refresh();

    String skinItemName_;
    int32_t skinPartId_ = 0;
    TSkinItemPart* part_ = nullptr;
    unsigned generation_ = 0;
    bool proportional_ = false;
    bool stretch_ = false;
    bool center_ = true;
    bool autoSize_ = false;
    bool fillClient_ = false;
    std::unique_ptr<TControlSkinFrameAnimator> animator_;
};

} // namespace lx
