// The sample form "framepalette": the button-frame palette of the program
// folder's styles beside the menu editor's title page of the "Ocean Waves"
// template applied to three titles, its first frame focused and given the
// palette's second frame style; below, the next-page button styles.
#include <memory>

#include "Latchkit.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxPhotoView.h"
#include "LxControls/LxTreeView.h"
#include "LxControls/SkinEngine.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/ResMgr.h"
#include "MenuSampleProject.h"
#include "SampleForms.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace menudesign::sample {

namespace {

// Keeps the menu manager and the two palette managers alive as long as the form, which is its
// owner.
class TPaletteData : public TMenuSampleProject {
public:
    using TMenuSampleProject::TMenuSampleProject;
    // The palette managers' Editor callbacks hold a plain pointer to the menu manager, so they go
    // before it. All three go before the base class and its media sources are destroyed.
    ~TPaletteData() override
    {
        frames.reset();
        buttons.reset();
        mgr.reset();
    }
    std::unique_ptr<TMenuMgr> mgr;
    std::unique_ptr<TResMgr> frames;
    std::unique_ptr<TResMgr> buttons;
};

// Both palettes share the left edge and width of one column; only top and height differ. The form
// owns the control.
lx::TLxPhotoView* MakePalette(TCustomForm* form, const String& name, int top, int height)
{
    auto* palette = new lx::TLxPhotoView(form);
    palette->SetName(name);
    palette->SetBounds(10, top, 200, height);
    palette->SetParent(form);
    palette->SetColor(0x00F6F4F3);
    return palette;
}

// Fills the palettes before any project exists, then builds the title page and applies a style to
// it. On a failure in between, the form is returned with its palettes filled but no menu page.
TCustomForm* MakeFramePaletteForm()
{
    base::SetProgramFolder(DW_PALETTE_PROGRAM_FOLDER);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/Default")));
    lx::SkinEngine()->LoadSkinFile(u"Controls.xml");

    auto* form = new TForm(Application(), 0);
    form->SetName(u"FramePaletteSample");
    form->SetCaption(u"Button-frame palette");
    form->SetBounds(20, 20, 740, 500);
    form->SetColor(0x00F6F4F3);
    auto* data = new TPaletteData(form);
    auto* framePalette = MakePalette(form, u"pvBtnFrame", 10, 300);
    auto* buttonPalette = MakePalette(form, u"pvNavButtons", 320, 140);
    auto* tree = new lx::TLxTreeView(form);
    // The menu manager needs a structure tree to work with, but this form does not show one, so
    // the tree is tiny and hidden.
    tree->SetBounds(0, 0, 10, 10);
    tree->SetParent(form);
    tree->SetVisible(false);
    auto* host = new lx::TLxPanel(form);
    host->SetBounds(220, 10, 500, 450);
    host->SetParent(form);
    // The client area ends 10 past the host panel: 220 + 500 + 10 = 730 wide and 10 + 450 + 10 =
    // 470 high.
    form->SetClientWidth(host->Left() + host->Width() + 10);
    form->SetClientHeight(host->Top() + host->Height() + 10);

    data->mgr = std::make_unique<TMenuMgr>(tree, [form, host](IMenuMgr* model) {
        auto editor = std::make_unique<TMenuEditor>(form, host, model);
        editor->HostControl = form;
        return editor;
    });
    const std::u16string folder = base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "BtnFrameRes"));
    TMenuMgr* mgr = data->mgr.get();
    // Asks the menu manager at each call instead of keeping an editor pointer, so the palettes can
    // be set up before there is a page. The cast relies on the factory above, which makes nothing
    // but TMenuEditor.
    auto editorOf = [mgr] { return static_cast<TMenuEditor*>(mgr->Editor()); };
    // Without menu templates the styles come from the folder alone. Each manager loads its own
    // full set of kinds, since a manager shows one kind at a time in its one palette.
    data->frames = std::make_unique<TResMgr>(nullptr, folder, framePalette);
    data->buttons = std::make_unique<TResMgr>(nullptr, folder, buttonPalette);
    for (TResMgr* res : {data->frames.get(), data->buttons.get()}) {
        res->Editor = editorOf;
        res->LoadResources();
    }
    // The kinds are chosen after LoadResources, when the lists they show have been filled.
    data->frames->SelectKind(rkFrame);
    data->buttons->SelectKind(rkNext);

    com::ComPtr<IMenuTemplate> menuTemplate;
    if (!data->MakeTitles(3) ||
        LkLoadComObjByPath(u"Vistaboard.dll", CLSID_MenuTemplate, IID_IMenuTemplate, menuTemplate.OutVoid()) < 0 ||
        menuTemplate->LoadFromFile(
            base::Bstr(base::Utf8ToUtf16(base::ProgramFolder() + "/Templates/Ocean/Template.ini")).Get()) < 0)
        return form;
    mgr->AttachMediaSources(data->sources.Get());
    mgr->CreateFromTemplate(menuTemplate.Get(), 0, 1);
    mgr->EnterTitlePage();
    // Handles the messages queued while the page was built, so that a late focus message does not
    // undo the focus set below.
    Application()->ProcessMessages();
    TMenuEditor* editor = editorOf();
    if (TDVDMenuFrameEx2* frame = editor->FindFrameOfTitle(0)) {
        // ApplyToFocused takes its target from the page and its style from the selected resource,
        // so both are set first.
        editor->GetPage()->SetFocusedItem(frame);
        // The folder must yield at least two usable frame styles, since at(1) throws
        // std::out_of_range otherwise. The resource stays owned by the manager's list; only a
        // plain pointer is passed.
        data->frames->SelectResource(data->frames->Resources(rkFrame).at(1).get());
        data->frames->ApplyToFocused();
    }
    return form;
}

// Registers the form while static objects are initialised; nothing is loaded or drawn until it is
// asked for.
const bool kRegistered = testsupport::RegisterSampleForm("framepalette", &MakeFramePaletteForm);

} // namespace

} // namespace menudesign::sample
