// The burn step of the main window: the burn settings page as step 3, over
// the burning server, which is loaded when the step is first visited and
// released with the page, and over the menu step's DVD output driver.
#pragma once

namespace app {

// Registers the page's factory with the main window; before the window is made.
void RegisterBurnStep();

} // namespace app
