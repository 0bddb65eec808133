// Helpers for tests: scratch folders and fixtures made with real tools.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a tool (argument vector, no shell); true when it exits with 0.
// Its output is kept in `output` when given.
bool Run(const std::vector<std::string>& argv, std::string* output = nullptr);

// Runs ffmpeg quietly with the given arguments after "-y -loglevel error".
// A run whose only input is its arguments (lavfi sources, no file read) and
// whose last argument is its one output file is made once per build folder
// and copied to that file on later calls.
bool Ffmpeg(const std::vector<std::string>& args);

// This process's resident memory in KiB ("VmRSS" of /proc/self/status), for
// soak tests and benchmarks; -1 when it cannot be read.
long ResidentKiB();

// Runs `read`, which opens the named pipe `pipe`, on a thread of its own and
// waits for it a generous while; true when it came back without a writer.
// A read still waiting is then released by opening the pipe for writing, so
// the test goes on either way. An exception of `read` comes out of this call.
bool ReturnsWithoutWriter(const std::string& pipe, const std::function<void()>& read);

// A copy of the JPEG `from` at `to` with an EXIF block whose orientation tag
// says how the stored picture is turned to be seen (6 a quarter turn
// clockwise, 3 half a turn, 8 a quarter turn anticlockwise); false when
// either file fails.
bool JpegWithOrientation(const std::string& from, const std::string& to, int orientation);

inline std::string ProgramFolder()
{
    return DW_PROGRAM_FOLDER;
}
inline std::string TestModuleFolder()
{
    return DW_TEST_MODULE_FOLDER;
}
inline std::string SourceFolder()
{
    return DW_SOURCE_FOLDER;
}

} // namespace testsupport
