// The Background Music tab of the customize-menu dialog: music on or off,
// the file, a range of one to thirty seconds, fades, repeat and volume, kept
// in the dialog's own copy of the page audio's values and written back on
// OK; a hidden player plays the range for listening.
#pragma once

#include <functional>
#include <memory>

#include "CustomizeParts.h"
#include "MenuDesigner/MenuAudio.h"

namespace menudesign::customize {

class TMusicTab {
public:
    // Places the tab's controls on `sheet` (owned by `owner`); the player
    // lives on `playerHost`, a hidden panel.
    TMusicTab(vcl::TComponent* owner, vcl::TWinControl* sheet, vcl::TWinControl* playerHost);
    ~TMusicTab();
    TMusicTab(const TMusicTab&) = delete;
    TMusicTab& operator=(const TMusicTab&) = delete;

    // The page's audio (may be null) as the dialog opens.
    void Load(TMenuAudio* audio);
    // Writes the tab's values: to every page through `applyToAll` when
    // "Apply to all" is ticked, else to the page's audio. False when the
    // write failed; true without page audio (nothing to write).
    bool Write(const std::function<bool(const TMenuAudioData&)>& applyToAll);
    // Stop when it can be clicked; pause a playing player.
    void StopIfEnabled();
    void PauseIfPlaying();

    project::TMediaPlayer* Player() const { return player_.get(); }
    // "Apply to all" of the music, remembered between openings while the program runs.
    static bool RememberApplyAll;

private:
    void Build(vcl::TComponent* owner, vcl::TWinControl* sheet);
    void Fill(bool withMuteLook);
    void EnableControls();
    void PreparePlayer();
    double Length() const;
    bool PlayerReady() const { return player_ && IsExistingFile(file_->Text()); }
    void ShowPlayedTime(double position);

    // Handlers.
    void MusicClicked();
    void ChooseMusic();
    void DefaultClicked();
    void ApplyRange();
    void CutChanging(lx::TCutPointer pointer);
    void StartTimeChanged();
    void EndTimeChanged();
    void StartKeyDown(WORD& key);
    void BarMoved();
    void Play();
    void Pause();
    void Stop();
    void Progress(double position, double length);
    void MediaEnded();
    void Mute(bool on);
    void VolumeChanged();
    void PauseForDrag();
    void ResumeAfterDrag();

    vcl::TWinControl* playerHost_;
    std::unique_ptr<project::TMediaPlayer> player_;
    TMenuAudio* audio_ = nullptr;
    TMenuAudioData data_;
    bool muted_ = false;
    bool barEventsOff_ = false;
    bool editEventsOff_ = false;

    lx::TLxCheckBox* music_ = nullptr;
    lx::TLxButtonEdit* file_ = nullptr;
    lx::TLxCheckBox* fadeIn_ = nullptr;
    lx::TLxCheckBox* fadeOut_ = nullptr;
    lx::TLxCheckBox* repeat_ = nullptr;
    lx::TLxVideoTrackBar* bar_ = nullptr;
    lx::TLxLabel* playedTime_ = nullptr;
    TPlayPause playPause_;
    lx::TLxSkinButton* stop_ = nullptr;
    lx::TLxLabel* startLabel_ = nullptr;
    lx::TLxLabel* endLabel_ = nullptr;
    lx::TLxTimeSpinEdit* start_ = nullptr;
    lx::TLxTimeSpinEdit* end_ = nullptr;
    lx::TLxSkinButton* noMute_ = nullptr;
    lx::TLxSkinButton* mute_ = nullptr;
    lx::TLxVolumeTrackBar* volume_ = nullptr;
    lx::TLxCheckBox* applyAll_ = nullptr;
};

} // namespace menudesign::customize
