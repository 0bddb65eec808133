// Row access and whole-frame copies over TransitionFrame records, shared by
// the manager and the transition plug-ins.
#pragma once

#include <cstdint>
#include <cstring>

#include "TransitionPlugin.h"

// Row i of a frame: pixels + i * stride (stride may be negative).
inline BYTE* TransitionFrameRow(const TransitionFrame& frame, int row)
{
    return frame.pixels + static_cast<std::ptrdiff_t>(row) * frame.stride;
}

// Bytes of picture in one row. A row copy moves these and no padding, so a
// frame whose last row ends at its last pixel is never read past.
inline size_t TransitionFrameRowBytes(const TransitionFrame& frame)
{
    return static_cast<size_t>(frame.width) * 4;
}

// A frame a transition may read or write: pixels set, a positive size and
// rows at least a width of pixels apart.
inline bool IsUsableTransitionFrame(const TransitionFrame& frame)
{
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
    const std::int64_t stride = frame.stride < 0 ? -static_cast<std::int64_t>(frame.stride) : frame.stride;
    return stride >= static_cast<std::int64_t>(frame.width) * 4;
}

// Copies source into destination row by row. 1 when both are the same record
// (nothing to do) or the copy was made; 0 when either is NULL, has no pixels,
// or the two differ in width, height or stride (nothing is written then).
inline int CopyTransitionFrame(TransitionFrame* destination, const TransitionFrame* source)
{
    if (destination == source) return 1;
    if (!destination || !source || !destination->pixels || !source->pixels) return 0;
    if (destination->width != source->width || destination->height != source->height ||
        destination->stride != source->stride)
        return 0;
    if (!IsUsableTransitionFrame(*source)) return 0;
    const size_t bytes = TransitionFrameRowBytes(*source);
    for (int row = 0; row < source->height; ++row)
        std::memmove(TransitionFrameRow(*destination, row), TransitionFrameRow(*source, row), bytes);
    return 1;
}
