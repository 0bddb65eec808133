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
        m_clip = new testsupport::TempFolder;
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=8", "-pix_fmt",
                                         "yuv420p", m_clip->File("clip.mp4")}));
    }
    static void TearDownTestSuite()
    {
        delete m_clip;
        m_clip = nullptr;
    }
    void SetUp() override
    {
        app::RegisterFramePalette();
        const auto project = m_env.Root() / "home" / "Three titles.vdw";
        ASSERT_TRUE(WriteProjectOfTitles(project, m_clip->File("clip.mp4"), 3));
        m_session = std::make_unique<ProgramSession>(m_user, 3600);
        m_session->Show();
        m_session->m_commands->OpenHandedOver(base::Utf8ToUtf16(project.string()));
        m_user.WaitIdle();
        m_user.Click(m_user.Control(*m_session->m_window, u"btnMenu"));
        m_user.WaitIdle();
        ASSERT_EQ(m_session->m_window->CurrentStep(), app::stMenu);
        // Entering shows the templates; a template with menus: the first one
        // after "No Menu".
        ASSERT_TRUE(m_user.StateOf(*Step().pvTemplates).showing);
        vcl::TListBox& list = *Step().pvTemplates;
        const int index = Step().Templates()->GetTemplateName(1) == app::kNoMenuName ? 2 : 1;
        const RECT r = list.ItemRect(index);
        m_user.DoubleClick(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        m_user.WaitIdle();
        ASSERT_TRUE(Step().Editor());
    }
    void TearDown() override
    {
        menudesign::CloseFontBar();
        m_user.WaitIdle();
        m_session.reset();
        app::TFrmMenuStep::MakeFramePalette = nullptr;
    }
    app::TFrmMenuStep& Step() { return *m_session->m_window->MenuStep(); }
    menudesign::TDVDMenuPageEx2& DesignPage() { return *Step().Editor()->GetPage(); }
    POINT Centre(menudesign::TDiagramItem* item)
    {
        const menudesign::RectF r = item->GetBoundsRect();
        const menudesign::PointF p = DesignPage().PageToClient({r.left + r.width / 2, r.top + r.height / 2});
        return {static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
    }

    static testsupport::TempFolder* m_clip;
    ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{20s};
    std::unique_ptr<ProgramSession> m_session;
};

testsupport::TempFolder* FramePaletteTest::m_clip = nullptr;

TEST_F(FramePaletteTest, AFrameClickedBringsUpThePaletteAndADoubleClickGivesItTheStyle)
{
    Step().MenuMgr()->EnterTitlePage();
    m_user.WaitIdle();
    menudesign::TDVDMenuFrameEx2* frame = nullptr;
    for (auto* item : Step().Editor()->Items())
        if (auto* f = dynamic_cast<menudesign::TDVDMenuFrameEx2*>(item); f && !frame) frame = f;
    ASSERT_TRUE(frame);
    const int title = frame->LinkTitle;
    m_user.Click(DesignPage(), Centre(frame));
    m_user.WaitIdle();
    auto& palette = m_user.ControlAs<lx::TLxPhotoView>(Step(), u"pvBtnFrame");
    ASSERT_TRUE(m_user.StateOf(palette).showing);
    ASSERT_GE(palette.GetItems()->Count(), 3);

    lx::TLxListItem* item = palette.GetItems()->Item(palette.GetItems()->Count() - 1);
    const auto* style = static_cast<const menudesign::TResObj*>(item->Data());
    ASSERT_TRUE(style);
    // The last style lies below the templates' own frames: scrolled to, as a person would.
    item->MakeVisible(false);
    m_user.WaitIdle();
    const RECT r = item->DisplayRect(vcl::drIcon);
    m_user.Click(palette, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    m_user.DoubleClick(palette, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    m_user.WaitIdle();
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
    m_user.WaitIdle();
    project::WellspringMgr->MenusOutdated = true;
    m_user.Click(m_user.Control(*m_session->m_window, u"btnSource"));
    m_user.WaitIdle();
    m_user.Click(m_user.Control(*m_session->m_window, u"btnMenu"));
    m_user.WaitIdle();
    ASSERT_FALSE(project::WellspringMgr->MenusOutdated);
    auto& palette = m_user.ControlAs<lx::TLxPhotoView>(Step(), u"pvBtnFrame");
    EXPECT_TRUE(m_user.StateOf(*Step().pvTemplates).showing);
    EXPECT_FALSE(m_user.StateOf(palette).showing);
    EXPECT_EQ(Step().cbxItemType->ItemIndex(), 0);

    menudesign::TDVDMenuFrameEx2* frame = nullptr;
    for (auto* item : Step().Editor()->Items())
        if (auto* f = dynamic_cast<menudesign::TDVDMenuFrameEx2*>(item); f && !frame) frame = f;
    ASSERT_TRUE(frame);
    m_user.Click(DesignPage(), Centre(frame));
    m_user.WaitIdle();
    EXPECT_TRUE(m_user.StateOf(palette).showing);
    EXPECT_FALSE(m_user.StateOf(*Step().pvTemplates).showing);
    EXPECT_EQ(Step().cbxItemType->ItemIndex(), 2);
}

TEST_F(FramePaletteTest, TheFontButtonShowsTheBarOverTheStepAndASizeReachesTheLabel)
{
    menudesign::TDVDMenuLabelEx2* label = nullptr;
    for (auto* item : Step().Editor()->Items())
        if (auto* l = dynamic_cast<menudesign::TDVDMenuLabelEx2*>(item); l && !label) label = l;
    ASSERT_TRUE(label);
    // The editor holds its tools back for two seconds after a page was built
    // (and the menus hide them once, 800 ms after they were updated); once
    // that is over, selecting a label shows the bar by itself half a second
    // later. The font button closes that bar and asks for it again, which the
    // bar's guard against doubled showings swallows within its second: under
    // load the selection's showing may fall just before the click. The bar's
    // clock here moves on by more than the guard at every reading, so that the
    // button's showing is its own whenever the selection's came.
    DWORD barNow = 0;
    menudesign::SetFontBarClock([&barNow] { return barNow += 60000; });
    struct ClockBack {
        ~ClockBack() { menudesign::SetFontBarClock(nullptr); }
    } clockBack;
    const DWORD since = GetTickCount();
    m_user.WaitUntil([since] { return GetTickCount() - since > 2100; }, "the editor's hold-back after the build");
    DesignPage().DeselectAll();
    DesignPage().SelectItem(label);
    m_user.Click(m_user.Control(Step(), u"btnSetFont"));
    m_user.WaitUntil([] { return menudesign::FrmFontSet() && menudesign::FrmFontSet()->Showing(); },
                     "the font bar over the step");
    menudesign::TfrmFontSet& bar = *menudesign::FrmFontSet();
    EXPECT_EQ(bar.Element(), label);
    bar.cbxSize->SetFocus();
    m_user.WaitIdle();
    m_user.Key(Qt::Key_Up);
    m_user.WaitIdle();
    const int size = menudesign::FontBarSizes().at(bar.cbxSize->ItemIndex());
    EXPECT_EQ(label->Font()->Size(), size);
}

} // namespace
