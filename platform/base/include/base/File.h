// Whole-file reads and writes and small file-system queries (UTF-8 paths).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Opens `path` with the open(2) `flags` when it names a regular file, and
// gives its descriptor, which the caller closes. Anything else (a directory, a
// named pipe, a device) gives -1 at once with errno EINVAL: a named pipe never
// waits for a writer. -1 with the system's errno when the open fails.
int OpenRegularFile(std::string_view path, int flags);

// Whole regular files only: a directory, a named pipe or a device answers false
// at once.
bool ReadFileBytes(std::string_view path, std::vector<std::uint8_t>& out);
bool ReadFileText(std::string_view path, std::string& out);
// A regular file read from its start in pieces handed to `sink`, which
// answers false to stop early (the read still counts as done). False when the
// file is not a regular file or a read fails.
bool ReadFileChunks(std::string_view path, const std::function<bool(const std::uint8_t*, size_t)>& sink);
// Writes to a temporary file beside the target and renames it over the target,
// so a failed write never leaves a half-written file in its place.
bool WriteFileBytes(std::string_view path, const void* data, size_t size);
bool WriteFileText(std::string_view path, std::string_view text);

bool FileExists(std::string_view path); // a regular file
bool DirectoryExists(std::string_view path);
bool CreateDirectories(std::string_view path);
bool RemoveFile(std::string_view path);
bool RemoveTree(std::string_view path);
long long FileSize(std::string_view path); // -1 when missing

// A fresh folder under the system's temporary folder.
std::string MakeTempFolder(std::string_view prefix);

} // namespace base
