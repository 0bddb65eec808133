/*
 * Builds, splits and checks file paths, taking both slash and backslash as separators on input.
 * The program folder is either an override, kept behind a mutex, or the folder of the running
 * executable, and ProgramFilePath resolves names against it. Containment checks go through
 * PathBelowFolder, which compares paths after links and dot segments are resolved. Most of the
 * other functions work on the text alone and never touch the disk.
 */
#include "base/Path.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace base {
namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, so other static initializers can call in here
// before this file's globals would be ready.
std::mutex& FolderMutex()
{
    static std::mutex m;
    return m;
}

std::string& FolderOverride()
{
    static std::string folder;
    return folder;
}

std::string StripTrailing(std::string p)
{
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> lock(FolderMutex());
        if (!FolderOverride().empty()) return FolderOverride();
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

// An empty folder removes the override, and ProgramFolder goes back to asking /proc.
void SetProgramFolder(std::string folder)
{
    std::lock_guard<std::mutex> lock(FolderMutex());
    FolderOverride() = StripTrailing(NormalizeSeparators(folder));
}

// Finds the loaded module that contains the address. The result is empty when there is none, and
// the loader's own name for the file when that can't be made canonical.
std::string ModulePath(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code ec;
    fs::path p = fs::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : p.string();
}

std::string ModuleFolder(const void* address)
{
    return FolderOf(ModulePath(address));
}

std::string NormalizeSeparators(std::string_view path)
{
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Leading separators of the name are dropped, so "/a" and "/b" give "/a/b". With an empty folder
// the name comes back with its leading separators kept.
std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string f = NormalizeSeparators(folder);
    std::string n = NormalizeSeparators(name);
    if (f.empty()) return n;
    if (n.empty()) return f;
    while (!n.empty() && n.front() == '/') n.erase(0, 1);
    if (f.back() != '/') f.push_back('/');
    return f + n;
}

std::string FileNameOf(std::string_view path)
{
    size_t p = path.find_last_of("\\/");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string FolderOf(std::string_view path)
{
    size_t p = path.find_last_of("\\/");
    if (p == std::string_view::npos) return {};
    if (p == 0) return "/";
    return NormalizeSeparators(path.substr(0, p));
}

// The extension includes its dot, and only the last one counts: "a.tar.gz" gives ".gz". Searching
// the file name alone keeps a dot in a folder name from matching.
std::string ExtensionOf(std::string_view path)
{
    std::string name = FileNameOf(path);
    size_t p = name.find_last_of('.');
    return p == std::string::npos ? std::string() : name.substr(p);
}

// Pass ext with its dot. A path without an extension gets ext appended.
std::string ChangeExtension(std::string_view path, std::string_view ext)
{
    std::string p = NormalizeSeparators(path);
    std::string old = ExtensionOf(p);
    return p.substr(0, p.size() - old.size()) + std::string(ext);
}

bool HasSeparator(std::string_view path)
{
    return path.find_first_of("\\/") != std::string_view::npos;
}

bool IsAbsolutePath(std::string_view path)
{
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

std::string AbsolutePath(std::string_view path)
{
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path full = fs::absolute(NormalizeSeparators(path), ec);
    return ec ? NormalizeSeparators(path) : full.lexically_normal().string();
}

std::string MapModuleFileName(std::string_view path)
{
    std::string p = NormalizeSeparators(path);
    if (p.size() >= 4) {
        std::string tail = p.substr(p.size() - 4);
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".dll") p = p.substr(0, p.size() - 4) + ".so";
    }
    return p;
}

namespace {
// Resolves symbolic links of the longest existing prefix, then folds "." and
// ".." lexically for the rest.
fs::path Resolve(std::string_view path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(NormalizeSeparators(path)), ec);
    if (ec) return {};
    return fs::weakly_canonical(p, ec).lexically_normal();
}
} // namespace

// Returns the part of path below folder: an empty string when both are the same place, nullopt
// when path lies outside or can't be resolved.
std::optional<std::string> PathBelowFolder(std::string_view path, std::string_view folder)
{
    if (path.empty() || folder.empty()) return std::nullopt;
    fs::path p = Resolve(path), f = Resolve(folder);
    if (p.empty() || f.empty()) return std::nullopt;
    std::string ps = StripTrailing(p.string()), fstr = StripTrailing(f.string());
    if (ps == fstr) return std::string();
    // The root already ends in the separator that the general test below looks for after the
    // prefix, so it needs its own case: "/etc" gives "etc".
    if (fstr == "/") return ps.substr(1);
    // The separator test stops "/opt/app2" from counting as below "/opt/app".
    if (ps.size() > fstr.size() && ps.compare(0, fstr.size(), fstr) == 0 && ps[fstr.size()] == '/')
        return ps.substr(fstr.size() + 1);
    return std::nullopt;
}

bool IsInsideFolder(std::string_view path, std::string_view folder)
{
    return PathBelowFolder(path, folder).has_value();
}

// Absolute input is accepted too, but whatever resolves outside the program folder, such as
// "../x", gives an empty string. The path returned is the joined one, not its resolved form.
std::string ProgramFilePath(std::string_view relative)
{
    std::string folder = ProgramFolder();
    std::string full = IsAbsolutePath(relative) ? NormalizeSeparators(relative) : JoinPath(folder, relative);
    return IsInsideFolder(full, folder) ? full : std::string();
}

std::string UserDocumentsFolder()
{
    const char* home = std::getenv("HOME");
    std::string folder = JoinPath(home && *home ? home : "/tmp", "Documents");
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

} // namespace base
