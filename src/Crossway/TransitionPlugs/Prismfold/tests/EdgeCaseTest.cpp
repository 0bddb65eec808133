// Mid-transition frames whose content follows directly from the geometry:
// edge-on cards, opaque static, cells that have or have not turned.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PluginHarness.h"

namespace prismfoldtest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

int CountBlue(const Picture& p, int blue)
{
    int n = 0;
    for (std::uint32_t c : p.pixels) n += Blue(c) == blue && Alpha(c) == 255;
    return n;
}

TEST(MidFrames, EdgeOnCardsLeaveOnlyTheBackground)
{
    // The turning card at half time: a line at most, on transparent black.
    for (int direction = 0; direction < 4; ++direction) {
        Picture p = Render(601, direction, 6, 12);
        int covered = 0;
        for (std::uint32_t c : p.pixels) covered += c != 0x00000000u;
        EXPECT_LE(covered, 2 * kWidth) << "direction " << direction;
    }
    // The fold, the box and the plane vanish on opaque black at half time.
    for (int id : {602, 609, 612})
        for (std::uint32_t c : Render(id, 0, 6, 12).pixels) ASSERT_EQ(c, 0xFF000000u) << id;
}

TEST(MidFrames, TheRotatingCardShowsItsBackJustAfterHalfTime)
{
    EXPECT_EQ(CountBlue(Render(600, 0, 6, 12), kToBlue), 0);
    Picture after = Render(600, 0, 7, 12);
    EXPECT_EQ(CountBlue(after, kFromBlue), 0);
    EXPECT_GT(CountBlue(after, kToBlue), kWidth * kHeight / 4);
}

TEST(MidFrames, TheCubeShowsBothFacesHalfWay)
{
    for (int direction = 0; direction < 4; ++direction) {
        Picture p = Render(605, direction, 6, 12);
        EXPECT_GT(CountBlue(p, kFromBlue), kWidth * kHeight / 8) << direction;
        EXPECT_GT(CountBlue(p, kToBlue), kWidth * kHeight / 8) << direction;
    }
}

TEST(MidFrames, DoubleDoorsOpenTheSameWayForOppositeDirections)
{
    EXPECT_EQ(Render(604, 0, 5, 12), Render(604, 2, 5, 12));
    EXPECT_EQ(Render(604, 1, 5, 12), Render(604, 3, 5, 12));
    EXPECT_NE(Render(604, 0, 5, 12), Render(604, 1, 5, 12));
}

TEST(MidFrames, TheDoorSwingsAboutTheChosenEdge)
{
    // Top hinge: the top row is still the door (from), the bottom row shows
    // the to picture; bottom hinge the other way round.
    Picture top = Render(603, 1, 5, 12), bottom = Render(603, 3, 5, 12);
    for (int x = 8; x < kWidth - 8; ++x) {
        EXPECT_EQ(Blue(top.At(x, 0)), kFromBlue) << x;
        EXPECT_EQ(Blue(top.At(x, kHeight - 1)), kToBlue) << x;
        EXPECT_EQ(Blue(bottom.At(x, kHeight - 1)), kFromBlue) << x;
        EXPECT_EQ(Blue(bottom.At(x, 0)), kToBlue) << x;
    }
}

TEST(MidFrames, StaticIsOpaqueGreyAtHalfTime)
{
    Picture p = Render(613, 0, 6, 12);
    int levels[256] = {};
    for (std::uint32_t c : p.pixels) {
        ASSERT_EQ(Alpha(c), 255);
        ASSERT_EQ(Red(c), Green(c));
        ASSERT_EQ(Green(c), Blue(c));
        ++levels[Red(c)];
    }
    int distinct = 0;
    for (int n : levels) distinct += n > 0;
    EXPECT_GT(distinct, 200);
}

TEST(MidFrames, MeltShiftsRowsByUpToSixtyFourPixels)
{
    Picture p = Render(619, 0, 6, 12);
    int shifted = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t c = p.At(x, y);
            // From and to texels both tell the row they came from.
            const int row = Blue(c) == kFromBlue ? Green(c) / 5 : (235 - Green(c)) / 5;
            shifted += std::abs(row - y) > 2;
        }
    EXPECT_GT(shifted, kWidth * kHeight / 4);
}

TEST(MidFrames, PanelsWithAnUnknownDirectionLeaveTheFromPicture)
{
    const Picture from = FromPicture(kWidth, kHeight);
    for (int id : {620, 621})
        for (unsigned pos : {0u, 6u, 12u}) EXPECT_EQ(Render(id, 7, pos, 12), from) << id << " at " << pos;
}

TEST(MidFrames, TheFlyingPanelReachesTheImagePlaneAtHalfTime)
{
    // Hinge at the left edge in the image plane, the panel still at ten
    // degrees: a narrow strip of the to picture along the left edge.
    Picture p = Render(621, 0, 6, 12);
    for (int y = 2; y < kHeight - 2; ++y) {
        EXPECT_EQ(Blue(p.At(0, y)), kToBlue) << y;
        EXPECT_EQ(Blue(p.At(kWidth / 2, y)), kFromBlue) << y;
    }
    // At the start it is small and far away: most of the frame is from.
    EXPECT_GT(CountBlue(Render(621, 0, 0, 12), kFromBlue), kWidth * kHeight * 3 / 4);
}

TEST(MidFrames, CellsTurnInADiagonalWaveFromTheTopLeft)
{
    const Picture from = FromPicture(kWidth, kHeight), to = ToPicture(kWidth, kHeight);
    // One step into a 40-step transition only the top-left cell has begun.
    Picture p = Render(622, 0, 1, 40);
    const int cellW = kWidth / 5 + 1, cellH = kHeight / 5 + 1;
    bool cornerMoved = false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (x < cellW && y < cellH)
                cornerMoved |= p.At(x, y) != from.At(x, y);
            else
                ASSERT_EQ(p.At(x, y), from.At(x, y)) << x << "," << y;
        }
    EXPECT_TRUE(cornerMoved);
    // In a 12-step transition the last cells have not finished at the end.
    Picture last = Render(622, 0, 12, 12);
    EXPECT_NE(last, to);
    EXPECT_EQ(last.At(2, 2), to.At(2, 2));
}

TEST(MidFrames, CrunchOfTransparentPicturesShowsToOutsideItsDisc)
{
    Picture from = FromPicture(kWidth, kHeight), to = ToPicture(kWidth, kHeight), out;
    for (std::uint32_t& c : from.pixels) c &= 0x00FFFFFFu;
    ASSERT_EQ(RunTransition(614, 0, 3, 12, from, to, &out), 1);
    // Squared radius (32^2 + 24^2) / 4 = 400: the corners lie well outside.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(out.At(x, y), to.At(x, y));
            EXPECT_EQ(out.At(kWidth - 1 - x, kHeight - 1 - y), to.At(kWidth - 1 - x, kHeight - 1 - y));
        }
}

} // namespace
} // namespace prismfoldtest
