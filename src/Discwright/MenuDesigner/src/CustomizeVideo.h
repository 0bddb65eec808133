// What the Background and the Thumbnail tab share: a video player in a black
// panel with its transport, a position bar with a portion of one to thirty
// seconds, the portion's start and end time edits, and "Use the frame of the
// video". The tabs decide what is loaded and what is written.
#pragma once

#include <functional>
#include <memory>

#include "CustomizeParts.h"

namespace menudesign::customize {

// Component names of one tab's controls.
struct TVideoNames {
    const char16_t* VideoPanel;
    const char16_t* Bar;
    const char16_t* Play;
    const char16_t* Pause;
    const char16_t* Stop;
    const char16_t* NextFrame;
    const char16_t* Position;
    const char16_t* Slash;
    const char16_t* Length;
    const char16_t* Group;
    const char16_t* UseDuration;
    const char16_t* StartLabel;
    const char16_t* Start;
    const char16_t* EndLabel;
    const char16_t* End;
    const char16_t* UseFrame;
};

class TVideoPortion {
public:
    // Places the video panel, bar, transport, time labels and the portion
    // group on `sheet`; `playFromBar`: Play always starts at the bar's
    // position (else a stopped player starts there and a paused one resumes).
    TVideoPortion(vcl::TComponent* owner, vcl::TWinControl* sheet, const TVideoNames& names, bool playFromBar);
    ~TVideoPortion();
    TVideoPortion(const TVideoPortion&) = delete;
    TVideoPortion& operator=(const TVideoPortion&) = delete;

    project::TMediaPlayer* Player() const { return m_player.get(); }
    double Length() const { return m_player ? m_player->GetDuration() : 0; }

    // Opens the file (closing what was open); when it lasts at least a
    // second it shows its first picture, silent. False when it does not open.
    bool OpenVideo(const String& file);
    // Attaches decoder streams instead of a file, then as OpenVideo.
    void AttachStreams(IMediaStream* video, IMediaStream* audio);
    // A stored portion (ms) onto the bar; true for a single frame, which
    // ticks "Use the frame of the video".
    bool LoadPortion(LONGLONG start, LONGLONG end);
    // The range 0 .. 30 s (or the whole video) with the position at 0.
    void NewPortion();
    // The portion (ms) from the bar, and the time edits and labels from it.
    void RecomputePortion();
    void ShowPortionTimes();
    void ShowLength();
    void SeekToBar();

    LONGLONG PortionStart() const { return m_portionStart; }
    LONGLONG PortionEnd() const { return m_portionEnd; }
    LONGLONG PortionPosition() const { return m_portionPos; }
    bool UseFrame() const { return m_useFrame->Checked(); }
    void SetUseFrame(bool on) { m_useFrame->SetChecked(on); }

    // Enables the bar's cut display and the time edits (the portion can be
    // changed), and the transport.
    void EnablePortion(bool on);
    void EnableTransport(bool on);
    void EnableFrameChoice(bool on);

    void Play();
    void Pause();
    void Stop();
    void StopIfEnabled();
    void PauseIfPlaying();
    void NextFrame();

    // The tab's own reaction to "Use the frame of the video".
    std::function<void()> OnUseFrameClick;

    lx::TLxPanel* VideoPanel() const { return m_videoPanel; }
    lx::TLxVideoTrackBar* Bar() const { return m_bar; }
    lx::TLxLabel* PositionLabel() const { return m_position; }
    lx::TLxLabel* LengthLabel() const { return m_length; }
    lx::TLxLabel* SlashLabel() const { return m_slash; }
    lx::TLxGroupBox* Group() const { return m_group; }
    TPlayPause& PlayPause() { return m_playPause; }

private:
    void CutChanging(lx::TCutPointer pointer);
    void TimeTyped(bool startEdit);
    void BarMoved();
    void Progress(double position, double length);
    void PauseForDrag();
    void ResumeAfterDrag();
    void ShowFirstPicture();

    bool m_playFromBar;
    std::unique_ptr<project::TMediaPlayer> m_player;
    LONGLONG m_portionStart = 0, m_portionEnd = 0, m_portionPos = 0;
    bool m_playing = false;
    bool m_resumeAfterDrag = false;
    int m_skipped = 0;
    bool m_barEventsOff = false;
    bool m_editEventsOff = false;

    lx::TLxPanel* m_videoPanel = nullptr;
    lx::TLxVideoTrackBar* m_bar = nullptr;
    TPlayPause m_playPause;
    lx::TLxSkinButton* m_stop = nullptr;
    lx::TLxSkinButton* m_nextFrame = nullptr;
    lx::TLxLabel* m_position = nullptr;
    lx::TLxLabel* m_slash = nullptr;
    lx::TLxLabel* m_length = nullptr;
    lx::TLxGroupBox* m_group = nullptr;
    lx::TLxLabel* m_startLabel = nullptr;
    lx::TLxLabel* m_endLabel = nullptr;
    lx::TLxTimeSpinEdit* m_start = nullptr;
    lx::TLxTimeSpinEdit* m_end = nullptr;
    lx::TLxCheckBox* m_useFrame = nullptr;
};

} // namespace menudesign::customize
