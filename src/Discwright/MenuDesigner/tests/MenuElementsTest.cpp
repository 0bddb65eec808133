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
    struct Case {
        int code;
        float dx, dy;
        bool checked;
    } cases[] = {
        {htTopLeft, -1, 0, true},      {htTopLeft, 1, 1, false},      {htTopLeft, 1, -1, true},
        {htTopRight, -1, 1, false},    {htTopRight, 1, 1, true},      {htTopRight, -1, -1, true},
        {htBottomLeft, 1, -1, false},  {htBottomLeft, -1, 1, true},   {htBottomRight, 1, 1, true},
        {htBottomRight, 1, -1, false}, {htRight, 5, 0, false},        {htBody, 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.checked, CornerCheckApplies(c.code, c.dx, c.dy)) << c.code << " " << c.dx << "," << c.dy;
}

TEST(MenuElementRules, TurnedFrameSteps)
{
    const RECT inside{10, 10, 100, 100}, atEdge{0, 10, 100, 100};
    struct Case {
        int code;
        PointF d;
        RECT box;
        bool passes;
    } cases[] = {
        {htBody, {-50, 0}, atEdge, true},
        // At the edge: corners only shrink.
        {htTopLeft, {-5, -5}, atEdge, false},        {htTopLeft, {5, 0}, atEdge, true},
        {htBottomRight, {5, 5}, atEdge, false},      {htBottomRight, {-5, 0}, atEdge, true},
        {htTopRight, {0, 5}, atEdge, true},          {htBottomLeft, {-5, 5}, atEdge, false},
        {htRight, {-5, 0}, atEdge, false},
        // Inside: a corner may move while it stays inside.
        {htTopLeft, {-5, -5}, inside, true},         {htTopLeft, {-10, -5}, inside, false},
        {htBottomRight, {99, 5}, inside, true},      {htBottomRight, {100, 5}, inside, false},
        {htBottomLeft, {-9, 99}, inside, true},      {htTopRight, {0, -10}, inside, false},
        {htBottom, {0, 5}, inside, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.passes, FrameStepPasses(c.code, c.d, c.box, 200, 200))
            << c.code << " by " << c.d.x << "," << c.d.y << " box left " << c.box.left;
    EXPECT_TRUE(StrictlyInsidePage({1, 1, 199, 199}, 200, 200));
    EXPECT_FALSE(StrictlyInsidePage({1, 1, 200, 199}, 200, 200));
    EXPECT_FALSE(StrictlyInsidePage({0, 1, 199, 199}, 200, 200));
}

TEST(RawPicture, OnlyTopDown32BitPicturesOfTheirSize)
{
    const sample::SamplePicture good = sample::MakeSamplePicture(4, 3, &sample::CheckedPixel);
    struct Case {
        const char* what;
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
        {"size past the counter", [](BITMAPINFOHEADER& h) { h.biWidth = 0x40000000; h.biHeight = -4; }, false},
    };
    for (const Case& c : cases) {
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
    p.pixels.assign(p.pixels.size(), 0);
    ARGB pixel = 0;
    ASSERT_EQ(Ok, GdipBitmapGetPixel(picture->Bitmap()->NativeBitmap(), 25, 5, &pixel));
    EXPECT_EQ(sample::CheckedPixel(25, 5, 40, 30), pixel);
}

// ---------------------------------------------------------------- the editing page

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

class MenuPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_.reset(sample::MakeMenuPageForm());
        form_->Show();
        user_.WaitIdle();
        page_ = &user_.ControlAs<TDVDMenuPageEx>(*form_, u"MenuPage");
        frame_ = dynamic_cast<TDVDMenuFrameEx*>(page_->Items()->Items(0));
        picture_ = dynamic_cast<TDVDMenuImageEx*>(page_->Items()->Items(1));
        title_ = dynamic_cast<TDVDMenuLabelEx*>(page_->Items()->Items(2));
        caption_ = dynamic_cast<TDVDMenuLabelEx*>(page_->Items()->Items(3));
        ASSERT_TRUE(frame_ && picture_ && title_ && caption_);
        for (auto* item : {static_cast<TDiagramItem*>(frame_), static_cast<TDiagramItem*>(picture_),
                           static_cast<TDiagramItem*>(title_), static_cast<TDiagramItem*>(caption_)})
            Watch(item);
    }
    // Records the changes an element reports.
    void Watch(TDiagramItem* item)
    {
        auto record = [this, item](TObject*, TMenuChangeKind kind) { changes_.push_back({item, kind}); };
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
        for (const auto& [who, kind] : changes_)
            if (who == item)
                kinds.push_back(kind);
        return kinds;
    }
    POINT At(PointF page) const
    {
        const PointF p = page_->PageToClient(page);
        return {std::lround(p.x), std::lround(p.y)};
    }
    // Where a local point of an item is on the page, the item's turn applied.
    static PointF OnPage(TDiagramItem* item, PointF local)
    {
        const RectF b = item->GetBoundsRect();
        return RotatePoint({b.left + local.x, b.top + local.y}, b.Centre(), item->Angle());
    }
    void Click(PointF page) { user_.Click(*page_, At(page)); }
    void Drag(PointF from, PointF to) { user_.Drag(*page_, *page_, At(from), At(to), 6); }

    testsupport::ScriptedUser user_{3s};
    std::unique_ptr<TCustomForm, FormDeleter> form_;
    TDVDMenuPageEx* page_ = nullptr;
    TDVDMenuFrameEx* frame_ = nullptr;
    TDVDMenuImageEx* picture_ = nullptr;
    TDVDMenuLabelEx* title_ = nullptr;
    TDVDMenuLabelEx* caption_ = nullptr;
    std::vector<std::pair<TDiagramItem*, TMenuChangeKind>> changes_;
};

TEST_F(MenuPageTest, ThePageTakesTheSizeOfItsRenderedBackground)
{
    EXPECT_EQ(720, page_->PageWidth());
    EXPECT_EQ(576, page_->PageHeight());
    std::vector<TMenuChangeKind> seen;
    page_->OnChange = [&](TObject*, TMenuChangeKind kind) { seen.push_back(kind); };
    sample::SamplePicture bottomUp = sample::MakeSamplePicture(640, 480, &sample::CheckedPixel);
    bottomUp.header.biHeight = 480;
    EXPECT_FALSE(page_->SetBackgroundImage(&bottomUp.header, bottomUp.Bits()));
    EXPECT_EQ(720, page_->PageWidth());
    EXPECT_EQ(720, page_->BackgroundImage()->Width());
    EXPECT_TRUE(seen.empty());
    const sample::SamplePicture wide = sample::MakeSamplePicture(720, 405, &sample::CheckedPixel);
    EXPECT_TRUE(page_->SetBackgroundImage(&wide.header, wide.Bits()));
    EXPECT_EQ(405, page_->PageHeight());
    EXPECT_EQ(std::vector<TMenuChangeKind>{mcContent}, seen);
}

TEST_F(MenuPageTest, APictureFileBecomesTheBackground)
{
    const std::string folder = base::MakeTempFolder("menupage");
    const std::string file = folder + "/background.png";
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    std::vector<TMenuChangeKind> seen;
    page_->OnChange = [&](TObject*, TMenuChangeKind kind) { seen.push_back(kind); };
    EXPECT_FALSE(page_->SetBackgroundFile(base::Utf8ToUtf16(folder + "/missing.png")));
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(page_->SetBackgroundFile(base::Utf8ToUtf16(file)));
    EXPECT_EQ(400, page_->PageWidth());
    EXPECT_EQ(300, page_->PageHeight());
    EXPECT_EQ(nullptr, page_->BackgroundImage());
    EXPECT_EQ(base::Utf8ToUtf16(file), page_->BackgroundFile());
    EXPECT_EQ(std::vector<TMenuChangeKind>{mcContent}, seen);
    // The picture shows where no element lies.
    const PointF p = page_->PageToClient({390, 290});
    const QRgb shown = user_.Pixel(*page_, std::lround(p.x), std::lround(p.y));
    EXPECT_NEAR(200, qRed(shown), 2);
    EXPECT_NEAR(40, qGreen(shown), 2);
    base::RemoveTree(folder);
}

TEST_F(MenuPageTest, CtrlArrowsMoveAndShiftArrowsResize)
{
    Click({520, 200});
    ASSERT_EQ(picture_, page_->GetFocusedItem());
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        RectF change;                    // left, top, width, height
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
        const RectF before = picture_->GetBoundsRect();
        changes_.clear();
        user_.Key(c.key, c.modifiers);
        const RectF b = picture_->GetBoundsRect();
        SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
        EXPECT_EQ((RectF{before.left + c.change.left, before.top + c.change.top, before.width + c.change.width,
                         before.height + c.change.height}),
                  b);
        EXPECT_EQ(c.reported, ChangesOf(picture_));
        // Shift and Ctrl keys do not walk the items.
        EXPECT_EQ(picture_, page_->GetFocusedItem());
    }
    picture_->SetOption(ioResizable, false);
    changes_.clear();
    user_.Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(120, picture_->Height());
    EXPECT_TRUE(changes_.empty());
}

TEST_F(MenuPageTest, AFrameAtThePageEdgeIsNotNudgedOverIt)
{
    int helpersClosed = 0;
    page_->OnCloseHelpers = [&](TObject*) { ++helpersClosed; };
    frame_->SetLeft(0);
    Click(frame_->GetBoundsRect().Centre());
    user_.Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(0, frame_->Left());
    EXPECT_FALSE(frame_->HasOption(ioRotatable));
    user_.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(1, frame_->Left());
    // Turning comes back once a drag starts with the frame inside the page.
    user_.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(2, frame_->Left());
    EXPECT_TRUE(frame_->HasOption(ioRotatable));
    EXPECT_EQ(3, helpersClosed);
    EXPECT_EQ((std::vector<TMenuChangeKind>{mcMoved, mcMoved}), ChangesOf(frame_));
}

TEST_F(MenuPageTest, F2EditsTheSelectedLabelInPlace)
{
    TDiagramItem* announced = nullptr;
    page_->OnItemSelect = [&](TObject*, TDiagramItem* item) { announced = item; };
    page_->SelectItem(caption_);
    page_->SetFocus();
    user_.Key(Qt::Key_F2);
    ASSERT_TRUE(page_->IsEditing());
    EXPECT_EQ(caption_, announced);
    // The box lies over the label, inside its edges.
    const PointF topLeft = page_->PageToClient({caption_->Left(), caption_->Top()});
    const RECT box = page_->EditBox()->BoundsRect();
    EXPECT_EQ(std::lround(topLeft.x) + 3, box.left);
    EXPECT_EQ(std::lround(topLeft.y) + 3, box.top);
    EXPECT_EQ(u"Play all", page_->EditBox()->Text());
}

TEST_F(MenuPageTest, TurningAFrameIsReportedOnceAtTheRelease)
{
    changes_.clear();
    const PointF handle = OnPage(frame_, {120, -20 / static_cast<float>(page_->PageScale())});
    const PointF centre = frame_->GetBoundsRect().Centre();
    Drag(handle, {centre.x + 150, centre.y + 60});
    EXPECT_GT(frame_->Angle(), 90.0);
    EXPECT_LT(frame_->Angle(), 135.0);
    EXPECT_EQ(std::vector<TMenuChangeKind>{mcRotated}, ChangesOf(frame_));
}

TEST_F(MenuPageTest, ATurnedFrameAtThePageEdgeOnlyShrinks)
{
    frame_->SetAngle(30);
    // Its turned box pushed against the left edge.
    const RectF before = frame_->GetBoundsRect();
    const float left = RotatedBounds(before, 30).left;
    frame_->SetLeft(before.left - left);
    ASSERT_EQ(0, RoundRect(RotatedBounds(frame_->GetBoundsRect(), 30)).left);
    const RectF atEdge = frame_->GetBoundsRect();
    // The bottom-left corner dragged outward (left and down) does nothing.
    const PointF corner = OnPage(frame_, {0, atEdge.height});
    Drag(corner, {corner.x - 30, corner.y + 20});
    EXPECT_EQ(atEdge, frame_->GetBoundsRect());
    // Dragged inward it shrinks the frame.
    const PointF far = OnPage(frame_, {atEdge.width, atEdge.height});
    Drag(far, {far.x - 40, far.y - 30});
    EXPECT_LT(frame_->Width(), atEdge.width);
}

TEST_F(MenuPageTest, ALabelMovesByItsBorderAndEditsInside)
{
    const RectF b = title_->GetBoundsRect();
    // On the top border, away from the grips (moves of whole pixels at the scale of 3/4).
    const PointF border{b.left + b.width / 3, b.top + 3};
    Click(border);
    ASSERT_TRUE(title_->HasState(isSelected));
    Drag(border, {border.x + 20, border.y + 12});
    EXPECT_EQ((RectF{b.left + 20, b.top + 12, b.width, b.height}), title_->GetBoundsRect());
    EXPECT_FALSE(page_->IsEditing());
    const RectF moved = title_->GetBoundsRect();
    Click(moved.Centre());
    ASSERT_TRUE(page_->IsEditing());
    EXPECT_EQ(title_, page_->EditedLabel());
    EXPECT_EQ(u"Holiday 2026", page_->EditBox()->Text());
}

TEST_F(MenuPageTest, TypingGrowsTheLabelAndAnEmptyTextShowsThePlaceholder)
{
    Click(caption_->GetBoundsRect().Centre());
    ASSERT_TRUE(page_->IsEditing());
    const float width = caption_->Width();
    user_.Key(Qt::Key_End);
    user_.Type(u" now");
    EXPECT_EQ(u"Play all now", caption_->GetText());
    EXPECT_GT(caption_->Width(), width);
    // Emptied and confirmed: the placeholder, at the page's placeholder alpha.
    user_.Key(Qt::Key_End);
    for (int i = 0; i < 12; ++i)
        user_.Key(Qt::Key_Backspace);
    user_.Key(Qt::Key_Return);
    EXPECT_FALSE(page_->IsEditing());
    EXPECT_TRUE(caption_->ShowsPlaceholder());
    EXPECT_EQ(u"Click to add text", caption_->GetText());
    EXPECT_EQ(100, caption_->PlaceholderAlpha());
}

TEST_F(MenuPageTest, EscapeAppliesAndTheBoxTakesFiftyCharacters)
{
    title_->SetState(isSelected, true);
    title_->SetState(isHot, true);
    page_->BeginLabelEdit(title_);
    ASSERT_TRUE(page_->IsEditing());
    page_->EditBox()->SetText(String());
    user_.Type(String(55, u'x'));
    EXPECT_EQ(50u, page_->EditBox()->Text().size());
    user_.Key(Qt::Key_Escape);
    EXPECT_FALSE(page_->IsEditing());
    EXPECT_EQ(String(50, u'x'), title_->GetText());
}

TEST_F(MenuPageTest, ClickingAnotherElementEndsTheEditKeepingTheText)
{
    Click(caption_->GetBoundsRect().Centre());
    ASSERT_TRUE(page_->IsEditing());
    user_.Key(Qt::Key_End);
    user_.Type(u"!");
    Click({520, 200});
    EXPECT_FALSE(page_->IsEditing());
    EXPECT_EQ(u"Play all!", caption_->GetText());
    EXPECT_TRUE(picture_->HasState(isSelected));
}

TEST_F(MenuPageTest, AQuickClickInTheBoxIsADoubleClickOnTheLabel)
{
    DWORD now = 1000000;
    page_->Clock = [&] { return now; };
    int doubleClicks = 0;
    caption_->OnDblClick = [&](TObject*) { ++doubleClicks; };
    Click(caption_->GetBoundsRect().Centre());
    ASSERT_TRUE(page_->IsEditing());
    // Long after the release a click in the box only places the caret.
    now += 10 * GetDoubleClickTime();
    user_.Click(*page_->EditBox());
    EXPECT_TRUE(page_->IsEditing());
    EXPECT_EQ(0, doubleClicks);
    // Right after the label's release it completes a double click on the label.
    now = caption_->PressTick() + 1;
    user_.Click(*page_->EditBox());
    EXPECT_FALSE(page_->IsEditing());
    EXPECT_EQ(1, doubleClicks);
    EXPECT_EQ(u"Play all", caption_->GetText());
}

TEST_F(MenuPageTest, AReadOnlyCaptionNeverOpensTheBox)
{
    caption_->ReadOnlyText = true;
    Click(caption_->GetBoundsRect().Centre());
    Click(caption_->GetBoundsRect().Centre());
    EXPECT_FALSE(page_->IsEditing());
    page_->BeginLabelEdit(caption_);
    EXPECT_FALSE(page_->IsEditing());
}

TEST_F(MenuPageTest, LabelsSizeThemselvesUnlessLoading)
{
    const RectF one = title_->GetBoundsRect();
    title_->SetText(u"Holiday 2026\nSecond line");
    EXPECT_EQ(one.left, title_->Left());
    EXPECT_EQ(one.top, title_->Top());
    EXPECT_GT(title_->Height(), one.height * 1.6f);
    const RectF two = title_->GetBoundsRect();
    title_->SetState(isLoading, true);
    title_->SetText(u"x");
    title_->SetFontSizeEx(10);
    EXPECT_EQ(two, title_->GetBoundsRect());
    title_->SetState(isLoading, false);
    title_->SetAutoSize(false);
    title_->SetAutoSize(true);
    EXPECT_LT(title_->Width(), two.width / 4);
    EXPECT_EQ(30, title_->Height());   // the label's minimum height
    title_->SetTextAlpha(300);
    title_->SetTextAlpha(-1);
    EXPECT_EQ(255, title_->TextAlpha());
    title_->SetTextAlpha(80);
    EXPECT_EQ(80, title_->TextAlpha());
}

TEST_F(MenuPageTest, AFrameIsVeiledOnlyOutsideDesignMode)
{
    // A frame without pictures of its own over the page background.
    auto* bare = new TDVDMenuFrameEx();
    page_->Items()->Add(bare);
    bare->SetBoundsRect({100, 400, 200, 120});
    user_.WaitIdle();
    const POINT inside = At({200, 460});
    const QRgb plain = user_.Pixel(*page_, inside.x, inside.y);
    bare->SetState(isHot, true);
    user_.WaitIdle();
    EXPECT_EQ(plain, user_.Pixel(*page_, inside.x, inside.y));
    page_->SetOption(doDesignMode, false);
    user_.WaitIdle();
    const QRgb veiled = user_.Pixel(*page_, inside.x, inside.y);
    EXPECT_LT(qBlue(veiled), qBlue(plain) * 0.8);
    bare->SetState(isHot, false);
    user_.WaitIdle();
    EXPECT_EQ(plain, user_.Pixel(*page_, inside.x, inside.y));
}

} // namespace
