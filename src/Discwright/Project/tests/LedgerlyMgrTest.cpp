/*
 * Exercises project saving, loading, undo and change tracking on live manager objects, with the
 * window side replaced by a recorder. The project tests change the model or the options, push the
 * data object onto the undo manager where a step is wanted, then save, load, undo or redo and
 * compare the outcome, often as a text description of the model. OpenProject sets global pointers
 * to its managers and clears them again, and Settings points the global configuration at a
 * temporary folder, so both have to exist before a project is worked on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Fixtures.h"
#include "LxControls/SysConfigs.h"
#include "Project/LedgerlyMgr.h"
#include "Project/ProjectFeedback.h"
#include "Project/WellspringMgr.h"
#include "base/WString.h"

namespace {

using namespace project;

// What the windows would have shown.
struct RecordedFeedback : IProjectFeedback {
    void RunProjectLoad(const String&, const std::function<void()>& load) override
    {
        ++loads;
        // The work arrives as a callback and has to be run here; a recorder that only counted
        // would leave it undone.
        load();
    }
    void ShowErrorList(const String& key, const std::vector<String>& items) override { lists.emplace_back(key, items); }
    void ShowNotice(const String& key, const String& detail) override { notices.emplace_back(key, detail); }

    int loads = 0;
    std::vector<std::pair<String, std::vector<String>>> lists;
    std::vector<std::pair<String, String>> notices;
};

// The settings file of the run, with an undo limit.
class Settings {
public:
    explicit Settings(const std::string& undoLimit)
    {
        const std::string ini = m_folder.File("Discwright.ini");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Init gets the path. With an empty limit no file is written and the built-in default of
        // 30 applies.
        if (!undoLimit.empty()) std::ofstream(ini) << "[Option]\nUndoLimit=" << undoLimit << "\n";
        lx::ProgramConfig.Init(fixtures::Wide(ini), u"");
    }
    // The body of a destructor runs before the members go, so the global configuration lets go of
    // the path while the folder still exists.
    ~Settings() { lx::ProgramConfig.Init(u"", u""); }

private:
    testsupport::TempFolder m_folder;
};

TEST(UndoRedoMgr, StepsAreKeptUpToTheLimit)
{
    Settings settings("");
    TUndoRedoMgr undo;
    int undos = 0, redos = 0;
    undo.OnUndo = [&] { ++undos; };
    undo.OnRedo = [&] { ++redos; };

    // Nothing has been pushed yet, so both calls must return without firing a handler.
    undo.Redo();
    undo.Undo();
    EXPECT_EQ(undos + redos, 0);

    for (int i = 0; i < 40; ++i) undo.Push(nullptr, true);
    EXPECT_EQ(undo.Current, 40);
    // With the default limit of 30, 40 pushes leave 40 - 30 = 10 as the lowest step that can still
    // be reached.
    EXPECT_EQ(undo.Bottom, 10);
    undo.Redo();
    EXPECT_EQ(redos, 0);
    // One undo more than the limit: 30 of them walk from step 40 down to 10, and the last finds
    // Current at Bottom and does not fire.
    for (int i = 0; i < 31; ++i) undo.Undo();
    EXPECT_EQ(undos, 30);
    EXPECT_EQ(undo.Current, 10);
    undo.Redo();
    undo.Redo();
    EXPECT_EQ(undo.Current, 12);
    EXPECT_EQ(redos, 2);
    // A push after undos drops the redo steps; the bottom never goes down.
    undo.Push(nullptr, true);
    // Two redos had brought Current from 10 to 12, so the push makes step 13 and Top falls from 40
    // to the same number. Bottom stays at 10, although 13 - 30 would be below it.
    EXPECT_EQ(undo.Top, 13);
    undo.Redo();
    EXPECT_EQ(redos, 2);
    EXPECT_EQ(undo.Bottom, 10);
    // The second part of a two-part edit keeps the step number.
    undo.Push(nullptr, false);
    EXPECT_EQ(undo.Current, 13);
    EXPECT_TRUE(undo.IsModified());
    undo.SetSaved();
    EXPECT_FALSE(undo.IsModified());
}

TEST(UndoRedoMgr, AnUndoLimitBelowOneStillKeepsOneStep)
{
    struct Case {
        const char* setting;
        int limit;
    };
    // Zero and negative settings are raised to 1, a usable value is taken as it is, and no setting
    // gives 30.
    for (const Case& c : {Case{"0", 1}, Case{"-5", 1}, Case{"3", 3}, Case{"", 30}}) {
        Settings settings(c.setting);
        EXPECT_EQ(TUndoRedoMgr::UndoLimit(), c.limit) << c.setting;
        TUndoRedoMgr undo;
        for (int i = 0; i < 5; ++i) undo.Push(nullptr, true);
        int undos = 0;
        undo.OnUndo = [&] { ++undos; };
        for (int i = 0; i < 5; ++i) undo.Undo();
        // Only five steps exist, so the default of 30 allows five undos, while a setting of 3
        // stops after three.
        EXPECT_EQ(undos, std::min(c.limit, 5)) << c.setting;
    }
}

// One open project as the main window holds it: the undo manager, the media
// source manager wrapper and the project manager with the options and the
// sources registered.
class OpenProject {
public:
    OpenProject()
    {
        // The members are already constructed when this body runs, so the globals point at
        // complete objects before any data is registered. A second OpenProject made while the
        // first lives takes the globals over, and the first is no longer the current project.
        UndoRedoMgr = &undo;
        WellspringMgr = &sources;
        LedgerlyMgr = &ledgerly;
        ledgerly.AddProjectData(ledgerly.Options().OptionData());
        ledgerly.AddProjectData(sources.ProjectData.Get());
    }
    ~OpenProject()
    {
        // Cleared while the managers are still alive, because members are destroyed only after
        // this body; no global is left pointing at a dead object.
        LedgerlyMgr = nullptr;
        WellspringMgr = nullptr;
        UndoRedoMgr = nullptr;
    }
    std::string Model() { return fixtures::Describe(sources.SourceManager.Get()); }
    void AddTitle(const std::u16string& alias, const std::vector<IMediaSrc*>& members)
    {
        com::ComPtr<IMediaSrc> title = fixtures::NewTitle(members);
        fixtures::SetAlias(title.Get(), alias);
        // A fatal assertion in a helper leaves only the helper. The test that called it is marked
        // as failed but runs on, possibly without the title.
        ASSERT_TRUE(sources.AddTitleInMediaMgr(title.Get()));
    }

    TUndoRedoMgr undo;
    TWellspring sources;
    TLedgerly ledgerly;
};

class LedgerlyMgrTest : public ::testing::Test {
protected:
    // The recorder is a member of the fixture, so TearDown has to unregister it before the fixture
    // and the recorder are destroyed.
    void SetUp() override { SetProjectFeedback(&feedback); }
    void TearDown() override { SetProjectFeedback(nullptr); }

    Settings settings{""};
    RecordedFeedback feedback;
    testsupport::TempFolder folder;
};

TEST_F(LedgerlyMgrTest, AProjectSavedAndOpenedAgainHoldsTheSameModel)
{
    const std::string path = folder.File("Holiday.vdw");
    std::string saved;
    {
        OpenProject project;
        ASSERT_TRUE(project.ledgerly.Document().ProjectDoc);
        com::ComPtr<IMediaSrc> first = fixtures::NewFile(fixtures::Video1s());
        fixtures::SetAlias(first.Get(), u"Beach");
        // The second file is held only by a temporary pointer, which lives until the end of this
        // statement. Its raw pointer is therefore valid for the whole AddTitle call, but must not
        // be stored for later.
        project.AddTitle(u"Title1", {first.Get(), fixtures::NewFile(fixtures::Video1s()).Get()});
        project.AddTitle(u"Title2", {});
        ASSERT_TRUE(project.ledgerly.Options().TrySetAspect(0));
        // Gives the project an unsaved step, so that the IsModified check after the save shows
        // that saving cleared the mark.
        project.undo.Push(project.sources.ProjectData.Get(), true);
        saved = project.Model();

        ASSERT_TRUE(project.ledgerly.Document().SaveProject(fixtures::Wide(path)));
        EXPECT_TRUE(project.ledgerly.Document().ProjectNamed);
        EXPECT_EQ(project.ledgerly.Document().ProjectPath, fixtures::Wide(path));
        EXPECT_FALSE(project.undo.IsModified());
    }
    OpenProject reopened;
    bool loaded = false;
    // Has to be set before LoadProject, which reports its result through it as well as by its
    // return value.
    reopened.ledgerly.OnLoaded = [&](bool result) { loaded = result; };
    ASSERT_TRUE(reopened.ledgerly.LoadProject(fixtures::Wide(path)));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(feedback.loads, 1);
    EXPECT_TRUE(feedback.lists.empty());
    EXPECT_EQ(reopened.Model(), saved);
    // Two descriptions that both lacked the alias would also be equal, so its presence is checked
    // separately.
    EXPECT_NE(saved.find("'Beach'"), std::string::npos);
    EXPECT_EQ(reopened.ledgerly.Options().GetAspect(), 0);
    EXPECT_TRUE(reopened.ledgerly.Document().ProjectNamed);
}

TEST_F(LedgerlyMgrTest, AFailedSaveIsReportedAndChangesNothing)
{
    OpenProject project;
    project.AddTitle(u"Title1", {fixtures::NewFile(fixtures::Video1s()).Get()});
    project.undo.Push(project.sources.ProjectData.Get(), true);
    const String kept = fixtures::Wide(folder.File("kept.vdw"));
    ASSERT_TRUE(project.ledgerly.Document().SaveProject(kept));
    // A further step after the good save makes the project modified again. The failed save below
    // must leave that mark, and the path of the good save, as they are.
    project.undo.Push(project.sources.ProjectData.Get(), true);
    ASSERT_TRUE(project.undo.IsModified());

    // The parent folder does not exist, so the file cannot be created.
    const String nowhere = fixtures::Wide(folder.File("missing-folder/p.vdw"));
    EXPECT_FALSE(project.ledgerly.Document().SaveProject(nowhere));
    EXPECT_EQ(project.ledgerly.Document().ProjectPath, kept);
    EXPECT_TRUE(project.undo.IsModified());
    ASSERT_EQ(feedback.notices.size(), 1u);
    EXPECT_EQ(feedback.notices[0].first, u"INF_SaveProjectFailed");
    EXPECT_EQ(feedback.notices[0].second, nowhere);

    // An unnamed project stays unnamed after a failed save.
    OpenProject fresh;
    EXPECT_FALSE(fresh.ledgerly.Document().SaveProject(nowhere));
    EXPECT_FALSE(fresh.ledgerly.Document().ProjectNamed);
    EXPECT_TRUE(fresh.ledgerly.Document().ProjectPath.empty());
}

TEST_F(LedgerlyMgrTest, MissingAndHostileMediaAreListedAndNothingElseIsLost)
{
    // Each file that will be spoilt is a private copy, so the shared clip stays whole for the
    // other tests.
    const std::string deleted = fixtures::CopyInto(folder, fixtures::Video1s(), "deleted.mp4");
    const std::string renamed = fixtures::CopyInto(folder, fixtures::Video1s(), "renamed.mp4");
    const std::string disguised = fixtures::CopyInto(folder, fixtures::Video1s(), "disguised.mp4");
    const std::string path = folder.File("media.vdw");
    {
        OpenProject project;
        project.AddTitle(u"Title1", {fixtures::NewFile(deleted).Get(), fixtures::NewFile(fixtures::Video1s()).Get()});
        project.AddTitle(u"Title2", {fixtures::NewFile(renamed).Get()});
        project.AddTitle(u"Title3", {fixtures::NewFile(disguised).Get()});
        // Saved while all the files are still playable; they are removed or replaced only
        // afterwards, so the project file itself is sound.
        ASSERT_TRUE(project.ledgerly.Document().SaveProject(fixtures::Wide(path)));
    }
    std::filesystem::remove(deleted);
    // The target exists already, and without the overwrite option copy_file would throw instead of
    // replacing it.
    std::filesystem::copy_file(fixtures::TextAsVideo(folder), renamed,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(fixtures::ConcatListAsVideo(folder), disguised,
                               std::filesystem::copy_options::overwrite_existing);

    OpenProject reopened;
    ASSERT_TRUE(reopened.ledgerly.LoadProject(fixtures::Wide(path)));
    ASSERT_EQ(feedback.lists.size(), 1u);
    EXPECT_EQ(feedback.lists[0].first, u"INF_LostSource");
    // One list carries all three paths in the order of the titles, whether the file is gone or
    // merely no longer media.
    EXPECT_EQ(feedback.lists[0].second,
              (std::vector<String>{fixtures::Wide(deleted), fixtures::Wide(renamed), fixtures::Wide(disguised)}));
    for (const LONG code : {PROJECT_ERROR_FILE_MISSING, PROJECT_ERROR_SOURCE_UNREADABLE}) {
        // Starts at -1, so a zero shows that the call wrote the count and that no error is left
        // over after the listing.
        LONG left = -1;
        reopened.ledgerly.Document().ErrorHandler->GetErrorCount(code, &left);
        EXPECT_EQ(left, 0);
    }

    // The missing file keeps its place; the titles all stay, and so does
    // every source that still is media.
    const std::string model = reopened.Model();
    for (const std::string& kept : {deleted, fixtures::Video1s(), std::string("'Title2'"), std::string("'Title3'")})
        EXPECT_NE(model.find(kept), std::string::npos) << kept << "\n" << model;
}

TEST_F(LedgerlyMgrTest, TheBackupFileInAnyCaseLoadsAsAnUnnamedProject)
{
    OpenProject project;
    project.AddTitle(u"Title1", {});
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ProjectBak.vdw", false}, {"PROJECTBAK.VDW", false}, {"sub/projectbak.Vdw", false}, {"Project.vdw", true}};
    // The folder has to exist before the loop, as saving into a missing one fails.
    std::filesystem::create_directories(folder.File("sub"));
    for (const auto& [name, named] : cases) {
        const String path = fixtures::Wide(folder.File(name));
        ASSERT_TRUE(project.ledgerly.Document().SaveProject(path));
        ASSERT_TRUE(project.ledgerly.LoadProject(path)) << name;
        // Only the file name decides, not its case or its folder. The path is kept even when the
        // project counts as unnamed.
        EXPECT_EQ(project.ledgerly.Document().ProjectNamed, named) << name;
        EXPECT_EQ(project.ledgerly.Document().ProjectPath, path);
    }
    // A load that fails leaves the project unnamed and lists nothing.
    std::ofstream(folder.File("broken.vdw")) << "<DiscwrightProject";
    EXPECT_FALSE(project.ledgerly.LoadProject(fixtures::Wide(folder.File("broken.vdw"))));
    EXPECT_FALSE(project.ledgerly.Document().ProjectNamed);
    EXPECT_TRUE(feedback.lists.empty());
}

TEST_F(LedgerlyMgrTest, UndoAndRedoOfEachOperationRestoreTheModel)
{
    OpenProject project;
    TWellspring& sources = project.sources;
    // The main window records the state it starts from.
    project.undo.Push(sources.ProjectData.Get(), false);
    std::vector<std::string> states{project.Model()};
    const auto record = [&] {
        project.undo.Push(sources.ProjectData.Get(), true);
        states.push_back(project.Model());
    };
    project.AddTitle(u"Title1", {fixtures::NewFile(fixtures::Video1s()).Get()});
    record();
    project.AddTitle(u"Title2", {});
    record();
    com::ComPtr<IMediaSrc> second, first;
    sources.SourceManager->GetAllMediaSrc(1, second.Out());
    sources.SourceManager->GetAllMediaSrc(0, first.Out());
    // The titles to act on are passed through this member, so it must be filled before the call;
    // the deletion below works the same way.
    sources.TitlesToMove = {second};
    sources.SetMoveTitleSet(first.Get(), true);
    record();
    fixtures::SetAlias(first.Get(), u"Renamed");
    record();
    sources.TitlesToDelete = {second};
    sources.DeleteSelectTitleset();
    record();
    ASSERT_EQ(states.size(), 6u);
    // An operation that changed nothing would let the undo comparison pass without proving
    // anything, so neighbouring states have to differ.
    for (size_t i = 1; i < states.size(); ++i) ASSERT_NE(states[i], states[i - 1]) << i;

    int refreshes = 0;
    project.undo.OnUndo = [&] {
        // Only the sources bit is tested, so other parts may be reported as changed without
        // failing the step.
        EXPECT_EQ(project.ledgerly.Document().GetChangePart() & CHANGED_SOURCES, CHANGED_SOURCES);
        ++refreshes;
    };
    project.undo.OnRedo = project.undo.OnUndo;
    // Runs from 5 down to 1 and compares with states[i - 1]; stopping above zero keeps the
    // unsigned index from wrapping.
    for (size_t i = states.size() - 1; i > 0; --i) {
        project.undo.Undo();
        EXPECT_EQ(project.Model(), states[i - 1]) << "undo to " << i - 1;
    }
    for (size_t i = 1; i < states.size(); ++i) {
        project.undo.Redo();
        EXPECT_EQ(project.Model(), states[i]) << "redo to " << i;
    }
    // Five undos and five redos, each of which must have called the handler once.
    EXPECT_EQ(refreshes, 10);
    EXPECT_TRUE(project.ledgerly.Document().SourcesChanged);
}

TEST_F(LedgerlyMgrTest, ChangeMaskFollowsTheStepShown)
{
    OpenProject project;
    TLedgerlyObj& document = project.ledgerly.Document();
    TProjectOption& options = project.ledgerly.Options();
    // Options and sources both record their starting state at step 0, so each has something to go
    // back to when its own first step is undone.
    project.undo.Push(options.OptionData(), false);
    project.undo.Push(project.sources.ProjectData.Get(), false);
    int optionChanges = 0;
    options.OnChange = [&](vcl::TObject*) { ++optionChanges; };
    ASSERT_TRUE(options.TrySetQuality(2));
    // A refused value must not reach OnChange, hence the count stays at 1.
    EXPECT_FALSE(options.TrySetQuality(7));
    EXPECT_EQ(optionChanges, 1);
    project.undo.Push(options.OptionData(), true);
    project.undo.Undo();
    EXPECT_EQ(options.GetQuality(), 1);
    EXPECT_EQ(document.GetChangePart(), CHANGED_OPTIONS);

    // While the menu step is shown the sources are not asked; the menu part
    // (not registered here) cannot answer and so counts as changed.
    project.AddTitle(u"Title1", {});
    project.undo.Push(project.sources.ProjectData.Get(), true);
    project.undo.Undo();
    document.MenuStepActive = true;
    // Cleared by hand, so that finding it still false shows that GetChangePart left the sources
    // alone.
    document.SourcesChanged = false;
    EXPECT_EQ(document.GetChangePart(), CHANGED_MENU);
    EXPECT_FALSE(document.SourcesChanged);
    document.MenuStepActive = false;
    EXPECT_EQ(document.GetChangePart(), CHANGED_SOURCES);

    EXPECT_TRUE(options.SetVolumeLabel(u"HOLIDAY"));
    EXPECT_EQ(options.GetVolumeLabel(), u"HOLIDAY");
    EXPECT_FALSE(options.SetDiscType(3));
    EXPECT_TRUE(options.SetDiscType(2));
    int discType = 0;
    EXPECT_TRUE(options.GetDiscType(discType));
    EXPECT_EQ(discType, 2);
    // The handler stays installed throughout, so the total is the quality change, counted as 1
    // above, plus three reports that came later.
    EXPECT_EQ(optionChanges, 4);
}

} // namespace
