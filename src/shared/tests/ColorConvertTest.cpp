#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "base/File.h"
#include "shared/ColorConvert.h"
#include "shared/DibImage.h"
#include "shared/YuvPicture.h"
#include "testing/TestSupport.h"

namespace {

constexpr BYTE kUntouched = 0x77;

// A 4:2:0 frame with its own buffers; strides may be wider than the picture.
struct Frame {
    int width;
    int height;
    int yStride;
    int cStride;
    std::vector<BYTE> y, u, v;

    Frame(int w, int h, int yPad = 0, int cPad = 0, BYTE fill = kUntouched)
        : width(w), height(h), yStride(w + yPad), cStride((w + 1) / 2 + cPad),
          y(static_cast<size_t>(yStride) * h, fill), u(static_cast<size_t>(cStride) * ((h + 1) / 2), fill),
          v(static_cast<size_t>(cStride) * ((h + 1) / 2), fill)
    {
    }
    Yuv420Planes Planes() { return {y.data(), u.data(), v.data(), yStride, cStride, cStride}; }
    BYTE& Y(int x, int r) { return y[static_cast<size_t>(r) * yStride + x]; }
    BYTE& U(int x, int r) { return u[static_cast<size_t>(r) * cStride + x]; }
    BYTE& V(int x, int r) { return v[static_cast<size_t>(r) * cStride + x]; }
};

// A bottom-up DIB buffer addressed by image row.
struct Dib {
    int width;
    int height;
    int bytes;
    int stride;
    std::vector<BYTE> bits;

    Dib(int w, int h, int bitCount, BYTE fill = kUntouched)
        : width(w), height(h), bytes(bitCount / 8), stride(DibStride(w, bitCount)),
          bits(static_cast<size_t>(stride) * h, fill)
    {
    }
    BYTE* Pixel(int x, int r) { return bits.data() + static_cast<size_t>(height - 1 - r) * stride + x * bytes; }
    void Set(int x, int r, BYTE red, BYTE green, BYTE blue)
    {
        BYTE* p = Pixel(x, r);
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
};

TEST(ColorConvert, PixelFormulasAtTheirReferencePoints)
{
    struct Case {
        BYTE y, u, v;
        BYTE r, g, b;
    };
    // 13-bit table conversion of one 2x2 block.
    for (const Case& c :
         {Case{16, 128, 128, 0, 0, 0}, Case{235, 128, 128, 254, 254, 254}, Case{81, 90, 240, 254, 0, 0}}) {
        Frame f(2, 2, 0, 0, c.y);
        f.U(0, 0) = c.u;
        f.V(0, 0) = c.v;
        Dib dib(2, 2, 24);
        Yuv420ToRgb24(dib.bits.data(), 2, 2, f.Planes());
        EXPECT_EQ(dib.Pixel(1, 1)[2], c.r) << int(c.y);
        EXPECT_EQ(dib.Pixel(1, 1)[1], c.g) << int(c.y);
        EXPECT_EQ(dib.Pixel(1, 1)[0], c.b) << int(c.y);
    }
    // 14-bit conversion back.
    struct Back {
        BYTE r, g, b;
        BYTE y, u, v;
    };
    for (const Back& c :
         {Back{255, 255, 255, 235, 128, 128}, Back{0, 0, 0, 16, 128, 128}, Back{255, 0, 0, 81, 90, 239}}) {
        Dib dib(2, 2, 24);
        for (int i = 0; i < 4; ++i) dib.Set(i & 1, i >> 1, c.r, c.g, c.b);
        Frame f(2, 2);
        Rgb24ToYuv420(f.Planes(), 2, 2, dib.bits.data());
        EXPECT_EQ(f.Y(0, 0), c.y);
        EXPECT_EQ(f.Y(1, 1), c.y);
        EXPECT_EQ(f.U(0, 0), c.u);
        EXPECT_EQ(f.V(0, 0), c.v);
    }
    // 10-bit per-pixel formulas, clamped.
    BYTE y, u, v, r, g, b;
    RgbToYuvPixel(255, 0, 0, &y, &u, &v);
    EXPECT_EQ((std::array<int, 3>{y, u, v}), (std::array<int, 3>{81, 90, 240}));
    RgbToYuvPixel(255, 255, 255, &y, &u, &v);
    EXPECT_EQ((std::array<int, 3>{y, u, v}), (std::array<int, 3>{235, 128, 128}));
    YuvToRgbPixel(81, 90, 240, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{254, 0, 0}));
    YuvToRgbPixel(235, 128, 128, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 255, 255}));
    YuvToRgbPixel(16, 128, 128, &r, &g, &b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 0, 0}));
    YuvToRgbPixel(0, 0, 0, &r, &g, &b); // green 139392 >> 10, the others clamped
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 136, 0}));
}

// Every (Y, U, V) triple through the frame conversion, whichever vector
// width the machine runs it with, against the 13-bit formulas written out.
TEST(ColorConvert, EveryYuvTripleMatchesTheFormulas)
{
    // 4096 x 4096 pixels: each 2x2 block carries one (U, V) pair, 64 blocks a
    // pair, and the four pixels of block k take luma 4 * (k % 64) + 0..3.
    constexpr int kSide = 4096;
    Frame f(kSide, kSide);
    for (int block = 0; block < kSide * kSide / 4; ++block) {
        const int cx = block % (kSide / 2);
        const int cy = block / (kSide / 2);
        const int pair = block / 64;
        f.U(cx, cy) = static_cast<BYTE>(pair >> 8);
        f.V(cx, cy) = static_cast<BYTE>(pair & 0xFF);
        for (int i = 0; i < 4; ++i) f.Y(2 * cx + (i & 1), 2 * cy + (i >> 1)) = static_cast<BYTE>(4 * (block % 64) + i);
    }
    std::vector<BYTE> rows(static_cast<size_t>(kSide) * kSide * 4);
    Yuv420ToRgb32TopDown(rows.data(), kSide, kSide, f.Planes());
    auto channel = [](int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); };
    int wrong = 0;
    for (int r = 0; r < kSide && wrong < 5; ++r) {
        for (int x = 0; x < kSide; ++x) {
            const int y = 9536 * f.Y(x, r);
            const int u = f.U(x / 2, r / 2);
            const int v = f.V(x / 2, r / 2);
            const BYTE* p = &rows[(static_cast<size_t>(r) * kSide + x) * 4];
            const std::array<int, 4> want{channel((y + 16532 * u - 2268594) >> 13),
                                          channel((y + 1109918 - 3203 * u - 6660 * v) >> 13),
                                          channel((y + 13074 * v - 1826095) >> 13), 255};
            if (std::array<int, 4>{p[0], p[1], p[2], p[3]} != want && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << r << " y " << int(f.Y(x, r)) << " u " << u << " v " << v;
            }
        }
    }
}

// A 3x3 frame of black (16) and near-white (235) luma: every pixel but the
// bottom-right one is converted, in the right row order.
TEST(ColorConvert, OddFrameFillsAllButTheBottomRightPixel)
{
    const int luma[3][3] = {{16, 235, 16}, {235, 16, 235}, {16, 16, 235}};
    Frame f(3, 3, 1, 1);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 3; ++x) f.Y(x, r) = static_cast<BYTE>(luma[r][x]);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) f.U(i, j) = f.V(i, j) = 128;

    Dib bottomUp(3, 3, 32);
    Yuv420ToRgb32(bottomUp.bits.data(), 3, 3, f.Planes());
    std::vector<BYTE> topDown(3 * 3 * 4, kUntouched);
    Yuv420ToRgb32TopDown(topDown.data(), 3, 3, f.Planes());

    for (int r = 0; r < 3; ++r) {
        for (int x = 0; x < 3; ++x) {
            const BYTE* p = bottomUp.Pixel(x, r);
            const BYTE* q = &topDown[static_cast<size_t>(r * 3 + x) * 4];
            if (r == 2 && x == 2) {
                EXPECT_EQ(p[0], kUntouched);
                EXPECT_EQ(q[3], kUntouched);
                continue;
            }
            const BYTE expected = luma[r][x] == 16 ? 0 : 254;
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(p[c], expected) << x << "," << r;
                EXPECT_EQ(q[c], expected) << x << "," << r;
            }
            EXPECT_EQ(p[3], kUntouched); // the bottom-up form leaves the fourth byte
            EXPECT_EQ(q[3], 255);        // the top-down form makes it opaque
        }
    }
    // Memory row 0 of the bottom-up picture is the frame's last row.
    EXPECT_EQ(bottomUp.bits[0], 0);
    EXPECT_EQ(bottomUp.bits[4], 0);
}

// Chroma is read with each plane's own stride, and 24-bit row padding is
// never written.
// A 1 x 1 picture is its own bottom-right pixel of an odd-by-odd size: no
// conversion writes it, and none reads past its one sample.
TEST(ColorConvert, OnePixelPicturesConvertNothing)
{
    Frame f(1, 1, 0, 0, 200);
    Dib dib(1, 1, 32);
    Yuv420ToRgb32(dib.bits.data(), 1, 1, f.Planes());
    Yuv420ToRgb24(dib.bits.data(), 1, 1, f.Planes());
    EXPECT_EQ(dib.bits, std::vector<BYTE>(4, kUntouched));
    Frame out(1, 1);
    Rgb32ToYuv420(out.Planes(), 1, 1, dib.bits.data());
    EXPECT_EQ(out.Y(0, 0), kUntouched);
    EXPECT_EQ(out.U(0, 0), kUntouched);
}

TEST(ColorConvert, ChromaStridesAndRowPaddingAreHonoured)
{
    Frame f(5, 4, 3, 0, 16);
    f.u.assign(f.u.size(), 128);
    // V with a stride of its own, wider than U's: its second row is red.
    std::vector<BYTE> v(16, 0);
    for (int i = 0; i < 3; ++i) {
        v[i] = 128;
        v[8 + i] = 240;
    }
    Yuv420Planes planes = f.Planes();
    planes.v = v.data();
    planes.vStride = 8;
    Dib dib(5, 4, 24);
    Yuv420ToRgb24(dib.bits.data(), 5, 4, planes);
    EXPECT_EQ(dib.Pixel(0, 0)[2], 0);
    EXPECT_EQ(dib.Pixel(0, 2)[2], 178);
    EXPECT_EQ(dib.Pixel(4, 3)[2], 178);  // the odd last column uses the last chroma column
    EXPECT_EQ(dib.bits[15], kUntouched); // padding of memory rows 0 and 3
    EXPECT_EQ(dib.bits[63], kUntouched);
}

TEST(ColorConvert, OddEdgesAverageTwoPixelsAndStayInsideThePlanes)
{
    // 5 x 3: red everywhere, the last column's lower pixel of the first row
    // pair blue, so the two-pixel block there mixes them.
    Dib dib(5, 3, 32);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 5; ++x) dib.Set(x, r, 255, 0, 0);
    dib.Set(4, 1, 0, 0, 255);
    Frame f(5, 3, 3, 1);
    Rgb32ToYuv420(f.Planes(), 5, 3, dib.bits.data());

    for (int r = 0; r < 3; ++r) {
        for (int x = 0; x < 5; ++x) {
            if (r == 2 && x == 4) continue;
            EXPECT_EQ(f.Y(x, r), (x == 4 && r == 1) ? 40 : 81) << x << "," << r;
        }
        for (int x = 5; x < 8; ++x) EXPECT_EQ(f.Y(x, r), kUntouched); // nothing past column 4
    }
    EXPECT_EQ(f.Y(4, 2), kUntouched); // bottom-right pixel of an odd-by-odd picture
    EXPECT_EQ(f.U(0, 0), 90);
    EXPECT_EQ(f.V(0, 0), 239);
    EXPECT_EQ(f.U(2, 0), 164); // (u_red + u_blue + 256) >> 1
    EXPECT_EQ(f.V(2, 0), 174);
    EXPECT_EQ(f.U(1, 1), 90); // last row, pairs of columns
    EXPECT_EQ(f.U(2, 1), kUntouched);
    EXPECT_EQ(f.U(3, 0), kUntouched); // chroma stride padding

    std::vector<BYTE> alpha(static_cast<size_t>(f.yStride) * 3, kUntouched);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 5; ++x) dib.Pixel(x, r)[3] = static_cast<BYTE>(r * 10 + x);
    Rgb32ToYuva420(f.Planes(), alpha.data(), 5, 3, dib.bits.data());
    EXPECT_EQ(alpha[0], 0);
    EXPECT_EQ(alpha[static_cast<size_t>(2) * f.yStride + 4], 24);
    EXPECT_EQ(alpha[5], kUntouched);
}

// Noise through the picture-to-frame conversions, whichever vector width the
// machine runs them with, against the 14-bit formulas written out: every
// luma, every block's mean of four and every odd edge's mean of two, at
// widths on either side of a vector's length.
TEST(ColorConvert, NoiseToFrameMatchesTheFormulasAtEveryWidth)
{
    auto luma = [](const BYTE* p) { return ((4211 * p[2] + 8258 * p[1] + 1606 * p[0]) >> 14) + 16; };
    auto uTerm = [](const BYTE* p) { return (7193 * p[0] - 2425 * p[2] - 4768 * p[1]) >> 14; };
    auto vTerm = [](const BYTE* p) { return (7193 * p[2] - 6029 * p[1] - 1163 * p[0]) >> 14; };
    unsigned seed = 12345;
    for (const int bitCount : {24, 32}) {
        for (const auto& [width, height] : {std::pair{1, 1}, {2, 2}, {7, 3}, {31, 5}, {33, 6}, {64, 4}, {97, 9}}) {
            Dib dib(width, height, bitCount);
            for (BYTE& b : dib.bits) b = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 16);
            Frame f(width, height, 3, 2);
            if (bitCount == 24) {
                Rgb24ToYuv420(f.Planes(), width, height, dib.bits.data());
            } else {
                Rgb32ToYuv420(f.Planes(), width, height, dib.bits.data());
            }
            const auto where = ::testing::Message() << bitCount << " bits " << width << "x" << height;
            for (int r = 0; r < height; ++r) {
                for (int x = 0; x < width; ++x) {
                    const bool converted = !(r == height - 1 && (height & 1) && x == width - 1 && (width & 1));
                    ASSERT_EQ(f.Y(x, r), converted ? luma(dib.Pixel(x, r)) : kUntouched)
                        << where << " " << x << "," << r;
                }
            }
            for (int cy = 0; cy < (height + 1) / 2; ++cy) {
                for (int cx = 0; cx < (width + 1) / 2; ++cx) {
                    std::vector<const BYTE*> block;
                    for (int i = 0; i < 4; ++i) {
                        const int x = 2 * cx + (i & 1);
                        const int r = 2 * cy + (i >> 1);
                        if (x < width && r < height) block.push_back(dib.Pixel(x, r));
                    }
                    if (block.size() == 1) {
                        EXPECT_EQ(f.U(cx, cy), kUntouched) << where;
                        continue;
                    }
                    int u = 0, v = 0;
                    for (const BYTE* p : block) {
                        u += uTerm(p);
                        v += vTerm(p);
                    }
                    const int shift = block.size() == 4 ? 2 : 1;
                    ASSERT_EQ(f.U(cx, cy), (u + (256 << (shift - 1))) >> shift)
                        << where << " block " << cx << "," << cy;
                    ASSERT_EQ(f.V(cx, cy), (v + (256 << (shift - 1))) >> shift)
                        << where << " block " << cx << "," << cy;
                }
            }
        }
    }
}

TEST(ColorConvert, TopDownRowsAndPixelwiseFormsKeepTheirOrder)
{
    std::vector<BYTE> rows(2 * 2 * 4, 0);
    rows[0] = rows[1] = rows[2] = 255; // top-left white, the rest black
    Frame f(2, 2);
    Rgb32TopDownToYuv420(f.Planes(), 2, 2, rows.data());
    EXPECT_EQ(f.Y(0, 0), 235);
    EXPECT_EQ(f.Y(1, 1), 16);

    // Pixelwise: even sizes only; an odd last row and column stay unwritten.
    Dib dib(3, 3, 24);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 3; ++x) dib.Set(x, r, 255, 0, 0);
    Frame g(3, 3);
    Rgb24ToYuv420Pixelwise(g.Planes(), 3, 3, dib.bits.data());
    EXPECT_EQ(g.Y(1, 1), 81);
    EXPECT_EQ(g.U(0, 0), 90);
    EXPECT_EQ(g.V(0, 0), 240);
    EXPECT_EQ(g.Y(2, 0), kUntouched);
    EXPECT_EQ(g.Y(0, 2), kUntouched);
    Dib back(3, 3, 24);
    Yuv420ToRgb24Pixelwise(back.bits.data(), 3, 3, g.Planes());
    EXPECT_EQ(back.Pixel(0, 0)[2], 254);
    EXPECT_EQ(back.Pixel(1, 1)[0], 0);
    EXPECT_EQ(back.Pixel(2, 2)[0], kUntouched);
}

TEST(ColorConvert, PackedRowsConvertAndSwapOrders)
{
    // Three pixels: red, red, white. The first pair shares chroma; the odd
    // last column writes its luma in both halves and its own chroma.
    Dib dib(3, 1, 24);
    dib.Set(0, 0, 255, 0, 0);
    dib.Set(1, 0, 255, 0, 0);
    dib.Set(2, 0, 255, 255, 255);
    std::vector<BYTE> yuyv(8, kUntouched);
    Rgb24ToPacked422(yuyv.data(), 8, 0, 0, 3, 1, PACKED_YUYV, dib.bits.data(), 1, dib.stride, 0, 0);
    EXPECT_EQ(yuyv, (std::vector<BYTE>{81, 90, 81, 239, 235, 128, 235, 128}));

    std::vector<BYTE> uyvy(8, 0);
    CopyPacked422(uyvy.data(), 8, 4, 1, PACKED_UYVY, yuyv.data(), 8, PACKED_YUYV, 0, 0);
    EXPECT_EQ(uyvy, (std::vector<BYTE>{90, 81, 239, 81, 128, 235, 128, 235}));

    Dib back(3, 1, 24);
    Packed422ToRgb24(back.bits.data(), 1, back.stride, 0, 0, 3, 1, uyvy.data(), 8, PACKED_UYVY, 0, 0);
    EXPECT_EQ(back.Pixel(0, 0)[2], 252); // V of the pair is 239
    EXPECT_EQ(back.Pixel(1, 0)[1], 0);
    EXPECT_EQ(back.Pixel(2, 0)[0], 254);

    // Two packed rows into 4:2:0 and back: chroma is the mean of the rows.
    const std::vector<BYTE> packed = {50, 100, 60, 200, 70, 120, 80, 220}; // YUYV, 2 x 2
    Frame f(2, 2);
    Packed422ToYuv420(f.Planes(), 0, 0, 2, 2, packed.data(), 4, PACKED_YUYV, 0);
    EXPECT_EQ((std::vector<BYTE>{f.Y(0, 0), f.Y(1, 0), f.Y(0, 1), f.Y(1, 1)}), (std::vector<BYTE>{50, 60, 70, 80}));
    EXPECT_EQ(f.U(0, 0), 110);
    EXPECT_EQ(f.V(0, 0), 210);
    std::vector<BYTE> out(8, 0);
    Yuv420ToPacked422(out.data(), 4, 0, 2, 2, PACKED_YUYV, f.Planes(), 0, 0);
    EXPECT_EQ(out, (std::vector<BYTE>{50, 110, 60, 210, 70, 110, 80, 210}));
}

TEST(ColorConvert, CopyYuv420RectCopiesRowPairsAndTheirChroma)
{
    Frame src(6, 4, 0, 0, 0);
    for (size_t i = 0; i < src.y.size(); ++i) src.y[i] = static_cast<BYTE>(i);
    for (size_t i = 0; i < src.u.size(); ++i) src.u[i] = static_cast<BYTE>(100 + i);
    src.v = src.u;
    Frame dst(6, 4);
    CopyYuv420Rect(dst.Planes(), 2, 0, 4, 3, src.Planes(), 0, 0);
    EXPECT_EQ(dst.Y(2, 0), 0);
    EXPECT_EQ(dst.Y(5, 2), 15);
    EXPECT_EQ(dst.Y(2, 3), kUntouched); // end row
    EXPECT_EQ(dst.Y(1, 0), kUntouched);
    EXPECT_EQ(dst.U(1, 0), 100);
    EXPECT_EQ(dst.U(2, 1), 104);
    EXPECT_EQ(dst.U(0, 0), kUntouched);
}

// FFmpeg's own conversion of the same frame agrees within rounding, with the
// two colours in the right rows. (The odd edges are checked by hand above:
// FFmpeg filters chroma over the picture's edges where we take the block's.)
TEST(ColorConvert, AgreesWithFfmpeg)
{
    testsupport::TempFolder tmp;
    const std::string yuv = tmp.File("frame.yuv");
    const std::string bgr = tmp.File("frame.bgr");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=0xCC3311:s=32x8:d=1,format=rgb24", "-f", "lavfi",
                                     "-i", "color=c=0x2255EE:s=32x10:d=1,format=rgb24", "-filter_complex",
                                     "[0][1]vstack,format=yuv420p", "-frames:v", "1", "-f", "rawvideo", yuv}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "32x18", "-i", yuv, "-pix_fmt",
                                     "bgr24", "-f", "rawvideo", bgr}));
    std::vector<std::uint8_t> planes, reference;
    ASSERT_TRUE(base::ReadFileBytes(yuv, planes));
    ASSERT_TRUE(base::ReadFileBytes(bgr, reference));
    ASSERT_EQ(planes.size(), size_t{32 * 18 * 3 / 2});
    ASSERT_EQ(reference.size(), size_t{32 * 18 * 3});

    const Yuv420Planes frame{planes.data(), planes.data() + 32 * 18, planes.data() + 32 * 18 + 16 * 9, 32, 16, 16};
    Dib dib(32, 18, 24);
    Yuv420ToRgb24(dib.bits.data(), 32, 18, frame);
    for (int r = 0; r < 18; ++r) {
        if (r >= 6 && r <= 9) continue; // FFmpeg interpolates chroma across the seam
        for (int x = 0; x < 32; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int ours = dib.Pixel(x, r)[c];
                const int theirs = reference[static_cast<size_t>(r * 32 + x) * 3 + c];
                ASSERT_NEAR(ours, theirs, 2) << x << "," << r << " channel " << c;
            }
        }
    }
    EXPECT_NEAR(dib.Pixel(0, 0)[2], 0xCC, 2);
    EXPECT_NEAR(dib.Pixel(0, 17)[0], 0xEE, 2);
}

TEST(YuvPicture, RecordsInOneBlock)
{
    YuvPicture* p = NewYuvPicture(5, 3, true, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->format, YUV_FORMAT_420);
    EXPECT_EQ((std::array<int, 3>{p->yStride, p->uStride, p->vStride}), (std::array<int, 3>{5, 3, 3}));
    EXPECT_EQ(p->v, p->y + 15); // Y, then V, then U, then alpha
    EXPECT_EQ(p->u, p->v + 6);
    EXPECT_EQ(p->a, p->u + 6);
    EXPECT_EQ(p->y[14], 16);
    EXPECT_EQ(p->u[5], 128);
    EXPECT_EQ(p->a[14], 255);

    // Without a pool there are no 4:4:4 planes.
    EXPECT_EQ(NewYuv444Picture(*p, true), nullptr);
    ASSERT_TRUE(PoolInit(4096));
    p->u[0] = 90;
    p->v[2] = 240;
    YuvPicture* full = NewYuv444Picture(*p, true);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->format, YUV_FORMAT_444);
    EXPECT_EQ(full->uStride, 5);
    EXPECT_EQ(full->u[0], 90);
    EXPECT_EQ(full->u[6], 90);  // (1, 1) shares chroma (0, 0)
    EXPECT_EQ(full->v[4], 240); // chroma column 2 widened
    EXPECT_EQ(full->v[5 + 4], 240);
    EXPECT_EQ(full->y[14], 16);
    EXPECT_EQ(full->a[0], 255);
    FreeYuv444Picture(full);
    FreeYuvPicture(p);
    PoolDone();
}

TEST(YuvPicture, PoolTakesGapsFromTheTopAndFallsBackToTheHeap)
{
    EXPECT_EQ(PoolAlloc(16), nullptr);
    ASSERT_TRUE(PoolInit(100));
    EXPECT_FALSE(PoolInit(100));
    BYTE* a = PoolAlloc(40);
    BYTE* b = PoolAlloc(40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, a + 44);       // a length word, then the block
    BYTE* heap = PoolAlloc(40); // no gap larger than 48 is left
    ASSERT_NE(heap, nullptr);
    EXPECT_TRUE(heap < a || heap > a + 100);
    PoolRelease(heap);
    PoolRelease(a);
    BYTE* again = PoolAlloc(30); // the freed gap below b
    EXPECT_EQ(again, a);
    PoolRelease(again);
    PoolRelease(b);
    PoolDone();
    EXPECT_EQ(PoolAlloc(16), nullptr);
}

} // namespace
