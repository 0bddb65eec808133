/*
 * Appends timestamped UTF-8 lines to one log file shared by the whole process. Both logging calls
 * end in WriteLine, which holds the same mutex as opening and closing, so lines from different
 * threads don't mix and the file can't be closed during a write. Lines are dropped while no file
 * is open, so KvLogInit has to come first.
 */
#include "Scrivel.h"

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "base/File.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"

namespace {

struct LogState {
    std::mutex mutex;
    FILE* file = nullptr;
};

LogState& State()
{
    // Built on first use, so logging works even from another static object's constructor.
    static LogState state;
    return state;
}

std::string LogFolder()
{
    std::string inProgram = base::JoinPath(base::ProgramFolder(), "Log");
    // The folder may exist and still be read-only, hence the separate write check.
    if (base::CreateDirectories(inProgram) && ::access(inProgram.c_str(), W_OK) == 0) return inProgram;
    std::string perUser = base::JoinPath(base::JoinPath(base::UserDocumentsFolder(), "Discwright"), "Log");
    base::CreateDirectories(perUser);
    return perUser;
}

std::string Timestamp()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    // Milliseconds within the second: a count of 1700000000123 gives 123.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

void WriteLine(std::u16string_view text)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.file) return;
    std::string line = Timestamp() + base::Utf16ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), s.file);
    // Flushed per line, so a later crash doesn't lose what was already logged.
    std::fflush(s.file);
}

} // namespace

extern "C" {

LONG KvLogInit(const WCHAR* fileName, LONG, LONG option2, LONG)
{
    // Only the file name counts: the log never leaves its folder.
    std::string name = base::FileNameOf(base::Utf16ToUtf8(base::View(fileName)));
    // These names would denote a folder or nothing, which fopen can't open for writing.
    if (name.empty() || name == "." || name == "..") name = "Log.txt";
    std::string path = base::JoinPath(LogFolder(), name);
    FILE* f = std::fopen(path.c_str(), option2 == -1 ? "wbe" : "abe");
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    // After a failed open this stores null: the earlier log is already closed and later lines are
    // dropped.
    s.file = f;
    return f ? 0 : -1;
}

void KvLog(const WCHAR* text)
{
    WriteLine(base::View(text));
}

void KvLogF(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = base::WFormatV(format, args);
    va_end(args);
    WriteLine(text);
}

void KvLogClose()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    // Null makes a second close harmless and lets WriteLine drop later lines.
    s.file = nullptr;
}

} // extern "C"
