// Paths. Both "\" and "/" are accepted as separators; results use "/".
// Paths are UTF-8 strings here; the u16 forms convert at the border.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// Folder of the running executable, without a trailing separator.
std::string ProgramFolder();
// Replaces the program folder for this process (embedding and tests).
void SetProgramFolder(std::string folder);
// Folder of the loaded module (executable or shared library) holding `address`.
std::string ModuleFolder(const void* address);
std::string ModulePath(const void* address);

std::string NormalizeSeparators(std::string_view path);
std::string JoinPath(std::string_view folder, std::string_view name);
std::string FileNameOf(std::string_view path);  // after the last separator
std::string FolderOf(std::string_view path);    // before it ("" when none)
std::string ExtensionOf(std::string_view path); // ".txt", "" when none
std::string ChangeExtension(std::string_view path, std::string_view ext);
bool HasSeparator(std::string_view path);
bool IsAbsolutePath(std::string_view path);
// `path` against the current folder when it is relative, with "." and ".."
// folded; "" stays "".
std::string AbsolutePath(std::string_view path);

// "X.dll" names the module file "X.so" here (case-insensitive ending).
std::string MapModuleFileName(std::string_view path);

// Lexical containment after resolving "." and "..", and symbolic links of the
// parts that exist: true when `path` is `folder` or lies below it.
bool IsInsideFolder(std::string_view path, std::string_view folder);
// The part of `path` below `folder` after the same resolving ("" for the
// folder itself); nullopt when IsInsideFolder is false.
std::optional<std::string> PathBelowFolder(std::string_view path, std::string_view folder);

// `relative` inside the program folder; "" when it would leave it.
std::string ProgramFilePath(std::string_view relative);

// The user's documents folder ($HOME/Documents), created on demand.
std::string UserDocumentsFolder();

} // namespace base
