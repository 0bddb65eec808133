/*
 * Starts other programs with posix_spawn, in two ways. StartProcess detaches the child from our
 * terminal and streams and reports its exit code from a background thread. RunProcess blocks: it
 * feeds the child's input and collects its output in one poll loop, then reaps it. Both look the
 * program up with FindProgram, build the environment with MergedEnvironment and get the exit code
 * from WaitForExit.
 */
#include "base/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Fd.h"

extern char** environ;

namespace base {
namespace {

bool MakePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    // Close-on-exec keeps these descriptors out of spawned programs. The copies that dup2 puts on
    // 0, 1 and 2 don't inherit the flag, so the child keeps just those.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

// Entries in extra replace inherited ones of the same name. The old entry is left out rather than
// followed by the new one, because a lookup in the child could find the first of two.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged. The
// closing null is the end mark that posix_spawn expects.
std::vector<char*> CStrings(std::vector<std::string>& v)
{
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Reaps the child; its exit status, or 128+signal when a signal ended it.
int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

// A name with a slash is tested as it stands; other names are tried in each PATH folder in order.
// Empty PATH entries are skipped, so they don't stand for the current folder. Returns an empty
// string when nothing executable is found.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string full = dir + "/" + name;
            if (::access(full.c_str(), X_OK) == 0) return full;
        }
        start = end + 1;
    }
    return {};
}

// True means the program was spawned, not that it succeeded. The ended callback runs on another
// thread, possibly before this function returns, so whatever it uses must still exist then.
bool StartProcess(const std::vector<std::string>& argvIn, std::function<void(int exitCode)> ended)
{
    if (argvIn.empty()) return false;
    const std::string program = FindProgram(argvIn[0]);
    if (program.empty()) return false;
    // Nothing to read or to write to: a program that outlives us must not
    // hold a pipe of ours or write into our terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: closing our terminal or our process group leaves it running.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> args = argvIn, env = MergedEnvironment({});
    std::vector<char*> cargs = CStrings(args), cenv = CStrings(env);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    // Someone has to wait for the child, or it would remain a zombie after its exit for as long as
    // we run.
    std::thread([pid, ended = std::move(ended)] {
        const int code = WaitForExit(pid);
        if (ended) ended(code);
    }).detach();
    return true;
}

ProcessResult RunProcess(const std::vector<std::string>& argvIn, const ProcessOptions& options)
{
    ProcessResult result;
    if (argvIn.empty()) return result;
    std::string program = FindProgram(argvIn[0]);
    if (program.empty()) return result;

    Fd outRead, outWrite, inRead, inWrite, inFile, outFile;
    if (!MakePipe(outRead, outWrite) || !MakePipe(inRead, inWrite)) return result;
    if (!options.inputFile.empty()) {
        inFile.Reset(::open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (inFile.Get() < 0) return result;
    }
    if (!options.outputFile.empty()) {
        outFile.Reset(::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (outFile.Get() < 0) return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFile.Get() >= 0 ? inFile.Get() : inRead.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outFile.Get() >= 0 ? outFile.Get() : outWrite.Get(), 1);
    // Errors go to the pipe even when an output file is set; result.output then holds only the
    // error text.
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 2);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that stopping it also stops what it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<std::string> args = argvIn;
    std::vector<std::string> env = MergedEnvironment(options.environment);
    std::vector<char*> cargs = CStrings(args), cenv = CStrings(env);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Our copies of the child's ends must go. While we held outWrite open, reading would never
    // reach end of file, and while we held inRead, writing to a child that has gone would not
    // fail.
    outWrite.Close();
    inRead.Close();
    inFile.Close();
    outFile.Close();
    if (rc != 0) return result;
    result.started = true;

    // Writes must not block: a child stuck on a full output pipe would wait for us to read while
    // we waited for it to take input. Ignoring SIGPIPE, which applies to the whole process, turns
    // a write to a closed input into an error handled in the loop.
    std::string input = options.standardInput;
    size_t inputDone = 0;
    if (input.empty())
        inWrite.Close();
    else
        ::fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    bool killed = false;
    for (;;) {
        // The negative pid addresses the whole process group. The signal is sent once, and the
        // loop keeps draining output until the pipe closes.
        if (options.stop && options.stop->load() && !killed) {
            ::kill(-pid, SIGTERM);
            killed = true;
            result.stopped = true;
        }
        pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {inWrite.Get(), POLLOUT, 0}};
        int count = inWrite.Get() >= 0 ? 2 : 1;
        // The 100 ms limit lets the stop flag be noticed even while the child is silent.
        int n = ::poll(fds, static_cast<nfds_t>(count), 100);
        if (n < 0 && errno != EINTR) break;
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = ::write(inWrite.Get(), input.data() + inputDone, input.size() - inputDone);
            if (w > 0) inputDone += static_cast<size_t>(w);
            if (w < 0 && errno != EAGAIN) inWrite.Close();
            if (inputDone >= input.size()) inWrite.Close();
        }
        // End of file comes only when every holder of the write end has closed it, so a background
        // process that the child left behind can keep this loop going.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t r = ::read(outRead.Get(), buf, sizeof buf);
            if (r > 0)
                result.output.append(buf, static_cast<size_t>(r));
            else if (r == 0 || errno != EINTR)
                break;
        }
    }
    result.exitCode = WaitForExit(pid);
    return result;
}

} // namespace base
