/*
 * Lets the user pick, trim and hear a menu's background music and hands the result back to the
 * page audio. Load copies the stored values into m_data, Fill shows them, and PreparePlayer opens
 * the file and places the cut on the range bar. From then on the range exists twice, as bar units
 * up to trim::kBarMax and as seconds in the two time edits; ApplyRange carries it from bar to
 * edits and player, the time handlers from edits to bar. m_barEventsOff and m_editEventsOff keep
 * these updates from triggering each other. Write collects the values from the controls again.
 */
#include "CustomizeMusic.h"

#include <algorithm>
#include <cmath>

#include "Shell/CommonFun.h"
#include "base/WString.h"

namespace menudesign::customize {

namespace {

// Stored in milliseconds in the audio data; divided by 1000 for the player, which gets its fades
// in seconds.
constexpr LONGLONG kFadeMs = 3000;
// The listening fade-out lasts a little longer than the fade so that the
// range ends in silence.
constexpr double kFadeOutTail = 0.3;
// On the bar's scale of 0 to 100; stands until Fill brings in the page's own volume.
constexpr int kDefaultVolume = 85;

String Text(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

// The shift state is not looked at, so X and V are caught with or without Ctrl, which covers cut
// and paste.
bool IsNoEditKey(WORD key)
{
    return key == VK_DELETE || key == VK_BACK || key == VK_SPACE || key == 'X' || key == 'V';
}

} // namespace

bool TMusicTab::RememberApplyAll = false;

TMusicTab::TMusicTab(vcl::TComponent* owner, vcl::TWinControl* sheet, vcl::TWinControl* playerHost)
    : m_playerHost(playerHost)
{
    // The controls must exist before the lines below set them up. No player exists yet, so
    // Mute(false) here just chooses which of the two mute buttons is visible.
    Build(owner, sheet);
    m_volume->SetMax(100);
    m_volume->SetPosition(kDefaultVolume);
    Mute(false);
    EnableControls();
}

TMusicTab::~TMusicTab() = default;

void TMusicTab::Build(vcl::TComponent* owner, vcl::TWinControl* sheet)
{
    m_music = PlaceCheck(owner, sheet, u"Music_cbBGMusic", Box(16, 12, 240, 20),
                         Text(u"FrmCustomizeMenu_BGMusic", u"Background Music:"), [this] { MusicClicked(); });

    auto* source = Place<lx::TLxGroupBox>(owner, sheet, u"gbxBackBGMusic", Box(16, 38, 594, 96));
    m_file = PlacePathEdit(owner, source, u"beBGMusic", Box(16, 22, 500, 24), [this] { ChooseMusic(); });
    m_fadeIn = PlaceCheck(owner, source, u"cbFadeIn", Box(16, 60, 110, 20),
                          Text(u"FrmCustomizeMenu_FadeIn", u"Fade In"), [this] { ApplyRange(); });
    m_fadeOut = PlaceCheck(owner, source, u"cbFadeOut", Box(140, 60, 110, 20),
                           Text(u"FrmCustomizeMenu_FadeOut", u"Fade Out"), [this] { ApplyRange(); });
    // Needs no handler: the tick is read when the range ends and when the values are written.
    m_repeat = PlaceCheck(owner, source, u"cbAutoRepeat", Box(264, 60, 130, 20),
                          Text(u"FrmCustomizeMenu_AutoRepeat", u"Auto Repeat"), {});
    auto* image = Place<lx::TLxPanel>(owner, source, u"pnlAudioImage", Box(532, 18, 48, 48));
    image->SetSkinName(u"pnlAudioImage");

    auto* trimBox = Place<lx::TLxGroupBox>(owner, sheet, u"gbxTrimMusic", Box(16, 146, 594, 150));
    trimBox->SetCaption(Text(u"FrmCustomizeMenu_TrimMusic", u"Trim Music:"));
    m_bar = PlaceRangeBar(owner, trimBox, u"Music_vbMenu", Box(16, 26, 562, 24));
    m_bar->OnChanging = [this](vcl::TObject*) { BarMoved(); };
    m_bar->OnCutRangeChanging = [this](lx::TLxVideoTrackBar*, lx::TCutPointer p) { CutChanging(p); };
    // Dragging a cut grip and dragging the position behave alike: the sound pauses while the
    // button is down and goes on afterwards if it was playing.
    m_bar->OnCutButtonDown = m_bar->OnTrackButtonDown = [this](vcl::TObject*) { PauseForDrag(); };
    m_bar->OnCutButtonUp = m_bar->OnTrackButtonUp = [this](vcl::TObject*) { ResumeAfterDrag(); };
    m_playedTime = PlaceLabel(owner, trimBox, u"lblPlayedTime", Box(16, 54, 200, 18), u"00:00:00/00:00:00");
    // Play and Pause share one place, as do the two mute buttons further down, so one of each pair
    // has to be hidden at any time.
    m_playPause.Play = PlaceSkinButton(owner, trimBox, u"Music_btnPlay", Box(16, 84, 28, 28), u"EBtnPlay",
                                       [this] { Play(); });
    m_playPause.Pause = PlaceSkinButton(owner, trimBox, u"Music_btnPause", Box(16, 84, 28, 28), u"EBtnPause",
                                        [this] { Pause(); });
    m_playPause.ShowPlay();
    m_stop = PlaceSkinButton(owner, trimBox, u"Music_btnStop", Box(48, 84, 28, 28), u"EBtnStop", [this] { Stop(); });
    m_startLabel = PlaceLabel(owner, trimBox, u"Music_lblStartTime", Box(96, 90, 44, 18),
                              Text(u"FrmCustomizeMenu_Start", u"Start:"));
    m_start = PlaceTimeEdit(owner, trimBox, u"Music_MEStartTime", Box(140, 86, 96, 24), [this] { StartTimeChanged(); });
    m_start->OnKeyDown = [this](vcl::TObject*, WORD& key, vcl::TShiftState) { StartKeyDown(key); };
    m_endLabel = PlaceLabel(owner, trimBox, u"Music_lblEndTime", Box(252, 90, 40, 18),
                            Text(u"FrmCustomizeMenu_End", u"End:"));
    m_end = PlaceTimeEdit(owner, trimBox, u"Music_MEEndTime", Box(292, 86, 96, 24), [this] { EndTimeChanged(); });
    // Each mute button stands for the present state and switches to the opposite one: this one
    // shows while there is sound, and a click on it mutes.
    m_noMute = PlaceSkinButton(owner, trimBox, u"sbtnNoMute", Box(420, 84, 28, 28), u"BtnMutex",
                               [this] { Mute(true); });
    m_mute = PlaceSkinButton(owner, trimBox, u"sbtnMute", Box(420, 84, 28, 28), u"BtnUnMutex", [this] { Mute(false); });
    m_volume = Place<lx::TLxVolumeTrackBar>(owner, trimBox, u"Music_vbVolume", Box(452, 88, 126, 20));
    m_volume->SetSkinName(u"vTrackBar");
    m_volume->SetShowHint(true);
    m_volume->OnChanging = [this](vcl::TObject*) { VolumeChanged(); };

    auto* defaults = Place<lx::TLxButton>(owner, sheet, u"Music_btnDefault", Box(16, 312, 90, 26));
    defaults->SetCaption(Text(u"FrmCustomizeMenu_Default", u"Default"));
    defaults->OnClick = [this](vcl::TObject*) { DefaultClicked(); };
    // The tick is remembered at the click, so it survives even if the dialog is then cancelled.
    m_applyAll = PlaceCheck(owner, sheet, u"cbMusicApplyAll", Box(124, 315, 200, 20),
                            Text(u"FrmCustomizeMenu_ApplyToAll", u"Apply to all"),
                            [this] { RememberApplyAll = m_applyAll->Checked(); });
}

// ---------------------------------------------------------------- loading

void TMusicTab::Load(TMenuAudio* audio)
{
    m_applyAll->SetChecked(RememberApplyAll);
    m_audio = audio;
    // With a missing file, m_data and the controls keep their initial values.
    if (m_audio && IsExistingFile(m_audio->Data().File)) {
        m_data.Assign(m_audio->Data());
        Fill(true);
    }
    EnableControls();
    // Done even when the file is missing, because ChooseMusic gives up without a player.
    if (m_audio) PreparePlayer();
}

// Shows m_data in the controls. The guard matters for the time edits, whose change handlers would
// otherwise take a half-filled range as user input and move the bar.
void TMusicTab::Fill(bool withMuteLook)
{
    TMute quiet(m_editEventsOff);
    m_music->SetChecked(m_data.Enabled == 1);
    m_file->SetText(m_data.File);
    m_fadeIn->SetChecked(m_data.FadeIn != 0);
    m_fadeOut->SetChecked(m_data.FadeOut != 0);
    m_repeat->SetChecked(m_data.Repeat != 0);
    // The edits hold whole seconds, so a stored start of 12500 ms is shown as 13.
    m_start->SetTotalSec(static_cast<int>(std::llround(m_data.Start / 1000.0)));
    m_end->SetTotalSec(static_cast<int>(std::llround(m_data.End / 1000.0)));
    m_volume->SetPosition(m_data.Volume);
    if (withMuteLook) {
        // A silent page looks muted; the volume written back stays the bar's.
        const bool silent = m_data.Volume == 0;
        m_mute->SetVisible(silent);
        m_noMute->SetVisible(!silent);
    }
    EnableControls();
}

// The music tick box, Default and "Apply to all" are not in the list and stay usable while music
// is off.
void TMusicTab::EnableControls()
{
    const bool on = m_music->Checked();
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
             m_file, m_fadeIn, m_fadeOut, m_repeat, m_bar, m_playedTime, m_playPause.Play, m_playPause.Pause, m_stop,
             m_startLabel, m_endLabel, m_start, m_end, m_noMute, m_volume})
        c->SetEnabled(on);
}

// Length in seconds, from the audio format if it gives one, else from the player. Zero stands for
// no player or an unknown length; Progress tests for that before dividing.
double TMusicTab::Length() const
{
    if (!m_player) return 0;
    const double audio = m_player->FileAudioFormat().duration;
    return audio > 0 ? audio : m_player->GetDuration();
}

void TMusicTab::PreparePlayer()
{
    // The old player must be gone before its successor is created on the same host panel;
    // assigning the new one directly would have both alive for a moment.
    m_player.reset();
    m_player = std::make_unique<project::TMediaPlayer>(m_playerHost->ClientRect(), m_playerHost);
    // The duration reported by the player is ignored in favour of Length, so that the display and
    // the bar use the same length as the cut.
    m_player->OnProgress = [this](vcl::TObject*, double position, double) { Progress(position, Length()); };
    m_player->OnPlayStopped = [this](vcl::TObject*) { Stop(); };
    m_player->OnMediaEnd = [this](vcl::TObject*) { MediaEnded(); };
    // If nothing can be opened, the player still stays with its handlers attached, ready for
    // ChooseMusic.
    if (!IsExistingFile(m_file->Text()) || !m_player->OpenFile(m_file->Text())) return;
    m_playPause.ShowPlay();
    const double length = Length();
    if (length <= 0) return;
    TMute quiet(m_barEventsOff);
    // The start goes to 0 first so that it never lies beyond the end. Going from a cut of 400 to
    // 500 bar units to one of 100 to 200, setting the end first would leave it at 200 with the
    // start still at 400.
    m_bar->SetCutStartPos(0);
    m_bar->SetCutEndPos(std::min(trim::MsToBar(m_data.End, length), m_bar->Max()));
    m_bar->SetCutStartPos(trim::MsToBar(m_data.Start, length));
    ShowPlayedTime(m_player->GetPosition());
    m_bar->SetPosition(m_bar->CutStartPos());
}

void TMusicTab::ShowPlayedTime(double position)
{
    m_playedTime->SetCaption(TimeOf(position) + u"  /  " + TimeOf(Length()));
}

// ---------------------------------------------------------------- controls

void TMusicTab::MusicClicked()
{
    EnableControls();
    // Calls Stop directly: EnableControls has just disabled the stop button, so StopIfEnabled
    // would do nothing.
    if (!m_music->Checked()) Stop();
}

void TMusicTab::ChooseMusic()
{
    if (m_player) m_player->Stop();
    const String chosen = ChooseFile(m_file->Owner(), u"VF_AudioFilter",
                                     u"Audio files|*.mp3;*.wav;*.wma;*.ogg;*.m4a;*.aac;*.flac|All files|*.*");
    if (chosen.empty() || !m_player) return;
    m_player->Stop();
    // A file that does not open changes nothing.
    if (!IsExistingFile(chosen) || !m_player->OpenFile(chosen)) return;
    m_file->SetText(chosen);
    m_playedTime->SetCaption(u"00:00:00  /  " + TimeOf(std::round(Length())));
    // Started and then paused, the file is loaded with its volume set, and the Play button merely
    // has to resume it.
    m_player->Play();
    m_player->SetVolume(m_muted ? 0 : m_volume->Position());
    // The music was stopped before the file dialog: a new file ends paused.
    m_player->Pause();
    m_playPause.ShowPlay();
    const double length = Length();
    if (length > 0) {
        TMute quiet(m_barEventsOff);
        // The cut of the previous file means nothing for the new one, so it begins again at 0.
        // ApplyRange below passes it on to the edits and the fades.
        SetCut(m_bar, {0, trim::ThirtySecondUnits(length), 0});
    }
    ApplyRange();
}

// Reads the page audio's current values again and rebuilds the player for them. Fill(false) leaves
// the mute buttons as the user set them. If the values cannot be read or the file is gone, just
// the edits and fades are brought in line with the bar.
void TMusicTab::DefaultClicked()
{
    if (m_audio && m_audio->ReadCurrent(m_data) && IsExistingFile(m_data.File)) {
        Fill(false);
        PreparePlayer();
    }
    ApplyRange();
}

// Turns the bar's cut into seconds for the player's fades and the time edits. In a file of 200 s,
// a cut from a quarter to three eighths of the bar gives s = 50 and e = 75; with both fades ticked
// the player gets a fade-in of 3 s at 50 and a fade-out of 3.3 s starting at 72.
void TMusicTab::ApplyRange()
{
    TMute quiet(m_editEventsOff);
    const double length = Length();
    if (!m_player || length <= 0) {
        m_start->SetTotalSec(0);
        m_end->SetTotalSec(0);
        return;
    }
    const double s = length * m_bar->CutStartPos() / trim::kBarMax;
    const double e = length * m_bar->CutEndPos() / trim::kBarMax;
    const double fadeIn = m_fadeIn->Checked() ? kFadeMs / 1000.0 : 0;
    const double fadeOut = m_fadeOut->Checked() ? kFadeMs / 1000.0 : 0;
    m_player->SetAudioFade(s, fadeIn, e - fadeOut, fadeOut + kFadeOutTail);
    m_start->SetTotalSec(static_cast<int>(std::lround(s)));
    m_end->SetTotalSec(static_cast<int>(std::lround(e)));
}

// Runs while a cut grip is dragged. The trim helper for that grip corrects the cut, and SetCut
// puts it back on the bar; the guard stops this from calling the handler again.
void TMusicTab::CutChanging(lx::TCutPointer pointer)
{
    if (m_barEventsOff) return;
    const double length = Length();
    trim::TCut cut;
    {
        TMute quiet(m_barEventsOff);
        cut = pointer == lx::cpCutStart ? trim::DragStart(m_bar->CutStartPos(), m_bar->CutEndPos(), length)
                                        : trim::DragEnd(m_bar->CutStartPos(), m_bar->CutEndPos(), length);
        SetCut(m_bar, cut);
    }
    // Dragging has paused a playing player, so the seek makes it follow the grip and resume from
    // there.
    if (m_player && m_player->IsPaused()) m_player->Seek(length * cut.Position / trim::kBarMax, 0);
    ApplyRange();
    m_playedTime->SetCaption(TimeOf(length * cut.Position / trim::kBarMax) + u"  /  " + TimeOf(std::round(length)));
}

void TMusicTab::StartTimeChanged()
{
    if (m_editEventsOff) return;
    const double length = Length();
    if (length <= 0) return;
    // BarMoved below seeks only in a paused player, so the pause has to come before it and the
    // resume after it.
    if (m_player) m_player->Pause();
    const LONGLONG end = LONGLONG(m_end->TotalSec()) * 1000;
    const LONGLONG start = trim::StartTimeChanged(LONGLONG(m_start->TotalSec()) * 1000, end);
    {
        // The corrected time goes back into the same edit, which would call this handler again
        // without the guard.
        TMute quietEdits(m_editEventsOff);
        m_start->SetTotalSec(static_cast<int>(start / 1000));
        TMute quietBar(m_barEventsOff);
        m_bar->SetCutStartPos(trim::MsToBar(start, length));
        m_bar->SetPosition(m_bar->CutStartPos());
    }
    // Has to stay outside the block above, as BarMoved returns at once while m_barEventsOff is
    // set.
    BarMoved();
    const double fadeIn = m_fadeIn->Checked() ? kFadeMs / 1000.0 : 0;
    const double fadeOut = m_fadeOut->Checked() ? kFadeMs / 1000.0 : 0;
    // The range is taken from the edits here. ApplyRange would rewrite both from the bar, and so
    // could change the time just entered.
    const double s = m_start->TotalSec(), e = m_end->TotalSec();
    if (m_player) {
        m_player->SetAudioFade(s, fadeIn, e - fadeOut, fadeOut + kFadeOutTail);
        m_player->Resume();
    }
}

// Counterpart for the end time; the correction also gets the file's length. ApplyRange then
// rewrites both edits from the bar.
void TMusicTab::EndTimeChanged()
{
    if (m_editEventsOff) return;
    const double length = Length();
    if (length <= 0) return;
    if (m_player) m_player->Pause();
    const LONGLONG start = LONGLONG(m_start->TotalSec()) * 1000;
    const LONGLONG end = trim::EndTimeChanged(start, LONGLONG(m_end->TotalSec()) * 1000, length);
    {
        TMute quietEdits(m_editEventsOff);
        m_end->SetTotalSec(static_cast<int>(std::llround(end / 1000.0)));
        TMute quietBar(m_barEventsOff);
        m_bar->SetCutEndPos(trim::MsToBar(end, length));
        m_bar->SetPosition(m_bar->CutEndPos());
    }
    ApplyRange();
    if (m_player) m_player->Resume();
}

// Overwriting `key`, which is passed by reference, makes the edit handle a left arrow instead of
// the key pressed.
void TMusicTab::StartKeyDown(WORD& key)
{
    // The start time changes digit by digit: keys that would delete or
    // replace a field, or act on a selection of several characters, only
    // move the caret.
    if (IsNoEditKey(key) || m_start->SelLength() > 1) key = VK_LEFT;
}

// Keeps the position inside the cut: with a cut of 200 to 500, a drag to 600 ends at 500. The time
// shown comes from the player unless it is stopped, in which case it is worked out from the bar.
void TMusicTab::BarMoved()
{
    if (m_barEventsOff) return;
    {
        TMute quiet(m_barEventsOff);
        m_bar->SetPosition(std::clamp(m_bar->Position(), m_bar->CutStartPos(), m_bar->CutEndPos()));
    }
    if (!m_player) return;
    const double length = Length();
    if (!m_player->IsStopped())
        ShowPlayedTime(std::round(m_player->GetPosition()));
    else if (length > 0)
        ShowPlayedTime(std::round(length * m_bar->Position() / m_bar->Max()));
    // A playing player is not sought; there Progress moves the bar after the sound, not the other
    // way round.
    if (m_player->IsPaused()) m_player->Seek(length * m_bar->Position() / trim::kBarMax, 0);
}

// ---------------------------------------------------------------- listening

void TMusicTab::Play()
{
    if (!PlayerReady()) return;
    // A stopped player gets its file opened again before it starts.
    if (m_player->IsStopped()) m_player->OpenFile(m_file->Text());
    if (m_player->IsPaused()) {
        m_player->Resume();
    } else {
        // A fresh start begins at the cut, not at the beginning of the file, and sets fades and
        // volume anew. Resuming needs none of this.
        m_player->Play();
        m_player->Seek(Length() * m_bar->CutStartPos() / trim::kBarMax, 0);
        ApplyRange();
        m_player->SetVolume(m_muted ? 0 : m_volume->Position());
    }
    m_playPause.ShowPause();
}

void TMusicTab::Pause()
{
    if (m_player) m_player->Pause();
    m_playPause.ShowPlay();
}

// Serves the stop button and the player's OnPlayStopped event alike. The bar returns to the start
// of the cut, and BarMoved, called once the guard is released, shows the matching time.
void TMusicTab::Stop()
{
    if (m_player) m_player->Stop();
    m_playPause.ShowPlay();
    m_playedTime->SetCaption(u"00:00:00  /  " + TimeOf(std::round(Length())));
    {
        TMute quiet(m_barEventsOff);
        m_bar->SetPosition(m_bar->CutStartPos());
    }
    BarMoved();
}

// Moves the bar along with the sound: 45 s of 180 s puts it at a quarter of kBarMax. The guard
// keeps BarMoved from taking this for a drag.
void TMusicTab::Progress(double position, double length)
{
    if (!m_player || !m_player->IsPlaying()) return;
    m_playedTime->SetCaption(TimeOf(position) + u"  /  " + TimeOf(length));
    if (length <= 0) return;
    const int at = static_cast<int>(std::trunc(position / length * trim::kBarMax));
    {
        TMute quiet(m_barEventsOff);
        m_bar->SetPosition(at);
    }
    // The player runs on through the file, so the end of the cut is enforced here.
    if (at >= m_bar->CutEndPos()) MediaEnded();
}

// Reached at the end of the file and at the end of the cut. Stop comes first so that Play finds a
// stopped player and starts again from the cut's start instead of resuming.
void TMusicTab::MediaEnded()
{
    Stop();
    if (m_repeat->Checked()) Play();
}

// The volume bar keeps its position while muted, so switching the sound back on restores the old
// volume.
void TMusicTab::Mute(bool on)
{
    m_muted = on;
    m_mute->SetVisible(on);
    m_noMute->SetVisible(!on);
    if (m_player) m_player->SetVolume(on ? 0 : m_volume->Position());
}

void TMusicTab::VolumeChanged()
{
    // Moving the bar while muted stays silent; the new position takes effect when the sound is
    // switched on. The hint follows in both cases, for instance "Volume: 85%".
    if (m_player && !m_muted) m_player->SetVolume(m_volume->Position());
    m_volume->SetHint(lx::FillPlaceholder(Text(u"INF_Volume", u"Volume: %s"),
                                          base::Utf8ToUtf16(std::to_string(m_volume->Position()))) +
                      u"%");
}

// Pauses the player itself instead of calling Pause, so the Pause button stays visible as the sign
// that music was playing.
void TMusicTab::PauseForDrag()
{
    if (m_player && m_player->IsPlaying()) m_player->Pause();
}

void TMusicTab::ResumeAfterDrag()
{
    // A hidden Play button means the drag caused the pause. If the user had paused before, Play is
    // visible and the player stays paused.
    if (m_player && m_player->IsPaused() && !m_playPause.Play->Visible()) m_player->Resume();
}

void TMusicTab::StopIfEnabled()
{
    // EnableControls ties the stop button to the music tick, so with music off nothing happens
    // here.
    if (m_stop->Enabled()) Stop();
}

void TMusicTab::PauseIfPlaying()
{
    // Uses the tab's Pause so that the buttons change along with the player.
    if (m_player && m_player->IsPlaying()) Pause();
}

// ---------------------------------------------------------------- writing

bool TMusicTab::Write(const std::function<bool(const TMenuAudioData&)>& applyToAll)
{
    if (!m_audio) return true;
    m_data.Enabled = m_music->Checked() ? 1 : 0;
    m_data.File = m_file->Text();
    m_data.FadeIn = m_fadeIn->Checked() ? kFadeMs : 0;
    m_data.FadeOut = m_fadeOut->Checked() ? kFadeMs : 0;
    m_data.Repeat = m_repeat->Checked() ? 1 : 0;
    // Muted music is written as volume 0; the bar's position is not stored in that case.
    m_data.Volume = m_muted ? 0 : m_volume->Position();
    // Taken from the edits, not from the bar, so the range written is the one the user sees, in
    // whole seconds.
    m_data.Start = shell::ParseTimeText(m_start->Text(), false);
    m_data.End = shell::ParseTimeText(m_end->Text(), false);
    // With an empty `applyToAll` the values go to this page's audio even if the box is ticked.
    if (m_applyAll->Checked() && applyToAll) return applyToAll(m_data);
    return m_audio->Apply(&m_data);
}

} // namespace menudesign::customize
