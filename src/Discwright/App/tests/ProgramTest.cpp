// The program as a person meets it: the main window with its four steps,
// the step buttons, hosted pages, and a second start that hands its project
// to the running program (both started as child processes of the test).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "App/MainForm.h"
#include "App/Startup.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"
#include "Shell/CommonFun.h"
#include "Shell/MainWindow.h"
#include "base/WString.h"

// Tests the program at three levels. MainWindowTest drives a window inside the test process with
// scripted clicks and keys, the StartUp tests run the start-up hook in fresh folders and read back
// the settings, and SecondStart launches the built program as child processes and watches its
// window from outside. The environment variables, the program settings, the current language and
// the registered step pages belong to the whole process, so tests set or reset those they depend
// on.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;

pid_t Spawn(const std::vector<std::string>& args)
{
    // posix_spawn wants a null-terminated array of mutable pointers. The pointers borrow from
    // args, which outlives the call. Passing environ hands the child the HOME and XDG folders that
    // ProgramEnvironment set, so the children and the test share one set of settings.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

HWND WaitForMainWindow(std::chrono::seconds limit)
{
    // The window appears in another process, which gives no signal to wait on, so the class name
    // is looked up every 100 ms. The result is null once the limit has passed.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (HWND w = FindWindowW(app::kMainWindowClass, nullptr)) return w;
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

std::u16string TitleOf(HWND window)
{
    // The title can hold a full project path, over 300 characters in the hand-over test, so the
    // buffer is far larger than a usual caption. A length of zero or less gives an empty string.
    std::vector<WCHAR> text(8192);
    const int n = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return std::u16string(text.data(), n > 0 ? n : 0);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::RunStartupHook();
        m_window = vcl::New<app::TDVDFrmMain>(vcl::Application());
        // The callback reads m_hasSource at each call, so a test opens the steps by setting the
        // flag and then calling ProjectPartChanged.
        m_window->HasTitleWithSource = [this] { return m_hasSource; };
        m_window->Show();
        m_user.WaitIdle();
    }
    void TearDown() override
    {
        delete m_window;
        // The pages are static to the window class. A test may register a factory that captures
        // its own local variables by reference, and such a factory must not be left for the next
        // test.
        for (int i = 0; i < app::kStepCount; ++i) app::TDVDFrmMain::SetStepPage(static_cast<app::TStep>(i), {});
    }
    vcl::TControl& Button(const char16_t* name) { return m_user.Control(*m_window, name); }

    ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user;
    app::TDVDFrmMain* m_window = nullptr;
    bool m_hasSource = false;
};

TEST_F(MainWindowTest, ShowsFourStepsWithOnlyTheSourcesOpenAtFirst)
{
    // Each step has two buttons at the same index of these arrays: the pressed one shows while its
    // step is current, the normal one otherwise. At the start that is pressed[0] for the sources,
    // with the other three steps showing normal, disabled buttons.
    const char16_t* normal[] = {u"btnSource", u"btnMenu", u"btnPreview", u"btnBurn"};
    const char16_t* pressed[] = {u"BtnSource1", u"BtnMenu1", u"BtnPreview1", u"BtnBurnpreset1"};
    EXPECT_TRUE(m_user.StateOf(Button(pressed[0])).showing);
    EXPECT_FALSE(m_user.StateOf(Button(normal[0])).showing);
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(m_user.StateOf(Button(normal[i])).showing) << i;
        EXPECT_FALSE(m_user.StateOf(Button(normal[i])).enabled) << i;
    }
    EXPECT_EQ(m_window->Width(), 1010);
    EXPECT_EQ(m_window->Height(), 705);
    // The window is the one a second start looks for.
    EXPECT_EQ(FindWindowW(app::kMainWindowClass, nullptr), m_window->Handle());
}

TEST_F(MainWindowTest, StepsOpenOnceATitleHasASourceAndSwitchTheirPages)
{
    int previewPagesMade = 0;
    app::TDVDFrmMain::SetStepPage(app::stBurn, {[](vcl::TCustomForm* owner) {
                                      auto* page = new shell::TStepPageForm(owner, 0);
                                      page->SetName(u"BurnPage");
                                      return page;
                                  }});
    // The trailing true marks a page that is freed on leaving its step. The burn page above is
    // registered without it and is therefore kept.
    app::TDVDFrmMain::SetStepPage(app::stPreview, {[&](vcl::TCustomForm* owner) {
                                                       ++previewPagesMade;
                                                       return new shell::TStepPageForm(owner, 0);
                                                   },
                                                   true});

    // The button is still disabled here, so the click must leave the current step alone.
    m_user.Click(Button(u"btnBurn"));
    EXPECT_EQ(m_window->CurrentStep(), app::stSource); // not open yet

    m_hasSource = true;
    m_window->ProjectPartChanged();
    EXPECT_TRUE(m_user.StateOf(Button(u"btnBurn")).enabled);
    m_user.Click(Button(u"btnBurn"));
    m_user.WaitIdle();
    ASSERT_EQ(m_window->CurrentStep(), app::stBurn);
    EXPECT_TRUE(m_user.StateOf(Button(u"BtnBurnpreset1")).showing);
    EXPECT_TRUE(m_user.StateOf(Button(u"btnSource")).showing);
    vcl::TCustomForm* burn = m_window->StepPage(app::stBurn);
    ASSERT_NE(burn, nullptr);
    EXPECT_TRUE(burn->Visible());
    const RECT r = m_window->PageRect(app::stBurn);
    EXPECT_EQ(burn->Left(), r.left);
    EXPECT_EQ(burn->Top(), 79);
    // The page is 18 pixels narrower than the 1010 pixel window, which makes 992.
    EXPECT_EQ(burn->Width(), 1010 - 18);

    // The preview page is made for every visit and freed on leaving it.
    m_user.Click(Button(u"btnPreview"));
    // Going to the menu step leaves the preview, so its page pointer must be null afterwards,
    // while the burn page is merely hidden.
    m_user.Click(Button(u"btnMenu"));
    EXPECT_EQ(m_window->StepPage(app::stPreview), nullptr);
    EXPECT_FALSE(burn->Visible());
    m_user.Click(Button(u"btnPreview"));
    // The two clicks on btnPreview are separated by a visit to the menu step, so the factory ran
    // once for each.
    EXPECT_EQ(previewPagesMade, 2);
    m_user.Click(Button(u"btnBurn"));
    // The same pointer as before the preview and menu visits shows that the page was reused and
    // not made again.
    EXPECT_EQ(m_window->StepPage(app::stBurn), burn); // kept
}

// The step buttons take no focus; their numbers are their access letters,
// with Alt or (where the focused control types no digits) alone.
TEST_F(MainWindowTest, AltAndAStepsNumberChangeTheStep)
{
    app::TDVDFrmMain::SetStepPage(app::stBurn,
                                  {[](vcl::TCustomForm* owner) { return new shell::TStepPageForm(owner, 0); }});
    m_user.Key(Qt::Key_4, Qt::AltModifier);
    m_user.WaitIdle();
    EXPECT_EQ(m_window->CurrentStep(), app::stSource); // not open yet

    m_hasSource = true;
    m_window->ProjectPartChanged();
    const struct {
        Qt::Key key;
        app::TStep step;
    } cases[] = {{Qt::Key_4, app::stBurn}, {Qt::Key_2, app::stMenu}, {Qt::Key_1, app::stSource}};
    // The window starts on the source step, and each key asks for a step other than the current
    // one: 4 to burn, 2 to menu, 1 back to source. No case can pass by the window staying where it
    // was. The menu step has no page registered here and still becomes current.
    for (const auto& c : cases) {
        m_user.Key(c.key, Qt::AltModifier);
        m_user.WaitIdle();
        EXPECT_EQ(m_window->CurrentStep(), c.step) << c.key;
    }
}

TEST_F(MainWindowTest, FrameButtonsMaximizeAndRestore)
{
    m_user.Click(Button(u"btnMax"));
    m_user.WaitIdle();
    EXPECT_EQ(m_window->WindowState(), vcl::wsMaximized);
    // Only one of btnMax and btnRestore shows at a time, according to the window state.
    EXPECT_FALSE(m_user.StateOf(Button(u"btnMax")).showing);
    m_user.Click(Button(u"btnRestore"));
    m_user.WaitIdle();
    EXPECT_EQ(m_window->WindowState(), vcl::wsNormal);
    EXPECT_TRUE(m_user.StateOf(Button(u"btnMax")).showing);

    // A double click on the caption band does the same, and the buttons follow.
    m_user.DoubleClick(*m_window, POINT{400, 10});
    m_user.WaitIdle();
    EXPECT_EQ(m_window->WindowState(), vcl::wsMaximized);
    EXPECT_TRUE(m_user.StateOf(Button(u"btnRestore")).showing);
    m_user.DoubleClick(*m_window, POINT{400, 10});
    m_user.WaitIdle();
    EXPECT_EQ(m_window->WindowState(), vcl::wsNormal);
    EXPECT_TRUE(m_user.StateOf(Button(u"btnMax")).showing);
}

// The whole band of the caption and the step buttons, where no button is,
// moves the window and maximizes it on a double click, as the caption does.
TEST_F(MainWindowTest, ADoubleClickBetweenTheStepButtonsMaximizesAndRestores)
{
    RECT r;
    GetWindowRect(m_window->Handle(), &r);
    const int w = r.right - r.left;
    // Relative to the window's corner. With the starting width of 1010 this is x = 810, ten pixels
    // above the lower end of the band.
    const POINT below{w - 200, app::TDVDFrmMain::kBandHeight - 10}; // under the frame buttons, right of the steps
    // WM_NCHITTEST takes screen coordinates, so the window's corner is added, while DoubleClick
    // below is given the point relative to the window.
    EXPECT_EQ(SendMessageW(m_window->Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + below.x, r.top + below.y)),
              HTCAPTION);
    m_user.DoubleClick(*m_window, below);
    m_user.WaitIdle();
    EXPECT_EQ(m_window->WindowState(), vcl::wsMaximized);
    m_user.DoubleClick(*m_window, below);
    m_user.WaitIdle();
    EXPECT_EQ(m_window->WindowState(), vcl::wsNormal);
    EXPECT_TRUE(m_user.StateOf(Button(u"btnMax")).showing);
}

// Once the start-up work is done every control of the window is usable,
// except the steps that wait for a title with a source.
TEST_F(MainWindowTest, TheEndOfTheStartUpEnablesTheControlsButTheStepsStillWaitForASource)
{
    const char16_t* others[] = {u"btnOptions", u"btnHelp", u"BtnMainMenu", u"btnMin"};
    // Disabled by hand first, so that finding them enabled later can only come from the message.
    for (const char16_t* name : others) Button(name).SetEnabled(false);
    // The message is posted and not sent, so it is handled from the queue while WaitIdle runs.
    PostMessageW(m_window->Handle(), app::WM_CHECKUPDATE, 0, 0);
    m_user.WaitIdle();
    for (const char16_t* name : others) EXPECT_TRUE(m_user.StateOf(Button(name)).enabled) << m_user.Narrow(name);
    EXPECT_TRUE(m_user.StateOf(Button(u"btnSource")).enabled);
    // m_hasSource is still false, so enabling the controls must not open these three steps as
    // well.
    for (const char16_t* name : {u"btnMenu", u"btnPreview", u"btnBurn"})
        EXPECT_FALSE(m_user.StateOf(Button(name)).enabled) << m_user.Narrow(name);
}

TEST_F(MainWindowTest, FrameEdgesSizeAndTheCaptionBandMoves)
{
    RECT r;
    GetWindowRect(m_window->Handle(), &r);
    // Takes a point relative to the window and returns the hit code for it. The rectangle is read
    // once, which holds because nothing in this test moves or sizes the window.
    auto hit = [&](int x, int y) {
        return SendMessageW(m_window->Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + x, r.top + y));
    };
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The probes lie two pixels inside the frame. Corners are asked at both edges at once and
    // sides at the middle of their length: at the starting size of 1010x705 the top edge is probed
    // at (505, 2) and the left edge at (2, 352).
    EXPECT_EQ(hit(2, 2), HTTOPLEFT);
    EXPECT_EQ(hit(w - 2, 2), HTTOPRIGHT);
    EXPECT_EQ(hit(2, h - 2), HTBOTTOMLEFT);
    EXPECT_EQ(hit(w - 2, h - 2), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(w / 2, 2), HTTOP);
    EXPECT_EQ(hit(w / 2, h - 2), HTBOTTOM);
    EXPECT_EQ(hit(2, h / 2), HTLEFT);
    EXPECT_EQ(hit(w - 2, h / 2), HTRIGHT);
    // Fifteen pixels down is past the sizing edge but still in the caption band, so the same x
    // that gave HTTOP now gives HTCAPTION.
    EXPECT_EQ(hit(w / 2, 15), HTCAPTION);
    EXPECT_EQ(hit(w / 2, h / 2), HTCLIENT);
    vcl::TControl& close = Button(u"btnClose");
    // The button lies in the caption band. If its area answered HTCAPTION, a press there would
    // start moving the window and not reach the button.
    EXPECT_EQ(hit(close.Left() + 5, close.Top() + 5), HTCLIENT); // the button takes the click
}

TEST(StartUp, SettingsSeededPerUserAndWorkFoldersMade)
{
    ProgramEnvironment env;
    app::RunStartupHook();
    // ProgramEnvironment points XDG_CONFIG_HOME at its config folder, so the settings land there
    // and not in the real user's home.
    const fs::path settings = env.Root() / "config/Discwright/Discwright.ini";
    ASSERT_TRUE(fs::exists(settings));
    EXPECT_EQ(base::Utf16ToUtf8(lx::ProgramConfig.IniFile), settings.string());
    EXPECT_EQ(lx::ProgramConfig.ReadString(u"Product", u"ProductName", u""), u"Discwright");
    // Projects under the documents folder; what can be made again under the cache folder.
    const std::string docs = base::Utf16ToUtf8(shell::GetUserDocumentsPath());
    // The trailing slash matters, because the folder names below are appended as plain text and
    // the stored settings end in a slash too.
    const std::string cache = (env.Root() / "cache/Discwright/").string();
    const auto setting = [](const char16_t* section, const char16_t* key) {
        return base::Utf16ToUtf8(lx::ProgramConfig.ReadString(section, key, u""));
    };
    EXPECT_EQ(setting(u"Temp", u"PrjBak"), docs + "Discwright/ProjectBak.vdw");
    EXPECT_EQ(setting(u"Temp", u"Thumbnail"), cache + "Thumbnail/");
    EXPECT_EQ(setting(u"Temp", u"ChapterThumbnail"), cache + "ChapterThumbnail/");
    EXPECT_EQ(setting(u"Output", u"TempPath"), cache + "Temp/");
    for (const char* folder : {"Thumbnail", "ChapterThumbnail", "Temp"}) {
        EXPECT_TRUE(fs::is_directory(cache + folder)) << folder;
        // The folders must be absent from the documents folder as well as present in the cache, so
        // making them in both places would fail.
        EXPECT_FALSE(fs::exists(docs + "Discwright/" + folder)) << folder;
    }
}

TEST(StartUp, ATemporaryFolderOfEarlierVersionsMovesToTheCacheOneChosenStays)
{
    ProgramEnvironment env;
    // This first run creates the settings, so the runs in the loop act as later starts that find a
    // stored value.
    app::RunStartupHook();
    const std::u16string docs = shell::GetUserDocumentsPath();
    const std::u16string cacheTemp = base::Utf8ToUtf16((env.Root() / "cache/Discwright/Temp/").string());
    const struct {
        std::u16string stored, after;
    } cases[] = {
        {docs + u"Discwright/Temp/", cacheTemp},
        {docs + u"Chosen/", docs + u"Chosen/"},
    };
    // A stored path equal to the documents folder's Discwright/Temp/ is replaced by the cache
    // path. Another folder under the documents, such as Chosen/, comes back unchanged, so the
    // match is on that one path and not on the documents folder in general.
    for (const auto& c : cases) {
        lx::ProgramConfig.WriteString(u"Output", u"TempPath", c.stored);
        app::RunStartupHook();
        EXPECT_EQ(lx::ProgramConfig.ReadString(u"Output", u"TempPath", u""), c.after) << base::Utf16ToUtf8(c.stored);
    }
}

TEST(StartUp, TheFirstStartSpeaksTheDesktopsLanguageAndLaterStartsKeepTheChoice)
{
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char16_t* language;
    } cases[] = {
        {"", "", "de_DE.UTF-8", u"DEU"},
        {"", "fr_CA.UTF-8", "de_DE.UTF-8", u"FRA"},
        {"es_MX", "fr_FR", "de_DE", u"ESP"},
        {"", "", "de", u"DEU"},
        {"", "", "pt_BR.UTF-8", u"ENU"},
        {"", "", "C", u"ENU"},
        {"", "", "", u"ENU"},
    };
    // LC_ALL wins over LC_MESSAGES and that over LANG, with an empty value counting as not set. So
    // es_MX in LC_ALL gives ESP although the others name French and German, and fr_CA.UTF-8 gives
    // FRA because only the language part counts. pt_BR, C and no value at all fall back to ENU.
    for (const auto& c : cases) {
        // A new environment for each case gives an empty settings folder, so every case is a first
        // start with no language stored.
        ProgramEnvironment env;
        ::setenv("LC_ALL", c.all, 1);
        ::setenv("LC_MESSAGES", c.messages, 1);
        ::setenv("LANG", c.lang, 1);
        app::RunStartupHook();
        EXPECT_EQ(lx::ProgramConfig.ReadString(u"Product", u"DefLanguage", u""), c.language) << c.lang;
        EXPECT_EQ(lx::LanguageMgr()->Current->Id, c.language) << c.lang;
    }
    // LC_ALL and LC_MESSAGES are still empty from the last case, so LANG alone decides the first
    // start here.
    ProgramEnvironment env;
    ::setenv("LANG", "de_DE.UTF-8", 1);
    app::RunStartupHook();
    // The stored choice differs from the German desktop, so the second run shows which of the two
    // wins.
    lx::ProgramConfig.WriteString(u"Product", u"DefLanguage", u"FRA");
    app::RunStartupHook();
    EXPECT_EQ(lx::LanguageMgr()->Current->Id, u"FRA");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
    // The current language belongs to the whole process, and tests that run later would otherwise
    // get French.
    lx::SelectLanguage(u"ENU");
}

TEST(StartUp, ASettingsFileThatCannotBeWrittenDoesNotStopTheStart)
{
    ProgramEnvironment env;
    // A folder where the file should be refuses every write, whoever runs the test.
    fs::create_directories(env.Root() / "config/Discwright/Discwright.ini");
    // The hook has to carry on without its settings file. The empty PrjBak read next confirms that
    // the seeded value really was not available, so the window below comes up without it.
    EXPECT_NO_THROW(app::RunStartupHook());
    EXPECT_TRUE(lx::ProgramConfig.ReadString(u"Temp", u"PrjBak", u"").empty());
    // The window still comes up.
    testsupport::ScriptedUser user;
    auto* window = vcl::New<app::TDVDFrmMain>(vcl::Application());
    window->Show();
    user.WaitIdle();
    EXPECT_TRUE(user.StateOf(user.Control(*window, u"BtnSource1")).showing);
    delete window;
}

TEST(SecondStart, HandsItsProjectToTheRunningProgram)
{
    ProgramEnvironment env;
    // A path far longer than the old 255-character limits.
    fs::path project = env.Root() / "home";
    // Six nested folders of 50 letters each, aaa... to fff..., add 306 characters with their
    // separators, and the file name adds 20 more. Each single name stays short, so the total
    // length is what gets tested.
    for (int i = 0; i < 6; ++i) project /= std::string(50, static_cast<char>('a' + i));
    fs::create_directories(project);
    project /= "Holiday project.vdw";
    // Written before the first program starts, so the file is complete when the path is handed
    // over.
    ASSERT_TRUE(apptest::WriteEmptyProject(project));

    const pid_t first = Spawn({DW_PROGRAM});
    HWND window = WaitForMainWindow(30s);
    ASSERT_NE(window, nullptr) << "the program did not show its main window";

    // A second start without a project ends by itself and changes nothing.
    EXPECT_EQ(apptest::WaitExit(Spawn({DW_PROGRAM}), 15s), 0);
    // The title carries " - " only when a project is named, so its absence shows that the empty
    // second start opened nothing.
    EXPECT_EQ(TitleOf(window).find(u" - "), std::u16string::npos);

    const pid_t second = Spawn({DW_PROGRAM, project.string()});
    // Exit code 0 means the second start ended by itself within the limit. It does not mean that
    // the first program has already opened the project.
    EXPECT_EQ(apptest::WaitExit(second, 15s), 0);
    const std::u16string expected = base::Utf8ToUtf16(project.string());
    // The running program opens the project in its own time, so the title is polled for up to ten
    // seconds. The check after the loop reads it afresh, and on a timeout the failure shows the
    // title that was found.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (TitleOf(window).find(expected) == std::u16string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(TitleOf(window).find(expected), std::u16string::npos)
        << testsupport::ScriptedUser::Narrow(TitleOf(window));

    ::kill(first, SIGTERM);
    // WaitExit is negative only while the child still runs. A program ended by SIGTERM gives 128 +
    // 15 = 143, which counts as finished, so SIGKILL is used just for one that ignored the request
    // for ten seconds.
    if (apptest::WaitExit(first, 10s) < 0) {
        ::kill(first, SIGKILL);
        // Waiting again collects the killed child, so that it does not stay behind as a zombie.
        apptest::WaitExit(first, 5s);
    }
}

} // namespace
