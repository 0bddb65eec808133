// Containers every window uses. TLxPanel is a plain container painted from
// one skin part (item "Panel"), transparent over its parent when the part is;
// it is also the base of the category panels. TLxGroupBox draws its frame
// from a skin part ("GroupBox") with the caption cut into it, or the classic
// etched frame without one. TLxListBox is the class library's list box with
// skinned non-client scroll bars and, without Ctl3D, a one-pixel border in
// BorderColor.
//
// All three look their part up again on CM_SKINCHANGED.
#pragma once

#include <memory>

#include "LxControls/NCScrollBar.h"
#include "LxControls/SkinEngine.h"
#include "vcl/StdCtrls.h"

namespace lx {

class TLxPanel : public vcl::TCustomControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxPanel(vcl::TComponent* owner);

    // "Item" or "Item(partId)"; the default item is "Panel".
    String SkinName() const { return m_skin.GetSkinName(); }
    void SetSkinName(const String& name);
    // The parent's background shows through (the class library's ParentBackground).
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);
    // The looked-up part; null when the skin has no such item or part.
    TSkinItemPart* SkinPart() { return m_skin.Part(); }

    void Loaded() override;

protected:
    void Paint() override;
    void WndProc(vcl::TMessage& message) override;
    // Looks the part up, applies it and repaints.
    void LookUpSkin();

private:
    TControlSkinPart m_skin;
};

class TLxCustomGroupBox : public vcl::TCustomControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomGroupBox(vcl::TComponent* owner);

    String SkinName() const { return m_skin.GetSkinName(); }
    void SetSkinName(const String& name);
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);
    // Classic look only: an etched frame with Ctl3D, a flat one without.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);
    TSkinItemPart* SkinPart() { return m_skin.Part(); }

    void Loaded() override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void AdjustClientRect(RECT& rect) override;
    void Paint() override;
    void WndProc(vcl::TMessage& message) override;

private:
    void LookUpSkin();
    // The state for the current look, with the canvas's font set for the caption.
    TSkinItemState* PrepareCanvas();
    // While painting: the caption's place (empty without a caption) and the
    // frame's, in client coordinates.
    RECT CaptionRect();
    RECT FrameRect();
    void Relayout();

    TControlSkinPart m_skin;
    bool m_ctl3D = true;
    bool m_mouseIn = false;
};

class TLxGroupBox : public TLxCustomGroupBox {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxGroupBox(vcl::TComponent* owner) : TLxCustomGroupBox(owner) {}
};

class TLxListBox : public vcl::TListBox {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxListBox(vcl::TComponent* owner);
    ~TLxListBox() override;

    TNCScrollBar* ScrollBar() const { return m_scrollBar.get(); }
    // Copies the settings of another bar into the list box's own.
    void SetScrollBar(const TNCScrollBar& bar) { m_scrollBar->Assign(bar); }
    vcl::TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(vcl::TColor colour);
    vcl::TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(vcl::TBorderStyle style);
    // With Ctl3D the system's sunken edge, without it the flat border.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);
    bool FlatBorder() const { return m_borderStyle == vcl::bsSingle && !m_ctl3D; }

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(vcl::TMessage& message) override;

private:
    std::unique_ptr<TNCScrollBar> m_scrollBar;
    vcl::TColor m_borderColor = vcl::clWindowFrame;
    vcl::TBorderStyle m_borderStyle = vcl::bsSingle;
    bool m_ctl3D = true;
};

} // namespace lx
