#include "testing/TestSupport.h"

#include "base/File.h"
#include "base/Process.h"

namespace testsupport {

TempFolder::TempFolder() : m_path(base::MakeTempFolder("dwtest")) {}

TempFolder::~TempFolder()
{
    if (!m_path.empty()) base::RemoveTree(m_path);
}

bool Run(const std::vector<std::string>& argv, std::string* output)
{
    base::ProcessResult r = base::RunProcess(argv);
    if (output) *output = r.output;
    return r.started && r.exitCode == 0;
}

bool Ffmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"ffmpeg", "-y", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

} // namespace testsupport
