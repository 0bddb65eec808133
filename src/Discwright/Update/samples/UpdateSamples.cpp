// The live-update dialog offering an update and downloading it, for scripts/screenshot.
#include <filesystem>

#include "KvControls/LxSockets.h"
#include "LiveUpdate/UpdateMainForm.h"
#include "LxControls/LxButtons.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/WideFileUtils.h"
#include "SampleForms.h"
#include "base/WString.h"

namespace {

// The dialog over settings of its own, on its first panel.
liveupdate::TUpdateMainForm* MakeDialog()
{
    lx::WideSetCommandLine(base::Utf8ToUtf16(std::string("\"") + DW_BIN_FOLDER + "/Discwright\""));
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_BIN_FOLDER "/Skin/Default"));
    for (const char16_t* file : {u"Controls.xml", u"CommonFrm.xml"}) lx::SkinEngine()->LoadSkinFile(file);
    lx::RegisterControlClasses();
    // Both objects are static because the settings hold a reference to main and the form a
    // reference to the settings, so they must outlive the returned form.
    static lx::TConfig main;
    const std::string folder = (std::filesystem::temp_directory_path() / "dw-update-sample").string();
    std::filesystem::create_directories(folder);
    main.Init(base::Utf8ToUtf16(folder + "/Discwright.ini"), {});
    static liveupdate::TUpdateSettings settings(main, base::Utf8ToUtf16(folder + "/LiveUpdate.ini"));
    // The form has no owner, so whoever receives the pointer is responsible for it.
    return new liveupdate::TUpdateMainForm(nullptr, settings, nullptr);
}

vcl::TCustomForm* MakeDownloading()
{
    liveupdate::TUpdateMainForm* form = MakeDialog();
    // About 37 percent of the bar; no request is started, the numbers are set directly.
    form->ShowDownloadProgress(48'500'000, 131'200'000);
    return form;
}

vcl::TCustomForm* MakeWhatsNew()
{
    liveupdate::TUpdateMainForm* form = MakeDialog();
    // The address is https and the 64 digits form a well-formed SHA-256, without which no
    // installer would be offered. Line breaks are written as &#10; because XML turns a literal one
    // in an attribute into a space. The parser decodes &lt;i&gt; to a real tag, which WhatsNewHtml
    // must escape again.
    kv::TXmlDocument answer = kv::XMLDocumentFromUTF8(
        "<Update ExeUrl=\"https://updates.example/discwright-2.0.deb\" ExeSha256=\"" + std::string(64, 'a') +
        "\"><WhatNews>"
        "<Item Version=\"2.0.0.0\" Text=\"Menus render twice as fast&#10;Chapters named after their first "
        "frame&#10;Subtitles with &lt;i&gt;italic&lt;/i&gt; text keep their tags as text\"/>"
        "<Item Version=\"1.5.0.0\" Text=\"PAL discs with 16:9 menus play on more players&#10;Fixes for long "
        "slideshows\"/></WhatNews></Update>");
    com::ComPtr<IXMLDOMElement> root;
    answer->get_documentElement(root.Out());
    // The answer is parsed into the manager's own response, so the dialog and its manager share
    // the same data without any network request.
    form->Manager().Response().Parse(root.Get());
    form->ShowResult(form->Manager().Response());
    return form;
}

// Registration happens as a side effect of initialising this constant at program start; the second
// sample is registered if the first call returned true.
const bool kRegistered = testsupport::RegisterSampleForm("update-whatsnew", &MakeWhatsNew) &&
                         testsupport::RegisterSampleForm("update-downloading", &MakeDownloading);

} // namespace
