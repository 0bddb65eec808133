// The menu step's floating tools on the main window with the real servers:
// with a template applied to a project of three titles, a frame clicked on
// the title page brings up the button-frame palette with the frame styles,
// a double click in it gives the frame the style; a label chosen for the
// font bar gets the bar over the step, and a size picked on it reaches the
// label's text element.
#include <gtest/gtest.h>

#include <filesystem>

#include "App/FramePalette.h"
#include "App/MenuStep.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxPhotoView.h"
#include "MenuDesigner/FontBar.h"
#include "MenuDesigner/ResMgr.h"
#include "base/Time.h"
#include "ProgramEnvironment.h"
#include "ScriptedUser.h"
#include "base/Bstr.h"
#include "testing/TestSupport.h"
#include "Project/WellspringMgr.h"

using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;
using apptest::ProgramSession;
using apptest::WriteProjectOfTitles;

class FramePaletteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clip_ = new testsupport::TempFolder;
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=8", "-pix_fmt",
            "yuv420p", clip_->File("clip.mp4")}));
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        clip_ = nullptr;
    }
    void SetUp() override
    {
        app::RegisterFramePalette();
        const auto project = env_.Root() / "home" / "Three titles.vdw";
        ASSERT_TRUE(WriteProjectOfTitles(project, clip_->File("clip.mp4"), 3));
        session_ = std::make_unique<ProgramSession>(user_, 3600);
        session_->Show();
        session_->commands_->OpenHandedOver(base::Utf8ToUtf16(project.string()));
        user_.WaitIdle();
        user_.Click(user_.Control(*session_->window_, u"btnMenu"));
        user_.WaitIdle();
        ASSERT_EQ(session_->window_->CurrentStep(), app::stMenu);
        // Entering shows the templates; a template with menus: the first one
        // after "No Menu".
        ASSERT_TRUE(user_.StateOf(*Step().pvTemplates).showing);
        vcl::TListBox& list = *Step().pvTemplates;
        const int index = Step().Templates()->GetTemplateName(1) == app::kNoMenuName ? 2 : 1;
        const RECT r = list.ItemRect(index);
        user_.DoubleClick(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        user_.WaitIdle();
        ASSERT_TRUE(Step().Editor());
    }
    void TearDown() override
    {
        menudesign::CloseFontBar();
        user_.WaitIdle();
        session_.reset();
        app::TFrmMenuStep::MakeFramePalette = nullptr;
    }
    app::TFrmMenuStep& Step() { return *session_->window_->MenuStep(); }
    menudesign::TDVDMenuPageEx2& DesignPage() { return *Step().Editor()->GetPage(); }
    POINT Centre(menudesign::TDiagramItem* item)
    {
        const menudesign::RectF r = item->GetBoundsRect();
        const menudesign::PointF p = DesignPage().PageToClient({r.left + r.width / 2, r.top + r.height / 2});
        return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
    }

    static testsupport::TempFolder* clip_;
    ProgramEnvironment env_;
    testsupport::ScriptedUser user_{20s};
    std::unique_ptr<ProgramSession> session_;
};

testsupport::TempFolder* FramePaletteTest::clip_ = nullptr;

TEST_F(FramePaletteTest, AFrameClickedBringsUpThePaletteAndADoubleClickGivesItTheStyle)
{
    Step().MenuMgr()->EnterTitlePage();
    user_.WaitIdle();
    menudesign::TDVDMenuFrameEx2* frame = nullptr;
    for (auto* item : Step().Editor()->Items())
        if (auto* f = dynamic_cast<menudesign::TDVDMenuFrameEx2*>(item); f && !frame)
            frame = f;
    ASSERT_TRUE(frame);
    const int title = frame->LinkTitle;
    user_.Click(DesignPage(), Centre(frame));
    user_.WaitIdle();
    auto& palette = user_.ControlAs<lx::TLxPhotoView>(Step(), u"pvBtnFrame");
    ASSERT_TRUE(user_.StateOf(palette).showing);
    ASSERT_GE(palette.GetItems()->Count(), 3);

    lx::TLxListItem* item = palette.GetItems()->Item(palette.GetItems()->Count() - 1);
    const auto* style = static_cast<const menudesign::TResObj*>(item->Data());
    ASSERT_TRUE(style);
    const RECT r = item->DisplayRect(vcl::drIcon);
    user_.Click(palette, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    user_.DoubleClick(palette, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    user_.WaitIdle();
    menudesign::TDVDMenuFrameEx2* styled = Step().Editor()->FindFrameOfTitle(title);
    ASSERT_TRUE(styled);
    INT kind = -1;
    base::Bstr file;
    ASSERT_EQ(styled->LinkElement()->GetFrameFile(1, &kind, file.Out()), S_OK);
    EXPECT_EQ(file.Str(), style->Mask);
}

// Menus rebuilt on entering the step focus a frame of the page; the
// templates stay until a person clicks a frame.
TEST_F(FramePaletteTest, EnteringTheStepShowsTheTemplatesAndAFrameClickedThePalette)
{
    Step().MenuMgr()->EnterTitlePage();
    user_.WaitIdle();
    project::WellspringMgr->MenusOutdated = true;
    user_.Click(user_.Control(*session_->window_, u"btnSource"));
    user_.WaitIdle();
    user_.Click(user_.Control(*session_->window_, u"btnMenu"));
    user_.WaitIdle();
    ASSERT_FALSE(project::WellspringMgr->MenusOutdated);
    auto& palette = user_.ControlAs<lx::TLxPhotoView>(Step(), u"pvBtnFrame");
    EXPECT_TRUE(user_.StateOf(*Step().pvTemplates).showing);
    EXPECT_FALSE(user_.StateOf(palette).showing);
    EXPECT_EQ(Step().cbxItemType->ItemIndex(), 0);

    menudesign::TDVDMenuFrameEx2* frame = nullptr;
    for (auto* item : Step().Editor()->Items())
        if (auto* f = dynamic_cast<menudesign::TDVDMenuFrameEx2*>(item); f && !frame)
            frame = f;
    ASSERT_TRUE(frame);
    user_.Click(DesignPage(), Centre(frame));
    user_.WaitIdle();
    EXPECT_TRUE(user_.StateOf(palette).showing);
    EXPECT_FALSE(user_.StateOf(*Step().pvTemplates).showing);
    EXPECT_EQ(Step().cbxItemType->ItemIndex(), 2);
}

TEST_F(FramePaletteTest, TheFontButtonShowsTheBarOverTheStepAndASizeReachesTheLabel)
{
    menudesign::TDVDMenuLabelEx2* label = nullptr;
    for (auto* item : Step().Editor()->Items())
        if (auto* l = dynamic_cast<menudesign::TDVDMenuLabelEx2*>(item); l && !label)
            label = l;
    ASSERT_TRUE(label);
    DesignPage().DeselectAll();
    DesignPage().SelectItem(label);
    // The editor holds its tools back for a moment after a page was built.
    Sleep(2100);
    user_.Click(user_.Control(Step(), u"btnSetFont"));
    user_.WaitUntil([] { return menudesign::FrmFontSet() && menudesign::FrmFontSet()->Showing(); },
                    "the font bar over the step");
    menudesign::TfrmFontSet& bar = *menudesign::FrmFontSet();
    EXPECT_EQ(bar.Element(), label);
    bar.cbxSize->SetFocus();
    user_.WaitIdle();
    user_.Key(Qt::Key_Up);
    user_.WaitIdle();
    const int size = menudesign::FontBarSizes().at(bar.cbxSize->ItemIndex());
    EXPECT_EQ(label->Font()->Size(), size);
}

} // namespace
