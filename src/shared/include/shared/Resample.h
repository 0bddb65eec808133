// Scaling a rectangle of one picture into a rectangle of another, in integer
// fixed point with 12 fractional bits (4096 = 1.0); the cubic filter weighs in
// double precision.
//
// The 32-bit, 24-bit and mask scalers and ScaleGray8Bilinear treat pictures
// as bottom-up DIBs; ScaleGray8Nearest, ScaleGray8Box and the plane scalers as
// top-down rows. Rectangles count from the top-left pixel.
//
// Step geometry (every scaler but ScaleGray8Nearest): hs = (sw-1)*4096/(tw-1),
// vs = (sh-1)*4096/(th-1); target pixel (i, j) reads source position
// (i*hs, j*vs). A target rectangle of width or height 1 is refused. The
// nearest and bilinear scalers take the last target column and row exactly
// from the source rectangle's last column and row.
//
// Every scaler returns 1 on success and 0 when a pixel address is null or the
// case is refused, including rectangles that do not lie inside their picture.
#pragma once

#include "base/Types.h"
#include "shared/ColorConvert.h"
#include "shared/YuvPicture.h"

struct ImageRect {
    BYTE* bits;
    int width; // of the picture
    int height;
    int stride; // bytes per row
    int bitCount;
    int left; // of the rectangle
    int top;
    int rectWidth;
    int rectHeight;
};

inline constexpr int SCALE_BILINEAR = 0;
inline constexpr int SCALE_NEAREST = 1;
inline constexpr int SCALE_BILINEAR2 = 2;
inline constexpr int SCALE_CUBIC = 3;

// Modes 0 and 2 bilinear, 1 nearest, 3 cubic; any other mode returns 0.
int ScaleRgb32(const ImageRect& src, const ImageRect& dst, int mode);
int ScaleRgb32Nearest(const ImageRect& src, const ImageRect& dst);
// Blue, green and red interpolated; alpha from the nearest sample.
int ScaleRgb32Bilinear(const ImageRect& src, const ImageRect& dst);
// Cubic convolution on blue, green and red, smoothed for reductions to half
// or less and enlargements to double or more; alpha from the sample.
int ScaleRgb32Cubic(const ImageRect& src, const ImageRect& dst);
int ScaleRgb24Nearest(const ImageRect& src, const ImageRect& dst);

// Modes 0 and 2 bilinear, 1 nearest.
int ScaleGray8(const ImageRect& src, const ImageRect& dst, int mode);
int ScaleGray8Bilinear(const ImageRect& src, const ImageRect& dst);
// Rounded positions sx + (sw*i + tw/2)/tw, kept inside the rectangle.
int ScaleGray8Nearest(const ImageRect& src, const ImageRect& dst);
// Mean of the 2x2 samples at a pixel's position and the next one.
int ScaleGray8Box(const ImageRect& src, const ImageRect& dst);

// A full-resolution plane; every target row of the rectangle gets video
// black (16) left of it and from its right edge to the end of the stride.
int ScaleLumaPlane(const ImageRect& src, const ImageRect& dst, int mode);
// A half-resolution plane; the rectangles are given in luma coordinates.
int ScaleChromaPlane(const ImageRect& src, const ImageRect& dst, int mode);
// The rectangles' pixel addresses are not used: the planes come with them.
int ScaleYuv420(const ImageRect& srcRect, const Yuv420Planes& src, const ImageRect& dstRect, const Yuv420Planes& dst,
                int mode);
// Four full-resolution planes (alpha only when both pictures have one).
int ScaleYuv444(const ImageRect& srcRect, const YuvPicture& src, const ImageRect& dstRect, const YuvPicture& dst,
                int mode);

// Bilinear 32-bit scaling composited over the target by the source alpha.
int ScaleRgb32Over(const ImageRect& src, const ImageRect& dst, int unused);
// An 8-bit mask sets (nearest) or multiplies (bilinear) the target alpha; a
// mask value of 0 clears the whole target pixel.
int ScaleMaskToAlpha(const ImageRect& mask, const ImageRect& dst);
int ScaleMaskMultiplyAlpha(const ImageRect& mask, const ImageRect& dst);

// 1.0 for multiples of 180 degrees, else the rectangle's smaller side over
// its larger one.
double RotationFitFactor(const ImageRect& rect, double degrees);
