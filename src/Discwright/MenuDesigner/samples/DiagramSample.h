// The sample form "diagram": a design panel in design mode holding three
// coloured boxes (one turned by 20 degrees) on a 640 x 480 page, for the
// design surface's tests and for scripts/screenshot.
#pragma once

#include "MenuDesigner/DiagramPanel.h"
#include "vcl/Forms.h"

namespace menudesign::sample {

// A filled, outlined box with its name written in the middle.
class TSampleBox : public TDiagramItem {
public:
    TSampleBox(vcl::TColor fill, const vcl::String& caption);
    void PaintContent(lx::TGPGraphics* graphics) override;

private:
    vcl::TColor m_fill;
};

class TSampleDiagram : public TDiagramPanel {
public:
    using TDiagramPanel::TDiagramPanel;

protected:
    void PaintForeground(lx::TGPGraphics*) override {}
};

inline constexpr int kPanelLeft = 10, kPanelTop = 10;
// The form's panel ("Designer"); its items in order: the blue box at (60, 60,
// 200 x 120), the green box at (340, 80, 160 x 160) turned by 20 degrees,
// the orange box at (100, 300, 240 x 60). The green box starts selected.
vcl::TCustomForm* MakeDiagramForm();

} // namespace menudesign::sample
