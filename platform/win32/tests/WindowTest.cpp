/*
 * Creates real windows of the shared test class and checks how the window layer treats frames, hit
 * tests, scroll bars, subclassing, styles, focus, activation and ownership. A test usually
 * installs a lambda in CurrentHandler() before it creates a window, so that the messages sent
 * during creation reach it too. The lambda records or answers messages, and returning false passes
 * them on to DefWindowProcW. Some tests then go through the Qt widget behind a window to act as
 * the window system would. The fixture keeps each handle made through Make() and destroys the
 * windows after the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <fstream>
#include <iterator>

#include "base/WString.h"
#include "testing/TestSupport.h"

#include "TestWindows.h"

using namespace testwin;

namespace {

// A form with its own frame: a 24-pixel caption band below a 4-pixel top
// border and 4-pixel borders elsewhere, answering the non-client messages the
// way the program's forms do.
struct CustomFrame {
    // Read anew on each message, but a change to them takes effect on the client area only at the
    // next WM_NCCALCSIZE.
    int caption = 24, left = 4, top = 4, right = 4, bottom = 4;
    int ncPaints = 0;

    // Returns true when result holds the answer; false leaves the message to DefWindowProcW by way
    // of TestProc.
    bool Handle(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        switch (msg) {
        case WM_NCCALCSIZE: {
            // With wParam zero, lParam points to a single RECT; otherwise it points to
            // NCCALCSIZE_PARAMS, whose first rectangle comes in as the window and goes out as the
            // client area.
            if (!wParam) {
                auto* r = reinterpret_cast<RECT*>(lParam);
                r->left += left;
                r->top += top + caption;
                r->right -= right;
                r->bottom -= bottom;
                result = 0;
                return true;
            }
            auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            p->rgrc[0].left += left;
            p->rgrc[0].top += top + caption;
            p->rgrc[0].right -= right;
            p->rgrc[0].bottom -= bottom;
            // With WVR_VALIDRECTS the second rectangle says where the kept pixels go and the third
            // where they come from. The third is left as it arrived, holding the old client area.
            p->rgrc[1] = p->rgrc[0];
            result = WVR_VALIDRECTS;
            return true;
        }
        case WM_NCHITTEST: {
            RECT wr;
            GetWindowRect(wnd, &wr);
            // The message carries screen coordinates; the macros keep the sign, so points left of
            // or above the primary screen work as well.
            POINT p{GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top};
            int w = wr.right - wr.left, h = wr.bottom - wr.top;
            // The default answer comes first, so points outside the window or its region stay
            // HTNOWHERE.
            result = DefWindowProcW(wnd, msg, wParam, lParam);
            if (result == HTNOWHERE) return true;
            // The caption is only a first guess: the edge tests below override it, so a point at x
            // = 1 within the band still answers HTLEFT. The corners come before the edges because
            // a corner point satisfies both edge tests.
            if (p.y >= top && p.y < top + caption) result = HTCAPTION;
            if (p.x < left && p.y < top)
                result = HTTOPLEFT;
            else if (p.x > w - right && p.y > h - bottom)
                result = HTBOTTOMRIGHT;
            else if (p.x < left)
                result = HTLEFT;
            else if (p.y < top)
                result = HTTOP;
            else if (p.x > w - right)
                result = HTRIGHT;
            else if (p.y > h - bottom)
                result = HTBOTTOM;
            return true;
        }
        case WM_NCPAINT: {
            ++ncPaints;
            HDC dc = GetWindowDC(wnd);
            RECT wr;
            GetWindowRect(wnd, &wr);
            RECT all{0, 0, wr.right - wr.left, wr.bottom - wr.top};
            // A window DC covers the client area too; without the exclusion the frame fill would
            // paint over it.
            ExcludeClipRect(dc, left, top + caption, all.right - right, all.bottom - bottom);
            HBRUSH frame = CreateSolidBrush(RGB(200, 0, 0));
            FillRect(dc, &all, frame);
            DeleteObject(frame);
            // Painted after the frame colour, which has already covered the whole non-client area
            // including this band.
            RECT band{left, top, all.right - right, top + caption};
            HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
            FillRect(dc, &band, blue);
            DeleteObject(blue);
            ReleaseDC(wnd, dc);
            result = 0;
            return true;
        }
        default: return false;
        }
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestClass(); }
    void TearDown() override
    {
        // Must come before the windows are destroyed: the lambda refers to locals of a test body
        // that has already returned.
        CurrentHandler() = nullptr;
        for (HWND w : created)
            if (IsWindow(w)) DestroyWindow(w);
        Pump();
    }
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD exStyle = 0)
    {
        HWND wnd = CreateWindowExW(exStyle, TestClass(), u"Test", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        created.push_back(wnd);
        return wnd;
    }
    std::vector<HWND> created;
};

TEST_F(WindowTest, CustomFrameMovesClientAreaAndAnswersHitTests)
{
    CustomFrame frame;
    CurrentHandler() = [&](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) { return frame.Handle(w, m, wp, lp, r); };
    HWND wnd = Make(WS_POPUP | WS_THICKFRAME, 100, 100, 300, 200);
    ASSERT_TRUE(wnd);
    RECT rc;
    GetClientRect(wnd, &rc);
    // 300 less two 4-pixel borders is 292; 200 less 4 + 24 at the top and 4 at the bottom is 168.
    // The client origin is therefore at (100 + 4, 100 + 28).
    EXPECT_EQ(rc.right, 292);
    EXPECT_EQ(rc.bottom, 168);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    EXPECT_EQ(origin.x, 104);
    EXPECT_EQ(origin.y, 128);

    // The window covers 100 to 399 by 100 to 299 on the screen. For example (398, 298) is window
    // point (298, 198), beyond both 296 and 196, so it is the bottom right corner.
    struct Case {
        int x, y;
        LRESULT hit;
    } cases[] = {{101, 101, HTTOPLEFT}, {150, 110, HTCAPTION},     {150, 200, HTCLIENT},
                 {101, 200, HTLEFT},    {398, 200, HTRIGHT},       {150, 102, HTTOP},
                 {150, 298, HTBOTTOM},  {398, 298, HTBOTTOMRIGHT}, {50, 50, HTNOWHERE}};
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit) << c.x << "," << c.y;

    // A thicker caption: the frame is recalculated and the client area moves down.
    frame.caption = 40;
    // Neither size nor position changes, so SWP_FRAMECHANGED is what brings about a new
    // WM_NCCALCSIZE. The client height becomes 200 - 4 - 40 - 4 = 152 and its top 100 + 44 = 144.
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    GetClientRect(wnd, &rc);
    EXPECT_EQ(rc.bottom, 152);
    origin = POINT{0, 0};
    ClientToScreen(wnd, &origin);
    EXPECT_EQ(origin.y, 144);

    ShowWindow(wnd, SW_SHOW);
    Pump();
    EXPECT_GE(frame.ncPaints, 1);
    // 200 is 0xC8, so the frame's RGB(200, 0, 0) reads back as 0xC80000.
    EXPECT_EQ(Pixel(wnd, 1, 1), 0xC80000u);    // border
    EXPECT_EQ(Pixel(wnd, 50, 10), 0x0000C8u);  // caption band
    EXPECT_EQ(Pixel(wnd, 50, 100), 0xFFFFFFu); // client, erased with the class brush
}

TEST_F(WindowTest, StandardFrameAndSizeMessages)
{
    std::vector<std::pair<int, int>> sizes;
    CurrentHandler() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT&) {
        // WM_SIZE packs the client width into the low word and the height into the high word, so
        // the sizes recorded exclude the frame.
        if (m == WM_SIZE) sizes.emplace_back(LOWORD(static_cast<DWORD>(lp)), HIWORD(static_cast<DWORD>(lp)));
        return false;
    };
    HWND wnd = Make(WS_OVERLAPPEDWINDOW, 10, 10, 200, 150);
    RECT rc;
    GetClientRect(wnd, &rc);
    int frame = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(rc.right, 200 - 2 * frame);
    EXPECT_EQ(rc.bottom, 150 - 2 * frame - GetSystemMetrics(SM_CYCAPTION));
    MoveWindow(wnd, 10, 10, 300, 250, TRUE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), std::make_pair(300 - 2 * frame, 250 - 2 * frame - GetSystemMetrics(SM_CYCAPTION)));
    EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(100, 10 + frame + 5)), HTCAPTION);

    // Scroll information shows the bar and takes its band from the client area.
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 95;
    // The last position that still shows a full page is 99 - 10 + 1 = 90, so the 95 asked for is
    // cut to 90.
    EXPECT_EQ(SetScrollInfo(wnd, SB_VERT, &si, TRUE), 90); // clamped to max - page + 1
    EXPECT_TRUE(GetWindowLongW(wnd, GWL_STYLE) & WS_VSCROLL);
    RECT withBar;
    GetClientRect(wnd, &withBar);
    EXPECT_EQ(withBar.right, 300 - 2 * frame - GetSystemMetrics(SM_CXVSCROLL));
    RECT wr;
    GetWindowRect(wnd, &wr);
    // Steps in from the right edge past the frame and 3 pixels more, which lands inside the bar.
    EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(wr.right - frame - 3, wr.top + 100)), HTVSCROLL);
    // A page of 100 covers the whole range 0 to 99; with nothing left to scroll, the bar and its
    // style bit go away.
    si.nPage = 100;
    SetScrollInfo(wnd, SB_VERT, &si, TRUE);
    EXPECT_FALSE(GetWindowLongW(wnd, GWL_STYLE) & WS_VSCROLL);
}

// Subclass is a plain function and cannot capture anything, so the procedure it forwards to and
// the trace are globals.
LRESULT (*g_previous)(HWND, UINT, WPARAM, LPARAM) = nullptr;
std::vector<std::string> g_trace;

LRESULT Subclass(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_USER + 5) g_trace.push_back("subclass");
    // Returns without calling the previous procedure, so "original6" must not turn up in the
    // trace.
    if (msg == WM_USER + 6) return 77; // swallowed
    return CallWindowProcW(g_previous, wnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SubclassedProcedureSeesMessagesFirst)
{
    CurrentHandler() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_USER + 5) {
            g_trace.push_back("original");
            r = 5;
            return true;
        }
        if (m == WM_USER + 6) {
            g_trace.push_back("original6");
            return true;
        }
        return false;
    };
    HWND wnd = Make(WS_POPUP, 0, 0, 50, 50);
    g_trace.clear();
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(g_previous, &TestProc);
    EXPECT_EQ(SendMessageW(wnd, WM_USER + 5, 0, 0), 5);
    EXPECT_EQ(SendMessageW(wnd, WM_USER + 6, 0, 0), 77);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"subclass", "original"}));
    // Puts the class procedure back, so that the messages of the clean-up no longer pass through
    // Subclass.
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    EXPECT_EQ(GetWindowLongPtrW(wnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TestProc));
}

TEST_F(WindowTest, ChildrenFindingStatesAndProperties)
{
    HWND top = Make(WS_POPUP | WS_BORDER, 50, 60, 200, 100);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_TRUE(IsChild(top, child));
    RECT wr;
    GetWindowRect(child, &wr);
    // The parent's left edge, its 1-pixel WS_BORDER and the child's offset in the client area.
    EXPECT_EQ(wr.left, 50 + 1 + 10);
    EXPECT_EQ(wr.top, 60 + 1 + 20);
    POINT p{5, 5};
    MapWindowPoints(child, top, &p, 1);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 25);

    SetWindowTextW(top, u"Main window");
    EXPECT_EQ(FindWindowW(u"dwtestwindow", nullptr) != nullptr, true);
    EXPECT_EQ(FindWindowW(nullptr, u"Main window"), top);
    EXPECT_EQ(FindWindowW(u"NoSuchClass", nullptr), nullptr);
    WCHAR text[32];
    // The buffer size counts the terminator, so 5 leaves room for four characters.
    EXPECT_EQ(GetWindowTextW(top, text, 5), 4);
    EXPECT_EQ(std::u16string(text), u"Main");

    int value = 3;
    SetPropW(top, u"Tag", &value);
    EXPECT_EQ(GetPropW(top, u"TAG"), &value);
    ATOM atom = GlobalAddAtomW(u"DW_TEST_PROP");
    // An atom can stand in for the name string; this second property must not disturb "Tag".
    SetPropW(top, MAKEINTATOM(atom), &value);
    EXPECT_EQ(GetPropW(top, MAKEINTATOM(atom)), &value);
    EXPECT_EQ(RemovePropW(top, u"Tag"), &value);
    EXPECT_EQ(GetPropW(top, u"Tag"), nullptr);
    GlobalDeleteAtom(atom);

    ShowWindow(top, SW_SHOW);
    // The child has had WS_VISIBLE from the start, but counts as visible only once its parent is
    // shown.
    EXPECT_TRUE(IsWindowVisible(child));
    ShowWindow(top, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(top));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(top, &wr);
    // A maximized window lets its border hang over the work area, 1 pixel on each side, hence + 2.
    EXPECT_EQ(wr.right - wr.left, work.right - work.left + 2);
    ShowWindow(top, SW_RESTORE);
    GetWindowRect(top, &wr);
    EXPECT_EQ(wr.left, 50);
    EXPECT_EQ(wr.right - wr.left, 200);
    ShowWindow(top, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(top));
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsIconic(top));

    EnableWindow(child, FALSE);
    EXPECT_FALSE(IsWindowEnabled(child));
    // A disabled window cannot take the focus.
    EXPECT_EQ(SetFocus(child), nullptr);
    EnableWindow(child, TRUE);
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);

    // Destroying the parent takes the child with it, and the focus the child held is cleared.
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTest, WindowRegionLimitsHitTestsAndPoints)
{
    HWND wnd = Make(WS_POPUP | WS_VISIBLE, 200, 200, 100, 100);
    // The window owns the region from here on, so the test does not delete it, unlike the copy
    // below. Window point (1, 1) lies outside the ellipse though inside the window's rectangle;
    // (50, 50) is its centre.
    SetWindowRgn(wnd, CreateEllipticRgn(0, 0, 100, 100), TRUE);
    EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(201, 201)), HTNOWHERE);
    EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(250, 250)), HTCLIENT);
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), wnd);
    EXPECT_NE(WindowFromPoint(POINT{201, 201}), wnd);
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(wnd, copy), COMPLEXREGION);
    DeleteObject(copy);

    EXPECT_FALSE(SetLayeredWindowAttributes(wnd, 0, 128, LWA_ALPHA));
    // The layered attributes are refused until the window has WS_EX_LAYERED.
    SetWindowLongW(wnd, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_TRUE(SetLayeredWindowAttributes(wnd, 0, 128, LWA_ALPHA));
    BYTE alpha = 0;
    GetLayeredWindowAttributes(wnd, nullptr, &alpha, nullptr);
    EXPECT_EQ(alpha, 128);
}

TEST_F(WindowTest, StyleChangesAreAnnounced)
{
    std::vector<UINT> seen;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT&) {
        if (m == WM_STYLECHANGING || m == WM_STYLECHANGED) {
            seen.push_back(m);
            // WM_STYLECHANGING comes before the style is stored and may edit it, so WS_BORDER ends
            // up in the window although the caller never asked for it.
            if (m == WM_STYLECHANGING) reinterpret_cast<STYLESTRUCT*>(lp)->styleNew |= WS_BORDER;
        }
        return false;
    };
    HWND wnd = Make(WS_POPUP, 0, 0, 20, 20);
    SetWindowLongW(wnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_THICKFRAME));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    EXPECT_TRUE(GetWindowLongW(wnd, GWL_STYLE) & WS_BORDER);
}

} // namespace

namespace {

TEST_F(WindowTest, DefaultScrollBarClicksSendScrollCodes)
{
    std::vector<WORD> codes;
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_VSCROLL) codes.push_back(LOWORD(static_cast<DWORD>(wp)));
        return m == WM_VSCROLL;
    };
    HWND wnd = Make(WS_POPUP | WS_VSCROLL, 0, 0, 100, 100);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMax = 99;
    si.nPage = 10;
    SetScrollInfo(wnd, SB_VERT, &si, FALSE);
    int x = 100 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    // On the 100-pixel bar, 3 and 96 hit the arrows at its two ends. No position was set, so the
    // thumb is near the top and 60 falls in the track below it.
    struct Case {
        int y;
        WORD code;
    } cases[] = {{3, SB_LINEUP}, {96, SB_LINEDOWN}, {60, SB_PAGEDOWN}};
    for (const Case& c : cases) {
        codes.clear();
        LRESULT hit = SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(x, c.y));
        ASSERT_EQ(hit, HTVSCROLL);
        SendMessageW(wnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(x, c.y));
        // Both codes must have arrived by the time SendMessageW returns.
        EXPECT_EQ(codes, (std::vector<WORD>{c.code, SB_ENDSCROLL})) << c.y;
    }
}

TEST_F(WindowTest, CursorFilesKeepTheirHotSpot)
{
    testsupport::TempFolder tmp;
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 255, 255));
    std::string icoPath = tmp.File("c.ico");
    ASSERT_TRUE(img.save(QString::fromStdString(icoPath), "ICO"));
    std::string bytes;
    {
        std::ifstream in(icoPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The type field is at offset 2 of the 6-byte header. In the directory entry after it, bytes 4
    // and 6 start the planes and bit count of an icon, which a cursor file uses for the hot spot.
    // Both are little-endian, so writing the low byte is enough while the high byte is zero.
    bytes[2] = 2;     // a cursor file
    bytes[6 + 4] = 5; // hot spot x
    bytes[6 + 6] = 7; // hot spot y
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(tmp.File("c.cur"), std::ios::binary) << bytes;
    HCURSOR cursor = LoadCursorFromFileW(base::Utf8ToUtf16(tmp.File("c.cur")).c_str());
    ASSERT_TRUE(cursor);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 7u);
    // GetIconInfo hands over two new bitmaps, which the caller has to delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    SetCursor(cursor);
    EXPECT_EQ(GetCursor(), cursor);
    // Takes the cursor out of use before it is destroyed.
    SetCursor(nullptr);
    DestroyCursor(cursor);
    EXPECT_EQ(LoadCursorFromFileW(base::Utf8ToUtf16(tmp.File("missing.cur")).c_str()), nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_ARROW));
}

} // namespace

namespace {

TEST_F(WindowTest, CaptionPressStartsASystemMove)
{
    std::vector<UINT> seen;
    WPARAM command = 0;
    // Returns false throughout, because it is the default handling of the press that sends the
    // messages recorded here.
    CurrentHandler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_SYSCOMMAND || m == WM_ENTERSIZEMOVE || m == WM_EXITSIZEMOVE) seen.push_back(m);
        if (m == WM_SYSCOMMAND) command = wp;
        return false;
    };
    HWND wnd = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
    SendMessageW(wnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(50, 10));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
    // The low four bits of the command tell where the drag began: SC_MOVE 0xF010 plus HTCAPTION 2
    // is 0xF012. Sizing adds a WMSZ code to SC_SIZE in the same way.
    EXPECT_EQ(command, SC_MOVE + HTCAPTION);
    seen.clear();
    SendMessageW(wnd, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(199, 99));
    EXPECT_EQ(command, SC_SIZE + WMSZ_BOTTOMRIGHT);

    // A screen DC makes colour bitmaps.
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 4);
    BITMAP info;
    GetObjectW(bmp, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    DeleteObject(bmp);
    ReleaseDC(nullptr, screen);
}

} // namespace

namespace {

TEST_F(WindowTest, ColourKeyedPixelsLetTheMouseThrough)
{
    HWND below = Make(WS_POPUP | WS_VISIBLE, 300, 300, 40, 40);
    HWND keyed = Make(WS_POPUP | WS_VISIBLE, 300, 300, 40, 40, nullptr, WS_EX_LAYERED);
    HDC dc = GetDC(keyed);
    RECT left{0, 0, 20, 40};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &left, magenta);
    DeleteObject(magenta);
    ReleaseDC(keyed, dc);
    // Only LWA_COLORKEY is given, so the alpha argument plays no part.
    SetLayeredWindowAttributes(keyed, RGB(255, 0, 255), 255, LWA_COLORKEY);
    BringWindowToTop(keyed);
    EXPECT_EQ(WindowFromPoint(POINT{330, 310}), keyed);
    EXPECT_EQ(WindowFromPoint(POINT{305, 310}), below);
    // The widget's mask uses window coordinates: (5, 10) is screen point (305, 310), in the
    // magenta half.
    EXPECT_FALSE(win32::WindowWidget(keyed)->mask().contains(QPoint(5, 10)));
    EXPECT_TRUE(win32::WindowWidget(keyed)->mask().contains(QPoint(30, 10)));
}

TEST_F(WindowTest, SizingByTheWindowSystemKeepsTrackingLimits)
{
    CurrentHandler() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT&) {
        if (m != WM_GETMINMAXINFO) return false;
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        mmi->ptMinTrackSize = POINT{150, 120};
        return true;
    };
    HWND wnd = Make(WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 10, 10, 300, 200);
    QWidget* w = win32::WindowWidget(wnd);
    // Resizes the Qt widget directly, as a window manager would, bypassing the Win32 calls. Once
    // the events have run, both GetWindowRect and the widget must report the minimum size set
    // above.
    w->resize(100, 80);
    QApplication::processEvents();
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 120);
    EXPECT_EQ(w->width(), 150);
}

} // namespace

namespace {

// Dispatches what the queue holds, at most limit messages; answers how many.
int PumpAtMost(int limit)
{
    MSG msg;
    int n = 0;
    // The limit is tested first, so no message is removed without being dispatched. A result equal
    // to the limit means the queue may never have run dry.
    while (n < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++n;
    }
    return n;
}

TEST_F(WindowTest, ActivationSettlesWithSeveralWindowsShown)
{
    std::vector<HWND> activated;
    CurrentHandler() = [&](HWND wnd, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        // The low word holds the activation state; the high word only tells whether the window is
        // minimized.
        if (m == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) activated.push_back(wnd);
        return false;
    };
    HWND first = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 120);
    HWND second = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 260, 20, 200, 120);
    // The window system's reports of what it activated arrive late: taking
    // them must not ask it again, or the two windows trade activation forever.
    EXPECT_LT(PumpAtMost(1000), 1000);
    EXPECT_EQ(GetActiveWindow(), second);
    activated.clear();
    // Once settled, further rounds must not bring a single new activation.
    for (int i = 0; i < 5; ++i) PumpAtMost(1000);
    EXPECT_TRUE(activated.empty());

    SetActiveWindow(first);
    EXPECT_LT(PumpAtMost(1000), 1000);
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(activated.back(), first);
}

TEST_F(WindowTest, ADisabledOwnerHandsTheActivationToItsPopup)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200);
    HWND popup = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 150, 100, owner);
    PumpAtMost(1000);
    ASSERT_EQ(GetActiveWindow(), popup);
    EnableWindow(owner, FALSE);
    // The window manager activates the disabled owner (a click on it): the
    // popup above it keeps the activation, as a modal window does.
    win32::WindowWidget(owner)->activateWindow();
    EXPECT_LT(PumpAtMost(1000), 1000);
    EXPECT_EQ(GetActiveWindow(), popup);
    // With the owner enabled again, the same request from the window system goes through.
    EnableWindow(owner, TRUE);
    win32::WindowWidget(owner)->activateWindow();
    EXPECT_LT(PumpAtMost(1000), 1000);
    EXPECT_EQ(GetActiveWindow(), owner);
}

// The window manager keeps an owned window above its owner only when told
// who owns it: the transient parent (WM_TRANSIENT_FOR on X).
TEST_F(WindowTest, AnOwnedWindowNamesItsShownOwnerAsTransientParent)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200);
    HWND owned = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 150, 100, owner);
    HWND free = Make(WS_POPUP | WS_VISIBLE, 80, 80, 50, 50);
    PumpAtMost(1000);
    // windowHandle() is null until the widget has a native window, so this may be called only for
    // windows already shown.
    auto transientOf = [](HWND wnd) { return win32::WindowWidget(wnd)->windowHandle()->transientParent(); };
    ASSERT_TRUE(win32::WindowWidget(owner)->windowHandle());
    EXPECT_EQ(transientOf(owned), win32::WindowWidget(owner)->windowHandle());
    EXPECT_EQ(transientOf(free), nullptr);
    // An owner set later, while the window shows, is named too.
    SetWindowLongPtrW(free, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // No messages are pumped in between, so the link must be made within the SetWindowLongPtrW
    // call itself.
    EXPECT_EQ(transientOf(free), win32::WindowWidget(owner)->windowHandle());
}

} // namespace
