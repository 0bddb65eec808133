// Conversions between planar YUV 4:2:0 frames, packed YUV 4:2:2 rows and
// 24/32-bit DIB pixel rows, in integer fixed point.
//
// YUV is studio-range BT.601 (Y 16..235, U and V 16..240, U is Cb, V is Cr);
// RGB is full range. A DIB row of width w at n bits takes ((w*n + 31)/32)*4
// bytes, pixels blue, green, red (, alpha). Bottom-up DIBs keep image row r at
// (h - 1 - r) * stride; top-down rows and every YUV plane keep it at r * stride.
// The callers own and size every buffer; nothing here allocates.
#pragma once

#include "base/Types.h"

// The three planes of a 4:2:0 frame, each with its own stride. The chroma
// planes hold ceil(w/2) x ceil(h/2) samples; chroma (i, j) covers luma columns
// 2i, 2i+1 of rows 2j, 2j+1.
struct Yuv420Planes {
    BYTE* y;
    BYTE* u;
    BYTE* v;
    int yStride;
    int uStride;
    int vStride;
};

// Bytes per row of a DIB of `width` pixels at `bitCount` bits.
int DibStride(int width, int bitCount);

// Frame to DIB, 13-bit formulas. With an odd width the last column is done
// with the last chroma column, with an odd height the last row with the last
// chroma row; with both odd the bottom-right pixel is left as it is.
void Yuv420ToRgb24(BYTE* dib, int width, int height, const Yuv420Planes& src);
// The fourth byte of every pixel is left as the buffer held it.
void Yuv420ToRgb32(BYTE* dib, int width, int height, const Yuv420Planes& src);
// Rows of 4 * width bytes, frame row 0 first; the fourth byte becomes 255.
void Yuv420ToRgb32TopDown(BYTE* rows, int width, int height, const Yuv420Planes& src);

// DIB to frame, 14-bit formulas; chroma of a 2x2 block is the rounded mean of
// its pixels, of a two-pixel block at an odd edge the mean of the two.
void Rgb24ToYuv420(const Yuv420Planes& dst, int width, int height, const BYTE* dib);
void Rgb32ToYuv420(const Yuv420Planes& dst, int width, int height, const BYTE* dib);
void Rgb32TopDownToYuv420(const Yuv420Planes& dst, int width, int height, const BYTE* rows);
// As Rgb32ToYuv420; the alpha of every pixel goes to `alpha`, which uses the
// Y stride.
void Rgb32ToYuva420(const Yuv420Planes& dst, BYTE* alpha, int width, int height, const BYTE* dib);

// Per-pixel 10-bit formulas; even sizes only (an odd last row or column is
// not written).
void Rgb24ToYuv420Pixelwise(const Yuv420Planes& dst, int width, int height, const BYTE* dib);
void Yuv420ToRgb24Pixelwise(BYTE* dib, int width, int height, const Yuv420Planes& src);
void RgbToYuvPixel(int r, int g, int b, BYTE* y, BYTE* u, BYTE* v);
void YuvToRgbPixel(int y, int u, int v, BYTE* r, BYTE* g, BYTE* b);

// Packed 4:2:2: 2 bytes per pixel; a pair of pixels takes Y0 U Y1 V when
// `order` is 1 (YUYV) and U Y0 V Y1 when it is 0 (UYVY).
inline constexpr int PACKED_UYVY = 0;
inline constexpr int PACKED_YUYV = 1;

// A width x height rectangle of a bottom-up 24-bit DIB (srcHeight rows of
// srcStride bytes) at (srcX, srcY) into packed rows at (dstX, dstY). Packed
// pairs begin at even columns: an odd dstX is moved one column left (and the
// rectangle widened by one) so that every pair is whole.
void Rgb24ToPacked422(BYTE* dst, int dstStride, int dstX, int dstY, int width, int height, int order, const BYTE* src,
                      int srcHeight, int srcStride, int srcX, int srcY);
// Packed rows at (srcX, srcY) into a bottom-up 24-bit DIB at (dstX, dstY),
// 13-bit formulas. An odd srcX is moved one column left, as above.
void Packed422ToRgb24(BYTE* dst, int dstHeight, int dstStride, int dstX, int dstY, int width, int height,
                      const BYTE* src, int srcStride, int order, int srcX, int srcY);
// Same order: 2 * width bytes per row; different orders: the two bytes of
// every 16-bit half are swapped. (x, y) is the start in both buffers.
void CopyPacked422(BYTE* dst, int dstStride, int width, int height, int dstOrder, const BYTE* src, int srcStride,
                   int srcOrder, int x, int y);
// Packed rows from column 0 of row srcY into the planes at (dstX, dstY); Y is
// copied, chroma of a 2x2 block is (top + bottom) >> 1.
void Packed422ToYuv420(const Yuv420Planes& dst, int dstX, int dstY, int width, int height, const BYTE* src,
                       int srcStride, int order, int srcY);
// Planes at (srcX, srcY) into packed rows from column 0 of row dstY; each
// chroma sample serves both rows of its block.
void Yuv420ToPacked422(BYTE* dst, int dstStride, int dstY, int width, int height, int order, const Yuv420Planes& src,
                       int srcX, int srcY);
// Copies luma rows dstY.. endRow in pairs and one chroma row per pair; the
// chroma column of a start column x is (x + 1) / 2, its row y / 2.
void CopyYuv420Rect(const Yuv420Planes& dst, int dstX, int dstY, int width, int endRow, const Yuv420Planes& src,
                    int srcX, int srcY);
