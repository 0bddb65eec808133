#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Corvanta.h"
#include "EngineFixture.h"
#include "testing/MenuModelDouble.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "com/Module.h"
#include "shared/ColorConvert.h"

namespace {

using testsupport::MenuPageDouble;

constexpr int kWidth = 160, kHeight = 120;
constexpr double kRate = 25.0;
constexpr size_t kFrameBytes = kWidth * kHeight * 3 / 2;

std::vector<BYTE> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Largest difference between a sample's planes and a yuv420p frame.
int Difference(const MediaSample& sample, const BYTE* frame)
{
    int worst = 0;
    const BYTE* planes[3] = {frame, frame + kWidth * kHeight, frame + kWidth * kHeight * 5 / 4};
    const BYTE* mine[3] = {sample.y, sample.u, sample.v};
    const int strides[3] = {sample.yStride, sample.uStride, sample.vStride};
    for (int p = 0; p < 3; ++p) {
        const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worst = std::max(worst, std::abs(mine[p][y * strides[p] + x] - planes[p][y * w + x]));
    }
    return worst;
}

class MediaSourceTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_EQ(m_engine->CreateVideoDecoder(kWidth, kHeight, kRate, &m_video), S_OK);
        ASSERT_EQ(m_engine->CreateAudioDecoder(44100, 2, &m_audio), S_OK);
    }
    // A lossless video of a lavfi picture source (160x120 at 25 frames per
    // second for a second) with a stereo tone, and FFmpeg's decode of its
    // pictures (yuv420p) and sound.
    std::string MakeVideo(const std::string& name, const std::string& picture, std::vector<BYTE>* frames,
                          std::vector<std::int16_t>* sound = nullptr)
    {
        const std::string file = m_scratch.File(name + ".mkv");
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
                                         "sine=frequency=330:sample_rate=44100:duration=1", "-ac", "2", "-c:v", "ffv1",
                                         "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", file}));
        EXPECT_TRUE(testsupport::Ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "yuv420p", file + ".yuv"}));
        *frames = ReadFile(file + ".yuv");
        if (sound) {
            EXPECT_TRUE(testsupport::Ffmpeg({"-i", file, "-f", "s16le", "-ac", "2", "-ar", "44100", file + ".pcm"}));
            const auto bytes = ReadFile(file + ".pcm");
            sound->resize(bytes.size() / 2);
            std::memcpy(sound->data(), bytes.data(), sound->size() * 2);
        }
        return file;
    }
    // 44.1 kHz stereo sound as FFmpeg converts it to `rate` and back.
    std::vector<std::int16_t> RoundTrip(const std::vector<std::int16_t>& sound, int rate)
    {
        const std::string in = m_scratch.File("sound.pcm"), there = m_scratch.File("there.pcm"),
                          back = m_scratch.File("back.pcm");
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(sound.size() * 2));
        const std::string r = std::to_string(rate);
        EXPECT_TRUE(
            testsupport::Ffmpeg({"-f", "s16le", "-ac", "2", "-ar", "44100", "-i", in, "-f", "s16le", "-ar", r, there}));
        EXPECT_TRUE(testsupport::Ffmpeg(
            {"-f", "s16le", "-ac", "2", "-ar", r, "-i", there, "-f", "s16le", "-ar", "44100", back}));
        const auto bytes = ReadFile(back);
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    com::ComPtr<IMediaSrc> NewSource(REFCLSID clsid)
    {
        com::ComPtr<IMediaSrc> source;
        EXPECT_EQ(com::CreateFromModule(testsupport::ProgramFolder() + "/Wellspring.dll", clsid, nullptr, IID_IMediaSrc,
                                        source.OutVoid()),
                  S_OK);
        return source;
    }
    com::ComPtr<IMediaSrc> NewFile(const std::string& path)
    {
        auto source = NewSource(CLSID_FileSrcObj);
        com::ComPtr<IFileSrc> file;
        EXPECT_EQ(source.As(IID_IFileSrc, file), S_OK);
        EXPECT_EQ(file->LoadFile(base::Bstr(base::Utf8ToUtf16(path)).Get()), S_OK);
        return source;
    }
    com::ComPtr<IMediaSrc> Title(std::vector<IMediaSrc*> members)
    {
        auto title = NewSource(CLSID_TitleSet);
        com::ComPtr<ITitleSet> set;
        EXPECT_EQ(title.As(IID_ITitleSet, set), S_OK);
        EXPECT_GE(set->InsertMediaSrc(nullptr, members.data(), static_cast<INT>(members.size()), 1), 0);
        return title;
    }
    // Frames of the video stream, each compared with FFmpeg's frame at the
    // same index; the count of frames.
    int PullVideo(const std::vector<BYTE>& reference, int tolerance)
    {
        int n = 0;
        for (MediaSample* sample = m_video->ReadSample(); sample;
             sample = m_video->MoveNext() == 1 ? m_video->ReadSample() : nullptr, ++n) {
            EXPECT_EQ(sample->width, kWidth);
            EXPECT_EQ(sample->height, kHeight);
            EXPECT_NEAR(static_cast<double>(sample->timestamp), n * 1e7 / kRate, 1e7 / kRate / 2) << n;
            if ((n + 1) * kFrameBytes <= reference.size())
                EXPECT_LE(Difference(*sample, reference.data() + n * kFrameBytes), tolerance) << "frame " << n;
        }
        return n;
    }
    IMediaStream* m_video = nullptr;
    IMediaStream* m_audio = nullptr;
};

TEST_F(MediaSourceTest, VideoSourceGivesFfmpegsFramesAndSound)
{
    std::vector<BYTE> frames;
    std::vector<std::int16_t> sound;
    auto source = NewFile(MakeVideo("clip", "testsrc=size=160x120:rate=25:duration=1", &frames, &sound));
    ASSERT_EQ(m_engine->PlayMediaSrc(source.Get()), S_OK);
    EXPECT_EQ(PullVideo(frames, 1), 25);
    const PulledAudio pulled = PullAudio(m_audio);
    // The source's sound passes the platform's 48 kHz timeline and comes
    // back to 44.1 kHz, all but the resampler's last millisecond of it: the
    // very samples of FFmpeg's own conversion to 48 kHz and back, in time
    // with the source and within 4 steps of it.
    ASSERT_LE(pulled.data.size(), sound.size());
    ASSERT_GE(pulled.data.size() + 2 * 44, sound.size());
    const std::vector<std::int16_t> twice = RoundTrip(sound, 48000);
    ASSERT_GE(twice.size(), pulled.data.size());
    EXPECT_TRUE(std::equal(pulled.data.begin(), pulled.data.end(), twice.begin()));
    int worst = 0;
    for (size_t i = 0; i < pulled.data.size(); ++i) worst = std::max(worst, std::abs(pulled.data[i] - sound[i]));
    EXPECT_LE(worst, 4);
    EXPECT_EQ(pulled.timestamps.front(), 0);
}

TEST_F(MediaSourceTest, SoundIsTheSourcesOwnAtItsRate)
{
    std::vector<BYTE> frames;
    auto source = NewFile(MakeVideo("clip", "testsrc=size=160x120:rate=25:duration=1", &frames));
    // What the source's own audio decoder hands out (48 kHz stereo).
    source->ReCreateVADecoder();
    com::ComPtr<IMediaStream> own;
    ASSERT_EQ(source->GetADecoder(own.Out()), S_OK);
    own->Seek(0.0, 0);
    const PulledAudio expected = PullAudio(own.Get());
    own.Reset();
    source->ReleaseVADecoder();

    ASSERT_EQ(m_engine->CreateAudioDecoder(48000, 2, &m_audio), S_OK);
    ASSERT_EQ(m_engine->PlayMediaSrc(source.Get()), S_OK);
    const PulledAudio pulled = PullAudio(m_audio);
    ASSERT_FALSE(pulled.data.empty());
    EXPECT_TRUE(pulled.data == expected.data);
    // Each block is stamped with the position it starts at.
    EXPECT_EQ(pulled.timestamps.front(), 0);
    EXPECT_TRUE(std::is_sorted(pulled.timestamps.begin(), pulled.timestamps.end()));
}

TEST_F(MediaSourceTest, DvdWidthGetsTheFrameRateConverter)
{
    std::vector<BYTE> frames;
    auto source = NewFile(MakeVideo("clip", "testsrc=size=160x120:rate=25:duration=1", &frames));
    struct Case {
        DVDVideoStandardType standard;
        double rate;
        int width, height, frames;
    };
    // 720 wide: scaled and converted to the stream's rate. Any other width:
    // scaled only, at the source's own 25 frames per second.
    for (const Case c : {Case{DVDVST_NTSC, 30000.0 / 1001.0, 720, 480, 30}, Case{DVDVST_NONE, 15.0, 320, 240, 25}}) {
        SCOPED_TRACE(c.width);
        ASSERT_EQ(m_engine->CreateVideoDecoderEx(320, 240, c.rate, c.standard, &m_video), S_OK);
        ASSERT_EQ(m_engine->PlayMediaSrc(source.Get()), S_OK);
        int n = 0;
        for (MediaSample* sample = m_video->ReadSample(); sample;
             sample = m_video->MoveNext() == 1 ? m_video->ReadSample() : nullptr, ++n) {
            EXPECT_EQ(sample->width, c.width);
            EXPECT_EQ(sample->height, c.height);
        }
        EXPECT_NEAR(n, c.frames, 1);
    }
}

TEST_F(MediaSourceTest, TitleSetPlaysItsMembersInARow)
{
    std::vector<BYTE> first, second;
    auto a = NewFile(MakeVideo("a", "testsrc=size=160x120:rate=25:duration=1", &first));
    auto b = NewFile(MakeVideo("b", "smptebars=size=160x120:rate=25:duration=1", &second));
    auto title = Title({a.Get(), b.Get()});
    ASSERT_EQ(m_engine->PlayMediaSrc(title.Get()), S_OK);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(PullVideo(first, 1), 50);
}

TEST_F(MediaSourceTest, SlideshowShowsItsPicture)
{
    // A flat picture, so that the slideshow's scaling leaves it flat.
    const std::string png = m_scratch.File("still.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x3070B0:size=320x240", "-frames:v", "1", png}));
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-i", png, "-vf", "scale=160:120", "-f", "rawvideo", "-pix_fmt", "yuv420p", png + ".yuv"}));
    const std::vector<BYTE> still = ReadFile(png + ".yuv");
    ASSERT_EQ(still.size(), kFrameBytes);

    auto show = NewSource(CLSID_SlideShowSrcObj);
    com::ComPtr<ISlideShow> slides;
    ASSERT_EQ(show.As(IID_ISlideShow, slides), S_OK);
    com::ComPtr<ITrack> track;
    ASSERT_EQ(slides->GetVideoTrack(track.Out()), S_OK);
    com::ComPtr<IStockwell> factory;
    com::ComPtr<ICorvanta> service;
    com::ComPtr<IMediaResource> resource;
    com::ComPtr<IClip> clip;
    ASSERT_EQ(CreateResourceInstance(factory.Out()), S_OK);
    ASSERT_EQ(CreateServiceInstance(service.Out()), S_OK);
    ASSERT_EQ(factory->OpenPhotoResource(base::Bstr(base::Utf8ToUtf16(png)).Get(), resource.Out()), S_OK);
    const ClipCreatingArgs args{CLIP_KIND_PHOTO, resource.Get()};
    ASSERT_EQ(service->CreateClip(&args, clip.Out()), S_OK);
    INT scale = 0;
    clip->GetTimeScale(&scale);
    ASSERT_EQ(clip->SetEnd(scale, nullptr), S_OK); // one second
    ASSERT_EQ(track->AddClip(clip.Get(), 0, nullptr), S_OK);

    ASSERT_EQ(m_engine->PlayMediaSrc(show.Get()), S_OK);
    std::vector<BYTE> frames;
    for (int i = 0; i < 25; ++i) frames.insert(frames.end(), still.begin(), still.end());
    EXPECT_GE(PullVideo(frames, 1), 25);
}

TEST_F(MediaSourceTest, ExitTowardASourceEndsOnItsFrameAtTheStartTime)
{
    std::vector<BYTE> frames;
    // Dark blue for half a second, then orange; as a title, as menus lead to.
    auto member = NewFile(MakeVideo(
        "turn", "color=c=0x204080:size=160x120:rate=25:duration=1,drawbox=c=0xC08020:t=fill:enable='gte(t,0.5)'",
        &frames));
    auto source = Title({member.Get()});
    ARGB shade[3] = {0, 0, 0x00303030};
    auto page = MenuPageDouble::Standard(kWidth, kHeight, shade);
    page->transition = u"0";
    page->durations[MST_EXIT] = 400;
    ASSERT_EQ(m_engine->PlayMenuPage(static_cast<IMenuPage*>(page.Get()), MST_EXIT, nullptr, source.Get(), 700), S_OK);
    // The destination's frame at 700 ms, as the engine turns it into a picture.
    const BYTE* at = frames.data() + 17 * kFrameBytes;
    std::vector<ARGB> block(4);
    BYTE y[4] = {at[0], at[1], at[kWidth], at[kWidth + 1]};
    BYTE u = at[kWidth * kHeight], v = at[kWidth * kHeight * 5 / 4];
    Yuv420ToRgb32TopDown(reinterpret_cast<BYTE*>(block.data()), 2, 2, {y, &u, &v, 2, 1, 1});
    int n = 0;
    for (MediaSample* sample = m_video->ReadSample(); sample;
         sample = m_video->MoveNext() == 1 ? m_video->ReadSample() : nullptr, ++n)
        EXPECT_EQ(YuvAt(*sample, 150, 110), TransitionYuv(0, 0xFF404040, block[0], n, 10)) << n;
    // The phase starts at its first frame whatever the destination's instant.
    EXPECT_EQ(n, 10);
}

TEST_F(MediaSourceTest, RefusalsAndReplacedStreams)
{
    auto notSource = com::MakeObject<testsupport::AttachListDouble>();
    EXPECT_EQ(m_engine->PlayMediaSrc(notSource.Get()), E_INVALIDARG);
    EXPECT_EQ(m_engine->PlayMediaSrc(nullptr), E_INVALIDARG);
    // A source without pictures: the switch fails, the stream gives nothing.
    auto empty = NewSource(CLSID_FileSrcObj);
    EXPECT_EQ(m_engine->PlayMediaSrc(empty.Get()), E_UNEXPECTED);
    EXPECT_EQ(m_video->ReadSample(), nullptr);
    EXPECT_DOUBLE_EQ(m_video->Seek(1.0, 0), 0.0);
    EXPECT_DOUBLE_EQ(m_video->GetPosition(), 0.0);

    // A consumer's own reference outlives the engine's; once the engine has
    // replaced the stream, that reference is the last one.
    m_video->AddRef();
    IMediaStream* second = nullptr;
    ASSERT_EQ(m_engine->CreateVideoDecoder(kWidth, kHeight, kRate, &second), S_OK);
    EXPECT_EQ(m_video->Release(), 0u);
    m_audio->AddRef();
    m_engine.Reset(); // the engine's end releases its streams
    EXPECT_EQ(m_audio->Release(), 0u);
}

} // namespace
