// The settings dialog on each of its pages and the country list, for
// scripts/screenshot.
#include <filesystem>

#include "App/Settings.h"
#include "LxControls/LxButtons.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/SysConfigs.h"
#include "LxControls/WideFileUtils.h"
#include "SampleForms.h"
#include "base/WString.h"

namespace {

// The program's skins and a settings file of the sample's own.
void PrepareProgram()
{
    // The path is put in quotes, as on a real command line, so that a folder name with spaces
    // stays one argument.
    lx::WideSetCommandLine(base::Utf8ToUtf16(std::string("\"") + DW_BIN_FOLDER + "/Discwright\""));
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_BIN_FOLDER "/Skin/Default"));
    for (const char16_t* file : {u"Controls.xml", u"CommonFrm.xml", u"Commonform.xml"})
        lx::SkinEngine()->LoadSkinFile(file);
    lx::RegisterControlClasses();
    lx::LoadLanguages(base::Utf8ToUtf16(DW_BIN_FOLDER "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
    // The settings go to a folder under the system's temporary one, which keeps a sample run away
    // from the user's own settings file. The folder is made before Init names a file in it, and
    // one left by an earlier run is used again.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dw-settings-sample";
    std::filesystem::create_directories(folder);
    lx::ProgramConfig.Init(base::Utf8ToUtf16((folder / "Discwright.ini").string()), {});
    lx::ProgramConfig.WriteString(u"Output", u"TempPath", base::Utf8ToUtf16((folder / "Temp").string() + "/"));
    lx::ProgramConfig.WriteInteger(u"Output", u"DVDVideoStandard", 2);
    lx::ProgramConfig.WriteInteger(u"Output", u"DVDPlayMode", 1);
}

vcl::TCustomForm* MakeSettings(int page)
{
    PrepareProgram();
    auto* form = vcl::New<app::TFrmSettings>(nullptr, nullptr);
    // Without a page control of that name the cast gives null, and the form is returned on the
    // page it opened with.
    if (auto* pages = dynamic_cast<vcl::TPageControl*>(form->FindComponent(u"pcSettings")))
        pages->SetActivePageIndex(page);
    return form;
}

vcl::TCustomForm* MakeGeneral()
{
    return MakeSettings(0);
}
vcl::TCustomForm* MakeVideo()
{
    return MakeSettings(1);
}

vcl::TCustomForm* MakeCountryList()
{
    PrepareProgram();
    // Written after PrepareProgram, whose Init picks the settings file, and before the form is
    // made.
    lx::ProgramConfig.WriteInteger(u"DiscwrightSetting", u"SelectCountryId", 26);
    return vcl::New<app::TFrmStandardCt>(nullptr);
}

// Runs while the program's statics are set up. The chain stops at the first registration that
// returns false, leaving the later samples unregistered.
const bool kRegistered = testsupport::RegisterSampleForm("settings", &MakeGeneral) &&
                         testsupport::RegisterSampleForm("settings-video", &MakeVideo) &&
                         testsupport::RegisterSampleForm("countrylist", &MakeCountryList);

} // namespace
