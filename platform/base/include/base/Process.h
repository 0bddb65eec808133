// Running an outside program with an argument vector (never through a shell).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace base {

struct ProcessResult {
    bool started = false; // the program could be run at all
    int exitCode = -1;    // exit status, or 128+signal when killed
    bool stopped = false; // ended because `stop` was raised
    std::string output;   // standard output and standard error, interleaved
};

struct ProcessOptions {
    std::string workingDirectory;            // empty: the caller's
    const std::atomic<bool>* stop = nullptr; // when it turns true the program is ended
    std::string standardInput;               // written to the program's input
    std::vector<std::string> environment;    // extra NAME=VALUE entries
    std::string inputFile;                   // when set, the program reads this file as its input
    std::string outputFile;                  // when set, its standard output goes to this file
                                             // and `output` keeps only standard error
};

// argv[0] is looked up in PATH when it has no "/". A program whose input or
// output file cannot be opened is not started.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Full path of a program found in PATH, or "" when there is none.
std::string FindProgram(const std::string& name);

// Starts a program that may outlive the call (a desktop opener, a viewer):
// no input, its output discarded, in a session of its own. A thread of its
// own reaps it and then calls `ended` there with its exit code (as
// RunProcess gives it). False when the program is not found or cannot be run.
bool StartProcess(const std::vector<std::string>& argv, std::function<void(int exitCode)> ended = {});

} // namespace base
