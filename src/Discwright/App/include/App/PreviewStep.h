// The preview step of the main window: its page is made on every visit,
// when every file the titles play still exists and no earlier preview's
// frame engine is alive, and freed when another step is chosen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Vistaboard.h"
#include "shared/MediaSource.h"

namespace app {

class TDVDFrmMain;

// The disc's menus as the menu step holds them.
struct TPreviewMenus {
    IMenuMgr* Menus = nullptr;
    bool NoMenu = false;
};
using TPreviewMenuSource = std::function<TPreviewMenus(TDVDFrmMain& window)>;

// The menu step tells the preview where its menu model is; without one the
// preview page shows nothing (and logs why).
void SetPreviewMenuSource(TPreviewMenuSource source);
// Registers the page's factory with the main window (before it is made).
void RegisterPreviewStep();

// The files of the file sources of every title that no longer exist, in the
// order of the titles.
std::vector<std::u16string> MissingSourceFiles(IWellspring* sources);

} // namespace app
