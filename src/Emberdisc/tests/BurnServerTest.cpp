// The server as the program meets it: loaded by path, driven through its
// interfaces, burning to pseudo-drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <thread>

#include "DvdFixture.h"
#include "Emberdisc.h"
#include "Scrivel.h"
#include "Sinks.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"
#include "starburn/OpticalDrive.h"
#include "testing/DvdNavProbe.h"
#include "testing/TestSupport.h"

namespace {

using com::ComPtr;
using fixture::ReadAll;

// The shared library is expected beside the test program and is loaded by full path. The
// registration test searches the registry text for this same string, so both places have to agree
// on its spelling.
std::string ServerPath()
{
    return testsupport::ProgramFolder() + "/Emberdisc.so";
}

// A function that returns a value can't use ASSERT, so a failed creation is recorded with EXPECT
// and comes back as an empty pointer, which the caller has to check. The manager knows no engines
// until Initialize is called on it.
ComPtr<IBurnEngineManager> CreateManager()
{
    ComPtr<IBurnEngineManager> manager;
    EXPECT_EQ(S_OK,
              com::CreateFromModule(ServerPath(), CLSID_KvBurn, nullptr, IID_IBurnEngineManager, manager.OutVoid()));
    return manager;
}

// The result is a temporary that lives to the end of the full expression: B(x).Get() may be passed
// straight into a call, but the raw pointer must not be stored for later.
base::Bstr B(const std::string& s)
{
    return base::Bstr(base::Utf8ToUtf16(s));
}

// The empty check comes first because back() and front() need an element. Sorted order with a
// first value of at least 0 and a last of 100 bounds the values between them too: {0, 40, 40, 100}
// passes, {0, 100, 40} does not. Repeated values are allowed.
bool IsNonDecreasingTo100(const std::vector<LONG>& v)
{
    return !v.empty() && std::is_sorted(v.begin(), v.end()) && v.back() == 100 && v.front() >= 0;
}

TEST(BurnServer, EntryPointsFollowTheComRules)
{
    com::Module module;
    ASSERT_TRUE(module.Load(ServerPath())) << com::Module::LastError();
    auto getClass = reinterpret_cast<DllGetClassObjectFunc>(module.Symbol("DllGetClassObject"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunc>(module.Symbol("DllCanUnloadNow"));
    ASSERT_TRUE(getClass && canUnload);
    ASSERT_TRUE(module.Symbol("DllRegisterServer") && module.Symbol("DllUnregisterServer"));

    // Starts as a non-null value, so the check after the failing call proves that the server
    // cleared it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, getClass(CLSID_KvBurn, IID_IBurnEngineManager, &p));
    EXPECT_EQ(nullptr, p);
    // An interface id stands in as a class id here, which gives an id the server has no class for.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClass(IID_IBurner, IID_IClassFactory, &p));

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClass(CLSID_KvBurn, IID_IClassFactory, factory.OutVoid()));
    // The live factory alone has to keep the module loaded, before any object has been created
    // from it.
    EXPECT_EQ(S_FALSE, canUnload());
    ComPtr<IUnknown> outer;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, outer.OutVoid()));
    // With a non-null outer object, asking for anything but IUnknown is refused.
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(outer.Get(), IID_IBurnEngineManager, &p));
    ComPtr<IBurnEngineManager> manager;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBurnEngineManager, manager.OutVoid()));
    ComPtr<IISOMaker> maker;
    // The manager and the ISO maker are two interfaces of one object, reached by QueryInterface.
    // Burners are not: they come from an engine.
    EXPECT_EQ(S_OK, manager.As(IID_IISOMaker, maker));
    ComPtr<IBurner> notABurner;
    EXPECT_EQ(E_NOINTERFACE, manager.As(IID_IBurner, notABurner));
    EXPECT_EQ(E_POINTER, manager->QueryInterface(IID_IISOMaker, nullptr));
    // The four references are the factory, the manager, its ISO maker face and the outer object.
    // One left out here would keep the answer below at S_FALSE.
    factory.Reset();
    manager.Reset();
    maker.Reset();
    outer.Reset();
    EXPECT_EQ(S_OK, canUnload());
}

TEST(BurnServer, RegistrationWritesThePerUserRegistryFileOnly)
{
    testsupport::TempFolder home;
    // Copied into a string before setenv runs, because the pointer from getenv may not survive a
    // change to the variable.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The registry file lies under HOME, so pointing HOME at a temporary folder keeps the user's
    // own file out of the test.
    setenv("HOME", home.Path().c_str(), 1);
    com::Module module;
    ASSERT_TRUE(module.Load(ServerPath()));
    auto reg = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(module.Symbol("DllUnregisterServer"));
    std::string file = home.Path() + "/Documents/Discwright/Registry.txt";
    ASSERT_EQ(S_OK, reg());
    ASSERT_EQ(S_OK, reg()); // again: the lines are replaced, not repeated
    std::string text = ReadAll(file);
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\{B5BD1FF5-469A-4299-8DEF-7F8FF8E58A21}";
    // The line break in the pattern pins the end of the value, so a longer class name would not
    // match.
    EXPECT_NE(std::string::npos, text.find(key + "\\@=KvBurn\n"));
    EXPECT_NE(std::string::npos, text.find(key + "\\InprocServer32\\@=" + ServerPath()));
    EXPECT_NE(std::string::npos, text.find(key + "\\InprocServer32\\ThreadingModel=Both"));
    // Three lines after two registrations: class name, server path and threading model. Appending
    // instead of replacing would give six.
    EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n'));
    ASSERT_EQ(S_OK, unreg());
    // ReadAll gives an empty string for a missing file as well as an empty one, so unregistering
    // may either delete the file or clear it.
    EXPECT_EQ("", ReadAll(file));
    setenv("HOME", oldHome.c_str(), 1);
}

TEST(BurnServer, WithoutDrivesOnlyTheStarBurnEngineIsFoundAndItHasNoBurners)
{
    // Without the setting no pseudo-drive is offered, which leaves just the machine's real drives.
    // If there is one, the counts below would not hold, hence the skip.
    unsetenv(starburn::kPseudoDriveSetting);
    if (!starburn::ListDriveAddresses().empty()) GTEST_SKIP() << "this machine has an optical drive";
    auto manager = CreateManager();
    for (int round = 0; round < 2; ++round) { // a second Initialize probes afresh
        ASSERT_EQ(S_OK, manager->Initialize());
        // Starts at -1 so that a call which succeeds without writing its result can't pass.
        LONG count = -1;
        ASSERT_EQ(S_OK, manager->GetEngineCount(&count));
        // An engine list that grew instead of being rebuilt would show 2 in the second round.
        EXPECT_EQ(1, count);
    }
    ComPtr<IBurnEngine> engine;
    // With one engine, index 0 is the only valid one. Both the first index past the end and a
    // negative one are answered with E_OUTOFMEMORY, the server's code for a bad index.
    EXPECT_EQ(E_OUTOFMEMORY, manager->GetEngine(1, engine.Out()));
    EXPECT_EQ(E_OUTOFMEMORY, manager->GetEngine(-1, engine.Out()));
    EXPECT_EQ(E_POINTER, manager->GetEngineCount(nullptr));
    // Non-null at first, so the null check shows that a failed lookup clears the caller's pointer.
    IBurnEngine* raw = reinterpret_cast<IBurnEngine*>(1);
    // The IMAPI2 engine is looked up by type and not found, as there is no drive for it.
    EXPECT_EQ(E_FAIL, manager->GetEngineByType(BURN_ENGINE_WINBURN, &raw));
    EXPECT_EQ(nullptr, raw);
    EXPECT_EQ(E_FAIL, manager->GetEngineByType(BURN_ENGINE_NERO, &raw)); // no Nero on Linux
    EXPECT_EQ(E_FAIL, manager->GetEngineByType(4, &raw));
    ASSERT_EQ(S_OK, manager->GetEngineByType(BURN_ENGINE_STARBURN, engine.Out()));
    base::Bstr name;
    ASSERT_EQ(S_OK, engine->GetName(name.Out()));
    EXPECT_EQ(u"StarBurn", name.Str());
    LONG burners = -1;
    ASSERT_EQ(S_OK, engine->GetBurnerCount(&burners));
    EXPECT_EQ(0, burners);
    ComPtr<IBurner> burner;
    // With no burners even index 0 is out of range.
    EXPECT_EQ(E_OUTOFMEMORY, engine->GetBurner(0, burner.Out()));
    EXPECT_EQ(E_NOTIMPL, engine->Reserved(0, 0));
    // Empties the engine list. The manager itself stays usable and afterwards reports a count of 0
    // instead of an error.
    ASSERT_EQ(S_OK, manager->ExitInitialize());
    LONG count = -1;
    ASSERT_EQ(S_OK, manager->GetEngineCount(&count));
    EXPECT_EQ(0, count);
}

// Runs each test against one pseudo-drive whose disc is an ordinary file. Both engines' burners
// work on that same file, so a test can write with one, look at the result with ReadAll and carry
// on with the other. Each test gets a new temporary folder and a new manager.
class PseudoDriveServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        disc = temp.File("disc.iso");
        // Has to be set before Initialize, which is the step that probes for drives.
        setenv(starburn::kPseudoDriveSetting, ("stdio:" + disc).c_str(), 1);
        manager = CreateManager();
        ASSERT_TRUE(manager);
        ASSERT_EQ(S_OK, manager->Initialize());
        starBurn = BurnerOf(BURN_ENGINE_STARBURN);
        winBurn = BurnerOf(BURN_ENGINE_WINBURN);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use both
        // burners without checking them.
        ASSERT_TRUE(starBurn && winBurn);
    }
    // The environment belongs to the whole process, so the setting would otherwise reach tests
    // that expect no pseudo-drive.
    void TearDown() override { unsetenv(starburn::kPseudoDriveSetting); }

    // Finds the engine by type and takes its last burner; with the single pseudo-drive the count
    // is 1 and the index 0. A missing engine gives an empty pointer, which SetUp's assertion
    // catches.
    ComPtr<IBurner> BurnerOf(LONG type)
    {
        ComPtr<IBurnEngine> engine;
        EXPECT_EQ(S_OK, manager->GetEngineByType(type, engine.Out()));
        if (!engine) return {};
        LONG count = 0;
        engine->GetBurnerCount(&count);
        EXPECT_EQ(1, count);
        ComPtr<IBurner> burner;
        EXPECT_EQ(S_OK, engine->GetBurner(count - 1, burner.Out()));
        return burner;
    }
    // Makes an image of the shared small DVD under the given name in the test's own folder and
    // returns its path. A failure is recorded but does not stop the test; the sink may be null.
    std::string MakeIso(const std::string& name, fixture::IsoSink* sink = nullptr)
    {
        std::string iso = temp.File(name);
        ComPtr<IISOMaker> maker;
        EXPECT_EQ(S_OK, manager.As(IID_IISOMaker, maker));
        base::Bstr label(u"TINY DVD");
        EXPECT_EQ(S_OK, maker->MakeIso(B(fixture::TinyDvdFolder()).Get(), B(iso).Get(), label.Get(), sink));
        return iso;
    }

    // Members are destroyed in reverse order, so the burners and the manager are released before
    // the folder that holds their disc file is.
    testsupport::TempFolder temp;
    std::string disc;
    ComPtr<IBurnEngineManager> manager;
    ComPtr<IBurner> starBurn, winBurn;
};

TEST_F(PseudoDriveServer, BurnersDescribeTheDriveAndItsBlankDisc)
{
    // Both engines see one drive, so they have to give the same answers about it.
    for (IBurner* burner : {starBurn.Get(), winBurn.Get()}) {
        base::Bstr path;
        ASSERT_EQ(S_OK, burner->GetDrivePath(path.Out()));
        EXPECT_EQ(base::Utf8ToUtf16("stdio:" + disc), path.Str());
        LONG mask = 0, kind = -2;
        ASSERT_EQ(S_OK, burner->GetSupportedMedia(&mask));
        // The mask holds one bit per media type, at the position of the type's number.
        EXPECT_TRUE(mask & (1 << MEDIA_TYPE_DVDPLUSRW));
        ASSERT_EQ(S_OK, burner->GetPhysicalMediaType(&kind));
        EXPECT_EQ(MEDIA_TYPE_DVDPLUSRW, kind);
        VARIANT_BOOL blank = 0;
        ASSERT_EQ(S_OK, burner->IsBlank(&blank));
        EXPECT_NE(0, blank);
        ULONGLONG total = 0, free = 0;
        ASSERT_EQ(S_OK, burner->GetTotalSpace(&total));
        ASSERT_EQ(S_OK, burner->GetFreeSpace(&free));
        // The size is counted in 2048-byte blocks: 2295104 of them make 4700372992 bytes. On a
        // blank disc all of it is free.
        EXPECT_EQ(2295104ull * 2048, total);
        EXPECT_EQ(total, free);
        base::Bstr vendor, product;
        EXPECT_EQ(S_OK, burner->GetVendor(vendor.Out()));
        EXPECT_EQ(S_OK, burner->GetProductId(product.Out()));
        // Only the product text has to be filled in; an empty vendor is accepted.
        EXPECT_FALSE(product.Empty());
    }
    LONG flags = -1;
    ASSERT_EQ(S_OK, winBurn->GetBurnerFlags(&flags));
    // The flags tell the two kinds of burner apart: 1 here, while a StarBurn burner starts with 0.
    EXPECT_EQ(1, flags);
    EXPECT_EQ(E_NOTIMPL, starBurn->EnableMcn());

    // WinBurn hands out a fresh burner per call; StarBurn its kept one.
    ComPtr<IBurner> again = BurnerOf(BURN_ENGINE_WINBURN);
    // A setting or sink given to one WinBurn burner is therefore not to be expected on the next
    // one fetched.
    EXPECT_FALSE(IsSameObject(again.Get(), winBurn.Get()));
    again = BurnerOf(BURN_ENGINE_STARBURN);
    EXPECT_TRUE(IsSameObject(again.Get(), starBurn.Get()));
}

TEST_F(PseudoDriveServer, FolderBecomesAnImagePlayersOpenAndItBurnsByteForByte)
{
    const std::string& folder = fixture::TinyDvdFolder();
    // The fixture returns an empty path when its tools fail. Stopping here keeps that from looking
    // like a server fault.
    ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
    auto isoSink = com::MakeObject<fixture::IsoSink>();
    std::string iso = MakeIso("tiny.iso", isoSink.Get());
    EXPECT_TRUE(IsNonDecreasingTo100(isoSink->percents));

    // The image as players see it: same titles and chapters, same VOB bytes.
    std::vector<int> chapters = fixture::TitleChapters(folder);
    // The folder has one title with two chapters. Checking this first rules out that the
    // comparison below passes because both lists are empty.
    ASSERT_EQ((std::vector<int>{2}), chapters);
    EXPECT_EQ(chapters, fixture::TitleChapters(iso));
    EXPECT_EQ(1, fixture::NavTitleCount(iso));
    std::string vob = ReadAll(folder + "/VIDEO_TS/VTS_01_1.VOB");
    // The expected bytes come straight from the file, the actual ones through libdvdread, so the
    // image has to lead a reader to the right place as well as hold the data.
    EXPECT_EQ(vob, fixture::TitleVobBytes(iso));
    // Players that go by the IFO's sectors, not by name, find the same files.
    EXPECT_EQ(std::vector<std::string>{}, fixture::IfoLayoutMismatches(folder, iso));
    std::string listing;
    ASSERT_TRUE(testsupport::Run({"isoinfo", "-f", "-i", iso}, &listing));
    // The ";1" is the version number ISO 9660 puts after a file name.
    EXPECT_NE(std::string::npos, listing.find("/VIDEO_TS/VTS_01_1.VOB;1"));
    EXPECT_NE(std::string::npos, listing.find("/AUDIO_TS"));

    // Handing over the VIDEO_TS folder itself gives the same disc.
    ComPtr<IISOMaker> maker;
    ASSERT_EQ(S_OK, manager.As(IID_IISOMaker, maker));
    std::string direct = temp.File("direct.iso");
    // The label and the sink are both optional, and the folder may be the DVD's root or its
    // VIDEO_TS folder.
    ASSERT_EQ(S_OK, maker->MakeIso(B(folder + "/VIDEO_TS").Get(), B(direct).Get(), nullptr, nullptr));
    EXPECT_EQ(chapters, fixture::TitleChapters(direct));

    // Burning the image gives the same bytes on the disc, with progress to 100.
    auto burnSink = com::MakeObject<fixture::BurnSink>();
    ASSERT_EQ(S_OK, starBurn->SetBurnEvents(burnSink.Get(), 7));
    ASSERT_EQ(S_OK, starBurn->WriteImage(B(iso).Get()));
    // Equal strings also mean equal length: the burn may neither cut the image short nor pad it.
    EXPECT_EQ(ReadAll(iso), ReadAll(disc));
    EXPECT_TRUE(IsNonDecreasingTo100(burnSink->percents));
    VARIANT_BOOL blank = 1;
    ASSERT_EQ(S_OK, starBurn->IsBlank(&blank));
    EXPECT_EQ(0, blank);

    // The same through IMAPI2: the disc is emptied first and written again.
    auto winSink = com::MakeObject<fixture::BurnSink>();
    auto eraseSink = com::MakeObject<fixture::EraseSink>();
    ASSERT_EQ(S_OK, winBurn->SetBurnEvents(winSink.Get(), 0));
    ASSERT_EQ(S_OK, winBurn->SetEraseEvents(eraseSink.Get(), 0));
    // The disc still holds the StarBurn burn, so this write has to blank it first, which is what
    // makes the erase sink below receive states.
    ASSERT_EQ(S_OK, winBurn->WriteImage(B(iso).Get()));
    EXPECT_EQ(ReadAll(iso), ReadAll(disc));
    EXPECT_TRUE(IsNonDecreasingTo100(winSink->percents));
    // One start and at least one later state are required. The exact number is left open because
    // state 2 may be reported more than once through IMAPI2.
    ASSERT_GE(eraseSink->states.size(), 2u);
    EXPECT_EQ(1, eraseSink->states.front());
    EXPECT_EQ(2, eraseSink->states.back());
}

TEST_F(PseudoDriveServer, WriteFolderPutsAPlayableDvdOnTheDiscThroughEitherEngine)
{
    const std::string& folder = fixture::TinyDvdFolder();
    ASSERT_FALSE(folder.empty());
    std::string vob = ReadAll(folder + "/VIDEO_TS/VTS_01_1.VOB");
    auto erased = com::MakeObject<fixture::EraseSink>();
    // Attached to the StarBurn burner alone, so the WinBurn round in between adds nothing to these
    // states.
    ASSERT_EQ(S_OK, starBurn->SetEraseEvents(erased.Get(), 0));
    int round = 0;
    // The order matters. StarBurn first meets a blank disc, WinBurn then a used one, and StarBurn
    // comes back in the third round to a disc that holds WinBurn's burn.
    for (IBurner* burner : {starBurn.Get(), winBurn.Get(), starBurn.Get()}) {
        auto sink = com::MakeObject<fixture::BurnSink>();
        ASSERT_EQ(S_OK, burner->SetBurnEvents(sink.Get(), 0));
        ASSERT_EQ(S_OK, burner->SetVolumeLabel(base::Bstr(u"Holiday").Get()));
        // The trailing slash checks that a folder path is accepted with one.
        ASSERT_EQ(S_OK, burner->WriteFolder(B(folder + "/").Get()));
        EXPECT_TRUE(IsNonDecreasingTo100(sink->percents));
        EXPECT_EQ((std::vector<int>{2}), fixture::TitleChapters(disc));
        EXPECT_EQ(vob, fixture::TitleVobBytes(disc));
        EXPECT_EQ(std::vector<std::string>{}, fixture::IfoLayoutMismatches(folder, disc));
        std::string pvd;
        ASSERT_TRUE(testsupport::Run({"isoinfo", "-d", "-i", disc}, &pvd));
        // The label is recorded in capitals: "Holiday" is found as "HOLIDAY" in the volume
        // descriptor.
        EXPECT_NE(std::string::npos, pvd.find("Volume id: HOLIDAY"));
        // StarBurn blanks a disc that holds data first, and leaves a blank one alone.
        std::vector<LONG> expected;
        if (round == 2) expected = {1, 2};
        // In round 0 the list must be empty, in round 2 it must be {1, 2}. Since states add up
        // over the rounds, this also shows that round 0 erased nothing.
        if (burner == starBurn.Get()) {
            EXPECT_EQ(expected, erased->states);
        }
        ++round;
    }
}

// Players find title sets, menu VOBs and backup IFOs by the sectors in the
// IFO files, not by name: the image, and a folder burned by either engine,
// must hold every file exactly there, on both file systems. A folder without
// menus gives menu VOB sectors and holds no menu VOBs: those sectors stay
// empty and the disc still plays through its titles to the end.
TEST_F(PseudoDriveServer, ImageAndBurnedDiscsPutEveryFileAtItsIfoSector)
{
    // The text names the case in failure messages, and the title count is what a navigator must
    // find. The menus flag decides whether the image is also played through.
    struct Case {
        const char* what;
        std::string folder;
        int titles;
        bool menus;
    };
    // The menu folder counts 3 titles because its first title set holds two and its second holds
    // one.
    const Case cases[] = {
        {"menus in one title set", fixture::MenuDvdFolder(), 3, true},
        {"no menus, one title, NTSC", fixture::NoMenuDvdFolder(1, false), 1, false},
        {"no menus, two titles, NTSC", fixture::NoMenuDvdFolder(2, false), 2, false},
        {"no menus, one title, PAL", fixture::NoMenuDvdFolder(1, true), 1, false},
        {"no menus, two titles, PAL", fixture::NoMenuDvdFolder(2, true), 2, false},
    };
    ComPtr<IISOMaker> maker;
    ASSERT_EQ(S_OK, manager.As(IID_IISOMaker, maker));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.folder.empty()) << "ffmpeg or dvdauthor failed";
        // The cases share one image path, so each turn also replaces the image of the turn before.
        std::string iso = temp.File("layout.iso");
        ASSERT_EQ(S_OK, maker->MakeIso(B(c.folder).Get(), B(iso).Get(), nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{}, fixture::IfoLayoutMismatches(c.folder, iso));
        EXPECT_EQ(c.titles, fixture::NavTitleCount(iso));
        // The folders without menus link their titles by commands, so playback runs to the end
        // without a button press.
        if (!c.menus) {
            testsupport::DvdNavProbe nav;
            ASSERT_TRUE(nav.Open(iso));
            std::vector<int> played;
            // The time limit keeps a disc that loops from hanging the test.
            EXPECT_TRUE(nav.PlaysToStop(std::chrono::seconds(60), &played));
            // Titles are numbered from 1: a count of 2 gives {1, 2}, which checks the order of
            // play and that no title is left out or repeated.
            std::vector<int> all(c.titles);
            std::iota(all.begin(), all.end(), 1);
            EXPECT_EQ(all, played);
        }
        for (IBurner* burner : {starBurn.Get(), winBurn.Get()}) {
            ASSERT_EQ(S_OK, burner->WriteFolder(B(c.folder).Get()))
                << (burner == starBurn.Get() ? "StarBurn" : "WinBurn");
            // The disc is reused from case to case and burner to burner, so a leftover of an
            // earlier burn would show up here.
            EXPECT_EQ(std::vector<std::string>{}, fixture::IfoLayoutMismatches(c.folder, disc))
                << (burner == starBurn.Get() ? "StarBurn" : "WinBurn");
        }
    }
}

// A title VOB grown after authoring runs into the backup IFO the IFO data
// places behind it: no image and no burn can honour that, and each of the
// image, the StarBurn burn and the IMAPI2 burn logs why.
TEST_F(PseudoDriveServer, FolderWhoseIfoDataCannotBeHonouredMakesNoImageAndNoDisc)
{
    // The log is written below the program folder. That folder is moved into the test's own for
    // the duration and put back once the log is closed.
    const std::string programFolder = base::ProgramFolder();
    base::SetProgramFolder(temp.Path());
    ASSERT_EQ(0, KvLogInit(u"Log.txt", -1, -1, 0));
    ASSERT_FALSE(fixture::MenuDvdFolder().empty());
    std::string folder = temp.File("grown");
    // The fixture's folder is shared by the whole process, so a copy is changed, never the
    // original.
    ASSERT_TRUE(testsupport::Run({"cp", "-r", fixture::MenuDvdFolder(), folder}));
    // Adds 2048 zero bytes, exactly one sector. The IFO files are left as they were and still give
    // the old place for what follows the VOB.
    std::ofstream(folder + "/VIDEO_TS/VTS_02_1.VOB", std::ios::app | std::ios::binary) << std::string(2048, '\0');
    ComPtr<IISOMaker> maker;
    ASSERT_EQ(S_OK, manager.As(IID_IISOMaker, maker));
    std::string iso = temp.File("grown.iso");
    EXPECT_EQ(E_FAIL, maker->MakeIso(B(folder).Get(), B(iso).Get(), nullptr, nullptr));
    // A refused image must not leave a partial file behind.
    EXPECT_FALSE(std::ifstream(iso).good());
    for (IBurner* burner : {starBurn.Get(), winBurn.Get()}) {
        EXPECT_TRUE(FAILED(burner->WriteFolder(B(folder).Get())));
        // The layout has to be refused before the first sector is written, so the disc is still
        // empty.
        EXPECT_EQ(0u, ReadAll(disc).size());
    }
    // The log is closed before it is read, so that its lines are in the file.
    KvLogClose();
    base::SetProgramFolder(programFolder);
    std::string log = ReadAll(temp.File("Log/Log.txt"));
    int reasons = 0;
    // Stepping one past each match makes the search go on from there; without it the same line
    // would be found forever.
    for (size_t at = 0; (at = log.find("[Emberdisc]:VTS_02_1.VOB needs sectors", at)) != std::string::npos; ++at)
        ++reasons;
    EXPECT_EQ(3, reasons) << log;
}

TEST_F(PseudoDriveServer, EraseEjectAndLoadFollowTheEvents)
{
    // Four sectors of data turn the pseudo-drive's disc into a used one.
    std::ofstream(disc) << std::string(8192, 'd');
    auto starSink = com::MakeObject<fixture::EraseSink>();
    ASSERT_EQ(S_OK, starBurn->SetEraseEvents(starSink.Get(), 0));
    ASSERT_EQ(S_OK, starBurn->EraseMedia());
    EXPECT_EQ((std::vector<LONG>{1, 2}), starSink->states);
    // An erased pseudo-disc is an empty file.
    EXPECT_EQ(0u, ReadAll(disc).size());

    auto winSink = com::MakeObject<fixture::EraseSink>();
    ASSERT_EQ(S_OK, winBurn->SetEraseEvents(winSink.Get(), 0));
    ASSERT_EQ(S_OK, winBurn->Erase());
    ASSERT_GE(winSink->states.size(), 2u);
    EXPECT_EQ(1, winSink->states.front());
    // After the opening 1, the IMAPI2 side may report 2 any number of times, where StarBurn above
    // gives exactly {1, 2}.
    EXPECT_TRUE(std::all_of(winSink->states.begin() + 1, winSink->states.end(), [](LONG s) { return s == 2; }));

    ASSERT_EQ(S_OK, starBurn->Lock());
    // A locked drive refuses to eject, and Unlock makes the same call succeed.
    EXPECT_EQ(E_FAIL, starBurn->Eject());
    ASSERT_EQ(S_OK, starBurn->Unlock());
    ASSERT_EQ(S_OK, starBurn->Eject());
    LONG kind = 0;
    EXPECT_EQ(S_OK, starBurn->GetMediaKind(&kind));
    EXPECT_EQ(MEDIA_TYPE_UNKNOWN, kind);
    // The drive is open but has no disc, which gives E_FAIL; a burner whose drive never opened
    // answers E_POINTER.
    EXPECT_EQ(E_FAIL, starBurn->Erase());
    // Loaded through the other engine on purpose: both act on one drive, so the StarBurn burner
    // has to see the disc come back.
    ASSERT_EQ(S_OK, winBurn->Load());
    EXPECT_EQ(S_OK, starBurn->GetMediaKind(&kind));
    EXPECT_EQ(MEDIA_TYPE_DVDPLUSRW, kind);
}

TEST_F(PseudoDriveServer, CancelledWritesFailAndLeaveTheDriveUsable)
{
    std::string iso = MakeIso("cancel.iso");
    for (IBurner* burner : {starBurn.Get(), winBurn.Get()}) {
        // The sink's callback starts a thread for the cancel and joins it, so CancelWrite has
        // returned before the burn can go on. It must not wait for the write to end, or the two
        // would block each other.
        auto sink = com::MakeObject<fixture::BurnSink>();
        // The burn dialog's cancel button, pressed on its own thread as the burn starts.
        sink->onFirst = [burner] { std::thread([burner] { EXPECT_EQ(S_OK, burner->CancelWrite()); }).join(); };
        ASSERT_EQ(S_OK, burner->SetBurnEvents(sink.Get(), 0));
        EXPECT_TRUE(FAILED(burner->WriteImage(B(iso).Get())));
        // Part of the image may already be on the disc, so the test asks only that the two differ.
        EXPECT_NE(ReadAll(iso), ReadAll(disc));
    }
    EXPECT_EQ(E_POINTER, winBurn->CancelWrite()); // no write running
    // Replaces the cancelling sink, which would otherwise stop this write as well.
    auto plain = com::MakeObject<fixture::BurnSink>();
    ASSERT_EQ(S_OK, starBurn->SetBurnEvents(plain.Get(), 0));
    ASSERT_EQ(S_OK, starBurn->WriteImage(B(iso).Get()));
    EXPECT_EQ(ReadAll(iso), ReadAll(disc));
}

// The burn dialog's cancel, pressed on its own thread while a used disc is
// blanked before a write (as the blank starts, or while it runs): the blank
// ends, nothing is written, and the write fails.
TEST_F(PseudoDriveServer, CancelPressedWhileAUsedDiscIsBlankedStopsTheWrite)
{
    std::string iso = MakeIso("blank-cancel.iso");
    // Together with the two loops inside, this makes eight runs: two moments of cancelling, two
    // burners, and image or folder.
    for (LONG cancelAt : {1, 2}) {
        for (IBurner* burner : {starBurn.Get(), winBurn.Get()}) {
            for (bool folder : {false, true}) {
                SCOPED_TRACE((burner == starBurn.Get() ? "StarBurn" : "WinBurn") +
                             std::string(folder ? " folder" : " image") + ", cancel at erase state " +
                             std::to_string(cancelAt));
                // The run before leaves the disc empty, so it is filled again each time; on a
                // blank disc there might be no erase to cancel.
                std::ofstream(disc) << std::string(8192, 'u');
                // The callback holds copies of what it captures, so the flag is shared through a
                // pointer to let the test read it. It also limits the cancel to one press, as
                // state 2 can come several times.
                auto pressed = std::make_shared<int>(0);
                auto erase = com::MakeObject<fixture::EraseSink>();
                erase->onState = [=](LONG state) {
                    if (state != cancelAt || *pressed) return;
                    *pressed = 1;
                    std::thread([burner] { EXPECT_EQ(S_OK, burner->CancelWrite()); }).join();
                };
                ASSERT_EQ(S_OK, burner->SetEraseEvents(erase.Get(), 0));
                HRESULT hr = folder ? burner->WriteFolder(B(fixture::TinyDvdFolder()).Get())
                                    : burner->WriteImage(B(iso).Get());
                // Proves that the erase state really came up. Otherwise the failed write could
                // have another cause.
                EXPECT_EQ(1, *pressed);
                EXPECT_TRUE(FAILED(hr));
                // The old content is gone and nothing new was written.
                EXPECT_EQ(0u, ReadAll(disc).size());
            }
        }
    }
    // The cancel of one write does not stop the next.
    for (IBurner* burner : {starBurn.Get(), winBurn.Get()}) {
        // A plain sink takes the place of the cancelling one. The disc is empty for the first of
        // these writes and holds data for the second.
        ASSERT_EQ(S_OK, burner->SetEraseEvents(com::MakeObject<fixture::EraseSink>().Get(), 0));
        ASSERT_EQ(S_OK, burner->WriteImage(B(iso).Get()));
        EXPECT_EQ(ReadAll(iso), ReadAll(disc));
    }
}

TEST_F(PseudoDriveServer, BadInputGivesFailuresAndLeavesNothingBehind)
{
    ComPtr<IISOMaker> maker;
    ASSERT_EQ(S_OK, manager.As(IID_IISOMaker, maker));
    std::string iso = temp.File("bad.iso");
    base::Bstr label(u"X");
    EXPECT_EQ(E_FAIL, maker->MakeIso(B(temp.File("no-such-folder")).Get(), B(iso).Get(), label.Get(), nullptr));
    EXPECT_FALSE(std::ifstream(iso).good());
    // The source is good this time, but the parent folders of the target do not exist.
    EXPECT_EQ(E_FAIL, maker->MakeIso(B(fixture::TinyDvdFolder()).Get(), B(temp.File("missing/dir/x.iso")).Get(),
                                     label.Get(), nullptr));
    EXPECT_EQ(E_FAIL, starBurn->MakeIsoFromFolder(B(temp.File("no-such-folder")).Get(), B(iso).Get()));
    EXPECT_FALSE(std::ifstream(iso).good());

    // One sector and one byte: 2049 is not a multiple of 2048, so this can't be a whole image.
    std::ofstream(temp.File("odd.iso")) << std::string(2049, 'o');
    for (IBurner* burner : {starBurn.Get(), winBurn.Get()}) {
        EXPECT_EQ(E_FAIL, burner->WriteImage(B(temp.File("none.iso")).Get()));
        EXPECT_EQ(E_FAIL, burner->WriteImage(B(temp.File("odd.iso")).Get()));
        EXPECT_TRUE(FAILED(burner->WriteFolder(B(temp.File("no-such-folder")).Get())));
        EXPECT_EQ(E_INVALIDARG, burner->WriteImage(nullptr));
    }
    // Checked after all the failed writes of both burners: not one of them may have touched the
    // disc.
    EXPECT_EQ(0u, ReadAll(disc).size());
}

} // namespace
