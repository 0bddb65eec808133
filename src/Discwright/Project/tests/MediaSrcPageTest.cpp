// The source page as a person uses it, on the real servers with media made
// by ffmpeg: files added through the title's import button with its file
// dialog and by a drop, titles added, rows dragged, stepped across titles,
// merged, renamed and removed; every change undone and redone with the list
// and the model alike; the project saved and opened again; and hostile or
// missing media reported without losing anything else.
#include "MediaSrcPageFixture.h"

namespace {

using namespace project;
using namespace pagetest;
using fixtures::Wide;

TEST_F(MediaSrcPageTest, EveryEditOfTheListIsCarriedIntoTheModelAndUndoneAndRedoneAlike)
{
    std::vector<State> states{Now()};
    std::vector<std::string> steps{"start"};
    const auto record = [&](const char* step) {
        states.push_back(Now());
        steps.push_back(step);
        EXPECT_NE(states.back().model, states[states.size() - 2].model) << step;
    };
    ASSERT_EQ(Page().TitleCount(), 1);

    // A video and two pictures through the dialog: a file row and one slideshow.
    ImportWithDialog(Title(0), {fixtures::Video1s(), fixtures::Jpeg(), fixtures::Png()});
    ASSERT_EQ(Title(0)->GetItemCount(), 2);
    EXPECT_EQ(Title(0)->CountSlideshows(), 1);
    EXPECT_TRUE(m_feedback.lists.empty());
    record("import");

    Click(u"btnAddVideos");
    ASSERT_EQ(Page().TitleCount(), 2);
    record("add title");

    // A picture and a video dropped on the second title.
    m_user.DropFiles(List(), {fixtures::Png(), fixtures::Video1s()}, On(Title(1)));
    m_user.WaitUntil([&] { return !shell::OpenProgressForm() && Title(1)->GetItemCount() == 2; }, "the drop's import");
    record("drop");

    // The first title's slideshow dragged onto the upper half of the second
    // title's first row: it goes before it.
    const String moved = Row(0, 1)->Caption();
    Select(Row(0, 1));
    m_user.Drag(List(), List(), On(Row(0, 1)), On(Row(1, 0), 4));
    m_user.WaitIdle();
    ASSERT_EQ(Title(1)->GetItemCount(), 3);
    EXPECT_EQ(Row(1, 0)->Caption(), moved);
    record("drag");

    // Two slideshows: the first dropped on the middle of the second merges.
    const State beforeMerge = states.back();
    const double lengths = Row(1, 0)->Entry().TrackEnd() + Row(1, 1)->Entry().TrackEnd();
    const int undoBefore = m_project->undo.Current;
    Select(Row(1, 0));
    m_user.Drag(List(), List(), On(Row(1, 0)), On(Row(1, 1)));
    m_user.WaitIdle();
    ASSERT_EQ(Title(1)->GetItemCount(), 2);
    EXPECT_EQ(m_project->undo.Current, undoBefore + 2) << "the state before and after the merge";
    EXPECT_NEAR(Row(1, 0)->Entry().TrackEnd(), lengths, 0.01);
    states.push_back(beforeMerge);
    steps.push_back("the merge's first step");
    record("merge");

    // The second title's first row steps up into the first title, at its end.
    Select(Row(1, 0));
    Click(u"btnMoveup");
    ASSERT_EQ(Title(0)->GetItemCount(), 2);
    ASSERT_EQ(Title(1)->GetItemCount(), 1);
    record("step up");

    // Rename through the popup menu; an empty name keeps the old one.
    Select(Row(0, 0));
    m_user.ChoosePopup(List(), {u"Rename"}, On(Row(0, 0)));
    m_user.Type(u"Beach walk");
    m_user.Key(Qt::Key_Return);
    m_user.WaitIdle();
    EXPECT_EQ(Row(0, 0)->Caption(), u"Beach walk");
    record("rename");
    const int changes = m_project->changes;
    Select(Row(0, 0));
    m_user.ChoosePopup(List(), {u"Rename"}, On(Row(0, 0)));
    m_user.Key(Qt::Key_Delete);
    m_user.Key(Qt::Key_Return);
    m_user.WaitIdle();
    EXPECT_EQ(Row(0, 0)->Caption(), u"Beach walk");
    EXPECT_EQ(m_project->changes, changes);
    EXPECT_EQ(Now().model, states.back().model);

    Select(Row(0, 1));
    Click(u"btnRemove");
    ASSERT_EQ(Title(0)->GetItemCount(), 1);
    record("remove");

    for (size_t i = states.size() - 1; i > 0; --i) {
        m_project->undo.Undo();
        const State now = Now();
        EXPECT_EQ(now.list, states[i - 1].list) << "undo of " << steps[i];
        EXPECT_EQ(now.model, states[i - 1].model) << "undo of " << steps[i];
    }
    for (size_t i = 1; i < states.size(); ++i) {
        m_project->undo.Redo();
        const State now = Now();
        EXPECT_EQ(now.list, states[i].list) << "redo of " << steps[i];
        EXPECT_EQ(now.model, states[i].model) << "redo of " << steps[i];
    }
}

// The keyboard's menu key opens the list's menu for the chosen row.
TEST_F(MediaSrcPageTest, TheMenuKeyOpensTheListsMenu)
{
    Select(Title(0));
    m_user.ChooseInMenuOpenedBy([&] { m_user.Key(Qt::Key_Menu); }, {u"Rename"});
    m_user.Type(u"Holiday");
    m_user.Key(Qt::Key_Return);
    m_user.WaitIdle();
    EXPECT_EQ(Title(0)->Caption(), u"Holiday");
}

TEST_F(MediaSrcPageTest, ASavedProjectOpensAgainToTheSameList)
{
    ImportWithDialog(Title(0), {fixtures::Video1s(), fixtures::Jpeg()});
    Click(u"btnAddVideos");
    m_user.DropFiles(List(), {fixtures::Png()}, On(Title(1)));
    m_user.WaitUntil([&] { return Title(1)->GetItemCount() == 1; }, "the drop's import");
    const State saved = Now();
    const std::string path = m_folder.File("Holiday.vdw");
    ASSERT_TRUE(m_project->ledgerly.Document().SaveProject(Wide(path)));

    m_project.reset();
    m_project = std::make_unique<OpenProject>(m_folder.File("Thumbnail"));
    ASSERT_TRUE(m_project->ledgerly.LoadProject(Wide(path)));
    m_project->Start();
    const State opened = Now();
    EXPECT_EQ(opened.list, saved.list);
    EXPECT_EQ(opened.model, saved.model);
    EXPECT_EQ(Page().TitleCount(), 2);
}

TEST_F(MediaSrcPageTest, HostileAndMissingMediaAreListedAndNothingElseIsLost)
{
    ImportWithDialog(Title(0), {fixtures::Video1s()});
    const State before = Now();
    const std::string text = fixtures::TextAsVideo(m_folder);
    const std::string concat = fixtures::ConcatListAsVideo(m_folder);
    const std::string gone = fixtures::CopyInto(m_folder, fixtures::Video1s(), "gone.mp4");
    std::filesystem::remove(gone);

    m_user.DropFiles(List(), {text, concat, gone, fixtures::Jpeg()}, On(Title(0)));
    m_user.WaitUntil([&] { return !m_feedback.lists.empty(); }, "the list of files that could not be added");
    m_user.WaitIdle();
    ASSERT_EQ(m_feedback.lists.size(), 1u);
    EXPECT_EQ(m_feedback.lists[0].first, u"INF_DecodeFailed");
    std::vector<std::string> failed;
    for (const String& item : m_feedback.lists[0].second) failed.push_back(Narrow(item));
    EXPECT_EQ(failed, (std::vector<std::string>{text, concat, gone}));
    // The picture came in; the video is still there.
    ASSERT_EQ(Title(0)->GetItemCount(), 2);
    EXPECT_EQ(Row(0, 0)->Caption(), Wide(std::filesystem::path(fixtures::Video1s()).stem().string()));
    EXPECT_EQ(Row(0, 1)->Entry().MediaKind, TMediaKind::Slideshow);
    EXPECT_NE(Now().model, before.model);
}

} // namespace
