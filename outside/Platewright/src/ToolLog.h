// What the builder's outside programs print goes to the log.
#pragma once

#include <string>

namespace platewright {

// Writes a program's output to the log, one line per line, under a prefix.
void LogToolOutput(const char* tool, const std::string& output);

} // namespace platewright
