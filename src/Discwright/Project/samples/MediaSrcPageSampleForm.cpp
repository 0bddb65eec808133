// The sample form "mediasrcpage": the source page itself with three titles
// of real media (videos and pictures made by ffmpeg) on the real servers, the
// first video selected and previewed still; "srcproperty": the property
// dialog of that video.
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <string>

#include "MediaSrcSampleForm.h"
#include "Project/MediaSrcPage.h"
#include "Project/SourceProperty.h"
#include "Project/TitleImport.h"
#include "SampleForms.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "base/Path.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace project;

namespace projectsample {

namespace {

// Both media helpers end up here through Made. create_directories accepts a folder that is already
// there, so each call may run it again.
std::string MediaFolder()
{
    const auto folder = std::filesystem::temp_directory_path() / "dw-mediasrcpage-sample";
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Made once: later runs use the files already there.
String Made(const char* name, std::vector<std::string> args)
{
    // The name alone decides whether ffmpeg runs: a file already there is taken as it is, whatever
    // the arguments say. After changing a source, size or length, use a new name or delete the old
    // file.
    const std::string path = MediaFolder() + "/" + name;
    if (!std::filesystem::exists(path)) {
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")};
        for (const std::string& arg : args) arguments << QString::fromStdString(arg);
        // The output path goes last, since ffmpeg takes the options before a file name as
        // belonging to that file.
        arguments << QString::fromStdString(path);
        // execute waits until ffmpeg ends, so the import does not start on a file still being
        // written.
        QProcess::execute(QStringLiteral("ffmpeg"), arguments);
    }
    return base::Utf8ToUtf16(path);
}

// Two generated inputs, a picture and a tone of the same length, are encoded into one file.
// "testsrc2" with 4 seconds becomes "testsrc2=size=320x240:rate=25:duration=4", which is 100
// frames.
String Video(const char* name, const char* source, int seconds)
{
    const std::string input = std::string(source) + "=size=320x240:rate=25:duration=" + std::to_string(seconds);
    return Made(name, {"-f", "lavfi", "-i", input, "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds), "-c:v", "libx264",
                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest"});
}

String Picture(const char* name, const char* source)
{
    // These sources have no end of their own, so "-frames:v 1" is what makes ffmpeg stop. The
    // extension in the name picks the picture format.
    return Made(name, {"-f", "lavfi", "-i", std::string(source) + "=size=320x240", "-frames:v", "1"});
}

// Runs the files through one import and gives a row to each entry it hands back; a file without an
// entry of its own gets no row. The counter lives in the manager, so slideshow numbers run on from
// title to title.
void Import(TTitleSetItem* title, TWellspring& manager, const std::vector<String>& files)
{
    TTitleImport import(title->Entry, [&manager] { return ++manager.SlideshowCounter; });
    for (const String& file : files) {
        if (auto entry = import.AddFile(file)) {
            // The row takes over the entry, and PendingSources gets a plain pointer to it. The row
            // therefore has to be made first, because the local pointer is empty after the move.
            auto* row = new TMediaScrItem(title, std::move(entry));
            title->Entry.PendingSources.push_back(&row->Entry());
        }
    }
    // The slideshow's length is final only after the loop, so its time text is set here, before
    // the rows are shown.
    if (TMediaSrcEntry* filling = import.FillingSlideshow())
        filling->TimeText = SecondsToClockText(filling->SlideshowLength);
    // Hands over what the loop queued, so it follows the last push; the rows and the title's time
    // are refreshed after it.
    title->Entry.AddInTitleSet();
    for (int i = 0; i < title->GetItemCount(); ++i) title->Row(i)->ShowEntry();
    title->UpdateTimeText();
}

TCustomForm* MakeMediaSrcPage()
{
#ifdef DW_SAMPLE_PROGRAM_FOLDER
    // The program folder's skin: the page, its buttons and its rows as the program shows them.
    base::SetProgramFolder(DW_SAMPLE_PROGRAM_FOLDER);
#endif
    // The skin path and the language files are both built from the program folder, so
    // SetProgramFolder has to come before them.
    lx::SkinEngine()->SetSkinPath(base::Utf8ToUtf16(base::JoinPath(base::ProgramFolder(), "Skin/Default")));
    for (const char16_t* file : {u"MainFrm.xml", u"Controls.xml", u"CommonFrm.xml", u"MenuPreview.xml"})
        lx::SkinEngine()->LoadSkinFile(file);
    lx::LoadLanguages(base::Utf8ToUtf16(base::ProgramFolder() + "/Languages/*.dat"));
    lx::SelectLanguage(testsupport::SampleLanguage());
    auto* page = new TFrmMediaSrc(Application());
    page->SetBounds(20, 20, 700, 560);
    page->Font()->SetName(u"DejaVu Sans");
    page->Font()->SetSize(9);
    // The project belongs to the page and sets the global WellspringMgr to its manager, which the
    // titles below are imported with.
    auto* project = new TSampleProject(page);
    TWellspring& manager = *project->Manager;
    const String street = Video("street.mp4", "testsrc2", 4);
    const String bars = Video("bars.mp4", "smptehdbars", 3);
    const String fractal = Picture("fractal.jpg", "mandelbrot");
    const String colours = Picture("colours.png", "rgbtestsrc");
    const String pattern = Picture("pattern.jpg", "testsrc");

    TTitleSetItem* first = page->AddTitle();
    Import(first, manager, {street, fractal, colours});
    TTitleSetItem* second = page->AddTitle();
    Import(second, manager, {pattern, fractal, colours, pattern});
    TTitleSetItem* third = page->AddTitle();
    Import(third, manager, {bars});
    // Import showed the title's rows but not this later alias, so the title itself is shown again.
    third->Entry.SetAlias(u"Test bars");
    third->ShowEntry();
    // The selection is cleared before the first row is picked; the other way round the pick would
    // be lost.
    page->MediaSrcList->ClearSelection();
    page->MediaSrcList->Relayout();
    page->ResetPlayer();
    first->Row(0)->SetSelected(true);
    // MakeSourceProperty reads CurrentItem from the finished page, so it has to be set here and
    // not just selected in the list.
    page->CurrentItem = first->Row(0);
    page->CurrentTitle = first;
    page->ShowArtwork(first->Row(0));
    return page;
}

TCustomForm* MakeSourceProperty()
{
    // The cast holds because MakeMediaSrcPage returns the TFrmMediaSrc it created. The whole page
    // is built first, as the dialog needs its current item.
    auto* page = static_cast<TFrmMediaSrc*>(MakeMediaSrcPage());
    return CreatePropertyDialog(page, page->CurrentItem, nullptr);
}

// The constants exist for their initialisers: registering happens as a side effect when the
// program's static objects are set up.
const bool kRegistered = testsupport::RegisterSampleForm("mediasrcpage", &MakeMediaSrcPage);
const bool kPropertyRegistered = testsupport::RegisterSampleForm("srcproperty", &MakeSourceProperty);

} // namespace

} // namespace projectsample
