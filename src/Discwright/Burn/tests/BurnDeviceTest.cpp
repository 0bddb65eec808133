// Burner devices, their discs, the disc check and the jobs, against the real
// burning server on pseudo-drives (and a burner double for the media kinds a
// pseudo-drive cannot hold).
#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "Burn/BurnDevice.h"
#include "BurnTestSupport.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "starburn/OpticalDrive.h"
#include "testing/DvdNavProbe.h"
#include "testing/TestSupport.h"

namespace {

using namespace burn;
using burntest::BurnerDouble;

std::u16string W(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the label from the UDF side of the image, which can differ from the ISO 9660 one that
// isoinfo prints. An image that cannot be opened or has no UDF volume information gives an empty
// string.
std::string UdfVolumeId(const std::string& image)
{
    dvd_reader_t* dvd = DVDOpen(image.c_str());
    if (!dvd) return {};
    // Room for 32 characters; the zero fill keeps the text terminated.
    char id[33] = {};
    unsigned char set[128] = {};
    const int ok = DVDUDFVolumeInfo(dvd, id, sizeof id, set, sizeof set);
    DVDClose(dvd);
    return ok == 0 ? id : std::string();
}

// Gives each test two pseudo-drives backed by files in its own temporary folder, enumerated
// through engine 0. Device 0 stands on discA and device 1 on discB, so a test can look at a file
// to see what its drive did.
class BurnerDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        discA = temp.File("a.iso");
        discB = temp.File("b.iso");
        setenv(starburn::kPseudoDriveSetting, ("stdio:" + discA + ";stdio:" + discB).c_str(), 1);
        // Another count than two means real drives are in the list, and the tests must not touch
        // those. An empty list is not skipped: it fails later, where the tests expect two burners.
        if (!starburn::ListDriveAddresses().empty() && starburn::ListDriveAddresses().size() != 2)
            GTEST_SKIP() << "this machine has an optical drive";
        ASSERT_TRUE(LoadBurnServer());
        devices.CurrentEngine = devices.GetEngine(0);
        devices.Enumerate(devices.CurrentEngine.Get());
    }
    // GoogleTest runs this even when SetUp skipped or failed, so the server may not have been
    // loaded.
    void TearDown() override
    {
        // The burners and the engine come from the server, so they are let go before it is
        // released.
        devices.Clear();
        devices.CurrentEngine.Reset();
        ReleaseBurnServer();
        unsetenv(starburn::kPseudoDriveSetting);
    }

    testsupport::TempFolder temp;
    std::string discA, discB;
    TBurnDevice devices;
};

TEST_F(BurnerDevices, EnginesAreThoseThatExistHereAndBurnersAreNamedByTheirPath)
{
    ASSERT_EQ(2, devices.EngineCount()); // no Nero on Linux
    std::vector<std::u16string> names;
    for (int i = 0; i < devices.EngineCount(); ++i) {
        base::Bstr name;
        ASSERT_EQ(S_OK, devices.GetEngine(i)->GetName(name.Out()));
        names.push_back(name.Str());
    }
    // The order matters: the engine switching test relies on 0 being WinBurn and 1 being StarBurn.
    EXPECT_EQ((std::vector<std::u16string>{u"WinBurn", u"StarBurn"}), names);
    EXPECT_FALSE(devices.GetEngine(2));
    EXPECT_FALSE(devices.GetEngine(-1));

    ASSERT_EQ(2, devices.Count());
    EXPECT_EQ(W("stdio:" + discA), devices.Devices(0)->Name);
    EXPECT_EQ(W("stdio:" + discB), devices.Devices(1)->Name);
    // An index past either end gives null, as an unknown path does in FindDevice.
    EXPECT_EQ(nullptr, devices.Devices(2));
    EXPECT_EQ(nullptr, devices.Devices(-1));
    EXPECT_EQ(devices.Devices(1), devices.FindDevice(W("stdio:" + discB)));
    EXPECT_EQ(nullptr, devices.FindDevice(u"/dev/sr9"));
    EXPECT_FALSE(devices.Devices(0)->ProductName().empty());
    EXPECT_TRUE(devices.GetBurner(1));
    EXPECT_FALSE(devices.GetBurner(2));

    // Enumerating without an engine empties the list instead of keeping the old burners.
    devices.Enumerate(nullptr);
    EXPECT_EQ(0, devices.Count());
}

TEST(BurnServerLoading, AMissingServerLeavesNoEnginesAndNoBurners)
{
    EXPECT_FALSE(LoadBurnServer(u"NoSuchServer.dll"));
    EXPECT_FALSE(BurnEngineMgr);
    TBurnDevice devices;
    EXPECT_EQ(0, devices.EngineCount());
    EXPECT_FALSE(devices.GetEngine(0));
    EXPECT_FALSE(devices.GetBurner(0));
    // GetEngine(0) is null here, so this is again an enumeration without an engine.
    devices.Enumerate(devices.GetEngine(0).Get());
    EXPECT_EQ(0, devices.Count());
}

// The disc check's codes for what a real pseudo-drive can hold: a blank disc,
// one too small for the output, one holding data, and no disc at all.
TEST_F(BurnerDevices, DiscCheckOfAPseudoDrive)
{
    TDevice& device = *devices.Devices(0);
    device.Disc.WaitLoad();
    EXPECT_TRUE(device.HasMedia());
    EXPECT_TRUE(device.Disc.IsWritable());
    EXPECT_FALSE(device.Disc.HasData());
    EXPECT_EQ(dcReady, CheckDevice(&device, 5000000));
    const std::int64_t capacity = device.Disc.DiscTotalSpace();
    // 2295104 sectors of 2048 bytes are 4700372992 bytes. An output of exactly that size still
    // fits; one byte more does not.
    EXPECT_EQ(2295104ll * 2048, capacity);
    EXPECT_EQ(dcReady, CheckDevice(&device, capacity));
    EXPECT_EQ(dcSpaceNotEnough, CheckDevice(&device, capacity + 1));

    // The file is the medium, so these 16 sectors (32768 bytes) put data on the disc behind the
    // device's back. HasData must notice without a new enumeration.
    std::ofstream(discA) << std::string(2048 * 16, 'd');
    EXPECT_TRUE(device.Disc.HasData());
    EXPECT_FALSE(device.Disc.IsClosedWithData()); // DVD+RW can be erased
    // With a need of 0 bytes, lack of space cannot be what decides the code.
    EXPECT_EQ(dcHasData, CheckDevice(&device, 0));

    device.Eject();
    EXPECT_FALSE(device.HasMedia());
    EXPECT_EQ(dcNoDisc, CheckDevice(&device, 0));
    EXPECT_EQ(dcNoDisc, CheckDevice(nullptr, 0));
}

// The media kinds a pseudo-drive cannot hold, through a burner double.
TEST(DiscCheck, EachMediaKindGivesItsCode)
{
    // The type, supported, blank and capacity fields set up the double; writable, closedWithData
    // and code are what the device and the check must answer.
    struct Case {
        const char* what;
        LONG type;
        LONG supported;
        bool blank;
        ULONGLONG capacity;
        bool writable;
        bool closedWithData;
        int code;
    };
    // Bits 0 to 30 set: the drive claims every kind. A kind's bit is 1 shifted by its MEDIA_TYPE
    // value, so the DVD-R row below, whose mask has only the DVD+R bit, is not writable although
    // the disc is blank.
    const LONG all = 0x7FFFFFFF;
    const Case cases[] = {
        {"no medium", MEDIA_TYPE_UNKNOWN, all, true, 0, false, false, dcNoDisc},
        {"CD-R", MEDIA_TYPE_CDR, all, true, 700000000, true, false, dcNotDvd},
        {"DVD-ROM even when the mask claims it", MEDIA_TYPE_DVDROM, all, false, 4700000000, false, false,
         dcCannotWrite},
        {"BD-ROM even when the mask claims it", MEDIA_TYPE_BDROM, all, false, 25000000000, false, false, dcCannotWrite},
        {"DVD-R the drive cannot write", MEDIA_TYPE_DVDDASHR, 1 << MEDIA_TYPE_DVDPLUSR, true, 4700000000, false, false,
         dcCannotWrite},
        {"blank DVD-R", MEDIA_TYPE_DVDDASHR, all, true, 4700000000, true, false, dcReady},
        {"DVD-R holding data", MEDIA_TYPE_DVDDASHR, all, false, 4700000000, true, true, dcClosedWithData},
        {"DVD+R DL holding data", MEDIA_TYPE_DVDPLUSR_DUALLAYER, all, false, 8500000000, true, true, dcClosedWithData},
        {"DVD-RW holding data", MEDIA_TYPE_DVDDASHRW, all, false, 4700000000, true, false, dcHasData},
        {"BD-R holding data", MEDIA_TYPE_BDR, all, false, 25000000000, true, true, dcClosedWithData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto burner = com::MakeObject<BurnerDouble>();
        burner->mediaType = c.type;
        burner->supported = c.supported;
        burner->blank = c.blank;
        burner->capacity = c.capacity;
        TDevice device(u"/dev/sr0", com::ComPtr<IBurner>(burner.Get()));
        EXPECT_EQ(c.writable, device.Disc.IsWritable());
        EXPECT_EQ(c.closedWithData, device.Disc.IsClosedWithData());
        // 1000 bytes fit on each medium listed except the missing one, whose capacity is 0. That
        // row must still give dcNoDisc, so the missing disc is reported ahead of the missing
        // space.
        EXPECT_EQ(c.code, CheckDevice(&device, 1000));
    }
    // A device without a burner must answer with empty values and refuse the job, not fail on the
    // null pointer.
    TDevice empty(u"/dev/sr1", nullptr);
    EXPECT_FALSE(empty.Disc.IsWritable());
    EXPECT_FALSE(empty.Disc.HasData());
    EXPECT_EQ(0, empty.Disc.DiscTotalSpace());
    EXPECT_EQ(u"", empty.ProductName());
    EXPECT_FALSE(empty.BurnFolderToDisc(u"/nowhere", u"X"));
}

// Burns to the second drive and reads the result back from its file, with a DVD navigator for the
// structure and separate readers for the two labels.
TEST_F(BurnerDevices, FolderJobBurnsAPlayableDiscWithTheLabelMappedForIso9660Only)
{
    const std::string& folder = burntest::TinyDvdFolder();
    ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
    TDevice& device = *devices.Devices(1);
    ASSERT_TRUE(device.BurnFolderToDisc(W(folder), u"My Disc-1"));

    testsupport::DvdNavProbe probe;
    ASSERT_TRUE(probe.Open(discB));
    EXPECT_EQ(1, probe.TitleCount());
    EXPECT_EQ(2, probe.ChapterCount(1));
    std::string pvd;
    ASSERT_TRUE(testsupport::Run({"isoinfo", "-d", "-i", discB}, &pvd));
    // "My Disc-1" becomes MY_DISC_1: letters in upper case, the blank and the hyphen as
    // underscores. The UDF label below keeps the text as given.
    EXPECT_NE(std::string::npos, pvd.find("Volume id: MY_DISC_1")) << pvd;
    EXPECT_EQ("My Disc-1", UdfVolumeId(discB));
    EXPECT_EQ(dcHasData, CheckDevice(&device, 0));
    EXPECT_EQ(0u, ReadAll(discA).size()); // the other drive was left alone

    // A folder that is no DVD-Video folder is refused, and reported so.
    EXPECT_FALSE(device.BurnFolderToDisc(W(temp.File("missing")), u"X"));
}

TEST_F(BurnerDevices, ImageJobReportsWhetherTheImageWasMade)
{
    const std::string& folder = burntest::TinyDvdFolder();
    ASSERT_FALSE(folder.empty());
    // One job object serves all three runs, so the failures after the first success also show that
    // an old result is not carried over.
    TThreadTreeToIMG job;
    const std::string iso = temp.File("out.iso");
    job.Setup(W(folder), W(iso), u"Holiday", BurnEngineMgr.Get(), nullptr);
    job.WaitPumping();
    ASSERT_TRUE(job.Result());
    testsupport::DvdNavProbe probe;
    ASSERT_TRUE(probe.Open(iso));
    EXPECT_EQ(2, probe.ChapterCount(1));

    // No image can be made of a missing folder: the job must say so.
    job.Setup(W(temp.File("missing")), W(temp.File("bad.iso")), u"Holiday", BurnEngineMgr.Get(), nullptr);
    job.WaitPumping();
    EXPECT_FALSE(job.Result());
    // Nor without an image maker.
    auto notAMaker = com::MakeObject<BurnerDouble>();
    // The double is a burner, passed where the job expects an object that can make images.
    job.Setup(W(folder), W(temp.File("none.iso")), u"Holiday", notAMaker.Get(), nullptr);
    job.WaitPumping();
    EXPECT_FALSE(job.Result());
}

// The engine fallback: the device gets the other engine's burner of the same
// drive, found by its path.
TEST_F(BurnerDevices, SwitchingTheEngineKeepsTheDriveByItsPath)
{
    // SwitchEngine exchanges the burner inside this same TDevice, so the reference is used on
    // through both switches.
    TDevice& device = *devices.Devices(1);
    ASSERT_TRUE(devices.SwitchEngine(1, device));
    EXPECT_EQ(1, devices.CurrentEngineIndex);
    EXPECT_EQ(W("stdio:" + discB), DrivePathOf(device.Burner.Get()));
    base::Bstr name;
    ASSERT_EQ(S_OK, devices.CurrentEngine->GetName(name.Out()));
    EXPECT_EQ(u"StarBurn", name.Str());
    ASSERT_TRUE(devices.SwitchEngine(0, device));
    EXPECT_EQ(W("stdio:" + discB), DrivePathOf(device.Burner.Get()));

    // A drive that the other engine does not have: nothing changes.
    auto burner = com::MakeObject<BurnerDouble>();
    TDevice stranger(u"/dev/sr7", com::ComPtr<IBurner>(burner.Get()));
    EXPECT_FALSE(devices.SwitchEngine(1, stranger));
    // Still 0 from the switch back above: a failed switch must leave the index, and the stranger's
    // own burner, as they were.
    EXPECT_EQ(0, devices.CurrentEngineIndex);
    EXPECT_EQ(burner.Get(), stranger.Burner.Get());
    // Only engines 0 and 1 exist, so 5 is refused even for a known drive.
    EXPECT_FALSE(devices.SwitchEngine(5, device));
}

// A job that stays in Execute until the test sets release, so that the test decides how long it
// counts as running.
class CountingJob final : public TBurnThread {
public:
    // Joins here and not in the base class: the thread uses this class's members, which are gone
    // by the time a base destructor runs.
    ~CountingJob() override { Join(); }
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    // Needs no atomic, since it is set before Start and not changed afterwards.
    bool fail = false;

protected:
    void Execute() override
    {
        ++runs;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Thrown after the run was counted, so failed runs count in runs too.
        if (fail) throw std::runtime_error("failed");
    }
};

TEST(BurnJobs, StartingARunningJobDoesNothingAndAFailedRunStillEnds)
{
    for (bool fail : {false, true}) {
        CountingJob job;
        job.fail = fail;
        std::atomic<int> finishes{0};
        // The counter is declared after the job and so destroyed before it. Waiting for both
        // finishes below keeps the callback from touching it once it is gone.
        job.OnFinish = [&] { ++finishes; };
        // A job that was never started counts as finished.
        EXPECT_TRUE(job.Finished());
        job.Start();
        // Certain whatever the timing, because release is still false and Execute cannot return.
        EXPECT_FALSE(job.Finished());
        job.Start(); // still running: ignored
        // Stays true, so the second run ends without waiting.
        job.release = true;
        job.WaitPumping();
        EXPECT_EQ(1, job.runs);
        job.Start(); // idle again: runs anew
        job.WaitPumping();
        EXPECT_EQ(2, job.runs);
        while (finishes < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(2, finishes);
    }
}

TEST(BurnJobs, AnExceptionInAFolderWriteReportsFailure)
{
    auto burner = com::MakeObject<BurnerDouble>();
    TDevice device(u"/dev/sr0", com::ComPtr<IBurner>(burner.Get()));
    EXPECT_TRUE(device.BurnFolderToDisc(u"/dvd", u"A"));
    burner->throwOnWrite = true;
    EXPECT_FALSE(device.BurnFolderToDisc(u"/dvd", u"A"));
    // The throwing write is counted as well: the second call did reach the burner, and its
    // exception came back as false.
    EXPECT_EQ(2, burner->writes);
}

} // namespace
