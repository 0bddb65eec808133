// The sample form "program-menustep": the program's main window on the menu
// step, with a project of three titles (a clip drawn by ffmpeg) opened and
// the template "Ocean Waves" applied, in a home and settings folder of its
// own that is removed when the tool ends.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "App/MenuStep.h"
#include "ProgramEnvironment.h"
#include "SampleForms.h"
#include "vcl/Forms.h"
#include "base/Path.h"
#include "base/Time.h"

namespace app::sample {

namespace {

struct TProgramSample {
    apptest::ProgramEnvironment environment;
};

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        vcl::Application()->ProcessMessages();
        Sleep(20);
    }
}

vcl::TCustomForm* MakeProgramMenuStep()
{
    // Kept until the tool ends: the window and its folders go with it.
    static std::unique_ptr<TProgramSample> sample;
    // The servers, skins and templates of the program as built.
    base::SetProgramFolder(std::filesystem::path(DW_PROGRAM).parent_path().string());
    sample = std::make_unique<TProgramSample>();
    // The clip goes into the sample's own folder (made by mkdtemp: no quoting issues).
    const std::string clip = (sample->environment.Root() / "clip.mp4").string();
    const auto project = sample->environment.Root() / "home" / "Holidays.vdw";
    const std::string ffmpeg = "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=8 "
                               "-pix_fmt yuv420p '" + clip + "'";
    if (std::system(ffmpeg.c_str()) != 0 ||
        !apptest::WriteProjectOfTitles(project, clip, 3))
        throw std::runtime_error("the sample project could not be made");
    // The tool shows the window; the program's start-up work runs first.
    RunStartupHook();
    auto* window = vcl::New<TDVDFrmMain>(vcl::Application());
    TProjectCommands* commands = AttachProjectCommands(window);
    window->SetBounds(0, 0, 1010, 705);
    window->Show();
    Settle();
    commands->OpenHandedOver(base::Utf8ToUtf16(project.string()));
    Settle();
    window->ShowStep(stMenu);
    Settle();
    TFrmMenuStep& step = *window->MenuStep();
    menudesign::TMenuTemplatesMgr& templates = *step.Templates();
    for (int i = 0; i < templates.GetCount(); ++i)
        if (templates.GetTemplateName(i) == u"Ocean Waves") {
            templates.Select(i);
            templates.ApplySelected();
        }
    Settle();
    // The main menu page, as the person sees the menu first.
    if (step.MenuMgr()->CanEnterMainPage())
        step.MenuMgr()->EnterMainPage();
    Settle();
    return window;
}

const bool kRegistered = testsupport::RegisterSampleForm("program-menustep", &MakeProgramMenuStep);

} // namespace

} // namespace app::sample
