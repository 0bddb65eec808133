// Pixel operations on YUV 4:2:0 frames that the clip processors and the
// photo renderer share: cutting, turning, mirroring, placing, and blending a
// picture with alpha over a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "YuvFrame.h"

namespace corvanta {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The part of `in` at (x, y), width x height. x and y are taken down to even
// values so that the chroma samples stay with their luma; the rectangle must
// lie inside the frame.
YuvFrame CutFrame(const YuvFrame& in, int x, int y, int width, int height);

// `in` turned counter-clockwise by quarters x 90 degrees (any integer).
YuvFrame TurnFrame(const YuvFrame& in, int quarters);

// `in` turned clockwise by degrees (a multiple of 90).
inline YuvFrame TurnClockwise(const YuvFrame& in, int degrees)
{
    return TurnFrame(in, -degrees / 90);
}

// Swaps left and right, top and bottom, in place.
void MirrorFrame(YuvFrame& frame, bool horizontal, bool vertical);

// Copies `picture` into `frame` with its top-left corner at (x, y), taken
// down to even values; what falls outside the frame is left out.
void PasteFrame(const YuvFrame& picture, YuvFrame& frame, int x, int y);

// The largest rectangle of a picture's aspect inside width x height,
// centred, on even sizes and offsets (as Converter::Scale fits).
PixelRect FitRect(int pictureWidth, int pictureHeight, int width, int height);

// A picture with an alpha channel in the frame's planes: Y and A at full
// size, U and V at half size (A there is the mean of the four pixels).
struct AlphaPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v, a, chromaA;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// Converts straight-alpha BGRA rows (top-down, 4 x width bytes each) to an
// AlphaPicture in studio-range BT.601, as the frames are.
AlphaPicture AlphaPictureFromBgra(const uint8_t* bgra, int width, int height);

// Blends `picture` over `frame` at (x, y) (taken down to even values) with
// its alpha times opacity / 100; what falls outside the frame is left out.
void BlendPicture(const AlphaPicture& picture, YuvFrame& frame, int x, int y, int opacity);

} // namespace corvanta
