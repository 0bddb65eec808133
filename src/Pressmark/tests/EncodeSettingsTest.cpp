/*
 * Checks how disc options become an encode record and how that record is then sized to a disc.
 * RecordFor fills the defaults first and lays the options over them; the fitting test passes the
 * result to FitToDisc, which may lower its bit rate. Bit rates are compared exactly, so a change
 * in rounding or in a fixed rate shows up here.
 */
#include <gtest/gtest.h>

#include "EncodeSettings.h"

namespace {

using namespace pressmark;

EncodeRecord RecordFor(const DiscOptions& options)
{
    EncodeRecord record;
    FillEncodeDefaults(record);
    ApplyOptions(record, options);
    return record;
}

TEST(EncodeSettings, RecordLayoutAndDefaults)
{
    EncodeRecord record;
    FillEncodeDefaults(record);
    // Reading raw bytes pins each checked field to its offset, so moving a member or changing the
    // padding fails here. Offsets must stay multiples of four for the aligned read.
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
    auto word = [bytes](size_t at) { return *reinterpret_cast<const std::uint32_t*>(bytes + at); };
    EXPECT_EQ(word(0), 0x5632504Du);
    EXPECT_EQ(word(4), 720u);
    EXPECT_EQ(word(24), 5000000u);
    EXPECT_EQ(word(32), 6000000u);
    EXPECT_EQ(word(44), 0x32315659u);
    EXPECT_EQ(word(6248), 0x20334341u);
    EXPECT_EQ(word(6260), 320000u);
    EXPECT_EQ(word(12464), 0x3267706Du);
}

TEST(EncodeSettings, OptionsGiveFrameRateAspectAndFixedRates)
{
    struct Case {
        DiscOptions options;
        int height;
        double rate;
        int aspect;
        int format;
        int bitRate;
    };
    // The last row holds 5, 7 and 9 where the second holds 2, 1 and 2, and expects the same
    // results.
    const Case cases[] = {
        {{0, 1, 0, 1, 1}, 480, 29.97002997002997, 2, 2, 4800000},
        {{0, 2, 1, 2, 1}, 576, 25.0, 3, 1, 6400000},
        {{0, 5, 7, 9, 2}, 576, 25.0, 3, 1, 6400000},
    };
    for (const Case& c : cases) {
        EncodeRecord record = RecordFor(c.options);
        EXPECT_EQ(record.video.height, c.height);
        EXPECT_DOUBLE_EQ(record.video.frameRate, c.rate);
        EXPECT_EQ(record.video.aspect, c.aspect);
        EXPECT_EQ(record.video.videoFormat, c.format);
        EXPECT_EQ(record.video.bitRate, c.bitRate);
        EXPECT_EQ(record.video.maxBitRate, c.bitRate);
    }
}

TEST(EncodeSettings, EstimateOfOneHourAtQualityOne)
{
    EncodeRecord record = RecordFor({0, 1, 0, 1, 1});
    // 4800000 + 320000 bit/s is 640000 bytes a second, times 3600 seconds.
    EXPECT_EQ(EstimateBytes(record, 3600.0), 2304000000LL);
    EXPECT_EQ(EstimateBytes(record, 3600.0) / 1048576, 2197);
    record.videoDisabled = 1;
    // With the video off only 320000 bit/s remain: 320000 / 8 = 40000 bytes.
    EXPECT_EQ(EstimateBytes(record, 1.0), 40000);
}

TEST(EncodeSettings, FitToDiscLowersTheRateWithAFloor)
{
    const DiscOptions fit{0, 1, 0, 0, 1};
    EncodeRecord record = RecordFor(fit);
    // Both durations share the disc: 10860 seconds at 3142811 + 320000 bit/s come to about 4.7
    // billion bytes.
    FitToDisc(record, fit, 3 * 3600000LL, 60000);
    EXPECT_EQ(record.video.bitRate, 3142811);
    EXPECT_EQ(record.video.maxBitRate, 3142811);

    // Short projects keep 4.8 Mbit/s.
    record = RecordFor(fit);
    FitToDisc(record, fit, 3600000LL, 60000);
    EXPECT_EQ(record.video.bitRate, 4800000);

    // Titles count at most 4 hours: 40 hours get the 4-hour rate, and the
    // estimate shows they do not fit (the build refuses them).
    record = RecordFor(fit);
    FitToDisc(record, fit, 40 * 3600000LL, 0);
    EXPECT_EQ(record.video.bitRate, 2291536);
    EXPECT_GT(EstimateBytes(record, 40 * 3600.0), LimitsOf(1).capacity);

    // Never below the floor.
    record = RecordFor(fit);
    // Fourteen hours in all would leave about 426000 bit/s for video, so the floor takes over.
    FitToDisc(record, fit, 4 * 3600000LL, 10 * 3600000LL);
    EXPECT_EQ(record.video.bitRate, kMinFittedBitRate);

    // Dual layer holds more.
    const DiscOptions dual{0, 1, 0, 0, 2};
    record = RecordFor(dual);
    // The same durations need 6950400000 bytes at the full 4.8 Mbit/s.
    FitToDisc(record, dual, 3 * 3600000LL, 60000);
    EXPECT_EQ(record.video.bitRate, 4800000);
}

} // namespace
