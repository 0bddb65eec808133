// Video clip processors: their settings on the clip, the clip's processed
// stream, and the frame processing itself.
#include <algorithm>
#include <cmath>

#include "Timeline.h"
#include "base/WString.h"

namespace corvanta {

// ---------------------------------------------------------------- frames

void DisplaySize(int width, int height, int aspectX, int aspectY, int& displayWidth, int& displayHeight)
{
    // Without a known aspect the pixels count as square and the stored size is the display size.
    displayWidth = width;
    displayHeight = height;
    if (aspectX <= 0 || aspectY <= 0) return;
    if (aspectX > aspectY) {
        // The height is kept and the width follows the aspect: 720 x 576 at 16:9 is shown 1024
        // wide. For 1920 x 1088 the fitted width is about 1934, less than 1 % more, so 1920 stays.
        double fitted = double(aspectX) * height / aspectY;
        // A frame at most 1 % narrower than the aspect asks keeps its width.
        if (!(width < fitted && width * 101.0 > fitted * 100.0)) displayWidth = int(std::lround(fitted));
    } else {
        // For square and upright aspects the width is kept instead: 720 x 480 at 3:4 is shown 960
        // high.
        displayHeight = int(std::lround(double(aspectY) * width / aspectX));
    }
}

namespace {

// Rounds to an even number of at least 2, since one chroma sample covers two pixels each way. The
// callers' limits are multiples of four, so the cap keeps the result even.
int EvenRound(double v, int limit)
{
    return std::clamp(int(std::lround(v / 2.0)) * 2, 2, std::max(2, limit));
}

// Where the (turned) crop of pw x ph display pixels lands in a frame of
// width x height pixels shown at dw x dh display pixels.
PixelRect ZoomRect(int zoom, double pw, double ph, int dw, int dh, int width, int height)
{
    // The scale is worked out in display pixels and converted to frame pixels at the end. Example
    // for the default mode: a 720 x 480 frame shown at 640 x 480 and turned once has pw 480 and ph
    // 640, so the scale is 0.75 and the display size 360 x 480. In frame pixels that is 405 x 480,
    // rounded to 406 x 480 and placed at x = 156.
    double tw = dw, th = dh;
    if (zoom != ZOOM_STRETCH) {
        double scale;
        switch (zoom) {
        case ZOOM_FILL: scale = std::max(dw / pw, dh / ph); break;
        case ZOOM_FIT_WIDTH: scale = dw / pw; break;
        case ZOOM_FIT_HEIGHT: scale = dh / ph; break;
        case ZOOM_ORIGINAL: scale = 1.0; break;
        default: scale = std::min(dw / pw, dh / ph); break;
        }
        tw = pw * scale;
        th = ph * scale;
    }
    // A frame never takes a picture more than four times its size: the rest
    // would be cut off anyway.
    int w = EvenRound(tw * width / dw, 4 * width), h = EvenRound(th * height / dh, 4 * height);
    // Offsets are made even so that the luma and chroma planes stay aligned. They are negative
    // when the picture is larger than the frame, as ZOOM_FILL can make it.
    return {((width - w) / 2) & ~1, ((height - h) / 2) & ~1, w, h};
}

// The crop rectangle in source pixels; the whole frame when there is none.
PixelRect CropInSource(const VideoSettings& s, int width, int height, int dw, int dh)
{
    // A right edge of 0 is the mark for no crop; the other three values are then ignored.
    if (s.cropRight == 0) return {0, 0, width, height};
    // The settings hold display pixels: in a 720 wide frame shown at 640, a left edge of 320
    // becomes source pixel 360. Left and top are rounded down to even for the chroma planes.
    int x0 = int(std::lround(double(s.cropLeft) * width / dw)) & ~1;
    int y0 = int(std::lround(double(s.cropTop) * height / dh)) & ~1;
    int x1 = int(std::lround(double(s.cropRight) * width / dw));
    int y1 = int(std::lround(double(s.cropBottom) * height / dh));
    // SetCropRect can store values it has not limited, so they are limited here against the real
    // frame. Left and top go first because right and bottom are kept at least 2 pixels beyond
    // them.
    x0 = std::clamp(x0, 0, width - 2);
    y0 = std::clamp(y0, 0, height - 2);
    x1 = std::clamp(x1, x0 + 2, width);
    y1 = std::clamp(y1, y0 + 2, height);
    return {x0, y0, x1 - x0, y1 - y0};
}

void DeinterlacePlane(std::vector<uint8_t>& plane, int width, int height, int mode)
{
    auto line = [&](int r) { return &plane[size_t(r) * width]; };
    // Each pixel is read before it is written, so the target may be one of the two sources, as
    // INTERLACE_BLEND needs. The + 1 rounds halves up.
    auto average = [&](int target, int a, int b) {
        for (int x = 0; x < width; ++x) line(target)[x] = uint8_t((line(a)[x] + line(b)[x] + 1) / 2);
    };
    switch (mode) {
    case INTERLACE_BLEND:
        // Both lines of a pair receive their average. With an odd height the last line has no
        // partner and stays as it is.
        for (int r = 0; r + 1 < height; r += 2) {
            average(r, r, r + 1);
            std::copy(line(r), line(r) + width, line(r + 1));
        }
        break;
    case INTERLACE_TOP:
        // Odd lines are rebuilt from their even neighbours, which are never written here, so
        // working in place is sound. A last line with nothing below it becomes a copy of the one
        // above.
        for (int r = 1; r < height; r += 2) average(r, r - 1, r + 1 < height ? r + 1 : r - 1);
        break;
    case INTERLACE_BOTTOM:
        for (int r = 0; r < height; r += 2) {
            int above = r > 0 ? r - 1 : r + 1, below = r + 1 < height ? r + 1 : above;
            if (above < height) average(r, above, below);
        }
        break;
    case INTERLACE_TOP_DOUBLED:
        for (int r = 1; r < height; r += 2) std::copy(line(r - 1), line(r - 1) + width, line(r));
        break;
    default: break;
    }
}

void Deinterlace(YuvFrame& f, int mode)
{
    // Chroma planes are processed by their own line numbers and sizes, so chroma lines are mixed
    // only with chroma lines of the same plane.
    DeinterlacePlane(f.y, f.width, f.height, mode);
    DeinterlacePlane(f.u, f.ChromaWidth(), f.ChromaHeight(), mode);
    DeinterlacePlane(f.v, f.ChromaWidth(), f.ChromaHeight(), mode);
}

uint8_t Clamp(double v, int low, int high)
{
    return uint8_t(std::clamp<long>(std::lround(v), low, high));
}

void ApplyColour(YuvFrame& f, const VideoSettings& s)
{
    // Contrast stretches the distance from 126, near the middle of the studio range 16 to 235, and
    // brightness is added afterwards. With contrast 50 and brightness 20, luma 100 becomes -26 *
    // 1.5 + 126 + 22 = 109. When both are 0 the table is skipped, so samples outside the range are
    // not clipped either.
    if (s.brightness != 0 || s.contrast != 0) {
        uint8_t lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = Clamp((i - 126.0) * (1.0 + s.contrast / 100.0) + 126.0 + 1.1 * s.brightness, 16, 235);
        for (uint8_t& p : f.y) p = lut[p];
    }
    // Chroma is scaled around its neutral value 128: at 50 a sample of 148 becomes 158, and at
    // -100 every sample becomes 128, which is gray.
    if (s.saturation != 0) {
        uint8_t lut[256];
        for (int i = 0; i < 256; ++i) lut[i] = Clamp((i - 128.0) * (1.0 + s.saturation / 100.0) + 128.0, 16, 240);
        for (uint8_t& p : f.u) p = lut[p];
        for (uint8_t& p : f.v) p = lut[p];
    }
}

void ApplyEffect(YuvFrame& f, int effect)
{
    switch (effect) {
    case EFFECT_GRAY:
        std::fill(f.u.begin(), f.u.end(), uint8_t(128));
        std::fill(f.v.begin(), f.v.end(), uint8_t(128));
        break;
    case EFFECT_SEPIA:
        // One fixed chroma pair replaces all colour: U below 128 takes blue away and V above 128
        // adds red, while luma keeps the picture.
        std::fill(f.u.begin(), f.u.end(), uint8_t(114));
        std::fill(f.v.begin(), f.v.end(), uint8_t(144));
        break;
    case EFFECT_NEGATIVE:
        // 251 is 16 + 235, so black and white trade places within the studio range. For chroma 256
        // is 16 + 240, which leaves neutral 128 unchanged.
        for (uint8_t& p : f.y) p = uint8_t(251 - std::clamp<int>(p, 16, 235));
        for (uint8_t& p : f.u) p = uint8_t(256 - std::clamp<int>(p, 16, 240));
        for (uint8_t& p : f.v) p = uint8_t(256 - std::clamp<int>(p, 16, 240));
        break;
    case EFFECT_EMBOSS: {
        // Each result needs the unchanged neighbours above left and below right, so it goes to a
        // separate buffer. Flat areas come out as 128; a rise from 90 to 100 along the diagonal
        // gives 138. At the borders the nearest edge pixel stands in.
        std::vector<uint8_t> y(f.y.size());
        auto at = [&](int x, int r) {
            return int(f.y[size_t(std::clamp(r, 0, f.height - 1)) * f.width + std::clamp(x, 0, f.width - 1)]);
        };
        for (int r = 0; r < f.height; ++r)
            for (int x = 0; x < f.width; ++x)
                y[size_t(r) * f.width + x] = uint8_t(std::clamp(128 + at(x + 1, r + 1) - at(x - 1, r - 1), 16, 235));
        f.y = std::move(y);
        std::fill(f.u.begin(), f.u.end(), uint8_t(128));
        std::fill(f.v.begin(), f.v.end(), uint8_t(128));
        break;
    }
    default: break;
    }
}

void Retouch(YuvFrame& f, const VideoSettings& s)
{
    // Colour comes first, so the effect has the last word: gray and sepia overwrite any
    // saturation, and negative inverts the luma already brightened.
    ApplyColour(f, s);
    ApplyEffect(f, s.effect);
}

// The parts of the settings a watermark's layer is made from.
bool SameWatermarkSource(const VideoSettings& a, const VideoSettings& b)
{
    // Opacity and rectangle are left out because they do not alter the layer itself; DrawWatermark
    // applies them later. A field that changes how the layer is made must be added here, or a
    // stale layer stays in use.
    if (a.watermark != b.watermark) return false;
    if (a.watermark == WATERMARK_IMAGE) return a.imagePath == b.imagePath;
    return a.face == b.face && a.colour == b.colour && a.size == b.size && a.style == b.style && a.text == b.text;
}

} // namespace

bool FrameProcessor::Process(const YuvFrame& in, int aspectX, int aspectY, const VideoSettings& s, YuvFrame& out)
{
    if (in.Empty()) return false;
    const YuvFrame* picture = &in;
    // Interlaced fields are rows of the source, so this has to happen before turning or scaling
    // mixes the rows. From here on picture points to the result of the latest step, and the input
    // itself is never changed.
    if (s.interlacing != INTERLACE_NONE) {
        m_work = in;
        Deinterlace(m_work, s.interlacing);
        picture = &m_work;
    }
    int dw, dh;
    DisplaySize(in.width, in.height, aspectX, aspectY, dw, dh);
    const PixelRect crop = CropInSource(s, in.width, in.height, dw, dh);
    // The size of the crop in display pixels, so that ZoomRect keeps proportions even where the
    // pixels are not square.
    double pw = crop.width * double(dw) / in.width, ph = crop.height * double(dh) / in.height;
    const int quarters = s.angle / 90;
    if (crop.width != in.width || crop.height != in.height || quarters % 4 != 0) {
        m_turned = TurnFrame(CutFrame(*picture, crop.x, crop.y, crop.width, crop.height), quarters);
        picture = &m_turned;
        // After one or three quarter turns the displayed sides have changed places.
        if (quarters % 2) std::swap(pw, ph);
    }
    if (s.mirror != MIRROR_NONE) {
        // MirrorFrame works in place, so a picture that was neither cut nor turned is copied
        // first. Mirroring follows the turn, so horizontal and vertical refer to the picture as
        // turned.
        if (picture != &m_turned) {
            m_turned = *picture;
            picture = &m_turned;
        }
        MirrorFrame(m_turned, s.mirror & MIRROR_HORIZONTAL, s.mirror & MIRROR_VERTICAL);
    }
    const PixelRect target = ZoomRect(s.zoom, pw, ph, dw, dh, in.width, in.height);
    // Colour and effects change the picture alone: the bars around it stay black.
    if (target.x == 0 && target.y == 0 && target.width == picture->width && target.height == picture->height &&
        target.width == in.width && target.height == in.height) {
        // The picture already has the size of the frame and fills it, so it is copied without
        // resampling. ZoomRect gives even sizes, so a frame with an odd side takes the other
        // branch.
        out = *picture;
        Retouch(out, s);
    } else {
        if (!m_converter.Scale(*picture, target.width, target.height, false, kFilterBicubic, m_scaled)) return false;
        Retouch(m_scaled, s);
        out = YuvFrame::Black(in.width, in.height);
        PasteFrame(m_scaled, out, target.x, target.y);
    }
    // Drawn last, so the watermark is placed relative to the whole frame, may cover the bars, and
    // is not touched by zoom, turn, colour or effect.
    DrawWatermark(out, s);
    return true;
}

void FrameProcessor::DrawWatermark(YuvFrame& frame, const VideoSettings& s)
{
    if (s.watermark == WATERMARK_NONE || s.opacity <= 0) return;
    // The layer is made once per source and kept between frames. m_layerMade is set even when no
    // layer results, so an image that fails to load is not tried again for every frame, only after
    // the source settings change.
    if (!m_layerMade || !SameWatermarkSource(s, m_layerSource)) {
        if (s.watermark == WATERMARK_IMAGE) {
            m_layer = LoadPictureLayer(base::Utf16ToUtf8(s.imagePath));
        } else {
            TextStyle style;
            style.text = s.text;
            style.face = s.face;
            style.colour = s.colour;
            // Unlike a photo's caption, this size is not adapted to the frame; only the rectangle
            // below can scale the text.
            style.pixelSize = PointsToPixels(s.size);
            style.style = s.style;
            m_layer = DrawTextLayer(style);
        }
        m_layerSource = s;
        m_layerMade = true;
        // The overlay is otherwise checked by size alone, so it must be emptied here or the old
        // watermark would remain when the new one has equal dimensions.
        m_overlay = AlphaPicture{};
    }
    if (!m_layer) return;
    // The rectangle holds fractions of the frame: 0.25 to 0.5 of 1280 pixels gives x = 320 and w =
    // 320.
    int x = int(std::lround(s.rect[0] * frame.width)), y = int(std::lround(s.rect[1] * frame.height));
    int w = int(std::lround(s.rect[2] * frame.width)) - x, h = int(std::lround(s.rect[3] * frame.height)) - y;
    // An empty or reversed rectangle still sets the position, but the layer keeps its own size.
    if (s.rect[2] <= s.rect[0] || s.rect[3] <= s.rect[1]) {
        w = m_layer->width;
        h = m_layer->height;
    }
    // A very narrow rectangle can round to no pixels at all, so at least one is kept.
    w = std::max(1, w);
    h = std::max(1, h);
    // Scaling is repeated only when the size changes. Position and opacity enter at the blend, so
    // changing them costs no new scaling.
    if (m_overlay.Empty() || m_overlayWidth != w || m_overlayHeight != h) {
        Layer scaled = ScaleLayer(*m_layer, w, h);
        m_overlay = AlphaPictureFromBgra(scaled.bgra.data(), scaled.width, scaled.height);
        m_overlayWidth = w;
        m_overlayHeight = h;
    }
    BlendPicture(m_overlay, frame, x, y, s.opacity);
}

// ---------------------------------------------------------------- the clip's stream

ProcessedVideo::ProcessedVideo(com::ComPtr<IMediaStream> source, int aspectX, int aspectY)
    : m_source(std::move(source)), m_aspectX(aspectX), m_aspectY(aspectY)
{
    m_sample = EmptySample();
}

MediaSample* ProcessedVideo::ReadSample(const VideoSettings& settings)
{
    MediaSample* up = m_source->ReadSample();
    if (!up || up->kind != MEDIA_SAMPLE_VIDEO) return nullptr;
    // With default settings the upstream record is handed on as it is, without copying or
    // processing the frame.
    if (settings == VideoSettings{}) return up;
    if (!m_processor.Process(YuvFrame::FromSample(*up), m_aspectX, m_aspectY, settings, m_frame)) return nullptr;
    // The record and its frame are members because the caller uses them after this call returns;
    // the next processed read overwrites them. The times are taken over from upstream, so
    // processing does not shift the frame.
    m_sample = EmptySample();
    m_frame.FillSample(m_sample);
    m_sample.timestamp = up->timestamp;
    m_sample.timestamp2 = up->timestamp2;
    m_sample.duration = up->duration;
    return &m_sample;
}

Clip::~Clip() = default;

ProcessedVideo* Clip::Processed()
{
    // The stream is opened on first use and then shared, with one position, by the clip's stream
    // methods, which hold m_streamLock while they call this. A failure is not remembered, so the
    // next call tries to open the file again.
    if (m_processed) return m_processed.get();
    com::ComPtr<IMediaStream> source;
    if (FAILED(CreateFileStreams(*m_data, nullptr, source.Out())) || !source) return nullptr;
    m_processed = std::make_unique<ProcessedVideo>(std::move(source), m_data->probe.aspectX, m_data->probe.aspectY);
    return m_processed.get();
}

HRESULT Clip::GetSourceStream(IMediaStream** stream)
{
    if (!stream) return E_POINTER;
    *stream = nullptr;
    // Each call opens a separate, unprocessed stream, so reading it does not move the clip's own
    // position.
    return CreateFileStreams(*m_data, nullptr, stream);
}

HRESULT Clip::GetStreamInfo(IStreamInfo** info)
{
    if (!info) return E_POINTER;
    *info = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    ProcessedVideo* p = Processed();
    return p ? p->GetStreamInfo(info) : E_FAIL;
}

DOUBLE Clip::Seek(DOUBLE seconds, INT flag)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    ProcessedVideo* p = Processed();
    return p ? p->Seek(seconds, flag) : 0.0;
}

MediaSample* Clip::ReadSample()
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    ProcessedVideo* p = Processed();
    if (!p) return nullptr;
    VideoSettingsPtr settings;
    {
        // m_lock is held only while the pointer is copied, so setters do not wait for a frame to
        // be processed, and a change made meanwhile shows in the next read. Code that needs both
        // locks must take m_streamLock first, as here.
        std::lock_guard<std::mutex> settingsLock(m_lock);
        settings = m_video;
    }
    return p->ReadSample(*settings);
}

INT Clip::MoveNext()
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    ProcessedVideo* p = Processed();
    return p ? p->MoveNext() : 0;
}

DOUBLE Clip::GetPosition()
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    ProcessedVideo* p = Processed();
    return p ? p->GetPosition() : 0.0;
}

// ---------------------------------------------------------------- settings

HRESULT Clip::ChangeVideo(const std::function<HRESULT(VideoSettings&)>& change)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The callback edits a copy, and a failure discards it whole, so a refused call leaves no
    // half-made change. ReadSample may still be using the old object, which is why it is replaced
    // and not edited.
    auto copy = std::make_shared<VideoSettings>(*m_video);
    HRESULT hr = change(*copy);
    if (SUCCEEDED(hr)) m_video = std::move(copy);
    return hr;
}

namespace {

bool InRange(INT v, INT low, INT high)
{
    return v >= low && v <= high;
}

// A setter of one integer field kept inside [low, high].
HRESULT SetField(INT& field, INT value, INT low, INT high)
{
    // Values out of range are refused, not clamped, and the error makes ChangeVideo drop its copy.
    if (!InRange(value, low, high)) return E_INVALIDARG;
    field = value;
    return S_OK;
}

} // namespace

HRESULT Clip::VideoField(INT VideoSettings::*field, INT* value)
{
    if (!value) return E_POINTER;
    return ReadSettings(m_video, [&](const VideoSettings& s) {
        *value = s.*field;
        return S_OK;
    });
}

HRESULT Clip::GetZoomMode(INT* mode)
{
    return VideoField(&VideoSettings::zoom, mode);
}
HRESULT Clip::GetEffect(INT* effect)
{
    return VideoField(&VideoSettings::effect, effect);
}
HRESULT Clip::GetInterlacing(INT* mode)
{
    return VideoField(&VideoSettings::interlacing, mode);
}
HRESULT Clip::GetBrightness(INT* value)
{
    return VideoField(&VideoSettings::brightness, value);
}
HRESULT Clip::GetContrast(INT* value)
{
    return VideoField(&VideoSettings::contrast, value);
}
HRESULT Clip::GetSaturation(INT* value)
{
    return VideoField(&VideoSettings::saturation, value);
}
HRESULT Clip::GetMirror(INT* mode)
{
    return VideoField(&VideoSettings::mirror, mode);
}
HRESULT Clip::GetWatermarkKind(INT* kind)
{
    return VideoField(&VideoSettings::watermark, kind);
}
HRESULT Clip::GetWatermarkOpacity(INT* opacity)
{
    return VideoField(&VideoSettings::opacity, opacity);
}

HRESULT Clip::SetZoomMode(INT mode)
{
    return ChangeVideo([&](VideoSettings& s) { return SetField(s.zoom, mode, ZOOM_STRETCH, ZOOM_ORIGINAL); });
}

HRESULT Clip::SetEffect(INT effect)
{
    // The effects are checked one by one, not as a range, so a new case in ApplyEffect must be
    // added here too.
    if (effect != EFFECT_NONE && effect != EFFECT_GRAY && effect != EFFECT_SEPIA && effect != EFFECT_NEGATIVE &&
        effect != EFFECT_EMBOSS)
        return E_INVALIDARG;
    return ChangeVideo([&](VideoSettings& s) {
        s.effect = effect;
        return S_OK;
    });
}

HRESULT Clip::SetInterlacing(INT mode)
{
    return ChangeVideo(
        [&](VideoSettings& s) { return SetField(s.interlacing, mode, INTERLACE_NONE, INTERLACE_TOP_DOUBLED); });
}

HRESULT Clip::SetBrightness(INT value)
{
    return ChangeVideo([&](VideoSettings& s) { return SetField(s.brightness, value, -100, 100); });
}

HRESULT Clip::SetContrast(INT value)
{
    return ChangeVideo([&](VideoSettings& s) { return SetField(s.contrast, value, -100, 100); });
}

HRESULT Clip::SetSaturation(INT value)
{
    return ChangeVideo([&](VideoSettings& s) { return SetField(s.saturation, value, -100, 100); });
}

HRESULT Clip::SetMirror(INT mode)
{
    return ChangeVideo([&](VideoSettings& s) { return SetField(s.mirror, mode, MIRROR_NONE, MIRROR_BOTH); });
}

HRESULT Clip::SetWatermarkOpacity(INT opacity)
{
    return ChangeVideo([&](VideoSettings& s) { return SetField(s.opacity, opacity, 0, 100); });
}

HRESULT Clip::GetCropRect(INT* left, INT* top, INT* right, INT* bottom)
{
    if (!left || !top || !right || !bottom) return E_POINTER;
    return ReadSettings(m_video, [&](const VideoSettings& s) {
        *left = s.cropLeft;
        *top = s.cropTop;
        *right = s.cropRight;
        *bottom = s.cropBottom;
        return S_OK;
    });
}

HRESULT Clip::SetCropRect(INT left, INT top, INT right, INT bottom)
{
    int dw, dh;
    const MediaProbe& probe = m_data->probe;
    // The crop is given in display pixels, computed by the same function that Process uses, so
    // both sides agree on the scale.
    DisplaySize(probe.width, probe.height, probe.aspectX, probe.aspectY, dw, dh);
    return ChangeVideo([&](VideoSettings& s) {
        // No crop, or a clip whose file is offline: kept as given.
        if (right == 0 || dw < 2 || dh < 2) {
            // CropInSource limits the rectangle again for each frame, so unchecked values can be
            // stored here.
            s.cropLeft = left;
            s.cropTop = top;
            s.cropRight = right;
            s.cropBottom = bottom;
            return S_OK;
        }
        // Left and top are settled first, since right and bottom are limited against the stored
        // values. In a 640 wide display, left 700 and right 100 become 638 and 640.
        s.cropLeft = std::clamp(left, 0, dw - 2);
        s.cropTop = std::clamp(top, 0, dh - 2);
        s.cropRight = std::clamp(right, s.cropLeft + 2, dw);
        s.cropBottom = std::clamp(bottom, s.cropTop + 2, dh);
        return S_OK;
    });
}

HRESULT Clip::GetRotation(INT* angle, INT* valueA, INT* valueB)
{
    if (!angle || !valueA || !valueB) return E_POINTER;
    return ReadSettings(m_video, [&](const VideoSettings& s) {
        *angle = s.angle;
        *valueA = s.angleA;
        *valueB = s.angleB;
        return S_OK;
    });
}

HRESULT Clip::SetRotation(INT angle, INT valueA, INT valueB)
{
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return E_INVALIDARG;
    return ChangeVideo([&](VideoSettings& s) {
        // Frame processing uses only the angle; the two other values are stored and handed back by
        // GetRotation.
        s.angle = angle;
        s.angleA = valueA;
        s.angleB = valueB;
        return S_OK;
    });
}

HRESULT Clip::SetImageWatermark(BSTR path)
{
    std::u16string_view p = base::View(path);
    if (p.empty()) return E_INVALIDARG;
    return ChangeVideo([&](VideoSettings& s) {
        // The path is only stored. The image is loaded when a frame is first drawn with it, so a
        // bad path does not show as an error here.
        s.watermark = WATERMARK_IMAGE;
        s.imagePath.assign(p);
        return S_OK;
    });
}

HRESULT Clip::GetImageWatermark(BSTR* path)
{
    if (!path) return E_POINTER;
    return ReadSettings(m_video, [&](const VideoSettings& s) { return OutText(path, s.imagePath); });
}

HRESULT Clip::SetTextWatermark(BSTR face, INT colour, INT size, INT style, BSTR text)
{
    std::u16string_view f = base::View(face), t = base::View(text);
    // Everything is checked before the change begins, and an overlong text is refused, not cut.
    if (f.size() > kMaxFaceName || t.size() > kMaxLayerText || !InRange(size, 1, 1000)) return E_INVALIDARG;
    return ChangeVideo([&](VideoSettings& s) {
        s.watermark = WATERMARK_TEXT;
        s.face.assign(f);
        s.colour = colour;
        s.size = size;
        s.style = style & 15;
        s.text.assign(t);
        return S_OK;
    });
}

HRESULT Clip::GetTextWatermark(BSTR* face, INT* colour, INT* size, INT* style, BSTR* text)
{
    if (!face || !colour || !size || !style || !text) return E_POINTER;
    return ReadSettings(m_video, [&](const VideoSettings& s) {
        *colour = s.colour;
        *size = s.size;
        *style = s.style;
        // The numbers are already written at this point, and the text is attempted only if the
        // face succeeded, so a failed call can leave some outputs filled.
        HRESULT hr = OutText(face, s.face);
        return SUCCEEDED(hr) ? OutText(text, s.text) : hr;
    });
}

HRESULT Clip::SetWatermarkRect(FLOAT left, FLOAT top, FLOAT right, FLOAT bottom)
{
    // This check must come before the clamping: std::clamp returns a NaN unchanged, and it would
    // reach the rounding in DrawWatermark.
    for (FLOAT v : {left, top, right, bottom})
        if (!std::isfinite(v)) return E_INVALIDARG;
    return ChangeVideo([&](VideoSettings& s) {
        // Edges are limited one by one and their order is not checked; DrawWatermark treats a
        // reversed pair as a request for the layer's own size.
        s.rect[0] = std::clamp(left, 0.0f, 1.0f);
        s.rect[1] = std::clamp(top, 0.0f, 1.0f);
        s.rect[2] = std::clamp(right, 0.0f, 1.0f);
        s.rect[3] = std::clamp(bottom, 0.0f, 1.0f);
        return S_OK;
    });
}

HRESULT Clip::GetWatermarkRect(FLOAT* left, FLOAT* top, FLOAT* right, FLOAT* bottom)
{
    if (!left || !top || !right || !bottom) return E_POINTER;
    return ReadSettings(m_video, [&](const VideoSettings& s) {
        *left = s.rect[0];
        *top = s.rect[1];
        *right = s.rect[2];
        *bottom = s.rect[3];
        return S_OK;
    });
}

HRESULT Clip::ClearWatermark()
{
    return ChangeVideo([](VideoSettings& s) {
        // Only the kind is reset. Path, text, rectangle and opacity stay stored, so their getters
        // still answer the former values.
        s.watermark = WATERMARK_NONE;
        return S_OK;
    });
}

} // namespace corvanta
