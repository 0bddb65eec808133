// The page control with its tabs and page frame drawn from a skin item
// ("TabControl" by default): a frame part around the page area and a tab part
// with normal, hot and selected looks, a hot tab that follows the mouse, tab
// rows on any side (side tabs with rotated captions) and transparency over
// the parent. The pages and their switching are the class library's page
// control; without the skin item the control is that page control unchanged.
#pragma once

#include "LxControls/SkinEngine.h"
#include "vcl/ComCtrls.h"

namespace lx {

class TLxPageControl : public vcl::TPageControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxPageControl(vcl::TComponent* owner);

    String SkinName() const { return MakeSkinPartName(m_skinItemName, m_skinPartId); }
    void SetSkinName(const String& name);
    // The parent's background around the tabs.
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool on);
    // Null when the skin has no such item: the control then paints as the plain page control.
    TSkinItem* Item();
    // Which parts the item's layout gives: a tab part has at least three states.
    TSkinItemPart* FramePart();
    TSkinItemPart* TabPart();
    bool FrameIsPart1() const { return m_frameIsPart1; }
    // The tab under the mouse, -1 for none.
    int HotTab() const { return m_hotTab; }
    // Where the tabs are: the client area less the page area.
    RECT TabStripRect();
    void Loaded() override;

protected:
    vcl::TTabSheet* CreateDockPage() override;
    void PaintWindow(HDC dc) override;
    void WndProc(vcl::TMessage& message) override;
    void DrawTab(int tabIndex, const RECT& rect, bool active) override;
    virtual void PaintAll();

private:
    void LoadSkin();
    // Part 0 holds the tabs when it has their three looks and a second part exists.
    bool TabsFirst() const;
    void SetHotTab(int index);
    void DrawFrame();
    void DrawTabContent(int tabIndex, const RECT& rect, bool active);
    void EraseBackground(vcl::TMessage& m);

    String m_skinItemName = u"TabControl";
    int32_t m_skinPartId = 0;
    TSkinItem* m_item = nullptr;
    unsigned m_generation = 0;
    bool m_frameIsPart1 = false;
    int m_hotTab = -1;
};

// A page that shows its page control's skinned face through its background.
class TLxTabSheet : public vcl::TTabSheet {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxTabSheet(vcl::TComponent* owner);

protected:
    void WndProc(vcl::TMessage& message) override;
};

} // namespace lx
