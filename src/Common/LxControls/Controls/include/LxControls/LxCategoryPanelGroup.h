// A vertically scrolling container of collapsible panels. Each panel has a
// header strip in its non-client area (caption, expand/collapse chevron,
// optional custom button); clicking the header, or Enter, Space, Left and
// Right on a focused panel, collapses or expands it. In the mode "show one
// panel" exactly one panel is open and fills the group's remaining height.
// Headers, chevrons, the collapsed strip, the custom button and the body come
// from the parts 1 to 7 of one skin item ("CategoryPanelGroup"), with a
// gradient or picture header and a drawn chevron where a part is missing.
//
// The group places its panels itself, one below the other in list order, and
// scrolls them with its own (skinned) vertical scroll bar. A panel's child
// controls live on its surface, which is hidden while the panel is collapsed.
#pragma once

#include <memory>
#include <vector>

#include "LxControls/LxPanels.h"
#include "LxControls/NCScrollBar.h"

namespace lx {

enum TCategoryPanelMode { cpmStandard, cpmShowOnePanel };
enum THeaderStyle { hsGradient, hsImage, hsThemed };
enum TGradientDirection { gdHorizontal, gdVertical };
extern const vcl::EnumInfo CategoryPanelModeInfo;
extern const vcl::EnumInfo HeaderStyleInfo;
extern const vcl::EnumInfo GradientDirectionInfo;

class TLxCustomCategoryPanelGroup;

// Holds a panel's child controls; transparent over the panel's body.
class TLxCategoryPanelSurface : public TLxPanel {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCategoryPanelSurface(vcl::TComponent* owner);
};

class TLxCustomCategoryPanel : public TLxPanel {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomCategoryPanel(vcl::TComponent* owner);
    ~TLxCustomCategoryPanel() override;

    static constexpr int kDefaultExpandedHeight = 200;
    enum THeaderState { hsNormal, hsHot, hsPressed };

    TLxCustomCategoryPanelGroup* Group() const { return group_; }
    TLxCategoryPanelSurface* Surface() const { return surface_; }
    bool Collapsed() const { return collapsed_; }
    void SetCollapsed(bool on);
    void Collapse();
    void Expand();
    vcl::TAlignment CaptionAlignment() const { return captionAlignment_; }
    void SetCaptionAlignment(vcl::TAlignment a);
    int CollapsedPanelHeight() const { return collapsedPanelHeight_; }
    void SetCollapsedPanelHeight(int height);
    // The chevron's images in the group's image list (-1: none); kept for form files.
    int CollapsedImageIndex() const { return imageIndex_[0]; }
    void SetCollapsedImageIndex(int i) { imageIndex_[0] = i; }
    int CollapsedHotImageIndex() const { return imageIndex_[1]; }
    void SetCollapsedHotImageIndex(int i) { imageIndex_[1] = i; }
    int CollapsedPressedImageIndex() const { return imageIndex_[2]; }
    void SetCollapsedPressedImageIndex(int i) { imageIndex_[2] = i; }
    int ExpandedImageIndex() const { return imageIndex_[3]; }
    void SetExpandedImageIndex(int i) { imageIndex_[3] = i; }
    int ExpandedHotImageIndex() const { return imageIndex_[4]; }
    void SetExpandedHotImageIndex(int i) { imageIndex_[4] = i; }
    int ExpandedPressedImageIndex() const { return imageIndex_[5]; }
    void SetExpandedPressedImageIndex(int i) { imageIndex_[5] = i; }
    // The item whose parts 1 to 7 draw the header, strip, body and buttons.
    String HeaderSkinName() const { return headerSkinName_; }
    void SetHeaderSkinName(const String& name);
    TSkinItemPart* HeaderPart(int index);

    int HeaderHeight() const;
    int CollapsedHeight() const { return HeaderHeight() + collapsedPanelHeight_; }
    int ExpandedHeight() const { return expandedHeight_; }
    THeaderState HeaderState() const { return headerState_; }
    // Header layout in window coordinates.
    RECT ChevronRect();
    RECT CaptionRect();
    RECT CustomButtonRect();
    // Repaints the header (the non-client area).
    void RepaintHeader();

    vcl::TNotifyEvent OnCollapse;
    vcl::TNotifyEvent OnExpand;
    vcl::TNotifyEvent OnCustomBtnOnClick;

    void SetParent(vcl::TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    void GetChildren(const std::function<void(vcl::TComponent*)>& proc, vcl::TComponent* root) override;
    vcl::TComponent* GetChildParent() override;
    void DefineProperties(vcl::TFiler* filer) override;

protected:
    void WndProc(vcl::TMessage& message) override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;

private:
    friend class TLxCustomCategoryPanelGroup;
    void LookUpHeaderParts();
    // Sets the height without the guard that keeps a collapsed panel's height.
    void ForceHeight(int height);
    void FrameChanged();
    void Toggle();
    void SetHeaderState(THeaderState state);
    void HeaderMouseUp();
    void PaintHeader(HDC dc);
    void DrawHeaderBackground(vcl::TCanvas* canvas, const RECT& header);
    void DrawChevron(vcl::TCanvas* canvas);
    void DrawCustomButton(vcl::TCanvas* canvas);
    void DrawCaption(vcl::TCanvas* canvas);
    void DrawCollapsedStrip(vcl::TCanvas* canvas);
    bool OverHeader(POINT window);
    bool OverCustomButton(POINT window);
    POINT WindowPoint(LPARAM screen);
    void EraseBody(vcl::TMessage& m);

    TLxCustomCategoryPanelGroup* group_ = nullptr;
    TLxCategoryPanelSurface* surface_ = nullptr;
    bool collapsed_ = false;
    bool inProgress_ = false;
    bool tracking_ = false;
    bool overCustomButton_ = true;
    int expandedHeight_ = kDefaultExpandedHeight;
    int collapsedPanelHeight_ = 6;
    vcl::TAlignment captionAlignment_ = vcl::taLeftJustify;
    THeaderState headerState_ = hsNormal;
    int imageIndex_[6] = {-1, -1, -1, -1, -1, -1};
    String headerSkinName_ = u"CategoryPanelGroup";
    TSkinItemPart* parts_[8] = {};
    unsigned partsGeneration_ = 0;
};

class TLxCategoryPanel : public TLxCustomCategoryPanel {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCategoryPanel(vcl::TComponent* owner) : TLxCustomCategoryPanel(owner) {}
};

class TLxCustomCategoryPanelGroup : public vcl::TScrollingWinControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomCategoryPanelGroup(vcl::TComponent* owner);
    ~TLxCustomCategoryPanelGroup() override;

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    TLxCustomCategoryPanel* Panels(int index) const { return panels_.at(static_cast<size_t>(index)); }
    int IndexOf(const TLxCustomCategoryPanel* panel) const;
    void CollapseAll();
    void ExpandAll();

    TCategoryPanelMode CategoryPanelMode() const { return mode_; }
    void SetCategoryPanelMode(TCategoryPanelMode mode);
    vcl::TAlignment CaptionAlignment() const { return captionAlignment_; }
    void SetCaptionAlignment(vcl::TAlignment a);
    vcl::TAlignment ChevronAlignment() const { return chevronAlignment_; }
    void SetChevronAlignment(vcl::TAlignment a) { SetLook(chevronAlignment_, a); }
    vcl::TAlignment CustomBtnAlignment() const { return customBtnAlignment_; }
    void SetCustomBtnAlignment(vcl::TAlignment a) { SetLook(customBtnAlignment_, a); }
    vcl::TAlignment HeaderAlignment() const { return headerAlignment_; }
    void SetHeaderAlignment(vcl::TAlignment a) { headerAlignment_ = a; }
    vcl::TColor ChevronColor() const { return chevronColor_; }
    void SetChevronColor(vcl::TColor c) { SetLook(chevronColor_, c); }
    vcl::TColor ChevronHotColor() const { return chevronHotColor_; }
    void SetChevronHotColor(vcl::TColor c) { SetLook(chevronHotColor_, c); }
    vcl::TColor GradientBaseColor() const { return gradientBaseColor_; }
    void SetGradientBaseColor(vcl::TColor c) { SetLook(gradientBaseColor_, c); }
    vcl::TColor GradientColor() const { return gradientColor_; }
    void SetGradientColor(vcl::TColor c) { SetLook(gradientColor_, c); }
    TGradientDirection GradientDirection() const { return gradientDirection_; }
    void SetGradientDirection(TGradientDirection d) { SetLook(gradientDirection_, d); }
    THeaderStyle HeaderStyle() const { return headerStyle_; }
    void SetHeaderStyle(THeaderStyle s) { SetLook(headerStyle_, s); }
    vcl::TFont* HeaderFont() const { return headerFont_.get(); }
    void SetHeaderFont(vcl::TFont* font);
    vcl::TPicture* HeaderImage() const { return headerImage_.get(); }
    void SetHeaderImage(vcl::TPicture* picture);
    int HeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(int height);
    int CollapsedPanelHeight() const { return collapsedPanelHeight_; }
    void SetCollapsedPanelHeight(int height);
    String SkinName() const { return skinName_; }
    void SetSkinName(const String& name);
    TNCScrollBar* ScrollBar() const { return scrollBar_.get(); }
    void SetScrollBar(const TNCScrollBar& bar) { scrollBar_->Assign(bar); }

    // Places the panels one below the other from the scroll position and
    // sets the scroll range to their total height.
    void LayoutPanels();
    // In the mode "show one panel": keeps the first open panel (or opens the
    // first one) and gives it the height the others leave.
    void Arrange();
    void ScrollInView(TLxCustomCategoryPanel* panel);
    void RepaintHeaders();

    void Loaded() override;

protected:
    void CreateWnd() override;
    void WndProc(vcl::TMessage& message) override;

private:
    friend class TLxCustomCategoryPanel;
    template <class V>
    void SetLook(V& field, V value)
    {
        if (field == value)
            return;
        field = value;
        if (!(ComponentState() & vcl::csLoading))
            RepaintHeaders();
    }
    void AddPanel(TLxCustomCategoryPanel* panel);
    void RemovePanel(TLxCustomCategoryPanel* panel);
    // Collapses every panel but `open`, expands `open`, then arranges.
    void OpenOnly(TLxCustomCategoryPanel* open);

    std::vector<TLxCustomCategoryPanel*> panels_;
    std::unique_ptr<TNCScrollBar> scrollBar_;
    std::unique_ptr<vcl::TFont> headerFont_;
    std::unique_ptr<vcl::TPicture> headerImage_;
    TCategoryPanelMode mode_ = cpmStandard;
    vcl::TAlignment captionAlignment_ = vcl::taLeftJustify;
    vcl::TAlignment chevronAlignment_ = vcl::taLeftJustify;
    vcl::TAlignment customBtnAlignment_ = vcl::taRightJustify;
    vcl::TAlignment headerAlignment_ = vcl::taLeftJustify;
    vcl::TColor chevronColor_ = vcl::clBlack;
    vcl::TColor chevronHotColor_ = vcl::clGray;
    vcl::TColor gradientBaseColor_ = 0xF0F0F0;
    vcl::TColor gradientColor_ = 0xC0C0C0;
    TGradientDirection gradientDirection_ = gdVertical;
    THeaderStyle headerStyle_ = hsGradient;
    int headerHeight_ = 24;
    int collapsedPanelHeight_ = 6;
    String skinName_ = u"CategoryPanelGroup";
};

class TLxCategoryPanelGroup : public TLxCustomCategoryPanelGroup {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCategoryPanelGroup(vcl::TComponent* owner) : TLxCustomCategoryPanelGroup(owner) {}
};

} // namespace lx
