/*
 * Keeps the class entries of COM servers as lines of one text file. Registering reads the file,
 * leaves out the lines this server owns, appends its current ones and writes everything back;
 * unregistering does the same without appending. Ownership is decided by key prefix alone, so
 * OwnKeys has to name each key that RegisterServer and AddClassLines write under, or old lines
 * would survive and pile up.
 */
#include "com/Registration.h"

#include <sstream>

#include "base/File.h"
#include "base/Path.h"

namespace com {
namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT\\";

std::string ProgId(const ServerRegistration& server, const RegisteredClass& c)
{
    // The prefix "Wellspring" and the name "FileSrcObj" give "Wellspring.FileSrcObj"; callers add
    // ".1" for the versioned form.
    return server.progIdPrefix + "." + c.name;
}

// The keys this server writes; every line under one of them is its own.
std::vector<std::string> OwnKeys(const ServerRegistration& server)
{
    std::vector<std::string> keys;
    if (!server.typeLibId.empty()) keys.push_back(kRoot + "TypeLib\\" + server.typeLibId);
    if (!server.appId.empty()) {
        keys.push_back(kRoot + "AppID\\" + server.appId);
        keys.push_back(kRoot + "AppID\\" + server.moduleFileName);
    }
    for (const auto& c : server.classes) {
        keys.push_back(kRoot + "CLSID\\" + base::GuidToStringA(c.clsid));
        // Without a prefix the name would start with a bare dot, and AddClassLines writes no such
        // keys either.
        if (server.progIdPrefix.empty()) continue;
        // Both forms are listed because a match needs a backslash right after the key, so the
        // plain name does not cover the one ending in ".1".
        keys.push_back(kRoot + ProgId(server, c) + ".1");
        keys.push_back(kRoot + ProgId(server, c));
    }
    return keys;
}

std::vector<std::string> OtherLines(const ServerRegistration& server, const std::string& path)
{
    const std::vector<std::string> own = OwnKeys(server);
    std::vector<std::string> lines;
    std::string text;
    // A file that does not exist yet gives an empty list, so the first registration starts from
    // nothing.
    if (!base::ReadFileText(path, text)) return lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        bool mine = false;
        // One character more than the key is compared, to take in the backslash. That way the key
        // "A.Obj" claims "A.Obj\CLSID" but not "A.Obj2\CLSID".
        for (const auto& key : own) mine = mine || line.compare(0, key.size() + 1, key + "\\") == 0;
        if (!mine) lines.push_back(line);
    }
    return lines;
}

HRESULT Save(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // The folder has to exist before the write, since WriteFileText refuses a path whose folder is
    // missing.
    if (!base::CreateDirectories(base::FolderOf(path))) return E_ACCESSDENIED;
    return base::WriteFileText(path, text) ? S_OK : E_ACCESSDENIED;
}

// A class's CLSID key and, when the server has them, its ProgID keys.
void AddClassLines(std::vector<std::string>& lines, const ServerRegistration& server, const RegisteredClass& c,
                   const std::string& modulePath)
{
    const std::string id = base::GuidToStringA(c.clsid);
    const std::string key = kRoot + "CLSID\\" + id;
    const std::string progId = ProgId(server, c);
    const std::string title = c.title ? c.title : c.name + " Class";
    const bool progIds = !server.progIdPrefix.empty();
    lines.push_back(key + "\\@=" + title);
    if (!server.appId.empty()) lines.push_back(key + "\\AppID=" + server.appId);
    lines.push_back(key + "\\InprocServer32\\@=" + modulePath);
    if (c.threadingModel) lines.push_back(key + "\\InprocServer32\\ThreadingModel=" + c.threadingModel);
    if (progIds) {
        lines.push_back(key + "\\ProgID\\@=" + progId + ".1");
        lines.push_back(key + "\\VersionIndependentProgID\\@=" + progId);
    }
    if (!server.typeLibId.empty()) lines.push_back(key + "\\TypeLib\\@=" + server.typeLibId);
    // What follows are the ProgID's own keys, which lead from the name back to the class id; a
    // server without a prefix has none.
    if (!progIds) return;
    lines.push_back(kRoot + progId + ".1\\@=" + title);
    lines.push_back(kRoot + progId + ".1\\CLSID\\@=" + id);
    lines.push_back(kRoot + progId + "\\@=" + title);
    lines.push_back(kRoot + progId + "\\CLSID\\@=" + id);
    lines.push_back(kRoot + progId + "\\CurVer\\@=" + progId + ".1");
}

} // namespace

std::string RegistryFilePath()
{
    return base::JoinPath(base::UserDocumentsFolder(), "Discwright/Registry.txt");
}

HRESULT RegisterServer(const ServerRegistration& server, const std::string& modulePath)
{
    const std::string path = RegistryFilePath();
    // The server's earlier lines drop out here, before new ones are added, so registering again
    // with another module path replaces the old path.
    std::vector<std::string> lines = OtherLines(server, path);
    if (!server.typeLibId.empty())
        lines.push_back(kRoot + "TypeLib\\" + server.typeLibId + "\\1.0\\@=" + server.typeLibName);
    if (!server.appId.empty()) {
        lines.push_back(kRoot + "AppID\\" + server.appId + "\\@=" + server.appName);
        // This second key leads from the module's file name to the AppID.
        lines.push_back(kRoot + "AppID\\" + server.moduleFileName + "\\AppID=" + server.appId);
    }
    for (const auto& c : server.classes) AddClassLines(lines, server, c, modulePath);
    return Save(path, lines);
}

HRESULT UnregisterServer(const ServerRegistration& server)
{
    const std::string path = RegistryFilePath();
    // With no file there is nothing to remove, and going on would create an empty one.
    if (!base::FileExists(path)) return S_OK;
    return Save(path, OtherLines(server, path));
}

} // namespace com
