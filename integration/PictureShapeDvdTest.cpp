// Pictures keep their shape on the way to the disc: a circle in a video or a
// photo is measured round on the VOB's pixels, the disc's display aspect
// taken into account (720 pixels wide show 4:3 or 16:9), and a phone's
// portrait video stands upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Corvanta.h"
#include "ProjectDoubles.h"
#include "RealProgram.h"
#include "testing/BuildWait.h"
#include "testing/MenuModelDouble.h"
#include "testing/StreamProbe.h"
#include "testing/TestSupport.h"
#include "Pressmark.h"
#include "Wellspring.h"
#include "base/Bstr.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/Module.h"

namespace {

using testsupport::MenuMgrDouble;
using testsupport::OptionDouble;

// A white disc of radius r (in display pixels) in the middle of a black
// width x height picture whose pixels are `pixelAspect` times as wide as high.
std::string Disc(int width, int height, double pixelAspect, int r)
{
    const std::string x = "(X-" + std::to_string(width / 2) + ")*" + std::to_string(pixelAspect);
    return "geq=lum='if(lt(hypot(" + x + ",Y-" + std::to_string(height / 2) + ")," + std::to_string(r) +
           "),235,16)':cb=128:cr=128";
}

// One second of a video holding the disc: 640 x 480 (4:3, square pixels) or
// 720 x 480 shown at 16:9.
std::string MakeVideo(const testsupport::TempFolder& folder, const std::string& name, bool anamorphic)
{
    const std::string path = folder.File(name);
    const int width = anamorphic ? 720 : 640;
    const double pixelAspect = anamorphic ? 32.0 / 27.0 : 1.0;
    std::string filter = "format=yuv420p," + Disc(width, 480, pixelAspect, 160);
    if (anamorphic) filter += ",setsar=32/27";
    EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=black:r=25:d=1:s=" + std::to_string(width) + "x480",
                                     "-vf", filter, "-c:v", "ffv1", path}));
    return path;
}

// A phone's portrait video: a white 640 x 360 picture stored on its side,
// with the display matrix that turns it upright (360 x 640 on show).
std::string MakePortraitVideo(const testsupport::TempFolder& folder)
{
    const std::string stored = folder.File("stored.mp4"), path = folder.File("portrait.mp4");
    EXPECT_TRUE(testsupport::Ffmpeg(
        {"-f", "lavfi", "-i", "color=c=white:r=25:d=1:s=640x360", "-pix_fmt", "yuv420p", "-c:v", "libx264", stored}));
    EXPECT_TRUE(testsupport::Ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", path}));
    return path;
}

// A 1280 x 720 photo of the disc.
std::string MakePhoto(const testsupport::TempFolder& folder)
{
    const std::string path = folder.File("disc.png");
    EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=1280x720", "-vf",
                                     "format=yuv444p," + Disc(1280, 720, 1.0, 250), "-frames:v", "1", path}));
    return path;
}

// A slideshow of one photo shown for a second.
com::ComPtr<IMediaSrc> AddSlideShow(IWellspring* sources, const std::string& photo)
{
    com::ComPtr<IMediaSrc> source;
    EXPECT_EQ(sources->CreateMediaSrcObj(MST_SLIDESHOW, source.Out()), S_OK);
    com::ComPtr<ISlideShow> show;
    com::ComPtr<ITrack> track;
    com::ComPtr<IStockwell> factory;
    com::ComPtr<ICorvanta> service;
    com::ComPtr<IMediaResource> resource;
    com::ComPtr<IClip> clip;
    if (!source || FAILED(source->QueryInterface(IID_ISlideShow, show.OutVoid())) ||
        FAILED(show->GetVideoTrack(track.Out())) || FAILED(CreateResourceInstance(factory.Out())) ||
        FAILED(CreateServiceInstance(service.Out())) ||
        FAILED(factory->OpenPhotoResource(base::Bstr(base::Utf8ToUtf16(photo)).Get(), resource.Out())))
        return nullptr;
    const ClipCreatingArgs args{CLIP_KIND_PHOTO, resource.Get()};
    if (FAILED(service->CreateClip(&args, clip.Out())) || !clip) return nullptr;
    INT scale = 0;
    LONGLONG start = 0;
    clip->GetTimeScale(&scale);
    clip->GetStart(&start);
    clip->SetEnd(start + scale, nullptr);
    EXPECT_EQ(track->AddClip(clip.Get(), 0, nullptr), S_OK);
    IMediaSrc* list[] = {source.Get()};
    EXPECT_EQ(sources->AddMediaSrc(list, 1), S_OK);
    return source;
}

// The white disc as a VOB shows it: its width on show over its height, and
// its height as a share of the picture's.
struct Measured {
    double roundness = 0, height = 0;
};

// From the bright pixels of a picture in the middle of a VOB.
Measured Measure(const std::string& vob)
{
    auto probe = testsupport::ProbeStreams(vob);
    const int width = std::stoi(probe["video.width"]), height = std::stoi(probe["video.height"]);
    const std::string aspect = probe["video.display_aspect_ratio"];
    const double shown = std::stod(aspect.substr(0, aspect.find(':'))) / std::stod(aspect.substr(aspect.find(':') + 1));
    const std::string raw = vob + ".gray";
    EXPECT_TRUE(
        testsupport::Ffmpeg({"-ss", "0.5", "-i", vob, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", raw}));
    std::vector<uint8_t> luma;
    EXPECT_TRUE(base::ReadFileBytes(raw, luma));
    if (luma.size() != size_t(width) * height) return {};
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (luma[size_t(y) * width + x] < 126) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left || bottom < top) return {};
    const double pixelAspect = shown * height / width;
    return {(right - left + 1) * pixelAspect / (bottom - top + 1), double(bottom - top + 1) / height};
}

TEST(PictureShapeDvd, CirclesStayRoundOnEveryDiscShape)
{
    struct Case {
        const char* name;
        INT standard, aspect; // 1 NTSC, 0 PAL; 1 widescreen
    };
    const Case cases[] = {
        {"NTSC 4:3", 1, 0},
        {"NTSC 16:9", 1, 1},
        {"PAL 4:3", 0, 0},
        {"PAL 16:9", 0, 1},
    };
    testsupport::RealProgram program;
    testsupport::TempFolder media;
    const std::string standardVideo = MakeVideo(media, "standard.mkv", false);
    const std::string wideVideo = MakeVideo(media, "wide.mkv", true);
    const std::string photo = MakePhoto(media);
    const std::string portrait = MakePortraitVideo(media);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder temp, output;
        com::ComPtr<IWellspring> sources;
        ASSERT_EQ(com::CreateFromModule(program.Module("Wellspring.so"), CLSID_WellspringObj, nullptr, IID_IWellspring,
                                        sources.OutVoid()),
                  S_OK);
        sources->SetTempPath(base::Bstr(base::Utf8ToUtf16(media.Path() + "/")).Get());
        ASSERT_TRUE(testsupport::AddFileSource(sources.Get(), standardVideo));
        ASSERT_TRUE(testsupport::AddFileSource(sources.Get(), wideVideo));
        ASSERT_TRUE(AddSlideShow(sources.Get(), photo));
        ASSERT_TRUE(testsupport::AddFileSource(sources.Get(), portrait));

        auto menus = com::MakeObject<MenuMgrDouble>();
        auto options = com::MakeObject<OptionDouble>();
        options->standard = c.standard;
        options->aspect = c.aspect;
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
        ASSERT_EQ(WaitForEnd(pressmark.Get()), DVDOS_COMPLETE);
        pressmark->Stop();

        const char* titles[] = {"a 4:3 video", "a 16:9 video", "a 16:9 photo"};
        for (int t = 0; t < 3; ++t) {
            const std::string vob = output.Path() + "/VIDEO_TS/VTS_0" + std::to_string(t + 1) + "_1.VOB";
            EXPECT_NEAR(Measure(vob).roundness, 1.0, 0.02) << titles[t];
        }
        // The slide is laid out for the disc: the 16:9 photo fills a 16:9
        // disc and a 4:3 disc's width (its disc 500 of 720 rows high).
        const double photoShare = (c.aspect ? 1.0 : 0.75) * 500.0 / 720.0;
        EXPECT_NEAR(Measure(output.Path() + "/VIDEO_TS/VTS_03_1.VOB").height, photoShare, 0.02);
        // The portrait video stands upright, pillarboxed.
        const Measured upright = Measure(output.Path() + "/VIDEO_TS/VTS_04_1.VOB");
        EXPECT_NEAR(upright.roundness, 360.0 / 640.0, 0.02);
        EXPECT_NEAR(upright.height, 1.0, 0.01);
    }
}

} // namespace
