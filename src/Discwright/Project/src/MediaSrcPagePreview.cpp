// The source page's preview of the selected row, its editors and its
// property dialog (the title list itself is MediaSrcPage.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "Guarded.h"
#include "LxControls/LxLanguage.h"
#include "Project/MediaSrcPage.h"
#include "Project/SourceProperty.h"
#include "Project/WellspringMgr.h"
#include "Scrivel.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Path.h"
#include "base/WString.h"

using namespace vcl;

namespace project {

namespace {

// Shown behind the default picture only; ShowArtwork puts a row's own thumbnail on black.
constexpr TColor kArtworkColor = 1512208;
// Starting position of the volume slider. StartPlayback reads the slider, so this is also the
// volume of the first playback unless the user has moved it.
constexpr int kDefaultVolume = 80;
constexpr int kMargin = 8, kPlayerPanelHeight = 64;
constexpr int kPlayerButton = 28;
// A stop the player keeps refusing is given up after about a second.
constexpr int kStopAttempts = 200;
constexpr auto kStopRetryWait = std::chrono::milliseconds(5);

// Gives null for a title row as well as for a null pointer, so callers test the result instead of
// asking for the row's type first.
TMediaScrItem* AsMedia(TObject* row)
{
    return dynamic_cast<TMediaScrItem*>(row);
}

// A folder counts as missing. The error_code overload turns a failed file system query into false
// instead of an exception.
bool FileExists(const String& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(base::Utf16ToUtf8(path), error);
}

// A file that is already gone is no error, and a failed removal is ignored.
void RemoveFile(const String& path)
{
    std::error_code error;
    if (!path.empty()) std::filesystem::remove(base::Utf16ToUtf8(path), error);
}

// Positions a stream at its start (mode 0, as the page rewinds).
void Rewind(IMediaStream* stream)
{
    if (stream) GuardedValue(u"IMediaStream.Seek", 0.0, [&] { return stream->Seek(0, 0); });
}

} // namespace

// Percentage at which a picture of this size fits wholly inside the control: the smaller of the
// two ratios, rounded down. A 1920x1080 picture in a 480x300 area gives min(25, 27) = 25. Small
// pictures are enlarged, as the result may exceed 100. A size of zero or less gives 100, which
// also avoids the division by zero.
int FitZoom(int width, int height, TControl& control)
{
    if (width <= 0 || height <= 0) return 100;
    return std::min(control.ClientWidth() * 100 / width, control.ClientHeight() * 100 / height);
}

// ---- Controls ----

lx::TLxSkinButton* TFrmMediaSrc::AddPlayerButton(const String& name, const String& skin, void (TFrmMediaSrc::*action)())
{
    // The button needs pnlPlayer as its parent, so that panel must exist before the first call.
    // The bounds are provisional until LayoutPreview places the button.
    auto* button = new lx::TLxSkinButton(this);
    button->SetName(name);
    button->SetSkinName(skin);
    button->SetParent(pnlPlayer);
    button->SetBounds(0, 0, kPlayerButton, kPlayerButton);
    button->OnClick = [this, action](TObject*) { (this->*action)(); };
    return button;
}

// Builds the controls only; the player itself comes later from CreatePlayer, which needs pnlView.
// Handlers that can fire before then therefore test Player.
void TFrmMediaSrc::CreatePreviewControls()
{
    imgArtWark = new lx::TLxImage(this);
    imgArtWark->SetName(u"imgArtWark");
    imgArtWark->SetParent(this);
    imgArtWark->SetCenter(true);
    imgArtWark->SetColor(kArtworkColor);
    imgArtWark->SetZoom(100);
    // The zoom is worked out from the control's client size, so a resize has to go through
    // ShowArtwork again. With no current row this shows the default picture.
    imgArtWark->OnResize = [this](TObject*) { ShowArtwork(CurrentItem); };

    pnlView = new lx::TLxPanel(this);
    pnlView->SetName(u"pnlView");
    pnlView->SetSkinName(u"Panel2");
    pnlView->SetParent(this);
    pnlView->SetVisible(false);
    pnlView->OnResize = [this](TObject*) {
        if (Player) Player->ResizeVideo(pnlView->ClientWidth(), pnlView->ClientHeight());
    };

    pnlPlayer = new lx::TLxPanel(this);
    pnlPlayer->SetName(u"pnlPlayer");
    pnlPlayer->SetParent(this);

    vtbProgress = new lx::TLxVideoTrackBar(this);
    vtbProgress->SetName(u"vtbProgress");
    vtbProgress->SetParent(pnlPlayer);
    vtbProgress->OnChanging = [this](TObject*) { ProgressChanging(); };
    vtbProgress->OnTrackButtonDown = [this](TObject*) { ProgressButtonDown(); };
    vtbProgress->OnTrackButtonUp = [this](TObject*) { ProgressButtonUp(); };

    btnPlay = AddPlayerButton(u"btnPlay", u"BtnPlay", &TFrmMediaSrc::PlayButton);
    btnPause = AddPlayerButton(u"btnPause", u"BtnPause", &TFrmMediaSrc::PausePreview);
    // Play and Pause share one place and are shown in turn; SetPlayingControls swaps them. A
    // visible Pause button is also how OnPlayerProgress knows that the preview is running.
    btnPause->SetVisible(false);
    BtnStop = AddPlayerButton(u"BtnStop", u"BtnStop", &TFrmMediaSrc::StopButton);
    BtnPre = AddPlayerButton(u"BtnPre", u"BtnPre", &TFrmMediaSrc::PlayPrevious);
    btnNext = AddPlayerButton(u"btnNext", u"BtnNext", &TFrmMediaSrc::PlayNext);
    btnMute = AddPlayerButton(u"btnMute", u"BtnMute", &TFrmMediaSrc::Mute);
    btnNoMute = AddPlayerButton(u"btnNoMute", u"BtnUnMute", &TFrmMediaSrc::Unmute);
    // This visibility is the mute state itself: Muted() reads it and there is no separate flag.
    btnNoMute->SetVisible(false);

    const auto label = [this](const String& name, const String& text) {
        auto* l = new lx::TLxLabel(this);
        l->SetName(name);
        l->SetCaption(text);
        l->SetTransparent(true);
        l->SetAlignment(taCenter);
        l->SetParent(pnlPlayer);
        return l;
    };
    lblPlayedTime = label(u"lblPlayedTime", u"00:00:00");
    lblSlash = label(u"lblSlash", u"/");
    lblMovieLength = label(u"lblMovieLength", u"00:00:00");

    vtbVol = new lx::TLxVolumeTrackBar(this);
    vtbVol->SetName(u"vtbVol");
    vtbVol->SetSkinName(u"VolTrackBar");
    vtbVol->SetParent(pnlPlayer);
    // Set before OnChanging is attached, so this first value does not reach the handler.
    vtbVol->SetPosition(kDefaultVolume);
    vtbVol->OnChanging = [this](TObject*) {
        // While muted, the slider moves without being heard; Unmute applies whatever position it
        // has by then.
        if (Player && !Muted()) Player->SetVolume(vtbVol->Position());
    };
}

void TFrmMediaSrc::LayoutPreview(int left, int width)
{
    // With a client height of 600 the view gets 600 - 64 - 16 = 520, the player panel starts at
    // 528 and ends at 592, leaving the bottom margin. A window too low for this gives a view of
    // height 0, not a negative one.
    const int viewHeight = std::max(0, ClientHeight() - kPlayerPanelHeight - 2 * kMargin);
    imgArtWark->SetBounds(left, kMargin, width, viewHeight);
    // Same rectangle as the artwork, because the two are shown in turn in one place.
    pnlView->SetBounds(left, kMargin, width, viewHeight);
    pnlPlayer->SetBounds(left, kMargin + viewHeight, width, kPlayerPanelHeight);
    // Above: the seek bar with the times at its right; below: the playback
    // buttons at the left, the sound at the right.
    constexpr int timeWidth = 56, slashWidth = 12;
    // Counted back from the right edge. A width of 400 gives 270: the times run from 270 to 394
    // and the seek bar from 4 to 264. In a narrow panel the bar shrinks to 0.
    const int timesLeft = width - 6 - 2 * timeWidth - slashWidth;
    vtbProgress->SetBounds(4, 6, std::max(0, timesLeft - 10), 20);
    lblPlayedTime->SetBounds(timesLeft, 8, timeWidth, 16);
    lblSlash->SetBounds(timesLeft + timeWidth, 8, slashWidth, 16);
    lblMovieLength->SetBounds(timesLeft + timeWidth + slashWidth, 8, timeWidth, 16);
    int x = 4;
    const int top = 32;
    // The buttons land at 4, 34, 64 and 94. Pause is left out of the row because it takes Play's
    // place below.
    for (lx::TLxSkinButton* button : {btnPlay, BtnStop, BtnPre, btnNext}) {
        button->SetBounds(x, top, kPlayerButton, kPlayerButton);
        x += kPlayerButton + 2;
    }
    btnPause->SetBounds(btnPlay->Left(), top, kPlayerButton, kPlayerButton);
    constexpr int volumeWidth = 90;
    vtbVol->SetBounds(width - volumeWidth - 6, top + 4, volumeWidth, 20);
    btnMute->SetBounds(vtbVol->Left() - kPlayerButton - 2, top, kPlayerButton, kPlayerButton);
    btnNoMute->SetBounds(btnMute->Left(), top, kPlayerButton, kPlayerButton);
}

// ---- Player ----

void TFrmMediaSrc::CreatePlayer()
{
    // Makes the player once, so both ResetPlayer and StartPlayback may call this without checking.
    if (Player) return;
    // Only the starting size; later changes reach the player through pnlView's OnResize.
    const RECT view{0, 0, pnlView->ClientWidth(), pnlView->ClientHeight()};
    Player = std::make_unique<TMediaPlayer>(view, pnlView);
    Player->AllowFullScreenToggle = false;
    Player->OnProgress = [this](TObject*, double position, double duration) { OnPlayerProgress(position, duration); };
    Player->OnPlayStopped = [this](TObject*) { OnPlayerStopped(); };
}

// Puts the controls into the idle state, including the list's move and remove buttons, and makes
// sure a player exists. It neither stops a running playback nor changes CurrentItem.
void TFrmMediaSrc::ResetPlayer()
{
    for (TControl* control :
         std::initializer_list<TControl*>{btnMoveup, btnMovedown, btnRemove, btnPlay, btnPause, BtnStop, btnNext,
                                          BtnPre, vtbProgress, vtbVol, btnMute, btnNoMute})
        control->SetEnabled(false);
    btnPause->SetVisible(false);
    btnPlay->SetVisible(true);
    CreatePlayer();
    lblPlayedTime->SetCaption(u"00:00:00");
    lblMovieLength->SetCaption(u"00:00:00");
}

bool TFrmMediaSrc::Muted() const
{
    return btnNoMute->Visible();
}

// Shows the row's thumbnail, or the default picture when the row is null or has no thumbnail file.
// Only a thumbnail is stretched and zoomed to fit; the default picture stays at 100 percent.
void TFrmMediaSrc::ShowArtwork(TMediaScrItem* row)
{
    if (!imgArtWark) return;
    if (row && !FileExists(row->Entry().ThumbnailPath)) {
        // A thumbnail an editor removed is made again once.
        row->Entry().RefreshThumbnail();
        row->ShowEntry();
    }
    // Looked up again, because the refresh above may not have produced a file.
    const bool own = row && FileExists(row->Entry().ThumbnailPath);
    const String file = own ? row->Entry().ThumbnailPath
                            : base::Utf8ToUtf16(base::ProgramFolder()) + u"/Skin/Default.png";
    imgArtWark->SetStretch(own);
    imgArtWark->SetColor(own ? clBlack : kArtworkColor);
    try {
        imgArtWark->Picture()->LoadFromFile(file);
    } catch (const std::exception& e) {
        KvLogF(u"TFrmMediaSrc.ShowArtwork - > %S", e.what());
        // Clears the image, so a file that cannot be read does not leave the previous row's
        // picture on show.
        imgArtWark->Picture()->SetGraphic(nullptr);
    }
    imgArtWark->SetZoom(own ? FitZoom(imgArtWark->Picture()->Width(), imgArtWark->Picture()->Height(), *imgArtWark)
                            : 100);
    imgArtWark->Invalidate();
}

// Hands the row's decoder streams to the player, each rewound to its start. A slideshow is asked
// for both streams, any other row only for those whose clip it has. If one decoder fails, its
// stream stays null and the other is still passed on.
void TFrmMediaSrc::SetMediaStreamToMediaPlay(TMediaScrItem* row)
{
    if (!Player || !row) return;
    // Detached before anything can return early, so a row without a source does not leave the
    // previous row's streams in the player.
    Player->SetSourceStreams(nullptr, nullptr);
    TMediaSrcEntry& entry = row->Entry();
    IMediaSrc* source = entry.MediaSrc.Get();
    if (!source) return;
    const bool slideshow = entry.MediaKind == TMediaKind::Slideshow;
    com::ComPtr<IMediaStream> video, audio;
    if ((slideshow || entry.GetVideoClip()) &&
        SUCCEEDED(Guarded(u"IMediaSrc.GetVDecoder", [&] { return source->GetVDecoder(video.Out()); }))) {
        Rewind(video.Get());
        KvLog(u"SetMediaStreamToMediaPlay -> GetVideoClip SUCCEEDED");
    }
    if ((slideshow || entry.GetAudioClip()) &&
        SUCCEEDED(Guarded(u"IMediaSrc.GetADecoder", [&] { return source->GetADecoder(audio.Out()); }))) {
        Rewind(audio.Get());
        KvLog(u"SetMediaStreamToMediaPlay -> GetAudioClip SUCCEEDED");
    }
    Player->SetSourceStreams(video.Get(), audio.Get());
    // StartPlayback sets the volume again from the slider and the mute state straight after this
    // call.
    Player->SetVolume(entry.GetAudioVolume());
    PlayingSlideshow = slideshow;
    Invalidate();
}

// Changes visibility only; whether the buttons are enabled is up to the callers.
void TFrmMediaSrc::SetPlayingControls(bool playing)
{
    btnPause->SetVisible(playing);
    btnPlay->SetVisible(!playing);
}

void TFrmMediaSrc::StartPlayback()
{
    if (!CurrentItem) return;
    CreatePlayer();
    // A paused player goes on with the streams it already holds and does not reload CurrentItem.
    // SwitchTo therefore stops the player before it starts another row.
    if (Player->IsPaused()) {
        Player->SetVolume(Muted() ? 0 : vtbVol->Position());
        Player->Resume();
    } else {
        SetMediaStreamToMediaPlay(CurrentItem);
        PlayingItem = CurrentItem;
        // Has to follow SetMediaStreamToMediaPlay, which sets the entry's own volume and would
        // otherwise override mute and slider.
        Player->SetVolume(Muted() ? 0 : vtbVol->Position());
        Player->Play();
    }
    SetPlayingControls(true);
    btnPause->SetEnabled(true);
    btnNext->SetEnabled(NextItem() != nullptr);
    BtnPre->SetEnabled(PrevItem() != nullptr);
    for (TControl* control : std::initializer_list<TControl*>{BtnStop, vtbProgress, vtbVol, btnMute, btnNoMute})
        control->SetEnabled(true);
    pnlView->SetVisible(true);
    imgArtWark->SetVisible(false);
}

void TFrmMediaSrc::PlayButton()
{
    EndRename();
    if (CurrentItem) {
        // Leaves the current row as the only selected one, so the list shows what is being played.
        MediaSrcList->ClearSelection();
        CurrentItem->SetSelected(true);
    }
    StartPlayback();
}

// Leaves the streams and PlayingItem in place, which lets StartPlayback resume from the same
// position.
void TFrmMediaSrc::PausePreview()
{
    if (Player && (Player->IsPlaying() || Player->IsPaused())) Player->Pause();
    SetPlayingControls(false);
    btnPlay->SetEnabled(true);
}

// Keeps CurrentItem, so Play can start the same row again. OnPlayerProgress also comes here when
// the position reaches the duration.
void TFrmMediaSrc::StopButton()
{
    EndRename();
    StopPreview(false);
    if (PreviewEnabled) ShowArtwork(CurrentItem);
}

// Tries Stop up to 200 times with 5 ms between tries, blocking the calling thread meanwhile.
// Giving up is only logged: the callers go on to detach the streams either way.
void TFrmMediaSrc::StopPlayerBounded()
{
    if (!Player) return;
    for (int attempt = 0; attempt < kStopAttempts; ++attempt) {
        if (Player->IsStopped() || Player->Stop()) return;
        std::this_thread::sleep_for(kStopRetryWait);
    }
    KvLog(u"TFrmMediaSrc.StopPreview - > the player did not stop; given up");
}

void TFrmMediaSrc::ReleaseSource(TMediaScrItem* row)
{
    if (row && row->Entry().MediaSrc)
        Guarded(u"IMediaSrc.ReleaseMediaResource", [&] { return row->Entry().MediaSrc->ReleaseMediaResource(); });
}

// State of the buttons after a stop: Play, Next and Previous follow CurrentItem and its
// neighbours, while everything that needs a running playback is disabled until StartPlayback.
void TFrmMediaSrc::EnableRowButtons()
{
    btnNext->SetEnabled(CurrentItem && NextItem());
    BtnPre->SetEnabled(CurrentItem && PrevItem());
    btnPlay->SetEnabled(CurrentItem != nullptr);
    for (TControl* control : std::initializer_list<TControl*>{BtnStop, vtbProgress, vtbVol, btnMute, btnNoMute})
        control->SetEnabled(false);
}

// The order matters: the player is stopped, then loses its streams, and only then is the source
// behind them released. With forget set, CurrentItem is dropped after that release, which still
// needs it, and the default picture appears.
void TFrmMediaSrc::StopPreview(bool forget)
{
    StopPlayerBounded();
    if (Player) Player->SetSourceStreams(nullptr, nullptr);
    ReleaseSource(CurrentItem);
    // A null PlayingItem tells OnPlayerStopped that this stop is already dealt with, so it does
    // not call StopPreview again.
    PlayingItem = nullptr;
    SetPlayingControls(false);
    pnlView->SetVisible(false);
    if (forget) {
        CurrentItem = nullptr;
        ShowArtwork(nullptr);
    }
    imgArtWark->SetVisible(true);
    EnableRowButtons();
}

// Like StopPreview, but leaves the video panel and the artwork as they are, because SwitchTo
// starts the next row at once and StartPlayback sets both.
void TFrmMediaSrc::StopForSwitch()
{
    StopPlayerBounded();
    if (CurrentItem) {
        if (Player) Player->SetSourceStreams(nullptr, nullptr);
        ReleaseSource(CurrentItem);
    }
    PlayingItem = nullptr;
    SetPlayingControls(false);
    EnableRowButtons();
}

// The following row in list order, going on into later titles and skipping empty ones. From the
// last of three rows in title 0, with title 1 empty, it returns row 0 of title 2. There is no
// wrap-around: the end gives null.
TMediaScrItem* TFrmMediaSrc::NextItem() const
{
    if (!CurrentItem || !CurrentItem->Title()) return nullptr;
    TTitleSetItem* title = CurrentItem->Title();
    if (CurrentItem->Index() + 1 < title->GetItemCount()) return title->Row(CurrentItem->Index() + 1);
    for (int t = title->Index() + 1; t < TitleCount(); ++t) {
        if (Title(t) && Title(t)->GetItemCount() > 0) return Title(t)->Row(0);
    }
    return nullptr;
}

// Mirror of NextItem: before a title's first row comes the last row of the nearest earlier title
// that has any.
TMediaScrItem* TFrmMediaSrc::PrevItem() const
{
    if (!CurrentItem || !CurrentItem->Title()) return nullptr;
    TTitleSetItem* title = CurrentItem->Title();
    if (CurrentItem->Index() > 0) return title->Row(CurrentItem->Index() - 1);
    for (int t = title->Index() - 1; t >= 0; --t) {
        if (Title(t) && Title(t)->GetItemCount() > 0) return Title(t)->Row(Title(t)->GetItemCount() - 1);
    }
    return nullptr;
}

void TFrmMediaSrc::SwitchTo(TMediaScrItem* row)
{
    // Stopping and selecting can raise events that lead back here; a nested call is dropped.
    if (m_switching) return;
    m_switching = true;
    // Keeps OnPlayerStopped from bringing the artwork back between the two rows.
    PreviewEnabled = false;
    EndRename();
    // Must run before CurrentItem changes, since it releases the source of the row being left.
    StopForSwitch();
    if (row) {
        CurrentItem = row;
        CurrentTitle = row->Title();
        MediaSrcList->ClearSelection();
        row->SetSelected(true);
        MediaSrcList->MakeVisible(row);
        UpdateMoveButtons();
        StartPlayback();
    }
    PreviewEnabled = true;
    m_switching = false;
}

void TFrmMediaSrc::PlayNext()
{
    TMediaScrItem* next = NextItem();
    // Nothing follows, so the button is switched off and the current playback goes on untouched.
    if (!next) {
        btnNext->SetEnabled(false);
        return;
    }
    SwitchTo(next);
}

void TFrmMediaSrc::PlayPrevious()
{
    TMediaScrItem* previous = PrevItem();
    if (!previous) {
        BtnPre->SetEnabled(false);
        return;
    }
    SwitchTo(previous);
}

// A title row folds or unfolds. A media row starts playing from its beginning, and a double click
// on anything else restarts the current row, if there is one.
void TFrmMediaSrc::ListDblClick(TObject* row)
{
    if (auto* title = dynamic_cast<TTitleSetItem*>(row)) {
        title->SetExpanded(!title->Expanded());
        MediaSrcList->Relayout();
        return;
    }
    if (TMediaScrItem* media = AsMedia(row) ? AsMedia(row) : CurrentItem) SwitchTo(media);
}

// Leaves the slider where it is, so that Unmute can restore the volume from it.
void TFrmMediaSrc::Mute()
{
    EndRename();
    if (Player) Player->SetVolume(0);
    btnMute->SetVisible(false);
    btnNoMute->SetVisible(true);
}

void TFrmMediaSrc::Unmute()
{
    if (Player) Player->SetVolume(vtbVol->Position());
    btnNoMute->SetVisible(false);
    btnMute->SetVisible(true);
}

// ---- Player events and seeking ----

void TFrmMediaSrc::OnPlayerProgress(double position, double duration)
{
    // After a seek, progress is ignored until WMTimer has counted the ticks down.
    if (SeekSettleTicks >= 1) return;
    KillTimer(Handle(), TIMER_SEEK_RELEASE);
    if (btnPause->Visible() && !m_movingSeekBar) {
        // The seek bar counts in hundredths of a second: a duration of 12.5 gives a maximum of
        // 1250, a position of 3.25 gives 325.
        vtbProgress->SetMax(static_cast<int>(std::lround(duration * 100)));
        vtbProgress->SetPosition(static_cast<int>(position * 100));
    }
    // The played time is cut to whole seconds while the length is rounded: 59.7 counts as 59 here
    // and as 60 below. Negative values are raised to 0 before the conversion to unsigned.
    lblPlayedTime->SetCaption(shell::SecondsToTimeText(static_cast<unsigned>(std::max(0.0, position))));
    lblMovieLength->SetCaption(shell::SecondsToTimeText(static_cast<unsigned>(std::lround(std::max(0.0, duration)))));
    if (duration <= position) StopButton();
}

void TFrmMediaSrc::OnPlayerStopped()
{
    // At the end of the streams the player stops by itself: what a stop
    // releases is released then too.
    if (PlayingItem && Player && Player->IsStopped()) StopPreview(false);
    SetPlayingControls(false);
    // The player is no longer playing, so without this flag ProgressChanging could take the reset
    // to 0 for a seek by the user.
    m_movingSeekBar = true;
    vtbProgress->SetPosition(0);
    m_movingSeekBar = false;
    lblPlayedTime->SetCaption(u"00:00:00");
    lblMovieLength->SetCaption(u"00:00:00");
    // False during SwitchTo, where the video panel is to stay up for the next row.
    if (PreviewEnabled) {
        ShowArtwork(CurrentItem);
        pnlView->SetVisible(false);
        imgArtWark->SetVisible(true);
    }
    vtbProgress->SetEnabled(false);
}

// Seeks in proportion to the bar: a quarter of the way along goes to a quarter of the duration.
// Changes during playback are ignored, as they come from the progress display; a drag by the user
// has paused the player first. The test of Max also prevents a division by zero.
void TFrmMediaSrc::ProgressChanging()
{
    if (m_movingSeekBar || !Player || Player->IsPlaying() || vtbProgress->Max() <= 0) return;
    m_movingSeekBar = true;
    Player->Seek(Player->GetDuration() * vtbProgress->Position() / vtbProgress->Max(), 0);
    m_movingSeekBar = false;
}

// Pauses for the length of the drag and notes that playback has to go on afterwards. A player that
// was already paused sets no note and stays paused on release.
void TFrmMediaSrc::ProgressButtonDown()
{
    if (!Player || !Player->IsPlaying()) return;
    Player->Pause();
    ResumeAfterSeek = true;
}

void TFrmMediaSrc::ProgressButtonUp()
{
    if (!ResumeAfterSeek) return;
    ResumeAfterSeek = false;
    // Playback resumes from WMTimer half a second later, not here. Until then this count holds
    // back OnPlayerProgress.
    SeekSettleTicks = 1;
    SetTimer(Handle(), TIMER_SEEK_RELEASE, 500, nullptr);
}

void TFrmMediaSrc::WMTimer(TMessage& message)
{
    if (message.WParam != TIMER_SEEK_RELEASE) return;
    // One tick is enough for the count of 1 set on release: it drops to 0 and playback resumes.
    if (--SeekSettleTicks > 0) return;
    // A Windows timer repeats until it is killed, so this makes it fire once per seek.
    KillTimer(Handle(), TIMER_SEEK_RELEASE);
    if (Player) Player->Resume();
}

// ---- Editors ----

void TFrmMediaSrc::SetCurrentItemTimeText(const String& text)
{
    if (!CurrentItem) return;
    // Stored in the entry as well as in the list row, so the two keep the same text.
    CurrentItem->Entry().TimeText = text;
    CurrentItem->SetTimeText(text);
    MediaSrcList->Invalidate();
}

void TFrmMediaSrc::MarkContentEdited()
{
    if (WellspringMgr) WellspringMgr->ContentEdited = true;
}

// Makes the thumbnail anew and carries it to the list row and, unless a switch is under way, to
// the artwork.
void TFrmMediaSrc::RefreshCurrentThumbnail()
{
    if (!CurrentItem) return;
    CurrentItem->Entry().RefreshThumbnail();
    CurrentItem->ShowEntry();
    if (PreviewEnabled) ShowArtwork(CurrentItem);
    MediaSrcList->Invalidate();
    if (Player) Player->Redraw(-1);
}

void TFrmMediaSrc::UpdateCurrentTitleSet()
{
    TTitleSetItem* title = CurrentItem ? CurrentItem->Title() : nullptr;
    if (title && title->Entry.TitleSet)
        Guarded(u"ITitleSet.UpdateTitleSet", [&] { return title->Entry.TitleSet->UpdateTitleSet(1); });
}

// With nothing selected the clicked row is edited, with one row selected that row, and with
// several none. A title row gives null through AsMedia, so it opens no editor.
void TFrmMediaSrc::EditSelection()
{
    const auto selection = MediaSrcList->Selection();
    TMediaScrItem* row = selection.empty()       ? AsMedia(m_clickedRow)
                         : selection.size() == 1 ? AsMedia(selection.front())
                                                 : nullptr;
    if (!row) return;
    // Set before the editor opens, because AfterEdit works on CurrentItem and not on the row
    // passed to OpenEditor.
    CurrentItem = row;
    CurrentTitle = row->Title();
    OpenEditor(row);
}

void TFrmMediaSrc::OpenEditor(TMediaScrItem* row)
{
    if (!row) return;
    imgArtWark->Picture()->SetGraphic(nullptr);
    // The player gives up its streams before an editor starts to work on the source.
    StopPreview(false);
    if (row->Entry().MediaKind == TMediaKind::Slideshow)
        OpenSlideshowEditor(row);
    else
        OpenVideoEditor(row);
}

// Common end of both editors: brings the title set, its time text, the thumbnail and the listeners
// up to date with the edited row.
void TFrmMediaSrc::AfterEdit()
{
    UpdateCurrentTitleSet();
    if (CurrentItem && CurrentItem->Title()) CurrentItem->Title()->UpdateTimeText();
    MediaSrcList->Invalidate();
    RefreshCurrentThumbnail();
    NotifySourcesChanged();
}

void TFrmMediaSrc::OpenVideoEditor(TMediaScrItem* row)
{
    // Checked before the thumbnail is deleted, so without an editor nothing is lost.
    if (!Editors.EditVideo) return;
    // The edit changes the picture the thumbnail was made from.
    RemoveFile(row->Entry().ThumbnailPath);
    const bool accepted = Editors.EditVideo(*this, *row);
    if (!accepted) {
        // The thumbnail was deleted above; ShowArtwork finds it missing and makes it again.
        ShowArtwork(CurrentItem);
        return;
    }
    ReleaseSource(row);
    AfterEdit();
}

void TFrmMediaSrc::RemoveUnavailableSlideshow(TMediaScrItem* row)
{
    KvLogF(u"TFrmMediaSrc.OpenSlideshowEditor - > the pictures of \"%s\" are gone", row->Caption().c_str());
    shell::ShowMsgBox(lx::Translate(u"INF_FullName"), lx::Translate(u"FrmEditPhoto_DeleteslideshowInfo"), shell::mkInfo,
                      1, 2);
    TTitleSetItem* title = row->Title();
    if (title) {
        // The entry leaves the title's data while the row still exists, since the row is what
        // leads to it.
        title->Entry.ItemsToRemove.push_back(&row->Entry());
        title->Entry.DeleteSelectItem();
    }
    // The page drops its own references to the row before the list deletes it. After the Delete
    // below, row is not used again.
    ForgetRow(row);
    if (PlayingItem == row) PlayingItem = nullptr;
    if (title) {
        title->Items()->Delete(row->Index());
        title->UpdateTimeText();
    }
    MediaSrcList->Relayout();
    NotifySourcesChanged();
    // Moves on to the first row of the first expanded title that has rows. If there is none,
    // nothing gets selected.
    for (TTitleSetItem* t : Titles()) {
        if (t->Expanded() && t->GetItemCount() > 0) {
            MediaSrcList->ClearSelection();
            t->Row(0)->SetSelected(true);
            Selected(t->Row(0));
            break;
        }
    }
}

void TFrmMediaSrc::OpenSlideshowEditor(TMediaScrItem* row)
{
    // A slideshow whose pictures are gone cannot be edited; it is removed from the project after a
    // message.
    if (!row->Entry().IsSlideshowAvailable()) {
        RemoveUnavailableSlideshow(row);
        return;
    }
    if (!Editors.EditSlideshow) return;
    // The editor's outcome is not looked at: AfterEdit runs however it was closed, unlike in
    // OpenVideoEditor.
    Editors.EditSlideshow(*this, *row);
    AfterEdit();
}

// Shows the properties of the topmost selected row, or of the clicked one when nothing is
// selected. Media rows and titles have separate dialogs; with neither, nothing opens.
void TFrmMediaSrc::ShowSelectionProperties()
{
    const auto selection = SortedSelection();
    lx::TItem* first = selection.empty() ? m_clickedRow : selection.front();
    if (TMediaScrItem* row = AsMedia(first)) {
        ShowSourceProperties(this, row);
        // Reading the sound's description opened the source's decoders.
        if (row != PlayingItem) ReleaseSource(row);
    } else if (auto* title = dynamic_cast<TTitleSetItem*>(first))
        ShowTitleProperties(this, title);
}

} // namespace project
