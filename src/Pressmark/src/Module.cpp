/*
 * Exports the COM entry points; class requests are answered from a table pairing a CLSID with its
 * creator function.
 */
#include "PressmarkObj.h"

namespace {

const com::ClassEntry kClasses[] = {{CLSID_PressmarkObj, &com::CreateInstanceOf<pressmark::CPressmarkObj>}};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
