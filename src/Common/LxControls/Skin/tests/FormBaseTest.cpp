// The custom-frame form: the skin's frame and caption, hit tests from the
// frame metrics, moving and sizing through the frame, maximizing to the work
// area, and the platform's frame whenever the skin is off.
#include <gtest/gtest.h>

#include <vector>

#include "LxControls/FormBase.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "SkinFrameFixture.h"

using namespace vcl;

namespace {

// The metrics object: change notifications and their pairing.
TEST(NCMetricsTest, NotifiesOncePerChangeAndNotForEqualValues)
{
    lx::TNCMetrics m;
    int before = 0, after = 0;
    m.OnBeforeChange = [&](lx::TNCMetrics*) { ++before; };
    m.OnChange = [&](lx::TNCMetrics*) {
        ++after;
        EXPECT_EQ(before, after); // always in pairs, before first
    };
    m.SetTop(4); // the default already
    EXPECT_EQ(after, 0);
    m.SetCaptionHeight(30);
    EXPECT_EQ(after, 1);
    lx::TNCMetrics other;
    other.SetAll(20, 1, 2, 3, 5);
    m.Assign(&other);
    EXPECT_EQ(after, 2);
    EXPECT_EQ((std::vector<int>{m.CaptionHeight(), m.Top(), m.Left(), m.Right(), m.Bottom()}),
              (std::vector<int>{20, 1, 2, 3, 5}));
    m.BeginUpdate();
    m.SetLeft(9);
    m.EndUpdate();
    EXPECT_EQ(after, 2); // silent while an update is open
    m.Reset();
    EXPECT_EQ(after, 3);
    EXPECT_EQ(m.CaptionHeight(), 24);
    EXPECT_EQ(m.Left(), 4);
}

// A maximized window covers the work area, its system frame just outside;
// the work area need not start at the screen's origin.
TEST(MaximizedBoundsTest, FitsTheWorkAreaWhereverItStarts)
{
    lx::TNCMetrics frame;
    frame.SetAll(20, 3, 4, 4, 3);
    const struct {
        RECT work, expected;
    } cases[] = {
        {{0, 0, 1024, 768}, {-4, -3, 1028, 771}},
        {{0, 40, 1024, 768}, {-4, 37, 1028, 771}},       // a panel along the top
        {{60, 0, 1024, 768}, {56, -3, 1028, 771}},       // a panel along the left
        {{1024, 0, 2304, 1024}, {1020, -3, 2308, 1027}}, // a second monitor on the right
    };
    for (const auto& c : cases) {
        const RECT r = lx::MaximizedBounds(c.work, frame);
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "work area " << c.work.left << "," << c.work.top;
        // The client area the window gets is as wide and high as the work area.
        EXPECT_EQ(r.right - r.left - frame.Left() - frame.Right(), c.work.right - c.work.left);
        EXPECT_EQ(r.bottom - r.top - frame.Top() - frame.Bottom(), c.work.bottom - c.work.top);
    }
}

class FormBaseTest : public skintest::SkinFrameFixture {
protected:
    LRESULT HitAt(int x, int y)
    {
        const RECT r = WindowRect();
        return SendMessageW(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + x, r.top + y));
    }
};

TEST_F(FormBaseTest, TheClientAreaIsInsetByTheSkinFrame)
{
    const lx::TNCMetrics& nc = *form->NCMetrics();
    EXPECT_EQ(nc.Top() + nc.CaptionHeight(), 30); // the default skin's caption band
    const RECT client = form->ClientRect();
    EXPECT_EQ(client.right, form->Width() - nc.Left() - nc.Right());
    EXPECT_EQ(client.bottom, form->Height() - nc.Top() - nc.CaptionHeight() - nc.Bottom());
    const POINT origin = form->ClientOrigin();
    EXPECT_EQ(origin.x - WindowRect().left, nc.Left());
    EXPECT_EQ(origin.y - WindowRect().top, nc.Top() + nc.CaptionHeight());
}

TEST_F(FormBaseTest, WithoutTheSkinThePlatformFrameIsBack)
{
    const RECT skinned = form->ClientRect();
    form->SetSkinEnabled(false);
    user.WaitIdle();
    EXPECT_FALSE(form->IsCustomFrame());
    // The platform's frame: its own caption height and borders.
    const RECT plain = form->ClientRect();
    EXPECT_EQ(form->ClientOrigin().y - WindowRect().top, GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
    EXPECT_NE(plain.bottom, skinned.bottom);
    EXPECT_EQ(HitAt(form->Width() / 2, 27), HTCLIENT); // below the platform's caption
    form->SetSkinEnabled(true);
    user.WaitIdle();
    EXPECT_EQ(form->ClientRect().bottom, skinned.bottom);
    EXPECT_EQ(HitAt(form->Width() / 2, 27), HTCAPTION);
}

TEST_F(FormBaseTest, ABorderlessFormKeepsItsWholeWindowAsClientArea)
{
    form->SetBorderStyle(bsNone);
    user.WaitIdle();
    ASSERT_TRUE(form->IsCustomFrame());
    const RECT client = form->ClientRect();
    EXPECT_EQ(client.right, form->Width());
    EXPECT_EQ(client.bottom, form->Height());
}

// A thicker frame from a new skin: a form keeping its window keeps its outer
// size, any other keeps its client size.
TEST_F(FormBaseTest, AThickerFrameKeepsTheSizeTheFormAsksFor)
{
    for (const lx::TKeepingSizeType keeping : {lx::kstWindow, lx::kstClient, lx::kstUndefine}) {
        form->SetKeepingSize(keeping);
        form->NCMetrics()->SetAll(26, 4, 4, 4, 4);
        user.WaitIdle();
        const RECT client = form->ClientRect();
        const SIZE outer{form->Width(), form->Height()};
        form->NCMetrics()->SetAll(40, 8, 8, 8, 8);
        form->RestoreSize(0);
        user.WaitIdle();
        if (keeping == lx::kstWindow) {
            EXPECT_EQ(form->Width(), outer.cx);
            EXPECT_EQ(form->Height(), outer.cy);
        } else {
            EXPECT_EQ(form->ClientRect().right, client.right) << keeping;
            EXPECT_EQ(form->ClientRect().bottom, client.bottom) << keeping;
        }
    }
}

TEST_F(FormBaseTest, HitTestsComeFromTheFrameMetrics)
{
    const int w = form->Width(), h = form->Height();
    const struct {
        int x, y;
        LRESULT hit;
    } cases[] = {
        {1, 1, HTTOPLEFT},
        {w - 2, 1, HTTOPRIGHT},
        {w - 2, h - 2, HTBOTTOMRIGHT},
        {1, h - 2, HTBOTTOMLEFT},
        {1, 100, HTLEFT},
        {w / 2, 1, HTTOP},
        {w - 2, 100, HTRIGHT},
        {w / 2, h - 2, HTBOTTOM},
        {w / 2, 10, HTCAPTION},
        {w / 2, 29, HTCAPTION},
        {w / 2, 120, HTCLIENT},
        {1, 10, HTLEFT}, // the side border beside the caption still sizes
    };
    for (const auto& c : cases) EXPECT_EQ(HitAt(c.x, c.y), c.hit) << "at " << c.x << "," << c.y;
}

TEST_F(FormBaseTest, TheFrameEdgesShowSizingCursors)
{
    const struct {
        LRESULT hit;
        LPCWSTR cursor;
    } cases[] = {
        {HTLEFT, IDC_SIZEWE},       {HTRIGHT, IDC_SIZEWE},        {HTTOP, IDC_SIZENS},
        {HTBOTTOM, IDC_SIZENS},     {HTTOPLEFT, IDC_SIZENWSE},    {HTBOTTOMRIGHT, IDC_SIZENWSE},
        {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}, {HTCAPTION, IDC_ARROW},
    };
    HWND h = form->Handle();
    for (const auto& c : cases) {
        SendMessageW(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(static_cast<int>(c.hit), WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.cursor)) << "hit " << c.hit;
    }
}

TEST_F(FormBaseTest, OnlyASizeableRestoredFormGetsSizingCodes)
{
    form->SetBorderStyle(bsSingle);
    user.WaitIdle();
    ASSERT_TRUE(form->IsCustomFrame());
    EXPECT_EQ(HitAt(form->Width() - 2, form->Height() - 2), HTBORDER);
    EXPECT_EQ(HitAt(form->Width() / 2, 10), HTCAPTION);
    form->SetBorderStyle(bsSizeable);
    form->SetWindowState(wsMaximized);
    user.WaitIdle();
    EXPECT_NE(HitAt(form->Width() - 2, form->Height() - 2), HTBOTTOMRIGHT);
    EXPECT_EQ(HitAt(form->Width() / 2, 10), HTCAPTION);
}

// Moving and sizing are the window manager's once started; what the frame
// owes is starting the right one from the place the person pressed.
class TCommandRecorder {
public:
    explicit TCommandRecorder(TControl* form) : m_form(form), m_old(form->WindowProc)
    {
        form->WindowProc = [this](TMessage& m) {
            if (m.Msg == WM_SYSCOMMAND) commands.push_back(m.WParam);
            if (m.Msg == WM_SETREDRAW) redraws.push_back(m.WParam != 0);
            m_old(m);
        };
    }
    ~TCommandRecorder() { m_form->WindowProc = m_old; }
    std::vector<WPARAM> commands;
    std::vector<bool> redraws;

private:
    TControl* m_form;
    TWndMethod m_old;
};

TEST_F(FormBaseTest, TheCaptionMovesAndTheEdgesSize)
{
    TCommandRecorder recorder(form);
    user.Drag(*form, *form, FromWindow(100, 12), FromWindow(160, 40));
    user.Drag(*form, *form, FromWindow(form->Width() - 2, form->Height() - 2),
              FromWindow(form->Width() + 40, form->Height() + 30));
    user.Drag(*form, *form, FromWindow(1, 100), FromWindow(-30, 100));
    EXPECT_EQ(recorder.commands,
              (std::vector<WPARAM>{SC_MOVE + HTCAPTION, SC_SIZE + WMSZ_BOTTOMRIGHT, SC_SIZE + WMSZ_LEFT}));
    // Drawing is held back while sizing starts and is on again afterwards.
    EXPECT_EQ(recorder.redraws, (std::vector<bool>{false, true, false, true}));
}

TEST_F(FormBaseTest, CaptionDragMoveOffLeavesTheFormWhereItIs)
{
    form->SetCaptionDragMove(false);
    TCommandRecorder recorder(form);
    user.Drag(*form, *form, FromWindow(100, 12), FromWindow(160, 40));
    EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(FormBaseTest, MaximizedRestoredAndMinimized)
{
    const RECT normal = WindowRect();
    user.DoubleClick(*form, FromWindow(120, 12)); // on the caption
    user.WaitUntil([&] { return form->WindowState() == wsMaximized; }, "the form maximized");
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONEAREST), &info));
    const RECT expected = lx::MaximizedBounds(info.rcWork, *form->SystemMetrics());
    const RECT maximized = WindowRect();
    EXPECT_EQ((std::vector<LONG>{maximized.left, maximized.top, maximized.right, maximized.bottom}),
              (std::vector<LONG>{expected.left, expected.top, expected.right, expected.bottom}));
    // A maximized form stays put when its caption is dragged.
    {
        TCommandRecorder recorder(form);
        user.Drag(*form, *form, FromWindow(200, 12), FromWindow(260, 60));
        EXPECT_TRUE(recorder.commands.empty());
    }
    user.DoubleClick(*form, FromWindow(120, 12));
    user.WaitUntil([&] { return form->WindowState() == wsNormal; }, "the form restored");
    const RECT restored = WindowRect();
    EXPECT_EQ((std::vector<LONG>{restored.left, restored.top, restored.right, restored.bottom}),
              (std::vector<LONG>{normal.left, normal.top, normal.right, normal.bottom}));
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    user.WaitUntil([&] { return IsIconic(form->Handle()) != FALSE; }, "the form minimized");
    EXPECT_FALSE(form->IsCustomFrame()); // an iconic window has no frame of its own
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    user.WaitUntil([&] { return form->IsCustomFrame(); }, "the custom frame back");
}

TEST_F(FormBaseTest, TheFrameShowsTheSkinInActiveAndInactiveLooks)
{
    // The caption band's colour differs between the skin's two frame states.
    auto captionPixel = [&] {
        user.WaitIdle();
        HDC dc = GetWindowDC(form->Handle());
        const COLORREF c = GetPixel(dc, form->Width() / 2, 4);
        ReleaseDC(form->Handle(), dc);
        return c;
    };
    SendMessageW(form->Handle(), WM_NCACTIVATE, TRUE, 0);
    const COLORREF active = captionPixel();
    SendMessageW(form->Handle(), WM_NCACTIVATE, FALSE, 0);
    EXPECT_FALSE(form->NCActive());
    const COLORREF inactive = captionPixel();
    EXPECT_NE(active, inactive);
}

TEST_F(FormBaseTest, ANewCaptionIsDrawnWithoutHidingTheForm)
{
    auto captionBand = [&] {
        user.WaitIdle();
        HDC dc = GetWindowDC(form->Handle());
        std::vector<COLORREF> band;
        for (int x = 30; x < 200; ++x) band.push_back(GetPixel(dc, x, 15));
        ReleaseDC(form->Handle(), dc);
        return band;
    };
    const std::vector<COLORREF> before = captionBand();
    std::vector<bool> shown;
    const TWndMethod old = form->WindowProc;
    form->WindowProc = [&](TMessage& m) {
        if (m.Msg == WM_STYLECHANGED || m.Msg == WM_SHOWWINDOW)
            shown.push_back(IsWindowVisible(form->Handle()) != FALSE);
        old(m);
    };
    form->SetCaption(u"Write the disc now");
    form->WindowProc = old;
    EXPECT_TRUE(shown.empty()); // no style juggling, no hiding
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_NE(captionBand(), before);
}

// What window animation draws: the skinned frame and the client area, as
// the screen shows them.
TEST_F(FormBaseTest, PrintingDrawsTheSkinnedFrameAndTheClient)
{
    user.WaitIdle();
    HDC window = GetWindowDC(form->Handle());
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, form->Width(), form->Height());
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    form->Perform(WM_PRINT, reinterpret_cast<WPARAM>(memory),
                  PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT | PRF_CHILDREN);
    const POINT probes[] = {{form->Width() / 2, 4}, {form->Width() / 2, 15}, {0, 100}, {form->Width() - 10, 100}};
    for (const POINT& p : probes)
        EXPECT_EQ(GetPixel(memory, p.x, p.y), GetPixel(window, p.x, p.y)) << "at " << p.x << "," << p.y;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(form->Handle(), window);
}

} // namespace
