// The design panel driven the way a person uses it: the scripted user clicks,
// drags and types on the sample form "diagram" (a panel in design mode with
// three boxes), and the items' bounds, angle and selection are read back.
#include <gtest/gtest.h>

#include <memory>

#include "../samples/DiagramSample.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace menudesign;
using namespace std::chrono_literals;

namespace {

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};

class DiagramPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(sample::MakeDiagramForm());
        m_form->Show();
        m_user.WaitIdle();
        m_panel = &m_user.ControlAs<TDiagramPanel>(*m_form, u"Designer");
    }
    TDiagramItem* Item(int index) const { return m_panel->Items()->Items(index); }
    TDiagramItem* Blue() const { return Item(0); }
    TDiagramItem* Green() const { return Item(1); }
    TDiagramItem* Orange() const { return Item(2); }
    // The client point of a page point.
    POINT At(float x, float y) const
    {
        const PointF p = m_panel->PageToClient({x, y});
        return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
    }
    void Click(float x, float y) { m_user.Click(*m_panel, At(x, y)); }
    void Drag(float x0, float y0, float x1, float y1) { m_user.Drag(*m_panel, *m_panel, At(x0, y0), At(x1, y1), 6); }
    std::vector<bool> Selection() const
    {
        std::vector<bool> s;
        for (int i = 0; i < m_panel->Items()->Count(); ++i) s.push_back(Item(i)->HasState(isSelected));
        return s;
    }

    testsupport::ScriptedUser m_user{3s};
    std::unique_ptr<TCustomForm, FormDeleter> m_form;
    TDiagramPanel* m_panel = nullptr;
};

TEST_F(DiagramPanelTest, ClickSelectsAndAClickOnEmptyPageDeselects)
{
    Click(160, 120);
    EXPECT_EQ((std::vector<bool>{true, false, false}), Selection());
    EXPECT_EQ(Blue(), m_panel->GetFocusedItem());
    EXPECT_EQ(1, m_panel->SelectedCount());
    Click(200, 330);
    EXPECT_EQ((std::vector<bool>{false, false, true}), Selection());
    EXPECT_EQ(Orange(), m_panel->GetFocusedItem());
    Click(600, 440);
    EXPECT_EQ((std::vector<bool>{false, false, false}), Selection());
    EXPECT_EQ(nullptr, m_panel->GetFocusedItem());
}

TEST_F(DiagramPanelTest, DraggingTheBodyMovesAndThePageStopsIt)
{
    Drag(160, 120, 200, 150);
    EXPECT_EQ((RectF{100, 90, 200, 120}), Blue()->GetBoundsRect());
    // Far past the top-left corner: the box stops on the page edges.
    Drag(200, 150, 0, 0);
    EXPECT_EQ((RectF{0, 0, 200, 120}), Blue()->GetBoundsRect());
    EXPECT_FALSE(Blue()->HasState(isMoving));
    EXPECT_FALSE(Blue()->HasState(isPressed));
}

TEST_F(DiagramPanelTest, GripsResize)
{
    Click(160, 120);
    Drag(260, 180, 300, 200); // bottom-right corner
    EXPECT_EQ((RectF{60, 60, 240, 140}), Blue()->GetBoundsRect());
    Drag(60, 60, 80, 100); // top-left corner
    EXPECT_EQ((RectF{80, 100, 220, 100}), Blue()->GetBoundsRect());
    Drag(300, 150, 280, 150); // right edge: the width only
    EXPECT_EQ((RectF{80, 100, 200, 100}), Blue()->GetBoundsRect());
    // The minimum size holds however far the grip goes.
    Drag(280, 200, 0, 0); // bottom-right corner past the top-left one
    EXPECT_EQ((RectF{80, 100, 14, 14}), Blue()->GetBoundsRect());
}

TEST_F(DiagramPanelTest, TheHandleRotates)
{
    Click(160, 120);
    // The handle is 20 pixels above the middle of the top edge.
    Drag(160, 40, 300, 120); // to the right of the centre (160, 120)
    EXPECT_NEAR(90.0, Blue()->Angle(), 0.5);
    Drag(160, 120, 160, 125); // a body drag moves, it does not turn
    EXPECT_NEAR(90.0, Blue()->Angle(), 0.5);
    // Turned by 90 degrees the handle is right of the centre; dragged straight below it turns to 180.
    const PointF c = Blue()->GetBoundsRect().Centre();
    Drag(c.x + 80, c.y, c.x, c.y + 100);
    EXPECT_NEAR(180.0, Blue()->Angle(), 0.5);
}

TEST_F(DiagramPanelTest, TurnedItemResizesAlongItsOwnEdges)
{
    Blue()->SetAngle(90);
    Click(160, 120);
    // Turned by 90 degrees about (160, 120), the unturned right edge's middle lies at (160, 220).
    Drag(160, 220, 160, 250);
    const RectF b = Blue()->GetBoundsRect();
    EXPECT_NEAR(230, b.width, 0.01);
    EXPECT_NEAR(120, b.height, 0.01);
    // The left edge (now on top) stays where it was on the screen.
    const PointF top = RotatePoint({b.left, b.top + b.height / 2}, b.Centre(), 90);
    EXPECT_NEAR(160, top.x, 0.01);
    EXPECT_NEAR(20, top.y, 0.01);
}

TEST_F(DiagramPanelTest, RubberBandSelectsWhatItTouches)
{
    Click(160, 120);
    Drag(20, 20, 280, 320);
    EXPECT_EQ((std::vector<bool>{true, false, true}), Selection());
    EXPECT_EQ(2, m_panel->SelectedCount());
    // Both move together when one is dragged.
    Drag(200, 330, 210, 320);
    EXPECT_EQ((RectF{70, 50, 200, 120}), Blue()->GetBoundsRect());
    EXPECT_EQ((RectF{110, 290, 240, 60}), Orange()->GetBoundsRect());
    // A band that is only a click keeps nothing selected: it is a click on the page.
    Click(600, 20);
    EXPECT_EQ((std::vector<bool>{false, false, false}), Selection());
    EXPECT_TRUE(m_panel->BandRect().right == m_panel->BandRect().left);
}

TEST_F(DiagramPanelTest, CtrlClickTogglesInTheSelection)
{
    Click(160, 120);
    m_user.Click(*m_panel, At(200, 330), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ((std::vector<bool>{true, false, true}), Selection());
    m_user.Click(*m_panel, At(160, 120), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ((std::vector<bool>{false, false, true}), Selection());
}

TEST_F(DiagramPanelTest, TabAndArrowsWalkTheItems)
{
    Click(160, 120);
    m_user.Key(Qt::Key_Right);
    EXPECT_EQ((std::vector<bool>{false, true, false}), Selection());
    m_user.Key(Qt::Key_Right);
    m_user.Key(Qt::Key_Right); // arrows go round
    EXPECT_EQ((std::vector<bool>{true, false, false}), Selection());
    m_user.Key(Qt::Key_Left);
    EXPECT_EQ((std::vector<bool>{false, false, true}), Selection());
    EXPECT_EQ(Orange(), m_panel->GetFocusedItem());
    // Tab on the last item of a panel that is a tab stop itself leaves nothing selected.
    m_user.Key(Qt::Key_Tab);
    EXPECT_EQ((std::vector<bool>{false, false, false}), Selection());
}

TEST_F(DiagramPanelTest, ADropOnAnotherItemGoesBackWhenOverlapIsBarred)
{
    m_panel->SetOption(doAllowOverlap, false);
    int done = 0;
    m_panel->OnDragDone = [&](TObject*, TDragKind kind) { done += kind == dkMove; };
    Drag(200, 330, 200, 200); // Orange onto Blue
    EXPECT_EQ((RectF{100, 300, 240, 60}), Orange()->GetBoundsRect());
    EXPECT_EQ(0, done);
    Drag(200, 330, 200, 380); // somewhere free
    EXPECT_EQ((RectF{100, 350, 240, 60}), Orange()->GetBoundsRect());
    EXPECT_EQ(1, done);
}

TEST_F(DiagramPanelTest, ADragQueryCanVeto)
{
    m_panel->OnDragQuery = [](TObject*, TDragKind kind, bool& allow) { allow = kind != dkMove; };
    Drag(160, 120, 200, 150);
    EXPECT_EQ((RectF{60, 60, 200, 120}), Blue()->GetBoundsRect());
}

TEST_F(DiagramPanelTest, HoverFollowsThePointerInAndOut)
{
    // From outside the panel, wherever the pointer was left before.
    m_user.MoveTo(*m_form, POINT{3, 3});
    m_user.WaitIdle();
    for (int round = 0; round < 2; ++round) {
        m_user.MoveTo(*m_panel, At(160, 120));
        EXPECT_TRUE(Blue()->HasState(isHot)) << round;
        EXPECT_EQ(Blue(), m_panel->HoverItem());
        m_user.MoveTo(*m_form, POINT{3, 3});
        m_user.WaitIdle();
        EXPECT_FALSE(Blue()->HasState(isHot)) << round;
        EXPECT_EQ(nullptr, m_panel->HoverItem());
    }
}

TEST_F(DiagramPanelTest, ThePageScalesItsItems)
{
    Blue()->SetConstraints({20, 14, 300, 0});
    m_panel->SetPageSize(1280, 480);
    EXPECT_EQ((RectF{120, 60, 400, 120}), Blue()->GetBoundsRect());
    EXPECT_EQ(40, Blue()->Constraints().minWidth);
    EXPECT_EQ(600, Blue()->Constraints().maxWidth);
    EXPECT_EQ(14, Blue()->Constraints().minHeight);
}

TEST_F(DiagramPanelTest, FittingFollowsTheClientSizeAndCentres)
{
    m_panel->SetOption(doFitPage, true);
    // The client area is 660 x 500: the height limits the scale.
    EXPECT_NEAR(std::min(m_panel->ClientHeight() / 480.0, m_panel->ClientWidth() / 640.0), m_panel->PageScale(), 1e-9);
    m_panel->SetPageSize(320, 240);
    const double scale = m_panel->PageScale();
    const PointF origin = m_panel->PageToClient({0, 0});
    EXPECT_NEAR((m_panel->ClientWidth() - 320 * scale) / 2, origin.x, 1);
    m_panel->SetScale(0);
    m_panel->SetScale(-2);
    EXPECT_EQ(scale, m_panel->PageScale());
}

TEST_F(DiagramPanelTest, OrderDecidesWhatIsOnTop)
{
    TDiagramItem* blue = Blue();
    TDiagramItem* orange = Orange();
    TDiagramItemList* list = m_panel->Items();
    // Orange moved over Blue: the later item takes the click.
    orange->SetBoundsRect({100, 100, 240, 60});
    Click(150, 120);
    EXPECT_TRUE(orange->HasState(isSelected));
    orange->SendToBack();
    EXPECT_EQ(0, list->IndexOf(orange));
    Click(150, 120);
    EXPECT_TRUE(blue->HasState(isSelected));
    orange->SetIndex(99); // clamped to the last place
    EXPECT_EQ(2, list->IndexOf(orange));
    orange->SetIndex(-5);
    EXPECT_EQ(0, list->IndexOf(orange));
    orange->BringToFront();
    EXPECT_EQ(2, list->IndexOf(orange));
    // An item taken out of the list has no panel and takes no part.
    ASSERT_EQ(blue, list->Extract(blue));
    EXPECT_EQ(nullptr, blue->Panel());
    EXPECT_EQ(2, list->Count());
    blue->SetIndex(0);
    EXPECT_EQ(-1, list->IndexOf(blue));
    delete blue;
    EXPECT_EQ(2, list->Count());
}

TEST_F(DiagramPanelTest, TheWheelScrollsALargePage)
{
    m_panel->SetScale(2);
    m_user.WaitIdle();
    ASSERT_GT(m_panel->VertScrollBar()->Range(), m_panel->ClientHeight());
    const PointF before = m_panel->PageToClient({160, 120});
    m_panel->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_GT(m_panel->VertScrollBar()->Position(), 0);
    const PointF after = m_panel->PageToClient({160, 120});
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y - m_panel->VertScrollBar()->Position(), after.y);
    // Clicks land on the scrolled page.
    m_user.Click(*m_panel, At(160, 120));
    EXPECT_TRUE(Blue()->HasState(isSelected));
}

TEST_F(DiagramPanelTest, SelectionIsDrawnWithGrips)
{
    Click(160, 120);
    m_user.WaitIdle();
    const POINT corner = At(260, 180);
    // A corner grip: a white square outlined in the selection colour (red).
    EXPECT_EQ(qRgb(255, 255, 255), (m_user.Pixel(*m_panel, corner.x, corner.y) & 0xFFFFFF) | 0xFF000000);
    int red = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const QRgb p = m_user.Pixel(*m_panel, corner.x + dx, corner.y + dy);
            red += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
        }
    EXPECT_GE(red, 12); // the outline, most of 24 pixels
    // Away from the grips the box's own colour shows.
    const QRgb inside = m_user.Pixel(*m_panel, At(80, 150).x, At(80, 150).y);
    EXPECT_EQ(qRgb(0x1E, 0x5A, 0xB0), inside | 0xFF000000);
}

TEST(DiagramItemTest, AnglesAndStateBits)
{
    sample::TSampleBox box(clRed, u"Box");
    box.SetAngle(-30);
    EXPECT_EQ(330, box.Angle());
    box.SetAngle(720);
    EXPECT_EQ(0, box.Angle());
    box.SetState(20, true);
    box.SetOption(9, true);
    EXPECT_FALSE(box.HasState(20));
    EXPECT_FALSE(box.HasOption(9));
    // Refused by its handler, a size leaves the bounds alone.
    box.OnCanResize = [](TObject*, float& w, float&, bool& allow) { allow = w < 500; };
    box.SetBounds(10, 10, 600, 40);
    EXPECT_EQ((RectF{0, 0, 100, 50}), box.GetBoundsRect());
    // The limits apply to a size set directly.
    box.SetBounds(10, 10, 5, 40);
    EXPECT_EQ((RectF{10, 10, 14, 40}), box.GetBoundsRect());
    // A fractional font size survives the font's own notification.
    box.SetFontSize(12.5f);
    EXPECT_EQ(12.5f, box.FontSize());
    EXPECT_EQ(13, box.Font()->Size());
    box.Font()->SetSize(9);
    EXPECT_EQ(9.0f, box.FontSize());
}

} // namespace
