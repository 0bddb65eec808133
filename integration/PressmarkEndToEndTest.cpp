// The DVD output with the real frame engine, media source manager and
// editing platform: two short videos made with ffmpeg, chapters on the
// first, a main menu with a button per title and a chapter menu from the
// menu model double. The disc is read back with libdvdnav and ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "Corvanta.h"
#include "testing/DvdNavProbe.h"
#include "testing/DvdRoutes.h"
#include "testing/MenuModelDouble.h"
#include "ProjectDoubles.h"
#include "RealProgram.h"
#include "testing/BuildWait.h"
#include "testing/StreamProbe.h"
#include "Pressmark.h"
#include "Wellspring.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"
#include "gdiplus/GdiPlusFlat.h"
#include "testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::DvdPlace;
using Step = testsupport::RouteStep;
using testsupport::LinkDouble;
using testsupport::MenuMgrDouble;
using testsupport::MenuPageDouble;
using testsupport::OptionDouble;

// Makes a two-second 720x480 MPEG-2 clip at 30000/1001 pictures per second with a 440 Hz tone.
// `pattern` names an FFmpeg test source that takes size and rate options, so "testsrc" becomes
// "testsrc=size=720x480:rate=30000/1001". The path is returned even when ffmpeg fails; the failed
// expectation then marks the test.
std::string MakeVideo(const testsupport::TempFolder& folder, const std::string& name, const char* pattern)
{
    const std::string path = folder.File(name);
    // The -t follows both inputs and so applies to the output: it cuts the two generators, which
    // have no end of their own, at the same two seconds.
    EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", std::string(pattern) + "=size=720x480:rate=30000/1001", "-f",
                                     "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v",
                                     "mpeg2video", "-b:v", "1000k", "-c:a", "mp2", path}));
    return path;
}

// A slideshow of photos, half a second each.
com::ComPtr<IMediaSrc> AddSlideShow(IWellspring* sources, const std::vector<std::string>& photos)
{
    com::ComPtr<IMediaSrc> source;
    // The ASSERT macros need a function returning void, so this helper records failures with
    // EXPECT and leaves by returning null, which the caller has to check.
    EXPECT_EQ(sources->CreateMediaSrcObj(MST_SLIDESHOW, source.Out()), S_OK);
    com::ComPtr<ISlideShow> show;
    com::ComPtr<ITrack> track;
    com::ComPtr<IStockwell> factory;
    com::ComPtr<ICorvanta> service;
    // The order matters: each call uses a pointer checked or filled before it, and || stops at the
    // first failure, so a null source is never dereferenced.
    if (!source || FAILED(source->QueryInterface(IID_ISlideShow, show.OutVoid())) ||
        FAILED(show->GetVideoTrack(track.Out())) || FAILED(CreateResourceInstance(factory.Out())) ||
        FAILED(CreateServiceInstance(service.Out())))
        return nullptr;
    // Where the next photo goes on the track, in the clips' own time units.
    LONGLONG at = 0;
    for (const auto& photo : photos) {
        com::ComPtr<IMediaResource> resource;
        com::ComPtr<IClip> clip;
        EXPECT_EQ(factory->OpenPhotoResource(base::Bstr(base::Utf8ToUtf16(photo)).Get(), resource.Out()), S_OK);
        const ClipCreatingArgs args{CLIP_KIND_PHOTO, resource.Get()};
        EXPECT_EQ(service->CreateClip(&args, clip.Out()), S_OK);
        if (!clip) return nullptr;
        INT scale = 0;
        LONGLONG start = 0;
        clip->GetTimeScale(&scale);
        clip->GetStart(&start);
        // The scale is the number of units in a second, so half of it is half a second: with a
        // scale of 1000 and a start of 0, the clip ends at 500.
        clip->SetEnd(start + scale / 2, nullptr);
        EXPECT_EQ(track->AddClip(clip.Get(), at, nullptr), S_OK);
        // Moving on by the clip's own length puts the photos end to end. At a scale of 1000, four
        // of them start at 0, 500, 1000 and 1500.
        at += clip->GetLength();
    }
    IMediaSrc* list[] = {source.Get()};
    EXPECT_EQ(sources->AddMediaSrc(list, 1), S_OK);
    return source;
}

// A source file deleted after it was added fails the build before anything
// is encoded (not a "complete" disc with a black, silent title); the error
// step names the file.
TEST(PressmarkEndToEnd, SourceDeletedAfterItWasAddedFailsTheBuild)
{
    // Declared first and therefore destroyed last, after the interface pointers obtained from its
    // modules have been released.
    testsupport::RealProgram program;
    testsupport::TempFolder media, temp, output;
    com::ComPtr<IWellspring> sources;
    ASSERT_EQ(com::CreateFromModule(program.Module("Wellspring.so"), CLSID_WellspringObj, nullptr, IID_IWellspring,
                                    sources.OutVoid()),
              S_OK);
    // The source manager gets the media folder for its temporary files, not `temp`, which has to
    // be empty once the build has ended.
    sources->SetTempPath(base::Bstr(base::Utf8ToUtf16(media.Path() + "/")).Get());
    const std::string path = media.File("gone.mp4");
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-pix_fmt", "yuv420p", path}));
    ASSERT_TRUE(testsupport::AddFileSource(sources.Get(), path));
    // The file has to exist while it is added, so it is removed only now, between adding it and
    // starting the build.
    ASSERT_TRUE(base::RemoveFile(path));

    auto menus = com::MakeObject<MenuMgrDouble>();
    auto options = com::MakeObject<OptionDouble>();
    com::ComPtr<IPressmark> pressmark;
    ASSERT_EQ(com::CreateFromModule(program.Module("Pressmark.so"), CLSID_PressmarkObj, nullptr, IID_IPressmark,
                                    pressmark.OutVoid()),
              S_OK);
    ASSERT_EQ(pressmark->Initialize(sources.Get(), static_cast<IMenuMgr*>(menus.Get()),
                                    static_cast<IProjectOption*>(options.Get())),
              S_OK);
    // Start still succeeds with the source gone; the failure comes out later, as the step that the
    // build ends in.
    ASSERT_EQ(pressmark->Start(base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")).Get(),
                               base::Bstr(base::Utf8ToUtf16(output.Path())).Get()),
              S_OK);
    ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_ERROR);
    PressmarkStep step = DVDOS_NONE;
    INT stepProc = 0, totalProc = 0;
    base::Bstr name;
    // Asked again after the end for the text that goes with the error step. The two counters are
    // only there to receive values and are not checked.
    pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
    EXPECT_EQ(base::Utf16ToUtf8(name.View()), path + ": No such file or directory");
    pressmark->Stop();
    EXPECT_TRUE(fs::is_empty(temp.Path()));
    EXPECT_FALSE(fs::exists(output.Path() + "/VIDEO_TS"));
}

// Takes a project of one video and one slideshow through the whole build, then reads the finished
// disc back. Sources and output come from the real modules, while the menus and options are
// doubles filled in by hand. The order in which buttons and frames are added matters, because the
// routes at the end press them by number.
TEST(PressmarkEndToEnd, RealEngineBuildsANavigableDvd)
{
    testsupport::RealProgram program;
    testsupport::TempFolder media, temp, output;

    com::ComPtr<IWellspring> sources;
    ASSERT_EQ(com::CreateFromModule(program.Module("Wellspring.so"), CLSID_WellspringObj, nullptr, IID_IWellspring,
                                    sources.OutVoid()),
              S_OK);
    sources->SetTempPath(base::Bstr(base::Utf8ToUtf16(media.Path() + "/")).Get());
    auto first = testsupport::AddFileSource(sources.Get(), MakeVideo(media, "a.mpg", "testsrc"));
    std::vector<std::string> photos;
    for (const char* colour : {"red", "green", "blue", "yellow"}) {
        photos.push_back(media.File(std::string(colour) + ".png"));
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", std::string("color=c=") + colour + ":size=720x480",
                                         "-frames:v", "1", photos.back()}));
    }
    auto second = AddSlideShow(sources.Get(), photos);
    // Both pointers are needed below, for the chapter and the menu links, so a failed source has
    // to end the test here.
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->AddChapter(1000), S_OK);

    auto menus = com::MakeObject<MenuMgrDouble>();
    auto main = com::MakeObject<MenuPageDouble>(MENU_PAGE_MAIN, 0, 0, 1000, 0);
    // The link names no page, a source, and -1 in place of a chapter, so the button leads to the
    // title as a whole. The chapter frames below give 0 and 1 there instead.
    main->AddButton(100, 200, 300, 80, LinkDouble{nullptr, first.Get(), -1}, 0);
    main->AddButton(100, 400, 300, 80, LinkDouble{nullptr, second.Get(), -1}, 0);
    menus->mainPage = main;
    // The first title's chapter page: a frame per chapter.
    auto chapters = com::MakeObject<MenuPageDouble>(MENU_PAGE_CHAPTER, 0, 0, 1000, 0);
    chapters->range[0] = 0;
    chapters->range[2] = 0;
    chapters->AddFrame(100, 200, 300, 200, LinkDouble{nullptr, first.Get(), 0});
    chapters->AddFrame(500, 200, 300, 200, LinkDouble{nullptr, first.Get(), 1});
    menus->chapterPages = {{chapters}};
    // Standard and aspect keep the double's defaults. The picture 29 and NTSC stream checks below
    // depend on these giving an NTSC disc.
    auto options = com::MakeObject<OptionDouble>();

    com::ComPtr<IPressmark> pressmark;
    ASSERT_EQ(com::CreateFromModule(program.Module("Pressmark.so"), CLSID_PressmarkObj, nullptr, IID_IPressmark,
                                    pressmark.OutVoid()),
              S_OK);
    ASSERT_EQ(pressmark->Initialize(sources.Get(), static_cast<IMenuMgr*>(menus.Get()),
                                    static_cast<IProjectOption*>(options.Get())),
              S_OK);
    ASSERT_EQ(pressmark->Start(base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")).Get(),
                               base::Bstr(base::Utf8ToUtf16(output.Path())).Get()),
              S_OK);
    PressmarkStep step = DVDOS_NONE;
    // Polls for at least a minute (6000 waits of 10 ms) and stops early on completion or error. If
    // time runs out, `step` holds some other value, so the assertion below catches both an error
    // and a build that hangs.
    for (int i = 0; i < 6000 && step != DVDOS_COMPLETE && step != DVDOS_ERROR; ++i) {
        INT a = 0, b = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &a, &b, name.Out());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(step, DVDOS_COMPLETE);
    pressmark->Stop();
    EXPECT_TRUE(fs::is_empty(temp.Path()));

    testsupport::DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(output.Path()));
    ASSERT_EQ(nav.TitleCount(), 2);
    EXPECT_EQ(nav.ChapterCount(1), 2);
    EXPECT_EQ(nav.ChapterCount(2), 1);
    std::uint64_t duration = 0;
    // The chapter at 1000 ms starts at the picture on show then, picture 29.
    // libdvdnav gives chapter ends, from the whole pictures the IFO counts
    // (3000 ticks of 90 kHz each at 29.97 pictures per second).
    const std::vector<std::uint64_t> ends = nav.ChapterTimes(1, &duration);
    // The size is asserted before the first element is read. There are two ends because the
    // chapter added at 1000 ms splits the title, and the second chapter runs to the title's end.
    ASSERT_EQ(ends.size(), 2u);
    // One second at 29.97 pictures per second is 29.97 pictures, so picture 29 is still on show.
    // Its start is counted as 29 x 3000 = 87000 ticks; the exact 3003 ticks a picture would give
    // 87087.
    EXPECT_EQ(ends[0], 29u * 3000);
    EXPECT_NEAR(duration / 90000.0, 2.0, 0.3);
    // Called only to overwrite `duration` with the second title's length; the chapter ends it
    // returns are not used.
    nav.ChapterTimes(2, &duration);
    EXPECT_NEAR(duration / 90000.0, 2.0, 0.3); // four photos of half a second
    // Buttons count from 1 in the order they were added, so button 2 of the main menu is the
    // slideshow. The second route goes through the chapter page, where button 2 is the frame
    // linked to chapter 1 counted from 0, which the disc calls part 2.
    testsupport::CheckRoutes(output.Path(),
                             {
                                 {{.press = Step::Start, .kind = DvdPlace::Menu, .buttons = 2},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 2}},
                                 {{.press = Step::Start, .kind = DvdPlace::Menu},
                                  {.press = Step::Button, .arg = 1, .kind = DvdPlace::Title, .title = 1},
                                  {.press = Step::ChapterMenu, .kind = DvdPlace::Menu, .buttons = 2},
                                  {.press = Step::Button, .arg = 2, .kind = DvdPlace::Title, .title = 1, .part = 2}},
                             });

    // Covers both titles and the main menu, so the slideshow made from still PNGs has to meet the
    // same stream checks as the title that began as MPEG-2.
    testsupport::ExpectNtscDvdStreams(output.Path() + "/VIDEO_TS", {"VTS_01_1.VOB", "VTS_02_1.VOB", "VIDEO_TS.VOB"});
}

} // namespace
