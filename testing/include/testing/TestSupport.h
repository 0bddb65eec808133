// Helpers for tests: scratch folders and fixtures made with real tools.
#pragma once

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
