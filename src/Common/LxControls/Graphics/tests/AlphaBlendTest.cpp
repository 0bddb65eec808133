/*
 * Checks the alpha-blending functions first on single pixels and rows, then through device
 * contexts and bitmaps. The pixel tests compare against PackedMix and PackedConstant, which
 * restate the arithmetic independently, and mostly run through whole byte ranges. The device
 * context and bitmap tests take their expected values from the pixel functions themselves, so
 * their results mean something only while the pixel tests hold. DibDc supplies the surfaces whose
 * pixels can be read directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "LxControls/AlphaBlend.h"
#include "vcl/Graphics.h"
#include "win32/Surface.h"
#include "win32/Windows.h"

using namespace lx;

namespace {

// Puts the same byte in all four channels, 0x12 becoming 0x12121212, so that one comparison checks
// every channel. The value must lie in 0 to 255, or it would carry into the next byte.
DWORD Replicate(int v)
{
    return static_cast<DWORD>(v) * 0x01010101u;
}

// The per-byte formulas as the blending contract words them, in 16-bit words.
int PackedMix(int f, int b, int w)
{
    // This equals f * w + b * (256 - w) + 128, at most 255 * 256 + 128 = 65408, so the 16-bit word
    // never wraps. The 128 rounds to nearest. Weight 255 is not a full copy: f 0 over b 255 gives
    // 383 >> 8 = 1.
    uint16_t t = static_cast<uint16_t>((f - b) * w + b * 256 + 128);
    return t >> 8;
}
int PackedConstant(int s, int d, int a)
{
    // There is no rounding term here, so results are cut downwards: s 255 over d 0 at a 128 gives
    // 32640 >> 8 = 127, where PackedMix would give 128.
    uint16_t t = static_cast<uint16_t>(256 * d + a * (s - d));
    return t >> 8;
}

TEST(AlphaBlendPixels, MixPixelFollowsThePackedArithmeticForEveryTriple)
{
    for (int f = 0; f < 256; ++f)
        for (int b = 0; b < 256; ++b)
            for (int w = 0; w < 256; ++w) {
                DWORD got = MixPixel(Replicate(f), Replicate(b), static_cast<BYTE>(w));
                ASSERT_EQ(got, Replicate(PackedMix(f, b, w))) << f << " " << b << " " << w;
            }
}

TEST(AlphaBlendPixels, BlendPixelMixesByTheForegroundAlpha)
{
    // With the same byte in every channel the foreground's alpha is f as well, which is why f is
    // also passed as the weight.
    for (int f = 0; f < 256; ++f)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(BlendPixel(Replicate(f), Replicate(b)), Replicate(PackedMix(f, b, f))) << f << " " << b;
}

TEST(AlphaBlendPixels, MasterBlendKeepsAlphaAndFollowsTheWeightRuleForEveryTriple)
{
    // The foreground byte is its own alpha, so weight and bytes vary together.
    for (int f = 0; f < 256; ++f)
        for (int b = 0; b < 256; ++b)
            for (int m = 0; m < 256; ++m) {
                // Adding 1 makes master 255 leave the alpha as it is, while master 0 gives weight
                // 0 even for alpha 255. For f 128 and m 128 the weight is 16512 >> 8 = 64.
                int w = (f * (m + 1)) >> 8;
                // PackedMix at weight 0 also yields b, so the branch spells out the rule without
                // changing the number.
                DWORD want = w == 0 ? Replicate(b) : Replicate(PackedMix(f, b, w));
                ASSERT_EQ(BlendPixelMaster(Replicate(f), Replicate(b), static_cast<BYTE>(m)), want)
                    << f << " " << b << " " << m;
            }
}

TEST(AlphaBlendPixels, ConstantRowFollowsItsFormulaForEveryTriple)
{
    std::vector<DWORD> src(256), dst(256);
    for (int s = 0; s < 256; ++s)
        for (int a = 0; a < 256; ++a) {
            // One row carries all 256 destination bytes, so a single call covers every d for this
            // s and a. It has to be refilled each time because the blend overwrites it.
            for (int d = 0; d < 256; ++d) {
                src[d] = Replicate(s);
                dst[d] = Replicate(d);
            }
            BlendRowConstant(src.data(), dst.data(), 256, static_cast<BYTE>(a));
            for (int d = 0; d < 256; ++d)
                ASSERT_EQ(dst[d], Replicate(PackedConstant(s, d, a))) << s << " " << d << " " << a;
        }
}

TEST(AlphaBlendPixels, ConstantRowBiasSaturates)
{
    // Equal source and destination make the blend itself return 200, so only the bias moves the
    // result: 300 is held at 255, and below 10 - 100 = -90 is held at 0.
    DWORD src = Replicate(200), dst = Replicate(200);
    BlendRowConstant(&src, &dst, 1, 255, 100);
    EXPECT_EQ(dst, Replicate(255));
    dst = Replicate(10);
    src = Replicate(10);
    BlendRowConstant(&src, &dst, 1, 255, -100);
    EXPECT_EQ(dst, 0u);
}

TEST(AlphaBlendPixels, RowEdgeCases)
{
    // Each case runs through both row functions from the same destination; master matters only to
    // BlendRowMaster.
    struct Case {
        DWORD src, dst;
        BYTE master;
        DWORD blendRow, blendRowMaster;
    } cases[] = {
        // Alpha 0 leaves the destination.
        {0x00FF0000, 0x80123456, 255, 0x80123456, 0x80123456},
        // Alpha 255 copies the source, its alpha included; master 0 gives weight 0.
        {0xFF00FF00, 0x10203040, 0, 0xFF00FF00, 0x10203040},
        // Master 255 with alpha 255 gives weight 255: the packed mix, not a copy.
        {0xFF000000, 0x00FFFFFF, 255, 0xFF000000, MixPixel(0xFF000000, 0x00FFFFFF, 255)},
    };
    for (const Case& c : cases) {
        DWORD d = c.dst;
        BlendRow(&c.src, &d, 1);
        EXPECT_EQ(d, c.blendRow);
        d = c.dst;
        BlendRowMaster(&c.src, &d, 1, c.master);
        EXPECT_EQ(d, c.blendRowMaster);
    }
    // Worked through PackedMix: alpha 255 over 0 gives 65153 >> 8 = 254, and colour 0 over 255
    // gives 383 >> 8 = 1.
    EXPECT_EQ(MixPixel(0xFF000000, 0x00FFFFFF, 255), 0xFE010101u);
    DWORD src = 0xFFFFFFFF, dst = 0;
    // Counts of 0 and below must write nothing; a single processed pixel would turn dst white.
    BlendRow(&src, &dst, 0);
    BlendRowMaster(&src, &dst, -1, 255);
    EXPECT_EQ(dst, 0u);
    DWORD half = Replicate(255), zero = 0;
    BlendRowConstant(&half, &zero, 1, 128);
    EXPECT_EQ(zero, Replicate(127));
}

// A memory DC holding a 32-bit DIB section filled with one pixel value.
struct DibDc {
    DibDc(int w, int h, DWORD fill)
    {
        BITMAPINFO info{};
        info.bmiHeader.biWidth = w;
        // A negative height makes the rows run from the top down, which At relies on when it takes
        // row y at y * width.
        info.bmiHeader.biHeight = -h;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<DWORD*>(p);
        width = w;
        std::fill(bits, bits + w * h, fill);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~DibDc()
    {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DWORD At(int x, int y) const { return bits[y * width + x]; }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    DWORD* bits;
    int width;
};

TEST(AlphaBlendDc, PerPixelAndConstantAlphaBetweenDibSections)
{
    win32::EnsureApplication();
    const DWORD fore = 0x80FF0000, back = 0xFF0000FF;
    // The last case has the alpha format 7, which is neither 0 nor AC_SRC_ALPHA: the call is
    // expected to return true and leave the destination as it was.
    struct Case {
        DWORD blend, want;
    } cases[] = {
        {kBlendPerPixelAlpha, MixPixel(fore, back, 0x80)},
        {PackBlend(AC_SRC_OVER, 0, 128, AC_SRC_ALPHA), BlendPixelMaster(fore, back, 128)},
        {PackBlend(AC_SRC_OVER, 0, 64, 0), 0}, // filled below from the constant row
        {PackBlend(AC_SRC_OVER, 0, 64, 7), back},
    };
    // The row function blends in place, so the expected value starts as the background and is then
    // blended over.
    BlendRowConstant(&fore, &(cases[2].want = back), 1, 64);
    for (const Case& c : cases) {
        DibDc src(4, 4, fore), dst(6, 6, back);
        SetWindowOrgEx(dst.dc, -1, -1, nullptr); // logical (0, 0) is pixel (1, 1)
        EXPECT_TRUE(AlphaBlendDC(dst.dc, 0, 0, 2, 2, src.dc, 1, 1, 2, 2, c.blend));
        EXPECT_EQ(dst.At(1, 1), c.want);
        EXPECT_EQ(dst.At(2, 2), c.want);
        // The 2 by 2 blend covers pixels (1, 1) to (2, 2), so these two are its nearest diagonal
        // neighbours and would show an offset or size that is off by one.
        EXPECT_EQ(dst.At(0, 0), back);
        EXPECT_EQ(dst.At(3, 3), back);
    }
}

TEST(AlphaBlendDc, RectanglesOutsideTheBitmapsAreCut)
{
    win32::EnsureApplication();
    DibDc src(4, 4, 0xFF00FF00), dst(4, 4, 0xFF000000);
    EXPECT_TRUE(AlphaBlendDC(dst.dc, 2, -2, 10, 10, src.dc, -3, 0, 10, 10, kBlendPerPixelAlpha));
    // Source column 0 (logical -3 + 3) lands on destination column 5: outside; nothing written out of bounds.
    EXPECT_EQ(dst.At(2, 0), 0xFF000000u);
    // An empty source rectangle is refused, unlike one that merely lies outside the bitmap.
    EXPECT_FALSE(AlphaBlendDC(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 0, 1, kBlendPerPixelAlpha));
}

TEST(AlphaBlendDc, StretchedSourceAndWindowDestination)
{
    win32::EnsureApplication();
    DibDc src(2, 2, 0x80FF0000), dst(8, 8, 0xFF0000FF);
    EXPECT_TRUE(AlphaBlendDC(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 2, 2, kBlendPerPixelAlpha));
    // The source has a single colour, so the scaling method cannot affect the value; the far
    // corner shows that the stretch reaches the whole destination.
    EXPECT_EQ(dst.At(7, 7), MixPixel(0x80FF0000, 0xFF0000FF, 0x80));

    // A window DC holds no DIB section: the blend goes through temporary bitmaps.
    WNDCLASSW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"LxBlendTestWindow";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, u"LxBlendTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
    HDC wdc = GetDC(wnd);
    int w = 0, h = 0;
    EXPECT_EQ(GetDCDibBits(wdc, w, h), nullptr);
    EXPECT_EQ(w, 0);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 10, 10};
    FillRect(wdc, &all, blue);
    DibDc red(3, 3, 0x80FF0000);
    EXPECT_TRUE(AlphaBlendDC(wdc, 2, 2, 3, 3, red.dc, 0, 0, 3, 3, kBlendPerPixelAlpha));
    COLORREF mixed = GetPixel(wdc, 3, 3);
    DWORD want = MixPixel(0x80FF0000, 0xFF0000FF, 0x80);
    // A COLORREF keeps red in its lowest byte while the pixel value keeps blue there, so the
    // channels are taken apart and put together again. The alpha is dropped, as GetPixel returns
    // none.
    EXPECT_EQ(mixed, RGB((want >> 16) & 0xFF, (want >> 8) & 0xFF, want & 0xFF));
    EXPECT_EQ(GetPixel(wdc, 1, 1), RGB(0, 0, 255));
    ReleaseDC(wnd, wdc);
    DeleteObject(blue);
    DestroyWindow(wnd);
}

TEST(AlphaBlendBitmaps, BlendBitmapRect)
{
    win32::EnsureApplication();
    vcl::TBitmap dest, src;
    dest.SetSize(4, 4);
    src.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            static_cast<DWORD*>(dest.ScanLine(y))[x] = 0xFF000000;
            static_cast<DWORD*>(src.ScanLine(y))[x] = 0xFFFFFFFF;
        }
    // A 24-bit source has to be refused with the destination untouched.
    src.PixelFormat = vcl::pf24bit;
    EXPECT_FALSE(BlendBitmapRect(&dest, &src, 0, 0, 0, 0, 4, 4, 255));
    EXPECT_EQ(static_cast<DWORD*>(dest.ScanLine(0))[0], 0xFF000000u);
    src.PixelFormat = vcl::pf32bit;
    // Reaches past both bitmaps: the rows and columns outside are left out.
    EXPECT_TRUE(BlendBitmapRect(&dest, &src, 2, 3, 1, 0, 10, 10, 127));
    // The blend starts at column 2 of row 3 in a 4 by 4 bitmap, so only two pixels remain of the
    // 10 by 10 asked for. The weight is (255 * 128) >> 8 = 127.
    DWORD blended = BlendPixelMaster(0xFFFFFFFF, 0xFF000000, 127);
    EXPECT_EQ(static_cast<DWORD*>(dest.ScanLine(3))[2], blended);
    EXPECT_EQ(static_cast<DWORD*>(dest.ScanLine(3))[3], blended);
    EXPECT_EQ(static_cast<DWORD*>(dest.ScanLine(2))[2], 0xFF000000u);
}

} // namespace
