// Planar pictures of the imaging library, the decoded-frame view of a video
// sample, and the process-wide plane pool.
#pragma once

#include "base/Types.h"
#include "shared/ColorConvert.h"

struct MediaSample;
class DibImage;

inline constexpr int YUV_FORMAT_444 = 0;
inline constexpr int YUV_FORMAT_420 = 2;

struct YuvPicture {
    int format; // YUV_FORMAT_420 or YUV_FORMAT_444
    BYTE* y;
    BYTE* u;
    BYTE* v;
    BYTE* a; // alpha plane (uses the Y stride), or null
    int width;
    int height;
    int yStride;
    int uStride;
    int vStride;
};

// The planes, size and strides of a decoded video frame.
struct DecodedFrame {
    BYTE* y;
    BYTE* u;
    BYTE* v;
    int width;
    int height;
    int yStride;
    int uStride;
    int vStride;

    Yuv420Planes Planes() const { return {y, u, v, yStride, uStride, vStride}; }
};

DecodedFrame FrameOf(const MediaSample& videoSample);
inline Yuv420Planes PlanesOf(const YuvPicture& p)
{
    return {p.y, p.u, p.v, p.yStride, p.uStride, p.vStride};
}

// A 4:2:0 picture in one block: Y, V, U, the alpha plane when asked, 512
// spare bytes. With `fill` the planes hold video black and opaque alpha.
YuvPicture* NewYuvPicture(int width, int height, bool withAlpha, bool fill);
void FreeYuvPicture(YuvPicture* picture);
// A 4:4:4 picture of the source's size with four pool planes (each height x
// source Y stride, then 64 zero bytes) and every stride the source's Y stride.
// With `copy` Y is copied and chroma repeated over its 2x2 block; else video
// black. Alpha is opaque. Null when a plane cannot be had.
YuvPicture* NewYuv444Picture(const YuvPicture& source, bool copy);
void FreeYuv444Picture(YuvPicture* picture);

// A 24- or 32-bit picture into the planes; other bit counts, and planes
// smaller than the picture, convert nothing. True when it converted.
bool DibToYuvPicture(const DibImage& dib, const YuvPicture& picture);
bool DibToFrame(const DibImage& dib, const DecodedFrame& frame);

// The plane pool: one per process, used by one thread at a time.
bool PoolInit(size_t bytes);   // false when a pool exists
BYTE* PoolAlloc(size_t bytes); // null without a pool; the heap when no gap fits
void PoolRelease(BYTE* block);
void PoolDone();
