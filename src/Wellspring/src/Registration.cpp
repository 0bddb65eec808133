#include "Registration.h"

#include <sstream>
#include <vector>

#include "Wellspring.h"
#include "base/File.h"
#include "base/Guid.h"
#include "base/Path.h"

namespace wellspring {

namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT\\";
const std::string kTypeLib = "{7F6BCE71-13A1-446C-A294-60A98C9575BB}";

struct ServerClass {
    CLSID clsid;
    const char* name;
    const char* threadingModel;   // null: none given
};

const ServerClass kClasses[] = {
    {CLSID_WellspringObj, "WellspringObj", "Apartment"},
    {CLSID_FileSrcObj, "FileSrcObj", "Apartment"},
    {CLSID_SlideShowSrcObj, "SlideShowSrcObj", nullptr},
    {CLSID_TitleSet, "TitleSet", nullptr},
};

// The keys this server writes; every line under one of them is its own.
std::vector<std::string> OwnKeys()
{
    std::vector<std::string> keys{kRoot + "TypeLib\\" + kTypeLib};
    for (const auto& c : kClasses) {
        keys.push_back(kRoot + "CLSID\\" + base::GuidToStringA(c.clsid));
        keys.push_back(kRoot + "Wellspring." + c.name + ".1");
        keys.push_back(kRoot + "Wellspring." + c.name);
    }
    return keys;
}

bool IsOwnLine(const std::string& line)
{
    for (const auto& key : OwnKeys()) {
        if (line.compare(0, key.size() + 1, key + "\\") == 0) return true;
    }
    return false;
}

std::vector<std::string> OtherLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (!base::ReadFileText(path, text)) return lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!IsOwnLine(line)) lines.push_back(line);
    }
    return lines;
}

HRESULT Save(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    if (!base::CreateDirectories(base::FolderOf(path))) return E_ACCESSDENIED;
    return base::WriteFileText(path, text) ? S_OK : E_ACCESSDENIED;
}

} // namespace

std::string RegistryFilePath()
{
    return base::JoinPath(base::UserDocumentsFolder(), "Discwright/Registry.txt");
}

HRESULT RegisterServer(const std::string& modulePath)
{
    const std::string path = RegistryFilePath();
    std::vector<std::string> lines = OtherLines(path);
    lines.push_back(kRoot + "TypeLib\\" + kTypeLib + "\\1.0\\@=WellspringLib");
    for (const auto& c : kClasses) {
        const std::string id = base::GuidToStringA(c.clsid);
        const std::string key = kRoot + "CLSID\\" + id;
        const std::string progId = std::string("Wellspring.") + c.name;
        const std::string title = std::string(c.name) + " Class";
        lines.push_back(key + "\\@=" + title);
        lines.push_back(key + "\\InprocServer32\\@=" + modulePath);
        if (c.threadingModel) lines.push_back(key + "\\InprocServer32\\ThreadingModel=" + c.threadingModel);
        lines.push_back(key + "\\ProgID\\@=" + progId + ".1");
        lines.push_back(key + "\\VersionIndependentProgID\\@=" + progId);
        lines.push_back(key + "\\TypeLib\\@=" + kTypeLib);
        lines.push_back(kRoot + progId + ".1\\@=" + title);
        lines.push_back(kRoot + progId + ".1\\CLSID\\@=" + id);
        lines.push_back(kRoot + progId + "\\@=" + title);
        lines.push_back(kRoot + progId + "\\CLSID\\@=" + id);
        lines.push_back(kRoot + progId + "\\CurVer\\@=" + progId + ".1");
    }
    return Save(path, lines);
}

HRESULT UnregisterServer()
{
    const std::string path = RegistryFilePath();
    if (!base::FileExists(path)) return S_OK;
    return Save(path, OtherLines(path));
}

} // namespace wellspring
