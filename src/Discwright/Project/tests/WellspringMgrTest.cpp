/*
 * Drives a TWellspring through its public members and checks the outcome in the source manager's
 * own list. The fixture fills that list with titles A to D; a move or delete test then puts some
 * of them in TitlesToMove or TitlesToDelete, calls the matching method and compares the new order.
 * The counters changes and failures, raised by the two handlers, tell a finished operation from a
 * refused one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Fixtures.h"
#include "Project/WellspringMgr.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace {

using project::TWellspring;

class WellspringMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mgr.SourceManager && mgr.ProjectData && mgr.SourceFactory);
        mgr.OnChange = [this](vcl::TObject* sender) {
            EXPECT_EQ(sender, &mgr);
            ++changes;
        };
        mgr.OnCallFailed = [this](vcl::TObject*) { ++failures; };
        for (const char16_t* name : {u"A", u"B", u"C", u"D"}) {
            titles.push_back(fixtures::NewTitle({}));
            fixtures::SetAlias(titles.back().Get(), name);
            ASSERT_TRUE(mgr.AddTitleInMediaMgr(titles.back().Get()));
        }
        // Adding titles must not raise OnChange, or the counts in the tests below would not start
        // from zero.
        EXPECT_EQ(changes, 0);
    }

    // Joins the aliases in list order, so "CABD" means that title C now comes first.
    std::string Order()
    {
        std::string text;
        INT count = 0;
        mgr.SourceManager->GetAllMediaSrcCount(&count);
        for (INT i = 0; i < count; ++i) {
            com::ComPtr<IMediaSrc> title;
            mgr.SourceManager->GetAllMediaSrc(i, title.Out());
            base::Bstr alias;
            title->GetAlias(alias.Out());
            text += base::Utf16ToUtf8(alias.View());
        }
        return text;
    }

    TWellspring mgr;
    std::vector<com::ComPtr<IMediaSrc>> titles;
    int changes = 0;
    int failures = 0;
};

TEST_F(WellspringMgrTest, StepMovesPassTheTitlesInTheOrderTheManagerMovesThem)
{
    // The tree reports a downward move bottom row first.
    mgr.TitlesToMove = {titles[1], titles[0]};
    // From ABCD, B passes C first (ACBD), then A does (CABD). With A first, the two would swap
    // places and then swap back.
    mgr.MoveStep = 1;
    mgr.StepMoveTitleSet();
    EXPECT_EQ(Order(), "CABD");
    EXPECT_TRUE(mgr.TitlesToMove.empty());

    // From CABD one step up: B passes A (CBAD), then D passes A (CBDA).
    mgr.TitlesToMove = {titles[1], titles[3]};
    mgr.MoveStep = -1;
    mgr.StepMoveTitleSet();
    EXPECT_EQ(Order(), "CBDA");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(failures, 0);
}

TEST_F(WellspringMgrTest, DragsAndRemovalsChangeTheListAndEmptyTheCollections)
{
    mgr.TitlesToMove = {titles[0], titles[1]};
    // With false the dragged titles land behind the target C; the drag below passes true and D
    // lands in front of it.
    mgr.SetMoveTitleSet(titles[2].Get(), false);
    EXPECT_EQ(Order(), "CABD");
    mgr.TitlesToMove = {titles[3]};
    mgr.SetMoveTitleSet(titles[2].Get(), true);
    EXPECT_EQ(Order(), "DCAB");
    mgr.TitlesToMove = {titles[3]};
    // Without a target title the collection still has to be emptied.
    mgr.SetMoveTitleSet(nullptr, true);
    EXPECT_TRUE(mgr.TitlesToMove.empty());

    mgr.TitlesToDelete = {titles[0], titles[3]};
    mgr.DeleteSelectTitleset();
    EXPECT_EQ(Order(), "CB");
    EXPECT_TRUE(mgr.TitlesToDelete.empty());
    // Four calls were made up to here, but they count as three changes.
    EXPECT_EQ(changes, 3);

    // Nothing collected: no call, no change.
    mgr.DeleteSelectTitleset();
    mgr.StepMoveTitleSet();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(failures, 0);
}

TEST_F(WellspringMgrTest, AFailedManagerCallAsksForTheListToBeBuiltAgain)
{
    mgr.TitlesToMove = {titles[0]};
    // A step of 0 is refused: the list stays as it was and OnCallFailed is raised instead of
    // OnChange, yet the collection is emptied.
    mgr.MoveStep = 0;
    mgr.StepMoveTitleSet();
    EXPECT_TRUE(mgr.TitlesToMove.empty());
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(failures, 1);

    // A slideshow without pictures is refused by the manager.
    com::ComPtr<IMediaSrc> empty = fixtures::NewSource(MST_SLIDESHOW);
    EXPECT_FALSE(mgr.AddTitleInMediaMgr(empty.Get()));
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(failures, 2);
}

TEST_F(WellspringMgrTest, ThumbnailFolderIsMadeWhenMissing)
{
    testsupport::TempFolder folder;
    const std::string thumbnails = folder.File("Thumbnail");
    EXPECT_TRUE(mgr.SetTempPath(fixtures::Wide(thumbnails)));
    EXPECT_TRUE(std::filesystem::is_directory(thumbnails));
    EXPECT_TRUE(mgr.CreatePhotoResource(fixtures::Wide(fixtures::Png())));
    EXPECT_FALSE(mgr.CreatePhotoResource(fixtures::Wide(folder.File("none.png"))));
}

} // namespace
