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
    TMPagePreviewMgr* PreviewMgr() const { return m_mgr.get(); }
    TMenuPreviewEngine& Engine() { return *m_engine; }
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
    void RemoteKeyDown(WORD& key, vcl::TShiftState shift);
    void TakeKeyboard();
    void MuteClick();
    void UnmuteClick();
    // Next and Previous run with the sound off, then the volume is set again.
    void StepChapter(void (TMPagePreviewMgr::*step)());
    void ApplyVolume();
    void WMPlayerEvent(vcl::TMessage& message);

    lx::TLxPanel* m_pnlOut = nullptr;
    lx::TLxPanel* m_pnlPlayer = nullptr;
    lx::TLxPanel* m_pnlBottom = nullptr;
    lx::TLxVideoTrackBar* m_vtbProgress = nullptr;
    lx::TLxVolumeTrackBar* m_vtbVol = nullptr;
    lx::TLxLabel* m_lblPlayedLength = nullptr;
    lx::TLxLabel* m_lblSlash = nullptr;
    lx::TLxLabel* m_lblMovieLength = nullptr;
    lx::TLxSkinButton* m_sbtnPlay = nullptr;
    lx::TLxSkinButton* m_sbtnPause = nullptr;
    lx::TLxSkinButton* m_sbtnStop = nullptr;
    lx::TLxSkinButton* m_sbtnPre = nullptr;
    lx::TLxSkinButton* m_sbtnNext = nullptr;
    lx::TLxSkinButton* m_sbtnMainMenu = nullptr;
    lx::TLxSkinButton* m_sbtnTopMain = nullptr;
    lx::TLxSkinButton* m_sbtnNoMute = nullptr;
    lx::TLxSkinButton* m_sbtnMute = nullptr;
    lx::TLxButton* m_btnUp = nullptr;
    lx::TLxButton* m_btnDown = nullptr;
    lx::TLxButton* m_btnLeft = nullptr;
    lx::TLxButton* m_btnRight = nullptr;
    lx::TLxButton* m_btnOK = nullptr;
    vcl::TTimer* m_previewTimer = nullptr;

    int m_aspect;
    bool m_muted = false;
    // The clock outlives the player, which outlives the disc logic.
    std::unique_ptr<TTimerPreviewClock> m_clock;
    std::unique_ptr<TMenuPreviewEngine> m_engine;
    std::unique_ptr<TMPagePreviewMgr> m_mgr;
};

// The preview page alive, or null.
TFrmMenuPreview* FrmMenuPreview();

} // namespace menudesign
