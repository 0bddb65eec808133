// The library's class table and its two exports.
#include <array>

#include "MenuMgr.h"
#include "MenuTemplate.h"

namespace vistaboard {
namespace {

// Elements hand their pictures out as GDI+ bitmaps: the library starts GDI+
// once, when it is loaded, and leaves it running as the other users do.
struct GdiPlusStart {
    GdiPlusStart()
    {
        GdiplusStartupInput input{};
        input.GdiplusVersion = 1;
        GdiplusStartup(&token, &input, nullptr);
    }
    ULONG_PTR token = 0;
};
const GdiPlusStart kGdiPlus;

constexpr std::array<com::ClassEntry, 3> kClasses{{
    {CLSID_MenuMgr, &com::CreateInstanceOf<MenuMgr>},
    {CLSID_MenuTemplateMgr, &com::CreateInstanceOf<MenuTemplateMgr>},
    {CLSID_MenuTemplate, &com::CreateInstanceOf<MenuTemplate>},
}};

} // namespace
} // namespace vistaboard

extern "C" DW_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return com::GetClassObject(vistaboard::kClasses, clsid, iid, ppv);
}

extern "C" DW_EXPORT HRESULT DllCanUnloadNow()
{
    return com::CanUnloadNow();
}
