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

    TLxCustomCategoryPanelGroup* Group() const { return m_group; }
    TLxCategoryPanelSurface* Surface() const { return m_surface; }
    bool Collapsed() const { return m_collapsed; }
    void SetCollapsed(bool on);
    void Collapse();
    void Expand();
    vcl::TAlignment CaptionAlignment() const { return m_captionAlignment; }
    void SetCaptionAlignment(vcl::TAlignment a);
    int CollapsedPanelHeight() const { return m_collapsedPanelHeight; }
    void SetCollapsedPanelHeight(int height);
    // The chevron's images in the group's image list (-1: none); kept for form files.
    int CollapsedImageIndex() const { return m_imageIndex[0]; }
    void SetCollapsedImageIndex(int i) { m_imageIndex[0] = i; }
    int CollapsedHotImageIndex() const { return m_imageIndex[1]; }
    void SetCollapsedHotImageIndex(int i) { m_imageIndex[1] = i; }
    int CollapsedPressedImageIndex() const { return m_imageIndex[2]; }
    void SetCollapsedPressedImageIndex(int i) { m_imageIndex[2] = i; }
    int ExpandedImageIndex() const { return m_imageIndex[3]; }
    void SetExpandedImageIndex(int i) { m_imageIndex[3] = i; }
    int ExpandedHotImageIndex() const { return m_imageIndex[4]; }
    void SetExpandedHotImageIndex(int i) { m_imageIndex[4] = i; }
    int ExpandedPressedImageIndex() const { return m_imageIndex[5]; }
    void SetExpandedPressedImageIndex(int i) { m_imageIndex[5] = i; }
    // The item whose parts 1 to 7 draw the header, strip, body and buttons.
    String HeaderSkinName() const { return m_headerSkinName; }
    void SetHeaderSkinName(const String& name);
    TSkinItemPart* HeaderPart(int index);

    int HeaderHeight() const;
    int CollapsedHeight() const { return HeaderHeight() + m_collapsedPanelHeight; }
    int ExpandedHeight() const { return m_expandedHeight; }
    THeaderState HeaderState() const { return m_headerState; }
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

    TLxCustomCategoryPanelGroup* m_group = nullptr;
    TLxCategoryPanelSurface* m_surface = nullptr;
    bool m_collapsed = false;
    bool m_inProgress = false;
    bool m_tracking = false;
    bool m_overCustomButton = true;
    int m_expandedHeight = kDefaultExpandedHeight;
    int m_collapsedPanelHeight = 6;
    vcl::TAlignment m_captionAlignment = vcl::taLeftJustify;
    THeaderState m_headerState = hsNormal;
    int m_imageIndex[6] = {-1, -1, -1, -1, -1, -1};
    String m_headerSkinName = u"CategoryPanelGroup";
    TSkinItemPart* m_parts[8] = {};
    unsigned m_partsGeneration = 0;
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

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    TLxCustomCategoryPanel* Panels(int index) const { return m_panels.at(static_cast<size_t>(index)); }
    int IndexOf(const TLxCustomCategoryPanel* panel) const;
    void CollapseAll();
    void ExpandAll();

    TCategoryPanelMode CategoryPanelMode() const { return m_mode; }
    void SetCategoryPanelMode(TCategoryPanelMode mode);
    vcl::TAlignment CaptionAlignment() const { return m_captionAlignment; }
    void SetCaptionAlignment(vcl::TAlignment a);
    vcl::TAlignment ChevronAlignment() const { return m_chevronAlignment; }
    void SetChevronAlignment(vcl::TAlignment a) { SetLook(m_chevronAlignment, a); }
    vcl::TAlignment CustomBtnAlignment() const { return m_customBtnAlignment; }
    void SetCustomBtnAlignment(vcl::TAlignment a) { SetLook(m_customBtnAlignment, a); }
    vcl::TAlignment HeaderAlignment() const { return m_headerAlignment; }
    void SetHeaderAlignment(vcl::TAlignment a) { m_headerAlignment = a; }
    vcl::TColor ChevronColor() const { return m_chevronColor; }
    void SetChevronColor(vcl::TColor c) { SetLook(m_chevronColor, c); }
    vcl::TColor ChevronHotColor() const { return m_chevronHotColor; }
    void SetChevronHotColor(vcl::TColor c) { SetLook(m_chevronHotColor, c); }
    vcl::TColor GradientBaseColor() const { return m_gradientBaseColor; }
    void SetGradientBaseColor(vcl::TColor c) { SetLook(m_gradientBaseColor, c); }
    vcl::TColor GradientColor() const { return m_gradientColor; }
    void SetGradientColor(vcl::TColor c) { SetLook(m_gradientColor, c); }
    TGradientDirection GradientDirection() const { return m_gradientDirection; }
    void SetGradientDirection(TGradientDirection d) { SetLook(m_gradientDirection, d); }
    THeaderStyle HeaderStyle() const { return m_headerStyle; }
    void SetHeaderStyle(THeaderStyle s) { SetLook(m_headerStyle, s); }
    vcl::TFont* HeaderFont() const { return m_headerFont.get(); }
    void SetHeaderFont(vcl::TFont* font);
    vcl::TPicture* HeaderImage() const { return m_headerImage.get(); }
    void SetHeaderImage(vcl::TPicture* picture);
    int HeaderHeight() const { return m_headerHeight; }
    void SetHeaderHeight(int height);
    int CollapsedPanelHeight() const { return m_collapsedPanelHeight; }
    void SetCollapsedPanelHeight(int height);
    String SkinName() const { return m_skinName; }
    void SetSkinName(const String& name);
    TNCScrollBar* ScrollBar() const { return m_scrollBar.get(); }
    void SetScrollBar(const TNCScrollBar& bar) { m_scrollBar->Assign(bar); }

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
        if (field == value) return;
        field = value;
        if (!(ComponentState() & vcl::csLoading)) RepaintHeaders();
    }
    void AddPanel(TLxCustomCategoryPanel* panel);
    void RemovePanel(TLxCustomCategoryPanel* panel);
    // Collapses every panel but `open`, expands `open`, then arranges.
    void OpenOnly(TLxCustomCategoryPanel* open);

    std::vector<TLxCustomCategoryPanel*> m_panels;
    std::unique_ptr<TNCScrollBar> m_scrollBar;
    std::unique_ptr<vcl::TFont> m_headerFont;
    std::unique_ptr<vcl::TPicture> m_headerImage;
    TCategoryPanelMode m_mode = cpmStandard;
    vcl::TAlignment m_captionAlignment = vcl::taLeftJustify;
    vcl::TAlignment m_chevronAlignment = vcl::taLeftJustify;
    vcl::TAlignment m_customBtnAlignment = vcl::taRightJustify;
    vcl::TAlignment m_headerAlignment = vcl::taLeftJustify;
    vcl::TColor m_chevronColor = vcl::clBlack;
    vcl::TColor m_chevronHotColor = vcl::clGray;
    vcl::TColor m_gradientBaseColor = 0xF0F0F0;
    vcl::TColor m_gradientColor = 0xC0C0C0;
    TGradientDirection m_gradientDirection = gdVertical;
    THeaderStyle m_headerStyle = hsGradient;
    int m_headerHeight = 24;
    int m_collapsedPanelHeight = 6;
    String m_skinName = u"CategoryPanelGroup";
};

class TLxCategoryPanelGroup : public TLxCustomCategoryPanelGroup {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCategoryPanelGroup(vcl::TComponent* owner) : TLxCustomCategoryPanelGroup(owner) {}
};

} // namespace lx
