// The DVD menu elements and the editing page: the frame and picture rules
// and the raw picture check as tables, then the sample form "menupage"
// driven by the scripted user: key nudges, change notifications, a turned
// frame at the page edge, the label's border and text area, in-place
// editing, and the page's rendered background.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "../samples/MenuPageSample.h"
#include "ScriptedUser.h"
#include "base/File.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace menudesign;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------- rules

TEST(MenuElementRules, CornerChecksOnlyTheDirectionsThatGrow)
{
    // The sign of a step decides whether a corner grows: for a top corner a negative dy does, for
    // a left corner a negative dx. Top left and top right expect a check as soon as one axis
    // grows, so top left with (1, -1) is checked for its upward part alone. The right side and the
    // body expect none.
    struct Case {
        int code;
        float dx, dy;
        bool checked;
    } cases[] = {
        {htTopLeft, -1, 0, true},      {htTopLeft, 1, 1, false},    {htTopLeft, 1, -1, true},
        {htTopRight, -1, 1, false},    {htTopRight, 1, 1, true},    {htTopRight, -1, -1, true},
        {htBottomLeft, 1, -1, false},  {htBottomLeft, -1, 1, true}, {htBottomRight, 1, 1, true},
        {htBottomRight, 1, -1, false}, {htRight, 5, 0, false},      {htBody, 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.checked, CornerCheckApplies(c.code, c.dx, c.dy)) << c.code << " " << c.dx << "," << c.dy;
}

TEST(MenuElementRules, TurnedFrameSteps)
{
    // Both boxes lie on a 200 by 200 page and differ only in their left side; a left of 0 already
    // counts as touching the edge. Inside, the corner's new place decides: top left by -5 lands on
    // 5 and passes, by -10 on 0 and fails; bottom right by 99 lands on 199 and passes, by 100 on
    // 200 and fails. The body passes even with a step of -50, while the right and bottom sides are
    // refused in both boxes.
    const RECT inside{10, 10, 100, 100}, atEdge{0, 10, 100, 100};
    struct Case {
        int code;
        PointF d;
        RECT box;
        bool passes;
    } cases[] = {
        {htBody, {-50, 0}, atEdge, true},
        // At the edge: corners only shrink.
        {htTopLeft, {-5, -5}, atEdge, false},
        {htTopLeft, {5, 0}, atEdge, true},
        {htBottomRight, {5, 5}, atEdge, false},
        {htBottomRight, {-5, 0}, atEdge, true},
        {htTopRight, {0, 5}, atEdge, true},
        {htBottomLeft, {-5, 5}, atEdge, false},
        {htRight, {-5, 0}, atEdge, false},
        // Inside: a corner may move while it stays inside.
        {htTopLeft, {-5, -5}, inside, true},
        {htTopLeft, {-10, -5}, inside, false},
        {htBottomRight, {99, 5}, inside, true},
        {htBottomRight, {100, 5}, inside, false},
        {htBottomLeft, {-9, 99}, inside, true},
        {htTopRight, {0, -10}, inside, false},
        {htBottom, {0, 5}, inside, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.passes, FrameStepPasses(c.code, c.d, c.box, 200, 200))
            << c.code << " by " << c.d.x << "," << c.d.y << " box left " << c.box.left;
    // The limits are exclusive on both ends: 199 is the last right side accepted on a page 200
    // wide, and a left of 0 is already out.
    EXPECT_TRUE(StrictlyInsidePage({1, 1, 199, 199}, 200, 200));
    EXPECT_FALSE(StrictlyInsidePage({1, 1, 200, 199}, 200, 200));
    EXPECT_FALSE(StrictlyInsidePage({0, 1, 199, 199}, 200, 200));
}

TEST(RawPicture, OnlyTopDown32BitPicturesOfTheirSize)
{
    // A 4 by 3 picture of 32 bits needs 4 * 3 * 4 = 48 bytes, which is why an image size of 12 is
    // too small. A positive biHeight means bottom-up rows in a DIB header, so changing the height
    // to plain 3 is enough to have the picture refused.
    const sample::SamplePicture good = sample::MakeSamplePicture(4, 3, &sample::CheckedPixel);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; one that
        // captured would not convert.
        void (*change)(BITMAPINFOHEADER&);
        bool taken;
    } cases[] = {
        {"as handed out", [](BITMAPINFOHEADER&) {}, true},
        {"bottom-up", [](BITMAPINFOHEADER& h) { h.biHeight = 3; }, false},
        {"24 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 24; }, false},
        {"image size too small", [](BITMAPINFOHEADER& h) { h.biSizeImage = 12; }, false},
        {"image size not given", [](BITMAPINFOHEADER& h) { h.biSizeImage = 0; }, false},
        {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, false},
        {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }, false},
        {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }, false},
        {"size past the counter",
         [](BITMAPINFOHEADER& h) {
             // Four bytes for each of 0x40000000 pixels make 2^32 bytes a row, which wraps to 0 in
             // 32 bits. A size computed that way would look smaller than the biSizeImage of the
             // good header, so the check has to notice the overflow itself.
             h.biWidth = 0x40000000;
             h.biHeight = -4;
         },
         false},
    };
    for (const Case& c : cases) {
        // Every case changes its own copy of the good header, so a refusal comes from that single
        // change and not from an earlier row.
        BITMAPINFOHEADER h = good.header;
        c.change(h);
        EXPECT_EQ(c.taken, TRawPicture::FromDib(&h, good.Bits()) != nullptr) << c.what;
    }
    EXPECT_EQ(nullptr, TRawPicture::FromDib(&good.header, nullptr));
    EXPECT_EQ(nullptr, TRawPicture::FromDib(nullptr, good.Bits()));
}

TEST(RawPicture, KeepsACopyOfThePixels)
{
    sample::SamplePicture p = sample::MakeSamplePicture(40, 30, &sample::CheckedPixel);
    std::unique_ptr<TRawPicture> picture = TRawPicture::FromDib(&p.header, p.Bits());
    ASSERT_TRUE(picture);
    EXPECT_EQ(40, picture->Width());
    EXPECT_EQ(30, picture->Height());
    // Refilling with the same size overwrites the pixels in place, so a picture that still read
    // from the caller's buffer would now show 0 instead of the sample pixel compared below.
    p.pixels.assign(p.pixels.size(), 0);
    ARGB pixel = 0;
    ASSERT_EQ(Ok, GdipBitmapGetPixel(picture->Bitmap()->NativeBitmap(), 25, 5, &pixel));
    EXPECT_EQ(sample::CheckedPixel(25, 5, 40, 30), pixel);
}

// ---------------------------------------------------------------- the editing page

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

// Shows the sample form for each test and finds its page and four elements, whose change reports
// are gathered in m_changes in the order they arrive. Tests think in page coordinates; At turns
// these into client pixels for the scripted user, and OnPage first applies an element's turn.
// Reports are not cleared between steps, so a test that compares them either clears m_changes or
// counts everything since SetUp.
class MenuPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(sample::MakeMenuPageForm());
        m_form->Show();
        m_user.WaitIdle();
        m_page = &m_user.ControlAs<TDVDMenuPageEx>(*m_form, u"MenuPage");
        // The indexes rely on the order of the items in the sample form. An item of another class
        // gives null from the cast, and the assertion below then fails the test before its body
        // runs.
        m_frame = dynamic_cast<TDVDMenuFrameEx*>(m_page->Items()->Items(0));
        m_picture = dynamic_cast<TDVDMenuImageEx*>(m_page->Items()->Items(1));
        m_title = dynamic_cast<TDVDMenuLabelEx*>(m_page->Items()->Items(2));
        m_caption = dynamic_cast<TDVDMenuLabelEx*>(m_page->Items()->Items(3));
        ASSERT_TRUE(m_frame && m_picture && m_title && m_caption);
        // The casts give the list one common element type, which the loop needs to deduce it from
        // four pointers of three classes.
        for (auto* item : {static_cast<TDiagramItem*>(m_frame), static_cast<TDiagramItem*>(m_picture),
                           static_cast<TDiagramItem*>(m_title), static_cast<TDiagramItem*>(m_caption)})
            Watch(item);
    }
    // Records the changes an element reports.
    void Watch(TDiagramItem* item)
    {
        // The item is captured by value and stored with the kind, so the sender argument is not
        // needed. OnChange is reached through the concrete classes, hence the chain of casts; an
        // item of a fourth class would go unrecorded without a failure.
        auto record = [this, item](TObject*, TMenuChangeKind kind) { m_changes.push_back({item, kind}); };
        if (auto* f = dynamic_cast<TDVDMenuFrameEx*>(item))
            f->OnChange = record;
        else if (auto* p = dynamic_cast<TDVDMenuImageEx*>(item))
            p->OnChange = record;
        else if (auto* l = dynamic_cast<TDVDMenuLabelEx*>(item))
            l->OnChange = record;
    }
    std::vector<TMenuChangeKind> ChangesOf(TDiagramItem* item) const
    {
        std::vector<TMenuChangeKind> kinds;
        // Filtering by item keeps reports of other elements out of the comparison, while the order
        // of the remaining ones is kept.
        for (const auto& [who, kind] : m_changes)
            if (who == item) kinds.push_back(kind);
        return kinds;
    }
    POINT At(PointF page) const
    {
        // Scaling gives fractions, and mouse positions are whole pixels, so the point a test asks
        // for can be off by up to half a pixel on each axis.
        const PointF p = m_page->PageToClient(page);
        return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
    }
    // Where a local point of an item is on the page, the item's turn applied.
    static PointF OnPage(TDiagramItem* item, PointF local)
    {
        // The local point is measured from the top left of the unturned bounds and then turned
        // about their centre. {0, height} therefore follows the bottom-left corner at whatever
        // angle the item has.
        const RectF b = item->GetBoundsRect();
        return RotatePoint({b.left + local.x, b.top + local.y}, b.Centre(), item->Angle());
    }
    void Click(PointF page) { m_user.Click(*m_page, At(page)); }
    void Drag(PointF from, PointF to) { m_user.Drag(*m_page, *m_page, At(from), At(to), 6); }

    testsupport::ScriptedUser m_user{3s};
    // Declared after m_user and so destroyed before it: the scripted user still exists while the
    // form goes away. The pointers below are plain references into this form and are not deleted
    // here.
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
    TDVDMenuPageEx* m_page = nullptr;
    TDVDMenuFrameEx* m_frame = nullptr;
    TDVDMenuImageEx* m_picture = nullptr;
    TDVDMenuLabelEx* m_title = nullptr;
    TDVDMenuLabelEx* m_caption = nullptr;
    std::vector<std::pair<TDiagramItem*, TMenuChangeKind>> m_changes;
};

TEST_F(MenuPageTest, ThePageTakesTheSizeOfItsRenderedBackground)
{
    EXPECT_EQ(720, m_page->PageWidth());
    EXPECT_EQ(576, m_page->PageHeight());
    std::vector<TMenuChangeKind> seen;
    m_page->OnChange = [&](TObject*, TMenuChangeKind kind) { seen.push_back(kind); };
    sample::SamplePicture bottomUp = sample::MakeSamplePicture(640, 480, &sample::CheckedPixel);
    // A positive height marks the rows as bottom-up, which the raw picture check refuses. The page
    // must then keep its old size and picture and report nothing.
    bottomUp.header.biHeight = 480;
    EXPECT_FALSE(m_page->SetBackgroundImage(&bottomUp.header, bottomUp.Bits()));
    EXPECT_EQ(720, m_page->PageWidth());
    EXPECT_EQ(720, m_page->BackgroundImage()->Width());
    EXPECT_TRUE(seen.empty());
    const sample::SamplePicture wide = sample::MakeSamplePicture(720, 405, &sample::CheckedPixel);
    EXPECT_TRUE(m_page->SetBackgroundImage(&wide.header, wide.Bits()));
    EXPECT_EQ(405, m_page->PageHeight());
    // Comparing the whole list proves a single report for the accepted picture and none for the
    // refused one before it.
    EXPECT_EQ(std::vector<TMenuChangeKind>{mcContent}, seen);
}

TEST_F(MenuPageTest, APictureFileBecomesTheBackground)
{
    const std::string folder = base::MakeTempFolder("menupage");
    const std::string file = folder + "/background.png";
    // One flat colour keeps the later pixel check independent of scaling, since neighbouring
    // pixels cannot mix into another colour.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    std::vector<TMenuChangeKind> seen;
    m_page->OnChange = [&](TObject*, TMenuChangeKind kind) { seen.push_back(kind); };
    EXPECT_FALSE(m_page->SetBackgroundFile(base::Utf8ToUtf16(folder + "/missing.png")));
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(m_page->SetBackgroundFile(base::Utf8ToUtf16(file)));
    EXPECT_EQ(400, m_page->PageWidth());
    EXPECT_EQ(300, m_page->PageHeight());
    // Taking a file drops the raw picture the page had before, so code reading BackgroundImage
    // must be ready for null.
    EXPECT_EQ(nullptr, m_page->BackgroundImage());
    EXPECT_EQ(base::Utf8ToUtf16(file), m_page->BackgroundFile());
    EXPECT_EQ(std::vector<TMenuChangeKind>{mcContent}, seen);
    // The picture shows where no element lies.
    const PointF p = m_page->PageToClient({390, 290});
    // The point is 10 units from the right and bottom edges of the 400 by 300 page. The tolerance
    // of 2 allows for small rounding in the drawing.
    const QRgb shown = m_user.Pixel(*m_page, std::lround(p.x), std::lround(p.y));
    EXPECT_NEAR(200, qRed(shown), 2);
    EXPECT_NEAR(40, qGreen(shown), 2);
    base::RemoveTree(folder);
}

TEST_F(MenuPageTest, CtrlArrowsMoveAndShiftArrowsResize)
{
    Click({520, 200});
    ASSERT_EQ(m_picture, m_page->GetFocusedItem());
    // The change is a difference from the bounds before the key, not an absolute rectangle. In the
    // last two rows Ctrl with Shift, and Alt, must neither alter the picture nor report anything.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        RectF change; // left, top, width, height
        std::vector<TMenuChangeKind> reported;
    } cases[] = {
        {Qt::Key_Right, Qt::ControlModifier, {1, 0, 0, 0}, {mcMoved}},
        {Qt::Key_Left, Qt::ControlModifier, {-1, 0, 0, 0}, {mcMoved}},
        {Qt::Key_Down, Qt::ControlModifier, {0, 1, 0, 0}, {mcMoved}},
        {Qt::Key_Up, Qt::ControlModifier, {0, -1, 0, 0}, {mcMoved}},
        {Qt::Key_Right, Qt::ShiftModifier, {0, 0, 1, 0}, {mcResized}},
        {Qt::Key_Left, Qt::ShiftModifier, {0, 0, -1, 0}, {mcResized}},
        {Qt::Key_Down, Qt::ShiftModifier, {0, 0, 0, 1}, {mcResized}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, 0, 0, -1}, {mcResized}},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, {}, {}},
        {Qt::Key_Right, Qt::AltModifier, {}, {}},
    };
    for (const Case& c : cases) {
        // Read anew for each key, as the steps build on one another. Every step has its opposite
        // in the table, so the picture ends with the size it started with, which the height of 120
        // below relies on.
        const RectF before = m_picture->GetBoundsRect();
        m_changes.clear();
        m_user.Key(c.key, c.modifiers);
        const RectF b = m_picture->GetBoundsRect();
        SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
        EXPECT_EQ((RectF{before.left + c.change.left, before.top + c.change.top, before.width + c.change.width,
                         before.height + c.change.height}),
                  b);
        EXPECT_EQ(c.reported, ChangesOf(m_picture));
        // Shift and Ctrl keys do not walk the items.
        EXPECT_EQ(m_picture, m_page->GetFocusedItem());
    }
    m_picture->SetOption(ioResizable, false);
    m_changes.clear();
    m_user.Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(120, m_picture->Height());
    EXPECT_TRUE(m_changes.empty());
}

TEST_F(MenuPageTest, AFrameAtThePageEdgeIsNotNudgedOverIt)
{
    int helpersClosed = 0;
    m_page->OnCloseHelpers = [&](TObject*) { ++helpersClosed; };
    // Setting the position from code is not reported: the list compared at the end holds just the
    // two nudges that moved the frame, although nothing clears it after this call.
    m_frame->SetLeft(0);
    Click(m_frame->GetBoundsRect().Centre());
    // Refused because the frame would go from 0 to -1. The attempt still has an effect: it takes
    // the rotatable option away.
    m_user.Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(0, m_frame->Left());
    EXPECT_FALSE(m_frame->HasOption(ioRotatable));
    m_user.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(1, m_frame->Left());
    // Turning comes back once a drag starts with the frame inside the page.
    m_user.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(2, m_frame->Left());
    EXPECT_TRUE(m_frame->HasOption(ioRotatable));
    // The handler was set before the click, so the total covers the click and all three key
    // presses together.
    EXPECT_EQ(3, helpersClosed);
    EXPECT_EQ((std::vector<TMenuChangeKind>{mcMoved, mcMoved}), ChangesOf(m_frame));
}

TEST_F(MenuPageTest, F2EditsTheSelectedLabelInPlace)
{
    TDiagramItem* announced = nullptr;
    m_page->OnItemSelect = [&](TObject*, TDiagramItem* item) { announced = item; };
    // Selected from code because a click on the label's text would open the edit by itself and
    // leave F2 untested. The focus goes to the page next so that the key reaches it.
    m_page->SelectItem(m_caption);
    m_page->SetFocus();
    m_user.Key(Qt::Key_F2);
    ASSERT_TRUE(m_page->IsEditing());
    EXPECT_EQ(m_caption, announced);
    // The box lies over the label, inside its left edge and centred on it,
    // tall enough for a line of its text.
    const PointF topLeft = m_page->PageToClient({m_caption->Left(), m_caption->Top()});
    const PointF centre = m_page->PageToClient(m_caption->GetBoundsRect().Centre());
    const RECT box = m_page->EditBox()->BoundsRect();
    // The inset of 3 is in client pixels and is not scaled with the page.
    EXPECT_EQ(std::lround(topLeft.x) + 3, box.left);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, centre.y, 1.0);
    // The one-pixel bitmap is there just for its canvas, which measures text in the box's own
    // font. "Wg" has both a tall letter and one reaching below the line.
    vcl::TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(m_page->EditBox()->Font());
    EXPECT_GE(box.bottom - box.top, scratch.Canvas()->TextExtent(u"Wg").cy);
    EXPECT_EQ(u"Play all", m_page->EditBox()->Text());
}

TEST_F(MenuPageTest, TurningAFrameIsReportedOnceAtTheRelease)
{
    m_changes.clear();
    // The handle sits 20 client pixels above the frame whatever the zoom, so the distance is
    // divided by the scale: at 3/4 it is about 26.7 page units.
    const PointF handle = OnPage(m_frame, {120, -20 / static_cast<float>(m_page->PageScale())});
    const PointF centre = m_frame->GetBoundsRect().Centre();
    // The handle points straight up at angle 0. A release 150 right of and 60 below the centre is
    // 90 degrees plus atan(60 / 150), about 112, hence the limits of 90 and 135.
    Drag(handle, {centre.x + 150, centre.y + 60});
    EXPECT_GT(m_frame->Angle(), 90.0);
    EXPECT_LT(m_frame->Angle(), 135.0);
    EXPECT_EQ(std::vector<TMenuChangeKind>{mcRotated}, ChangesOf(m_frame));
}

TEST_F(MenuPageTest, ATurnedFrameAtThePageEdgeOnlyShrinks)
{
    m_frame->SetAngle(30);
    // Its turned box pushed against the left edge.
    const RectF before = m_frame->GetBoundsRect();
    // Moving the unturned frame shifts its turned box by the same amount. If the turned box began
    // at 25 and the frame at 50, a new left of 25 would bring the turned box to 0.
    const float left = RotatedBounds(before, 30).left;
    m_frame->SetLeft(before.left - left);
    ASSERT_EQ(0, RoundRect(RotatedBounds(m_frame->GetBoundsRect(), 30)).left);
    const RectF atEdge = m_frame->GetBoundsRect();
    // The bottom-left corner dragged outward (left and down) does nothing.
    const PointF corner = OnPage(m_frame, {0, atEdge.height});
    // The pointer passes through several positions on the way, and none of them may leave a
    // partial change; the exact comparison below catches even a small one.
    Drag(corner, {corner.x - 30, corner.y + 20});
    EXPECT_EQ(atEdge, m_frame->GetBoundsRect());
    // Dragged inward it shrinks the frame.
    const PointF far = OnPage(m_frame, {atEdge.width, atEdge.height});
    Drag(far, {far.x - 40, far.y - 30});
    EXPECT_LT(m_frame->Width(), atEdge.width);
}

TEST_F(MenuPageTest, ALabelMovesByItsBorderAndEditsInside)
{
    const RectF b = m_title->GetBoundsRect();
    // On the top border, away from the grips (moves of whole pixels at the scale of 3/4).
    const PointF border{b.left + b.width / 3, b.top + 3};
    // The first click selects the label, and the drag then starts from the same border point.
    // Neither may open the edit box, which is checked after the move.
    Click(border);
    ASSERT_TRUE(m_title->HasState(isSelected));
    // At 3/4, 20 and 12 page units are exactly 15 and 9 pixels, so the moved bounds can be
    // compared without a tolerance.
    Drag(border, {border.x + 20, border.y + 12});
    EXPECT_EQ((RectF{b.left + 20, b.top + 12, b.width, b.height}), m_title->GetBoundsRect());
    EXPECT_FALSE(m_page->IsEditing());
    const RectF moved = m_title->GetBoundsRect();
    Click(moved.Centre());
    ASSERT_TRUE(m_page->IsEditing());
    EXPECT_EQ(m_title, m_page->EditedLabel());
    EXPECT_EQ(u"Holiday 2026", m_page->EditBox()->Text());
}

TEST_F(MenuPageTest, TypingGrowsTheBoxReturnGivesTheLabelItsTextAndAnEmptyTextShowsThePlaceholder)
{
    Click(m_caption->GetBoundsRect().Centre());
    ASSERT_TRUE(m_page->IsEditing());
    const float width = m_caption->Width();
    const int boxWidth = m_page->EditBox()->Width();
    // End puts the caret behind "Play all" wherever the click left it, so the typed words are
    // appended.
    m_user.Key(Qt::Key_End);
    m_user.Type(u" now, with the whole family");
    // The box shows the whole text; the label keeps its own until the edit is confirmed.
    EXPECT_GT(m_page->EditBox()->Width(), boxWidth);
    EXPECT_EQ(u"Play all", m_caption->GetText());
    m_user.Key(Qt::Key_Return);
    EXPECT_FALSE(m_page->IsEditing());
    EXPECT_EQ(u"Play all now, with the whole family", m_caption->GetText());
    EXPECT_GT(m_caption->Width(), width);
    // Emptied and confirmed: the placeholder, at the page's placeholder alpha.
    Click(m_caption->GetBoundsRect().Centre());
    ASSERT_TRUE(m_page->IsEditing());
    // One letter set from code and then deleted by key empties the box through the keyboard,
    // without a key press for each letter of the long text.
    m_page->EditBox()->SetText(u"x");
    m_user.Key(Qt::Key_End);
    m_user.Key(Qt::Key_Backspace);
    m_user.Key(Qt::Key_Return);
    EXPECT_FALSE(m_page->IsEditing());
    // GetText hands out the placeholder as if it were the label's text, so ShowsPlaceholder is the
    // way to tell an empty label from one that really says this.
    EXPECT_TRUE(m_caption->ShowsPlaceholder());
    EXPECT_EQ(u"Click to add text", m_caption->GetText());
    EXPECT_EQ(100, m_caption->PlaceholderAlpha());
}

TEST_F(MenuPageTest, EscapeLeavesTheLabelAsItWasAndTheBoxTakesFiftyCharacters)
{
    m_title->SetState(isSelected, true);
    m_title->SetState(isHot, true);
    const RectF before = m_title->GetBoundsRect();
    m_page->BeginLabelEdit(m_title);
    ASSERT_TRUE(m_page->IsEditing());
    // Clearing the box first makes the limit easy to read: of 55 typed characters 50 remain.
    // Neither this nor the typing may reach the label, as Escape has to leave its text and bounds
    // untouched.
    m_page->EditBox()->SetText(String());
    m_user.Type(String(55, u'x'));
    EXPECT_EQ(50u, m_page->EditBox()->Text().size());
    m_user.Key(Qt::Key_Escape);
    EXPECT_FALSE(m_page->IsEditing());
    EXPECT_EQ(u"Holiday 2026", m_title->GetText());
    EXPECT_EQ(before, m_title->GetBoundsRect());
    // Return on the selected label opens the edit again, as F2 does.
    m_page->SetFocus();
    m_page->SelectItem(m_title);
    m_user.Key(Qt::Key_Return);
    EXPECT_TRUE(m_page->IsEditing());
}

TEST_F(MenuPageTest, ClickingAnotherElementEndsTheEditKeepingTheText)
{
    Click(m_caption->GetBoundsRect().Centre());
    ASSERT_TRUE(m_page->IsEditing());
    m_user.Key(Qt::Key_End);
    m_user.Type(u"!");
    // The single click does two jobs: it confirms the edit as Return would, and it selects the
    // picture under it. Escape is the way out that discards the text.
    Click({520, 200});
    EXPECT_FALSE(m_page->IsEditing());
    EXPECT_EQ(u"Play all!", m_caption->GetText());
    EXPECT_TRUE(m_picture->HasState(isSelected));
}

TEST_F(MenuPageTest, AQuickClickInTheBoxIsADoubleClickOnTheLabel)
{
    DWORD now = 1000000;
    // The page takes its time from this variable, so the test decides how far apart two clicks are
    // and does not depend on the speed of the machine.
    m_page->Clock = [&] { return now; };
    int doubleClicks = 0;
    m_caption->OnDblClick = [&](TObject*) { ++doubleClicks; };
    Click(m_caption->GetBoundsRect().Centre());
    ASSERT_TRUE(m_page->IsEditing());
    // Long after the release a click in the box only places the caret.
    now += 10 * GetDoubleClickTime();
    m_user.Click(*m_page->EditBox());
    EXPECT_TRUE(m_page->IsEditing());
    EXPECT_EQ(0, doubleClicks);
    // Right after the label's release it completes a double click on the label.
    now = m_caption->PressTick() + 1;
    m_user.Click(*m_page->EditBox());
    EXPECT_FALSE(m_page->IsEditing());
    EXPECT_EQ(1, doubleClicks);
    EXPECT_EQ(u"Play all", m_caption->GetText());
}

TEST_F(MenuPageTest, AReadOnlyCaptionNeverOpensTheBox)
{
    m_caption->ReadOnlyText = true;
    Click(m_caption->GetBoundsRect().Centre());
    // The second click finds the label already clicked once, and the direct call below goes around
    // the mouse altogether; the read-only flag has to stop all of these.
    Click(m_caption->GetBoundsRect().Centre());
    EXPECT_FALSE(m_page->IsEditing());
    m_page->BeginLabelEdit(m_caption);
    EXPECT_FALSE(m_page->IsEditing());
}

TEST_F(MenuPageTest, LabelsSizeThemselvesUnlessLoading)
{
    const RectF one = m_title->GetBoundsRect();
    m_title->SetText(u"Holiday 2026\nSecond line");
    EXPECT_EQ(one.left, m_title->Left());
    EXPECT_EQ(one.top, m_title->Top());
    // The factor is 1.6 and not 2 because part of the height need not double with the number of
    // lines. The left and top stay, so the label grows to the right and downward.
    EXPECT_GT(m_title->Height(), one.height * 1.6f);
    const RectF two = m_title->GetBoundsRect();
    // While loading, changes of text and font leave the bounds alone, so the order in which
    // properties are set cannot disturb a stored size.
    m_title->SetState(isLoading, true);
    m_title->SetText(u"x");
    m_title->SetFontSizeEx(10);
    EXPECT_EQ(two, m_title->GetBoundsRect());
    m_title->SetState(isLoading, false);
    // Switching automatic sizing off and on again makes the label measure itself for the "x" and
    // the font size set during loading.
    m_title->SetAutoSize(false);
    m_title->SetAutoSize(true);
    EXPECT_LT(m_title->Width(), two.width / 4);
    EXPECT_EQ(30, m_title->Height()); // the label's minimum height
    // Neither value outside the range is kept: after 300 and -1 the alpha reads 255, while 80 is
    // taken as given.
    m_title->SetTextAlpha(300);
    m_title->SetTextAlpha(-1);
    EXPECT_EQ(255, m_title->TextAlpha());
    m_title->SetTextAlpha(80);
    EXPECT_EQ(80, m_title->TextAlpha());
}

TEST_F(MenuPageTest, AFrameIsVeiledOnlyOutsideDesignMode)
{
    // A frame without pictures of its own over the page background.
    auto* bare = new TDVDMenuFrameEx();
    m_page->Items()->Add(bare);
    // The frame covers 100 to 300 across and 400 to 520 down, so the sampled point (200, 460) is
    // its centre, away from anything drawn along its border.
    bare->SetBoundsRect({100, 400, 200, 120});
    m_user.WaitIdle();
    const POINT inside = At({200, 460});
    const QRgb plain = m_user.Pixel(*m_page, inside.x, inside.y);
    bare->SetState(isHot, true);
    m_user.WaitIdle();
    EXPECT_EQ(plain, m_user.Pixel(*m_page, inside.x, inside.y));
    // The frame is still hot from before, so leaving design mode is the one change that can bring
    // the veil.
    m_page->SetOption(doDesignMode, false);
    m_user.WaitIdle();
    const QRgb veiled = m_user.Pixel(*m_page, inside.x, inside.y);
    // Blue has to fall by more than a fifth, which works only where the background has some blue
    // to lose; keep that in mind when changing the sample picture or the point.
    EXPECT_LT(qBlue(veiled), qBlue(plain) * 0.8);
    // Design mode stays off here, so the return of the exact old colour shows that the veil also
    // depends on the hot state.
    bare->SetState(isHot, false);
    m_user.WaitIdle();
    EXPECT_EQ(plain, m_user.Pixel(*m_page, inside.x, inside.y));
}

} // namespace
