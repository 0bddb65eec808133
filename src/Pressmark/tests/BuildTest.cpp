#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "testing/DvdNavProbe.h"
#include "testing/DvdRoutes.h"
#include "testing/MenuModelDouble.h"
#include "ProjectDoubles.h"
#include "ScratchProgram.h"
#include "testing/StreamProbe.h"
#include "testing/BuildWait.h"
#include "Pressmark.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"
#include "gdiplus/GdiPlusFlat.h"
#include "testing/TestSupport.h"

#include <dvdnav/dvdnav.h>

namespace {

using namespace std::chrono_literals;
using testsupport::DvdPlace;
using Step = testsupport::RouteStep;
using testsupport::LinkDouble;
using testsupport::MenuMgrDouble;
using testsupport::MenuPageDouble;
using testsupport::OptionDouble;
using testsupport::ScratchProgram;
using testsupport::SourceDouble;
using testsupport::WellspringDouble;

// The project of the main test: an empty title set first in the list (no
// title of the disc), a file source with chapters at 0 and 1 s, and a title
// set holding a slideshow whose media id is the file source's too.
struct Project {
    com::ComPtr<WellspringDouble> sources = com::MakeObject<WellspringDouble>();
    com::ComPtr<MenuMgrDouble> menus = com::MakeObject<MenuMgrDouble>();
    com::ComPtr<OptionDouble> options = com::MakeObject<OptionDouble>();
    com::ComPtr<SourceDouble> film, set, slideshow;

    Project()
    {
        sources->all.push_back(com::MakeObject<SourceDouble>(MST_TITLESET, u"empty", 0));
        film = com::MakeObject<SourceDouble>(MST_FILE, u"clip", 2000);
        film->chapters = {0, 1000};
        set = com::MakeObject<SourceDouble>(MST_TITLESET, u"set", 0);
        slideshow = com::MakeObject<SourceDouble>(MST_SLIDESHOW, u"clip", 1500);
        set->children.push_back(slideshow);
        sources->all.push_back(film);
        sources->all.push_back(set);

        // Main page: two buttons toward the two titles, with exit animations.
        auto main = com::MakeObject<MenuPageDouble>(MENU_PAGE_MAIN, 0, 400, 1000, 400);
        main->AddButton(100, 200, 300, 80, LinkDouble{nullptr, film.Get(), -1});
        main->AddButton(100, 400, 300, 80, LinkDouble{nullptr, set.Get(), -1});
        menus->mainPage = main;
        // Chapter page of the first title: a frame per chapter.
        auto chapters = com::MakeObject<MenuPageDouble>(MENU_PAGE_CHAPTER, 0, 0, 1000, 0);
        chapters->range[0] = 0;
        chapters->range[2] = 0;
        chapters->AddFrame(100, 200, 300, 200, LinkDouble{nullptr, film.Get(), 0});
        chapters->AddFrame(500, 200, 300, 200, LinkDouble{nullptr, film.Get(), 1});
        menus->chapterPages = {{chapters}};
    }
    // A title page showing the second title, reached by a third button of the main page.
    void AddTitlePage()
    {
        auto titles = com::MakeObject<MenuPageDouble>(MENU_PAGE_TITLE, 0, 0, 1000, 0);
        titles->range[0] = titles->range[1] = 1;
        titles->AddFrame(100, 200, 300, 200, LinkDouble{nullptr, set.Get(), -1});
        menus->titlePages = {titles};
        menus->mainPage->AddButton(100, 600, 300, 80, LinkDouble{titles.Get(), nullptr, -1});
    }
    HRESULT Initialize(IPressmark* pressmark)
    {
        return pressmark->Initialize(static_cast<IWellspring*>(sources.Get()), static_cast<IMenuMgr*>(menus.Get()),
                                     static_cast<IProjectOption*>(options.Get()));
    }
};

bool FolderIsEmpty(const std::string& folder)
{
    return std::filesystem::is_empty(folder);
}

class PressmarkBuild : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.Ready()); }
    ScratchProgram program;
    testsupport::TempFolder temp;
    testsupport::TempFolder output;
    base::Bstr TempArg() const { return base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")); }
    base::Bstr DvdArg() const { return base::Bstr(base::Utf8ToUtf16(output.Path())); }
};

// The whole road: titles, menus with highlights, the disc structure. The DVD
// opens in libdvdnav, starts in the main menu, each button lands in its
// title (the empty title set ahead of them shifts nothing), the chapter menu
// reaches the second chapter, and every VOB is the format of the settings.
TEST_F(PressmarkBuild, ProjectBecomesANavigableDvd)
{
    Project project;
    auto pressmark = program.MakePressmark();
    ASSERT_TRUE(pressmark);
    ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
    // A first-play file left by an earlier build is not this project's.
    ASSERT_TRUE(base::WriteFileText(temp.File("fpc.mpg"), "stale"));
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
    EXPECT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), E_FAIL);
    ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
    EXPECT_TRUE(FolderIsEmpty(temp.Path()));
    const std::string log = program.TakeLog();
    EXPECT_NE(log.find("video 1024x768 1"), std::string::npos) << log;
    EXPECT_NE(log.find("source clip"), std::string::npos) << log;
    EXPECT_EQ(project.slideshow->released, 1);
    ASSERT_EQ(pressmark->Stop(), S_OK);

    testsupport::DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(output.Path()));
    ASSERT_EQ(nav.TitleCount(), 2);
    EXPECT_EQ(nav.ChapterCount(1), 2);
    EXPECT_EQ(nav.ChapterCount(2), 1);
    std::uint64_t first = 0, second = 0;
    nav.ChapterTimes(1, &first);
    nav.ChapterTimes(2, &second);
    EXPECT_NEAR(first / 90000.0, 2.0, 0.3);  // the file source
    EXPECT_NEAR(second / 90000.0, 1.5, 0.3); // the slideshow, not a second copy of the file
    testsupport::CheckRoutes(output.Path(),
                             {
                                 {{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 2, .vmgm = 1},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 2}},
                                 // The title's chapter menu: a frame per chapter, the second one
                                 // plays from chapter 2.
                                 {{.press = Step::Start, .kind = DvdPlace::Menu},
                                  {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 1},
                                  {.press = Step::ChapterMenu, .kind = DvdPlace::Menu, .buttons = 2, .vmgm = 0},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 1, .part = 2}},
                             });

    testsupport::ExpectNtscDvdStreams(output.Path() + "/VIDEO_TS", {"VTS_01_1.VOB", "VTS_02_1.VOB", "VIDEO_TS.VOB"});
}

// A first-play clip becomes a title of its own that the disc starts with.
TEST_F(PressmarkBuild, FirstPlayClipStartsTheDisc)
{
    Project project;
    project.sources->fpc = com::MakeObject<SourceDouble>(MST_FILE, u"intro", 1000);
    auto pressmark = program.MakePressmark();
    ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
    ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
    EXPECT_NE(program.TakeLog().find("source intro"), std::string::npos);
    EXPECT_TRUE(FolderIsEmpty(temp.Path()));
    pressmark->Stop();
    testsupport::DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(output.Path()));
    ASSERT_EQ(nav.TitleCount(), 3);
    testsupport::CheckRoutes(output.Path(), {{{.press = Step::Start, .kind = DvdPlace::Title, .title = 3}}});
}

// Play mode 1 starts with title 1 and plays the titles in a row, then shows
// the main menu; play mode 2 starts with the menu and brings a title back to
// the title page that shows it, or to the main menu when no title page shows
// it (play mode 0 would go on to title 2).
TEST_F(PressmarkBuild, PlayModesOneAndTwoLeadThroughTheDisc)
{
    const std::map<int, testsupport::DvdRoute> routes = {
        {1,
         {{.press = Step::Start, .kind = DvdPlace::Title, .title = 1},
          {.press = Step::PlayOn, .arg = 1, .kind = DvdPlace::Title, .title = 2},
          {.press = Step::PlayOn, .arg = 2, .kind = DvdPlace::Menu, .buttons = 2, .vmgm = 1}}},
        {2,
         {{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 3},
          {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 1},
          {.press = Step::PlayOn, .arg = 1, .kind = DvdPlace::Menu, .buttons = 3, .vmgm = 1},
          {.press = Step::Button, .arg = 3, .kind = DvdPlace::Menu, .buttons = 1, .vmgm = 1},
          {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 2},
          {.press = Step::PlayOn, .arg = 2, .kind = DvdPlace::Menu, .buttons = 1, .vmgm = 1}}},
    };
    for (const auto& [mode, route] : routes) {
        SCOPED_TRACE(mode);
        Project project;
        project.options->playMode = mode;
        if (mode == 2) project.AddTitlePage();
        auto pressmark = program.MakePressmark();
        ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
        ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
        ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
        pressmark->Stop();
        testsupport::CheckRoutes(output.Path(), {route});
    }
}

// Without menu pages the disc plays its titles and then stops, as a player
// expects; nothing calls a menu the disc does not have.
TEST_F(PressmarkBuild, DiscWithoutMenusStopsAfterItsTitles)
{
    struct Case {
        const char* what;
        int playMode;
        bool twoTitles;
        std::vector<int> titles;
    };
    const Case cases[] = {
        {"one title", 0, false, {1}},
        {"two titles", 0, true, {1, 2}},
        {"two titles, each back to its menu", 2, true, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        project.menus->mainPage = nullptr;
        project.menus->chapterPages.clear();
        project.options->playMode = c.playMode;
        if (!c.twoTitles) project.sources->all.pop_back();
        auto pressmark = program.MakePressmark();
        ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
        ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
        ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
        pressmark->Stop();
        testsupport::DvdNavProbe nav;
        ASSERT_TRUE(nav.Open(output.Path()));
        std::vector<int> titles;
        EXPECT_TRUE(nav.PlaysToStop(std::chrono::seconds(20), &titles));
        EXPECT_EQ(titles, c.titles);
    }
}

// A highlight whose element draws nothing keeps its button with an empty
// shape: the build completes and the menu has all its buttons.
TEST_F(PressmarkBuild, HighlightWithoutAPictureKeepsItsButton)
{
    Project project;
    project.menus->mainPage->buttons[0]->noPicture = true;
    auto pressmark = program.MakePressmark();
    ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
    ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
    pressmark->Stop();
    testsupport::CheckRoutes(output.Path(), {{{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 2}}});
}

// Folders the build cannot make or write fail it before anything is
// encoded; the error step names the folder and the system's reason.
TEST_F(PressmarkBuild, UnwritableFoldersFailBeforeEncoding)
{
    const std::string blocker = output.File("blocker");
    ASSERT_TRUE(base::WriteFileText(blocker, "a file, not a folder"));
    struct Case {
        const char* what;
        std::string temp, dvd, named;
    };
    const Case cases[] = {
        {"temporary folder", blocker + "/temp/", output.File("DVD"), blocker + "/temp/"},
        {"DVD folder", temp.Path() + "/", blocker + "/DVD", blocker + "/DVD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        auto pressmark = program.MakePressmark();
        ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
        ASSERT_EQ(
            pressmark->Start(base::Bstr(base::Utf8ToUtf16(c.temp)).Get(), base::Bstr(base::Utf8ToUtf16(c.dvd)).Get()),
            S_OK);
        EXPECT_EQ(WaitForEnd(pressmark.Get()), DVDOS_ERROR);
        PressmarkStep step = DVDOS_NONE;
        INT stepProc = 0, totalProc = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
        EXPECT_EQ(base::Utf16ToUtf8(name.View()), c.named + ": Not a directory");
        EXPECT_EQ(program.TakeLog().find("source"), std::string::npos);
        pressmark->Stop();
    }
}

// Pause and resume reach the converter only while a file is encoded.
TEST_F(PressmarkBuild, PauseAndResumeWhileEncoding)
{
    Project project;
    program.SetFrameDelay(10);
    auto pressmark = program.MakePressmark();
    ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
    PressmarkStep step = DVDOS_NONE;
    for (int i = 0; i < 2000 && step != DVDOS_CREATEVIDEOFILE; ++i) {
        INT stepProc = 0, totalProc = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(step, DVDOS_CREATEVIDEOFILE);
    EXPECT_EQ(pressmark->Pause(), S_OK);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pressmark->Resume(), S_OK);
    program.SetFrameDelay(0);
    EXPECT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
    EXPECT_EQ(pressmark->Pause(), E_FAIL);
    EXPECT_EQ(pressmark->Resume(), E_FAIL);
    pressmark->Stop();
}

// Stop during titles, menus and the structure: the build ends as stopped
// and leaves no temporary file.
TEST_F(PressmarkBuild, StopInEachStepEndsCleanly)
{
    for (PressmarkStep wanted : {DVDOS_CREATEVIDEOFILE, DVDOS_CREATEMENUFILE, DVDOS_BUILDDVD}) {
        SCOPED_TRACE(static_cast<int>(wanted));
        for (const char* folder : {"/VIDEO_TS", "/AUDIO_TS"}) std::filesystem::remove_all(output.Path() + folder);
        Project project;
        program.SetFrameDelay(wanted == DVDOS_BUILDDVD ? 0 : 15);
        project.options->playModeDelayMs = wanted == DVDOS_BUILDDVD ? 400 : 0;
        auto pressmark = program.MakePressmark();
        ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
        ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
        PressmarkStep step = DVDOS_NONE;
        for (int i = 0; i < 6000 && step != wanted && step != DVDOS_COMPLETE && step != DVDOS_ERROR; ++i) {
            INT stepProc = 0, totalProc = 0;
            base::Bstr name;
            pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(step, wanted); // else the stop below proves nothing about this step
        EXPECT_EQ(pressmark->Stop(), S_OK);
        INT stepProc = 0, totalProc = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
        EXPECT_EQ(step, DVDOS_STOP);
        EXPECT_TRUE(FolderIsEmpty(temp.Path()));
        EXPECT_FALSE(base::DirectoryExists(output.Path() + "/VIDEO_TS"));
        EXPECT_FALSE(base::DirectoryExists(output.Path() + "/AUDIO_TS"));
        project.options->playModeDelayMs = 0;
        // A stopped object builds again.
        if (wanted == DVDOS_CREATEVIDEOFILE) {
            program.SetFrameDelay(0);
            ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
            EXPECT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
            pressmark->Stop();
        }
    }
    program.SetFrameDelay(0);
}

// Releasing the object mid-build stops and joins its thread first.
TEST_F(PressmarkBuild, ReleaseDuringABuildStopsIt)
{
    Project project;
    program.SetFrameDelay(15);
    auto pressmark = program.MakePressmark();
    ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
    ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
    std::this_thread::sleep_for(200ms);
    pressmark.Reset();
    program.SetFrameDelay(0);
    EXPECT_TRUE(FolderIsEmpty(temp.Path()));
}

// Projects the disc cannot hold fail before any file is encoded.
TEST_F(PressmarkBuild, ProjectsBeyondTheDiscFailBeforeEncoding)
{
    struct Case {
        const char* what;
        void (*shape)(Project&);
    };
    const Case cases[] = {
        {"too long at a fixed rate",
         [](Project& p) {
             p.film = nullptr;
             p.sources->all[1] = com::MakeObject<SourceDouble>(MST_FILE, u"long", 10LL * 3600000);
         }},
        {"too long to fit",
         [](Project& p) {
             p.options->quality = 0;
             p.sources->all[1] = com::MakeObject<SourceDouble>(MST_FILE, u"long", 30LL * 3600000);
         }},
        {"more than 99 titles",
         [](Project& p) {
             for (int i = 0; i < 99; ++i)
                 p.sources->all.push_back(com::MakeObject<SourceDouble>(MST_FILE, u"t" + base::IntToWStr(i), 1000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        c.shape(project);
        auto pressmark = program.MakePressmark();
        ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
        ASSERT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), S_OK);
        EXPECT_EQ(WaitForEnd(pressmark.Get()), DVDOS_ERROR);
        EXPECT_EQ(program.TakeLog().find("source"), std::string::npos);
        EXPECT_TRUE(FolderIsEmpty(temp.Path()));
        EXPECT_FALSE(base::DirectoryExists(output.Path() + "/VIDEO_TS"));
        pressmark->Stop();
    }
}

TEST_F(PressmarkBuild, InterfaceEdges)
{
    Project project;
    auto pressmark = program.MakePressmark();
    EXPECT_EQ(pressmark->Stop(), S_OK); // not initialised
    EXPECT_EQ(pressmark->Start(TempArg().Get(), DvdArg().Get()), E_FAIL);
    EXPECT_EQ(pressmark->Initialize(nullptr, nullptr, nullptr), E_POINTER);
    ASSERT_EQ(project.Initialize(pressmark.Get()), S_OK);
    EXPECT_EQ(pressmark->Pause(), E_FAIL);
    EXPECT_EQ(pressmark->GetOutputProc(nullptr, nullptr, nullptr, nullptr), S_OK);
    LONGLONG tempSpace = 0, dvdSpace = 0;
    // One hour of titles, no menus, quality 1.
    project.menus->mainPage = nullptr;
    project.menus->chapterPages.clear();
    project.sources->all = {com::MakeObject<SourceDouble>(MST_FILE, u"hour", 3600000)};
    ASSERT_EQ(pressmark->GetOutputSpace(&tempSpace, &dvdSpace), S_OK);
    EXPECT_EQ(dvdSpace, 2207);
    EXPECT_EQ(tempSpace, 2697);
    LONGLONG video = 0, slides = 0, menus = 0;
    project.sources->all.push_back(project.set);
    ASSERT_EQ(pressmark->GetOutputSpaceEx(&video, &slides, &menus), S_OK);
    EXPECT_EQ(video, 2304000000LL);
    EXPECT_EQ(slides, 960000LL);
    EXPECT_EQ(menus, 0);
    project.sources->all.clear();
    ASSERT_EQ(pressmark->GetOutputSpace(&tempSpace, &dvdSpace), S_OK);
    EXPECT_EQ(dvdSpace, 0);
}

} // namespace
