/*
 * Runs the background tab of the menu customising dialog: it shows the background of the page
 * being edited, lets the user pick a video portion, a single frame or a picture, and writes the
 * choice to that page or to the whole menu. Load() must come first; it records the page, its
 * level-0 element and the source it started with, and the later steps compare against these.
 * Loading and choosing go through SetVideoMode(), which keeps radio buttons, panels and enabled
 * states in step. Write() reads the controls back through Choice() and passes the result on as one
 * value.
 */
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

String Text(const char16_t* key, const char16_t* fallback)
{
    return lx::TranslateDef(key, fallback);
}

// A null object and a refused interface both give an empty pointer, so callers test the result and
// need no error code.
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
    // When hasMain is true the main page is the first entry of the list; WriteToAll() relies on
    // that position.
    hasMain = model->GetMainPage(&exists, main.Out()) >= 0 && exists && main;
    if (hasMain) pages.push_back(main);
    INT titlePages = 0;
    if (model->GetTitlePageCount(&titlePages) < 0) return pages;
    for (INT t = 0; t < titlePages; ++t) {
        com::ComPtr<IMenuPage> titlePage;
        // A title page that cannot be read is passed over, and the remaining ones are still
        // collected.
        if (model->GetTitlePage(t, titlePage.Out()) < 0 || !titlePage) continue;
        pages.push_back(titlePage);
        INT groups = 0;
        auto layout = LayoutOf(titlePage.Get());
        if (!layout || layout->GetFrameGroupCount(&groups) < 0) continue;
        for (INT g = 0; g < groups; ++g) {
            int title = -1, chapter = -1;
            // The -1 set above stands for no title, so a group without a link adds nothing. Two
            // groups that link to the same title list its chapter pages twice, and these then
            // receive the same values twice.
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
    // The old element is taken in the initialiser list, before the body replaces it. With a null
    // element the control keeps the one it has, and the destructor sets that same one again.
    TUseBackground(TDVDMenuPageEx2* page, IMenuVisionElement* element) : m_page(page), m_old(page->BackgroundElement())
    {
        if (element) m_page->SetBackgroundElement(element);
    }
    ~TUseBackground() { m_page->SetBackgroundElement(m_old.Get()); }
    // A copy would put the old element back a second time, possibly in the middle of another use.
    TUseBackground(const TUseBackground&) = delete;
    TUseBackground& operator=(const TUseBackground&) = delete;

private:
    TDVDMenuPageEx2* m_page;
    com::ComPtr<IMenuVisionElement> m_old;
};

} // namespace

// Returns the first free element whose level is 0. Elements that lack the vision interface or fail
// to give a level are skipped, and a page without a match gives an empty pointer.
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

// Static, so the setting outlives the tab: a click on the check box stores it and the next Load()
// puts it back.
bool TBackgroundTab::RememberApplyAll = false;

TBackgroundTab::TBackgroundTab(vcl::TComponent* owner, vcl::TWinControl* sheet) : m_owner(owner)
{
    // SetVideoMode() touches nearly all the controls, so they must be built before it runs.
    Build(owner, sheet);
    SetVideoMode(true);
}

TBackgroundTab::~TBackgroundTab() = default;

void TBackgroundTab::Build(vcl::TComponent* owner, vcl::TWinControl* sheet)
{
    m_video = std::make_unique<TVideoPortion>(
        owner, sheet,
        TVideoNames{u"Background_MPV1", u"Background_vbMenu", u"Background_sbtnPlay", u"Background_sbtnPause",
                    u"Background_sbtnStop", u"Background_sbtnNextFrame", u"Background_lblPlayPos",
                    u"Background_lblSlash", u"Background_lblMovieLength", u"gbInsideSet_BG",
                    u"Backgroundl_lblUseDuration", u"Background_lblStartTime", u"Background_MEStartTime",
                    u"Background_lblEndTime", u"Background_MEEndTime", u"Background_CBUseFrame"},
        false);
    m_video->OnUseFrameClick = [this] { UseFrameClicked(); };
    const RECT view = Box(16, 12, 320, 240);
    m_pictureHolder = Place<lx::TLxPanel>(owner, sheet, u"Background_pnlImage", view);
    m_pictureHolder->SetColor(vcl::clBlack);
    m_picture = Place<lx::TLxImage>(owner, m_pictureHolder, u"Background_Image1", Box(0, 0, 320, 240));
    m_picture->SetStretch(true);
    // The cover takes the same rectangle as the picture holder and is created after it; Uncover()
    // hides it.
    m_cover = Place<lx::TLxPanel>(owner, sheet, u"Background_LxPanel2", view);
    m_cover->SetColor(vcl::clBlack);

    m_videoRadio = Place<lx::TLxRadioButton>(owner, sheet, u"Background_RBVideo", Box(352, 12, 258, 20));
    m_videoRadio->SetCaption(Text(u"FrmCustomizeMenu_UseVideo", u"Use a video"));
    m_videoRadio->OnClick = [this](vcl::TObject*) { VideoRadioClicked(); };
    m_videoPath = PlacePathEdit(owner, sheet, u"Background_BEVideoPath", Box(352, 36, 258, 24),
                                [this] { ChooseVideo(); });
    m_pictureRadio = Place<lx::TLxRadioButton>(owner, sheet, u"Background_RBImage", Box(352, 74, 258, 20));
    m_pictureRadio->SetCaption(Text(u"FrmCustomizeMenu_UsePicture", u"Use a picture"));
    m_pictureRadio->OnClick = [this](vcl::TObject*) { ShowPicture(); };
    m_picturePath = PlacePathEdit(owner, sheet, u"Background_BEImagePath", Box(352, 98, 258, 24),
                                  [this] { ChoosePicture(); });

    auto* defaults = Place<lx::TLxButton>(owner, sheet, u"Background_btnDefault", Box(16, 330, 90, 26));
    defaults->SetCaption(Text(u"FrmCustomizeMenu_Default", u"Default"));
    defaults->OnClick = [this](vcl::TObject*) { DefaultClicked(); };
    m_applyAll = PlaceCheck(owner, sheet, u"cbApplyToAll", Box(124, 333, 200, 20),
                            Text(u"FrmCustomizeMenu_ApplyToAll", u"Apply to all"),
                            [this] { RememberApplyAll = m_applyAll->Checked(); });
}

// ---------------------------------------------------------------- loading

void TBackgroundTab::Load(TDVDMenuPageEx2* page)
{
    if (!page) return;
    m_applyAll->SetChecked(RememberApplyAll);
    m_page = page;
    // The page background is the level-0 element of the page the editor
    // shows, whichever element the page control holds.
    m_ownBackground = BackgroundElementOf(page->Editor ? page->Editor->CurrentPage() : nullptr);
    // If the editor shows no page, or its page has no level-0 element, the element in the page
    // control is used instead.
    if (!m_ownBackground) m_ownBackground = com::ComPtr<IMenuVisionElement>(page->BackgroundElement());
    // Stays in force until Load() returns, early return included, so both reads below answer for
    // the page background.
    TUseBackground use(page, m_ownBackground.Get());
    // m_initial remembers what the page plays when the dialog opens. The portion is read just for
    // a video (kind 1) whose file exists; otherwise its values keep what they held before.
    if (page->GetBackgroundSource(MST_PLAY, m_initial.Kind, m_initial.File) && m_initial.Kind == 1 &&
        IsExistingFile(m_initial.File))
        page->GetBackgroundPortion(MST_PLAY, m_initial.Start, m_initial.End, m_initial.Value);

    int kind = -1;
    std::u16string file;
    // The second read decides what the tab shows, apart from m_initial. If it fails, the tab stays
    // in the state it already has.
    if (!page->GetBackgroundSourceDirect(kind, file)) return;
    LONGLONG start = 0, end = 0;
    int value = 1;
    // Choice() passes this value on with a newly chosen video, so it changes here when a portion
    // was really read and keeps its earlier value otherwise.
    if (kind == 1 && IsExistingFile(file) && page->GetBackgroundPortionDirect(start, end, value)) m_writeValue = value;
    ShowModelBackground(kind, file, true, start, end);
}

// Kind 0 is a picture and kind 1 a video. False means that nothing was shown, because the file
// does not exist, the kind is another one or the video's portion was not read; DefaultClicked()
// then empties the tab.
bool TBackgroundTab::ShowModelBackground(int kind, const std::u16string& file, bool portionRead, LONGLONG start,
                                         LONGLONG end)
{
    if (!IsExistingFile(file)) return false;
    if (kind == 0) {
        m_picturePath->SetText(file);
        ShowPicture();
        return true;
    }
    if (kind != 1 || !portionRead) return false;
    LoadVideo(file, start, end);
    return true;
}

void TBackgroundTab::Uncover()
{
    m_cover->SetVisible(false);
}

// ---------------------------------------------------------------- choosing

void TBackgroundTab::ChoosePicture()
{
    const String file = ChooseFile(m_owner, u"VF_PictureFilter",
                                   u"Pictures|*.jpg;*.jpeg;*.png;*.bmp;*.gif|All files|*.*");
    if (file.empty()) return;
    // The file is tried before its path is accepted, so after a failure the field and the shown
    // picture are still the previous ones.
    if (!m_factory.CreatePhotoResource(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(m_owner), {file}, u"INF_DecodeFailed");
        return;
    }
    m_picturePath->SetText(file);
    ShowPicture();
}

void TBackgroundTab::ShowPicture()
{
    m_video->PauseIfPlaying();
    // The picture counts as failed when loading throws or the path is empty. The image is then
    // cleared, and Choice() offers no picture, so a later Write() leaves the page's background as
    // it is.
    m_pictureFailed = false;
    try {
        m_picture->Picture()->LoadFromFile(m_picturePath->Text());
    } catch (...) {
        m_pictureFailed = true;
    }
    if (m_pictureFailed || m_picturePath->Text().empty()) {
        m_pictureFailed = true;
        m_picture->Picture()->Assign(nullptr);
    }
    SetVideoMode(false);
}

void TBackgroundTab::ChooseVideo()
{
    // Playback stops before the dialog opens and stays stopped if the user cancels.
    m_video->Stop();
    const String file = ChooseFile(m_owner, u"VF_OnlyVideoFilter",
                                   u"Videos|*.mp4;*.mpg;*.mov;*.avi;*.mkv|All files|*.*");
    if (file.empty()) return;
    // A failed file still counts as the one loaded: the page's own video is
    // then no longer what the tab shows.
    m_loadedVideo = file;
    if (!m_video->Player()->OpenFile(file)) {
        shell::ShowErrorList(dynamic_cast<vcl::TCustomForm*>(m_owner), {file}, u"INF_DecodeFailed");
        // The radio button has not moved, but the enabled states depend on m_loadedVideo, which
        // has just changed, so they are worked out again.
        SetVideoMode(m_videoRadio->Checked());
        return;
    }
    m_videoPath->SetText(file);
    // Picking the file the page started with brings back its stored portion; any other file starts
    // at 0 with the standard length.
    if (file == m_initial.File)
        LoadVideo(file, m_initial.Start, m_initial.End);
    else
        LoadVideo(file, 0, trim::kPortionMs);
}

void TBackgroundTab::LoadVideo(const String& file, LONGLONG start, LONGLONG end)
{
    // Set before SetVideoMode() runs below, which decides from it whether frame choice, portion
    // and transport are enabled. The path field is left alone here; ChooseVideo() fills it before
    // it calls.
    m_loadedVideo = file;
    m_video->OpenVideo(file);
    m_video->SetUseFrame(false);
    m_video->LoadPortion(start, end);
    m_video->SeekToBar();
    m_video->RecomputePortion();
    SetVideoMode(true);
    m_video->ShowLength();
}

void TBackgroundTab::VideoRadioClicked()
{
    // While the page's own video is still the loaded one, going back to video restores its stored
    // portion. Otherwise the path field decides, and an empty field leaves no video to work on.
    if (m_initial.Kind == 1 && InitialVideoLoaded()) {
        LoadVideo(m_initial.File, m_initial.Start, m_initial.End);
        return;
    }
    m_loadedVideo = m_videoPath->Text();
    m_video->OpenVideo(m_loadedVideo);
    m_video->RecomputePortion();
    SetVideoMode(true);
    // The path field is not used to show the page's own video, so its name is removed here;
    // m_loadedVideo keeps it.
    if (m_loadedVideo == m_initial.File) m_videoPath->SetText(u"");
}

// Switches the tab between video and picture. It is also called with the mode unchanged, to
// refresh the enabled states after the loaded file or the frame option has changed.
void TBackgroundTab::SetVideoMode(bool video)
{
    m_video->Bar()->SetEnabled(video);
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{m_video->PositionLabel(), m_video->SlashLabel(),
                                                                  m_video->LengthLabel(), m_videoPath})
        c->SetEnabled(video);
    m_video->VideoPanel()->SetVisible(video);
    m_videoRadio->SetChecked(video);
    m_pictureHolder->SetVisible(!video);
    m_pictureRadio->SetChecked(!video);
    m_picturePath->SetEnabled(!video);
    if (InitialVideoLoaded()) {
        // The page's own background video keeps its portion in this dialog.
        m_video->EnableFrameChoice(false);
        m_video->EnablePortion(false);
        m_video->EnableTransport(video);
        return;
    }
    const bool hasVideo = !base::Trim(m_loadedVideo).empty();
    m_video->EnableFrameChoice(video && hasVideo);
    // A single frame has no start and end to edit, so the portion controls are closed while the
    // frame option is on.
    m_video->EnablePortion(video && hasVideo && !m_video->UseFrame());
    m_video->EnableTransport(video && !m_loadedVideo.empty());
}

void TBackgroundTab::UseFrameClicked()
{
    SetVideoMode(m_videoRadio->Checked());
    // A frame is taken from the current position, so a running video is paused when the option is
    // turned on; turning it off stops playback.
    if (!m_video->UseFrame())
        m_video->Stop();
    else if (!m_video->Player()->IsPaused())
        m_video->Pause();
}

void TBackgroundTab::DefaultClicked()
{
    m_applyAll->SetChecked(false);
    int kind = -1;
    std::u16string file;
    LONGLONG start = 0, end = 0;
    int value = 1;
    bool shown = false;
    // The page's element is put in place just when there is a page. Being declared at function
    // level, the guard also covers ShowModelBackground() and is undone at either return.
    std::optional<TUseBackground> use;
    if (m_page) use.emplace(m_page, m_ownBackground.Get());
    if (m_page && m_page->GetBackgroundSource(MST_PLAY, kind, file)) {
        const bool portionRead = kind == 1 && m_page->GetBackgroundPortion(MST_PLAY, start, end, value);
        shown = ShowModelBackground(kind, file, portionRead, start, end);
    }
    if (shown) return;
    // Without a usable default both fields are emptied and the tab goes to video mode.
    m_videoPath->SetText(u"");
    m_picturePath->SetText(u"");
    SetVideoMode(true);
}

void TBackgroundTab::StopIfEnabled()
{
    m_video->StopIfEnabled();
}

void TBackgroundTab::PauseIfPlaying()
{
    m_video->PauseIfPlaying();
}

// ---------------------------------------------------------------- writing

void TBackgroundTab::Write(IMenuMgr* model)
{
    if (!m_page) return;
    const TChoice choice = Choice();
    // Without a model there is no list of pages to go through, so the choice is written to the
    // shown page even if the box is ticked.
    if (m_applyAll->Checked() && model)
        WriteToAll(model, choice);
    else
        WriteToPage(choice);
}

TBackgroundTab::TChoice TBackgroundTab::Choice() const
{
    TChoice c;
    // A video needs a length above 0 to count. If neither branch applies, Kind keeps its initial
    // value and nothing is taken from the controls.
    if (m_videoRadio->Checked() && m_video->Length() > 0) {
        c.Kind = TChoice::Video;
        // The portion controls are locked for the page's own video, so the recorded values are
        // passed on and not those of the controls.
        if (InitialVideoLoaded()) {
            c.PagesOwnVideo = true;
            c.File = m_initial.File;
            c.Value = m_initial.Value;
            c.Start = m_initial.Start;
            c.End = m_initial.End;
            return c;
        }
        c.File = m_videoPath->Text();
        c.Value = m_writeValue;
        // With the frame option on, start and end are the same position: a frame at 1500 is
        // written as the portion 1500 to 1500.
        c.Start = m_video->UseFrame() ? m_video->PortionPosition() : m_video->PortionStart();
        c.End = m_video->UseFrame() ? m_video->PortionPosition() : m_video->PortionEnd();
    } else if (m_pictureRadio->Checked() && !m_pictureFailed) {
        c.Kind = TChoice::Picture;
        c.File = m_picturePath->Text();
    }
    return c;
}

void TBackgroundTab::WriteToPage(const TChoice& c)
{
    TUseBackground use(m_page, m_ownBackground.Get());
    // The page already holds its own video with this portion, so a refresh is enough. A choice of
    // no kind passes all three branches and changes nothing.
    if (c.Kind == TChoice::Video && c.PagesOwnVideo)
        m_page->RefreshBackground();
    else if (c.Kind == TChoice::Video)
        m_page->SetBackgroundVideo(c.File, c.Value, c.Start, c.End);
    else if (c.Kind == TChoice::Picture)
        m_page->SetBackgroundPicture(c.File);
}

bool TBackgroundTab::WriteToElement(IMenuVisionElement* element, const TChoice& c)
{
    // Another page's element: the page control answers only for the page
    // the editor shows, so the model element takes the values itself.
    auto image = Query<IMenuImageElement>(element, IID_IMenuImageElement);
    // Having nothing to write also counts as not written, so WriteToAll() logs it for each such
    // page.
    if (!image || c.Kind == TChoice::None) return false;
    const INT kind = c.Kind == TChoice::Video ? 1 : 0;
    bool ok = true;
    // Play, enter and exit get the same source, so the background does not change between phases.
    // A picture makes three SetSource() calls and no SetPortion(). After the first failure no more
    // calls are made, but states written before it keep the new values.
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
        // The first entry is the main page only if hasMain says so; without one, index 0 is a
        // title page.
        const bool main = hasMain && i == 0;
        if (main && LayoutOf(pages[i].Get())) shell::LogText(u"MainPage BackgroundSetData start");
        auto element = BackgroundElementOf(pages[i].Get());
        // The shown page is recognised by its element and goes through the page control; the
        // others are written in the model. Pages without a background element are passed over
        // without a log entry.
        if (element && element.Get() == m_ownBackground.Get())
            WriteToPage(c);
        else if (element && !WriteToElement(element.Get(), c))
            shell::LogText(u"Background of a menu page not written");
        if (main) shell::LogText(u"MainPage BackgroundSetData End");
    }
}

} // namespace menudesign::customize
