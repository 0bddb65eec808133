/*
 * Supplies the main window's preview step. The registered factory first checks that the project's
 * source files exist on disk, then fetches menus through a replaceable callback and builds the
 * preview form from them and the project options. That callback is shared state, so it must be set
 * before the page is created; otherwise the form gets default menus.
 */
#include "App/PreviewStep.h"

#include "App/MainForm.h"
#include "LxControls/KvLogFile.h"
#include "LxControls/WideFileUtils.h"
#include "MenuDesigner/MenuPreviewEngine.h"
#include "MenuDesigner/MenuPreviewForm.h"
#include "Shell/MsgBox.h"
#include "base/Bstr.h"
#include "com/ComPtr.h"

namespace app {

namespace {

TPreviewMenuSource& MenuSource()
{
    // Constructed on first call, so a setter running during static initialisation still finds a
    // valid object.
    static TPreviewMenuSource source;
    return source;
}

void CollectMissing(IMediaSrc* source, std::vector<std::u16string>& missing)
{
    _tagMediaSrcType type{};
    com::ComPtr<IFileSrc> file;
    // Sources that are not files, or cannot be queried, are skipped and not reported missing.
    if (FAILED(source->GetMediaSrcType(&type)) || type != MST_FILE ||
        FAILED(source->QueryInterface(IID_IFileSrc, file.OutVoid())) || !file)
        return;
    base::Bstr path;
    if (FAILED(file->GetFilePath(path.Out()))) return;
    const std::u16string text = path.Str();
    if (!lx::WideFileExists(text)) missing.push_back(text);
}

vcl::TCustomForm* CreatePreviewPage(vcl::TCustomForm* owner)
{
    auto* window = dynamic_cast<TDVDFrmMain*>(owner);
    // Refuses a second preview while an engine is still alive.
    if (!window || menudesign::MenuPreviewEngineAlive()) return nullptr;
    TProjectHost& project = window->Project();
    IWellspring* sources = project.Sources().SourceManager.Get();
    const std::vector<std::u16string> missing = MissingSourceFiles(sources);
    if (!missing.empty()) {
        shell::ShowErrorList(window, missing, u"FrmMain_FileListNotExists");
        return nullptr;
    }
    const TPreviewMenus menus = MenuSource() ? MenuSource()(*window) : TPreviewMenus{};
    project::TProjectOption& options = project.Ledgerly().Options();
    lx::WriteLogLine(u"Create-MenuPreview");
    return new menudesign::TFrmMenuPreview(window, menus.NoMenu, options.GetAspect(), options.GetPlayMode(), sources,
                                           menus.Menus);
}

} // namespace

void SetPreviewMenuSource(TPreviewMenuSource source)
{
    MenuSource() = std::move(source);
}

void RegisterPreviewStep()
{
    TDVDFrmMain::SetStepPage(stPreview, {&CreatePreviewPage, true, {}});
}

std::vector<std::u16string> MissingSourceFiles(IWellspring* sources)
{
    std::vector<std::u16string> missing;
    INT count = 0;
    // A null manager or failed count gives an empty list, which the page factory takes as nothing
    // missing.
    if (!sources || FAILED(sources->GetMediaSrcCount(&count))) return missing;
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> top;
        com::ComPtr<ITitleSet> title;
        // Only members of title sets are checked; other top-level entries are passed over.
        if (FAILED(sources->GetMediaSrc(i, top.Out())) || !top ||
            FAILED(top->QueryInterface(IID_ITitleSet, title.OutVoid())) || !title)
            continue;
        INT members = 0;
        if (FAILED(title->GetMediaSrcCount(&members))) continue;
        for (INT m = 0; m < members; ++m) {
            com::ComPtr<IMediaSrc> member;
            // Duplicates stay: two members sharing one absent path add it twice.
            if (SUCCEEDED(title->GetMediaSrc(m, member.Out())) && member) CollectMissing(member.Get(), missing);
        }
    }
    return missing;
}

} // namespace app
