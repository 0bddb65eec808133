// The skinned standard scroll bars of a memo, driven by window messages:
// layout and areas, arrows and page areas, the thumb drag and its loop, the
// sizing grip, windows or bars that go away inside the loops, and the
// redirected scroll functions and timer dispatch.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <thread>
#include <vector>

#include <QImage>

#include "LxControls/ScrollHooks.h"
#include "NCScrollBarFixture.h"
#include "win32/Redirect.h"
#include "win32/Surface.h"

using namespace lx;
using nctest::MemoForm;

namespace {

// Records the messages of a control before the skinned bar sees them.
struct Spy {
    // Saves the control's current WindowProc and puts a recorder in front of it; every message
    // still goes on through previous(m). The lambda holds this, so a Spy must stay where it was
    // built and go before its control does.
    explicit Spy(vcl::TControl* control) : control(control), previous(control->WindowProc)
    {
        control->WindowProc = [this](vcl::TMessage& m) {
            // WParam packs two values: the scroll code in the low word and, for SB_THUMBTRACK, the
            // position in the high word.
            if (m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL) codes.push_back(LOWORD(static_cast<DWORD>(m.WParam)));
            if (m.Msg == WM_VSCROLL && LOWORD(static_cast<DWORD>(m.WParam)) == SB_THUMBTRACK) {
                trackPositions.push_back(HIWORD(static_cast<DWORD>(m.WParam)));
                SCROLLINFO si;
                si.fMask = SIF_TRACKPOS;
                // Asked from inside the message, while the drag is still on, through the
                // redirected function that a control would call; the message itself carries only
                // 16 bits of the position.
                GetScrollInfo(static_cast<vcl::TWinControl*>(this->control)->Handle(), SB_VERT, &si);
                askedTrackPositions.push_back(si.nTrackPos);
            }
            if (m.Msg == WM_NCPAINT) ++ncPaints;
            previous(m);
        };
    }
    // Puts the saved handler back, so spies on one control have to go in the reverse order of
    // their making.
    ~Spy() { control->WindowProc = previous; }
    vcl::TControl* control;
    vcl::TWndMethod previous;
    std::vector<WORD> codes;
    std::vector<int> trackPositions;
    // What GetScrollInfo answered for the track position at each SB_THUMBTRACK.
    std::vector<int> askedTrackPositions;
    int ncPaints = 0;
};

// Counts the repaints that the redirected functions ask of a bar.
struct RepaintCounter {
    // The initialisers save the callback and its data before the body overwrites both. The record
    // then points at this object, so a counter must not be moved and must go before the bar that
    // owns the record.
    explicit RepaintCounter(TScrollHookRecord& record)
        : record(record), original(record.Repaint), data(record.RepaintData)
    {
        record.Repaint = &Count;
        record.RepaintData = this;
    }
    ~RepaintCounter()
    {
        record.Repaint = original;
        record.RepaintData = data;
    }
    // Repaint is a plain function pointer, so the counter is found through the data argument. The
    // call is passed on with the bar's own data, and the bar still paints while being counted.
    static void Count(void* self)
    {
        auto* counter = static_cast<RepaintCounter*>(self);
        ++counter->count;
        counter->original(counter->data);
    }
    TScrollHookRecord& record;
    void (*original)(void*);
    void* data;
    int count = 0;
};

// Runs `action` once the message loop of the test gets to it: from inside a
// tracking loop when one is running.
void PostAction(std::function<void()> action)
{
    // Holds one action: a second PostAction before the first has run replaces it.
    static std::function<void()> pending;
    pending = std::move(action);
    // The helper window is made at the first call and serves all later ones; its handler needs no
    // capture because pending is static.
    static HWND helper = vcl::AllocateHWnd([](vcl::TMessage& m) {
        if (m.Msg == WM_APP && pending) {
            // Taken out and cleared before it runs, so the action may itself post another one
            // without that being wiped afterwards.
            auto run = std::move(pending);
            pending = nullptr;
            run();
        }
    });
    // Posted rather than sent: the caller gets control back and can enter a tracking loop, whose
    // message loop then runs the action.
    PostMessageW(helper, WM_APP, 0, 0);
}

// Runs the message loop until condition holds or `patience` passed.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + patience;
    // The condition is tested before anything is pumped, so one that already holds returns true
    // without handling a message. A condition that is always false turns this into a pump of fixed
    // length.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        vcl::Application()->ProcessMessages();
        // The short sleep keeps the wait from taking a whole processor and lets timers come due
        // between rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sends instead of posting, so it returns only when the press has been handled. On the thumb or
// the grip that includes the whole tracking loop, which is why tests queue moves, releases and
// actions before they call this. Non-client messages take screen coordinates.
void Press(HWND wnd, LRESULT hit, POINT screen)
{
    SendMessageW(wnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
}

void PostMove(HWND wnd, POINT screen)
{
    // WM_MOUSEMOVE takes client coordinates, unlike the non-client press. A point over the bar
    // lies outside the client area, and each coordinate has to fit in a signed 16-bit word.
    POINT client = screen;
    ScreenToClient(wnd, &client);
    PostMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
}

TEST(NCScrollBarTest, LayoutFollowsTheWindowsBarsAndTheSkin)
{
    MemoForm f;
    ASSERT_TRUE(f.bar->Active());
    // Both updates run first so that the rectangles, thumb and track read below match the window
    // as it is now.
    f.bar->UpdateGeometry();
    f.bar->UpdateBarInfo(SB_VERT);
    const RECT& v = f.bar->VertRect();
    EXPECT_EQ(v.right - v.left, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_TRUE(IsRectEmpty(&f.bar->HorzRect()));
    EXPECT_FALSE(f.bar->SizeBoxShown());
    EXPECT_TRUE(f.bar->Scrollable(SB_VERT));
    EXPECT_EQ(f.bar->ThumbPos(SB_VERT), 0);
    // The window property holds the address of the bar's own hook record, not a copy.
    EXPECT_EQ(GetPropW(f.Wnd(), HookPropertyName()), &f.bar->HookRecord());

    // The areas along the bar, in order.
    const int a = f.bar->ArrowLength(SB_VERT);
    const int thumb = f.bar->ThumbSize(SB_VERT);
    const int track = f.bar->TrackLength(SB_VERT);
    struct Case {
        int offset;
        int area;
    };
    const Case cases[] = {{0, TNCScrollBar::baFirstArrow},
                          {a - 1, TNCScrollBar::baFirstArrow},
                          {a, TNCScrollBar::baThumb},
                          {a + thumb - 1, TNCScrollBar::baThumb},
                          {a + thumb, TNCScrollBar::baPageAfter},
                          {a + track - 1, TNCScrollBar::baPageAfter},
                          {a + track, TNCScrollBar::baSecondArrow},
                          {2 * a + track - 1, TNCScrollBar::baSecondArrow},
                          {2 * a + track, TNCScrollBar::baBeyond}};
    for (const Case& c : cases) EXPECT_EQ(f.bar->GetBarElement(c.offset, SB_VERT), c.area) << "offset " << c.offset;

    // The bar lets go of the window's property when it goes.
    HWND wnd = f.Wnd();
    // Only the bar goes; the memo and its window stay, so the property can still be asked for.
    f.bar.reset();
    EXPECT_EQ(GetPropW(wnd, HookPropertyName()), nullptr);
}

TEST(NCScrollBarTest, BothBarsShareTheSizeBoxAndTheHorizontalBarScrolls)
{
    MemoForm f(vcl::ssBoth);
    // Lines of 200 characters are wider than the memo, which gives the horizontal bar something to
    // scroll.
    for (int i = 0; i < 3; ++i) f.memo->Lines()->Add(std::u16string(200, u'x'));
    vcl::Application()->ProcessMessages();
    f.bar->UpdateGeometry();
    ASSERT_TRUE(f.bar->SizeBoxShown());
    const RECT h = f.bar->HorzRect(), v = f.bar->VertRect(), box = f.bar->SizeBoxRect();
    EXPECT_EQ(h.bottom - h.top, GetSystemMetrics(SM_CYHSCROLL));
    // The box fills the corner: as wide as the vertical bar and as high as the horizontal one.
    EXPECT_EQ(box.left, v.left);
    EXPECT_EQ(box.right, v.right);
    EXPECT_EQ(box.top, h.top);
    EXPECT_EQ(box.bottom, h.bottom);

    f.bar->UpdateBarInfo(SB_HORZ);
    ASSERT_TRUE(f.bar->Scrollable(SB_HORZ));
    const int a = f.bar->ArrowLength(SB_HORZ);
    // Half an arrow back from the right end is the middle of the last arrow. The rectangles are in
    // window coordinates, so the point is converted before the press.
    POINT right{h.right - a / 2, (h.top + h.bottom) / 2};
    WindowToScreenPoint(f.Wnd(), right);
    Press(f.Wnd(), HTHSCROLL, right);
    EXPECT_EQ(f.bar->PressedElement(), TNCScrollBar::seRightArrow);
    SendMessageW(f.Wnd(), WM_NCLBUTTONUP, HTHSCROLL, 0);
    EXPECT_GT(f.Info(SB_HORZ).nPos, 0);
}

TEST(NCScrollBarTest, ArrowsAndPageAreasScrollTheMemo)
{
    MemoForm f;
    Spy spy(f.memo);
    const int a = f.bar->ArrowLength(SB_VERT);
    // A negative offset lands on the arrow at the far end, as SB_LINEDOWN below confirms; a
    // positive one counts from the start of the bar.
    Press(f.Wnd(), HTVSCROLL, f.VertPoint(-a / 2));
    // The line moves at the press itself, before any release or repeat.
    EXPECT_EQ(f.FirstLine(), 1);
    EXPECT_EQ(f.bar->PressedElement(), TNCScrollBar::seDownArrow);
    // Released over the bar: the repeat stops and the arrow comes up.
    SendMessageW(f.Wnd(), WM_NCLBUTTONUP, HTVSCROLL, 0);
    EXPECT_EQ(f.bar->PressedElement(), TNCScrollBar::seNone);

    Press(f.Wnd(), HTVSCROLL, f.VertPoint(a / 2));
    EXPECT_EQ(f.FirstLine(), 0);
    SendMessageW(f.Wnd(), WM_NCLBUTTONUP, HTVSCROLL, 0);

    // Taken while the first line is 0, so one page down has to end at line nPage.
    const SCROLLINFO before = f.Info();
    f.bar->UpdateBarInfo(SB_VERT);
    // Four pixels past the thumb, which holds only because the memo is back at the top and the
    // thumb starts right after the arrow.
    Press(f.Wnd(), HTVSCROLL, f.VertPoint(a + f.bar->ThumbSize(SB_VERT) + 4));
    SendMessageW(f.Wnd(), WM_NCLBUTTONUP, HTVSCROLL, 0);
    EXPECT_EQ(f.FirstLine(), static_cast<int>(before.nPage));
    // Exactly one code per press: each release came before a repeat could add another.
    EXPECT_EQ(spy.codes, (std::vector<WORD>{SB_LINEDOWN, SB_LINEUP, SB_PAGEDOWN}));
}

TEST(NCScrollBarTest, AHeldArrowRepeatsUntilReleased)
{
    MemoForm f;
    const int a = f.bar->ArrowLength(SB_VERT);
    Press(f.Wnd(), HTVSCROLL, f.VertPoint(-a / 2));
    // The first repeat comes after the caret blink time, then every 50 ms.
    EXPECT_TRUE(PumpUntil([&] { return f.FirstLine() >= 3; }));
    // The release arrives as the client message here, where the other tests send WM_NCLBUTTONUP;
    // either has to stop the repeat.
    SendMessageW(f.Wnd(), WM_LBUTTONUP, 0, 0);
    const int reached = f.FirstLine();
    EXPECT_GE(reached, 3);
    // At 50 ms each, 300 ms leaves room for about six more repeats if the timer were still
    // running.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(f.FirstLine(), reached);
}

TEST(NCScrollBarTest, ABarWithNothingToScrollSwallowsClicks)
{
    // Two lines fit into the memo, so the bar is there but has no range to move through.
    MemoForm f(vcl::ssVertical, 2);
    Spy spy(f.memo);
    f.bar->UpdateGeometry();
    f.bar->UpdateBarInfo(SB_VERT);
    EXPECT_FALSE(f.bar->Scrollable(SB_VERT));
    // Two pixels into the bar is on the first arrow, which must neither send a code nor look
    // pressed.
    Press(f.Wnd(), HTVSCROLL, f.VertPoint(2));
    EXPECT_TRUE(spy.codes.empty());
    EXPECT_EQ(f.bar->PressedElement(), TNCScrollBar::seNone);
}

// The colour at (x, y) of what WM_PRINT draws of the window's frame.
QRgb PrintedPixel(HWND wnd, int x, int y)
{
    // The bitmap is as large as the whole window, so x and y are window coordinates like those of
    // VertRect.
    RECT wr{};
    GetWindowRect(wnd, &wr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, wr.right - wr.left, wr.bottom - wr.top);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(wnd, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT);
    const COLORREF c = GetPixel(dc, x, y);
    // The bitmap has to be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // COLORREF keeps red in the lowest byte and QRgb keeps it in the third, so the channels are
    // taken apart: 0x0000FF, pure red, becomes 0xFFFF0000. A point outside the bitmap yields
    // CLR_INVALID, which comes out as white.
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TEST(NCScrollBarTest, PrintingDrawsTheThumbOnlyWhenThereIsSomethingToScroll)
{
    const QImage sheet(QString::fromStdString(nctest::DefaultSkinFolder() + "/ScrollBar.png"));
    ASSERT_FALSE(sheet.isNull());
    // The mask drops the alpha byte, so only the colours are compared.
    const QRgb track = sheet.pixel(16 + 8, 32 + 8) & 0xFFFFFF; // VertTrack, state 0
    const QRgb thumb = sheet.pixel(0 + 4, 16 + 8) & 0xFFFFFF;  // VertThumb, state 0
    struct Case {
        int lines;
        QRgb expected;
    };
    for (const Case& c : {Case{60, thumb}, Case{2, track}}) {
        MemoForm f(vcl::ssVertical, c.lines);
        const RECT v = f.bar->VertRect();
        // Five pixels behind the first arrow is on the thumb when 60 lines stand at the top. With
        // 2 lines no thumb is drawn and the same point shows the track.
        const int y = v.top + f.bar->ArrowLength(SB_VERT) + 5;
        EXPECT_EQ(PrintedPixel(f.Wnd(), v.left + 4, y) & 0xFFFFFF, c.expected) << c.lines << " lines";
    }
}

TEST(NCScrollBarTest, OddScrollRangesNeitherDivideByZeroNorScroll)
{
    MemoForm f(vcl::ssVertical, 2);
    struct Case {
        int min, max;
        UINT page;
    };
    // An empty range, a reversed one, a page of the whole range, the widest.
    const Case cases[] = {{0, -1, 0}, {5, 2, 0}, {0, 9, 10}, {0, 0, 0}, {INT_MIN, INT_MAX, 0}, {INT_MIN, INT_MAX, 1}};
    for (const Case& c : cases) {
        SCROLLINFO si;
        // SIF_DISABLENOSCROLL keeps a bar without a range in the window, disabled, where it would
        // otherwise be hidden and leave nothing to measure.
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = c.page;
        // Goes straight to the system function without a redraw, so the odd values are taken up by
        // the two updates below.
        win32::OriginalRedirects().SetScrollInfo(f.Wnd(), SB_VERT, &si, FALSE);
        f.bar->UpdateGeometry();
        f.bar->UpdateBarInfo(SB_VERT);
        // Whatever the range, the thumb has to lie within the track: not before its start, and its
        // end not past the track's end.
        EXPECT_GE(f.bar->ThumbPos(SB_VERT), 0) << c.min << ".." << c.max;
        EXPECT_LE(f.bar->ThumbPos(SB_VERT) + f.bar->ThumbSize(SB_VERT), f.bar->TrackLength(SB_VERT));
        // Painting works with the same numbers, so it runs for each range too; getting through it
        // is the check.
        f.bar->PaintNonClient(nullptr, nullptr);
    }
}

TEST(NCScrollBarTest, DraggingTheThumbSendsTrackOnlyOnChangeAndAlwaysEnds)
{
    MemoForm f;
    Spy spy(f.memo);
    f.bar->UpdateGeometry();
    f.bar->UpdateBarInfo(SB_VERT);
    const int a = f.bar->ArrowLength(SB_VERT);
    // Two pixels into the thumb, which is at the top of the track.
    const POINT grab = f.VertPoint(a + 2);
    // Queued before the press: the loop of the press takes them.
    PostMove(f.Wnd(), POINT{grab.x, grab.y}); // no change: no message
    PostMove(f.Wnd(), POINT{grab.x, grab.y + 20});
    PostMove(f.Wnd(), POINT{grab.x, grab.y + 10000}); // past the end: the last position
    // The release is posted at the grab point, not where the drag ended. The memo still stays on
    // the last position, so the place of the release does not move the thumb back.
    POINT up = grab;
    ScreenToClient(f.Wnd(), &up);
    PostMessageW(f.Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    Press(f.Wnd(), HTVSCROLL, grab);

    EXPECT_FALSE(f.bar->Tracking());
    EXPECT_EQ(GetCapture(), nullptr);
    const SCROLLINFO si = f.Info();
    // The last position shows a full final page: with a range of 0..59 and a page of 10 it is 59 -
    // 10 + 1 = 50, showing 50 to 59.
    const int last = si.nMax - static_cast<int>(si.nPage) + 1;
    // Three moves but two messages, since the first left the position as it was. This has to be an
    // ASSERT because both elements are read next.
    ASSERT_EQ(spy.trackPositions.size(), 2u);
    EXPECT_GT(spy.trackPositions[0], 0);
    EXPECT_EQ(spy.trackPositions[1], last);
    ASSERT_GE(spy.codes.size(), 2u);
    // The final position comes first and the end of scrolling is the very last message.
    EXPECT_EQ(spy.codes[spy.codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(spy.codes.back(), SB_ENDSCROLL);
    // The memo asks the scroll information for the track position: it gets
    // the bar's, so it follows the drag and stays where the thumb was let go.
    EXPECT_EQ(spy.askedTrackPositions, spy.trackPositions);
    EXPECT_EQ(f.FirstLine(), last);
    EXPECT_EQ(si.nPos, last);
    // Outside a drag the window's own track position is answered.
    SCROLLINFO hooked, plain;
    hooked.fMask = plain.fMask = SIF_TRACKPOS;
    ASSERT_TRUE(GetScrollInfo(f.Wnd(), SB_VERT, &hooked));
    // One question goes through the redirected function and one past it; equal answers mean the
    // redirect changed nothing.
    ASSERT_TRUE(win32::OriginalRedirects().GetScrollInfo(f.Wnd(), SB_VERT, &plain));
    EXPECT_EQ(hooked.nTrackPos, plain.nTrackPos);
    EXPECT_NE(hooked.nTrackPos, f.bar->HookRecord().TrackPos);
}

// Lets the message loop run until nothing is left to do.
void Settle()
{
    // The condition never holds, so this pumps for the full 50 ms and also catches messages that
    // turn up a little later.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

TEST(NCScrollBarTest, ScrollChangesRepaintTheSkinnedBarsInsteadOfTheSystems)
{
    MemoForm f;
    EXPECT_TRUE(InstallScrollHooks());
    EXPECT_NE(win32::Redirects().SetScrollInfo, win32::OriginalRedirects().SetScrollInfo);
    // A memo beside it without a skinned bar.
    auto* plain = new vcl::TMemo(f.form);
    plain->SetParent(f.form);
    plain->SetBounds(212, 8, 90, 150);
    plain->SetScrollBars(vcl::ssVertical);
    // Lets the first paints of the new memo pass, so they are not counted in the cases below.
    Settle();

    auto setInfo = [](HWND wnd, BOOL redraw) {
        SCROLLINFO si;
        // Only the position is set; range and page stay as the memo made them.
        si.fMask = SIF_POS;
        si.nPos = 7;
        SetScrollInfo(wnd, SB_VERT, &si, redraw);
    };
    // Sets the range to the values just read, so the redraw flag is the only thing that can make a
    // difference.
    auto sameRange = [](HWND wnd, BOOL redraw) {
        int low = 0, high = 0;
        GetScrollRange(wnd, SB_VERT, &low, &high);
        SetScrollRange(wnd, SB_VERT, low, high, redraw);
    };
    struct Case {
        const char* what;
        bool skinned;
        std::function<void(HWND, BOOL)> change;
        BOOL redraw;
        // Copied into the hook record for the length of the change. It holds back the repaint of
        // SetScrollInfo but not that of SetScrollPos, hence 0 and 1 in the table.
        bool deletingAll;
        int repaints; // of the skinned bars, at once
        int ncPaints; // of the frame by the window layer
    };
    const Case cases[] = {
        {"SetScrollInfo", true, setInfo, TRUE, false, 1, 0},
        {"SetScrollInfo without redraw", true, setInfo, FALSE, false, 0, 0},
        {"SetScrollPos", true, [](HWND w, BOOL r) { SetScrollPos(w, SB_VERT, 3, r); }, TRUE, false, 1, 0},
        {"SetScrollPos without redraw", true, [](HWND w, BOOL r) { SetScrollPos(w, SB_VERT, 4, r); }, FALSE, false, 0,
         0},
        {"SetScrollRange", true, sameRange, TRUE, false, 1, 0},
        {"SetScrollInfo while deleting all items", true, setInfo, TRUE, true, 0, 0},
        {"SetScrollPos while deleting all items", true, [](HWND w, BOOL r) { SetScrollPos(w, SB_VERT, 5, r); }, TRUE,
         true, 1, 0},
        {"SetScrollInfo of a window without a bar", false, setInfo, TRUE, false, 0, 1},
        {"SetScrollInfo of a window without a bar, no redraw", false, setInfo, FALSE, false, 0, 0},
    };
    for (const Case& c : cases) {
        vcl::TMemo* memo = c.skinned ? f.memo : plain;
        Spy spy(memo);
        // Watches the skinned bar even when the other memo is changed, so those rows also show
        // that a foreign window does not repaint it.
        RepaintCounter counter(f.bar->HookRecord());
        f.bar->HookRecord().DeleteAllInProgress = c.deletingAll;
        c.change(memo->Handle(), c.redraw);
        // Read before anything is pumped: the repaint has to happen inside the call.
        EXPECT_EQ(counter.count, c.repaints) << c.what;
        f.bar->HookRecord().DeleteAllInProgress = false;
        // A frame paint of the window layer may come through the queue, so its count is read only
        // after pumping.
        Settle();
        EXPECT_EQ(spy.ncPaints, c.ncPaints) << c.what;
    }

    // A bar whose skin is off leaves the window to the window layer.
    f.bar->SetSkinName(u"NoSuchScrollBar");
    // The switch of the skin may repaint the frame itself; that is let through before the spy
    // starts counting.
    Settle();
    Spy spy(f.memo);
    RepaintCounter counter(f.bar->HookRecord());
    setInfo(f.Wnd(), TRUE);
    Settle();
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(spy.ncPaints, 1);
}

TEST(NCScrollBarTest, SetScrollInfoShowsTheNewThumbAtOnce)
{
    MemoForm f;
    Settle();
    const RECT v = f.bar->VertRect();
    const QImage sheet(QString::fromStdString(nctest::DefaultSkinFolder() + "/ScrollBar.png"));
    const QRgb thumb = sheet.pixel(0 + 4, 16 + 8) & 0xFFFFFF; // VertThumb, state 0
    SCROLLINFO si = f.Info();
    si.fMask = SIF_POS;
    // Position nMax lies past the last one allowed when the page is larger than 1; the system cuts
    // it back to nMax - nPage + 1, which puts the thumb at the end of the track.
    si.nPos = si.nMax;
    SetScrollInfo(f.Wnd(), SB_VERT, &si, TRUE);
    // Nothing pumped: what the window shows was painted by the call.
    const QImage shown = win32::GrabWindow(f.Wnd());
    // Measured after the picture is taken, so the measuring can have no part in what it shows.
    f.Measure();
    const int y = v.top + f.bar->ArrowLength(SB_VERT) + f.bar->ThumbPos(SB_VERT) + f.bar->ThumbSize(SB_VERT) / 2;
    // Makes sure the thumb left its old place; otherwise the pixel below would prove nothing about
    // the change.
    ASSERT_GT(f.bar->ThumbPos(SB_VERT), 0);
    EXPECT_EQ(shown.pixel(v.left + 4, y) & 0xFFFFFF, thumb);
}

// A TIMERPROC is a plain function pointer and its lambda cannot capture, so the body is reached
// through a static pointer. One body is in use at a time, and the caller's object has to live
// until its timer has fired.
TIMERPROC TimerProcOf(std::function<void(HWND)>& body)
{
    static std::function<void(HWND)>* current = nullptr;
    current = &body;
    return [](HWND wnd, UINT, UINT_PTR id, DWORD) {
        // Stopped before the body runs, so the timer fires once and a body that pumps messages is
        // not entered again.
        KillTimer(wnd, id);
        if (current && *current) {
            // The caller's function is emptied before the call, so a tick that was already under
            // way finds nothing to run.
            auto run = std::move(*current);
            *current = nullptr;
            run(wnd);
        }
    };
}

TEST(NCScrollBarTest, TimerCallbacksRunWithTheBarsCutOutOfTheWindow)
{
    struct Case {
        const char* what;
        bool clipping;
        bool ownRegion;
    };
    for (const Case& c :
         {Case{"clipped", true, false}, Case{"clipped, own region", true, true}, Case{"not clipped", false, false}}) {
        MemoForm f;
        Settle();
        f.bar->SetTimerClipping(c.clipping);
        const RECT v = f.bar->VertRect();
        const POINT barMiddle{(v.left + v.right) / 2, (v.top + v.bottom) / 2};
        RECT wr{};
        GetWindowRect(f.Wnd(), &wr);
        // Two pixels shorter than the window, so the region can be told from the full rectangle.
        // The system owns the handle once SetWindowRgn has taken it, which is why it is not
        // deleted here.
        if (c.ownRegion) SetWindowRgn(f.Wnd(), CreateRectRgn(0, 0, wr.right - wr.left, wr.bottom - wr.top - 2), FALSE);
        HRGN own = CreateRectRgn(0, 0, 0, 0);
        // GetWindowRgn copies the region into a handle the test owns and answers ERROR when the
        // window has none.
        const bool hadRegion = GetWindowRgn(f.Wnd(), own) != ERROR;
        ASSERT_EQ(hadRegion, c.ownRegion);

        RepaintCounter counter(f.bar->HookRecord());
        // The flags start at the values that fail the clipped cases, so they pass only if the body
        // really looked at a region.
        bool ran = false, regionDuring = false, barShownDuring = true, clientShownDuring = false;
        std::function<void(HWND)> body = [&](HWND wnd) {
            ran = true;
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            regionDuring = GetWindowRgn(wnd, region) != ERROR;
            if (regionDuring) {
                // Window regions use window coordinates, as VertRect does, so the middle of the
                // bar needs no conversion.
                barShownDuring = PtInRegion(region, barMiddle.x, barMiddle.y);
                clientShownDuring = PtInRegion(region, 10, 10);
            }
            DeleteObject(region);
            EXPECT_EQ(counter.count, 0) << "the bars are repainted after the callback";
        };
        SetTimer(f.Wnd(), 77, 1, TimerProcOf(body));
        // The callback has to come out of the message loop, because the work around it is done
        // where the timer message is dispatched.
        ASSERT_TRUE(PumpUntil([&] { return ran; })) << c.what;
        EXPECT_EQ(regionDuring, c.clipping || c.ownRegion) << c.what;
        if (c.clipping) {
            EXPECT_FALSE(barShownDuring) << c.what;
            EXPECT_TRUE(clientShownDuring) << c.what;
        }
        // Holds for all three cases: the bars are repainted after the callback even when nothing
        // was cut out.
        EXPECT_GE(counter.count, 1) << c.what;

        // The window's region is as it was: none, or its own.
        HRGN after = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetWindowRgn(f.Wnd(), after) != ERROR, hadRegion) << c.what;
        if (hadRegion) {
            // The handles differ in any case, so the shapes are compared.
            EXPECT_TRUE(EqualRgn(after, own)) << c.what;
        }
        DeleteObject(after);
        DeleteObject(own);
    }
}

TEST(NCScrollBarTest, TimerCallbacksOfOtherWindowsAreLeftAlone)
{
    MemoForm f;
    Settle();
    RepaintCounter counter(f.bar->HookRecord());
    // The form's own window carries no skinned bar, although it is the parent of a memo that does.
    HWND other = f.form->Handle();
    bool ran = false, regionDuring = true;
    std::function<void(HWND)> body = [&](HWND wnd) {
        ran = true;
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        regionDuring = GetWindowRgn(wnd, region) != ERROR;
        DeleteObject(region);
    };
    SetTimer(other, 78, 1, TimerProcOf(body));
    ASSERT_TRUE(PumpUntil([&] { return ran; }));
    EXPECT_FALSE(regionDuring);
    EXPECT_EQ(counter.count, 0);
}

TEST(NCScrollBarTest, TheThumbLoopEndsWhenTheWindowIsDestroyed)
{
    MemoForm f;
    f.bar->UpdateGeometry();
    f.bar->UpdateBarInfo(SB_VERT);
    const POINT grab = f.VertPoint(f.bar->ArrowLength(SB_VERT) + 2);
    // Kept from before the press: once the memo has dropped its handle, only this value still
    // names the old window.
    HWND wnd = f.Wnd();
    // Queued first, so the action runs inside the loop that the press starts.
    PostAction([&] { f.memo->DestroyHandle(); });
    Press(wnd, HTVSCROLL, grab); // returns only when the loop ended
    EXPECT_FALSE(IsWindow(wnd));
    // The bar object outlives the window and must not go on believing in a drag.
    EXPECT_FALSE(f.bar->Tracking());
    EXPECT_NE(GetCapture(), wnd);
}

TEST(NCScrollBarTest, TheThumbLoopEndsWhenTheBarIsFreed)
{
    MemoForm f;
    f.bar->UpdateGeometry();
    f.bar->UpdateBarInfo(SB_VERT);
    const POINT grab = f.VertPoint(f.bar->ArrowLength(SB_VERT) + 2);
    HWND wnd = f.Wnd();
    // The bar is freed while its own press handler is still on the stack, so the loop has to
    // notice this and leave without touching the bar again.
    PostAction([&] { f.bar.reset(); });
    Press(wnd, HTVSCROLL, grab);
    EXPECT_EQ(f.bar, nullptr);
    // The window survives the bar, but without the property that pointed into it.
    EXPECT_TRUE(IsWindow(wnd));
    EXPECT_EQ(GetPropW(wnd, HookPropertyName()), nullptr);
}

TEST(NCScrollBarTest, TheGripOfALoneVerticalBarSizesTheWindow)
{
    MemoForm f;
    f.bar->SetAddSizeGrid(true);
    f.bar->UpdateGeometry();
    ASSERT_TRUE(f.bar->SizeBoxShown());
    const RECT box = f.bar->SizeBoxRect();
    // The box is a square at the lower end, and the bar gives up that length and stops where the
    // box begins.
    EXPECT_EQ(box.bottom - box.top, box.right - box.left);
    EXPECT_EQ(f.bar->VertRect().bottom, box.top);
    RECT before{};
    GetWindowRect(f.Wnd(), &before);
    POINT grip{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    WindowToScreenPoint(f.Wnd(), grip);
    PostMove(f.Wnd(), POINT{grip.x + 30, grip.y + 20});
    // Escape ends the drag and keeps the size reached.
    PostMessageW(f.Wnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    // The hit code is still HTVSCROLL; that the grip was meant follows from the point alone.
    Press(f.Wnd(), HTVSCROLL, grip);
    RECT after{};
    GetWindowRect(f.Wnd(), &after);
    // The window grows by exactly the way the mouse went, 30 across and 20 down.
    EXPECT_EQ(after.right - after.left, before.right - before.left + 30);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 20);
    EXPECT_NE(GetCapture(), f.Wnd());
}

TEST(NCScrollBarTest, TheSizeLoopEndsWhenTheWindowIsDestroyed)
{
    MemoForm f;
    f.bar->SetAddSizeGrid(true);
    f.bar->UpdateGeometry();
    const RECT box = f.bar->SizeBoxRect();
    POINT grip{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    WindowToScreenPoint(f.Wnd(), grip);
    HWND wnd = f.Wnd();
    // The same end as in the thumb loop, but reached from the loop that sizes the window.
    PostAction([&] { f.memo->DestroyHandle(); });
    Press(wnd, HTVSCROLL, grip);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_NE(GetCapture(), wnd);
}

TEST(NCScrollBarTest, AnUnknownSkinNameLeavesTheBarsToTheWindow)
{
    MemoForm f;
    Spy spy(f.memo);
    f.bar->SetSkinName(u"NoSuchScrollBar");
    EXPECT_FALSE(f.bar->Active());
    // The window's own bar handles the click now.
    const int a = GetSystemMetrics(SM_CYVSCROLL);
    Press(f.Wnd(), HTVSCROLL, f.VertPoint(-a / 2));
    EXPECT_EQ(f.bar->PressedElement(), TNCScrollBar::seNone);
    EXPECT_EQ(f.FirstLine(), 1);
    f.bar->SetSkinName(u"ScrollBar");
    EXPECT_TRUE(f.bar->Active());

    // Has no control and only serves as a source of settings; each differs from what f.bar holds,
    // so a setting that Assign missed would show.
    TNCScrollBar copy(nullptr, f.engine.get());
    copy.SetSkinName(u"Other");
    copy.SetAddSizeGrid(true);
    copy.SetEnabled(false);
    f.bar->Assign(copy);
    EXPECT_EQ(f.bar->SkinName(), u"Other");
    EXPECT_TRUE(f.bar->AddSizeGrid());
    EXPECT_FALSE(f.bar->Enabled());
    EXPECT_FALSE(f.bar->Active());
}

} // namespace
