// The sample form "editchapter": the chapter editor over the first of three
// titles made by ffmpeg (the "Ocean Waves" template applied), its chapters
// made again by count with their thumbnails, the second selected.
#include <memory>

#include "Latchkit.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "LxControls/SkinEngine.h"
#include "MenuDesigner/EditChapter.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuSampleProject.h"
#include "SampleForms.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace menudesign::sample {

namespace {

// The hidden menu step the dialog works on; freed with the dialog.
class TChapterSampleData : public TMenuSampleProject {
public:
    using TMenuSampleProject::TMenuSampleProject;
    // The manager's editor is built over the step form and its host panel, and the manager was
    // given the form's tree, so the manager must go before the form. Deleting step is harmless
    // while it is still null.
    ~TChapterSampleData() override
    {
        mgr.reset();
        delete step;
    }
    std::unique_ptr<TMenuMgr> mgr;
    TForm* step = nullptr;
};

// Returns the dialog in every case. When a title, the template object or the template file fails,
// it comes back with a manager but no project and no chapters.
TCustomForm* MakeEditChapterForm()
{
    base::SetProgramFolder(DW_EDITCHAPTER_PROGRAM_FOLDER);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/Default")));
    for (const char16_t* file :
         {u"MainFrm.xml", u"Controls.xml", u"CommonFrm.xml", u"ChapterEditFrm.xml", u"MenuPreview.xml"})
        lx::SkinEngine()->LoadSkinFile(file);

    auto* step = new TForm(Application(), 0);
    step->SetBounds(20, 20, 940, 500);
    auto* tree = new lx::TLxTreeView(step);
    tree->SetParent(step);
    tree->SetBounds(10, 10, 220, 450);
    auto* host = new lx::TLxPanel(step);
    host->SetParent(step);
    host->SetBounds(240, 10, 600, 450);

    auto* dialog = new TFrmEditChapter(Application(), nullptr);
    // The data is a component of the dialog, so the dialog has to exist before the manager does.
    // MenuManager is therefore filled in afterwards, but still before AfterConstruction runs.
    auto* data = new TChapterSampleData(dialog);
    data->step = step;
    data->mgr = std::make_unique<TMenuMgr>(
        tree, [step, host](IMenuMgr* model) { return std::make_unique<TMenuEditor>(step, host, model); });
    dialog->MenuManager = data->mgr.get();
    dialog->AfterConstruction();
    com::ComPtr<IMenuTemplate> menuTemplate;
    // The checks run from left to right and stop at the first failure, so menuTemplate is used
    // only after it was created.
    if (!data->MakeTitles(3) ||
        LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuTemplate, IID_IMenuTemplate, menuTemplate.OutVoid()) < 0 ||
        menuTemplate->LoadFromFile(
            base::Bstr(base::Utf8ToUtf16(base::ProgramFolder() + "/Templates/Ocean/Template.ini")).Get()) < 0)
        return dialog;
    data->mgr->AttachMediaSources(data->sources.Get());
    data->mgr->CreateFromTemplate(menuTemplate.Get(), 0, 1);
    data->mgr->EnterTitlePage();
    Application()->ProcessMessages();
    if (dialog->LoadCurrentTitle()) {
        dialog->ShowTitle();
        // The duration may not be known at once, so messages are handled until it is positive. The
        // limit of 200 rounds keeps a title that never reports one from hanging the form; there is
        // no sleep, so this is a count and not a time.
        for (int wait = 0; wait < 200 && dialog->Duration() <= 0; ++wait) Application()->ProcessMessages();
        // Clearing first leaves only the chapters added below, so index 1 is the second of these
        // and not one the title already had.
        dialog->ClearChapters();
        for (LONGLONG start : StartsByCount(dialog->Duration(), 3)) dialog->AddChapterAt(start);
        dialog->lbChapters->SetSelected(1, true);
    }
    return dialog;
}

// Registers the form while static objects are initialised; the form itself is built only when
// MakeEditChapterForm is called.
const bool kRegistered = testsupport::RegisterSampleForm("editchapter", &MakeEditChapterForm);

} // namespace

} // namespace menudesign::sample
