// The project document through its interfaces, created by path: saving and
// loading, refused files, failed saves, undo and redo, auto-save.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "LedgerlyFixture.h"
#include "base/File.h"
#include "testing/TestSupport.h"

using namespace ledgerlytest;

namespace {

// The clip the projects name, made once.
const std::string& Clip()
{
    // The folder must be declared first: the clip is made inside it, and statics go in reverse
    // order, so both last until the program ends.
    static testsupport::TempFolder folder;
    static const std::string clip = MakeClip(folder.Path(), "clip.mpg");
    return clip;
}

// A document with its three parts registered in the program's order: the
// options, the media source manager, and a list standing in for the menus.
struct Project {
    // Members are built in the order written, and several are queried from one above them, so keep
    // that order. The folder comes first so that it is removed last, after the media source
    // manager that was given its path.
    testsupport::TempFolder thumbnails;
    com::ComPtr<IProjectDoc> doc = Create<IProjectDoc>(CLSID_LedgerlyObj, IID_IProjectDoc);
    com::ComPtr<ILedgerly> ledgerly = Query<ILedgerly>(doc, IID_ILedgerly);
    com::ComPtr<IErrorHandler> errors = Query<IErrorHandler>(doc, IID_IErrorHandler);
    com::ComPtr<IProjectOption> option = Create<IProjectOption>(CLSID_ProjectOptionObj, IID_IProjectOption);
    com::ComPtr<IProjectData> optionData = Query<IProjectData>(option, IID_IProjectData);
    com::ComPtr<IWellspring> sources = CreateSources();
    com::ComPtr<IProjectData> sourceData = Query<IProjectData>(sources, IID_IProjectData);
    com::ComPtr<ListPart> list = com::MakeObject<ListPart>(PDT_MENUMGR);

    Project()
    {
        EXPECT_EQ(sources->SetTempPath(base::Bstr(U16(thumbnails.Path() + "/")).Get()), S_OK);
        // The order counts: the undo test with a failing part relies on the list being registered
        // after the options.
        EXPECT_EQ(ledgerly->AddProjectData(optionData.Get()), S_OK);
        EXPECT_EQ(ledgerly->AddProjectData(sourceData.Get()), S_OK);
        EXPECT_EQ(ledgerly->AddProjectData(list.Get()), S_OK);
    }

    static com::ComPtr<IWellspring> CreateSources()
    {
        com::ComPtr<IWellspring> out;
        EXPECT_EQ(LkLoadComObjByPath(u"Wellspring.dll", CLSID_WellspringObj, IID_IWellspring, out.OutVoid()), S_OK);
        return out;
    }

    HRESULT Save(const std::string& path) { return doc->SaveProject(base::Bstr(U16(path)).Get()); }
    HRESULT Load(const std::string& path) { return doc->LoadProject(base::Bstr(U16(path)).Get()); }

    LONG ErrorCount(LONG code)
    {
        // Starts at a value no count can have, so a call that succeeds without filling it in shows
        // up in the comparison.
        LONG count = -1;
        EXPECT_EQ(errors->GetErrorCount(code, &count), S_OK);
        return count;
    }
    std::u16string ErrorText(LONG code, INT index)
    {
        base::Bstr text;
        EXPECT_EQ(errors->GetErrorText(code, index, text.Out()), S_OK);
        return text.Str();
    }
    LONG Changed(INT type)
    {
        // Same idea: -1 is neither of the 0 and 1 the tests expect.
        LONG changed = -1;
        EXPECT_EQ(ledgerly->GetChangePart(type, &changed), S_OK);
        return changed;
    }
};

// The three parts of a project, for comparing whole models.
struct Model {
    INT aspect, quality, standard, playMode, discType;
    std::u16string label;
    std::vector<TitleModel> titles;
    std::vector<std::u16string> items;
    bool operator==(const Model&) const = default;
};

// Reads the options and titles through the public interfaces, so comparing two models compares
// what a client of the project would see.
Model ModelOf(Project& p)
{
    Model m{};
    p.option->GetAspect(&m.aspect);
    p.option->GetQuality(&m.quality);
    p.option->GetVideoStandard(&m.standard);
    p.option->GetPlayMode(&m.playMode);
    p.option->GetDiscType(&m.discType);
    base::Bstr label;
    p.option->GetVolumeLabel(label.Out());
    m.label = label.Str();
    m.titles = TitlesOf(p.sources.Get());
    m.items = p.list->items;
    return m;
}

// Moves each option off its default (aspect 1 to 0, quality 1 to 2, standard 1 to 2, play mode 0
// to 2, disc type 1 to 2), so a load that skipped one would show. A failed ASSERT here leaves only
// this function; the calling test goes on.
void Edit(Project& p)
{
    ASSERT_EQ(p.option->SetAspect(0), S_OK);
    ASSERT_EQ(p.option->SetQuality(2), S_OK);
    ASSERT_EQ(p.option->SetVideoStandard(2), S_OK);
    ASSERT_EQ(p.option->SetPlayMode(2), S_OK);
    ASSERT_EQ(p.option->SetDiscType(2), S_OK);
    // The label and the second list item hold characters that XML must escape, so the round trip
    // covers escaping as well.
    ASSERT_EQ(p.option->SetVolumeLabel(base::Bstr(u"Holiday <&> \"2026\"").Get()), S_OK);
    ASSERT_EQ(AddTitle(p.sources.Get(), Clip(), u"Beach"), S_OK);
    ASSERT_EQ(AddTitle(p.sources.Get(), Clip(), u"Hills"), S_OK);
    p.list->items = {u"first", u"second <&>"};
}

} // namespace

TEST(LedgerlyTest, CreatedByPathAnswersItsInterfaces)
{
    Project p;
    ASSERT_TRUE(p.doc && p.ledgerly && p.errors && p.option && p.optionData);
    _tagProjectDataType type{};
    EXPECT_EQ(p.optionData->GetProjectDataType(&type), S_OK);
    EXPECT_EQ(type, PDT_OPTION);
    // The lock and the error list reach the parts.
    EXPECT_NE(p.list->lock, nullptr);
    EXPECT_NE(p.list->errors, nullptr);
    // One part per data type; a part without a type the file knows is refused.
    auto other = com::MakeObject<ListPart>(PDT_MENUMGR);
    // The list already holds this type, so a second part of it is refused even though it is
    // another object.
    EXPECT_EQ(p.ledgerly->AddProjectData(other.Get()), E_INVALIDARG);
    auto unknown = com::MakeObject<ListPart>(static_cast<_tagProjectDataType>(7));
    EXPECT_EQ(p.ledgerly->AddProjectData(unknown.Get()), E_INVALIDARG);
    EXPECT_EQ(p.ledgerly->AddProjectData(nullptr), E_INVALIDARG);
    EXPECT_EQ(p.ledgerly->RemoveProjectData(p.list.Get()), S_OK);
    // The first removal took the part out, so the same call now finds nothing to remove.
    EXPECT_EQ(p.ledgerly->RemoveProjectData(p.list.Get()), E_INVALIDARG);
    LONG changed = 0;
    // A type with no registered part is an error, which tells it apart from a part that did not
    // change.
    EXPECT_EQ(p.ledgerly->GetChangePart(PDT_MENUMGR, &changed), E_INVALIDARG);
}

TEST(LedgerlyTest, SaveAndLoadGiveTheSameModel)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("My project.vdw");
    Model saved;
    {
        // This document is gone before the other one loads, so the model has to come from the
        // file.
        Project p;
        Edit(p);
        saved = ModelOf(p);
        ASSERT_EQ(p.Save(file), S_OK);
    }
    Project q;
    // Guards the test itself: if a new project already equalled the saved one, the check after the
    // load would prove nothing.
    EXPECT_NE(ModelOf(q), saved);
    ASSERT_EQ(q.Load(file), S_OK);
    EXPECT_EQ(ModelOf(q), saved);
    // Saving what was loaded gives the same file again.
    const std::string again = folder.File("again.vdw");
    ASSERT_EQ(q.Save(again), S_OK);
    std::string first, second;
    ASSERT_TRUE(base::ReadFileText(file, first) && base::ReadFileText(again, second));
    // Compares the text, not the model, so a change in element order or number format between
    // saves is caught too.
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("<DiscwrightProject Version=\"1\">"), std::string::npos);
}

TEST(LedgerlyTest, PartMissingFromTheFileIsLeftAsItIs)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("options-only.vdw");
    // Options holds just one of its values, the menus are absent, and one element belongs to no
    // part: the load has to succeed with all three.
    ASSERT_TRUE(base::WriteFileText(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<DiscwrightProject Version=\"1\"><Options><Aspect>0</Aspect></Options>"
                                          "<Unknown><Item>x</Item></Unknown></DiscwrightProject>"));
    Project p;
    p.list->items = {u"kept"};
    ASSERT_EQ(p.Load(file), S_OK);
    EXPECT_EQ(p.list->items, std::vector<std::u16string>{u"kept"});
    INT aspect = -1, quality = -1;
    p.option->GetAspect(&aspect);
    p.option->GetQuality(&quality);
    EXPECT_EQ(aspect, 0);
    EXPECT_EQ(quality, 1); // not in the file: the default stays
}

TEST(LedgerlyTest, PartThatFailsToReadLeavesEveryPartAsItWas)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("bad-part.vdw");
    {
        Project p;
        ASSERT_EQ(p.option->SetAspect(0), S_OK);
        // Writing does not look at the texts, so this saves without trouble. On reading, the list
        // takes the first two items, one of which reports a missing file, and then fails at the
        // third, leaving it half filled when the document has to restore it.
        p.list->items = {u"missing:/gone/a.mpg", u"ok", u"bad", u"after"};
        ASSERT_EQ(p.Save(file), S_OK);
    }
    Project q;
    ASSERT_EQ(AddTitle(q.sources.Get(), Clip(), u"Kept"), S_OK);
    q.list->items = {u"before"};
    ASSERT_EQ(q.option->SetQuality(0), S_OK);
    // An entry from before the load, under a code of its own, shows that only what the failed load
    // added is taken back.
    q.list->errors->Append({0x20000000, u"earlier", u""});
    const Model before = ModelOf(q);

    EXPECT_TRUE(FAILED(q.Load(file)));
    EXPECT_EQ(ModelOf(q), before);
    // The part that failed is named; what it reported before failing is gone.
    EXPECT_EQ(q.ErrorCount(PROJECT_ERROR_FILE_MISSING), 0);
    EXPECT_EQ(q.ErrorCount(0x20000000), 1);
    ASSERT_EQ(q.ErrorCount(LEDGERLY_ERROR_LOAD), 1);
    EXPECT_EQ(q.ErrorText(LEDGERLY_ERROR_LOAD, 0), U16(file));
    // The load error carries two texts: the project path, which GetErrorText returns, and the name
    // of the part that failed.
    EXPECT_EQ(q.list->errors->Records().back().text, u"MenuModel");
}

TEST(LedgerlyTest, MissingMediaAreListedAfterALoad)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("missing.vdw");
    const std::string a = MakeClip(folder.Path(), "a.mpg");
    const std::string b = MakeClip(folder.Path(), "b.mpg");
    {
        Project p;
        ASSERT_EQ(AddTitle(p.sources.Get(), a, u"A"), S_OK);
        ASSERT_EQ(AddTitle(p.sources.Get(), Clip(), u"Here"), S_OK);
        ASSERT_EQ(AddTitle(p.sources.Get(), b, u"B"), S_OK);
        ASSERT_EQ(p.Save(file), S_OK);
    }
    // The files go only after the save, as media moved away between two sessions would. The load
    // still succeeds and reports them in the list instead.
    ASSERT_TRUE(base::RemoveFile(a) && base::RemoveFile(b));
    Project q;
    q.list->errors->Append({0x20000000, u"other", u""});
    ASSERT_EQ(q.Load(file), S_OK);
    ASSERT_EQ(q.ErrorCount(PROJECT_ERROR_FILE_MISSING), 2);
    EXPECT_EQ(q.ErrorText(PROJECT_ERROR_FILE_MISSING, 0), U16(a));
    EXPECT_EQ(q.ErrorText(PROJECT_ERROR_FILE_MISSING, 1), U16(b));
    // The source whose file is there loads as it was saved.
    const auto titles = TitlesOf(q.sources.Get());
    // Searched for rather than taken by index, so the test does not depend on what becomes of the
    // two titles whose files are gone.
    EXPECT_NE(std::find(titles.begin(), titles.end(), TitleModel{u"Here", {U16(Clip())}}), titles.end());
    base::Bstr none;
    // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(q.errors->GetErrorText(PROJECT_ERROR_FILE_MISSING, 2, none.Out()), E_INVALIDARG);
    EXPECT_EQ(q.errors->GetErrorText(PROJECT_ERROR_FILE_MISSING, -1, none.Out()), E_INVALIDARG);
    // Clearing one code keeps the others.
    EXPECT_EQ(q.errors->ClearErrors(PROJECT_ERROR_FILE_MISSING), S_OK);
    EXPECT_EQ(q.ErrorCount(PROJECT_ERROR_FILE_MISSING), 0);
    EXPECT_EQ(q.ErrorCount(0x20000000), 1);
}

TEST(LedgerlyTest, RefusedFilesChangeNothing)
{
    testsupport::TempFolder folder;
    const std::string good = folder.File("good.vdw");
    std::string goodText;
    {
        Project p;
        Edit(p);
        ASSERT_EQ(p.Save(good), S_OK);
        ASSERT_TRUE(base::ReadFileText(good, goodText));
    }
    ASSERT_TRUE(base::WriteFileText(folder.File("secret.txt"), "secret"));
    // Each level stands for ten of the one below, so lol9 would grow to 10^9 copies of a
    // three-letter text, about 3 GB in a one-byte encoding. The document has to be refused without
    // expanding it.
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
        "]>\n<DiscwrightProject Version=\"1\"><MenuModel><Item>&lol9;</Item></MenuModel></DiscwrightProject>";
    // The entity names a local file that does exist, so the refusal cannot come from a file that
    // was not found. Its text must not end up as a list item.
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE p [<!ENTITY xxe SYSTEM \"file://" + folder.File("secret.txt") +
        "\">]>\n"
        "<DiscwrightProject Version=\"1\"><MenuModel><Item>&xxe;</Item></MenuModel></DiscwrightProject>";
    const std::u16string unreadable = u"not a readable XML document";
    // Each case has a name for the trace, the file's text and the reason expected in the error
    // list. In the last one the menus are valid and only Aspect, 7 where 0 to 1 is allowed, is
    // not, so the menus must stay as they were too.
    const struct {
        const char* name;
        std::string text;
        std::u16string reason;
    } cases[] = {
        {"truncated", goodText.substr(0, goodText.size() / 2), unreadable},
        {"not XML", "this is not a project\n", unreadable},
        {"empty", "", unreadable},
        {"entity expansion", laughs, unreadable},
        {"external entity", external, unreadable},
        {"unknown version",
         "<DiscwrightProject Version=\"2\"><MenuModel><Item>x</Item></MenuModel></DiscwrightProject>",
         u"unknown format version"},
        {"no version", "<DiscwrightProject><MenuModel><Item>x</Item></MenuModel></DiscwrightProject>",
         u"unknown format version"},
        {"other root", "<Project Version=\"1\"><MenuModel><Item>x</Item></MenuModel></Project>", u"not a project file"},
        {"bad option value",
         "<DiscwrightProject Version=\"1\"><MenuModel><Item>x</Item></MenuModel>"
         "<Options><Aspect>7</Aspect></Options></DiscwrightProject>",
         u"Options"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.File("hostile.vdw");
        ASSERT_TRUE(base::WriteFileText(file, c.text));
        // Each case gets a new document with a full project in it: "changes nothing" is then
        // checked against real content, and the error count starts from zero.
        Project q;
        ASSERT_EQ(q.Load(good), S_OK);
        const Model before = ModelOf(q);
        EXPECT_TRUE(FAILED(q.Load(file)));
        EXPECT_EQ(ModelOf(q), before);
        ASSERT_EQ(q.ErrorCount(LEDGERLY_ERROR_LOAD), 1);
        EXPECT_EQ(q.list->errors->Records().back().text, c.reason);
    }
    Project q;
    EXPECT_TRUE(FAILED(q.Load(folder.File("does-not-exist.vdw"))));
    EXPECT_EQ(q.doc->LoadProject(nullptr), E_INVALIDARG);
    // A folder or a named pipe given as the project: refused at once.
    const std::string pipe = folder.File("pipe.vdw");
    // Nothing writes to this pipe, so an ordinary blocking open for reading would wait here
    // forever.
    ASSERT_TRUE(testsupport::Run({"mkfifo", pipe}));
    EXPECT_TRUE(FAILED(q.Load(folder.Path())));
    EXPECT_TRUE(FAILED(q.Load(pipe)));
}

TEST(LedgerlyTest, FailedSaveLeavesTheEarlierFileWhole)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("project.vdw");
    Project p;
    Edit(p);
    ASSERT_EQ(p.Save(file), S_OK);
    const Model saved = ModelOf(p);
    std::string earlier;
    ASSERT_TRUE(base::ReadFileText(file, earlier));

    // A disk that stops taking bytes in the middle of the file.
    p.list->items.assign(2000, std::u16string(200, u'x'));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the size limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead, and the save has to handle it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The list holds 2000 texts of 200 characters, 400000 in all, so the save runs into 4096 bytes
    // early on. Only the soft limit is lowered, since raising a hard limit again needs privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are back, so that
    // neither reaches the test's own output or later tests.
    const HRESULT hr = p.Save(file);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(FAILED(hr));

    // A part that cannot write itself.
    p.list->failWrite = true;
    EXPECT_TRUE(FAILED(p.Save(file)));

    std::string after;
    ASSERT_TRUE(base::ReadFileText(file, after));
    EXPECT_EQ(after, earlier);
    Project q;
    ASSERT_EQ(q.Load(file), S_OK);
    EXPECT_EQ(ModelOf(q), saved);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
    // The one file left is the project itself.
    EXPECT_EQ(files, 1);
}

TEST(LedgerlyTest, SavingKeepsTheFilesPermissionsAndOwner)
{
    testsupport::TempFolder folder;
    const std::string file = folder.File("project.vdw");
    Project p;
    Edit(p);
    ASSERT_EQ(p.Save(file), S_OK);
    // Another owner where the test may give one (it runs as root), else its own.
    const uid_t owner = geteuid() == 0 ? 4321 : geteuid();
    // The ids need no matching accounts, since chown takes plain numbers. Without root the file is
    // given the ids of the running process.
    const gid_t group = geteuid() == 0 ? 4322 : getegid();
    ASSERT_EQ(chown(file.c_str(), owner, group), 0);
    // None of these is 0644, which a new file commonly gets under a umask of 022, so a save that
    // put a fresh file in place without carrying the mode over would fail here.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        ASSERT_EQ(p.Save(file), S_OK);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // st_mode also holds the file type; the mask leaves the permission bits.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
    }
}

TEST(LedgerlyTest, UndoAndRedoAcrossPartsWithSharedSteps)
{
    Project p;
    for (INT type : {PDT_OPTION, PDT_WELLSPRING, PDT_MENUMGR}) EXPECT_EQ(p.Changed(type), 0);
    // Step 1: a title. Step 2: a second title and the quality, one action
    // over two parts. Step 3: the menus alone.
    ASSERT_EQ(AddTitle(p.sources.Get(), Clip(), u"Beach"), S_OK);
    ASSERT_EQ(p.sourceData->PushOperation(1, 0), S_OK);
    ASSERT_EQ(AddTitle(p.sources.Get(), Clip(), u"Hills"), S_OK);
    ASSERT_EQ(p.option->SetQuality(2), S_OK);
    ASSERT_EQ(p.sourceData->PushOperation(2, 0), S_OK);
    ASSERT_EQ(p.optionData->PushOperation(2, 0), S_OK);
    p.list->items = {u"menu"};
    ASSERT_EQ(p.list->PushOperation(3, 0), S_OK);
    const Model atStep3 = ModelOf(p);
    // The flags come in the order options, media sources, list, so {1, 1, 0} means that the first
    // two changed.
    auto changes = [&p] {
        return std::vector<LONG>{p.Changed(PDT_OPTION), p.Changed(PDT_WELLSPRING), p.Changed(PDT_MENUMGR)};
    };
    auto aliases = [&p] {
        std::vector<std::u16string> out;
        for (const auto& t : TitlesOf(p.sources.Get())) out.push_back(t.alias);
        return out;
    };
    INT quality = -1;

    // Only the list has a step 3. It is the list's first step, so undoing it empties the items.
    ASSERT_EQ(p.ledgerly->UndoOperation(3), S_OK);
    EXPECT_EQ(changes(), (std::vector<LONG>{0, 0, 1}));
    EXPECT_TRUE(p.list->items.empty());

    // One call takes back both halves of the shared step: the title "Hills" goes and the quality
    // returns from 2 to 1.
    ASSERT_EQ(p.ledgerly->UndoOperation(2), S_OK);
    EXPECT_EQ(changes(), (std::vector<LONG>{1, 1, 0}));
    EXPECT_EQ(aliases(), std::vector<std::u16string>{u"Beach"});
    p.option->GetQuality(&quality);
    EXPECT_EQ(quality, 1);

    // The media sources keep their first step: nothing before it to go back to.
    ASSERT_EQ(p.ledgerly->UndoOperation(1), S_OK);
    EXPECT_EQ(changes(), (std::vector<LONG>{0, 0, 0}));
    // The media sources never left step 1, so redoing it changes nothing either.
    ASSERT_EQ(p.ledgerly->RedoOperation(1), S_OK);
    EXPECT_EQ(changes(), (std::vector<LONG>{0, 0, 0}));

    ASSERT_EQ(p.ledgerly->RedoOperation(2), S_OK);
    EXPECT_EQ(changes(), (std::vector<LONG>{1, 1, 0}));
    ASSERT_EQ(p.ledgerly->RedoOperation(3), S_OK);
    EXPECT_EQ(changes(), (std::vector<LONG>{0, 0, 1}));
    // After undoing everything possible and redoing it, the whole model must match, not just the
    // flags.
    EXPECT_EQ(ModelOf(p), atStep3);

    // Nothing left to redo: no part changes.
    ASSERT_EQ(p.ledgerly->RedoOperation(4), S_OK);
    EXPECT_EQ(changes(), (std::vector<LONG>{0, 0, 0}));
    EXPECT_EQ(p.ledgerly->UndoOperation(-1), E_INVALIDARG);
}

namespace {

// Gives both parts the steps 1 and 2, then undoes and redoes step 2 while the list refuses. The
// options go from quality 0 back to 2 and then to 0 again.
void ExpectAFailingPartLeavesTheOthersToStep(Project& p)
{
    ASSERT_EQ(p.option->SetQuality(2), S_OK);
    ASSERT_EQ(p.optionData->PushOperation(1, 0), S_OK);
    p.list->items = {u"menu"};
    ASSERT_EQ(p.list->PushOperation(1, 0), S_OK);
    ASSERT_EQ(p.option->SetQuality(0), S_OK);
    ASSERT_EQ(p.optionData->PushOperation(2, 0), S_OK);
    p.list->items = {u"menu", u"more"};
    ASSERT_EQ(p.list->PushOperation(2, 0), S_OK);

    // Undo has to run first: the redo round needs the options to be at step 1, or they would have
    // no change to report.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        p.list->stepFailure = E_OUTOFMEMORY;
        const HRESULT hr = undo ? p.ledgerly->UndoOperation(2) : p.ledgerly->RedoOperation(2);
        // The failing part's own code comes back to the caller, although the other parts went on.
        EXPECT_EQ(hr, E_OUTOFMEMORY);
        // The failing part claimed a change: it is reported unchanged.
        EXPECT_EQ(p.Changed(PDT_MENUMGR), 0);
        // The list refuses in both rounds, so it stays at step 2 with both items throughout.
        EXPECT_EQ(p.list->items, (std::vector<std::u16string>{u"menu", u"more"}));
        // The other parts still take their step.
        EXPECT_EQ(p.Changed(PDT_OPTION), 1);
        INT quality = -1;
        p.option->GetQuality(&quality);
        EXPECT_EQ(quality, undo ? 2 : 0);
        p.list->stepFailure = S_OK;
    }
}

} // namespace

TEST(LedgerlyTest, APartThatFailsToUndoIsReportedUnchangedAndTheOthersStillStep)
{
    // A step that stopped at the first failing part would pass with that part
    // registered last: it runs after the others, and ahead of the project options.
    for (const bool failingFirst : {false, true}) {
        SCOPED_TRACE(failingFirst ? "failing part ahead" : "failing part last");
        Project p;
        if (failingFirst) {
            // Removing the options and adding them again moves them to the end, which puts the
            // failing list ahead of them.
            ASSERT_EQ(p.ledgerly->RemoveProjectData(p.optionData.Get()), S_OK);
            ASSERT_EQ(p.ledgerly->AddProjectData(p.optionData.Get()), S_OK);
        }
        ExpectAFailingPartLeavesTheOthersToStep(p);
    }
}

TEST(LedgerlyTest, AutoSaveWritesTheBackupWhileEditsGoOn)
{
    testsupport::TempFolder folder;
    const std::string backup = folder.File("ProjectBak.vdw");
    Project p;
    ASSERT_EQ(AddTitle(p.sources.Get(), Clip(), u"Title 0"), S_OK);
    p.list->items = {u"edit 0"};
    // An interval of zero seconds is refused; one second, used next, is accepted.
    EXPECT_EQ(p.doc->SetAutoSave(base::Bstr(U16(backup)).Get(), 0), E_INVALIDARG);
    ASSERT_EQ(p.doc->SetAutoSave(base::Bstr(U16(backup)).Get(), 1), S_OK);
    ASSERT_EQ(p.doc->EnableAutoSave(-1), S_OK);
    LONG on = 0;
    EXPECT_EQ(p.doc->IsAutoSaveEnabled(&on), S_OK);
    // On is passed and read back as -1, and off is 0.
    EXPECT_EQ(on, -1);

    // Edits go on until the backup appears (bounded, so a broken timer fails
    // instead of hanging): titles through the media source manager, which
    // takes the project's lock itself, and menu items under that lock.
    for (int i = 1; i < 3000 && !base::FileExists(backup); ++i) {
        if (i % 10 == 0) {
            ASSERT_EQ(AddTitle(p.sources.Get(), Clip(), U16("Title " + std::to_string(i))), S_OK);
        }
        // Held through the sleep and released at the end of the round, so the auto-save must find
        // its turn between edits. It is taken after AddTitle, which runs without it.
        std::lock_guard<ProjectLock> hold(*p.list->lock);
        p.list->items.push_back(U16("edit " + std::to_string(i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(base::FileExists(backup));
    ASSERT_EQ(p.doc->EnableAutoSave(0), S_OK);

    Project q;
    ASSERT_EQ(q.Load(backup), S_OK);
    ASSERT_FALSE(q.list->items.empty());
    // How many edits made it into the backup depends on timing, so only the first item and title,
    // set before the timer started, are certain to be there.
    EXPECT_EQ(q.list->items.front(), u"edit 0");
    const auto titles = TitlesOf(q.sources.Get());
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), (TitleModel{u"Title 0", {U16(Clip())}}));
}

TEST(LedgerlyTest, FailedAutoSaveIsTriedAgain)
{
    testsupport::TempFolder folder;
    const std::string backup = folder.File("ProjectBak.vdw");
    Project p;
    // Set before the timer is switched on, so that even the first attempt fails.
    p.list->failWrite = true;
    ASSERT_EQ(p.doc->SetAutoSave(base::Bstr(U16(backup)).Get(), 1), S_OK);
    ASSERT_EQ(p.doc->EnableAutoSave(-1), S_OK);
    // With a one-second interval, this wait covers the first attempt, so the missing file means
    // that it failed and not that it was still to come.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(base::FileExists(backup));
    {
        // The auto-save runs on a thread of its own and reads this flag through Write, so the
        // change is made under the project's lock.
        std::lock_guard<ProjectLock> hold(*p.list->lock);
        p.list->failWrite = false;
    }
    // Auto-save is neither set nor enabled again: the file can only appear if the timer went on by
    // itself after the failure.
    for (int i = 0; i < 3000 && !base::FileExists(backup); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(base::FileExists(backup));
}
