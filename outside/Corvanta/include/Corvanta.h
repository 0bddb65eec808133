// Corvanta (also answering as Stockwell): the editing platform. It opens media
// files and pictures as resources, makes clips of them, lays clips on the
// tracks of programs (timelines) and decodes resources and programs into media
// streams (the contract of shared/MediaStream.h). It also serves filter stages
// that other modules create by class id: the audio process, volume and fade
// stages, the video scaler and the frame-rate converter.
//
// It also serves the media player (MediaPlayerObj) with its views, and the
// clip processors, captions and text art of video clips and photos.
//
// Times of clips and tracks are 64-bit counts of the object's time scale
// (GetTimeScale: units per second); stream lengths of resources are in 100-ns
// units. Where callers name one operation differently, the second name is an
// inline alias of the first.
#pragma once

#include "msxml/MsXml.h"
#include "shared/BitmapInfo.h"
#include "shared/MediaStream.h"

class XMLMake;
class XMLParse;

// Clip kinds: what CreateClip makes and GetClipType answers. CreateClips takes
// CLIP_KIND_ANY and makes the resource's video and audio clips.
inline constexpr INT CLIP_KIND_ANY = 0;
inline constexpr INT CLIP_KIND_MEDIA = 1;
inline constexpr INT CLIP_KIND_TRANSITION = 2;
inline constexpr INT CLIP_KIND_PHOTO = 3;

// Resource types (GetType).
inline constexpr INT RESOURCE_TYPE_AV = 1;
inline constexpr INT RESOURCE_TYPE_TRANSITION = 2;
inline constexpr INT RESOURCE_TYPE_PHOTO = 3;

// Event code of a clip whose file has gone missing; the event's path names it.
inline constexpr LONG CORVANTA_EVENT_FILE_MISSING = 0x10001;

// What the platform hands the listener. The listener sets `handled` to 1.
struct CorvantaEvent {
    LONG code;
    LONG reserved;
    const WCHAR* path;
    LONG handled;
};

inline constexpr IID IID_IEventListener = MakeGuid("{11BBFFBC-973E-492C-807C-2A25278F6C69}");

// Implemented by the platform's user; called on whatever thread raises the event.
struct IEventListener : IUnknown {
    virtual HRESULT OnEvent(INT flag, CorvantaEvent* event) = 0;

protected:
    ~IEventListener() = default;
};

// ---------------------------------------------------------------- resources

inline constexpr IID IID_IMediaResource = MakeGuid("{1D4571DB-93F0-47FC-A542-BF94D1E9C68D}");
inline constexpr IID IID_IAVResource = MakeGuid("{C7EAE8A8-A5C9-488E-B754-A8D9918673BE}");
inline constexpr IID IID_IVideoInfo = MakeGuid("{5F50CE8F-F2B3-4B34-8927-11EC73C1305A}");
inline constexpr IID IID_IAudioInfo = MakeGuid("{12CD94B4-0B07-4716-9FAC-892261B94AD6}");
inline constexpr IID IID_ITransitionResource = MakeGuid("{B29E8DD7-6B33-4054-AAC0-C6B599487287}");

// One opened media file, picture or transition.
struct IMediaResource : IUnknown {
    virtual HRESULT GetType(INT* type) = 0; // RESOURCE_TYPE_*
    // Size of the thumbnails that clips of this resource make.
    virtual HRESULT SetThumbnailSize(INT width, INT height) = 0;
    // Picture size in pixels; E_FAIL for a resource without a picture.
    virtual HRESULT GetValuePair(INT* width, INT* height) = 0;
    virtual HRESULT GetTextA(BSTR* formatName) = 0; // container or picture format
    virtual HRESULT GetName(BSTR* name) = 0;        // file name, or the transition's name
    virtual HRESULT SetValue(INT value) = 0;        // a value kept for the caller
    virtual HRESULT GetFilePath(BSTR* path) = 0;    // empty for a transition
    virtual HRESULT GetTextB(BSTR* videoCodec) = 0;
    virtual HRESULT GetTextC(BSTR* audioCodec) = 0;
    virtual HRESULT GetLongA(LONGLONG* length) = 0; // 100-ns units, 0 for pictures and transitions
    virtual HRESULT GetLongB(LONGLONG* value) = 0;  // the value of SetValue

    HRESULT GetResourcePath(BSTR* path) { return GetFilePath(path); }

protected:
    ~IMediaResource() = default;
};

struct IVideoInfo : IUnknown {
    virtual HRESULT GetStreamLength(LONGLONG* length) = 0; // 100-ns units
    virtual HRESULT GetVideoFormat(VideoFormat* format) = 0;

protected:
    ~IVideoInfo() = default;
};

struct IAudioInfo : IUnknown {
    virtual HRESULT GetStreamLength(LONGLONG* length) = 0;   // 100-ns units
    virtual HRESULT GetAudioFormat(AudioFormat* format) = 0; // the file's own rate and channels
protected:
    ~IAudioInfo() = default;
};

// A media file with its video and audio streams.
struct IAVResource : IMediaResource {
    virtual HRESULT GetVideoInfoCount(INT* count) = 0;
    virtual HRESULT GetAudioInfoCount(INT* count) = 0;
    virtual HRESULT GetVideoInfo(INT index, IVideoInfo** info) = 0;
    virtual HRESULT GetAudioInfo(INT index, IAudioInfo** info) = 0;

    HRESULT GetVideoStreamInfo(INT index, IVideoInfo** info) { return GetVideoInfo(index, info); }

protected:
    ~IAVResource() = default;
};

struct ITransitionResource : IMediaResource {
    virtual HRESULT GetTransitionValue(INT* id) = 0; // the transition manager's id, -1 for "None"
    virtual HRESULT GetTransitionText(BSTR* name) = 0;

protected:
    ~ITransitionResource() = default;
};

inline constexpr IID IID_IVideoTransMgr = MakeGuid("{056E7AEF-6A51-447C-84F7-2B1F66EFC50B}");

// The transitions the platform renders: "None" once and first, then every
// transition of the transition manager (Crossway, beside this library) in its
// order.
struct IVideoTransMgr : IUnknown {
    virtual HRESULT Init() = 0;
    virtual HRESULT GetCount(INT* count) = 0;
    virtual HRESULT GetTransition(INT index, ITransitionResource** transition) = 0;

protected:
    ~IVideoTransMgr() = default;
};

inline constexpr IID IID_IMediaStreamFactory = MakeGuid("{11AAF1E2-144A-4B6D-8231-0D754825C8E1}");

// Decoder streams of a resource: video frames at the file's size and rate,
// audio at the file's rate with at most two channels; a picture gives a video
// stream of five seconds. Every call makes new streams. Video formats carry
// the picture's display aspect in reserved[0] : reserved[1] (bytes 20 and 24).
struct IMediaStreamFactory : IUnknown {
    // Either out may be null; an out the resource cannot fill is set to null.
    // Fails when neither stream could be made.
    virtual HRESULT CreateStreams(IMediaResource* resource, IMediaStream** audio, IMediaStream** video) = 0;
    // A description of the file: video FourCC, format name (GetText1) and
    // duration in seconds; its sound as the file holds it (not as decoded):
    // the audio format's sample rate and channels, its FourCC in reserved[0]
    // (0 when the container names none) and its bit rate in bits per second
    // in GetLongParam1 (0 when unknown). The caller owns the reference.
    virtual HRESULT GetResourceInfo(IMediaResource* resource, IStreamInfo** info) = 0;

protected:
    ~IMediaStreamFactory() = default;
};

inline constexpr IID IID_IStockwell = MakeGuid("{C898B51A-3CB5-4DE4-B81E-DA22F5BFF552}");

// The resource factory.
struct IStockwell : IUnknown {
    // A video or audio file. Missing, unreadable or undecodable files fail.
    virtual HRESULT OpenAVResource(BSTR path, IAVResource** resource) = 0;
    // A picture (JPEG, PNG, BMP, GIF, TIFF or WebP, recognised by content).
    virtual HRESULT OpenPhotoResource(BSTR path, IMediaResource** resource) = 0;
    virtual HRESULT GetStreamFactory(IMediaStreamFactory** factory) = 0;
    virtual HRESULT GetTransitionManager(IVideoTransMgr** manager) = 0;

    HRESULT CreateMediaResource(BSTR path, IMediaResource** resource)
    {
        if (!resource) return E_POINTER;
        IAVResource* av = nullptr;
        HRESULT hr = OpenAVResource(path, &av);
        *resource = av;
        return hr;
    }
    HRESULT GetMediaStreamFactory(IMediaStreamFactory** factory) { return GetStreamFactory(factory); }

protected:
    ~IStockwell() = default;
};

// ---------------------------------------------------------------- clips

inline constexpr IID IID_IClip = MakeGuid("{8DFD2A46-2684-4C2B-A1CA-89FF265DAEBC}");

// A used section [start, end) of a resource, in source time. Audio clips also
// answer IAudioClipProcessor; video and photo clips answer the interfaces of
// the clip processor section below.
struct IClip : IUnknown {
    virtual INT GetClipType() = 0; // CLIP_KIND_*
    virtual HRESULT GetTimeScale(INT* unitsPerSecond) = 0;
    virtual LONGLONG GetLength() = 0;     // end - start
    virtual LONGLONG GetFullLength() = 0; // length of the whole source
    // Start and end of the used section; each reports the value applied
    // (kept inside the source and at least one unit long). `applied` may be null.
    virtual HRESULT SetStart(LONGLONG start, LONGLONG* applied) = 0;
    virtual HRESULT SetEnd(LONGLONG end, LONGLONG* applied) = 0;
    virtual HRESULT GetStart(LONGLONG* start) = 0;
    virtual HRESULT GetEnd(LONGLONG* end) = 0;
    // A new clip of the same resource with the same settings.
    virtual HRESULT Clone(IClip** copy) = 0;
    virtual HRESULT GetResource(IMediaResource** resource) = 0;
    virtual HRESULT SetThumbnailSize(INT width, INT height) = 0;
    // The picture at the start of the section as 32-bit rows, bottom-up;
    // owned by the clip, valid until its next thumbnail call.
    virtual HRESULT GetThumbnail(const BitmapInfoHeader** header, const BYTE** bits) = 0;
    virtual HRESULT SetUserValue(BSTR name, INT value) = 0;
    virtual HRESULT GetUserValue(BSTR name, INT* value) = 0; // E_FAIL for a name never set

    INT GetClipKind() { return GetClipType(); }
    HRESULT GetTimeBase(INT* unitsPerSecond) { return GetTimeScale(unitsPerSecond); }
    HRESULT SetInPoint(LONGLONG v, LONGLONG* applied) { return SetStart(v, applied); }
    HRESULT SetOutPoint(LONGLONG v, LONGLONG* applied) { return SetEnd(v, applied); }
    HRESULT GetInPoint(LONGLONG* v) { return GetStart(v); }
    HRESULT GetOutPoint(LONGLONG* v) { return GetEnd(v); }
    HRESULT CloneClip(IClip** copy) { return Clone(copy); }
    HRESULT GetClipResource(IMediaResource** resource) { return GetResource(resource); }

protected:
    ~IClip() = default;
};

inline constexpr IID IID_IAudioClipProcessor = MakeGuid("{A879778C-E37C-4163-A3EB-45BC120E4C24}");

// Answered by audio clips: fades (milliseconds) and volume (0..100) applied
// when a program plays the clip.
struct IAudioClipProcessor : IUnknown {
    virtual HRESULT GetFade(INT* fadeIn, INT* fadeOut) = 0;
    virtual HRESULT SetFade(INT fadeIn, INT fadeOut) = 0;
    virtual HRESULT GetVolume(INT* volume) = 0;
    virtual HRESULT SetVolume(INT volume) = 0;

    HRESULT GetFades(INT* fadeIn, INT* fadeOut) { return GetFade(fadeIn, fadeOut); }
    HRESULT SetFades(INT fadeIn, INT fadeOut) { return SetFade(fadeIn, fadeOut); }

protected:
    ~IAudioClipProcessor() = default;
};

// ---------------------------------------------------------------- clip processors, captions, text art
//
// Video clips (CLIP_KIND_MEDIA, not audio) answer IVideoClipProcessor and
// IMediaStream: the stream is the processed picture of the whole source on
// the source's own timeline (frame n of it and of GetSourceStream show the
// same moment, at the source's frame size and rate), so that a player can
// show both in step. A program that plays the clip plays the processed
// picture of its used section. Photo clips answer IClipText: their rotation
// and caption are rendered into the program's video stream. The settings
// travel with Clone and with the saved track.

inline constexpr IID IID_IClipProcessor = MakeGuid("{A1C943E5-4E7A-4B18-993C-3D24894C4B19}");
inline constexpr IID IID_IVideoClipProcessor = MakeGuid("{249EDFB5-D827-4972-A459-D65FADB411DA}");

struct IClipProcessor : IUnknown {
    // A new decoder stream of the clip's source file, unprocessed.
    virtual HRESULT GetSourceStream(IMediaStream** stream) = 0;

protected:
    ~IClipProcessor() = default;
};

// Zoom modes: how the cropped (and turned) picture fills the clip's frame.
// Sizes are compared in display pixels, so the picture's aspect is the
// source's display aspect.
inline constexpr INT ZOOM_STRETCH = 0;    // fills the frame, aspect not kept
inline constexpr INT ZOOM_FIT = 1;        // whole picture, aspect kept, black borders (the default)
inline constexpr INT ZOOM_FILL = 2;       // fills the frame, aspect kept, the overflow cut evenly
inline constexpr INT ZOOM_FIT_WIDTH = 3;  // the picture's width fills the frame's width
inline constexpr INT ZOOM_FIT_HEIGHT = 4; // the picture's height fills the frame's height
inline constexpr INT ZOOM_ORIGINAL = 5;   // unscaled, centred

// Effects: one at a time.
inline constexpr INT EFFECT_NONE = 0;
inline constexpr INT EFFECT_GRAY = 1;     // black and white: chroma removed
inline constexpr INT EFFECT_SEPIA = 2;    // brown tone: the luma kept, chroma fixed to U 114, V 144
inline constexpr INT EFFECT_NEGATIVE = 4; // luma and chroma mirrored inside the studio range
inline constexpr INT EFFECT_EMBOSS = 32;  // relief: 128 + Y(x+1, y+1) - Y(x-1, y-1), no chroma

// Interlacing modes: how the source's two fields are made into one picture,
// before anything else is applied.
inline constexpr INT INTERLACE_NONE = 0;        // the frame as decoded
inline constexpr INT INTERLACE_BLEND = 1;       // each line pair averaged (both fields blended)
inline constexpr INT INTERLACE_TOP = 2;         // top field (even lines), odd lines interpolated
inline constexpr INT INTERLACE_BOTTOM = 3;      // bottom field (odd lines), even lines interpolated
inline constexpr INT INTERLACE_TOP_DOUBLED = 4; // top field, each line repeated

// Mirror modes, applied after the rotation.
inline constexpr INT MIRROR_NONE = 0;
inline constexpr INT MIRROR_HORIZONTAL = 1; // left and right swapped
inline constexpr INT MIRROR_VERTICAL = 2;   // top and bottom swapped
inline constexpr INT MIRROR_BOTH = 3;

// Watermark kinds.
inline constexpr INT WATERMARK_NONE = 0;
inline constexpr INT WATERMARK_IMAGE = 1;
inline constexpr INT WATERMARK_TEXT = 2;

// Font style bits of text watermarks, captions and text art.
inline constexpr INT TEXT_STYLE_BOLD = 1;
inline constexpr INT TEXT_STYLE_ITALIC = 2;
inline constexpr INT TEXT_STYLE_UNDERLINE = 4;
inline constexpr INT TEXT_STYLE_STRIKEOUT = 8;

// Colours are 0x00BBGGRR (red in the low byte). A value with any of the top
// eight bits set (a class library's system colour) is drawn white.
//
// Processing order of a frame: interlacing, crop, rotation, mirror, zoom into
// the clip's frame, brightness / contrast / saturation, effect, watermark.
// Setters refuse values outside their range with E_INVALIDARG and keep the old value.
struct IVideoClipProcessor : IClipProcessor {
    virtual HRESULT GetZoomMode(INT* mode) = 0;
    virtual HRESULT SetZoomMode(INT mode) = 0; // ZOOM_*
    // Pixels of the source's display size: the frame size with the display
    // aspect applied as a player view shows it (for an aspect ax:ay with
    // ax > ay the width becomes round(ax * height / ay), unless the frame is
    // at most 1 % narrower than that; otherwise the height becomes
    // round(ay * width / ax)). A right of 0 means no crop; otherwise the
    // rectangle is kept inside the picture and at least 2 pixels each way.
    virtual HRESULT GetCropRect(INT* left, INT* top, INT* right, INT* bottom) = 0;
    virtual HRESULT SetCropRect(INT left, INT top, INT right, INT bottom) = 0;
    virtual HRESULT GetEffect(INT* effect) = 0;
    virtual HRESULT SetEffect(INT effect) = 0; // EFFECT_*
    virtual HRESULT GetInterlacing(INT* mode) = 0;
    virtual HRESULT SetInterlacing(INT mode) = 0; // INTERLACE_*
    // -100..100, 0 unchanged. Brightness adds value x 1.1 to the luma;
    // contrast scales the luma around its middle (126) by 1 + value / 100;
    // saturation scales the chroma around 128 by 1 + value / 100.
    virtual HRESULT GetBrightness(INT* value) = 0;
    virtual HRESULT SetBrightness(INT value) = 0;
    virtual HRESULT GetContrast(INT* value) = 0;
    virtual HRESULT SetContrast(INT value) = 0;
    virtual HRESULT GetSaturation(INT* value) = 0;
    virtual HRESULT SetSaturation(INT value) = 0;
    virtual HRESULT GetMirror(INT* mode) = 0;
    virtual HRESULT SetMirror(INT mode) = 0; // MIRROR_*
    // The angle turns the picture counter-clockwise: 0, 90, 180 or 270. The
    // two further values are kept and handed back with it; the picture does
    // not depend on them (callers write 1, 1).
    virtual HRESULT GetRotation(INT* angle, INT* valueA, INT* valueB) = 0;
    virtual HRESULT SetRotation(INT angle, INT valueA, INT valueB) = 0;

    virtual HRESULT GetWatermarkKind(INT* kind) = 0; // WATERMARK_*
    // A picture file (any format OpenPhotoResource reads; its alpha is kept).
    // Makes the watermark a picture; a file that cannot be read draws nothing.
    virtual HRESULT SetImageWatermark(BSTR path) = 0;
    virtual HRESULT GetImageWatermark(BSTR* path) = 0;
    // Makes the watermark one line of text: the face, colour, size in points
    // (at 96 pixels per inch, in pixels of the clip's frame), TEXT_STYLE_*
    // bits and the text (at most 1024 units).
    virtual HRESULT SetTextWatermark(BSTR face, INT colour, INT size, INT style, BSTR text) = 0;
    virtual HRESULT GetTextWatermark(BSTR* face, INT* colour, INT* size, INT* style, BSTR* text) = 0;
    // Fractions of the clip's frame (0..1). The watermark is stretched over
    // the rectangle; an empty rectangle (right <= left or bottom <= top)
    // draws it at its own size with its top-left corner at (left, top).
    virtual HRESULT SetWatermarkRect(FLOAT left, FLOAT top, FLOAT right, FLOAT bottom) = 0;
    virtual HRESULT GetWatermarkRect(FLOAT* left, FLOAT* top, FLOAT* right, FLOAT* bottom) = 0;
    // 0 (invisible) .. 100 (opaque, the default), multiplied with the
    // picture's own alpha.
    virtual HRESULT SetWatermarkOpacity(INT opacity) = 0;
    virtual HRESULT GetWatermarkOpacity(INT* opacity) = 0;
    // Kind back to WATERMARK_NONE; the rectangle and opacity are kept.
    virtual HRESULT ClearWatermark() = 0;

protected:
    ~IVideoClipProcessor() = default;
};

inline constexpr IID IID_IClipText = MakeGuid("{E0DA1A9B-EDD7-48D7-AA91-B17CF18071C5}");

// The rotation and caption of a photo clip. Defaults: rotation 0, position
// (10.0, 10.0), empty text and font name ("Arial" is drawn), colour 0x00FF00,
// size 12, style 0.
//
// How the program draws it: the photo is turned clockwise by the rotation and
// fitted into the frame with its aspect kept; the caption is one text per
// line break, its top-left corner at the position taken as fractions of that
// fitted picture, pulled back inside the picture where the text would run
// past its right or bottom edge (so the unplaced default lands in the
// bottom-right corner). The size is in points of a 720 x 480 frame (at 96
// pixels per inch) and scales with min(width / 720, height / 480).
struct IClipText : IUnknown {
    // Back to the defaults.
    virtual HRESULT ResetSettings() = 0;
    // 1 when the caption's text is not empty, else 0.
    virtual HRESULT HasCaption(INT* has) = 0;
    virtual HRESULT GetRotation(INT* degrees) = 0;
    // Clockwise: 0, 90, 180 or 270; other values E_INVALIDARG.
    virtual HRESULT SetRotation(INT degrees) = 0;
    virtual HRESULT SetCaptionPos(DOUBLE x, DOUBLE y) = 0;
    virtual HRESULT GetCaptionPos(DOUBLE* x, DOUBLE* y) = 0;
    virtual HRESULT SetText(BSTR text) = 0; // at most 1024 units
    virtual HRESULT GetText(BSTR* text) = 0;
    virtual HRESULT SetFontName(BSTR name) = 0; // at most 128 units
    virtual HRESULT GetFontName(BSTR* name) = 0;
    virtual HRESULT SetColor(INT colour) = 0;
    virtual HRESULT GetColor(INT* colour) = 0;
    virtual HRESULT SetFontSize(INT size) = 0; // 1..1000
    virtual HRESULT GetFontSize(INT* size) = 0;
    virtual HRESULT SetFontStyle(INT style) = 0; // TEXT_STYLE_* bits
    virtual HRESULT GetFontStyle(INT* style) = 0;

protected:
    ~IClipText() = default;
};

inline constexpr CLSID CLSID_KvTextArt = MakeGuid("{C3297339-6FC4-4B45-81CC-578B39BFAC45}");
inline constexpr IID IID_IKvTextArt = MakeGuid("{E8E0B4CB-9E9A-46F6-AA7D-FA547A3EA1F4}");
inline constexpr IID IID_IKvTextSettings = MakeGuid("{573333E4-C557-47C5-85E8-A7F9ABDD8A3A}");
inline constexpr IID IID_IKvTextArtLayer = MakeGuid("{D7FEDC60-A7E7-4333-9BA5-FC342D3C4B57}");

// A picture made by the text-art object: 32-bit rows top-down, bytes blue,
// green, red, alpha (not premultiplied), owned by the layer.
struct IKvTextArtLayer : IUnknown {
    virtual INT GetWidth() = 0;
    virtual INT GetHeight() = 0;
    virtual HRESULT GetBits(const BYTE** bits) = 0;

protected:
    ~IKvTextArtLayer() = default;
};

// How a text layer is drawn. The five further settings all draw nothing
// extra at 0, so a caller that sets them to 0 gets plain text.
struct IKvTextSettings : IUnknown {
    virtual HRESULT SetText(BSTR text) = 0;     // at most 1024 units; line breaks start lines
    virtual HRESULT SetFontName(BSTR face) = 0; // at most 128 units; empty: "Arial"
    virtual HRESULT SetColor(INT colour) = 0;
    virtual HRESULT SetSize(INT points) = 0; // at 96 pixels per inch; 1..1000
    virtual HRESULT SetStyle(INT style) = 0; // TEXT_STYLE_* bits
    // Lines aligned 0 left, 1 centred, 2 right.
    virtual HRESULT SetAlignment(INT alignment) = 0;
    // A shadow offset by (dx, dy) pixels in a colour and opacity (0..100),
    // softened over `blur` pixels; opacity 0 draws none.
    virtual HRESULT SetShadow(INT dx, INT dy, INT colour, INT opacity, INT blur) = 0;
    // An outline `width` pixels wide around the letters; 0 draws none.
    virtual HRESULT SetOutline(INT width, INT colour) = 0;
    // Opacity of the whole text, 1..100; 0 means opaque.
    virtual HRESULT SetOpacity(INT opacity) = 0;
    // Transparent pixels added left and right, above and below.
    virtual HRESULT SetMargins(INT x, INT y) = 0;

protected:
    ~IKvTextSettings() = default;
};

// The text-art object (class CLSID_KvTextArt through KvCreateInstance). Text
// is drawn through Qt and needs the process's QGuiApplication; without it
// CreateTextLayer fails with E_UNEXPECTED.
struct IKvTextArt : IUnknown {
    // A layer of a picture file at its own size; E_FAIL when it cannot be read.
    virtual HRESULT CreateImageLayer(BSTR path, IKvTextArtLayer** layer) = 0;
    // The object's one settings object (the caller owns the reference).
    virtual HRESULT GetTextSettings(IKvTextSettings** settings) = 0;
    // A layer of the settings' text, just large enough for it (margins
    // added). width, height and ascent (pixels from the top to the first
    // line's base line) may each be null. E_INVALIDARG for an empty text.
    virtual HRESULT CreateTextLayer(IKvTextSettings* settings, INT* width, INT* height, INT* ascent,
                                    IKvTextArtLayer** layer) = 0;

protected:
    ~IKvTextArt() = default;
};

// ---------------------------------------------------------------- timeline

inline constexpr IID IID_ITrack = MakeGuid("{80FAAF2C-B788-433F-A0BB-B39ED198B1A7}");
inline constexpr IID IID_ITrackList = MakeGuid("{830A745F-F94B-47C0-A3AE-30255A5FAE5D}");
inline constexpr IID IID_ITrackPersist = MakeGuid("{6AFAD94A-199E-4B8E-95A4-3E59C422BAD9}");

// Clips placed at start times. A clip lies at most once on a track and may lie
// on several tracks. Clips may overlap: a transition lies over the end of the
// picture before it. A track also answers IMediaStream: its own clips
// rendered as the program's stream of its kind (video or audio) renders them.
struct ITrack : IUnknown {
    virtual HRESULT GetTimeScale(INT* unitsPerSecond) = 0;
    virtual HRESULT GetClipCount(INT* count) = 0;
    // In time order; E_INVALIDARG past the last clip.
    virtual HRESULT GetClip(INT index, IClip** clip) = 0;
    // Negative starts are placed at 0; `actual` (may be null) gets the start used.
    virtual HRESULT InsertClip(IClip* clip, LONGLONG start, LONGLONG* actual) = 0;
    virtual HRESULT RemoveClip(IClip* clip) = 0;
    virtual HRESULT MoveClip(IClip* clip, LONGLONG start, LONGLONG* actual) = 0;
    // Start and end of the clip on this track; either out may be null.
    virtual HRESULT GetClipSpan(IClip* clip, LONGLONG* start, LONGLONG* end) = 0;
    // Closes the files and decoders the clips hold; they reopen on demand.
    virtual HRESULT ReleaseTrackResources() = 0;

    HRESULT AddClip(IClip* clip, LONGLONG start, LONGLONG* actual) { return InsertClip(clip, start, actual); }
    HRESULT GetClipStart(IClip* clip, LONGLONG* start)
    {
        if (!start) return E_POINTER;
        return GetClipSpan(clip, start, nullptr);
    }

protected:
    ~ITrack() = default;
};

// Answered by tracks: writes the track's clips as child elements of `node`
// and reads them back into the track (after what it holds). A clip whose file
// is missing when it is read stays on the track, keeps its path and is
// reported to the service's listener; it plays black or silent.
struct ITrackPersist : IUnknown {
    virtual HRESULT WriteTrack(XMLMake* maker, IXMLDOMNode* node) = 0;
    virtual HRESULT ReadTrack(XMLParse* parser, IXMLDOMNode* node) = 0;

protected:
    ~ITrackPersist() = default;
};

struct ITrackList : IUnknown {
    virtual HRESULT GetTrackCount(INT* count) = 0;
    virtual HRESULT GetTrack(INT index, ITrack** track) = 0;

protected:
    ~ITrackList() = default;
};

inline constexpr IID IID_IProgram = MakeGuid("{AC59FF3C-A102-4C08-A109-C8F9F0D08937}");

// A timeline: one video and one audio track list, each holding track 0.
// Its streams follow the tracks as they change: their length is the end of
// the last clip whenever they are asked.
struct IProgram : IUnknown {
    virtual HRESULT GetVideoTracks(ITrackList** tracks) = 0;
    virtual HRESULT GetAudioTracks(ITrackList** tracks) = 0;
    // Frames at the size and rate of the first video clip on the track (640 x 480
    // at 25 per second while it has none); gaps are black.
    virtual HRESULT CreateVideoStream(IMediaStream** stream) = 0;
    // 48000 Hz stereo; gaps are silent.
    virtual HRESULT CreateAudioStream(IMediaStream** stream) = 0;

protected:
    ~IProgram() = default;
};

inline constexpr IID IID_IFrameAspect = MakeGuid("{F9B37899-98F9-48C2-BCE4-E612EBAA55EC}");

// Answered by a program's video stream: the display aspect its frames are
// laid out for while no video clip gives them (a slideshow's photos), 4:3
// until set. The frames are 480 high at that aspect; a video clip's own size
// and aspect come first. The scaler sets it on its upstream when it keeps
// the aspect for a given output aspect.
struct IFrameAspect : IUnknown {
    virtual HRESULT SetFrameAspect(INT x, INT y) = 0;

protected:
    ~IFrameAspect() = default;
};

// ---------------------------------------------------------------- service

struct ClipCreatingArgs {
    INT ClipKind; // CLIP_KIND_*
    IMediaResource* Resource;
};

inline constexpr IID IID_ICorvanta = MakeGuid("{D88EC784-D47E-45E1-8AEA-833F25ADCE98}");

struct ICorvanta : IUnknown {
    // The listener that hears of missing files; null removes it.
    virtual HRESULT SetEventListener(IEventListener* listener) = 0;
    // An empty program. `scratch` is a caller's record the platform does not use.
    virtual HRESULT CreateProgram(void* scratch, IProgram** program) = 0;
    // The video and the audio clip of a media file's whole length; an out is
    // null when the file has no such stream. Fails when it has neither.
    virtual HRESULT CreateClips(const ClipCreatingArgs* args, IClip** video, IClip** audio) = 0;
    // One clip of the given kind: CLIP_KIND_MEDIA (the file's video, or its
    // audio when it has none), CLIP_KIND_TRANSITION, CLIP_KIND_PHOTO.
    virtual HRESULT CreateClip(const ClipCreatingArgs* args, IClip** clip) = 0;

protected:
    ~ICorvanta() = default;
};

// ---------------------------------------------------------------- filter stages

// Links of filter stages: an input takes the upstream stream (null
// disconnects), an output hands out the stage's stream. GetOutputStream
// releases what *stream holds before it writes.
inline constexpr IID IID_IVideoInput = MakeGuid("{8F310739-7304-4FB9-B4C4-FF7B3B48D98E}");
inline constexpr IID IID_IVideoOutput = MakeGuid("{30D4D994-A15B-4C2E-8277-66D0A8AA1B4F}");
inline constexpr IID IID_IAudioInput = MakeGuid("{89314327-F161-4483-A0EE-AFA455E825EA}");
inline constexpr IID IID_IAudioOutput = MakeGuid("{29B857F5-9C9F-4586-85EA-BDE2F1F178F1}");

struct IVideoInput : IUnknown {
    virtual HRESULT SetInput(IMediaStream* upstream) = 0;

protected:
    ~IVideoInput() = default;
};
struct IVideoOutput : IUnknown {
    virtual HRESULT GetOutputStream(IMediaStream** stream) = 0;

protected:
    ~IVideoOutput() = default;
};
struct IAudioInput : IUnknown {
    virtual HRESULT SetInput(IMediaStream* upstream) = 0;

protected:
    ~IAudioInput() = default;
};
struct IAudioOutput : IUnknown {
    virtual HRESULT GetOutputStream(IMediaStream** stream) = 0;

protected:
    ~IAudioOutput() = default;
};

// Classes served by this library (DllGetClassObject, and registered with the
// creation stand-in when it is loaded).
inline constexpr CLSID CLSID_AudioProcessObj = MakeGuid("{C1242906-5995-4ED4-B1AB-9FAEE1CFCCE7}");
inline constexpr CLSID CLSID_VideoScalerObj = MakeGuid("{FC2C8098-6C82-492A-926C-CBB964D12D3F}");
inline constexpr CLSID CLSID_VideoStandardObj = MakeGuid("{315AB12E-ABFB-4327-A38A-2B0B886DF849}");

inline constexpr CLSID CLSID_VolumeSettingObj = MakeGuid("{E2737827-E04A-4969-AABB-BADBD0CFE40F}");
inline constexpr CLSID CLSID_AudioFadeObj = MakeGuid("{68CCE4E2-E906-47A8-9820-F710890D0A2A}");

inline constexpr IID IID_IVolumeSetting = MakeGuid("{742F6246-6D45-4D96-9032-463749B59F67}");
inline constexpr IID IID_IAudioFade = MakeGuid("{E2EA8730-B88E-48A9-AE1E-09E9A5ECC99C}");
inline constexpr IID IID_IAudioProcess = MakeGuid("{CDC6C251-70B0-42D0-B800-978AC93428A7}");
inline constexpr IID IID_IVideoScaler = MakeGuid("{D7F70D4F-AAD6-4D92-9CE4-B95641E2D865}");
inline constexpr IID IID_IVideoStandard = MakeGuid("{52752A39-9BD7-4333-BA14-6982882255FB}");

// Converts the upstream audio to a rate and channel count (1 or 2); the
// output stream has the upstream's length and position.
struct IAudioProcess : IUnknown {
    virtual HRESULT SetSampleRate(INT rate) = 0;
    virtual HRESULT SetChannels(INT channels) = 0;

protected:
    ~IAudioProcess() = default;
};

// Scales the upstream audio by a level, 0 (silent) to 100 (unchanged).
struct IVolumeSetting : IUnknown {
    virtual HRESULT SetVolume(INT level) = 0;
    virtual HRESULT GetVolume(INT* level) = 0;

protected:
    ~IVolumeSetting() = default;
};

// Fades the upstream audio by its position (seconds): silent before the
// fade-in start, rising over the fade-in length, falling over the fade-out
// length from the fade-out start, silent after. A length of 0 turns that fade off.
struct IAudioFade : IUnknown {
    virtual HRESULT SetFade(DOUBLE fadeInStart, DOUBLE fadeInLength, DOUBLE fadeOutStart, DOUBLE fadeOutLength) = 0;
    virtual HRESULT GetFade(DOUBLE* fadeInStart, DOUBLE* fadeInLength, DOUBLE* fadeOutStart, DOUBLE* fadeOutLength) = 0;

protected:
    ~IAudioFade() = default;
};

// Scales the upstream frames to the output size. Parameter A: 0 stretches the
// picture over the frame, 1 keeps its display aspect with black borders (the
// aspect the upstream's format carries, else its pixel size's), the frame
// shown at the output aspect. Parameter B: the filter, 1 fast bilinear,
// 2 bilinear, 4 bicubic.
struct IVideoScaler : IUnknown {
    virtual HRESULT SetOutputSize(INT width, INT height) = 0;
    virtual HRESULT GetOutputSize(INT* width, INT* height) = 0;
    virtual HRESULT SetParameterA(INT value) = 0;
    virtual HRESULT GetParameterA(INT* value) = 0;
    virtual HRESULT SetParameterB(INT value) = 0;
    virtual HRESULT GetParameterB(INT* value) = 0;
    // The display aspect the output frames are shown at (16:9 for a
    // widescreen DVD's 720 x 480); 0:0, the default, is the output size's
    // own (square pixels). The output's format carries it.
    virtual HRESULT SetOutputAspect(INT x, INT y) = 0;
    virtual HRESULT GetOutputAspect(INT* x, INT* y) = 0;

protected:
    ~IVideoScaler() = default;
};

// Hands out the upstream frames at another frame rate, repeating or dropping
// frames: output frame n shows the upstream frame on screen at n / rate.
struct IVideoStandard : IUnknown {
    virtual HRESULT SetFrameRate(DOUBLE framesPerSecond) = 0;
    virtual HRESULT GetFrameRate(DOUBLE* framesPerSecond) = 0;

protected:
    ~IVideoStandard() = default;
};

// ---------------------------------------------------------------- media player

// The window layer's handle and rectangle types (win32/WinDef.h), declared
// again so that callers of the platform need not include the window layer.
struct HWND__;
using HWND = HWND__*;
struct RECT;

inline constexpr CLSID CLSID_MediaPlayerObj = MakeGuid("{6487969C-8280-4371-B037-6FDD91321A3E}");
inline constexpr IID IID_IMediaPlayer = MakeGuid("{05A20FDC-2032-4C70-9134-AE340D8FC36F}");
inline constexpr IID IID_IPlayerViewMgr = MakeGuid("{2F71BC2D-386D-4CE9-A9B3-7B1CF6631109}");
inline constexpr IID IID_IPlayerView = MakeGuid("{F2C8A614-115D-4612-8BCA-F7113329A86E}");

// Play states (GetPlayState).
inline constexpr INT PLAYER_STOPPED = 0;
inline constexpr INT PLAYER_PLAYING = 1;
inline constexpr INT PLAYER_PAUSED = 2;

// The player's notification: code PLAYER_EVENT_POSITION with wParam
// PLAYER_POSITION_TICK several times a second while playing and after
// NextFrame, PLAYER_POSITION_END once when the media has played to its end.
// lParam points to the position in seconds (a DOUBLE valid during the call).
// The play state is already the one that goes with the event when it is
// raised (playing for a tick while playing, stopped at the end).
inline constexpr UINT PLAYER_EVENT_POSITION = 3025;
inline constexpr WPARAM PLAYER_POSITION_TICK = 1;
inline constexpr WPARAM PLAYER_POSITION_END = 2;

// Called on one of the player's threads, or on the caller's thread for
// NextFrame. It may call GetDuration, GetPlayState and GetPosition and post
// messages; it must not start, stop or seek the player.
using PlayerNotifyCallback = void (*)(void* user, UINT code, WPARAM wParam, LPARAM lParam);

// Seek modes. Callers pass FAST while a position bar is dragged and EXACT for
// a chosen point; both place every stream exactly on the frame on screen at
// the time (the sound is placed when playback goes on).
inline constexpr INT PLAYER_SEEK_EXACT = 0;
inline constexpr INT PLAYER_SEEK_FAST = 1;

// View flags (IPlayerView::SetStream).
inline constexpr INT PLAYER_VIEW_SECOND = 0; // shown in step with the main stream
inline constexpr INT PLAYER_VIEW_MAIN = 1;   // gives the duration and, without sound, the pace

// What SaveSnapshot writes. The chapter editor passes 80, 60, 0, 1, 5, 1.
struct SnapshotSettings {
    INT Width; // picture size; 0 x 0 for the frame's own size
    INT Height;
    INT Format;     // 0 JPEG (the only format)
    INT KeepAspect; // 1: the frame fitted inside with black borders; 0: stretched
    INT Quality;    // 1 (smallest) .. 10 (best)
    INT Source;     // 1: the main stream's frame; 0: the second view's
};

// A window that shows a stream's frames letterboxed (aspect kept, black
// borders). It is a child window of the caller's window and takes the mouse,
// key and cursor messages of a child window; callers subclass its window
// procedure for them, and child windows placed over it (crop frames) are
// drawn over the picture. Shown maximized it fills its parent's client area.
struct IPlayerView : IUnknown {
    virtual HRESULT GetWindow(HWND* window) = 0;
    // The stream this view shows (null detaches it), PLAYER_VIEW_MAIN or
    // PLAYER_VIEW_SECOND. Stops the player first when it is not stopped. A
    // main stream (or its removal) puts the player back to 0 s; the view
    // shows the stream's frame at the player's position.
    virtual HRESULT SetStream(IMediaStream* stream, INT flag) = 0;

protected:
    ~IPlayerView() = default;
};

struct IPlayerViewMgr : IUnknown {
    // A new view at `rect` (parent client pixels) in `parent`.
    virtual HRESULT CreateView(HWND parent, const RECT* rect, IPlayerView** view) = 0;
    virtual HRESULT GetViewCount(INT* count) = 0;

protected:
    ~IPlayerViewMgr() = default;
};

// The player. Its sound arrives through its IAudioInput (the end of a chain
// of audio stages) and plays on the default sound device at the device's
// rate; frames are presented against the sound's clock, or against a
// monotonic clock when there is no sound or no device (it then plays
// silently and logs that once). Times are seconds.
struct IMediaPlayer : IUnknown {
    virtual HRESULT SetNotifyCallback(PlayerNotifyCallback callback, void* user) = 0;
    virtual HRESULT GetViewManager(IPlayerViewMgr** manager) = 0;
    // The main stream's length, else the sound's; 0 with neither.
    virtual HRESULT GetDuration(DOUBLE* seconds) = 0;
    virtual HRESULT GetPlayState(INT* state) = 0;
    virtual HRESULT GetPosition(DOUBLE* seconds) = 0;
    // From the current position (from the start when it is at the end);
    // E_FAIL without any stream.
    virtual HRESULT Play() = 0;
    virtual HRESULT Pause() = 0;  // S_FALSE unless playing
    virtual HRESULT Resume() = 0; // plays from a pause (or a stop)
    // Stops where it is; the frame shown stays.
    virtual HRESULT Stop() = 0;
    // Places the streams at `seconds` (clamped to the media) and returns
    // with the frame there shown (a snapshot right after saves it); playback,
    // when on, goes on from there.
    virtual HRESULT Seek(DOUBLE seconds, INT mode) = 0;
    // Pauses when playing and steps to the next frame of the main stream;
    // S_FALSE at the last frame.
    virtual HRESULT NextFrame() = 0;
    // Reads the frame at the position again from the streams (after a change
    // of their processing) and shows it: the view's index in the order the
    // views were made, or -1 for every view.
    virtual HRESULT Redraw(INT view) = 0;
    // Writes the current frame as a picture file.
    virtual HRESULT SaveSnapshot(const SnapshotSettings* settings, BSTR path) = 0;

    // The chapter editor's name of Seek, used before a snapshot.
    HRESULT SeekFrame(DOUBLE seconds, INT mode) { return Seek(seconds, mode); }

protected:
    ~IMediaPlayer() = default;
};

extern "C" {
// The service (timeline side) and the resource factory; the caller owns the reference.
DW_EXPORT HRESULT CreateServiceInstance(ICorvanta** service);
DW_EXPORT HRESULT CreateResourceInstance(IStockwell** factory);
}
