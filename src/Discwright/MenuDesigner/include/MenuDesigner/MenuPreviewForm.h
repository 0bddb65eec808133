// The preview step's page: the disc's output in a player panel kept at the
// disc's aspect ratio, a transport bar (play and pause, stop, previous and
// next chapter, progress, time, mute and volume), the Home and Back menu
// buttons and a five-key remote control. It owns the preview's disc logic
// (TMPagePreviewMgr) over the frame engine and only turns its controls into
// calls of it.
#pragma once

#include <memory>

#include "MenuDesigner/MenuPreview.h"
#include "MenuDesigner/MenuPreviewEngine.h"
#include "Shell/MainWindow.h"
#include "vcl/ExtCtrls.h"

namespace lx {
class TLxPanel;
class TLxVideoTrackBar;
class TLxVolumeTrackBar;
class TLxSkinButton;
class TLxButton;
class TLxLabel;
} // namespace lx

namespace menudesign {

// The volume a new preview starts at when none was chosen in this run.
inline constexpr int kDefaultPreviewVolume = 20;
// The progress bar's range.
inline constexpr int kPreviewProgressMax = 10000;

// The hint of the volume bar: the language text with its one "%s" replaced
// by the level, then "%". The language text is never used as a format.
vcl::String VolumeHint(const vcl::String& languageText, int level);

class TFrmMenuPreview : public shell::TStepPageForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    // aspect 0 = 4:3, else 16:9; playMode as TPreviewPlayMode. With `noMenu`
    // the Home and Back buttons stay disabled.
    TFrmMenuPreview(vcl::TComponent* owner, bool noMenu, int aspect, int playMode, IWellspring* sources,
                    IMenuMgr* menus);
    ~TFrmMenuPreview() override;

    // Null when the disc logic could not be made (no menu model).
    TMPagePreviewMgr* PreviewMgr() const { return mgr_.get(); }
    TMenuPreviewEngine& Engine() { return *engine_; }
    // The last volume chosen in any preview of this run, -1 before any.
    static int LastVolume();
    static void ResetLastVolume();

    // Handlers of the disc logic's events.
    void SetChapterButtons(bool previous, bool next);
    void SetRemoteKeys(bool up, bool down, bool ok, bool left, bool right);
    void ShowPlayState(int state);
    void ShowProgress(double position, double duration, bool menu);

private:
    void CreateControls();
    lx::TLxSkinButton* AddSkinButton(vcl::TWinControl* parent, const vcl::String& name, const vcl::String& skin,
                                     int left, int top, void (TFrmMenuPreview::*action)());
    lx::TLxButton* AddRemoteKey(const vcl::String& name, const vcl::String& skin, int left, int top,
                                void (TMPagePreviewMgr::*action)());
    lx::TLxLabel* AddTimeLabel(const vcl::String& name, const vcl::String& text, int left, int width);
    void HookPlayer();
    void StartPlayback();
    void PlayerOutResize();
    void SeekFromBar();
    void VolumeChanging();
    void UpdateVolumeHint();
    void PlayClick();
    void PauseClick();
    void StopClick();
    void NextClick();
    void PreviousClick();
    void HomeClick();
    void BackClick();
    void MuteClick();
    void UnmuteClick();
    // Next and Previous run with the sound off, then the volume is set again.
    void StepChapter(void (TMPagePreviewMgr::*step)());
    void ApplyVolume();
    void WMPlayerEvent(vcl::TMessage& message);

    lx::TLxPanel* pnlOut_ = nullptr;
    lx::TLxPanel* pnlPlayer_ = nullptr;
    lx::TLxPanel* pnlBottom_ = nullptr;
    lx::TLxVideoTrackBar* vtbProgress_ = nullptr;
    lx::TLxVolumeTrackBar* vtbVol_ = nullptr;
    lx::TLxLabel* lblPlayedLength_ = nullptr;
    lx::TLxLabel* lblSlash_ = nullptr;
    lx::TLxLabel* lblMovieLength_ = nullptr;
    lx::TLxSkinButton* sbtnPlay_ = nullptr;
    lx::TLxSkinButton* sbtnPause_ = nullptr;
    lx::TLxSkinButton* sbtnStop_ = nullptr;
    lx::TLxSkinButton* sbtnPre_ = nullptr;
    lx::TLxSkinButton* sbtnNext_ = nullptr;
    lx::TLxSkinButton* sbtnMainMenu_ = nullptr;
    lx::TLxSkinButton* sbtnTopMain_ = nullptr;
    lx::TLxSkinButton* sbtnNoMute_ = nullptr;
    lx::TLxSkinButton* sbtnMute_ = nullptr;
    lx::TLxButton* btnUp_ = nullptr;
    lx::TLxButton* btnDown_ = nullptr;
    lx::TLxButton* btnLeft_ = nullptr;
    lx::TLxButton* btnRight_ = nullptr;
    lx::TLxButton* btnOK_ = nullptr;
    vcl::TTimer* previewTimer_ = nullptr;

    int aspect_;
    bool muted_ = false;
    // The clock outlives the player, which outlives the disc logic.
    std::unique_ptr<TTimerPreviewClock> clock_;
    std::unique_ptr<TMenuPreviewEngine> engine_;
    std::unique_ptr<TMPagePreviewMgr> mgr_;
};

// The preview page alive, or null.
TFrmMenuPreview* FrmMenuPreview();

} // namespace menudesign
