// The sample form "fontbar": the menu editor's design page with the "Ocean
// Waves" template applied to three titles made by ffmpeg, the main page's
// first label selected and the font bar shown over it, where the editor puts
// it.
#include <cmath>
#include <memory>

#include "Latchkit.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/LxPanels.h"
#include "LxControls/LxTreeView.h"
#include "LxControls/SkinEngine.h"
#include "MenuDesigner/FontBar.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuSampleProject.h"
#include "SampleForms.h"
#include "base/Bstr.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace menudesign::sample {

namespace {

class TFontBarData : public TMenuSampleProject {
public:
    using TMenuSampleProject::TMenuSampleProject;
    ~TFontBarData() override
    {
        CloseFontBar();
        mgr.reset();
    }
    std::unique_ptr<TMenuMgr> mgr;
    std::unique_ptr<TTimer> showBar;
};

TDVDMenuLabelEx2* FirstLabel(TMenuEditor* editor)
{
    for (TDiagramItem* item : editor->Items())
        if (auto* label = dynamic_cast<TDVDMenuLabelEx2*>(item)) return label;
    return nullptr;
}

TCustomForm* MakeFontBarForm()
{
    base::SetProgramFolder(DW_FONTBAR_PROGRAM_FOLDER);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
    // The bar's skin items come with the main window's skin file, as in the program.
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/Default")));
    for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml"}) lx::SkinEngine()->LoadSkinFile(file);

    auto* form = new TForm(Application(), 0);
    form->SetName(u"FontBarSample");
    form->SetCaption(u"Font bar");
    form->SetBounds(20, 20, 700, 500);
    form->SetColor(0x00F6F4F3);
    auto* data = new TFontBarData(form);
    auto* tree = new lx::TLxTreeView(form);
    tree->SetBounds(10, 10, 160, 450);
    tree->SetParent(form);
    auto* host = new lx::TLxPanel(form);
    host->SetBounds(180, 10, 500, 450);
    host->SetParent(form);
    form->SetClientWidth(host->Left() + host->Width() + 10);
    form->SetClientHeight(host->Top() + host->Height() + 10);

    data->mgr = std::make_unique<TMenuMgr>(tree, [form, host](IMenuMgr* model) {
        auto editor = std::make_unique<TMenuEditor>(form, host, model);
        editor->HostControl = form;
        editor->SetFontBar(&MenuFontBar());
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
    // Once the form is on the screen, the bar goes over the label where the editor places it.
    data->showBar = std::make_unique<TTimer>(nullptr);
    data->showBar->SetInterval(50);
    data->showBar->SetOnTimer([data](TObject*) {
        data->showBar->SetEnabled(false);
        auto* editor = static_cast<TMenuEditor*>(data->mgr->Editor());
        TDVDMenuLabelEx2* label = FirstLabel(editor);
        if (!label) return;
        TDVDMenuPageEx2* page = editor->GetPage();
        page->SelectItem(label);
        const PointF at = page->PageToClient({label->Left() + label->Width() * 2 / 3, label->Top()});
        const POINT p = page->ClientToScreen(
            POINT{static_cast<LONG>(std::lround(at.x)), static_cast<LONG>(std::lround(at.y))});
        ShowFontBarAt(p.x, p.y, label);
    });
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("fontbar", &MakeFontBarForm);

} // namespace

} // namespace menudesign::sample
