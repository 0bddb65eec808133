#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <malloc.h>
#include <map>
#include <mutex>
#include <sstream>

#include "MpegConverter.h"
#include "testing/TestStreams.h"
#include "testing/DvdNavProbe.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "shared/XmlReg.h"
#include "testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testsupport::DetailedSlideShowStream;
using testsupport::PatternVideoStream;
using testsupport::ToneAudioStream;

// What the converter reported through its callback.
struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> completions;
    int progress = -1;
    int progressCalls = 0;

    static int Callback(void* user, unsigned channel, int value, int)
    {
        auto* self = static_cast<Reports*>(user);
        {
            std::lock_guard<std::mutex> hold(self->lock);
            if (channel == MPEG_CB_PROGRESS) {
                self->progress = value;
                ++self->progressCalls;
            } else if (channel == MPEG_CB_COMPLETE) {
                self->completions.push_back(value);
            }
        }
        self->changed.notify_all();
        return 1;
    }
    bool WaitCompletion(std::chrono::seconds limit = 60s)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, [this] { return !completions.empty(); });
    }
    bool WaitProgress(int atLeast)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, 60s, [&] { return progress >= atLeast || !completions.empty(); });
    }
};

struct Format {
    bool ntsc;
    bool wide;
};

MpegVideoParams VideoBlock(Format f, int bitRate = 4000000)
{
    MpegVideoParams v{};
    v.codec = MPEG_FOURCC_MP2V;
    v.width = 720;
    v.height = f.ntsc ? 480 : 576;
    v.frameRate = f.ntsc ? 29.97002997002997 : 25.0;
    v.bitRate = bitRate;
    v.variableBitRate = 1;
    v.maxBitRate = bitRate;
    v.inputFormat = MPEG_FOURCC_YV12;
    v.inputBits = 12;
    v.videoFormat = f.ntsc ? 2 : 1;
    v.aspect = f.wide ? 3 : 2;
    return v;
}

MpegAudioParams AudioBlock()
{
    MpegAudioParams a{};
    a.codec = MPEG_FOURCC_AC3;
    a.sampleRate = 48000;
    a.channels = 2;
    a.bitRate = 192000;
    a.bitsPerSample = 16;
    return a;
}

com::ComPtr<IMpegConverter> MakeConverter()
{
    com::ComPtr<IMpegConverter> converter;
    EXPECT_EQ(XmlRegCreateInstance(CLSID_MpegConverter, nullptr, 0, IID_IMpegConverter, converter.OutVoid()), S_OK);
    return converter;
}

void Connect(IMpegConverter* converter, IMediaStream* video, IMediaStream* audio)
{
    com::ComPtr<IVideoInput> vin;
    com::ComPtr<IAudioInput> ain;
    ASSERT_EQ(converter->QueryInterface(IID_IVideoInput, vin.OutVoid()), S_OK);
    ASSERT_EQ(converter->QueryInterface(IID_IAudioInput, ain.OutVoid()), S_OK);
    vin->SetInput(video);
    ain->SetInput(audio);
}

void Configure(IMpegConverter* converter, const MpegVideoParams& video, const MpegAudioParams* audio)
{
    com::ComPtr<IMpegSettings> settings;
    ASSERT_EQ(converter->GetSettings(settings.Out()), S_OK);
    settings->SetContainer(MPEG_FOURCC_MPG2);
    MpegStreamParams v{MPEG_FOURCC_MPG2, sizeof(MpegVideoParams), &video};
    EXPECT_EQ(settings->SetStreamParams(MPEG_STREAM_VIDEO, &v), S_OK);
    if (audio) {
        MpegStreamParams a{MPEG_FOURCC_MPG2, sizeof(MpegAudioParams), audio};
        EXPECT_EQ(settings->SetStreamParams(MPEG_STREAM_AUDIO, &a), S_OK);
    }
}

void Prepare(IMpegConverter* converter, const std::string& path, double seconds, Reports* reports)
{
    ASSERT_EQ(converter->SetOutputFile(base::Bstr(base::Utf8ToUtf16(path)).Get()), S_OK);
    ASSERT_EQ(converter->SetRange(0.0, seconds), S_OK);
    converter->SetCallback(&Reports::Callback, reports);
}

// ffprobe's view of a file: "streamvideo.codec_name", "format.duration", ...
std::map<std::string, std::string> Probe(const std::string& path)
{
    std::string out;
    testsupport::Run(
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,display_aspect_ratio,sample_rate,channels:"
         "format=format_name,duration",
         "-of", "compact=p=1:nk=0", path},
        &out);
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string section, field, index;
        std::getline(fields, section, '|');
        std::vector<std::pair<std::string, std::string>> pairs;
        while (std::getline(fields, field, '|')) {
            auto eq = field.find('=');
            if (eq == std::string::npos) continue;
            if (field.substr(0, eq) == "codec_type") index = field.substr(eq + 1);
            pairs.emplace_back(field.substr(0, eq), field.substr(eq + 1));
        }
        for (auto& [k, v] : pairs) values[section + index + "." + k] = v;
    }
    return values;
}

// The MPEG-2 video of a program stream as its own elementary stream.
std::string ElementaryVideo(const std::string& path)
{
    const std::string m2v = path + ".m2v";
    EXPECT_TRUE(testsupport::Ffmpeg({"-i", path, "-map", "0:v:0", "-c", "copy", "-f", "mpeg2video", m2v}));
    return m2v;
}

// Bytes of each coded picture (with the headers before it), in decoding order.
std::vector<long> PictureSizes(const std::string& m2v)
{
    std::string out;
    testsupport::Run({"ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", m2v}, &out);
    std::vector<long> sizes;
    std::istringstream lines(out);
    for (long size = 0; lines >> size;) sizes.push_back(size);
    return sizes;
}

// The rate and the video buffer size the first sequence header declares.
struct SequenceHeader {
    long bitRate = 0; // bit/s
    long bufferBits = 0;
};
SequenceHeader ReadSequenceHeader(const std::string& m2v)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(base::ReadFileBytes(m2v, bytes));
    SequenceHeader h;
    for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB3) continue;
        const std::uint8_t* b = &bytes[i + 4];
        // width 12, height 12, aspect 4, rate code 4, bit_rate_value 18, marker 1, vbv_buffer_size_value 10
        h.bitRate = ((long(b[4]) << 10) | (long(b[5]) << 2) | (b[6] >> 6)) * 400;
        h.bufferBits = (((long(b[6]) & 0x1F) << 5) | (b[7] >> 3)) * 16 * 1024;
        break;
    }
    return h;
}

struct EncodeCase {
    const char* name;
    Format format;
    int inputWidth, inputHeight;
    int inputFrames;
    double inputAudioSeconds;
    double range;
};

class ConverterEncodes : public ::testing::TestWithParam<EncodeCase> {};

// The file is a DVD program stream of the asked format and exactly the range
// long, whether the input is longer (cut) or shorter (held), of another size
// (scaled), and with silent blocks in its sound.
TEST_P(ConverterEncodes, DvdProgramStreamOfTheRange)
{
    const EncodeCase& c = GetParam();
    testsupport::TempFolder folder;
    const std::string path = folder.File("out.mpg");
    const double rate = c.format.ntsc ? 30000.0 / 1001.0 : 25.0;
    com::ComPtr<PatternVideoStream> video(new PatternVideoStream(c.inputWidth, c.inputHeight, rate, c.inputFrames));
    com::ComPtr<ToneAudioStream> audio(new ToneAudioStream(44100, c.inputAudioSeconds, 2205, 3));
    Reports reports;
    auto converter = MakeConverter();
    Connect(converter.Get(), video.Get(), audio.Get());
    MpegAudioParams audioBlock = AudioBlock();
    Configure(converter.Get(), VideoBlock(c.format), &audioBlock);
    Prepare(converter.Get(), path, c.range, &reports);

    ASSERT_EQ(converter->Start(), S_OK);
    ASSERT_TRUE(reports.WaitCompletion());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FINISHED});
    EXPECT_EQ(reports.progress, 10000);

    auto p = Probe(path);
    EXPECT_EQ(p["format.format_name"], "mpeg");
    EXPECT_EQ(p["streamvideo.codec_name"], "mpeg2video");
    EXPECT_EQ(p["streamvideo.width"], "720");
    EXPECT_EQ(p["streamvideo.height"], c.format.ntsc ? "480" : "576");
    EXPECT_EQ(p["streamvideo.r_frame_rate"], c.format.ntsc ? "30000/1001" : "25/1");
    EXPECT_EQ(p["streamvideo.display_aspect_ratio"], c.format.wide ? "16:9" : "4:3");
    EXPECT_EQ(p["streamaudio.codec_name"], "ac3");
    EXPECT_EQ(p["streamaudio.sample_rate"], "48000");
    EXPECT_EQ(p["streamaudio.channels"], "2");
    EXPECT_NEAR(std::stod(p["format.duration"].empty() ? "0" : p["format.duration"]), c.range, 0.25);
    // The input is pulled no further than the range needs.
    EXPECT_LE(video->Delivered(), static_cast<int>(c.range * rate) + 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConverterEncodes,
                         ::testing::Values(EncodeCase{"NtscLongerInput", {true, false}, 720, 480, 90, 3.0, 1.5},
                                           EncodeCase{"PalWideScaledInput", {false, true}, 352, 288, 50, 2.0, 1.0},
                                           EncodeCase{"ShortInputHeld", {true, true}, 720, 480, 10, 0.3, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MpegConverter, StopFromAnotherThreadEndsOnceAndRemovesTheFile)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("stop.mpg");
    com::ComPtr<PatternVideoStream> video(new PatternVideoStream(720, 480, 29.97, 100000));
    com::ComPtr<ToneAudioStream> audio(new ToneAudioStream(44100, 4000.0, 4410, 0));
    Reports reports;
    auto converter = MakeConverter();
    Connect(converter.Get(), video.Get(), audio.Get());
    MpegAudioParams audioBlock = AudioBlock();
    Configure(converter.Get(), VideoBlock({true, false}), &audioBlock);
    Prepare(converter.Get(), path, 3600.0, &reports);

    EXPECT_EQ(converter->Pause(), E_FAIL); // nothing runs yet
    ASSERT_EQ(converter->Start(), S_OK);
    EXPECT_EQ(converter->Start(), E_UNEXPECTED);
    ASSERT_TRUE(reports.WaitProgress(1));
    std::thread stopper([&] { EXPECT_EQ(converter->Stop(), S_OK); });
    stopper.join();
    ASSERT_TRUE(reports.WaitCompletion());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_STOPPED});
    EXPECT_FALSE(base::FileExists(path));
    EXPECT_EQ(converter->Stop(), S_FALSE);
}

TEST(MpegConverter, PausedEncodingPullsNothingUntilResumed)
{
    testsupport::TempFolder folder;
    com::ComPtr<PatternVideoStream> video(new PatternVideoStream(720, 576, 25.0, 100000));
    Reports reports;
    auto converter = MakeConverter();
    Connect(converter.Get(), video.Get(), nullptr);
    Configure(converter.Get(), VideoBlock({false, false}), nullptr);
    Prepare(converter.Get(), folder.File("pause.mpg"), 3.0, &reports);

    ASSERT_EQ(converter->Start(), S_OK);
    ASSERT_TRUE(reports.WaitProgress(1));
    ASSERT_EQ(converter->Pause(), S_OK);
    // The picture thread may still fill its short queue after the pause; on
    // a busy machine that takes a while, so wait until it has settled.
    int pulled = video->Delivered();
    for (int tries = 0; tries < 50; ++tries) {
        std::this_thread::sleep_for(100ms);
        const int now = video->Delivered();
        if (now == pulled) break;
        pulled = now;
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(video->Delivered(), pulled);
    ASSERT_EQ(converter->Resume(), S_OK);
    ASSERT_TRUE(reports.WaitCompletion());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FINISHED});
    auto p = Probe(folder.File("pause.mpg"));
    EXPECT_EQ(p["streamvideo.codec_name"], "mpeg2video");
    EXPECT_EQ(p.count("streamaudio.codec_name"), 0u);
}

// Settings the DVD format cannot carry are refused at Start: nothing runs,
// no file is made, no completion comes.
TEST(MpegConverter, RefusesWhatDvdVideoCannotCarry)
{
    struct Case {
        const char* what;
        void (*change)(MpegVideoParams&, MpegAudioParams&);
    };
    const Case cases[] = {
        {"frame size", [](MpegVideoParams& v, MpegAudioParams&) { v.height = 500; }},
        {"rate against size", [](MpegVideoParams& v, MpegAudioParams&) { v.frameRate = 25.0; }},
        {"bit rate too low", [](MpegVideoParams& v, MpegAudioParams&) { v.bitRate = v.maxBitRate = 1000; }},
        {"bit rate too high", [](MpegVideoParams& v, MpegAudioParams&) { v.maxBitRate = 12000000; }},
        {"aspect code", [](MpegVideoParams& v, MpegAudioParams&) { v.aspect = 7; }},
        {"audio rate", [](MpegVideoParams&, MpegAudioParams& a) { a.sampleRate = 44100; }},
        {"audio bit rate", [](MpegVideoParams&, MpegAudioParams& a) { a.bitRate = 12345; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder;
        com::ComPtr<PatternVideoStream> video(new PatternVideoStream(720, 480, 29.97, 30));
        com::ComPtr<ToneAudioStream> audio(new ToneAudioStream(44100, 1.0, 2205, 0));
        Reports reports;
        auto converter = MakeConverter();
        Connect(converter.Get(), video.Get(), audio.Get());
        MpegVideoParams v = VideoBlock({true, false});
        MpegAudioParams a = AudioBlock();
        c.change(v, a);
        Configure(converter.Get(), v, &a);
        Prepare(converter.Get(), folder.File("x.mpg"), 1.0, &reports);
        EXPECT_EQ(converter->Start(), E_INVALIDARG);
        EXPECT_FALSE(base::FileExists(folder.File("x.mpg")));
        EXPECT_FALSE(reports.WaitCompletion(0s));
    }
    auto converter = MakeConverter();
    EXPECT_EQ(converter->SetRange(2.0, 1.0), E_INVALIDARG);
    com::ComPtr<IMpegSettings> settings;
    ASSERT_EQ(converter->GetSettings(settings.Out()), S_OK);
    MpegVideoParams v = VideoBlock({true, false});
    MpegStreamParams wrongSize{MPEG_FOURCC_MPG2, 100, &v};
    EXPECT_EQ(settings->SetStreamParams(MPEG_STREAM_VIDEO, &wrongSize), E_INVALIDARG);
    EXPECT_EQ(settings->SetStreamParams(7, nullptr), E_INVALIDARG);
}

// A slideshow of detailed pictures with dissolves, at the rates the DVD output
// asks for (a variable rate whose peak equals its average): the video stream
// peaks at the DVD's limit less the audio, and its pictures, taken from a
// 224 KiB buffer filled at that rate, never find it short.
TEST(MpegConverter, DetailedSlideShowKeepsTheDvdVideoBuffer)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("slides.mpg");
    com::ComPtr<DetailedSlideShowStream> video(new DetailedSlideShowStream(720, 576, 25.0, 3, 20, 15));
    com::ComPtr<ToneAudioStream> audio(new ToneAudioStream(48000, 4.0, 1920, 0));
    Reports reports;
    auto converter = MakeConverter();
    Connect(converter.Get(), video.Get(), audio.Get());
    MpegAudioParams audioBlock = AudioBlock();
    audioBlock.bitRate = 320000;
    Configure(converter.Get(), VideoBlock({false, false}, 4800000), &audioBlock);
    Prepare(converter.Get(), path, 3.6, &reports);
    ASSERT_EQ(converter->Start(), S_OK);
    ASSERT_TRUE(reports.WaitCompletion());
    ASSERT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FINISHED});

    const std::string m2v = ElementaryVideo(path);
    const SequenceHeader header = ReadSequenceHeader(m2v);
    EXPECT_EQ(header.bufferBits, 224 * 1024 * 8);
    EXPECT_GT(header.bitRate, 4800000);
    EXPECT_LE(header.bitRate, 9800000);
    EXPECT_LE(header.bitRate + audioBlock.bitRate, 10080000);

    const std::vector<long> sizes = PictureSizes(m2v);
    ASSERT_EQ(sizes.size(), 90u);
    // The encoder starts its buffer three quarters full.
    double fill = header.bufferBits * 0.75;
    for (size_t n = 0; n < sizes.size(); ++n) {
        fill -= sizes[n] * 8.0;
        EXPECT_GE(fill, 0.0) << "picture " << n << " of " << sizes[n] << " bytes";
        fill = std::min<double>(header.bufferBits, fill + header.bitRate / 25.0);
    }
}

// Chapters asked for between pictures and on them: the DVD that dvdauthor
// makes of the file starts each chapter at the picture on show at its time,
// and that picture carries its own number.
TEST(MpegConverter, ChaptersStartAtThePictureOfTheirTime)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("chapters.mpg");
    com::ComPtr<PatternVideoStream> video(new PatternVideoStream(720, 576, 25.0, 60));
    Reports reports;
    auto converter = MakeConverter();
    Connect(converter.Get(), video.Get(), nullptr);
    Configure(converter.Get(), VideoBlock({false, false}), nullptr);
    // 0.52 s opens picture 13; 1.0 s picture 25; 1.7 s lies within picture 42.
    const double chapters[] = {0.0, 0.52, 1.0, 1.7};
    const int pictures[] = {0, 13, 25, 42};
    {
        com::ComPtr<IMpegSettings> settings;
        ASSERT_EQ(converter->GetSettings(settings.Out()), S_OK);
        EXPECT_EQ(settings->SetChapters(nullptr, 1), E_INVALIDARG);
        EXPECT_EQ(settings->SetChapters(chapters, 4), S_OK);
    }
    Prepare(converter.Get(), path, 2.4, &reports);
    ASSERT_EQ(converter->Start(), S_OK);
    ASSERT_TRUE(reports.WaitCompletion());
    ASSERT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FINISHED});

    const std::string dvd = folder.File("dvd");
    ASSERT_TRUE(testsupport::Run({"env", "VIDEO_FORMAT=PAL", "dvdauthor", "-o", dvd, "-t", "-c",
                                  "00:00:00.000,00:00:00.520,00:00:01.000,00:00:01.700", path}));
    ASSERT_TRUE(testsupport::Run({"env", "VIDEO_FORMAT=PAL", "dvdauthor", "-o", dvd, "-T"}));
    testsupport::DvdNavProbe nav;
    ASSERT_TRUE(nav.Open(dvd));
    // libdvdnav gives the end of each chapter, in 90 kHz ticks (3600 a picture).
    const std::vector<std::uint64_t> ends = nav.ChapterTimes(1, nullptr);
    ASSERT_EQ(ends.size(), 4u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ends[c], (c < 3 ? pictures[c + 1] : 60) * 3600u) << "chapter " << c + 1;

    // The number each decoded picture shows, from the mean of its code block
    // (2 x 2 pictures in planar 4:2:0: four luma bytes, then one of each chroma).
    const std::string codes = folder.File("codes.yuv");
    ASSERT_TRUE(testsupport::Ffmpeg(
        {"-i", path, "-vf", "crop=64:64:0:0,scale=2:2", "-f", "rawvideo", "-pix_fmt", "yuv420p", codes}));
    std::vector<std::uint8_t> planes;
    ASSERT_TRUE(base::ReadFileBytes(codes, planes));
    ASSERT_EQ(planes.size(), 60u * 6);
    for (int picture : pictures)
        EXPECT_NEAR(planes[static_cast<size_t>(picture) * 6], PatternVideoStream::CodeLuma(picture), 1) << picture;
}

// ---------------------------------------------------------------- the picture feed
// Pictures are made on a thread of their own a few ahead of the encoder.

// A pattern stream that goes wrong at picture `failAt`: it ends there (a
// decoder that fails hands out nothing more) or hands out a picture without
// planes.
class FailingVideoStream : public PatternVideoStream {
public:
    enum class Fault { Ends, Broken };
    FailingVideoStream(int frames, int failAt, Fault fault)
        : PatternVideoStream(720, 480, 30000.0 / 1001.0, frames), m_failAt(failAt), m_fault(fault)
    {
    }
    MediaSample* ReadSample() override
    {
        MediaSample* sample = PatternVideoStream::ReadSample();
        if (!sample || Delivered() <= m_failAt) return sample;
        if (m_fault == Fault::Ends) return nullptr;
        m_broken = *sample;
        m_broken.y = nullptr;
        return &m_broken;
    }

private:
    int m_failAt;
    Fault m_fault;
    MediaSample m_broken{};
};

// Pictures of the file's video and the number each shows (the luma of its
// code block, see PatternVideoStream).
std::vector<int> PictureCodes(const std::string& path, const std::string& folder)
{
    const std::string codes = folder + "/codes.yuv";
    EXPECT_TRUE(testsupport::Ffmpeg(
        {"-i", path, "-vf", "crop=64:64:0:0,scale=2:2", "-f", "rawvideo", "-pix_fmt", "yuv420p", codes}));
    std::vector<std::uint8_t> planes;
    EXPECT_TRUE(base::ReadFileBytes(codes, planes));
    std::vector<int> lumas;
    for (size_t at = 0; at + 6 <= planes.size(); at += 6) lumas.push_back(planes[at]);
    return lumas;
}

// The pictures in the file's video stream as ffprobe counts them.
int CountedPictures(const std::string& path)
{
    std::string out;
    testsupport::Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=nb_read_frames", "-of", "csv=p=0", path},
                     &out);
    return out.empty() ? -1 : std::atoi(out.c_str());
}

struct EndCase {
    const char* name;
    int inputFrames; // pictures the stream has
    int failAt;      // picture at which it goes wrong; inputFrames: never
    int rangeFrames; // pictures of the range
};

class ConverterStreamEnds : public ::testing::TestWithParam<EndCase> {};

// However the input ends (with the range, before it, or by a decoder that
// gives up half-way) the file holds exactly the range's pictures: each input
// picture once and in order, then the last one held.
TEST_P(ConverterStreamEnds, EveryPictureOnceThenTheLastHeld)
{
    const EndCase& c = GetParam();
    testsupport::TempFolder folder;
    const std::string path = folder.File("end.mpg");
    com::ComPtr<FailingVideoStream> video(
        new FailingVideoStream(c.inputFrames, c.failAt, FailingVideoStream::Fault::Ends));
    Reports reports;
    auto converter = MakeConverter();
    Connect(converter.Get(), video.Get(), nullptr);
    Configure(converter.Get(), VideoBlock({true, false}), nullptr);
    Prepare(converter.Get(), path, c.rangeFrames * 1001.0 / 30000.0, &reports);
    ASSERT_EQ(converter->Start(), S_OK);
    ASSERT_TRUE(reports.WaitCompletion());
    ASSERT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FINISHED});

    EXPECT_EQ(CountedPictures(path), c.rangeFrames);
    const std::vector<int> codes = PictureCodes(path, folder.Path());
    ASSERT_EQ(codes.size(), static_cast<size_t>(c.rangeFrames));
    const int shown = std::min(c.inputFrames, c.failAt);
    for (int n = 0; n < c.rangeFrames; ++n)
        EXPECT_NEAR(codes[n], PatternVideoStream::CodeLuma(std::min(n, shown - 1)), 1) << "picture " << n;
}

INSTANTIATE_TEST_SUITE_P(Ends, ConverterStreamEnds,
                         ::testing::Values(EndCase{"WithTheRange", 40, 40, 40}, EndCase{"BeforeTheRange", 25, 25, 40},
                                           EndCase{"DecoderGivesUpHalfWay", 60, 20, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture the converter cannot take half-way through fails the file as
// before: one completion, no file left, and the feed's thread does not hold
// the end back.
TEST(MpegConverter, BrokenPictureHalfWayFailsTheFile)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("broken.mpg");
    com::ComPtr<FailingVideoStream> video(new FailingVideoStream(60, 20, FailingVideoStream::Fault::Broken));
    Reports reports;
    auto converter = MakeConverter();
    Connect(converter.Get(), video.Get(), nullptr);
    Configure(converter.Get(), VideoBlock({true, false}), nullptr);
    Prepare(converter.Get(), path, 2.0, &reports);
    ASSERT_EQ(converter->Start(), S_OK);
    ASSERT_TRUE(reports.WaitCompletion());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FAILED});
    EXPECT_LT(reports.progress, 10000);
    EXPECT_FALSE(base::FileExists(path));
    // Nothing was pulled past the broken picture.
    EXPECT_EQ(video->Delivered(), 21);
}

// While the encoder is paused the feed fills its short queue and then waits:
// it pulls only a few pictures past those encoded. A Stop then ends it at
// once; a Resume instead finishes the file with every picture.
TEST(MpegConverter, PausedEncoderHoldsTheFeedAtAFullQueue)
{
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "resumed");
        testsupport::TempFolder folder;
        const std::string path = folder.File("queue.mpg");
        const int frames = 90;
        com::ComPtr<PatternVideoStream> video(new PatternVideoStream(720, 480, 30000.0 / 1001.0, frames));
        Reports reports;
        auto converter = MakeConverter();
        Connect(converter.Get(), video.Get(), nullptr);
        Configure(converter.Get(), VideoBlock({true, false}), nullptr);
        Prepare(converter.Get(), path, frames * 1001.0 / 30000.0, &reports);
        ASSERT_EQ(converter->Start(), S_OK);
        ASSERT_TRUE(reports.WaitProgress(1));
        ASSERT_EQ(converter->Pause(), S_OK);
        // The encoder finishes the picture it is on; the feed fills up behind it.
        std::this_thread::sleep_for(300ms);
        const int encoded = [&] {
            std::lock_guard<std::mutex> hold(reports.lock);
            return static_cast<int>(std::lround(reports.progress * frames / 10000.0));
        }();
        const int pulled = video->Delivered();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(video->Delivered(), pulled);
        EXPECT_LE(pulled, encoded + 5);
        if (stop) {
            EXPECT_EQ(converter->Stop(), S_OK);
            ASSERT_TRUE(reports.WaitCompletion(10s));
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_STOPPED});
            EXPECT_FALSE(base::FileExists(path));
            EXPECT_EQ(video->Delivered(), pulled);
        } else {
            EXPECT_EQ(converter->Resume(), S_OK);
            ASSERT_TRUE(reports.WaitCompletion());
            EXPECT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FINISHED});
            EXPECT_EQ(video->Delivered(), frames);
            EXPECT_EQ(CountedPictures(path), frames);
        }
    }
}

// Bytes the allocator holds from the system: in use and kept free.
size_t HeldByAllocator()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.arena + heap.hblkhd;
}

// Encodings one after another in one process leave nothing behind: the
// allocator holds no more after the last than after the first. Each encoding
// makes and frees pictures on threads of its own; kept by their threads'
// arenas, they made the process grow with every encoding.
TEST(MpegConverter, EncodingsOneAfterAnotherLeaveNoMemoryBehind)
{
    testsupport::TempFolder folder;
    const int frames = 30;
    size_t afterFirst = 0;
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        com::ComPtr<PatternVideoStream> video(new PatternVideoStream(1920, 1080, 30000.0 / 1001.0, frames));
        com::ComPtr<ToneAudioStream> audio(new ToneAudioStream(44100, 1.0, 4410, 0));
        Reports reports;
        auto converter = MakeConverter();
        Connect(converter.Get(), video.Get(), audio.Get());
        MpegAudioParams audioBlock = AudioBlock();
        Configure(converter.Get(), VideoBlock({true, false}), &audioBlock);
        Prepare(converter.Get(), folder.File("again.mpg"), frames * 1001.0 / 30000.0, &reports);
        ASSERT_EQ(converter->Start(), S_OK);
        ASSERT_TRUE(reports.WaitCompletion());
        converter.Reset();
        ASSERT_EQ(reports.completions, std::vector<int>{MPEG_COMPLETE_FINISHED});
        if (n == 0) afterFirst = HeldByAllocator();
    }
    // The arenas' own bookkeeping moves by about a megabyte; the pictures
    // the arenas kept came to about 5 MB over these encodings.
    EXPECT_LE(HeldByAllocator(), afterFirst + 3 * (1 << 20));
}

} // namespace
