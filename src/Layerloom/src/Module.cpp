#include "ComposerJob.h"

#include "com/Server.h"

namespace {

// Elements and the frame engine draw with GDI+ in this process once the
// composer is loaded; it stays started until the process ends.
const bool kDrawingStarted = [] {
    ULONG_PTR token = 0;
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    return GdiplusStartup(&token, &input, nullptr) == Ok;
}();

const com::ClassEntry kClasses[] = {{CLSID_ComposerJobObj, &com::CreateInstanceOf<CComposerJob>}};

} // namespace

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
