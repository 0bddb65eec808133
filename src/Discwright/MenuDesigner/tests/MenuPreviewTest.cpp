// The simulated disc: where playback starts for each play mode, what
// follows the end of a phase or a title, the chapter steps, the remote keys
// and the ends reported more than once by the player.
#include <gtest/gtest.h>

#include <sstream>

#include "MenuPreviewFakes.h"
#include "Scrivel.h"
#include "base/File.h"
#include "base/Path.h"
#include "testing/TestSupport.h"

using namespace menudesign;
using namespace previewtest;

namespace {

// A small project: a main page with two frames (title 1 and 2) and a button
// leading to the title page; the title page is the one each title returns
// to in play mode 2.
class Disc {
public:
    // Builds the data before any manager exists; Start hands it over. The fields below already
    // hold their fakes when this body runs, so the pages and links are filled in place.
    explicit Disc(bool withMenus)
    {
        // Chapter starts are in milliseconds while the player seeks in seconds: chapter 2 of t1,
        // at 20000, is reached by a seek to 20.0. With three chapters against one, t1 covers steps
        // inside a title and t2 covers a title whose first chapter is also its last.
        t1 = titles->Add("t1", {0, 10000, 20000});
        t2 = titles->Add("t2", {0});
        // The manager still receives a menu object in this case, one that has no pages, so
        // "without menus" means an empty model and not a null one.
        if (!withMenus) return;
        menus->mainPage = com::MakeObject<PageFake>("main", MENU_PAGE_MAIN, 0);
        PageFake* main = menus->mainPage.Get();
        main->AddFrame(100, 100);
        main->AddFrame(300, 100);
        main->AddButton(100, 400);
        titlePage = com::MakeObject<PageFake>("tp", MENU_PAGE_TITLE, 1);
        titlePage->AddFrame(100, 100);
        menus->titlePages = {titlePage};
        // Keyed by title index. Both titles share the page, so in mode 2 the end of t2 gives
        // "menu:tp/enter".
        menus->titlePageOf = {{0, titlePage.Get()}, {1, titlePage.Get()}};
        // The parent link is what "back" follows from tp to main.
        menus->parentOf = {{titlePage.Get(), main}};
        // A link is a target page, a target title and a chapter, with either the page or the title
        // set. The -1 names no chapter and the title starts at its beginning; it also reaches the
        // log as "ChapterIndex=-1".
        menus->frameLinks = {
            {{main, 0}, {nullptr, t1, -1}}, {{main, 1}, {nullptr, t2, -1}}, {{titlePage.Get(), 0}, {nullptr, t2, 0}}};
        menus->buttonLinks = {{{main, 0}, {titlePage.Get(), nullptr, -1}}};
    }

    // Can be called once the constructor has filled the menus and titles. The size of 1024 by 768
    // is the one at which page coordinates and mouse coordinates agree.
    void Start(int mode)
    {
        mgr = std::make_unique<TMPagePreviewMgr>(com::ComPtr<IMenuMgr>(menus.Get()),
                                                 com::ComPtr<IWellspring>(titles.Get()), &player, clock, 0, mode, 1024,
                                                 768);
        // Both handlers must be in place before StartPreview, because starting a title announces
        // its chapter buttons at once: a disc without menus has "01" before any step has run. The
        // five digits stand for up, down, OK, left and right, so "01101" means down, OK and right.
        mgr->SetNavigationHandler([this](bool up, bool down, bool ok, bool left, bool right) {
            keys = std::string() + "01"[up] + "01"[down] + "01"[ok] + "01"[left] + "01"[right];
        });
        mgr->OnChapterButtons = [this](bool prev, bool next) {
            chapterButtons = std::string() + "01"[prev] + "01"[next];
        };
        // Mode 0 and mode 2 begin with the main menu's enter phase, or with t1 if there are no
        // menus; mode 1 begins with t1.
        mgr->StartPreview();
    }

    // Steps by name: the end of what plays, the remote and transport keys.
    void Run(const std::string& steps)
    {
        // Steps are separated by blanks, and an empty string runs nothing, which lets a case check
        // the state right after Start.
        std::istringstream in(steps);
        std::string step;
        while (in >> step) {
            if (step == "end")
                mgr->HandlePlayerOver();
            else if (step == "up")
                mgr->UpKey();
            else if (step == "down")
                mgr->DownKey();
            else if (step == "left")
                mgr->LeftKey();
            else if (step == "right")
                mgr->RightKey();
            else if (step == "ok")
                mgr->EnterKey();
            else if (step == "next")
                mgr->NextChapter();
            else if (step == "prev")
                mgr->PrevChapter();
            else if (step == "home")
                mgr->GoMainMenu();
            else if (step == "back")
                mgr->GoUpMenu();
            else if (step == "stop")
                mgr->MPStop();
            else if (step == "pause")
                mgr->PauseClick();
            else if (step == "play")
                mgr->PlayClick();
            else if (step == "tick") {
                // The watchdog runs once the first progress has come.
                ASSERT_TRUE(clock.watchdog);
                // A failed assertion above returns from Run alone: the remaining steps are
                // skipped, but the caller goes on to its own checks. A script therefore needs
                // "progress" ahead of its first "tick".
                clock.watchdog();
            } else if (step == "progress")
                mgr->Control().OnPlayerProgress(1.0, 2.0);
            else if (step == "overrun")
                mgr->Control().OnPlayerProgress(2.5, 2.0);
            else
                ADD_FAILURE() << "unknown step " << step;
            // Keys such as OK queue their effect on the clock instead of acting inside the call.
            // Draining the queue after each step means the next step sees the finished result:
            // after "ok" the exit phase is already playing.
            clock.RunPending();
        }
    }

    // Joins what the player was told to play, in order. Seeks leave no entry, so a chapter step
    // inside a title does not change the string, while a restart of the same title adds it again.
    std::string Played() const
    {
        std::string out;
        for (const auto& p : player.played) out += (out.empty() ? "" : " ") + p;
        return out;
    }

    com::ComPtr<MenusFake> menus = com::MakeObject<MenusFake>();
    com::ComPtr<TitlesFake> titles = com::MakeObject<TitlesFake>();
    com::ComPtr<PageFake> titlePage;
    // Plain pointers that hold no reference of their own; titles, a field of the same object, is
    // where the sources were added.
    SourceFake* t1 = nullptr;
    SourceFake* t2 = nullptr;
    PlayerFake player;
    ClockFake clock;
    // Declared after the player and the clock it works with, so it is destroyed before them. Tests
    // may also reset it early to see what happens to work still queued.
    std::unique_ptr<TMPagePreviewMgr> mgr;
    // "-" means that nothing has been announced yet, which is different from "00000", an
    // announcement that turns the keys off.
    std::string keys = "-";
    std::string chapterButtons = "-";
};

// `played` is compared as a whole, so an extra or a missing start fails the case just as a wrong
// one does.
struct DiscCase {
    const char* what;
    int mode;
    bool menus;
    const char* steps;
    const char* played;
};

// Each case gets a fresh Disc, so no selection, chapter or queued action carries over, and a
// failing case does not stop the ones after it.
void RunCases(const std::vector<DiscCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Disc disc(c.menus);
        disc.Start(c.mode);
        disc.Run(c.steps);
        EXPECT_EQ(disc.Played(), c.played);
    }
}

} // namespace

TEST(MenuPreviewDisc, PlayModesWithAndWithoutMenus)
{
    // An exit entry names its target after ">", and the target starts when the exit itself ends.
    // In the first case "ok" gives "menu:main/exit>t1", the next "end" gives "title:t1", and the
    // two after that give t2 and the menu again.
    RunCases({
        {"mode 0: the menu, a title from it, the rest in sequence, back to the last menu", 0, true,
         "end ok end end end", "menu:main/enter menu:main/play menu:main/exit>t1 title:t1 title:t2 menu:main/enter"},
        {"mode 0: the play phase loops until the user acts", 0, true, "end end end",
         "menu:main/enter menu:main/play menu:main/play menu:main/play"},
        {"mode 1: the titles first, then the first menu page", 1, true, "end end", "title:t1 title:t2 menu:main/enter"},
        {"mode 2: a title returns to its title menu", 2, true, "end right ok end end",
         "menu:main/enter menu:main/play menu:main/exit>t2 title:t2 menu:tp/enter"},
        {"mode 0 without menus: the titles over and over", 0, false, "end end", "title:t1 title:t2 title:t1"},
        {"mode 1 without menus", 1, false, "end end", "title:t1 title:t2 title:t1"},
        {"mode 2 without menus: the end of a title leaves the player stopped", 2, false, "progress end end tick tick",
         "title:t1"},
        {"an unknown play mode starts nothing", 3, true, "end", ""},
    });
}

TEST(MenuPreviewDisc, ChapterStepsAndTheLastTitle)
{
    // In the first case two steps seek to chapters 1 and 2 of t1 without a new entry, and the
    // third starts t2. In mode 2 a chapter step stops at the last chapter, although the natural
    // end of the same title would open its title page.
    RunCases({
        {"next through the chapters, then past the last into title 2", 0, false, "next next next", "title:t1 title:t2"},
        {"next after the last chapter of the last title returns to the menu", 0, true, "end right ok end next",
         "menu:main/enter menu:main/play menu:main/exit>t2 title:t2 menu:main/enter"},
        {"mode 2: next after the last title's last chapter does nothing", 2, true, "end right ok end next",
         "menu:main/enter menu:main/play menu:main/exit>t2 title:t2"},
        {"previous on the first chapter of title 2 plays title 1", 0, false, "end prev", "title:t1 title:t2 title:t1"},
        {"previous on the first chapter of title 1 restarts it", 0, false, "prev", "title:t1 title:t1"},
        {"previous after a chapter step only seeks", 0, false, "next prev", "title:t1"},
    });
}

TEST(MenuPreviewDisc, KeysActOnlyInTheMenuLoop)
{
    // The ignored keys are ones that would show if they acted: during the exit to t1, "right ok"
    // would otherwise pick frame 1 and send the disc to t2. The button lies in the row below both
    // frames, so a single "down" from frame 0 reaches it.
    RunCases({
        {"arrows and OK during the enter phase", 0, true, "down right ok", "menu:main/enter"},
        {"arrows and OK while a title plays", 0, true, "end ok end right ok down ok",
         "menu:main/enter menu:main/play menu:main/exit>t1 title:t1"},
        {"arrows and OK during an exit", 0, true, "end ok right ok",
         "menu:main/enter menu:main/play menu:main/exit>t1"},
        {"down to the button leads to the deeper page through the exit", 0, true, "end down ok end",
         "menu:main/enter menu:main/play menu:main/exit>tp menu:tp/enter"},
        {"back from a page above the first enters the parent", 0, true, "end down ok end end back",
         "menu:main/enter menu:main/play menu:main/exit>tp menu:tp/enter menu:tp/play menu:main/enter"},
        {"back while a title plays returns to the menu it came from", 0, true, "end ok end back",
         "menu:main/enter menu:main/play menu:main/exit>t1 title:t1 menu:main/enter"},
        {"stop restarts the disc", 0, true, "end ok end stop",
         "menu:main/enter menu:main/play menu:main/exit>t1 title:t1 menu:main/enter"},
        {"stop without menus restarts title 1", 0, false, "end stop", "title:t1 title:t2 title:t1"},
    });
}

TEST(MenuPreviewDisc, TheLoopPhaseSelectsTheDefaultAndAnnouncesTheKeys)
{
    Disc disc(true);
    disc.Start(0);
    EXPECT_EQ(disc.player.state, MenuPreviewPlayer::Playing);
    // The enter phase announces no keys; the first announcement comes with the loop phase.
    EXPECT_EQ(disc.keys, "-");
    disc.Run("end");
    EXPECT_EQ(disc.menus->mainPage->frames[0]->highlightState, hsSelected);
    EXPECT_EQ(disc.keys, "01101"); // frame 0: down to the button, right to frame 1
    EXPECT_EQ(disc.chapterButtons, "00");
    disc.Run("right");
    EXPECT_EQ(disc.keys, "01111"); // frame 1: right goes on to the button
    disc.Run("pause");
    // Pausing turns off OK as well as the arrows. Resuming gives back "01111" and not "01101",
    // which shows that the selection stayed on frame 1.
    EXPECT_EQ(disc.keys, "00000");
    disc.Run("play");
    EXPECT_EQ(disc.keys, "01111");
    disc.Run("ok end");
    EXPECT_EQ(disc.keys, "00000");        // a title plays
    EXPECT_EQ(disc.chapterButtons, "10"); // title 2, the last, one chapter
}

TEST(MenuPreviewDisc, ChapterButtons)
{
    struct Case {
        int mode;
        const char* steps;
        const char* buttons; // previous, next
    };
    // Without menus the disc starts on title 1, so the steps count from its first chapter. Next
    // stays on in mode 0 as long as a chapter or a title follows; previous is off on the very
    // first chapter.
    const Case cases[] = {
        {0, "", "01"},          // title 1, chapter 1 of 3
        {0, "next next", "11"}, // its last chapter: title 2 follows
        {2, "next next", "10"}, // mode 2: nothing follows a title's last chapter
        {0, "end", "10"},       // title 2, the last title, one chapter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.steps);
        Disc disc(false);
        disc.Start(c.mode);
        disc.Run(c.steps);
        EXPECT_EQ(disc.chapterButtons, c.buttons);
    }
}

TEST(MenuPreviewDisc, LastChapterOfTheLastTitle)
{
    Disc disc(false);
    disc.Start(0);
    EXPECT_EQ(disc.player.state, MenuPreviewPlayer::Playing);
    // 25.0 seconds lies past the start of t1's third chapter at 20 seconds, so the position alone
    // would qualify; the title's place in the order decides.
    EXPECT_FALSE(disc.mgr->Control().IsInLastChapter(25.0)); // title 1 is not the last
    disc.Run("end");
    EXPECT_TRUE(disc.mgr->Control().IsInLastChapter(0.5));
    // Position 0.0, the exact start of t2's single chapter, does not count as being in it yet.
    EXPECT_FALSE(disc.mgr->Control().IsInLastChapter(0.0));
}

TEST(MenuPreviewControl, OneEndIsHandledOnce)
{
    // The watchdog sees the end of title 1 first; the player's own notice of
    // that end arrives after title 2 has started and must not end it.
    Disc disc(false);
    disc.Start(0);
    // The generation identifies one playback. It is taken while title 1 plays, so by the time it
    // is passed to PlayerOver below it is stale and ignored; the current generation is accepted
    // and, with no menus in mode 0, leads back to t1.
    const unsigned first = disc.mgr->Control().Generation();
    disc.Run("progress tick tick");
    EXPECT_EQ(disc.Played(), "title:t1 title:t2");
    disc.mgr->Control().PlayerOver(first);
    EXPECT_EQ(disc.Played(), "title:t1 title:t2");
    disc.mgr->Control().PlayerOver(disc.mgr->Control().Generation());
    EXPECT_EQ(disc.Played(), "title:t1 title:t2 title:t1");
}

TEST(MenuPreviewControl, AnEndWithNothingNewToPlayIsHandledOnce)
{
    // Mode 2 without menus: after title 1 nothing plays; the notices and
    // ticks that follow must not report that end again.
    Disc disc(false);
    int overs = 0;
    disc.Start(2);
    // The manager's own handler is copied after Start has installed it and is called from the
    // wrapper, so the count is added without changing what the disc does on an end.
    auto handle = disc.mgr->Control().OnPlayOver;
    disc.mgr->Control().OnPlayOver = [&](int type, IUnknown* item, bool go, bool next, int value) {
        ++overs;
        handle(type, item, go, next, value);
    };
    // The same end is offered in several ways: a position of 2.5 in a length of 2.0, the player's
    // notice and three idle ticks. Together they must give one call.
    disc.Run("progress overrun end tick tick tick");
    EXPECT_EQ(overs, 1);
}

TEST(MenuPreviewControl, WatchdogWaitsWhilePaused)
{
    Disc disc(false);
    disc.Start(0);
    // Three ticks are one more than the two that end a title elsewhere, so a watchdog that kept
    // counting through the pause would start t2 here. After "play", two ticks without new progress
    // are enough.
    disc.Run("progress pause tick tick tick");
    EXPECT_EQ(disc.Played(), "title:t1");
    disc.Run("play tick tick");
    EXPECT_EQ(disc.Played(), "title:t1 title:t2");
}

TEST(MenuPreviewControl, AFailedTitleStops)
{
    // What the streams carried before must not play as the title; nothing
    // plays, and no end of it is reported later.
    Disc disc(true);
    // Set before Start, but it affects titles alone: the menu phases leading to t1 still play. The
    // "title:t1" entry records the attempt, not a success.
    disc.player.failTitles = true;
    disc.Start(0);
    // After the failed start the script tries progress, idle ticks, play and both chapter steps;
    // none of them may add an entry or bring the player out of its stopped state.
    disc.Run("end ok end progress tick tick tick play next prev");
    EXPECT_EQ(disc.Played(), "menu:main/enter menu:main/play menu:main/exit>t1 title:t1");
    EXPECT_EQ(disc.player.state, MenuPreviewPlayer::Stopped);
    EXPECT_EQ(disc.keys, "00000");
    EXPECT_EQ(disc.chapterButtons, "00");
    disc.Run("home"); // the menus still work
    EXPECT_EQ(disc.player.Last(), "menu:main/enter");
    EXPECT_EQ(disc.player.state, MenuPreviewPlayer::Playing);
}

TEST(MenuPreviewControl, TitleStartsAtItsChapter)
{
    struct Case {
        int chapter;
        double seek;
        int index;
    };
    // A chapter of -1 starts at 0. Chapter 2 seeks to 20.0 seconds. Chapter 7 lies beyond t1's
    // three chapters, so the title starts at 0.0, yet the index is kept as 7 and not clamped.
    const Case cases[] = {{-1, 0.0, 0}, {0, 0.0, 0}, {2, 20.0, 2}, {7, 0.0, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chapter);
        // The Disc supplies the fakes here and is not started, so the control under test is the
        // sole user of the player. A new one for each case keeps the seek to 20.0 from being read
        // as the result for chapter 7.
        Disc disc(false);
        TMenuPlayControl control(&disc.player, disc.clock);
        ASSERT_TRUE(control.MPCPlayMenuPage(disc.t1, nullptr, pitTitle, c.chapter, MST_ENTER));
        EXPECT_EQ(disc.player.lastSeek, c.seek);
        EXPECT_EQ(control.ChapterIndex(), c.index);
    }
}

TEST(MenuPreviewControl, WithoutAPlayerNothingPlays)
{
    Disc disc(true);
    // A null player is a valid argument: starting reports false, and the end notice and the
    // chapter step below must return without using the player. The refused starts leave no current
    // item, hence pitNone.
    TMenuPlayControl control(nullptr, disc.clock);
    EXPECT_FALSE(control.MPCPlayMenuPage(disc.menus->mainPage.Get(), nullptr, pitMenu, 0, MST_ENTER));
    EXPECT_FALSE(control.MPCPlayMenuPage(disc.t1, nullptr, pitTitle, 0, MST_ENTER));
    control.RcvPlayerOverMsg();
    control.PlayNextChapter();
    EXPECT_EQ(control.ItemType(), pitNone);
}

TEST(MenuPreviewDisc, AQueuedActionOutlivingTheDiscDoesNothing)
{
    Disc disc(true);
    disc.Start(0);
    disc.Run("end");
    // Called directly and not through Run, which would drain the queue. The exit is still waiting
    // on the clock when the manager goes, and running it afterwards must neither touch the
    // destroyed manager nor play anything.
    disc.mgr->EnterKey();
    disc.mgr.reset();
    disc.clock.RunPending();
    EXPECT_EQ(disc.Played(), "menu:main/enter menu:main/play");
}

TEST(MenuPreviewDisc, TheMouseFollowsThePlayerSize)
{
    // Frame 1 lies at 300,100 on the page, 100 x 80; at half size the
    // mouse finds it at half the coordinates.
    Disc disc(true);
    disc.Start(0);
    disc.Run("end");
    // Half of 1024 by 768, so frame 1 now covers 150,50 up to but not including 200,90. The point
    // 160,60 falls inside it and 310,110 falls outside.
    disc.mgr->SetPlayerSize(512, 384);
    EXPECT_EQ(disc.menus->mainPage->frames[0]->highlightState, hsSelected); // the selection stays
    disc.mgr->HandleMouse({310, 110}, false);                               // where frame 1 was at full size: nothing
    EXPECT_EQ(disc.menus->mainPage->frames[1]->highlightState, hsNormal);
    disc.mgr->HandleMouse({160, 60}, false);
    EXPECT_EQ(disc.menus->mainPage->frames[1]->highlightState, hsSelected);
    // The second argument marks a click, which acts like OK on the highlight under the pointer.
    // The action is queued, so the exit to t2 shows after RunPending.
    disc.mgr->HandleMouse({160, 60}, true);
    disc.clock.RunPending();
    EXPECT_EQ(disc.player.Last(), "menu:main/exit>t2");
}

namespace {

// The program's log written into a folder of its own while the object lives.
class LogCapture {
public:
    LogCapture()
    {
        // The program folder has to be switched before the log is opened, since the log file is
        // created below it, as Log/Log.txt.
        base::SetProgramFolder(m_folder.Path());
        EXPECT_EQ(KvLogInit(u"Log.txt", -1, -1, 0), 0);
    }
    ~LogCapture() { Close(); }
    // Ends the capture: the log is closed before the file is read, so whatever the program traces
    // afterwards is not in the result. Call it once the steps are done.
    std::string Text()
    {
        Close();
        std::string text;
        EXPECT_TRUE(base::ReadFileText(m_folder.File("Log/Log.txt"), text));
        return text;
    }

private:
    // Reached from Text and again from the destructor; the flag makes the second call do nothing.
    // The destructor body runs before m_folder is destroyed, so the log is closed and the usual
    // program folder restored while the temporary one still exists.
    void Close()
    {
        if (m_closed) return;
        m_closed = true;
        KvLogClose();
        base::SetProgramFolder(testsupport::ProgramFolder());
    }
    testsupport::TempFolder m_folder;
    bool m_closed = false;
};

} // namespace

TEST(MenuPreviewControl, EachStepIsTracedInTheLog)
{
    LogCapture log;
    Disc disc(true);
    disc.Start(0);
    disc.Run("end end ok end next prev progress tick tick stop end down ok end");
    // Checked first, so that a disc that took another path shows up here and not as a puzzling
    // missing line below.
    EXPECT_EQ(disc.Played(), "menu:main/enter menu:main/play menu:main/play menu:main/exit>t1 title:t1 title:t2 "
                             "menu:main/enter menu:main/play menu:main/exit>tp menu:tp/enter");

    const std::string text = log.Text();
    // Lines in the order they must appear; others may stand between them. The chapter strings are
    // split after \x9A because a hex escape takes in every hex digit that follows, and the C of
    // "CurChapter" is one.
    const char* const lines[] = {
        "<TMenuPlayControl> Enter MPCPlayMenuPage",
        "<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_ENTER",
        "<TMenuPlayControl> Enter MPPlay",
        "<TMenuPlayControl> Enter RcvPlayerOverMsg",
        "<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_ENTER--->MST_PLAY ",
        "<TMenuPlayControl> Enter RcvPlayerOverMsg",
        "<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_PLAY-->(ask Out ?) ",
        "<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_PLAY",
        "<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_EXIT --> MediaSrc",
        "<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_EXIT-->NextMedia ChapterIndex=-1",
        "MPCPlayMenuPage: Play Next MediaSrc ChapterIndex=-1",
        "<TMenuPlayControl> Enter PlayNextChapter",
        "<TMenuPlayControl> PlayNextChapter\xEF\xBC\x9A"
        "CurChapter=1 --> NextChapter=2",
        "<TMenuPlayControl> Enter PlayPrevChapter",
        "<TMenuPlayControl> PlayPrevChapter\xEF\xBC\x9A"
        "CurChapter=0 --> NextChapter=-1",
        "RcvPlayerOverMsg -> Enter",
        "<TMenuPlayControl> RcvPlayerOverMsg: Play Media CurrentVideo-->(ask out?) ",
        "MPCPlayMenuPage: Play Next MediaSrc ChapterIndex=0",
        "<TMenuPlayControl> Enter MPStop",
        "<TMenuPlayControl> Enter FirstMenuPage MPCPlayMenuPage",
        "<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_ENTER",
        "<TMenuPlayControl> MPCPlayMenuPage: Play Menu MST_EXIT-->Menu MST_ENTER",
        "<TMenuPlayControl> RcvPlayerOverMsg: Play Menu MST_EXIT-->NextPage MST_ENTER ",
    };
    size_t at = 0;
    for (const char* line : lines) {
        // The line break makes the match end where the log line ends, while text in front of it is
        // allowed. Searching on from just past the last match means that a line listed twice, such
        // as "Enter RcvPlayerOverMsg", needs two separate occurrences.
        const size_t found = text.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << "no line \"" << line << "\" after\n" << text.substr(0, at);
        at = found + 1;
    }
}

TEST(MenuPreviewControl, TheWatchdogLeavesAnEndAlreadyHandledOutOfTheLog)
{
    // Mode 2 without menus: nothing follows the title, the player stays
    // stopped and the watchdog ticks on.
    LogCapture log;
    Disc disc(false);
    disc.Start(2);
    // There is no "end" step, so the one expected entry comes from the watchdog noticing that
    // title 1 stopped; the ticks left over must add none.
    disc.Run("progress tick tick tick tick tick");
    const std::string text = log.Text();
    size_t n = 0;
    for (size_t at = text.find("RcvPlayerOverMsg -> Enter"); at != std::string::npos;
         at = text.find("RcvPlayerOverMsg -> Enter", at + 1))
        ++n;
    EXPECT_EQ(n, 1u) << text;
}
