// The burn front end's forms for scripts/screenshot: "burn", the burn dialog
// in the middle of a build (the DVD output here is a stand-in that stays at
// its first title, 40 percent through the build); "burnpage", the burn
// settings page with the burning server of the program folder on one
// pseudo-drive; "burncomplete", the completion dialog after a disc, an
// image and a DVD folder were made.
#include <cstdlib>
#include <filesystem>

#include "Burn/BurnComplete.h"
#include "Burn/BurnForm.h"
#include "Burn/BurnPreSet.h"
#include "LxControls/SysConfigs.h"
#include "Project/LatchkitLib.h"
#include "base/Path.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/WideFileUtils.h"
#include "SampleForms.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "com/Server.h"

namespace {

class BuildingPressmark final : public com::Object<IPressmark> {
public:
    HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    HRESULT Start(BSTR, BSTR) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT GetOutputProc(PressmarkStep* step, INT* stepProc, INT* totalProc, BSTR* file) override
    {
        *step = DVDOS_CREATEVIDEOFILE;
        *stepProc = 6000;
        *totalProc = 4000;
        *file = base::AllocBstr(u" Holiday at the sea.mp4");
        return S_OK;
    }
    HRESULT GetOutputSpace(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetOutputSpaceEx(LONGLONG*, LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT Pause() override { return S_OK; }
    HRESULT Resume() override { return S_OK; }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IPressmark ? static_cast<IPressmark*>(this) : nullptr;
    }
};

// A project of one source in PAL, played from the menu, 16:9.
class SampleProject final : public burn::IBurnProject {
public:
    int SourceCount() override { return 1; }
    IUnknown* Sources() override { return nullptr; }
    IUnknown* Menus() override { return nullptr; }
    IUnknown* Option() override { return nullptr; }
    int VideoStandard() override { return 2; }
    int PlayMode() override { return 0; }
    int Aspect() override { return 1; }
    lx::String VolumeLabel() override { return u"Summer 2026"; }
    void SetVolumeLabel(const lx::String&) override {}
    void NewProject() override {}
    void SaveProject() override {}
};

void LoadSkinAndLanguage()
{
    lx::WideSetCommandLine(base::Utf8ToUtf16(std::string("\"") + DW_BIN_FOLDER + "/Discwright\""));
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_BIN_FOLDER "/Skin/Default"));
    for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml", u"CommonFrm.xml", u"Commonform.xml"})
        lx::SkinEngine()->LoadSkinFile(file);
    lx::RegisterControlClasses();
    lx::LoadLanguages(base::Utf8ToUtf16(DW_BIN_FOLDER "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
}

// The settings of a first start, in a file of the sample's own.
void StartSettings(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "/Discwright.ini");
    lx::ProgramConfig.Init(base::Utf8ToUtf16(folder + "/Discwright.ini"), u"");
}

vcl::TCustomForm* MakeBurnPage()
{
    LoadSkinAndLanguage();
    const std::string folder = "/tmp/dw-sample-burnpage";
    StartSettings(folder);
    lx::ProgramConfig.WriteString(u"Output", u"TempPath", base::Utf8ToUtf16(folder + "/Temp"));
    setenv("DW_BURN_PSEUDO_DRIVES", ("stdio:" + folder + "/disc.iso").c_str(), 1);
    base::SetProgramFolder(DW_BIN_FOLDER);
    project::LatchkitLib.Load();
    burn::LoadBurnServer();
    static burn::TBurnDevice devices;
    burn::BurnDevice = &devices;
    static SampleProject sample;
    burn::TFrmBurnPreSet* page = burn::CreateBurnPreSet(nullptr, sample);
    burn::ShowBurnPreSet(page);
    return burn::AsForm(page);
}

// The completion dialog after a burn that made both an image and a DVD
// folder, with paths too long for their fields, or neither.
vcl::TCustomForm* MakeBurnComplete(bool outputs)
{
    LoadSkinAndLanguage();
    StartSettings("/tmp/dw-sample-burncomplete");
    lx::ProgramConfig.WriteString(u"Output", u"ISOPath", u"/home/ann/Documents/Discwright/Summer holidays 2026");
    lx::ProgramConfig.WriteString(u"Output", u"DVDFolderPath",
                                  u"/home/ann/Documents/Discwright/DVD folders/Summer holidays 2026/Lake Garda");
    static SampleProject sample;
    return burn::CreateBurnCompleteForm(nullptr, outputs, outputs, sample);
}

vcl::TCustomForm* MakeBurn()
{
    LoadSkinAndLanguage();
    // Live as long as the sample tool.
    static burn::TConverterMgr converter(com::ComPtr<IPressmark>(com::MakeObject<BuildingPressmark>().Get()));
    static burn::TBurnDevice devices;
    burn::TBurnParam param;
    param.Flags = burn::bfBurn | burn::bfIso;
    vcl::TCustomForm* form = burn::CreateBurnForm(nullptr, param, converter, devices);
    form->Perform(WM_TIMER, burn::TIMER_START_CONVERTER, 0);
    form->Perform(WM_TIMER, burn::TIMER_POLL_CONVERTER, 0);
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("burn", &MakeBurn) &&
                         testsupport::RegisterSampleForm("burnpage", &MakeBurnPage) &&
                         testsupport::RegisterSampleForm("burncomplete", [] { return MakeBurnComplete(true); }) &&
                         testsupport::RegisterSampleForm("burncomplete-none", [] { return MakeBurnComplete(false); });

} // namespace
