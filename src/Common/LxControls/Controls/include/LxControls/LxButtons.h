// Skinned push buttons. TLxSkinButton is windowless, never takes the focus
// and can act as a check button or, in a group of buttons sharing a
// GroupIndex on one parent, as a radio button. TLxButton is the focusable
// dialog button with Default, Cancel and ModalResult. Both draw a face part
// and a glyph part of the current skin, cross-fade between their normal and
// hot looks, and place glyph and caption with CalcButtonLayout.
#pragma once

#include <memory>

#include "LxControls/LxCommon.h"
#include "LxControls/SkinAnimators.h"
#include "LxControls/SkinEngine.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace lx {

extern const vcl::EnumInfo LxButtonLayoutInfo;
extern const vcl::EnumInfo LxVerticalAlignmentInfo;

// The face and glyph parts and the glyph picture both buttons have. A new
// part name looks the part up again through the button's own update.
class TButtonSkins {
public:
    String SkinName() const { return Skin.GetSkinName(); }
    void SetSkinName(const String& name);
    String GlyphSkinName() const { return GlyphSkin.GetSkinName(); }
    void SetGlyphSkinName(const String& name);
    vcl::TPicture* Glyph() const { return m_glyph.get(); }
    void SetGlyph(vcl::TPicture* picture);

    TControlSkinPart Skin;
    TControlSkinPart GlyphSkin;

protected:
    explicit TButtonSkins(vcl::TControl* button);
    virtual ~TButtonSkins();
    TButtonSkins(const TButtonSkins&) = delete;
    TButtonSkins& operator=(const TButtonSkins&) = delete;
    virtual void UpdateFace() = 0;
    virtual void UpdateGlyph() = 0;

private:
    vcl::TControl* m_button;
    std::unique_ptr<vcl::TPicture> m_glyph;
};

class TLxSkinButton : public vcl::TGraphicControl, public TButtonSkins {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxSkinButton(vcl::TComponent* owner);
    ~TLxSkinButton() override;

    enum TState : BYTE { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return m_down; }
    void SetDown(bool down);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool on);
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool on) { m_exclusive = on; }
    TLxButtonLayout Layout() const { return m_layout; }
    void SetLayout(TLxButtonLayout v) { SetLook(m_layout, v); }
    int Spacing() const { return m_spacing; }
    void SetSpacing(int v) { SetLook(m_spacing, v); }
    int Margin() const { return m_margin; }
    void SetMargin(int v);
    int DownOffset() const { return m_downOffset; }
    void SetDownOffset(int v) { SetLook(m_downOffset, v); }
    vcl::TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(vcl::TAlignment v) { SetLook(m_alignment, v); }
    TLxVerticalAlignment VerticalAlignment() const { return m_verticalAlignment; }
    void SetVerticalAlignment(TLxVerticalAlignment v) { SetLook(m_verticalAlignment, v); }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool v) { SetLook(m_wordWrap, v); }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool v) { SetLook(m_stretch, v); }
    bool ThemedFrame() const { return m_themedFrame; }
    void SetThemedFrame(bool v) { SetLook(m_themedFrame, v); }
    bool SkinStretch() const { return m_skinStretch; }
    TState State() const { return m_state; }
    bool MouseInControl() const { return m_mouseInControl; }

    void Loaded() override;

protected:
    void WndProc(vcl::TMessage& message) override;
    void Paint() override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

private:
    template <class V>
    void SetLook(V& field, V value)
    {
        if (field == value) return;
        field = value;
        Invalidate();
    }
    void UpdateFace() override;
    void UpdateGlyph() override;
    void TellGroup();
    void ButtonPressed(vcl::TMessage& m);
    bool LookCanChange();
    void SetState(TState state);
    void SetMouseInControl(bool on);
    bool Inside(int x, int y);
    bool PaintedDown() const { return m_state == bsDown || m_down; }
    // Measures (rect grows to the text) or draws the caption.
    void DrawCaption(RECT& rect, UINT flags, bool measure);

    int m_groupIndex = 0;
    bool m_down = false;
    bool m_dragging = false;
    bool m_allowAllUp = false;
    TLxButtonLayout m_layout = blGlyphLeft;
    int m_spacing = 4;
    bool m_transparent = true;
    int m_margin = 4;
    bool m_mouseInControl = false;
    TLxVerticalAlignment m_verticalAlignment = taVerticalCenter;
    bool m_exclusive = false;
    int m_downOffset = 1;
    vcl::TAlignment m_alignment = vcl::taCenter;
    bool m_wordWrap = false;
    bool m_skinStretch = false;
    bool m_stretch = true;
    bool m_themedFrame = false;
    TState m_state = bsUp;
    std::unique_ptr<TControlSkinFadeAnimator> m_fade;
};

class TLxCustomButton : public vcl::TCustomControl, public TButtonSkins {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomButton(vcl::TComponent* owner);
    ~TLxCustomButton() override;

    bool Default() const { return m_default; }
    void SetDefault(bool on);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool on) { m_cancel = on; }
    vcl::TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(vcl::TModalResult r) { m_modalResult = r; }
    TLxButtonLayout Layout() const { return m_layout; }
    void SetLayout(TLxButtonLayout v) { SetLook(m_layout, v); }
    vcl::TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(vcl::TAlignment v) { SetLook(m_alignment, v); }
    TLxVerticalAlignment VerticalAlignment() const { return m_verticalAlignment; }
    void SetVerticalAlignment(TLxVerticalAlignment v) { SetLook(m_verticalAlignment, v); }
    int Spacing() const { return m_spacing; }
    void SetSpacing(int v) { SetLook(m_spacing, v); }
    int Margin() const { return m_margin; }
    void SetMargin(int v) { SetLook(m_margin, v); }
    bool DownOffset() const { return m_downOffset; }
    void SetDownOffset(bool v) { SetLook(m_downOffset, v); }
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);
    bool Active() const { return m_active; }
    bool Pressed() const { return m_pressed; }

    void Loaded() override;
    void Click() override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(vcl::TMessage& message) override;
    void Paint() override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    bool KeyUp(WORD& key, vcl::TShiftState shift) override;

private:
    template <class V>
    void SetLook(V& field, V value)
    {
        if (field == value) return;
        field = value;
        Invalidate();
    }
    void UpdateFace() override;
    void UpdateGlyph() override;
    void DialogKey(vcl::TMessage& m);
    void SetPressed(bool on);
    void SetActive(bool on);
    bool LookCanChange();

    bool m_active = false;
    bool m_downOffset = true;
    bool m_pressed = false;
    TLxButtonLayout m_layout = blGlyphLeft;
    vcl::TAlignment m_alignment = vcl::taCenter;
    bool m_cancel = false;
    bool m_default = false;
    vcl::TModalResult m_modalResult = vcl::mrNone;
    int m_spacing = 4;
    int m_margin = 4;
    TLxVerticalAlignment m_verticalAlignment = taVerticalCenter;
    bool m_mouseIn = false;
    std::unique_ptr<TControlSkinFadeAnimator> m_fade;
};

class TLxButton : public TLxCustomButton {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxButton(vcl::TComponent* owner) : TLxCustomButton(owner) {}
};

// The glyph's size: a picture's own, else state 0 of the glyph part, else 0 x 0.
SIZE GlyphSize(vcl::TPicture* picture, TControlSkinPart& glyphSkin);
// Draws a picture glyph at (x, y) in its own size; greyscale when disabled
// (bitmaps and other raster pictures only).
void DrawGlyphPicture(vcl::TCanvas* canvas, vcl::TPicture* picture, int x, int y, bool enabled);
// Draws the state of a bound part with its frame animator's current frame.
void DrawSkinState(vcl::TCanvas* canvas, TControlSkinPart& skin, TSkinItemState* state, const RECT& rect);

// Registers the controls of this library for creation by class name.
void RegisterControlClasses();

} // namespace lx
