// A home, settings and runtime folder of the test's own, and the program's
// command line pointing at the program folder (DW_PROGRAM), so that the
// program's servers load from the build's program folder.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "App/MainForm.h"
#include "App/MenuStep.h"
#include "App/ProjectCommands.h"
#include "App/Startup.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "Project/LatchkitLib.h"
#include "Project/LedgerlyMgr.h"
#include "Project/TitleEntries.h"
#include "Project/TitleImport.h"
#include "Project/WellspringMgr.h"
#include "ScriptedUser.h"
#include "base/WString.h"

namespace apptest {

class ProgramEnvironment {
public:
    // With `reuse` set, the folders named by the environment already (a
    // child process of a test) are kept as they are.
    explicit ProgramEnvironment(bool reuse = false)
    {
        lx::WideSetCommandLine(base::Utf8ToUtf16(std::string("\"") + DW_PROGRAM + "\""));
        if (reuse) {
            m_owned = false;
            return;
        }
        char pattern[] = "/tmp/app-test-XXXXXX";
        m_root = ::mkdtemp(pattern);
        for (const char* sub : {"home", "config", "runtime", "cache"})
            std::filesystem::create_directories(m_root / sub);
        std::filesystem::permissions(m_root / "runtime", std::filesystem::perms::owner_all);
        ::setenv("HOME", (m_root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
    }
    ~ProgramEnvironment()
    {
        std::error_code ec;
        if (m_owned) std::filesystem::remove_all(m_root, ec);
    }
    ProgramEnvironment(const ProgramEnvironment&) = delete;
    ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
    bool m_owned = true;
};

// A child process's exit status (128 + the signal when a signal ended it), or
// -1 when it still runs after `limit`.
inline int WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Writes an empty project (the disc options alone) through the program
// folder's project manager: a file the program opens.
inline bool WriteEmptyProject(const std::filesystem::path& path)
{
    if (!project::LatchkitLib.Load()) return false;
    bool written = false;
    {
        project::TLedgerly ledgerly;
        ledgerly.AddProjectData(ledgerly.Options().OptionData());
        written = ledgerly.Document().SaveProject(base::Utf8ToUtf16(path.string()));
    }
    project::LatchkitLib.Unload();
    return written;
}

// A project file of `titles` titles, each the clip once with three chapters, written through the
// program folder's project servers.
inline bool WriteProjectOfTitles(const std::filesystem::path& path, const std::string& clip, int titles)
{
    if (!project::LatchkitLib.Load()) return false;
    bool written = false;
    {
        project::TWellspring sources;
        project::TWellspring* previous = project::WellspringMgr;
        project::WellspringMgr = &sources;
        sources.SetTempPath(base::Utf8ToUtf16(path.parent_path().string() + "/Thumbnail/"));
        project::TLedgerly ledgerly;
        ledgerly.AddProjectData(ledgerly.Options().OptionData());
        ledgerly.AddProjectData(sources.ProjectData.Get());
        bool filled = true;
        for (int t = 0; t < titles; ++t) {
            project::TTitleSetEntry title(&sources);
            filled = filled && title.InitInterface() && sources.AddTitleInMediaMgr(title.MediaSrc.Get());
            title.SetAlias(base::Utf8ToUtf16("Title " + std::to_string(t + 1)));
            project::TTitleImport import(title, [] { return 1; });
            auto row = import.AddFile(base::Utf8ToUtf16(clip));
            filled = filled && row != nullptr;
            if (row) title.PendingSources.push_back(row.get());
            title.AddInTitleSet();
            // Three chapters, so that the menus have chapter pages.
            title.MediaSrc->DeleteAllChapter();
            for (int c = 0; c < 3; ++c) filled = filled && SUCCEEDED(title.MediaSrc->AddChapter(c * 2000));
        }
        written = filled && ledgerly.Document().SaveProject(base::Utf8ToUtf16(path.string()));
        project::WellspringMgr = previous;
    }
    project::LatchkitLib.Unload();
    return written;
}

// The program's start and its main window with the project commands, driven
// in this process.
class ProgramSession {
public:
    explicit ProgramSession(testsupport::ScriptedUser& user, int autoSaveSeconds = 1) : m_user(user)
    {
        app::RunStartupHook();
        app::RegisterStepPages();
        lx::ProgramConfig.WriteInteger(u"Option", u"AutoSaveSeconds", autoSaveSeconds);
        m_window = vcl::New<app::TDVDFrmMain>(vcl::Application());
        m_commands = app::AttachProjectCommands(m_window);
    }
    ~ProgramSession() { delete m_window; }

    void Show()
    {
        m_window->Show();
        m_user.WaitIdle();
    }
    void ChooseMain(const std::vector<std::u16string>& path)
    {
        m_user.ChooseInMenuOpenedBy([&] { m_user.Click(m_user.Control(*m_window, u"BtnMainMenu")); }, path);
        m_user.WaitIdle();
    }
    void AnswerFile(const char16_t* kind, const std::filesystem::path& file)
    {
        m_user.AnswerNextPrompt(kind, {IDOK, {{u"FileName", base::Utf8ToUtf16(file.string())}}});
    }
    void AnswerBox(const char16_t* button)
    {
        m_user.AnswerNextModal([this, button](vcl::TCustomForm& box) { m_user.Click(m_user.Control(box, button)); });
    }
    std::u16string ProjectPath() const
    {
        return m_commands->ProjectNamed() ? project::LedgerlyMgr->Document().ProjectPath : std::u16string();
    }

    app::TDVDFrmMain* m_window = nullptr;
    app::TProjectCommands* m_commands = nullptr;

private:
    testsupport::ScriptedUser& m_user;
};

} // namespace apptest
