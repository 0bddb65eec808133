// The encoding record that the disc options turn into, and the size of a
// length of video encoded with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MpegConverter.h"

namespace pressmark {

struct EncodeRecord {
    MpegVideoParams video;
    MpegAudioParams audio;
    std::int32_t videoDisabled;
    std::int32_t audioDisabled;
    std::uint32_t container;
    BYTE rest[16112 - 12468];
};
static_assert(offsetof(EncodeRecord, audio) == 6248);
static_assert(offsetof(EncodeRecord, videoDisabled) == 12456);
static_assert(offsetof(EncodeRecord, container) == 12464);
static_assert(sizeof(EncodeRecord) == 16112);

// The disc options as IProjectOption hands them out.
struct DiscOptions {
    int playMode = 0;
    int videoStandard = 1; // 1 NTSC, else PAL
    int aspect = 0;        // 0 4:3, else 16:9
    int quality = 0;       // 0 fit to disc, 1 4.8 Mbit/s, else 6.4 Mbit/s
    int discType = 1;      // 1 single layer, else dual layer
};

struct DiscLimits {
    std::int64_t capacity; // bytes
    std::int64_t longest;  // ms of titles counted when fitting
};
DiscLimits LimitsOf(int discType);

// The lowest video bit rate a fitted project is given; below it the project
// does not fit on the disc.
inline constexpr std::int32_t kMinFittedBitRate = 1000000;

void FillEncodeDefaults(EncodeRecord& record);
// Frame size, rate, aspect and the fixed bit rates of qualities 1 and 2.
void ApplyOptions(EncodeRecord& record, const DiscOptions& options);
// Quality 0: lowers the video bit rate until titles and menus fit the disc,
// never below kMinFittedBitRate.
void FitToDisc(EncodeRecord& record, const DiscOptions& options, std::int64_t titleMs, std::int64_t menuMs);
std::int64_t EstimateBytes(const EncodeRecord& record, double seconds);

} // namespace pressmark
