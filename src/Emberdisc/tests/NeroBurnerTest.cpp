// The Nero engine and burner against a library the tests build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>

#include "BurnEngines.h"
#include "BurnerNero.h"
#include "DvdFixture.h"
#include "Sinks.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"

namespace {

using com::ComPtr;
using emberdisc::CBurnEngineNero;

// Exercises the Nero engine, and the burner it hands out, against NeroFake.so, which is found next
// to the test module. The fixture names a file through the environment that plays the disc; the
// tests burn or erase through IBurner and then read that file back. Sinks registered on the burner
// record progress and erase states, and LastImage asks the loaded library which image it was
// given. The environment belongs to the whole process, so SetUp resets it before each fixture test
// creates its engine.
std::string FakeLibrary()
{
    return testsupport::TestModuleFolder() + "/NeroFake.so";
}

// The image path the fake library was last asked to burn.
std::string LastImage()
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this reads the state of
    // the instance the engine uses. The handle still counts as a reference, hence the dlclose
    // below.
    void* handle = dlopen(FakeLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return {};
    auto last = reinterpret_cast<const char* (*)()>(dlsym(handle, "NeroFakeLastImage"));
    // Copied into a string before dlclose, because the characters belong to the library.
    std::string path = last ? last() : "";
    dlclose(handle);
    return path;
}

class NeroBurner : public ::testing::Test {
protected:
    void SetUp() override
    {
        disc = temp.File("nero-disc.iso");
        setenv("NEROFAKE_DISC", disc.c_str(), 1);
        // Undoes what DeviceThatWritesNoKnownDiscIsNotKept sets, since a variable outlives the
        // test that set it.
        unsetenv("NEROFAKE_MEDIA");
    }
    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    // After a failure the result may therefore be null.
    ComPtr<IBurner> Burner()
    {
        engine = com::MakeObject<CBurnEngineNero>(FakeLibrary());
        EXPECT_TRUE(engine->Probe());
        ComPtr<IBurner> burner;
        EXPECT_EQ(S_OK, engine->GetBurner(0, burner.Out()));
        return burner;
    }
    std::string Image(size_t sectors)
    {
        std::string path = temp.File("image.iso");
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the path is returned. Image(40) holds 81,920 bytes.
        std::ofstream(path, std::ios::binary) << std::string(sectors * 2048, 'i');
        return path;
    }

    testsupport::TempFolder temp;
    std::string disc;
    ComPtr<CBurnEngineNero> engine;
};

// Depends on the machine: it fails wherever the default path leads to an installed Nero.
TEST(NeroEngine, IsNotFoundWhenNeroIsNotInstalled)
{
    auto engine = com::MakeObject<CBurnEngineNero>(emberdisc::DefaultNeroLibraryPath());
    EXPECT_FALSE(engine->Probe());
}

TEST_F(NeroBurner, DeviceIsDescribedFromTheLibrarysList)
{
    ComPtr<IBurner> burner = Burner();
    ASSERT_TRUE(burner);
    base::Bstr path, vendor, product;
    ASSERT_EQ(S_OK, burner->GetDrivePath(path.Out()));
    EXPECT_EQ(u"E:", path.Str());
    ASSERT_EQ(S_OK, burner->GetVendor(vendor.Out()));
    EXPECT_EQ(u"ACME", vendor.Str());
    ASSERT_EQ(S_OK, burner->GetProduct(product.Out()));
    EXPECT_EQ(u"DVDWriter 9", product.Str());
    LONG mask = 0, kind = 0;
    ASSERT_EQ(S_OK, burner->GetSupportedMedia(&mask));
    EXPECT_EQ((1 << MEDIA_TYPE_DVDPLUSR) | (1 << MEDIA_TYPE_DVDPLUSRW), mask);
    ASSERT_EQ(S_OK, burner->GetMediaKind(&kind));
    EXPECT_EQ(MEDIA_TYPE_DVDPLUSRW, kind);
    ULONGLONG total = 0;
    ASSERT_EQ(S_OK, burner->GetTotalSpace(&total));
    // 4,700,372,992 bytes, which needs the 64-bit product that the ull suffix gives.
    EXPECT_EQ(2295104ull * 2048, total);
    EXPECT_EQ(E_NOTIMPL, burner->Lock());
    EXPECT_EQ(E_NOTIMPL, burner->EnableMcn());
    // The disc's blank state goes through the StarBurn kit, which has no drive "E:".
    VARIANT_BOOL blank;
    EXPECT_EQ(E_FAIL, burner->IsBlank(&blank));
}

TEST_F(NeroBurner, DeviceThatWritesNoKnownDiscIsNotKept)
{
    setenv("NEROFAKE_MEDIA", "1", 1);
    auto engine = com::MakeObject<CBurnEngineNero>(FakeLibrary());
    EXPECT_TRUE(engine->Probe());
    // Starts at -1 so that a 0 can only come from the call.
    LONG count = -1;
    ASSERT_EQ(S_OK, engine->GetBurnerCount(&count));
    EXPECT_EQ(0, count);
}

TEST_F(NeroBurner, ImageBurnsWithProgressAndTheProcessesFirstHundredIsReportedAsZero)
{
    ComPtr<IBurner> burner = Burner();
    auto sink = com::MakeObject<fixture::BurnSink>();
    ASSERT_EQ(S_OK, burner->SetBurnEvents(sink.Get(), 0));
    std::string image = Image(40);
    EXPECT_EQ(S_OK, burner->CancelWrite()); // before the burn: no effect on it
    ASSERT_EQ(S_OK, burner->WriteImage(base::Bstr(base::Utf8ToUtf16(image)).Get()));
    EXPECT_EQ(fixture::ReadAll(image), fixture::ReadAll(disc));
    ASSERT_FALSE(sink->percents.empty());
    // No test above burns, so in gtest's default order this is the first burn of the process. Its
    // last report is expected as 0, that of the second burn below as 100.
    EXPECT_EQ(0, sink->percents.back());

    // The disc now holds data: the library asks, and the burner erases first.
    auto erase = com::MakeObject<fixture::EraseSink>();
    ASSERT_EQ(S_OK, burner->SetEraseEvents(erase.Get(), 0));
    // Emptied so that back() below can only be a report of the second burn.
    sink->percents.clear();
    ASSERT_EQ(S_OK, burner->WriteImage(base::Bstr(base::Utf8ToUtf16(image)).Get()));
    EXPECT_EQ((std::vector<LONG>{1, 2}), erase->states);
    EXPECT_EQ(100, sink->percents.back());
}

TEST_F(NeroBurner, CancelDuringTheBurnFailsIt)
{
    ComPtr<IBurner> burner = Burner();
    auto sink = com::MakeObject<fixture::BurnSink>();
    // A raw pointer keeps the sink from owning the burner it is registered with, which could form
    // a reference cycle. The local ComPtr keeps the burner alive during the call.
    IBurner* raw = burner.Get();
    sink->onFirst = [raw] { raw->CancelWrite(); };
    ASSERT_EQ(S_OK, burner->SetBurnEvents(sink.Get(), 0));
    EXPECT_EQ(E_FAIL, burner->WriteImage(base::Bstr(base::Utf8ToUtf16(Image(200))).Get()));
}

TEST_F(NeroBurner, FolderIsBurnedFromAWholeImageInAPrivateFolder)
{
    const std::string& folder = fixture::TinyDvdFolder();
    ASSERT_FALSE(folder.empty());
    ComPtr<IBurner> burner = Burner();
    auto erase = com::MakeObject<fixture::EraseSink>();
    ASSERT_EQ(S_OK, burner->Erase()); // no sink yet: nothing told
    ASSERT_EQ(S_OK, burner->SetEraseEvents(erase.Get(), 0));
    ASSERT_EQ(S_OK, burner->SetFullErase(1));
    ASSERT_EQ(S_OK, burner->EraseMedia());
    // Exactly one pair of states: the Erase() before the sink was registered left no trace.
    EXPECT_EQ((std::vector<LONG>{1, 2}), erase->states);

    ASSERT_EQ(S_OK, burner->WriteFolder(base::Bstr(base::Utf8ToUtf16(folder)).Get()));
    std::string image = LastImage();
    EXPECT_EQ("nero.iso", base::FileNameOf(image));
    std::string privateFolder = base::FolderOf(image);
    EXPECT_NE(base::FolderOf(privateFolder + "/"), std::string("/tmp"));
    EXPECT_NE(std::string::npos, privateFolder.find("emberdisc-nero-"));
    EXPECT_FALSE(std::ifstream(image).good()); // removed with its folder
    // TinyDvdFolder has one title with two chapters, hence a single 2.
    EXPECT_EQ((std::vector<int>{2}), fixture::TitleChapters(disc));

    // A folder that gives no image is never burned.
    std::string before = fixture::ReadAll(disc);
    EXPECT_EQ(E_FAIL, burner->WriteFolder(base::Bstr(base::Utf8ToUtf16(temp.File("nothing"))).Get()));
    // An unchanged image path shows that the library got no new burn request, and the disc
    // comparison that nothing was written.
    EXPECT_EQ(image, LastImage());
    EXPECT_EQ(before, fixture::ReadAll(disc));
}

} // namespace
