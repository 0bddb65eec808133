#include "LxControls/KvLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "LxControls/WideFileUtils.h"
#include "Scrivel.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"

namespace lx {

namespace {

// The descriptor that holds the lock on this run's log file.
int heldLog = -1;

// The folder the log library writes into: the program's "Log" when it can
// be written, else the per-user one.
String LogFolder()
{
    String folder;
    WideAppSubFilePath(u"Log", u"", &folder);
    std::string native = base::Utf16ToUtf8(folder);
    if (base::CreateDirectories(native) && ::access(native.c_str(), W_OK) == 0) return folder;
    std::string perUser = base::JoinPath(base::JoinPath(base::UserDocumentsFolder(), "Discwright"), "Log");
    base::CreateDirectories(perUser);
    return base::Utf8ToUtf16(perUser);
}

// Takes the file for this run unless another process holds it.
bool TryHold(const String& path)
{
    int fd = ::open(base::Utf16ToUtf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (heldLog >= 0) ::close(heldLog);
    heldLog = fd;
    return true;
}

} // namespace

String StartLogFile(LONG option1, LONG option2, LONG option3)
{
    const String folder = WideIncludeTrailingBackslash(LogFolder());
    String candidate = u"Log.txt";
    // Taking the lock is the test: two copies starting together never pick
    // the same name. The search is bounded; past it the last name is used.
    for (int n = 1; n <= 10000; ++n) {
        if (TryHold(folder + candidate)) break;
        candidate = base::WFormat(u"%s(%d)%s", u"Log", n, u".txt");
    }
    KvLogInit(candidate.c_str(), option1, option2, option3);
    return candidate;
}

void WriteLogLine(const String& text)
{
    KvLog(text.c_str());
}

} // namespace lx
