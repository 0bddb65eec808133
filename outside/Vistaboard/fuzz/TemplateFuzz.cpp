// Feeds arbitrary bytes to the menu template reader as a template file,
// asks the template for everything it read and builds its pages in both
// aspects: nothing may crash, hang or leak.
#include "FuzzInput.h"
#include "Latchkit.h"
#include "MenuTemplateFormat.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"

namespace {

template <typename T>
com::ComPtr<T> Create(const WCHAR* module, REFCLSID clsid, REFIID iid)
{
    // The call's result is dropped; callers test the returned pointer instead.
    com::ComPtr<T> out;
    LkLoadComObjByPath(module, clsid, iid, out.OutVoid());
    return out;
}

// Results are ignored because a getter may fail on a sparse template; only the calls themselves
// matter.
void AskEverything(IMenuTemplate* menuTemplate)
{
    base::Bstr name, id;
    menuTemplate->GetName(name.Out());
    menuTemplate->GetID(id.Out());
    for (INT aspect : {0, 1}) {
        base::Bstr preview;
        menuTemplate->GetPreviewFile(aspect, preview.Out());
    }
    for (INT kind = 0; kind < MENU_RESOURCE_KINDS; ++kind) {
        base::Bstr resource, picture, mask, highlight;
        // Holds the 15 integers of one layout record, zeroed anew for each kind.
        INT layout[MENU_LAYOUT_VALUES] = {};
        menuTemplate->GetResource(kind, resource.Out());
        menuTemplate->GetResourceEx(kind, picture.Out(), mask.Out(), highlight.Out(), layout);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer calls this once before the first input, so the folder is set before Create loads
    // libraries by bare name.
    base::SetProgramFolder(DW_PROGRAM_FOLDER);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const base::Bstr path(base::Utf8ToUtf16(fuzzsupport::InputFile(data, size, "Template.ini")));
    auto menuTemplate = Create<IMenuTemplate>(u"Vistaboard.dll", CLSID_MenuTemplate, IID_IMenuTemplate);
    // Input the reader rejects ends here, and 0 is still returned because a refusal is a normal
    // outcome.
    if (!menuTemplate || FAILED(menuTemplate->LoadFromFile(path.Get()))) return 0;
    AskEverything(menuTemplate.Get());
    auto sources = Create<IWellspring>(u"Wellspring.dll", CLSID_WellspringObj, IID_IWellspring);
    for (INT aspect : {0, 1}) {
        // Each aspect gets a fresh manager, released at the end of its pass and so before the
        // sources and template it was given.
        auto menu = Create<IMenuMgr>(u"Vistaboard.dll", CLSID_MenuMgr, IID_IMenuMgr);
        if (!menu) continue;
        menu->SetSourceManager(sources.Get());
        menu->CreatePages(menuTemplate.Get(), aspect, 0, 0);
    }
    return 0;
}
