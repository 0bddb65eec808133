#include "CustomizeBackground.h"

#include <optional>
#include <vector>

#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuStructMgr.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace menudesign::customize {

namespace {

String Text(const char16_t* key, const char16_t* fallback) { return lx::TranslateDef(key, fallback); }

template <typename T>
com::ComPtr<T> Query(IUnknown* object, REFIID iid)
{
    com::ComPtr<T> out;
    if (object) object->QueryInterface(iid, out.OutVoid());
    return out;
}

com::ComPtr<IMenuLayout> LayoutOf(IMenuPage* page)
{
    com::ComPtr<IMenuLayout> layout;
    if (page) page->GetLayout(layout.Out());
    return layout;
}

// The pages "Apply to all" writes: the main page, every title page and the
// chapter pages of the titles that each title page's frame groups show.
std::vector<com::ComPtr<IMenuPage>> PagesOfMenu(IMenuMgr* model, bool& hasMain)
{
    std::vector<com::ComPtr<IMenuPage>> pages;
    INT exists = 0;
    com::ComPtr<IMenuPage> main;
    hasMain = model->GetMainPage(&exists, main.Out()) >= 0 && exists && main;
    if (hasMain) pages.push_back(main);
    INT titlePages = 0;
    if (model->GetTitlePageCount(&titlePages) < 0) return pages;
    for (INT t = 0; t < titlePages; ++t) {
        com::ComPtr<IMenuPage> titlePage;
        if (model->GetTitlePage(t, titlePage.Out()) < 0 || !titlePage) continue;
        pages.push_back(titlePage);
        INT groups = 0;
        auto layout = LayoutOf(titlePage.Get());
        if (!layout || layout->GetFrameGroupCount(&groups) < 0) continue;
        for (INT g = 0; g < groups; ++g) {
            int title = -1, chapter = -1;
            LinkOfGroup(titlePage.Get(), g, title, chapter);
            INT chapterPages = 0;
            if (title < 0 || model->GetChapterPageCount(title, &chapterPages) < 0) continue;
            for (INT c = 0; c < chapterPages; ++c) {
                com::ComPtr<IMenuPage> chapterPage;
                if (model->GetChapterPage(title, c, chapterPage.Out()) >= 0 && chapterPage)
                    pages.push_back(chapterPage);
            }
        }
    }
    return pages;
}

// The page's background element in the page control while the tab reads or
// writes it; the control's own element comes back afterwards.
class TUseBackground {
public:
    TUseBackground(TDVDMenuPageEx2* page, IMenuVisionElement* element)
        : page_(page), old_(page->BackgroundElement())
    {
        if (element) page_->SetBackgroundElement(element);
    }
    ~TUseBackground() { page_->SetBackgroundElement(old_.Get()); }
    TUseBackground(const TUseBackground&) = delete;
    TUseBackground& operator=(const TUseBackground&) = delete;

private:
    TDVDMenuPageEx2* page_;
    com::ComPtr<IMenuVisionElement> old_;
};

} // namespace

com::ComPtr<IMenuVisionElement> BackgroundElementOf(IMenuPage* page)
{
    auto layout = LayoutOf(page);
    INT count = 0;
    if (!layout || layout->GetFreeElementCount(&count) < 0) return {};
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IUnknown> element;
        if (layout->GetFreeElement(i, element.Out()) < 0) continue;
        auto vision = Query<IMenuVisionElement>(element.Get(), IID_IMenuVisionElement);
        INT level = -1;
        if (vision && vision->GetLevel(&level) >= 0 && level == 0) return vision;
    }
    return {};
}

bool TBackgroundTab::RememberApplyAll = false;

TBackgroundTab::TBackgroundTab(vcl::TComponent* owner, vcl::TWinControl* sheet) : owner_(owner)
{
    Build(owner, sheet);
    SetVideoMode(true);
}

TBackgroundTab::~TBackgroundTab() = default;

void TBackgroundTab::Build(vcl::TComponent* owner, vcl::TWinControl* sheet)
{
    video_ = std::make_unique<TVideoPortion>(
        owner, sheet,
        TVideoNames{u"Background_MPV1", u"Background_vbMenu", u"Background_sbtnPlay", u"Background_sbtnPause",
                    u"Background_sbtnStop", u"Background_sbtnNextFrame", u"Background_lblPlayPos",
                    u"Background_lblSlash", u"Background_lblMovieLength", u"gbInsideSet_BG",
                    u"Backgroundl_lblUseDuration", u"Background_lblStartTime", u"Background_MEStartTime",
                    u"Background_lblEndTime", u"Background_MEEndTime", u"Background_CBUseFrame"},
        false);
    video_->OnUseFrameClick = [this] { UseFrameClicked(); };
    const RECT view = Box(16, 12, 320, 240);
    pictureHolder_ = Place<lx::TLxPanel>(owner, sheet, u"Background_pnlImage", view);
    pictureHolder_->SetColor(vcl::clBlack);
    picture_ = Place<lx::TLxImage>(owner, pictureHolder_, u"Background_Image1", Box(0, 0, 320, 240));
    picture_->SetStretch(true);
    cover_ = Place<lx::TLxPanel>(owner, sheet, u"Background_LxPanel2", view);
    cover_->SetColor(vcl::clBlack);

    videoRadio_ = Place<lx::TLxRadioButton>(owner, sheet, u"Background_RBVideo", Box(352, 12, 258, 20));
    videoRadio_->SetCaption(Text(u"FrmCustomizeMenu_UseVideo", u"Use a video"));
    videoRadio_->OnClick = [this](vcl::TObject*) { VideoRadioClicked(); };
    videoPath_ = PlacePathEdit(owner, sheet, u"Background_BEVideoPath", Box(352, 36, 258, 24), [this] { ChooseVideo(); });
    pictureRadio_ = Place<lx::TLxRadioButton>(owner, sheet, u"Background_RBImage", Box(352, 74, 258, 20));
    pictureRadio_->SetCaption(Text(u"FrmCustomizeMenu_UsePicture", u"Use a picture"));
    pictureRadio_->OnClick = [this](vcl::TObject*) { ShowPicture(); };
    picturePath_ =
        PlacePathEdit(owner, sheet, u"Background_BEImagePath", Box(352, 98, 258, 24), [this] { ChoosePicture(); });

    auto* defaults = Place<lx::TLxButton>(owner, sheet, u"Background_btnDefault", Box(16, 330, 90, 26));
    defaults->SetCaption(Text(u"FrmCustomizeMenu_Default", u"Default"));
    defaults->OnClick = [this](vcl::TObject*) { DefaultClicked(); };
    applyAll_ = PlaceCheck(owner, sheet, u"cbApplyToAll", Box(124, 333, 200, 20),
                           Text(u"FrmCustomizeMenu_ApplyToAll", u"Apply to all"),
                           [this] { RememberApplyAll = applyAll_->Checked(); });
}

// ---------------------------------------------------------------- loading

void TBackgroundTab::Load(TDVDMenuPageEx2* page)
{
    if (!page) return;
    applyAll_->SetChecked(RememberApplyAll);
    page_ = page;
    // The page background is the level-0 element of the page the editor
    // shows, whichever element the page control holds.
    ownBackground_ = BackgroundElementOf(page->Editor ? page->Editor->CurrentPage() : nullptr);
    if (!ownBackground_) ownBackground_ = com::ComPtr<IMenuVisionElement>(page->BackgroundElement());
    TUseBackground use(page, ownBackground_.Get());
    if (page->GetBackgroundSource(MST_PLAY, initial_.Kind, initial_.File) && initial_.Kind == 1 &&
        IsExistingFile(initial_.File))
        page->GetBackgroundPortion(MST_PLAY, initial_.Start, initial_.End, initial_.Value);

    int kind = -1;
    std::u16string file;
    if (!page->GetBackgroundSourceDirect(kind, file)) return;
    LONGLONG start = 0, end = 0;
    int value = 1;
    if (kind == 1 && IsExistingFile(file) && page->GetBackgroundPortionDirect(start, end, value)) writeValue_ = value;
    ShowModelBackground(kind, file, true, start, end);
}

bool TBackgroundTab::ShowModelBackground(int kind, const std::u16string& file, bool portionRead, LONGLONG start,
                                         LONGLONG end)
{
    if (!IsExistingFile(file)) return false;
    if (kind == 0) {
        picturePath_->SetText(file);
        ShowPicture();
        return true;
    }
    if (kind != 1 || !portionRead) return false;
    LoadVideo(file, start, end);
    return true;
}

void TBackgroundTab::Uncover() { cover_->SetVisible(false); }

// ---------------------------------------------------------------- choosing

void TBackgroundTab::ChoosePicture()
{
    const String file = ChooseFile(owner_, u"VF_PictureFilter", u"Pictures|*.jpg;*.jpeg;*.png;*.bmp;*.gif|All files|*.*");
    if (file.empty()) return;
    if (!factory_.CreatePhotoResource(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(owner_), {file}, u"INF_DecodeFailed");
        return;
    }
    picturePath_->SetText(file);
    ShowPicture();
}

void TBackgroundTab::ShowPicture()
{
    video_->PauseIfPlaying();
    pictureFailed_ = false;
    try {
        picture_->Picture()->LoadFromFile(picturePath_->Text());
    } catch (...) {
        pictureFailed_ = true;
    }
    if (pictureFailed_ || picturePath_->Text().empty()) {
        pictureFailed_ = true;
        picture_->Picture()->Assign(nullptr);
    }
    SetVideoMode(false);
}

void TBackgroundTab::ChooseVideo()
{
    video_->Stop();
    const String file = ChooseFile(owner_, u"VF_OnlyVideoFilter", u"Videos|*.mp4;*.mpg;*.mov;*.avi;*.mkv|All files|*.*");
    if (file.empty()) return;
    // A failed file still counts as the one loaded: the page's own video is
    // then no longer what the tab shows.
    loadedVideo_ = file;
    if (!video_->Player()->OpenFile(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(owner_), {file}, u"INF_DecodeFailed");
        SetVideoMode(videoRadio_->Checked());
        return;
    }
    videoPath_->SetText(file);
    if (file == initial_.File)
        LoadVideo(file, initial_.Start, initial_.End);
    else
        LoadVideo(file, 0, trim::kPortionMs);
}

void TBackgroundTab::LoadVideo(const String& file, LONGLONG start, LONGLONG end)
{
    loadedVideo_ = file;
    video_->OpenVideo(file);
    video_->SetUseFrame(false);
    video_->LoadPortion(start, end);
    video_->SeekToBar();
    video_->RecomputePortion();
    SetVideoMode(true);
    video_->ShowLength();
}

void TBackgroundTab::VideoRadioClicked()
{
    if (initial_.Kind == 1 && InitialVideoLoaded()) {
        LoadVideo(initial_.File, initial_.Start, initial_.End);
        return;
    }
    loadedVideo_ = videoPath_->Text();
    video_->OpenVideo(loadedVideo_);
    video_->RecomputePortion();
    SetVideoMode(true);
    if (loadedVideo_ == initial_.File) videoPath_->SetText(u"");
}

void TBackgroundTab::SetVideoMode(bool video)
{
    video_->Bar()->SetEnabled(video);
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{video_->PositionLabel(), video_->SlashLabel(),
                                                                   video_->LengthLabel(), videoPath_})
        c->SetEnabled(video);
    video_->VideoPanel()->SetVisible(video);
    videoRadio_->SetChecked(video);
    pictureHolder_->SetVisible(!video);
    pictureRadio_->SetChecked(!video);
    picturePath_->SetEnabled(!video);
    if (InitialVideoLoaded()) {
        // The page's own background video keeps its portion in this dialog.
        video_->EnableFrameChoice(false);
        video_->EnablePortion(false);
        video_->EnableTransport(video);
        return;
    }
    const bool hasVideo = !base::Trim(loadedVideo_).empty();
    video_->EnableFrameChoice(video && hasVideo);
    video_->EnablePortion(video && hasVideo && !video_->UseFrame());
    video_->EnableTransport(video && !loadedVideo_.empty());
}

void TBackgroundTab::UseFrameClicked()
{
    SetVideoMode(videoRadio_->Checked());
    if (!video_->UseFrame())
        video_->Stop();
    else if (!video_->Player()->IsPaused())
        video_->Pause();
}

void TBackgroundTab::DefaultClicked()
{
    applyAll_->SetChecked(false);
    int kind = -1;
    std::u16string file;
    LONGLONG start = 0, end = 0;
    int value = 1;
    bool shown = false;
    std::optional<TUseBackground> use;
    if (page_) use.emplace(page_, ownBackground_.Get());
    if (page_ && page_->GetBackgroundSource(MST_PLAY, kind, file)) {
        const bool portionRead = kind == 1 && page_->GetBackgroundPortion(MST_PLAY, start, end, value);
        shown = ShowModelBackground(kind, file, portionRead, start, end);
    }
    if (shown) return;
    videoPath_->SetText(u"");
    picturePath_->SetText(u"");
    SetVideoMode(true);
}

void TBackgroundTab::StopIfEnabled() { video_->StopIfEnabled(); }

void TBackgroundTab::PauseIfPlaying() { video_->PauseIfPlaying(); }

// ---------------------------------------------------------------- writing

void TBackgroundTab::Write(IMenuMgr* model)
{
    if (!page_) return;
    const TChoice choice = Choice();
    if (applyAll_->Checked() && model)
        WriteToAll(model, choice);
    else
        WriteToPage(choice);
}

TBackgroundTab::TChoice TBackgroundTab::Choice() const
{
    TChoice c;
    if (videoRadio_->Checked() && video_->Length() > 0) {
        c.Kind = TChoice::Video;
        if (InitialVideoLoaded()) {
            c.PagesOwnVideo = true;
            c.File = initial_.File;
            c.Value = initial_.Value;
            c.Start = initial_.Start;
            c.End = initial_.End;
            return c;
        }
        c.File = videoPath_->Text();
        c.Value = writeValue_;
        c.Start = video_->UseFrame() ? video_->PortionPosition() : video_->PortionStart();
        c.End = video_->UseFrame() ? video_->PortionPosition() : video_->PortionEnd();
    } else if (pictureRadio_->Checked() && !pictureFailed_) {
        c.Kind = TChoice::Picture;
        c.File = picturePath_->Text();
    }
    return c;
}

void TBackgroundTab::WriteToPage(const TChoice& c)
{
    TUseBackground use(page_, ownBackground_.Get());
    if (c.Kind == TChoice::Video && c.PagesOwnVideo)
        page_->RefreshBackground();
    else if (c.Kind == TChoice::Video)
        page_->SetBackgroundVideo(c.File, c.Value, c.Start, c.End);
    else if (c.Kind == TChoice::Picture)
        page_->SetBackgroundPicture(c.File);
}

bool TBackgroundTab::WriteToElement(IMenuVisionElement* element, const TChoice& c)
{
    // Another page's element: the page control answers only for the page
    // the editor shows, so the model element takes the values itself.
    auto image = Query<IMenuImageElement>(element, IID_IMenuImageElement);
    if (!image || c.Kind == TChoice::None) return false;
    const INT kind = c.Kind == TChoice::Video ? 1 : 0;
    bool ok = true;
    for (INT state : {MST_PLAY, MST_ENTER, MST_EXIT}) {
        ok = ok && image->SetSource(state, kind, base::Bstr(c.File).Get()) >= 0;
        if (kind == 1) ok = ok && image->SetPortion(state, c.Start, c.End, c.Value) >= 0;
    }
    return ok;
}

void TBackgroundTab::WriteToAll(IMenuMgr* model, const TChoice& c)
{
    bool hasMain = false;
    const auto pages = PagesOfMenu(model, hasMain);
    for (size_t i = 0; i < pages.size(); ++i) {
        const bool main = hasMain && i == 0;
        if (main && LayoutOf(pages[i].Get())) shell::LogText(u"MainPage BackgroundSetData start");
        auto element = BackgroundElementOf(pages[i].Get());
        if (element && element.Get() == ownBackground_.Get())
            WriteToPage(c);
        else if (element && !WriteToElement(element.Get(), c))
            shell::LogText(u"Background of a menu page not written");
        if (main) shell::LogText(u"MainPage BackgroundSetData End");
    }
}

} // namespace menudesign::customize
