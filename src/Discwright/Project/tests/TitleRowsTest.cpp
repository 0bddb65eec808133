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

class TitleRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_.reset(testsupport::MakeSampleForm("mediasrc"));
        form_->Show();
        user_.WaitIdle();
        tree_ = &user_.ControlAs<lx::TResTree>(*form_, u"MediaSrcList");
        auto* project = dynamic_cast<projectsample::TSampleProject*>(form_->FindComponent(u"Project"));
        ASSERT_TRUE(project);
        manager_ = project->Manager.get();
    }
    void TearDown() override
    {
        form_.reset();
        lx::ProgramConfig.Init(u"", u"");
    }

    TTitleSetItem* Title(int i) { return dynamic_cast<TTitleSetItem*>(tree_->ITems()->GetItem(i)); }
    // Every row's caption, time text and picture, in display order.
    std::string Rows()
    {
        std::string text;
        for (int t = 0; t < tree_->ITems()->Count(); ++t) {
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

    testsupport::ScriptedUser user_{std::chrono::seconds(5)};
    std::unique_ptr<vcl::TCustomForm, FormDeleter> form_;
    lx::TResTree* tree_ = nullptr;
    TWellspring* manager_ = nullptr;
};

TEST_F(TitleRowsTest, RowsShowTheTitlesOfTheManager)
{
    ASSERT_EQ(tree_->ITems()->Count(), 3);
    EXPECT_EQ(Rows(), "Summer holiday 00:00:15\n"
                      "  Slideshow 1 00:00:10 picture\n"
                      "  Slideshow 2 00:00:05 picture\n"
                      "Mountains 00:00:15\n"
                      "  Slideshow 3 00:00:15 picture\n"
                      "Evening 00:00:10\n"
                      "  Slideshow 4 00:00:10 picture\n");
    EXPECT_EQ(Title(0)->CountSlideshows(), 2);
    EXPECT_EQ(Title(0)->CountFiles(), 0);
    EXPECT_EQ(Title(0)->Row(1)->Entry().GetTitleSetIndex(), 1);
    EXPECT_EQ(Title(2)->Row(0)->Entry().GetTitleSetIndex(), 3);

    // Built again from the manager by new rows, the list reads the same.
    const std::string shown = Rows();
    tree_->ITems()->Clear();
    manager_->TitleCounter = 0;
    RebuildRowsFromManager(*tree_, *manager_, u"Title");
    EXPECT_EQ(Rows(), shown);
    EXPECT_EQ(manager_->TitleCounter, 3);
}

TEST_F(TitleRowsTest, UndoRedoAndFailedCallsBringTheRowsBackToTheModel)
{
    testsupport::TempFolder folder;
    lx::ProgramConfig.Init(fixtures::Wide(folder.File("Discwright.ini")), u"");
    TUndoRedoMgr undo;
    TLedgerly ledgerly;
    UndoRedoMgr = &undo;
    LedgerlyMgr = &ledgerly;
    ledgerly.AddProjectData(manager_->ProjectData.Get());
    const auto rebuild = [this](vcl::TObject*) { RebuildRowsFromManager(*tree_, *manager_, u"Title"); };
    manager_->OnCallFailed = rebuild;
    undo.OnUndo = [&] { rebuild(nullptr); };
    undo.OnRedo = undo.OnUndo;

    undo.Push(manager_->ProjectData.Get(), false);
    std::vector<std::string> states{Rows()};
    const auto record = [&] {
        undo.Push(manager_->ProjectData.Get(), true);
        states.push_back(Rows());
    };
    // Remove the second slideshow of the first title.
    TTitleSetItem* summer = Title(0);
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
    manager_->TitlesToMove = {Title(2)->Entry.MediaSrc};
    manager_->SetMoveTitleSet(Title(0)->Entry.MediaSrc.Get(), true);
    Title(2)->SetIndex(0);
    record();
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[3].rfind("Evening", 0), 0u) << states[3];

    for (size_t i = states.size() - 1; i > 0; --i) {
        undo.Undo();
        EXPECT_EQ(Rows(), states[i - 1]) << "undo to " << i - 1;
    }
    for (size_t i = 1; i < states.size(); ++i) {
        undo.Redo();
        EXPECT_EQ(Rows(), states[i]) << "redo to " << i;
    }

    // The tree moved a title, the manager refused the move: the rows follow the model.
    tree_->MoveItem(Title(0), true);
    manager_->TitlesToMove = {Title(1)->Entry.MediaSrc};
    manager_->MoveStep = 0;
    manager_->StepMoveTitleSet();
    EXPECT_EQ(Rows(), states.back());

    LedgerlyMgr = nullptr;
    UndoRedoMgr = nullptr;
}

} // namespace
