/*
 * Loads a helper DLL from the program folder and creates COM objects from other DLLs there through
 * an export it looks up by name. LoadFrom has to find that export before CreateProgramObject can
 * work; until then creation returns kNoLoader.
 */
#include "Project/LatchkitLib.h"

#include "Scrivel.h"
#include "base/Path.h"
#include "base/WString.h"

namespace project {

namespace {

constexpr char kLoaderModule[] = "Latchkit.dll";
constexpr char kLoaderExport[] = "LkLoadComObjByPath";
// Negative, so FAILED() treats it like any other COM error.
constexpr HRESULT kNoLoader = -1;

} // namespace

TLatchkitLib LatchkitLib;

bool TLatchkitLib::Load()
{
    return LoadFrom(base::JoinPath(base::ProgramFolder(), kLoaderModule));
}

bool TLatchkitLib::LoadFrom(const std::string& modulePath)
{
    // Once a module is loaded, modulePath is no longer looked at; switching modules takes an
    // Unload first.
    if (m_module.IsLoaded()) return true;
    if (!base::IsAbsolutePath(modulePath) || !m_module.Load(modulePath)) {
        KvLogF(u"TLatchkitLib.Load %S - > Failed: %S", modulePath.c_str(), com::Module::LastError().c_str());
        return false;
    }
    m_entry = reinterpret_cast<LoadComObjFunc>(m_module.Symbol(kLoaderExport));
    if (!m_entry) KvLogF(u"TLatchkitLib.Load - > %S lacks %S", modulePath.c_str(), kLoaderExport);
    return true;
}

void TLatchkitLib::Unload()
{
    // Cleared so that a later LoadComObjByPath returns kNoLoader rather than jump into an unmapped
    // module.
    m_entry = nullptr;
    m_module.Unload();
}

HRESULT TLatchkitLib::LoadComObjByPath(const String& libraryPath, REFCLSID clsid, REFIID iid, void** out) const
{
    if (!m_entry) return kNoLoader;
    return m_entry(libraryPath.c_str(), clsid, iid, out);
}

// Returns an empty string for a refused name. An absolute one is refused even if it points into
// the program folder.
String ProgramModulePath(const String& moduleName)
{
    if (moduleName.empty()) return {};
    const std::string folder = base::ProgramFolder();
    const std::string full = base::JoinPath(folder, base::Utf16ToUtf8(moduleName));
    if (base::IsAbsolutePath(base::Utf16ToUtf8(moduleName)) || !base::IsInsideFolder(full, folder)) return {};
    return base::Utf8ToUtf16(full);
}

HRESULT CreateProgramObject(const String& moduleName, REFCLSID clsid, REFIID iid, void** out)
{
    const String path = ProgramModulePath(moduleName);
    if (path.empty()) {
        KvLogF(u"CreateProgramObject - > refused %s: not a module of the program folder", moduleName.c_str());
        return E_ACCESSDENIED;
    }
    return LatchkitLib.LoadComObjByPath(path, clsid, iid, out);
}

} // namespace project
