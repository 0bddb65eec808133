// A smoothly scaled, unturned draw of a non-premultiplied picture onto a
// non-premultiplied target, done here instead of by Qt's raster engine.
//
// Qt draws such a picture through its generic bilinear fetch: for every
// target pixel it converts four source pixels to premultiplied form and
// interpolates them, then converts the target pixel there and back. Here the
// two source rows a target row needs are converted once and interpolated
// vertically once per column; the arithmetic is Qt's own for this case, so
// the pixels come out as Qt's.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <optional>

namespace gdip {

// Qt draws a non-premultiplied picture with smooth sampling through its
// 16-bit pipeline: pixels premultiplied at 16 bits a channel, each step of
// the interpolation truncated, the target pixel taken to 16 bits and back.
// Here a pixel is four 32-bit lanes holding those 16-bit channels in memory
// order (blue, green, red, alpha); all of it is integer arithmetic, so the
// baseline and the AVX2 build of the loops below give the same pixels.
using WidePixel = uint32_t __attribute__((vector_size(16)));

// The columns of one target row: for each target pixel the two source
// columns it samples (indices into the mixed row) and its distance from the
// first towards the second, in 1/65536, in every lane.
struct ScaledColumns {
    const int* first;
    const int* second;
    const WidePixel* distance;
};

// The alpha bits in which any pixel of a row differs from `alpha`.
uint32_t AlphaDifferenceBaseline(const uint32_t* row, int count, uint32_t alpha);
uint32_t AlphaDifferenceAvx2(const uint32_t* row, int count, uint32_t alpha);
// Pixels of a picture taken to 16 bits a channel and premultiplied as Qt's
// vector conversion does it.
void PremultiplyRowBaseline(const uint32_t* in, WidePixel* out, int count);
void PremultiplyRowAvx2(const uint32_t* in, WidePixel* out, int count);
// Two premultiplied rows mixed by d/65536 of the way, as Qt's vertical step.
void MixRowsBaseline(const WidePixel* top, const WidePixel* bottom, uint32_t d, WidePixel* out, int count);
void MixRowsAvx2(const WidePixel* top, const WidePixel* bottom, uint32_t d, WidePixel* out, int count);
// The mixed row sampled at the columns and laid source-over onto `out`,
// whose pixels are opaque.
void BlendColumnsBaseline(const WidePixel* mixed, ScaledColumns columns, uint32_t* out, int count);
void BlendColumnsAvx2(const WidePixel* mixed, ScaledColumns columns, uint32_t* out, int count);

// The painter's clip as whole pixels of `target`: the target when unclipped,
// nothing when the clip is not a rectangle in device space or has an edge
// whose rounding is uncertain.
std::optional<QRect> ClipPixels(const QPainter& painter, const QRect& target);

// Draws the rectangle `sourceRect` of `source` as
// painter.drawImage(sourceRect, source, sourceRect) would, under the
// painter's transform and clip. Handles source-over draws of an ARGB32
// picture onto an ARGB32 image with smooth sampling and positive, unturned
// scaling, clipped by at most a rectangle; answers false and draws nothing
// for every other draw, which the caller leaves to the painter.
bool DrawScaledSmooth(QPainter& painter, const QRectF& sourceRect, const QImage& source);

} // namespace gdip
