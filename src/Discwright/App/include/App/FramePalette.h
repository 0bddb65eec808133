// The menu step's button-frame palette: the frame and navigation-button
// styles of the templates and of the program's "BtnFrameRes" folder, built
// into the step's palette page, showing the styles of the element the
// editor has focused when the page comes up.
#pragma once

namespace app {

// Hooks the palette into every menu step made from now on.
void RegisterFramePalette();

} // namespace app
