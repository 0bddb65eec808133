// The transition manager loaded from a copy in a scratch folder, so that its
// plug-in folder and cache file are the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Crossway.h"
#include "base/WString.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Tests the transition manager from outside, through function pointers resolved from a private
// copy of the library. Each fixture test gets a scratch folder, adds plug-ins or a cache file if
// it needs them, calls Load() and then pairs Init with DeInit. What the manager reports is checked
// three ways: through its list queries, through the text of its cache file, and through the log
// lines gathered here. The log is shared by the whole process and guarded by this lock, so it is
// emptied before each test and taken between steps.
std::mutex g_logLock;
std::vector<std::u16string> g_logLines;

// Passed to Init as the log function. The text is copied into a string, so the caller's buffer
// need not outlive the call.
void CollectLog(const WCHAR* text)
{
    std::lock_guard guard(g_logLock);
    g_logLines.emplace_back(text);
}

// Hands over the lines and empties the list under one lock, so a check sees just what was logged
// since the previous take.
std::vector<std::u16string> TakeLog()
{
    std::lock_guard guard(g_logLock);
    return std::exchange(g_logLines, {});
}

// A file that cannot be opened yields an empty string, so a missing file and an empty one look
// alike here.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// on disk before the manager is asked to read it.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The search resumes one character after each hit, so overlapping matches would count separately.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A picture in test memory.
struct Picture {
    // Gives neighbouring pixels different values (colour + y * width + x), so a shifted row or
    // column shows up in a comparison. Bottom-up pictures start at the last row in memory with a
    // negative stride: 5 x 3 with 8 bytes of padding has 28-byte rows, pixels at byte 56 and
    // stride -28, which puts row 2 at byte 0.
    Picture(int width, int height, std::uint32_t colour, int padding = 0, bool bottomUp = false)
        : rowBytes(width * 4 + padding), bytes(static_cast<size_t>(rowBytes) * height, 0)
    {
        frame.width = width;
        frame.height = height;
        frame.stride = bottomUp ? -rowBytes : rowBytes;
        frame.pixels = bottomUp ? bytes.data() + static_cast<size_t>(rowBytes) * (height - 1) : bytes.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, colour + static_cast<std::uint32_t>(y * width + x));
    }
    // The row offset is computed as a signed value because the stride may be negative. memcpy
    // reads the pixel without any demand on the alignment of the bytes.
    std::uint32_t At(int x, int y) const
    {
        std::uint32_t p;
        std::memcpy(&p, frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride + x * 4, 4);
        return p;
    }
    void Set(int x, int y, std::uint32_t p)
    {
        std::memcpy(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride + x * 4, &p, 4);
    }
    // Compares pixels by position, so stride, direction and padding do not matter. The size is
    // taken from this picture; the other must be at least as large.
    bool SameAs(const Picture& other) const
    {
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                if (At(x, y) != other.At(x, y)) return false;
        return true;
    }
    // Must stay declared before bytes: members are initialised in declaration order and the buffer
    // size is computed from it.
    int rowBytes;
    std::vector<BYTE> bytes;
    // Points into bytes, so the picture must outlive every frame set made from it, and a copied
    // Picture would still point at the original's buffer.
    TransitionFrame frame{};
};

// The manager's exports, resolved from one loaded copy of the library.
struct Exports {
    // The types are taken from the declarations in Crossway.h, so a changed signature reaches the
    // tests by itself. decltype does not evaluate its operand, so this needs no linking against
    // the library.
    decltype(&InitCrossway) Init;
    decltype(&DeInitCrossway) DeInit;
    decltype(&CalcTransitionEffect) Calc;
    decltype(&GetTransitionCount) Count;
    decltype(&GetTransitionID) Id;
    decltype(&GetTransitionInfo) Info;
    decltype(&GetTransitionNameByIndex) NameByIndex;
    decltype(&GetTransitionNameByID) NameById;
    decltype(&GetTransitionParameterByIndex) ParamByIndex;
    decltype(&GetTransitionParameterByID) ParamById;
    decltype(&RemoveTransitionByIndex) RemoveByIndex;
    decltype(&RemoveTransitionById) RemoveById;
    decltype(&GetTransitionTypeCount) TypeCount;
    decltype(&GetTransitionTypeBaseID) TypeBase;
    decltype(&GetTransitionTypeIndexByID) TypeIndex;
    decltype(&GetTransitionTypeName) TypeName;
    decltype(&SaveTransitionConfig) Save;
    decltype(&RestoreTransitionConfig) Restore;
};

// Returns the pointer through a parameter because ASSERT_NE can only be used in a function
// returning void. A failure leaves this function, not its caller.
template <typename F>
void Resolve(const com::Module& module, const char* name, F& function)
{
    function = reinterpret_cast<F>(module.Symbol(name));
    ASSERT_NE(function, nullptr) << name;
}

// A program folder of its own: Crossway.so, TransitionPlugs/Mistveil.so and
// the cache file beside them.
class ManagerFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bin = testsupport::ProgramFolder();
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does;
        // m_loaded is then false.
        if (!fs::exists(bin + "/TransitionPlugs/Mistveil.so")) GTEST_SKIP() << "the Alpha plug-in is not built";
        fs::create_directories(Plugs());
        fs::copy_file(bin + "/Crossway.so", m_folder.File("Crossway.so"));
        fs::copy_file(bin + "/TransitionPlugs/Mistveil.so", Plugs() + "/Mistveil.so");
        // Drops lines an earlier test in the same process may have left.
        TakeLog();
    }

    // A failed assertion can leave a test with several Inits outstanding. The list stays filled
    // until the last user leaves, so DeInit is repeated until the count is zero.
    void TearDown() override
    {
        if (m_loaded) {
            while (x.Count() > 0) x.DeInit();
        }
    }

    std::string Plugs() const { return m_folder.File("TransitionPlugs"); }
    std::string Cache() const { return m_folder.File("TransitionConfig.dat"); }

    // Puts a test module into the plug-in folder under a plug-in's name.
    void AddPlug(const std::string& testModule, const std::string& asName)
    {
        // Has to happen before the Init that builds the list, since a start that finds a usable
        // cache does not ask the plug-ins.
        fs::copy_file(testsupport::TestModuleFolder() + "/" + testModule, Plugs() + "/" + asName);
    }

    // Kept apart from SetUp so that a test can first add plug-ins or look at the unresolved
    // pointers.
    void Load()
    {
        ASSERT_TRUE(m_module.Load(m_folder.File("Crossway.so"))) << com::Module::LastError();
        Resolve(m_module, "InitCrossway", x.Init);
        Resolve(m_module, "DeInitCrossway", x.DeInit);
        Resolve(m_module, "CalcTransitionEffect", x.Calc);
        Resolve(m_module, "GetTransitionCount", x.Count);
        Resolve(m_module, "GetTransitionID", x.Id);
        Resolve(m_module, "GetTransitionInfo", x.Info);
        Resolve(m_module, "GetTransitionNameByIndex", x.NameByIndex);
        Resolve(m_module, "GetTransitionNameByID", x.NameById);
        Resolve(m_module, "GetTransitionParameterByIndex", x.ParamByIndex);
        Resolve(m_module, "GetTransitionParameterByID", x.ParamById);
        Resolve(m_module, "RemoveTransitionByIndex", x.RemoveByIndex);
        Resolve(m_module, "RemoveTransitionById", x.RemoveById);
        Resolve(m_module, "GetTransitionTypeCount", x.TypeCount);
        Resolve(m_module, "GetTransitionTypeBaseID", x.TypeBase);
        Resolve(m_module, "GetTransitionTypeIndexByID", x.TypeIndex);
        Resolve(m_module, "GetTransitionTypeName", x.TypeName);
        Resolve(m_module, "SaveTransitionConfig", x.Save);
        Resolve(m_module, "RestoreTransitionConfig", x.Restore);
        // Tells TearDown that the pointers in x may be called.
        m_loaded = true;
    }

    // Needs a running manager: without one the query leaves the buffer as it was, and this one
    // starts uninitialised.
    std::u16string NameAt(int index)
    {
        WCHAR name[64];
        x.NameByIndex(index, name, 64);
        return name;
    }

    std::u16string TypeNameAt(int index)
    {
        // Filled beforehand so that an empty result proves the manager wrote to the buffer.
        WCHAR name[64] = u"untouched";
        x.TypeName(index, name, 64);
        return name;
    }

    // A frame set over three pictures of one size.
    static TransitionFrameSet Set(Picture& from, Picture& to, Picture& out)
    {
        // Copies the three descriptors, not the pixels. A test can therefore alter the set's
        // stride or pointer without touching the pictures.
        return TransitionFrameSet{from.frame, to.frame, out.frame};
    }

    // Declared before the module, so on destruction the module goes first and the folder it was
    // loaded from afterwards.
    testsupport::TempFolder m_folder;
    com::Module m_module;
    bool m_loaded = false;
    Exports x{};
};

// The "Alpha" entries as the plug-in lists them, at list indexes 1 to 60.
void ExpectAlphaEntries(const Exports& x, bool functionsSet)
{
    // functionsSet tells where the list came from: entries registered by a plug-in carry a
    // function, entries read from the cache have none until a plug-in is loaded. "None" takes
    // index 0, so id n stands at index n + 1.
    ASSERT_EQ(x.Count(), 61);
    TransitionInfo* none = nullptr;
    x.Info(0, &none);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(base::View(none->name), u"None");
    EXPECT_EQ(none->id, -1);
    EXPECT_EQ(none->function, nullptr);
    for (int id = 0; id < 60; ++id) {
        TransitionInfo* info = nullptr;
        x.Info(id + 1, &info);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->id, id);
        EXPECT_EQ(info->function != nullptr, functionsSet) << id;
    }
    TransitionInfo* smoothDown = nullptr;
    x.Info(4, &smoothDown);
    EXPECT_EQ(base::View(smoothDown->name), u"Smooth Down");
    EXPECT_EQ(smoothDown->rotate, 1);
    EXPECT_EQ(smoothDown->tile, 1);
    TransitionInfo* pixel = nullptr;
    x.Info(53, &pixel);
    EXPECT_EQ(base::View(pixel->name), u"Pixel");
    EXPECT_EQ(pixel->rotate, 0);
    EXPECT_EQ(pixel->tile, 0);
}

TEST_F(ManagerFolder, FirstStartListsThePluginsAndWritesTheCache)
{
    Load();
    ASSERT_EQ(x.Init(&CollectLog), 1);
    ExpectAlphaEntries(x, true);

    EXPECT_EQ(x.TypeCount(), 4);
    const int bases[] = {0, 300, 600, 900};
    const char16_t* names[] = {u"Alpha", u"Slide", u"D3D", u"Combination"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(x.TypeBase(i), bases[i]);
        EXPECT_EQ(TypeNameAt(i), names[i]);
    }
    // One past the last type. The base 0 is also Alpha's, so it is the empty name that marks the
    // index as unknown.
    EXPECT_EQ(x.TypeBase(4), 0);
    EXPECT_EQ(TypeNameAt(4), u"");

    const std::string cache = ReadText(Cache());
    EXPECT_EQ(Occurrences(cache, "<Effect "), 60u);
    EXPECT_EQ(Occurrences(cache, "<Transition>"), 1u);
    // Compares the exact text, which pins the attribute order and the lack of white space between
    // elements.
    EXPECT_NE(cache.find("<Effect name=\"Fade\" id=\"0\" tile=\"0\" rotate=\"0\"/><Effect name=\"Down\" id=\"1\" "
                         "tile=\"1\" rotate=\"1\"/>"),
              std::string::npos);
    EXPECT_EQ(cache.find("None"), std::string::npos);
    // Three of the four types have no plug-in in the folder here; a start passes over that without
    // a log line.
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ManagerFolder, LaterStartsReadTheCacheAndLoadPluginsOnDemand)
{
    Load();
    ASSERT_EQ(x.Init(nullptr), 1);
    // Kept for the comparison at the end, which shows that neither later start nor the failed
    // computation rewrote the file.
    const std::string written = ReadText(Cache());
    x.DeInit();
    ASSERT_EQ(x.Count(), 0);

    ASSERT_EQ(x.Init(&CollectLog), 1);
    ExpectAlphaEntries(x, false);
    // Computed through the plug-in, loaded now.
    Picture from(8, 6, 0xFF000000), to(8, 6, 0xFF00FF00), out(8, 6, 0);
    TransitionFrameSet set = Set(from, to, out);
    const TransitionParam fade{0, 0, 1};
    // At position 6 of 6 the fade is complete, so the result must equal the target picture
    // exactly.
    EXPECT_EQ(x.Calc(&set, &fade, 6, 6), 1);
    EXPECT_TRUE(out.SameAs(to));
    x.DeInit();

    // Without the plug-in the cached list still stands; computing says why
    // it cannot.
    fs::remove(Plugs() + "/Mistveil.so");
    ASSERT_EQ(x.Init(&CollectLog), 1);
    EXPECT_EQ(x.Count(), 61);
    EXPECT_EQ(NameAt(1), u"Fade");
    EXPECT_EQ(x.Calc(&set, &fade, 3, 6), 0);
    // The whole list is compared, so this also proves that the successful start and computation
    // before it logged nothing.
    EXPECT_EQ(TakeLog(), std::vector<std::u16string>{u"Failed to Load module(Mistveil.dll)"});
    EXPECT_EQ(ReadText(Cache()), written);
}

TEST_F(ManagerFolder, InitWhileAliveKeepsTheListAndItsPointers)
{
    Load();
    ASSERT_EQ(x.Init(nullptr), 1);
    TransitionInfo* held = nullptr;
    x.Info(5, &held);
    ASSERT_NE(held, nullptr);
    // With the file gone, a second Init that rebuilt the list would have to write it again, which
    // the check below would notice.
    fs::remove(Cache());
    ASSERT_EQ(x.Init(nullptr), 1);
    TransitionInfo* again = nullptr;
    x.Info(5, &again);
    EXPECT_EQ(again, held);
    EXPECT_FALSE(fs::exists(Cache())); // not reloaded, so not rewritten

    // The manager ends with its last user.
    x.DeInit();
    EXPECT_EQ(x.Count(), 61);
    EXPECT_EQ(base::View(held->name), u"In");
    x.DeInit();
    EXPECT_EQ(x.Count(), 0);
    EXPECT_EQ(x.TypeIndex(450), -1);
    // One DeInit more than there were Inits is accepted and still returns 1.
    EXPECT_EQ(x.DeInit(), 1);
}

TEST_F(ManagerFolder, StartingLeavesTheSearchPathAsItWas)
{
    // Plug-ins are loaded by their full path, so the program's search path
    // never gains the plug-in folder, however often the manager starts.
    const char* before = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    const bool lowerCaseSet = std::getenv("path") != nullptr;
    Load();
    for (const std::string& path : {saved, std::string("/usr/bin;"), std::string()}) {
        setenv("PATH", path.c_str(), 1);
        ASSERT_EQ(x.Init(nullptr), 1);
        // Covers a nested start, and below, after both users have left, a fresh one.
        ASSERT_EQ(x.Init(nullptr), 1);
        x.DeInit();
        x.DeInit();
        ASSERT_EQ(x.Init(nullptr), 1);
        EXPECT_EQ(std::string(std::getenv("PATH")), path);
        if (!lowerCaseSet) EXPECT_EQ(std::getenv("path"), nullptr);
        x.DeInit();
    }
    // An unset variable differs from an empty one, so it is removed again rather than set to "".
    if (before)
        setenv("PATH", saved.c_str(), 1);
    else
        unsetenv("PATH");
}

// The four lists run in parallel: element i describes the entry at list index i + 1.
struct CacheCase {
    const char* what;
    std::string text;
    std::vector<std::u16string> names; // after "None"
    std::vector<int> ids;
    std::vector<int> tiles;
    std::vector<int> rotates;
};

TEST_F(ManagerFolder, ReadsWhatTheCacheFileHolds)
{
    const CacheCase cases[] = {
        {"only direct Effect children count",
         "<Transition><Effect name=\"Only\" id=\"7\" tile=\"1\" rotate=\"0\"/><Effect name=\"Bare\"/>"
         "<Other name=\"X\" id=\"3\"/><Group><Effect name=\"Deep\" id=\"9\"/></Group></Transition>",
         {u"Only", u"Bare"},
         {7, 0},
         {1, 0},
         {0, 0}},
        {"a root without children", "<Transition/>", {}, {}, {}, {}},
        {"any root name; numbers as the C library reads them",
         "<List><Effect name=\"N\" id=\" 4294967295x\" tile=\"-2\" rotate=\"junk\"/></List>",
         {u"N"},
         {-1},
         {-2},
         {0}},
    };
    Load();
    for (const CacheCase& c : cases) {
        // Names the case in any failure message below.
        SCOPED_TRACE(c.what);
        WriteText(Cache(), c.text);
        ASSERT_EQ(x.Init(nullptr), 1);
        ASSERT_EQ(x.Count(), static_cast<int>(c.names.size()) + 1);
        EXPECT_EQ(NameAt(0), u"None");
        for (size_t i = 0; i < c.names.size(); ++i) {
            TransitionInfo* info = nullptr;
            x.Info(static_cast<int>(i) + 1, &info);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(base::View(info->name), c.names[i]);
            // Missing or unreadable numbers come out as 0. " 4294967295x" becomes -1: the blank is
            // skipped, reading stops at the x, and the value wraps to 32 bits.
            EXPECT_EQ(info->id, c.ids[i]);
            EXPECT_EQ(info->tile, c.tiles[i]);
            EXPECT_EQ(info->rotate, c.rotates[i]);
            EXPECT_EQ(info->function, nullptr);
        }
        // Ends the manager, so that the next case's Init reads the newly written file instead of
        // keeping the list.
        x.DeInit();
    }
}

TEST_F(ManagerFolder, AGarbledOrMissingCacheIsRebuiltFromThePlugins)
{
    Load();
    // None of these parse as XML, which triggers the rebuild. A well-formed file without entries
    // does not: "<Transition/>" in the test above is taken as an empty list.
    for (const std::string& garbled : {std::string("this is <not xml"), std::string(""), std::string("\xFF\xFE<")}) {
        WriteText(Cache(), garbled);
        ASSERT_EQ(x.Init(nullptr), 1);
        ExpectAlphaEntries(x, true);
        EXPECT_EQ(Occurrences(ReadText(Cache()), "<Effect "), 60u);
        x.DeInit();
    }
    // Deleting the file gives the same file as a restore.
    ASSERT_EQ(x.Init(nullptr), 1);
    ASSERT_EQ(x.Restore(), 1);
    const std::string restored = ReadText(Cache());
    x.DeInit();
    fs::remove(Cache());
    ASSERT_EQ(x.Init(nullptr), 1);
    EXPECT_EQ(ReadText(Cache()), restored);
}

TEST_F(ManagerFolder, PluginsThatDoNotRegisterAreLeftOut)
{
    // The test modules stand in under the file names that the manager looks up for ids 300 and
    // 622. Nothing is placed for Braidwork, so id 1000 covers an absent file.
    AddPlug("CrosswayRefusingPlug.so", "Glidepane.so");
    AddPlug("CrosswayExportlessPlug.so", "Prismfold.so");
    Load();
    ASSERT_EQ(x.Init(&CollectLog), 1);
    ExpectAlphaEntries(x, true);
    // The types are listed whether or not their plug-in registered.
    EXPECT_EQ(TypeNameAt(1), u"Slide");
    EXPECT_EQ(TypeNameAt(2), u"D3D");
    // The refusing plug-in may log while it is asked.
    TakeLog();

    Picture from(4, 4, 0xFF000000), to(4, 4, 0xFFFFFFFF), out(4, 4, 0);
    TransitionFrameSet set = Set(from, to, out);
    struct Expectation {
        int id;
        std::u16string line;
    };
    const Expectation expectations[] = {
        {300, u"Failed to Load module(Glidepane.dll)"},
        {622, u"Failed to Load module(Prismfold.dll)"},
        {1000, u"Failed to Load module(Braidwork.dll)"},
        {1500, u"Error ID(1500)..."},
        {-7, u"Error ID(4294967289)..."},
    };
    for (const Expectation& e : expectations) {
        const TransitionParam param{e.id, 0, 1};
        EXPECT_EQ(x.Calc(&set, &param, 1, 2), 0) << e.id;
        std::vector<std::u16string> log = TakeLog();
        ASSERT_FALSE(log.empty()) << e.id;
        // Just the last line is compared, since a plug-in may log before the manager gives up on
        // it. An id is printed as unsigned: -7 appears as 4294967296 - 7 = 4294967289.
        EXPECT_EQ(log.back(), e.line);
    }
    // An unknown id inside the Alpha range: the plug-in has no function.
    const TransitionParam missing{250, 0, 1};
    // 250 lies between Alpha's base 0 and the next base 300, but the plug-in's ids end at 59. The
    // call fails without a log line.
    EXPECT_EQ(x.Calc(&set, &missing, 1, 2), 0);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ManagerFolder, CalcRefusesBadCallsAndCutsForNone)
{
    Load();
    Picture from(5, 3, 0x11000000, 8, true), to(5, 3, 0x22000000, 8, true), out(5, 3, 0, 8, true);
    TransitionFrameSet set = Set(from, to, out);
    const TransitionParam none{-1, 0, 1};

    EXPECT_EQ(x.Calc(&set, &none, 0, 40), 0);
    ASSERT_EQ(x.Init(&CollectLog), 1);
    x.DeInit();
    // The log function given to Init stays in use after the manager has ended, so this call is
    // logged. The one before the first Init had nowhere to report, hence the single line.
    EXPECT_EQ(x.Calc(&set, &none, 0, 40), 0);
    EXPECT_EQ(TakeLog(), std::vector<std::u16string>{u"Please Initialize Manager first..."});

    ASSERT_EQ(x.Init(&CollectLog), 1);
    // The cut: `from` before total / 2, `to` from there on, bottom-up rows
    // copied row by row.
    for (unsigned pos = 0; pos <= 40; ++pos) {
        ASSERT_EQ(x.Calc(&set, &none, pos, 40), 1);
        EXPECT_TRUE(out.SameAs(pos < 20 ? from : to)) << pos;
    }
    // Half of 1 is 0 in whole numbers, so position 0 already shows the target.
    ASSERT_EQ(x.Calc(&set, &none, 0, 1), 1);
    EXPECT_TRUE(out.SameAs(to));
    EXPECT_TRUE(TakeLog().empty());

    Picture otherStride(5, 3, 0x33000000, 0, true), small(4, 3, 0x44000000);
    TransitionFrameSet strides = set;
    strides.to = otherStride.frame;
    // Position 30 of 40 selects the target, whose rows are 20 bytes against 28 in the output. The
    // cut refuses differing strides, and does so without logging.
    EXPECT_EQ(x.Calc(&strides, &none, 30, 40), 0);
    EXPECT_TRUE(TakeLog().empty());

    const TransitionParam fade{0, 0, 1};
    TransitionFrameSet noPixels = set;
    noPixels.out.pixels = nullptr;
    TransitionFrameSet sizes = set;
    sizes.from = small.frame;
    TransitionFrameSet shortRows = set;
    // A row of five pixels needs 20 bytes, so 16 is too short whatever its sign.
    shortRows.out.stride = -16;
    struct Bad {
        TransitionFrameSet* frames;
        const TransitionParam* param;
        unsigned pos;
        unsigned total;
    };
    // Each entry breaks a single rule: no frame set, no parameters, no pixels, a total of zero, a
    // position past the total, differing sizes, rows too short.
    const Bad bad[] = {{nullptr, &fade, 1, 2}, {&set, nullptr, 1, 2}, {&noPixels, &fade, 1, 2}, {&set, &fade, 0, 0},
                       {&set, &fade, 3, 2},    {&sizes, &fade, 1, 2}, {&shortRows, &fade, 1, 2}};
    for (const Bad& b : bad) {
        EXPECT_EQ(x.Calc(b.frames, b.param, b.pos, b.total), 0);
        EXPECT_EQ(TakeLog(), std::vector<std::u16string>{u"Error parameter...."});
    }
}

TEST_F(ManagerFolder, ListQueries)
{
    // Before Load() the pointers are null because x is value-initialised.
    EXPECT_EQ(x.Count, nullptr);
    Load();
    // Before the manager exists.
    EXPECT_EQ(x.Count(), 0);
    EXPECT_EQ(x.Id(0), 0);
    // Any non-null value will do; it shows that the query itself stores the null.
    TransitionInfo* info = reinterpret_cast<TransitionInfo*>(this);
    x.Info(0, &info);
    EXPECT_EQ(info, nullptr);
    WCHAR buf[8] = u"keep";
    x.NameByIndex(1, buf, 8);
    EXPECT_EQ(base::View(buf), u"keep");
    // The 7s show that without a manager the values are left alone; with one, an unknown id sets
    // both to 0, as checked further down.
    int rotate = 7, tile = 7;
    x.ParamByIndex(1, &rotate, &tile);
    EXPECT_EQ(rotate, 7);
    EXPECT_EQ(x.TypeCount(), 0);
    EXPECT_EQ(x.TypeBase(0), 0);
    EXPECT_EQ(x.TypeIndex(5), -1);
    EXPECT_EQ(TypeNameAt(0), u"");
    EXPECT_EQ(x.Save(), 0);
    EXPECT_EQ(x.Restore(), 0);

    ASSERT_EQ(x.Init(nullptr), 1);
    EXPECT_EQ(x.Id(0), -1);
    EXPECT_EQ(x.Id(60), 59);
    // Out of range gives -1, which is also the id of "None", so the id alone does not tell the two
    // apart.
    EXPECT_EQ(x.Id(61), -1);
    EXPECT_EQ(x.Id(-1), -1);
    x.Info(61, &info);
    EXPECT_EQ(info, nullptr);

    // "Fade In" cut to three characters; the rest of the buffer zeroed.
    WCHAR name[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    x.NameByIndex(6, name, 4);
    // The size counts the terminator: 4 leaves room for three characters and a zero. The two x's
    // behind it prove nothing is written past the given size.
    EXPECT_EQ(std::u16string(name, 6), std::u16string(u"Fad\0xx", 6));
    x.NameById(5, name, 6);
    EXPECT_EQ(base::View(name), u"Fade ");
    x.NameByIndex(99, name, 6);
    EXPECT_EQ(std::u16string(name, 6), std::u16string(6, u'\0'));

    x.ParamByIndex(50, &rotate, &tile); // "Stream"
    EXPECT_EQ(rotate, 1);
    EXPECT_EQ(tile, 1);
    x.ParamById(10, &rotate, &tile); // "Rect In"
    EXPECT_EQ(rotate, 0);
    EXPECT_EQ(tile, 1);
    x.ParamById(4000, &rotate, &tile);
    EXPECT_EQ(rotate, 0);
    EXPECT_EQ(tile, 0);

    // The index is the id divided by 300 as an unsigned number, with no upper limit: 4294967295 /
    // 300 = 14316557, and 450 / 300 = 1.
    EXPECT_EQ(x.TypeIndex(-1), 14316557);
    EXPECT_EQ(x.TypeIndex(450), 1);
    WCHAR type[4];
    x.TypeName(3, type, 4);
    EXPECT_EQ(base::View(type), u"Com");
}

TEST_F(ManagerFolder, RemovedEntriesLeaveTheFileUntilRestored)
{
    Load();
    ASSERT_EQ(x.Init(nullptr), 1);
    // An unknown id and indexes just outside the list on both sides change nothing.
    x.RemoveById(4000);
    x.RemoveByIndex(61);
    x.RemoveByIndex(-1);
    EXPECT_EQ(x.Count(), 61);

    x.RemoveById(1);     // "Down"
    x.RemoveByIndex(58); // "Pixel Line", one place up after "Down" went
    EXPECT_EQ(x.Count(), 59);
    // Id 2 stood at index 3 and has moved up into the place of "Down".
    EXPECT_EQ(x.Id(2), 2);
    ASSERT_EQ(x.Save(), 1);
    std::string cache = ReadText(Cache());
    // The 59 entries left include "None", which is not written.
    EXPECT_EQ(Occurrences(cache, "<Effect "), 58u);
    EXPECT_EQ(cache.find("\"Down\""), std::string::npos);
    EXPECT_EQ(cache.find("Pixel Line"), std::string::npos);

    // "None" can go too; the transition then at the head stays in the file.
    x.RemoveById(-1);
    EXPECT_EQ(x.Count(), 58);
    EXPECT_EQ(NameAt(0), u"Fade");
    ASSERT_EQ(x.Save(), 1);
    cache = ReadText(Cache());
    // Still 58: saving leaves out "None" itself, not whatever stands at index 0.
    EXPECT_EQ(Occurrences(cache, "<Effect "), 58u);
    EXPECT_NE(cache.find("\"Fade\""), std::string::npos);

    // A restore brings everything back, "None" first.
    ASSERT_EQ(x.Restore(), 1);
    ExpectAlphaEntries(x, true);
    EXPECT_EQ(Occurrences(ReadText(Cache()), "<Effect "), 60u);
}

TEST_F(ManagerFolder, UsersOnSeveralThreadsShareOneManager)
{
    Load();
    ASSERT_EQ(x.Init(nullptr), 1); // the list is built once, here
    std::vector<std::thread> users;
    // One counter per thread, so no lock is needed; they are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([&, t] {
            Picture from(9, 5, 0xFF102030), to(9, 5, 0xFF405060), out(9, 5, 0);
            TransitionFrameSet set{from.frame, to.frame, out.frame};
            for (int i = 0; i < 30; ++i) {
                if (x.Init(nullptr) != 1) ++failures[t];
                // Threads 0 and 2 run through ids 0 to 29, threads 1 and 3 through 30 to 59, so
                // each transition is computed by two threads.
                const TransitionParam param{(t * 30 + i) % 60, i % 4, 1 + i % 3};
                // The position reaches at most 6 and the total is 6 or 7, so no call is refused
                // for its position.
                if (x.Calc(&set, &param, i % 7, 6 + i % 2) != 1) ++failures[t];
                x.DeInit();
            }
        });
    }
    for (std::thread& user : users) user.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // The first Init is still outstanding, so the list must have survived the threads' 120 Init
    // and DeInit pairs. The single DeInit after it ends the manager, which shows that those pairs
    // balanced.
    EXPECT_EQ(x.Count(), 61);
    x.DeInit();
    EXPECT_EQ(x.Count(), 0);
}

} // namespace
