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

    project::TMediaPlayer* Player() const { return m_player.get(); }
    // "Apply to all" of the music, remembered between openings while the program runs.
    static bool RememberApplyAll;

private:
    void Build(vcl::TComponent* owner, vcl::TWinControl* sheet);
    void Fill(bool withMuteLook);
    void EnableControls();
    void PreparePlayer();
    double Length() const;
    bool PlayerReady() const { return m_player && IsExistingFile(m_file->Text()); }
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

    vcl::TWinControl* m_playerHost;
    std::unique_ptr<project::TMediaPlayer> m_player;
    TMenuAudio* m_audio = nullptr;
    TMenuAudioData m_data;
    bool m_muted = false;
    bool m_barEventsOff = false;
    bool m_editEventsOff = false;

    lx::TLxCheckBox* m_music = nullptr;
    lx::TLxButtonEdit* m_file = nullptr;
    lx::TLxCheckBox* m_fadeIn = nullptr;
    lx::TLxCheckBox* m_fadeOut = nullptr;
    lx::TLxCheckBox* m_repeat = nullptr;
    lx::TLxVideoTrackBar* m_bar = nullptr;
    lx::TLxLabel* m_playedTime = nullptr;
    TPlayPause m_playPause;
    lx::TLxSkinButton* m_stop = nullptr;
    lx::TLxLabel* m_startLabel = nullptr;
    lx::TLxLabel* m_endLabel = nullptr;
    lx::TLxTimeSpinEdit* m_start = nullptr;
    lx::TLxTimeSpinEdit* m_end = nullptr;
    lx::TLxSkinButton* m_noMute = nullptr;
    lx::TLxSkinButton* m_mute = nullptr;
    lx::TLxVolumeTrackBar* m_volume = nullptr;
    lx::TLxCheckBox* m_applyAll = nullptr;
};

} // namespace menudesign::customize
