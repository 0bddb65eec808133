// The WM_PRINT answer of the controls that draw a flat one-pixel border of
// their own (list box, memo).
#pragma once

#include <functional>

#include "vcl/Controls.h"

namespace lx {

// Lets `inherited` print with double buffering switched off (restored also
// on failure); then, when the request has a DC, asks for the non-client
// area and the control is visible or visibility is not checked, draws the
// border around `rect` (outer colour, then inner, clNone for none) into that DC.
void PrintWithFlatBorder(vcl::TWinControl& control, vcl::TMessage& message,
                         const std::function<void(vcl::TMessage&)>& inherited, bool flat, const RECT& rect,
                         vcl::TColor inner, vcl::TColor outer);

} // namespace lx
