/*
 * Keeps one process-wide list that pairs class ids with entry functions. Registration fills it,
 * and creation looks an entry up there and hands it to com::CreateWithEntry.
 */
#include "Bindery.h"

#include <mutex>
#include <vector>

#include "com/Module.h"

namespace {

struct Registration {
    CLSID clsid;
    DllGetClassObjectFunc entry;
};

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<Registration>& Registry()
{
    static std::vector<Registration> r;
    return r;
}

} // namespace

extern "C" {

void KvRegisterClassObject(REFCLSID clsid, DllGetClassObjectFunc entry)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (auto& r : Registry()) {
        if (r.clsid == clsid) {
            // Registering an id again replaces its entry, so the list holds one record per class.
            r.entry = entry;
            return;
        }
    }
    Registry().push_back({clsid, entry});
}

HRESULT KvCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    DllGetClassObjectFunc entry = nullptr;
    {
        // The lock ends before the class code runs, so a class that creates or registers others
        // meanwhile does not deadlock on this mutex.
        std::lock_guard<std::mutex> lock(RegistryMutex());
        for (const auto& r : Registry())
            if (r.clsid == clsid) entry = r.entry;
    }
    if (!entry) return REGDB_E_CLASSNOTREG;
    return com::CreateWithEntry(entry, clsid, outer, iid, out);
}

} // extern "C"
