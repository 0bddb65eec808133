// The output picture of a movement or effect object: kept between calls and
// grown to what a picture needs, up to a fixed limit, so that nothing is
// ever written past it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Types.h"

namespace kinetra {

// Largest output: 8192 x 8192 pixels (256 MiB).
inline constexpr long long kMaxOutputPixels = 8192LL * 8192LL;

class PixelBuffer {
public:
    // Room for width x height pixels, cleared; null when the size is refused.
    BYTE* Prepare(int width, int height)
    {
        if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxOutputPixels) return nullptr;
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        if (m_bytes.size() < bytes) m_bytes.resize(bytes);
        std::memset(m_bytes.data(), 0, bytes);
        return m_bytes.data();
    }

private:
    std::vector<BYTE> m_bytes;
};

} // namespace kinetra
