// The module's classes behind DllGetClassObject.
#include "LedgerlyObj.h"
#include "ProjectOptionObj.h"

namespace {

// DllGetClassObject looks up class ids in this table alone, so a class added to the module needs
// its own row here to be created.
const com::ClassEntry kClasses[] = {
    {CLSID_LedgerlyObj, &com::CreateInstanceOf<LedgerlyObj>},
    {CLSID_ProjectOptionObj, &com::CreateInstanceOf<ProjectOptionObj>},
};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
