/*
 * Converts pictures between RGB bitmaps, planar YUV 4:2:0 and packed 4:2:2 in integer arithmetic.
 * Whole frames pass through two shared row walks, FrameToRows and RowsToFrame; the functions
 * around them mainly choose the row layout, the pixel size and the treatment of the fourth byte.
 * The pixelwise functions use coefficients of their own, so their results can differ slightly from
 * those of the row walks. The packed and rectangle functions work on parts of pictures given by
 * offsets. Nothing is kept between calls, and the caller's planes, strides and rectangles must fit
 * the picture.
 */
#include "shared/ColorConvert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

inline BYTE Clamp255(int v)
{
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int ClampRange(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Chroma contributions of one 4:2:0 block, shared by its pixels (13-bit).
struct ChromaTerms {
    int b;
    int g;
    int r;
};

// The constants fold in the offsets of chroma (128) and luma (16), which leaves Channel one
// multiplication and one addition. For u = 128 the blue term is 16532 * 128 - 2268594 = -152498,
// which cancels luma 16 (9536 * 16 = 152576) to within less than one step.
inline ChromaTerms TermsOf(int u, int v)
{
    return {16532 * u - 2268594, 1109918 - 3203 * u - 6660 * v, 13074 * v - 1826095};
}

// One channel from luma and its chroma term, computed rather than looked up
// so that the row loops vectorise.
inline uint32_t Channel(int luma, int term)
{
    // The clamp has to come before the cast, because a dark pixel can give a negative sum that
    // would turn into a huge unsigned value. With neutral chroma, luma 235 gives blue (2240960 -
    // 152498) >> 13 = 254 and luma 16 gives 78 >> 13 = 0.
    return static_cast<uint32_t>(std::clamp((9536 * luma + term) >> 13, 0, 255));
}

// One pixel from luma and the block's terms: blue, green, red in memory order.
inline void PutBgr(BYTE* p, int luma, const ChromaTerms& c)
{
    p[0] = static_cast<BYTE>(Channel(luma, c.b));
    p[1] = static_cast<BYTE>(Channel(luma, c.g));
    p[2] = static_cast<BYTE>(Channel(luma, c.r));
}

// 14-bit RGB to YUV of one pixel given as blue, green, red bytes; computed
// rather than looked up so that the row loops vectorise.
inline BYTE LumaOf(const BYTE* p)
{
    // The weights add up to 14075, so white gives (14075 * 255) >> 14 = 219, plus 16 makes 235,
    // and black gives 16. The result therefore fits a byte without a clamp.
    return static_cast<BYTE>(((4211 * p[2] + 8258 * p[1] + 1606 * p[0]) >> 14) + 16);
}
// The term is signed and leaves out the chroma offset of 128, so that the terms of a block can be
// summed first and the offset added once. The weights cancel for grey, and the range is -112 to
// 111, which becomes 16 to 239 with the offset.
inline int UTermOf(const BYTE* p)
{
    return (7193 * p[0] - 2425 * p[2] - 4768 * p[1]) >> 14;
}
// Here the weights leave a remainder of 1, which the shift removes: white gives 255 >> 14 = 0, so
// grey stays neutral.
inline int VTermOf(const BYTE* p)
{
    return (7193 * p[2] - 6029 * p[1] - 1163 * p[0]) >> 14;
}

// Where image row r of a picture lies: bottom-up DIBs keep the top row last.
struct RowLayout {
    int stride;
    bool bottomUp;
    int height;
    // With height 4 and bottomUp set, image row 0 lies at 3 * stride and row 3 at 0. The cast
    // comes before the multiplication, so that the product is formed in size_t and not in int.
    size_t Offset(int row) const { return static_cast<size_t>(bottomUp ? height - 1 - row : row) * stride; }
};

// The chroma terms of one chroma row, one entry per luma column (both columns
// of a pair get their block's terms), so that the loops below are straight
// runs over arrays that the compiler turns into vector code.
struct ChromaRow {
    // The sizes of g and r are taken from b, so b must stay the first member declared. An odd
    // width of 5 has 3 chroma columns and thus 6 entries, one more than the row loops read.
    explicit ChromaRow(int columns) : b(2 * static_cast<size_t>(columns)), g(b.size()), r(b.size()) {}
    std::vector<int> b;
    std::vector<int> g;
    std::vector<int> r;
};

[[gnu::target_clones("avx2", "default")]] void ExpandChroma(const BYTE* __restrict u, const BYTE* __restrict v,
                                                            int columns, int* __restrict tb, int* __restrict tg,
                                                            int* __restrict tr)
{
    // The __restrict pointers promise that the arrays do not overlap; passing overlapping ones
    // would make the vectorised loop's result undefined.
    for (int k = 0; k < columns; ++k) {
        const ChromaTerms c = TermsOf(u[k], v[k]);
        tb[2 * k] = tb[2 * k + 1] = c.b;
        tg[2 * k] = tg[2 * k + 1] = c.g;
        tr[2 * k] = tr[2 * k + 1] = c.r;
    }
}

// Pixels as little-endian words B, G, R, A: the fourth byte keeps the bits of
// `keep` from what the buffer held and gets those of `fill`.
[[gnu::target_clones("avx2", "default")]] void PutRow32(BYTE* __restrict out, const BYTE* __restrict y,
                                                        const int* __restrict tb, const int* __restrict tg,
                                                        const int* __restrict tr, int count, uint32_t keep,
                                                        uint32_t fill)
{
    for (int x = 0; x < count; ++x) {
        uint32_t word;
        // Going through memcpy lets the word lie at any address. The old word is read first
        // because `keep` can carry its top byte over into the new one.
        std::memcpy(&word, out + 4 * static_cast<size_t>(x), 4);
        word = (word & keep) | fill | Channel(y[x], tb[x]) | Channel(y[x], tg[x]) << 8 | Channel(y[x], tr[x]) << 16;
        std::memcpy(out + 4 * static_cast<size_t>(x), &word, 4);
    }
}

[[gnu::target_clones("avx2", "default")]] void PutRow24(BYTE* __restrict out, const BYTE* __restrict y,
                                                        const int* __restrict tb, const int* __restrict tg,
                                                        const int* __restrict tr, int count)
{
    for (int x = 0; x < count; ++x) {
        out[3 * x] = static_cast<BYTE>(Channel(y[x], tb[x]));
        out[3 * x + 1] = static_cast<BYTE>(Channel(y[x], tg[x]));
        out[3 * x + 2] = static_cast<BYTE>(Channel(y[x], tr[x]));
    }
}

static_assert(std::endian::native == std::endian::little, "PutRow32 writes little-endian pixel words");

// The row walk shared by the frame-to-DIB conversions. Each chroma row is
// expanded once for the two luma rows it serves.
void FrameToRows(BYTE* dst, int width, int height, const Yuv420Planes& src, const RowLayout& layout, int bytesPerPixel,
                 bool opaqueAlpha)
{
    // Rounding up gives an odd last column its own chroma sample: width 5 reads 3 samples from
    // each chroma row. The rows follow the same rule, so height 3 reads chroma rows 0 and 1.
    const int columns = (width + 1) / 2;
    ChromaRow terms(columns);
    for (int r = 0; r < height; ++r) {
        // Only even rows refresh the terms, so the rows must be walked in ascending order; an odd
        // row uses what the row before it expanded.
        if ((r & 1) == 0) {
            ExpandChroma(src.u + static_cast<size_t>(r / 2) * src.uStride,
                         src.v + static_cast<size_t>(r / 2) * src.vStride, columns, terms.b.data(), terms.g.data(),
                         terms.r.data());
        }
        const BYTE* y = src.y + static_cast<size_t>(r) * src.yStride;
        BYTE* out = dst + layout.Offset(r);
        // The last row of an odd height is done in pairs of columns only.
        const int count = ((height & 1) && r == height - 1) ? (width & ~1) : width;
        // The two masks complement each other: either the fourth byte is kept and nothing is
        // filled in, or it is dropped and set to 255. Pixels of three bytes ignore opaqueAlpha.
        if (bytesPerPixel == 4) {
            PutRow32(out, y, terms.b.data(), terms.g.data(), terms.r.data(), count, opaqueAlpha ? 0u : 0xFF000000u,
                     opaqueAlpha ? 0xFF000000u : 0u);
        } else {
            PutRow24(out, y, terms.b.data(), terms.g.data(), terms.r.data(), count);
        }
    }
}

// Luma of one row of blue, green, red(, alpha) pixels, and each pixel's
// chroma terms; the terms of a block are summed afterwards.
template <int BytesPerPixel>
[[gnu::always_inline]] inline void RowTerms(const BYTE* __restrict px, int count, BYTE* __restrict y,
                                            int* __restrict ut, int* __restrict vt)
{
    // Being inlined into RowTerms24 and RowTerms32, this loop is compiled once for each
    // instruction set they are cloned for. The pixel size is a template constant, which gives the
    // loop a fixed step.
    for (int x = 0; x < count; ++x) {
        const BYTE* p = px + BytesPerPixel * x;
        y[x] = LumaOf(p);
        ut[x] = UTermOf(p);
        vt[x] = VTermOf(p);
    }
}

[[gnu::target_clones("avx2", "default")]] void RowTerms24(const BYTE* __restrict px, int count, BYTE* __restrict y,
                                                          int* __restrict ut, int* __restrict vt)
{
    RowTerms<3>(px, count, y, ut, vt);
}

[[gnu::target_clones("avx2", "default")]] void RowTerms32(const BYTE* __restrict px, int count, BYTE* __restrict y,
                                                          int* __restrict ut, int* __restrict vt)
{
    RowTerms<4>(px, count, y, ut, vt);
}

// The chroma of `blocks` 2x2 blocks from the terms of their two rows: the
// rounded mean of four.
[[gnu::target_clones("avx2", "default")]] void BlockChroma(const int* __restrict top, const int* __restrict bottom,
                                                           int blocks, BYTE* __restrict out)
{
    for (int k = 0; k < blocks; ++k) {
        // 512 is four times the chroma offset of 128, so one shift both averages and adds the
        // offset. Terms 10, 11, 12 and 13 give (46 + 512) >> 2 = 139.
        out[k] = static_cast<BYTE>((top[2 * k] + top[2 * k + 1] + bottom[2 * k] + bottom[2 * k + 1] + 512) >> 2);
    }
}

// The chroma of the last row of an odd height: the rounded mean of each pair.
void PairChroma(const int* terms, int pairs, BYTE* out)
{
    // 256 is twice the offset of 128: terms 10 and 13 give (23 + 256) >> 1 = 139.
    for (int k = 0; k < pairs; ++k) out[k] = static_cast<BYTE>((terms[2 * k] + terms[2 * k + 1] + 256) >> 1);
}

// The row walk shared by the DIB-to-frame conversions: each row's luma and
// terms first, then the chroma of each pair of rows. An odd last column
// averages its two pixels; of an odd last row only the pairs of columns are
// converted.
void RowsToFrame(const Yuv420Planes& dst, int width, int height, const BYTE* src, const RowLayout& layout,
                 int bytesPerPixel)
{
    const auto rowTerms = bytesPerPixel == 4 ? RowTerms32 : RowTerms24;
    const size_t w = static_cast<size_t>(width);
    // One allocation holds four rows of terms: U of the upper and lower row, then V of the upper
    // and lower row. `half` in the lambda below selects upper (0) or lower (1), and the rows are
    // overwritten for each pair.
    std::vector<int> terms(4 * w);
    int* const ut[2] = {terms.data(), terms.data() + w};
    int* const vt[2] = {terms.data() + 2 * w, terms.data() + 3 * w};
    auto lumaAndTerms = [&](int row, int half, int count) {
        rowTerms(src + layout.Offset(row), count, dst.y + static_cast<size_t>(row) * dst.yStride, ut[half], vt[half]);
    };
    const int evenW = width & ~1;
    // Only complete pairs of rows are taken here; with height 5 the loop handles rows 0 to 3 and
    // leaves row 4 to the branch after it.
    for (int r = 0; r + 1 < height; r += 2) {
        lumaAndTerms(r, 0, width);
        lumaAndTerms(r + 1, 1, width);
        BYTE* u = dst.u + static_cast<size_t>(r / 2) * dst.uStride;
        BYTE* v = dst.v + static_cast<size_t>(r / 2) * dst.vStride;
        BlockChroma(ut[0], ut[1], evenW / 2, u);
        BlockChroma(vt[0], vt[1], evenW / 2, v);
        // Column evenW has no right neighbour, so its chroma comes from the pixel and the one
        // below it. Width 5 writes this sample at index 2, which means that the chroma planes need
        // (width + 1) / 2 columns.
        if (width & 1) {
            u[evenW / 2] = static_cast<BYTE>((ut[0][evenW] + ut[1][evenW] + 256) >> 1);
            v[evenW / 2] = static_cast<BYTE>((vt[0][evenW] + vt[1][evenW] + 256) >> 1);
        }
    }
    // A last row without a partner still needs a chroma row of its own, at index height / 2. Its
    // terms exist only for the first evenW pixels, which is exactly what PairChroma reads.
    if (height & 1) {
        lumaAndTerms(height - 1, 0, evenW);
        PairChroma(ut[0], evenW / 2, dst.u + static_cast<size_t>(height / 2) * dst.uStride);
        PairChroma(vt[0], evenW / 2, dst.v + static_cast<size_t>(height / 2) * dst.vStride);
    }
}

RowLayout BottomUp(int width, int height, int bitCount)
{
    return {DibStride(width, bitCount), true, height};
}

RowLayout TopDown32(int width, int height)
{
    // Four bytes per pixel end on a 32-bit boundary by themselves, so these rows need no padding.
    return {width * 4, false, height};
}

} // namespace

int DibStride(int width, int bitCount)
{
    // Rounds the bits of a row up to whole 32-bit words, as DIB rows require. Five pixels of 24
    // bits give (120 + 31) / 32 = 4 words, so 16 bytes, of which the last is padding. The product
    // is formed in long long so that a large width does not overflow int.
    return static_cast<int>(((static_cast<long long>(width) * bitCount + 31) / 32) * 4);
}

void Yuv420ToRgb24(BYTE* dib, int width, int height, const Yuv420Planes& src)
{
    FrameToRows(dib, width, height, src, BottomUp(width, height, 24), 3, false);
}

void Yuv420ToRgb32(BYTE* dib, int width, int height, const Yuv420Planes& src)
{
    // The fourth byte of each pixel stays as the buffer held it, so a caller that needs a certain
    // value there sets it itself. Yuv420ToRgb32TopDown writes 255 instead.
    FrameToRows(dib, width, height, src, BottomUp(width, height, 32), 4, false);
}

void Yuv420ToRgb32TopDown(BYTE* rows, int width, int height, const Yuv420Planes& src)
{
    FrameToRows(rows, width, height, src, TopDown32(width, height), 4, true);
}

void Rgb24ToYuv420(const Yuv420Planes& dst, int width, int height, const BYTE* dib)
{
    RowsToFrame(dst, width, height, dib, BottomUp(width, height, 24), 3);
}

void Rgb32ToYuv420(const Yuv420Planes& dst, int width, int height, const BYTE* dib)
{
    RowsToFrame(dst, width, height, dib, BottomUp(width, height, 32), 4);
}

void Rgb32TopDownToYuv420(const Yuv420Planes& dst, int width, int height, const BYTE* rows)
{
    RowsToFrame(dst, width, height, rows, TopDown32(width, height), 4);
}

void Rgb32ToYuva420(const Yuv420Planes& dst, BYTE* alpha, int width, int height, const BYTE* dib)
{
    const RowLayout layout = BottomUp(width, height, 32);
    RowsToFrame(dst, width, height, dib, layout, 4);
    for (int r = 0; r < height; ++r) {
        const BYTE* row = dib + layout.Offset(r);
        // The alpha plane has no stride parameter and is laid out with the stride of the luma
        // plane. It is stored top row first, whereas the DIB is read bottom-up.
        BYTE* out = alpha + static_cast<size_t>(r) * dst.yStride;
        for (int x = 0; x < width; ++x) out[x] = row[x * 4 + 3];
    }
}

// Works in 10-bit fixed point. 16896 is 16 * 1024 + 512 and 131584 is 128 * 1024 + 512, so each
// constant adds the channel's offset and half a step for rounding. White gives luma (879 * 255 +
// 16896) >> 10 = 235.
void RgbToYuvPixel(int r, int g, int b, BYTE* y, BYTE* u, BYTE* v)
{
    *y = static_cast<BYTE>(ClampRange((263 * r + 516 * g + 100 * b + 16896) >> 10, 16, 235));
    *u = static_cast<BYTE>(ClampRange((450 * b - 152 * r - 298 * g + 131584) >> 10, 16, 240));
    *v = static_cast<BYTE>(ClampRange((450 * r - 377 * g - 73 * b + 131584) >> 10, 16, 240));
}

void YuvToRgbPixel(int y, int u, int v, BYTE* r, BYTE* g, BYTE* b)
{
    // 18560 is 1192 * 16 - 512: it removes the luma offset and leaves half a step for rounding.
    // The constants 209152 and 264320 below are 128 times their chroma factor, and 139392 combines
    // both kinds of offset for green. Luma 235 with neutral chroma gives 261560 >> 10 = 255.
    const int d = 1192 * y - 18560;
    *r = Clamp255((d + 1634 * v - 209152) >> 10);
    *g = Clamp255((1192 * y - 833 * v - 401 * u + 139392) >> 10);
    *b = Clamp255((d + 2065 * u - 264320) >> 10);
}

void Rgb24ToYuv420Pixelwise(const Yuv420Planes& dst, int width, int height, const BYTE* dib)
{
    const RowLayout layout = BottomUp(width, height, 24);
    // Only complete 2x2 blocks are converted; an odd last row or column leaves its part of the
    // planes unwritten.
    for (int r = 0; r + 1 < height; r += 2) {
        for (int x = 0; x + 1 < width; x += 2) {
            int uSum = 0;
            int vSum = 0;
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k selects the column and bit 1 the row, so k = 2 is the lower left
                // pixel of the block.
                const int px = x + (k & 1);
                const int row = r + (k >> 1);
                const BYTE* p = dib + layout.Offset(row) + static_cast<size_t>(px) * 3;
                BYTE u;
                BYTE v;
                // Luma goes straight into its plane, while chroma is collected in locals to be
                // averaged over the block.
                RgbToYuvPixel(p[2], p[1], p[0], &dst.y[static_cast<size_t>(row) * dst.yStride + px], &u, &v);
                uSum += u;
                vSum += v;
            }
            // These are finished chroma bytes that already contain the offset, so a plain division
            // by four is enough; the fraction is dropped.
            dst.u[static_cast<size_t>(r / 2) * dst.uStride + x / 2] = static_cast<BYTE>(uSum >> 2);
            dst.v[static_cast<size_t>(r / 2) * dst.vStride + x / 2] = static_cast<BYTE>(vSum >> 2);
        }
    }
}

void Yuv420ToRgb24Pixelwise(BYTE* dib, int width, int height, const Yuv420Planes& src)
{
    const RowLayout layout = BottomUp(width, height, 24);
    for (int r = 0; r + 1 < height; r += 2) {
        for (int x = 0; x + 1 < width; x += 2) {
            const int u = src.u[static_cast<size_t>(r / 2) * src.uStride + x / 2];
            const int v = src.v[static_cast<size_t>(r / 2) * src.vStride + x / 2];
            // All four pixels share one chroma pair, without interpolation between neighbouring
            // blocks.
            for (int k = 0; k < 4; ++k) {
                const int px = x + (k & 1);
                const int row = r + (k >> 1);
                BYTE* p = dib + layout.Offset(row) + static_cast<size_t>(px) * 3;
                YuvToRgbPixel(src.y[static_cast<size_t>(row) * src.yStride + px], u, v, &p[2], &p[1], &p[0]);
            }
        }
    }
}

namespace {

// Byte positions of Y0, U, Y1, V inside a packed pair.
struct PackedOrder {
    int y0;
    int u;
    int y1;
    int v;
};

PackedOrder OrderOf(int order)
{
    // Any value other than PACKED_YUYV selects the order U, Y0, V, Y1.
    return order == PACKED_YUYV ? PackedOrder{0, 1, 2, 3} : PackedOrder{1, 0, 3, 2};
}

} // namespace

void Rgb24ToPacked422(BYTE* dst, int dstStride, int dstX, int dstY, int width, int height, int order, const BYTE* src,
                      int srcHeight, int srcStride, int srcX, int srcY)
{
    const PackedOrder o = OrderOf(order);
    // Pairs start at even packed columns: an odd start takes in the pixel to
    // its left when there is one, else leaves that half-pair to its neighbour.
    if (dstX & 1) {
        // Moving all three values together keeps source and destination aligned: dstX 3, srcX 5
        // and width 4 become 2, 4 and 5. The destination pixel to the left is then rewritten from
        // the source as well.
        if (srcX > 0) {
            --dstX;
            --srcX;
            ++width;
        } else {
            // With dstX 3, srcX 0 and width 4 the copy starts at 4, 1 and 3, so the first
            // requested pixel is not written.
            ++dstX;
            ++srcX;
            --width;
        }
    }
    // The step above can reduce a width of 1 to 0, which leaves nothing to convert.
    if (width <= 0) return;
    const RowLayout layout{srcStride, true, srcHeight};
    for (int j = 0; j < height; ++j) {
        const BYTE* row = src + layout.Offset(srcY + j) + static_cast<size_t>(srcX) * 3;
        BYTE* out = dst + static_cast<size_t>(dstY + j) * dstStride + static_cast<size_t>(dstX) * 2;
        for (int i = 0; i < width; i += 2, out += 4) {
            const BYTE* a = row + static_cast<size_t>(i) * 3;
            if (i + 1 < width) {
                const BYTE* b = a + 3;
                out[o.y0] = LumaOf(a);
                out[o.y1] = LumaOf(b);
                out[o.u] = static_cast<BYTE>((UTermOf(a) + UTermOf(b) + 256) >> 1);
                out[o.v] = static_cast<BYTE>((VTermOf(a) + VTermOf(b) + 256) >> 1);
            } else {
                // A single pixel at the end fills both luma bytes, so a full pair of four bytes is
                // written even for an odd width. The destination row needs room for it.
                out[o.y0] = out[o.y1] = LumaOf(a);
                out[o.u] = static_cast<BYTE>(UTermOf(a) + 128);
                out[o.v] = static_cast<BYTE>(VTermOf(a) + 128);
            }
        }
    }
}

void Packed422ToRgb24(BYTE* dst, int dstHeight, int dstStride, int dstX, int dstY, int width, int height,
                      const BYTE* src, int srcStride, int order, int srcX, int srcY)
{
    const PackedOrder o = OrderOf(order);
    const RowLayout layout{dstStride, true, dstHeight};
    for (int j = 0; j < height; ++j) {
        const BYTE* row = src + static_cast<size_t>(srcY + j) * srcStride;
        BYTE* out = dst + layout.Offset(dstY + j) + static_cast<size_t>(dstX) * 3;
        for (int i = 0; i < width; ++i) {
            // Each pixel reads its own half of the pair its column lies in.
            const int column = srcX + i;
            // Clearing the lowest bit finds the pair: column 5 belongs to the pair at column 4,
            // which starts at byte 8, and takes its second luma. This makes odd values of srcX
            // work too.
            const BYTE* p = row + static_cast<size_t>(column & ~1) * 2;
            PutBgr(out + static_cast<size_t>(i) * 3, (column & 1) ? p[o.y1] : p[o.y0], TermsOf(p[o.u], p[o.v]));
        }
    }
}

void CopyPacked422(BYTE* dst, int dstStride, int width, int height, int dstOrder, const BYTE* src, int srcStride,
                   int srcOrder, int x, int y)
{
    for (int j = 0; j < height; ++j) {
        // The same x and y apply to both buffers; only the strides may differ.
        const size_t offsetDst = static_cast<size_t>(y + j) * dstStride + static_cast<size_t>(x) * 2;
        const size_t offsetSrc = static_cast<size_t>(y + j) * srcStride + static_cast<size_t>(x) * 2;
        if (dstOrder == srcOrder) {
            std::memcpy(dst + offsetDst, src + offsetSrc, static_cast<size_t>(width) * 2);
            continue;
        }
        for (int i = 0; i < width; ++i) {
            // The two orders differ only by swapping the bytes of each pixel, so one loop serves
            // both directions. Holding the first byte keeps the swap correct even when source and
            // destination are the same buffer with the same stride.
            const BYTE first = src[offsetSrc + 2 * i];
            dst[offsetDst + 2 * i] = src[offsetSrc + 2 * i + 1];
            dst[offsetDst + 2 * i + 1] = first;
        }
    }
}

void Packed422ToYuv420(const Yuv420Planes& dst, int dstX, int dstY, int width, int height, const BYTE* src,
                       int srcStride, int order, int srcY)
{
    const PackedOrder o = OrderOf(order);
    for (int j = 0; j < height; j += 2) {
        const BYTE* top = src + static_cast<size_t>(srcY + j) * srcStride;
        // For an odd height the last row stands in for its missing partner, so the chroma mean
        // below yields that row's own values.
        const BYTE* bottom = j + 1 < height ? top + srcStride : top;
        BYTE* yTop = dst.y + static_cast<size_t>(dstY + j) * dst.yStride + dstX;
        BYTE* yBottom = yTop + dst.yStride;
        // The chroma position is half the luma position, so blocks line up with the plane only
        // when dstX and dstY are even.
        BYTE* u = dst.u + static_cast<size_t>((dstY + j) / 2) * dst.uStride + dstX / 2;
        BYTE* v = dst.v + static_cast<size_t>((dstY + j) / 2) * dst.vStride + dstX / 2;
        for (int i = 0; i < width; i += 2) {
            const BYTE* a = top + static_cast<size_t>(i) * 2;
            const BYTE* b = bottom + static_cast<size_t>(i) * 2;
            yTop[i] = a[o.y0];
            if (i + 1 < width) yTop[i + 1] = a[o.y1];
            if (j + 1 < height) {
                yBottom[i] = b[o.y0];
                if (i + 1 < width) yBottom[i + 1] = b[o.y1];
            }
            // 4:2:2 has chroma on each row and 4:2:0 on every second one, hence the mean of the
            // two rows, rounded down: 100 and 103 give 101.
            u[i / 2] = static_cast<BYTE>((a[o.u] + b[o.u]) >> 1);
            v[i / 2] = static_cast<BYTE>((a[o.v] + b[o.v]) >> 1);
        }
    }
}

void Yuv420ToPacked422(BYTE* dst, int dstStride, int dstY, int width, int height, int order, const Yuv420Planes& src,
                       int srcX, int srcY)
{
    const PackedOrder o = OrderOf(order);
    for (int j = 0; j < height; ++j) {
        const int row = srcY + j;
        const BYTE* y = src.y + static_cast<size_t>(row) * src.yStride + srcX;
        // Halving the row number makes two luma rows share a chroma row: rows 4 and 5 both read
        // chroma row 2.
        const BYTE* u = src.u + static_cast<size_t>(row / 2) * src.uStride;
        const BYTE* v = src.v + static_cast<size_t>(row / 2) * src.vStride;
        BYTE* out = dst + static_cast<size_t>(dstY + j) * dstStride;
        for (int i = 0; i < width; i += 2, out += 4) {
            // The offset is added before halving, so an odd srcX changes the chroma column at the
            // right pixel pair: srcX 3 reads columns 1, 2, 3 for i = 0, 2, 4.
            const int cx = (srcX + i) / 2;
            out[o.y0] = y[i];
            // An odd width repeats its last luma, which completes the pair without reading past
            // the rectangle.
            out[o.y1] = i + 1 < width ? y[i + 1] : y[i];
            out[o.u] = u[cx];
            out[o.v] = v[cx];
        }
    }
}

void CopyYuv420Rect(const Yuv420Planes& dst, int dstX, int dstY, int width, int endRow, const Yuv420Planes& src,
                    int srcX, int srcY)
{
    if (width <= 0) return;
    // Counts the chroma columns whose even luma column lies inside the rectangle. For dstX 3 and
    // width 4 (columns 3 to 6) that is 6 / 2 - 4 / 2 + 1 = 2, namely chroma columns 2 and 3.
    const int chromaCount = (dstX + width - 1) / 2 - (dstX + 1) / 2 + 1;
    // endRow is a destination row and is itself excluded. From dstY 4 to endRow 7 the loop copies
    // rows 4 and 5 with chroma row 2, then row 6 alone with chroma row 3.
    for (int k = 0; dstY + k < endRow; k += 2) {
        for (int pairRow = 0; pairRow < 2 && dstY + k + pairRow < endRow; ++pairRow) {
            std::memcpy(dst.y + static_cast<size_t>(dstY + k + pairRow) * dst.yStride + dstX,
                        src.y + static_cast<size_t>(srcY + k + pairRow) * src.yStride + srcX,
                        static_cast<size_t>(width));
        }
        // A single odd column, such as dstX 3 with width 1, gives a count of 0 and copies luma
        // only.
        if (chromaCount <= 0) continue;
        const size_t dstRow = static_cast<size_t>(dstY / 2 + k / 2);
        const size_t srcRow = static_cast<size_t>(srcY / 2 + k / 2);
        std::memcpy(dst.u + dstRow * dst.uStride + (dstX + 1) / 2, src.u + srcRow * src.uStride + (srcX + 1) / 2,
                    static_cast<size_t>(chromaCount));
        std::memcpy(dst.v + dstRow * dst.vStride + (dstX + 1) / 2, src.v + srcRow * src.vStride + (srcX + 1) / 2,
                    static_cast<size_t>(chromaCount));
    }
}
