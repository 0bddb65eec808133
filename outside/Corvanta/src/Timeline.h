// Clips, tracks and programs.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "ClipProcessor.h"
#include "Resources.h"

namespace corvanta {

inline constexpr IID IID_IClipAccess = MakeGuid("{19C12E52-EAD4-4737-B712-F622B7D294F0}");

class Clip;

// Answered by clips of this library, so tracks can refuse foreign ones.
struct IClipAccess : IUnknown {
    virtual Clip* Self() = 0;

protected:
    ~IClipAccess() = default;
};

// The settings of a clip that a program reads while it plays.
struct ClipState {
    INT kind = 0;
    bool audio = false; // a media clip of the file's sound
    LONGLONG start = 0; // used section, source time
    LONGLONG end = 0;
    INT fadeIn = 0;  // ms
    INT fadeOut = 0; // ms
    INT volume = 100;
    VideoSettingsPtr video;     // video media clips
    CaptionSettingsPtr caption; // photo clips
};

class Clip final
    : public com::Object<IClip, IAudioClipProcessor, IClipAccess, IVideoClipProcessor, IClipText, IMediaStream> {
public:
    Clip(SessionPtr session, com::ComPtr<IMediaResource> resource, ResourceDataPtr data, INT kind, bool audio);
    ~Clip() override;

    // IClip
    INT GetClipType() override { return m_kind; }
    HRESULT GetTimeScale(INT* unitsPerSecond) override;
    LONGLONG GetLength() override;
    LONGLONG GetFullLength() override { return m_fullLength; }
    HRESULT SetStart(LONGLONG start, LONGLONG* applied) override;
    HRESULT SetEnd(LONGLONG end, LONGLONG* applied) override;
    HRESULT GetStart(LONGLONG* start) override;
    HRESULT GetEnd(LONGLONG* end) override;
    HRESULT Clone(IClip** copy) override;
    HRESULT GetResource(IMediaResource** resource) override;
    HRESULT SetThumbnailSize(INT width, INT height) override;
    HRESULT GetThumbnail(const BitmapInfoHeader** header, const BYTE** bits) override;
    HRESULT SetUserValue(BSTR name, INT value) override;
    HRESULT GetUserValue(BSTR name, INT* value) override;

    // IAudioClipProcessor
    HRESULT GetFade(INT* fadeIn, INT* fadeOut) override;
    HRESULT SetFade(INT fadeIn, INT fadeOut) override;
    HRESULT GetVolume(INT* volume) override;
    HRESULT SetVolume(INT volume) override;

    Clip* Self() override { return this; }

    // IVideoClipProcessor (ClipProcessor.cpp)
    HRESULT GetSourceStream(IMediaStream** stream) override;
    HRESULT GetZoomMode(INT* mode) override;
    HRESULT SetZoomMode(INT mode) override;
    HRESULT GetCropRect(INT* left, INT* top, INT* right, INT* bottom) override;
    HRESULT SetCropRect(INT left, INT top, INT right, INT bottom) override;
    HRESULT GetEffect(INT* effect) override;
    HRESULT SetEffect(INT effect) override;
    HRESULT GetInterlacing(INT* mode) override;
    HRESULT SetInterlacing(INT mode) override;
    HRESULT GetBrightness(INT* value) override;
    HRESULT SetBrightness(INT value) override;
    HRESULT GetContrast(INT* value) override;
    HRESULT SetContrast(INT value) override;
    HRESULT GetSaturation(INT* value) override;
    HRESULT SetSaturation(INT value) override;
    HRESULT GetMirror(INT* mode) override;
    HRESULT SetMirror(INT mode) override;
    HRESULT GetRotation(INT* angle, INT* valueA, INT* valueB) override;
    HRESULT SetRotation(INT angle, INT valueA, INT valueB) override;
    HRESULT GetWatermarkKind(INT* kind) override;
    HRESULT SetImageWatermark(BSTR path) override;
    HRESULT GetImageWatermark(BSTR* path) override;
    HRESULT SetTextWatermark(BSTR face, INT colour, INT size, INT style, BSTR text) override;
    HRESULT GetTextWatermark(BSTR* face, INT* colour, INT* size, INT* style, BSTR* text) override;
    HRESULT SetWatermarkRect(FLOAT left, FLOAT top, FLOAT right, FLOAT bottom) override;
    HRESULT GetWatermarkRect(FLOAT* left, FLOAT* top, FLOAT* right, FLOAT* bottom) override;
    HRESULT SetWatermarkOpacity(INT opacity) override;
    HRESULT GetWatermarkOpacity(INT* opacity) override;
    HRESULT ClearWatermark() override;

    // IMediaStream: the processed picture (ClipProcessor.cpp)
    HRESULT GetStreamInfo(IStreamInfo** info) override;
    DOUBLE Seek(DOUBLE seconds, INT flag) override;
    MediaSample* ReadSample() override;
    INT MoveNext() override;
    DOUBLE GetPosition() override;
    HRESULT Request(INT) override { return S_OK; }

    // IClipText (Captions.cpp)
    HRESULT ResetSettings() override;
    HRESULT HasCaption(INT* has) override;
    HRESULT GetRotation(INT* degrees) override;
    HRESULT SetRotation(INT degrees) override;
    HRESULT SetCaptionPos(DOUBLE x, DOUBLE y) override;
    HRESULT GetCaptionPos(DOUBLE* x, DOUBLE* y) override;
    HRESULT SetText(BSTR text) override;
    HRESULT GetText(BSTR* text) override;
    HRESULT SetFontName(BSTR name) override;
    HRESULT GetFontName(BSTR* name) override;
    HRESULT SetColor(INT colour) override;
    HRESULT GetColor(INT* colour) override;
    HRESULT SetFontSize(INT size) override;
    HRESULT GetFontSize(INT* size) override;
    HRESULT SetFontStyle(INT style) override;
    HRESULT GetFontStyle(INT* style) override;

    ClipState State();
    const ResourceData& Data() const { return *m_data; }
    ResourceDataPtr DataPtr() const { return m_data; }
    const SessionPtr& Session() const { return m_session; }
    // Drops the decoder kept for thumbnails.
    void ReleaseResources();
    // Settings read back from a saved track.
    void Restore(const ClipState& state, std::map<std::u16string, INT> userValues);
    std::map<std::u16string, INT> UserValues();

protected:
    void* FindInterface(REFIID iid) override;

private:
    HRESULT MakeThumbnail(bool& missing);
    // Replaces the settings with a changed copy when `change` succeeds.
    HRESULT ChangeVideo(const std::function<HRESULT(VideoSettings&)>& change);
    HRESULT ChangeCaption(const std::function<HRESULT(CaptionSettings&)>& change);
    HRESULT VideoField(INT VideoSettings::*field, INT* value);
    HRESULT CaptionField(INT CaptionSettings::*field, INT* value);
    // Reads a copy of the settings under the lock.
    template <typename T, typename Read>
    HRESULT ReadSettings(const std::shared_ptr<const T>& settings, Read read)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return read(*settings);
    }
    // The processed stream, opened on first use; null when the file cannot be read.
    ProcessedVideo* Processed();

    std::mutex m_lock;
    SessionPtr m_session;
    com::ComPtr<IMediaResource> m_resource;
    ResourceDataPtr m_data;
    const INT m_kind;
    const bool m_audio;
    const LONGLONG m_fullLength;
    LONGLONG m_start = 0;
    LONGLONG m_end = 0;
    INT m_fadeIn = 0, m_fadeOut = 0, m_volume = 100;
    std::map<std::u16string, INT> m_userValues;
    int m_thumbWidth = 0, m_thumbHeight = 0; // 0: the resource's size
    BitmapInfoHeader m_thumbHeader{};
    std::vector<uint8_t> m_thumbBits;
    std::unique_ptr<VideoReader> m_thumbReader;
    VideoSettingsPtr m_video = std::make_shared<VideoSettings>();
    CaptionSettingsPtr m_caption = std::make_shared<CaptionSettings>();
    std::recursive_mutex m_streamLock;
    std::unique_ptr<ProcessedVideo> m_processed;
};

// The clip object behind an interface of this library; null for others.
Clip* ClipOf(IUnknown* clip);

HRESULT CreateClipOf(const SessionPtr& session, INT kind, IMediaResource* resource, bool audio, IClip** out);

// One placed clip as a program reads it.
struct Placement {
    com::ComPtr<Clip> clip;
    LONGLONG start;
    ClipState state;
    LONGLONG End() const { return start + (state.end - state.start); }
};

// The clips a stream renders, read anew whenever it needs them.
using PlacementSource = std::function<std::vector<Placement>()>;

// A stream of placed clips: video as a program's video stream, sound as its
// audio stream.
HRESULT CreatePlacementStream(PlacementSource placements, bool video, IMediaStream** out);

// A track also answers IMediaStream: its own clips rendered as a program's
// video (or audio) stream renders them.
class Track final : public com::Object<ITrack, ITrackPersist, IMediaStream> {
public:
    Track(SessionPtr session, bool video) : m_session(std::move(session)), m_video(video) {}
    HRESULT GetTimeScale(INT* unitsPerSecond) override;
    HRESULT GetClipCount(INT* count) override;
    HRESULT GetClip(INT index, IClip** clip) override;
    HRESULT InsertClip(IClip* clip, LONGLONG start, LONGLONG* actual) override;
    HRESULT RemoveClip(IClip* clip) override;
    HRESULT MoveClip(IClip* clip, LONGLONG start, LONGLONG* actual) override;
    HRESULT GetClipSpan(IClip* clip, LONGLONG* start, LONGLONG* end) override;
    HRESULT ReleaseTrackResources() override;
    HRESULT WriteTrack(XMLMake* maker, IXMLDOMNode* node) override;
    HRESULT ReadTrack(XMLParse* parser, IXMLDOMNode* node) override;

    // IMediaStream
    HRESULT GetStreamInfo(IStreamInfo** info) override;
    DOUBLE Seek(DOUBLE seconds, INT flag) override;
    MediaSample* ReadSample() override;
    INT MoveNext() override;
    DOUBLE GetPosition() override;
    HRESULT Request(INT) override { return S_OK; }

    // The clips in time order with their settings as they are now.
    std::vector<Placement> Snapshot();

protected:
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_ITrack) return static_cast<ITrack*>(this);
        if (iid == IID_ITrackPersist) return static_cast<ITrackPersist*>(this);
        if (iid == IID_IMediaStream) return static_cast<IMediaStream*>(this);
        return nullptr;
    }

private:
    struct Entry {
        com::ComPtr<Clip> clip;
        LONGLONG start;
    };
    // Keeps entries ordered by start; equal starts keep their insertion order.
    void Sort();
    std::vector<Entry>::iterator Find(Clip* clip);
    // Adds the clip a saved "Clip" element describes; E_FAIL when it cannot.
    HRESULT ReadClip(XMLParse* parser, IXMLDOMNode* element);

    // The stream behind IMediaStream, made on first use.
    IMediaStream* Stream();

    SessionPtr m_session;
    const bool m_video;
    std::mutex m_lock;
    std::vector<Entry> m_entries;
    std::recursive_mutex m_streamLock;
    com::ComPtr<IMediaStream> m_stream;
};

class TrackList final : public com::Object<ITrackList> {
public:
    TrackList(const SessionPtr& session, bool video);
    HRESULT GetTrackCount(INT* count) override;
    HRESULT GetTrack(INT index, ITrack** track) override;
    const std::vector<com::ComPtr<Track>>& Tracks() const { return m_tracks; }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_ITrackList ? static_cast<ITrackList*>(this) : nullptr;
    }

private:
    std::vector<com::ComPtr<Track>> m_tracks;
};

class Program final : public com::Object<IProgram> {
public:
    explicit Program(SessionPtr session);
    HRESULT GetVideoTracks(ITrackList** tracks) override;
    HRESULT GetAudioTracks(ITrackList** tracks) override;
    HRESULT CreateVideoStream(IMediaStream** stream) override;
    HRESULT CreateAudioStream(IMediaStream** stream) override;

    // Every clip of the video (audio) tracks, in track order then time order.
    std::vector<Placement> VideoPlacements();
    std::vector<Placement> AudioPlacements();
    const SessionPtr& Session() const { return m_session; }

protected:
    void* FindInterface(REFIID iid) override { return iid == IID_IProgram ? static_cast<IProgram*>(this) : nullptr; }

private:
    SessionPtr m_session;
    com::ComPtr<TrackList> m_video;
    com::ComPtr<TrackList> m_audio;
};

// The end of the last clip, in units; 0 for no clips.
LONGLONG TimelineEnd(const std::vector<Placement>& placements);

HRESULT CreateProgramVideoStream(com::ComPtr<Program> program, IMediaStream** out);
HRESULT CreateProgramAudioStream(com::ComPtr<Program> program, IMediaStream** out);

} // namespace corvanta
