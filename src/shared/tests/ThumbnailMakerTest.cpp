/*
 * Feeds flat frames and small bitmaps to the thumbnail maker and checks the size, bit count and
 * pixels it ends up with. White input makes the black bars around a fitted picture easy to find,
 * so most geometry is tested by asking which pixels are bars. The maker holds one current picture,
 * which the From calls replace, SetSize rescales and Save writes out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/File.h"
#include "base/WString.h"
#include "shared/ThumbnailMaker.h"
#include "testing/TestSupport.h"

namespace {

// A flat near-white frame (Y 235) with its own planes.
struct WhiteFrame {
    std::vector<BYTE> y, u, v;
    // The frame points into the three vectors above, so it is valid while this object lives, and a
    // copy would still point at the original's planes.
    DecodedFrame frame;

    // Chroma sizes round up, so an odd width or height still has a sample for its last column or
    // row. v copies u, which is declared before it.
    WhiteFrame(int w, int h)
        : y(static_cast<size_t>(w) * h, 235), u(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), 128), v(u)
    {
        frame = {y.data(), u.data(), v.data(), w, h, w, (w + 1) / 2, (w + 1) / 2};
    }
};

// True when the pixel at image column x, row r is a bar: all four bytes 0.
bool IsBar(BitmapInfoHeader* header, BYTE* bits, int x, int r)
{
    // Image row 0 is the last one in memory, and four bytes per pixel are assumed, so this works
    // on 32-bit pictures only.
    const BYTE* p = bits + static_cast<size_t>(header->biHeight - 1 - r) * header->biWidth * 4 + x * 4;
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}

TEST(ThumbnailMaker, FramesAreFittedWithCentredBars)
{
    struct Case {
        int w, h;
        int left, top, fittedW, fittedH;
    };
    // The longer side fills the thumbnail and the other is cut to whole pixels: 160 * 480 / 720
    // gives 106, and (120 - 106) / 2 leaves 7 rows on top. For 720 x 576 the height fills, 120 *
    // 720 / 576 = 150, with 5 columns on each side.
    for (const Case& c :
         {Case{720, 480, 0, 7, 160, 106}, Case{720, 576, 5, 0, 150, 120}, Case{1280, 720, 0, 15, 160, 90}}) {
        WhiteFrame white(c.w, c.h);
        ThumbnailMaker maker;
        ASSERT_TRUE(maker.FromFrame(white.frame, false)) << c.w;
        BitmapInfoHeader* header = nullptr;
        BYTE* bits = nullptr;
        ASSERT_TRUE(maker.GetImage(&header, &bits));
        ASSERT_EQ(header->biWidth, 160);
        ASSERT_EQ(header->biHeight, 120);
        ASSERT_EQ(header->biBitCount, 32);
        for (int r = 0; r < 120; ++r) {
            for (int x = 0; x < 160; ++x) {
                // The right and bottom limits are exclusive: 7 + 106 = 113 is already the first
                // bar row below the picture.
                const bool inside = x >= c.left && x < c.left + c.fittedW && r >= c.top && r < c.top + c.fittedH;
                ASSERT_EQ(IsBar(header, bits, x, r), !inside) << c.w << "x" << c.h << " at " << x << "," << r;
            }
        }
    }
}

TEST(ThumbnailMaker, FullSizeFramesAndDibs)
{
    WhiteFrame white(720, 480);
    ThumbnailMaker maker;
    EXPECT_TRUE(maker.IsEmpty());
    // The flag keeps the frame at its own size, so there is neither scaling nor a bar.
    ASSERT_TRUE(maker.FromFrame(white.frame, true));
    BitmapInfoHeader* header = nullptr;
    BYTE* bits = nullptr;
    ASSERT_TRUE(maker.GetImage(&header, &bits));
    EXPECT_EQ(header->biWidth, 720);
    EXPECT_EQ(header->biHeight, 480);
    // Y 235 with neutral chroma comes out as 254, not 255.
    EXPECT_EQ(bits[0], 254);
    EXPECT_FALSE(maker.GetImage(&header, nullptr));

    // A header of exactly the thumbnail size is copied without scaling.
    DibImage exact;
    ASSERT_TRUE(exact.Create(160, 120, 24));
    // 160 pixels of 3 bytes make 480, a multiple of four, so rows have no padding and the whole
    // image can be filled and compared as one run.
    for (int i = 0; i < exact.GetImageSize(); ++i) exact.GetBits()[i] = static_cast<BYTE>(i * 13);
    ASSERT_TRUE(maker.FromDib(exact.GetHeader(), exact.GetBits()));
    ASSERT_TRUE(maker.GetImage(&header, &bits));
    EXPECT_EQ(header->biBitCount, 24);
    EXPECT_EQ(std::vector<BYTE>(bits, bits + exact.GetImageSize()),
              std::vector<BYTE>(exact.GetBits(), exact.GetBits() + exact.GetImageSize()));

    // Another size is fitted at the header's bit count.
    DibImage square;
    ASSERT_TRUE(square.Create(10, 10, 24));
    ASSERT_TRUE(maker.FromDib(square.GetHeader(), square.GetBits()));
    ASSERT_TRUE(maker.GetImage(&header, &bits));
    EXPECT_EQ(header->biWidth, 160);
    EXPECT_EQ(header->biBitCount, 24);
    EXPECT_FALSE(maker.FromDib(nullptr, nullptr));
}

TEST(ThumbnailMaker, SetSizeRefitsAndSaveNeedsAPicture)
{
    testsupport::TempFolder tmp;
    // Save takes a UTF-16 path, while the file helpers take the UTF-8 one.
    const std::u16string path = base::Utf8ToUtf16(tmp.File("thumb.bmp"));
    ThumbnailMaker maker;
    // Without a picture Save must fail before it creates a file, as the next check shows.
    EXPECT_FALSE(maker.Save(path.c_str()));
    EXPECT_FALSE(base::FileExists(tmp.File("thumb.bmp")));

    WhiteFrame white(720, 576);
    ASSERT_TRUE(maker.FromFrame(white.frame, false));
    BitmapInfoHeader* before = nullptr;
    BYTE* bits = nullptr;
    ASSERT_TRUE(maker.GetImage(&before, &bits));
    maker.SetSize(160, 120);
    BitmapInfoHeader* same = nullptr;
    ASSERT_TRUE(maker.GetImage(&same, &bits));
    EXPECT_EQ(same, before); // same size: nothing happened

    // The picture already held is scaled, not the original frame, so its side bars of 5 columns
    // become 10. That is why column 5 is a bar below and column 20 is not.
    maker.SetSize(320, 240);
    int w = 0, h = 0;
    ASSERT_TRUE(maker.GetSize(&w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    BitmapInfoHeader* header = nullptr;
    ASSERT_TRUE(maker.GetImage(&header, &bits));
    EXPECT_EQ(header->biWidth, 320);
    EXPECT_EQ(header->biHeight, 240);
    EXPECT_TRUE(IsBar(header, bits, 5, 100));   // 160 x 120 at 4:3 keeps 4:3: no bars,
    EXPECT_FALSE(IsBar(header, bits, 20, 100)); // but the old bars scale along
    EXPECT_FALSE(maker.GetSize(&w, nullptr));

    ASSERT_TRUE(maker.Save(path.c_str()));
    // A file header of 14 bytes, an info header of 40 and 307200 bytes of pixels.
    EXPECT_EQ(base::FileSize(tmp.File("thumb.bmp")), 14 + 40 + 320 * 240 * 4);
    EXPECT_FALSE(maker.Save(nullptr));
}

TEST(ThumbnailMaker, FrameToDibFillsTheWholeCallerPicture)
{
    // Top row white, bottom row black.
    std::vector<BYTE> y = {235, 235, 235, 235, 16, 16, 16, 16}, u(2, 128), v(2, 128);
    const DecodedFrame frame{y.data(), u.data(), v.data(), 4, 2, 4, 2, 2};
    DibImage target;
    ASSERT_TRUE(target.Create(4, 2, 32));
    EXPECT_EQ(ThumbnailMaker::FrameToDib(frame, target.GetHeader(), target.GetBits()), 1);
    EXPECT_EQ(target.GetBits()[0], 254); // frame row 0 in the first memory row
    // A row is 4 pixels of 4 bytes, so byte 16 starts the second memory row, the black one.
    EXPECT_EQ(target.GetBits()[16 + 0], 0);
    EXPECT_EQ(target.GetBits()[3], 255);

    DibImage wide;
    // 8 x 5 has other proportions than the 4 x 2 frame and is accepted all the same; a target that
    // is not 32-bit is refused below.
    ASSERT_TRUE(wide.Create(8, 5, 32));
    EXPECT_EQ(ThumbnailMaker::FrameToDib(frame, wide.GetHeader(), wide.GetBits()), 1);
    EXPECT_EQ(ThumbnailMaker::FrameToDib(frame, nullptr, wide.GetBits()), 0);
    DibImage rgb24;
    ASSERT_TRUE(rgb24.Create(4, 2, 24));
    EXPECT_EQ(ThumbnailMaker::FrameToDib(frame, rgb24.GetHeader(), rgb24.GetBits()), 0);
}

TEST(ThumbnailMaker, FitIntoRefusesWhatItCannotFit)
{
    DibImage source, target;
    ASSERT_TRUE(target.Create(16, 12, 32));
    EXPECT_FALSE(ThumbnailMaker::FitInto(&source, 16, 12, &target)); // no pixels
    ASSERT_TRUE(source.Create(8, 8, 32));
    EXPECT_FALSE(ThumbnailMaker::FitInto(nullptr, 16, 12, &target));
    EXPECT_FALSE(ThumbnailMaker::FitInto(&source, 16, 12, nullptr));
    EXPECT_FALSE(ThumbnailMaker::FitInto(&source, 0, 12, &target));
    EXPECT_FALSE(ThumbnailMaker::FitInto(&source, 32, 12, &target)); // larger than the target
    DibImage gray;
    // Source and target agree at 8 bits here, so it is the bit count itself that is refused.
    ASSERT_TRUE(gray.Create(8, 8, 8));
    DibImage grayTarget;
    ASSERT_TRUE(grayTarget.Create(16, 12, 8));
    EXPECT_FALSE(ThumbnailMaker::FitInto(&gray, 16, 12, &grayTarget));
    // The same source and target now succeed, which shows that the refusals above came from the
    // one argument changed each time.
    EXPECT_TRUE(ThumbnailMaker::FitInto(&source, 16, 12, &target));
}

} // namespace
