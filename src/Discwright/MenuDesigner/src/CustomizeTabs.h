// The dialog's three tabs behind one front, so that the form itself needs
// none of the tabs' control headers.
#pragma once

#include <functional>
#include <memory>

#include "vcl/Controls.h"

namespace project {
class TMediaPlayer;
}

namespace menudesign {
class TMenuMgr;
}

namespace menudesign::customize {

class TCustomizeTabs {
public:
    virtual ~TCustomizeTabs() = default;
    // Binds to the manager's editor; true when the thumbnail has a target.
    virtual bool Init(TMenuMgr* manager) = 0;
    virtual void LoadThumbnail() = 0;
    virtual void ShowThumbnailView() = 0;
    // False when there is no page to load a background from.
    virtual bool LoadBackground() = 0;
    virtual void Uncover() = 0;
    virtual void LoadMusic() = 0;
    virtual void StopAll() = 0;
    virtual void PauseAll() = 0;
    // Thumbnail, background and music, with the editor's change reports
    // held back and its change marks set.
    virtual void Write() = 0;
    virtual project::TMediaPlayer* Player(int tab) const = 0;
};

struct TTabSheets {
    vcl::TWinControl* Background;
    vcl::TWinControl* Music;
    vcl::TWinControl* Thumbnail;
    vcl::TWinControl* MusicPlayerHost;
};

std::unique_ptr<TCustomizeTabs> MakeCustomizeTabs(vcl::TComponent* owner, const TTabSheets& sheets,
                                                  std::function<void()> onStepped);

} // namespace menudesign::customize
