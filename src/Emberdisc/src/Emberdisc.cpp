// The server's entry points.
#include "BurnEngineManager.h"
#include "Registration.h"
#include "base/Path.h"

namespace {

const com::ClassEntry kClasses[] = {
    {CLSID_KvBurn, &emberdisc::CBurnEngineManager::Create},
};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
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
    return emberdisc::RegisterKvBurn(base::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));
}

extern "C" DW_EXPORT HRESULT DllUnregisterServer()
{
    return emberdisc::UnregisterKvBurn();
}
