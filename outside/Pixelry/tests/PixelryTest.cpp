/*
 * Checks the picture library on small files, most of them drawn by ffmpeg into a temporary folder.
 * A test opens a start where it wants one, loads by path and reads single pixels back as
 * three-letter colours. The start ends with its scope, even when an assertion returns early. The 4
 * x 2 pattern has its only red pixel in a corner, so size and red position together tell all eight
 * orientations apart.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Pixelry.h"
#include "base/File.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

// A 4 x 2 picture: the top row red, green, blue, white; the bottom row black.
const char* const kPattern =
    "format=rgb24,drawbox=x=0:y=0:w=1:h=1:color=red:t=fill,drawbox=x=1:y=0:w=1:h=1:color=lime:t=fill,"
    "drawbox=x=2:y=0:w=1:h=1:color=blue:t=fill,drawbox=x=3:y=0:w=1:h=1:color=white:t=fill";

// Uses EXPECT because a fatal gtest assertion can only return from a void function. The path comes
// back even when ffmpeg failed.
std::string MakePicture(const testsupport::TempFolder& folder, const std::string& name)
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=4x2", "-vf", kPattern, "-frames:v", "1", path}));
    return path;
}

struct Started {
    Started() { PixelryStartup(); }
    ~Started() { PixelryShutdown(); }
};

// Takes ownership of the returned picture; null tests as false. The path stays named for this
// thread, so a later direct PixelryLoadPicture would decode the same file.
std::unique_ptr<PixelryPicture> Load(const std::string& path)
{
    PixelrySetPictureFile(base::Utf8ToUtf16(path).c_str());
    return std::unique_ptr<PixelryPicture>(PixelryLoadPicture());
}

// Blue, green, red of the pixel at (x, y) counted from the top row.
std::string Colour(const PixelryPicture& p, int x, int y)
{
    // Undoes the bottom-up order: in a picture 2 high, y = 0 is the second stored row.
    const BYTE* px = p.GetBits() + (p.GetHeight() - 1 - y) * p.GetStride() + x * 4;
    // Levels from 60 to 200 give '?', which matches no expected colour, so a washed-out pixel
    // fails instead of passing as the nearer one.
    auto level = [](BYTE v) { return v > 200 ? 'F' : v < 60 ? '0' : '?'; };
    return {level(px[2]), level(px[1]), level(px[0])};
}

TEST(Pixelry, DecodesEveryFormatIntoBottomUpRows)
{
    testsupport::TempFolder folder;
    Started started;
    for (const char* name : {"p.png", "p.bmp", "p.gif"}) {
        SCOPED_TRACE(name);
        auto picture = Load(MakePicture(folder, name));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetWidth(), 4);
        EXPECT_EQ(picture->GetHeight(), 2);
        EXPECT_EQ(picture->GetBitCount(), 32);
        // Red is found here only if the rows are the right way up, since the lower row is black.
        EXPECT_EQ(Colour(*picture, 0, 0), "F00");
        EXPECT_EQ(Colour(*picture, 1, 0), "0F0");
        EXPECT_EQ(Colour(*picture, 2, 0), "00F");
        EXPECT_EQ(Colour(*picture, 3, 1), "000");
    }
    // JPEG is lossy on so small a picture: its size is what counts.
    const std::string jpeg = folder.File("big.jpg");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", jpeg}));
    auto picture = Load(jpeg);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 320);
    EXPECT_EQ(picture->GetHeight(), 240);
}

// A JPEG's orientation tag is applied: the picture comes out as it is seen.
TEST(Pixelry, JpegsComeOutTurnedAsTheirOrientationTagSays)
{
    testsupport::TempFolder folder;
    const std::string stored = folder.File("stored.jpg");
    // 64 x 32: red on the left, blue on the right.
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x32", "-vf",
                             "drawbox=x=0:y=0:w=32:h=32:color=red:t=fill", "-frames:v", "1", "-q:v", "1", stored}));
    Started started;
    // Tag 6 turns clockwise, so the red left half becomes the top; tag 8 turns the other way and
    // puts blue there; tag 3 swaps left and right.
    const struct {
        int orientation;
        int width;
        std::string first, second; // top and bottom, or left and right
    } cases[] = {{1, 64, "F00", "00F"}, {6, 32, "F00", "00F"}, {8, 32, "00F", "F00"}, {3, 64, "00F", "F00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string path = folder.File("tagged" + std::to_string(c.orientation) + ".jpg");
        ASSERT_TRUE(testsupport::JpegWithOrientation(stored, path, c.orientation));
        auto picture = Load(path);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->GetWidth(), c.width);
        // The two sides add up to 96: a width of 64 goes with 32, and 32 with 64.
        ASSERT_EQ(picture->GetHeight(), 96 - c.width);
        const bool sideways = c.width == 32;
        // Both sample points lie in the middle of a 32 x 32 half, 16 pixels from the colour
        // border, where JPEG loss shows most.
        EXPECT_EQ(Colour(*picture, 16, 16), c.first);
        EXPECT_EQ(sideways ? Colour(*picture, 16, 48) : Colour(*picture, 48, 16), c.second);
    }
}

TEST(Pixelry, PicturesOnlyWhileStartedAndFromADecodableFile)
{
    testsupport::TempFolder folder;
    const std::string png = MakePicture(folder, "p.png");
    EXPECT_FALSE(Load(png)) << "not started";
    {
        Started outer;
        {
            // The end of this start takes the count from 2 to 1, so the load after it must still
            // work.
            Started inner;
        }
        EXPECT_TRUE(Load(png)) << "starts nest";
        const std::string junk = folder.File("junk.jpg");
        // The name ends in .jpg, but 3000 random bytes begin with a known signature only by rare
        // chance.
        ASSERT_TRUE(testsupport::Run({"sh", "-c", "head -c 3000 /dev/urandom > " + junk}));
        EXPECT_FALSE(Load(junk));
        EXPECT_FALSE(Load(folder.File("missing.png")));
        PixelrySetPictureFile(nullptr);
        EXPECT_EQ(PixelryLoadPicture(), nullptr);
    }
    EXPECT_FALSE(Load(png));
}

TEST(Pixelry, OnlyTheNamedFormatsByTheirFirstBytes)
{
    testsupport::TempFolder folder;
    Started started;
    // Formats Qt reads but the library does not name.
    for (const char* name : {"p.ppm", "p.tiff"}) {
        const std::string path = MakePicture(folder, name);
        EXPECT_FALSE(Load(path)) << name;
    }
    const std::string xpm = folder.File("p.xpm");
    ASSERT_TRUE(base::WriteFileText(xpm, "/* XPM */\nstatic char *p[] = {\"2 1 1 1\", \"a c #FF0000\", \"aa\"};\n"));
    const std::string svg = folder.File("p.svg");
    ASSERT_TRUE(base::WriteFileText(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'/>"));
    for (const std::string& path : {xpm, svg}) EXPECT_FALSE(Load(path)) << path;
    // The first bytes decide, not the name.
    const std::string png = MakePicture(folder, "p.png");
    const std::string misnamed = folder.File("png-inside.ppm");
    ASSERT_TRUE(testsupport::Run({"cp", png, misnamed}));
    auto picture = Load(misnamed);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 4);
    // A folder and a pipe are no pictures, and the pipe is not waited on.
    EXPECT_FALSE(Load(folder.Path()));
    const std::string pipe = folder.File("pipe.png");
    // Nothing writes to this pipe, so a library that opened it and waited for data would hang the
    // test, not merely fail it.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    EXPECT_FALSE(Load(pipe));
}

TEST(Pixelry, TransformsTurnAndMirror)
{
    testsupport::TempFolder folder;
    Started started;
    const std::string png = MakePicture(folder, "p.png");
    const struct {
        INT code;
        int width, height;
        // Where the red top left pixel of the 4 x 2 source must land. ROTATE_270, for example,
        // gives a 2 x 4 picture with red at (0, 3), the bottom left.
        int redX, redY;
    } table[] = {
        {PIXELRY_TRANSFORM_NONE, 4, 2, 0, 0},       {PIXELRY_TRANSFORM_MIRROR, 4, 2, 3, 0},
        {PIXELRY_TRANSFORM_ROTATE_180, 4, 2, 3, 1}, {PIXELRY_TRANSFORM_FLIP, 4, 2, 0, 1},
        {PIXELRY_TRANSFORM_TRANSPOSE, 2, 4, 0, 0},  {PIXELRY_TRANSFORM_ROTATE_90, 2, 4, 1, 0},
        {PIXELRY_TRANSFORM_TRANSVERSE, 2, 4, 1, 3}, {PIXELRY_TRANSFORM_ROTATE_270, 2, 4, 0, 3},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.code);
        auto picture = Load(png);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(PixelryTransform(picture.get(), c.code));
        ASSERT_EQ(picture->GetWidth(), c.width);
        ASSERT_EQ(picture->GetHeight(), c.height);
        EXPECT_EQ(Colour(*picture, c.redX, c.redY), "F00");
    }
    auto picture = Load(png);
    // 9 is one past the last code. The refused call must leave the pixels alone, which the red
    // corner shows below.
    EXPECT_FALSE(PixelryTransform(picture.get(), 9));
    EXPECT_FALSE(PixelryTransform(nullptr, PIXELRY_TRANSFORM_MIRROR));
    EXPECT_EQ(Colour(*picture, 0, 0), "F00");
}

} // namespace
