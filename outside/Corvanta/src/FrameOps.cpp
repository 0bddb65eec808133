/*
 * Cuts, turns, mirrors, pastes and blends planar frames by applying the same plane step to Y at
 * full size and to U and V at chroma size. Offsets are first taken down to even values, so halving
 * them for the chroma planes is exact. Pasting and blending clip against the frame through
 * Overlap, once for luma and again for chroma, and do nothing where there is no overlap. Pictures
 * with alpha are first converted from BGRA into planes with a separate alpha for luma and chroma,
 * which the blend then scales by opacity.
 */
#include "FrameOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvanta {

namespace {

// Clearing the lowest bit rounds towards minus infinity, also below zero: 5 gives 4 and -3 gives
// -4. A negative offset therefore moves further out by one, and dividing it by 2 afterwards loses
// nothing.
int EvenDown(int v)
{
    return v & ~1;
}

// Copies a width x height window at (x, y) of a plane `stride` wide.
void CutPlane(const std::vector<uint8_t>& in, int stride, int x, int y, int width, int height,
              std::vector<uint8_t>& out)
{
    // The window must lie inside the plane, as the copy below does no clipping of its own.
    out.resize(size_t(width) * height);
    for (int r = 0; r < height; ++r) std::memcpy(&out[size_t(r) * width], &in[size_t(y + r) * stride + x], width);
}

// Turns a width x height plane counter-clockwise by q quarters (0..3).
void TurnPlane(const std::vector<uint8_t>& in, int width, int height, int q, std::vector<uint8_t>& out)
{
    // The output is written while the input is still being read, so the two must be different
    // vectors.
    out.resize(in.size());
    const int outWidth = q % 2 ? height : width;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &in[size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            int ox, oy;
            switch (q) {
            case 1:
                // For a 3 x 2 plane the top right pixel (2, 0) lands at (0, 0) and the top left at
                // (0, 2), in rows that are now 2 wide.
                ox = y;
                oy = width - 1 - x;
                break;
            case 2:
                ox = width - 1 - x;
                oy = height - 1 - y;
                break;
            case 3:
                ox = height - 1 - y;
                oy = x;
                break;
            default:
                ox = x;
                oy = y;
                break;
            }
            out[size_t(oy) * outWidth + ox] = row[x];
        }
    }
}

void MirrorPlane(std::vector<uint8_t>& plane, int width, int height, bool horizontal, bool vertical)
{
    if (horizontal) {
        for (int y = 0; y < height; ++y) std::reverse(&plane[size_t(y) * width], &plane[size_t(y) * width] + width);
    }
    if (vertical) {
        // Stopping at half the height keeps a pair from being swapped back. With 5 rows, 0 and 4
        // change places, then 1 and 3, and row 2 stays.
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(&plane[size_t(y) * width], &plane[size_t(y) * width] + width,
                             &plane[size_t(height - 1 - y) * width]);
    }
}

// The overlap of a width x height block placed at (x, y) with a frame; false
// when there is none. `from` is where the overlap starts inside the block.
bool Overlap(int x, int y, int width, int height, int frameWidth, int frameHeight, PixelRect& inFrame, PixelRect& from)
{
    // A block 10 wide at x = -4 in a frame 8 wide gives x0 = 0 and x1 = 6: six columns from frame
    // column 0, taken from block column 4. On false the two output rectangles are left as they
    // were.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(frameWidth, x + width), y1 = std::min(frameHeight, y + height);
    if (x1 <= x0 || y1 <= y0) return false;
    inFrame = {x0, y0, x1 - x0, y1 - y0};
    from = {x0 - x, y0 - y, x1 - x0, y1 - y0};
    return true;
}

// Studio-range BT.601 from full-range RGB.
uint8_t LumaOf(int r, int g, int b)
{
    // White gives 16 + 219 = 235 and black 16. In the two chroma formulas the weights add up to
    // zero, so greys give 128.
    return uint8_t(std::lround(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0));
}
uint8_t BlueDiffOf(int r, int g, int b)
{
    return uint8_t(std::lround(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0));
}
uint8_t RedDiffOf(int r, int g, int b)
{
    return uint8_t(std::lround(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0));
}

// The result is rounded to nearest. Base 100 and over 200 at alpha 128 and opacity 50 have weight
// 6400 and give 125; weight 25500 gives exactly `over`. The weight must stay within 0..25500, or
// the result leaves the byte range.
uint8_t Mix(uint8_t base, uint8_t over, int alpha255x100)
{
    // alpha255x100: alpha 0..255 times opacity 0..100.
    return uint8_t((base * (25500 - alpha255x100) + over * alpha255x100 + 12750) / 25500);
}

} // namespace

YuvFrame CutFrame(const YuvFrame& in, int x, int y, int width, int height)
{
    x = EvenDown(x);
    y = EvenDown(y);
    YuvFrame out;
    out.width = width;
    out.height = height;
    CutPlane(in.y, in.width, x, y, width, height, out.y);
    CutPlane(in.u, in.ChromaWidth(), x / 2, y / 2, out.ChromaWidth(), out.ChromaHeight(), out.u);
    CutPlane(in.v, in.ChromaWidth(), x / 2, y / 2, out.ChromaWidth(), out.ChromaHeight(), out.v);
    return out;
}

YuvFrame TurnFrame(const YuvFrame& in, int quarters)
{
    // The remainder keeps the sign of `quarters`, so 4 is added before the second one: -1 becomes
    // 3, a clockwise quarter turn.
    const int q = ((quarters % 4) + 4) % 4;
    if (q == 0) return in;
    YuvFrame out;
    out.width = q % 2 ? in.height : in.width;
    out.height = q % 2 ? in.width : in.height;
    TurnPlane(in.y, in.width, in.height, q, out.y);
    TurnPlane(in.u, in.ChromaWidth(), in.ChromaHeight(), q, out.u);
    TurnPlane(in.v, in.ChromaWidth(), in.ChromaHeight(), q, out.v);
    return out;
}

void MirrorFrame(YuvFrame& frame, bool horizontal, bool vertical)
{
    MirrorPlane(frame.y, frame.width, frame.height, horizontal, vertical);
    MirrorPlane(frame.u, frame.ChromaWidth(), frame.ChromaHeight(), horizontal, vertical);
    MirrorPlane(frame.v, frame.ChromaWidth(), frame.ChromaHeight(), horizontal, vertical);
}

void PasteFrame(const YuvFrame& picture, YuvFrame& frame, int x, int y)
{
    x = EvenDown(x);
    y = EvenDown(y);
    PixelRect at, from;
    if (!Overlap(x, y, picture.width, picture.height, frame.width, frame.height, at, from)) return;
    for (int r = 0; r < at.height; ++r)
        std::memcpy(&frame.y[size_t(at.y + r) * frame.width + at.x],
                    &picture.y[size_t(from.y + r) * picture.width + from.x], at.width);
    // Chroma has its own overlap, worked out from the chroma sizes of both frames instead of by
    // halving the luma rectangle.
    PixelRect cAt, cFrom;
    if (!Overlap(x / 2, y / 2, picture.ChromaWidth(), picture.ChromaHeight(), frame.ChromaWidth(), frame.ChromaHeight(),
                 cAt, cFrom))
        return;
    for (int r = 0; r < cAt.height; ++r) {
        size_t to = size_t(cAt.y + r) * frame.ChromaWidth() + cAt.x;
        size_t src = size_t(cFrom.y + r) * picture.ChromaWidth() + cFrom.x;
        std::memcpy(&frame.u[to], &picture.u[src], cAt.width);
        std::memcpy(&frame.v[to], &picture.v[src], cAt.width);
    }
}

PixelRect FitRect(int pictureWidth, int pictureHeight, int width, int height)
{
    int w = width, h = height;
    if (pictureWidth > 0 && pictureHeight > 0) {
        // Comparing cross products avoids a division, and 64 bits keep them from overflowing. A
        // 1920 x 1080 picture in 640 x 640 is the wider one, so the height becomes 360 and the
        // offset (0, 140). A picture without a positive size takes the whole box.
        if (int64_t(pictureWidth) * height > int64_t(pictureHeight) * width)
            h = int(int64_t(pictureHeight) * width / pictureWidth);
        else
            w = int(int64_t(pictureWidth) * height / pictureHeight);
    }
    // A very thin picture still gets 2 pixels, but the box has the last word: a box 1 wide gives a
    // width of 1.
    w = std::min(std::max(2, EvenDown(w)), width);
    h = std::min(std::max(2, EvenDown(h)), height);
    return {EvenDown((width - w) / 2), EvenDown((height - h) / 2), w, h};
}

AlphaPicture AlphaPictureFromBgra(const uint8_t* bgra, int width, int height)
{
    AlphaPicture p;
    if (!bgra || width <= 0 || height <= 0) return p;
    p.width = width;
    p.height = height;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    p.y.resize(size_t(width) * height);
    p.a.resize(p.y.size());
    // Blocks that turn out fully transparent keep these values: neutral chroma with alpha 0.
    p.u.assign(size_t(cw) * ch, 128);
    p.v.assign(p.u.size(), 128);
    p.chromaA.assign(p.u.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* px = bgra + (size_t(y) * width + x) * 4;
            p.y[size_t(y) * width + x] = LumaOf(px[2], px[1], px[0]);
            p.a[size_t(y) * width + x] = px[3];
        }
    }
    // Chroma from the alpha-weighted mean colour of each 2 x 2 block, so the
    // colour of transparent pixels does not bleed into the edge.
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            int r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    int x = 2 * cx + dx, y = 2 * cy + dy;
                    // With an odd width or height the last blocks reach past the picture, so n
                    // counts just the pixels inside. The block's top left pixel is always inside,
                    // which keeps n above zero.
                    if (x >= width || y >= height) continue;
                    const uint8_t* px = bgra + (size_t(y) * width + x) * 4;
                    r += px[2] * px[3];
                    g += px[1] * px[3];
                    b += px[0] * px[3];
                    a += px[3];
                    ++n;
                }
            }
            size_t i = size_t(cy) * cw + cx;
            // One opaque red pixel among three transparent ones gives a mean alpha of 255 / 4 =
            // 63, while the colour sums divided by `a` still give pure red.
            p.chromaA[i] = uint8_t(a / n);
            // Without any alpha there is no colour to weigh, and the divisions below would be by
            // zero.
            if (a == 0) continue;
            p.u[i] = BlueDiffOf(r / a, g / a, b / a);
            p.v[i] = RedDiffOf(r / a, g / a, b / a);
        }
    }
    return p;
}

void BlendPicture(const AlphaPicture& picture, YuvFrame& frame, int x, int y, int opacity)
{
    // The clamp keeps alpha times opacity within the range Mix needs.
    opacity = std::clamp(opacity, 0, 100);
    if (picture.Empty() || opacity == 0) return;
    x = EvenDown(x);
    y = EvenDown(y);
    PixelRect at, from;
    if (!Overlap(x, y, picture.width, picture.height, frame.width, frame.height, at, from)) return;
    for (int r = 0; r < at.height; ++r) {
        uint8_t* dst = &frame.y[size_t(at.y + r) * frame.width + at.x];
        size_t src = size_t(from.y + r) * picture.width + from.x;
        for (int c = 0; c < at.width; ++c) dst[c] = Mix(dst[c], picture.y[src + c], picture.a[src + c] * opacity);
    }
    // These must match the chroma size AlphaPictureFromBgra allocates, since pcw is the row stride
    // of u, v and chromaA.
    const int pcw = (picture.width + 1) / 2, pch = (picture.height + 1) / 2;
    PixelRect cAt, cFrom;
    if (!Overlap(x / 2, y / 2, pcw, pch, frame.ChromaWidth(), frame.ChromaHeight(), cAt, cFrom)) return;
    for (int r = 0; r < cAt.height; ++r) {
        size_t to = size_t(cAt.y + r) * frame.ChromaWidth() + cAt.x;
        size_t src = size_t(cFrom.y + r) * pcw + cFrom.x;
        for (int c = 0; c < cAt.width; ++c) {
            int alpha = picture.chromaA[src + c] * opacity;
            frame.u[to + c] = Mix(frame.u[to + c], picture.u[src + c], alpha);
            frame.v[to + c] = Mix(frame.v[to + c], picture.v[src + c], alpha);
        }
    }
}

} // namespace corvanta
