// The server's class objects.
#include "FileSrc.h"
#include "Registration.h"
#include "SlideShowSrc.h"
#include "TitleSet.h"
#include "WellspringObj.h"
#include "base/Path.h"

namespace {

// DllGetClassObject looks classes up here only, so a new class needs its own line before it can be
// created.
const com::ClassEntry kClasses[] = {
    {CLSID_WellspringObj, &com::CreateInstanceOf<wellspring::CWellspringObj>},
    {CLSID_FileSrcObj, &com::CreateInstanceOf<wellspring::CFileSrcObj>},
    {CLSID_SlideShowSrcObj, &com::CreateInstanceOf<wellspring::CSlideShowSrcObj>},
    {CLSID_TitleSet, &com::CreateInstanceOf<wellspring::CTitleSetObj>},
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

extern "C" DW_EXPORT HRESULT DllRegisterServer()
{
    // The address of this function picks the module whose path is wanted, so the path registered
    // is that of this library and not of the program that loaded it.
    return wellspring::RegisterServer(base::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));
}

extern "C" DW_EXPORT HRESULT DllUnregisterServer()
{
    return wellspring::UnregisterServer();
}
