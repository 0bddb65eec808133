// States drawn on the pixels of a bitmap: pictures with their fill modes and
// transparency, grey disabled copies, shapes with frames and shadows,
// animation frames and progress bars.
#include <gtest/gtest.h>

#include "SkinFixture.h"

using namespace lx;
using skintest::SkinFolder;

namespace {

// These carry the alpha byte FF because Pixel forces that byte on, so its answers can be compared
// with them directly.
constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kKey = 0xFFFF00FF, kWhite = 0xFFFFFFFF;

// A white pf32bit surface; Pixel answers 0xAARRGGBB without the alpha byte.
struct Surface {
    explicit Surface(int w, int h)
    {
        bitmap.SetSize(w, h);
        // The address of a row comes from ScanLine, so the fill does not assume that rows follow
        // one another in memory.
        for (int y = 0; y < h; ++y) std::fill_n(static_cast<DWORD*>(bitmap.ScanLine(y)), w, kWhite);
    }
    // Drawing may leave the alpha byte at any value, so it is forced to FF: 0x00FF0000 and
    // 0xFFFF0000 both read as kRed. The coordinates are not checked and must lie inside the
    // bitmap.
    QRgb Pixel(int x, int y) { return static_cast<DWORD*>(bitmap.ScanLine(y))[x] | 0xFF000000u; }
    // Counts over the whole surface, not just the drawn rectangle, so pixels that land outside it
    // change the result too.
    int Count(QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) n += Pixel(x, y) == colour;
        return n;
    }
    vcl::TCanvas* Canvas() { return bitmap.Canvas(); }
    vcl::TBitmap bitmap;
};

class SkinDrawTest : public ::testing::Test {
protected:
    // A state of a new item, in a file of its own, that takes its picture from pic.png.
    TSkinItemState* State(const std::string& partAttributes, const std::string& stateXml, int index = 0)
    {
        // The counter gives D1, D2 and so on. A second call in one test therefore gets a file and
        // an item of its own instead of the item already cached under the first name.
        const std::string name = "D" + std::to_string(++m_items);
        skin.Xml(name + ".xml",
                 "<Item><Graphic Name=\"pic.png\"/><Part " + partAttributes + ">" + stateXml + "</Part></Item>");
        skin.Use();
        TSkinItem* item = skin.Item(name);
        // A missing item becomes nullptr for the caller's ASSERT_NE. The part is used unchecked,
        // which holds because the XML above writes one.
        return item ? item->GetPartByIndex(0)->GetState(index) : nullptr;
    }
    SkinFolder skin;
    int m_items = 0;
};

TEST_F(SkinDrawTest, APictureStateStretchesIntoTheRectangle)
{
    skin.Picture("pic.png", 4, 4, kRed);
    TSkinItemState* state = State("", R"(<State Width="4" Height="4"/>)");
    ASSERT_NE(state, nullptr);
    Surface s(20, 20);
    EXPECT_TRUE(state->Draw(s.Canvas(), RECT{2, 2, 12, 12}));
    // The right and bottom edges are exclusive: 12 - 2 = 10 columns and 10 rows give 100 pixels,
    // the last of them at (11, 11).
    EXPECT_EQ(s.Count(kRed), 100);
    EXPECT_EQ(s.Pixel(1, 1), kWhite);
    EXPECT_EQ(s.Pixel(11, 11), kRed);
}

TEST_F(SkinDrawTest, AStateOutsideItsPictureBecomesEmpty)
{
    skin.Picture("pic.png", 4, 4, kRed);
    // The state would span columns 2 to 5 of a picture that ends at column 3, so part of it has no
    // pixels to come from.
    TSkinItemState* state = State("", R"(<State Left="2" Top="0" Width="4" Height="4"/>)");
    ASSERT_NE(state, nullptr);
    Surface s(8, 8);
    EXPECT_FALSE(state->Draw(s.Canvas(), RECT{0, 0, 8, 8}));
    EXPECT_TRUE(state->IsEmpty());
    EXPECT_EQ(s.Count(kWhite), 64);
}

TEST_F(SkinDrawTest, CentredStatesThatDoNotFitShrinkOrAreSkipped)
{
    skin.Picture("pic.png", 16, 16, kBlue);
    TSkinItemState* state = State("FillMode=\"center\"", R"(<State Width="16" Height="16"/>)");
    ASSERT_NE(state, nullptr);
    Surface fits(30, 30);
    state->Draw(fits.Canvas(), RECT{0, 0, 21, 21}); // offsets 2.5 round to 2
    EXPECT_EQ(fits.Pixel(2, 2), kBlue);
    EXPECT_EQ(fits.Pixel(1, 2), kWhite);
    EXPECT_EQ(fits.Count(kBlue), 256);
    // The surface is narrower than the 16-pixel state but taller than it, so a single side that
    // does not fit is enough to give up centring.
    Surface narrow(10, 30);
    EXPECT_TRUE(state->Draw(narrow.Canvas(), RECT{0, 0, 10, 30}));
    EXPECT_EQ(narrow.Pixel(0, 5), kWhite); // the rectangle shrunk by one pixel
    EXPECT_EQ(narrow.Pixel(1, 1), kBlue);
    // Both sides follow the shrunken rectangle: 10 - 2 = 8 columns and 30 - 2 = 28 rows. The
    // height is thus stretched from 16 to 28, although 16 would have fitted.
    EXPECT_EQ(narrow.Count(kBlue), 8 * 28);
    Surface skipped(10, 30);
    // Same state and same rectangle size as before; with these further arguments the call answers
    // false and leaves the surface untouched instead of shrinking the picture.
    EXPECT_FALSE(state->Draw(skipped.Canvas(), RECT{0, 0, 10, 30}, 0, 0, nullptr, true, true));
    EXPECT_EQ(skipped.Count(kBlue), 0);
}

TEST_F(SkinDrawTest, TilesRepeatPastTheRectangleOnlyAsFarAsTheClip)
{
    QImage tile(10, 10, QImage::Format_ARGB32);
    tile.fill(kGreen);
    // One red pixel in each tile makes the red count equal to the number of tiles drawn.
    tile.setPixel(0, 0, kRed);
    skin.Picture("pic.png", tile);
    TSkinItemState* state = State("FillMode=\"tile\"", R"(<State Width="10" Height="10"/>)");
    ASSERT_NE(state, nullptr);
    // The surface is larger than the 30 x 30 pixels the tiles reach, so the overrun beyond 25 is
    // visible and its end can be checked.
    Surface s(40, 40);
    EXPECT_TRUE(state->Draw(s.Canvas(), RECT{0, 0, 25, 25}));
    EXPECT_EQ(s.Count(kRed), 9);        // 3 x 3 cells
    EXPECT_EQ(s.Pixel(29, 29), kGreen); // the last cells reach 5 pixels past the rectangle
    EXPECT_EQ(s.Pixel(30, 30), kWhite);
}

TEST_F(SkinDrawTest, TilingAStateWithoutWidthDrawsNothingAndEnds)
{
    skin.Picture("pic.png", 10, 10, kGreen);
    // Height is left out, so there is no cell size to step by down the rectangle. Reaching the end
    // of the test is part of the check, since a loop advancing by zero would not finish.
    TSkinItemState* state = State("FillMode=\"tile\"", R"(<State Width="10"/>)");
    ASSERT_NE(state, nullptr);
    Surface s(20, 20);
    EXPECT_FALSE(state->Draw(s.Canvas(), RECT{0, 0, 20, 20}));
    // The margins use up the whole width, 5 + 5 = 10, which leaves a middle piece zero pixels wide
    // to repeat.
    TSkinItemState* middleless = State("FillMode=\"HCenterTile\"",
                                       R"(<State Width="10" Height="10"><Margins Left="5" Right="5"/></State>)");
    ASSERT_NE(middleless, nullptr);
    middleless->Draw(s.Canvas(), RECT{0, 0, 20, 20});
    EXPECT_EQ(s.Pixel(10, 10), kWhite); // ends drawn, nothing repeated between them
}

TEST_F(SkinDrawTest, TheMaskModeLeavesKeyPixelsAndTheGreyCopyKeepsThemOut)
{
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(kKey);
    picture.setPixel(1, 1, kRed);
    picture.setPixel(2, 1, kBlue);
    skin.Picture("pic.png", picture);
    // Written out here rather than through State, because the test needs the part itself to choose
    // between the enabled and the disabled state.
    skin.Xml("D.xml", R"(<Item name="D"><Graphic Name="pic.png"/>
        <Part TransparentColor="clFuchsia"><State Width="4" Height="4"/></Part></Item>)");
    skin.Use();
    TSkinItemPart* part = skin.Item("D")->GetPartByIndex(0);
    Surface s(4, 4);
    // The rectangle has the picture's own size, so pixels map one to one and no scaling can mix
    // the key colour into its neighbours.
    part->SelectState(true, false, false)->Draw(s.Canvas(), RECT{0, 0, 4, 4});
    EXPECT_EQ(s.Pixel(0, 0), kWhite);
    EXPECT_EQ(s.Pixel(1, 1), kRed);
    Surface grey(4, 4);
    part->SelectState(false, false, false)->Draw(grey.Canvas(), RECT{0, 0, 4, 4});
    EXPECT_EQ(grey.Pixel(0, 0), kWhite);
    const QRgb red = grey.Pixel(1, 1), blue = grey.Pixel(2, 1);
    // Red has weight 77 of 256 and is rounded: (19635 + 128) / 256 = 77. Blue has weight 29: (7395
    // + 128) / 256 = 29.
    EXPECT_EQ(qRed(red), (77 * 255 + 128) / 256);
    EXPECT_EQ(qRed(red), qGreen(red));
    EXPECT_EQ(qBlue(blue), (29 * 255 + 128) / 256);
}

TEST_F(SkinDrawTest, AnimatedStatesCopyTheAskedFrame)
{
    QImage strip(12, 4, QImage::Format_ARGB32);
    strip.fill(kRed);
    // Frames lie side by side and count from 0, so columns 8 to 11 are frame 2. Frames 0 and 1 are
    // both red, and picking either would give no blue at all.
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 12; ++x) strip.setPixel(x, y, kBlue);
    skin.Picture("pic.png", strip);
    TSkinItemState* state = State("", R"(<State Width="4" Height="4"><Animation FrameCount="3"/></State>)");
    ASSERT_NE(state, nullptr);
    Surface s(4, 4);
    state->Draw(s.Canvas(), RECT{0, 0, 4, 4}, 2);
    EXPECT_EQ(s.Count(kBlue), 16);
}

TEST_F(SkinDrawTest, ABoxWithOnlyABottomFrameFillsAndDrawsOneLine)
{
    // The XML made by State names pic.png, so the file is written here too; the colours checked
    // below come from the pen and the brush.
    skin.Picture("pic.png", 1, 1, kRed);
    TSkinItemState* state = State("", R"(<State type="box" Width="4" Height="4">
        <Pen Color="clBlue"/><Brush Color="clLime"/><Frame bottom="true"/></State>)");
    ASSERT_NE(state, nullptr);
    Surface s(12, 12);
    state->Draw(s.Canvas(), RECT{1, 1, 11, 11});
    EXPECT_EQ(s.Pixel(5, 5), kGreen);
    EXPECT_EQ(s.Pixel(5, 10), kBlue);
    // The line takes the last row inside the rectangle, y = 10, and runs from x = 1 to 10, which
    // is 10 pixels.
    EXPECT_EQ(s.Count(kBlue), 10);
    EXPECT_EQ(s.Pixel(1, 1), kGreen); // no left or top line
}

TEST_F(SkinDrawTest, ShapesCoverTheExtraEdgeUnlessAShadowTakesIt)
{
    skin.Picture("pic.png", 1, 1, kRed);
    TSkinItemState* plain = State("", R"(<State type="box" Width="4" Height="4"><Brush Color="clLime"/></State>)");
    ASSERT_NE(plain, nullptr);
    Surface a(12, 12);
    plain->Draw(a.Canvas(), RECT{0, 0, 8, 8});
    // An 8 x 8 rectangle fills 9 x 9 = 81 pixels, because row 8 and column 8 are painted as well.
    EXPECT_EQ(a.Count(kGreen), 81); // right and bottom rows included

    TSkinItemState* shadowed = State("", R"(<State type="box" Width="4" Height="4"><Brush Color="clLime"/>
        <Shadow X="2" Y="2" Color="clBlue"/></State>)");
    Surface b(12, 12);
    shadowed->Draw(b.Canvas(), RECT{0, 0, 8, 8});
    // With a shadow to the right and below, the box falls back to 8 x 8 = 64. The shadow, moved by
    // 2, ends at pixel 9, so (10, 10) stays white.
    EXPECT_EQ(b.Count(kGreen), 64);
    EXPECT_EQ(b.Pixel(9, 9), kBlue);
    EXPECT_EQ(b.Pixel(10, 10), kWhite);

    TSkinItemState* vertical = State("", R"(<State type="box" Width="4" Height="4"><Brush Color="clLime"/>
        <Shadow X="0" Y="2" Color="clBlue"/></State>)");
    Surface c(12, 12);
    vertical->Draw(c.Canvas(), RECT{0, 0, 8, 8});
    EXPECT_EQ(c.Count(kGreen), 9 * 8); // only the bottom loses its extra row
}

TEST_F(SkinDrawTest, ProgressBarsSplitBetweenBarAndTrack)
{
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(kRed);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) picture.setPixel(x, y, kBlue);
    skin.Picture("pic.png", picture);
    skin.Xml("P.xml", R"(<Item name="P"><Graphic Name="pic.png"/><Part>
        <State Left="0" Top="0" Width="4" Height="4"><Spaces Left="2"/></State>
        <State Left="4" Top="0" Width="4" Height="4"/></Part></Item>)");
    skin.Use();
    TSkinItemPart* part = skin.Item("P")->GetPartByIndex(0);
    // The first state is the red track with a left space of 2, the second the blue bar. Of 20
    // columns 18 remain, and position 50 takes 9 of them; the 2 columns of space are blue even at
    // position 0. The last case has Min equal to Max, an empty range that must not be divided by.
    const struct {
        int position, min, max, barColumns;
    } cases[] = {{50, 0, 100, 2 + 9}, {0, 0, 100, 2}, {-40, 0, 100, 2} /* below Min counts as Min */, {7, 7, 7, 2}};
    for (const auto& c : cases) {
        Surface s(20, 4);
        DrawSkinProgressBar(s.Canvas(), RECT{0, 0, 20, 4}, part, c.position, c.min, c.max, false);
        EXPECT_EQ(s.Count(kBlue), c.barColumns * 4) << c.position;
        // The two counts add up to all 80 pixels, so bar and track leave no gap between them.
        EXPECT_EQ(s.Count(kRed), (20 - c.barColumns) * 4) << c.position;
    }
    Surface narrow(3, 4);
    DrawSkinProgressBar(narrow.Canvas(), RECT{0, 0, 3, 4}, part, 50, 0, 100, true);
    EXPECT_EQ(narrow.Count(kWhite), 12); // narrower than a state: nothing
}

TEST_F(SkinDrawTest, ProgressBarsWithoutStatesAreFramedBlueOnWhite)
{
    Surface s(22, 10);
    DrawSkinProgressBar(s.Canvas(), RECT{0, 0, 22, 10}, nullptr, 50, 0, 100, false);
    // Both probes lie well away from the middle at 11, so the checks do not depend on rounding or
    // on the thickness of the frame.
    EXPECT_EQ(s.Pixel(5, 5), 0xFF0000FF);
    EXPECT_EQ(s.Pixel(18, 5), kWhite);
    EXPECT_NE(s.Pixel(0, 5), kWhite); // the frame
}

} // namespace
