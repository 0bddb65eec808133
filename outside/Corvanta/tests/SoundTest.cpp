// The player's sound as a PulseAudio null sink receives it: the level at
// volume 100, silence at volume 0, half level at 50, fades by windowed RMS,
// position notifications and frames paced by the sound clock.
#include <algorithm>
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "PlayerFixtures.h"
#include "win32/Surface.h"

using namespace playertest;

namespace {

constexpr int kRate = NullSink::kRate;
constexpr int kAudible = 200;    // a sample beyond this is sound
constexpr double kWindow = 0.02; // seconds of one RMS window
constexpr double kTone = 1.0;    // the fixture tone's length

class SoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sink = new NullSink();
        // The tone's level as FFmpeg decodes the file.
        std::vector<int16_t> tone = fixtures::FfmpegSound(fixtures::Wav(), kRate);
        double sum = 0;
        for (int16_t v : tone) sum += double(v) * v;
        kToneRms = tone.empty() ? 0 : std::sqrt(sum / tone.size());
    }
    static void TearDownTestSuite()
    {
        delete sink;
        sink = nullptr;
    }
    void SetUp() override
    {
        if (!sink->Running()) GTEST_SKIP() << "no PulseAudio daemon could be started here";
    }

    // Plays the fixture tone (1 s, 440 Hz) through the program's sound chain
    // set up by `set`; the left channel as the sink received it.
    std::vector<double> PlayTone(const std::function<void(SoundChain&)>& set)
    {
        com::ComPtr<IMediaPlayer> player = NewPlayer();
        FileStreams streams = OpenStreams(fixtures::Wav());
        SoundChain chain = AttachSound(player.Get(), streams.audio.Get());
        set(chain);
        EventLog log(player.Get());
        sink->StartRecording();
        EXPECT_EQ(player->Play(), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return log.Ended(); }));
        PumpFor(0.3);
        events = log.Events();
        std::vector<int16_t> both = sink->StopRecording();
        std::vector<double> left;
        for (size_t i = 0; i < both.size(); i += 2) left.push_back(both[i]);
        return left;
    }

    static size_t FirstAudible(const std::vector<double>& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if (std::abs(s[i]) > kAudible) return i;
        return s.size();
    }
    static size_t LastAudible(const std::vector<double>& s)
    {
        for (size_t i = s.size(); i > 0; --i)
            if (std::abs(s[i - 1]) > kAudible) return i;
        return 0;
    }
    // RMS of the window centred `seconds` after sample `origin`.
    static double RmsAt(const std::vector<double>& s, size_t origin, double seconds)
    {
        long centre = long(origin) + std::lround(seconds * kRate);
        long half = std::lround(kWindow * kRate / 2);
        double sum = 0;
        long n = 0;
        for (long i = centre - half; i < centre + half; ++i) {
            if (i < 0 || i >= long(s.size())) continue;
            sum += s[i] * s[i];
            ++n;
        }
        return n ? std::sqrt(sum / n) : 0;
    }

    static NullSink* sink;
    static double kToneRms;
    std::vector<PlayerEvent> events;
};

NullSink* SoundTest::sink = nullptr;
double SoundTest::kToneRms = 0;

TEST_F(SoundTest, FullVolumeReachesTheSinkWithNotificationsOnTheSoundClock)
{
    std::vector<double> s = PlayTone([](SoundChain&) {});
    size_t first = FirstAudible(s), last = LastAudible(s);
    ASSERT_LT(first, last);
    EXPECT_NEAR(double(last - first) / kRate, kTone, 0.05);
    for (double t : {0.2, 0.5, 0.8}) EXPECT_NEAR(RmsAt(s, first, t), kToneRms, kToneRms * 0.05) << t;

    ASSERT_FALSE(events.empty());
    double previous = -1;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].what, PLAYER_POSITION_TICK);
        EXPECT_EQ(events[i].state, PLAYER_PLAYING);
        EXPECT_GE(events[i].position, previous);
        previous = events[i].position;
    }
    EXPECT_EQ(events.back().what, PLAYER_POSITION_END);
    EXPECT_EQ(events.back().state, PLAYER_STOPPED);
}

TEST_F(SoundTest, VolumeScalesTheLevel)
{
    struct Case {
        INT volume;
        double level; // of the full tone
    };
    for (const Case& c : {Case{0, 0.0}, Case{50, 0.5}}) {
        std::vector<double> s = PlayTone([&](SoundChain& chain) { chain.volume->SetVolume(c.volume); });
        if (c.level == 0) {
            double loudest = 0;
            for (double v : s) loudest = std::max(loudest, std::abs(v));
            EXPECT_LE(loudest, 1.0) << "volume 0 must be silence";
            continue;
        }
        size_t first = FirstAudible(s);
        ASSERT_LT(first, s.size());
        EXPECT_NEAR(RmsAt(s, first, 0.5), c.level * kToneRms, kToneRms * 0.05) << c.volume;
    }
}

TEST_F(SoundTest, FadesShapeTheLevel)
{
    struct Case {
        double inStart, inLength, outStart, outLength;
        bool fromEnd;                                   // measured back from the end (a fade-in starts inaudibly)
        std::vector<std::pair<double, double>> profile; // (seconds into the tone, level)
    };
    const Case cases[] = {
        {0, 0, 0.5, 0.5, false, {{0.25, 1.0}, {0.625, 0.75}, {0.75, 0.5}, {0.875, 0.25}}},
        {0, 0.5, 0, 0, true, {{0.125, 0.25}, {0.25, 0.5}, {0.375, 0.75}, {0.75, 1.0}}},
    };
    for (const Case& c : cases) {
        std::vector<double> s = PlayTone([&](SoundChain& chain) {
            ASSERT_EQ(chain.fade->SetFade(c.inStart, c.inLength, c.outStart, c.outLength), S_OK);
        });
        size_t origin = c.fromEnd ? LastAudible(s) - size_t(kTone * kRate) : FirstAudible(s);
        ASSERT_LT(origin, s.size());
        for (const auto& [t, level] : c.profile)
            EXPECT_NEAR(RmsAt(s, origin, t), level * kToneRms, kToneRms * 0.08) << "at " << t;
    }
}

TEST_F(SoundTest, FramesArePresentedWithinAFramePeriodOfTheSoundClock)
{
    constexpr double kFrame = 1 / 25.0;
    // The picture shown was painted when the queue last ran, just before.
    constexpr double kPaintSlack = 0.01;
    std::vector<std::vector<uint8_t>> frames = FfmpegFrames(fixtures::H264Mp4(), 160, 120);
    ASSERT_EQ(frames.size(), 50u);
    HostWindow host(160, 120);
    com::ComPtr<IMediaPlayer> player = NewPlayer();
    com::ComPtr<IPlayerView> view = NewView(player.Get(), host.Handle(), RECT{0, 0, 160, 120});
    FileStreams streams = OpenStreams(fixtures::H264Mp4());
    ASSERT_EQ(view->SetStream(streams.video.Get(), PLAYER_VIEW_MAIN), S_OK);
    SoundChain chain = AttachSound(player.Get(), streams.audio.Get());
    EventLog log(player.Get());
    HWND wnd = nullptr;
    view->GetWindow(&wnd);

    ASSERT_EQ(player->Play(), S_OK);
    std::vector<double> lags; // sound clock minus the time of the frame shown
    while (!log.Ended()) {
        PumpFor(0.13);
        double before = 0, after = 0;
        player->GetPosition(&before);
        QImage shown = win32::GrabWindow(wnd).convertToFormat(QImage::Format_RGB32);
        player->GetPosition(&after);
        if (before < 0.1 || log.Ended()) continue;
        int best = 0;
        double bestPsnr = 0;
        for (int i = 0; i < int(frames.size()); ++i) {
            double psnr = LumaPsnr(shown, frames[i]);
            if (psnr > bestPsnr) std::tie(best, bestPsnr) = std::make_pair(i, psnr);
        }
        double at = best * kFrame;
        // A frame never shows before the sound reaches it.
        EXPECT_LE(at, after) << "shown frame " << best << " at " << after;
        lags.push_back(before - at);
    }
    // And it shows within a frame period of it; the median leaves out the
    // moments when a busy machine kept the test's own thread from painting.
    ASSERT_GE(lags.size(), 5u);
    std::sort(lags.begin(), lags.end());
    EXPECT_LE(lags[lags.size() / 2], kFrame + kPaintSlack);
}

} // namespace
