/*
 * Splits a tool's captured output at newlines and logs each line that is not empty, prefixed with
 * the tool's name.
 */
#include "ToolLog.h"

#include <sstream>

#include "Scrivel.h"
#include "base/WString.h"

namespace platewright {

void LogToolOutput(const char* tool, const std::string& output)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        KvLogF(u"[Platewright] %S: %S", tool, line.c_str());
    }
}

} // namespace platewright
