// The server's entry points.
#include "BurnEngineManager.h"
#include "base/Path.h"
#include "com/Registration.h"

namespace {

// The classes that DllGetClassObject can create. A class has to be listed both here and in
// kRegistration below, or it would be creatable but not registered, or the reverse.
const com::ClassEntry kClasses[] = {
    {CLSID_KvBurn, &emberdisc::CBurnEngineManager::Create},
};

// The class key alone: the server has no type library, AppID or ProgID.
const com::ServerRegistration kRegistration{.classes = {{CLSID_KvBurn, "KvBurn", "Both", "KvBurn"}}};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    // Cleared first so that the early return below leaves a null pointer.
    if (ppv) *ppv = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}

extern "C" DW_EXPORT HRESULT DllRegisterServer()
{
    // An address inside this module leads to the module's own path, not the host program's.
    return com::RegisterServer(kRegistration, base::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));
}

extern "C" DW_EXPORT HRESULT DllUnregisterServer()
{
    return com::UnregisterServer(kRegistration);
}
