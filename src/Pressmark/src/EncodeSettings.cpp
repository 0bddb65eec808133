/*
 * Turns disc options into an encoding record and estimates how many bytes a length of video takes
 * with it. FillEncodeDefaults zeroes and presets the record, ApplyOptions overwrites picture
 * format and bit rates, and FitToDisc lowers the video rate when EstimateBytes finds titles and
 * menus too large. Order matters: ApplyOptions run after FitToDisc would put the fixed rate back.
 */
#include "EncodeSettings.h"

#include <algorithm>
#include <cstring>

namespace pressmark {

namespace {

constexpr std::uint32_t kFourCCDV50 = 0x30355644; // "DV50"
constexpr std::uint32_t kFourCCDV = 0x20207664;   // "dv  "

} // namespace

DiscLimits LimitsOf(int discType)
{
    if (discType == 1) return {4700766208LL, 14400000LL};
    return {8539725279LL, 26160000LL};
}

void FillEncodeDefaults(EncodeRecord& record)
{
    std::memset(&record, 0, sizeof record);
    MpegVideoParams& v = record.video;
    v.codec = MPEG_FOURCC_MP2V;
    v.width = 720;
    v.height = 576;
    v.frameRate = 29.97002997002997;
    v.bitRate = 5000000;
    v.variableBitRate = 1;
    v.maxBitRate = 6000000;
    v.inputFormat = MPEG_FOURCC_YV12;
    v.inputBits = 12;
    v.reserved2 = 8;
    v.videoFormat = 2;
    v.aspect = 2;
    MpegAudioParams& a = record.audio;
    a.codec = MPEG_FOURCC_AC3;
    a.sampleRate = 48000;
    a.channels = 2;
    a.bitRate = 320000;
    a.bitsPerSample = 16;
    record.container = MPEG_FOURCC_MPG2;
}

void ApplyOptions(EncodeRecord& record, const DiscOptions& options)
{
    const bool ntsc = options.videoStandard == 1;
    record.video.aspect = options.aspect == 0 ? 2 : 3;
    record.video.videoFormat = ntsc ? 2 : 1;
    record.video.frameRate = ntsc ? 29.97002997002997 : 25.0;
    record.video.height = ntsc ? 480 : 576;
    record.video.width = 720;
    const std::int32_t rate = options.quality == 0 || options.quality == 1 ? 4800000 : 6400000;
    record.video.bitRate = record.video.maxBitRate = rate;
}

void FitToDisc(EncodeRecord& record, const DiscOptions& options, std::int64_t titleMs, std::int64_t menuMs)
{
    if (options.quality != 0) return;
    const DiscLimits limits = LimitsOf(options.discType);
    if (EstimateBytes(record, static_cast<double>(titleMs + menuMs) / 1000.0) <= limits.capacity) return;
    // Title time past the disc's longest does not lower the rate further. On a single layer
    // 14400000 ms gives 4700766208 * 8000 / 14400000 = 2611536 bit/s, which leaves 2291536 for
    // video after 320000 of sound. The 8000 turns bytes into bits and milliseconds into seconds.
    const std::int64_t counted = std::min(titleMs, limits.longest) + menuMs;
    if (counted <= 0) return;
    std::int64_t rate = limits.capacity * 8000 / counted - record.audio.bitRate;
    // std::clamp needs ordered bounds, so the record must come in with a video rate of at least
    // kMinFittedBitRate.
    rate = std::clamp<std::int64_t>(rate, kMinFittedBitRate, record.video.bitRate);
    record.video.bitRate = record.video.maxBitRate = static_cast<std::int32_t>(rate);
}

std::int64_t EstimateBytes(const EncodeRecord& record, double seconds)
{
    const MpegVideoParams& v = record.video;
    std::int64_t video = v.bitRate;
    // The DV rate follows from the picture: 12 bits per pixel, divided by five. 720x576 at 25
    // frames gives 24883200 bit/s.
    if (v.codec == kFourCCDV50 || record.container == kFourCCDV)
        video = static_cast<std::int64_t>(std::max(v.frameRate, 25.0) *
                                          (static_cast<std::int64_t>(v.width) * v.height * 3 / 2) * 8 / 5);
    // Weighs peak against average six to four: 6000000 and 5000000 count as 5600000.
    if (v.variableBitRate) video = 6LL * v.maxBitRate / 10 + 4LL * v.bitRate / 10;
    std::int64_t audio = record.audio.bitRate;
    if (record.audio.variableBitRate) audio = 6LL * record.audio.maxBitRate / 10 + 4LL * audio / 10;
    const std::int64_t bits = (record.videoDisabled ? 0 : video) + (record.audioDisabled ? 0 : audio);
    return static_cast<std::int64_t>(static_cast<double>(bits / 8) * seconds);
}

} // namespace pressmark
