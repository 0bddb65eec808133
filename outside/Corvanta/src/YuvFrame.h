// A decoded picture in planar YUV 4:2:0, studio range, tightly packed, and
// the conversions between it and FFmpeg frames, other sizes and BGRA.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/MediaStream.h"
#include "Ffmpeg.h"

namespace corvanta {

struct YuvFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
    bool Empty() const { return width <= 0 || height <= 0; }

    // Black at the given size.
    static YuvFrame Black(int width, int height);
    // Points a video sample record at this frame's planes.
    void FillSample(MediaSample& sample) const;
    // The planes of a video sample record, copied.
    static YuvFrame FromSample(const MediaSample& sample);
    // Makes the frame width x height, keeping its buffers when the size is
    // unchanged (the pixels are then left as they were).
    void Resize(int width, int height);
};

// The planes of a 4:2:0 picture that someone else owns, with their strides.
struct YuvPlanes {
    int width = 0;
    int height = 0;
    const uint8_t* data[3] = {};
    int lines[3] = {};

    static YuvPlanes Of(const YuvFrame& frame);
    // Empty when the record is no video sample.
    static YuvPlanes Of(const MediaSample& sample);
    bool Empty() const { return width <= 0 || height <= 0 || !data[0] || !data[1] || !data[2]; }
};

// Scaling filters as the scaler's parameter B names them.
inline constexpr int kFilterFastBilinear = 1;
inline constexpr int kFilterBilinear = 2;
inline constexpr int kFilterBicubic = 4;

// The width to height of a picture as it is to stand in a frame, in the
// frame's pixels; 0:0 stretches it over the whole frame.
struct PictureShape {
    int64_t width = 0, height = 0;
    // Whether a picture of this shape fills a frame of width x height.
    bool Fills(int frameWidth, int frameHeight) const
    {
        return width <= 0 || height <= 0 || width * frameHeight == height * frameWidth;
    }
};

// Converts between pictures, keeping one scaler context for repeated calls.
class Converter {
public:
    // Any decoded picture to YUV 4:2:0 at width x height (the frame's own
    // size when 0). Full-range sources are brought to studio range.
    bool FromAVFrame(const AVFrame* frame, int width, int height, YuvFrame& out);
    // Scales `in` to width x height; with keepAspect the picture is fitted
    // inside the frame with black borders.
    // `out` keeps its buffers when its size does not change.
    bool Scale(const YuvFrame& in, int width, int height, bool keepAspect, int filter, YuvFrame& out);
    // The same from planes held elsewhere (a sample of another stream), read
    // in place.
    bool Scale(const YuvPlanes& in, int width, int height, bool keepAspect, int filter, YuvFrame& out);
    // Scales `in` into width x height at the given shape, fitted inside the
    // frame with black borders.
    bool Scale(const YuvPlanes& in, int width, int height, PictureShape shape, int filter, YuvFrame& out);
    // 32-bit BGRA rows, bottom-up (a DIB), at width x height.
    bool ToBgraBottomUp(const YuvFrame& in, int width, int height, std::vector<uint8_t>& out);

private:
    SwsContext* Context(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat, int flags);
    SwsPtr m_sws;
};

} // namespace corvanta
