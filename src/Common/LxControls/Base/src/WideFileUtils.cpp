/*
 * Provides Windows-style file, search, time, process and command line calls on top of POSIX,
 * taking UTF-16 paths that Native turns into UTF-8 for the system. Opened files carry flock locks,
 * which IsFileInUse probes. A move or delete put off until reboot is appended to a list file, and
 * RunPendingFileOperations carries it out once the boot id has changed. A search keeps its state
 * behind TSearchRec::FindHandle from WideFindFirst until WideFindClose. Positions in the path
 * functions and ExtractToken count from 1, with 0 for no match, while ParseCommandLineToken counts
 * from 0.
 */
#include "LxControls/WideFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "base/File.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"
#include "LxControls/KvLogFile.h"

extern char** environ;

namespace lx {

const bool UseWideApi = true;
const bool IsWinXPOrLater = true;
const bool IsWinVista = false;

namespace {

std::string Native(const String& path)
{
    return base::NormalizeSeparators(base::Utf16ToUtf8(path));
}

bool IsDelimiter(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Space and all control characters below it count as blank, and so does an empty string.
bool IsTrimmedEmpty(const String& s)
{
    for (char16_t c : s)
        if (c > u' ') return false;
    return true;
}

} // namespace

const WCHAR* WideStrScan(const WCHAR* s, WCHAR c)
{
    if (!s) return nullptr;
    for (;; ++s) {
        // The match is tested before the end, so searching for 0 returns the address of the
        // terminator instead of null.
        if (*s == c) return s;
        if (*s == 0) return nullptr;
    }
}

size_t WideStrLen(const WCHAR* s)
{
    return base::WStrLen(s);
}

bool WideFileExists(const String& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a directory is not a file here. Whatever else
    // exists and is not a directory counts as one, pipes and devices included.
    return !path.empty() && stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool WideDirectoryExists(const String& path)
{
    struct stat st;
    return !path.empty() && stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates missing parents first by calling itself: for /data/x/y it makes sure of /data/x before
// it makes y. An empty path throws, while a directory that cannot be made returns false.
bool WideForceDirectories(const String& path)
{
    if (path.empty()) throw EInOutError(u"Unable to create directory", 3);
    String dir = WideExcludeTrailingBackslash(path);
    if (dir.size() <= 2 || WideDirectoryExists(dir)) return true;
    String parent = WideExtractFilePath(dir);
    if (parent == dir) return true;
    // The parent still carries its delimiter; the recursion strips it.
    if (!parent.empty() && !WideForceDirectories(parent)) return false;
    // mkdir also fails when another process has just made the directory, so the second test
    // accepts one that exists by now.
    return mkdir(Native(dir).c_str(), 0777) == 0 || WideDirectoryExists(dir);
}

bool WideDeleteFile(const String& path)
{
    return unlink(Native(path).c_str()) == 0;
}

namespace {

// The list file: a header line, then per operation four NUL-terminated
// fields (boot id, flags, old path, new path); paths cannot hold a NUL.
constexpr char kPendingHeader[] = "Discwright pending file operations 1\n";
constexpr size_t kPendingFields = 4;

// BootId names the boot during which the operation was requested; it stays in the list while that
// boot lasts.
struct TPendingOperation {
    std::string BootId;
    DWORD Flags = 0;
    std::string From, To; // To empty: delete From
};

std::function<std::string()>& BootIdReader()
{
    static std::function<std::string()> reader;
    return reader;
}

std::string CurrentBootId()
{
    // A reader set through SetBootIdReader takes the place of the kernel's file. If that file
    // cannot be read, the id is empty.
    if (BootIdReader()) return BootIdReader()();
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

void LogPending(const std::string& text)
{
    WriteLogLine(base::Utf8ToUtf16("Delayed file operations: " + text));
}

// A list that does not parse is treated as empty: it cannot be trusted to
// name the files it was meant to.
std::vector<TPendingOperation> ReadPendingOperations(const std::string& path)
{
    std::string text;
    if (!base::ReadFileText(path, text)) return {};
    // Leaves out the literal's closing NUL, which is not written to the file.
    const size_t headerSize = sizeof kPendingHeader - 1;
    std::vector<std::string> fields;
    // The last byte must be a NUL unless the list holds the header alone. This rejects a list cut
    // off inside a field and also guarantees that the find below meets a NUL for every field.
    bool valid = text.compare(0, headerSize, kPendingHeader) == 0 && (text.size() == headerSize || text.back() == '\0');
    for (size_t start = headerSize; valid && start < text.size();) {
        const size_t end = text.find('\0', start);
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Eight fields make two operations; nine mean that fields are missing or extra, and the whole
    // list is dropped.
    valid = valid && fields.size() % kPendingFields == 0;
    std::vector<TPendingOperation> operations;
    for (size_t i = 0; valid && i < fields.size(); i += kPendingFields) {
        char* flagsEnd = nullptr;
        const unsigned long flags = std::strtoul(fields[i + 1].c_str(), &flagsEnd, 10);
        // The flags must be a complete decimal number and the source an absolute path. One bad
        // entry ends the loop and discards the entries before it as well.
        valid = !fields[i + 1].empty() && *flagsEnd == '\0' && !fields[i + 2].empty() && fields[i + 2][0] == '/';
        operations.push_back({fields[i], static_cast<DWORD>(flags), fields[i + 2], fields[i + 3]});
    }
    if (valid) return operations;
    LogPending("the list " + path + " is damaged and ignored");
    return {};
}

// Written beside the list and renamed over it, so a reader sees the old or
// the new list, never a part.
bool WritePendingOperations(const std::string& path, const std::vector<TPendingOperation>& operations)
{
    std::error_code ec;
    // With nothing left to do the list file is removed. A file that was not there is no error, so
    // this still returns true.
    if (operations.empty()) {
        std::filesystem::remove(path, ec);
        return !ec;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The process id keeps two running copies of the program from writing into the same temporary
    // file.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << kPendingHeader;
        for (const TPendingOperation& op : operations) {
            for (const std::string& field : {op.BootId, std::to_string(op.Flags), op.From, op.To}) out << field << '\0';
        }
        // Flushing before the test brings out write errors, such as a full disk, while the old
        // list is still in place.
        out.flush();
        if (!out) {
            unlink(temp.c_str());
            return false;
        }
    }
    if (rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

void SchedulePendingOperation(const String& oldPath, const String& newPath, DWORD flags)
{
    const std::string path = Native(PendingFileOperationsPath());
    std::vector<TPendingOperation> operations = ReadPendingOperations(path);
    // WideExpandFileName turns an empty name into "/", so an empty target has to bypass it;
    // otherwise a requested delete would be stored as a move.
    const String to = newPath.empty() ? String() : WideExpandFileName(newPath);
    // Both paths are stored in absolute form because the later run may have another current
    // folder. The delay flag is taken out, or WideMoveFileEx would put the operation back on the
    // list instead of moving the file.
    operations.push_back(
        {CurrentBootId(), flags & ~MOVEFILE_DELAY_UNTIL_REBOOT, Native(WideExpandFileName(oldPath)), Native(to)});
    if (!WritePendingOperations(path, operations)) LogPending("the list " + path + " cannot be written");
}

// An operation is tried once: one that fails now would fail at every start.
void CarryOut(const TPendingOperation& op)
{
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is not followed and fails the regular
    // file test below.
    if (lstat(op.From.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) {
        LogPending(op.From + " is not a regular file and is left alone");
        return;
    }
    if (op.To.empty()) {
        if (unlink(op.From.c_str()) != 0) LogPending(op.From + " cannot be deleted");
        return;
    }
    WideMoveFileEx(base::Utf8ToUtf16(op.From), base::Utf8ToUtf16(op.To), op.Flags);
    // WideMoveFileEx returns no result, so a source that is still there is taken as the sign of
    // failure.
    if (lstat(op.From.c_str(), &st) == 0) LogPending(op.From + " cannot be moved to " + op.To);
}

} // namespace

// Builds a per-user folder name ending in "/", so callers can append a file name directly. The
// folder is not created here.
String WideUserFolder(const char* xdgVariable, const char* homeFallback)
{
    const char* xdg = std::getenv(xdgVariable);
    std::string folder;
    // A relative value in the variable is ignored. With the variable unset and HOME set to
    // /home/u, the fallback .local/state gives a folder below /home/u/.local/state.
    if (xdg && *xdg == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/" + homeFallback;
    }
    return base::Utf8ToUtf16(folder + "/Discwright/");
}

String PendingFileOperationsPath()
{
    return WideUserFolder("XDG_STATE_HOME", ".local/state") + u"PendingFileOperations";
}

void SetBootIdReader(std::function<std::string()> reader)
{
    // An empty function brings back reading the id from the kernel.
    BootIdReader() = std::move(reader);
}

// Meant to be called at program start: carries out the entries from earlier boots and writes back
// those of the current one. Standard exceptions are logged and go no further.
void RunPendingFileOperations()
{
    try {
        const std::string path = Native(PendingFileOperationsPath());
        const std::string boot = CurrentBootId();
        // Without an id, entries of this boot cannot be told from older ones, so the list is left
        // untouched for a later run.
        if (boot.empty()) {
            LogPending("the boot id is unknown; nothing carried out");
            return;
        }
        std::vector<TPendingOperation> kept;
        for (const TPendingOperation& op : ReadPendingOperations(path)) {
            struct stat st;
            // A source that is already gone needs no work, and its entry is dropped. Other lstat
            // errors do not count as gone.
            if (lstat(op.From.c_str(), &st) != 0 && errno == ENOENT) continue;
            // An entry made during boot A is kept however often the program restarts within A. The
            // first run in boot B carries it out and leaves it off the new list.
            if (op.BootId == boot)
                kept.push_back(op);
            else
                CarryOut(op);
        }
        if (!WritePendingOperations(path, kept)) LogPending("the list " + path + " cannot be written");
    } catch (const std::exception& e) {
        LogPending(e.what());
    }
}

// Moves at once, or only records the request when the delay flag is set. Nothing is returned or
// thrown for a failed rename, so a caller has to look at the files to learn the outcome, as
// CarryOut does.
void WideMoveFileEx(const String& oldPath, const String& newPath, DWORD flags)
{
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        SchedulePendingOperation(oldPath, newPath, flags);
        return;
    }
    std::string from = Native(oldPath), to = Native(newPath);
    struct stat st;
    // rename would silently replace an existing target, so this has to be checked first when
    // replacing was not asked for.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && stat(to.c_str(), &st) == 0) return;
    // rename cannot cross file systems and reports EXDEV then. Just that error, together with the
    // copy flag, leads on to the copy below.
    if (rename(from.c_str(), to.c_str()) == 0 || errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED)) return;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (in && out.good()) unlink(from.c_str());
}

// Regular files only: a named pipe or a device in place of a file is refused
// at once rather than waited on.
static THandle OpenLocked(const std::string& path, int flags, int lock)
{
    int fd = base::OpenRegularFile(path, flags);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    // LOCK_NB makes a file held elsewhere fail at once instead of waiting. A lock of 0 means that
    // none is taken.
    if (lock && flock(fd, lock | LOCK_NB) != 0) {
        close(fd);
        // Set after close, which may change errno itself.
        errno = EBUSY;
        return INVALID_HANDLE_VALUE;
    }
    return fd;
}

THandle WideFileCreate(const String& path)
{
    std::string native = Native(path);
    // Locked before truncating, so a file another copy holds is left whole.
    THandle fd = OpenLocked(native, O_RDWR | O_CREAT, LOCK_EX);
    // If truncating fails, closing the descriptor also gives up the lock.
    if (fd != INVALID_HANDLE_VALUE && ftruncate(fd, 0) != 0) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return fd;
}

// Maps the open and share modes to flock locks. These are advisory: they hold off programs that
// ask for a lock too, not ones that simply open the file.
THandle WideFileOpen(const String& path, unsigned mode)
{
    const unsigned access = mode & 3, share = mode & 0xF0;
    int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    int lock = 0;
    // Readers that deny writing share the file with each other through LOCK_SH. Other combinations
    // take it exclusively, and deny-none takes no lock.
    if (share != fmShareDenyNone) lock = (access == fmOpenRead && share == fmShareDenyWrite) ? LOCK_SH : LOCK_EX;
    return OpenLocked(Native(path), flags, lock);
}

void WideFileClose(THandle handle)
{
    // A failed open yields a negative handle, which is ignored here. Closing also releases the
    // lock that came with the handle.
    if (handle >= 0) close(handle);
}

// Works on the text alone, so the path need not exist and symbolic links are not resolved.
// /a/b/../c/ becomes /a/c/: "b" is dropped by "..", and the closing delimiter is kept.
String WideExpandFileName(const String& name)
{
    std::string path = Native(name);
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is ignored, so /../a gives /a.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    if (out.empty() || (!path.empty() && path.back() == '/')) out += "/";
    return base::Utf8ToUtf16(out);
}

String WideGetTempPath()
{
    const char* tmp = getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    return base::Utf8ToUtf16(dir);
}

// Probes with a shared lock, which fails when another open handle holds the file exclusively.
// Readers holding a shared lock therefore do not make the file count as in use.
bool IsFileInUse(const String& path)
{
    if (IsTrimmedEmpty(path) || !WideFileExists(path)) return false;
    int fd = open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened, for instance for lack of permission, is reported as in use.
    if (fd < 0) return true;
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
    close(fd);
    return held;
}

// ---- search ----

namespace {

// State of one running search. It is owned through TSearchRec::FindHandle, and deleting it closes
// the directory.
struct FindState {
    std::string folder;
    std::string pattern;
    DIR* dir = nullptr;
    ~FindState()
    {
        if (dir) closedir(dir);
    }
};

int DosDateTime(time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    // Packs the DOS format: 5 March 2024 gives 44 years since 1980, so 44 << 9 | 3 << 5 | 5 =
    // 22629 in the upper half. Seconds are halved to fit five bits, so odd seconds are rounded
    // down.
    int date = ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday;
    int time = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
    return (date << 16) | time;
}

int FindMatching(TSearchRec& rec)
{
    auto* state = static_cast<FindState*>(rec.FindHandle);
    while (dirent* entry = readdir(state->dir)) {
        // Names are matched without regard to case, as callers expect from Windows, although the
        // file system may tell them apart.
        if (fnmatch(state->pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
        struct stat st;
        std::string full = state->folder + "/" + entry->d_name;
        // Entries that cannot be examined, such as links whose target is gone, are passed over.
        if (stat(full.c_str(), &st) != 0) continue;
        int attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
        // A leading dot marks an entry as hidden, except for the folder's own "." and "..".
        if (entry->d_name[0] == '.' && std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            attr |= faHidden;
        if (access(full.c_str(), W_OK) != 0) attr |= faReadOnly;
        if (attr & rec.ExcludeAttr) continue;
        rec.Attr = attr;
        rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
        rec.Time = DosDateTime(st.st_mtime);
        rec.Name = base::Utf8ToUtf16(entry->d_name);
        return 0;
    }
    return ENOENT;
}

} // namespace

// Starts a search and returns 0 with the first match in rec, or an error number. FindHandle is
// overwritten, so an earlier search in the same rec must be closed first. After success the caller
// has to call WideFindClose.
int WideFindFirst(const String& pattern, int attr, TSearchRec& rec)
{
    std::string native = Native(pattern);
    auto state = std::make_unique<FindState>();
    size_t slash = native.rfind('/');
    state->folder = slash == std::string::npos ? "." : native.substr(0, slash == 0 ? 1 : slash);
    state->pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    // On Windows *.* means all files, but fnmatch would demand a dot in the name.
    if (state->pattern == "*.*") state->pattern = "*";
    state->dir = opendir(state->folder.c_str());
    if (!state->dir) return errno ? errno : ENOENT;
    // Attributes that were not asked for become grounds for exclusion. Read-only and archive are
    // outside the mask, so ordinary files are found whatever attr says.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faDirectory);
    rec.FindHandle = state.release();
    int result = FindMatching(rec);
    // Closing here frees the state at once, so a failed first search leaves no handle behind.
    if (result != 0) WideFindClose(rec);
    return result;
}

int WideFindNext(TSearchRec& rec)
{
    return rec.FindHandle ? FindMatching(rec) : EBADF;
}

void WideFindClose(TSearchRec& rec)
{
    delete static_cast<FindState*>(rec.FindHandle);
    // Clearing the handle makes a second close harmless and lets WideFindNext answer EBADF.
    rec.FindHandle = nullptr;
}

// ---- times ----

namespace {
constexpr uint64_t TicksPerSecond = 10000000ULL;
constexpr uint64_t SecondsFrom1601To1970 = 11644473600ULL;

TFileTime FileTimeOf(const timespec& ts)
{
    // Counts 100-nanosecond ticks from 1601; Unix time 0 becomes 116444736000000000. A negative
    // tv_sec wraps as unsigned and comes out right after the addition: -1 gives 11644473599
    // seconds.
    return TFileTime{(static_cast<uint64_t>(ts.tv_sec) + SecondsFrom1601To1970) * TicksPerSecond +
                     static_cast<uint64_t>(ts.tv_nsec) / 100};
}

timespec TimespecOf(TFileTime ft)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ft.Value / TicksPerSecond) - static_cast<time_t>(SecondsFrom1601To1970);
    ts.tv_nsec = static_cast<long>(ft.Value % TicksPerSecond) * 100;
    return ts;
}
} // namespace

TDateTime FileTimeToLocalDateTime(TFileTime fileTime)
{
    // Times before 1970 are answered with 0, the same value as for a failed conversion.
    if (fileTime.Value / TicksPerSecond < SecondsFrom1601To1970) return 0;
    timespec ts = TimespecOf(fileTime);
    std::tm tm{};
    if (!localtime_r(&ts.tv_sec, &tm)) return 0;
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                          static_cast<int>(ts.tv_nsec / 1000000));
}

TFileTime LocalDateTimeToFileTime(TDateTime dateTime)
{
    int y, mo, d, h, mi, s, ms;
    if (!DecodeDateTime(dateTime, y, mo, d, h, mi, s, ms)) return TFileTime{};
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    // Times before 1601 would wrap around in FileTimeOf, so they yield an empty file time, as
    // undecodable dates do.
    if (t == static_cast<time_t>(-1) || t < -static_cast<time_t>(SecondsFrom1601To1970)) return TFileTime{};
    return FileTimeOf(timespec{t, static_cast<long>(ms) * 1000000});
}

bool WideGetFileTimes(const String& path, TDateTime& creation, TDateTime& lastAccess, TDateTime& lastWrite)
{
    struct stat st;
    // On failure, which includes a directory, the three output values are left as they were.
    if (stat(Native(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // There is no creation time to ask for; the status change time stands in.
    creation = FileTimeToLocalDateTime(FileTimeOf(st.st_ctim));
    lastAccess = FileTimeToLocalDateTime(FileTimeOf(st.st_atim));
    lastWrite = FileTimeToLocalDateTime(FileTimeOf(st.st_mtim));
    return true;
}

bool WideSetFileTimes(const String& path, const TDateTime* creation, const TDateTime* lastAccess,
                      const TDateTime* lastWrite)
{
    // Opening for writing with this share mode takes an exclusive lock, so a file locked elsewhere
    // makes the call fail.
    THandle fd = WideFileOpen(path, fmOpenWrite | fmShareDenyWrite);
    if (fd == INVALID_HANDLE_VALUE) return false;
    timespec times[2];
    // UTIME_OMIT tells futimens to leave a time alone, so a null pointer means that time is kept.
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (lastAccess) times[0] = TimespecOf(LocalDateTimeToFileTime(*lastAccess));
    if (lastWrite) times[1] = TimespecOf(LocalDateTimeToFileTime(*lastWrite));
    (void)creation; // not settable on this platform
    bool ok = futimens(fd, times) == 0;
    WideFileClose(fd);
    return ok;
}

uint64_t GetFileVersionNumber(const String&)
{
    // Files carry no version resource on this platform.
    return 0;
}

// Starts a program, or hands a document to xdg-open, without waiting for it to end. As with
// ShellExecute, a result above 32 means success: 42 when started, 2 on failure. Verbs other than
// "open" are refused.
INT_PTR WideShellExecute(void*, const String& operation, const String& file, int, const String& folder,
                         const String& parameters)
{
    if (file.empty() || (!operation.empty() && operation != u"open")) return 2;
    std::vector<std::string> args;
    std::string target = Native(file);
    if (access(target.c_str(), X_OK) == 0 && !WideDirectoryExists(file)) {
        args.push_back(target);
        String token;
        for (size_t pos = 0; pos < parameters.size();) {
            size_t next = ParseCommandLineToken(parameters, pos, token);
            // The parser stands still at an embedded NUL character; without this test the loop
            // would not end.
            if (next == pos) break;
            pos = next;
            if (!token.empty()) args.push_back(base::Utf16ToUtf8(token));
        }
    } else {
        // The parameters are not passed on for a document or folder.
        args = {"xdg-open", target};
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until the process has been
    // spawned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string dir = Native(folder);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 2;
    // A detached thread collects the exit status; otherwise the ended child would remain as a
    // zombie while this program runs.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 42;
}

namespace {
std::string ExecutablePath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the length comes from its result. A failure gives an empty
    // string.
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string ExecutableName()
{
    return base::FileNameOf(ExecutablePath());
}
} // namespace

String WideGetModuleFileName(const void* moduleAddress)
{
    // A null address stands for the running program itself.
    return base::Utf8ToUtf16(moduleAddress ? base::ModulePath(moduleAddress) : ExecutablePath());
}

// ---- path strings ----

int WideLastDelimiter(const String& delimiters, const String& s)
{
    // A set that contains a backslash also matches "/", so callers can go on passing Windows
    // delimiter sets. With "\\:" the path /a/b.txt gives 3.
    const bool slashToo = delimiters.find(u'\\') != String::npos;
    for (size_t i = s.size(); i-- > 0;) {
        char16_t c = s[i];
        if (c == 0) continue;
        if (delimiters.find(c) != String::npos || (slashToo && c == u'/')) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool WideIsPathDelimiter(const String& s, int i)
{
    return i >= 1 && static_cast<size_t>(i) <= s.size() && IsDelimiter(s[static_cast<size_t>(i) - 1]);
}

String WideIncludeTrailingBackslash(const String& s)
{
    if (!s.empty() && IsDelimiter(s.back())) return s;
    // An empty string becomes "/", which is the root and not the current folder.
    return s + u'/';
}

String WideExcludeTrailingBackslash(const String& s)
{
    // Removes a single delimiter, so "/" becomes an empty string.
    if (!s.empty() && IsDelimiter(s.back())) return s.substr(0, s.size() - 1);
    return s;
}

String WideChangeFileExt(const String& name, const String& ext)
{
    int i = WideLastDelimiter(u".\\:", name);
    // A dot counts only when no path delimiter follows it: /a.b/c with .txt becomes /a.b/c.txt,
    // while /a/c.jpg becomes /a/c.txt. The new extension has to bring its own dot.
    if (i == 0 || name[static_cast<size_t>(i) - 1] != u'.') return name + ext;
    return name.substr(0, static_cast<size_t>(i) - 1) + ext;
}

String WideExtractFilePath(const String& name)
{
    return name.substr(0, static_cast<size_t>(WideLastDelimiter(u"\\:", name)));
}

String WideExtractFileDir(const String& name)
{
    int i = WideLastDelimiter(u":\\", name);
    // The closing delimiter is dropped unless it belongs to a root: /a/b gives /a, but /b gives
    // "/" and c:\x gives c:\. One that follows another delimiter is kept too.
    if (i >= 2 && IsDelimiter(name[static_cast<size_t>(i) - 1]) && name[static_cast<size_t>(i) - 2] != u':' &&
        !IsDelimiter(name[static_cast<size_t>(i) - 2]))
        return name.substr(0, static_cast<size_t>(i) - 1);
    return name.substr(0, static_cast<size_t>(i));
}

String WideExtractFileName(const String& name)
{
    return name.substr(static_cast<size_t>(WideLastDelimiter(u"\\:/", name)));
}

String WideExtractFileExt(const String& name)
{
    int i = WideLastDelimiter(u".\\:", name);
    // The dot is part of the result, which is why GetImageKindOfFile strips it before comparing.
    if (i > 0 && name[static_cast<size_t>(i) - 1] == u'.') return name.substr(static_cast<size_t>(i) - 1);
    return String();
}

BYTE GetImageKindOfFile(const String& fileName)
{
    String ext = WideExtractFileExt(fileName);
    if (!ext.empty()) ext = base::ToLower(std::u16string_view(ext).substr(1));
    struct Kind {
        const char16_t* ext;
        BYTE kind;
    };
    static constexpr Kind kinds[] = {{u"jpg", 2}, {u"jpeg", 2}, {u"jp2", 5}, {u"gif", 3}, {u"png", 4}, {u"bmp", 1},
                                     {u"dib", 1}, {u"wmf", 8},  {u"emf", 9}, {u"ico", 7}, {u"tif", 6}, {u"tiff", 6}};
    for (const Kind& k : kinds)
        if (ext == k.ext) return k.kind;
    // A missing or unknown extension is treated like jpg.
    return 2;
}

String WideAppFilePath(const String& name)
{
    return WideIncludeTrailingBackslash(WideExtractFileDir(WideParamStr(0))) + name;
}

String WideAppSubFilePath(const String& sub, const String& name, String* folder)
{
    String dir = WideIncludeTrailingBackslash(WideExtractFileDir(WideParamStr(0))) + sub;
    // The caller receives the folder as put together, without an added closing delimiter.
    if (folder) *folder = dir;
    return WideIncludeTrailingBackslash(dir) + name;
}

String AppFilePath(const String& name)
{
    return WideAppFilePath(name);
}

String AppSubFilePath(const String& sub, const String& name)
{
    return WideAppSubFilePath(sub, name);
}

// ---- command line ----

namespace {
std::mutex commandLineMutex;
String commandLineOverride;
bool commandLineSet = false;

String QuoteArgument(const String& arg)
{
    for (char16_t c : arg)
        if (c <= u' ') return u"\"" + arg + u"\"";
    return arg.empty() ? String(u"\"\"") : arg;
}
} // namespace

// Returns the text given to WideSetCommandLine if there is one, even an empty one. Otherwise the
// line is rebuilt from the NUL-separated arguments the kernel keeps, with quotes around those that
// contain blanks.
String WideGetCommandLine()
{
    {
        std::lock_guard<std::mutex> lock(commandLineMutex);
        if (commandLineSet) return commandLineOverride;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    String line;
    size_t start = 0;
    bool first = true;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        if (!first) line += u' ';
        line += QuoteArgument(base::Utf8ToUtf16(raw.substr(start, end - start)));
        first = false;
        start = end + 1;
    }
    return line;
}

void WideSetCommandLine(const String& commandLine)
{
    std::lock_guard<std::mutex> lock(commandLineMutex);
    commandLineOverride = commandLine;
    commandLineSet = true;
}

// Reads the token at or after the zero-based position p and returns the position behind it. From
// 0, "my file" -x with its quotes gives my file and 9. Quotes may also stand inside a token: a"b
// c"d gives ab cd. An empty token tells callers that the line has ended.
size_t ParseCommandLineToken(const String& s, size_t p, String& token)
{
    token.clear();
    const size_t n = s.size();
    for (;;) {
        while (p < n && s[p] >= 1 && s[p] <= u' ') ++p;
        // A pair of quotes with nothing between them is skipped like a blank, so it does not
        // produce an empty token that would look like the end.
        if (p + 1 < n && s[p] == u'"' && s[p + 1] == u'"')
            p += 2;
        else
            break;
    }
    while (p < n && s[p] > u' ') {
        if (s[p] == u'"') {
            ++p;
            while (p < n && s[p] != u'"') {
                // Characters beyond 8192 are dropped, but p moves on, so the next token still
                // starts in the right place.
                if (token.size() < 8192) token += s[p];
                ++p;
            }
            // An unclosed quote runs to the end of the text, where there is no closing quote to
            // step over.
            if (p < n) ++p;
        } else {
            if (token.size() < 8192) token += s[p];
            ++p;
        }
    }
    return p;
}

String WideParamStr(int index)
{
    // The program's own path does not come from the command line, so WideSetCommandLine has no
    // effect on it.
    if (index == 0) return base::Utf8ToUtf16(base::ProgramFolder()) + u'/' + base::Utf8ToUtf16(ExecutableName());
    String line = WideGetCommandLine(), token;
    size_t p = 0;
    // Token 0 is the program name, so index 2 takes three passes. An index past the last argument
    // gives an empty string, and so does a negative one.
    for (int i = 0; i <= index; ++i) {
        p = ParseCommandLineToken(line, p, token);
        if (token.empty()) return String();
    }
    return token;
}

int WideParamCount()
{
    String line = WideGetCommandLine(), token;
    // The first token is the program name and is left out of the count.
    size_t p = ParseCommandLineToken(line, 0, token);
    int count = 0;
    for (;;) {
        p = ParseCommandLineToken(line, p, token);
        if (token.empty()) return count;
        ++count;
    }
}

// Looks for the first argument that begins with a switch character followed by switchName, and
// returns the rest in value: -lang=de searched for lang gives =de. This is a prefix match, so
// -language matches too, with uage. Without a match value is unchanged.
bool WideFindCmdLineSwitch(const String& switchName, const String& switchChars, bool ignoreCase, String& value)
{
    const int count = WideParamCount();
    for (int i = 1; i <= count; ++i) {
        String param = WideParamStr(i);
        if (param.empty()) continue;
        // An empty switchChars turns this test off, but the first character is still skipped in
        // the comparison below.
        if (!switchChars.empty() && (param[0] >= 256 || switchChars.find(param[0]) == String::npos)) continue;
        if (param.size() < switchName.size() + 1) continue;
        std::u16string_view part = std::u16string_view(param).substr(1, switchName.size());
        bool same = ignoreCase ? base::WEqualsNoCase(part, switchName) : part == switchName;
        if (same) {
            value = param.substr(1 + switchName.size());
            return true;
        }
    }
    return false;
}

String FormatString(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    String out = base::WFormatV(format, args);
    va_end(args);
    return out;
}

// Returns the text from the one-based position up to the next delimiter and moves position behind
// it. For a;b the calls starting at 1 give a and then b, leaving position at 3 and 4. An empty
// field also returns an empty string, so the end is recognised by position exceeding the length.
String ExtractToken(const String& s, int& position, const String& delimiterSet)
{
    if (position < 1 || static_cast<size_t>(position) > s.size()) return String();
    const size_t start = static_cast<size_t>(position) - 1;
    for (size_t i = start; i < s.size(); ++i)
        if (delimiterSet.find(s[i]) != String::npos) {
            position = static_cast<int>(i) + 2;
            return s.substr(start, i - start);
        }
    position = static_cast<int>(s.size()) + 1;
    return s.substr(start);
}

} // namespace lx
