/*
 * Drives menu page playback through the engine: a test builds a page of flat colours, creates a
 * decoder, plays one phase and compares the frames it pulls with colours worked out from the same
 * bases and shades. Create has to come before Play, and each Play puts a new run of frames into
 * the one stream held in m_video. Pull walks that stream to its end and checks the timestamps on
 * the way. Further tests cover refused calls, thumbnails, and page switches while another thread
 * is reading.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "EngineFixture.h"
#include "testing/MenuModelDouble.h"
#include "shared/ColorConvert.h"

namespace {

using testsupport::MenuPageDouble;

constexpr int kWidth = 160, kHeight = 120;
constexpr double kRate = 10.0;
constexpr int kFade = 0; // "Fade" of the Alpha plug-in

// Points inside each element (away from the blended edges) and what lies on
// top there: background, frame 1, frame 2, button 1, button 2, text.
struct Spot {
    int x, y;
    ARGB base;
};
// The last point, (55, 33), lies in both the first frame (x 20 to 59, y 15 to 44) and the text (x
// 40 to 79, y 30 to 36), so it shows the text only if levels are respected. The points hold for
// the 160 x 120 canvas and must move with it.
const Spot kSpots[] = {
    {150, 110, 0xFF101010}, {30, 20, 0xFF200000},  {100, 30, 0xFF002000},
    {40, 95, 0xFF000020},   {100, 95, 0xFF202000}, {55, 33, 0xFF002020},
};

ARGB Shade(MenuStateType state)
{
    // Each phase raises a different channel by 0x40, so a wrong phase shows up as a wrong colour.
    // The highest base channel is 0x20; even with an extra of 0x08 the sum is 0x68, and nothing
    // carries into the next channel.
    static const ARGB shades[3] = {0x00400000, 0x00004000, 0x00000040};
    return shades[state];
}

class MenuPageTest : public EngineTest {
protected:
    com::ComPtr<MenuPageDouble> Page(ARGB extra = 0)
    {
        ARGB shade[3] = {Shade(MST_ENTER) + extra, Shade(MST_PLAY) + extra, Shade(MST_EXIT) + extra};
        return MenuPageDouble::Standard(kWidth, kHeight, shade);
    }
    void Create(DVDVideoStandardType standard = DVDVST_NONE)
    {
        ASSERT_EQ(m_engine->CreateVideoDecoderEx(kWidth, kHeight, kRate, standard, &m_video), S_OK);
    }
    HRESULT Play(MenuPageDouble* page, MenuStateType state, MenuPageDouble* destination = nullptr)
    {
        return m_engine->PlayMenuPage(static_cast<IMenuPage*>(page), state,
                                      destination ? static_cast<IMenuPage*>(destination) : nullptr, nullptr, 0);
    }
    // Steps the stream through the consumer loop, checking each frame.
    template <typename Check>
    int Pull(Check check)
    {
        int n = 0;
        // The current frame is read before the first move, as Play leaves the stream on its first
        // frame. MoveNext returns 1 while another frame follows; any other result ends the loop,
        // and n is then the number of frames seen.
        for (MediaSample* sample = m_video->ReadSample(); sample;
             sample = m_video->MoveNext() == 1 ? m_video->ReadSample() : nullptr, ++n) {
            // Timestamps count units of 100 ns: frame 5 at 10 frames a second is 0.5 s, or
            // 5000000.
            EXPECT_EQ(sample->timestamp, static_cast<std::int64_t>(n / kRate * 1e7));
            EXPECT_EQ(sample->timestamp, sample->timestamp2);
            check(*sample, n);
        }
        return n;
    }
    IMediaStream* m_video = nullptr;
};

TEST_F(MenuPageTest, PlayPhaseComposesElementsInLevelOrder)
{
    Create();
    auto page = Page();
    page->durations[MST_PLAY] = 500;
    ASSERT_EQ(Play(page.Get(), MST_PLAY), S_OK);
    EXPECT_EQ(page->playbacks, 1);
    const int frames = Pull([](const MediaSample& sample, int) {
        // A fatal check leaves just the lambda, and does so before pixels are looked up in a frame
        // of the wrong size.
        ASSERT_EQ(sample.width, kWidth);
        ASSERT_EQ(sample.height, kHeight);
        for (const Spot& spot : kSpots)
            EXPECT_EQ(YuvAt(sample, spot.x, spot.y), YuvOf(spot.base + Shade(MST_PLAY))) << spot.x << "," << spot.y;
    });
    EXPECT_EQ(frames, 5);
    // Every element heard the frame rate once the page was filled in.
    EXPECT_EQ(page->layout->free[0]->frameRate, kRate);
    EXPECT_EQ(page->layout->buttonGroups[0][1]->frameRate, kRate);

    com::ComPtr<IStreamInfo> info;
    ASSERT_EQ(m_video->GetStreamInfo(info.Out()), S_OK);
    EXPECT_EQ(info->GetFourCC(), FOURCC_MP2V);
    EXPECT_DOUBLE_EQ(info->GetDuration(), 0.5);
    EXPECT_EQ(info->GetVideoFormat()->frameCount, 5);
    EXPECT_EQ(m_video->GetStreamInfo(nullptr), E_FAIL);

    // Ending the decoder also ends the page's playback, which takes the counter back to 0.
    EXPECT_EQ(m_engine->DestroyVideoDecoder(), S_OK);
    EXPECT_EQ(page->playbacks, 0);
}

TEST_F(MenuPageTest, EnterPhaseFadesIntoThePlayLookWithoutReachingIt)
{
    Create();
    auto page = Page();
    // The number is still understood after a leading blank: this plays as effect 0.
    page->transition = u" 0";
    page->durations[MST_ENTER] = 1000;
    ASSERT_EQ(Play(page.Get(), MST_ENTER), S_OK);
    const int frames = Pull([](const MediaSample& sample, int n) {
        for (const Spot& spot : kSpots)
            EXPECT_EQ(YuvAt(sample, spot.x, spot.y),
                      TransitionYuv(kFade, spot.base + Shade(MST_ENTER), spot.base + Shade(MST_PLAY), n, 10))
                << "frame " << n;
    });
    EXPECT_EQ(frames, 10);
    // Seeking: frames by the rate, clamped to the count; the position counts frames.
    EXPECT_DOUBLE_EQ(m_video->Seek(0.5, 0), 0.5);
    EXPECT_DOUBLE_EQ(m_video->GetPosition(), 5.0);
    // 3.0 s would be frame 30; it is held at 10, one past the last frame, so the call returns 1.0
    // and the next read finds nothing.
    EXPECT_DOUBLE_EQ(m_video->Seek(3.0, 0), 1.0);
    EXPECT_EQ(m_video->ReadSample(), nullptr);
}

TEST_F(MenuPageTest, ExitPhaseTargetsTheDestinationOrElseThePagesOwnPlayLook)
{
    Create();
    auto page = Page();
    auto destination = Page(0x00000808);
    page->transition = u"0";
    // Toward another page: its entering look. Then without a destination:
    // the page's own play look, not what the earlier exit left behind.
    for (MenuPageDouble* target : {destination.Get(), static_cast<MenuPageDouble*>(nullptr)}) {
        SCOPED_TRACE(target ? "destination page" : "no destination");
        ASSERT_EQ(Play(page.Get(), MST_EXIT, target), S_OK);
        // For the background the fade ends toward 0xFF501818 with the destination and toward
        // 0xFF105010 without one.
        const ARGB toShade = target ? Shade(MST_ENTER) + 0x00000808 : Shade(MST_PLAY);
        const int frames = Pull([&](const MediaSample& sample, int n) {
            for (const Spot& spot : kSpots)
                EXPECT_EQ(YuvAt(sample, spot.x, spot.y),
                          TransitionYuv(kFade, spot.base + Shade(MST_EXIT), spot.base + toShade, n, 10))
                    << "frame " << n;
        });
        EXPECT_EQ(frames, 10);
    }
    // The destination only lends its look; no playback is left open on it.
    EXPECT_EQ(destination->playbacks, 0);
}

TEST_F(MenuPageTest, TransitionTexts)
{
    Create();
    auto page = Page();
    // Letters or nothing: no transition, the exit look as it is.
    for (const char16_t* text : {u"", u"fade", u"-1"}) {
        page->transition = text;
        ASSERT_EQ(Play(page.Get(), MST_EXIT), S_OK);
        MediaSample* sample = m_video->ReadSample();
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(YuvAt(*sample, 150, 110), YuvOf(0xFF101010 + Shade(MST_EXIT)));
    }
}

TEST_F(MenuPageTest, DvdStandardsScaleTheComposedPage)
{
    Create(DVDVST_NTSC);
    auto page = Page();
    page->durations[MST_PLAY] = 100;
    ASSERT_EQ(Play(page.Get(), MST_PLAY), S_OK);
    const int frames = Pull([](const MediaSample& sample, int) {
        ASSERT_EQ(sample.width, 720);
        ASSERT_EQ(sample.height, 480);
        // The page grows by 720 / 160 = 4.5 across and 480 / 120 = 4 down, so (55, 33) is looked
        // up at (247, 132). Multiplying before dividing keeps the half that 720 / 160 would lose
        // in integers.
        for (const Spot& spot : kSpots)
            EXPECT_EQ(YuvAt(sample, spot.x * 720 / kWidth, spot.y * 4), YuvOf(spot.base + Shade(MST_PLAY)));
    });
    EXPECT_EQ(frames, 1);
    IMediaStream* stream = nullptr;
    EXPECT_EQ(m_engine->CreateVideoDecoderEx(kWidth, kHeight, kRate, static_cast<DVDVideoStandardType>(3), &stream),
              E_INVALIDARG);
    EXPECT_EQ(m_engine->CreateVideoDecoderEx(2048, 1024, kRate, DVDVST_NONE, &stream), E_INVALIDARG);
    EXPECT_EQ(m_engine->CreateVideoDecoderEx(kWidth, kHeight, kRate, DVDVST_PAL, nullptr), E_INVALIDARG);
}

TEST_F(MenuPageTest, SwitchesAndRefusals)
{
    auto page = Page();
    EXPECT_EQ(Play(page.Get(), MST_PLAY), E_ABORT);
    Create();
    EXPECT_EQ(m_video->ReadSample(), nullptr); // no switch yet
    EXPECT_EQ(m_video->MoveNext(), 0);
    EXPECT_EQ(m_engine->PlayMenuPage(nullptr, MST_PLAY, nullptr, nullptr, 0), E_INVALIDARG);
    // An attachment list does not answer a query for IMenuPage, which makes it a live object of
    // the wrong kind.
    auto notPage = com::MakeObject<testsupport::AttachListDouble>();
    EXPECT_EQ(m_engine->PlayMenuPage(notPage.Get(), MST_PLAY, nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(m_engine->PlayMediaSrc(notPage.Get()), E_INVALIDARG);
    // A destination that is not a page counts as none.
    page->transition = u"0";
    EXPECT_EQ(m_engine->PlayMenuPage(static_cast<IMenuPage*>(page.Get()), MST_EXIT, notPage.Get(), nullptr, 0), S_OK);
    com::ComPtr<IDVDInteract> interact;
    ASSERT_EQ(m_engine.As(IID_IDVDInteract, interact), S_OK);
    EXPECT_EQ(interact->OnHighlightCommand(0, HCID_ACTION), E_NOTIMPL);
    // A phase of no length gives no frame.
    page->durations[MST_ENTER] = 0;
    // Not an error: the switch succeeds and the stream is simply empty.
    ASSERT_EQ(Play(page.Get(), MST_ENTER), S_OK);
    EXPECT_EQ(m_video->ReadSample(), nullptr);
}

TEST_F(MenuPageTest, ThumbnailRowsRunTopDownAndTransitionsOutliveIt)
{
    auto page = Page();
    BitmapInfoHeader* header = nullptr;
    BYTE* bits = nullptr;
    EXPECT_EQ(m_engine->GetMenuPageThumbnail(static_cast<IMenuPage*>(page.Get()), 80, 60, &header, &bits), E_FAIL);
    Create();
    for (auto size : {std::pair{0, 60}, std::pair{80, -1}, std::pair{5000, 60}})
        EXPECT_EQ(m_engine->GetMenuPageThumbnail(static_cast<IMenuPage*>(page.Get()), size.first, size.second, &header,
                                                 &bits),
                  E_FAIL);
    // Alpha is masked off because the pixel helper below collects just three bytes; the frame
    // becomes 0x204000 and the button 0x004020.
    const ARGB frame = (0xFF200000 + Shade(MST_PLAY)) & 0xFFFFFF;
    const ARGB button = (0xFF000020 + Shade(MST_PLAY)) & 0xFFFFFF;
    // Half the page's size, and ten times it (rows wider than 4096 bytes).
    for (int scale : {1, 20}) {
        SCOPED_TRACE(scale);
        const int width = 80 * scale, height = 60 * scale;
        ASSERT_EQ(m_engine->GetMenuPageThumbnail(static_cast<IMenuPage*>(page.Get()), width, height, &header, &bits),
                  S_OK);
        EXPECT_EQ(header->biWidth, width);
        // The height is positive although row 0 is the top, so its sign does not tell the row
        // order.
        EXPECT_EQ(header->biHeight, height);
        ASSERT_EQ(header->biBitCount, 32);
        // Row 0 is the top: frame 1 lies at (30, 20) of the page, button 1
        // at (40, 95).
        const auto pixel = [&](int x, int y) {
            // Coordinates are given for the 80 x 60 size, half the page's, and scaled up: (15, 10)
            // becomes (300, 200) at scale 20. A pixel takes four bytes, blue first, then green and
            // red.
            const BYTE* p = bits + (y * scale * width + x * scale) * 4;
            return (ARGB(p[2]) << 16) | (ARGB(p[1]) << 8) | p[0];
        };
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR((pixel(15, 10) >> (8 * c)) & 0xFF, (frame >> (8 * c)) & 0xFF, 3);
            EXPECT_NEAR((pixel(20, 47) >> (8 * c)) & 0xFF, (button >> (8 * c)) & 0xFF, 3);
        }
    }

    // The thumbnail's decoder has ended; the engine's own still fades.
    page->transition = u"0";
    ASSERT_EQ(Play(page.Get(), MST_ENTER), S_OK);
    // Frame 5 of 10 lies in the middle of the fade, where a lost transition would show as the
    // plain entering look.
    ASSERT_EQ(m_video->Seek(0.5, 0), 0.5);
    MediaSample* sample = m_video->ReadSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(YuvAt(*sample, 150, 110),
              TransitionYuv(kFade, 0xFF101010 + Shade(MST_ENTER), 0xFF101010 + Shade(MST_PLAY), 5, 10));
}

TEST_F(MenuPageTest, SwitchesWaitForPullsOnAnotherThread)
{
    Create();
    auto first = Page();
    auto second = Page(0x00080808);
    // 300 ms at 10 frames a second is three frames, so the consumer soon reaches the end and has
    // to rewind.
    first->durations[MST_PLAY] = second->durations[MST_PLAY] = 300;
    ASSERT_EQ(Play(first.Get(), MST_PLAY), S_OK);
    // The encoder pulls on its own thread, holding a reference of its own,
    // while the engine's thread switches pages: every frame is one page's
    // look, never a mixture.
    const Yuv looks[2] = {YuvOf(0xFF101010 + Shade(MST_PLAY)), YuvOf(0xFF101010 + Shade(MST_PLAY) + 0x00080808)};
    std::atomic<bool> done{false};
    std::atomic<int> frames{0}, wrong{0};
    // Taken before the thread starts, so that the consumer's reference exists before its first
    // call; the consumer gives it back when it ends.
    m_video->AddRef();
    std::thread consumer([&] {
        while (!done) {
            MediaSample* sample = m_video->ReadSample();
            if (sample) {
                const Yuv at = YuvAt(*sample, 150, 110);
                if (!(at == looks[0]) && !(at == looks[1])) ++wrong;
                ++frames;
            }
            // At the end of a page's frames the consumer goes back to the start, so it keeps
            // reading however long the page stays.
            if (m_video->MoveNext() != 1) m_video->Seek(0.0, 0);
        }
        m_video->Release();
    });
    // At least 40 switches, and on until the consumer has pulled frames
    // between them: on a busy machine its thread may start late.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first page is already playing, so even turns take the second and odd turns the first:
    // each call changes the page.
    for (int i = 0; i < 40 || (frames.load() < 10 && std::chrono::steady_clock::now() < until); ++i)
        ASSERT_EQ(Play(i % 2 ? first.Get() : second.Get(), MST_PLAY), S_OK);
    // Must be set before the join, or the consumer would loop on and the join would not return.
    done = true;
    consumer.join();
    // With no frame pulled, the check for wrong ones would pass without having tested anything.
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
