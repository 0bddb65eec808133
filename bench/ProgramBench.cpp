// The program's main window at wedding-disc scale, driven as a person does:
// hundreds of photos (1 to 12 megapixels, drawn by ffmpeg) imported into one
// title, the memory each costs, the time to reopen that project and what it
// holds then; and a project of many titles on the menu step, the time each
// page turn takes and the memory left after turning every page and back;
// and the slideshow editor's preview played over the first of those photos,
// one second each, with the memory it takes per second of playing.
//
//   program_bench [photos (500)] [titles (40)] [slides (60)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramEnvironment.h"
#include "SlidePreview.h"
#include "base/Path.h"
#include "testing/TestSupport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Drives the real main window through a scripted user and prints time and resident memory for
// three jobs run one after the other in a single process. main first makes the photos, a clip and
// a project of many titles; then the photos are imported, saved and reopened, the first of them
// play in the slideshow editor, and the menu pages of the titles project are turned. Memory
// figures are differences or snapshots of the whole process, so whatever an earlier job leaves
// behind is part of a later job's starting point. Timings run until the program is idle again, not
// just until a call returns.
double MiB(long kib)
{
    return kib / 1024.0;
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `count` picture files in `folder`, a third each of 1.2, 5 and 12 megapixels.
std::vector<std::u16string> MakePhotos(const fs::path& folder, int count)
{
    const char* sizes[] = {"1280x960", "2592x1944", "4000x3000"};
    std::vector<fs::path> originals;
    for (const char* size : sizes) {
        const fs::path file = folder / (std::string("original-") + size + ".jpg");
        // Each size is drawn only once. A failure returns an empty list, which main takes as the
        // signal to stop.
        if (!testsupport::Ffmpeg(
                {"-f", "lavfi", "-i", std::string("testsrc2=size=") + size, "-frames:v", "1", file.string()}))
            return {};
        originals.push_back(file);
    }
    std::vector<std::u16string> photos;
    for (int i = 0; i < count; ++i) {
        const fs::path photo = folder / ("photo" + std::to_string(i) + ".jpg");
        // The sizes take turns: photo 4 uses original 4 % 3 = 1, the 2592x1944 one. Every photo
        // gets its own path, though a third of them share the same content.
        fs::copy_file(originals[i % originals.size()], photo, fs::copy_options::overwrite_existing);
        photos.push_back(base::Utf8ToUtf16(photo.string()));
    }
    return photos;
}

void Photos(apptest::ProgramSession& session, testsupport::ScriptedUser& user, const fs::path& home,
            const std::vector<std::u16string>& photos)
{
    project::TFrmMediaSrc* page = session.m_window->Project().SourcePage();
    const long before = testsupport::ResidentKiB();
    const auto importStart = Clock::now();
    page->ImportInto(page->Title(0), photos);
    // Waiting inside the timed span counts work that the import leaves to the message loop.
    user.WaitIdle();
    const double importMs = MsSince(importStart);
    const long imported = testsupport::ResidentKiB();
    // The growth of the whole process is spread over the photos, so 100 MiB more for 500 photos
    // prints 0.20. The list cannot be empty here because main has already stopped in that case.
    std::printf("photos: %zu imported in %.1f s; process %.0f -> %.0f MiB, %.2f MiB per photo\n", photos.size(),
                importMs / 1000, MiB(before), MiB(imported), MiB(imported - before) / photos.size());

    const fs::path project = home / "Photos.vdw";
    // The answer is set up before the menu command that asks for the file.
    session.AnswerFile(u"SaveFile", project);
    session.ChooseMain({u"Save Project As..."});
    session.ChooseMain({u"New Project"});
    // Taken with the photo project closed, this shows what the process keeps without it and is the
    // level from which the reopening starts.
    const long renewed = testsupport::ResidentKiB();
    const auto openStart = Clock::now();
    session.m_commands->OpenHandedOver(base::Utf8ToUtf16(project.string()));
    user.WaitIdle();
    const double openMs = MsSince(openStart);
    std::printf("photos: new project %.0f MiB; reopened in %.2f s, process %.0f MiB\n", MiB(renewed), openMs / 1000,
                MiB(testsupport::ResidentKiB()));
    session.ChooseMain({u"New Project"});
}

void SlideshowPreview(testsupport::ScriptedUser& user, const std::vector<std::u16string>& photos, int slides)
{
    std::vector<std::string> pictures;
    // The shorter of the two limits wins: 60 slides wanted from 40 photos gives 40.
    for (int i = 0; i < slides && i < static_cast<int>(photos.size()); ++i)
        pictures.push_back(base::Utf16ToUtf8(photos[static_cast<size_t>(i)]));
    auto show = slidepreview::Slideshow(pictures);
    // Only this part is given up; main still goes on to the page turns.
    if (!show) {
        std::printf("slideshow preview: the slideshow could not be made\n");
        return;
    }
    auto editor = slidepreview::OpenEditor(user, *show);
    constexpr double kWarmUp = 4;
    const long opened = testsupport::ResidentKiB();
    const slidepreview::PlayFigures play = slidepreview::PlayThrough(user, *editor, kWarmUp);
    // Leaves the warm-up out of the rate: 60 s played counts as 56. The floor of 1 keeps a very
    // short play from dividing by zero or a negative number.
    const double seconds = std::max(play.playedSeconds - kWarmUp, 1.0);
    std::printf("slideshow preview (%zu photos, %.0f s played): process %.0f MiB opened, %.0f MiB at %.0f s, "
                "%.0f MiB at most, %.0f MiB after Stop; per second of playing after the warm-up %.2f MiB kept "
                "after Stop, %.2f MiB at most while playing\n",
                pictures.size(), play.playedSeconds, MiB(opened), MiB(play.warmKiB), kWarmUp, MiB(play.peakKiB),
                MiB(play.stoppedKiB), MiB(play.stoppedKiB - play.warmKiB) / seconds,
                MiB(play.peakKiB - play.warmKiB) / seconds);
}

void PageTurns(apptest::ProgramSession& session, testsupport::ScriptedUser& user, const fs::path& project, int titles)
{
    session.m_commands->OpenHandedOver(base::Utf8ToUtf16(project.string()));
    user.WaitIdle();
    user.Click(user.Control(*session.m_window, u"btnMenu"));
    user.WaitIdle();
    app::TFrmMenuStep& step = *session.m_window->MenuStep();
    // Read once the menu step is open and idle, so the cost of opening it is not charged to the
    // page turns.
    const long start = testsupport::ResidentKiB();
    double total = 0, longest = 0;
    int turns = 0;
    // Adds to the totals by reference, and counts a turn as finished only when the program is
    // idle, not when the click returns.
    const auto turn = [&](vcl::TControl& button) {
        const auto clicked = Clock::now();
        user.Click(button);
        user.WaitIdle();
        const double ms = MsSince(clicked);
        total += ms;
        longest = std::max(longest, ms);
        ++turns;
    };
    while (step.MenuMgr()->HasNextTreePage()) turn(*step.btnNext);
    while (step.MenuMgr()->HasPrevTreePage()) turn(*step.btnPre);
    // Turns count both directions, so 5 pages make 4 + 4 = 8. If all titles fit on one page there
    // are none, and the average prints as 0 instead of dividing by zero.
    std::printf("menu pages (%d titles): %d turns, %.0f ms each on average, %.0f ms the longest; "
                "process %.0f MiB before, %.0f MiB after turning every page and back\n",
                titles, turns, turns ? total / turns : 0.0, longest, MiB(start), MiB(testsupport::ResidentKiB()));
    user.Click(user.Control(*session.m_window, u"btnSource"));
    user.WaitIdle();
    session.ChooseMain({u"New Project"});
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0; with no photos the run ends below with status 1.
    const int photoCount = argc > 1 ? std::atoi(argv[1]) : 500;
    const int titles = argc > 2 ? std::atoi(argv[2]) : 40;
    const int slides = argc > 3 ? std::atoi(argv[3]) : 60;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    base::SetProgramFolder(fs::path(DW_PROGRAM).parent_path().string());
    apptest::ProgramEnvironment environment;
    const fs::path home = environment.Root() / "home";
    testsupport::TempFolder media;
    const std::vector<std::u16string> photos = MakePhotos(media.Path(), photoCount);
    const fs::path titlesProject = home / "Titles.vdw";
    // The order matters: the clip has to exist before the project that refers to it is written,
    // and the first failure skips the remaining steps.
    if (photos.empty() ||
        !testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6", "-pix_fmt", "yuv420p",
                              media.File("clip.mp4")}) ||
        !apptest::WriteProjectOfTitles(titlesProject, media.File("clip.mp4"), titles)) {
        std::fprintf(stderr, "ffmpeg or the project servers failed\n");
        return 1;
    }
    testsupport::ScriptedUser user(std::chrono::minutes(5));
    apptest::ProgramSession session(user, 3600);
    session.Show();
    // Photos leaves an empty project behind, but its picture files stay on disk for the slideshow.
    Photos(session, user, home, photos);
    SlideshowPreview(user, photos, slides);
    PageTurns(session, user, titlesProject, titles);
    return 0;
}
