// Scrolling a window's pixels, layered windows with per-pixel alpha, and
// DrawState's looks.
#include <gtest/gtest.h>

#include "TestWindows.h"

using namespace testwin;

namespace {

// Neither constant has an alpha byte, because Pixel(), Canvas::At() and Rgb() all clear the top
// byte before a comparison.
constexpr QRgb kWhite = 0xFFFFFF, kRed = 0xFF0000;

class SurfaceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The handler goes first: a test's lambda captures locals of its body by reference, and
        // those are gone by now, while destroying windows still sends messages.
        CurrentHandler() = nullptr;
        // Windows are destroyed in creation order, so a parent takes its child along before the
        // loop reaches the child's handle; IsWindow skips such handles.
        for (HWND w : created)
            if (IsWindow(w)) DestroyWindow(w);
        Pump();
    }
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD exStyle = 0)
    {
        HWND wnd = CreateWindowExW(exStyle, TestClass(), u"Surface", style, x, y, w, h, parent, nullptr, nullptr,
                                   nullptr);
        created.push_back(wnd);
        return wnd;
    }
    static void Fill(HWND wnd, RECT r, COLORREF colour)
    {
        HDC dc = GetDC(wnd);
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(wnd, dc);
    }
    std::vector<HWND> created;
};

TEST_F(SurfaceTest, ScrollWindowExMovesPixelsAndInvalidatesOnlyTheUncoveredStrip)
{
    std::vector<RECT> painted;
    // Returning true keeps WM_PAINT from DefWindowProcW, so the handler must call BeginPaint and
    // EndPaint itself. They validate the window; without them WM_PAINT would keep coming until
    // Pump hits its message limit.
    CurrentHandler() = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_PAINT) return false;
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        painted.push_back(ps.rcPaint);
        EndPaint(w, &ps);
        r = 0;
        return true;
    };
    HWND wnd = Make(WS_POPUP | WS_VISIBLE, 10, 10, 100, 100);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 50, 20, 20, wnd);
    Pump();
    // Drops the paint caused by showing the window, so that whatever is recorded later stems from
    // the scrolling.
    painted.clear();
    // The block covers rows 20 to 29. Scrolled up by 10 it covers rows 10 to 19, so (45, 15) turns
    // red and (45, 25) shows the white that was at row 35.
    Fill(wnd, RECT{40, 20, 50, 30}, RGB(255, 0, 0));

    HRGN update = CreateRectRgn(0, 0, 0, 0);
    RECT updateRect;
    EXPECT_EQ(ScrollWindowEx(wnd, 0, -10, nullptr, nullptr, update, &updateRect, SW_INVALIDATE | SW_SCROLLCHILDREN),
              SIMPLEREGION);
    EXPECT_EQ(Pixel(wnd, 45, 15), kRed); // moved up by 10
    EXPECT_EQ(Pixel(wnd, 45, 25), kWhite);
    // Moving 100 rows up by 10 leaves rows 90 to 99 without a source; the rectangle's bottom is
    // exclusive, hence 100.
    EXPECT_EQ(updateRect.top, 90);
    EXPECT_EQ(updateRect.bottom, 100);
    EXPECT_TRUE(PtInRegion(update, 50, 95));
    EXPECT_FALSE(PtInRegion(update, 50, 85));
    RECT childRect;
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.top, 10 + 40); // the child came along

    // Only the area of a scroll rectangle moves; children outside it stay.
    Fill(wnd, RECT{60, 60, 70, 70}, RGB(255, 0, 0));
    RECT area{55, 55, 100, 100};
    // The red block moves from columns 60 to 69 to columns 70 to 79. The child now lies at (10,
    // 40) in the client area, outside the rectangle, so it stays despite SW_SCROLLCHILDREN.
    // Without SW_INVALIDATE the strip uncovered here is reported in the result but not queued for
    // painting.
    EXPECT_EQ(ScrollWindowEx(wnd, 10, 0, &area, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN), SIMPLEREGION);
    EXPECT_EQ(Pixel(wnd, 75, 65), kRed);
    EXPECT_EQ(Pixel(wnd, 45, 15), kRed); // outside the rectangle
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.left, 20);

    // Nothing has been pumped since the first scroll, so its invalid strip is still waiting for a
    // WM_PAINT.
    painted.clear();
    Pump();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.front().top, 90); // only the strip from SW_INVALIDATE
    DeleteObject(update);
}

TEST_F(SurfaceTest, UpdateLayeredWindowKeepsPerPixelAlphaAndStopsPainting)
{
    int paints = 0;
    CurrentHandler() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        paints += m == WM_PAINT;
        return false;
    };
    HWND plain = Make(WS_POPUP, 0, 0, 10, 10);
    BITMAPINFO bi;
    bi.bmiHeader.biWidth = 40;
    // A negative height makes the rows run top-down, so pixel (x, y) is at bits[y * 40 + x].
    bi.bmiHeader.biHeight = -30;
    DWORD* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    // AC_SRC_ALPHA expects colours already multiplied by their alpha: full red at alpha 0x80 is
    // stored as 0x80800000, not 0x80FF0000.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            bits[y * 40 + x] = x < 20 ? 0xFFFF0000u : x < 30 ? 0x80800000u : 0; // opaque, half, clear
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, bitmap);
    POINT pos{200, 100}, origin{0, 0};
    SIZE size{40, 30};
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    // The window lacks WS_EX_LAYERED, so the call has to fail.
    EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, &pos, &size, src, &origin, 0, &blend, ULW_ALPHA));

    HWND wnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, WS_EX_LAYERED);
    Pump();
    paints = 0;
    // The call also moves and resizes the window: created as 10 x 10 at (0, 0), it must end up
    // spanning 200 to 240 horizontally.
    ASSERT_TRUE(UpdateLayeredWindow(wnd, nullptr, &pos, &size, src, &origin, 0, &blend, ULW_ALPHA));
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right, 240);
    const QImage* surface = win32::WindowSurface(wnd);
    EXPECT_EQ(surface->pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(surface->pixel(25, 5)), 0x80);
    EXPECT_EQ(qAlpha(surface->pixel(35, 5)), 0);
    // The pointer passes through where the window shows nothing.
    EXPECT_EQ(WindowFromPoint(POINT{205, 105}), wnd);
    // Screen x 235 is column 35 of the window, in the part with alpha 0; 205 above is column 5,
    // which is opaque.
    EXPECT_NE(WindowFromPoint(POINT{235, 105}), wnd);

    InvalidateRect(wnd, nullptr, TRUE);
    Pump();
    EXPECT_EQ(paints, 0); // the content is the caller's
    EXPECT_EQ(qAlpha(win32::WindowSurface(wnd)->pixel(35, 5)), 0);
    SetLayeredWindowAttributes(wnd, 0, 255, LWA_ALPHA);
    Pump();
    EXPECT_GT(paints, 0); // back to painting through messages

    // The old bitmap goes back in first, since GDI does not delete a bitmap that is still selected
    // into a DC.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(bitmap);
}

// ---- DrawState ----

struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;
    // Points into the bitmap's own memory, so it is valid only until the destructor deletes the
    // bitmap.
    DWORD* bits = nullptr;
    int width;
    Canvas(int w, int h, COLORREF fill) : width(w)
    {
        BITMAPINFO bi;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Reads the bitmap's memory directly and does no range check; x must stay below width and y
    // below the height given to the constructor.
    QRgb At(int x, int y) const { return bits[y * width + x] & 0x00FFFFFF; }
};

QRgb Rgb(COLORREF c)
{
    // A COLORREF keeps red in its lowest byte, a QRgb in its third: RGB(255, 0, 0) is 0x0000FF and
    // comes out as 0xFF0000.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0x00FFFFFF;
}

// A 6 x 6 white bitmap with a black 4 x 4 square at (1, 1).
HBITMAP Glyph()
{
    BITMAPINFO bi;
    bi.bmiHeader.biWidth = 6;
    bi.bmiHeader.biHeight = -6;
    DWORD* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) bits[y * 6 + x] = x >= 1 && x < 5 && y >= 1 && y < 5 ? 0xFF000000u : 0xFFFFFFFFu;
    return b;
}

TEST(DrawStateTest, BitmapLooksFollowItsShape)
{
    win32::EnsureApplication();
    const COLORREF grey = RGB(128, 128, 128);
    HBITMAP glyph = Glyph();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The disabled look is a highlight copy shifted by (1, 1) under a shadow copy. The square
    // covers 1 to 4 and its shifted copy 2 to 5, so (2, 2) shows the shadow and (5, 5) only the
    // highlight. The disabled and mono looks leave the bitmap's white pixels undrawn, so the grey
    // canvas shows at the corner.
    struct Case {
        UINT state;
        QRgb inside, corner, belowRight; // (2, 2) in the square, (0, 0) white background, (5, 5) one past it
    } cases[] = {
        {DSS_NORMAL, 0x000000, kWhite, kWhite},
        {DSS_DISABLED, Rgb(GetSysColor(COLOR_BTNSHADOW)), Rgb(grey), Rgb(GetSysColor(COLOR_BTNHIGHLIGHT))},
        {DSS_MONO, kRed, Rgb(grey), Rgb(grey)},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8, grey);
        ASSERT_TRUE(
            DrawStateW(c.dc, red, nullptr, reinterpret_cast<LPARAM>(glyph), 0, 0, 0, 0, 0, DST_BITMAP | k.state));
        EXPECT_EQ(c.At(2, 2), k.inside) << k.state;
        EXPECT_EQ(c.At(0, 0), k.corner) << k.state;
        EXPECT_EQ(c.At(5, 5), k.belowRight) << k.state;
    }
    // Dithered: half the square's pixels let the background through.
    Canvas d(8, 8, grey);
    DrawStateW(d.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(glyph), 0, 0, 0, 0, 0, DST_BITMAP | DSS_UNION);
    // Both pixels lie inside the square, so they can differ only through the dither pattern.
    EXPECT_NE(d.At(2, 2), d.At(3, 2));
    DeleteObject(red);
    DeleteObject(glyph);
}

TEST(DrawStateTest, TextTakesItsNaturalSizeAndACallersDrawingLandsAtThePoint)
{
    win32::EnsureApplication();
    Canvas c(120, 30, RGB(255, 255, 255));
    SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
    ASSERT_TRUE(DrawStateW(c.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(u"&File"), 0, 2, 2, 0, 0,
                           DST_PREFIXTEXT | DSS_DISABLED));
    // Measured with the font still selected for DrawStateW, and without the "&", which only marks
    // the underlined letter.
    SIZE file;
    GetTextExtentPoint32W(c.dc, u"File", 4, &file);
    int inked = 0, rightmost = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (c.At(x, y) != kWhite) {
                ++inked;
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(inked, 0);
    // The text starts at x = 2, and the extra 1 allows for the disabled look's copy shifted by one
    // pixel.
    EXPECT_LE(rightmost, 2 + file.cx + 1); // "&" takes no room

    // It fills from (0, 0), so the square can only land at (5, 6) if DrawStateW moves the origin
    // before calling it.
    auto proc = [](HDC dc, LPARAM, WPARAM, int cx, int cy) -> BOOL {
        RECT r{0, 0, cx, cy};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return TRUE;
    };
    Canvas d(20, 20, RGB(255, 255, 255));
    ASSERT_TRUE(DrawStateW(d.dc, nullptr, proc, 0, 0, 5, 6, 3, 3, DST_COMPLEX));
    // A 3 x 3 square at (5, 6) covers columns 5 to 7 and rows 6 to 8: two of its corners are
    // checked, then the pixels just past its right and left edges.
    EXPECT_EQ(d.At(5, 6), 0u);
    EXPECT_EQ(d.At(7, 8), 0u);
    EXPECT_EQ(d.At(8, 8), kWhite);
    EXPECT_EQ(d.At(4, 6), kWhite);
    EXPECT_FALSE(DrawStateW(d.dc, nullptr, nullptr, 0, 0, 0, 0, 3, 3, DST_COMPLEX)); // nothing to draw with
}

} // namespace
