// The sample form "menustep": the template list of the program folder's
// templates (previews and names, "Ocean Waves" selected) beside the menu
// structure tree of that template applied to three titles with chapters, made
// with the real media source manager from a short clip drawn by ffmpeg.

#include <memory>

#include "Latchkit.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxTreeView.h"
#include "MenuDesigner/MenuStructMgr.h"
#include "MenuDesigner/MenuTemplates.h"
#include "MenuSampleProject.h"
#include "SampleForms.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace menudesign::sample {

namespace {

// The project behind the form, freed with it.
class TMenuStepData : public TMenuSampleProject {
public:
    using TMenuSampleProject::TMenuSampleProject;
    // This body runs before the base destructor, so the structure manager is gone before the menu
    // model and the sources it was built on are released.
    ~TMenuStepData() override
    {
        structMgr.reset();
        templates.reset();
    }

    std::unique_ptr<TMenuTemplatesMgr> templates;
    std::unique_ptr<TMenuStructMgr> structMgr;
};

// Paints one row of the template list: the fill shows the selection, the preview stands at the
// left and the name to its right, centred in the row. The thumbnail is read from its file again at
// each call.
void DrawTemplate(TMenuTemplatesMgr* templates, TCustomListBox* list, int index, const RECT& rect,
                  TOwnerDrawState state)
{
    TCanvas* canvas = list->Canvas();
    const bool selected = state & odSelected;
    canvas->Brush()->SetColor(selected ? 0x00E8C8A0 : clWhite);
    canvas->FillRect(rect);
    // The box is 88 x 66, a 4:3 shape, and with 5 pixels above and below it fills the item height
    // of 76 exactly.
    const RECT preview{rect.left + 6, rect.top + 5, rect.left + 6 + 88, rect.top + 5 + 66};
    try {
        TPicture picture;
        picture.LoadFromFile(templates->GetThumbnailFile(index));
        canvas->StretchDraw(preview, picture.Graphic());
    } catch (...) {
        // A thumbnail that is missing or cannot be decoded leaves a grey box, so the row still
        // gets its name.
        canvas->Brush()->SetColor(0x00808080);
        canvas->FillRect(preview);
    }
    // A clear brush keeps the text from painting its own background over the row's fill. The solid
    // style is put back below because the next row is drawn on the same canvas.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(clBlack);
    // Measuring a fixed text instead of the name gives the same offset in each row. In a row from
    // 0 to 76 with a text height of 16 the name starts at 30.
    canvas->TextOut(preview.right + 10, (rect.top + rect.bottom - canvas->TextHeight(u"Ag")) / 2,
                    templates->GetTemplateName(index));
    canvas->Brush()->SetStyle(bsSolid);
}

TCustomForm* MakeMenuStepForm()
{
    // This has to come first: the paths of the languages, the templates and the media server are
    // all built from the program folder.
    base::SetProgramFolder(DW_MENUSTEP_PROGRAM_FOLDER);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());

    auto* form = new TForm(Application(), 0);
    form->SetName(u"MenuStepSample");
    form->SetCaption(u"Menu step");
    form->SetBounds(20, 20, 600, 420);
    form->SetColor(0x00F6F4F3);
    // The form owns the data, so the template manager, the structure manager and the project live
    // as long as the form does.
    auto* data = new TMenuStepData(form);

    auto* list = new TListBox(form);
    list->SetName(u"Templates");
    list->SetStyle(lbOwnerDrawFixed);
    list->SetItemHeight(76);
    list->SetBounds(10, 10, 300, 384);
    list->SetParent(form);
    data->templates = std::make_unique<TMenuTemplatesMgr>(list);
    TMenuTemplatesMgr* templates = data->templates.get();
    list->OnDrawItem = [templates, list](TWinControl*, int index, const RECT& rect, TOwnerDrawState state) {
        DrawTemplate(templates, list, index, rect, state);
    };
    templates->LoadFolder(base::Utf8ToUtf16(base::ProgramFolder() + "/Templates"));
    // The template is found by its id, so its position in the folder does not matter. The
    // selection must precede CreatePages() below, which takes the current template.
    templates->SelectTemplate(0, templates->Loader()->IndexOfID(u"{5B0E3D61-2F4A-4C8E-9A51-7E2C1D6B8F03}"));

    auto* tree = new lx::TLxTreeView(form);
    tree->SetName(u"MenuTree");
    tree->SetBounds(320, 10, 260, 384);
    tree->SetParent(form);
    tree->SetHideSelection(false);
    // The tree is the rightmost control: 320 + 260 + 10 gives a client width of 590, and 10 + 384
    // + 10 a height of 404.
    form->SetClientWidth(tree->Left() + tree->Width() + 10);
    form->SetClientHeight(tree->Top() + tree->Height() + 10);
    // Each step needs the one before it, and the chain stops at the first failure. The form is
    // returned in either case, then with the template list and a tree that was never filled.
    if (data->MakeTitles(3) &&
        LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuMgr, IID_IMenuMgr, data->menu.OutVoid()) >= 0 &&
        data->menu->SetSourceManager(data->sources.Get()) >= 0 &&
        data->menu->CreatePages(templates->Current(), 0, 0, 0) >= 0) {
        data->structMgr = std::make_unique<TMenuStructMgr>(tree, data->menu.Get(), data->sources.Get());
        data->structMgr->Rebuild();
        const auto& pages = data->structMgr->PageNodes();
        // The highlighted node is the first child of the third page node; with fewer pages or no
        // child the selection is left as it is.
        if (pages.size() > 2 && pages[2]->GetFirstChild()) tree->SetSelected(pages[2]->GetFirstChild());
    }
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("menustep", &MakeMenuStepForm);

} // namespace

} // namespace menudesign::sample
