/*
 * Joins a relative module path to the program folder and creates the object from it. The output is
 * nulled before the path is examined.
 */
#include "Latchkit.h"

#include "Scrivel.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"

extern "C" HRESULT LkLoadComObjByPath(const WCHAR* path, REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!path || !*path) return E_INVALIDARG;
    std::string file = base::MapModuleFileName(base::Utf16ToUtf8(base::View(path)));
    std::string folder = base::ProgramFolder();
    std::string full = base::IsAbsolutePath(file) ? file : base::JoinPath(folder, file);
    // The joined path is tested, so "../bin/Anything.so" is refused although it came in as
    // relative.
    if (!base::IsInsideFolder(full, folder)) {
        KvLogF(u"[Latchkit] refused to load %S: it is not in the program folder", full.c_str());
        return E_ACCESSDENIED;
    }
    return com::CreateFromModule(full, clsid, nullptr, iid, out);
}
