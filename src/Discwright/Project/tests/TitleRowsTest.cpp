// The title list's rows on the sample form "mediasrc": built from the real
// media source manager, and built again from it after undo, redo and a
// failed call, so that the rows always show the model.
#include <gtest/gtest.h>

#include <memory>

#include "../samples/MediaSrcSampleForm.h"
#include "Fixtures.h"
#include "LxControls/SysConfigs.h"
#include "Project/LedgerlyMgr.h"
#include "Project/TitleRows.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "vcl/Forms.h"

namespace {

using namespace project;

struct FormDeleter {
    void operator()(vcl::TCustomForm* form) const { delete form; }
};

// The form owns the tree and the sample project, and the project owns the manager; m_tree and
// m_manager are borrowed and are valid only while m_form lives.
class TitleRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("mediasrc"));
        m_form->Show();
        // The form is shown and left to settle before its controls are looked up, so the tests
        // start from finished rows.
        m_user.WaitIdle();
        m_tree = &m_user.ControlAs<lx::TResTree>(*m_form, u"MediaSrcList");
        auto* project = dynamic_cast<projectsample::TSampleProject*>(m_form->FindComponent(u"Project"));
        ASSERT_TRUE(project);
        m_manager = project->Manager.get();
    }
    // The form goes first, while the configuration is still in place. The configuration is then
    // emptied because one test points it at a file in a temporary folder.
    void TearDown() override
    {
        m_form.reset();
        lx::ProgramConfig.Init(u"", u"");
    }

    // Gives null when the row at this index is not a title.
    TTitleSetItem* Title(int i) { return dynamic_cast<TTitleSetItem*>(m_tree->ITems()->GetItem(i)); }
    // Every row's caption, time text and picture, in display order.
    std::string Rows()
    {
        std::string text;
        for (int t = 0; t < m_tree->ITems()->Count(); ++t) {
            TTitleSetItem* title = Title(t);
            text += base::Utf16ToUtf8(title->Caption()) + " " + base::Utf16ToUtf8(title->TimeText()) + "\n";
            for (int i = 0; i < title->GetItemCount(); ++i) {
                TMediaScrItem* row = title->Row(i);
                text += "  " + base::Utf16ToUtf8(row->Caption()) + " " + base::Utf16ToUtf8(row->TimeText()) +
                        (row->Picture() ? " picture" : " none") + "\n";
            }
        }
        return text;
    }

    testsupport::ScriptedUser m_user{std::chrono::seconds(5)};
    std::unique_ptr<vcl::TCustomForm, FormDeleter> m_form;
    lx::TResTree* m_tree = nullptr;
    TWellspring* m_manager = nullptr;
};

TEST_F(TitleRowsTest, RowsShowTheTitlesOfTheManager)
{
    ASSERT_EQ(m_tree->ITems()->Count(), 3);
    EXPECT_EQ(Rows(), "Summer holiday 00:00:15\n"
                      "  Slideshow 1 00:00:10 picture\n"
                      "  Slideshow 2 00:00:05 picture\n"
                      "Mountains 00:00:15\n"
                      "  Slideshow 3 00:00:15 picture\n"
                      "Evening 00:00:10\n"
                      "  Slideshow 4 00:00:10 picture\n");
    EXPECT_EQ(Title(0)->CountSlideshows(), 2);
    EXPECT_EQ(Title(0)->CountFiles(), 0);
    // Title set indexes count from 1, so the first title's rows carry 1 and the third title's
    // carry 3.
    EXPECT_EQ(Title(0)->Row(1)->Entry().GetTitleSetIndex(), 1);
    EXPECT_EQ(Title(2)->Row(0)->Entry().GetTitleSetIndex(), 3);

    // Built again from the manager by new rows, the list reads the same.
    const std::string shown = Rows();
    // Rows and counter are both reset, so whatever reads the same afterwards was taken from the
    // manager; the rebuild also has to count the three titles again.
    m_tree->ITems()->Clear();
    m_manager->TitleCounter = 0;
    RebuildRowsFromManager(*m_tree, *m_manager, u"Title");
    EXPECT_EQ(Rows(), shown);
    EXPECT_EQ(m_manager->TitleCounter, 3);
}

TEST_F(TitleRowsTest, UndoRedoAndFailedCallsBringTheRowsBackToTheModel)
{
    testsupport::TempFolder folder;
    lx::ProgramConfig.Init(fixtures::Wide(folder.File("Discwright.ini")), u"");
    TUndoRedoMgr undo;
    TLedgerly ledgerly;
    UndoRedoMgr = &undo;
    LedgerlyMgr = &ledgerly;
    ledgerly.AddProjectData(m_manager->ProjectData.Get());
    // Failed calls, undo and redo share this one way back: the rows are thrown away and made anew
    // from the manager, never patched.
    const auto rebuild = [this](vcl::TObject*) { RebuildRowsFromManager(*m_tree, *m_manager, u"Title"); };
    m_manager->OnCallFailed = rebuild;
    undo.OnUndo = [&] { rebuild(nullptr); };
    undo.OnRedo = undo.OnUndo;

    // The starting state is pushed before any change and with false; each later state is pushed
    // after its change and with true. states holds the rows' text for the same moments, so
    // states[0] is the untouched list.
    undo.Push(m_manager->ProjectData.Get(), false);
    std::vector<std::string> states{Rows()};
    const auto record = [&] {
        undo.Push(m_manager->ProjectData.Get(), true);
        states.push_back(Rows());
    };
    // Remove the second slideshow of the first title.
    TTitleSetItem* summer = Title(0);
    // Each edit changes the model first and the tree second. The row is deleted only after the
    // title set has let its entry go, because the entry belongs to the row.
    summer->Entry.ItemsToRemove = {&summer->Row(1)->Entry()};
    ASSERT_TRUE(summer->Entry.DeleteSelectItem());
    summer->Items()->Delete(1);
    summer->UpdateTimeText();
    record();
    // Rename a slideshow.
    TMediaScrItem* mountain = Title(1)->Row(0);
    ASSERT_TRUE(mountain->Entry().SetAlias(u"Peaks"));
    mountain->ShowEntry();
    record();
    // Move the last title to the top.
    m_manager->TitlesToMove = {Title(2)->Entry.MediaSrc};
    m_manager->SetMoveTitleSet(Title(0)->Entry.MediaSrc.Get(), true);
    Title(2)->SetIndex(0);
    record();
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[3].rfind("Evening", 0), 0u) << states[3];

    // Four states allow three undos. Starting from states[3], they must show states[2], [1] and
    // [0]; the redos then climb back to the last one.
    for (size_t i = states.size() - 1; i > 0; --i) {
        undo.Undo();
        EXPECT_EQ(Rows(), states[i - 1]) << "undo to " << i - 1;
    }
    for (size_t i = 1; i < states.size(); ++i) {
        undo.Redo();
        EXPECT_EQ(Rows(), states[i]) << "redo to " << i;
    }

    // The tree moved a title, the manager refused the move: the rows follow the model.
    m_tree->MoveItem(Title(0), true);
    m_manager->TitlesToMove = {Title(1)->Entry.MediaSrc};
    m_manager->MoveStep = 0;
    m_manager->StepMoveTitleSet();
    EXPECT_EQ(Rows(), states.back());

    // Both managers are locals of this test, so the globals are cleared before they go out of
    // scope.
    LedgerlyMgr = nullptr;
    UndoRedoMgr = nullptr;
}

TEST_F(TitleRowsTest, TheDropFollowsWhatIsDraggedAndWhereItIsOver)
{
    TTitleSetItem* summer = Title(0);
    TTitleSetItem* mountains = Title(1);
    lx::TItem* show1 = summer->Row(0);
    lx::TItem* show2 = summer->Row(1);
    lx::TItem* show3 = mountains->Row(0);
    // The height at which the pointer stands over a row decides between merging and moving: half
    // way down a slideshow merges, two pixels from its top moves.
    const int middle = show3->Height() / 2;
    const int edge = 2;
    using C = TDropCursor;
    using M = TDropMode;
    struct Case {
        const char* what;
        std::vector<lx::TItem*> selection;
        lx::TItem* dragged;
        lx::TItem* over;
        int y;
        TDropChoice choice;
    };
    // The selection counts as well as the dragged row. A title may land among titles but not among
    // another title's rows, and with all three titles selected there is none left to drop beside.
    // Rows dropped on a title go into it, while a row over itself, or a title over its own rows,
    // keeps the default cursor.
    const Case cases[] = {
        {"slideshows on a slideshow's middle merge", {show1, show2}, show1, show3, middle, {M::Merge, false, C::Merge}},
        {"near its edge they move", {show1, show2}, show1, show3, edge, {M::Move, true, C::Drag}},
        {"a row over itself", {show1}, show1, show1, middle, {M::Move, false, C::Default}},
        {"a title over its own rows", {summer}, summer, show2, middle, {M::Move, false, C::Default}},
        {"titles never land among rows", {summer}, summer, show3, middle, {M::Move, false, C::NoDrop}},
        {"rows onto a title go into it", {show3}, show3, summer, middle, {M::Move, false, C::Insert}},
        {"a title among titles", {summer}, summer, mountains, middle, {M::Move, true, C::Drag}},
        {"every title dragged", {Title(0), Title(1), Title(2)}, summer, mountains, middle, {M::Move, false, C::NoDrop}},
        {"over no row", {show1}, show1, nullptr, 0, {M::Move, false, C::NoDrop}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseDrop(c.selection, c.dragged, c.over, c.y), c.choice) << c.what;
}

} // namespace
