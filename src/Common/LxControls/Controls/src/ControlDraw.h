// Drawing steps the controls of this library share.
#pragma once

#include "LxControls/LxCommon.h"
#include "LxControls/SkinObjects.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace lx {

// DrawText with the canvas's font and font colour on a clear background;
// answers the height DrawText gives (with DT_CALCRECT rect grows to the text).
int CanvasDrawText(vcl::TCanvas* canvas, const String& text, RECT& rect, UINT flags);
// Whether key is the caption's accelerator (the character after a single '&').
bool IsAccel(WCHAR key, const String& caption);
// The horizontal DrawText flag of an alignment.
UINT AlignmentFlag(vcl::TAlignment alignment);

// How an edit's or combo box's skin item is laid out: normally part 0 is the
// frame and gives the control its colours; in the layout that starts with a
// button of more than two states (button, glyph, frame) part 2 gives them,
// and is the frame when it has fewer than three states or is named "Frame".
struct TFrameLayout {
    TSkinItemPart* applied = nullptr;
    bool frameIsPart2 = false;
};
TFrameLayout FrameLayoutOf(TSkinItem* item);
// The state (if any) drawn at its own size in the middle of rect, never left
// of the canvas's column 0.
void DrawStateCentred(vcl::TCanvas* canvas, TSkinItemState* state, const RECT& rect);

} // namespace lx
