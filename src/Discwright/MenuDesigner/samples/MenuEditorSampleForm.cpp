// The sample form "menueditor": the menu editor's design page beside the
// structure tree, with the "Ocean Waves" template applied to three titles
// made by ffmpeg, the title page shown and its second frame selected.
#include <memory>

#include "Latchkit.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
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

// Ties the menu manager's life to the form, which owns this component.
class TMenuEditorData : public TMenuSampleProject {
public:
    using TMenuSampleProject::TMenuSampleProject;
    // Releases the manager while the base class and its media sources still exist, since the
    // manager was attached to them.
    ~TMenuEditorData() override { mgr.reset(); }
    std::unique_ptr<TMenuMgr> mgr;
};

// Lays out the tree and the host panel first, because the manager's editor factory captures them,
// then loads the template and opens the title page. When a title or the template fails, the form
// is returned with both controls but no menu.
TCustomForm* MakeMenuEditorForm()
{
    base::SetProgramFolder(DW_MENUEDITOR_PROGRAM_FOLDER);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());

    auto* form = new TForm(Application(), 0);
    form->SetName(u"MenuEditorSample");
    form->SetCaption(u"Menu editor");
    form->SetBounds(20, 20, 940, 500);
    form->SetColor(0x00F6F4F3);
    auto* data = new TMenuEditorData(form);

    auto* tree = new lx::TLxTreeView(form);
    tree->SetName(u"MenuTree");
    tree->SetBounds(10, 10, 220, 450);
    tree->SetParent(form);
    // Keeps the selected node highlighted while the tree has no focus, as happens once the design
    // page takes it.
    tree->SetHideSelection(false);
    auto* host = new lx::TLxPanel(form);
    host->SetName(u"DesignHost");
    host->SetBounds(240, 10, 600, 450);
    host->SetParent(form);
    // Leaves 10 to the right of and below the host panel: 240 + 600 + 10 = 850 wide and 10 + 450 +
    // 10 = 470 high.
    form->SetClientWidth(host->Left() + host->Width() + 10);
    form->SetClientHeight(host->Top() + host->Height() + 10);

    // The factory captures the form and the host by pointer, so both must outlive the editors it
    // makes.
    data->mgr = std::make_unique<TMenuMgr>(tree, [form, host](IMenuMgr* model) {
        auto editor = std::make_unique<TMenuEditor>(form, host, model);
        editor->GetPage()->SetName(u"DesignPage");
        return editor;
    });
    com::ComPtr<IMenuTemplate> menuTemplate;
    if (!data->MakeTitles(3) ||
        LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuTemplate, IID_IMenuTemplate, menuTemplate.OutVoid()) < 0 ||
        menuTemplate->LoadFromFile(
            base::Bstr(base::Utf8ToUtf16(base::ProgramFolder() + "/Templates/Ocean/Template.ini")).Get()) < 0)
        return form;
    TMenuMgr* mgr = data->mgr.get();
    mgr->AttachMediaSources(data->sources.Get());
    mgr->CreateFromTemplate(menuTemplate.Get(), 0, 1);
    // The frame lookup below searches the page being shown, so the title page has to be entered
    // first.
    mgr->EnterTitlePage();
    // The page's own focus message goes first, so that the chosen frame keeps the selection.
    Application()->ProcessMessages();
    auto* editor = static_cast<TMenuEditor*>(mgr->Editor());
    // Titles count from 0, so 1 is the second of the three. The frame's own link values are passed
    // back to select it; without such a frame the selection stays as it is.
    if (TDVDMenuFrameEx2* frame = editor->FindFrameOfTitle(1))
        editor->FocusFrameOf(frame->LinkTitle, frame->LinkChapter);
    return form;
}

// Registers the form while static objects are initialised, so its name is known before a form is
// asked for.
const bool kRegistered = testsupport::RegisterSampleForm("menueditor", &MakeMenuEditorForm);

} // namespace

} // namespace menudesign::sample
