#include "testing/TestSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "base/File.h"
#include "base/Process.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Whether an argument names something on disk: a file ffmpeg reads or a
// second output, either of which makes the result more than its arguments.
bool NamesAPath(const std::string& arg)
{
    std::error_code error;
    if (fs::exists(arg, error)) return true;
    const fs::path parent = fs::path(arg).parent_path();
    return arg.find('/') != std::string::npos && !parent.empty() && fs::is_directory(parent, error);
}

// The identity of the installed ffmpeg, so that an upgrade makes fixtures anew.
std::string FfmpegIdentity()
{
    static const std::string identity = [] {
        const char* searchPath = std::getenv("PATH");
        std::istringstream folders(searchPath ? searchPath : "");
        for (std::string folder; std::getline(folders, folder, ':');) {
            const fs::path path = fs::path(folder) / "ffmpeg";
            std::error_code error;
            if (!fs::is_regular_file(path, error)) continue;
            const auto size = fs::file_size(path, error);
            const auto time = fs::last_write_time(path, error).time_since_epoch().count();
            return path.string() + ":" + std::to_string(size) + ":" + std::to_string(time);
        }
        return std::string();
    }();
    return identity;
}

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}

// Everything that decides the output of an ffmpeg run whose last argument is
// its only output and whose inputs are all synthesised; nothing otherwise.
std::optional<std::string> CacheRecipe(const std::vector<std::string>& args)
{
    if (args.empty() || args.back() == "-" || !fs::path(args.back()).has_extension()) return std::nullopt;
    std::string recipe = FfmpegIdentity();
    if (recipe.empty()) return std::nullopt;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (NamesAPath(args[i])) return std::nullopt;
        recipe += '\0' + args[i];
    }
    return recipe + '\0' + fs::path(args.back()).extension().string();
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool RunFfmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"ffmpeg", "-y", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

// Holds an exclusive lock on a file beside a cached fixture. flock locks
// belong to the open file, so test processes running side by side and
// threads of one test wait for each other alike.
class FixtureLock {
public:
    explicit FixtureLock(const fs::path& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    FixtureLock(const FixtureLock&) = delete;
    FixtureLock& operator=(const FixtureLock&) = delete;
    ~FixtureLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }

private:
    int m_fd;
};

// A name no other process or thread making a fixture at the same time uses.
std::string PrivateName(const std::string& stem)
{
    std::ostringstream name;
    name << stem << '.' << ::getpid() << '.' << std::this_thread::get_id();
    return name.str();
}

// Makes the fixture into the build's cache under a private name, then
// renames it into place, so that a reader never sees half a file. The recipe
// is kept beside it and compared, so a hash collision makes the fixture anew
// instead of handing out another.
bool MakeCachedFixture(const std::vector<std::string>& args, const std::string& recipe, const fs::path& cached,
                       const fs::path& recipeFile)
{
    std::error_code error;
    const fs::path made = cached.parent_path() / (PrivateName(cached.stem().string()) + cached.extension().string());
    std::vector<std::string> local(args.begin(), args.end() - 1);
    local.push_back(made.string());
    if (!RunFfmpeg(local)) {
        fs::remove(made, error);
        return false;
    }
    const fs::path madeRecipe = cached.parent_path() / (PrivateName(cached.stem().string()) + ".recipe");
    std::ofstream(madeRecipe, std::ios::binary) << recipe;
    fs::rename(madeRecipe, recipeFile, error);
    if (!error) fs::rename(made, cached, error);
    if (error) fs::remove(made, error);
    return !error;
}

// Makes the fixture once per build folder, whatever the number of tests asking
// for it at the same time: the first to take the fixture's lock makes it, the
// others wait and copy what it made.
bool FfmpegThroughCache(const std::vector<std::string>& args, const std::string& recipe)
{
    const fs::path folder = fs::path(DW_TEST_FOLDER) / "fixture-cache";
    std::error_code error;
    fs::create_directories(folder, error);
    std::ostringstream name;
    name << std::hex << Fnv1a(recipe);
    const fs::path cached = folder / (name.str() + fs::path(args.back()).extension().string());
    const fs::path recipeFile = folder / (name.str() + ".recipe");
    const FixtureLock lock(folder / (name.str() + ".lock"));
    if ((!fs::exists(cached, error) || ReadWhole(recipeFile) != recipe) &&
        !MakeCachedFixture(args, recipe, cached, recipeFile))
        return false;
    return fs::copy_file(cached, args.back(), fs::copy_options::overwrite_existing, error) && !error;
}

} // namespace

TempFolder::TempFolder() : m_path(base::MakeTempFolder("dwtest")) {}

TempFolder::~TempFolder()
{
    if (!m_path.empty()) base::RemoveTree(m_path);
}

bool Run(const std::vector<std::string>& argv, std::string* output)
{
    base::ProcessResult r = base::RunProcess(argv);
    if (output) *output = r.output;
    return r.started && r.exitCode == 0;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

bool Ffmpeg(const std::vector<std::string>& args)
{
    if (const auto recipe = CacheRecipe(args)) return FfmpegThroughCache(args, *recipe);
    return RunFfmpeg(args);
}

bool ReturnsWithoutWriter(const std::string& pipe, const std::function<void()>& read)
{
    std::future<void> done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // The reader is stuck in open() or read(): a writer that comes and goes
    // gives it the end of the pipe.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    done.get();
    return false;
}

bool JpegWithOrientation(const std::string& from, const std::string& to, int orientation)
{
    std::vector<uint8_t> bytes;
    if (!base::ReadFileBytes(from, bytes) || bytes.size() < 2) return false;
    // "Exif", a big-endian TIFF header and one directory entry: tag 0x0112,
    // type SHORT, one value.
    const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
                                       8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, uint8_t(orientation),
                                       0,   0,   0,   0,    0,    0};
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + 2); // the start-of-image marker
    out.insert(out.end(), {0xFF, 0xE1, 0, uint8_t(exif.size() + 2)});
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), bytes.begin() + 2, bytes.end());
    return base::WriteFileBytes(to, out.data(), out.size());
}

} // namespace testsupport
