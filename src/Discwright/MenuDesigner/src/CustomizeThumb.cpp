#include "CustomizeThumb.h"

#include "MenuDesigner/MenuAudio.h"
#include "Shell/MsgBox.h"

namespace menudesign::customize {

namespace {

String Text(const char16_t* key, const char16_t* fallback) { return lx::TranslateDef(key, fallback); }

constexpr int kFrameTarget = 2, kPictureTarget = 1;
constexpr int kPictureKind = 0, kVideoKind = 1;

} // namespace

TThumbTab::TThumbTab(vcl::TComponent* owner, vcl::TWinControl* sheet) : owner_(owner)
{
    Build(owner, sheet);
    Reset();
    SetVideoMode(true);
}

TThumbTab::~TThumbTab() = default;

void TThumbTab::Build(vcl::TComponent* owner, vcl::TWinControl* sheet)
{
    video_ = std::make_unique<TVideoPortion>(
        owner, sheet,
        TVideoNames{u"Thumbnail_MPV1", u"Thumbnail_vbMenu", u"Thumbnail_sbtnPlay", u"Thumbnail_sbtnPause",
                    u"Thumbnail_sbtnStop", u"Thumbnail_sbtnNextFrame", u"Thumbnail_lblPlayedLength", u"lblSlash",
                    u"Thumbnail_lblMovieLength", u"gbInsideSet", u"Thumbnail_lblUseDuration",
                    u"Thumbnail_lblStartTime", u"Thumbnail_meStartTime", u"Thumbnail_lblEndTime",
                    u"Thumbnail_meEndTime", u"Thumbnail_cbUseImage"},
        true);
    video_->OnUseFrameClick = [this] { UseFrameClicked(); };
    pictureHolder_ = Place<lx::TLxPanel>(owner, sheet, u"Thumbnail_LxPanel2", Box(16, 12, 320, 240));
    pictureHolder_->SetColor(vcl::clBlack);
    picture_ = Place<lx::TLxImage>(owner, pictureHolder_, u"Thumbnail_Image", Box(0, 0, 320, 240));
    picture_->SetStretch(true);
    prev_ = PlaceSkinButton(owner, sheet, u"Thumbnail_btnPrev", Box(276, 288, 28, 28), u"EBtnPre", [this] { Step(-1); });
    next_ = PlaceSkinButton(owner, sheet, u"Thumbnail_btnNext", Box(308, 288, 28, 28), u"EBtnNext", [this] { Step(+1); });

    videoRadio_ = Place<lx::TLxRadioButton>(owner, sheet, u"rbThumbUseVideo", Box(352, 12, 258, 20));
    videoRadio_->SetCaption(Text(u"FrmCustomizeMenu_UseVideo", u"Use a video"));
    videoRadio_->OnClick = [this](vcl::TObject*) { VideoRadioClicked(); };
    videoPath_ = PlacePathEdit(owner, sheet, u"beThumbVideo", Box(352, 36, 258, 24), [this] { ChooseVideo(); });
    pictureRadio_ = Place<lx::TLxRadioButton>(owner, sheet, u"rbThumbUseImage", Box(352, 74, 258, 20));
    pictureRadio_->SetCaption(Text(u"FrmCustomizeMenu_UsePictureThumb", u"Use a picture as thumbnail"));
    pictureRadio_->OnClick = [this](vcl::TObject*) {
        SetVideoMode(false);
        ShowPicture();
    };
    picturePath_ = PlacePathEdit(owner, sheet, u"beThumbImage", Box(352, 98, 258, 24), [this] { ChoosePicture(); });
    auto* defaults = Place<lx::TLxButton>(owner, sheet, u"Thumbnail_btnDefault", Box(16, 330, 90, 26));
    defaults->SetCaption(Text(u"FrmCustomizeMenu_Default", u"Default"));
    defaults->OnClick = [this](vcl::TObject*) { DefaultClicked(); };
}

void TThumbTab::Reset()
{
    linkFlags_ = 1;
    chosenVideo_.clear();
    target_ = nullptr;
    video_->SetUseFrame(false);
    video_->Bar()->SetMax(trim::kBarMax);
    video_->PositionLabel()->SetCaption(TimeOf(0));
    video_->LengthLabel()->SetCaption(TimeOf(0));
    videoPath_->SetText(u"");
    picturePath_->SetText(u"");
}

// ---------------------------------------------------------------- target

bool TThumbTab::Init(TMenuEditor* editor, TMenuMgr* manager, int focusKind)
{
    editor_ = editor;
    manager_ = manager;
    mode_ = 0;
    if (!editor) return false;
    if (focusKind == kFrameTarget) {
        target_ = editor->GetFocusedFrame();
        if (!target_) return false;
        mode_ = kFrameTarget;
        target_->SetThumbTarget(kFrameTarget);
        if (manager) manager->SetTitleIndex(target_->LinkTitle);
        return true;
    }
    if (focusKind != kPictureTarget) return false;
    TDVDMenuImageEx2* picture = editor->GetFocusedPicture();
    if (!picture) return false;
    IMenuVisionElement* element = picture->IsEditablePicture ? picture->GetElement()
                                  : picture->EditablePicture ? picture->EditablePicture->GetElement()
                                                             : nullptr;
    pictureFrame_ = std::make_unique<TDVDMenuFrameEx2>();
    pictureFrame_->SetFrameElement(element);
    pictureFrame_->SetEditor(editor);
    pictureFrame_->SetThumbTarget(kPictureTarget);
    target_ = pictureFrame_.get();
    mode_ = kPictureTarget;
    return true;
}

// ---------------------------------------------------------------- loading

void TThumbTab::Load()
{
    if (target_) {
        const String path = target_->GetThumbFile();
        LONGLONG start = 0, end = 0;
        int flags = 1;
        if (!target_->HasCustomThumbnail() || !IsExistingFile(path)) {
            // The title's own video, whether the title is a file or a title
            // set (which has no file of its own), or a custom file that is gone.
            videoPath_->SetText(chosenVideo_);
            if (AttachTitleVideo(start, end, flags, false)) linkFlags_ = flags;
            SetVideoMode(true);
        } else if (target_->HasCustomThumbnail()) {
            const bool video = target_->CustomThumbIsVideo();
            const bool portion = target_->ReadThumbPortion(start, end, flags);
            if (portion) linkFlags_ = flags;
            if (video) {
                videoPath_->SetText(path);
                if (portion) LoadVideoFile(path, start, end);
                SetVideoMode(true);
            } else {
                picturePath_->SetText(path);
                SetVideoMode(false);
                ShowPicture();
            }
        }
    }
    UpdateSteps();
}

bool TThumbTab::AttachTitleVideo(LONGLONG& start, LONGLONG& end, int& flags, bool linkPortion)
{
    auto link = target_ ? target_->LinkElement() : com::ComPtr<IMenuLinkElement>();
    com::ComPtr<IMediaSrc> source;
    if (!link || link->GetSource(source.Out()) < 0 || !source) return false;
    TMediaSrcX title;
    title.Load(source.Get());
    com::ComPtr<IMediaStream> videoStream, audioStream;
    if (!title.GetDecoders(videoStream.Out(), audioStream.Out())) return false;
    const bool portion =
        linkPortion ? target_->GetLinkPortion(start, end, flags) : target_->ReadThumbPortion(start, end, flags);
    if (!portion) return false;
    video_->AttachStreams(videoStream.Get(), audioStream.Get());
    video_->LoadPortion(start, end);
    video_->SeekToBar();
    video_->ShowPortionTimes();
    video_->ShowLength();
    return true;
}

void TThumbTab::LoadVideoFile(const String& file, LONGLONG start, LONGLONG end)
{
    if (!video_->OpenVideo(file)) return;
    video_->SetUseFrame(false);
    video_->LoadPortion(start, end);
    video_->SeekToBar();
    video_->ShowPortionTimes();
    video_->ShowLength();
    SetVideoMode(true);
}

void TThumbTab::LoadChosenVideo(const String& file)
{
    video_->VideoPanel()->BringToFront();
    video_->OpenVideo(file);
    video_->NewPortion();
    video_->SeekToBar();
    video_->ShowPortionTimes();
    video_->ShowLength();
    video_->PlayPause().ShowPlay();
    SetVideoMode(true);
}

void TThumbTab::ShowPicture()
{
    if (!pictureRadio_->Checked() || !IsExistingFile(picturePath_->Text())) return;
    pictureHolder_->BringToFront();
    video_->PauseIfPlaying();
    try {
        picture_->Picture()->LoadFromFile(picturePath_->Text());
    } catch (...) {
        picture_->Picture()->Assign(nullptr);
    }
    video_->PositionLabel()->SetCaption(TimeOf(0));
    video_->LengthLabel()->SetCaption(TimeOf(0));
}

void TThumbTab::SetVideoMode(bool video)
{
    videoRadio_->SetChecked(video);
    videoPath_->SetEnabled(video);
    video_->Group()->SetEnabled(video);
    pictureRadio_->SetChecked(!video);
    picturePath_->SetEnabled(!video);
    video_->VideoPanel()->SetVisible(video);
    pictureHolder_->SetVisible(!video);
    video_->EnableTransport(video);
    video_->EnablePortion(video && !video_->UseFrame());
    if (video) {
        video_->VideoPanel()->BringToFront();
        video_->Player()->Redraw(0);
    }
}

void TThumbTab::ShowVideoView()
{
    if (!videoRadio_->Checked()) return;
    video_->VideoPanel()->BringToFront();
    video_->Player()->Redraw(0);
}

// ---------------------------------------------------------------- controls

void TThumbTab::ChoosePicture()
{
    const String file = ChooseFile(owner_, u"VF_PictureFilter", u"Pictures|*.jpg;*.jpeg;*.png;*.bmp;*.gif|All files|*.*");
    if (file.empty()) return;
    if (!factory_.CreatePhotoResource(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(owner_), {file}, u"INF_DecodeFailed");
        return;
    }
    picturePath_->SetText(file);
    SetVideoMode(false);
    ShowPicture();
}

void TThumbTab::ChooseVideo()
{
    video_->Stop();
    const String file = ChooseFile(owner_, u"VF_OnlyVideoFilter", u"Videos|*.mp4;*.mpg;*.mov;*.avi;*.mkv|All files|*.*");
    if (file.empty()) return;
    if (!video_->Player()->OpenFile(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(owner_), {file}, u"INF_DecodeFailed");
        return;
    }
    chosenVideo_ = file;
    videoPath_->SetText(file);
    LoadChosenVideo(file);
}

void TThumbTab::VideoRadioClicked()
{
    SetVideoMode(true);
    video_->PauseIfPlaying();
    if (!IsExistingFile(videoPath_->Text())) return;
    video_->VideoPanel()->BringToFront();
    video_->OpenVideo(videoPath_->Text());
    video_->SeekToBar();
}

void TThumbTab::UseFrameClicked()
{
    SetVideoMode(videoRadio_->Checked());
    if (video_->UseFrame()) {
        video_->PauseIfPlaying();
        return;
    }
    if (IsExistingFile(chosenVideo_)) {
        LoadVideoFile(chosenVideo_, 0, trim::kPortionMs);
    } else {
        RestoreDefault();
        video_->Bar()->SetPosition(0);
    }
    video_->Stop();
}

void TThumbTab::DefaultClicked()
{
    videoPath_->SetText(u"");
    chosenVideo_.clear();
    RestoreDefault();
    video_->PlayPause().ShowPlay();
}

void TThumbTab::RestoreDefault()
{
    LONGLONG start = 0, end = 0;
    int flags = 1;
    if (!target_ || !target_->GetLinkPortion(start, end, flags)) return;
    if (IsExistingFile(videoPath_->Text())) {
        LoadVideoFile(videoPath_->Text(), start, end);
    } else {
        AttachTitleVideo(start, end, flags, true);
        videoPath_->SetText(u"");
    }
    video_->SetUseFrame(false);
    SetVideoMode(true);
}

// ---------------------------------------------------------------- stepping

void TThumbTab::Step(int direction)
{
    if (!manager_ || !editor_ || mode_ != kFrameTarget) return;
    Write();
    video_->Stop();
    Reset();
    if (direction < 0)
        manager_->PrevTitle();
    else
        manager_->NextTitle();
    target_ = editor_->GetFocusedFrame();
    if (target_) {
        target_->SetThumbTarget(kFrameTarget);
        Load();
        if (OnStepped) OnStepped();
    }
    UpdateSteps();
    video_->PlayPause().ShowPlay();
}

void TThumbTab::UpdateSteps()
{
    const auto [first, last] = editor_ ? editor_->GetPageRange() : std::pair<int, int>(-1, -1);
    const bool steps = mode_ == kFrameTarget && target_ && first != -1 && last != -1;
    prev_->SetEnabled(steps && first < target_->LinkTitle);
    next_->SetEnabled(steps && target_->LinkTitle < last);
}

// ---------------------------------------------------------------- writing

std::pair<LONGLONG, LONGLONG> TThumbTab::ChosenPortion() const
{
    if (video_->UseFrame()) return {video_->PortionPosition(), video_->PortionPosition()};
    return {video_->PortionStart(), video_->PortionEnd()};
}

void TThumbTab::Write()
{
    if (!target_) return;
    video_->RecomputePortion();
    const auto [start, end] = ChosenPortion();
    const LONGLONG frame = video_->PortionPosition();
    if (videoRadio_->Checked() && IsExistingFile(videoPath_->Text())) {
        if (mode_ == kFrameTarget)
            target_->SetThumbSourceEx(videoPath_->Text(), linkFlags_, start, end, 1, kVideoKind);
        else
            target_->SetThumbVideo(videoPath_->Text(), linkFlags_, start, end, kVideoKind);
    } else if (pictureRadio_->Checked() && IsExistingFile(picturePath_->Text())) {
        if (mode_ == kFrameTarget)
            target_->SetThumbSourceEx(picturePath_->Text(), linkFlags_, frame, frame, 1, kPictureKind);
        else
            target_->SetThumbVideo(picturePath_->Text(), linkFlags_, frame, frame, kPictureKind);
    } else {
        // The title's own video: no file and the custom flag off.
        target_->SetThumbSourceEx(u"", linkFlags_, start, end, 0, kVideoKind);
        target_->SetLinkPortion(linkFlags_, start, end);
    }
}

} // namespace menudesign::customize
