/*
 * Couples a media player to a track bar that carries both the play position and the two edges of a
 * cut. Lengths and player positions are in seconds, the portion is kept in milliseconds, and the
 * bar counts from 0 to trim::kBarMax, so nearly every method converts between these scales.
 * Control flows both ways: the user's drags and typed times seek the player, and the player's
 * progress moves the bar. Code that moves a control itself first sets m_barEventsOff or
 * m_editEventsOff through TMute, so that the change does not come back as user input.
 */
#include "CustomizeVideo.h"

#include <algorithm>
#include <cmath>

namespace menudesign::customize {

namespace {

// Progress events that disagree with the bar by more than this are skipped
// (the player is still catching up with a seek), at most kSkipLimit in a row.
constexpr double kCatchUpSeconds = 2;
constexpr int kSkipLimit = 100;
constexpr INT kSeekExact = 1, kSeekFast = 0;
constexpr INT kFullVolume = 100;

String Text(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

} // namespace

TVideoPortion::TVideoPortion(vcl::TComponent* owner, vcl::TWinControl* sheet, const TVideoNames& n, bool playFromBar)
    : m_playFromBar(playFromBar)
{
    m_videoPanel = Place<lx::TLxPanel>(owner, sheet, n.VideoPanel, Box(16, 12, 320, 240));
    m_videoPanel->SetColor(vcl::clBlack);
    m_bar = PlaceRangeBar(owner, sheet, n.Bar, Box(16, 258, 320, 24));
    m_bar->OnChanging = [this](vcl::TObject*) { BarMoved(); };
    m_bar->OnCutRangeChanging = [this](lx::TLxVideoTrackBar*, lx::TCutPointer p) { CutChanging(p); };
    m_bar->OnCutButtonDown = m_bar->OnTrackButtonDown = [this](vcl::TObject*) { PauseForDrag(); };
    m_bar->OnCutButtonUp = m_bar->OnTrackButtonUp = [this](vcl::TObject*) { ResumeAfterDrag(); };
    // Play and Pause share one box, so m_playPause has to switch between them; ShowPlay below sets
    // the first state.
    m_playPause.Play = PlaceSkinButton(owner, sheet, n.Play, Box(16, 288, 28, 28), u"EBtnPlay", [this] { Play(); });
    m_playPause.Pause = PlaceSkinButton(owner, sheet, n.Pause, Box(16, 288, 28, 28), u"EBtnPause", [this] { Pause(); });
    m_playPause.ShowPlay();
    m_stop = PlaceSkinButton(owner, sheet, n.Stop, Box(48, 288, 28, 28), u"EBtnStop", [this] { Stop(); });
    m_nextFrame = PlaceSkinButton(owner, sheet, n.NextFrame, Box(80, 288, 28, 28), u"EBtnNextFrame",
                                  [this] { NextFrame(); });
    m_position = PlaceLabel(owner, sheet, n.Position, Box(120, 294, 56, 18), u"00:00:00");
    m_slash = PlaceLabel(owner, sheet, n.Slash, Box(178, 294, 8, 18), u"/");
    m_length = PlaceLabel(owner, sheet, n.Length, Box(190, 294, 56, 18), u"00:00:00");

    m_group = Place<lx::TLxGroupBox>(owner, sheet, n.Group, Box(352, 140, 258, 142));
    PlaceLabel(owner, m_group, n.UseDuration, Box(12, 20, 236, 18),
               Text(u"FrmCustomizeMenu_UsePortion", u"Use the portion of the video"));
    m_startLabel = PlaceLabel(owner, m_group, n.StartLabel, Box(12, 48, 84, 18),
                              Text(u"FrmCustomizeMenu_StartPoint", u"Start Point:"));
    m_start = PlaceTimeEdit(owner, m_group, n.Start, Box(100, 44, 100, 24), [this] { TimeTyped(true); });
    m_endLabel = PlaceLabel(owner, m_group, n.EndLabel, Box(12, 80, 84, 18),
                            Text(u"FrmCustomizeMenu_EndPoint", u"End Point:"));
    m_end = PlaceTimeEdit(owner, m_group, n.End, Box(100, 76, 100, 24), [this] { TimeTyped(false); });
    m_useFrame = PlaceCheck(owner, m_group, n.UseFrame, Box(12, 110, 236, 20),
                            Text(u"FrmCustomizeMenu_UseFrame", u"Use the frame of the video"), [this] {
                                if (OnUseFrameClick) OnUseFrameClick();
                            });

    // The player comes after the controls because its Progress and Stop handlers use them.
    // Length() answers 0 until it exists.
    m_player = std::make_unique<project::TMediaPlayer>(m_videoPanel->ClientRect(), m_videoPanel);
    m_player->OnProgress = [this](vcl::TObject*, double position, double length) { Progress(position, length); };
    m_player->OnPlayStopped = [this](vcl::TObject*) { Stop(); };
}

TVideoPortion::~TVideoPortion() = default;

// ---------------------------------------------------------------- loading

void TVideoPortion::ShowFirstPicture()
{
    if (Length() < 1) return;
    // Starting and pausing at once brings up a picture, and the volume of 0 hides the sound of
    // that moment. Play() sets the full volume again.
    m_player->SetVolume(0);
    m_player->Play();
    m_player->Pause();
}

bool TVideoPortion::OpenVideo(const String& file)
{
    // The old video is closed before the new file is tried, so a failed open leaves nothing
    // loaded.
    m_player->Close();
    if (!m_player->OpenFile(file)) return false;
    ShowFirstPicture();
    return true;
}

void TVideoPortion::AttachStreams(IMediaStream* video, IMediaStream* audio)
{
    m_player->Close();
    m_player->SetSourceStreams(video, audio);
    ShowFirstPicture();
}

bool TVideoPortion::LoadPortion(LONGLONG start, LONGLONG end)
{
    const trim::TLoadedPortion loaded = trim::LoadPortion(start, end, Length());
    {
        // With bar events on, placing the cut would run CutChanging or BarMoved and seek the
        // player. The m_portion fields keep their old values until RecomputePortion is called.
        TMute quiet(m_barEventsOff);
        SetCut(m_bar, loaded.Cut);
    }
    if (loaded.SingleFrame) m_useFrame->SetChecked(true);
    return loaded.SingleFrame;
}

void TVideoPortion::NewPortion()
{
    TMute quiet(m_barEventsOff);
    SetCut(m_bar, {0, trim::ThirtySecondUnits(Length()), 0});
}

void TVideoPortion::SeekToBar()
{
    const double length = Length();
    // Multiplying by the double length first keeps the whole expression in floating point. With no
    // video the length is 0 and nothing is sought.
    if (length > 0) m_player->Seek(length * m_bar->Position() / trim::kBarMax, kSeekExact);
}

void TVideoPortion::RecomputePortion()
{
    const double length = Length();
    m_portionStart = trim::BarToMs(m_bar->CutStartPos(), length);
    m_portionEnd = trim::BarToMs(m_bar->CutEndPos(), length);
    m_portionPos = trim::BarToMs(m_bar->Position(), length);
    ShowPortionTimes();
}

void TVideoPortion::ShowPortionTimes()
{
    // The edits show whole seconds while the bar can stand between them. A cut at 12.4 s shows as
    // 12; if that reached TimeTyped, it would push the bar back to 12000 ms.
    TMute quiet(m_editEventsOff);
    const double length = Length();
    m_start->SetTotalSec(static_cast<int>(std::lround(length * m_bar->CutStartPos() / trim::kBarMax)));
    m_end->SetTotalSec(static_cast<int>(std::lround(length * m_bar->CutEndPos() / trim::kBarMax)));
}

void TVideoPortion::ShowLength()
{
    m_length->SetCaption(TimeOf(std::round(Length())));
}

// ---------------------------------------------------------------- enabling

void TVideoPortion::EnablePortion(bool on)
{
    m_bar->SetShowCuts(on);
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{m_startLabel, m_endLabel, m_start, m_end})
        c->SetEnabled(on);
}

void TVideoPortion::EnableTransport(bool on)
{
    for (vcl::TControl* c :
         std::initializer_list<vcl::TControl*>{m_playPause.Play, m_playPause.Pause, m_stop, m_nextFrame})
        c->SetEnabled(on);
}

void TVideoPortion::EnableFrameChoice(bool on)
{
    m_useFrame->SetEnabled(on);
}

// ---------------------------------------------------------------- trimming

void TVideoPortion::CutChanging(lx::TCutPointer pointer)
{
    if (m_barEventsOff) return;
    const double length = Length();
    trim::TCut cut;
    {
        // SetCut can shift both edges and the position, since trim::DragStart and DragEnd return a
        // corrected cut. Without the flag these moves would re-enter this method or BarMoved.
        TMute quiet(m_barEventsOff);
        cut = pointer == lx::cpCutStart ? trim::DragStart(m_bar->CutStartPos(), m_bar->CutEndPos(), length)
                                        : trim::DragEnd(m_bar->CutStartPos(), m_bar->CutEndPos(), length);
        SetCut(m_bar, cut);
    }
    // PauseForDrag has already paused a playing video when the button went down, so the picture
    // follows the dragged edge. The fast seek suits the stream of events during a drag.
    if (m_player->IsPaused()) m_player->Seek(length * cut.Position / trim::kBarMax, kSeekFast);
    RecomputePortion();
    m_position->SetCaption(TimeOf(std::round(length * cut.Position / trim::kBarMax)));
}

void TVideoPortion::TimeTyped(bool startEdit)
{
    if (m_editEventsOff) return;
    const double length = Length();
    if (length <= 0) return;
    // The cast comes before the multiplication so that the milliseconds are computed in 64 bits.
    LONGLONG t1 = LONGLONG(m_start->TotalSec()) * 1000, t2 = LONGLONG(m_end->TotalSec()) * 1000;
    {
        // Both flags are needed: writing the corrected time back would call this method again, and
        // moving the bar would call CutChanging or BarMoved.
        TMute quietEdits(m_editEventsOff);
        TMute quietBar(m_barEventsOff);
        if (startEdit) {
            t1 = trim::StartTimeChanged(t1, t2);
            m_start->SetTotalSec(static_cast<int>(t1 / 1000));
            m_bar->SetCutStartPos(trim::MsToBar(t1, length));
            // The position jumps to the edge just typed, so the seek at the end shows the picture
            // at that edge.
            m_bar->SetPosition(m_bar->CutStartPos());
            m_position->SetCaption(m_start->Text());
        } else {
            t2 = trim::EndTimeChanged(t1, t2, length);
            m_end->SetTotalSec(static_cast<int>(t2 / 1000));
            m_bar->SetCutEndPos(trim::MsToBar(t2, length));
            m_bar->SetPosition(m_bar->CutEndPos());
            m_position->SetCaption(m_end->Text());
        }
    }
    // The portion is read back from the bar and not taken from t1 and t2, so typed and dragged
    // cuts get their milliseconds in the same way.
    RecomputePortion();
    // Asks the player and leaves m_playing and the buttons alone, because the pause lasts just for
    // the seek.
    const bool wasPlaying = m_player->IsPlaying();
    m_player->Pause();
    m_player->Seek(length * m_bar->Position() / trim::kBarMax, kSeekFast);
    if (wasPlaying) m_player->Resume();
}

// ---------------------------------------------------------------- transport

void TVideoPortion::BarMoved()
{
    if (m_barEventsOff) return;
    const double length = Length();
    // A playing video matches neither branch, so the bar cannot seek it directly; a drag gets here
    // because PauseForDrag paused it first. When paused, the label takes the position the player
    // really reached, when stopped the one the bar asks for.
    if (m_player->IsPaused()) {
        m_player->Seek(length * m_bar->Position() / trim::kBarMax, kSeekExact);
        m_player->Redraw(0);
        m_position->SetCaption(TimeOf(std::round(m_player->GetPosition())));
        RecomputePortion();
    } else if (m_player->IsStopped() && length > 0) {
        m_player->Seek(length * m_bar->Position() / trim::kBarMax, kSeekExact);
        m_position->SetCaption(TimeOf(std::round(length * m_bar->Position() / trim::kBarMax)));
    }
}

void TVideoPortion::Play()
{
    m_player->SetVolume(kFullVolume);
    if (m_playFromBar) {
        m_player->Stop();
        SeekToBar();
    } else if (m_player->IsStopped() && m_bar->Position() > 0) {
        SeekToBar();
    }
    if (m_player->IsPaused())
        m_player->Resume();
    else
        m_player->Play();
    m_playPause.ShowPause();
    m_nextFrame->SetEnabled(true);
    // Progress ignores the player's reports until this is set.
    m_playing = true;
}

void TVideoPortion::Pause()
{
    if (m_player->IsPlaying()) m_player->Pause();
    m_playPause.ShowPlay();
    m_playing = false;
}

void TVideoPortion::Stop()
{
    m_player->Stop();
    m_player->Seek(0, kSeekExact);
    m_playPause.ShowPlay();
    m_playing = false;
    {
        // Without the flag, putting the bar back to 0 would run BarMoved and seek a second time.
        TMute quiet(m_barEventsOff);
        m_bar->SetPosition(0);
    }
    m_position->SetCaption(TimeOf(0));
    m_nextFrame->SetEnabled(false);
}

void TVideoPortion::StopIfEnabled()
{
    if (m_stop->Enabled()) Stop();
}

void TVideoPortion::PauseIfPlaying()
{
    if (m_player->IsPlaying()) Pause();
}

void TVideoPortion::NextFrame()
{
    if (m_player->IsStopped()) return;
    if (m_player->IsPlaying()) Pause();
    const double length = Length(), position = m_player->GetPosition();
    if (position >= 0 && position < length) {
        m_player->NextFrame();
        // The position is read again after the step, so bar and label show where the player landed
        // and not a computed frame time.
        const double now = m_player->GetPosition();
        {
            TMute quiet(m_barEventsOff);
            if (length > 0) m_bar->SetPosition(static_cast<int>(std::lround(now / length * trim::kBarMax)));
        }
        m_position->SetCaption(TimeOf(std::round(now)));
    }
    RecomputePortion();
}

void TVideoPortion::Progress(double position, double length)
{
    if (!m_playing || length <= 0) return;
    const double barTime = double(m_bar->Position()) / trim::kBarMax * length;
    // With the bar at 60 s and a report of 20 s, the gap of 40 is over 2 and the report is
    // dropped. After 100 dropped in a row the next one is accepted, so the bar gives in to a
    // player that does not come near it.
    if (std::abs(barTime - position) > kCatchUpSeconds && m_skipped < kSkipLimit) {
        ++m_skipped;
        return;
    }
    m_skipped = 0;
    {
        TMute quiet(m_barEventsOff);
        m_bar->SetPosition(static_cast<int>(std::lround(position / length * trim::kBarMax)));
    }
    m_position->SetCaption(TimeOf(position));
    m_length->SetCaption(TimeOf(length));
    if (position >= length) Stop();
}

void TVideoPortion::PauseForDrag()
{
    // Unlike Pause(), this leaves m_playing and the buttons as they are, so the drag does not look
    // like a pause by the user.
    m_resumeAfterDrag = m_player->IsPlaying();
    if (m_resumeAfterDrag) m_player->Pause();
}

void TVideoPortion::ResumeAfterDrag()
{
    // The player may have been stopped during the drag, so it resumes only if it is still paused.
    if (m_resumeAfterDrag && m_player->IsPaused()) m_player->Resume();
    m_resumeAfterDrag = false;
}

} // namespace menudesign::customize
