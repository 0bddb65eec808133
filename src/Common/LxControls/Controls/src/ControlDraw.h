// Drawing steps the controls of this library share.
#pragma once

#include "LxControls/LxCommon.h"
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

} // namespace lx
