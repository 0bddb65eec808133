/*
 * Keeps the KvBurn class entries as lines of a text file. Registering and unregistering both read
 * the file, drop the lines of this class and write the rest back, so other entries survive and
 * registering again replaces the old lines instead of doubling them.
 */
#include "Registration.h"

#include <sstream>
#include <vector>

#include "base/File.h"
#include "base/Path.h"

namespace emberdisc {
namespace {

const std::string kClassKey = "HKEY_CLASSES_ROOT\\CLSID\\{B5BD1FF5-469A-4299-8DEF-7F8FF8E58A21}";

// The file's lines without those of the KvBurn key.
std::vector<std::string> OtherLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (!base::ReadFileText(path, text)) return lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Comparing only the prefix also catches sub-keys such as InprocServer32.
        if (line.compare(0, kClassKey.size(), kClassKey) != 0) lines.push_back(line);
    }
    return lines;
}

HRESULT Save(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // The folder may not exist before the first registration.
    if (!base::CreateDirectories(base::FolderOf(path))) return E_ACCESSDENIED;
    return base::WriteFileText(path, text) ? S_OK : E_ACCESSDENIED;
}

} // namespace

std::string RegistryFilePath() { return base::JoinPath(base::UserDocumentsFolder(), "Discwright/Registry.txt"); }

HRESULT RegisterKvBurn(const std::string& modulePath)
{
    std::string path = RegistryFilePath();
    std::vector<std::string> lines = OtherLines(path);
    lines.push_back(kClassKey + "\\@=KvBurn");
    lines.push_back(kClassKey + "\\InprocServer32\\@=" + modulePath);
    lines.push_back(kClassKey + "\\InprocServer32\\ThreadingModel=Both");
    return Save(path, lines);
}

HRESULT UnregisterKvBurn()
{
    std::string path = RegistryFilePath();
    // With no file there is nothing to remove, and saving would create an empty one.
    if (!base::FileExists(path)) return S_OK;
    return Save(path, OtherLines(path));
}

} // namespace emberdisc
