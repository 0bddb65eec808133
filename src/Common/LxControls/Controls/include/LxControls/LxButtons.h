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

class TLxSkinButton : public vcl::TGraphicControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxSkinButton(vcl::TComponent* owner);
    ~TLxSkinButton() override;

    enum TState : BYTE { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };

    String SkinName() const { return Skin.GetSkinName(); }
    void SetSkinName(const String& name);
    String GlyphSkinName() const { return GlyphSkin.GetSkinName(); }
    void SetGlyphSkinName(const String& name);
    vcl::TPicture* Glyph() const { return glyph_.get(); }
    void SetGlyph(vcl::TPicture* picture);

    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);
    bool Down() const { return down_; }
    void SetDown(bool down);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool on);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool on) { exclusive_ = on; }
    TLxButtonLayout Layout() const { return layout_; }
    void SetLayout(TLxButtonLayout v) { SetLook(layout_, v); }
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { SetLook(spacing_, v); }
    int Margin() const { return margin_; }
    void SetMargin(int v);
    int DownOffset() const { return downOffset_; }
    void SetDownOffset(int v) { SetLook(downOffset_, v); }
    vcl::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(vcl::TAlignment v) { SetLook(alignment_, v); }
    TLxVerticalAlignment VerticalAlignment() const { return verticalAlignment_; }
    void SetVerticalAlignment(TLxVerticalAlignment v) { SetLook(verticalAlignment_, v); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { SetLook(wordWrap_, v); }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { SetLook(stretch_, v); }
    bool ThemedFrame() const { return themedFrame_; }
    void SetThemedFrame(bool v) { SetLook(themedFrame_, v); }
    bool SkinStretch() const { return skinStretch_; }
    TState State() const { return state_; }
    bool MouseInControl() const { return mouseInControl_; }

    void Loaded() override;

    TControlSkinPart Skin;
    TControlSkinPart GlyphSkin;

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
        if (field == value)
            return;
        field = value;
        Invalidate();
    }
    void UpdateFace();
    void UpdateGlyph();
    void TellGroup();
    void ButtonPressed(vcl::TMessage& m);
    bool LookCanChange();
    void SetState(TState state);
    void SetMouseInControl(bool on);
    bool Inside(int x, int y);
    bool PaintedDown() const { return state_ == bsDown || down_; }
    // Measures (rect grows to the text) or draws the caption.
    void DrawCaption(RECT& rect, UINT flags, bool measure);

    int groupIndex_ = 0;
    bool down_ = false;
    bool dragging_ = false;
    bool allowAllUp_ = false;
    TLxButtonLayout layout_ = blGlyphLeft;
    int spacing_ = 4;
    bool transparent_ = true;
    int margin_ = 4;
    bool mouseInControl_ = false;
    TLxVerticalAlignment verticalAlignment_ = taVerticalCenter;
    bool exclusive_ = false;
    int downOffset_ = 1;
    vcl::TAlignment alignment_ = vcl::taCenter;
    bool wordWrap_ = false;
    std::unique_ptr<vcl::TPicture> glyph_;
    bool skinStretch_ = false;
    bool stretch_ = true;
    bool themedFrame_ = false;
    TState state_ = bsUp;
    std::unique_ptr<TControlSkinFadeAnimator> fade_;
};

class TLxCustomButton : public vcl::TCustomControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomButton(vcl::TComponent* owner);
    ~TLxCustomButton() override;

    String SkinName() const { return Skin.GetSkinName(); }
    void SetSkinName(const String& name);
    String GlyphSkinName() const { return GlyphSkin.GetSkinName(); }
    void SetGlyphSkinName(const String& name);
    vcl::TPicture* Glyph() const { return glyph_.get(); }
    void SetGlyph(vcl::TPicture* picture);

    bool Default() const { return default_; }
    void SetDefault(bool on);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool on) { cancel_ = on; }
    vcl::TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(vcl::TModalResult r) { modalResult_ = r; }
    TLxButtonLayout Layout() const { return layout_; }
    void SetLayout(TLxButtonLayout v) { SetLook(layout_, v); }
    vcl::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(vcl::TAlignment v) { SetLook(alignment_, v); }
    TLxVerticalAlignment VerticalAlignment() const { return verticalAlignment_; }
    void SetVerticalAlignment(TLxVerticalAlignment v) { SetLook(verticalAlignment_, v); }
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { SetLook(spacing_, v); }
    int Margin() const { return margin_; }
    void SetMargin(int v) { SetLook(margin_, v); }
    bool DownOffset() const { return downOffset_; }
    void SetDownOffset(bool v) { SetLook(downOffset_, v); }
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);
    bool Active() const { return active_; }
    bool Pressed() const { return pressed_; }

    void Loaded() override;
    void Click() override;

    TControlSkinPart Skin;
    TControlSkinPart GlyphSkin;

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
        if (field == value)
            return;
        field = value;
        Invalidate();
    }
    void UpdateFace();
    void UpdateGlyph();
    void DialogKey(vcl::TMessage& m);
    void SetPressed(bool on);
    void SetActive(bool on);
    bool LookCanChange();

    bool active_ = false;
    bool downOffset_ = true;
    bool pressed_ = false;
    TLxButtonLayout layout_ = blGlyphLeft;
    vcl::TAlignment alignment_ = vcl::taCenter;
    std::unique_ptr<vcl::TPicture> glyph_;
    bool cancel_ = false;
    bool default_ = false;
    vcl::TModalResult modalResult_ = vcl::mrNone;
    int spacing_ = 4;
    int margin_ = 4;
    TLxVerticalAlignment verticalAlignment_ = taVerticalCenter;
    bool mouseIn_ = false;
    std::unique_ptr<TControlSkinFadeAnimator> fade_;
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
