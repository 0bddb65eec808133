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

    vcl::TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(vcl::TAlignment a) { SetLook(m_alignment, a); }
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout layout) { SetLook(m_layout, layout); }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on) { SetLook(m_wordWrap, on); }
    bool Transparent() const { return (ControlStyle & vcl::csOpaque) == 0; }
    void SetTransparent(bool on);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool on) { SetLook(m_showAccelChar, on); }
    String TrailLabel() const { return m_trailLabel; }
    void SetTrailLabel(const String& text) { SetLook(m_trailLabel, text); }
    int TrailSpacing() const { return m_trailSpacing; }
    void SetTrailSpacing(int spacing) { SetLook(m_trailSpacing, spacing); }
    bool IsHyperLink() const { return m_isHyperLink; }
    void SetIsHyperLink(bool on);
    THyperLinkUnderlineType UnderLineType() const { return m_underLineType; }
    void SetUnderLineType(THyperLinkUnderlineType type);
    String HyperLink() const { return m_hyperLink; }
    void SetHyperLink(const String& link);
    vcl::TColor ActiveFontColor() const { return m_activeFontColor; }
    void SetActiveFontColor(vcl::TColor color);
    vcl::TColor InactiveFontColor() const { return m_inactiveFontColor; }
    void SetInactiveFontColor(vcl::TColor color);
    bool MouseOver() const { return m_mouseOver; }
    bool MouseOverTrail() const { return m_mouseOverTrail; }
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
        if (field == value) return;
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

    vcl::TAlignment m_alignment = vcl::taLeftJustify;
    bool m_autoSize = true;
    TTextLayout m_layout = tlTop;
    bool m_wordWrap = false;
    bool m_showAccelChar = false;
    String m_trailLabel;
    int m_trailSpacing = 10;
    bool m_isHyperLink = false;
    THyperLinkUnderlineType m_underLineType = hlCover;
    String m_hyperLink;
    vcl::TColor m_activeFontColor = 204;
    vcl::TColor m_inactiveFontColor = 10027008;
    bool m_mouseOver = false;
    bool m_mouseOverTrail = false;
    int m_trailWidth = 0;
};

class TLxSkinImage : public vcl::TGraphicControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxSkinImage(vcl::TComponent* owner);
    ~TLxSkinImage() override;

    String SkinName() const { return MakeSkinPartName(m_skinItemName, m_skinPartId); }
    void SetSkinName(const String& name);
    TSkinItemPart* Part();
    bool Proportional() const { return m_proportional; }
    void SetProportional(bool on) { SetLook(m_proportional, on); }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool on) { SetLook(m_stretch, on); }
    bool Center() const { return m_center; }
    void SetCenter(bool on) { SetLook(m_center, on); }
    bool Transparent() const { return (ControlStyle & vcl::csOpaque) == 0; }
    void SetTransparent(bool on);
    bool AutoSize() const { return m_autoSize; }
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
        if (field == value) return;
        field = value;
        Invalidate();
    }
    void Refresh();

    String m_skinItemName;
    int32_t m_skinPartId = 0;
    TSkinItemPart* m_part = nullptr;
    unsigned m_generation = 0;
    bool m_proportional = false;
    bool m_stretch = false;
    bool m_center = true;
    bool m_autoSize = false;
    bool m_fillClient = false;
    std::unique_ptr<TControlSkinFrameAnimator> m_animator;
};

} // namespace lx
