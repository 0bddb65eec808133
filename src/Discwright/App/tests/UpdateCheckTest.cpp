// The main window's automatic update check after start-up: it runs only when
// the agent settings allow it, the settings have not switched it off and the
// period has passed; the dialog stays hidden until it has something to offer.
// The update address is a local one of the test's own. And the program's end
// in the middle of a download, in a process of its own that really ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>

#include "App/MainForm.h"
#include "App/ProjectCommands.h"
#include "App/Startup.h"
#include "KvControls/LxSockets.h"
#include "LiveUpdate/LiveUpdateCheck.h"
#include "LiveUpdate/UpdateMainForm.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "Peers.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Time.h"
#include "base/WString.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string AgentScrambled(const std::string& text)
{
    const std::string command = "python3 '" DW_SOURCE_DIR "/scripts/scramble-value' --agent '" + text + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A port on this machine that nothing listens on: the check fails at once.
int ClosedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

class AutomaticUpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::RunStartupHook();
        m_window = vcl::New<app::TDVDFrmMain>(vcl::Application());
        app::AttachProjectCommands(m_window);
        m_window->Show();
        m_user.WaitIdle();
        // The start-up's own check ran with the build's program folder,
        // which allows none.
        EXPECT_EQ(m_window->UpdateChecker(), nullptr);

        // From here the program folder is the test's: its agent settings
        // allow the check, its "LiveUpdate.ini" names the update address.
        m_programFolder = m_env.Root() / "program";
        fs::create_directories(m_programFolder);
        m_previousFolder = base::ProgramFolder();
        base::SetProgramFolder(m_programFolder.string());
        std::ofstream(m_programFolder / "Agent.ini") << "[Agent]\nAutoUpdate=" << AgentScrambled("1") << "\n";
        std::ofstream(m_programFolder / "LiveUpdate.ini")
            << "[System]\nUpdateUrl=https://127.0.0.1:" << ClosedPort() << "/update.xml?p=%s&v=%s\n";
    }
    void TearDown() override
    {
        delete m_window;
        kv::GetHttpThreadPool().Clear();
        base::SetProgramFolder(m_previousFolder);
    }

    // Posts the message the window posts itself after the first show's work.
    void CheckAfterStartUp()
    {
        PostMessageW(m_window->Handle(), app::WM_CHECKUPDATE, 0, 0);
        m_user.WaitIdle();
    }
    liveupdate::TUpdateMainForm* Dialog() const
    {
        liveupdate::TUpdateChecker* checker = m_window->UpdateChecker();
        return checker ? dynamic_cast<liveupdate::TUpdateMainForm*>(checker->CurrentDialog()) : nullptr;
    }
    static void LastCheckDaysAgo(double days)
    {
        lx::ProgramConfig.WriteDateTime(u"System", u"LastUpdateTime", lx::Now() - days);
    }

    apptest::ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{10s};
    app::TDVDFrmMain* m_window = nullptr;
    fs::path m_programFolder;
    std::string m_previousFolder;
};

TEST_F(AutomaticUpdateCheckTest, ADueCheckMakesAHiddenDialogThatStaysHiddenWhenTheServerFails)
{
    lx::ProgramConfig.WriteInteger(u"System", u"UpdatePeriod", 7);
    LastCheckDaysAgo(8);
    const lx::TDateTime before = lx::Now();
    CheckAfterStartUp();
    liveupdate::TUpdateMainForm* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_GE(lx::ProgramConfig.ReadDateTime(u"System", u"LastUpdateTime", 0), before);
    m_user.WaitUntil([&] { return dialog->CurrentPanel() == 3; }, "the failed check ends");
    EXPECT_FALSE(dialog->Visible());
}

TEST_F(AutomaticUpdateCheckTest, NoCheckWhenNotDueOrSwitchedOff)
{
    struct Case {
        const char* what;
        int period;
        double daysAgo;
        bool updateFlag, autoUpgrade, agentAllows;
    };
    const Case cases[] = {
        {"checked 6 days ago, every week", 7, 6, true, true, true},
        {"never", 0, 400, true, true, true},
        {"update switched off", 7, 8, false, true, true},
        {"check for upgrade unticked", 7, 8, true, false, true},
        {"the agent settings allow none", 7, 8, true, true, false},
    };
    for (const Case& c : cases) {
        lx::ProgramConfig.WriteInteger(u"System", u"UpdatePeriod", c.period);
        lx::ProgramConfig.WriteBool(u"System", u"UpdateFlag", c.updateFlag);
        lx::ProgramConfig.WriteBool(u"Option", u"AutoUpgrade", c.autoUpgrade);
        std::ofstream(m_programFolder / "Agent.ini")
            << "[Agent]\nAutoUpdate=" << AgentScrambled(c.agentAllows ? "1" : "0") << "\n";
        LastCheckDaysAgo(c.daysAgo);
        const lx::TDateTime last = lx::ProgramConfig.ReadDateTime(u"System", u"LastUpdateTime", 0);
        CheckAfterStartUp();
        EXPECT_EQ(Dialog(), nullptr) << c.what;
        EXPECT_DOUBLE_EQ(lx::ProgramConfig.ReadDateTime(u"System", u"LastUpdateTime", 0), last) << c.what;
    }
}

TEST_F(AutomaticUpdateCheckTest, CheckForUpdatesIsOfferedOnlyWhereAnUpdateCheckIsAllowed)
{
    struct Case {
        const char* what;
        bool agentAllows, updateFlag, offered;
    };
    // Switched off last: the item stays disabled from then on.
    const Case cases[] = {
        {"allowed", true, true, true},
        {"the agent settings allow none", false, true, false},
        {"allowed again", true, true, true},
        {"update switched off", true, false, false},
    };
    lx::ProgramConfig.WriteInteger(u"System", u"UpdatePeriod", 0);
    for (const Case& c : cases) {
        std::ofstream(m_programFolder / "Agent.ini")
            << "[Agent]\nAutoUpdate=" << AgentScrambled(c.agentAllows ? "1" : "0") << "\n";
        lx::ProgramConfig.WriteBool(u"System", u"UpdateFlag", c.updateFlag);
        // Shown again and past the work after its show, as at a start.
        m_window->Hide();
        m_window->Show();
        CheckAfterStartUp();
        vcl::TMenuItem* item = m_window->CheckForUpdateItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Visible(), c.offered) << c.what;
        EXPECT_EQ(item->Enabled(), c.updateFlag) << c.what;
    }
}

// ---- The program's end during a download ----

// Set for the child process: "port;trust file;mark file".
constexpr char kExitChildVariable[] = "DW_UPDATE_EXIT_CHILD";

// The program of the exit test's child: asks the update server by hand,
// starts the offered installer's download, and once its partial file grows
// says so through the mark file and closes the main window as a person does;
// then the program's own end runs and the process exits.
TEST(UpdateExitChild, DownloadsUntilTheMainWindowIsClosed)
{
    const char* value = std::getenv(kExitChildVariable);
    if (!value) GTEST_SKIP() << "runs only as the exit test's child process";
    const std::string setting = value;
    const size_t first = setting.find(';'), second = setting.find(';', first + 1);
    const std::string port = setting.substr(0, first);
    const std::string trust = setting.substr(first + 1, second - first - 1);
    const fs::path mark = setting.substr(second + 1);

    apptest::ProgramEnvironment env(true);
    testsupport::ScriptedUser user(30s);
    apptest::ProgramSession session(user, 3600);
    // The program's main form, as the program makes it: closing it ends the program.
    vcl::Application()->SetMainForm(session.m_window);
    session.Show();
    // The settings name the test's update server; its certificate authority
    // is trusted for the process's TLS sessions.
    lx::ProgramConfig.WriteString(u"Http", u"UpdateUrl",
                                  base::Utf8ToUtf16("https://127.0.0.1:" + port + "/update-offer?p=%s&v=%s"));
    kv::SetTlsTrustFile(trust);
    session.m_window->CheckForUpdate(liveupdate::kManualCheck);
    auto* dialog = dynamic_cast<liveupdate::TUpdateMainForm*>(session.m_window->UpdateChecker()->CurrentDialog());
    ASSERT_NE(dialog, nullptr);
    user.WaitUntil([&] { return dialog->CurrentPanel() != 1; }, "the check ends");
    ASSERT_EQ(dialog->CurrentPanel(), 2) << "the update is not offered";
    user.Click(user.Control(*dialog, u"btnSetup"));
    const std::string part = base::Utf16ToUtf8(dialog->Manager().InstallerPath()) + ".part";
    user.WaitUntil([&] { return base::FileSize(part) > 0; }, "the download is under way");
    std::ofstream(mark) << part << "\n";
    user.Click(user.Control(*session.m_window, u"btnClose"));
    const int code = app::RunMainWindow(*session.m_window);
    // What the program's own end left, before the process's teardown.
    std::ofstream(mark, std::ios::app) << (fs::exists(part) ? "left" : "gone") << "\n";
    std::exit(code);
}

TEST(UpdateExit, ClosingTheProgramDuringADownloadLeavesNoPartialFile)
{
    if (!kvtest::HaveProgram("python3")) GTEST_SKIP() << "python3 is not there to serve the update";
    apptest::ProgramEnvironment env;
    kvtest::TestPki pki;
    fs::create_directories(env.Root() / "pki");
    ASSERT_TRUE(pki.MakeCa((env.Root() / "pki").string()));
    ASSERT_TRUE(pki.MakeServerCert("server", "localhost", -3600, 86400));
    kvtest::PythonPeer server;
    ASSERT_TRUE(server.Start({"http", pki.CertFile("server"), pki.KeyFile("server")}));

    // The download goes to the child's temporary folder.
    const fs::path temp = env.Root() / "tmp";
    fs::create_directories(temp);
    const fs::path mark = env.Root() / "downloading";
    const std::string setting = std::to_string(server.port) + ";" + pki.caFile + ";" + mark.string();
    std::vector<std::string> environment{std::string(kExitChildVariable) + "=" + setting, "TMPDIR=" + temp.string()};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=UpdateExitChild.DownloadsUntilTheMainWindowIsClosed";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    const int status = apptest::WaitExit(child, 90s);
    if (status < 0) {
        ::kill(child, SIGKILL);
        apptest::WaitExit(child, 10s);
    }
    ASSERT_EQ(status, 0) << "the child ended badly or not at all";
    std::ifstream marks(mark);
    std::string part, afterEnd;
    std::getline(marks, part);
    std::getline(marks, afterEnd);
    ASSERT_FALSE(part.empty()) << "the download never got under way";
    EXPECT_EQ(fs::path(part).parent_path(), temp);
    EXPECT_EQ(afterEnd, "gone") << "the program's end left the partial download to the process's teardown";
    EXPECT_FALSE(fs::exists(part)) << "the partial download outlived the program";
}

} // namespace
