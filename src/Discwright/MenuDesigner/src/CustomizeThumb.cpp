/*
 * Edits the thumbnail of one target frame, which comes either from the editor's focused frame or
 * from a private frame wrapped around a focused picture. Init picks the target, Load fills the
 * controls from it, and Write stores them back. The two path edits and radio buttons are the
 * working state: Write decides by them between a video file, a picture file and the title's own
 * video, the last being used when no existing file is named. SetVideoMode keeps the video and
 * picture halves in step, and Step saves the current title before it moves to the next one.
 */
#include "CustomizeThumb.h"

#include "MenuDesigner/MenuAudio.h"
#include "Shell/MsgBox.h"

namespace menudesign::customize {

namespace {

String Text(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

// The target kinds are used both as Init's focusKind and as m_mode, so they must equal the focus
// values that the tabs' front passes in.
constexpr int kFrameTarget = 2, kPictureTarget = 1;
constexpr int kPictureKind = 0, kVideoKind = 1;

} // namespace

// Build comes first, since Reset and SetVideoMode use the controls it creates.
TThumbTab::TThumbTab(vcl::TComponent* owner, vcl::TWinControl* sheet) : m_owner(owner)
{
    Build(owner, sheet);
    Reset();
    SetVideoMode(true);
}

TThumbTab::~TThumbTab() = default;

// The handlers capture this and the members are plain pointers to controls created with the owner,
// so neither the tab nor the controls may be used after the other is gone.
void TThumbTab::Build(vcl::TComponent* owner, vcl::TWinControl* sheet)
{
    m_video = std::make_unique<TVideoPortion>(
        owner, sheet,
        TVideoNames{u"Thumbnail_MPV1", u"Thumbnail_vbMenu", u"Thumbnail_sbtnPlay", u"Thumbnail_sbtnPause",
                    u"Thumbnail_sbtnStop", u"Thumbnail_sbtnNextFrame", u"Thumbnail_lblPlayedLength", u"lblSlash",
                    u"Thumbnail_lblMovieLength", u"gbInsideSet", u"Thumbnail_lblUseDuration", u"Thumbnail_lblStartTime",
                    u"Thumbnail_meStartTime", u"Thumbnail_lblEndTime", u"Thumbnail_meEndTime", u"Thumbnail_cbUseImage"},
        true);
    m_video->OnUseFrameClick = [this] { UseFrameClicked(); };
    m_pictureHolder = Place<lx::TLxPanel>(owner, sheet, u"Thumbnail_LxPanel2", Box(16, 12, 320, 240));
    m_pictureHolder->SetColor(vcl::clBlack);
    m_picture = Place<lx::TLxImage>(owner, m_pictureHolder, u"Thumbnail_Image", Box(0, 0, 320, 240));
    m_picture->SetStretch(true);
    m_prev = PlaceSkinButton(owner, sheet, u"Thumbnail_btnPrev", Box(276, 288, 28, 28), u"EBtnPre",
                             [this] { Step(-1); });
    m_next = PlaceSkinButton(owner, sheet, u"Thumbnail_btnNext", Box(308, 288, 28, 28), u"EBtnNext",
                             [this] { Step(+1); });

    m_videoRadio = Place<lx::TLxRadioButton>(owner, sheet, u"rbThumbUseVideo", Box(352, 12, 258, 20));
    m_videoRadio->SetCaption(Text(u"FrmCustomizeMenu_UseVideo", u"Use a video"));
    m_videoRadio->OnClick = [this](vcl::TObject*) { VideoRadioClicked(); };
    m_videoPath = PlacePathEdit(owner, sheet, u"beThumbVideo", Box(352, 36, 258, 24), [this] { ChooseVideo(); });
    m_pictureRadio = Place<lx::TLxRadioButton>(owner, sheet, u"rbThumbUseImage", Box(352, 74, 258, 20));
    m_pictureRadio->SetCaption(Text(u"FrmCustomizeMenu_UsePictureThumb", u"Use a picture as thumbnail"));
    m_pictureRadio->OnClick = [this](vcl::TObject*) {
        SetVideoMode(false);
        ShowPicture();
    };
    m_picturePath = PlacePathEdit(owner, sheet, u"beThumbImage", Box(352, 98, 258, 24), [this] { ChoosePicture(); });
    auto* defaults = Place<lx::TLxButton>(owner, sheet, u"Thumbnail_btnDefault", Box(16, 330, 90, 26));
    defaults->SetCaption(Text(u"FrmCustomizeMenu_Default", u"Default"));
    defaults->OnClick = [this](vcl::TObject*) { DefaultClicked(); };
}

void TThumbTab::Reset()
{
    // Also drops the target, so whoever calls this later has to bind a new one before Load or
    // Write has an effect. The mode is kept, which lets Step go on in frame mode.
    m_linkFlags = 1;
    m_chosenVideo.clear();
    m_target = nullptr;
    m_video->SetUseFrame(false);
    m_video->Bar()->SetMax(trim::kBarMax);
    m_video->PositionLabel()->SetCaption(TimeOf(0));
    m_video->LengthLabel()->SetCaption(TimeOf(0));
    m_videoPath->SetText(u"");
    m_picturePath->SetText(u"");
}

// ---------------------------------------------------------------- target

bool TThumbTab::Init(TMenuEditor* editor, TMenuMgr* manager, int focusKind)
{
    m_editor = editor;
    m_manager = manager;
    m_mode = 0;
    if (!editor) return false;
    if (focusKind == kFrameTarget) {
        m_target = editor->GetFocusedFrame();
        if (!m_target) return false;
        m_mode = kFrameTarget;
        m_target->SetThumbTarget(kFrameTarget);
        // Step moves through the manager's PrevTitle and NextTitle, so the manager is told which
        // title the frame belongs to.
        if (manager) manager->SetTitleIndex(m_target->LinkTitle);
        return true;
    }
    if (focusKind != kPictureTarget) return false;
    TDVDMenuImageEx2* picture = editor->GetFocusedPicture();
    if (!picture) return false;
    // Takes the picture's own element if it is editable, otherwise that of its editable companion.
    // With neither, the frame is still made and bound, with a null element.
    IMenuVisionElement* element = picture->IsEditablePicture ? picture->GetElement()
                                  : picture->EditablePicture ? picture->EditablePicture->GetElement()
                                                             : nullptr;
    // The tab owns this frame and m_target only points into it, so a new Init for a picture
    // replaces the frame and the pointer together.
    m_pictureFrame = std::make_unique<TDVDMenuFrameEx2>();
    m_pictureFrame->SetFrameElement(element);
    m_pictureFrame->SetEditor(editor);
    m_pictureFrame->SetThumbTarget(kPictureTarget);
    m_target = m_pictureFrame.get();
    m_mode = kPictureTarget;
    return true;
}

// ---------------------------------------------------------------- loading

void TThumbTab::Load()
{
    if (m_target) {
        const String path = m_target->GetThumbFile();
        LONGLONG start = 0, end = 0;
        int flags = 1;
        if (!m_target->HasCustomThumbnail() || !IsExistingFile(path)) {
            // The title's own video, whether the title is a file or a title
            // set (which has no file of its own), or a custom file that is gone.
            m_videoPath->SetText(m_chosenVideo);
            // The flags are taken over only when a portion was really read, so a failed read
            // leaves the earlier ones. Write hands them back to the target unchanged. As long as
            // the path edit stays empty here, Write stores the title's own video and switches the
            // custom thumbnail off.
            if (AttachTitleVideo(start, end, flags, false)) m_linkFlags = flags;
            SetVideoMode(true);
        } else if (m_target->HasCustomThumbnail()) {
            const bool video = m_target->CustomThumbIsVideo();
            const bool portion = m_target->ReadThumbPortion(start, end, flags);
            if (portion) m_linkFlags = flags;
            if (video) {
                m_videoPath->SetText(path);
                if (portion) LoadVideoFile(path, start, end);
                SetVideoMode(true);
            } else {
                m_picturePath->SetText(path);
                SetVideoMode(false);
                ShowPicture();
            }
        }
    }
    // Runs without a target too, and then disables both step buttons.
    UpdateSteps();
}

// Follows the target's link to its media source, asks that for decoder streams, and gives the
// streams to the player. Each check returns false before the player is touched, so what it showed
// before stays. With linkPortion the times come from the title link itself, otherwise from the
// stored thumbnail.
bool TThumbTab::AttachTitleVideo(LONGLONG& start, LONGLONG& end, int& flags, bool linkPortion)
{
    auto link = m_target ? m_target->LinkElement() : com::ComPtr<IMenuLinkElement>();
    com::ComPtr<IMediaSrc> source;
    if (!link || link->GetSource(source.Out()) < 0 || !source) return false;
    TMediaSrcX title;
    title.Load(source.Get());
    com::ComPtr<IMediaStream> videoStream, audioStream;
    if (!title.GetDecoders(videoStream.Out(), audioStream.Out())) return false;
    const bool portion = linkPortion ? m_target->GetLinkPortion(start, end, flags)
                                     : m_target->ReadThumbPortion(start, end, flags);
    if (!portion) return false;
    m_video->AttachStreams(videoStream.Get(), audioStream.Get());
    m_video->LoadPortion(start, end);
    m_video->SeekToBar();
    m_video->ShowPortionTimes();
    m_video->ShowLength();
    return true;
}

// For a file whose portion is already known. If the file does not open, portion and mode stay as
// they are. The use-frame mark is cleared before LoadPortion, so that whatever LoadPortion sets is
// kept.
void TThumbTab::LoadVideoFile(const String& file, LONGLONG start, LONGLONG end)
{
    if (!m_video->OpenVideo(file)) return;
    m_video->SetUseFrame(false);
    m_video->LoadPortion(start, end);
    m_video->SeekToBar();
    m_video->ShowPortionTimes();
    m_video->ShowLength();
    SetVideoMode(true);
}

// For a file just picked by the user: unlike LoadVideoFile it has no stored times and begins a new
// portion.
void TThumbTab::LoadChosenVideo(const String& file)
{
    m_video->VideoPanel()->BringToFront();
    m_video->OpenVideo(file);
    m_video->NewPortion();
    m_video->SeekToBar();
    m_video->ShowPortionTimes();
    m_video->ShowLength();
    m_video->PlayPause().ShowPlay();
    SetVideoMode(true);
}

void TThumbTab::ShowPicture()
{
    // Does nothing in video mode, so callers switch with SetVideoMode(false) first.
    if (!m_pictureRadio->Checked() || !IsExistingFile(m_picturePath->Text())) return;
    m_pictureHolder->BringToFront();
    m_video->PauseIfPlaying();
    try {
        m_picture->Picture()->LoadFromFile(m_picturePath->Text());
    } catch (...) {
        // A picture that cannot be loaded leaves an empty image instead of the previous one.
        m_picture->Picture()->Assign(nullptr);
    }
    m_video->PositionLabel()->SetCaption(TimeOf(0));
    m_video->LengthLabel()->SetCaption(TimeOf(0));
}

// The one place that switches between video and picture, so that radio buttons, path edits, views
// and transport agree.
void TThumbTab::SetVideoMode(bool video)
{
    m_videoRadio->SetChecked(video);
    m_videoPath->SetEnabled(video);
    m_video->Group()->SetEnabled(video);
    m_pictureRadio->SetChecked(!video);
    m_picturePath->SetEnabled(!video);
    m_video->VideoPanel()->SetVisible(video);
    m_pictureHolder->SetVisible(!video);
    m_video->EnableTransport(video);
    // The start and end times can be edited only for a video portion, not while a single frame is
    // used. This is why UseFrameClicked calls SetVideoMode again.
    m_video->EnablePortion(video && !m_video->UseFrame());
    if (video) {
        m_video->VideoPanel()->BringToFront();
        m_video->Player()->Redraw(0);
    }
}

void TThumbTab::ShowVideoView()
{
    if (!m_videoRadio->Checked()) return;
    m_video->VideoPanel()->BringToFront();
    m_video->Player()->Redraw(0);
}

// ---------------------------------------------------------------- controls

void TThumbTab::ChoosePicture()
{
    const String file = ChooseFile(m_owner, u"VF_PictureFilter",
                                   u"Pictures|*.jpg;*.jpeg;*.png;*.bmp;*.gif|All files|*.*");
    if (file.empty()) return;
    // Tries to decode the picture before accepting it; on failure the old path and mode remain.
    if (!m_factory.CreatePhotoResource(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(m_owner), {file}, u"INF_DecodeFailed");
        return;
    }
    m_picturePath->SetText(file);
    SetVideoMode(false);
    ShowPicture();
}

void TThumbTab::ChooseVideo()
{
    m_video->Stop();
    const String file = ChooseFile(m_owner, u"VF_OnlyVideoFilter",
                                   u"Videos|*.mp4;*.mpg;*.mov;*.avi;*.mkv|All files|*.*");
    if (file.empty()) return;
    if (!m_video->Player()->OpenFile(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(m_owner), {file}, u"INF_DecodeFailed");
        return;
    }
    // Remembered apart from the path edit, because UseFrameClicked returns to this file when the
    // single frame is switched off.
    m_chosenVideo = file;
    m_videoPath->SetText(file);
    LoadChosenVideo(file);
}

void TThumbTab::VideoRadioClicked()
{
    SetVideoMode(true);
    m_video->PauseIfPlaying();
    if (!IsExistingFile(m_videoPath->Text())) return;
    m_video->VideoPanel()->BringToFront();
    m_video->OpenVideo(m_videoPath->Text());
    m_video->SeekToBar();
}

void TThumbTab::UseFrameClicked()
{
    SetVideoMode(m_videoRadio->Checked());
    if (m_video->UseFrame()) {
        m_video->PauseIfPlaying();
        return;
    }
    // Leaving single-frame mode starts a fresh portion from 0 for a file chosen in this tab. A
    // video that Load read from the target is not in m_chosenVideo, so it goes through
    // RestoreDefault, which finds it in the path edit.
    if (IsExistingFile(m_chosenVideo)) {
        LoadVideoFile(m_chosenVideo, 0, trim::kPortionMs);
    } else {
        RestoreDefault();
        m_video->Bar()->SetPosition(0);
    }
    m_video->Stop();
}

void TThumbTab::DefaultClicked()
{
    // Cleared before RestoreDefault, which would otherwise load the file named here again instead
    // of the title's own video.
    m_videoPath->SetText(u"");
    m_chosenVideo.clear();
    RestoreDefault();
    m_video->PlayPause().ShowPlay();
}

void TThumbTab::RestoreDefault()
{
    LONGLONG start = 0, end = 0;
    int flags = 1;
    // Without a target or a link portion nothing changes, not even the mode.
    if (!m_target || !m_target->GetLinkPortion(start, end, flags)) return;
    if (IsExistingFile(m_videoPath->Text())) {
        LoadVideoFile(m_videoPath->Text(), start, end);
    } else {
        AttachTitleVideo(start, end, flags, true);
        m_videoPath->SetText(u"");
    }
    m_video->SetUseFrame(false);
    SetVideoMode(true);
}

// ---------------------------------------------------------------- stepping

void TThumbTab::Step(int direction)
{
    if (!m_manager || !m_editor || m_mode != kFrameTarget) return;
    // Must come before Reset, which drops the target and empties the paths that Write reads.
    Write();
    m_video->Stop();
    Reset();
    if (direction < 0)
        m_manager->PrevTitle();
    else
        m_manager->NextTitle();
    // The move may leave no focused frame; then nothing is loaded, OnStepped is not called and
    // UpdateSteps disables both buttons.
    m_target = m_editor->GetFocusedFrame();
    if (m_target) {
        m_target->SetThumbTarget(kFrameTarget);
        Load();
        if (OnStepped) OnStepped();
    }
    UpdateSteps();
    m_video->PlayPause().ShowPlay();
}

void TThumbTab::UpdateSteps()
{
    // A range of -1 means there are no titles to step through. With a range of 2 to 5, title 2 can
    // only go forward and title 5 only back.
    const auto [first, last] = m_editor ? m_editor->GetPageRange() : std::pair<int, int>(-1, -1);
    const bool steps = m_mode == kFrameTarget && m_target && first != -1 && last != -1;
    m_prev->SetEnabled(steps && first < m_target->LinkTitle);
    m_next->SetEnabled(steps && m_target->LinkTitle < last);
}

// ---------------------------------------------------------------- writing

std::pair<LONGLONG, LONGLONG> TThumbTab::ChosenPortion() const
{
    // Equal start and end stand for a single frame, which is also how trim::LoadPortion reads
    // them.
    if (m_video->UseFrame()) return {m_video->PortionPosition(), m_video->PortionPosition()};
    return {m_video->PortionStart(), m_video->PortionEnd()};
}

void TThumbTab::Write()
{
    if (!m_target) return;
    // Brings the portion up to date before ChosenPortion and the frame position are read.
    m_video->RecomputePortion();
    const auto [start, end] = ChosenPortion();
    const LONGLONG frame = m_video->PortionPosition();
    if (m_videoRadio->Checked() && IsExistingFile(m_videoPath->Text())) {
        if (m_mode == kFrameTarget)
            m_target->SetThumbSourceEx(m_videoPath->Text(), m_linkFlags, start, end, 1, kVideoKind);
        else
            m_target->SetThumbVideo(m_videoPath->Text(), m_linkFlags, start, end, kVideoKind);
    } else if (m_pictureRadio->Checked() && IsExistingFile(m_picturePath->Text())) {
        // A picture has no duration, so the frame position is stored as both start and end.
        if (m_mode == kFrameTarget)
            m_target->SetThumbSourceEx(m_picturePath->Text(), m_linkFlags, frame, frame, 1, kPictureKind);
        else
            m_target->SetThumbVideo(m_picturePath->Text(), m_linkFlags, frame, frame, kPictureKind);
    } else {
        // The title's own video: no file and the custom flag off.
        m_target->SetThumbSourceEx(u"", m_linkFlags, start, end, 0, kVideoKind);
        // Only this branch also changes the portion of the title link itself. It is reached as
        // well when a radio button is set but its file does not exist.
        m_target->SetLinkPortion(m_linkFlags, start, end);
    }
}

} // namespace menudesign::customize
