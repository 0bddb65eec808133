// The menu step's page, the help menu, the settings button and the update
// check of the main window.
#include "App/MainForm.h"
#include "App/MenuStep.h"
#include "LiveUpdate/UpdateMainForm.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "Shell/AboutBox.h"
#include "Shell/CommonFun.h"

using namespace vcl;

namespace app {

void TDVDFrmMain::AttachMenuStep()
{
    // Made with the window, not on the first visit: the menu model is a part
    // of every project, saved and loaded with it whether the step was shown
    // or not.
    m_menuStep = new TFrmMenuStep(this, *m_project);
    m_pages[stMenu] = m_menuStep;
    PlacePage(stMenu);
    m_menuStep->Hide();
    SetStepPage(stMenu, {nullptr, false, [](TCustomForm* page) {
                             if (auto* step = dynamic_cast<TFrmMenuStep*>(page)) step->StepEntered();
                         }});
}

void TDVDFrmMain::CreateHelpMenu()
{
    m_helpMenu = new TPopupMenu(this);
    m_helpMenu->SetName(u"popMmHelp");
    const auto add = [this](const String& name, const String& key, const String& caption, TNotifyEvent onClick) {
        auto* item = new TMenuItem(m_helpMenu);
        item->SetName(name);
        item->SetCaption(lx::TranslateDef(key, caption));
        item->OnClick = std::move(onClick);
        m_helpMenu->Items()->Add(item);
    };
    for (auto [name, key, caption, request] :
         {std::tuple{u"miHelp", u"FrmMain_MenuHelp", u"&Help", u"open:HelpPage"},
          std::tuple{u"miOnlineSupport", u"FrmMain_MenuSupport", u"Online &Support", u"open:SupportPage"},
          std::tuple{u"miOnlineContact", u"FrmMain_MenuContact", u"&Contact Us", u"open:ContactPage"},
          std::tuple{u"miProductPage", u"FrmMain_MenuProductPage", u"&Product Page", u"open:ProductPage"}})
        add(name, key, caption, [request = String(request)](TObject*) { shell::OpenLinkPage(request); });
    add(u"miSurvey", u"FrmMain_MenuSurvey", u"&Take Our Survey",
        [](TObject*) { shell::OpenWebAddress(lx::ProgramConfig.ReadString(u"HTTP", u"SurveyPage", u"")); });
    add(u"miLine3", u"", u"-", nullptr);
    add(u"miCheckForUpdate", u"FrmMain_MenuCheckUpdate", u"Check for &Updates...",
        [this](TObject*) { CheckForUpdate(liveupdate::kManualCheck); });
    add(u"miAbout", u"FrmMain_MenuAbout", u"&About...", [this](TObject*) { shell::ShowAbout(this); });
}

TMenuItem* TDVDFrmMain::CheckForUpdateItem() const
{
    return m_helpMenu ? dynamic_cast<TMenuItem*>(m_helpMenu->FindComponent(u"miCheckForUpdate")) : nullptr;
}

} // namespace app
