// Every form of the program, described for the generator of language and
// form files: each made as the program makes it, without a project behind.
#include <memory>

#include "App/MainForm.h"
#include "App/MenuStep.h"
#include "App/Settings.h"
#include "App/Startup.h"
#include "Burn/BurnComplete.h"
#include "Burn/BurnForm.h"
#include "Burn/BurnPreSet.h"
#include "Burn/ConverterMgr.h"
#include "LiveUpdate/LiveUpdateCheck.h"
#include "LiveUpdate/UpdateMainForm.h"
#include "LxControls/LxLanguage.h"
#include "MenuDesigner/CustomizeMenu.h"
#include "MenuDesigner/EditChapter.h"
#include "MenuDesigner/FontBar.h"
#include "MenuDesigner/MenuPreviewForm.h"
#include "Project/MediaSrcPage.h"
#include "Project/SlideEditor.h"
#include "Project/SourceProperty.h"
#include "Project/VideoEditForm.h"
#include "Shell/AboutBox.h"
#include "Shell/MsgBox.h"
#include "Shell/ProcessForm.h"

using namespace vcl;

namespace app {

namespace {

// The burn step's forms read nothing of a project while they are made.
class TNoBurnProject final : public burn::IBurnProject {
public:
    // The same answer TBurnStepHost gives when there is no source manager to count with.
    int SourceCount() override { return -1; }
    IUnknown* Sources() override { return nullptr; }
    IUnknown* Menus() override { return nullptr; }
    IUnknown* Option() override { return nullptr; }
    // -1 means not known here, as in TBurnStepHost::Query when there are no options or the query
    // fails.
    int VideoStandard() override { return -1; }
    int PlayMode() override { return -1; }
    int Aspect() override { return -1; }
    String VolumeLabel() override { return {}; }
    void SetVolumeLabel(const String&) override {}
    void NewProject() override {}
    void SaveProject() override {}
};

// Lets the shutdown form be made and described without a way to switch the computer off.
class TNoPowerOff final : public burn::TPowerOff {
public:
    bool PowerOff() override { return false; }
};

// Takes over the form and frees it before returning, also when describing it throws. Pass only a
// form that nothing else will delete.
std::vector<BYTE> ResourceOf(TCustomForm* form)
{
    std::unique_ptr<TCustomForm> owned(form);
    return lx::FormResourceOf(owned.get());
}

void RegisterBurnForms()
{
    lx::RegisterFormResource(u"TFrmBurnPreSet", [] {
        // The form gets this object by reference. ResourceOf has already deleted the form when the
        // lambda ends, so the project outlives it.
        TNoBurnProject project;
        return ResourceOf(burn::AsForm(burn::CreateBurnPreSet(nullptr, project)));
    });
    lx::RegisterFormResource(u"TFrmBurn", [] {
        // The converter gets an empty interface pointer. Both it and the device list are locals
        // that go after the form, and the temporary TBurnParam lasts until the whole return
        // expression is done.
        burn::TConverterMgr converter{com::ComPtr<IPressmark>()};
        burn::TBurnDevice devices;
        return ResourceOf(burn::CreateBurnForm(nullptr, burn::TBurnParam{}, converter, devices));
    });
    lx::RegisterFormResource(u"TFrmBurnComplete", [] {
        TNoBurnProject project;
        return ResourceOf(burn::CreateBurnCompleteForm(nullptr, true, true, project));
    });
    lx::RegisterFormResource(u"TFrmCloseComputer", [] {
        TNoPowerOff powerOff;
        return ResourceOf(burn::CreateShutdownForm(nullptr, powerOff));
    });
}

void RegisterSourceForms()
{
    project::RegisterPropertyFormResource();
    lx::RegisterFormResource(u"TFrmMediaSrc", [] { return lx::FormResourceOfNew<project::TFrmMediaSrc>(nullptr); });
    lx::RegisterFormResource(u"TVideoEditForm", [] { return lx::FormResourceOfNew<project::TVideoEditForm>(nullptr); });
    lx::RegisterFormResource(u"TFrmEditPhoto", [] {
        // A default-made entry is enough to build the editor; it is a named local so that it lasts
        // through the whole call.
        project::TMediaSrcEntry slideshow;
        return lx::FormResourceOfNew<project::TFrmEditPhoto>(nullptr, slideshow);
    });
}

void RegisterMenuForms()
{
    menudesign::RegisterCustomizeMenuFormResource();
    lx::RegisterFormResource(u"TfrmFontSet", [] { return lx::FormResourceOfNew<menudesign::TfrmFontSet>(nullptr); });
    lx::RegisterFormResource(u"TFrmEditChapter",
                             [] { return lx::FormResourceOfNew<menudesign::TFrmEditChapter>(nullptr, nullptr); });
    lx::RegisterFormResource(u"TFrmMenuPreview", [] {
        return lx::FormResourceOfNew<menudesign::TFrmMenuPreview>(nullptr, false, 0, 0, nullptr, nullptr);
    });
}

void RegisterProgramForms()
{
    // The main window makes its menu step; each is described on its own.
    lx::RegisterFormResource(u"TDVDFrmMain", [] { return lx::FormResourceOfNew<TDVDFrmMain>(nullptr); });
    lx::RegisterFormResource(u"TFrmMenuStep", [] {
        // This runs the main window's full constructor, including the burner thread and the wait
        // for it. With no enumeration set, the thread signals at once and the wait is short.
        std::unique_ptr<TDVDFrmMain> window(New<TDVDFrmMain>(nullptr));
        // The step belongs to the window, whose destructor deletes it. ResourceOf would free it a
        // first time, so the step is only described here, while the window is still alive.
        return lx::FormResourceOf(window->MenuStep());
    });
    lx::RegisterFormResource(u"TFrmSettings", [] { return lx::FormResourceOfNew<TFrmSettings>(nullptr, nullptr); });
    lx::RegisterFormResource(u"TFrmStandardCt", [] { return lx::FormResourceOfNew<TFrmStandardCt>(nullptr); });
    lx::RegisterFormResource(u"TUpdateMainForm", [] {
        // TDVDFrmMain::CheckForUpdate keeps such settings in a member beside its dialogs; here a
        // local that lasts for the call does the same.
        liveupdate::TUpdateSettings settings = liveupdate::TUpdateSettings::ForProgram();
        return lx::FormResourceOfNew<liveupdate::TUpdateMainForm>(nullptr, settings, nullptr);
    });
}

} // namespace

void RegisterFormResources()
{
    shell::RegisterAboutFormResources();
    shell::RegisterMsgBoxFormResources();
    shell::RegisterProcessFormResource();
    RegisterSourceForms();
    RegisterMenuForms();
    RegisterBurnForms();
    RegisterProgramForms();
}

} // namespace app
