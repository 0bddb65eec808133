/*
 * Draws with GDI calls and checks the result, mostly by reading single pixels back. Most tests
 * draw into a Canvas, a memory DC with its own bitmap, whose bits can be read directly; the window
 * tests draw through window DCs and read from the window or the screen instead. Other tests check
 * measured text, regions and how long handles stay valid. Each test first sets up the application,
 * directly or through the window class, before it makes GDI objects. Pens, brushes and bitmaps are
 * selected out of a DC before they are deleted.
 */
#include <gtest/gtest.h>

#include "TestWindows.h"

namespace {

// A memory DC on a 32-bit bitmap filled white, with pixel read-back.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    // The bitmap the DC came with; the destructor needs it to free the canvas's own bitmap.
    HGDIOBJ old;
    explicit Canvas(int w = 20, int h = 20)
    {
        BITMAPINFO bi;
        bi.bmiHeader.biWidth = w;
        // A negative height makes a top-down bitmap: row 0 is the top one, which the index in At
        // relies on.
        bi.bmiHeader.biHeight = -h;
        // Members are initialised before this body runs, even those declared further down, so the
        // null for `bits` is not written over the pointer stored here.
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        width = w;
    }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Drops the top byte, which is not part of the colour. There is no range check, so x and y
    // must lie inside the canvas.
    DWORD At(int x, int y) const { return bits[y * width + x] & 0x00FFFFFF; }
    DWORD* bits = nullptr;
    int width;
};

// Values as they lie in the bitmap, with red in the high byte. RGB() builds the opposite order:
// RGB(255, 0, 0) is 0x0000FF, yet it reads back as kRed.
constexpr DWORD kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

TEST(GdiTest, RectanglesAndLinesCoverGdiPixels)
{
    win32::EnsureApplication();
    Canvas c;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(c.dc, red);
    Rectangle(c.dc, 2, 2, 8, 8);
    EXPECT_EQ(c.At(2, 2), kBlack); // pen outline, top-left corner
    EXPECT_EQ(c.At(7, 7), kBlack); // last pixel inside right/bottom
    EXPECT_EQ(c.At(8, 8), kWhite); // right and bottom edges excluded
    EXPECT_EQ(c.At(4, 4), kRed);   // brush inside

    MoveToEx(c.dc, 0, 12, nullptr);
    LineTo(c.dc, 10, 12);
    EXPECT_EQ(c.At(0, 12), kBlack);
    EXPECT_EQ(c.At(9, 12), kBlack);
    EXPECT_EQ(c.At(10, 12), kWhite); // the end point is not drawn
    POINT pos;
    GetCurrentPositionEx(c.dc, &pos);
    EXPECT_EQ(pos.x, 10);
    MoveToEx(c.dc, 0, 14, nullptr);
    LineTo(c.dc, 4, 18);
    // The diagonal covers (0, 14), (1, 15), (2, 16) and (3, 17); its end point (4, 18) stays white
    // like that of the flat line.
    EXPECT_EQ(c.At(2, 16), kBlack);
    EXPECT_EQ(c.At(4, 18), kWhite);

    RECT r{12, 0, 16, 4};
    // The frame is one pixel wide and drawn with the brush, inside the rectangle: columns 12 to
    // 15, with (13, 1) already in the untouched middle.
    FrameRect(c.dc, &r, red);
    EXPECT_EQ(c.At(12, 0), kRed);
    EXPECT_EQ(c.At(15, 3), kRed);
    EXPECT_EQ(c.At(13, 1), kWhite);

    // Without a pen the ellipse has no black outline. Its box corner (10, 10) lies outside the
    // curve and keeps the background.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    Ellipse(c.dc, 10, 10, 20, 20);
    EXPECT_EQ(c.At(15, 15), kRed);
    EXPECT_EQ(c.At(10, 10), kWhite);
    // Takes the red brush out of the DC so that it can be deleted.
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(GdiTest, OriginsClipsAndSavedStates)
{
    win32::EnsureApplication();
    Canvas c;
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    int saved = SaveDC(c.dc);
    // The origin is moved first, so the clip is given in the new coordinates: 0 to 3 becomes
    // pixels 5 to 7. The fill asks for 10 by 10 but reaches only those.
    SetViewportOrgEx(c.dc, 5, 5, nullptr);
    IntersectClipRect(c.dc, 0, 0, 3, 3);
    RECT r{0, 0, 10, 10};
    FillRect(c.dc, &r, blue);
    EXPECT_EQ(c.At(5, 5), kBlue);
    EXPECT_EQ(c.At(7, 7), kBlue);
    EXPECT_EQ(c.At(8, 8), kWhite); // clipped
    EXPECT_EQ(c.At(4, 4), kWhite); // moved by the origin
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    // The clip box comes back in logical units, so its right side is 3 and not 8.
    EXPECT_EQ(box.right, 3);
    // Undoes both the origin and the clip, so the next calls count from the bitmap's corner again.
    RestoreDC(c.dc, saved);
    // Cuts out columns 0 to 9, and the rectangle to fill lies wholly inside them, so nothing may
    // be painted.
    ExcludeClipRect(c.dc, 0, 0, 10, 20);
    FillRect(c.dc, &r, blue);
    EXPECT_EQ(c.At(1, 1), kWhite);
    // A null region removes the clip; the same fill now shows.
    SelectClipRgn(c.dc, nullptr);
    FillRect(c.dc, &r, blue);
    EXPECT_EQ(c.At(1, 1), kBlue);
    DeleteObject(blue);
}

TEST(GdiTest, BlitsWithRasterOperationsAndMasks)
{
    win32::EnsureApplication();
    Canvas src(8, 8), dst(8, 8);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 8, 8};
    FillRect(src.dc, &all, red);
    RECT half{0, 0, 4, 8};
    // The source is now black in columns 0 to 3 and red in 4 to 7, which is why the checks below
    // look at x = 1 and x = 6.
    FillRect(src.dc, &half, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    BitBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(1, 1), kBlack);
    EXPECT_EQ(dst.At(6, 1), kRed);
    BitBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, SRCINVERT); // x ^ x = 0
    EXPECT_EQ(dst.At(6, 1), kBlack);
    BitBlt(dst.dc, 0, 0, 8, 8, nullptr, 0, 0, WHITENESS);
    EXPECT_EQ(dst.At(3, 3), kWhite);
    BitBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, SRCAND); // white & src = src
    EXPECT_EQ(dst.At(6, 1), kRed);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(dst.dc, green);
    PatBlt(dst.dc, 0, 0, 2, 2, PATCOPY);
    EXPECT_EQ(dst.At(1, 1), kGreen);
    // Inverting each channel turns green 0x00FF00 into 0xFF00FF.
    PatBlt(dst.dc, 0, 0, 2, 2, DSTINVERT);
    EXPECT_EQ(dst.At(1, 1), 0xFF00FFu);

    // Mask: the source is copied only where the monochrome mask is black.
    BitBlt(dst.dc, 0, 0, 8, 8, nullptr, 0, 0, WHITENESS);
    HBITMAP mask = CreateBitmap(8, 8, 1, 1, nullptr); // all black
    HDC maskDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    RECT top{0, 0, 8, 4};
    FillRect(maskDc, &top, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The mask is taken out of its DC before it is used as a mask by another call.
    SelectObject(maskDc, oldMask);
    DeleteDC(maskDc);
    // The top byte of the code, 0xCC, copies the source where the mask is 0; the next byte, 0xAA,
    // keeps the destination where the mask is 1.
    MaskBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, mask, 0, 0, 0xCCAA0000);
    EXPECT_EQ(dst.At(6, 1), kWhite); // mask white: destination kept
    EXPECT_EQ(dst.At(6, 6), kRed);   // mask black: source copied
    DeleteObject(mask);

    // Stretching doubles each source pixel.
    Canvas big(16, 16);
    // Source column 3, the last black one, fills columns 6 and 7; column 4, the first red one,
    // fills 8 and 9. The edge therefore lies between 7 and 8.
    StretchBlt(big.dc, 0, 0, 16, 16, src.dc, 0, 0, 8, 8, SRCCOPY);
    EXPECT_EQ(big.At(7, 3), kBlack);
    EXPECT_EQ(big.At(8, 3), kRed);

    // Constant alpha of half blends red over white.
    BitBlt(dst.dc, 0, 0, 8, 8, nullptr, 0, 0, WHITENESS);
    BLENDFUNCTION bf;
    // With alpha 128 of 255 the red channel stays 255, as both sides have it. Blue is 0 from the
    // source plus 255 * 127 / 255 = 127 from the white, with 1 allowed for rounding.
    bf.SourceConstantAlpha = 128;
    AlphaBlend(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 8, 8, bf);
    DWORD p = dst.At(6, 6);
    EXPECT_EQ((p >> 16) & 0xFF, 255u);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);

    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(green);
    DeleteObject(red);
}

TEST(GdiTest, TextBoundsMatchMeasuring)
{
    win32::EnsureApplication();
    Canvas c(200, 60);
    LOGFONTW lf;
    // A negative height asks for a character height of 16 pixels; the full line may be taller, so
    // the check on cy is "at least".
    lf.lfHeight = -16;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(c.dc, font);
    SIZE size;
    GetTextExtentPoint32W(c.dc, u"Hello", 5, &size);
    EXPECT_GT(size.cx, 10);
    EXPECT_GE(size.cy, 16);
    RECT calc{10, 10, 10, 10};
    // DT_CALCRECT only measures: it draws nothing and sets the rectangle from its top-left corner,
    // which stays at (10, 10).
    DrawTextW(c.dc, u"Hello", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right - calc.left, size.cx);
    EXPECT_EQ(calc.bottom - calc.top, size.cy);

    RECT drawn = calc;
    // Without a filled text background, each pixel that is not white belongs to a letter.
    SetBkMode(c.dc, TRANSPARENT);
    DrawTextW(c.dc, u"Hello", -1, &drawn, DT_SINGLELINE);
    int inside = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (c.At(x, y) == kWhite) continue;
            // Allows one pixel to the left and right of the measured box, but none above or below.
            bool in = x >= calc.left - 1 && x < calc.right + 1 && y >= calc.top && y < calc.bottom;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);

    // Word breaks: two lines for a box narrower than the text.
    RECT narrow{0, 0, size.cx + 2, 0};
    // The box has room for one word and 2 pixels more, so the second word wraps. The result is the
    // height of both lines.
    int h = DrawTextW(c.dc, u"Hello Hello", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h, 2 * size.cy);
    EXPECT_EQ(narrow.right, size.cx) << "the widest line, not the box";
    // A box wider than the text shrinks to it: a hint or a message box
    // measured against a third of the screen is as wide as its words.
    RECT wide{0, 0, 430, 0};
    EXPECT_EQ(DrawTextW(c.dc, u"Hello", -1, &wide, DT_CALCRECT | DT_WORDBREAK), size.cy);
    EXPECT_EQ(wide.right, size.cx);
    // A prefix is not measured.
    RECT pref{0, 0, 0, 0};
    DrawTextW(c.dc, u"&Hello", -1, &pref, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(pref.right, size.cx);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// The usual way out of a memory DC: its first bitmap selected back, then the
// drawn-on bitmap deleted before the DC. Also when the DC goes first.
TEST(GdiTest, ABitmapTakenOutOfAMemoryDcByItsFirstBitmapIsDeleted)
{
    win32::EnsureApplication();
    for (bool dcFirst : {false, true}) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
        // Selecting returns the previous object, here the bitmap the DC was created with. It is
        // the only way to get that handle for the swap back.
        HGDIOBJ first = SelectObject(dc, bitmap);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(SelectObject(dc, first), bitmap);
        if (dcFirst) EXPECT_TRUE(DeleteDC(dc));
        EXPECT_TRUE(DeleteObject(bitmap)) << dcFirst;
        // Type 0 means the handle no longer names a live object.
        EXPECT_EQ(GetObjectType(bitmap), 0u) << dcFirst;
        if (!dcFirst) EXPECT_TRUE(DeleteDC(dc));
        // The first bitmap is the DC's: it goes with the DC, never on its own.
        EXPECT_EQ(GetObjectType(first), 0u) << dcFirst;
    }
}

TEST(GdiTest, RegionsCombine)
{
    win32::EnsureApplication();
    // The squares overlap from 5 to 10 in both directions; the points in the table are chosen
    // around that overlap.
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // `type` is the expected result of CombineRgn: an overlap is one rectangle, the other three
    // shapes need several. `in` must lie inside the result and `out` outside it. For RGN_OR, (12,
    // 2) is in neither square; for RGN_XOR, (6, 6) is in both.
    struct Case {
        int mode;
        int type;
        POINT in, out;
    } cases[] = {{RGN_AND, SIMPLEREGION, {6, 6}, {2, 2}},
                 {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
                 {RGN_DIFF, COMPLEXREGION, {2, 2}, {6, 6}},
                 {RGN_XOR, COMPLEXREGION, {12, 12}, {6, 6}}};
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.type) << c.mode;
        EXPECT_TRUE(PtInRegion(r, c.in.x, c.in.y)) << c.mode;
        EXPECT_FALSE(PtInRegion(r, c.out.x, c.out.y)) << c.mode;
    }
    RECT box;
    // r still holds the result of the last case, so the overlap is built again. Its box is 5 to
    // 10, and moving it by 10 gives 15 to 20, which contains x = 16.
    CombineRgn(r, a, b, RGN_AND);
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    OffsetRgn(r, 10, 0);
    EXPECT_TRUE(PtInRegion(r, 16, 6));
    // Combining needs a second source region; without one the call reports an error, which is 0.
    EXPECT_FALSE(CombineRgn(r, a, nullptr, RGN_AND));
    // Corners are rounded with a 10-pixel ellipse, so the box corner is cut off while the middle
    // stays inside.
    HRGN round = CreateRoundRectRgn(0, 0, 20, 20, 10, 10);
    EXPECT_FALSE(PtInRegion(round, 0, 0));
    EXPECT_TRUE(PtInRegion(round, 10, 10));
    for (HRGN h : {a, b, r, round}) DeleteObject(h);
    EXPECT_EQ(GetObjectType(a), 0u);
}

TEST(GdiTest, WindowAndClientDcsDrawAtTheirOrigins)
{
    using namespace testwin;
    TestClass();
    HWND wnd = CreateWindowExW(0, TestClass(), u"", WS_POPUP | WS_BORDER, 0, 0, 30, 30, nullptr, nullptr, nullptr,
                               nullptr);
    HWND child = CreateWindowExW(0, TestClass(), u"", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, wnd, nullptr, nullptr,
                                 nullptr);
    HDC dc = GetDC(child);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Starts outside the child and ends far beyond it, so it would spill over the parent if the DC
    // did not clip.
    RECT big{-5, -5, 100, 100};
    FillRect(dc, &big, red); // clipped to the child's client area
    ReleaseDC(child, dc);
    EXPECT_EQ(Pixel(wnd, 6, 6), kRed); // 1 (border) + 5
    // The child is 10 wide and starts at 6 in window coordinates, so 15 is its last pixel and 16
    // belongs to the parent.
    EXPECT_EQ(Pixel(wnd, 15, 15), kRed);
    EXPECT_NE(Pixel(wnd, 16, 16), kRed);
    EXPECT_NE(Pixel(wnd, 5, 5), kRed);
    HDC wdc = GetWindowDC(wnd);
    // A window DC starts at the outer corner, so (0, 0) is on the border, which a client DC does
    // not reach.
    SetPixel(wdc, 0, 0, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(wdc, 0, 0), RGB(0, 0, 255));
    ReleaseDC(wnd, wdc);
    EXPECT_EQ(Pixel(wnd, 0, 0), kBlue);
    QImage grabbed = win32::GrabWindow(child);
    EXPECT_EQ(grabbed.size(), QSize(10, 10));
    DeleteObject(red);
    DestroyWindow(wnd);
}

} // namespace

namespace {

TEST(GdiTest, ScreenDcShowsTheTopLevelWindows)
{
    using namespace testwin;
    TestClass();
    HWND wnd = CreateWindowExW(0, TestClass(), u"", WS_POPUP | WS_VISIBLE, 50, 40, 20, 20, nullptr, nullptr, nullptr,
                               nullptr);
    HDC dc = GetDC(wnd);
    RECT r{0, 0, 20, 20};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
    ReleaseDC(wnd, dc);
    // Copying the screen under the window gives what the window shows.
    Canvas copy(20, 20);
    HDC screen = GetDC(nullptr);
    // The source position (50, 40) is the window's place on the screen, so pixel (10, 10) of the
    // copy is the middle of the window.
    BitBlt(copy.dc, 0, 0, 20, 20, screen, 50, 40, SRCCOPY);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(copy.At(10, 10), kRed);
    DestroyWindow(wnd);
}

} // namespace
