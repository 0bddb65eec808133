// The slideshow editor's preview played over large photos, as a person
// previews a holiday's pictures, several times over. After a first playing
// (the warm-up: decoders, converters and the allocator settle) the process's
// resident memory must stay within a bound while slides and transitions go
// by, and come back after Stop: nothing a slide decoded or a transition drew
// may stay behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "SlidePreview.h"

namespace {

using namespace std::chrono_literals;

// 24 photos of 8 megapixels (a 12-megapixel one every third), of varied content.
std::vector<std::string> LargePhotos(const testsupport::TempFolder& folder)
{
    const char* sources[] = {"testsrc2",    "mandelbrot",
                             "smptehdbars", "cellauto=random_fill_ratio=0.5",
                             "rgbtestsrc",  "life=mold=10:ratio=0.4"};
    std::vector<std::string> photos;
    for (int i = 0; i < 24; ++i) {
        const std::string size = i % 3 == 2 ? "4000x3000" : "3264x2448";
        const std::string path = folder.File("photo" + std::to_string(i) + ".jpg");
        const std::string source = std::string(sources[i % std::size(sources)]);
        const std::string option = source.find('=') == std::string::npos ? "=size=" : ":size=";
        // Each a frame of its own: moving sources differ from one second to the next.
        if (!testsupport::Ffmpeg({"-f", "lavfi", "-i", source + option + size + ":rate=1", "-vf",
                                  "select=eq(n\\," + std::to_string(i / std::size(sources)) + ")", "-frames:v", "1",
                                  "-pix_fmt", "yuvj420p", path}))
            return {};
        photos.push_back(path);
    }
    return photos;
}

// While the preview plays, above what it held at its warm-up: the frames in
// flight and the few pictures decoded around the current slide (an 8-megapixel
// picture alone is 12 MiB as decoded).
constexpr long kPlayingBoundKiB = 96 * 1024;
// After Stop, above what the warm-up's Stop left, over all the playings.
constexpr long kStoppedBoundKiB = 32 * 1024;
constexpr int kPlayings = 3;

class SlideshowPreviewSoakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project::WellspringMgr = &m_manager;
        ASSERT_TRUE(m_manager.SetTempPath(fixtures::Wide(m_folder.File("Thumbnail"))));
    }
    void TearDown() override
    {
        m_editor.reset();
        m_show.reset();
        project::WellspringMgr = nullptr;
    }

    testsupport::ScriptedUser m_user{180s};
    project::TWellspring m_manager;
    testsupport::TempFolder m_folder;
    std::unique_ptr<project::TMediaSrcEntry> m_show;
    std::unique_ptr<project::TFrmEditPhoto> m_editor;
};

TEST_F(SlideshowPreviewSoakTest, PlayingLargePhotosAgainAndAgainGivesItsMemoryBack)
{
    const std::vector<std::string> photos = LargePhotos(m_folder);
    ASSERT_EQ(photos.size(), 24u);
    m_show = slidepreview::Slideshow(photos);
    ASSERT_TRUE(m_show);
    m_editor = slidepreview::OpenEditor(m_user, *m_show);

    const slidepreview::PlayFigures warmUp = slidepreview::PlayThrough(m_user, *m_editor, 4);
    ASSERT_GT(warmUp.playedSeconds, 20) << "the preview ended early";
    std::printf("warm-up: %ld KiB at its warm-up, %ld KiB after Stop\n", warmUp.warmKiB, warmUp.stoppedKiB);
    for (int i = 0; i < kPlayings; ++i) {
        const slidepreview::PlayFigures play = slidepreview::PlayThrough(m_user, *m_editor, 4);
        std::printf("playing %d: %ld KiB at the warm-up, %ld KiB at most, %ld KiB after Stop\n", i + 1, play.warmKiB,
                    play.peakKiB, play.stoppedKiB);
        std::fflush(stdout);
        EXPECT_LE(play.peakKiB - warmUp.warmKiB, kPlayingBoundKiB)
            << "playing " << i + 1 << " grew by " << (play.peakKiB - warmUp.warmKiB) / 1024 << " MiB";
        EXPECT_LE(play.stoppedKiB - warmUp.stoppedKiB, kStoppedBoundKiB)
            << "after playing " << i + 1 << " Stop left " << (play.stoppedKiB - warmUp.stoppedKiB) / 1024
            << " MiB more";
    }
}

} // namespace
