// The customize-menu dialog: the background (picture, video portion or one
// frame), the background music and, when a frame or picture of the designer
// had the focus, its thumbnail, for the menu page the designer shows. Nothing
// is written before OK, except what Previous/Next of the thumbnail write as
// they step from title to title.
#pragma once

#include "vcl/Forms.h"

namespace project {
class TMediaPlayer;
}

namespace menudesign {

class TMenuMgr;

// The tab the dialog opens on; Thumbnail only when that tab shows.
enum TCustomizeStartTab { cstThumbnail = 0, cstBackground = 1, cstMusic = 2 };
// The page control's tab indexes (tciNone: no tab active yet).
enum TCustomizeTab { ctiBackground = 0, ctiMusic = 1, ctiThumbnail = 2, ctiNone = 3 };

// The dialog bound to the manager's menu editor and its shown page, not
// shown; the caller owns it. The focused frame (title page) or picture (main
// page) becomes the thumbnail's target; without one the Thumbnail tab is
// hidden.
vcl::TCustomForm* CreateCustomizeMenu(vcl::TComponent* owner, TMenuMgr* manager, int startTab);
// The dialog, unbound, for the generator of language files.
void RegisterCustomizeMenuFormResource();
// Runs the dialog modally; true after OK (the caller then refreshes the
// menu structure).
bool ShowCustomizeMenu(vcl::TComponent* owner, TMenuMgr* manager, int startTab);

// The player of a tab (TCustomizeTab) of a dialog made above; null for
// anything else.
project::TMediaPlayer* CustomizeMenuPlayer(vcl::TCustomForm* dialog, int tab);

// "Apply to all" of the Background and of the Music tab, remembered between
// openings while the program runs.
bool& CustomizeBackgroundApplyAll();
bool& CustomizeMusicApplyAll();

} // namespace menudesign
