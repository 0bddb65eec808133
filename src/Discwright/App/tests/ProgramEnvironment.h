// A home, settings and runtime folder of the test's own, and the program's
// command line pointing at the program folder (DW_PROGRAM), so that the
// program's servers load from the build's program folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "LxControls/WideFileUtils.h"
#include "Project/LatchkitLib.h"
#include "Project/LedgerlyMgr.h"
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
            owned_ = false;
            return;
        }
        char pattern[] = "/tmp/app-test-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (const char* sub : {"home", "config", "runtime"})
            std::filesystem::create_directories(root_ / sub);
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    }
    ~ProgramEnvironment()
    {
        std::error_code ec;
        if (owned_)
            std::filesystem::remove_all(root_, ec);
    }
    ProgramEnvironment(const ProgramEnvironment&) = delete;
    ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    bool owned_ = true;
};

// Writes an empty project (the disc options alone) through the program
// folder's project manager: a file the program opens.
inline bool WriteEmptyProject(const std::filesystem::path& path)
{
    if (!project::LatchkitLib.Load())
        return false;
    bool written = false;
    {
        project::TLedgerly ledgerly;
        ledgerly.AddProjectData(ledgerly.Options().OptionData());
        written = ledgerly.Document().SaveProject(base::Utf8ToUtf16(path.string()));
    }
    project::LatchkitLib.Unload();
    return written;
}

} // namespace apptest
