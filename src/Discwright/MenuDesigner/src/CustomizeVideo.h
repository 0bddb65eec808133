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

    project::TMediaPlayer* Player() const { return player_.get(); }
    double Length() const { return player_ ? player_->GetDuration() : 0; }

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

    LONGLONG PortionStart() const { return portionStart_; }
    LONGLONG PortionEnd() const { return portionEnd_; }
    LONGLONG PortionPosition() const { return portionPos_; }
    bool UseFrame() const { return useFrame_->Checked(); }
    void SetUseFrame(bool on) { useFrame_->SetChecked(on); }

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

    lx::TLxPanel* VideoPanel() const { return videoPanel_; }
    lx::TLxVideoTrackBar* Bar() const { return bar_; }
    lx::TLxLabel* PositionLabel() const { return position_; }
    lx::TLxLabel* LengthLabel() const { return length_; }
    lx::TLxLabel* SlashLabel() const { return slash_; }
    lx::TLxGroupBox* Group() const { return group_; }
    TPlayPause& PlayPause() { return playPause_; }

private:
    void CutChanging(lx::TCutPointer pointer);
    void TimeTyped(bool startEdit);
    void BarMoved();
    void Progress(double position, double length);
    void PauseForDrag();
    void ResumeAfterDrag();
    void ShowFirstPicture();

    bool playFromBar_;
    std::unique_ptr<project::TMediaPlayer> player_;
    LONGLONG portionStart_ = 0, portionEnd_ = 0, portionPos_ = 0;
    bool playing_ = false;
    bool resumeAfterDrag_ = false;
    int skipped_ = 0;
    bool barEventsOff_ = false;
    bool editEventsOff_ = false;

    lx::TLxPanel* videoPanel_ = nullptr;
    lx::TLxVideoTrackBar* bar_ = nullptr;
    TPlayPause playPause_;
    lx::TLxSkinButton* stop_ = nullptr;
    lx::TLxSkinButton* nextFrame_ = nullptr;
    lx::TLxLabel* position_ = nullptr;
    lx::TLxLabel* slash_ = nullptr;
    lx::TLxLabel* length_ = nullptr;
    lx::TLxGroupBox* group_ = nullptr;
    lx::TLxLabel* startLabel_ = nullptr;
    lx::TLxLabel* endLabel_ = nullptr;
    lx::TLxTimeSpinEdit* start_ = nullptr;
    lx::TLxTimeSpinEdit* end_ = nullptr;
    lx::TLxCheckBox* useFrame_ = nullptr;
};

} // namespace menudesign::customize
