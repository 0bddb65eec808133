// The settings of video clip processors and photo captions, and the
// renderers that apply them to frames.
#pragma once

#include <memory>
#include <string>

#include "FrameOps.h"
#include "Internal.h"
#include "TextArt.h"

namespace corvanta {

// What IVideoClipProcessor holds; see there for the meaning of each value.
struct VideoSettings {
    INT zoom = ZOOM_FIT;
    INT cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
    INT effect = EFFECT_NONE;
    INT interlacing = INTERLACE_NONE;
    INT brightness = 0, contrast = 0, saturation = 0;
    INT mirror = MIRROR_NONE;
    INT angle = 0, angleA = 1, angleB = 1;
    INT watermark = WATERMARK_NONE;
    std::u16string imagePath;
    std::u16string face;
    INT colour = 0xFFFFFF, size = 24, style = 0;
    std::u16string text;
    FLOAT rect[4] = {0, 0, 0, 0};
    INT opacity = 100;

    bool operator==(const VideoSettings&) const = default;
};
using VideoSettingsPtr = std::shared_ptr<const VideoSettings>;

// What IClipText holds.
struct CaptionSettings {
    INT rotation = 0;
    DOUBLE x = 10.0, y = 10.0;
    std::u16string text;
    std::u16string font;
    INT colour = 0x00FF00, size = 12, style = 0;

    bool operator==(const CaptionSettings&) const = default;
};
using CaptionSettingsPtr = std::shared_ptr<const CaptionSettings>;

// The size a player view shows a frame at for its display aspect (see
// IVideoClipProcessor::GetCropRect).
void DisplaySize(int width, int height, int aspectX, int aspectY, int& displayWidth, int& displayHeight);

// Applies video clip settings to source frames. Keeps the watermark's layer
// and its converted pixels from frame to frame.
class FrameProcessor {
public:
    // The processed picture of `in`, a source frame with the display aspect
    // aspectX:aspectY (0:0 for square pixels), at the frame's own size.
    bool Process(const YuvFrame& in, int aspectX, int aspectY, const VideoSettings& s, YuvFrame& out);

private:
    void DrawWatermark(YuvFrame& frame, const VideoSettings& s);

    Converter m_converter;
    YuvFrame m_work, m_turned, m_scaled;
    // The watermark as drawn last: what it was made from, the layer, and
    // the layer converted at the size it was last placed.
    VideoSettings m_layerSource;
    bool m_layerMade = false;
    LayerPtr m_layer;
    AlphaPicture m_overlay;
    int m_overlayWidth = 0, m_overlayHeight = 0;
};

// The processed picture of a clip's whole source, frame for frame with the
// source's decoder stream (what a video clip answers as IMediaStream).
class ProcessedVideo {
public:
    ProcessedVideo(com::ComPtr<IMediaStream> source, int aspectX, int aspectY);
    HRESULT GetStreamInfo(IStreamInfo** info) { return m_source->GetStreamInfo(info); }
    DOUBLE Seek(DOUBLE seconds, INT flag) { return m_source->Seek(seconds, flag); }
    INT MoveNext() { return m_source->MoveNext(); }
    DOUBLE GetPosition() { return m_source->GetPosition(); }
    MediaSample* ReadSample(const VideoSettings& settings);

private:
    com::ComPtr<IMediaStream> m_source;
    int m_aspectX, m_aspectY;
    FrameProcessor m_processor;
    YuvFrame m_frame;
    MediaSample m_sample;
};

// Draws photos into frames: turned, fitted with their aspect kept, with the
// caption over them. Keeps the last two frames it drew, as a slideshow shows
// the same photo for many frames (two during a transition).
class PhotoRenderer {
public:
    bool Render(const std::shared_ptr<const YuvFrame>& picture, const CaptionSettingsPtr& caption, int width,
                int height, YuvFrame& out);

private:
    struct Drawn {
        std::shared_ptr<const YuvFrame> picture;
        CaptionSettingsPtr caption;
        int width = 0, height = 0;
        YuvFrame frame;
    };
    bool Draw(const YuvFrame& picture, const CaptionSettings& caption, int width, int height, YuvFrame& out);

    Converter m_converter;
    Drawn m_drawn[2];
    int m_next = 0;
};

} // namespace corvanta
