#include "com/Module.h"
#include "shared/XmlReg.h"

// Every module that links this library exports its own class-object entry.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv);

HRESULT CreateLocalInstance(REFCLSID clsid, IUnknown*, DWORD, REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The outer unknown is not passed on: local objects are never aggregated.
    return com::CreateWithEntry(&DllGetClassObject, clsid, nullptr, iid, ppv);
}
