/*
 * Plays tones and menu pages through the engine and checks the blocks its audio stream returns,
 * with FFmpeg's decode of the same file as the reference for the samples. A test starts playback
 * on m_engine, drains m_stream with PullAudio and compares data, lengths and timestamps with gains
 * worked out through Scaled. The menu tests need a video stream as well before PlayMenuPage
 * succeeds. Timestamps count 100 ns units, fades and phase durations milliseconds.
 */
#include <algorithm>

#include "EngineFixture.h"
#include "testing/MenuModelDouble.h"
#include "base/Bstr.h"

namespace {

using testsupport::MenuAudioDouble;
using testsupport::MenuPageDouble;

constexpr int kRate = 44100;
constexpr int kChannels = 2;

// Integer gain that rounds toward zero and then clamps symmetrically; the exact comparisons below
// depend on both. Scaled(7, 80) is 560 / 100 = 5, Scaled(30000, 150) is 45000 cut to 32767, and
// -32768 at 100 percent becomes -32767.
int Scaled(int s, int percent)
{
    int t = percent * s / 100;
    return std::clamp(t, -32767, 32767);
}

class AudioTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_EQ(m_engine->CreateAudioDecoder(kRate, kChannels, &m_stream), S_OK);
        ASSERT_NE(m_stream, nullptr);
    }
    void TearDown() override { EXPECT_EQ(m_engine->DestroyAudioDecoder(), S_OK); }

    // The blocks of a file played through the engine's audio stream.
    PulledAudio PlayFile(const std::u16string& path)
    {
        base::Bstr text(path);
        EXPECT_EQ(m_engine->PlayFileSrc(text.Get()), S_OK);
        return PullAudio(m_stream);
    }
    IMediaStream* m_stream = nullptr; // the engine's
};

TEST_F(AudioTest, FileWithoutFadesPlaysAsFfmpegDecodesIt)
{
    std::vector<std::int16_t> reference;
    const auto path = MakeTone("tone", 1.0, &reference);
    const PulledAudio pulled = PlayFile(path);
    ASSERT_EQ(pulled.data.size(), reference.size());
    EXPECT_TRUE(pulled.data == reference);
    // Each block is stamped with the time of its end.
    ASSERT_FALSE(pulled.timestamps.empty());
    EXPECT_GT(pulled.timestamps.front(), 0);
    EXPECT_TRUE(std::is_sorted(pulled.timestamps.begin(), pulled.timestamps.end()));
    EXPECT_NEAR(static_cast<double>(pulled.timestamps.back()), 1e7, 1e5);
}

TEST_F(AudioTest, VolumeAndFadesFollowTheBlockPositions)
{
    std::vector<std::int16_t> reference;
    const auto path = MakeTone("tone", 1.0, &reference);
    struct Case {
        int volume;
        LONGLONG fadeIn, fadeOut, fadeInStart, fadeOutEnd;
    };
    // Volume alone, then a fade-in, then a fade-out. One stream serves all three, so each case
    // sets both volume and fades and inherits nothing from the case before.
    for (const Case c : {Case{50, 0, 0, 0, 60000}, Case{100, 400, 0, 100, 60000}, Case{80, 0, 300, 0, 800}}) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(m_engine->SetVolumLevel(c.volume), S_OK);
        EXPECT_EQ(m_engine->SetFadeInOut(c.fadeIn, c.fadeOut, c.fadeInStart, c.fadeOutEnd), S_OK);
        const PulledAudio pulled = PlayFile(path);
        ASSERT_EQ(pulled.data.size(), reference.size());
        size_t at = 0;
        for (size_t b = 0; b < pulled.lengths.size(); ++b) {
            // The gain of a block is worked out at its end.
            const double p = static_cast<double>(pulled.timestamps[b]) / 1e4;
            double g = 1.0;
            // With a fade-in of 400 from 100, p = 300 gives 200 / 400 = 0.5; before 100 the
            // quotient is negative, and from 500 on the branch is skipped. With a fade-out of 300
            // ending at 800, p = 650 gives 150 / 300 = 0.5. The cases with a length of 0 fail the
            // condition, so nothing is divided by zero.
            if (c.fadeIn > p - c.fadeInStart)
                g = (p - c.fadeInStart) / c.fadeIn;
            else if (c.fadeOut > c.fadeOutEnd - p)
                g = (c.fadeOutEnd - p) / c.fadeOut;
            const int gain = g > 0.0 ? static_cast<int>(g * 100.0) : 0;
            for (int i = 0; i < pulled.lengths[b] / 2; ++i, ++at) {
                int expected = Scaled(reference[at], c.volume);
                // Volume and fade are two integer steps, and each one rounds. A sample of 7 at
                // volume 80 and gain 75 becomes 5 and then 3, while a single step of 60 percent
                // would give 4.
                if (gain != 100) expected = Scaled(expected, gain);
                ASSERT_EQ(pulled.data[at], expected) << "block " << b << " sample " << i;
            }
        }
    }
}

TEST_F(AudioTest, VolumeClampsAndBadPathsAreRefused)
{
    std::vector<std::int16_t> reference;
    const auto path = MakeTone("tone", 0.2, &reference);
    EXPECT_EQ(m_engine->SetVolumLevel(150), S_OK); // clamped to 100
    EXPECT_TRUE(PlayFile(path).data == reference);

    EXPECT_EQ(m_engine->PlayFileSrc(nullptr), E_INVALIDARG);
    base::Bstr missing(u"/nonexistent/tone.wav");
    EXPECT_EQ(m_engine->PlayFileSrc(missing.Get()), E_INVALIDARG);
    // After a refused path the stream has no block to give, and MoveNext must not answer 1, the
    // value on which PullAudio reads on.
    EXPECT_EQ(m_stream->ReadSample(), nullptr);
    EXPECT_NE(m_stream->MoveNext(), 1);
}

TEST_F(AudioTest, EngineWithoutAudioStreamAborts)
{
    ASSERT_EQ(m_engine->DestroyAudioDecoder(), S_OK);
    base::Bstr path(u"x.wav");
    EXPECT_EQ(m_engine->PlayFileSrc(path.Get()), E_ABORT);
    IMediaStream* stream = nullptr;
    EXPECT_EQ(m_engine->CreateAudioDecoder(kRate, kChannels, nullptr), E_INVALIDARG);
    // The pointer from SetUp belonged to the destroyed decoder; this call replaces it and gives
    // TearDown a stream to destroy.
    ASSERT_EQ(m_engine->CreateAudioDecoder(kRate, kChannels, &m_stream), S_OK);
    // Stream records follow the contract: IMediaStream only, E_FAIL for null.
    EXPECT_EQ(m_stream->QueryInterface(IID_IMediaStream, nullptr), E_FAIL);
    EXPECT_EQ(m_stream->QueryInterface(IID_IStreamInfo, reinterpret_cast<void**>(&stream)), E_NOINTERFACE);
    EXPECT_EQ(m_stream->ReadSample(), nullptr);
    EXPECT_EQ(m_stream->MoveNext(), 0);
}

class MenuAudioTest : public AudioTest {
protected:
    com::ComPtr<MenuPageDouble> Page(const std::u16string& file)
    {
        ARGB shade[3] = {0, 0, 0};
        auto page = MenuPageDouble::Standard(32, 24, shade);
        auto audio = com::MakeObject<MenuAudioDouble>();
        audio->file = file;
        page->attachments->items.push_back(audio);
        page->durations[MST_ENTER] = 200;
        page->durations[MST_PLAY] = 1000;
        return page;
    }
};

TEST_F(MenuAudioTest, EnterPhaseIsSilentBlocksAcrossThePhase)
{
    auto page = Page(MakeTone("tone", 1.0, nullptr));
    // The audio stream alone may not switch: the video stream leads.
    EXPECT_EQ(m_engine->PlayMenuPage(static_cast<IMenuPage*>(page.Get()), MST_ENTER, nullptr, nullptr, 0), E_ABORT);
    IMediaStream* video = nullptr;
    ASSERT_EQ(m_engine->CreateVideoDecoder(32, 24, 10.0, &video), S_OK);
    ASSERT_EQ(m_engine->PlayMenuPage(static_cast<IMenuPage*>(page.Get()), MST_ENTER, nullptr, nullptr, 0), S_OK);
    const PulledAudio pulled = PullAudio(m_stream);
    // The phase lasts 200 ms, or 2000000 units, with a block every 500000. That gives stamps of 0,
    // 500000, 1000000 and 1500000; one at 2000000 is accepted too.
    ASSERT_GE(pulled.timestamps.size(), 4u);
    for (size_t i = 0; i < pulled.timestamps.size(); ++i) {
        EXPECT_EQ(pulled.timestamps[i], static_cast<std::int64_t>(i) * 500000);
        EXPECT_EQ(pulled.lengths[i], 0);
    }
    EXPECT_LE(pulled.timestamps.back(), 2000000);
    EXPECT_EQ(m_engine->DestroyVideoDecoder(), S_OK);
}

TEST_F(MenuAudioTest, PlayPhaseMutesTheFirstHalfSecondThenAppliesVolume)
{
    std::vector<std::int16_t> reference;
    auto page = Page(MakeTone("tone", 2.0, &reference));
    // Unlike the level given to SetVolumLevel, this volume is not cut to 100: a sample of 1000 is
    // expected as 1500.
    page->attachments->items[0]->volume = 150;
    page->attachments->items[0]->end = 2000;
    IMediaStream* video = nullptr;
    ASSERT_EQ(m_engine->CreateVideoDecoder(32, 24, 10.0, &video), S_OK);
    ASSERT_EQ(m_engine->PlayMenuPage(static_cast<IMenuPage*>(page.Get()), MST_PLAY, nullptr, nullptr, 0), S_OK);
    const PulledAudio pulled = PullAudio(m_stream);
    // One second of the file, block by block, stamped with their starts.
    ASSERT_GE(pulled.data.size(), size_t(kRate * kChannels * 95 / 100));
    size_t at = 0;
    for (size_t b = 0; b < pulled.lengths.size(); ++b) {
        // The start of a block decides for the whole block: one stamped 4900000 is silent even
        // where it runs past the half second. The index moves on through muted blocks too, so the
        // sound comes in at its place in the file, not at the first sample.
        const bool muted = pulled.timestamps[b] < 5000000;
        for (int i = 0; i < pulled.lengths[b] / 2; ++i, ++at)
            ASSERT_EQ(pulled.data[at], muted ? 0 : Scaled(reference[at], 150)) << "block " << b;
    }
    EXPECT_EQ(pulled.timestamps.front(), 0);
    EXPECT_EQ(m_engine->DestroyVideoDecoder(), S_OK);
}

// A page without background audio is silent, also right after a page with
// a sound: nothing of the previous page's audio element stands in for it.
TEST_F(MenuAudioTest, PageWithoutAudioAfterAPageWithAudioIsSilent)
{
    auto sounding = Page(MakeTone("tone", 2.0, nullptr));
    sounding->attachments->items[0]->end = 2000;
    auto quiet = Page(u"");
    quiet->attachments->items.clear();
    IMediaStream* video = nullptr;
    ASSERT_EQ(m_engine->CreateVideoDecoder(32, 24, 10.0, &video), S_OK);
    ASSERT_EQ(m_engine->PlayMenuPage(static_cast<IMenuPage*>(sounding.Get()), MST_PLAY, nullptr, nullptr, 0), S_OK);
    const PulledAudio first = PullAudio(m_stream);
    // The silence checked below proves nothing unless the first page was heard; any_of is also
    // false when no data came.
    ASSERT_TRUE(std::any_of(first.data.begin(), first.data.end(), [](std::int16_t s) { return s != 0; }));
    m_engine->PlayMenuPage(static_cast<IMenuPage*>(quiet.Get()), MST_PLAY, nullptr, nullptr, 0);
    const PulledAudio second = PullAudio(m_stream);
    // Zero samples and no samples both pass as silence, since all_of is true for an empty range.
    EXPECT_TRUE(std::all_of(second.data.begin(), second.data.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(m_engine->DestroyVideoDecoder(), S_OK);
}

} // namespace
