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

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255);

// w x h in four flat quarters: red, green on top; blue, white below.
QImage Quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
    return image;
}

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
        form_.reset(new TForm(Application(), 0));
        form_->SetBounds(40, 40, 360, 200);
        form_->SetName(u"ImageTestForm");
        view_ = new TLxImage(form_.get());
        view_->SetName(u"View");
        view_->SetBounds(10, 10, 100, 100);
        view_->SetColor(clBlack);
        view_->SetParent(form_.get());
        editor_ = new TLxImageEx(form_.get());
        editor_->SetName(u"Editor");
        editor_->SetBounds(130, 10, 200, 100);
        editor_->SetColor(clBlack);
        editor_->SetParent(form_.get());
        form_->Show();
        user_.WaitIdle();
    }
    QRgb Shown(TControl& c, int x, int y) { return user_.Pixel(c, x, y) | 0xFF000000; }
    void Mouse(TControl& c, UINT msg, int x, int y)
    {
        c.Perform(msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }

    testsupport::ScriptedUser user_{2s};
    std::unique_ptr<TCustomForm, FormDeleter> form_;
    TLxImage* view_ = nullptr;
    TLxImageEx* editor_ = nullptr;
};

TEST_F(ImageTest, RotationKeepsAnglesFromZeroTo360)
{
    const struct {
        float set;
        float stored;
    } cases[] = {{-90, 270}, {90, 90}, {0, 0}, {-360, 0}, {45.5f, 45.5f}, {-0.5f, 359.5f}};
    for (const auto& c : cases) {
        view_->SetRotation(c.set);
        EXPECT_FLOAT_EQ(view_->Rotation(), c.stored) << c.set;
    }
}

TEST_F(ImageTest, ZoomCentresAnOverflowAndThenKeepsTheViewCentre)
{
    SetPicture(*view_, Quarters(80, 60));
    int zoomChanges = 0;
    view_->OnZoomChange = [&](TObject*) { ++zoomChanges; };
    const struct {
        float zoom;
        int width, height, scrollX, scrollY;
    } steps[] = {
        {100, 80, 60, 0, 0},     // fits: nothing to scroll
        {200, 160, 120, 30, 10}, // first overflow: the view is centred
        {400, 320, 240, 110, 70}, // the picture point at the centre stays there: (50+30)*2-50, (50+10)*2-50
        {50, 40, 30, 0, 0},      // fits again
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.zoom);
        view_->SetZoom(s.zoom);
        EXPECT_EQ(view_->ZoomedWidth(), s.width);
        EXPECT_EQ(view_->ZoomedHeight(), s.height);
        EXPECT_EQ(view_->ScrollX(), s.scrollX);
        EXPECT_EQ(view_->ScrollY(), s.scrollY);
    }
    EXPECT_EQ(zoomChanges, 3);   // 100 was the zoom already
}

TEST_F(ImageTest, ShowsThePictureZoomedScrolledAndTurned)
{
    SetPicture(*view_, Quarters(100, 100));
    user_.WaitIdle();
    EXPECT_EQ(Shown(*view_, 20, 20), kRed);
    EXPECT_EQ(Shown(*view_, 80, 80), kWhite);

    view_->SetRotation(180);
    user_.WaitIdle();
    EXPECT_EQ(Shown(*view_, 20, 20), kWhite);
    EXPECT_EQ(Shown(*view_, 80, 20), kBlue);

    view_->SetRotation(0);
    view_->SetZoom(200);   // 200 x 200, scrolled to (50, 50): the four quarters meet at the centre
    user_.WaitIdle();
    EXPECT_EQ(Shown(*view_, 25, 25), kRed);
    EXPECT_EQ(Shown(*view_, 75, 75), kWhite);
    view_->ScrollBy(-50, -50);   // the top-left corner: red only
    user_.WaitIdle();
    EXPECT_EQ(Shown(*view_, 5, 5), kRed);
    EXPECT_EQ(Shown(*view_, 95, 95), kRed);

    // A picture smaller than the view sits in its centre on the view's colour.
    view_->SetCenter(true);
    view_->SetZoom(50);
    user_.WaitIdle();
    EXPECT_EQ(Shown(*view_, 10, 50), qRgb(0, 0, 0));
    EXPECT_EQ(Shown(*view_, 30, 30), kRed);
    EXPECT_EQ(Shown(*view_, 70, 70), kWhite);
}

TEST_F(ImageTest, DraggingPansUpToTheEdgesAndTurnsBackAtOnce)
{
    SetPicture(*view_, Quarters(100, 100));
    view_->SetZoom(200);   // maxima 100 x 100, centred at 50, 50
    int scrolls = 0;
    view_->OnScroll = [&](TObject*) { ++scrolls; };
    user_.Drag(*view_, *view_, POINT{60, 70}, POINT{40, 40});
    EXPECT_EQ(view_->ScrollX(), 70);
    EXPECT_EQ(view_->ScrollY(), 80);
    EXPECT_GT(scrolls, 0);
    EXPECT_FALSE(view_->Panning());

    // Far past the right and bottom edges, then back: the way back moves the view at once.
    Mouse(*view_, WM_LBUTTONDOWN, 50, 50);
    Mouse(*view_, WM_MOUSEMOVE, -200, -200);
    EXPECT_EQ(view_->ScrollX(), 100);
    EXPECT_EQ(view_->ScrollY(), 100);
    Mouse(*view_, WM_MOUSEMOVE, -190, -195);
    EXPECT_EQ(view_->ScrollX(), 90);
    EXPECT_EQ(view_->ScrollY(), 95);
    Mouse(*view_, WM_LBUTTONUP, -190, -195);
    // The left and top edges.
    Mouse(*view_, WM_LBUTTONDOWN, 0, 0);
    Mouse(*view_, WM_MOUSEMOVE, 300, 300);
    EXPECT_EQ(view_->ScrollX(), 0);
    EXPECT_EQ(view_->ScrollY(), 0);
    Mouse(*view_, WM_MOUSEMOVE, 295, 290);
    EXPECT_EQ(view_->ScrollX(), 5);
    EXPECT_EQ(view_->ScrollY(), 10);
    Mouse(*view_, WM_LBUTTONUP, 295, 290);

    // The pixels moved by the pan are those a full repaint shows.
    user_.WaitIdle();
    const QImage scrolled = user_.Pixels(*view_);
    view_->Invalidate();
    user_.WaitIdle();
    EXPECT_EQ(user_.Pixels(*view_), scrolled);
}

TEST_F(ImageTest, HandCursorsShowOnlyOverAPictureThatCanBePanned)
{
    SetPicture(*view_, Quarters(50, 50));
    user_.MoveTo(*view_);
    EXPECT_NE(GetCursor(), TLxImage::HandCursor(false));
    view_->SetZoom(400);
    EXPECT_EQ(GetCursor(), TLxImage::HandCursor(false));
    Mouse(*view_, WM_LBUTTONDOWN, 50, 50);
    EXPECT_EQ(GetCursor(), TLxImage::HandCursor(true));
    Mouse(*view_, WM_LBUTTONUP, 50, 50);
    EXPECT_EQ(GetCursor(), TLxImage::HandCursor(false));
    EXPECT_NE(TLxImage::HandCursor(false), TLxImage::HandCursor(true));
}

TEST_F(ImageTest, AutoSizeTakesThePictureSize)
{
    view_->SetAutoSize(true);
    SetPicture(*view_, Quarters(64, 48));
    EXPECT_EQ(view_->Width(), 64);
    EXPECT_EQ(view_->Height(), 48);
}

// ---------------------------------------------------------------- caption overlay

TEST_F(ImageTest, OverlayMeasuresItsWidestLineByItsLines)
{
    editor_->SetTextFontName(u"DejaVu Sans");
    editor_->SetTextSize(12);
    TCanvas canvas;
    HDC dc = GetDC(nullptr);
    canvas.SetHandle(dc);
    canvas.Font()->SetName(u"DejaVu Sans");
    canvas.Font()->SetSize(12);
    const int lineHeight = canvas.TextHeight(u"a\rbb");
    const struct {
        const char16_t* text;
        int width, lines;
    } cases[] = {
        {u"a\rbb", canvas.TextWidth(u"bb") + 10, 2},
        {u"wide line\rx\r", canvas.TextWidth(u"wide line") + 10, 3},
        {u"one", canvas.TextWidth(u"one") + 10, 1},
        {u"", 10, 2},   // an empty text counts as two lines
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testsupport::ScriptedUser::Narrow(c.text));
        editor_->SetText(c.text);
        EXPECT_EQ(editor_->TextBoxWidth(), c.width);
        EXPECT_EQ(editor_->TextLineCount(), c.lines);
        EXPECT_EQ(editor_->TextBoxHeight(), lineHeight * c.lines);
    }
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
}

TEST_F(ImageTest, OverlayDragStaysInsideTheMarginsAndReportsTheMove)
{
    editor_->SetText(u"Caption");
    editor_->TextMarginX = 15;
    editor_->TextMarginY = 5;
    int moves = 0;
    editor_->OnTextMoved = [&](TObject*) { ++moves; };
    user_.WaitIdle();
    const RECT box = editor_->TextRect();
    ASSERT_GT(box.right, box.left);

    // Grab the text and drag it far past the right and bottom edges.
    Mouse(*editor_, WM_LBUTTONDOWN, box.left + 2, box.top + 2);
    EXPECT_TRUE(editor_->TextSelected());
    Mouse(*editor_, WM_MOUSEMOVE, box.left + 500, box.top + 500);
    EXPECT_EQ(editor_->TextLeft(), 200 - 15 - editor_->TextBoxWidth());
    EXPECT_EQ(editor_->TextTop(), 100 - 5 - editor_->TextBoxHeight());
    RECT confined{};
    GetClipCursor(&confined);
    const POINT origin = editor_->ClientOrigin();
    EXPECT_EQ(confined.left, origin.x);
    EXPECT_EQ(confined.right, origin.x + 200);
    EXPECT_EQ(moves, 0);
    Mouse(*editor_, WM_LBUTTONUP, box.left + 500, box.top + 500);
    EXPECT_EQ(moves, 1);

    // Past the left and top edges.
    user_.WaitIdle();
    const RECT moved = editor_->TextRect();
    Mouse(*editor_, WM_LBUTTONDOWN, moved.left + 2, moved.top + 2);
    Mouse(*editor_, WM_MOUSEMOVE, -400, -400);
    EXPECT_EQ(editor_->TextLeft(), 15);
    EXPECT_EQ(editor_->TextTop(), 5);
    Mouse(*editor_, WM_LBUTTONUP, -400, -400);
    EXPECT_EQ(moves, 2);

    // A click outside the text unselects it, and a drag from there moves nothing.
    Mouse(*editor_, WM_LBUTTONDOWN, 190, 90);
    EXPECT_FALSE(editor_->TextSelected());
    Mouse(*editor_, WM_MOUSEMOVE, 100, 50);
    Mouse(*editor_, WM_LBUTTONUP, 100, 50);
    EXPECT_EQ(editor_->TextLeft(), 15);
    EXPECT_EQ(editor_->TextTop(), 5);
    EXPECT_EQ(moves, 2);
}

TEST_F(ImageTest, OverlayWiderThanTheViewEndsAtTheLeftMargin)
{
    editor_->SetText(u"A caption far wider than the picture it is placed on");
    editor_->TextMarginX = 12;
    user_.WaitIdle();
    ASSERT_GT(editor_->TextBoxWidth(), 200);
    const RECT box = editor_->TextRect();
    Mouse(*editor_, WM_LBUTTONDOWN, box.left + 2, box.top + 2);
    Mouse(*editor_, WM_MOUSEMOVE, box.left + 40, box.top + 2);
    Mouse(*editor_, WM_LBUTTONUP, box.left + 40, box.top + 2);
    EXPECT_EQ(editor_->TextLeft(), 12);
}

TEST_F(ImageTest, OverlayPositionsNeverGoNegative)
{
    editor_->SetTextLeft(-5);
    editor_->SetTextTop(-1);
    EXPECT_EQ(editor_->TextLeft(), 0);
    EXPECT_EQ(editor_->TextTop(), 0);
    editor_->SetTextLeft(33);
    EXPECT_EQ(editor_->TextRect().left, 33);
}

TEST_F(ImageTest, OverlayTextIsDrawnOverThePicture)
{
    SetPicture(*editor_, Quarters(200, 100));
    editor_->SetTextFontName(u"DejaVu Sans");
    editor_->SetTextSize(20);
    editor_->SetTextColor(clYellow);
    editor_->SetText(u"\u2588\u2588");   // full blocks: solid text pixels
    editor_->SetTextLeft(20);
    editor_->SetTextTop(20);
    user_.WaitIdle();
    const RECT box = editor_->TextRect();
    const QImage shown = user_.Pixels(*editor_);
    int yellow = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            yellow += (shown.pixel(x, y) | 0xFF000000) == qRgb(255, 255, 0);
    EXPECT_GT(yellow, 50);
    EXPECT_EQ(Shown(*editor_, 190, 90), kWhite);   // the picture elsewhere
}

} // namespace
