/*
 * Starts a program with its standard input and output bound to files and collects its standard
 * error through a pipe. RunWithFiles opens the files, spawns the program, reads the pipe until it
 * closes while watching the stop flag, then reaps the process. A result returned before the spawn
 * succeeds keeps started as it was by default. LogToolOutput passes such collected text to the log
 * line by line.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "Scrivel.h"
#include "base/WString.h"

extern char** environ;

namespace platewright {

namespace {

// Owns one descriptor, so every early return closes what was opened. Copying is barred because two
// owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int Get() const { return m_fd; }
    void Close() { if (m_fd >= 0) ::close(m_fd); m_fd = -1; }
private:
    int m_fd;
};

} // namespace

base::ProcessResult RunWithFiles(const std::vector<std::string>& argvIn, const std::string& inputFile,
                                 const std::string& outputFile, const std::atomic<bool>* stop)
{
    base::ProcessResult result;
    if (argvIn.empty()) return result;
    const std::string program = base::FindProgram(argvIn[0]);
    if (program.empty()) return result;

    Fd input(::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC));
    // Truncates at once, so the input and output paths must name different files.
    Fd output(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    int fds[2];
    if (input.Get() < 0 || output.Get() < 0 || ::pipe2(fds, O_CLOEXEC) != 0) return result;
    Fd errRead(fds[0]), errWrite(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, output.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child lead a new group whose id is its own pid, so the later kill of -pid
    // also reaches its helpers.
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<std::string> args = argvIn;
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its write end, or the read below would never see the end of the pipe.
    errWrite.Close();
    input.Close();
    output.Close();
    if (rc != 0) return result;
    result.started = true;

    bool killed = false;
    for (;;) {
        // Signals once, then keeps reading so that the program's last messages are kept.
        if (stop && stop->load() && !killed) {
            ::kill(-pid, SIGTERM);
            killed = true;
            result.stopped = true;
        }
        pollfd p{errRead.Get(), POLLIN, 0};
        // The 100 ms timeout bounds how long a stop goes unnoticed while the program is silent.
        const int n = ::poll(&p, 1, 100);
        if (n < 0 && errno != EINTR) break;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t r = ::read(errRead.Get(), buf, sizeof buf);
            if (r > 0) result.output.append(buf, static_cast<size_t>(r));
            else if (r == 0 || errno != EINTR) break;
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is reported as in a shell: SIGTERM, 15, gives 143.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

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
