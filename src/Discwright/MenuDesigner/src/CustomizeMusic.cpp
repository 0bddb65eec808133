#include "CustomizeMusic.h"

#include <algorithm>
#include <cmath>

#include "Shell/CommonFun.h"

namespace menudesign::customize {

namespace {

constexpr LONGLONG kFadeMs = 3000;
// The listening fade-out lasts a little longer than the fade so that the
// range ends in silence.
constexpr double kFadeOutTail = 0.3;
constexpr int kDefaultVolume = 85;

String Text(const char16_t* key, const char16_t* fallback) { return lx::TranslateDef(key, fallback); }

bool IsNoEditKey(WORD key)
{
    return key == VK_DELETE || key == VK_BACK || key == VK_SPACE || key == 'X' || key == 'V';
}

} // namespace

bool TMusicTab::RememberApplyAll = false;

TMusicTab::TMusicTab(vcl::TComponent* owner, vcl::TWinControl* sheet, vcl::TWinControl* playerHost)
    : playerHost_(playerHost)
{
    Build(owner, sheet);
    volume_->SetMax(100);
    volume_->SetPosition(kDefaultVolume);
    Mute(false);
    EnableControls();
}

TMusicTab::~TMusicTab() = default;

void TMusicTab::Build(vcl::TComponent* owner, vcl::TWinControl* sheet)
{
    music_ = PlaceCheck(owner, sheet, u"Music_cbBGMusic", Box(16, 12, 240, 20),
                        Text(u"FrmCustomizeMenu_BGMusic", u"Background Music:"), [this] { MusicClicked(); });

    auto* source = Place<lx::TLxGroupBox>(owner, sheet, u"gbxBackBGMusic", Box(16, 38, 594, 96));
    file_ = PlacePathEdit(owner, source, u"beBGMusic", Box(16, 22, 500, 24), [this] { ChooseMusic(); });
    fadeIn_ = PlaceCheck(owner, source, u"cbFadeIn", Box(16, 60, 110, 20), Text(u"FrmCustomizeMenu_FadeIn", u"Fade In"),
                         [this] { ApplyRange(); });
    fadeOut_ = PlaceCheck(owner, source, u"cbFadeOut", Box(140, 60, 110, 20),
                          Text(u"FrmCustomizeMenu_FadeOut", u"Fade Out"), [this] { ApplyRange(); });
    repeat_ = PlaceCheck(owner, source, u"cbAutoRepeat", Box(264, 60, 130, 20),
                         Text(u"FrmCustomizeMenu_AutoRepeat", u"Auto Repeat"), {});
    auto* image = Place<lx::TLxPanel>(owner, source, u"pnlAudioImage", Box(532, 18, 48, 48));
    image->SetSkinName(u"pnlAudioImage");

    auto* trimBox = Place<lx::TLxGroupBox>(owner, sheet, u"gbxTrimMusic", Box(16, 146, 594, 150));
    trimBox->SetCaption(Text(u"FrmCustomizeMenu_TrimMusic", u"Trim Music:"));
    bar_ = PlaceRangeBar(owner, trimBox, u"Music_vbMenu", Box(16, 26, 562, 24));
    bar_->OnChanging = [this](vcl::TObject*) { BarMoved(); };
    bar_->OnCutRangeChanging = [this](lx::TLxVideoTrackBar*, lx::TCutPointer p) { CutChanging(p); };
    bar_->OnCutButtonDown = bar_->OnTrackButtonDown = [this](vcl::TObject*) { PauseForDrag(); };
    bar_->OnCutButtonUp = bar_->OnTrackButtonUp = [this](vcl::TObject*) { ResumeAfterDrag(); };
    playedTime_ = PlaceLabel(owner, trimBox, u"lblPlayedTime", Box(16, 54, 200, 18), u"00:00:00/00:00:00");
    playPause_.Play = PlaceSkinButton(owner, trimBox, u"Music_btnPlay", Box(16, 84, 28, 28), u"EBtnPlay",
                                      [this] { Play(); });
    playPause_.Pause = PlaceSkinButton(owner, trimBox, u"Music_btnPause", Box(16, 84, 28, 28), u"EBtnPause",
                                       [this] { Pause(); });
    playPause_.ShowPlay();
    stop_ = PlaceSkinButton(owner, trimBox, u"Music_btnStop", Box(48, 84, 28, 28), u"EBtnStop", [this] { Stop(); });
    startLabel_ = PlaceLabel(owner, trimBox, u"Music_lblStartTime", Box(96, 90, 44, 18),
                             Text(u"FrmCustomizeMenu_Start", u"Start:"));
    start_ = PlaceTimeEdit(owner, trimBox, u"Music_MEStartTime", Box(140, 86, 96, 24), [this] { StartTimeChanged(); });
    start_->OnKeyDown = [this](vcl::TObject*, WORD& key, vcl::TShiftState) { StartKeyDown(key); };
    endLabel_ = PlaceLabel(owner, trimBox, u"Music_lblEndTime", Box(252, 90, 40, 18),
                           Text(u"FrmCustomizeMenu_End", u"End:"));
    end_ = PlaceTimeEdit(owner, trimBox, u"Music_MEEndTime", Box(292, 86, 96, 24), [this] { EndTimeChanged(); });
    noMute_ = PlaceSkinButton(owner, trimBox, u"sbtnNoMute", Box(420, 84, 28, 28), u"BtnMutex", [this] { Mute(true); });
    mute_ = PlaceSkinButton(owner, trimBox, u"sbtnMute", Box(420, 84, 28, 28), u"BtnUnMutex", [this] { Mute(false); });
    volume_ = Place<lx::TLxVolumeTrackBar>(owner, trimBox, u"Music_vbVolume", Box(452, 88, 126, 20));
    volume_->SetSkinName(u"vTrackBar");
    volume_->SetShowHint(true);
    volume_->OnChanging = [this](vcl::TObject*) { VolumeChanged(); };

    auto* defaults = Place<lx::TLxButton>(owner, sheet, u"Music_btnDefault", Box(16, 312, 90, 26));
    defaults->SetCaption(Text(u"FrmCustomizeMenu_Default", u"Default"));
    defaults->OnClick = [this](vcl::TObject*) { DefaultClicked(); };
    applyAll_ = PlaceCheck(owner, sheet, u"cbMusicApplyAll", Box(124, 315, 200, 20),
                           Text(u"FrmCustomizeMenu_ApplyToAll", u"Apply to all"),
                           [this] { RememberApplyAll = applyAll_->Checked(); });
}

// ---------------------------------------------------------------- loading

void TMusicTab::Load(TMenuAudio* audio)
{
    applyAll_->SetChecked(RememberApplyAll);
    audio_ = audio;
    if (audio_ && IsExistingFile(audio_->Data().File)) {
        data_.Assign(audio_->Data());
        Fill(true);
    }
    EnableControls();
    if (audio_) PreparePlayer();
}

void TMusicTab::Fill(bool withMuteLook)
{
    TMute quiet(editEventsOff_);
    music_->SetChecked(data_.Enabled == 1);
    file_->SetText(data_.File);
    fadeIn_->SetChecked(data_.FadeIn != 0);
    fadeOut_->SetChecked(data_.FadeOut != 0);
    repeat_->SetChecked(data_.Repeat != 0);
    start_->SetTotalSec(static_cast<int>(std::llround(data_.Start / 1000.0)));
    end_->SetTotalSec(static_cast<int>(std::llround(data_.End / 1000.0)));
    volume_->SetPosition(data_.Volume);
    if (withMuteLook) {
        // A silent page looks muted; the volume written back stays the bar's.
        const bool silent = data_.Volume == 0;
        mute_->SetVisible(silent);
        noMute_->SetVisible(!silent);
    }
    EnableControls();
}

void TMusicTab::EnableControls()
{
    const bool on = music_->Checked();
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
             file_, fadeIn_, fadeOut_, repeat_, bar_, playedTime_, playPause_.Play, playPause_.Pause, stop_,
             startLabel_, endLabel_, start_, end_, noMute_, volume_})
        c->SetEnabled(on);
}

double TMusicTab::Length() const
{
    if (!player_) return 0;
    const double audio = player_->FileAudioFormat().duration;
    return audio > 0 ? audio : player_->GetDuration();
}

void TMusicTab::PreparePlayer()
{
    player_.reset();
    player_ = std::make_unique<project::TMediaPlayer>(playerHost_->ClientRect(), playerHost_);
    player_->OnProgress = [this](vcl::TObject*, double position, double) { Progress(position, Length()); };
    player_->OnPlayStopped = [this](vcl::TObject*) { Stop(); };
    player_->OnMediaEnd = [this](vcl::TObject*) { MediaEnded(); };
    if (!IsExistingFile(file_->Text()) || !player_->OpenFile(file_->Text())) return;
    playPause_.ShowPlay();
    const double length = Length();
    if (length <= 0) return;
    TMute quiet(barEventsOff_);
    bar_->SetCutStartPos(0);
    bar_->SetCutEndPos(std::min(trim::MsToBar(data_.End, length), bar_->Max()));
    bar_->SetCutStartPos(trim::MsToBar(data_.Start, length));
    ShowPlayedTime(player_->GetPosition());
    bar_->SetPosition(bar_->CutStartPos());
}

void TMusicTab::ShowPlayedTime(double position)
{
    playedTime_->SetCaption(TimeOf(position) + u"  /  " + TimeOf(Length()));
}

// ---------------------------------------------------------------- controls

void TMusicTab::MusicClicked()
{
    EnableControls();
    if (!music_->Checked()) Stop();
}

void TMusicTab::ChooseMusic()
{
    if (player_) player_->Stop();
    const String chosen =
        ChooseFile(file_->Owner(), u"VF_AudioFilter", u"Audio files|*.mp3;*.wav;*.wma;*.ogg;*.m4a;*.aac;*.flac|All files|*.*");
    if (chosen.empty() || !player_) return;
    player_->Stop();
    // A file that does not open changes nothing.
    if (!IsExistingFile(chosen) || !player_->OpenFile(chosen)) return;
    file_->SetText(chosen);
    playedTime_->SetCaption(u"00:00:00  /  " + TimeOf(std::round(Length())));
    player_->Play();
    player_->SetVolume(muted_ ? 0 : volume_->Position());
    // The music was stopped before the file dialog: a new file ends paused.
    player_->Pause();
    playPause_.ShowPlay();
    const double length = Length();
    if (length > 0) {
        TMute quiet(barEventsOff_);
        SetCut(bar_, {0, trim::ThirtySecondUnits(length), 0});
    }
    ApplyRange();
}

void TMusicTab::DefaultClicked()
{
    if (audio_ && audio_->ReadCurrent(data_) && IsExistingFile(data_.File)) {
        Fill(false);
        PreparePlayer();
    }
    ApplyRange();
}

void TMusicTab::ApplyRange()
{
    TMute quiet(editEventsOff_);
    const double length = Length();
    if (!player_ || length <= 0) {
        start_->SetTotalSec(0);
        end_->SetTotalSec(0);
        return;
    }
    const double s = length * bar_->CutStartPos() / trim::kBarMax;
    const double e = length * bar_->CutEndPos() / trim::kBarMax;
    const double fadeIn = fadeIn_->Checked() ? kFadeMs / 1000.0 : 0;
    const double fadeOut = fadeOut_->Checked() ? kFadeMs / 1000.0 : 0;
    player_->SetAudioFade(s, fadeIn, e - fadeOut, fadeOut + kFadeOutTail);
    start_->SetTotalSec(static_cast<int>(std::lround(s)));
    end_->SetTotalSec(static_cast<int>(std::lround(e)));
}

void TMusicTab::CutChanging(lx::TCutPointer pointer)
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
    if (player_ && player_->IsPaused()) player_->Seek(length * cut.Position / trim::kBarMax, 0);
    ApplyRange();
    playedTime_->SetCaption(TimeOf(length * cut.Position / trim::kBarMax) + u"  /  " + TimeOf(std::round(length)));
}

void TMusicTab::StartTimeChanged()
{
    if (editEventsOff_) return;
    const double length = Length();
    if (length <= 0) return;
    if (player_) player_->Pause();
    const LONGLONG end = LONGLONG(end_->TotalSec()) * 1000;
    const LONGLONG start = trim::StartTimeChanged(LONGLONG(start_->TotalSec()) * 1000, end);
    {
        TMute quietEdits(editEventsOff_);
        start_->SetTotalSec(static_cast<int>(start / 1000));
        TMute quietBar(barEventsOff_);
        bar_->SetCutStartPos(trim::MsToBar(start, length));
        bar_->SetPosition(bar_->CutStartPos());
    }
    BarMoved();
    const double fadeIn = fadeIn_->Checked() ? kFadeMs / 1000.0 : 0;
    const double fadeOut = fadeOut_->Checked() ? kFadeMs / 1000.0 : 0;
    const double s = start_->TotalSec(), e = end_->TotalSec();
    if (player_) {
        player_->SetAudioFade(s, fadeIn, e - fadeOut, fadeOut + kFadeOutTail);
        player_->Resume();
    }
}

void TMusicTab::EndTimeChanged()
{
    if (editEventsOff_) return;
    const double length = Length();
    if (length <= 0) return;
    if (player_) player_->Pause();
    const LONGLONG start = LONGLONG(start_->TotalSec()) * 1000;
    const LONGLONG end = trim::EndTimeChanged(start, LONGLONG(end_->TotalSec()) * 1000, length);
    {
        TMute quietEdits(editEventsOff_);
        end_->SetTotalSec(static_cast<int>(std::llround(end / 1000.0)));
        TMute quietBar(barEventsOff_);
        bar_->SetCutEndPos(trim::MsToBar(end, length));
        bar_->SetPosition(bar_->CutEndPos());
    }
    ApplyRange();
    if (player_) player_->Resume();
}

void TMusicTab::StartKeyDown(WORD& key)
{
    // The start time changes digit by digit: keys that would delete or
    // replace a field, or act on a selection of several characters, only
    // move the caret.
    if (IsNoEditKey(key) || start_->SelLength() > 1) key = VK_LEFT;
}

void TMusicTab::BarMoved()
{
    if (barEventsOff_) return;
    {
        TMute quiet(barEventsOff_);
        bar_->SetPosition(std::clamp(bar_->Position(), bar_->CutStartPos(), bar_->CutEndPos()));
    }
    if (!player_) return;
    const double length = Length();
    if (!player_->IsStopped())
        ShowPlayedTime(std::round(player_->GetPosition()));
    else if (length > 0)
        ShowPlayedTime(std::round(length * bar_->Position() / bar_->Max()));
    if (player_->IsPaused()) player_->Seek(length * bar_->Position() / trim::kBarMax, 0);
}

// ---------------------------------------------------------------- listening

void TMusicTab::Play()
{
    if (!PlayerReady()) return;
    if (player_->IsStopped()) player_->OpenFile(file_->Text());
    if (player_->IsPaused()) {
        player_->Resume();
    } else {
        player_->Play();
        player_->Seek(Length() * bar_->CutStartPos() / trim::kBarMax, 0);
        ApplyRange();
        player_->SetVolume(muted_ ? 0 : volume_->Position());
    }
    playPause_.ShowPause();
}

void TMusicTab::Pause()
{
    if (player_) player_->Pause();
    playPause_.ShowPlay();
}

void TMusicTab::Stop()
{
    if (player_) player_->Stop();
    playPause_.ShowPlay();
    playedTime_->SetCaption(u"00:00:00  /  " + TimeOf(std::round(Length())));
    {
        TMute quiet(barEventsOff_);
        bar_->SetPosition(bar_->CutStartPos());
    }
    BarMoved();
}

void TMusicTab::Progress(double position, double length)
{
    if (!player_ || !player_->IsPlaying()) return;
    playedTime_->SetCaption(TimeOf(position) + u"  /  " + TimeOf(length));
    if (length <= 0) return;
    const int at = static_cast<int>(std::trunc(position / length * trim::kBarMax));
    {
        TMute quiet(barEventsOff_);
        bar_->SetPosition(at);
    }
    if (at >= bar_->CutEndPos()) MediaEnded();
}

void TMusicTab::MediaEnded()
{
    Stop();
    if (repeat_->Checked()) Play();
}

void TMusicTab::Mute(bool on)
{
    muted_ = on;
    mute_->SetVisible(on);
    noMute_->SetVisible(!on);
    if (player_) player_->SetVolume(on ? 0 : volume_->Position());
}

void TMusicTab::VolumeChanged()
{
    if (player_ && !muted_) player_->SetVolume(volume_->Position());
    volume_->SetHint(WithNumber(Text(u"INF_Volume", u"Volume: %d"), volume_->Position()) + u"%");
}

void TMusicTab::PauseForDrag()
{
    if (player_ && player_->IsPlaying()) player_->Pause();
}

void TMusicTab::ResumeAfterDrag()
{
    if (player_ && player_->IsPaused() && !playPause_.Play->Visible()) player_->Resume();
}

void TMusicTab::StopIfEnabled()
{
    if (stop_->Enabled()) Stop();
}

void TMusicTab::PauseIfPlaying()
{
    if (player_ && player_->IsPlaying()) Pause();
}

// ---------------------------------------------------------------- writing

bool TMusicTab::Write(const std::function<bool(const TMenuAudioData&)>& applyToAll)
{
    if (!audio_) return true;
    data_.Enabled = music_->Checked() ? 1 : 0;
    data_.File = file_->Text();
    data_.FadeIn = fadeIn_->Checked() ? kFadeMs : 0;
    data_.FadeOut = fadeOut_->Checked() ? kFadeMs : 0;
    data_.Repeat = repeat_->Checked() ? 1 : 0;
    data_.Volume = muted_ ? 0 : volume_->Position();
    data_.Start = shell::ParseTimeText(start_->Text(), false);
    data_.End = shell::ParseTimeText(end_->Text(), false);
    if (applyAll_->Checked() && applyToAll) return applyToAll(data_);
    return audio_->Apply(&data_);
}

} // namespace menudesign::customize
