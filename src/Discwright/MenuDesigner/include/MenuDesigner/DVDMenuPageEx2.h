// The menu editor's design page: it tells the editor which item has the
// focus, lets only free labels be deleted, takes the editor's keys (Delete,
// Escape, Ctrl+C/X/V), draws the TV safe region, and gives the
// customize-menu dialog the page background's picture or video in the model.
#pragma once

#include <functional>
#include <string>

#include "MenuDesigner/DVDMenuPageEx.h"
#include "Vistaboard.h"
#include "com/ComPtr.h"

namespace menudesign {

class TMenuEditor;

// Posted to the design page when an item is activated (WParam: the item):
// activation may show another page and so free the item, which must not
// happen inside the item's own mouse message.
inline constexpr UINT CM_MENUITEM_ACTIVATE = 0xB0D8;
// Posted to the design page after a page is built to focus the page or one of
// its items (WParam): a quick second build may have freed the item by the
// time the message arrives, so the page checks it is still there.
inline constexpr UINT CM_MENUITEM_FOCUS = 0xB0D9;

class TDVDMenuPageEx2 : public TDVDMenuPageEx {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDMenuPageEx2(vcl::TComponent* owner);
    ~TDVDMenuPageEx2() override;

    void SetEditor(TMenuEditor* editor) { Editor = editor; }
    void SetBackgroundElement(IMenuVisionElement* element);
    IMenuVisionElement* BackgroundElement() const { return m_background.Get(); }

    // Only a text label without a group picture and without an activation hook.
    bool CanDeleteItem(TDiagramItem* item) override;
    // Deletes the selected deletable items, last first. With a layout a
    // label's element is removed from it first; a label whose element cannot
    // be removed stays on the page. True when anything was deleted.
    bool DeleteSelected(IMenuLayout* layout);

    bool ShowSafeRegion() const { return m_showSafeRegion; }
    void SetShowSafeRegion(bool on);
    // The safe region in window coordinates: the page inset by 5 % of its size.
    RECT SafeRegionRect() const;

    // The page background in the model (kind 0 picture, 1 video; states as
    // the model numbers them). False without a background element, an editor
    // or a current page.
    bool GetBackgroundSource(int state, int& kind, std::u16string& file);
    bool GetBackgroundPortion(int state, LONGLONG& start, LONGLONG& end, int& value);
    bool GetBackgroundSourceDirect(int& kind, std::u16string& file);
    bool GetBackgroundPortionDirect(LONGLONG& start, LONGLONG& end, int& value);
    bool SetBackgroundPicture(const std::u16string& file);
    bool SetBackgroundVideo(const std::u16string& file, int value, LONGLONG start, LONGLONG end);
    bool SetBackgroundState(int state, const std::u16string& file, LONGLONG start, LONGLONG end, int value);
    bool RefreshBackground();
    // Renders the background element again and shows it.
    bool RenderBackground();

    TMenuEditor* Editor = nullptr;
    // The focused item changed; null when the page itself or nothing has the focus.
    std::function<void(TDiagramItem* item)> OnFocusItem;

protected:
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    void PaintForeground(lx::TGPGraphics* graphics) override;
    void CMFocusChanged(vcl::TMessage& m);
    void CMItemActivate(vcl::TMessage& m);
    void CMItemFocus(vcl::TMessage& m);

private:
    com::ComPtr<IMenuImageElement> BackgroundSourceElement() const;
    com::ComPtr<IMenuVisionElement> m_background;
    bool m_showSafeRegion = false;
};

} // namespace menudesign
