// The project commands as a person uses them, on the main window with the
// real project servers: save, save as, new, open, the recent projects, the
// question before a project is replaced or the program closes, hand-overs,
// auto-save into the backup and its restoring after the program was killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "App/MainForm.h"
#include "App/MenuStep.h"
#include "App/ProjectCommands.h"
#include "App/Startup.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "ProgramEnvironment.h"
#include "Project/LedgerlyMgr.h"
#include "Project/MediaSrcPage.h"
#include "ScriptedUser.h"
#include "Shell/CommonFun.h"
#include "Shell/MsgBox.h"
#include "Shell/ProcessForm.h"
#include "base/WString.h"
#include "testing/MenuKeys.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;
using apptest::ProgramSession;

// Set in the child process of the crash test: the test that edits until it
// is killed runs only there.
constexpr char kCrashChildVariable[] = "DW_PROJECT_CRASH_CHILD";

std::u16string U16(const fs::path& path)
{
    return base::Utf8ToUtf16(path.string());
}

project::TProjectOption& Options()
{
    return project::LedgerlyMgr->Options();
}

std::vector<std::u16string> RecentList()
{
    std::vector<std::u16string> list;
    for (int i = 0; i < app::TRecentProjects::kCount; ++i)
        if (std::u16string entry = app::TRecentProjects::Entry(i); !entry.empty()) list.push_back(entry);
    return list;
}

class ProjectCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_docs = base::Utf16ToUtf8(shell::GetUserDocumentsPath());
        fs::create_directories(m_docs);
        m_session.Show();
    }
    bool Showing() { return m_user.StateOf(*m_session.m_window).showing; }

    ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{10s};
    ProgramSession m_session{m_user, 3600};
    fs::path m_docs;
};

TEST_F(ProjectCommandsTest, SaveAsSaveNewOpenAndTheRecentList)
{
    EXPECT_FALSE(m_session.m_commands->IsProjectModified());
    // An edit of the disc options alone is a change worth saving.
    Options().SetAspect(0);
    EXPECT_TRUE(m_session.m_commands->IsProjectModified());

    const fs::path first = m_docs / "First.vdw", second = m_docs / "Second.vdw";
    m_session.AnswerFile(u"SaveFile", first);
    m_session.ChooseMain({u"Save Project As..."});
    ASSERT_TRUE(fs::exists(first));
    EXPECT_FALSE(m_session.m_commands->IsProjectModified());
    EXPECT_EQ(m_session.ProjectPath(), U16(first));
    EXPECT_NE(m_session.m_window->Caption().find(U16(first)), std::u16string::npos);
    EXPECT_EQ(RecentList(), std::vector<std::u16string>{U16(first)});

    // Save of a named project writes its own file without a dialog.
    Options().SetQuality(2);
    m_session.ChooseMain({u"Save Project"});
    EXPECT_FALSE(m_session.m_commands->IsProjectModified());
    EXPECT_TRUE(m_user.PromptsSeen().size() == 1);

    // New: nothing to save, so no question; the project is empty and unnamed.
    m_session.ChooseMain({u"New Project"});
    EXPECT_EQ(m_session.ProjectPath(), u"");
    EXPECT_EQ(Options().GetAspect(), 1);

    Options().SetAspect(0);
    m_session.AnswerFile(u"SaveFile", second);
    m_session.ChooseMain({u"Save Project"}); // unnamed: asks for a file
    EXPECT_EQ(RecentList(), (std::vector<std::u16string>{U16(second), U16(first)}));

    m_session.ChooseMain({u"Open Recent", U16(first)});
    EXPECT_EQ(m_session.ProjectPath(), U16(first));
    EXPECT_EQ(Options().GetAspect(), 0);
    EXPECT_EQ(Options().GetQuality(), 2);
    EXPECT_FALSE(m_session.m_commands->IsProjectModified());
    EXPECT_EQ(RecentList(), (std::vector<std::u16string>{U16(first), U16(second)}));

    m_session.AnswerFile(u"OpenFile", second);
    m_session.ChooseMain({u"Open Project..."});
    EXPECT_EQ(m_session.ProjectPath(), U16(second));
    EXPECT_EQ(lx::ProgramConfig.ReadString(u"System", u"ProjectHistoryOpenPath", u""),
              lx::WideExtractFilePath(U16(second)));

    // A recent entry whose file is gone is offered for removal.
    fs::remove(first);
    m_session.AnswerBox(u"btnYes");
    m_session.ChooseMain({u"Open Recent", U16(first)});
    EXPECT_EQ(RecentList(), std::vector<std::u16string>{U16(second)});
    EXPECT_EQ(m_session.ProjectPath(), U16(second));
}

// The window has no menu bar: F10 opens the main menu, whose access letters
// choose its items, and F1 the help, wherever the focus is.
TEST_F(ProjectCommandsTest, F10OpensTheMainMenuByItsAccessLettersAndF1TheHelp)
{
    const fs::path file = m_docs / "Keys.vdw";
    m_session.AnswerFile(u"SaveFile", file);
    testsupport::WhenNextMenuShows([](QWidget* menu) {
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(menu, &letter);
    });
    m_user.Key(Qt::Key_F10);
    m_user.WaitUntil([&] { return fs::exists(file); }, "the project saved by Save Project As");
    EXPECT_EQ(m_session.ProjectPath(), U16(file));

    auto* help = dynamic_cast<vcl::TMenuItem*>(m_session.m_window->HelpMenu()->FindComponent(u"miHelp"));
    ASSERT_NE(help, nullptr);
    int helpShown = 0;
    help->OnClick = [&](vcl::TObject*) { ++helpShown; };
    m_user.Key(Qt::Key_F1);
    m_user.WaitIdle();
    EXPECT_EQ(helpShown, 1);
}

TEST_F(ProjectCommandsTest, AFailedSaveKeepsTheProjectUnsavedAndTheBackup)
{
    lx::ProgramConfig.WriteInteger(u"Option", u"AutoSaveSeconds", 1);
    m_session.ChooseMain({u"New Project"}); // the auto-save period as set now
    Options().SetAspect(0);
    const fs::path backup = base::Utf16ToUtf8(m_session.m_commands->BackupPath());
    m_user.WaitUntil([&] { return fs::exists(backup); }, "the backup is written");

    // A file whose folder is a file cannot be written.
    std::ofstream(m_docs / "NotAFolder") << "x";
    m_session.AnswerFile(u"SaveFile", m_docs / "NotAFolder" / "Lost.vdw");
    std::u16string notice;
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) {
        notice = box.Caption();
        m_user.Click(m_user.Control(box, u"btnOk"));
    });
    m_session.ChooseMain({u"Save Project As..."});
    EXPECT_FALSE(notice.empty()) << "the failed save is shown";
    EXPECT_TRUE(m_session.m_commands->IsProjectModified());
    EXPECT_EQ(m_session.ProjectPath(), u"");
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(RecentList().empty());
}

TEST_F(ProjectCommandsTest, YesWithTheSaveDialogCancelledOrABoxNotShownCancels)
{
    Options().SetQuality(0);

    // Closing: Yes, then the save dialog cancelled: the window stays.
    m_session.AnswerBox(u"btnYes");
    m_user.AnswerNextPrompt(u"SaveFile", {IDCANCEL, {}});
    m_session.m_window->Close();
    m_user.WaitIdle();
    EXPECT_TRUE(Showing());

    // New: the same, and the project is kept.
    m_session.AnswerBox(u"btnYes");
    m_user.AnswerNextPrompt(u"SaveFile", {IDCANCEL, {}});
    m_session.ChooseMain({u"New Project"});
    EXPECT_EQ(Options().GetQuality(), 0);

    // While another box is open the question is not shown: that is Cancel.
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) {
        m_session.m_commands->NewProject();
        m_user.Click(m_user.Control(box, u"btnOk"));
    });
    shell::ShowMsgBox(u"Information", u"Another question", shell::mkInfo, 1, 1);
    EXPECT_EQ(Options().GetQuality(), 0);

    // No: the project is replaced without saving.
    m_session.AnswerBox(u"btnNo");
    m_session.ChooseMain({u"New Project"});
    EXPECT_EQ(Options().GetQuality(), 1);
    EXPECT_FALSE(m_session.m_commands->IsProjectModified());
}

// What the person adds to the titles and what the chapter editor changes in
// the menus are worth saving: closing asks, and a save settles it.
TEST_F(ProjectCommandsTest, AddedSourcesAndAChangedMenuStructureAreWorthSaving)
{
    const fs::path clip = m_docs / "clip.mp4";
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -pix_fmt yuv420p '" +
                     clip.string() + "' </dev/null")
                        .c_str()),
        0);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a video imported into the first title",
         [&] {
             project::TFrmMediaSrc* page = m_session.m_window->Project().SourcePage();
             page->ImportInto(page->Title(0), {U16(clip)});
         }},
        {"the menu structure changed", [&] { m_session.m_window->MenuStep()->Editor()->StructureChanged = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(m_session.m_commands->IsProjectModified());
        c.change();
        m_user.WaitIdle();
        std::u16string asked;
        m_user.AnswerNextModal([&](vcl::TCustomForm& box) {
            asked = m_user.Text(m_user.Control(box, u"lblInfo"));
            m_user.Click(m_user.Control(box, u"btnCancel"));
        });
        m_session.m_window->Close();
        m_user.WaitIdle();
        EXPECT_EQ(lx::TranslateDef(u"INF_SavePrjNow", u""), asked);
        EXPECT_TRUE(Showing());
        m_session.AnswerFile(u"SaveFile", m_docs / "Worth.vdw");
        m_session.ChooseMain({u"Save Project As..."});
        EXPECT_FALSE(m_session.m_commands->IsProjectModified());
    }
}

TEST_F(ProjectCommandsTest, ARefusedHandOverDoesNotBlockLaterOnes)
{
    Options().SetAspect(0);
    const fs::path handed = m_docs / "Handed.vdw";
    m_session.AnswerFile(u"SaveFile", handed);
    m_session.ChooseMain({u"Save Project As..."});
    m_session.ChooseMain({u"New Project"});
    Options().SetQuality(0);

    auto handOver = [&] {
        const ATOM atom = GlobalAddAtomW(U16(handed).c_str());
        PostMessageW(m_session.m_window->Handle(), app::WM_OPENOUTERPROJ, 0, atom);
        m_user.WaitIdle();
    };
    // A hand-over while the save question of another is open is refused;
    // the first one is then cancelled.
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) {
        handOver();
        m_user.Click(m_user.Control(box, u"btnCancel"));
    });
    handOver();
    m_user.WaitIdle();
    EXPECT_EQ(m_session.ProjectPath(), u"");

    m_session.AnswerBox(u"btnNo");
    handOver();
    m_user.WaitUntil([&] { return m_session.ProjectPath() == U16(handed); }, "the hand-over is opened");
    EXPECT_EQ(Options().GetAspect(), 0);
}

// ---- Recent list ----

struct RecentCase {
    const char* what;
    std::vector<std::string> before;
    std::function<void(const fs::path& dir)> act;
    std::vector<std::string> after;
};

// A first argument that names no project file (a folder, a device, a file
// that is not there) is reported as any project that cannot be opened, and
// the program goes on with a new project.
class StartupArgumentTest : public ::testing::TestWithParam<std::string> {
protected:
    ProgramEnvironment m_env;
};

TEST_P(StartupArgumentTest, AnArgumentThatIsNoProjectIsReported)
{
    std::string argument = GetParam();
    if (argument.front() != '/') argument = (m_env.Root() / argument).string();
    lx::WideSetCommandLine(base::Utf8ToUtf16(std::string("\"") + DW_PROGRAM + "\" \"" + argument + "\""));
    testsupport::ScriptedUser user(20s);
    ProgramSession session(user, 3600);
    std::u16string notice;
    user.AnswerModal(u"MsgBoxForm", [&](vcl::TCustomForm& box) {
        notice = user.Text(user.Control(box, u"lblInfo"));
        user.Click(user.Control(box, u"btnOk"));
    });
    session.Show();
    user.WaitUntil([&] { return !notice.empty(); }, "the failure is shown");
    EXPECT_EQ(notice, u"The project could not be opened.");
    EXPECT_EQ(session.ProjectPath(), u"");
    EXPECT_TRUE(RecentList().empty());
}

INSTANTIATE_TEST_SUITE_P(NoProjectFile, StartupArgumentTest, ::testing::Values("home", "/dev/zero", "Missing.vdw"));

TEST(RecentProjects, AddRemoveAndMoveKeepTheOrder)
{
    ProgramEnvironment env;
    app::RunStartupHook();
    const fs::path dir = env.Root() / "home";
    for (const char* name : {"A", "B", "C", "D", "E", "N", "ProjectBak"})
        std::ofstream(dir / (std::string(name) + ".vdw")) << "<Project/>";
    auto add = [](const char* name) {
        return [name](const fs::path& d) { app::TRecentProjects::Add(U16(d / (std::string(name) + ".vdw"))); };
    };
    const std::vector<RecentCase> cases = {
        {"new in front", {"A", "B"}, add("N"), {"N", "A", "B"}},
        {"full list drops the oldest", {"A", "B", "C", "D", "E"}, add("N"), {"N", "A", "B", "C", "D"}},
        {"already listed: unchanged", {"A", "B", "C", "D", "E"}, add("C"), {"A", "B", "C", "D", "E"}},
        {"the backup never enters", {"A"}, add("ProjectBak"), {"A"}},
        {"a missing file never enters", {"A"}, add("Missing"), {"A"}},
        {"remove closes the gap",
         {"A", "B", "C"},
         [](const fs::path&) { app::TRecentProjects::Remove(1); },
         {"A", "C"}},
        {"remove the last", {"A", "B"}, [](const fs::path&) { app::TRecentProjects::Remove(1); }, {"A"}},
        {"move to front",
         {"A", "B", "C"},
         [](const fs::path&) { app::TRecentProjects::MoveToFront(2); },
         {"C", "A", "B"}},
    };
    for (const RecentCase& c : cases) {
        for (int i = 0; i < app::TRecentProjects::kCount; ++i)
            lx::ProgramConfig.DeleteKey(u"Projects", app::TRecentProjects::Key(i));
        for (size_t i = 0; i < c.before.size(); ++i)
            lx::ProgramConfig.WriteString(u"Projects", app::TRecentProjects::Key(static_cast<int>(i)),
                                          U16(dir / (c.before[i] + ".vdw")));
        c.act(dir);
        std::vector<std::u16string> expected;
        for (const std::string& name : c.after) expected.push_back(U16(dir / (name + ".vdw")));
        EXPECT_EQ(RecentList(), expected) << c.what;
    }
}

// ---- Crash recovery ----

// The program of the crash test's child process: edits while auto-save
// writes the backup, says so through a mark file, and goes on until killed.
TEST(CrashChild, EditsUntilKilled)
{
    const char* mark = std::getenv(kCrashChildVariable);
    if (!mark) GTEST_SKIP() << "runs only as the crash test's child process";
    ProgramEnvironment env(true);
    testsupport::ScriptedUser user(20s);
    ProgramSession session(user);
    session.Show();
    const fs::path backup = base::Utf16ToUtf8(session.m_commands->BackupPath());
    Options().SetAspect(0);
    user.WaitUntil([&] { return fs::exists(backup); }, "the backup is written");
    // The next edit reaches the backup too.
    const auto written = fs::last_write_time(backup);
    Options().SetQuality(2);
    user.WaitUntil([&] { return fs::last_write_time(backup) != written; }, "the backup is written again");
    std::ofstream(mark) << "ready";
    for (;;) user.WaitIdle();
}

TEST(CrashRecovery, TheNextStartOffersTheBackupAndRestoresIt)
{
    ProgramEnvironment env;
    const fs::path mark = env.Root() / "ready";
    ::setenv(kCrashChildVariable, mark.c_str(), 1);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CrashChild.EditsUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    ::unsetenv(kCrashChildVariable);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < end && apptest::WaitExit(child, 0ms) < 0)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(mark)) << "the child did not get its backup written";
    ::kill(child, SIGKILL);
    EXPECT_EQ(apptest::WaitExit(child, 10s), 128 + SIGKILL);

    testsupport::ScriptedUser user(20s);
    ProgramSession session(user, 3600);
    const fs::path backup = base::Utf16ToUtf8(session.m_commands->BackupPath());
    ASSERT_TRUE(fs::exists(backup));
    session.AnswerBox(u"btnYes");
    session.Show();
    user.WaitUntil([&] { return Options().GetQuality() == 2; }, "the backup is restored");
    EXPECT_EQ(Options().GetAspect(), 0);
    // Restored but not saved anywhere yet: Save asks for a file.
    EXPECT_EQ(session.ProjectPath(), u"");
    EXPECT_TRUE(session.m_commands->IsProjectModified());
    const fs::path saved = env.Root() / "home/Recovered.vdw";
    session.AnswerFile(u"SaveFile", saved);
    session.ChooseMain({u"Save Project"});
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(RecentList(), std::vector<std::u16string>{U16(saved)});
}

// No to the offer leaves the backup where it is: only a normal end of the
// program or the next auto-save takes its place.
TEST(CrashRecovery, NoToTheRestoreOfferLeavesTheBackup)
{
    ProgramEnvironment env;
    testsupport::ScriptedUser user(20s);
    fs::path backup;
    {
        ProgramSession first(user, 3600);
        backup = base::Utf16ToUtf8(first.m_commands->BackupPath());
    }
    fs::create_directories(backup.parent_path());
    std::ofstream(backup) << "left by a crash";
    ProgramSession session(user, 3600);
    session.AnswerBox(u"btnNo");
    session.Show();
    user.WaitIdle();
    EXPECT_EQ(session.ProjectPath(), u"");
    std::string kept;
    std::getline(std::ifstream(backup), kept);
    EXPECT_EQ(kept, "left by a crash");
}

} // namespace

// ---- Loading behind the progress form ----

TEST_F(ProjectCommandsTest, OpeningRunsTheLoadBehindTheProgressForm)
{
    Options().SetAspect(0);
    const fs::path file = m_docs / "Progress.vdw";
    m_session.AnswerFile(u"SaveFile", file);
    m_session.ChooseMain({u"Save Project As..."});
    m_session.ChooseMain({u"New Project"});
    ASSERT_EQ(Options().GetAspect(), 1);

    std::u16string shown;
    m_user.AnswerNextModal([&](vcl::TCustomForm& form) { shown = form.Name(); });
    m_session.AnswerFile(u"OpenFile", file);
    m_session.ChooseMain({u"Open Project..."});
    EXPECT_EQ(shown, u"FrmProcess");
    EXPECT_EQ(shell::OpenProgressForm(), nullptr);
    EXPECT_EQ(m_session.ProjectPath(), U16(file));
    EXPECT_EQ(Options().GetAspect(), 0);
    EXPECT_FALSE(m_session.m_commands->IsProjectModified());
}
