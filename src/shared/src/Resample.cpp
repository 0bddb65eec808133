/*
 * Scales a rectangle of one picture into a rectangle of another, for RGB, grey, mask and planar
 * YUV pixels. Apart from ScaleGray8Nearest, the pixel and plane scalers take their source steps
 * from MakeSteps and return 0 when it refuses the rectangles. WalkSteps is the shared loop: it
 * turns a target pixel into a source position and hands the samples around it to a small function
 * that copies, blends or masks. The cubic, chroma and box scalers run loops of their own. RGB and
 * mask rows are counted from the bottom of memory, YUV plane rows from the top. No state is kept
 * between calls.
 */
#include "shared/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One whole source pixel in fixed point: dividing a position by it gives the pixel, the remainder
// gives the fraction.
constexpr int kOne = 4096;

bool RectInside(const ImageRect& r)
{
    // The rectangle's size is subtracted and not added to left or top, so that a large offset
    // cannot overflow the sum. The stride is only checked to be positive; the caller must make it
    // cover a row.
    return r.bits && r.stride > 0 && r.left >= 0 && r.top >= 0 && r.rectWidth >= 1 && r.rectHeight >= 1 &&
           r.left <= r.width - r.rectWidth && r.top <= r.height - r.rectHeight;
}

// Steps of the source position per target pixel, in 1/4096 pixel.
struct Steps {
    int hs;
    int vs;
};

bool MakeSteps(const ImageRect& src, const ImageRect& dst, Steps* steps)
{
    // Targets under 2 pixels are refused because the steps divide by the size less one.
    if (!RectInside(src) || !RectInside(dst) || dst.rectWidth < 2 || dst.rectHeight < 2) return false;
    // The first target pixel falls on the first source pixel and the last one on, or just short
    // of, the last. From 4 to 8 pixels the step is 3 * 4096 / 7 = 1755, and the last position 7 *
    // 1755 = 12285 is column 2 with fraction 4093. Rounding down keeps positions from passing the
    // rectangle; the edge rules make up for the shortfall.
    steps->hs = static_cast<int>((static_cast<long long>(src.rectWidth - 1) * kOne) / (dst.rectWidth - 1));
    steps->vs = static_cast<int>((static_cast<long long>(src.rectHeight - 1) * kOne) / (dst.rectHeight - 1));
    return true;
}

inline BYTE* At(const ImageRect& r, int col, int row, int bytesPerPixel, bool bottomUp)
{
    // The flip uses the height of the whole picture and not of the rectangle: in a picture 100
    // rows high, row 0 is memory row 99.
    const int memoryRow = bottomUp ? r.height - 1 - row : row;
    return r.bits + static_cast<size_t>(memoryRow) * r.stride + static_cast<size_t>(col) * bytesPerPixel;
}

// Which target pixels read the source rectangle's edge exactly.
enum class Edge { ColumnAndRow, LastRow, None };

// The samples around one target pixel's source position. Neighbours that
// carry no weight (fraction 0) are the sample itself, so nothing outside the
// source rectangle is read. On an edge pixel all four are the edge sample.
struct Taps {
    const BYTE* p00;
    const BYTE* p10;
    const BYTE* p01;
    const BYTE* p11;
    int fx;
    int fy;
    bool edge;
};

struct Walk {
    int srcBytes; // bytes per source pixel
    int dstBytes; // bytes per target pixel
    bool bottomUp;
    Edge edge;
};

// Calls fn once for each target pixel, row by row and left to right, with the pixel's address and
// its taps. Positions are 64-bit, since an index times a step can pass the range of an int.
template <typename PixelFn>
void WalkSteps(const ImageRect& src, const ImageRect& dst, const Steps& s, const Walk& w, PixelFn&& fn)
{
    const int lastCol = src.left + src.rectWidth - 1;
    const int lastRow = src.top + src.rectHeight - 1;
    for (int j = 0; j < dst.rectHeight; ++j) {
        const long long y = static_cast<long long>(j) * s.vs;
        const bool rowEdge = w.edge != Edge::None && j == dst.rectHeight - 1;
        // An exact edge row is set outright, because the truncated step can leave the computed
        // position one row short of it.
        const int row = rowEdge ? lastRow : src.top + static_cast<int>(y / kOne);
        const int fy = static_cast<int>(y % kOne);
        BYTE* out = At(dst, dst.left, dst.top + j, w.dstBytes, w.bottomUp);
        for (int i = 0; i < dst.rectWidth; ++i, out += w.dstBytes) {
            const long long x = static_cast<long long>(i) * s.hs;
            const bool colEdge = w.edge == Edge::ColumnAndRow && i == dst.rectWidth - 1;
            const int col = colEdge ? lastCol : src.left + static_cast<int>(x / kOne);
            Taps t{};
            t.p00 = At(src, col, row, w.srcBytes, w.bottomUp);
            t.edge = rowEdge || colEdge;
            // Both fractions are dropped on an edge pixel, so an exact last row is not blended
            // sideways either: it takes the column at or left of its position.
            t.fx = t.edge ? 0 : static_cast<int>(x % kOne);
            t.fy = t.edge ? 0 : fy;
            const int right = t.fx ? 1 : 0;
            const int below = t.fy ? 1 : 0;
            t.p10 = At(src, col + right, row, w.srcBytes, w.bottomUp);
            t.p01 = At(src, col, row + below, w.srcBytes, w.bottomUp);
            t.p11 = At(src, col + right, row + below, w.srcBytes, w.bottomUp);
            fn(out, t);
        }
    }
}

inline int Bilinear(const Taps& t, int channel)
{
    // With fx 2048, samples 10 and 20 give 15; if the row below gives 21, fy 2048 makes the result
    // 18. The weights add up to 4096 and the divisions round down, so the result stays within the
    // samples' range and needs no clamp.
    const int top = ((kOne - t.fx) * t.p00[channel] + t.fx * t.p10[channel]) / kOne;
    const int bottom = ((kOne - t.fx) * t.p01[channel] + t.fx * t.p11[channel]) / kOne;
    return ((kOne - t.fy) * top + t.fy * bottom) / kOne;
}

// Positions round down and not to the closest pixel: one at 2.9 copies column 2. Only the last
// target row and column are set to the source's edge.
int ScaleNearest(const ImageRect& src, const ImageRect& dst, int bytesPerPixel)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    WalkSteps(src, dst, s, {bytesPerPixel, bytesPerPixel, true, Edge::ColumnAndRow},
              [&](BYTE* out, const Taps& t) { std::memcpy(out, t.p00, static_cast<size_t>(bytesPerPixel)); });
    return 1;
}

// Cubic convolution kernel.
double Kernel(double t)
{
    t = std::fabs(t);
    // The kernel is 1 at distance 0 and 0 at distances 1 and 2, so a position exactly on a sample
    // returns that sample. Halfway between two samples the inner weights are 0.625 and the outer
    // ones -0.125, which add up to 1.
    if (t <= 1.0) return 1.0 - 2.0 * t * t + t * t * t;
    if (t <= 2.0) return 4.0 - 8.0 * t + 5.0 * t * t - t * t * t;
    return 0.0;
}

// Smoothing of the two inner samples for large scale changes (integer
// divisions truncating toward zero).
void Smooth(int p[4])
{
    // Each inner sample moves halfway towards the straight line from p[0] to p[3]: 0, 90, 30, 120
    // becomes 0, 65, 55, 120.
    const int p1 = (p[1] + p[0] + (p[3] - p[0]) / 3) / 2;
    const int p2 = (p[2] + p[0] + 2 * (p[3] - p[0]) / 3) / 2;
    p[1] = p1;
    p[2] = p2;
}

int Weigh(const int p[4], double f)
{
    // f is the distance past p[1], from 0 to below 1. The negative outer weights can overshoot: 0,
    // 255, 255, 0 at f = 0.5 gives 319, so the caller has to clamp.
    const double sum = p[0] * Kernel(f + 1.0) + p[1] * Kernel(f) + p[2] * Kernel(1.0 - f) + p[3] * Kernel(2.0 - f);
    return static_cast<int>(sum + 0.5);
}

bool SmoothingFor(int step)
{
    // True when shrinking to about half or less, or enlarging to about double or more. From 5 to 9
    // pixels the step is 4 * 4096 / 8 = 2048, which just qualifies.
    return step >= 2 * kOne || step <= kOne / 2;
}

// One plane of a planar picture, top-down, with the plane scalers' rules.
int ScaleLuma(const ImageRect& src, const ImageRect& dst, bool bilinear)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    // Only the last row is exact, and only when bilinear. The last column keeps its truncated
    // position, so in nearest mode a row scaled from 4 to 8 pixels ends on source column 2 and not
    // 3.
    const Walk walk{1, 1, false, bilinear ? Edge::LastRow : Edge::None};
    WalkSteps(src, dst, s, walk, [&](BYTE* out, const Taps& t) {
        *out = static_cast<BYTE>(bilinear && !t.edge ? Bilinear(t, 0) : t.p00[0]);
    });
    // In the rows of the rectangle, the bytes left of it and those right of it up to the stride
    // are set to 16, the luma of video black. Rows above and below stay as they are, but anything
    // beside the rectangle is lost.
    const int right = dst.left + dst.rectWidth;
    for (int j = 0; j < dst.rectHeight; ++j) {
        BYTE* row = dst.bits + static_cast<size_t>(dst.top + j) * dst.stride;
        std::memset(row, 16, static_cast<size_t>(dst.left));
        // Without this test a stride that ends before the rectangle's right side would give a
        // negative length, turned into a huge one by the cast.
        if (dst.stride > right) std::memset(row + right, 16, static_cast<size_t>(dst.stride - right));
    }
    return 1;
}

int ScaleChroma(const ImageRect& src, const ImageRect& dst, bool bilinear)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    // Chroma positions are half the luma ones, in 1/4096 of a chroma sample.
    const int lastCol = (src.left + src.rectWidth - 1) / 2;
    // The rectangles are in luma pixels while bits and stride belong to the chroma plane, so
    // indexes are halved before they reach the plane.
    const int lastRowOfSource = (src.top + src.rectHeight - 1) / 2;
    auto sample = [&](int col, int row) { return src.bits[static_cast<size_t>(row) * src.stride + col]; };
    // Each chroma sample covers two luma rows and two luma columns, hence the steps of 2 here and
    // in the inner loop.
    for (int j = 0; j < dst.rectHeight; j += 2) {
        const bool lastRow = j + 2 >= dst.rectHeight;
        // The rectangle's origin is added before halving so that an odd one keeps its half sample:
        // a top of 3 starts at 6144, which is chroma row 1 with fraction 2048.
        const long long y = (static_cast<long long>(src.top) * kOne + static_cast<long long>(j) * s.vs) / 2;
        const int row = lastRow ? lastRowOfSource : static_cast<int>(y / kOne);
        const int fy = lastRow ? 0 : static_cast<int>(y % kOne);
        const int below = std::min(row + (fy ? 1 : 0), lastRowOfSource);
        BYTE* out = dst.bits + static_cast<size_t>((dst.top + j) / 2) * dst.stride;
        for (int i = 0; i < dst.rectWidth; i += 2) {
            const long long x = (static_cast<long long>(src.left) * kOne + static_cast<long long>(i) * s.hs) / 2;
            const int col = static_cast<int>(x / kOne);
            const int fx = static_cast<int>(x % kOne);
            BYTE& target = out[(dst.left + i) / 2];
            if (!bilinear) {
                target = sample(col, row);
                continue;
            }
            // The clamp is needed for odd last columns: luma column 5 lies at chroma position 2.5,
            // but the last chroma column is 5 / 2 = 2, so column 3 must not be read.
            const int right = std::min(col + (fx ? 1 : 0), lastCol);
            const int top = ((kOne - fx) * sample(col, row) + fx * sample(right, row)) / kOne;
            const int bottom = ((kOne - fx) * sample(col, below) + fx * sample(right, below)) / kOne;
            target = static_cast<BYTE>(((kOne - fy) * top + fy * bottom) / kOne);
        }
    }
    return 1;
}

ImageRect WithPlane(ImageRect rect, BYTE* plane, int stride)
{
    // The rectangle arrives by value, so the caller can reuse its own for the next plane.
    rect.bits = plane;
    rect.stride = stride;
    return rect;
}

bool IsBilinear(int mode)
{
    return mode == SCALE_BILINEAR || mode == SCALE_BILINEAR2;
}

} // namespace

int ScaleRgb32(const ImageRect& src, const ImageRect& dst, int mode)
{
    switch (mode) {
    case SCALE_BILINEAR:
    case SCALE_BILINEAR2: return ScaleRgb32Bilinear(src, dst);
    case SCALE_NEAREST: return ScaleRgb32Nearest(src, dst);
    case SCALE_CUBIC: return ScaleRgb32Cubic(src, dst);
    default: return 0;
    }
}

int ScaleRgb32Nearest(const ImageRect& src, const ImageRect& dst)
{
    return ScaleNearest(src, dst, 4);
}

int ScaleRgb24Nearest(const ImageRect& src, const ImageRect& dst)
{
    return ScaleNearest(src, dst, 3);
}

int ScaleRgb32Bilinear(const ImageRect& src, const ImageRect& dst)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    WalkSteps(src, dst, s, {4, 4, true, Edge::ColumnAndRow}, [](BYTE* out, const Taps& t) {
        if (t.edge) {
            std::memcpy(out, t.p00, 4);
            return;
        }
        for (int c = 0; c < 3; ++c) out[c] = static_cast<BYTE>(Bilinear(t, c));
        out[3] = t.p00[3];
    });
    return 1;
}

// Each colour channel is filtered across four rows, and the four results are then filtered down
// the column. The row results are left unclamped, so overshoot carries into the second pass and
// only the final value is cut to 0 to 255.
int ScaleRgb32Cubic(const ImageRect& src, const ImageRect& dst)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    const bool smoothX = SmoothingFor(s.hs);
    const bool smoothY = SmoothingFor(s.vs);
    const int firstCol = src.left;
    const int lastCol = src.left + src.rectWidth - 1;
    const int firstRow = src.top;
    const int lastRow = src.top + src.rectHeight - 1;
    for (int j = 0; j < dst.rectHeight; ++j) {
        const long long yFixed = static_cast<long long>(j) * s.vs;
        const int r = src.top + static_cast<int>(yFixed / kOne);
        const double y = static_cast<double>(yFixed) / kOne;
        const double fy = y - std::floor(y);
        int rows[4] = {r - 1, r, r + 1, r + 2};
        if (r <= firstRow) rows[0] = r;
        if (r == lastRow - 1) rows[3] = r;
        if (r >= lastRow) rows[2] = rows[3] = r;
        BYTE* out = At(dst, dst.left, dst.top + j, 4, true);
        for (int i = 0; i < dst.rectWidth; ++i, out += 4) {
            const long long xFixed = static_cast<long long>(i) * s.hs;
            const int c = src.left + static_cast<int>(xFixed / kOne);
            const double x = static_cast<double>(xFixed) / kOne;
            const double fx = x - std::floor(x);
            // Columns beyond the rectangle repeat its edge column. c itself needs no limit, since
            // the truncated steps never carry it past the last column.
            const int cols[4] = {std::max(c - 1, firstCol), c, std::min(c + 1, lastCol), std::min(c + 2, lastCol)};
            for (int channel = 0; channel < 3; ++channel) {
                int rowValues[4];
                for (int k = 0; k < 4; ++k) {
                    int p[4];
                    for (int m = 0; m < 4; ++m) p[m] = At(src, cols[m], rows[k], 4, true)[channel];
                    if (smoothX) Smooth(p);
                    rowValues[k] = Weigh(p, fx);
                }
                if (smoothY) Smooth(rowValues);
                const int value = Weigh(rowValues, fy);
                out[channel] = static_cast<BYTE>(std::clamp(value, 0, 255));
            }
            // Alpha is copied from the sample at the truncated position and takes no part in the
            // filter.
            out[3] = At(src, c, r, 4, true)[3];
        }
    }
    return 1;
}

int ScaleGray8(const ImageRect& src, const ImageRect& dst, int mode)
{
    if (IsBilinear(mode)) return ScaleGray8Bilinear(src, dst);
    if (mode == SCALE_NEAREST) return ScaleGray8Nearest(src, dst);
    return 0;
}

int ScaleGray8Bilinear(const ImageRect& src, const ImageRect& dst)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    WalkSteps(src, dst, s, {1, 1, true, Edge::ColumnAndRow},
              [](BYTE* out, const Taps& t) { *out = static_cast<BYTE>(t.edge ? t.p00[0] : Bilinear(t, 0)); });
    return 1;
}

// Works out positions by its own division and not through MakeSteps, so targets one pixel wide or
// high are accepted.
int ScaleGray8Nearest(const ImageRect& src, const ImageRect& dst)
{
    if (!RectInside(src) || !RectInside(dst)) return 0;
    const int sw = src.rectWidth;
    const int sh = src.rectHeight;
    const int tw = dst.rectWidth;
    const int th = dst.rectHeight;
    // The source columns are the same for each row, so they are worked out once.
    std::vector<int> columns(static_cast<size_t>(tw));
    for (int i = 0; i < tw; ++i) {
        // Rounds to the closest column, and the limit below catches the end: from 4 to 8 pixels, i
        // = 1 gives (4 + 4) / 8 = 1, while i = 7 gives (28 + 4) / 8 = 4, cut to column 3.
        const long long rounded = (static_cast<long long>(sw) * i + tw / 2) / tw;
        columns[static_cast<size_t>(i)] = src.left + static_cast<int>(std::min<long long>(rounded, sw - 1));
    }
    for (int j = 0; j < th; ++j) {
        const long long rounded = (static_cast<long long>(sh) * j + th / 2) / th;
        const int row = src.top + static_cast<int>(std::min<long long>(rounded, sh - 1));
        const BYTE* in = src.bits + static_cast<size_t>(row) * src.stride;
        BYTE* out = dst.bits + static_cast<size_t>(dst.top + j) * dst.stride + dst.left;
        for (int i = 0; i < tw; ++i) out[i] = in[columns[static_cast<size_t>(i)]];
    }
    return 1;
}

// Averages the four samples at this target pixel's position and at the next one's, across and
// down; pixels between them are not read. From 9 to 3 columns the step is 4 pixels, so the pairs
// are 0 and 4, 4 and 8, then 8 and 8, because the position after the last is held at the edge.
int ScaleGray8Box(const ImageRect& src, const ImageRect& dst)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    const int lastCol = src.left + src.rectWidth - 1;
    const int lastRow = src.top + src.rectHeight - 1;
    auto column = [&](int i) {
        return std::min(src.left + static_cast<int>(static_cast<long long>(i) * s.hs / kOne), lastCol);
    };
    auto rowOf = [&](int j) {
        return std::min(src.top + static_cast<int>(static_cast<long long>(j) * s.vs / kOne), lastRow);
    };
    auto sample = [&](int col, int row) { return src.bits[static_cast<size_t>(row) * src.stride + col]; };
    for (int j = 0; j < dst.rectHeight; ++j) {
        BYTE* out = dst.bits + static_cast<size_t>(dst.top + j) * dst.stride + dst.left;
        const bool last = j == dst.rectHeight - 1;
        const int r0 = last ? lastRow : rowOf(j);
        const int r1 = rowOf(j + 1);
        for (int i = 0; i < dst.rectWidth; ++i) {
            const int c0 = column(i);
            // The last target row has no next row to average with, so it copies from the last
            // source row.
            if (last) {
                out[i] = sample(c0, r0);
                continue;
            }
            const int c1 = column(i + 1);
            out[i] = static_cast<BYTE>((sample(c0, r0) + sample(c1, r0) + sample(c0, r1) + sample(c1, r1)) >> 2);
        }
    }
    return 1;
}

int ScaleLumaPlane(const ImageRect& src, const ImageRect& dst, int mode)
{
    if (IsBilinear(mode)) return ScaleLuma(src, dst, true);
    if (mode == SCALE_NEAREST) return ScaleLuma(src, dst, false);
    return 0;
}

int ScaleChromaPlane(const ImageRect& src, const ImageRect& dst, int mode)
{
    if (IsBilinear(mode)) return ScaleChroma(src, dst, true);
    if (mode == SCALE_NEAREST) return ScaleChroma(src, dst, false);
    return 0;
}

int ScaleYuv420(const ImageRect& srcRect, const Yuv420Planes& src, const ImageRect& dstRect, const Yuv420Planes& dst,
                int mode)
{
    if (dstRect.rectWidth < 2 || dstRect.rectHeight < 2) return 0;
    // Both rectangles stay in luma pixels for all three planes; ScaleChroma does the halving
    // itself.
    const int y = ScaleLumaPlane(WithPlane(srcRect, src.y, src.yStride), WithPlane(dstRect, dst.y, dst.yStride), mode);
    const int u = ScaleChromaPlane(WithPlane(srcRect, src.u, src.uStride), WithPlane(dstRect, dst.u, dst.uStride),
                                   mode);
    const int v = ScaleChromaPlane(WithPlane(srcRect, src.v, src.vStride), WithPlane(dstRect, dst.v, dst.vStride),
                                   mode);
    // The planes are scaled one after another, so a 0 can come back with some of them already
    // written.
    return y && u && v ? 1 : 0;
}

int ScaleYuv444(const ImageRect& srcRect, const YuvPicture& src, const ImageRect& dstRect, const YuvPicture& dst,
                int mode)
{
    if (dstRect.rectWidth < 2 || dstRect.rectHeight < 2) return 0;
    // The Y stride serves each plane, so both pictures must be laid out as NewYuv444Picture makes
    // them, with all strides equal.
    auto plane = [&](BYTE* from, BYTE* to) {
        return ScaleLumaPlane(WithPlane(srcRect, from, src.yStride), WithPlane(dstRect, to, dst.yStride), mode);
    };
    // The plain & runs each plane's scaler even after one has returned 0.
    int result = plane(src.y, dst.y) & plane(src.u, dst.u) & plane(src.v, dst.v);
    // Alpha is scaled only when both pictures have it; otherwise a target alpha plane keeps its
    // content.
    if (src.a && dst.a) result &= plane(src.a, dst.a);
    return result;
}

int ScaleRgb32Over(const ImageRect& src, const ImageRect& dst, int)
{
    Steps s;
    if (!MakeSteps(src, dst, &s)) return 0;
    WalkSteps(src, dst, s, {4, 4, true, Edge::ColumnAndRow}, [](BYTE* out, const Taps& t) {
        // Alpha comes from the truncated position while the colours are interpolated.
        const int a = t.p00[3];
        for (int c = 0; c < 3; ++c) {
            const int value = t.edge ? t.p00[c] : Bilinear(t, c);
            // The source colour is weighted by its alpha here, so it must not be multiplied by it
            // beforehand. With alpha 128, 200 over 100 gives (128 * 200 + 127 * 100) / 255 = 150.
            out[c] = static_cast<BYTE>((a * value + (255 - a) * out[c]) / 255);
        }
        if (!t.edge) out[3] = static_cast<BYTE>(a + (255 - a) * out[3] / 255);
    });
    return 1;
}

int ScaleMaskToAlpha(const ImageRect& mask, const ImageRect& dst)
{
    Steps s;
    if (!MakeSteps(mask, dst, &s)) return 0;
    WalkSteps(mask, dst, s, {1, 4, true, Edge::ColumnAndRow}, [](BYTE* out, const Taps& t) {
        const BYTE m = t.p00[0];
        // A zero in the mask clears the colours along with the alpha; other values replace the
        // alpha and leave the colours. The mask is sampled without blending, so no in-between
        // values arise.
        if (m == 0)
            std::memset(out, 0, 4);
        else
            out[3] = m;
    });
    return 1;
}

int ScaleMaskMultiplyAlpha(const ImageRect& mask, const ImageRect& dst)
{
    Steps s;
    if (!MakeSteps(mask, dst, &s)) return 0;
    WalkSteps(mask, dst, s, {1, 4, true, Edge::ColumnAndRow}, [](BYTE* out, const Taps& t) {
        // Here the mask is blended, so its borders give soft alpha: a value of 128 turns an alpha
        // of 200 into 128 * 200 / 255 = 100. The pixel is cleared only when the blended mask value
        // is 0, not when the product comes to 0.
        const int m = t.edge ? t.p00[0] : Bilinear(t, 0);
        if (m == 0)
            std::memset(out, 0, 4);
        else
            out[3] = static_cast<BYTE>(m * out[3] / 255);
    });
    return 1;
}

double RotationFitFactor(const ImageRect& rect, double degrees)
{
    // Half and full turns keep the outline, so nothing has to shrink; negative multiples of 180
    // count as well.
    if (std::fmod(degrees, 180.0) == 0.0) return 1.0;
    const int smaller = std::min(rect.rectWidth, rect.rectHeight);
    const int larger = std::max(rect.rectWidth, rect.rectHeight);
    // The angle has no further influence: 45 and 90 degrees give the same factor. For 640 x 480 it
    // is 0.75, which brings the 640 side down to 480 after a quarter turn. The test avoids a
    // division by zero for an empty rectangle.
    return larger > 0 ? static_cast<double>(smaller) / larger : 1.0;
}
