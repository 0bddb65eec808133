/*
 * Opens media files, photos and transitions as COM objects and turns the opened ones into streams.
 * An open function fills a shared ResourceData by probing or decoding, then wraps it in a thin
 * object whose getters read from it. Code that receives such an object back through an interface
 * pointer recovers the data with DataOf, and the stream factory works from that data instead of
 * from the getters. Decoded photos are held only weakly by their data, while a small process-wide
 * list keeps the latest ones alive and PictureOf decodes again once a picture is gone. Offline
 * resources follow the same path but skip the file access, so their data holds only what the
 * caller supplied.
 */
#include "Resources.h"

#include <vector>

#include "Transitions.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"

namespace corvanta {

namespace {

std::u16string U16(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// The IMediaResource operations over ResourceData, for each resource interface.
template <typename Face>
class Resource : public com::Object<Face, IResourceAccess> {
public:
    explicit Resource(ResourceDataPtr data) : m_data(std::move(data)) {}

    ResourceDataPtr Data() override { return m_data; }

    HRESULT GetType(INT* type) override
    {
        if (!type) return E_POINTER;
        *type = m_data->type;
        return S_OK;
    }
    // Zero or negative sizes are refused before anything is written, so a failed call leaves the
    // earlier size in place. The size lives in the shared data, not in this wrapper, so other
    // holders of the data see it too.
    HRESULT SetThumbnailSize(INT width, INT height) override
    {
        if (width <= 0 || height <= 0) return E_INVALIDARG;
        m_data->thumbWidth = width;
        m_data->thumbHeight = height;
        return S_OK;
    }
    // An opened photo answers with the size of the file itself, not that of the reduced picture
    // kept in memory. Media without video, transitions and offline photos have no size: both
    // outputs become 0 and the call returns E_FAIL.
    HRESULT GetValuePair(INT* width, INT* height) override
    {
        if (!width || !height) return E_POINTER;
        if (m_data->pictureWidth > 0) {
            *width = m_data->pictureWidth;
            *height = m_data->pictureHeight;
            return S_OK;
        }
        if (m_data->probe.hasVideo) {
            *width = m_data->probe.width;
            *height = m_data->probe.height;
            return S_OK;
        }
        *width = *height = 0;
        return E_FAIL;
    }
    // A positive picture width marks an opened photo and selects its picture format; everything
    // else answers with the probed container format, including an offline photo.
    HRESULT GetTextA(BSTR* text) override
    {
        return OutText(text, U16(m_data->pictureWidth > 0 ? m_data->pictureFormat : m_data->probe.formatName));
    }
    HRESULT GetName(BSTR* name) override { return OutText(name, m_data->name); }
    HRESULT SetValue(INT value) override
    {
        m_value = value;
        return S_OK;
    }
    HRESULT GetFilePath(BSTR* path) override { return OutText(path, m_data->path); }
    HRESULT GetTextB(BSTR* text) override { return OutText(text, U16(m_data->probe.videoCodec)); }
    HRESULT GetTextC(BSTR* text) override { return OutText(text, U16(m_data->probe.audioCodec)); }
    // Only media files have a length of their own. Photos and transitions return 0 with S_OK, so a
    // caller can't take success to mean that there is a duration.
    HRESULT GetLongA(LONGLONG* length) override
    {
        if (!length) return E_POINTER;
        *length = m_data->type == RESOURCE_TYPE_AV ? SecondsToUnits(m_data->probe.Duration()) : 0;
        return S_OK;
    }
    HRESULT GetLongB(LONGLONG* value) override
    {
        if (!value) return E_POINTER;
        *value = m_value;
        return S_OK;
    }

protected:
    // The cast goes through Face because IMediaResource is reached by way of the resource
    // interface. Derived classes test their own IID first and then fall back to this method, which
    // keeps IResourceAccess reachable on each of them; DataOf depends on that.
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_IMediaResource) return static_cast<IMediaResource*>(static_cast<Face*>(this));
        if (iid == IID_IResourceAccess) return static_cast<IResourceAccess*>(this);
        return nullptr;
    }
    // Must not be null, since the methods dereference it unchecked.
    ResourceDataPtr m_data;
    // Belongs to this object and not to the shared data, so clips made from the data don't see it.
    // GetLongB returns it widened to LONGLONG.
    std::atomic<INT> m_value{0};
};

// Serves one stream of a media file, video or audio as chosen at construction. The flag picks the
// duration that is reported and also the single interface that FindInterface grants, so a video
// info can't be queried for IAudioInfo or the reverse.
class StreamLengthInfo final : public com::Object<IVideoInfo, IAudioInfo> {
public:
    StreamLengthInfo(bool video, ResourceDataPtr data) : m_video(video), m_data(std::move(data)) {}
    HRESULT GetStreamLength(LONGLONG* length) override
    {
        if (!length) return E_POINTER;
        *length = SecondsToUnits(m_video ? m_data->probe.videoDuration : m_data->probe.audioDuration);
        return S_OK;
    }
    HRESULT GetVideoFormat(VideoFormat* format) override
    {
        if (!format) return E_POINTER;
        // The frame count is rounded to the nearest whole frame: 10 seconds at 29.97 give 299.7,
        // plus 0.5 is 300.2, stored as 300. Plain truncation would lose a frame and give 299.
        const MediaProbe& p = m_data->probe;
        *format = VideoFormat{
            p.width, p.height, p.frameRate, int(p.videoDuration * p.frameRate + 0.5), p.aspectX, p.aspectY, 0, 32, 0};
        return S_OK;
    }
    // Reports the probe's channels field, whereas StreamFactory::GetResourceInfo reports
    // sourceChannels, so the two can differ for the same file.
    HRESULT GetAudioFormat(AudioFormat* format) override
    {
        if (!format) return E_POINTER;
        *format =
            AudioRecord(m_data->probe.sampleRate, m_data->probe.channels, m_data->probe.audioDuration).audioFormat;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        if (m_video && iid == IID_IVideoInfo) return static_cast<IVideoInfo*>(this);
        if (!m_video && iid == IID_IAudioInfo) return static_cast<IAudioInfo*>(this);
        return nullptr;
    }

private:
    bool m_video;
    ResourceDataPtr m_data;
};

class AVResource final : public Resource<IAVResource> {
public:
    using Resource::Resource;
    HRESULT GetVideoInfoCount(INT* count) override
    {
        if (!count) return E_POINTER;
        *count = m_data->probe.hasVideo ? 1 : 0;
        return S_OK;
    }
    HRESULT GetAudioInfoCount(INT* count) override
    {
        if (!count) return E_POINTER;
        *count = m_data->probe.hasAudio ? 1 : 0;
        return S_OK;
    }
    HRESULT GetVideoInfo(INT index, IVideoInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        // At most one video stream is exposed, matching the 0 or 1 from GetVideoInfoCount, so 0 is
        // the only valid index.
        if (index != 0 || !m_data->probe.hasVideo) return E_INVALIDARG;
        return com::CreateObject<StreamLengthInfo>(IID_IVideoInfo, reinterpret_cast<void**>(info), true, m_data);
    }
    HRESULT GetAudioInfo(INT index, IAudioInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0 || !m_data->probe.hasAudio) return E_INVALIDARG;
        return com::CreateObject<StreamLengthInfo>(IID_IAudioInfo, reinterpret_cast<void**>(info), false, m_data);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_IAVResource) return static_cast<IAVResource*>(this);
        return Resource::FindInterface(iid);
    }
};

class PhotoResource final : public Resource<IMediaResource> {
public:
    using Resource::Resource;
};

class TransitionResource final : public Resource<ITransitionResource> {
public:
    using Resource::Resource;
    HRESULT GetTransitionValue(INT* id) override
    {
        if (!id) return E_POINTER;
        *id = m_data->transitionId;
        return S_OK;
    }
    HRESULT GetTransitionText(BSTR* name) override { return OutText(name, m_data->name); }

protected:
    void* FindInterface(REFIID iid) override
    {
        if (iid == IID_ITransitionResource) return static_cast<ITransitionResource*>(this);
        return Resource::FindInterface(iid);
    }
};

// Holds no state: each call reads TransitionList again, and the index range is checked in
// CreateTransitionResource.
class TransitionManager final : public com::Object<IVideoTransMgr> {
public:
    HRESULT Init() override { return S_OK; }
    HRESULT GetCount(INT* count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<INT>(TransitionList().size());
        return S_OK;
    }
    HRESULT GetTransition(INT index, ITransitionResource** transition) override
    {
        return CreateTransitionResource(index, transition);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IVideoTransMgr ? static_cast<IVideoTransMgr*>(this) : nullptr;
    }
};

class StreamFactory final : public com::Object<IMediaStreamFactory> {
public:
    // Either output may be null when the caller doesn't want that stream. Both are cleared first,
    // so an early failure leaves no stale pointers behind. A photo gives video only, which leaves
    // audio null even on success, and asking a photo for audio alone fails with E_FAIL.
    HRESULT CreateStreams(IMediaResource* resource, IMediaStream** audio, IMediaStream** video) override
    {
        if (audio) *audio = nullptr;
        if (video) *video = nullptr;
        ResourceDataPtr data = DataOf(resource);
        // DataOf gives null for a null pointer as well as for an object of another library, so
        // both end here as E_INVALIDARG.
        if (!data || data->type == RESOURCE_TYPE_TRANSITION) return E_INVALIDARG;
        if (data->type == RESOURCE_TYPE_PHOTO) {
            if (!video) return E_FAIL;
            return CreateStillStream(PictureOf(*data), kPhotoSeconds, video);
        }
        return CreateFileStreams(*data, audio, video);
    }
    HRESULT GetResourceInfo(IMediaResource* resource, IStreamInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        ResourceDataPtr data = DataOf(resource);
        if (!data || data->type != RESOURCE_TYPE_AV) return E_INVALIDARG;
        const MediaProbe& p = data->probe;
        // The record starts from the video when there is one and from the audio otherwise. Its
        // overall length is the probe's Duration, while the frame count comes from the video
        // duration alone.
        StreamInfoRecord r = p.hasVideo ? VideoRecord(VideoFormat{p.width, p.height, p.frameRate,
                                                                  int(p.videoDuration * p.frameRate + 0.5), p.aspectX,
                                                                  p.aspectY, 0, 32, 0},
                                                      p.Duration())
                                        : AudioRecord(p.sampleRate, p.channels, p.Duration());
        // Fills in the audio half for files with both streams, and for audio-only files replaces
        // the format just built, so that sourceChannels and the audio stream's own duration are
        // reported in either case.
        if (p.hasAudio) {
            r.audioFormat = AudioRecord(p.sampleRate, p.sourceChannels, p.audioDuration).audioFormat;
            r.audioFormat.reserved[0] = static_cast<INT>(p.audioFourCC);
            r.longParam1 = p.audioBitRate;
        }
        // The bit rate stored below is capped at INT32_MAX before it is narrowed: 3,000,000,000
        // becomes 2,147,483,647 instead of wrapping to a negative number.
        r.fourCC = static_cast<INT>(p.videoFourCC);
        // The bit rate field tells the video's rate when there is video.
        r.param3 = static_cast<INT>(std::min<int64_t>(p.hasVideo ? p.videoBitRate : p.bitRate, INT32_MAX));
        SetRecordText(r.text1, 64, U16(p.formatName));
        return OutStreamInfo(r, info);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IMediaStreamFactory ? static_cast<IMediaStreamFactory*>(this) : nullptr;
    }
};

class Stockwell final : public com::Object<IStockwell> {
public:
    HRESULT OpenAVResource(BSTR path, IAVResource** resource) override
    {
        // The namespace qualifier is required: inside the class the plain name finds this member
        // and hides the free function that does the work.
        return corvanta::OpenAVResource(std::u16string(base::View(path)), resource);
    }
    HRESULT OpenPhotoResource(BSTR path, IMediaResource** resource) override
    {
        // Uses the default check, so a photo opened this way is fully decoded and refused if that
        // fails.
        return corvanta::OpenPhotoResource(std::u16string(base::View(path)), resource);
    }
    HRESULT GetStreamFactory(IMediaStreamFactory** factory) override
    {
        return com::CreateObject<StreamFactory>(IID_IMediaStreamFactory, reinterpret_cast<void**>(factory));
    }
    HRESULT GetTransitionManager(IVideoTransMgr** manager) override
    {
        return com::CreateObject<TransitionManager>(IID_IVideoTransMgr, reinterpret_cast<void**>(manager));
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IStockwell ? static_cast<IStockwell*>(this) : nullptr;
    }
};

// Fills in only what follows from the path and never touches the disk, which is why offline
// resources can use it too. The caller's path is kept unchanged for GetFilePath; the UTF-8 copy
// with normalized separators is the one used for file access and for the display name.
ResourceDataPtr NewFileData(INT type, const std::u16string& path)
{
    auto data = std::make_shared<ResourceData>();
    data->type = type;
    data->path = path;
    data->pathUtf8 = base::NormalizeSeparators(base::Utf16ToUtf8(path));
    data->name = U16(base::FileNameOf(data->pathUtf8));
    return data;
}

// Shrinks a frame to fit the kept size and never enlarges one. The smaller of the two ratios keeps
// the aspect.
YuvFrame KeptPicture(YuvFrame frame)
{
    if (frame.width <= kPictureKeptWidth && frame.height <= kPictureKeptHeight) return frame;
    double scale = std::min(double(kPictureKeptWidth) / frame.width, double(kPictureKeptHeight) / frame.height);
    // Sizes are rounded down to even numbers: 2560x1706 has scale 0.5, giving 1280x853 and then
    // 1280x852. The minimum of 2 protects very thin pictures: 5120x4 has scale 0.25, giving a
    // height of 1, which the mask turns into 0.
    int w = std::max(2, int(frame.width * scale) & ~1), h = std::max(2, int(frame.height * scale) & ~1);
    YuvFrame kept;
    Converter converter;
    // If scaling fails, the full-size frame is used instead, so the picture is still available,
    // only larger.
    return converter.Scale(frame, w, h, false, kFilterBicubic, kept) ? kept : frame;
}

// The pictures decoded last, oldest first.
class TRecentPictures {
public:
    void Keep(std::shared_ptr<const YuvFrame> picture)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The order is that of decoding, not of use, because a picture found through its weak
        // pointer isn't passed to Keep again. After A, B, C and D, decoding E drops A even if A
        // was just used. Dropping ends only this list's hold; anyone else holding the picture
        // keeps it alive.
        if (m_pictures.size() == kRecentPictures) m_pictures.erase(m_pictures.begin());
        m_pictures.push_back(std::move(picture));
    }

private:
    // Taken while a resource's picture lock may already be held. Keep must therefore never take a
    // picture lock itself, or the two could deadlock.
    std::mutex m_lock;
    std::vector<std::shared_ptr<const YuvFrame>> m_pictures;
};

TRecentPictures& RecentPictures()
{
    static TRecentPictures* recent = new TRecentPictures; // outlives every clip, also at exit
    return *recent;
}

// Called with the data's picture lock held, or before the data is shared.
std::shared_ptr<const YuvFrame> KeepDecoded(const ResourceData& data, YuvFrame frame)
{
    auto picture = std::make_shared<const YuvFrame>(std::move(frame));
    // This is a weak pointer, so the local shared pointer is what keeps the frame alive until the
    // list and the caller hold it.
    data.picture = picture;
    RecentPictures().Keep(picture);
    return picture;
}

// Chooses the error after a probe or decode has failed. The file is looked up again because it may
// have vanished since the first check; one that is still there is simply unreadable and gives
// E_FAIL.
HRESULT MissingFileResult(const std::string& path)
{
    return base::FileExists(path) ? E_FAIL : HRESULT_FILE_NOT_FOUND;
}

} // namespace

// Recognizes the library's own objects by asking for the private IResourceAccess interface. The
// interface reference is released on return, while the shared pointer keeps the data alive
// independently of the resource object.
ResourceDataPtr DataOf(IUnknown* resource)
{
    if (!resource) return nullptr;
    com::ComPtr<IResourceAccess> access;
    if (FAILED(resource->QueryInterface(IID_IResourceAccess, access.OutVoid())) || !access) return nullptr;
    return access->Data();
}

std::shared_ptr<const YuvFrame> PictureOf(const ResourceData& data)
{
    // An offline photo has width 0 and stops here, so its file is not tried even if it has since
    // come back.
    if (data.type != RESOURCE_TYPE_PHOTO || data.pictureWidth <= 0) return nullptr;
    // Held through the decoding on purpose: a second thread asking for the same photo waits and
    // then finds the picture through the weak pointer instead of decoding it again. The lock is
    // per resource, so different photos can decode at the same time.
    std::lock_guard<std::mutex> lock(data.pictureLock);
    if (auto picture = data.picture.lock()) return picture;
    Picture picture;
    // A failure isn't remembered, so the next call tries the file again.
    if (!DecodePicture(data.pathUtf8, picture)) return nullptr;
    return KeepDecoded(data, KeptPicture(std::move(picture.frame)));
}

HRESULT OpenAVResource(const std::u16string& path, IAVResource** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (path.empty()) return E_INVALIDARG;
    ResourceDataPtr data = NewFileData(RESOURCE_TYPE_AV, path);
    if (!base::FileExists(data->pathUtf8)) return HRESULT_FILE_NOT_FOUND;
    if (!ProbeMedia(data->pathUtf8, data->probe)) return E_FAIL;
    return com::CreateObject<AVResource>(IID_IAVResource, reinterpret_cast<void**>(out), data);
}

HRESULT OpenPhotoResource(const std::u16string& path, IMediaResource** out, TPictureCheck check)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (path.empty()) return E_INVALIDARG;
    ResourceDataPtr data = NewFileData(RESOURCE_TYPE_PHOTO, path);
    // Regular files only, as for media: a named pipe would hold the decoder.
    if (!base::FileExists(data->pathUtf8)) return HRESULT_FILE_NOT_FOUND;
    // Reads only the facts about the picture. The pixels are first decoded when PictureOf is
    // called, which keeps loading a long saved track cheap.
    if (check == TPictureCheck::Probe) {
        PictureFacts facts;
        if (!ProbePicture(data->pathUtf8, facts)) return MissingFileResult(data->pathUtf8);
        data->pictureWidth = facts.width;
        data->pictureHeight = facts.height;
        data->pictureFormat = facts.formatName;
    } else {
        Picture picture;
        if (!DecodePicture(data->pathUtf8, picture)) return MissingFileResult(data->pathUtf8);
        // The size is taken before the frame is moved away and reduced, so a 2560x1706 file
        // reports that size although the picture kept is 1280x852.
        data->pictureWidth = picture.frame.width;
        data->pictureHeight = picture.frame.height;
        data->pictureFormat = picture.formatName;
        // What comes next (the thumbnail, the first frame) finds it decoded.
        KeepDecoded(*data, KeptPicture(std::move(picture.frame)));
    }
    return com::CreateObject<PhotoResource>(IID_IMediaResource, reinterpret_cast<void**>(out), data);
}

HRESULT CreateTransitionResource(int index, ITransitionResource** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // The index counts positions in this list and is separate from the transition's id, which is
    // copied into the data.
    auto list = TransitionList();
    if (index < 0 || index >= static_cast<int>(list.size())) return E_INVALIDARG;
    auto data = std::make_shared<ResourceData>();
    data->type = RESOURCE_TYPE_TRANSITION;
    data->name = list[index].name;
    data->transitionId = list[index].id;
    return com::CreateObject<TransitionResource>(IID_ITransitionResource, reinterpret_cast<void**>(out), data);
}

HRESULT FindTransitionResource(std::u16string_view name, ITransitionResource** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    auto list = TransitionList();
    // The first match wins. Its position is passed on and looked up in a freshly obtained list, so
    // TransitionList must return the same order on every call.
    for (size_t i = 0; i < list.size(); ++i) {
        if (base::WEqualsNoCase(list[i].name, name)) return CreateTransitionResource(int(i), out);
    }
    return E_INVALIDARG;
}

HRESULT CreateOfflineResource(INT type, const std::u16string& path, bool video, bool audio, double seconds,
                              IMediaResource** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ResourceDataPtr data = NewFileData(type, path);
    // The flags and the length are ignored for a photo. Its width stays 0, the mark by which
    // PictureOf and GetValuePair know that it was never opened.
    if (type == RESOURCE_TYPE_PHOTO)
        return com::CreateObject<PhotoResource>(IID_IMediaResource, reinterpret_cast<void**>(out), data);
    if (type != RESOURCE_TYPE_AV) return E_INVALIDARG;
    data->probe.hasVideo = video;
    data->probe.hasAudio = audio;
    // A stream that is absent gets length 0: video only with 12.5 seconds stores 12.5 for video
    // and 0 for audio.
    data->probe.videoDuration = video ? seconds : 0.0;
    data->probe.audioDuration = audio ? seconds : 0.0;
    // Handed out as IMediaResource, but the object is a full AVResource, so a query for
    // IAVResource succeeds as it does for an opened file.
    return com::CreateObject<AVResource>(IID_IMediaResource, reinterpret_cast<void**>(out), data);
}

HRESULT CreateStockwell(IStockwell** out)
{
    if (!out) return E_POINTER;
    return com::CreateObject<Stockwell>(IID_IStockwell, reinterpret_cast<void**>(out));
}

} // namespace corvanta
