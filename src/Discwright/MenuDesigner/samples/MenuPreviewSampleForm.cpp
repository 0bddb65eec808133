// The sample form "menupreview": the preview page over the real servers of
// the program folder, playing the main menu of a two-title project with the
// first frame highlighted.
#include <cstdlib>
#include <filesystem>

#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "MenuDesigner/MenuPreviewForm.h"
#include "MenuPreviewSample.h"
#include "SampleForms.h"
#include "base/Path.h"
#include "base/Time.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace menudesign::sample {

namespace {

namespace fs = std::filesystem;

// The project's scratch folder, gone with the form.
class TScratch : public TComponent {
public:
    explicit TScratch(TComponent* owner) : TComponent(owner)
    {
        std::string pattern = (fs::temp_directory_path() / "menupreview-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TScratch() override
    {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

bool ShowsHighlightedMenu(TFrmMenuPreview* form)
{
    TMPagePreviewMgr* mgr = form->PreviewMgr();
    return mgr && mgr->Control().ItemType() == pitMenu && mgr->Control().Phase() == MST_PLAY && mgr->Page() &&
           mgr->Page()->Selected();
}

TCustomForm* MakeMenuPreviewForm()
{
    base::SetProgramFolder(DW_MENUPREVIEW_PROGRAM_FOLDER);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/Default")));
    for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml", u"MenuPreview.xml"})
        lx::SkinEngine()->LoadSkinFile(file);

    auto* scratch = new TScratch(nullptr);
    TMenuPreviewProject project(scratch->path, {3, 2});
    auto* form = new TFrmMenuPreview(Application(), false, 0, ppmMenuThenAll, project.Sources(), project.Menus());
    form->InsertComponent(scratch);
    form->SetBounds(0, 0, 800, 600);
    form->Show();
    // The sample tool ends without freeing its forms: the player's threads
    // must stop before the libraries they run in are unloaded.
    std::atexit([] { delete FrmMenuPreview(); });
    // The page is shown once its enter phase has played and the play phase
    // loops with the default highlight on.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 15000 && !ShowsHighlightedMenu(form);) {
        Application()->ProcessMessages();
        Sleep(20);
    }
    for (DWORD start = GetTickCount(); GetTickCount() - start < 600;) {
        Application()->ProcessMessages();
        Sleep(20);
    }
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("menupreview", &MakeMenuPreviewForm);

} // namespace

} // namespace menudesign::sample
