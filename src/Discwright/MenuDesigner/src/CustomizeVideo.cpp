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

String Text(const char16_t* key, const char16_t* fallback) { return lx::TranslateDef(key, fallback); }

} // namespace

TVideoPortion::TVideoPortion(vcl::TComponent* owner, vcl::TWinControl* sheet, const TVideoNames& n, bool playFromBar)
    : playFromBar_(playFromBar)
{
    videoPanel_ = Place<lx::TLxPanel>(owner, sheet, n.VideoPanel, Box(16, 12, 320, 240));
    videoPanel_->SetColor(vcl::clBlack);
    bar_ = PlaceRangeBar(owner, sheet, n.Bar, Box(16, 258, 320, 24));
    bar_->OnChanging = [this](vcl::TObject*) { BarMoved(); };
    bar_->OnCutRangeChanging = [this](lx::TLxVideoTrackBar*, lx::TCutPointer p) { CutChanging(p); };
    bar_->OnCutButtonDown = bar_->OnTrackButtonDown = [this](vcl::TObject*) { PauseForDrag(); };
    bar_->OnCutButtonUp = bar_->OnTrackButtonUp = [this](vcl::TObject*) { ResumeAfterDrag(); };
    playPause_.Play = PlaceSkinButton(owner, sheet, n.Play, Box(16, 288, 28, 28), u"EBtnPlay", [this] { Play(); });
    playPause_.Pause = PlaceSkinButton(owner, sheet, n.Pause, Box(16, 288, 28, 28), u"EBtnPause", [this] { Pause(); });
    playPause_.ShowPlay();
    stop_ = PlaceSkinButton(owner, sheet, n.Stop, Box(48, 288, 28, 28), u"EBtnStop", [this] { Stop(); });
    nextFrame_ = PlaceSkinButton(owner, sheet, n.NextFrame, Box(80, 288, 28, 28), u"EBtnNextFrame",
                                 [this] { NextFrame(); });
    position_ = PlaceLabel(owner, sheet, n.Position, Box(120, 294, 56, 18), u"00:00:00");
    slash_ = PlaceLabel(owner, sheet, n.Slash, Box(178, 294, 8, 18), u"/");
    length_ = PlaceLabel(owner, sheet, n.Length, Box(190, 294, 56, 18), u"00:00:00");

    group_ = Place<lx::TLxGroupBox>(owner, sheet, n.Group, Box(352, 140, 258, 142));
    PlaceLabel(owner, group_, n.UseDuration, Box(12, 20, 236, 18),
               Text(u"FrmCustomizeMenu_UsePortion", u"Use the portion of the video"));
    startLabel_ = PlaceLabel(owner, group_, n.StartLabel, Box(12, 48, 84, 18),
                             Text(u"FrmCustomizeMenu_StartPoint", u"Start Point:"));
    start_ = PlaceTimeEdit(owner, group_, n.Start, Box(100, 44, 100, 24), [this] { TimeTyped(true); });
    endLabel_ = PlaceLabel(owner, group_, n.EndLabel, Box(12, 80, 84, 18),
                           Text(u"FrmCustomizeMenu_EndPoint", u"End Point:"));
    end_ = PlaceTimeEdit(owner, group_, n.End, Box(100, 76, 100, 24), [this] { TimeTyped(false); });
    useFrame_ = PlaceCheck(owner, group_, n.UseFrame, Box(12, 110, 236, 20),
                           Text(u"FrmCustomizeMenu_UseFrame", u"Use the frame of the video"), [this] {
                               if (OnUseFrameClick) OnUseFrameClick();
                           });

    player_ = std::make_unique<project::TMediaPlayer>(videoPanel_->ClientRect(), videoPanel_);
    player_->OnProgress = [this](vcl::TObject*, double position, double length) { Progress(position, length); };
    player_->OnPlayStopped = [this](vcl::TObject*) { Stop(); };
}

TVideoPortion::~TVideoPortion() = default;

// ---------------------------------------------------------------- loading

void TVideoPortion::ShowFirstPicture()
{
    if (Length() < 1) return;
    player_->SetVolume(0);
    player_->Play();
    player_->Pause();
}

bool TVideoPortion::OpenVideo(const String& file)
{
    player_->Close();
    if (!player_->OpenFile(file)) return false;
    ShowFirstPicture();
    return true;
}

void TVideoPortion::AttachStreams(IMediaStream* video, IMediaStream* audio)
{
    player_->Close();
    player_->SetSourceStreams(video, audio);
    ShowFirstPicture();
}

bool TVideoPortion::LoadPortion(LONGLONG start, LONGLONG end)
{
    const trim::TLoadedPortion loaded = trim::LoadPortion(start, end, Length());
    {
        TMute quiet(barEventsOff_);
        SetCut(bar_, loaded.Cut);
    }
    if (loaded.SingleFrame) useFrame_->SetChecked(true);
    return loaded.SingleFrame;
}

void TVideoPortion::NewPortion()
{
    TMute quiet(barEventsOff_);
    SetCut(bar_, {0, trim::ThirtySecondUnits(Length()), 0});
}

void TVideoPortion::SeekToBar()
{
    const double length = Length();
    if (length > 0) player_->Seek(length * bar_->Position() / trim::kBarMax, kSeekExact);
}

void TVideoPortion::RecomputePortion()
{
    const double length = Length();
    portionStart_ = trim::BarToMs(bar_->CutStartPos(), length);
    portionEnd_ = trim::BarToMs(bar_->CutEndPos(), length);
    portionPos_ = trim::BarToMs(bar_->Position(), length);
    ShowPortionTimes();
}

void TVideoPortion::ShowPortionTimes()
{
    TMute quiet(editEventsOff_);
    const double length = Length();
    start_->SetTotalSec(static_cast<int>(std::lround(length * bar_->CutStartPos() / trim::kBarMax)));
    end_->SetTotalSec(static_cast<int>(std::lround(length * bar_->CutEndPos() / trim::kBarMax)));
}

void TVideoPortion::ShowLength() { length_->SetCaption(TimeOf(std::round(Length()))); }

// ---------------------------------------------------------------- enabling

void TVideoPortion::EnablePortion(bool on)
{
    bar_->SetShowCuts(on);
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{startLabel_, endLabel_, start_, end_})
        c->SetEnabled(on);
}

void TVideoPortion::EnableTransport(bool on)
{
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{playPause_.Play, playPause_.Pause, stop_, nextFrame_})
        c->SetEnabled(on);
}

void TVideoPortion::EnableFrameChoice(bool on) { useFrame_->SetEnabled(on); }

// ---------------------------------------------------------------- trimming

void TVideoPortion::CutChanging(lx::TCutPointer pointer)
{
    if (barEventsOff_) return;
    const double length = Length();
    trim::TCut cut;
    {
        TMute quiet(barEventsOff_);
        cut = pointer == lx::cpCutStart ? trim::DragStart(bar_->CutStartPos(), bar_->CutEndPos(), length)
                                        : trim::DragEnd(bar_->CutStartPos(), bar_->CutEndPos(), length);
        SetCut(bar_, cut);
    }
    if (player_->IsPaused()) player_->Seek(length * cut.Position / trim::kBarMax, kSeekFast);
    RecomputePortion();
    position_->SetCaption(TimeOf(std::round(length * cut.Position / trim::kBarMax)));
}

void TVideoPortion::TimeTyped(bool startEdit)
{
    if (editEventsOff_) return;
    const double length = Length();
    if (length <= 0) return;
    LONGLONG t1 = LONGLONG(start_->TotalSec()) * 1000, t2 = LONGLONG(end_->TotalSec()) * 1000;
    {
        TMute quietEdits(editEventsOff_);
        TMute quietBar(barEventsOff_);
        if (startEdit) {
            t1 = trim::StartTimeChanged(t1, t2);
            start_->SetTotalSec(static_cast<int>(t1 / 1000));
            bar_->SetCutStartPos(trim::MsToBar(t1, length));
            bar_->SetPosition(bar_->CutStartPos());
            position_->SetCaption(start_->Text());
        } else {
            t2 = trim::EndTimeChanged(t1, t2, length);
            end_->SetTotalSec(static_cast<int>(t2 / 1000));
            bar_->SetCutEndPos(trim::MsToBar(t2, length));
            bar_->SetPosition(bar_->CutEndPos());
            position_->SetCaption(end_->Text());
        }
    }
    RecomputePortion();
    const bool wasPlaying = player_->IsPlaying();
    player_->Pause();
    player_->Seek(length * bar_->Position() / trim::kBarMax, kSeekFast);
    if (wasPlaying) player_->Resume();
}

// ---------------------------------------------------------------- transport

void TVideoPortion::BarMoved()
{
    if (barEventsOff_) return;
    const double length = Length();
    if (player_->IsPaused()) {
        player_->Seek(length * bar_->Position() / trim::kBarMax, kSeekExact);
        player_->Redraw(0);
        position_->SetCaption(TimeOf(std::round(player_->GetPosition())));
        RecomputePortion();
    } else if (player_->IsStopped() && length > 0) {
        player_->Seek(length * bar_->Position() / trim::kBarMax, kSeekExact);
        position_->SetCaption(TimeOf(std::round(length * bar_->Position() / trim::kBarMax)));
    }
}

void TVideoPortion::Play()
{
    player_->SetVolume(kFullVolume);
    if (playFromBar_) {
        player_->Stop();
        SeekToBar();
    } else if (player_->IsStopped() && bar_->Position() > 0) {
        SeekToBar();
    }
    if (player_->IsPaused())
        player_->Resume();
    else
        player_->Play();
    playPause_.ShowPause();
    nextFrame_->SetEnabled(true);
    playing_ = true;
}

void TVideoPortion::Pause()
{
    if (player_->IsPlaying()) player_->Pause();
    playPause_.ShowPlay();
    playing_ = false;
}

void TVideoPortion::Stop()
{
    player_->Stop();
    player_->Seek(0, kSeekExact);
    playPause_.ShowPlay();
    playing_ = false;
    {
        TMute quiet(barEventsOff_);
        bar_->SetPosition(0);
    }
    position_->SetCaption(TimeOf(0));
    nextFrame_->SetEnabled(false);
}

void TVideoPortion::StopIfEnabled()
{
    if (stop_->Enabled()) Stop();
}

void TVideoPortion::PauseIfPlaying()
{
    if (player_->IsPlaying()) Pause();
}

void TVideoPortion::NextFrame()
{
    if (player_->IsStopped()) return;
    if (player_->IsPlaying()) Pause();
    const double length = Length(), position = player_->GetPosition();
    if (position >= 0 && position < length) {
        player_->NextFrame();
        const double now = player_->GetPosition();
        {
            TMute quiet(barEventsOff_);
            if (length > 0) bar_->SetPosition(static_cast<int>(std::lround(now / length * trim::kBarMax)));
        }
        position_->SetCaption(TimeOf(std::round(now)));
    }
    RecomputePortion();
}

void TVideoPortion::Progress(double position, double length)
{
    if (!playing_ || length <= 0) return;
    const double barTime = double(bar_->Position()) / trim::kBarMax * length;
    if (std::abs(barTime - position) > kCatchUpSeconds && skipped_ < kSkipLimit) {
        ++skipped_;
        return;
    }
    skipped_ = 0;
    {
        TMute quiet(barEventsOff_);
        bar_->SetPosition(static_cast<int>(std::lround(position / length * trim::kBarMax)));
    }
    position_->SetCaption(TimeOf(position));
    length_->SetCaption(TimeOf(length));
    if (position >= length) Stop();
}

void TVideoPortion::PauseForDrag()
{
    resumeAfterDrag_ = player_->IsPlaying();
    if (resumeAfterDrag_) player_->Pause();
}

void TVideoPortion::ResumeAfterDrag()
{
    if (resumeAfterDrag_ && player_->IsPaused()) player_->Resume();
    resumeAfterDrag_ = false;
}

} // namespace menudesign::customize
