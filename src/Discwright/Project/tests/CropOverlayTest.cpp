// The crop overlay over a plain child window standing in for a player view:
// letterbox margins, clamping of the programmatic setters, grip drags by
// mouse and the events of a drag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Project/CropOverlay.h"
#include "ScriptedUser.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace {

using namespace project;

class CropOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form = std::make_unique<vcl::TForm>(nullptr, 0);
        m_form->SetBounds(0, 0, 460, 360);
        // The host and, over its whole client area, the view.
        m_host = std::make_unique<vcl::TCustomControl>(m_form.get());
        m_host->SetParent(m_form.get());
        m_host->SetBounds(10, 10, 400, 300);
        m_view = std::make_unique<vcl::TCustomControl>(m_form.get());
        m_view->SetParent(m_host.get());
        m_view->SetBounds(0, 0, 400, 300);
        m_form->Show();
        m_user.WaitIdle();
    }
    std::unique_ptr<TMPVCroper> Make(int w, int h)
    {
        auto croper = std::make_unique<TMPVCroper>(m_host.get(), m_view->Handle(), w, h);
        croper->OnBeginChange = [this](vcl::TObject*) { m_events.push_back("begin"); };
        croper->OnChanging = [this](vcl::TObject*) { m_events.push_back("changing"); };
        croper->OnChange = [this](vcl::TObject*) { m_events.push_back("change"); };
        return croper;
    }
    testsupport::ScriptedUser m_user;
    std::unique_ptr<vcl::TForm> m_form;
    std::unique_ptr<vcl::TCustomControl> m_host;
    std::unique_ptr<vcl::TCustomControl> m_view;
    std::vector<std::string> m_events;
};

TEST_F(CropOverlayTest, LetterboxMarginsAndScales)
{
    auto wide = Make(720, 576); // 1.25 in a 4:3 view: bars left and right
    EXPECT_EQ(wide->MarginX(), 12);
    EXPECT_EQ(wide->MarginY(), 0);
    EXPECT_DOUBLE_EQ(wide->ScaleX(), 720.0 / 376);
    EXPECT_DOUBLE_EQ(wide->ScaleY(), 576.0 / 300);
    wide->SetVideoSize(1600, 900); // 16:9: bars above and below
    EXPECT_EQ(wide->MarginX(), 0);
    EXPECT_EQ(wide->MarginY(), 37);
    wide->SetVideoSize(640, 480);
    EXPECT_EQ(wide->MarginX(), 0);
    EXPECT_EQ(wide->MarginY(), 0);
    EXPECT_EQ(wide->MinWidth(), 26); // round(16 x 1.6)
}

TEST_F(CropOverlayTest, EmptyVideoHasNoControlsAndNoHits)
{
    auto croper = Make(0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(croper->Line(i)->Width() * croper->Line(i)->Height(), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(croper->Grip(i)->Width() * croper->Grip(i)->Height(), 0);
    EXPECT_FALSE(croper->HitTest(POINT{0, 0}));
    EXPECT_FALSE(croper->HitTest(POINT{200, 150}));
}

TEST_F(CropOverlayTest, SettersClampAndFireOnlyOnChange)
{
    auto croper = Make(640, 480); // scale 1.6, minimum 26 x 26
    croper->SetLeft(10000);
    EXPECT_EQ(croper->CropLeft(), 640 - 26);
    EXPECT_EQ(croper->CropWidth(), 26);
    croper->SetLeft(0);
    croper->SetWidth(0);
    EXPECT_EQ(croper->CropWidth(), 26);
    croper->SetWidth(5000);
    EXPECT_EQ(croper->CropWidth(), 640);
    croper->SetTop(100);
    EXPECT_EQ(croper->CropHeight(), 380);
    croper->SetHeight(1000);
    EXPECT_EQ(croper->CropHeight(), 380);
    EXPECT_EQ(m_events, std::vector<std::string>(6, "change"));
    m_events.clear();
    croper->SetTop(100);
    croper->SetWidth(640);
    EXPECT_TRUE(m_events.empty());
    croper->EventsEnabled = false;
    croper->SetTop(0);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(CropOverlayTest, GripDragsResizeAndStopAtTheMinimum)
{
    auto croper = Make(640, 480);
    croper->SetVisible(true);
    m_user.WaitIdle();
    // The bottom-right grip (its half inside the view), 50 view pixels up
    // and left: 80 video pixels.
    vcl::TControl& grip = *croper->Grip(7);
    m_user.Drag(grip, grip, POINT{2, 2}, POINT{-48, -48});
    // Each step of the drag is rounded to video pixels on its own.
    EXPECT_NEAR(croper->GetCropRect().right, 640 - 80, 3);
    EXPECT_NEAR(croper->GetCropRect().bottom, 480 - 80, 3);
    EXPECT_EQ(croper->CropLeft(), 0);
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events.front(), "begin");
    EXPECT_EQ(m_events.back(), "change");
    // The left grip dragged past the right edge stops at the minimum width
    // and the right edge stays.
    m_events.clear();
    const int right = croper->GetCropRect().right;
    croper->ResizeByGrip(3, 1000, 0);
    EXPECT_EQ(croper->CropWidth(), croper->MinWidth());
    EXPECT_EQ(croper->GetCropRect().right, right);
    EXPECT_EQ(m_events, std::vector<std::string>{"changing"});
}

TEST_F(CropOverlayTest, DragEndingWhereItStartedFiresNoChange)
{
    auto croper = Make(640, 480);
    croper->BeginChange();
    croper->MoveBy(20, 0);
    croper->MoveBy(-20, 0);
    croper->EndChange();
    EXPECT_EQ(m_events, (std::vector<std::string>{"begin", "changing", "changing"}));
    // Moving stays inside the picture.
    croper->SetWidth(100);
    croper->MoveBy(1000, 1000);
    EXPECT_EQ(croper->CropLeft(), 540);
    EXPECT_EQ(croper->CropTop(), 0);
}

} // namespace
