#include "EncoderBudget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

namespace pressmark {

namespace {

// Pictures of the source a frame engine holds at its peak: the decoder's
// reference and threading pictures, the scaler's and the frame-rate
// converter's, each as 32-bit pixels in the worst case.
constexpr std::int64_t kSourcePicturesInFlight = 24;
// The converter's own share: MPEG-2 reference and look-ahead pictures, sound
// and packet buffers, codec contexts and thread stacks. With the pictures
// above this is about twice what a 720x480 H.264 title was measured to add
// to the process's peak (50 MB): an estimate on the safe side.
constexpr std::int64_t kConverterBytes = 64LL << 20;
constexpr int kFallbackWidth = 1024;
constexpr int kFallbackHeight = 768;

} // namespace

std::int64_t TitleEncoderPeakBytes(int sourceWidth, int sourceHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        sourceWidth = kFallbackWidth;
        sourceHeight = kFallbackHeight;
    }
    const std::int64_t picture = static_cast<std::int64_t>(sourceWidth) * sourceHeight * 4;
    return kConverterBytes + kSourcePicturesInFlight * picture;
}

std::int64_t AvailableMemoryBytes(std::string_view meminfo)
{
    constexpr std::string_view key = "MemAvailable:";
    size_t at = meminfo.find(key);
    while (at != std::string_view::npos && at != 0 && meminfo[at - 1] != '\n') at = meminfo.find(key, at + 1);
    if (at == std::string_view::npos) return -1;
    std::string_view rest = meminfo.substr(at + key.size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    std::int64_t kib = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
    if (error != std::errc() || end == rest.data() || kib < 0) return -1;
    return kib * 1024;
}

int TitleEncoderCount(int titles, int cores, std::int64_t availableBytes, std::int64_t peakBytes, int limit)
{
    std::int64_t count = std::max(titles, 1);
    count = std::min<std::int64_t>(count, std::max(cores, 1));
    if (limit > 0) count = std::min<std::int64_t>(count, limit);
    if (availableBytes >= 0 && peakBytes > 0) count = std::min(count, availableBytes / 4 * 3 / peakBytes);
    return static_cast<int>(std::max<std::int64_t>(count, 1));
}

int TitleEncoderCountHere(int titles, std::int64_t peakBytes, int limit)
{
    // A /proc file tells no size, so it is read to its end.
    std::ifstream file("/proc/meminfo");
    std::ostringstream text;
    text << file.rdbuf();
    const std::int64_t available = file ? AvailableMemoryBytes(text.str()) : -1;
    return TitleEncoderCount(titles, static_cast<int>(std::thread::hardware_concurrency()), available, peakBytes,
                             limit);
}

} // namespace pressmark
