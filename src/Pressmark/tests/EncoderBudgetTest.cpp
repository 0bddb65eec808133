/*
 * Checks how the number of title encoders running at once is chosen: the available memory parsed
 * from meminfo text, the peak memory of one encoder for a given source picture, and the count that
 * follows from such figures. The tests pass in text and numbers instead of reading them from the
 * system.
 */
#include <gtest/gtest.h>

#include "EncoderBudget.h"

namespace {

using namespace pressmark;

// 64 bits wide, because 4096 * kMiB does not fit an int.
constexpr std::int64_t kMiB = 1 << 20;

TEST(EncoderBudget, AvailableMemoryIsReadFromMeminfo)
{
    struct Case {
        const char* text;
        // -1 means that no value could be read, which is kept apart from a true 0.
        std::int64_t bytes;
    };
    const Case cases[] = {
        {"MemTotal:       16318420 kB\nMemFree:         1021340 kB\nMemAvailable:    8000000 kB\n", 8000000LL * 1024},
        {"MemAvailable:0 kB\n", 0},
        // A key that merely ends in the name is not it.
        {"XMemAvailable:   5 kB\nMemAvailable:   7 kB\n", 7 * 1024},
        {"MemTotal:       16318420 kB\n", -1},
        {"MemAvailable:   lots\n", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AvailableMemoryBytes(c.text), c.bytes);
    }
}

TEST(EncoderBudget, CountIsBoundByTitlesCoresLimitAndMemory)
{
    const std::int64_t peak = 100 * kMiB;
    struct Case {
        const char* what;
        int titles, cores;
        std::int64_t available;
        int limit, count;
    };
    // A limit of 0 sets no limit, and -1 for the memory skips that bound. Three quarters of 400
    // MiB is 300, enough for three peaks of 100; 10 MiB has room for none, which is raised to one.
    const Case cases[] = {
        {"one per title", 3, 8, 4096 * kMiB, 0, 3},
        {"no more than the cores", 12, 8, 8192 * kMiB, 0, 8},
        {"the limit", 3, 8, 4096 * kMiB, 1, 1},
        {"three quarters of the memory", 8, 8, 400 * kMiB, 0, 3},
        {"at least one, however little memory", 3, 8, 10 * kMiB, 0, 1},
        {"memory unknown", 3, 8, -1, 0, 3},
        {"no titles", 0, 8, 4096 * kMiB, 0, 1},
        {"cores unknown", 3, 0, 4096 * kMiB, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TitleEncoderCount(c.titles, c.cores, c.available, peak, c.limit), c.count);
    }
}

// A bigger source picture needs more; an unknown one counts as the largest
// picture the frame engine composes.
TEST(EncoderBudget, PeakGrowsWithTheSourcePicture)
{
    EXPECT_LT(TitleEncoderPeakBytes(720, 480), TitleEncoderPeakBytes(1920, 1080));
    EXPECT_EQ(TitleEncoderPeakBytes(0, 0), TitleEncoderPeakBytes(1024, 768));
    // One bad dimension is enough to make the whole picture count as unknown.
    EXPECT_EQ(TitleEncoderPeakBytes(-5, 100), TitleEncoderPeakBytes(1024, 768));
}

} // namespace
