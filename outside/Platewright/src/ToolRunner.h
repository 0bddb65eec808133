// Runs a program whose standard input and output are files (spumux reads the
// MPEG on its input and writes the result on its output), with an argument
// vector, never a shell. Its diagnostics (standard error) are kept as text.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/Process.h"

namespace platewright {

// base::RunProcess captures standard output as text; this is the same with
// input and output bound to files.
base::ProcessResult RunWithFiles(const std::vector<std::string>& argv, const std::string& inputFile,
                                 const std::string& outputFile, const std::atomic<bool>* stop);

// Writes a program's output to the log, one line per line, under a prefix.
void LogToolOutput(const char* tool, const std::string& output);

} // namespace platewright
