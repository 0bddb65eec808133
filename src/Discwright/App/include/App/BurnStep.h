// The burn step of the main window: the burn settings page as step 3, over
// the burning server and the DVD output server, which are loaded when the
// step is first visited and released with the page.
#pragma once

#include <functional>

#include "com/Unknwn.h"

namespace app {

// Registers the page's factory with the main window; before the window is made.
void RegisterBurnStep();
// The menu model the DVD output is built from; null while there is none.
void SetBurnMenuModel(std::function<IUnknown*()> model);

} // namespace app
