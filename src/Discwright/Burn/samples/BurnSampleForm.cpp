// The burn dialog in the middle of a build, for scripts/screenshot: sample
// form "burn". The DVD output here is a stand-in that stays at its first
// title, 40 percent through the build.
#include "Burn/BurnForm.h"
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
    void* FindInterface(REFIID iid) override { return iid == IID_IPressmark ? static_cast<IPressmark*>(this) : nullptr; }
};

vcl::TCustomForm* MakeBurn()
{
    lx::WideSetCommandLine(base::Utf8ToUtf16(std::string("\"") + DW_BIN_FOLDER + "/Discwright\""));
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_BIN_FOLDER "/Skin/Default"));
    for (const char16_t* file : {u"Controls.xml", u"CommonFrm.xml", u"Commonform.xml"})
        lx::SkinEngine()->LoadSkinFile(file);
    lx::RegisterControlClasses();
    lx::LoadLanguages(base::Utf8ToUtf16(DW_BIN_FOLDER "/Languages/*.dat"));
    lx::SelectLanguage(u"ENU");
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

const bool kRegistered = testsupport::RegisterSampleForm("burn", &MakeBurn);

} // namespace
