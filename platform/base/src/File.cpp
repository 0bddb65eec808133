#include "base/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Fd.h"
#include "base/Guid.h"
#include "base/Path.h"

namespace base {
namespace fs = std::filesystem;

int OpenRegularFile(std::string_view path, int flags)
{
    // Non-blocking while it opens, so that a named pipe does not wait for a
    // writer; blocking again once it is known to be a regular file.
    Fd file(::open(NormalizeSeparators(path).c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.Get() < 0) return -1;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return -1;
    const int fd = file.Get();
    file.Release();
    return fd;
}

bool ReadFileBytes(std::string_view path, std::vector<std::uint8_t>& out)
{
    // A directory or a device has no size to trust: only a regular file is read.
    const Fd file(OpenRegularFile(path, O_RDONLY));
    if (file.Get() < 0) return false;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || info.st_size < 0) return false;
    out.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(file.Get(), out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // A file that shrank while it was read gives what it still held.
    out.resize(done);
    return true;
}

bool ReadFileText(std::string_view path, std::string& out)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool ReadFileChunks(std::string_view path, const std::function<bool(const std::uint8_t*, size_t)>& sink)
{
    const Fd file(OpenRegularFile(path, O_RDONLY));
    if (file.Get() < 0) return false;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0 || !sink(buffer.data(), static_cast<size_t>(n))) return true;
    }
}

namespace {

// Gives the file that replaces `existing` its owner and permissions, so that
// saving never widens who may read it. Where the owner cannot be kept, the
// owner's own permission bits alone are: the group and others of a new owner
// must not gain the access that another owner gave his.
bool TakeOwnerAndMode(int fd, const struct stat& existing)
{
    mode_t mode = existing.st_mode & 07777;
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) mode &= 0700;
    return ::fchmod(fd, mode) == 0;
}

} // namespace

bool WriteFileBytes(std::string_view path, const void* data, size_t size)
{
    std::string target = NormalizeSeparators(path);
    std::string temp = target + ".tmp-" + GuidToStringA(NewGuid()).substr(1, 8);
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // Readable by its owner alone until it has the permissions of the file it replaces.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0644);
    if (fd < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // After the bytes, since writing would clear a set-user-ID bit again.
    if (ok && replacing) ok = TakeOwnerAndMode(fd, existing);
    // On the disk before it replaces the target, so a crash leaves one or the other whole.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool WriteFileText(std::string_view path, std::string_view text)
{
    return WriteFileBytes(path, text.data(), text.size());
}

bool FileExists(std::string_view path)
{
    std::error_code ec;
    return fs::is_regular_file(NormalizeSeparators(path), ec);
}

bool DirectoryExists(std::string_view path)
{
    std::error_code ec;
    return fs::is_directory(NormalizeSeparators(path), ec);
}

bool CreateDirectories(std::string_view path)
{
    std::error_code ec;
    fs::create_directories(NormalizeSeparators(path), ec);
    return DirectoryExists(path);
}

bool RemoveFile(std::string_view path)
{
    std::error_code ec;
    return fs::remove(NormalizeSeparators(path), ec);
}

bool RemoveTree(std::string_view path)
{
    std::error_code ec;
    fs::remove_all(NormalizeSeparators(path), ec);
    return !ec;
}

long long FileSize(std::string_view path)
{
    std::error_code ec;
    auto size = fs::file_size(NormalizeSeparators(path), ec);
    return ec ? -1 : static_cast<long long>(size);
}

std::string MakeTempFolder(std::string_view prefix)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data())) return {};
    return templ;
}

} // namespace base
