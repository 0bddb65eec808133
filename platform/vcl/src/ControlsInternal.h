// State of the controls unit shared by its source files.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

// The window property that leads from a window to its control.
inline constexpr WCHAR kControlProp[] = u"DwVclControl";
// The control that holds the mouse capture, and the control the mouse is over.
inline TControl* g_captureControl = nullptr;
inline TControl* g_mouseControl = nullptr;

} // namespace vcl
