// File, folder, path and command-line helpers on UTF-16 strings.
//
// Paths: '\' and '/' are both delimiters; a delimiter this unit adds is '/'.
// A drive prefix such as "C:" is kept as text and has no meaning here.
// File handles are POSIX descriptors; sharing modes are advisory locks
// (flock) that every copy of the program honours: a writer or an exclusive
// opener holds an exclusive lock, a reader that denies writing a shared one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "LxControls/LxBase.h"
#include "vcl/Classes.h"

namespace lx {

extern const bool UseWideApi;     // always true: there is only the Unicode path
extern const bool IsWinXPOrLater; // the newer-system behaviour
extern const bool IsWinVista;

using THandle = int;
inline constexpr THandle INVALID_HANDLE_VALUE = -1;

// Open modes are the class library's, so a mode means the same to its
// file stream and to these helpers.
using vcl::fmCreate;
using vcl::fmOpenRead;
using vcl::fmOpenReadWrite;
using vcl::fmOpenWrite;
using vcl::fmShareCompat;
using vcl::fmShareDenyNone;
using vcl::fmShareDenyRead;
using vcl::fmShareDenyWrite;
using vcl::fmShareExclusive;

// MoveFileEx flags. MOVEFILE_DELAY_UNTIL_REBOOT only records the move (an
// empty new path: the deletion) in a per-user list; the program carries it out
// at its first start after the next system restart (RunPendingFileOperations).
enum : DWORD { MOVEFILE_REPLACE_EXISTING = 1, MOVEFILE_COPY_ALLOWED = 2, MOVEFILE_DELAY_UNTIL_REBOOT = 4 };

// File attributes of the search record.
enum : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faNormal = 0x80,
    faAnyFile = 0x3F,
};

struct TFileTime {
    uint64_t Value = 0; // 100-nanosecond units since 1601-01-01 UTC
};

struct TSearchRec {
    int Time = 0; // DOS date-time, local
    int64_t Size = 0;
    int Attr = 0;
    String Name;
    int ExcludeAttr = 0;
    // The open search: folder, pattern and the next entry to look at.
    void* FindHandle = nullptr;
};

const WCHAR* WideStrScan(const WCHAR* s, WCHAR c);
size_t WideStrLen(const WCHAR* s);

bool WideFileExists(const String& path);
bool WideDirectoryExists(const String& path);
bool WideForceDirectories(const String& path); // EInOutError "Unable to create directory" on an empty path
bool WideDeleteFile(const String& path);
void WideMoveFileEx(const String& oldPath, const String& newPath, DWORD flags);
THandle WideFileCreate(const String& path);
THandle WideFileOpen(const String& path, unsigned mode);
void WideFileClose(THandle handle);
String WideExpandFileName(const String& name);
// The program's per-user folder under an XDG base: $<xdgVariable>/Discwright/,
// or ~/<homeFallback>/Discwright/ when the variable is unset or not absolute;
// with a trailing separator.
String WideUserFolder(const char* xdgVariable, const char* homeFallback);
// The list of operations delayed until the next system restart.
String PendingFileOperationsPath();
// Carries out the delayed operations recorded in an earlier boot, keeps the
// others, drops those whose file is gone. Deletes only regular files (a
// symlink itself, never its target). Failures are logged, never thrown.
void RunPendingFileOperations();
// The current boot's identity; tests give another reader to play a restart
// (an empty function restores the kernel's).
void SetBootIdReader(std::function<std::string()> reader);
String WideGetTempPath();
bool IsFileInUse(const String& path);

int WideFindFirst(const String& pattern, int attr, TSearchRec& rec); // 0 or an errno value
int WideFindNext(TSearchRec& rec);
void WideFindClose(TSearchRec& rec);

bool WideGetFileTimes(const String& path, TDateTime& creation, TDateTime& lastAccess, TDateTime& lastWrite);
bool WideSetFileTimes(const String& path, const TDateTime* creation, const TDateTime* lastAccess,
                      const TDateTime* lastWrite);
TDateTime FileTimeToLocalDateTime(TFileTime fileTime);
TFileTime LocalDateTimeToFileTime(TDateTime dateTime);
uint64_t GetFileVersionNumber(const String& path);
// Opens a document or runs a program without a shell; above 32 on success.
INT_PTR WideShellExecute(void* window, const String& operation, const String& file, int showCommand,
                         const String& folder, const String& parameters);
String WideGetModuleFileName(const void* moduleAddress);

int WideLastDelimiter(const String& delimiters, const String& s); // 1-based, 0 when none
bool WideIsPathDelimiter(const String& s, int i);                 // 1-based
String WideIncludeTrailingBackslash(const String& s);
String WideExcludeTrailingBackslash(const String& s);
String WideChangeFileExt(const String& name, const String& ext);
String WideExtractFilePath(const String& name);
String WideExtractFileDir(const String& name);
String WideExtractFileName(const String& name);
String WideExtractFileExt(const String& name);
// The kind of picture a file name announces, by its extension in any case:
// 1 bmp/dib, 2 jpg/jpeg (and anything unknown, or no extension), 3 gif,
// 4 png, 5 jp2, 6 tif/tiff, 7 ico, 8 wmf, 9 emf. Reads nothing from the file.
inline constexpr BYTE kImageKindBitmap = 1, kImageKindIcon = 7;
BYTE GetImageKindOfFile(const String& fileName);
String WideAppFilePath(const String& name);
String WideAppSubFilePath(const String& sub, const String& name, String* folder = nullptr);
String AppFilePath(const String& name);
String AppSubFilePath(const String& sub, const String& name);

// The program's command line: its arguments, quoted where they hold blanks.
String WideGetCommandLine();
void WideSetCommandLine(const String& commandLine); // embedding and tests
String WideParamStr(int index);
int WideParamCount();
bool WideFindCmdLineSwitch(const String& switchName, const String& switchChars, bool ignoreCase, String& value);
// The token parser of the command line; answers the position after the token.
size_t ParseCommandLineToken(const String& commandLine, size_t position, String& token);

String FormatString(const WCHAR* format, ...);
String ExtractToken(const String& s, int& position, const String& delimiterSet); // position 1-based

} // namespace lx
