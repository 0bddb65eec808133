/*
 * Edits the chapters of one title in a modal dialog with a player, a position bar and a drawn
 * list. LoadCurrentTitle copies the focused title's chapters into Chapters; edits work on that
 * copy, and WriteChapters stores it on Ok or before a change of title. Inserting and automatic
 * creation run inside Creating, which sets Busy and pauses the player, and AddChapterAt borrows
 * that player to take thumbnails. Setting chapters by files instead lets the menu editor update
 * the title and loads the result. Thumbnail files follow the lists: DropThumbnails deletes those
 * that no kept chapter names. m_settingBar marks bar movements made by code, so they are not taken
 * for the person's.
 */
#include "MenuDesigner/EditChapter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include <QImage>
#include <QString>

#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/SysConfigs.h"
#include "MenuDesigner/MenuEditor.h"
#include "Pressmark.h"
#include "Project/MediaPlayer.h"
#include "Shell/AboutBox.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "base/Format.h"
#include "base/Guid.h"
#include "base/WString.h"
#include "win32/Windows.h"

using namespace vcl;

namespace menudesign {

namespace {

constexpr UINT WM_LOADTITLE = WM_USER + 1; // 1025: the first title once the dialog shows
constexpr UINT WM_ENDBUSY = WM_USER + 2;   // 1026: creation over
constexpr int kBarMax = 1000;
// Both in milliseconds, like the chapter starts; the player's times are in seconds and need
// converting.
constexpr LONGLONG kMinGap = 1000, kMinTitle = 2000;
constexpr int kMaxSkippedReports = 100;
constexpr TColor kListColor = 15065567;
constexpr int kRowHeight = 80;
constexpr char16_t kHelpPath[] = u"index.php?module=default&submod=faq&method=show&id=5089";

// Negative times are raised to 0 first, because converting a negative double to unsigned is
// undefined. The fraction is cut off, so callers that want the nearest second round beforehand.
String Hms(double seconds)
{
    return shell::SecondsToTimeText(static_cast<unsigned>(std::max(0.0, seconds)));
}

std::filesystem::path PathOf(const String& file)
{
    return std::filesystem::path(base::Utf16ToUtf8(file));
}

// Whether the file lies directly in the folder.
bool Inside(const String& file, const String& folder)
{
    std::error_code error;
    const auto parent = std::filesystem::weakly_canonical(PathOf(file), error).parent_path();
    const auto own = std::filesystem::weakly_canonical(PathOf(folder), error);
    // A folder written with a trailing separator has an empty last part, so its parent path is the
    // folder itself. Both spellings, "a/b/" and "a/b", thus compare alike. Files in subfolders do
    // not match.
    return !error && parent == (own.has_filename() ? own : own.parent_path());
}

// Gives the dialog its own entries, so that editing a start or label leaves the title's list
// untouched until it is saved.
std::unique_ptr<TMediaSrcXData> CopyOf(const TMediaSrcXData& entry)
{
    auto copy = std::make_unique<TMediaSrcXData>();
    copy->Assign(&entry);
    return copy;
}

} // namespace

// ---------------------------------------------------------------- rules

TInsertCheck CanInsertAt(const TMediaSrcXDataList& chapters, LONGLONG position, LONGLONG durationMs)
{
    // A full title is told so wherever the person clicks: no other answer helps.
    if (chapters.size() >= static_cast<size_t>(kDvdMaxChapters)) return TInsertCheck::Full;
    // An exact match is looked for before the distance checks, which would report it as TooClose.
    // InsertAtBar shows a message for TooClose but stays silent for Taken.
    for (const auto& entry : chapters) {
        if (entry->Start == position) return TInsertCheck::Taken;
    }
    if (durationMs < kMinTitle) return TInsertCheck::TooShort;
    // Both limits are inclusive: in a 10 second title, 1000 to 9000 is allowed.
    if (position < kMinGap || position > durationMs - kMinGap) return TInsertCheck::TooClose;
    for (const auto& entry : chapters) {
        // Exactly one second apart is enough: next to a chapter at 5000, 6000 is free and 5999 is
        // too close.
        if (std::llabs(entry->Start - position) < kMinGap) return TInsertCheck::TooClose;
    }
    return TInsertCheck::Free;
}

// The step is cut to whole milliseconds, so 100 seconds in 3 parts start at 0, 33333 and 66666,
// and the last part takes up the remainder. A count of zero or less gives no starts and avoids the
// division.
std::vector<LONGLONG> StartsByCount(double durationSeconds, int count)
{
    std::vector<LONGLONG> starts;
    if (count <= 0) return starts;
    const auto step = static_cast<LONGLONG>(durationSeconds * 1000 / count);
    for (int i = 0; i < count; ++i) starts.push_back(i * step);
    return starts;
}

// A remainder of at least one second gets its own chapter; a shorter one stays with the last. With
// an interval of 3000, 10.5 seconds leave 1500 and give 0, 3000, 6000 and 9000, while 9.5 seconds
// leave 500 and give 0, 3000 and 6000.
std::vector<LONGLONG> StartsByInterval(double durationSeconds, LONGLONG interval, bool& tooMany)
{
    tooMany = false;
    std::vector<LONGLONG> starts;
    if (interval <= 0 || interval > static_cast<LONGLONG>(durationSeconds * 1000 - 1000)) return starts;
    const auto total = static_cast<LONGLONG>(durationSeconds * 1000);
    const LONGLONG rest = total % interval;
    const LONGLONG whole = (total - rest) / interval;
    const LONGLONG count = whole + (rest >= kMinGap ? 1 : 0);
    // The list is empty here too, so a caller must look at tooMany before it takes an empty result
    // for an unusable interval.
    if (count >= 100) {
        tooMany = true;
        return starts;
    }
    for (LONGLONG i = 0; i < count; ++i) starts.push_back(i * interval);
    return starts;
}

// Uses the configured folder, or one under the user's cache path if none is set. The result ends
// in a separator because AddChapterAt appends the file name directly. The fallback also makes sure
// that back() is not called on an empty string.
String ChapterThumbnailFolder()
{
    String folder = lx::ProgramConfig.ReadString(u"Temp", u"ChapterThumbnail", u"");
    if (folder.empty()) folder = shell::GetUserCachePath() + u"ChapterThumbnail/";
    if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
    shell::ForceFolder(folder);
    return folder;
}

// ---------------------------------------------------------------- form

TFrmEditChapter::TFrmEditChapter(TComponent* owner, TMenuMgr* menu) : lx::TSkinForm(owner, 0), MenuManager(menu)
{
    shell::SetUpDialog(*this, {.name = u"FrmEditChapter",
                               .caption = u"Create Chapter",
                               .clientWidth = 689,
                               .clientHeight = 506,
                               .skinName = u"EditChapterForm",
                               .fontSize = 8,
                               .unownedPosition = poMainFormCenter});
    m_chapterCaption = lx::Translate(u"FrmEditChapter_Chapter");
    m_startTimeCaption = lx::TranslateDef(u"FrmEditChapter_StartTime", u"Start time:");
    m_thumbnailFolder = ChapterThumbnailFolder();
    // The controls must exist before the translation and font steps walk the form, and before the
    // player, which takes its size from Panel1.
    CreateControls();
    lx::TranslateForm(this);
    shell::MakeLabelsTransparent(this);
    shell::ScaleControlFonts(this);
    m_busyTimer = std::make_unique<TTimer>(nullptr);
    m_busyTimer->SetEnabled(false);
    m_busyTimer->SetInterval(500);
    // Stops itself on the first tick, so each start yields a single WM_ENDBUSY, half a second
    // after creation has finished.
    m_busyTimer->OnTimer = [this](TObject*) {
        m_busyTimer->SetEnabled(false);
        PostMessageW(Handle(), WM_ENDBUSY, 0, 0);
    };
    const RECT view{0, 0, Panel1->ClientWidth(), Panel1->ClientHeight()};
    Player = std::make_unique<project::TMediaPlayer>(view, Panel1);
    Player->OnProgress = [this](TObject*, double position, double duration) { OnPlayerProgress(position, duration); };
    Player->OnPlayStopped = [this](TObject*) { StopClick(); };
}

TFrmEditChapter::~TFrmEditChapter()
{
    // The callbacks of the timer and the player use this form, so both go first, while its members
    // and Panel1 still exist.
    m_busyTimer.reset();
    Player.reset();
}

void TFrmEditChapter::CreateControls()
{
    // Names, parents and places a new control and hands it back. Controls are created with the
    // form as owner, which frees them, so the pointers kept in the members need no delete.
    const auto place = [this](auto* control, const String& name, int x, int y, int w, int h,
                              TWinControl* parent = nullptr) {
        control->SetName(name);
        control->SetParent(parent ? parent : this);
        control->SetBounds(x, y, w, h);
        return control;
    };
    const auto skinButton = [&](const String& name, const String& skin, int x, int y, int w, int h,
                                void (TFrmEditChapter::*action)()) {
        auto* b = place(new lx::TLxSkinButton(this), name, x, y, w, h);
        b->SetSkinName(skin);
        // With a null action the caller sets OnClick itself, as the title arrows and the help
        // button do.
        if (action) b->OnClick = [this, action](TObject*) { (this->*action)(); };
        return b;
    };
    const auto button = [&](const String& name, const String& caption, int x, int y, int w,
                            void (TFrmEditChapter::*action)()) {
        auto* b = place(new lx::TLxButton(this), name, x, y, w, 25);
        b->SetSkinName(u"Button");
        b->SetCaption(caption);
        if (action) b->OnClick = [this, action](TObject*) { (this->*action)(); };
        return b;
    };
    const auto label = [&](const String& name, const String& caption, int x, int y, int w) {
        auto* l = place(new lx::TLxLabel(this), name, x, y, w, 16);
        l->SetCaption(caption);
        l->SetTransparent(true);
        return l;
    };

    // The title switch over the player.
    btnPreTitle = skinButton(u"btnPreTitle", u"TempLeftArrow", 150, 10, 24, 24, nullptr);
    btnPreTitle->OnClick = [this](TObject*) { StepTitle(false); };
    lblTitlePage = label(u"lblTitlePage", u"0/0", 180, 14, 60);
    lblTitlePage->SetAlignment(taCenter);
    btnNextTitle = skinButton(u"btnNextTitle", u"TempRightArrow", 246, 10, 24, 24, nullptr);
    btnNextTitle->OnClick = [this](TObject*) { StepTitle(true); };

    auto* preview = place(new lx::TLxPanel(this), u"pnlCapterPre", 10, 40, 400, 300);
    preview->SetSkinName(u"pnlEditChapterLeft");
    Panel1 = place(new lx::TLxPanel(this), u"Panel1", 4, 4, 392, 292, preview);
    Panel1->SetColor(clBlack);

    vtbProgress = place(new lx::TLxVideoTrackBar(this), u"vtbProgress", 10, 346, 400, 24);
    vtbProgress->SetSkinName(u"VideoTrackBar_EditChapter");
    vtbProgress->SetMax(kBarMax);
    vtbProgress->SetShowTicks(true);
    vtbProgress->SetTickStyle(lx::tkOwnerDraw);
    vtbProgress->SetTickStep(kBarMax);
    vtbProgress->OnDrawTick = [this](lx::TLxVideoTrackBar* bar, POINT, int, int) { return DrawMarks(bar); };
    vtbProgress->OnChanging = [this](TObject*) { ProgressChanging(); };
    // Dragging the bar pauses playback, because RefreshPlayedLabel seeks only in a paused player.
    // m_barMarked remembers that the pause came from here, so releasing the bar does not resume a
    // film the person had paused.
    vtbProgress->OnTrackButtonDown = [this](TObject*) {
        if (Player->IsPlaying()) {
            Player->Pause();
            m_barMarked = true;
        }
    };
    vtbProgress->OnTrackButtonUp = [this](TObject*) {
        if (!m_barMarked) return;
        m_barMarked = false;
        Player->Resume();
    };

    sbtnPlay = skinButton(u"sbtnPlay", u"VBtnPlay", 10, 376, 28, 28, &TFrmEditChapter::PlayClick);
    // Lies exactly over the play button; the playback handlers keep one of the two visible at a
    // time.
    sbtnPause = skinButton(u"sbtnPause", u"vBtnPause", 10, 376, 28, 28, &TFrmEditChapter::PauseClick);
    sbtnPause->SetVisible(false);
    sbtnStop = skinButton(u"sbtnStop", u"vBtnStop", 42, 376, 28, 28, &TFrmEditChapter::StopClick);
    sbtnNextFrame = skinButton(u"sbtnNextFrame", u"BtnNextFrame", 74, 376, 28, 28, &TFrmEditChapter::NextFrameClick);
    lblPlayedLength = label(u"lblPlayedLength", u"00:00:00", 250, 382, 56);
    label(u"lblSlash", u"/", 308, 382, 10);
    lblMoiveLength = label(u"lblMoiveLength", u"00:00:00", 320, 382, 56);
    btnAddChapter = button(u"btnAddChapter", u"Insert chapter", 10, 414, 130, &TFrmEditChapter::InsertAtBar);

    label(u"lblChapters", u"Chapter(s) in total:", 425, 14, 130);
    lblTotalChapters = label(u"lblTotalChapters", u"0", 560, 14, 40);
    lbChapters = place(new lx::TLxListBox(this), u"lbChapters", 425, 40, 254, 300);
    lbChapters->SetStyle(lbOwnerDrawFixed);
    lbChapters->SetItemHeight(kRowHeight);
    lbChapters->SetMultiSelect(true);
    lbChapters->SetColor(kListColor);
    lbChapters->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, TOwnerDrawState state) {
        DrawChapter(index, rect, state);
    };
    // The rows show their selection through the skin; a focus rectangle on top
    // would cut through the thumbnail and the texts.
    lbChapters->WindowProc = [list = lbChapters, own = lbChapters->WindowProc](TMessage& m) {
        if (m.Msg == CN_DRAWITEM) reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)->itemState &= ~UINT(ODS_FOCUS);
        own(m);
    };
    lbChapters->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_DELETE) {
            DeleteSelected();
            key = 0;
        }
    };
    btnRemove = button(u"btnRemove", u"Delete", 425, 346, 80, &TFrmEditChapter::DeleteSelected);
    btnReset = button(u"btnReset", u"Reset", 511, 346, 80, &TFrmEditChapter::ClearChapters);
    auto* help = skinButton(u"btnHelp", u"btnChapterHelp", 655, 346, 24, 24, nullptr);
    help->OnClick = [](TObject*) {
        // The address comes from configuration, so nothing is opened unless it is a web address.
        const String site = shell::ReadAgentValue(u"SupportPage");
        if (shell::IsWebAddress(site)) lx::OpenHyperLink(site + kHelpPath);
    };

    const auto radio = [&](const String& name, const String& caption, int y) {
        auto* r = place(new lx::TLxRadioButton(this), name, 425, y, 150, 20);
        r->SetCaption(caption);
        r->OnClick = [this](TObject*) { ModeClicked(); };
        return r;
    };
    rbDefault = radio(u"rbDefault", u"Set  chapter by file(s)", 376);
    rbSeg = radio(u"rbSeg", u"Set  chapters:", 400);
    rbTime = radio(u"rbTime", u"Set chapter  length:", 424);
    edtSeg = place(new lx::TLxEdit(this), u"edtSeg", 580, 400, 60, 20);
    edtSeg->SetNumberOnly(true);
    edtSeg->SetMaxLength(2);
    edtSeg->SetText(u"3");
    edtSeg->SetColor(clWhite);
    edtSeg->OnExit = [this](TObject*) { CorrectCount(); };
    edtSeg->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_RETURN) CorrectCount();
    };
    meTime = place(new lx::TLxMaskEdit(this), u"meTime", 580, 424, 80, 20);
    // The 1 in the mask keeps the colons in Text, so ParseTimeText receives a complete time such
    // as 00:01:00.
    meTime->SetEditMask(u"00:00:00;1; ");
    meTime->SetText(u"00:01:00");
    meTime->SetColor(clWhite);
    meTime->OnKeyDown = [this](TObject*, WORD& key, TShiftState) { LengthKey(key); };
    btnAutoCreateChapter = button(u"btnAutoCreateChapter", u"Auto Insert chapter", 150, 414, 150,
                                  &TFrmEditChapter::AutoCreate);

    btnOk = button(u"btnOk", u"Ok", 505, 470, 80, nullptr);
    btnOk->OnClick = [this](TObject*) {
        // Playback ends before anything is written. In by-files mode the chapters are made only
        // now, and then SaveIfChanged stores whatever still differs from the title.
        StopClick();
        if (rbDefault->Checked()) ChaptersByFiles();
        SaveIfChanged();
        // Chapters written before Ok leave nothing for SaveIfChanged to do, so this flag carries
        // them into the result that ShowChapterEditor returns.
        if (ChaptersWrittenEarly) ChaptersSaved = true;
        SetModalResult(mrOk);
    };
    btnCancel = button(u"btnCancel", u"Cancel", 599, 470, 80, nullptr);
    btnCancel->OnClick = [this](TObject*) {
        StopClick();
        SetModalResult(mrCancel);
    };
    btnCancel->SetCancel(true);
    rbSeg->SetChecked(true);
    // Called directly so that the input fields match the chosen mode from the start, whether or
    // not SetChecked raises a click.
    ModeClicked();
}

TClass& TFrmEditChapter::Class()
{
    static TClass cls = [] {
        TClass c(u"TFrmEditChapter", &lx::TSkinForm::Class());
        OnMessage(c, WM_LOADTITLE, &TFrmEditChapter::WMLoadTitle);
        OnMessage(c, WM_ENDBUSY, &TFrmEditChapter::WMEndBusy);
        return c;
    }();
    return cls;
}

void TFrmEditChapter::DoShow()
{
    lx::TSkinForm::DoShow();
    // Posted rather than called, so the title loads and starts playing from the message loop after
    // DoShow has returned.
    PostMessageW(Handle(), WM_LOADTITLE, 0, 0);
}

void TFrmEditChapter::WMEndBusy(TMessage&)
{
    Busy = false;
    btnRemove->SetEnabled(true);
    btnReset->SetEnabled(true);
}

void TFrmEditChapter::WMLoadTitle(TMessage&)
{
    if (LoadCurrentTitle()) ShowTitle();
}

// m_closed makes the cleanup run once even if closing is reported again. The player is stopped
// before the media resource is released, since it reads from that source. Unless the dialog ended
// with Ok, pictures that only the working list names are deleted.
void TFrmEditChapter::DoClose(TCloseAction& action)
{
    lx::TSkinForm::DoClose(action);
    if (m_closed) return;
    m_closed = true;
    StopClick();
    if (ModalResult() != mrOk) DiscardWorkingThumbnails();
    if (SourceChapters && SourceChapters->Source()) SourceChapters->Source()->ReleaseMediaResource();
}

// ---------------------------------------------------------------- titles

bool TFrmEditChapter::LoadCurrentTitle()
{
    // Returns false without a menu editor or a focused title source, and Chapters then keeps its
    // entries. On success the copies are sorted, which the row order and the rule about the first
    // chapter rely on.
    auto* editor = MenuManager ? dynamic_cast<TMenuEditor*>(MenuManager->Editor()) : nullptr;
    if (!editor) return false;
    SourceChapters = editor->GetFocusedTitleSource();
    if (!SourceChapters) return false;
    Chapters.clear();
    for (const auto& entry : SourceChapters->Chapters()) Chapters.push_back(CopyOf(*entry));
    SortChapters();
    return true;
}

void TFrmEditChapter::ShowTitle()
{
    // The index counts from 0 and the display from 1, so the first of three titles shows 1/3.
    lblTitlePage->SetCaption(
        base::WFormat(u"%d/%d", MenuManager->GetCurrentTitleIndex() + 1, MenuManager->GetTitleCount()));
    btnPreTitle->SetEnabled(MenuManager->HasPrevTitle());
    btnNextTitle->SetEnabled(MenuManager->HasNextTitle());
    RefillList();
    AttachSourceStreams();
}

void TFrmEditChapter::AttachSourceStreams()
{
    if (!SourceChapters) return;
    com::ComPtr<IMediaStream> video, audio;
    if (!SourceChapters->GetDecoders(video.Out(), audio.Out())) return;
    // The old streams are detached and the bar set back before the new ones go in; m_settingBar
    // keeps that reset from being read as a drag.
    if (!Player->IsStopped()) {
        Player->Stop();
        Player->SetSourceStreams(nullptr, nullptr);
        m_settingBar = true;
        vtbProgress->SetPosition(0);
        m_settingBar = false;
        lblPlayedLength->SetCaption(u"00:00:00");
    }
    // Both streams are rewound, because the decoders may have been left in the middle by earlier
    // use.
    if (video) video->Seek(0, 1);
    if (audio) audio->Seek(0, 1);
    Player->SetSourceStreams(video.Get(), audio.Get());
    Player->Play();
    sbtnPause->SetVisible(true);
    sbtnPlay->SetVisible(false);
}

void TFrmEditChapter::StepTitle(bool next)
{
    // Nothing happens during creation, whose thumbnails belong to the current title, or when the
    // person cancels the question about saving.
    if (Busy || !ConfirmSaveIfChanged()) return;
    const bool wasPlaying = Player->IsPlaying();
    if (wasPlaying) Player->Pause();
    if (next)
        MenuManager->NextTitle();
    else
        MenuManager->PrevTitle();
    // ShowTitle starts playback by itself through AttachSourceStreams, so the old film is resumed
    // only when no new title could be loaded.
    if (LoadCurrentTitle())
        ShowTitle();
    else if (wasPlaying)
        Player->Resume();
}

bool TFrmEditChapter::ConfirmSaveIfChanged()
{
    // Without a difference there is no question, and the caller may go on. Cancel returns false
    // and resumes a film that was playing; after Yes or No it stays paused, since the caller is
    // about to change title.
    if (!SourceChapters || TMediaSrcX::SameChapterLists(Chapters, SourceChapters->Chapters())) return true;
    const bool wasPlaying = Player->IsPlaying();
    if (wasPlaying) Player->Pause();
    const int answer = shell::AnswerOf(shell::ShowMsgBoxFor(
        this, lx::Translate(u"INF_INFO"), lx::Translate(u"FrmEditChapter_SaveHint"), shell::mkYesNoCancel, 1, 2));
    if (answer == IDCANCEL) {
        if (wasPlaying) Player->Resume();
        return false;
    }
    if (answer == IDYES) {
        WriteChapters();
        // The dialog is still open, so the write is only noted; the Ok button turns it into
        // ChaptersSaved.
        ChaptersWrittenEarly = true;
    } else {
        // The rejected chapters stay in the list until the next title replaces them, but their new
        // pictures are removed now.
        DiscardWorkingThumbnails();
    }
    return true;
}

void TFrmEditChapter::SaveIfChanged()
{
    if (!SourceChapters || TMediaSrcX::SameChapterLists(Chapters, SourceChapters->Chapters())) return;
    WriteChapters();
    ChaptersSaved = true;
}

// ---------------------------------------------------------------- thumbnails

void TFrmEditChapter::DropThumbnails(const TMediaSrcXDataList& gone, const TMediaSrcXDataList& kept) const
{
    // Deletes a picture only if no kept chapter names it: with a.jpg and b.jpg gone and b.jpg
    // kept, just a.jpg goes. Chapters without a picture are skipped, and a file that cannot be
    // removed is passed over without an error.
    std::set<String> named;
    for (const auto& entry : kept) named.insert(entry->Thumbnail);
    for (const auto& entry : gone) {
        // Only the pictures this dialog makes: the media source manager keeps its own.
        if (entry->Thumbnail.empty() || named.count(entry->Thumbnail) || !Inside(entry->Thumbnail, m_thumbnailFolder))
            continue;
        std::error_code error;
        std::filesystem::remove(PathOf(entry->Thumbnail), error);
    }
}

bool TFrmEditChapter::WriteChapters()
{
    // The old entries are copied first because saving changes the title's list. The cleanup then
    // compares them with what the title really holds afterwards, not with Chapters, so pictures
    // still in use survive even a partly failed write.
    TMediaSrcXDataList before;
    for (const auto& entry : SourceChapters->Chapters()) before.push_back(CopyOf(*entry));
    const bool written = SourceChapters->SaveChapters(&Chapters);
    if (!written) shell::LogText(u"TFrmEditChapter: the chapters could not all be written");
    DropThumbnails(before, SourceChapters->Chapters());
    return written;
}

void TFrmEditChapter::DiscardWorkingThumbnails()
{
    if (SourceChapters) DropThumbnails(Chapters, SourceChapters->Chapters());
}

// ---------------------------------------------------------------- the list

void TFrmEditChapter::SortChapters()
{
    // The stable sort keeps chapters with equal starts in the order they were added.
    std::stable_sort(Chapters.begin(), Chapters.end(),
                     [](const auto& a, const auto& b) { return a->Start < b->Start; });
}

// Renumbers the labels from 1 each time, since an insertion or deletion shifts later chapters. Row
// i must stand for Chapters[i]: drawing and deleting use the row number as index. The bar is
// redrawn because its marks come from the same list.
void TFrmEditChapter::RefillList()
{
    lbChapters->Items()->Clear();
    for (size_t i = 0; i < Chapters.size(); ++i) {
        Chapters[i]->Label = m_chapterCaption + base::WFormat(u"%d", static_cast<int>(i + 1));
        lbChapters->Items()->Add(Chapters[i]->Label);
    }
    UpdateTotal();
    vtbProgress->Invalidate();
}

void TFrmEditChapter::UpdateTotal()
{
    lblTotalChapters->SetCaption(base::WFormat(u"%d", static_cast<int>(Chapters.size())));
}

// Pictures that the stored title still names are spared, so the title remains complete if the
// dialog is cancelled afterwards.
void TFrmEditChapter::ClearChapters()
{
    if (SourceChapters) DropThumbnails(Chapters, SourceChapters->Chapters());
    Chapters.clear();
    RefillList();
}

void TFrmEditChapter::DeleteSelected()
{
    if (lbChapters->SelCount() < 1) return;
    // If fewer than two chapters would remain, all of them go: deleting 2 of 3 empties the list,
    // because a lone chapter from the start divides nothing.
    if (Chapters.size() - lbChapters->SelCount() < 2) {
        ClearChapters();
        return;
    }
    TMediaSrcXDataList gone;
    // Runs from the back, so that erasing a row does not shift the ones still to be checked.
    for (int i = static_cast<int>(Chapters.size()) - 1; i >= 0; --i) {
        if (!lbChapters->Selected(i)) continue;
        gone.push_back(std::move(Chapters[i]));
        Chapters.erase(Chapters.begin() + i);
    }
    if (SourceChapters) DropThumbnails(gone, SourceChapters->Chapters());
    // The first chapter has to begin the title: if those at 0 and 30000 are deleted and 60000 now
    // leads, it moves to 0.
    if (!Chapters.empty()) Chapters.front()->Start = 0;
    RefillList();
}

// Takes the picture from the player, which moves its position, so callers run inside Creating,
// where the film is paused and later put back. The GUID gives each picture its own file name, so a
// new one cannot overwrite one still in use.
void TFrmEditChapter::AddChapterAt(LONGLONG start)
{
    auto entry = std::make_unique<TMediaSrcXData>();
    entry->Start = start;
    entry->Label = m_chapterCaption + base::WFormat(u"%d", static_cast<int>(Chapters.size() + 1));
    const String file = m_thumbnailFolder + base::GuidToString(base::NewGuid()) + u".jpg";
    // The seek takes seconds, so a start of 5000 becomes 5.0. The redraw brings up that frame
    // before it is saved.
    Player->SeekForSnapshot(start / 1000.0, 0);
    Player->Redraw(-1);
    const SnapshotSettings settings{80, 60, 0, 1, 5, 1};
    bool saved = Player->SaveFrame(settings, file);
    if (!saved) {
        // The first attempt may come before the frame is ready, so there is one more after a short
        // wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        saved = Player->SaveFrame(settings, file);
    }
    // A frame that cannot be saved leaves the chapter without a picture.
    entry->Thumbnail = saved ? file : String();
    Chapters.push_back(std::move(entry));
    SortChapters();
    RefillList();
    // Lets the list and bar repaint between chapters of a long run. Clicks get through here as
    // well, which is why Creating sets Busy and disables the delete and reset buttons.
    Application()->ProcessMessages();
}

void TFrmEditChapter::DrawChapter(int index, const RECT& rect, TOwnerDrawState state)
{
    TCanvas* c = lbChapters->Canvas();
    // A draw request may name a row that Chapters no longer has, so the index is checked before
    // use.
    if (!c || index < 0 || index >= static_cast<int>(Chapters.size())) return;
    const TMediaSrcXData& entry = *Chapters[index];
    const bool selected = state & odSelected;
    lx::TSkinItemPart* listPart = lx::SkinEngine()->GetItemPart(u"CreateChapters", 1);
    lx::TSkinItemState* look = selected && listPart && !listPart->States.empty() ? listPart->States[0].get() : nullptr;
    // Only selected rows use the skin; other rows, and a skin state that is absent or fails to
    // draw, get a plain fill.
    if (!look || !look->Draw(c, rect)) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(selected ? TColor(0x00F0D8B0) : kListColor);
        c->FillRect(rect);
    }
    int textLeft = rect.left + 15;
    std::error_code error;
    // The media source manager names its own chapter pictures ".tmp": read by content.
    TRasterImage picture(u"jpeg");
    if (!entry.Thumbnail.empty() && std::filesystem::exists(PathOf(entry.Thumbnail), error))
        picture.SetImage(QImage(QString::fromStdU16String(entry.Thumbnail)));
    if (picture.Width() > 0 && picture.Height() > 0) {
        // Pictures are drawn 60 high and at most 16:9 wide: 80x60 gives a width of 80, while a
        // ratio of 2.4 is held to 107 and squeezed. The texts start right of the picture, or near
        // the left edge without one.
        const double ratio = std::min(static_cast<double>(picture.Width()) / picture.Height(), 16.0 / 9.0);
        const int width = static_cast<int>(std::lround(ratio * 60));
        const RECT box{rect.left + 5, rect.top + 10, rect.left + 5 + width, rect.top + 70};
        c->StretchDraw(box, &picture);
        textLeft = box.right + 15;
    }
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(lbChapters->Font());
    c->Font()->SetStyle(1u << fsBold);
    c->Font()->SetSize(9);
    c->TextOut(textLeft, rect.top + 15, entry.Label);
    c->Font()->SetStyle(0);
    c->Font()->SetSize(8);
    c->TextOut(textLeft, rect.top + 35, m_startTimeCaption);
    c->TextOut(textLeft, rect.top + 50, Hms(std::round(entry.Start / 1000.0)));
}

bool TFrmEditChapter::DrawMarks(lx::TLxVideoTrackBar* bar)
{
    const double duration = Duration();
    TCanvas* c = bar->Canvas();
    lx::TSkinItemPart* part = lx::SkinEngine()->GetItemPart(u"MarkItem", 0);
    if (duration <= 0 || !c) return false;
    // The track begins 12 pixels inside each end. On a bar 400 wide that leaves 376, so a chapter
    // at 30 of 120 seconds is marked at 12 + 94 = 106.
    const int width = bar->ClientWidth() - 24;
    for (const auto& entry : Chapters) {
        const int x = 12 + static_cast<int>(std::lround(entry->Start / 1000.0 / duration * width));
        if (part && !part->States.empty() && part->States[0]->DrawAt(c, x - part->States[0]->GetWidth() / 2, 0))
            continue;
        // A red line stands in when the skin has no mark or could not draw it.
        c->Pen()->SetColor(clRed);
        c->MoveTo(x, 2);
        c->LineTo(x, bar->ClientHeight() - 2);
    }
    return false;
}

// ---------------------------------------------------------------- making chapters

double TFrmEditChapter::Duration() const
{
    // The bar is created before the player and may ask while drawing, so a missing player counts
    // as length 0.
    return Player ? Player->GetDuration() : 0;
}

// Runs one creation step with the film paused. A return inside the passed function leaves only
// that function, so the closing steps here also follow a refused or cancelled creation. Busy stays
// set until the timer's WM_ENDBUSY arrives.
void TFrmEditChapter::Creating(const std::function<void()>& create)
{
    Busy = true;
    btnRemove->SetEnabled(false);
    btnReset->SetEnabled(false);
    m_pausedHere = Player->IsPlaying();
    if (m_pausedHere) Player->Pause();
    create();
    // Taking thumbnails has moved the player. While it is paused, this call seeks back to the
    // bar's position, so it must come before Resume.
    RefreshPlayedLabel();
    if (m_pausedHere) Player->Resume();
    m_pausedHere = false;
    m_busyTimer->SetEnabled(true);
}

void TFrmEditChapter::InsertAtBar()
{
    rbSeg->SetChecked(true);
    ModeClicked();
    Creating([this] {
        const double duration = Duration();
        if (duration * 1000 < kMinTitle) {
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::Translate(u"FrmEditChapter_VideoToShort"),
                                 shell::mkInfo, 1, 1);
            return;
        }
        // The bar has 1000 steps, so position 250 in a title of 120 seconds gives 30000 ms. In a
        // two-hour title one step is 7.2 seconds, which limits how finely a chapter can be placed.
        const auto position = static_cast<LONGLONG>(duration * vtbProgress->Position() / kBarMax * 1000);
        switch (CanInsertAt(Chapters, position, static_cast<LONGLONG>(duration * 1000))) {
        case TInsertCheck::TooClose:
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::Translate(u"FrmEditChapter_IntervalError2"),
                                 shell::mkInfo, 1, 1);
            break;
        case TInsertCheck::Full:
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"),
                                 lx::FillPlaceholders(lx::Translate(u"FrmEditChapter_ChapterLimit"),
                                                      {base::WFormat(u"%d", kDvdMaxChapters)}),
                                 shell::mkInfo, 1, 2);
            break;
        case TInsertCheck::Free:
            // The first insertion also creates a chapter at 0, so the part before the new mark
            // belongs to one. The check has already kept the position at least a second away from
            // it.
            if (Chapters.empty()) AddChapterAt(0);
            AddChapterAt(position);
            break;
        // A position that is already taken is ignored without a message.
        default: break;
        }
    });
}

void TFrmEditChapter::AutoCreate()
{
    ChaptersWrittenEarly = false;
    Creating([this] {
        if (Duration() * 1000 < kMinTitle) {
            shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), lx::Translate(u"FrmEditChapter_VideoToShort"),
                                 shell::mkInfo, 1, 1);
            return;
        }
        // Existing chapters are replaced, not extended, so the person must agree before the list
        // is cleared.
        if (!Chapters.empty() &&
            shell::AnswerOf(shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"),
                                                 lx::Translate(u"FrmEditChapter_DeleteChapterHint"), shell::mkOkCancel,
                                                 1, 2)) != IDOK)
            return;
        ClearChapters();
        if (rbSeg->Checked()) {
            const String text = edtSeg->Text();
            // An empty field or a number below 2 counts as 2. The field accepts only digits, two
            // at most, so the conversion has valid input.
            CreateByCount(text.empty() ? 2 : std::max(2, std::stoi(base::Utf16ToUtf8(text))));
        } else if (rbTime->Checked()) {
            CreateByInterval(shell::ParseTimeText(meTime->Text(), false));
        } else {
            ChaptersByFiles();
        }
    });
}

void TFrmEditChapter::CreateByCount(int count)
{
    const auto seconds = static_cast<int>(Duration());
    // Each chapter needs at least a second. With 5 seconds and a count of 10, the question offers
    // 5; on Yes the method calls itself with 5, which passes this test, so it goes no deeper.
    if (seconds < count) {
        // The text is the language file's; the numbers go in as text, never as a format.
        String text = lx::Translate(u"FrmEditChapter_ChaptersTooMany");
        const String number = base::WFormat(u"%d", seconds);
        // Replaces each %d in turn; the loop ends because the inserted number contains none.
        for (size_t at; (at = text.find(u"%d")) != String::npos;) text.replace(at, 2, number);
        if (shell::AnswerOf(shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), text, shell::mkYesNo, 1, 2)) ==
            IDYES) {
            edtSeg->SetText(number);
            CreateByCount(seconds);
        }
        return;
    }
    for (LONGLONG start : StartsByCount(Duration(), count)) AddChapterAt(start);
}

void TFrmEditChapter::CreateByInterval(LONGLONG interval)
{
    bool tooMany = false;
    const std::vector<LONGLONG> starts = StartsByInterval(Duration(), interval, tooMany);
    if (tooMany) {
        // Falls back to 99 equal parts and shows their length in the time field: 7200 seconds
        // divided by 99 is 72.7, shown as 00:01:13.
        meTime->SetText(Hms(std::round(Duration() / 99)));
        CreateByCount(99);
        return;
    }
    // No starts means the interval was zero or longer than the title less one second; the message
    // states the title's length.
    if (starts.empty()) {
        String text = lx::Translate(u"FrmEditChapter_IntervalError");
        const size_t at = text.find(u"%s");
        if (at != String::npos) text.replace(at, 2, Hms(Duration()));
        shell::ShowMsgBoxFor(this, lx::Translate(u"INF_INFO"), text, shell::mkInfo, 1, 2);
        return;
    }
    for (LONGLONG start : starts) AddChapterAt(start);
}

// The editor updates the title itself, and the dialog then loads a fresh copy. Since the chapters
// are in the title before Ok, the flag records the early write; SaveIfChanged would see no
// difference.
void TFrmEditChapter::ChaptersByFiles()
{
    ClearChapters();
    auto* editor = dynamic_cast<TMenuEditor*>(MenuManager->Editor());
    if (editor && editor->UpdateFocusedTitleSet() && LoadCurrentTitle()) {
        RefillList();
        ChaptersWrittenEarly = true;
    }
}

// Fewer than two chapters would not divide the title, so an empty field, 0 or 1 becomes 2. The
// empty test comes first because stoi throws on an empty string.
void TFrmEditChapter::CorrectCount()
{
    const String text = edtSeg->Text();
    if (text.empty() || std::stoi(base::Utf16ToUtf8(text)) < 2) edtSeg->SetText(u"2");
}

void TFrmEditChapter::LengthKey(WORD& key)
{
    // Every place of the length keeps a digit: keys overwrite in place, and
    // those that would blank places or paste move the caret left instead.
    if (meTime->SelLength() >= 2) {
        key = VK_LEFT;
    } else if (key == VK_DELETE || key == VK_BACK) {
        key = 0;
    } else if (key == VK_SPACE || key == 'X' || key == 'V') {
        key = VK_LEFT;
    }
}

void TFrmEditChapter::ModeClicked()
{
    const bool automatic = !rbDefault->Checked();
    // In by-files mode the button is off, because the Ok button creates those chapters.
    btnAutoCreateChapter->SetEnabled(automatic);
    edtSeg->SetEnabled(rbSeg->Checked());
    meTime->SetEnabled(rbTime->Checked());
}

// ---------------------------------------------------------------- playback

void TFrmEditChapter::PlayClick()
{
    // The bar may have been moved while stopped, when only the time label followed; the seek makes
    // playback begin where the bar stands.
    if (Player->IsStopped()) Player->Seek(Duration() * vtbProgress->Position() / kBarMax, 1);
    if (Player->IsPaused())
        Player->Resume();
    else
        Player->Play();
    sbtnPause->SetVisible(true);
    sbtnPlay->SetVisible(false);
}

void TFrmEditChapter::PauseClick()
{
    if (Player->IsPlaying()) Player->Pause();
    sbtnPlay->SetVisible(true);
    sbtnPause->SetVisible(false);
}

void TFrmEditChapter::StopClick()
{
    // The bar and this handler exist before the player does, so a missing one is tolerated. The
    // bar, the label and the stream all go back to the start, ready for the next Play.
    if (!Player) return;
    Player->Stop();
    sbtnPlay->SetVisible(true);
    sbtnPause->SetVisible(false);
    m_settingBar = true;
    vtbProgress->SetPosition(0);
    m_settingBar = false;
    lblPlayedLength->SetCaption(u"00:00:00");
    Player->Seek(0, 1);
}

void TFrmEditChapter::NextFrameClick()
{
    // Stepping needs a film that is playing or paused; a playing one is paused first and stays so,
    // with the play button showing.
    if (Player->IsStopped()) return;
    if (Player->IsPlaying()) PauseClick();
    const double position = Player->GetPosition(), duration = Duration();
    if (position < 0 || position >= duration) return;
    m_settingBar = true;
    Player->NextFrame();
    m_settingBar = false;
    ShowPlayerPosition();
}

// Goes back one second rather than one frame, not below 0, and resumes afterwards if the film was
// playing.
void TFrmEditChapter::PrevFrameClick()
{
    const bool wasPlaying = Player->IsPlaying();
    if (wasPlaying) Player->Pause();
    const double position = Player->GetPosition(), duration = Duration();
    if (position >= 0 && position < duration) {
        Player->Seek(std::max(position - 1, 0.0), 0);
        ShowPlayerPosition();
    }
    if (wasPlaying) Player->Resume();
}

void TFrmEditChapter::MuteClick()
{
    // The former volume is not kept; a later VolumeChanged has to bring the sound back.
    Player->SetVolume(0);
}

void TFrmEditChapter::VolumeChanged(int volume)
{
    Player->SetVolume(volume);
}

// Divides by the duration, so callers must have made sure it is above 0. Both frame handlers do,
// by requiring a position from 0 up to but below the duration.
void TFrmEditChapter::ShowPlayerPosition()
{
    m_settingBar = true;
    vtbProgress->SetPosition(static_cast<int>(std::lround(Player->GetPosition() / Duration() * kBarMax)));
    m_settingBar = false;
    lblPlayedLength->SetCaption(Hms(std::round(Player->GetPosition())));
}

void TFrmEditChapter::ProgressChanging()
{
    // Movements made by the code are skipped; otherwise each progress report would set off a seek.
    if (!m_settingBar) RefreshPlayedLabel();
}

// A paused player really seeks to the bar and shows where it arrived. A stopped one only has the
// label changed, and PlayClick seeks later. During playback nothing is done, as the progress
// reports keep the label current.
void TFrmEditChapter::RefreshPlayedLabel()
{
    const double duration = Duration();
    if (Player->IsPaused()) {
        Player->Seek(duration * vtbProgress->Position() / kBarMax, 1);
        lblPlayedLength->SetCaption(Hms(Player->GetPosition()));
    } else if (Player->IsStopped() && duration > 0) {
        lblPlayedLength->SetCaption(Hms(duration * vtbProgress->Position() / kBarMax));
    }
}

void TFrmEditChapter::OnPlayerProgress(double position, double duration)
{
    if (Busy || duration <= 0) return;
    // After a seek, reports from the old place can still arrive and would make the bar jump back.
    // Those more than 2 seconds from the bar are skipped: at bar 500 of a 100 second title, 53 is
    // ignored and 51 accepted. After 100 skips in a row the next report is believed, so the bar
    // cannot stay stuck.
    if (std::abs(vtbProgress->Position() / double(kBarMax) * duration - position) > 2 &&
        m_progressSkips < kMaxSkippedReports) {
        ++m_progressSkips;
        return;
    }
    m_progressSkips = 0;
    m_settingBar = true;
    vtbProgress->SetPosition(static_cast<int>(std::lround(position / duration * kBarMax)));
    m_settingBar = false;
    lblPlayedLength->SetCaption(Hms(position));
    lblMoiveLength->SetCaption(Hms(duration));
    // Rounding reaches the maximum slightly before the end, at 99.96 of 100 seconds for instance,
    // and playback then returns to the start.
    if (vtbProgress->Position() >= kBarMax) StopClick();
}

// Blocks until the dialog closes and returns whether chapters were saved. AfterConstruction is
// called by hand once the object is complete and before it is shown.
bool ShowChapterEditor(TComponent* owner, TMenuMgr* menu)
{
    std::unique_ptr<TFrmEditChapter> dialog(new TFrmEditChapter(owner, menu));
    dialog->AfterConstruction();
    dialog->ShowModal();
    return dialog->ChaptersSaved;
}

} // namespace menudesign
