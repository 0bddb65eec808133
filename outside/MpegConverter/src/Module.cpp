/*
 * Exports the two COM entry points through which a host creates converters and asks whether the
 * module can unload.
 */
#include "MpegConverterObj.h"

namespace {

const com::ClassEntry kClasses[] = {{CLSID_MpegConverter, &com::CreateInstanceOf<mpegconv::CMpegConverter>}};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
