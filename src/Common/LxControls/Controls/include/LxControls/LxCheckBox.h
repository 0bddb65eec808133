// Check box and radio button: focusable controls that draw a mark from a
// skin item (part 0 the checked look, part 1 the unchecked one) or, without
// a skin, a classic 13 x 13 mark, beside a caption that may wrap, be
// embossed when disabled or carry a shadow. With AutoSize they fit mark and
// caption. Checking a radio button unchecks the others of its GroupIndex on
// the same parent.
#pragma once

#include <memory>

#include "LxControls/LxCommon.h"
#include "LxControls/SkinAnimators.h"
#include "LxControls/SkinEngine.h"
#include "vcl/StdCtrls.h"

namespace lx {

enum TTextLayout : BYTE { tlTop = 0, tlCenter = 1, tlBottom = 2 };
extern const vcl::EnumInfo TextLayoutInfo;
extern const vcl::EnumInfo LeftRightInfo;

// What the check box and the radio button share.
class TLxOptionControl : public vcl::TCustomControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    ~TLxOptionControl() override;

    String SkinName() const { return MakeSkinPartName(m_skinItemName, m_skinPartId); }
    void SetSkinName(const String& name);
    bool Checked() const { return m_checked; }
    virtual void SetChecked(bool on) = 0;
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on) { SetSizing(m_autoSize, on); }
    // taRightJustify puts the mark left of the caption, taLeftJustify right of it.
    vcl::TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(vcl::TAlignment a) { SetSizing(m_alignment, a == vcl::taLeftJustify ? a : vcl::taRightJustify); }
    int Spacing() const { return m_spacing; }
    void SetSpacing(int v) { SetSizing(m_spacing, v); }
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout v) { SetSizing(m_layout, v); }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on) { SetSizing(m_wordWrap, on); }
    bool Shadow() const { return m_shadow; }
    void SetShadow(bool on);
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);
    bool Pressed() const { return m_pressed; }
    // The looked-up item; looked up again after a skin reload.
    TSkinItem* SkinItem();
    bool HideFocus() const { return m_hideFocus; }

    void Loaded() override;
    // Fits the control to mark and caption (AutoSize only).
    void AdjustSize();

protected:
    TLxOptionControl(vcl::TComponent* owner, const String& skinItemName);
    void CreateParams(vcl::TCreateParams& params) override;
    void WndProc(vcl::TMessage& message) override;
    void Paint() override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    bool KeyUp(WORD& key, vcl::TShiftState shift) override;
    void SetPressed(bool on);
    void StoreChecked(bool on);
    void UpdateSkin();
    bool Hot() const { return m_hot; }
    // Space released on the control.
    virtual void SpaceUp() = 0;
    // The caption's accelerator was typed.
    virtual void Accelerator() = 0;
    virtual void DrawPlainMark(HDC dc, const RECT& rect) = 0;
    // The check box re-sizes after a skin update; the radio button after a new SkinName.
    virtual bool SizesOnSkinUpdate() const = 0;

private:
    template <class V>
    void SetSizing(V& field, V value)
    {
        if (field == value) return;
        field = value;
        AdjustSize();
        Invalidate();
    }
    void LookUpSkin();
    SIZE MarkSize();
    void DrawMark(const RECT& rect);
    // Measures (rect grows to the text) or draws the caption.
    void DrawCaption(RECT& rect, bool measure);
    UINT TextFlags();
    void StopFade();

    TSkinItem* m_skinItem = nullptr;
    unsigned m_skinGeneration = 0;
    int32_t m_skinPartId = 0;
    String m_skinItemName;
    bool m_pressed = false;
    bool m_checked = false;
    bool m_shadow = false;
    TTextLayout m_layout = tlCenter;
    bool m_autoSize = true;
    int m_spacing = 4;
    vcl::TAlignment m_alignment = vcl::taRightJustify;
    bool m_wordWrap = false;
    bool m_hideFocus = false;
    bool m_hot = false;
    std::unique_ptr<TControlSkinFrameAnimator> m_markAnimator;
    std::unique_ptr<TControlSkinFadeAnimator> m_fade;
};

class TLxCheckBox : public TLxOptionControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCheckBox(vcl::TComponent* owner);
    void SetChecked(bool on) override;
    void Click() override;

protected:
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void SpaceUp() override;
    void Accelerator() override;
    void DrawPlainMark(HDC dc, const RECT& rect) override;
    bool SizesOnSkinUpdate() const override { return true; }
};

class TLxRadioButton : public TLxOptionControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxRadioButton(vcl::TComponent* owner);
    void SetChecked(bool on) override;
    void Click() override;
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index) { m_groupIndex = index; }

protected:
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void SpaceUp() override;
    void Accelerator() override;
    void DrawPlainMark(HDC dc, const RECT& rect) override;
    bool SizesOnSkinUpdate() const override { return false; }

private:
    int m_groupIndex = 0;
};

} // namespace lx
