// How many titles a build encodes at once: one encoder per core, as long as
// their peak memory fits in what the system has free.
#pragma once

#include <cstdint>
#include <string_view>

namespace pressmark {

// Peak memory of one title encoder for a source picture of width x height
// (0 when unknown: the engine's largest composition size counts then).
std::int64_t TitleEncoderPeakBytes(int sourceWidth, int sourceHeight);

// "MemAvailable" of a /proc/meminfo text, in bytes; -1 when it is missing.
std::int64_t AvailableMemoryBytes(std::string_view meminfo);

// At least 1 and at most `titles`, `cores` and `limit` (0: no limit), and no
// more than fit in three quarters of `availableBytes` (-1: unknown, no cap).
int TitleEncoderCount(int titles, int cores, std::int64_t availableBytes, std::int64_t peakBytes, int limit);

// The same with this machine's cores and free memory.
int TitleEncoderCountHere(int titles, std::int64_t peakBytes, int limit);

} // namespace pressmark
