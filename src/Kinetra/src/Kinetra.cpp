// The animation plug-in manager. Plug-in libraries are loaded once per object
// and stay loaded for the life of the process: the function objects they hand
// out live in them.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Kinetra.h"
#include "base/Path.h"
#include "com/Module.h"
#include "com/Registration.h"
#include "com/Server.h"

namespace {

// One kind of plug-in: which files belong to it and which two exports they must have. No suffix
// here is the ending of another, so a file falls into at most one kind. The comparison is
// case-sensitive.
struct Kind {
    const char* suffix; // file name ending
    const char* countExport;
    const char* getExport;
};

const Kind kMotionPaths{"MotionPath.so", "MPGetMotionPathFuncCount", "MPGetMotionPathFunc"};
const Kind kMovements{"Movement.so", "MMGetMovementFuncCount", "MMGetMovementFunc"};
const Kind kEffects{"Effect.so", "EFFGetEffectFuncCount", "EFFGetEffectFunc"};

// The plug-in files of one kind, in name order so that every machine lists
// them alike.
std::vector<std::string> PluginFiles(const std::string& folder, const char* suffix)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code overload a folder that cannot be opened gives the end iterator, so the
    // loop does not run and the list comes back empty instead of an exception being thrown.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        const std::string end = suffix;
        // The length test must come before the subtraction below, which is unsigned and would wrap
        // for a name shorter than the suffix. Names starting with a dot are passed over even when
        // the ending fits.
        if (name.empty() || name[0] == '.' || name.size() < end.size()) continue;
        if (name.compare(name.size() - end.size(), end.size(), end) == 0) names.push_back(name);
    }
    // Directory order is unspecified, and the indexes callers use follow this list. The sort is by
    // byte value, so capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

// Loads the kind's plug-ins and appends their objects. A file that does not
// load or lacks an export ends the loading of this kind.
void LoadPlugins(const std::string& folder, const Kind& kind, std::vector<void*>& objects)
{
    using CountFunc = HRESULT (*)(int*);
    using GetFunc = HRESULT (*)(int, void**);
    for (const std::string& name : PluginFiles(folder, kind.suffix)) {
        // The module is local to one turn of the loop, while the pointers collected below outlive
        // it. KeepLoaded therefore has to run before any object is taken from the library.
        com::Module module;
        if (!module.Load(base::JoinPath(folder, name))) return;
        auto count = reinterpret_cast<CountFunc>(module.Symbol(kind.countExport));
        auto get = reinterpret_cast<GetFunc>(module.Symbol(kind.getExport));
        if (!count || !get) return;
        module.KeepLoaded();
        int n = 0;
        // A failing count skips this file and goes on with the next, unlike a failed load or a
        // missing export, which returns and leaves the later files of the kind unread. Objects
        // already appended stay.
        if (FAILED(count(&n))) continue;
        for (int i = 0; i < n; ++i) {
            void* object = nullptr;
            // Refused or null objects leave no gap, so a manager index can differ from the
            // plug-in's own: if index 1 of three is refused, the objects 0 and 2 are listed next
            // to each other.
            if (SUCCEEDED(get(i, &object)) && object) objects.push_back(object);
        }
    }
}

// Every kind's object starts with GetGUID in its first slot.
template <typename Func>
HRESULT FindByGuid(const std::vector<void*>& objects, BSTR identifier, LONG** func)
{
    if (!func) return E_INVALIDARG;
    // The length is taken from the BSTR itself. The comparison below is by exact characters, so
    // the case of the hexadecimal digits matters.
    const std::u16string_view wanted = identifier ? std::u16string_view(identifier, SysStringLen(identifier)) : u"";
    for (void* object : objects) {
        WCHAR text[128] = {};
        // An object that cannot give its identifier is passed over, not treated as an error. When
        // nothing matches, the result is E_FAIL and *func keeps its old value.
        if (FAILED(static_cast<Func*>(object)->GetGUID(text, 128))) continue;
        if (std::u16string_view(text) == wanted) {
            *func = static_cast<LONG*>(object);
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT At(const std::vector<void*>& objects, int index, LONG** func)
{
    if (!func || index < 0 || index >= static_cast<int>(objects.size())) return E_INVALIDARG;
    *func = static_cast<LONG*>(objects[static_cast<size_t>(index)]);
    return S_OK;
}

HRESULT Count(const std::vector<void*>& objects, int* count)
{
    if (!count) return E_INVALIDARG;
    *count = static_cast<int>(objects.size());
    return S_OK;
}

// Holds one list per kind, filled in the constructor and not changed afterwards, so an index means
// the same function object for as long as this manager lives. Plug-ins added to the folder later
// are seen by managers created later.
class CKinetraObj final : public com::Object<IKinetra> {
public:
    CKinetraObj()
    {
        // The program folder is read at this moment; setting another one afterwards has no effect
        // on this manager.
        const std::string folder = base::JoinPath(base::ProgramFolder(), "AnimationPlugs");
        LoadPlugins(folder, kMotionPaths, m_motionPaths);
        LoadPlugins(folder, kMovements, m_movements);
        LoadPlugins(folder, kEffects, m_effects);
    }

    HRESULT GetMotionPathFuncCount(int* count) override { return Count(m_motionPaths, count); }
    HRESULT GetMotionPathFunc(int index, LONG** func) override { return At(m_motionPaths, index, func); }
    HRESULT GetMotionPathFuncByGUID(BSTR id, LONG** func) override
    {
        return FindByGuid<IMotionPathFunc>(m_motionPaths, id, func);
    }
    HRESULT GetMovementCount(int* count) override { return Count(m_movements, count); }
    HRESULT GetMovementFunc(int index, LONG** func) override { return At(m_movements, index, func); }
    HRESULT GetMovementFuncByGUID(BSTR id, LONG** func) override
    {
        return FindByGuid<IMovementFunc>(m_movements, id, func);
    }
    HRESULT GetEffectCount(int* count) override { return Count(m_effects, count); }
    HRESULT GetEffectFunc(int index, LONG** func) override { return At(m_effects, index, func); }
    HRESULT GetEffectFuncByGUID(BSTR id, LONG** func) override { return FindByGuid<IEffectFunc>(m_effects, id, func); }

protected:
    // The cast to IKinetra comes before the conversion to void*, because the caller will read the
    // untyped pointer as that interface.
    void* FindInterface(REFIID iid) override { return iid == IID_IKinetra ? static_cast<IKinetra*>(this) : nullptr; }

private:
    std::vector<void*> m_motionPaths, m_movements, m_effects;
};

const com::ClassEntry kClasses[] = {{CLSID_KinetraObj, &com::CreateInstanceOf<CKinetraObj>}};

const com::ServerRegistration& Registration()
{
    // Built on the first call and shared by registering and unregistering, so both work from the
    // same names and identifiers.
    static const com::ServerRegistration server{
        "Kinetra",
        "{44B2E6A9-1212-407E-BF38-31B44D60060E}",
        "KinetraLib",
        "{587360D9-6BB5-4732-93DF-E2B7FE40358D}",
        "Kinetra",
        "Kinetra.DLL",
        {{CLSID_KinetraObj, "KinetraObj", "Apartment"}},
    };
    return server;
}

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}

extern "C" DW_EXPORT HRESULT DllRegisterServer()
{
    // The function's own address identifies the library it lives in, so the path registered is
    // that of this library and not that of the program that loaded it.
    return com::RegisterServer(Registration(), base::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));
}

extern "C" DW_EXPORT HRESULT DllUnregisterServer()
{
    return com::UnregisterServer(Registration());
}
