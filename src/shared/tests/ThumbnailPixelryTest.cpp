/*
 * Makes thumbnails from picture files through the Pixelry library and checks turning, fitting and
 * the library's lifetime. The pictures are generated with ffmpeg in a temporary folder. The file
 * to load is a setting shared by the whole process, so a test sets it before loading and clears it
 * at the end.
 */
#include <gtest/gtest.h>

#include "Pixelry.h"
#include "base/WString.h"
#include "shared/ThumbnailMaker.h"
#include "testing/TestSupport.h"

namespace {

bool IsBlack(const BitmapInfoHeader* header, const BYTE* bits, int x, int row)
{
    const BYTE* p = bits + static_cast<size_t>(header->biHeight - 1 - row) * header->biWidth * 4 + x * 4;
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TEST(ThumbnailPixelry, LibraryPictureIsTurnedAndFitted)
{
    testsupport::TempFolder folder;
    const std::string png = folder.File("white.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=320x240", "-frames:v", "1", png}));
    ThumbnailMaker maker;
    PixelrySetPictureFile(base::Utf8ToUtf16(png).c_str());
    // Turned upright it stands 240 wide and 320 high: 90 x 120 in the middle.
    ASSERT_TRUE(maker.FromLibraryPicture(PIXELRY_TRANSFORM_ROTATE_90));
    BitmapInfoHeader* header = nullptr;
    BYTE* bits = nullptr;
    ASSERT_TRUE(maker.GetImage(&header, &bits));
    EXPECT_EQ(header->biWidth, 160);
    EXPECT_EQ(header->biHeight, 120);
    EXPECT_EQ(header->biBitCount, 32);
    // 90 columns centred in 160 start at 35 and end at 124, so the probes stand just outside and
    // just inside those edges.
    EXPECT_TRUE(IsBlack(header, bits, 34, 60));
    EXPECT_FALSE(IsBlack(header, bits, 36, 60));
    EXPECT_FALSE(IsBlack(header, bits, 123, 0));
    EXPECT_TRUE(IsBlack(header, bits, 125, 119));

    PixelrySetPictureFile(base::Utf8ToUtf16(folder.File("none.png")).c_str());
    EXPECT_FALSE(maker.FromLibraryPicture(PIXELRY_TRANSFORM_NONE));
    PixelrySetPictureFile(nullptr);
}

TEST(ThumbnailPixelry, TheLibraryIsStartedForEachMakerAlive)
{
    testsupport::TempFolder folder;
    const std::string png = folder.File("p.png");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x12", "-frames:v", "1", png}));
    PixelrySetPictureFile(base::Utf8ToUtf16(png).c_str());
    {
        auto first = std::make_unique<ThumbnailMaker>();
        ThumbnailMaker second;
        // The first maker goes while the second still needs the library, so its destructor must
        // not stop the library for both.
        first.reset();
        EXPECT_TRUE(second.FromLibraryPicture(PIXELRY_TRANSFORM_NONE));
    }
    // The file is still set and exists, so null here can only come from the library having
    // stopped.
    EXPECT_EQ(PixelryLoadPicture(), nullptr) << "stopped with the last maker";
    PixelrySetPictureFile(nullptr);
}

} // namespace
