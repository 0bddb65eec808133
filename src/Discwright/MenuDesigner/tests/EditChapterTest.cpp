// The chapter editor: its rules as tables, and the dialog as a person uses it
// on the real menu model, media sources and preview player with clips made by
// ffmpeg: chapters inserted at the bar, made by count, deleted and reset,
// written to the title's source, and their thumbnail files on disk made and
// removed with them.
#include <cctype>
#include <chrono>
#include <filesystem>

#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "LxControls/SysConfigs.h"
#include "MenuDesigner/EditChapter.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuEditing.h"
#include "MenuProject.h"
#include "Project/MediaPlayer.h"
#include "ScriptedUser.h"
#include "base/Format.h"
#include "vcl/Forms.h"

namespace {

using namespace menudesign;
using namespace menutest;
using namespace std::chrono_literals;

// Builds a chapter list from start times in milliseconds. Only Start is set and the order is kept
// as given; each entry is a unique_ptr, so it has to be moved into the list.
TMediaSrcXDataList ListOf(std::initializer_list<LONGLONG> starts)
{
    TMediaSrcXDataList list;
    for (LONGLONG start : starts) {
        auto entry = std::make_unique<TMediaSrcXData>();
        entry->Start = start;
        list.push_back(std::move(entry));
    }
    return list;
}

TEST(ChapterRules, StartsByCountAndByLength)
{
    // Ten seconds are 10000 ms and a third of that is 3333.33, so the starts are cut to whole
    // milliseconds: 0, 3333, 6666.
    EXPECT_EQ(StartsByCount(10, 3), (std::vector<LONGLONG>{0, 3333, 6666}));
    struct Case {
        double seconds;
        LONGLONG interval;
        std::vector<LONGLONG> starts;
        bool tooMany;
    };
    // The rest after the last start decides whether it stays: 12.5 s leaves 500 ms after 12000, so
    // that start is dropped, while 13.5 s leaves 1500 ms and keeps it. 200 s at 1000 ms would pass
    // the limit of 99, which gives an empty list and sets tooMany. An interval of 0, or one of
    // 9500 that leaves no room for a second chapter in 10 s, gives an empty list without the flag.
    const Case cases[] = {
        {10, 4000, {0, 4000, 8000}, false},
        // A rest under a second gets no chapter.
        {12.5, 4000, {0, 4000, 8000}, false},
        {13.5, 4000, {0, 4000, 8000, 12000}, false},
        {200, 1000, {}, true},
        {10, 0, {}, false},
        {10, 9500, {}, false},
    };
    for (const Case& c : cases) {
        bool tooMany = false;
        EXPECT_EQ(StartsByInterval(c.seconds, c.interval, tooMany), c.starts) << c.seconds << " " << c.interval;
        EXPECT_EQ(tooMany, c.tooMany) << c.seconds << " " << c.interval;
    }
}

TEST(ChapterRules, ChaptersKeepASecondFromEachOtherAndFromTheEnds)
{
    const TMediaSrcXDataList list = ListOf({0, 5000});
    struct Case {
        LONGLONG position, duration;
        TInsertCheck check;
    };
    // The distance of one second is inclusive: with a chapter at 5000, 5999 is 999 ms away and too
    // close, 6000 is free. 4200 is too close to the chapter after it, 500 to the one at 0 and 9500
    // to the title's end at 10000. A title of 1500 ms is refused as too short whatever the
    // position.
    const Case cases[] = {
        {5000, 10000, TInsertCheck::Taken},    {3000, 1500, TInsertCheck::TooShort},
        {500, 10000, TInsertCheck::TooClose},  {9500, 10000, TInsertCheck::TooClose},
        {4200, 10000, TInsertCheck::TooClose}, {5999, 10000, TInsertCheck::TooClose},
        {6000, 10000, TInsertCheck::Free},     {2500, 10000, TInsertCheck::Free},
    };
    for (const Case& c : cases) EXPECT_EQ(CanInsertAt(list, c.position, c.duration), c.check) << c.position;
}

// The limit is 99 chapters, and Full has to win over the other answers so that the user is told
// the real reason.
TEST(ChapterRules, AFullTitleTakesNoChapterAnywhere)
{
    TMediaSrcXDataList list;
    for (LONGLONG c = 0; c < 99; ++c) {
        list.push_back(std::make_unique<TMediaSrcXData>());
        list.back()->Start = c * 2000;
    }
    // Where a free place would be, and where one starts already.
    EXPECT_EQ(CanInsertAt(list, 1000 * 1000, 1000 * 1000), TInsertCheck::Full);
    // 2000 is the start of the second chapter, so this would be Taken if the count were not looked
    // at first.
    EXPECT_EQ(CanInsertAt(list, 2000, 1000 * 1000), TInsertCheck::Full);
    // With 98 chapters the last one starts at 194000, so 500000 is far from every chapter and from
    // the end.
    list.pop_back();
    EXPECT_EQ(CanInsertAt(list, 500 * 1000, 1000 * 1000), TInsertCheck::Free);
}

// The form is declared first because the tree and the panel are built with it as their owner; they
// are plain pointers and are not deleted here. The editor is a borrowed pointer too, valid only as
// long as the menu manager lives.
struct EditChapterTest : ::testing::Test {
    struct FormDeleter {
        void operator()(vcl::TCustomForm* f) const { delete f; }
    };
    std::unique_ptr<vcl::TForm, FormDeleter> form{new vcl::TForm(vcl::Application(), 0)};
    lx::TLxTreeView* tree = new lx::TLxTreeView(form.get());
    lx::TLxPanel* host = new lx::TLxPanel(form.get());
    TMenuEditor* editor = nullptr;
    std::unique_ptr<TMenuMgr> mgr;
    testsupport::ScriptedUser user{20s};
    testsupport::TempFolder settings;
    std::string thumbnails;

    void SetUp() override
    {
        lx::LoadLanguages(base::Utf8ToUtf16(testsupport::ProgramFolder() + "/Languages/*.dat"));
        lx::SelectLanguage(u"ENU");
        // The settings go to an ini file in the test's own folder. Init has to come before the
        // WriteString below, which puts the thumbnail folder there as well, so that the files made
        // by a test stay apart from the user's.
        lx::ProgramConfig.Init(base::Utf8ToUtf16(settings.File("Discwright.ini")), u"");
        thumbnails = settings.File("ChapterThumbnail");
        lx::ProgramConfig.WriteString(u"Temp", u"ChapterThumbnail", base::Utf8ToUtf16(thumbnails));
        form->SetBounds(10, 10, 960, 520);
        tree->SetParent(form.get());
        tree->SetBounds(0, 0, 220, 480);
        host->SetParent(form.get());
        host->SetBounds(230, 0, 720, 480);
        // The manager asks for its editor through this callback and takes ownership of it; the raw
        // pointer is noted before the unique_ptr is handed over.
        mgr = std::make_unique<TMenuMgr>(tree, [this](IMenuMgr* model) {
            auto e = std::make_unique<TMenuEditor>(form.get(), host, model);
            editor = e.get();
            return e;
        });
        form->Show();
        user.WaitIdle();
    }
    void TearDown() override
    {
        // The manager goes before the form, because its editor was built on that form and its
        // panel. ProgramConfig is a global that outlives the fixture, so it is pointed away from
        // this test's ini file.
        mgr.reset();
        lx::ProgramConfig.Init(u"", u"");
    }

    void Open(Project& project)
    {
        ApplyOcean(*mgr, project.sources.Get());
        mgr->EnterTitlePage();
        user.WaitIdle();
    }

    // Runs the dialog; `steps` act inside it once its title is loaded.
    bool RunDialog(const std::function<void(TFrmEditChapter&)>& steps)
    {
        // The answer is set up before the dialog is shown, since the modal call below does not
        // return until the dialog closes. The lambda's form is the dialog and hides the fixture's
        // member of that name.
        user.AnswerNextModal([&](vcl::TCustomForm& form) {
            auto& dialog = dynamic_cast<TFrmEditChapter&>(form);
            // The title's chapters and its duration are both waited for, because positions on the
            // bar mean nothing while the duration is still 0.
            user.WaitUntil([&] { return dialog.SourceChapters && dialog.Player->GetDuration() > 0; },
                           "the title to load");
            steps(dialog);
        });
        return ShowChapterEditor(form.get(), mgr.get());
    }

    static std::vector<LONGLONG> Starts(const TMediaSrcXDataList& list)
    {
        std::vector<LONGLONG> starts;
        for (const auto& entry : list) starts.push_back(entry->Start);
        return starts;
    }
    // Reads the chapters back from the source itself, not from the dialog's copy. A start that the
    // source does not fill in shows up as -1 and fails the comparison.
    static std::vector<LONGLONG> SourceStarts(IMediaSrc* source)
    {
        std::vector<LONGLONG> starts;
        INT count = 0;
        source->GetChapterCount(&count);
        for (INT i = 0; i < count; ++i) {
            LONGLONG start = -1;
            source->GetChapterStartTime(i, &start);
            starts.push_back(start);
        }
        return starts;
    }
    // The paths come in chapter order, so an index into the result names the same chapter as in
    // the list. They are copies and can still be checked after the list has changed.
    static std::vector<std::string> Files(const TMediaSrcXDataList& list)
    {
        std::vector<std::string> files;
        for (const auto& entry : list) files.push_back(base::Utf16ToUtf8(entry->Thumbnail));
        return files;
    }
    // True for an empty vector, as is NoneExists, so the callers check the number of chapters or
    // their starts before relying on it.
    static bool AllExist(const std::vector<std::string>& files)
    {
        return std::all_of(files.begin(), files.end(), [](const std::string& f) { return std::filesystem::exists(f); });
    }
    static bool NoneExists(const std::vector<std::string>& files)
    {
        return std::none_of(files.begin(), files.end(),
                            [](const std::string& f) { return std::filesystem::exists(f); });
    }
    // Drags the seek bar's thumb to `value` as a person would (the player seeks there).
    void MoveBar(TFrmEditChapter& dialog, int value)
    {
        lx::TLxVideoTrackBar& bar = *dialog.vtbProgress;
        const RECT thumb = bar.ThumbRect();
        // Looks for the first pixel whose value reaches the one asked for. Where a pixel covers
        // several values the thumb can land slightly above it, and the search ends at the bar's
        // width if the value is never reached.
        int x = 0;
        while (x < bar.ClientWidth() && bar.ThumbValueAt(x) < value) ++x;
        const int y = (thumb.top + thumb.bottom) / 2;
        user.Drag(bar, bar, POINT{(thumb.left + thumb.right) / 2, y}, POINT{x, y}, 6);
        user.WaitIdle();
    }
    void Click(vcl::TCustomForm& dialog, const std::u16string& name)
    {
        user.Click(user.Control(dialog, name));
        user.WaitIdle();
    }
};

// The four runs of the dialog share one project, and each starts from what the one before it
// wrote, so their order matters.
TEST_F(EditChapterTest, ChaptersAreInsertedMadeDeletedAndWrittenWithTheirThumbnailFiles)
{
    Project project({0, 0});
    Open(project);
    std::vector<std::string> unsaved, saved;
    const bool written = RunDialog([&](TFrmEditChapter& dialog) {
        EXPECT_EQ(user.Text(*dialog.lblTitlePage), u"1/2");
        ASSERT_NEAR(dialog.Duration(), 3.0, 0.1);
        // Playback is paused first, or the position would run on between the drag and the
        // insertion and the start would not be exactly 1500.
        Click(dialog, u"sbtnPause");
        // Half-way along the bar: a chapter there and the first one at 0.
        MoveBar(dialog, 500);
        Click(dialog, u"btnAddChapter");
        EXPECT_EQ(Starts(dialog.Chapters), (std::vector<LONGLONG>{0, 1500}));
        EXPECT_EQ(user.Text(*dialog.lblTotalChapters), u"2");
        // The paths are noted now because the deletion below empties the list that holds them.
        unsaved = Files(dialog.Chapters);
        EXPECT_TRUE(AllExist(unsaved));
        // Deleting one of two clears the list; the files were never saved.
        user.WaitUntil([&] { return !dialog.Busy; }, "the insertion to end");
        dialog.lbChapters->SetSelected(1, true);
        Click(dialog, u"btnRemove");
        EXPECT_TRUE(dialog.Chapters.empty());
        // No saved chapter refers to these files, so they go with the deletion and do not wait for
        // OK.
        EXPECT_TRUE(NoneExists(unsaved));
        // Three by count over the three-second title.
        dialog.edtSeg->SetText(u"3");
        Click(dialog, u"btnAutoCreateChapter");
        EXPECT_EQ(Starts(dialog.Chapters), (std::vector<LONGLONG>{0, 1000, 2000}));
        saved = Files(dialog.Chapters);
        EXPECT_TRUE(AllExist(saved));
        Click(dialog, u"btnOk");
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(SourceStarts(project.Source(0).Get()), (std::vector<LONGLONG>{0, 1000, 2000}));
    EXPECT_TRUE(AllExist(saved));

    // Opened again: the first of three deleted leaves two, the first at 0;
    // the file of the deleted chapter goes once the list is written.
    std::vector<std::string> before;
    EXPECT_TRUE(RunDialog([&](TFrmEditChapter& dialog) {
        ASSERT_EQ(dialog.Chapters.size(), 3u);
        // These are the files of the saved chapters at 0, 1000 and 2000; the checks after the
        // dialog use them by index.
        before = Files(dialog.Chapters);
        dialog.lbChapters->SetSelected(0, true);
        Click(dialog, u"btnRemove");
        // The chapters at 1000 and 2000 remain, and the first of them is moved to 0 because a list
        // has to begin at the title's start.
        EXPECT_EQ(Starts(dialog.Chapters), (std::vector<LONGLONG>{0, 2000}));
        // Still saved until OK.
        EXPECT_TRUE(AllExist(before));
        Click(dialog, u"btnOk");
    }));
    EXPECT_EQ(SourceStarts(project.Source(0).Get()), (std::vector<LONGLONG>{0, 2000}));
    EXPECT_FALSE(std::filesystem::exists(before[0]));
    EXPECT_TRUE(std::filesystem::exists(before[2]));

    // Reset and Cancel keep what is saved; Reset and OK remove every file.
    EXPECT_FALSE(RunDialog([&](TFrmEditChapter& dialog) {
        Click(dialog, u"btnReset");
        Click(dialog, u"btnCancel");
    }));
    // Reset only empties the dialog's list; after Cancel the source still has its chapters, so
    // their files must stay.
    EXPECT_TRUE(std::filesystem::exists(before[2]));
    EXPECT_TRUE(RunDialog([&](TFrmEditChapter& dialog) {
        Click(dialog, u"btnReset");
        Click(dialog, u"btnOk");
    }));
    EXPECT_TRUE(SourceStarts(project.Source(0).Get()).empty());
    EXPECT_TRUE(NoneExists(before));
}

TEST_F(EditChapterTest, TheHundredthChapterIsRefusedAtOnceWithTheReason)
{
    Project project({0}, 101);
    Open(project);
    EXPECT_TRUE(RunDialog([&](TFrmEditChapter& dialog) {
        Click(dialog, u"sbtnPause");
        dialog.edtSeg->SetText(u"99");
        Click(dialog, u"btnAutoCreateChapter");
        // Making the chapters can go on after the click has returned, so the list is complete only
        // once Busy is cleared.
        user.WaitUntil([&] { return !dialog.Busy; }, "the 99 chapters to be made");
        ASSERT_EQ(dialog.Chapters.size(), 99u);
        // Between two chapters, where only the count stands in the way.
        MoveBar(dialog, 505);
        String told;
        // The message box opens inside the click on btnAddChapter and blocks it, so its answer has
        // to be in place before that click.
        user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
            told = user.Text(user.Control(box, u"lblInfo"));
            user.Click(user.Control(box, u"btnOk"));
        });
        Click(dialog, u"btnAddChapter");
        // The expected text is built from the same language entry with 99 filled in, so the test
        // does not depend on the wording.
        EXPECT_EQ(base::Utf16ToUtf8(told),
                  base::Utf16ToUtf8(lx::FillPlaceholders(lx::Translate(u"FrmEditChapter_ChapterLimit"), {u"99"})));
        EXPECT_EQ(dialog.Chapters.size(), 99u);
        EXPECT_EQ(user.Text(*dialog.lblTotalChapters), u"99");
        Click(dialog, u"btnOk");
    }));
    INT count = 0;
    project.Source(0)->GetChapterCount(&count);
    EXPECT_EQ(count, 99);
}

// The chapters are made first so that there is something to lose: three in the dialog, none in the
// source afterwards.
TEST_F(EditChapterTest, EscapeInTheLengthEditCancelsAndWritesNothing)
{
    Project project({0, 0});
    Open(project);
    EXPECT_FALSE(RunDialog([&](TFrmEditChapter& dialog) {
        dialog.edtSeg->SetText(u"3");
        Click(dialog, u"btnAutoCreateChapter");
        ASSERT_EQ(dialog.Chapters.size(), 3u);
        // The click puts the focus in the edit, so Escape goes to it first and must still close
        // the dialog.
        user.Click(*dialog.edtSeg);
        user.Key(Qt::Key_Escape);
    }));
    EXPECT_TRUE(SourceStarts(project.Source(0).Get()).empty());
}

TEST_F(EditChapterTest, TheCountIsCorrectedOnEnterAndTheLengthKeepsADigitInEveryPlace)
{
    Project project({0, 0});
    Open(project);
    EXPECT_FALSE(RunDialog([&](TFrmEditChapter& dialog) {
        Click(dialog, u"sbtnPause");
        user.Click(*dialog.edtSeg);
        dialog.edtSeg->SelectAll();
        // One is below the smallest count accepted, and Enter raises it to 2. Enter must not close
        // the dialog either, as the steps go on in it.
        user.Type(u"1");
        user.Key(Qt::Key_Return);
        EXPECT_EQ(dialog.edtSeg->Text(), u"2");

        Click(dialog, u"rbTime");
        user.Click(*dialog.meTime);
        struct Case {
            int selStart, selLength;
            std::function<void()> press;
            bool unchanged; // else only no place may be blank
        };
        // In 00:01:00 the places 2 and 5 are the colons and place 4 is the 1 of the minutes.
        // Erasing that single digit, or typing a space over it, must leave the text as it was. The
        // wider selections run across colons, and there only the shape of the text is checked.
        const Case cases[] = {
            {4, 1, [&] { user.Key(Qt::Key_Backspace); }, true},
            {4, 1, [&] { user.Key(Qt::Key_Delete); }, true},
            {4, 1, [&] { user.Key(Qt::Key_Space); }, true},
            {0, 8, [&] { user.Key(Qt::Key_Delete); }, false},
            {0, 8, [&] { user.Key(Qt::Key_Backspace); }, false},
            {0, 8, [&] { user.Type(u"5"); }, false},
            {3, 5, [&] { user.Type(u"2"); }, false},
        };
        for (const Case& c : cases) {
            // Each case starts from the same text. The selection is set after it, start before
            // length, since in the VCL setting the start drops the length.
            dialog.meTime->SetText(u"00:01:00");
            dialog.meTime->SetSelStart(c.selStart);
            dialog.meTime->SetSelLength(c.selLength);
            c.press();
            user.WaitIdle();
            const std::string text = base::Utf16ToUtf8(dialog.meTime->Text());
            if (c.unchanged) EXPECT_EQ(text, "00:01:00") << c.selStart << "+" << c.selLength;
            // The size is asserted before the loop so that the places checked below are the ones
            // of hh:mm:ss.
            ASSERT_EQ(text.size(), 8u) << text;
            for (size_t i = 0; i < text.size(); ++i)
                EXPECT_TRUE(i == 2 || i == 5 ? text[i] == ':' : std::isdigit(static_cast<unsigned char>(text[i])))
                    << text << " after " << c.selStart << "+" << c.selLength;
        }
        Click(dialog, u"btnCancel");
    }));
}

TEST_F(EditChapterTest, PreviousFrameGoesBackASecondAndMuteAndVolumeSetThePlayer)
{
    Project project({0, 0});
    Open(project);
    EXPECT_FALSE(RunDialog([&](TFrmEditChapter& dialog) {
        Click(dialog, u"sbtnPause");
        // 800 of the bar's 1000 is about 2.4 s in the three-second title. One step back gives
        // about 1.4 s, the next 0.4 s, and the third would go below 0 and is held there.
        MoveBar(dialog, 800);
        const double before = dialog.Player->GetPosition();
        ASSERT_GT(before, 1.5);
        dialog.PrevFrameClick();
        const double after = dialog.Player->GetPosition();
        EXPECT_NEAR(after, before - 1, 0.1);
        // The bar counts in thousandths of the duration: 1.4 s of 3 s is 467. The bar and the time
        // label must both follow the step while the player stays paused.
        EXPECT_EQ(dialog.vtbProgress->Position(), std::lround(after / dialog.Duration() * 1000));
        EXPECT_EQ(user.Text(*dialog.lblPlayedLength),
                  base::WFormat(u"00:00:%.2d", static_cast<int>(std::lround(after))));
        EXPECT_TRUE(dialog.Player->IsPaused());
        // Near the start it stops at 0.
        dialog.PrevFrameClick();
        dialog.PrevFrameClick();
        EXPECT_NEAR(dialog.Player->GetPosition(), 0, 0.05);

        dialog.VolumeChanged(40);
        EXPECT_EQ(dialog.Player->GetVolume(), 40);
        dialog.MuteClick();
        // Muting shows at the player as volume 0, so the 40 set before must no longer be reported.
        EXPECT_EQ(dialog.Player->GetVolume(), 0);
        Click(dialog, u"btnCancel");
    }));
}

TEST_F(EditChapterTest, TheChapterListDrawsNoFocusRectangle)
{
    Project project({0, 0});
    Open(project);
    EXPECT_FALSE(RunDialog([&](TFrmEditChapter& dialog) {
        Click(dialog, u"sbtnPause");
        dialog.edtSeg->SetText(u"2");
        Click(dialog, u"btnAutoCreateChapter");
        user.WaitUntil([&] { return !dialog.Busy; }, "the chapters to be made");
        ASSERT_EQ(dialog.Chapters.size(), 2u);
        // The second row gets the focus, and loses its selection again.
        lx::TLxListBox& list = *dialog.lbChapters;
        user.Click(list, POINT{150, 120});
        // Click with Ctrl takes the selection off the row but leaves the focus on it, the state in
        // which a list box would draw a focus rectangle without a selection colour to hide it.
        user.Click(list, POINT{150, 120}, Qt::LeftButton, Qt::ControlModifier);
        user.WaitIdle();
        // Both states are needed for the picture to prove anything: without the focus no rectangle
        // would be due, and a selected row would have another background.
        ASSERT_TRUE(user.StateOf(list).focused);
        ASSERT_FALSE(list.Selected(1));
        // Its whole top and bottom edges are the list's colour, as below its
        // texts (the picture has the list's border round its client area).
        const QImage shown = user.Pixels(list);
        // The picture is wider than the client area by a border on both sides, so half the
        // difference turns client coordinates into picture coordinates.
        const int border = (shown.width() - list.ClientWidth()) / 2;
        // A point near the row's right end and just above its bottom edge gives the plain
        // background to compare with.
        const QRgb colour = shown.pixel(border + list.ClientWidth() - 10, border + 157);
        for (int x = border + 2; x < border + list.ClientWidth() - 2; ++x) {
            EXPECT_EQ(shown.pixel(x, border + 80), colour) << x;
            EXPECT_EQ(shown.pixel(x, border + 159), colour) << x;
        }
        Click(dialog, u"btnCancel");
    }));
}

} // namespace
