// The program's side of the editing platform (Corvanta.h): wrappers of its
// media resources, the factory that opens them and lists the transitions, and
// the timeline service that makes clips and lays them on tracks in seconds.
//
// Every call into the platform goes through one guard: a failed result and
// an exception both become a failure of the wrapper (logged with the class
// and operation), so no exception leaves a platform call, and a creation that
// reports success without handing out its object counts as failed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Corvanta.h"
#include "LxControls/LxBase.h"
#include "com/ComPtr.h"

namespace project {

using lx::String;

// Converts seconds to time units of a scale and back; halves go to the even
// neighbour, as every time conversion of the program does.
LONGLONG SecondsToUnits(double seconds, INT scale);
double UnitsToSeconds(LONGLONG units, INT scale);
// Whole seconds of a count of units (rounded, halves to even).
LONGLONG UnitsToWholeSeconds(LONGLONG units, INT scale);

class TVideoInfo : public vcl::TObject {
public:
    explicit TVideoInfo(com::ComPtr<IVideoInfo> info) : Info(std::move(info)) {}
    com::ComPtr<IVideoInfo> Info;
};

class TAudioInfo : public vcl::TObject {
public:
    explicit TAudioInfo(com::ComPtr<IAudioInfo> info) : Info(std::move(info)) {}
    com::ComPtr<IAudioInfo> Info;
};

// One platform resource. A getter whose call fails answers an empty text, 0
// or false; the setters then do nothing.
class TMediaResource : public vcl::TObject {
public:
    INT GetType() const;
    void SetThumbnailSize(INT width, INT height) const;
    bool GetValuePair(INT& width, INT& height) const;
    String GetTextA() const;
    String GetName() const;
    void SetValue(INT value) const;
    String GetFilePath() const;
    String GetTextB() const;
    String GetTextC() const;
    LONGLONG GetLongA() const;
    LONGLONG GetLongB() const;
    // The wrapped interface with a reference of the caller's.
    com::ComPtr<IMediaResource> GetResource() const { return m_resource; }

protected:
    explicit TMediaResource(com::ComPtr<IMediaResource> resource) : m_resource(std::move(resource)) {}

private:
    String Text(HRESULT (IMediaResource::*getter)(BSTR*), const char16_t* operation) const;
    LONGLONG Long(HRESULT (IMediaResource::*getter)(LONGLONG*), const char16_t* operation) const;

    com::ComPtr<IMediaResource> m_resource;
};

// A video or audio file with the descriptions of its streams.
class TAVResource : public TMediaResource {
public:
    explicit TAVResource(com::ComPtr<IAVResource> resource);
    int GetVideoInfoCount() const { return static_cast<int>(m_video.size()); }
    int GetAudioInfoCount() const { return static_cast<int>(m_audio.size()); }
    // Nothing for an index out of range.
    TVideoInfo* GetVideoInfo(int index) const;
    TAudioInfo* GetAudioInfo(int index) const;

private:
    std::vector<std::unique_ptr<TVideoInfo>> m_video;
    std::vector<std::unique_ptr<TAudioInfo>> m_audio;
};

class TPhotoResource : public TMediaResource {
public:
    explicit TPhotoResource(com::ComPtr<IMediaResource> resource) : TMediaResource(std::move(resource)) {}
};

class TTransitionResource : public TMediaResource {
public:
    explicit TTransitionResource(com::ComPtr<ITransitionResource> transition);
    // The transition manager's id (-1 for "None"); 0 when the call fails.
    INT GetTransitionValue() const;
    String GetTransitionText() const;

private:
    com::ComPtr<ITransitionResource> m_transition;
};

// An owning list of resources. OnNotify hears of every addition and removal
// before the list acts on it.
class TMediaResourceList {
public:
    enum class TListNotification { Added, Deleted };
    std::function<void(TMediaResource* item, TListNotification action)> OnNotify;

    TMediaResourceList() = default;
    TMediaResourceList(const TMediaResourceList&) = delete;
    TMediaResourceList& operator=(const TMediaResourceList&) = delete;
    ~TMediaResourceList() { Clear(); }

    int Add(std::unique_ptr<TMediaResource> item);
    TMediaResource* GetItem(int index) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear();

private:
    std::vector<std::unique_ptr<TMediaResource>> m_items;
};

// Opens resources, lists the platform's transitions and makes decoder
// streams. Without the platform every open answers nothing.
class TSourceFactory : public vcl::TObject {
public:
    TSourceFactory();

    std::unique_ptr<TAVResource> CreateAVResource(const String& path) const;
    std::unique_ptr<TPhotoResource> CreatePhotoResource(const String& path) const;
    // "None" and the transitions; 0 without a transition manager.
    int GetTransitionCount() const;
    // Nothing for an index outside [0, count).
    std::unique_ptr<TTransitionResource> CreateTransitionResource(int index) const;
    // True when at least one stream was made; both outs are empty otherwise.
    bool CreateStreams(const TMediaResource& resource, com::ComPtr<IMediaStream>& audio,
                       com::ComPtr<IMediaStream>& video) const;

    com::ComPtr<IStockwell> ResourceFactory;
    com::ComPtr<IMediaStreamFactory> StreamFactory;
    com::ComPtr<IVideoTransMgr> TransitionManager;

private:
    void Init();
};

// Makes clips and places them on tracks; positions are seconds.
class TTimeLineService : public vcl::TObject {
public:
    TTimeLineService();

    // A clip of the kind (CLIP_KIND_MEDIA, _TRANSITION, _PHOTO) of the
    // resource, and its length in seconds. False (with an empty clip) when
    // the platform made none.
    bool CreateClip(INT kind, IUnknown* resource, com::ComPtr<IClip>& clip, double& lengthSeconds) const;
    // At round(scale x seconds); `actualSeconds` (may be null) gets the start used.
    bool InsertClip(IClip* clip, ITrack* track, double seconds, double* actualSeconds) const;
    // With a non-null `actualWholeSeconds` the start used, in whole seconds.
    bool MoveClip(IClip* clip, ITrack* track, double seconds, LONGLONG* actualWholeSeconds) const;
    bool RemoveClip(IClip* clip, ITrack* track) const;
    // The start (isStart) or the end of the clip's used section.
    bool SetClipTime(IClip* clip, bool isStart, double seconds, LONGLONG* appliedWholeSeconds) const;
    // The clip's picture at width x height; owned by the clip until its next
    // thumbnail call.
    bool GetClipThumbnail(INT width, INT height, IClip* clip, const BitmapInfoHeader** header, const BYTE** bits) const;

    com::ComPtr<ICorvanta> Service;
    com::ComPtr<IProgram> Program;
};

} // namespace project
