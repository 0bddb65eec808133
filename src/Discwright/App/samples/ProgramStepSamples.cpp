// The sample forms "program-source", "program-menu", "program-preview" and
// "program-burn": the program's main window filling the screen on one of its
// four steps, with a project of real media (two videos and a slideshow of
// three pictures, made by ffmpeg and imported by the source page) and the
// template "Ocean Waves" applied, in a home and settings folder of its own
// that is removed when the tool ends. The preview plays the disc's main menu.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "App/MenuStep.h"
#include "LxControls/LxLanguage.h"
#include "ProgramEnvironment.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "StepsProject.h"
#include "base/Path.h"
#include "base/Time.h"
#include "vcl/Forms.h"

namespace app::sample {

namespace {

struct TProgramSample {
    apptest::ProgramEnvironment environment;
};

void Settle(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        vcl::Application()->ProcessMessages();
        Sleep(20);
    }
}

// Lets the window work until `done` holds or a minute has passed.
void SettleUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < end) Settle(1);
}

TDVDFrmMain* MakeProgramOnStep(TStep step)
{
    // Kept until the tool ends: the window and its folders go with it.
    static std::unique_ptr<TProgramSample> sample;
    // The servers, skins and templates of the program as built.
    base::SetProgramFolder(std::filesystem::path(DW_PROGRAM).parent_path().string());
    sample = std::make_unique<TProgramSample>();
    const auto media = sample->environment.Root() / "media";
    std::filesystem::create_directories(media);
    apptest::StepsMedia files;
    if (!apptest::MakeStepsMedia(media, files)) throw std::runtime_error("ffmpeg could not make the sample media");
    // The program's start-up work runs first, as it does in the program.
    RunStartupHook();
    lx::SelectLanguage(testsupport::SampleLanguage());
    RegisterStepPages();
    auto* window = vcl::New<TDVDFrmMain>(vcl::Application());
    AttachProjectCommands(window);
    // The whole screen, but never below the window's smallest size.
    const RECT area = vcl::Screen()->WorkAreaRect();
    window->SetBounds(area.left, area.top, std::max<int>(area.right - area.left, TDVDFrmMain::kMinWidth),
                      std::max<int>(area.bottom - area.top, TDVDFrmMain::kMinHeight));
    window->Show();
    Settle();
    if (!apptest::ImportStepsMedia(*window, files))
        throw std::runtime_error("the source page did not take the sample media");
    Settle();
    window->ShowStep(stMenu);
    Settle();
    TFrmMenuStep& menus = *window->MenuStep();
    // DW_TEMPLATE names another template to look at.
    const char* chosen = std::getenv("DW_TEMPLATE");
    const std::u16string name = chosen ? base::Utf8ToUtf16(chosen) : std::u16string(apptest::kStepsTemplate);
    if (!apptest::ApplyMenuTemplate(menus, name))
        throw std::runtime_error("the template is not installed");
    Settle();
    // The main menu page, as the person sees the menu first.
    if (menus.MenuMgr()->CanEnterMainPage()) menus.MenuMgr()->EnterMainPage();
    Settle();
    window->ShowStep(step);
    Settle();
    if (step == stPreview) {
        // The main menu playing, its first button highlighted.
        vcl::TCustomForm* page = window->StepPage(stPreview);
        auto* pause = page ? dynamic_cast<vcl::TControl*>(page->FindComponent(u"sbtnPause")) : nullptr;
        SettleUntil([pause] { return pause && pause->Visible(); });
        Settle(100);
    }
    return window;
}

const bool kRegistered[] = {
    testsupport::RegisterSampleForm("program-source",
                                    []() -> vcl::TCustomForm* { return MakeProgramOnStep(stSource); }),
    testsupport::RegisterSampleForm("program-menu", []() -> vcl::TCustomForm* { return MakeProgramOnStep(stMenu); }),
    testsupport::RegisterSampleForm("program-preview",
                                    []() -> vcl::TCustomForm* { return MakeProgramOnStep(stPreview); }),
    testsupport::RegisterSampleForm("program-burn", []() -> vcl::TCustomForm* { return MakeProgramOnStep(stBurn); }),
};

} // namespace

} // namespace app::sample
