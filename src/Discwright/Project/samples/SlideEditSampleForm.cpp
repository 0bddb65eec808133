// The sample form "slideedit": the slideshow editor over a slideshow of four
// real photos (made by ffmpeg) with background music, on the real servers.
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <string>

#include "LxControls/SkinEngine.h"
#include "MediaSrcSampleForm.h"
#include "Project/SlideEditor.h"
#include "SampleForms.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace project;

namespace projectsample {

namespace {

// Made once: later runs use the files already there.
String Made(const char* name, const std::vector<std::string>& args)
{
    // The folder is separate from those of the other samples, so equal names such as "fractal.jpg"
    // can stand for different pictures.
    const auto folder = std::filesystem::temp_directory_path() / "dw-slideedit-sample";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    // A file found under this name is used whatever the arguments are, so changed arguments need a
    // new name or an emptied folder.
    if (!std::filesystem::exists(path)) {
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")};
        for (const std::string& arg : args) arguments << QString::fromStdString(arg);
        arguments << QString::fromStdString(path);
        // Waits for ffmpeg to end before the path is handed on.
        QProcess::execute(QStringLiteral("ffmpeg"), arguments);
    }
    return base::Utf8ToUtf16(path);
}

String Photo(const char* name, const char* source)
{
    // One frame is taken from a source that would otherwise run on without end; the extension
    // picks JPEG or PNG.
    return Made(name, {"-f", "lavfi", "-i", std::string(source) + "=size=640x480", "-frames:v", "1"});
}

// The slideshow outlives the editor that shows it.
class TSampleSlideshow : public TComponent {
public:
    // The project is owned by this component, while Entry is a member. Members are destroyed
    // before the base class, so the entry goes before the base class part that owns the project.
    explicit TSampleSlideshow(TComponent* owner) : TComponent(owner), Project(new TSampleProject(this)) {}
    TSampleProject* Project;
    std::unique_ptr<TMediaSrcEntry> Entry;
};

TCustomForm* MakeSlideEditor()
{
    // Has to come before the skin path is built: the TSampleProject inside may set the program
    // folder that ProgramFolder() returns.
    auto* sample = new TSampleSlideshow(Application());
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/Default")));
    for (const char16_t* file :
         {u"MainFrm.xml", u"Controls.xml", u"CommonFrm.xml", u"MenuBG.xml", u"SlideShow.xml", u"VideoEdit.xml"})
        lx::SkinEngine()->LoadSkinFile(file);
    TWellspring& manager = *sample->Project->Manager;
    sample->Entry = std::make_unique<TMediaSrcEntry>();
    TMediaSrcEntry& show = *sample->Entry;
    // The first photo creates the slideshow and the next three are added to it, which gives four
    // in all.
    show.CreateSlideshowSource(manager.CreatePhotoResource(Photo("fractal.jpg", "mandelbrot")), 1, 1);
    show.AddPhoto(manager.CreatePhotoResource(Photo("colours.png", "rgbtestsrc")));
    show.AddPhoto(manager.CreatePhotoResource(Photo("pattern.jpg", "testsrc2")));
    show.AddPhoto(manager.CreatePhotoResource(Photo("bars.png", "smptebars")));
    show.SetAlias(u"Holiday pictures");
    show.Alias = u"Holiday pictures";
    // The music comes after the photos, because TrackEnd() is read here and has to cover all of
    // them. The TSlideMusic object is needed only for this call.
    TSlideMusic music(show);
    music.SetMusic(
        Made("tune.wav", {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=12", "-ac", "2"}),
        show.TrackEnd());
    // The editor is given the entry by reference, so the entry must stay in the sample component
    // and not in a local variable.
    auto* editor = new TFrmEditPhoto(Application(), show);
    // Called by hand once the constructor is done, before the form is handed out.
    editor->AfterConstruction();
    return editor;
}

// Registers the form while static objects are being set up; the value itself is not used here.
const bool kRegistered = testsupport::RegisterSampleForm("slideedit", &MakeSlideEditor);

} // namespace

} // namespace projectsample
