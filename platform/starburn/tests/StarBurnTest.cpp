/*
 * Exercises the burner functions and the drive class beneath them against a pseudo drive, whose
 * disc is an ordinary file in a temporary folder. The fixture names that file in an environment
 * setting, opens a grabber on it and collects the grabber's notifications in an Events object.
 * Tests then write, blank, lock or eject, and compare the file's bytes, the reported disc state
 * and the recorded events. The cancel test bypasses the grabber and opens its own drive on a
 * second file, because it needs a track source that can call back into the drive.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "starburn/OpticalDrive.h"
#include "starburn/StarBurn.h"
#include "testing/TestSupport.h"

namespace {

// A file that cannot be opened yields an empty string, the same result as an empty file.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Events {
    std::vector<ULONG> numbers;
    std::vector<ULONGLONG> left;
    static void Callback(ULONG number, void* context, void* special1, void* special2)
    {
        auto* self = static_cast<Events*>(context);
        self->numbers.push_back(number);
        // special2 is read as a 64-bit count only for progress events; for other numbers nothing
        // is assumed about what it points to. The count is in sectors still to write, so a
        // 40-sector track starts at 40 and ends at 0.
        if (number == SB_CN_WRITE_PROGRESS) self->left.push_back(*static_cast<ULONGLONG*>(special2));
    }
};

class PseudoDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        disc = temp.File("disc.iso");
        address = "stdio:" + disc;
        // The value has two entries split by a semicolon: a bare "stdio:" without a path, then the
        // real address. The listing test relies on both.
        setenv(starburn::kPseudoDriveSetting, ("stdio:;" + address).c_str(), 1);
        ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_CreateEx(&grabber, &failure, address.c_str(),
                                                                  &Events::Callback, &events, 0))
            << failure.text;
    }
    void TearDown() override
    {
        StarBurn_Destroy(&grabber);
        // The environment belongs to the whole process, so a setting left behind would reach later
        // tests.
        unsetenv(starburn::kPseudoDriveSetting);
    }
    std::string MakeTrackFile(size_t sectors)
    {
        std::string path = temp.File("track.bin");
        std::string bytes(sectors * 2048, '\0');
        // 2048 * 7 is a multiple of 256, so i * 7 alone would make every sector identical. Adding
        // the sector number tells them apart: sector 0 starts with byte 0, sector 1 with 1. A
        // misplaced or repeated sector then shows up in the comparison, up to 256 sectors.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 2048);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    ULONG DiscType()
    {
        ULONG type = 99;
        // EXPECT is needed here: gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetInsertedDiscType(grabber, &failure, &type));
        return type;
    }

    testsupport::TempFolder temp;
    std::string disc, address;
    void* grabber = nullptr;
    STARBURN_FAILURE failure{};
    // The grabber is given this object's address, so it must outlive the grabber; TearDown
    // destroys the grabber before the members go.
    Events events;
};

TEST_F(PseudoDriveTest, SettingListsPseudoDrivesAsBlankDvdPlusRw)
{
    auto all = starburn::ListDriveAddresses();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(address, all.back()); // the empty "stdio:" entry is skipped
    EXPECT_EQ(1, std::count(all.begin(), all.end(), address));

    EXPECT_EQ(SB_DISC_DVDPLUSRW, DiscType());
    STARBURN_SUPPORTED_MEDIA media;
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetAdvancedSupportedMediaFormats(grabber, &failure, &media));
    EXPECT_TRUE(media.dvdPlusRW);
    EXPECT_FALSE(media.cdR);
    STARBURN_DISC_INFORMATION info;
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetDiscInformation(grabber, &failure, &info));
    EXPECT_EQ(SB_DISC_STATUS_BLANK, info.discStatus);
    // Each starts at a value that differs from the expected one, so a call that succeeds without
    // writing its result is caught.
    ULONGLONG freeBytes = 0, usedBytes = 1;
    EXPECT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetDiscFreeSpace(grabber, &failure, &freeBytes));
    EXPECT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace(grabber, &failure, &usedBytes));
    EXPECT_EQ(2295104ull * 2048, freeBytes);
    EXPECT_EQ(0u, usedBytes);
    char vendor[1024], product[1024], revision[1024];
    ULONG cache;
    EXPECT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetDeviceInformation(grabber, vendor, product, revision, &cache));
    EXPECT_STRNE("", vendor);
}

TEST_F(PseudoDriveTest, TrackWriteLandsInTheFileWithProgressAndBlankEmptiesIt)
{
    std::string track = MakeTrackFile(40);
    ASSERT_EQ(SB_SUCCESS,
              StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile(grabber, &failure, track.c_str(), 1, 0, 0, 1, 5))
        << failure.text;
    EXPECT_EQ(ReadAll(track), ReadAll(disc));
    EXPECT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_CloseSession(grabber, &failure));
    ASSERT_GE(events.numbers.size(), 3u);
    EXPECT_EQ(SB_CN_WRITE_BEGIN, events.numbers.front());
    // Checked after CloseSession, so closing must not send any notification of its own.
    EXPECT_EQ(SB_CN_WRITE_END, events.numbers.back());
    ASSERT_FALSE(events.left.empty());
    EXPECT_EQ(40u, events.left.front());
    EXPECT_EQ(0u, events.left.back());
    // Walking backwards in ascending order means the count never rises during the write; equal
    // neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(events.left.rbegin(), events.left.rend()));

    STARBURN_DISC_INFORMATION info;
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetDiscInformation(grabber, &failure, &info));
    EXPECT_EQ(SB_DISC_STATUS_COMPLETE, info.discStatus);
    EXPECT_TRUE(info.isErasable);
    ULONGLONG used = 0;
    StarBurn_CdvdBurnerGrabber_GetDiscUsedSpace(grabber, &failure, &used);
    EXPECT_EQ(40u * 2048, used);

    // Drops the write's events so the exact comparison below sees only those of the blank.
    events.numbers.clear();
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_Blank(grabber, &failure, 1));
    EXPECT_EQ((std::vector<ULONG>{SB_CN_DVDPLUSRW_FORMAT_BEGIN, SB_CN_DVDPLUSRW_FORMAT_END}), events.numbers);
    EXPECT_EQ(0u, ReadAll(disc).size());
}

TEST_F(PseudoDriveTest, TrayAndLock)
{
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_Lock(grabber, &failure));
    EXPECT_NE(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_Eject(grabber, &failure));
    // The lock has to be released first, since the eject just above is refused while it holds.
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_Release(grabber, &failure));
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_Eject(grabber, &failure));
    EXPECT_EQ(SB_DISC_NONE, DiscType());
    STARBURN_DISC_INFORMATION info;
    EXPECT_NE(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_GetDiscInformation(grabber, &failure, &info));
    // No disc: a write waits its bounded time and gives up.
    std::string track = MakeTrackFile(1);
    EXPECT_NE(SB_SUCCESS,
              StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile(grabber, &failure, track.c_str(), 1, 0, 0, 1, 0));
    ASSERT_EQ(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_Load(grabber, &failure));
    EXPECT_EQ(SB_DISC_DVDPLUSRW, DiscType());
}

TEST_F(PseudoDriveTest, BadDriveAndBadTrackFail)
{
    void* other = nullptr;
    EXPECT_NE(SB_SUCCESS,
              StarBurn_CdvdBurnerGrabber_CreateEx(&other, &failure, "/dev/no-such-drive", nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, other);
    EXPECT_NE(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile(
                              grabber, &failure, temp.File("missing.iso").c_str(), 1, 0, 0, 1, 0));
    // 18 bytes, so the length is not a multiple of 2048.
    std::ofstream(temp.File("odd.iso")) << "not a whole sector";
    EXPECT_NE(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_TrackAtOnceFromFile(grabber, &failure,
                                                                         temp.File("odd.iso").c_str(), 1, 0, 0, 1, 0));
    // No track was written in this test, so there is no session to close.
    EXPECT_NE(SB_SUCCESS, StarBurn_CdvdBurnerGrabber_CloseSession(grabber, &failure));
}

// A source that asks the drive to stop once part of the track has gone.
class CancellingSource final : public starburn::TrackSource {
public:
    // Keeps a reference, so the drive must outlive the source.
    CancellingSource(starburn::OpticalDrive& drive, std::uint64_t sectors) : m_drive(drive), m_sectors(sectors) {}
    std::uint64_t Size() const override { return m_sectors * 2048; }
    bool Read(void* buffer, std::size_t size, std::string*) override
    {
        memset(buffer, 0x5A, size);
        // Counts calls, not sectors, and still reports success, so the write ends because of the
        // cancel and not because of a failed read.
        if (++m_reads == 10) m_drive.Cancel();
        return true;
    }

private:
    starburn::OpticalDrive& m_drive;
    std::uint64_t m_sectors;
    // Never reset: a source used for a second write carries its count on.
    int m_reads = 0;
};

TEST_F(PseudoDriveTest, CancelStopsARunningWriteAndTheDriveStaysUsable)
{
    std::string error;
    auto drive = starburn::OpticalDrive::Open("stdio:" + temp.File("other.iso"), &error);
    ASSERT_TRUE(drive) << error;
    // 204,800,000 bytes: the tenth read comes before the end as long as each takes fewer than
    // 10000 sectors.
    CancellingSource source(*drive, 100000);
    EXPECT_FALSE(drive->WriteTrack(source, {}, nullptr, &error));
    EXPECT_EQ("cancelled", error);
    EXPECT_LT(ReadAll(temp.File("other.iso")).size(), 100000u * 2048);

    // The cancel stays in force for the steps after it (a blank, a write)
    // until the owner of the next operation clears it.
    CancellingSource small(*drive, 5);
    EXPECT_FALSE(drive->Erase(true, nullptr, &error));
    EXPECT_EQ("cancelled", error);
    EXPECT_FALSE(drive->WriteTrack(small, {}, nullptr, &error));
    EXPECT_EQ("cancelled", error);
    // The refused erase must leave the data of the interrupted write in place.
    EXPECT_FALSE(ReadAll(temp.File("other.iso")).empty());
    drive->ClearCancel();
    EXPECT_TRUE(drive->WriteTrack(small, {}, nullptr, &error)) << error;
}

} // namespace
