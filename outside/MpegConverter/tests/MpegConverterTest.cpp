#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "MpegConverter.h"
#include "TestStreams.h"
#include "base/File.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "shared/XmlReg.h"
#include "testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;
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
    testsupport::Run({"ffprobe", "-v", "error", "-show_entries",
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

    EXPECT_EQ(converter->Pause(), E_FAIL);   // nothing runs yet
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
    std::this_thread::sleep_for(100ms);
    const int pulled = video->Delivered();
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

} // namespace
