#include "YuvFrame.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace corvanta {

namespace {
// Room for what the scaler writes past a row's end (a few vector blocks).
constexpr size_t kScalerSlack = 256;
} // namespace

YuvFrame YuvFrame::Black(int width, int height)
{
    YuvFrame f;
    f.width = width;
    f.height = height;
    f.y.assign(size_t(width) * height, 16);
    f.u.assign(size_t(f.ChromaWidth()) * f.ChromaHeight(), 128);
    f.v.assign(f.u.size(), 128);
    return f;
}

void YuvFrame::FillSample(MediaSample& s) const
{
    s.kind = MEDIA_SAMPLE_VIDEO;
    s.rate = 1;
    s.channels = 2;
    s.y = const_cast<uint8_t*>(y.data());
    s.u = const_cast<uint8_t*>(u.data());
    s.v = const_cast<uint8_t*>(v.data());
    s.width = width;
    s.height = height;
    s.yStride = width;
    s.uStride = ChromaWidth();
    s.vStride = ChromaWidth();
}

YuvFrame YuvFrame::FromSample(const MediaSample& s)
{
    YuvFrame f;
    if (s.kind != MEDIA_SAMPLE_VIDEO || s.width <= 0 || s.height <= 0 || !s.y) return f;
    f.width = s.width;
    f.height = s.height;
    int cw = f.ChromaWidth(), ch = f.ChromaHeight();
    f.y.resize(size_t(f.width) * f.height);
    f.u.resize(size_t(cw) * ch);
    f.v.resize(f.u.size());
    for (int r = 0; r < f.height; ++r) std::memcpy(&f.y[size_t(r) * f.width], s.y + size_t(r) * s.yStride, f.width);
    for (int r = 0; r < ch; ++r) {
        std::memcpy(&f.u[size_t(r) * cw], s.u + size_t(r) * s.uStride, cw);
        std::memcpy(&f.v[size_t(r) * cw], s.v + size_t(r) * s.vStride, cw);
    }
    return f;
}

void YuvFrame::Resize(int w, int h)
{
    width = w;
    height = h;
    y.resize(size_t(w) * h);
    u.resize(size_t(ChromaWidth()) * ChromaHeight());
    v.resize(u.size());
}

YuvPlanes YuvPlanes::Of(const YuvFrame& f)
{
    YuvPlanes p;
    p.width = f.width;
    p.height = f.height;
    p.data[0] = f.y.data();
    p.data[1] = f.u.data();
    p.data[2] = f.v.data();
    p.lines[0] = f.width;
    p.lines[1] = f.ChromaWidth();
    p.lines[2] = f.ChromaWidth();
    return p;
}

YuvPlanes YuvPlanes::Of(const MediaSample& s)
{
    YuvPlanes p;
    if (s.kind != MEDIA_SAMPLE_VIDEO || s.width <= 0 || s.height <= 0) return p;
    p.width = s.width;
    p.height = s.height;
    p.data[0] = s.y;
    p.data[1] = s.u;
    p.data[2] = s.v;
    p.lines[0] = s.yStride;
    p.lines[1] = s.uStride;
    p.lines[2] = s.vStride;
    return p;
}

SwsContext* Converter::Context(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat, int flags)
{
    SwsContext* c = sws_getCachedContext(m_sws.release(), srcW, srcH, AVPixelFormat(srcFormat), dstW, dstH,
                                         AVPixelFormat(dstFormat), flags | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    m_sws.reset(c);
    return c;
}

static int SwsFlags(int filter)
{
    switch (filter) {
    case kFilterFastBilinear: return SWS_FAST_BILINEAR;
    case kFilterBilinear: return SWS_BILINEAR;
    default: return SWS_BICUBIC;
    }
}

// Planes of a tightly packed frame as sws_scale wants them.
static void Planes(YuvFrame& f, uint8_t* data[4], int lines[4])
{
    data[0] = f.y.data();
    data[1] = f.u.data();
    data[2] = f.v.data();
    data[3] = nullptr;
    lines[0] = f.width;
    lines[1] = f.ChromaWidth();
    lines[2] = f.ChromaWidth();
    lines[3] = 0;
}

bool Converter::FromAVFrame(const AVFrame* frame, int width, int height, YuvFrame& out)
{
    if (!frame || frame->width <= 0 || frame->height <= 0) return false;
    if (width <= 0 || height <= 0) {
        width = frame->width;
        height = frame->height;
    }
    // The frame is written in place: a reader converts every picture into
    // the same frame, and fresh buffers each time cost a clearing and page
    // faults per picture.
    if (frame->format == AV_PIX_FMT_YUV420P && width == frame->width && height == frame->height) {
        // The common case: a plain copy keeps the decoder's pixels exactly.
        out.Resize(width, height);
        av_image_copy_plane(out.y.data(), out.width, frame->data[0], frame->linesize[0], width, height);
        av_image_copy_plane(out.u.data(), out.ChromaWidth(), frame->data[1], frame->linesize[1], out.ChromaWidth(),
                            out.ChromaHeight());
        av_image_copy_plane(out.v.data(), out.ChromaWidth(), frame->data[2], frame->linesize[2], out.ChromaWidth(),
                            out.ChromaHeight());
        return true;
    }
    SwsContext* c = Context(frame->width, frame->height, frame->format, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC);
    if (!c) return false;
    out.Resize(width, height);
    uint8_t* data[4];
    int lines[4];
    Planes(out, data, lines);
    return sws_scale(c, frame->data, frame->linesize, 0, frame->height, data, lines) > 0;
}

bool Converter::Scale(const YuvFrame& in, int width, int height, bool keepAspect, int filter, YuvFrame& out)
{
    if (in.Empty() || width <= 0 || height <= 0) return false;
    if (in.width == width && in.height == height) {
        out = in;
        return true;
    }
    if (&in == &out) {
        YuvFrame copy = in;
        return Scale(YuvPlanes::Of(copy), width, height, keepAspect, filter, out);
    }
    return Scale(YuvPlanes::Of(in), width, height, keepAspect, filter, out);
}

bool Converter::Scale(const YuvPlanes& in, int width, int height, bool keepAspect, int filter, YuvFrame& out)
{
    return Scale(in, width, height, keepAspect ? PictureShape{in.width, in.height} : PictureShape{}, filter, out);
}

bool Converter::Scale(const YuvPlanes& in, int width, int height, PictureShape shape, int filter, YuvFrame& out)
{
    if (in.Empty() || width <= 0 || height <= 0) return false;
    int w = width, h = height;
    if (!shape.Fills(width, height)) {
        // Fit inside, on even sizes and offsets so chroma lines up.
        if (shape.width * height > shape.height * width)
            h = int(shape.height * width / shape.width);
        else
            w = int(shape.width * height / shape.height);
        w = std::max(2, w & ~1);
        h = std::max(2, h & ~1);
        w = std::min(w, width);
        h = std::min(h, height);
    }
    SwsContext* c = Context(in.width, in.height, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_YUV420P, SwsFlags(filter));
    if (!c) return false;
    const bool fills = w == width && h == height;
    // A picture that fills the frame is scaled straight into it.
    YuvFrame fitted;
    YuvFrame& scaled = fills ? out : fitted;
    scaled.Resize(w, h);
    uint8_t* data[4];
    int lines[4];
    Planes(scaled, data, lines);
    const int srcLines[4] = {in.lines[0], in.lines[1], in.lines[2], 0};
    const uint8_t* src[4] = {in.data[0], in.data[1], in.data[2], nullptr};
    if (sws_scale(c, src, srcLines, 0, in.height, data, lines) <= 0) return false;
    if (fills) return true;
    YuvFrame framed = YuvFrame::Black(width, height);
    int x0 = ((width - w) / 2) & ~1, y0 = ((height - h) / 2) & ~1;
    for (int r = 0; r < h; ++r) std::memcpy(&framed.y[size_t(y0 + r) * width + x0], &scaled.y[size_t(r) * w], w);
    int cw = scaled.ChromaWidth();
    for (int r = 0; r < scaled.ChromaHeight() && y0 / 2 + r < framed.ChromaHeight(); ++r) {
        size_t at = size_t(y0 / 2 + r) * framed.ChromaWidth() + x0 / 2;
        std::memcpy(&framed.u[at], &scaled.u[size_t(r) * cw], cw);
        std::memcpy(&framed.v[at], &scaled.v[size_t(r) * cw], cw);
    }
    out = std::move(framed);
    return true;
}

bool Converter::ToBgraBottomUp(const YuvFrame& in, int width, int height, std::vector<uint8_t>& out)
{
    if (in.Empty() || width <= 0 || height <= 0) return false;
    SwsContext* c = Context(in.width, in.height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC);
    if (!c) return false;
    // The scaler's vector code may write a little past the end of a row
    // whose width is no multiple of its block. Written top-down, that spill
    // lands at the start of the next row, which the scaler writes over
    // afterwards, and behind the last row, in spare bytes kept as capacity.
    // (Written from the last row up with a negative stride, it landed on
    // the first pixels of the row written before: a stripe along the left.)
    const size_t row = size_t(width) * 4, size = row * height;
    out.assign(size + kScalerSlack, 0);
    const uint8_t* src[4] = {in.y.data(), in.u.data(), in.v.data(), nullptr};
    const int srcLines[4] = {in.width, in.ChromaWidth(), in.ChromaWidth(), 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstLines[4] = {width * 4, 0, 0, 0};
    const bool scaled = sws_scale(c, src, srcLines, 0, in.height, dst, dstLines) > 0;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(out.begin() + top * row, out.begin() + (top + 1) * row, out.begin() + bottom * row);
    out.resize(size);
    return scaled;
}

} // namespace corvanta
