// Resources: opened media files, pictures and transitions, and the factory
// that opens them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Internal.h"
#include "MediaReaders.h"

namespace corvanta {

// How long a picture lasts where nothing says otherwise.
inline constexpr double kPhotoSeconds = 5.0;
// Pictures are decoded no larger than this (aspect kept): enough for every
// frame the system renders.
inline constexpr int kPictureKeptWidth = 1280;
inline constexpr int kPictureKeptHeight = 960;
// How many of the pictures decoded last stay decoded while nothing uses them:
// a slideshow's current slide, the next and a transition between them.
inline constexpr size_t kRecentPictures = 4;

// What a resource knows of its source, shared with the clips made of it.
struct ResourceData {
    INT type = 0;        // RESOURCE_TYPE_*
    std::u16string path; // empty for transitions
    std::string pathUtf8;
    std::u16string name;
    MediaProbe probe;                        // media files
    // Pictures: a slideshow of hundreds of photos holds none of them decoded
    // but the few in use (PictureOf decodes again when needed).
    mutable std::mutex pictureLock;
    mutable std::weak_ptr<const YuvFrame> picture; // at most kPictureKeptWidth x kPictureKeptHeight
    int pictureWidth = 0, pictureHeight = 0;       // the file's own size; 0 until opened
    std::string pictureFormat;
    int transitionId = 0; // transitions
    std::atomic<int> thumbWidth{80};
    std::atomic<int> thumbHeight{60};
};
using ResourceDataPtr = std::shared_ptr<ResourceData>;

inline constexpr IID IID_IResourceAccess = MakeGuid("{2ED304F2-EA8B-440A-88BA-E32AE68B7940}");

// Answered by every resource of this library; other objects are refused.
struct IResourceAccess : IUnknown {
    virtual ResourceDataPtr Data() = 0;

protected:
    ~IResourceAccess() = default;
};

// The data behind a resource of this library; null for foreign objects.
ResourceDataPtr DataOf(IUnknown* resource);
// The decoded picture of an opened photo, shared while anyone holds it; null
// for other resources and when the file no longer decodes.
std::shared_ptr<const YuvFrame> PictureOf(const ResourceData& data);

HRESULT OpenAVResource(const std::u16string& path, IAVResource** out);
// A picture is decoded when opened, so that a file that does not decode is
// refused; one of a saved track, checked when it was added, is only probed.
enum class TPictureCheck { Decode, Probe };
HRESULT OpenPhotoResource(const std::u16string& path, IMediaResource** out,
                          TPictureCheck check = TPictureCheck::Decode);
HRESULT CreateTransitionResource(int index, ITransitionResource** out);
// The transition of that name (case-insensitive); E_INVALIDARG when none.
HRESULT FindTransitionResource(std::u16string_view name, ITransitionResource** out);
// A resource for a file that cannot be opened now: it keeps the path and the
// lengths it had, and decodes nothing.
HRESULT CreateOfflineResource(INT type, const std::u16string& path, bool video, bool audio, double seconds,
                              IMediaResource** out);

HRESULT CreateStockwell(IStockwell** out);

// Video and audio streams of a media file; see IMediaStreamFactory.
HRESULT CreateFileStreams(const ResourceData& data, IMediaStream** audio, IMediaStream** video);

// A still picture as a video stream of `seconds` at 25 frames per second.
HRESULT CreateStillStream(std::shared_ptr<const YuvFrame> picture, double seconds, IMediaStream** out);

} // namespace corvanta
