#include "App/BurnStep.h"

#include <memory>

#include "App/MainForm.h"
#include "App/MenuStep.h"
#include "App/ProjectCommands.h"
#include "Burn/BurnDevice.h"
#include "Burn/BurnPreSet.h"
#include "Burn/ConverterMgr.h"
#include "Project/LedgerlyMgr.h"
#include "Project/WellspringMgr.h"
#include "Shell/CommonFun.h"

namespace app {

namespace {

project::TProjectOption* Options()
{
    return project::LedgerlyMgr ? &project::LedgerlyMgr->Options() : nullptr;
}

// The project as the burn page sees it, and the servers the page burns
// with. Owned by the main window and made before the page, so that it goes
// after the page (a component's components go last made, first freed) and
// before the project commands unload the servers' loader.
class TBurnStepHost final : public vcl::TComponent, public burn::IBurnProject {
public:
    explicit TBurnStepHost(TDVDFrmMain& window) : vcl::TComponent(&window), m_window(window)
    {
        SetName(u"BurnStepHost");
        if (!burn::LoadBurnServer()) shell::LogText(u"The burning server could not be loaded: no burners");
        burn::BurnDevice = &m_devices;
    }

    ~TBurnStepHost() override
    {
        if (burn::ConvMgr == m_converter.get()) burn::ConvMgr = nullptr;
        if (burn::BurnDevice == &m_devices) burn::BurnDevice = nullptr;
        m_devices.Clear();
        m_devices.CurrentEngine.Reset();
        burn::ReleaseBurnServer();
    }

    int SourceCount() override
    {
        INT count = 0;
        IUnknown* sources = Sources();
        if (!sources || FAILED(project::WellspringMgr->SourceManager->GetMediaSrcCount(&count))) return -1;
        return count;
    }
    IUnknown* Sources() override
    {
        return project::WellspringMgr ? project::WellspringMgr->SourceManager.Get() : nullptr;
    }
    IUnknown* Menus() override
    {
        TFrmMenuStep* menus = m_window.MenuStep();
        return menus && menus->MenuMgr() ? menus->MenuMgr()->Model() : nullptr;
    }
    IUnknown* Option() override { return Options() ? Options()->Option.Get() : nullptr; }
    int VideoStandard() override { return Query(&project::TProjectOption::QueryVideoStandard); }
    int PlayMode() override { return Query(&project::TProjectOption::QueryPlayMode); }
    int Aspect() override { return Query(&project::TProjectOption::QueryAspect); }
    String VolumeLabel() override { return Options() ? Options()->GetVolumeLabel() : String(); }
    void SetVolumeLabel(const String& label) override
    {
        if (Options()) Options()->SetVolumeLabel(label);
    }
    void NewProject() override
    {
        if (TProjectCommands* commands = Commands()) commands->NewProject();
    }
    void SaveProject() override
    {
        if (TProjectCommands* commands = Commands()) commands->SaveProject();
    }

    // Before each visit. The menu step keeps a DVD output driver bound to
    // the open project's managers; without one the page gets one of its own,
    // made afresh each visit, since the server binds itself to the managers
    // of its first start and a new project brings new ones.
    void Visit()
    {
        if (burn::ConvMgr && burn::ConvMgr != m_converter.get()) return;
        burn::ConvMgr = nullptr;
        m_converter = std::make_unique<burn::TConverterMgr>();
        burn::ConvMgr = m_converter.get();
    }

private:
    int Query(bool (project::TProjectOption::*query)(int&) const)
    {
        int value = -1;
        return Options() && (Options()->*query)(value) ? value : -1;
    }
    TProjectCommands* Commands() { return dynamic_cast<TProjectCommands*>(m_window.FindComponent(u"ProjectCommands")); }

    TDVDFrmMain& m_window;
    burn::TBurnDevice m_devices;
    std::unique_ptr<burn::TConverterMgr> m_converter;
};

} // namespace

void RegisterBurnStep()
{
    TDVDFrmMain::SetStepPage(
        stBurn, {[](vcl::TCustomForm* window) -> vcl::TCustomForm* {
                     auto* main = dynamic_cast<TDVDFrmMain*>(window);
                     if (!main) return nullptr;
                     auto* host = new TBurnStepHost(*main);
                     return burn::AsForm(burn::CreateBurnPreSet(window, *host));
                 },
                 false,
                 [](vcl::TCustomForm* page) {
                     // Every visit starts from empty burn parameters and the project's current hints.
                     if (auto* host = dynamic_cast<TBurnStepHost*>(page->Owner()->FindComponent(u"BurnStepHost")))
                         host->Visit();
                     if (auto* burnPage = burn::BurnPreSetOf(page)) burn::ShowBurnPreSet(burnPage);
                 }});
}

} // namespace app
