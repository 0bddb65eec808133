// Scrivel: the process-wide log. One library instance serves the program and
// every server it loads, so lines from all of them land in one file.
#pragma once

#include "base/Types.h"

extern "C" {

// Opens `fileName` (a bare name) in the "Log" folder of the program folder,
// or of the per-user folder when the program folder is not writable. Lines are
// appended, or the file is started afresh when option2 is -1. Returns 0 on
// success. Until it is called, lines go nowhere.
DW_EXPORT LONG KvLogInit(const WCHAR* fileName, LONG option1, LONG option2, LONG option3);

// Appends one line (the message call).
DW_EXPORT void KvLog(const WCHAR* text);

// Appends one line formatted with the Windows-style wide printf (the
// formatted call). The format must be the caller's own text, never outside input.
DW_EXPORT void KvLogF(const WCHAR* format, ...);

// Closes the log file.
DW_EXPORT void KvLogClose();

} // extern "C"
