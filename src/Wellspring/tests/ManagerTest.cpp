// The manager's list: adding, ordering, lookups, the first-play clip, undo.
#include <gtest/gtest.h>

#include <map>

#include "Fixtures.h"
#include "base/File.h"
#include "com/Server.h"
#include "testing/TestSupport.h"

namespace {

using namespace fixtures;

// Tags stand for titles (a title set with one short file each), "E" for an
// empty title set.
struct List {
    // Each List has its own manager, so a test starts from exactly the titles it names.
    ComPtr<IWellspring> manager = NewManager();
    // Keeps a reference to each title, so a test can still pass or look one up after the manager
    // has dropped it. The key is the tag, so a repeated tag would leave two titles in the manager
    // but only the later one here.
    std::map<char, ComPtr<IMediaSrc>> titles;

    // The tag also becomes the title's alias, and Order() relies on that to spell the list. Titles
    // are added one at a time, so the manager's order is the order of the characters.
    explicit List(const std::string& tags)
    {
        for (char tag : tags) {
            ComPtr<IMediaSrc> title = NewSource(MST_TITLESET);
            if (tag != 'E') {
                ComPtr<IMediaSrc> file = NewFile(Video1s());
                ComPtr<ITitleSet> set;
                // Asks the same object for its title set interface, so what is inserted through
                // `set` is in `title` as well.
                title.As(IID_ITitleSet, set);
                IMediaSrc* one = file.Get();
                set->InsertMediaSrc(nullptr, &one, 1, 1);
            }
            title->SetAlias(base::Bstr(std::u16string(1, static_cast<char16_t>(tag))).Get());
            titles[tag] = title;
            // AddMediaSrc takes an array and a count; the address of one raw pointer serves as an
            // array of one.
            IMediaSrc* p = title.Get();
            EXPECT_EQ(manager->AddMediaSrc(&p, 1), S_OK);
        }
    }
    // The pointers are borrowed from `titles` and stay good only while the List lives. Tags should
    // be ones given to the constructor, since the lookup would add an empty entry for an unknown
    // one.
    std::vector<IMediaSrc*> Of(const std::string& tags)
    {
        std::vector<IMediaSrc*> out;
        for (char tag : tags) out.push_back(titles[tag].Get());
        return out;
    }
    // Joins the aliases in list order, one letter per title, so a list can be compared with a
    // plain string such as "BCAD".
    std::string Order()
    {
        std::string order;
        INT n = 0;
        manager->GetAllMediaSrcCount(&n);
        for (INT i = 0; i < n; ++i) {
            ComPtr<IMediaSrc> source;
            manager->GetAllMediaSrc(i, source.Out());
            order += Alias(source.Get());
        }
        return order;
    }
};

// Both kinds of move are checked by the order they leave. The given sources travel as a block: in
// "ABCD", moving A and B behind D gives "CDAB". A step moves each given source past its neighbour:
// A and C one step on turns "ABCD" into "BADC". A block already at the front stays there on a step
// of -1.
TEST(Manager, MovesKeepTheirScanAndBlocks)
{
    const struct {
        const char* list;
        const char* move; // sources given, in this order
        char destination; // 0: a step move
        int where;        // before/after, or the step
        const char* result;
    } cases[] = {
        {"ABC", "CA", 'A', 0, "CAB"}, // A lies before the scan: only C moves
        {"ABCD", "BC", 'A', 0, "BCAD"}, {"ABCD", "AB", 'D', 1, "CDAB"},
        {"ABC", "AB", 'A', 0, "ABC"}, // the destination moves: its neighbour stands in
        {"ABC", "AB", 0, -1, "ABC"},    {"ABC", "BC", 0, -1, "BCA"},
        {"ABC", "AB", 0, 1, "CAB"},     {"ABCD", "AC", 0, 1, "BADC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.move);
        // A fresh list for each row, so one move's result never becomes the next one's start.
        List list(c.list);
        auto given = list.Of(c.move);
        if (c.destination) {
            EXPECT_EQ(list.manager->MoveMediaSrc(given.data(), static_cast<INT>(given.size()),
                                                 list.titles[c.destination].Get(), c.where),
                      S_OK);
        } else {
            EXPECT_EQ(list.manager->StepMoveMediaSrc(given.data(), static_cast<INT>(given.size()), c.where), S_OK);
        }
        EXPECT_EQ(list.Order(), c.result);
    }
    // A step of 0 and a null destination are both refused as bad arguments.
    List list("AB");
    auto given = list.Of("A");
    EXPECT_EQ(list.manager->StepMoveMediaSrc(given.data(), 1, 0), E_INVALIDARG);
    EXPECT_EQ(list.manager->MoveMediaSrc(given.data(), 1, nullptr, 0), E_INVALIDARG);
}

// The list "ETB" has two numberings. With the empty set E counted, T has index 1; with it skipped,
// T has index 0 and B index 1. An index from one numbering must not be passed to a method that
// uses the other.
TEST(Manager, IndexSpacesAndLookups)
{
    List list("ETB");
    INT n = 0;
    EXPECT_EQ(list.manager->GetMediaSrcCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    ComPtr<IMediaSrc> source;
    // GetMediaSrc skips empty title sets; GetMediaSrcIndex counts them.
    ASSERT_EQ(list.manager->GetMediaSrc(0, source.Out()), S_OK);
    EXPECT_EQ(Alias(source.Get()), "T");
    // Three sources are in the list, but only indices 0 and 1 exist once the empty set is skipped.
    EXPECT_EQ(list.manager->GetMediaSrc(2, source.Out()), E_INVALIDARG);
    INT index = -1;
    EXPECT_EQ(list.manager->GetMediaSrcIndex(list.titles['T'].Get(), &index), S_OK);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(list.manager->GetMediaSrcByID(Text(Id(list.titles['B'].Get())).Get(), source.Out()), S_OK);
    // Comparing pointers shows that the lookup hands out the listed object itself and not a copy.
    EXPECT_EQ(source.Get(), list.titles['B'].Get());
    // A well-formed id that no source in the list has is an invalid argument, not a success with a
    // null result.
    EXPECT_EQ(list.manager->GetMediaSrcByID(Text("{00000000-0000-0000-0000-000000000000}").Get(), source.Out()),
              E_INVALIDARG);

    auto removed = list.Of("E");
    EXPECT_EQ(list.manager->RemoveMediaSrc(removed.data(), 1), S_OK);
    EXPECT_EQ(list.Order(), "TB");

    // A slideshow without pictures is refused.
    ComPtr<IMediaSrc> show = NewSource(MST_SLIDESHOW);
    IMediaSrc* p = show.Get();
    // The refusal must also leave the list as it was, which the next line checks.
    EXPECT_EQ(list.manager->AddMediaSrc(&p, 1), E_FAIL);
    EXPECT_EQ(list.Order(), "TB");

    ComPtr<IMediaSrc> made;
    // Success does not promise an object here: for MST_NONE the result is S_OK with a null
    // pointer, so callers have to test the pointer.
    EXPECT_EQ(list.manager->CreateMediaSrcObj(MST_NONE, made.Out()), S_OK);
    EXPECT_FALSE(made);
    EXPECT_EQ(list.manager->CreateMediaSrcObj(MST_SLIDESHOW, made.Out()), S_OK);
    _tagMediaSrcType type = MST_NONE;
    made->GetMediaSrcType(&type);
    EXPECT_EQ(type, MST_SLIDESHOW);

    // This must run before a clip is set, because it expects the answer of a manager that has no
    // first-play clip.
    EXPECT_EQ(list.manager->GetFPC(made.Out()), E_INVALIDARG);
    EXPECT_EQ(list.manager->SetFPC(Text("/no/such/clip.mp4").Get()), E_INVALIDARG);
    ASSERT_EQ(list.manager->SetFPC(Text(Video1s()).Get()), S_OK);
    ASSERT_EQ(list.manager->GetFPC(made.Out()), S_OK);
    // Durations are in milliseconds. The tolerance allows for an encoded clip that is not exactly
    // one second long.
    EXPECT_NEAR(static_cast<double>(Duration(made.Get())), 1000, 50);
}

// The last folder of the path is created, but its parents must exist. "thumbs" lies in the
// existing temporary folder, while "a/b/c" would need "a" and "a/b" first and fails.
TEST(Manager, TempPathIsMadeOneLevelDeep)
{
    testsupport::TempFolder folder;
    ComPtr<IWellspring> manager = NewManager();
    EXPECT_EQ(manager->SetTempPath(Text(folder.File("thumbs") + "/").Get()), S_OK);
    EXPECT_TRUE(base::DirectoryExists(folder.File("thumbs")));
    EXPECT_EQ(manager->SetTempPath(Text(folder.File("a/b/c") + "/").Get()), E_ACCESSDENIED);
}

// PushOperation stores the state after a step, so undoing step 2 brings back snapshot 1 and
// redoing it brings back snapshot 2. States are compared as text, because the restored sources are
// new objects and their pointers would differ.
TEST(Manager, UndoAndRedoRestoreExactlyTheEarlierList)
{
    List list("A");
    ComPtr<IProjectData> data;
    list.manager->QueryInterface(IID_IProjectData, data.OutVoid());
    ProjectLock lock;
    // The tests below push operations without handing over a lock, so this call is not a
    // precondition for undo.
    ASSERT_EQ(data->SetCriticalSection(&lock), S_OK);
    ASSERT_EQ(data->PushOperation(1, 0), S_OK);
    const std::string afterOne = Describe(list.manager.Get());

    // Operation 2: a second title and a chapter on the first.
    ComPtr<IMediaSrc> file = NewFile(Video2s());
    ComPtr<IMediaSrc> b = NewTitle({file.Get()});
    IMediaSrc* p = b.Get();
    list.manager->AddMediaSrc(&p, 1);
    // Renaming a source that snapshot 1 already covers makes the undo restore the inside of a
    // source, not just the list's length.
    list.titles['A']->SetAlias(base::Bstr(u"Renamed").Get());
    ASSERT_EQ(data->PushOperation(2, 0), S_OK);
    const std::string afterTwo = Describe(list.manager.Get());
    // If both descriptions were equal, the comparisons below would pass without proving anything.
    ASSERT_NE(afterOne, afterTwo);

    LONG changed = -1;
    ASSERT_EQ(data->PopOperation(2, &changed), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Describe(list.manager.Get()), afterOne);
    ASSERT_EQ(data->PopOperation(1, &changed), S_OK);
    EXPECT_EQ(changed, 0) << "the base snapshot is never restored";
    ASSERT_EQ(data->RepopOperation(2, &changed), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Describe(list.manager.Get()), afterTwo);
    // The restored list is made of copies: changing it leaves the snapshot.
    ComPtr<IMediaSrc> live;
    // The source is fetched again because `titles` still refers to the object from before the
    // undo.
    list.manager->GetAllMediaSrc(0, live.Out());
    live->SetAlias(base::Bstr(u"Changed again").Get());
    // Going back to 1 and on to 2 loads snapshot 2 afresh. Had it shared its objects with the
    // list, the alias "Changed again" would show up in the result.
    ASSERT_EQ(data->PopOperation(2, &changed), S_OK);
    ASSERT_EQ(data->RepopOperation(2, &changed), S_OK);
    EXPECT_EQ(Describe(list.manager.Get()), afterTwo);

    // A new operation after an undo drops the redo branch.
    ASSERT_EQ(data->PopOperation(2, &changed), S_OK);
    ASSERT_EQ(data->PushOperation(3, 0), S_OK);
    // Having nothing to redo is no error: the call returns S_OK, and only `changed` tells that the
    // list was left alone.
    EXPECT_EQ(data->RepopOperation(2, &changed), S_OK);
    EXPECT_EQ(changed, 0);

    // The `changed` pointer is optional.
    EXPECT_EQ(data->PopOperation(3, nullptr), S_OK);
    EXPECT_EQ(data->PushOperation(-1, 0), E_INVALIDARG);
    EXPECT_EQ(data->PopOperation(-1, &changed), E_INVALIDARG);
}

// A file source of another module: the server cannot copy it.
class ForeignSource final : public com::Object<IMediaSrc> {
public:
    HRESULT GetAlias(BSTR* name) override
    {
        *name = nullptr;
        return S_OK;
    }
    HRESULT SetAlias(BSTR) override { return S_OK; }
    HRESULT GetAudioFrame(LONGLONG, MediaSample**) override { return E_NOTIMPL; }
    HRESULT GetVideoFrame(LONGLONG, MediaSample**) override { return E_NOTIMPL; }
    // Claims to be a file source, so the manager accepts it into its list like one of its own.
    HRESULT GetMediaSrcType(_tagMediaSrcType* type) override
    {
        *type = MST_FILE;
        return S_OK;
    }
    HRESULT AddChapter(LONGLONG) override { return E_NOTIMPL; }
    HRESULT DeleteChapter(LONGLONG) override { return E_NOTIMPL; }
    HRESULT DeleteAllChapter() override { return S_OK; }
    HRESULT GetChapterCount(INT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT SetChapterLabel(INT, BSTR) override { return E_NOTIMPL; }
    HRESULT GetChapterInfo(INT, LONGLONG*, BSTR*, BSTR*) override { return E_INVALIDARG; }
    HRESULT GetChapterStartTime(INT, LONGLONG*) override { return E_INVALIDARG; }
    HRESULT GetChapterLabel(INT, BSTR*) override { return E_INVALIDARG; }
    HRESULT GetMediaID(BSTR* id) override
    {
        *id = nullptr;
        return S_OK;
    }
    HRESULT GetAudioInfo(AudioFormat**) override { return E_NOTIMPL; }
    HRESULT GetVideoInfo(VideoFormat**) override { return E_NOTIMPL; }
    HRESULT GetMediaDuration(LONGLONG* d) override
    {
        *d = 0;
        return S_OK;
    }
    HRESULT GetADecoder(IMediaStream**) override { return E_NOTIMPL; }
    HRESULT GetVDecoder(IMediaStream**) override { return E_NOTIMPL; }
    HRESULT SetPreviewDuration(LONGLONG, LONGLONG, LONG) override { return S_OK; }
    HRESULT GetPreviewDuration(LONGLONG*, LONGLONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT ReleaseVADecoder() override { return S_OK; }
    HRESULT ReCreateVADecoder() override { return S_OK; }
    // No copy can be had from this source, which is what the undo test below depends on.
    HRESULT Clone(IMediaSrc*) override { return E_NOTIMPL; }
    HRESULT ReleaseMediaResource() override { return S_OK; }

protected:
    // Only IMediaSrc is answered here, so code that asks for another of the server's interfaces
    // gets null from this object.
    void* FindInterface(REFIID iid) override { return iid == IID_IMediaSrc ? static_cast<IMediaSrc*>(this) : nullptr; }
};

// Adding the foreign source works; the failure comes at the push, which has to copy the list. The
// test then probes from several sides that the history still ends at step 1.
TEST(Manager, AnUndoStepThatCannotBeCopiedFailsAndChangesNothing)
{
    List list("A");
    ComPtr<IProjectData> data;
    list.manager->QueryInterface(IID_IProjectData, data.OutVoid());
    ASSERT_EQ(data->PushOperation(1, 0), S_OK);
    const std::string afterOne = Describe(list.manager.Get());
    ComPtr<IMediaSrc> foreign = ComPtr<IMediaSrc>::Adopt(com::MakeObject<ForeignSource>().Detach());
    IMediaSrc* p = foreign.Get();
    ASSERT_EQ(list.manager->AddMediaSrc(&p, 1), S_OK);
    EXPECT_LT(data->PushOperation(2, 0), 0);
    // No snapshot 2 was made: the step before it is still the current one.
    LONG changed = -1;
    EXPECT_EQ(data->RepopOperation(2, &changed), S_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(data->RepopOperation(1, &changed), S_OK);
    EXPECT_EQ(changed, 0) << "1 is still the current step";
    // The foreign source has to leave the list first, or the push of step 3 would fail in the same
    // way.
    list.manager->RemoveMediaSrc(&p, 1);
    ASSERT_EQ(data->PushOperation(3, 0), S_OK);
    ASSERT_EQ(data->PopOperation(3, &changed), S_OK);
    // Undoing 3 lands on 1, so the failed step 2 left no gap in the history.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Describe(list.manager.Get()), afterOne);
}

// The second argument of PushOperation is the lowest id to keep. With steps 1 to 5 and a minimum
// of 4, snapshots 4 and 5 remain: undoing 5 can restore 4, but undoing 4 has nothing earlier to go
// to.
TEST(Manager, UndoDepthIsTheCallersMinimum)
{
    List list("A");
    ComPtr<IProjectData> data;
    list.manager->QueryInterface(IID_IProjectData, data.OutVoid());
    for (INT id = 1; id <= 4; ++id) ASSERT_EQ(data->PushOperation(id, 0), S_OK);
    ASSERT_EQ(data->PushOperation(5, 4), S_OK);
    LONG changed = -1;
    // Snapshots 1 to 3 are gone: undo of 4 finds the base before it.
    EXPECT_EQ(data->PopOperation(4, &changed), S_OK);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(data->PopOperation(5, &changed), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(data->RepopOperation(2, &changed), S_OK);
    EXPECT_EQ(changed, 0);
    // A reset drops the remaining snapshots too, so step 5 cannot be redone afterwards.
    EXPECT_EQ(data->ResetOperation(), S_OK);
    EXPECT_EQ(data->RepopOperation(5, &changed), S_OK);
    EXPECT_EQ(changed, 0);
}

} // namespace
