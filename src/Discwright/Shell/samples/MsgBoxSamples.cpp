// Sample forms of the shell's dialogs for scripts/screenshot: the message
// box in each layout style, with a file list and with a long text, the About box.
#include "LxControls/LxButtons.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/WideFileUtils.h"
#include "SampleForms.h"
#include "Shell/AboutBox.h"
#include "Shell/MsgBox.h"
#include "base/WString.h"

namespace {

void LoadSkin()
{
    // The program folder: the skin and "Config.xml" of style 0.
    lx::WideSetCommandLine(base::Utf8ToUtf16(std::string("\"") + DW_BIN_FOLDER + "/Discwright\""));
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_BIN_FOLDER "/Skin/Default"));
    for (const char16_t* file : {u"Controls.xml", u"CommonFrm.xml"}) lx::SkinEngine()->LoadSkinFile(file);
    lx::RegisterControlClasses();
}

template <int Style>
vcl::TCustomForm* MakeStyle()
{
    LoadSkin();
    return shell::CreateMsgBox(nullptr, u"Save project", u"The project has changed. Save the changes before closing?",
                               shell::mkYesNoCancel, Style, 2);
}

vcl::TCustomForm* MakeList()
{
    LoadSkin();
    return shell::CreateMsgBox(
        nullptr, u"Missing files", u"These files could not be found:", shell::mkFileList, 1, 1,
        {u"/home/me/Videos/holiday.mpg", u"/home/me/Pictures/beach.jpg", u"/home/me/Music/theme.mp3"});
}

// A text of several lines from a caller that counted one.
vcl::TCustomForm* MakeLong()
{
    LoadSkin();
    return shell::CreateMsgBox(nullptr, u"Information",
                               u"Download completed. However, the program is running.\nPlease click OK to terminate "
                               u"the program and install the new version. Click Cancel to install it next time.",
                               shell::mkOkCancel, 3, 1);
}

vcl::TCustomForm* MakeAbout()
{
    LoadSkin();
    return shell::CreateAboutBox(nullptr);
}

const bool kRegistered = testsupport::RegisterSampleForm("msgbox-style0", &MakeStyle<0>) &&
                         testsupport::RegisterSampleForm("msgbox-style1", &MakeStyle<1>) &&
                         testsupport::RegisterSampleForm("msgbox-style2", &MakeStyle<2>) &&
                         testsupport::RegisterSampleForm("msgbox-style3", &MakeStyle<3>) &&
                         testsupport::RegisterSampleForm("msgbox-list", &MakeList) &&
                         testsupport::RegisterSampleForm("msgbox-long", &MakeLong) &&
                         testsupport::RegisterSampleForm("about", &MakeAbout);

} // namespace
