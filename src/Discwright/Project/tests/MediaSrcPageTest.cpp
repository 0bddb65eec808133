// The source page as a person uses it, on the real servers with media made
// by ffmpeg: files added through the title's import button with its file
// dialog and by a drop, titles added, rows dragged, stepped across titles,
// merged, renamed and removed; every change undone and redone with the list
// and the model alike; the project saved and opened again; and hostile or
// missing media reported without losing anything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Fixtures.h"
#include "LxControls/SysConfigs.h"
#include "Project/LedgerlyMgr.h"
#include "Project/MediaSrcPage.h"
#include "Project/ProjectFeedback.h"
#include "Project/WellspringMgr.h"
#include "ScriptedUser.h"
#include "Shell/ProcessForm.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "vcl/Forms.h"

namespace {

using namespace project;
using fixtures::Wide;

std::string Narrow(const String& text)
{
    return base::Utf16ToUtf8(text);
}

struct RecordedFeedback : IProjectFeedback {
    void RunProjectLoad(const String&, const std::function<void()>& load) override { load(); }
    void ShowErrorList(const String& key, const std::vector<String>& items) override { lists.emplace_back(key, items); }
    void ShowNotice(const String& key, const String& detail) override { notices.emplace_back(key, detail); }

    std::vector<std::pair<String, std::vector<String>>> lists;
    std::vector<std::pair<String, String>> notices;
};

// One open project with its page, held as the main window holds them: a
// change of the sources is an undo step, and an undo or a redo that changed
// them builds the list again.
class OpenProject {
public:
    explicit OpenProject(const std::string& thumbnails)
    {
        UndoRedoMgr = &undo;
        WellspringMgr = &sources;
        LedgerlyMgr = &ledgerly;
        sources.SetTempPath(Wide(thumbnails));
        ledgerly.AddProjectData(ledgerly.Options().OptionData());
        ledgerly.AddProjectData(sources.ProjectData.Get());
        page = new TFrmMediaSrc(vcl::Application());
        page->SetBounds(20, 20, 700, 560);
        page->Show();
        undo.OnUndo = [this] { Refresh(); };
        undo.OnRedo = [this] { Refresh(); };
    }
    ~OpenProject()
    {
        delete page;
        LedgerlyMgr = nullptr;
        WellspringMgr = nullptr;
        UndoRedoMgr = nullptr;
    }
    // The list from the manager; one empty title in an empty project; the
    // state it starts from.
    void Start()
    {
        page->RebuildFromWellspring();
        if (page->TitleCount() == 0) page->AddTitle();
        undo.Push(sources.ProjectData.Get(), false);
        page->OnSourcesChanged = [this](vcl::TObject*) {
            if (!sources.UndoSnapshotTaken) undo.Push(sources.ProjectData.Get(), true);
            sources.UndoSnapshotTaken = false;
            ++changes;
        };
    }
    void Refresh()
    {
        if (ledgerly.Document().GetChangePart() & CHANGED_SOURCES) page->RebuildFromWellspring();
        sources.UndoSnapshotTaken = false;
    }

    // What the list shows: titles and their rows by caption.
    std::string List() const
    {
        std::string text;
        for (int t = 0; t < page->TitleCount(); ++t) {
            TTitleSetItem* title = page->Title(t);
            text += Narrow(title->Caption()) + "\n";
            for (int i = 0; i < title->GetItemCount(); ++i) text += "  " + Narrow(title->Row(i)->Caption()) + "\n";
        }
        return text;
    }
    // What the manager holds, in the same form.
    std::string Held() const
    {
        std::string text;
        INT count = 0;
        sources.SourceManager->GetAllMediaSrcCount(&count);
        for (INT t = 0; t < count; ++t) {
            com::ComPtr<IMediaSrc> title;
            sources.SourceManager->GetAllMediaSrc(t, title.Out());
            text += Alias(title.Get()) + "\n";
            com::ComPtr<ITitleSet> set;
            if (FAILED(title.As(IID_ITitleSet, set))) continue;
            INT members = 0;
            set->GetMediaSrcCount(&members);
            for (INT m = 0; m < members; ++m) text += "  " + Alias(fixtures::Member(title.Get(), m).Get()) + "\n";
        }
        return text;
    }
    std::string Model() const { return fixtures::Describe(sources.SourceManager.Get()); }

    TUndoRedoMgr undo;
    TWellspring sources;
    TLedgerly ledgerly;
    TFrmMediaSrc* page = nullptr;
    int changes = 0;

private:
    static std::string Alias(IMediaSrc* source)
    {
        base::Bstr alias;
        source->GetAlias(alias.Out());
        return base::Utf16ToUtf8(alias.View());
    }
};

class MediaSrcPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string ini = folder_.File("Discwright.ini");
        lx::ProgramConfig.Init(Wide(ini), u"");
        std::filesystem::create_directories(folder_.File("Thumbnail"));
        SetProjectFeedback(&feedback_);
        project_ = std::make_unique<OpenProject>(folder_.File("Thumbnail"));
        project_->Start();
        user_.WaitIdle();
    }
    void TearDown() override
    {
        project_.reset();
        SetProjectFeedback(nullptr);
        lx::ProgramConfig.Init(u"", u"");
    }

    TFrmMediaSrc& Page() { return *project_->page; }
    lx::TResTree& List() { return *Page().MediaSrcList; }
    TTitleSetItem* Title(int i) { return Page().Title(i); }
    TMediaScrItem* Row(int title, int i) { return Title(title)->Row(i); }
    void Click(const std::u16string& button) { user_.Click(user_.Control(Page(), button)); }

    // A point of a row in the list's client area: on its picture, `dy` from its top.
    POINT On(lx::TItem* row, int dy = -1)
    {
        List().MakeVisible(row);
        user_.WaitIdle();
        const RECT thumb = row->ThumbRect();
        return POINT{row->Left() + (thumb.left + thumb.right) / 2, row->Top() + (dy < 0 ? row->Height() / 2 : dy)};
    }
    POINT ButtonOf(lx::TItem* row)
    {
        List().MakeVisible(row);
        user_.WaitIdle();
        const RECT b = row->ButtonRect();
        return POINT{row->Left() + (b.left + b.right) / 2, row->Top() + (b.top + b.bottom) / 2};
    }
    void Select(lx::TItem* row) { user_.Click(List(), On(row)); }

    // Through the title's import button and the file dialog.
    void ImportWithDialog(TTitleSetItem* title, const std::vector<std::string>& files)
    {
        std::u16string list;
        for (const std::string& file : files) list += (list.empty() ? u"" : u"\n") + Wide(file);
        user_.AnswerNextPrompt(u"OpenFile", {IDOK, {{u"Files", list}}});
        user_.Click(List(), ButtonOf(title));
        user_.WaitUntil([&] { return !shell::OpenProgressForm(); }, "the import to end");
        user_.WaitIdle();
    }

    // The list and the model after each step; the list always shows the model.
    struct State {
        std::string list;
        std::string model;
    };
    State Now()
    {
        user_.WaitIdle();
        EXPECT_EQ(project_->List(), project_->Held());
        return {project_->List(), project_->Model()};
    }

    testsupport::ScriptedUser user_{std::chrono::seconds(20)};
    testsupport::TempFolder folder_;
    RecordedFeedback feedback_;
    std::unique_ptr<OpenProject> project_;
};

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
    EXPECT_TRUE(feedback_.lists.empty());
    record("import");

    Click(u"btnAddVideos");
    ASSERT_EQ(Page().TitleCount(), 2);
    record("add title");

    // A picture and a video dropped on the second title.
    user_.DropFiles(List(), {fixtures::Png(), fixtures::Video1s()}, On(Title(1)));
    user_.WaitUntil([&] { return !shell::OpenProgressForm() && Title(1)->GetItemCount() == 2; }, "the drop's import");
    record("drop");

    // The first title's slideshow dragged onto the upper half of the second
    // title's first row: it goes before it.
    const String moved = Row(0, 1)->Caption();
    Select(Row(0, 1));
    user_.Drag(List(), List(), On(Row(0, 1)), On(Row(1, 0), 4));
    user_.WaitIdle();
    ASSERT_EQ(Title(1)->GetItemCount(), 3);
    EXPECT_EQ(Row(1, 0)->Caption(), moved);
    record("drag");

    // Two slideshows: the first dropped on the middle of the second merges.
    const State beforeMerge = states.back();
    const double lengths = Row(1, 0)->Entry().TrackEnd() + Row(1, 1)->Entry().TrackEnd();
    const int undoBefore = project_->undo.Current;
    Select(Row(1, 0));
    user_.Drag(List(), List(), On(Row(1, 0)), On(Row(1, 1)));
    user_.WaitIdle();
    ASSERT_EQ(Title(1)->GetItemCount(), 2);
    EXPECT_EQ(project_->undo.Current, undoBefore + 2) << "the state before and after the merge";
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
    user_.ChoosePopup(List(), {u"Rename"}, On(Row(0, 0)));
    user_.Type(u"Beach walk");
    user_.Key(Qt::Key_Return);
    user_.WaitIdle();
    EXPECT_EQ(Row(0, 0)->Caption(), u"Beach walk");
    record("rename");
    const int changes = project_->changes;
    Select(Row(0, 0));
    user_.ChoosePopup(List(), {u"Rename"}, On(Row(0, 0)));
    user_.Key(Qt::Key_Delete);
    user_.Key(Qt::Key_Return);
    user_.WaitIdle();
    EXPECT_EQ(Row(0, 0)->Caption(), u"Beach walk");
    EXPECT_EQ(project_->changes, changes);
    EXPECT_EQ(Now().model, states.back().model);

    Select(Row(0, 1));
    Click(u"btnRemove");
    ASSERT_EQ(Title(0)->GetItemCount(), 1);
    record("remove");

    for (size_t i = states.size() - 1; i > 0; --i) {
        project_->undo.Undo();
        const State now = Now();
        EXPECT_EQ(now.list, states[i - 1].list) << "undo of " << steps[i];
        EXPECT_EQ(now.model, states[i - 1].model) << "undo of " << steps[i];
    }
    for (size_t i = 1; i < states.size(); ++i) {
        project_->undo.Redo();
        const State now = Now();
        EXPECT_EQ(now.list, states[i].list) << "redo of " << steps[i];
        EXPECT_EQ(now.model, states[i].model) << "redo of " << steps[i];
    }
}

TEST_F(MediaSrcPageTest, ASavedProjectOpensAgainToTheSameList)
{
    ImportWithDialog(Title(0), {fixtures::Video1s(), fixtures::Jpeg()});
    Click(u"btnAddVideos");
    user_.DropFiles(List(), {fixtures::Png()}, On(Title(1)));
    user_.WaitUntil([&] { return Title(1)->GetItemCount() == 1; }, "the drop's import");
    const State saved = Now();
    const std::string path = folder_.File("Holiday.vdw");
    ASSERT_TRUE(project_->ledgerly.Document().SaveProject(Wide(path)));

    project_.reset();
    project_ = std::make_unique<OpenProject>(folder_.File("Thumbnail"));
    ASSERT_TRUE(project_->ledgerly.LoadProject(Wide(path)));
    project_->Start();
    const State opened = Now();
    EXPECT_EQ(opened.list, saved.list);
    EXPECT_EQ(opened.model, saved.model);
    EXPECT_EQ(Page().TitleCount(), 2);
}

TEST_F(MediaSrcPageTest, HostileAndMissingMediaAreListedAndNothingElseIsLost)
{
    ImportWithDialog(Title(0), {fixtures::Video1s()});
    const State before = Now();
    const std::string text = fixtures::TextAsVideo(folder_);
    const std::string concat = fixtures::ConcatListAsVideo(folder_);
    const std::string gone = fixtures::CopyInto(folder_, fixtures::Video1s(), "gone.mp4");
    std::filesystem::remove(gone);

    user_.DropFiles(List(), {text, concat, gone, fixtures::Jpeg()}, On(Title(0)));
    user_.WaitUntil([&] { return !feedback_.lists.empty(); }, "the list of files that could not be added");
    user_.WaitIdle();
    ASSERT_EQ(feedback_.lists.size(), 1u);
    EXPECT_EQ(feedback_.lists[0].first, u"INF_DecodeFailed");
    std::vector<std::string> failed;
    for (const String& item : feedback_.lists[0].second) failed.push_back(Narrow(item));
    EXPECT_EQ(failed, (std::vector<std::string>{text, concat, gone}));
    // The picture came in; the video is still there.
    ASSERT_EQ(Title(0)->GetItemCount(), 2);
    EXPECT_EQ(Row(0, 0)->Caption(), Wide(std::filesystem::path(fixtures::Video1s()).stem().string()));
    EXPECT_EQ(Row(0, 1)->Entry().MediaKind, TMediaKind::Slideshow);
    EXPECT_NE(Now().model, before.model);
}

} // namespace
