// The sample form "program-menustep": the program's main window on the menu
// step, with a project of three titles (a clip drawn by ffmpeg) opened and
// the template "Ocean Waves" applied, in a home and settings folder of its
// own that is removed when the tool ends.
#include <memory>

#include "App/MenuStep.h"
#include "ProgramEnvironment.h"
#include "SampleForms.h"
#include "testing/TestSupport.h"
#include "vcl/Forms.h"

namespace app::sample {

namespace {

struct TProgramSample {
    apptest::ProgramEnvironment environment;
    testsupport::TempFolder media;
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
    sample = std::make_unique<TProgramSample>();
    const std::string clip = sample->media.File("clip.mp4");
    const auto project = sample->environment.Root() / "home" / "Holidays.vdw";
    if (!testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=8", "-pix_fmt", "yuv420p",
            clip}) ||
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
    return window;
}

const bool kRegistered = testsupport::RegisterSampleForm("program-menustep", &MakeProgramMenuStep);

} // namespace

} // namespace app::sample
