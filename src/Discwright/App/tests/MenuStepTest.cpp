// The menu step as a person uses it, on the main window with the real
// servers: a project of three titles made from a clip drawn by ffmpeg is
// opened, the step shows the program folder's templates, one is applied by a
// double click, the structure tree and the capacity bar follow, the aspect
// warning asks before the pages are rebuilt, "No Menu" disables the page
// buttons and an edit of the design page is undone and redone from the main
// window's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

#include "App/MenuStep.h"
#include "Burn/ConverterMgr.h"
#include "LxControls/LxExtCtrls.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SysConfigs.h"
#include "MenuDesigner/DVDMenuBound.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuPreviewForm.h"
#include "ProgramEnvironment.h"
#include "Project/LedgerlyMgr.h"
#include "Project/WellspringMgr.h"
#include "Shell/CommonFun.h"
#include "base/File.h"
#include "base/Format.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "vcl/StdCtrls.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using apptest::ProgramEnvironment;
using apptest::ProgramSession;

using apptest::WriteProjectOfTitles;

std::u16string U16(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// Each test runs its own program session on a fresh project file, while the clip behind the titles
// is shared by the whole suite. SetUp leaves the program at the menu step with three titles
// loaded, and the helpers reach every control through the running session, so none of them may be
// called once m_session is reset.
class MenuStepTest : public ::testing::Test {
protected:
    // Running ffmpeg is the costly part, so the clip is drawn once: 8 seconds at 25 frames a
    // second, 200 frames. Tests only read it; anything a test writes goes under its own
    // environment's root.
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

    // The order matters: the project file has to exist before it is handed over, and the window
    // has to be shown before its buttons can be clicked. A failed assertion here skips the test
    // body, so the tests rely on three titles, the menu step and a visible template list without
    // checking again.
    void SetUp() override
    {
        m_project = m_env.Root() / "home" / "Three titles.vdw";
        ASSERT_TRUE(WriteProjectOfTitles(m_project, m_clip->File("clip.mp4"), 3));
        m_session = std::make_unique<ProgramSession>(m_user, 3600);
        m_session->Show();
        m_session->m_commands->OpenHandedOver(U16(m_project.string()));
        m_user.WaitIdle();
        // With no source manager the count is taken as 0, so a project that failed to load gives a
        // plain failed comparison instead of a null dereference inside Count.
        ASSERT_EQ(project::WellspringMgr->SourceManager ? Count() : 0, 3);
        m_user.Click(m_user.Control(*m_session->m_window, u"btnMenu"));
        m_user.WaitIdle();
        ASSERT_EQ(m_session->m_window->CurrentStep(), app::stMenu);
        ASSERT_TRUE(m_user.StateOf(*Step().pvTemplates).showing) << "entering the step shows the templates";
    }
    // This runs even when SetUp stopped at a failed assertion before the session was made;
    // resetting an empty pointer does nothing. The session ends here, while the scripted user and
    // the environment it works with still exist.
    void TearDown() override { m_session.reset(); }

    // The source manager is dereferenced unchecked, so the caller makes sure there is one. The
    // count starts at 0, which is also the result if the call leaves it untouched.
    int Count()
    {
        INT count = 0;
        project::WellspringMgr->SourceManager->GetMediaSrcCount(&count);
        return count;
    }
    app::TFrmMenuStep& Step() { return *m_session->m_window->MenuStep(); }
    vcl::TControl& Page(const char16_t* name) { return m_user.Control(Step(), name); }
    // Gives the first template with exactly this name, or -1. Tests that need a particular
    // template assert the result is not negative before passing it on, because DoubleClickTemplate
    // does not check its index.
    int IndexOfTemplate(const std::u16string& name)
    {
        for (int i = 0; i < Step().Templates()->GetCount(); ++i)
            if (Step().Templates()->GetTemplateName(i) == name) return i;
        return -1;
    }
    // The list is scrolled first and left to settle, because the item's rectangle depends on the
    // scroll position. A rectangle from 10,0 to 110,124 is then clicked at its centre, 60,62.
    void DoubleClickTemplate(int index)
    {
        vcl::TListBox& list = *Step().pvTemplates;
        list.SetTopIndex(index);
        m_user.WaitIdle();
        const RECT r = list.ItemRect(index);
        m_user.DoubleClick(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        m_user.WaitIdle();
    }
    // A combo box of the step moved one entry down (or up), as the keys do.
    void StepCombo(const char16_t* name, Qt::Key key)
    {
        // The cast is unchecked, so the name has to be that of a control that can take the focus.
        // The key goes to whichever control has the focus, which is why the focus is set and
        // settled before it is pressed.
        auto& combo = static_cast<vcl::TWinControl&>(Page(name));
        combo.SetFocus();
        m_user.WaitIdle();
        m_user.Key(key);
        m_user.WaitIdle();
    }
    std::u16string Setting(const char16_t* section, const char16_t* key)
    {
        return lx::ProgramConfig.ReadString(section, key, u"");
    }
    bool Enabled(const char16_t* name) { return m_user.StateOf(Page(name)).enabled; }

    static testsupport::TempFolder* m_clip;
    // Members are built in this order and destroyed in reverse, so the environment is in place
    // before the user and the session and outlasts both.
    ProgramEnvironment m_env;
    testsupport::ScriptedUser m_user{20s};
    std::unique_ptr<ProgramSession> m_session;
    fs::path m_project;
};

testsupport::TempFolder* MenuStepTest::m_clip = nullptr;

TEST_F(MenuStepTest, ATemplateAppliedByDoubleClickBuildsTheTreeAndTheCapacityBarShowsTheProjectSize)
{
    menudesign::TMenuTemplatesMgr& templates = *Step().Templates();
    ASSERT_GT(templates.GetCount(), 1);
    EXPECT_EQ(Step().pvTemplates->Items()->Count(), templates.GetCount());
    for (int i = 0; i < templates.GetCount(); ++i) {
        EXPECT_FALSE(templates.GetTemplateName(i).empty()) << i;
        EXPECT_TRUE(fs::exists(base::Utf16ToUtf8(templates.GetThumbnailFile(i)))) << i;
    }

    // Picks a template that has pages: index 1, or 2 when "No Menu" stands at 1. With "No Menu" at
    // 0 the result is 1. Other tests use the same expression.
    int chosen = IndexOfTemplate(app::kNoMenuName) == 1 ? 2 : 1;
    const std::u16string name = templates.GetTemplateName(chosen);
    DoubleClickTemplate(chosen);
    EXPECT_EQ(Setting(u"System", u"MenuTemplate"), name);
    EXPECT_EQ(templates.SelectedIndex(), chosen);

    // Main page, title page and chapter pages in the tree.
    bool main = false, title = false, chapter = false;
    // The flags gather over all nodes, so the tree needs at least one page of each kind in any
    // order. A node marked neither main nor title counts as a chapter page.
    for (vcl::TTreeNode* node : Step().MenuMgr()->StructMgr()->PageNodes()) {
        const menudesign::TtitleInfo* info = menudesign::InfoOf(node);
        ASSERT_NE(info, nullptr);
        main = main || info->MainPageNode;
        title = title || info->TitlePageNode;
        chapter = chapter || (!info->MainPageNode && !info->TitlePageNode);
    }
    EXPECT_TRUE(main);
    EXPECT_TRUE(title);
    EXPECT_TRUE(chapter);

    // The bar shows the output driver's estimate of the whole project.
    lx::TDVDResRate& bar = *Step().capacityBar;
    ASSERT_NE(burn::ConvMgr, nullptr);
    // The division drops the remainder, and the caption is expected to hold the same whole number:
    // 52953088 bytes are 50.5 units of 1048576 and show as 50. A project below one unit would give
    // 0 and fail the next check.
    const long long total = burn::ConvMgr->GetTotalOutputSpace() / 1048576;
    EXPECT_GT(total, 0);
    EXPECT_EQ(bar.MaxValue(), app::kD5Capacity);
    EXPECT_EQ(bar.Desc(), base::WFormat(u"%lld/%d(MB)", total, app::kD5Capacity));
    // The third segment's value is kept to compare after the disc type changes: a larger disc
    // moves the bar's maximum but must leave the amount used alone.
    const int64_t video = bar.Items()->Items(2)->Value();
    EXPECT_GT(video, 0);

    // D9: only the maximum changes.
    StepCombo(u"cbxDiscType", Qt::Key_Down);
    EXPECT_EQ(bar.MaxValue(), app::kD9Capacity);
    EXPECT_EQ(bar.Desc(), base::WFormat(u"%lld/%d(MB)", total, app::kD9Capacity));
    EXPECT_EQ(bar.Items()->Items(2)->Value(), video);
    // The option's values are not the box's positions: after one step down the box is at index 1
    // while the stored disc type is 2.
    int discType = 0;
    ASSERT_TRUE(project::LedgerlyMgr->Options().GetDiscType(discType));
    EXPECT_EQ(discType, 2);

    // A disc type the settings do not know leaves the box and the maximum.
    lx::ProgramConfig.WriteInteger(u"Output", u"DVDType", 3);
    Step().LoadOutputSettings();
    EXPECT_EQ(Step().cbxDiscType->ItemIndex(), 1);
    EXPECT_EQ(bar.MaxValue(), app::kD9Capacity);
}

// The test goes through three switches of the aspect: one cancelled, one confirmed with the box
// told not to come again, and one that must pass in silence. A label is added before the first and
// the third, so that there is an edited page to lose each time.
TEST_F(MenuStepTest, TheAspectWarningCancelledRestoresTheAspectAndConfirmedForGoodIsRemembered)
{
    DoubleClickTemplate(IndexOfTemplate(app::kNoMenuName) == 1 ? 2 : 1);
    menudesign::TMenuEditor* editor = Step().Editor();
    ASSERT_NE(editor, nullptr);
    m_user.Click(Page(u"btnAddLabel"));
    m_user.WaitUntil([&] { return editor->PageChanged; }, "the page edited");
    // The starting aspect is read rather than assumed. It is 0 or 1, so 1 - aspect is the other
    // one: from 1 the Up key leads to 0 and the Down key back to 1.
    const int aspect = Step().Aspect();
    ASSERT_EQ(project::LedgerlyMgr->Options().GetAspect(), aspect);
    // The other aspect is one entry up (16:9 to 4:3) or down.
    const Qt::Key toOther = aspect == 1 ? Qt::Key_Up : Qt::Key_Down;
    const Qt::Key back = aspect == 1 ? Qt::Key_Down : Qt::Key_Up;

    // The answer is prepared before the key is pressed, because the box opens while the key is
    // being handled and nothing after StepCombo runs until it is closed.
    m_user.AnswerNextModal([this](vcl::TCustomForm& box) { m_user.Click(m_user.Control(box, u"BtnCancel")); });
    StepCombo(u"cbxRatio", toOther);
    EXPECT_EQ(Step().Aspect(), aspect);
    EXPECT_EQ(project::LedgerlyMgr->Options().GetAspect(), aspect);
    EXPECT_EQ(Step().MenuMgr()->Aspect(), aspect);
    // A cancelled switch must not rebuild the page, so the edit is still marked. The step, the
    // project options and the menu manager each hold an aspect, and all three have to agree again.
    EXPECT_TRUE(editor->PageChanged);
    EXPECT_FALSE(lx::ProgramConfig.ReadBool(u"System", u"NoAlawysShow", false));

    // The check box is ticked before the OK button is clicked, since OK closes the box and takes
    // the check box with it.
    m_user.AnswerNextModal([this](vcl::TCustomForm& box) {
        m_user.Click(m_user.Control(box, u"chkNoShow"));
        m_user.Click(m_user.Control(box, u"btnOk"));
    });
    StepCombo(u"cbxRatio", toOther);
    EXPECT_EQ(Step().Aspect(), 1 - aspect);
    EXPECT_EQ(project::LedgerlyMgr->Options().GetAspect(), 1 - aspect);
    EXPECT_EQ(Step().MenuMgr()->Aspect(), 1 - aspect);
    EXPECT_TRUE(lx::ProgramConfig.ReadBool(u"System", u"NoAlawysShow", false));
    // The rows follow the new aspect: 124 high when it is 0 (4:3), 103 when it is 1 (16:9). The
    // subtraction is done before the comparison, so starting from 1 the expected height is 124.
    EXPECT_EQ(Step().pvTemplates->ItemHeight(), 1 - aspect == 0 ? 124 : 103);

    // Never asked again: a box now would stay unanswered and fail the test.
    m_user.Click(Page(u"btnAddLabel"));
    // The editor is fetched anew instead of using the pointer taken at the start, so the check
    // does not depend on that object outliving the rebuild.
    m_user.WaitUntil([&] { return Step().Editor()->PageChanged; }, "the page edited again");
    StepCombo(u"cbxRatio", back);
    EXPECT_EQ(Step().Aspect(), aspect);
    EXPECT_EQ(project::LedgerlyMgr->Options().GetAspect(), aspect);
}

// The template a project was made with is the one highlighted, whether the
// project comes on the command line or through Open Project (Ctrl+O).
TEST_F(MenuStepTest, TheProjectsTemplateIsHighlightedWhicheverWayItIsOpened)
{
    // Two different templates are needed: one saved in the project, the other written to the
    // settings afterwards. If opening took its highlight from the settings, the index would be
    // that of the second.
    const int made = IndexOfTemplate(u"Amber Lights");
    const int remembered = IndexOfTemplate(u"Midnight Blue");
    ASSERT_GE(made, 0);
    ASSERT_GE(remembered, 0);
    DoubleClickTemplate(made);
    m_session->ChooseMain({u"Save Project"});
    // The settings remember another template than the project's.
    lx::ProgramConfig.WriteString(u"System", u"MenuTemplate", u"Midnight Blue");

    // The empty project in between takes the place of the saved one, so the Open command has to
    // read the template from the file and cannot pass on what was still loaded.
    m_session->ChooseMain({u"New Project"});
    m_session->AnswerFile(u"OpenFile", m_project);
    m_session->ChooseMain({u"Open Project..."});
    ASSERT_EQ(m_session->ProjectPath(), U16(m_project.string()));
    // The index is copied out now, because the next statement destroys the session and its list
    // with it.
    const int byDialog = Step().pvTemplates->ItemIndex();
    m_session.reset();

    // The command line has to be in place before the new session starts, as that is when the
    // program takes the project from it. The quotes keep a path with a space, such as "Three
    // titles.vdw", in one argument.
    lx::WideSetCommandLine(U16("\"" DW_PROGRAM "\" \"" + m_project.string() + "\""));
    m_session = std::make_unique<ProgramSession>(m_user, 3600);
    m_session->Show();
    m_user.WaitIdle();
    // Put back to the program alone, and before the assertions, which may leave the test early.
    // Otherwise a session started later in this process could be handed this project too.
    lx::WideSetCommandLine(U16("\"" DW_PROGRAM "\""));
    ASSERT_EQ(m_session->ProjectPath(), U16(m_project.string()));
    const int byCommandLine = Step().pvTemplates->ItemIndex();
    EXPECT_EQ(byDialog, made);
    EXPECT_EQ(byCommandLine, made);
}

// Both directions are covered: choosing "No Menu" turns the page buttons off, and choosing a
// template with pages turns them on again. The step buttons are refreshed in between because that
// refresh could otherwise switch the label button back on.
TEST_F(MenuStepTest, NoMenuDisablesThePageButtons)
{
    const int noMenu = IndexOfTemplate(app::kNoMenuName);
    ASSERT_GE(noMenu, 0);
    DoubleClickTemplate(noMenu);
    EXPECT_EQ(Setting(u"System", u"MenuTemplate"), app::kNoMenuName);
    EXPECT_TRUE(Step().NoMenu());
    for (const char16_t* button :
         {u"btnSetBG", u"btnSetChapter", u"btnSetFont", u"btnPre", u"btnNext", u"btnAddLabel", u"btnShowSafeRgn"})
        EXPECT_FALSE(Enabled(button)) << base::Utf16ToUtf8(button);
    // The step buttons' refresh leaves the label button off.
    m_session->m_window->UpdateStepButtons();
    EXPECT_FALSE(Enabled(u"btnAddLabel"));
    // Its page's picture is drawn at least as large as the page shows it, never blown up.
    ASSERT_TRUE(Step().Editor() && Step().Editor()->GetPage());
    EXPECT_GT(Step().Editor()->GetPage()->PageWidth(), 0);
    EXPECT_LE(Step().Editor()->GetPage()->PageScale(), 1.0);

    DoubleClickTemplate(noMenu == 1 ? 2 : 1);
    EXPECT_FALSE(Step().NoMenu());
    for (const char16_t* button : {u"btnSetBG", u"btnAddLabel", u"btnShowSafeRgn"})
        EXPECT_TRUE(Enabled(button)) << base::Utf16ToUtf8(button);
}

TEST_F(MenuStepTest, TheStepRebuildsTheMenusOnlyAfterTheSourcesChanged)
{
    DoubleClickTemplate(IndexOfTemplate(app::kNoMenuName) == 1 ? 2 : 1);
    menudesign::TMenuEditor* editor = Step().Editor();
    int builds = 0;
    // The step's own handler is kept and called from the counting one, so the page is still built
    // as usual. Without that call the count would be right but the step would not do its work.
    auto built = editor->OnPageBuild;
    editor->OnPageBuild = [&](menudesign::TMenuEditor* sender) {
        builds += sender != nullptr;
        built(sender);
    };
    project::TLedgerlyObj& document = project::LedgerlyMgr->Document();
    // Leaves for the source step and returns, checking the document's flag on both sides. A click
    // that failed to change the step is thereby not mistaken for a visit that needed no rebuild.
    const auto visitSourcesAndBack = [&] {
        m_user.Click(m_user.Control(*m_session->m_window, u"btnSource"));
        m_user.WaitIdle();
        EXPECT_FALSE(document.MenuStepActive);
        m_user.Click(m_user.Control(*m_session->m_window, u"btnMenu"));
        m_user.WaitIdle();
        EXPECT_TRUE(document.MenuStepActive);
    };
    visitSourcesAndBack();
    EXPECT_EQ(builds, 0);

    // Setting the flag by hand stands for a change of the sources. The return to the step has to
    // build at least one page and clear the flag, so that the same change does not count again on
    // a later visit.
    project::WellspringMgr->MenusOutdated = true;
    visitSourcesAndBack();
    EXPECT_GT(builds, 0);
    EXPECT_FALSE(project::WellspringMgr->MenusOutdated);
}

TEST_F(MenuStepTest, TheHelpMenuOpensTheAboutBox)
{
    bool shown = false;
    // The name is compared inside the answer, while the box is open; the flag stays false if no
    // box came or another one did. This box's button is btnOK, whereas the aspect warning's is
    // btnOk.
    m_user.AnswerNextModal([&](vcl::TCustomForm& box) {
        shown = box.Name() == u"FrmAbout";
        m_user.Click(m_user.Control(box, u"btnOK"));
    });
    m_user.ChooseInMenuOpenedBy([&] { m_user.Click(m_user.Control(*m_session->m_window, u"btnHelp")); }, {u"About..."});
    m_user.WaitIdle();
    EXPECT_TRUE(shown);
}

// However a template is applied (a double click, the list's menu command or
// a drop on the page), the list highlights the applied template, and the
// templates stay in view: the page built for it is no person's choice of a
// frame or a button, so no palette replaces them.
TEST_F(MenuStepTest, TheAppliedTemplateIsHighlightedAndTheTemplatesStayInView)
{
    std::vector<int> withPages;
    for (int i = 0; i < Step().Templates()->GetCount(); ++i)
        if (Step().Templates()->GetTemplateName(i) != app::kNoMenuName) withPages.push_back(i);
    ASSERT_GE(withPages.size(), 2u);
    vcl::TListBox& list = *Step().pvTemplates;
    auto centreOf = [&](int index) {
        list.SetTopIndex(index);
        m_user.WaitIdle();
        const RECT r = list.ItemRect(index);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const std::pair<const char*, std::function<void(int)>> ways[] = {
        {"double click", [&](int index) { DoubleClickTemplate(index); }},
        {"menu command", [&](int index) { m_user.ChoosePopup(list, {u"Apply"}, centreOf(index)); }},
        {"drop", [&](int index) { m_user.Drag(list, Page(u"pnlPreview"), centreOf(index)); }},
    };
    for (size_t k = 0; k < std::size(ways); ++k) {
        SCOPED_TRACE(ways[k].first);
        // The index alternates 0, 1, 0 over the three ways, so each applies another template than
        // the way before it. A highlight left over from the previous round therefore cannot pass,
        // which is why at least two templates with pages are required.
        const int index = withPages[k % 2];
        ways[k].second(index);
        // The page is built from a timer after the template is applied, so an idle program may
        // still have the build ahead of it. The timer being off marks the end; the idle wait then
        // lets the controls catch up.
        m_user.WaitUntil([&] { return !Step().MenuMgr()->Timer()->Enabled(); }, "the page built");
        m_user.WaitIdle();
        EXPECT_EQ(Setting(u"System", u"MenuTemplate"), Step().Templates()->GetTemplateName(index));
        EXPECT_EQ(list.ItemIndex(), index);
        EXPECT_EQ(Step().Templates()->SelectedIndex(), index);
        EXPECT_TRUE(m_user.StateOf(list).showing);
        EXPECT_EQ(Step().cbxItemType->ItemIndex(), 0);
    }
}

TEST_F(MenuStepTest, AnEditOfTheDesignPageIsUndoneAndRedoneFromTheMainWindow)
{
    DoubleClickTemplate(IndexOfTemplate(app::kNoMenuName) == 1 ? 2 : 1);
    menudesign::TMenuEditor* editor = Step().Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->GetPage(), nullptr);
    const size_t before = editor->Items().size();

    m_user.Click(Page(u"btnAddLabel"));
    m_user.WaitUntil([&] { return Step().Editor()->Items().size() == before + 1; }, "the label on the page");

    // The click on the label button may have moved the focus into the step. Giving it to the main
    // window makes the shortcuts arrive there, which is the path this test is about.
    m_session->m_window->SetFocus();
    m_user.Key(Qt::Key_Z, Qt::ControlModifier);
    m_user.WaitUntil([&] { return Step().Editor()->Items().size() == before; }, "the label undone");
    m_user.Key(Qt::Key_Y, Qt::ControlModifier);
    m_user.WaitUntil([&] { return Step().Editor()->Items().size() == before + 1; }, "the label redone");
}

// Every edit of the design page is one step of the project's undo: Ctrl+Z
// takes a dragged frame back and Ctrl+Y brings it again, whichever control
// of the step has the focus, and the control with the focus keeps its own
// state (the palette box its choice).
TEST_F(MenuStepTest, CtrlZAndCtrlYTakeAFrameDragBackAndAgainWhateverHasTheFocus)
{
    DoubleClickTemplate(IndexOfTemplate(app::kNoMenuName) == 1 ? 2 : 1);
    Step().MenuMgr()->EnterTitlePage();
    m_user.WaitUntil([&] { return !Step().MenuMgr()->Timer()->Enabled(); }, "the title page built");
    m_user.WaitIdle();
    // The frame is looked up again on each call and its pointer is not kept across an undo, which
    // may put other items on the page. Null means the page has no such frame.
    auto firstFrame = [&]() -> menudesign::TDiagramItem* {
        for (menudesign::TDiagramItem* item : Step().Editor()->Items())
            if (dynamic_cast<menudesign::TDVDMenuFrameEx2*>(item)) return item;
        return nullptr;
    };
    // Where the frame stands, in the whole page units the model keeps.
    auto framePlace = [&] {
        menudesign::TDiagramItem* frame = firstFrame();
        // Rounding to whole units makes the places comparable with ==: 119.6 and 120.2 both become
        // 120. With no frame the result is -1,-1, so a poll in the middle of a rebuild simply does
        // not match and is tried again.
        return frame ? std::pair<long, long>{std::lround(frame->Left()), std::lround(frame->Top())}
                     : std::pair<long, long>{-1, -1};
    };
    const std::pair<const char16_t*, std::function<vcl::TWinControl*()>> holders[] = {
        {u"the design page", [&] { return Step().Editor()->GetPage(); }},
        {u"the palette box", [&] { return Step().cbxItemType; }},
        {u"the structure tree", [&] { return Step().tvMenuStruct; }},
    };
    for (const auto& [what, holder] : holders) {
        SCOPED_TRACE(base::Utf16ToUtf8(what));
        menudesign::TDVDMenuPageEx2& page = *Step().Editor()->GetPage();
        ASSERT_TRUE(firstFrame());
        const auto before = framePlace();
        // The frame's bounds are in page units but the mouse works in the control's pixels, hence
        // the conversion. From 100,80 the drag ends at 140,110; how far that is in page units
        // depends on the page's scale, so the place reached is read back, not computed.
        const menudesign::PointF centre = page.PageToClient(firstFrame()->GetBoundsRect().Centre());
        const POINT from{std::lround(centre.x), std::lround(centre.y)};
        m_user.Drag(page, page, from, POINT{from.x + 40, from.y + 30}, 6);
        m_user.WaitIdle();
        const auto moved = framePlace();
        // If the drag moved nothing, the wait for the undo would succeed at once without proving
        // anything, so the round stops here.
        ASSERT_NE(moved, before);
        // The focus is moved only after the drag, as pressing the mouse on the page could take it
        // away again. The palette choice is read after that, so only a change made by the keys
        // counts.
        holder()->SetFocus();
        m_user.WaitIdle();
        const int palette = Step().cbxItemType->ItemIndex();
        m_user.Key(Qt::Key_Z, Qt::ControlModifier);
        m_user.WaitUntil([&] { return framePlace() == before; }, "the drag undone");
        EXPECT_EQ(Step().cbxItemType->ItemIndex(), palette);
        m_user.Key(Qt::Key_Y, Qt::ControlModifier);
        m_user.WaitUntil([&] { return framePlace() == moved; }, "the drag redone");
        EXPECT_EQ(Step().cbxItemType->ItemIndex(), palette);
        // The last undo puts the frame back where it stood, so the next round starts from the same
        // place.
        m_user.Key(Qt::Key_Z, Qt::ControlModifier);
        m_user.WaitUntil([&] { return framePlace() == before; }, "the drag undone again");
    }
}

// A label's text changed on the design page, the project saved and opened
// again: the design page and the menu model show the new text, not the
// template's.
TEST_F(MenuStepTest, ALabelEditedOnTheDesignPageStaysWhenTheProjectIsOpenedAgain)
{
    const int midnight = IndexOfTemplate(u"Midnight Blue");
    ASSERT_GE(midnight, 0);
    DoubleClickTemplate(midnight);
    // The pointers belong to the editor's present page and are collected anew after the project is
    // opened again. The page kind is checked with EXPECT because a fatal assertion cannot be used
    // in a function that returns a value.
    const auto mainPageLabels = [&] {
        Step().MenuMgr()->EnterMainPage();
        m_user.WaitIdle();
        std::vector<menudesign::TDVDMenuLabelEx2*> found;
        EXPECT_EQ(Step().Editor()->PageKind(), MENU_PAGE_MAIN);
        for (menudesign::TDiagramItem* item : Step().Editor()->Items())
            if (auto* label = dynamic_cast<menudesign::TDVDMenuLabelEx2*>(item)) found.push_back(label);
        return found;
    };
    const auto labels = mainPageLabels();
    ASSERT_FALSE(labels.empty());
    // Copied before the text is replaced: after opening, this text must have gone from all labels
    // just as the new one must be there.
    const std::u16string templateText = labels.front()->GetText();
    labels.front()->SetText(u"Holiday DVD");
    // A font of its own, as the font bar gives it.
    vcl::TFont font;
    font.Assign(labels.front()->Font());
    font.SetName(u"DejaVu Serif");
    font.SetSize(30);
    font.SetColor(0xCC6633);
    labels.front()->ApplyFont(&font);
    m_user.WaitIdle();

    const fs::path saved = m_env.Root() / "home" / "Holiday.vdw";
    m_session->AnswerFile(u"SaveFile", saved);
    m_session->ChooseMain({u"Save Project As..."});
    ASSERT_TRUE(fs::exists(saved));
    // Another project in between, so that the saved one is opened anew.
    for (const fs::path& project : {m_project, saved}) {
        m_session->m_commands->OpenHandedOver(U16(project.string()));
        m_user.WaitIdle();
        ASSERT_EQ(project::LedgerlyMgr->Document().ProjectPath, U16(project.string()));
    }
    m_user.Click(m_user.Control(*m_session->m_window, u"btnMenu"));
    m_user.WaitIdle();
    ASSERT_EQ(m_session->m_window->CurrentStep(), app::stMenu);

    std::vector<std::u16string> texts;
    std::string shown;
    for (const auto* label : mainPageLabels()) {
        texts.push_back(label->GetText());
        shown += " \"" + base::Utf16ToUtf8(texts.back()) + "\"";
    }
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), u"Holiday DVD") != texts.end()) << shown;
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), templateText) == texts.end()) << shown;

    // Opening changed nothing of the menus: saved again, they are written as before.
    const fs::path again = m_env.Root() / "home" / "Holiday again.vdw";
    m_session->AnswerFile(u"SaveFile", again);
    m_session->ChooseMain({u"Save Project As..."});
    // Cuts out the part from the first "<Template " up to the last "</Page>", leaving the rest of
    // the file out of the comparison. If either mark is missing the result is empty.
    const auto menus = [](const fs::path& file) {
        std::string text;
        EXPECT_TRUE(base::ReadFileText(file.string(), text));
        const size_t from = text.find("<Template "), to = text.rfind("</Page>");
        return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
    };
    const std::string written = menus(saved);
    // These two checks also keep the final comparison honest: had the marks not been found in
    // either file, two empty strings would be equal.
    EXPECT_NE(written.find("Holiday DVD"), std::string::npos);
    EXPECT_NE(written.find("DejaVu Serif"), std::string::npos);
    EXPECT_EQ(menus(again), written);
}

// A menu element whose rectangle cannot be used is left out when the project
// opens, and the person is told which, apart from any lost source files.
TEST_F(MenuStepTest, AMenuElementLeftOutOnOpeningIsNamedToThePerson)
{
    const int midnight = IndexOfTemplate(u"Midnight Blue");
    ASSERT_GE(midnight, 0);
    DoubleClickTemplate(midnight);
    const fs::path saved = m_env.Root() / "home" / "Damaged menu.vdw";
    m_session->AnswerFile(u"SaveFile", saved);
    m_session->ChooseMain({u"Save Project As..."});
    std::string text;
    ASSERT_TRUE(base::ReadFileText(saved.string(), text));
    // Finds the first element after the template's opening tag. If that tag is missing, the inner
    // search gives npos, the outer one then finds nothing, and the assertion below stops the test.
    const size_t element = text.find("<Element ", text.find("<Template "));
    ASSERT_NE(element, std::string::npos);
    const size_t rect = text.find(" Rect=\"", element);
    ASSERT_NE(rect, std::string::npos);
    // Seven is the length of the text searched for, from the space to the opening quote, so this
    // is where the value begins. Only the characters up to the closing quote are replaced:
    // Rect="10,20,110,60" becomes Rect="0,0,0,40", a rectangle without width.
    const size_t from = rect + 7;
    text.replace(from, text.find('"', from) - from, "0,0,0,40");
    ASSERT_TRUE(base::WriteFileText(saved.string(), text));

    // Another project in between, so that the damaged one is opened anew.
    m_session->m_commands->OpenHandedOver(U16(m_project.string()));
    m_user.WaitIdle();
    ASSERT_EQ(project::LedgerlyMgr->Document().ProjectPath, U16(m_project.string()));

    std::u16string heading;
    std::vector<std::u16string> lines;
    // The heading and the lines are copied before the Close button is clicked, since the form may
    // be gone once opening returns.
    m_user.AnswerModal(u"FrmErrorInfo", [&](vcl::TCustomForm& form) {
        heading = m_user.Text(m_user.Control(form, u"lblErrorInfo"));
        auto& memo = m_user.ControlAs<vcl::TMemo>(form, u"lbErrorInfo");
        for (int i = 0; i < memo.Lines()->Count(); ++i) lines.push_back(memo.Lines()->Strings(i));
        m_user.Click(m_user.Control(form, u"btnClose"));
    });
    m_session->m_commands->OpenHandedOver(U16(saved.string()));
    m_user.WaitIdle();
    ASSERT_EQ(project::LedgerlyMgr->Document().ProjectPath, U16(saved.string()));
    EXPECT_EQ(base::Utf16ToUtf8(heading), base::Utf16ToUtf8(lx::Translate(u"INF_MenuItemsUnread")));
    ASSERT_EQ(lines.size(), 1u);
    // One damaged element gives one numbered line, and the pattern has to match all of it, for
    // instance "1. Main menu page 1, element 3". The name and the two numbers are left open.
    EXPECT_TRUE(std::regex_match(base::Utf16ToUtf8(lines[0]), std::regex(R"(1\. .+ page \d+, element \d+)")))
        << base::Utf16ToUtf8(lines[0]);
}

TEST_F(MenuStepTest, ThePreviewStepPlaysTheMenusOfTheMenuStep)
{
    DoubleClickTemplate(IndexOfTemplate(app::kNoMenuName) == 1 ? 2 : 1);
    m_user.Click(m_user.Control(*m_session->m_window, u"btnPreview"));
    m_user.WaitIdle();
    ASSERT_EQ(m_session->m_window->CurrentStep(), app::stPreview);
    menudesign::TFrmMenuPreview* preview = menudesign::FrmMenuPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->PreviewMgr(), nullptr) << "the preview was given the menu step's menus";
    menudesign::TMPagePreviewMgr& mgr = *preview->PreviewMgr();
    // Playing starts some time after the step is entered, so the state is polled. The page is
    // tested for null before its highlight is asked for, because early polls may find none.
    m_user.WaitUntil(
        [&] {
            return mgr.Control().ItemType() == menudesign::pitMenu && mgr.Control().Phase() == MST_PLAY && mgr.Page() &&
                   mgr.Page()->Selected();
        },
        "the main menu playing with a highlight");
    EXPECT_TRUE(m_user.Control(*preview, u"btnOK").Enabled());
}

TEST_F(MenuStepTest, TheBackgroundAndChapterButtonsOpenTheirDialogs)
{
    DoubleClickTemplate(IndexOfTemplate(app::kNoMenuName) == 1 ? 2 : 1);
    for (const auto& [button, form] :
         {std::pair{u"btnSetBG", u"FrmCustomizeMenu"}, std::pair{u"btnSetChapter", u"FrmEditChapter"}}) {
        // The buttons may still be off while the new page is built, and a click on a disabled one
        // would open nothing and leave the prepared answer waiting.
        m_user.WaitUntil([&] { return Enabled(button); }, "the page button enabled");
        std::u16string opened;
        m_user.AnswerNextModal([&](vcl::TCustomForm& dialog) {
            opened = dialog.Name();
            m_user.Click(m_user.Control(dialog, u"btnCancel"));
        });
        m_user.Click(Page(button));
        m_user.WaitIdle();
        EXPECT_EQ(opened, form);
    }
}

// The template download button and the help menu's survey open the pages the
// settings name, and only when they are web addresses with a host.
TEST_F(MenuStepTest, TheDownloadButtonAndTheSurveyOpenOnlyWebAddresses)
{
    std::vector<std::u16string> opened;
    // The replacement notes each address and reports success, so no browser is started. The former
    // opener is kept and put back at the end, because this one refers to a local list.
    const lx::TUrlOpener previous = lx::SetUrlOpener([&](const std::u16string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char16_t* value;
        std::vector<std::u16string> opens;
    };
    // The second case shows that blanks around an address are cut off before it is opened. The
    // refused ones include other schemes, a web scheme with no host after it, and a bare host
    // without a scheme.
    const Case cases[] = {
        {u"https://example.com/menus", {u"https://example.com/menus"}},
        {u"  http://example.com/survey ", {u"http://example.com/survey"}},
        {u"file:///etc/passwd", {}},
        {u"javascript:alert(1)", {}},
        {u"https:///no-host", {}},
        {u"example.com", {}},
        {u"", {}},
    };
    const std::pair<const char16_t*, std::function<void()>> commands[] = {
        {u"DownMenusURL", [&] { m_user.Click(Page(u"btnMenuResDLoad")); }},
        {u"SurveyPage",
         [&] {
             m_user.ChooseInMenuOpenedBy([&] { m_user.Click(m_user.Control(*m_session->m_window, u"btnHelp")); },
                                         {u"Take Our Survey"});
         }},
    };
    // Both commands go through all the cases. The list is cleared and the setting written before
    // each run, so an expected empty list means that this very click opened nothing.
    for (const auto& [key, run] : commands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(base::Utf16ToUtf8(std::u16string(key) + u" = " + c.value));
            opened.clear();
            lx::ProgramConfig.WriteString(u"HTTP", key, c.value);
            run();
            m_user.WaitIdle();
            EXPECT_EQ(opened, c.opens);
        }
    }
    lx::SetUrlOpener(previous);
}

TEST_F(MenuStepTest, TheStructureTreesHintNamesTheNodeUnderTheMouse)
{
    lx::TLxTreeView& tree = *Step().tvMenuStruct;
    vcl::TTreeNode* first = tree.Items()->GetFirstNode();
    ASSERT_NE(first, nullptr);
    const RECT r = first->DisplayRect(true);
    m_user.MoveTo(tree, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    std::u16string hint = tree.Hint();
    // The message carries the address of the hint string, and the tree writes the node's text into
    // it. A result of 0 lets the hint show; below the nodes the result is not 0, so none appears.
    EXPECT_EQ(tree.Perform(vcl::CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&hint)), 0);
    EXPECT_EQ(hint, first->Text());
    m_user.MoveTo(tree, POINT{tree.ClientWidth() / 2, tree.ClientHeight() - 4}); // below the nodes
    EXPECT_NE(tree.Perform(vcl::CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&hint)), 0);
}

} // namespace
