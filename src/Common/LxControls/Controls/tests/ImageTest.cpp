// Picture views: zoom keeping the view's centre, rotation, panning by mouse
// with its hand cursors and edge clamps, what the view shows, and the
// caption overlay dragged over the photo.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "LxControls/LxImage.h"
#include "LxControls/LxImageEx.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;
using namespace std::chrono_literals;

namespace {

// Works a picture view and a caption editor in a shown form and checks their scroll positions,
// cursors, text box and pixels. The scripted user makes whole moves and drags, while the Mouse
// helper hands single messages to a control, so a test can look at the state in the middle of a
// drag. Painting follows a change later, so tests wait for idle before they read pixels. Steps
// within a test often build on the scroll or text position that the step before left behind.
struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

// qRgb sets alpha to 255, so a pixel read from the screen needs its alpha filled in before it can
// equal one of these; Shown does that.
const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255);

// w x h in four flat quarters: red, green on top; blue, white below.
QImage Quarters(int w, int h)
{
    // The halves round down, so with an odd size the right and bottom quarters get the extra
    // pixel. At 80 x 60, red covers x 0 to 39 and y 0 to 29.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
    return image;
}

// The bitmap lives only for this call, so the view's picture has to hold the content by itself
// once SetGraphic returns.
void SetPicture(TLxImage& view, const QImage& image)
{
    TBitmap bitmap;
    bitmap.SetImage(image);
    view.Picture()->SetGraphic(&bitmap);
}

// A form with a 100 x 100 picture view and a 200 x 100 caption editor.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(new TForm(Application(), 0));
        m_form->SetBounds(40, 40, 360, 200);
        m_form->SetName(u"ImageTestForm");
        // The form owns both controls and frees them when it is deleted, which is why plain
        // pointers are kept here.
        m_view = new TLxImage(m_form.get());
        m_view->SetName(u"View");
        m_view->SetBounds(10, 10, 100, 100);
        m_view->SetColor(clBlack);
        m_view->SetParent(m_form.get());
        m_editor = new TLxImageEx(m_form.get());
        m_editor->SetName(u"Editor");
        m_editor->SetBounds(130, 10, 200, 100);
        m_editor->SetColor(clBlack);
        m_editor->SetParent(m_form.get());
        m_form->Show();
        m_user.WaitIdle();
    }
    // Forces alpha to opaque, so that the result can be compared with the colour constants.
    QRgb Shown(TControl& c, int x, int y) { return m_user.Pixel(c, x, y) | 0xFF000000; }
    // The message goes straight to the control and may carry points outside it; MAKELPARAM keeps
    // 16 bits a coordinate, enough for a negative one such as -200. A move carries no button flag,
    // so a drag has to be remembered from the button press.
    void Mouse(TControl& c, UINT msg, int x, int y)
    {
        c.Perform(msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }

    testsupport::ScriptedUser m_user{2s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
    TLxImage* m_view = nullptr;
    TLxImageEx* m_editor = nullptr;
};

TEST_F(ImageTest, RotationKeepsAnglesFromZeroTo360)
{
    // A negative angle gets a full turn added: -90 becomes 270 and -0.5 becomes 359.5. A whole
    // turn, -360, is stored as 0.
    const struct {
        float set;
        float stored;
    } cases[] = {{-90, 270}, {90, 90}, {0, 0}, {-360, 0}, {45.5f, 45.5f}, {-0.5f, 359.5f}};
    for (const auto& c : cases) {
        m_view->SetRotation(c.set);
        EXPECT_FLOAT_EQ(m_view->Rotation(), c.stored) << c.set;
    }
}

TEST_F(ImageTest, ZoomCentresAnOverflowAndThenKeepsTheViewCentre)
{
    SetPicture(*m_view, Quarters(80, 60));
    int zoomChanges = 0;
    m_view->OnZoomChange = [&](TObject*) { ++zoomChanges; };
    // The order of the steps matters, as each starts from the scroll position of the one before.
    // At 200 the overflow is 60 x 20, and half of it gives 30, 10; the step to 400 then works from
    // those values.
    const struct {
        float zoom;
        int width, height, scrollX, scrollY;
    } steps[] = {
        {100, 80, 60, 0, 0},      // fits: nothing to scroll
        {200, 160, 120, 30, 10},  // first overflow: the view is centred
        {400, 320, 240, 110, 70}, // the picture point at the centre stays there: (50+30)*2-50, (50+10)*2-50
        {50, 40, 30, 0, 0},       // fits again
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.zoom);
        m_view->SetZoom(s.zoom);
        EXPECT_EQ(m_view->ZoomedWidth(), s.width);
        EXPECT_EQ(m_view->ZoomedHeight(), s.height);
        EXPECT_EQ(m_view->ScrollX(), s.scrollX);
        EXPECT_EQ(m_view->ScrollY(), s.scrollY);
    }
    EXPECT_EQ(zoomChanges, 3); // 100 was the zoom already
}

TEST_F(ImageTest, ShowsThePictureZoomedScrolledAndTurned)
{
    SetPicture(*m_view, Quarters(100, 100));
    m_user.WaitIdle();
    EXPECT_EQ(Shown(*m_view, 20, 20), kRed);
    EXPECT_EQ(Shown(*m_view, 80, 80), kWhite);

    m_view->SetRotation(180);
    m_user.WaitIdle();
    // Half a turn swaps opposite quarters: white comes to the top left, and blue from the bottom
    // left to the top right.
    EXPECT_EQ(Shown(*m_view, 20, 20), kWhite);
    EXPECT_EQ(Shown(*m_view, 80, 20), kBlue);

    m_view->SetRotation(0);
    m_view->SetZoom(200); // 200 x 200, scrolled to (50, 50): the four quarters meet at the centre
    m_user.WaitIdle();
    EXPECT_EQ(Shown(*m_view, 25, 25), kRed);
    EXPECT_EQ(Shown(*m_view, 75, 75), kWhite);
    // Scrolling back from 50 to 0 shows picture pixels 0 to 99 on both axes. The red quarter is
    // exactly 100 x 100 at this zoom, so even (95, 95) is red.
    m_view->ScrollBy(-50, -50); // the top-left corner: red only
    m_user.WaitIdle();
    EXPECT_EQ(Shown(*m_view, 5, 5), kRed);
    EXPECT_EQ(Shown(*m_view, 95, 95), kRed);

    // A picture smaller than the view sits in its centre on the view's colour.
    m_view->SetCenter(true);
    // The picture is now 50 x 50 and covers 25 to 74 on both axes. So x = 10 shows the view's
    // black, 30 lies in the red quarter and 70 in the white one.
    m_view->SetZoom(50);
    m_user.WaitIdle();
    EXPECT_EQ(Shown(*m_view, 10, 50), qRgb(0, 0, 0));
    EXPECT_EQ(Shown(*m_view, 30, 30), kRed);
    EXPECT_EQ(Shown(*m_view, 70, 70), kWhite);
}

TEST_F(ImageTest, DraggingPansUpToTheEdgesAndTurnsBackAtOnce)
{
    SetPicture(*m_view, Quarters(100, 100));
    m_view->SetZoom(200); // maxima 100 x 100, centred at 50, 50
    int scrolls = 0;
    m_view->OnScroll = [&](TObject*) { ++scrolls; };
    // The picture follows the mouse, so the scroll position moves the other way: 20 to the left
    // makes 50 into 70, and 30 up makes 50 into 80.
    m_user.Drag(*m_view, *m_view, POINT{60, 70}, POINT{40, 40});
    EXPECT_EQ(m_view->ScrollX(), 70);
    EXPECT_EQ(m_view->ScrollY(), 80);
    // How many moves the scripted drag is made of is left open, so only the fact of a report is
    // checked.
    EXPECT_GT(scrolls, 0);
    EXPECT_FALSE(m_view->Panning());

    // Far past the right and bottom edges, then back: the way back moves the view at once.
    Mouse(*m_view, WM_LBUTTONDOWN, 50, 50);
    // A pull of 250 from 70, 80 would reach 320, 330 and is held at the maximum of 100.
    Mouse(*m_view, WM_MOUSEMOVE, -200, -200);
    EXPECT_EQ(m_view->ScrollX(), 100);
    EXPECT_EQ(m_view->ScrollY(), 100);
    // Going back by 10 and 5 gives 90 and 95, counted from the last mouse point. Counted from the
    // press point, the pull would still be 240 and 245 and the view would stay stuck at 100.
    Mouse(*m_view, WM_MOUSEMOVE, -190, -195);
    EXPECT_EQ(m_view->ScrollX(), 90);
    EXPECT_EQ(m_view->ScrollY(), 95);
    Mouse(*m_view, WM_LBUTTONUP, -190, -195);
    // The left and top edges.
    Mouse(*m_view, WM_LBUTTONDOWN, 0, 0);
    // The same at the other end: 90 and 95 less 300 are held at 0, and moving back by 5 and 10
    // gives 5 and 10.
    Mouse(*m_view, WM_MOUSEMOVE, 300, 300);
    EXPECT_EQ(m_view->ScrollX(), 0);
    EXPECT_EQ(m_view->ScrollY(), 0);
    Mouse(*m_view, WM_MOUSEMOVE, 295, 290);
    EXPECT_EQ(m_view->ScrollX(), 5);
    EXPECT_EQ(m_view->ScrollY(), 10);
    Mouse(*m_view, WM_LBUTTONUP, 295, 290);

    // The pixels moved by the pan are those a full repaint shows.
    m_user.WaitIdle();
    const QImage scrolled = m_user.Pixels(*m_view);
    m_view->Invalidate();
    // Without this wait the second picture could be taken before the repaint and would match
    // without proving anything.
    m_user.WaitIdle();
    EXPECT_EQ(m_user.Pixels(*m_view), scrolled);
}

TEST_F(ImageTest, HandCursorsShowOnlyOverAPictureThatCanBePanned)
{
    // At 100 percent the 50 x 50 picture fits the view and cannot be panned; at 400 it is 200 x
    // 200 and can.
    SetPicture(*m_view, Quarters(50, 50));
    m_user.MoveTo(*m_view);
    EXPECT_NE(GetCursor(), TLxImage::HandCursor(false));
    m_view->SetZoom(400);
    // The mouse has not moved since MoveTo, so the zoom itself has to bring the new cursor.
    EXPECT_EQ(GetCursor(), TLxImage::HandCursor(false));
    Mouse(*m_view, WM_LBUTTONDOWN, 50, 50);
    EXPECT_EQ(GetCursor(), TLxImage::HandCursor(true));
    Mouse(*m_view, WM_LBUTTONUP, 50, 50);
    EXPECT_EQ(GetCursor(), TLxImage::HandCursor(false));
    EXPECT_NE(TLxImage::HandCursor(false), TLxImage::HandCursor(true));
}

TEST_F(ImageTest, AutoSizeTakesThePictureSize)
{
    // Auto-size is switched on while there is no picture yet, so the size has to follow when the
    // picture arrives.
    m_view->SetAutoSize(true);
    SetPicture(*m_view, Quarters(64, 48));
    EXPECT_EQ(m_view->Width(), 64);
    EXPECT_EQ(m_view->Height(), 48);
}

// ---------------------------------------------------------------- caption overlay

TEST_F(ImageTest, OverlayMeasuresItsWidestLineByItsLines)
{
    // The editor and the measuring canvas need the same font and size, or the expected widths
    // would not be those of the overlay.
    m_editor->SetTextFontName(u"DejaVu Sans");
    m_editor->SetTextSize(12);
    TCanvas canvas;
    HDC dc = GetDC(nullptr);
    canvas.SetHandle(dc);
    canvas.Font()->SetName(u"DejaVu Sans");
    canvas.Font()->SetSize(12);
    // Stands for the height of one line; the expected box height is this value times the line
    // count.
    const int lineHeight = canvas.TextHeight(u"a\rbb");
    // The width is that of the widest line plus 10. Each \r starts another line even if nothing
    // follows, so "wide line\rx\r" counts three.
    const struct {
        const char16_t* text;
        int width, lines;
    } cases[] = {
        {u"a\rbb", canvas.TextWidth(u"bb") + 10, 2},
        {u"wide line\rx\r", canvas.TextWidth(u"wide line") + 10, 3},
        {u"one", canvas.TextWidth(u"one") + 10, 1},
        {u"", 10, 2}, // an empty text counts as two lines
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::ScriptedUser::Narrow(c.text));
        m_editor->SetText(c.text);
        EXPECT_EQ(m_editor->TextBoxWidth(), c.width);
        EXPECT_EQ(m_editor->TextLineCount(), c.lines);
        EXPECT_EQ(m_editor->TextBoxHeight(), lineHeight * c.lines);
    }
    // The canvas lets go of the handle before it is released, so it does not hold a dead one when
    // it is destroyed.
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
}

TEST_F(ImageTest, OverlayDragStaysInsideTheMarginsAndReportsTheMove)
{
    m_editor->SetText(u"Caption");
    m_editor->TextMarginX = 15;
    m_editor->TextMarginY = 5;
    int moves = 0;
    m_editor->OnTextMoved = [&](TObject*) { ++moves; };
    m_user.WaitIdle();
    const RECT box = m_editor->TextRect();
    // With an empty box the press below could not hit the text, and the later checks would tell
    // nothing.
    ASSERT_GT(box.right, box.left);

    // Grab the text and drag it far past the right and bottom edges.
    Mouse(*m_editor, WM_LBUTTONDOWN, box.left + 2, box.top + 2);
    EXPECT_TRUE(m_editor->TextSelected());
    Mouse(*m_editor, WM_MOUSEMOVE, box.left + 500, box.top + 500);
    // The far limit is the view's size less the margin less the box: a box 70 wide would stop at
    // 200 - 15 - 70 = 115.
    EXPECT_EQ(m_editor->TextLeft(), 200 - 15 - m_editor->TextBoxWidth());
    EXPECT_EQ(m_editor->TextTop(), 100 - 5 - m_editor->TextBoxHeight());
    RECT confined{};
    // Read while the button is still down, as the cursor is confined for the drag. The rectangle
    // is in screen coordinates, hence the comparison with the client origin.
    GetClipCursor(&confined);
    const POINT origin = m_editor->ClientOrigin();
    EXPECT_EQ(confined.left, origin.x);
    EXPECT_EQ(confined.right, origin.x + 200);
    // A drag is reported once, at the release, however many moves it had.
    EXPECT_EQ(moves, 0);
    Mouse(*m_editor, WM_LBUTTONUP, box.left + 500, box.top + 500);
    EXPECT_EQ(moves, 1);

    // Past the left and top edges.
    m_user.WaitIdle();
    const RECT moved = m_editor->TextRect();
    // The first drag moved the box, so the press point is taken from its new rectangle; the old
    // one would miss the text.
    Mouse(*m_editor, WM_LBUTTONDOWN, moved.left + 2, moved.top + 2);
    Mouse(*m_editor, WM_MOUSEMOVE, -400, -400);
    EXPECT_EQ(m_editor->TextLeft(), 15);
    EXPECT_EQ(m_editor->TextTop(), 5);
    Mouse(*m_editor, WM_LBUTTONUP, -400, -400);
    EXPECT_EQ(moves, 2);

    // A click outside the text unselects it, and a drag from there moves nothing.
    Mouse(*m_editor, WM_LBUTTONDOWN, 190, 90);
    EXPECT_FALSE(m_editor->TextSelected());
    Mouse(*m_editor, WM_MOUSEMOVE, 100, 50);
    Mouse(*m_editor, WM_LBUTTONUP, 100, 50);
    EXPECT_EQ(m_editor->TextLeft(), 15);
    EXPECT_EQ(m_editor->TextTop(), 5);
    EXPECT_EQ(moves, 2);
}

TEST_F(ImageTest, OverlayWiderThanTheViewEndsAtTheLeftMargin)
{
    m_editor->SetText(u"A caption far wider than the picture it is placed on");
    m_editor->TextMarginX = 12;
    m_user.WaitIdle();
    // The case needs a box wider than the view. The far limit then falls below the margin, for a
    // width of 300 to 200 - 12 - 300 = -112, and the left margin has to win over it.
    ASSERT_GT(m_editor->TextBoxWidth(), 200);
    const RECT box = m_editor->TextRect();
    Mouse(*m_editor, WM_LBUTTONDOWN, box.left + 2, box.top + 2);
    Mouse(*m_editor, WM_MOUSEMOVE, box.left + 40, box.top + 2);
    Mouse(*m_editor, WM_LBUTTONUP, box.left + 40, box.top + 2);
    EXPECT_EQ(m_editor->TextLeft(), 12);
}

TEST_F(ImageTest, OverlayPositionsNeverGoNegative)
{
    // The setters raise a negative position to 0 and keep others as they are.
    m_editor->SetTextLeft(-5);
    m_editor->SetTextTop(-1);
    EXPECT_EQ(m_editor->TextLeft(), 0);
    EXPECT_EQ(m_editor->TextTop(), 0);
    m_editor->SetTextLeft(33);
    EXPECT_EQ(m_editor->TextRect().left, 33);
}

TEST_F(ImageTest, OverlayTextIsDrawnOverThePicture)
{
    SetPicture(*m_editor, Quarters(200, 100));
    m_editor->SetTextFontName(u"DejaVu Sans");
    m_editor->SetTextSize(20);
    m_editor->SetTextColor(clYellow);
    m_editor->SetText(u"\u2588\u2588"); // full blocks: solid text pixels
    m_editor->SetTextLeft(20);
    m_editor->SetTextTop(20);
    m_user.WaitIdle();
    const RECT box = m_editor->TextRect();
    const QImage shown = m_user.Pixels(*m_editor);
    int yellow = 0;
    // None of the picture's quarters is yellow, so each pixel counted comes from the text. Blended
    // edge pixels are not counted, which the low threshold allows for.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) yellow += (shown.pixel(x, y) | 0xFF000000) == qRgb(255, 255, 0);
    EXPECT_GT(yellow, 50);
    EXPECT_EQ(Shown(*m_editor, 190, 90), kWhite); // the picture elsewhere
}

} // namespace
