// The skinned bars of a memo used as a person would: their pixels come from
// the default skin, the arrows, the track, the wheel and the thumb scroll it,
// the memo following the thumb while it is dragged.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "NCScrollBarFixture.h"
#include "ScriptedUser.h"
#include "win32/Surface.h"

using nctest::MemoForm;

namespace {

// The default skin's picture of the scroll bars.
QImage ScrollSheet()
{
    return QImage(QString::fromStdString(nctest::DefaultSkinFolder() + "/ScrollBar.png"));
}
// Cells of the sheet (Controls.xml): the vertical track, the normal thumb.
constexpr QPoint kTrackCell{16, 32};
constexpr QPoint kThumbCell{0, 16};

struct BarForm : MemoForm {
    // Client coordinates of the memo for a point of its vertical bar at
    // `along` from its top (from its bottom when negative); x at `across`
    // from the bar's left edge.
    POINT At(int along, int across = -1)
    {
        POINT p = VertPoint(along);
        if (across >= 0) p.x = VertScreenLeft() + across;
        ScreenToClient(Wnd(), &p);
        return p;
    }
    int VertScreenLeft()
    {
        POINT p{bar->VertRect().left, 0};
        lx::WindowToScreenPoint(Wnd(), p);
        return p.x;
    }
    // Window coordinates of the thumb's middle.
    int ThumbMiddle()
    {
        Measure();
        return bar->VertRect().top + bar->ArrowLength(SB_VERT) + bar->ThumbPos(SB_VERT) + bar->ThumbSize(SB_VERT) / 2;
    }
    testsupport::ScriptedUser user;
};

TEST(NCScrollBarFormTest, TheBarsAreDrawnFromTheDefaultSkin)
{
    BarForm f;
    const QImage sheet = ScrollSheet();
    ASSERT_FALSE(sheet.isNull());
    f.user.WaitIdle();
    const QImage shown = f.user.Pixels(*f.memo);
    const RECT v = f.bar->VertRect();
    const int x = (v.left + v.right) / 2;
    const int trackY = (v.bottom + f.ThumbMiddle()) / 2;
    EXPECT_EQ(shown.pixel(x, trackY) & 0xFFFFFF, sheet.pixel(kTrackCell + QPoint(8, 8)) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(v.left + 4, f.ThumbMiddle()) & 0xFFFFFF, sheet.pixel(kThumbCell + QPoint(4, 8)) & 0xFFFFFF);
    EXPECT_NE(shown.pixel(x, trackY) & 0xFFFFFF, GetSysColor(COLOR_SCROLLBAR) & 0xFFFFFF);

    // The arrow under the mouse takes its hot look.
    const int a = f.bar->ArrowLength(SB_VERT);
    const QRgb normal = shown.pixel(v.left + 2, v.bottom - a / 2);
    f.user.MoveTo(*f.memo, f.At(-a / 2, 2));
    f.user.WaitUntil([&] { return f.user.Pixel(*f.memo, v.left + 2, v.bottom - a / 2) != normal; }, "the hot arrow");
    EXPECT_EQ(f.bar->HotElement(), lx::TNCScrollBar::seDownArrow);
}

TEST(NCScrollBarFormTest, ArrowsTrackAndWheelScrollTheMemo)
{
    BarForm f;
    const int a = f.bar->ArrowLength(SB_VERT);
    f.user.Click(*f.memo, f.At(-a / 2));
    f.user.WaitUntil([&] { return f.FirstLine() == 1; }, "one line down");
    f.user.Click(*f.memo, f.At(a / 2));
    f.user.WaitUntil([&] { return f.FirstLine() == 0; }, "back to the top");
    const int page = static_cast<int>(f.Info().nPage);
    f.user.Click(*f.memo, f.At(-a - 2));
    f.user.WaitUntil([&] { return f.FirstLine() == page; }, "a page down");

    // The wheel scrolls the memo; the skinned thumb follows.
    const int before = f.ThumbMiddle();
    SendMessageW(f.Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120 * 3), 0);
    f.user.WaitUntil([&] { return f.FirstLine() > page; }, "the wheel");
    f.user.WaitIdle();
    EXPECT_GT(f.ThumbMiddle(), before);
    const QImage sheet = ScrollSheet();
    const RECT v = f.bar->VertRect();
    EXPECT_EQ(f.user.Pixel(*f.memo, v.left + 4, f.ThumbMiddle()) & 0xFFFFFF,
              sheet.pixel(kThumbCell + QPoint(4, 8)) & 0xFFFFFF);
}

TEST(NCScrollBarFormTest, DraggingTheThumbMovesItAndEndsTheDrag)
{
    BarForm f;
    f.user.WaitIdle();
    const RECT v = f.bar->VertRect();
    const POINT grab = f.At(f.ThumbMiddle() - v.top);
    f.user.MoveTo(*f.memo, grab);
    QWindow* window = win32::WindowWidget(f.form->Handle())->windowHandle();
    auto local = [&](POINT client) {
        ClientToScreen(f.Wnd(), &client);
        return window->mapFromGlobal(QPoint(client.x, client.y));
    };
    // The press runs the bar's drag loop; the rest of the gesture arrives
    // while it runs, as the person's hand goes on moving.
    bool midDrag = false;
    int midDragLine = 0;
    QTimer::singleShot(0, [&] {
        for (int dy : {10, 20, 40}) {
            QTest::mouseMove(window, local(POINT{grab.x, grab.y + dy}));
        }
        QTimer::singleShot(50, [&] {
            midDrag = f.bar->Tracking();
            midDragLine = f.FirstLine();
            QTest::mouseRelease(window, Qt::LeftButton, {}, local(POINT{grab.x, grab.y + 40}));
        });
    });
    const int before = f.bar->ThumbPos(SB_VERT);
    QTest::mousePress(window, Qt::LeftButton, {}, local(grab));
    f.user.WaitIdle();
    EXPECT_TRUE(midDrag);
    EXPECT_FALSE(f.bar->Tracking());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(f.bar->PressedElement(), lx::TNCScrollBar::seNone);
    EXPECT_GT(f.bar->HookRecord().TrackPos, 0);
    // The memo scrolled with the thumb and stays where it was let go.
    EXPECT_GT(midDragLine, 0);
    EXPECT_EQ(f.FirstLine(), f.bar->HookRecord().TrackPos);
    EXPECT_EQ(f.Info().nPos, f.FirstLine());
    f.Measure();
    EXPECT_GT(f.bar->ThumbPos(SB_VERT), before);
    // With the pointer gone from the bar the thumb shows its normal look there.
    f.user.MoveTo(*f.memo, POINT{10, 10});
    const QRgb thumb = ScrollSheet().pixel(kThumbCell + QPoint(4, 8)) & 0xFFFFFF;
    f.user.WaitUntil([&] { return (f.user.Pixel(*f.memo, v.left + 4, f.ThumbMiddle()) & 0xFFFFFF) == thumb; },
                     "the thumb where it was let go");
}

} // namespace
