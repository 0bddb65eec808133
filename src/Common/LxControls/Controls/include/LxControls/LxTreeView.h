// The program's tree view: the class library's tree view with skinned
// scroll bars, a flat border in a chosen colour, transparency over its
// parent, a fixed item height, check boxes whose clicks go to OnCheckItem
// (the handler decides whether the box changes) and expanding or collapsing
// a node with a single click.
#pragma once

#include <functional>
#include <memory>

#include "LxControls/NCScrollBar.h"
#include "vcl/ComCtrls.h"

namespace lx {

using TTVCheckItemEvent = std::function<void(vcl::TObject* sender, vcl::TTreeNode* node, bool checked)>;

class TLxCustomTreeView : public vcl::TCustomTreeView {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomTreeView(vcl::TComponent* owner);
    ~TLxCustomTreeView() override;

    vcl::TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(vcl::TColor value);
    bool Checkboxes() const { return m_checkboxes; }
    // On adds the boxes to the window; off makes the window again without them.
    void SetCheckboxes(bool value);
    bool ClickExpand() const { return m_clickExpand; }
    void SetClickExpand(bool value) { m_clickExpand = value; }
    // -1: the window's default height.
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int value);
    bool Transparent() const { return (ControlStyle & vcl::csParentBackground) != 0; }
    void SetTransparent(bool value);
    // Only a ticked box (state image 2) counts: a node without a box is not checked.
    bool GetNodeChecked(vcl::TTreeNode* node);
    TNCScrollBar* ScrollBar() const { return m_scrollBar.get(); }

    TTVCheckItemEvent OnCheckItem;

    void WndProc(vcl::TMessage& message) override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void CreateWnd() override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

private:
    bool CheckBoxClick(vcl::TMessage& message);
    void PrintWindow(vcl::TMessage& message);
    std::unique_ptr<TNCScrollBar> m_scrollBar;
    vcl::TColor m_borderColor = vcl::clWindowFrame;
    int m_itemHeight = -1;
    bool m_clickExpand = false;
    bool m_checkboxes = false;
};

class TLxTreeView : public TLxCustomTreeView {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    using TLxCustomTreeView::TLxCustomTreeView;
};

} // namespace lx
