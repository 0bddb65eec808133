// Feeds arbitrary bytes to the project loader as a project file, with the
// program's three parts registered (options, media sources, menus), and
// saves whatever it read: nothing may crash, hang or leak.
#include "FuzzInput.h"
#include "Latchkit.h"
#include "Ledgerly.h"
#include "Vistaboard.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"

namespace {

// The load result is dropped; a caller recognises failure by the empty pointer.
template <typename T>
com::ComPtr<T> Create(const WCHAR* module, REFCLSID clsid, REFIID iid)
{
    com::ComPtr<T> out;
    LkLoadComObjByPath(module, clsid, iid, out.OutVoid());
    return out;
}

// A null object gives an empty pointer, so the result of a failed Create can be passed straight
// in.
template <typename T>
com::ComPtr<T> As(IUnknown* object, REFIID iid)
{
    com::ComPtr<T> out;
    if (object) object->QueryInterface(iid, out.OutVoid());
    return out;
}

base::Bstr Text(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Latchkit resolves the bare module names used below against this folder, so it has to be set
    // before the first input runs.
    base::SetProgramFolder(DW_PROGRAM_FOLDER);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzsupport::InputFile(data, size, "Project.xml");
    auto doc = Create<IProjectDoc>(u"Ledgerly.dll", CLSID_LedgerlyObj, IID_IProjectDoc);
    auto ledgerly = As<ILedgerly>(doc.Get(), IID_ILedgerly);
    auto option = Create<IProjectOption>(u"Ledgerly.dll", CLSID_ProjectOptionObj, IID_IProjectOption);
    auto sources = Create<IWellspring>(u"Wellspring.dll", CLSID_WellspringObj, IID_IWellspring);
    auto menu = Create<IMenuMgr>(u"Vistaboard.dll", CLSID_MenuMgr, IID_IMenuMgr);
    // With any object missing the run ends here, before the project is touched.
    if (!ledgerly || !option || !sources || !menu) return 0;
    sources->SetTempPath(Text(fuzzsupport::ScratchFolder() + "/").Get());
    menu->SetSourceManager(sources.Get());
    // The casts give three unrelated interfaces one element type for the list. The order also
    // fixes the saved file: Options, MediaSources, MenuModel. The temporary pointer lives until
    // AddProjectData returns, by which time the document holds its own reference.
    for (IUnknown* part : {static_cast<IUnknown*>(option.Get()), static_cast<IUnknown*>(sources.Get()),
                           static_cast<IUnknown*>(menu.Get())})
        ledgerly->AddProjectData(As<IProjectData>(part, IID_IProjectData).Get());
    // Only a project that loaded is written back, and under another name than the input.
    if (SUCCEEDED(doc->LoadProject(Text(path).Get())))
        doc->SaveProject(Text(fuzzsupport::ScratchFolder() + "/Saved.xml").Get());
    return 0;
}
