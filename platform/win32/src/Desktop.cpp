// Cross-process windows and global atoms. Each process with windows listens on
// a socket in the session folder; a request is one line, the answer is text.
// Only the user's own processes can reach the folder (0700), and even so a peer
// may only post application messages (WM_USER and above, which carry numbers),
// show, restore or raise a window, and ask about it.
#include "Desktop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Host.h"
#include "Internal.h"
#include "base/WString.h"

namespace win32 {
namespace {

// Lets processes find and drive each other's top-level windows over Unix sockets. On the serving
// side StartDesktopService starts a thread that runs Serve, which reads one request per connection
// and has Answer carry it out on the GUI thread. On the asking side ForeignTopLevels asks each
// socket in the folder for its windows and gives each one a local proxy handle. The other calls
// turn a proxy back into process and window id through RemoteOf, then send one request with Ask.
// Both directions of that mapping sit in two maps under one mutex.
struct ForeignId {
    DWORD pid;
    unsigned long long id;
    bool operator<(const ForeignId& o) const { return pid != o.pid ? pid < o.pid : id < o.id; }
};

std::mutex g_foreignMutex;
std::map<ForeignId, HWND> g_proxyByRemote;
std::map<HWND, ForeignId> g_remoteByProxy;

std::string SocketPath(DWORD pid)
{
    // The file name is the process id, and ForeignTopLevels reads the id back from it.
    return SessionFolder("discwright-desktop") + "/" + std::to_string(pid) + ".sock";
}

// Tabs separate the fields of an answer and line ends its windows, so a title holding either would
// break the record apart. They become spaces.
std::string Clean(std::u16string_view s)
{
    std::string out = base::Utf16ToUtf8(s);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// An empty part in the middle is kept, but one at the end is dropped: a window without a title
// yields three fields, not four. Readers must check the count.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

bool ParseNumber(const std::string& s, unsigned long long& out, int radix = 10)
{
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtoull(s.c_str(), &end, radix);
    // The parse must stop at the terminator, so 12x is refused and not read as 12.
    return end && *end == 0;
}

// ---- Serving ----
HWND LocalWindow(const std::string& idText)
{
    unsigned long long id = 0;
    if (!ParseNumber(idText, id, 16)) return nullptr;
    // The id is only compared with the windows that exist now and never used as a pointer, so a
    // stale or invented one finds nothing.
    for (HWND t : TopLevels())
        if (reinterpret_cast<unsigned long long>(t) == id) return t;
    return nullptr;
}

std::string Describe(HWND t)
{
    std::ostringstream out;
    // One line per window: the id in hex, two digits for visible and iconic, the class and the
    // title. A visible window that is not minimized has 10 as its second field.
    out << std::hex << reinterpret_cast<unsigned long long>(t) << std::dec << '\t' << (IsWindowVisible(t) ? 1 : 0)
        << (IsIconic(t) ? 1 : 0) << '\t' << Clean(t->className) << '\t' << Clean(t->text) << '\n';
    return out.str();
}

// Runs on the GUI thread.
std::string Answer(const std::string& request)
{
    std::vector<std::string> p = Split(request, ' ');
    if (p.empty()) return std::string();
    if (p[0] == "LIST") {
        std::string out;
        for (HWND t : TopLevels()) out += Describe(t);
        return out;
    }
    // Every request but LIST names a window in its second word. An unknown window gets an empty
    // answer, which QueryForeign takes to mean that it is gone.
    HWND wnd = p.size() >= 2 ? LocalWindow(p[1]) : nullptr;
    if (!wnd) return std::string();
    if (p[0] == "STATE") return Describe(wnd);
    unsigned long long a = 0, b = 0, c = 0;
    if (p[0] == "POST" && p.size() == 5 && ParseNumber(p[2], a) && ParseNumber(p[3], b) && ParseNumber(p[4], c)) {
        // Checked at full width, before the cast to UINT: 0x100000400 is refused here, while after
        // the cast it would look like 0x400.
        if (a < WM_USER || a > 0xFFFF) return "0";
        return PostMessageW(wnd, static_cast<UINT>(a), static_cast<WPARAM>(b), static_cast<LPARAM>(c)) ? "1" : "0";
    }
    if (p[0] == "SHOW" && p.size() == 3 && ParseNumber(p[2], a)) {
        // Other commands, such as SW_HIDE, are turned down.
        if (a != static_cast<unsigned>(SW_RESTORE) && a != static_cast<unsigned>(SW_SHOW) &&
            a != static_cast<unsigned>(SW_SHOWNORMAL))
            return "0";
        ShowWindow(wnd, static_cast<int>(a));
        return "1";
    }
    if (p[0] == "FOREGROUND") return SetForegroundWindow(wnd) ? "1" : "0";
    if (p[0] == "PEEK" && p.size() == 4 && ParseNumber(p[2], a) && ParseNumber(p[3], b))
        return HasPostedMessage(wnd, static_cast<UINT>(a), static_cast<UINT>(b)) ? "1" : "0";
    return std::string();
}

void Serve(int listener)
{
    for (;;) {
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // A signal only interrupts the wait; any other error ends the service.
            if (errno == EINTR) continue;
            return;
        }
        // Clients are served one after another, so a silent one would hold up all the rest. Each
        // read gives up after two seconds.
        timeval tv{2, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Reading ends at the line end, at 512 bytes, or when the client stops sending. What has
        // arrived by then is taken as the request.
        std::string request;
        char c;
        while (request.size() < 512 && ::read(client, &c, 1) == 1 && c != '\n') request += c;
        std::string answer;
        // Windows belong to the GUI thread. The blocking call keeps request and answer alive while
        // the lambda uses them by reference, and means a busy GUI thread delays the answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { answer = Answer(request); }, Qt::BlockingQueuedConnection);
        size_t done = 0;
        while (done < answer.size()) {
            // An asker that hung up (it gave up waiting, or ended) must not
            // end this process with SIGPIPE.
            ssize_t n = ::send(client, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            // A long window list may go out in several pieces.
            done += static_cast<size_t>(n);
        }
        ::close(client);
    }
}

// ---- Asking ----
std::optional<std::string> Ask(DWORD pid, const std::string& request)
{
    // No value means that the process could not be reached. An empty string means that it was
    // reached but had nothing to say, or did not answer in time.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = SocketPath(pid);
    // The path needs room for its terminator. The address starts out zeroed, so a path that fits
    // is already terminated once copied.
    if (path.size() >= sizeof addr.sun_path) {
        ::close(fd);
        return std::nullopt;
    }
    std::copy(path.begin(), path.end(), addr.sun_path);
    // The caller is blocked while it waits. If two GUI threads ask each other at the same moment,
    // neither can answer, and only this limit frees them.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string line = request + "\n";
    // The other process may end while it is asked; that must not end this one.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return std::nullopt;
    }
    std::string answer;
    char buffer[4096];
    // The answer has no length or end mark: it is complete when the other side closes the
    // connection.
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

HWND ProxyFor(DWORD pid, unsigned long long id)
{
    std::lock_guard lock(g_foreignMutex);
    // One remote window keeps one handle, so handles from separate listings can be compared.
    auto it = g_proxyByRemote.find(ForeignId{pid, id});
    if (it != g_proxyByRemote.end()) return it->second;
    // Proxy records are never freed, so a proxy handle keeps meaning that window.
    HWND proxy = new HWND__;
    // Both maps change under the same lock, so a proxy found in one is also in the other.
    g_proxyByRemote[ForeignId{pid, id}] = proxy;
    g_remoteByProxy[proxy] = ForeignId{pid, id};
    return proxy;
}

std::optional<ForeignId> RemoteOf(HWND wnd)
{
    std::lock_guard lock(g_foreignMutex);
    // The handle serves only as a key. A window of this process is not in the map, and IsForeign
    // rests on that.
    auto it = g_remoteByProxy.find(wnd);
    if (it == g_remoteByProxy.end()) return std::nullopt;
    return it->second;
}

std::string IdText(unsigned long long id)
{
    std::ostringstream out;
    // Hex without a prefix, as LocalWindow parses it.
    out << std::hex << id;
    return out.str();
}

} // namespace

std::string SessionFolder(const char* name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    // An empty variable counts as unset. The fallback carries the user id, so users do not share a
    // folder.
    if (runtime && *runtime) {
        base = runtime;
    } else {
        base = "/tmp/discwright-" + std::to_string(::getuid());
        ::mkdir(base.c_str(), 0700);
    }
    std::string folder = base + "/" + name;
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

void StartDesktopService()
{
    static bool started = false;
    // A call from another thread returns before the flag is set, so a later one on the GUI thread
    // can still start the service.
    if (started || !IsGuiThread()) return;
    // Set before the attempt, so a start that fails is not tried again.
    started = true;
    // Process ids are reused, and a socket file left by an earlier process of this number would
    // make bind fail. It is removed first.
    std::string path = SocketPath(GetCurrentProcessId());
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) {
        if (fd >= 0) ::close(fd);
        return;
    }
    std::copy(path.begin(), path.end(), addr.sun_path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    // The exit handler captures nothing, so it needs a static. The string is built before the
    // handler is registered and is therefore destroyed only after it has run.
    static std::string socketPath = path;
    std::atexit([] { ::unlink(socketPath.c_str()); });
    std::thread(Serve, fd).detach();
}

bool IsForeign(HWND wnd)
{
    return RemoteOf(wnd).has_value();
}

std::vector<HWND> ForeignTopLevels()
{
    std::vector<HWND> out;
    std::error_code ec;
    DWORD self = GetCurrentProcessId();
    for (const auto& entry : std::filesystem::directory_iterator(SessionFolder("discwright-desktop"), ec)) {
        std::string name = entry.path().filename().string();
        unsigned long long pid = 0;
        // The extension is tested first, so there are five characters to cut: 4242.sock gives
        // 4242. This process skips itself, because a GUI thread waiting for its own answer could
        // not produce it.
        if (entry.path().extension() != ".sock" || !ParseNumber(name.substr(0, name.size() - 5), pid) || pid == self)
            continue;
        std::optional<std::string> list = Ask(static_cast<DWORD>(pid), "LIST");
        // A live process can also fail to answer, so signal 0, which only tests whether the id
        // exists, decides whether the file goes.
        if (!list) {
            // Nobody answers: the process is gone and its socket is left over.
            if (::kill(static_cast<pid_t>(pid), 0) != 0) std::filesystem::remove(entry.path(), ec);
            continue;
        }
        for (const std::string& line : Split(*list, '\n')) {
            std::vector<std::string> f = Split(line, '\t');
            unsigned long long id = 0;
            if (f.size() >= 1 && ParseNumber(f[0], id, 16)) out.push_back(ProxyFor(static_cast<DWORD>(pid), id));
        }
    }
    return out;
}

std::optional<ForeignState> QueryForeign(HWND wnd)
{
    std::optional<ForeignId> remote = RemoteOf(wnd);
    if (!remote) return std::nullopt;
    std::optional<std::string> answer = Ask(remote->pid, "STATE " + IdText(remote->id));
    if (!answer || answer->empty()) return std::nullopt;
    std::string line = answer->substr(0, answer->find('\n'));
    std::vector<std::string> f = Split(line, '\t');
    ForeignState s;
    s.pid = remote->pid;
    // Anything but exactly two flags leaves both at their defaults.
    if (f.size() >= 2 && f[1].size() == 2) {
        s.visible = f[1][0] == '1';
        s.iconic = f[1][1] == '1';
    }
    if (f.size() >= 3) s.className = base::Utf8ToUtf16(f[2]);
    if (f.size() >= 4) s.title = base::Utf8ToUtf16(f[3]);
    return s;
}

BOOL PostForeign(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::optional<ForeignId> remote = RemoteOf(wnd);
    if (!remote) return FALSE;
    // Numbers travel as unsigned decimals. An lParam of -1 is sent as 18446744073709551615, and
    // the cast in Answer turns it back into -1.
    std::optional<std::string> answer = Ask(remote->pid, "POST " + IdText(remote->id) + " " + std::to_string(msg) +
                                                             " " + std::to_string(wParam) + " " +
                                                             std::to_string(static_cast<unsigned long long>(lParam)));
    // A refused message, a vanished window and a silent process all give FALSE.
    return answer && *answer == "1";
}

BOOL ShowForeign(HWND wnd, int command)
{
    std::optional<ForeignId> remote = RemoteOf(wnd);
    // A handle that is no proxy sends nothing and gives FALSE.
    std::optional<std::string> answer =
        remote ? Ask(remote->pid, "SHOW " + IdText(remote->id) + " " + std::to_string(command)) : std::nullopt;
    return answer && *answer == "1";
}

BOOL ForegroundForeign(HWND wnd)
{
    std::optional<ForeignId> remote = RemoteOf(wnd);
    std::optional<std::string> answer = remote ? Ask(remote->pid, "FOREGROUND " + IdText(remote->id)) : std::nullopt;
    return answer && *answer == "1";
}

BOOL PeekForeign(HWND wnd, UINT first, UINT last)
{
    std::optional<ForeignId> remote = RemoteOf(wnd);
    // The other process only looks in its queue for a message from first to last; nothing is taken
    // out or sent back but yes or no.
    std::optional<std::string> answer = remote
                                            ? Ask(remote->pid, "PEEK " + IdText(remote->id) + " " +
                                                                   std::to_string(first) + " " + std::to_string(last))
                                            : std::nullopt;
    return answer && *answer == "1";
}

} // namespace win32
