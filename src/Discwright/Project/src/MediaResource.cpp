/*
 * Wraps the editing platform's COM interfaces, so that callers deal in strings, seconds, null
 * results and bools instead of HRESULTs. Platform calls run behind a guard, and a failed one turns
 * into an empty, zero, null or false result. TSourceFactory opens media files and transitions, and
 * its stream factory makes audio and video streams from an opened resource. TTimeLineService makes
 * clips from such resources and puts them on tracks, converting seconds to the integer units of
 * the clip or track it talks to. Creating and placing clips needs the Service made in its
 * constructor; without it those calls return false.
 */
#include "Project/MediaResource.h"

#include <cmath>

#include "Guarded.h"
#include "base/Bstr.h"

namespace project {

namespace {

// Every resource the program opens makes thumbnails of the title list's size.
constexpr INT kThumbnailWidth = 80;
constexpr INT kThumbnailHeight = 60;

// The ProgramCreate record the platform asks for and does not use.
constexpr size_t kProgramScratchSize = 512;

} // namespace

// Rounds to the nearest unit instead of cutting off, so 2.5 s at a scale of 1000 gives 2500 and a
// product of 2499.9999 does too. The scale is not checked here; the callers in TTimeLineService
// refuse a scale of zero or less before they convert.
LONGLONG SecondsToUnits(double seconds, INT scale)
{
    return std::llrint(seconds * scale);
}

// A scale of zero or less gives 0.0, which keeps the division defined. 75000 units at a scale of
// 30000 are 2.5 s.
double UnitsToSeconds(LONGLONG units, INT scale)
{
    return scale > 0 ? static_cast<double>(units) / scale : 0.0;
}

// Rounds through seconds, not by integer division: 2700 units at a scale of 1000 become 3. In the
// default rounding mode an exact half goes to the even neighbour, so 2500 units give 2 and 3500
// give 4.
LONGLONG UnitsToWholeSeconds(LONGLONG units, INT scale)
{
    return std::llrint(UnitsToSeconds(units, scale));
}

// ---------------------------------------------------------------- resources

String TMediaResource::Text(HRESULT (IMediaResource::*getter)(BSTR*), const char16_t* operation) const
{
    // Shared body of the string getters: the caller passes the interface method as a member
    // pointer, and the name under which the guard runs it. A missing resource and a failed call
    // both come back as an empty string, so a caller cannot tell them from a text that is really
    // empty.
    if (!m_resource) return {};
    base::Bstr text;
    if (FAILED(Guarded(operation, [&] { return (m_resource.Get()->*getter)(text.Out()); }))) return {};
    return text.Str();
}

// The LONGLONG counterpart of Text. Zero stands for no resource and for a failed call as well as
// for a real zero.
LONGLONG TMediaResource::Long(HRESULT (IMediaResource::*getter)(LONGLONG*), const char16_t* operation) const
{
    if (!m_resource) return 0;
    LONGLONG value = 0;
    if (FAILED(Guarded(operation, [&] { return (m_resource.Get()->*getter)(&value); }))) return 0;
    return value;
}

// A failed call returns the literal 0 and not the local variable, so whatever the platform may
// have written before failing does not get out.
INT TMediaResource::GetType() const
{
    INT type = 0;
    if (!m_resource || FAILED(Guarded(u"TMediaResource.GetType", [&] { return m_resource->GetType(&type); }))) return 0;
    return type;
}

// The method is const because the size goes to the platform object; the wrapper's own members stay
// as they are. A failure is dropped, and the caller is not told.
void TMediaResource::SetThumbnailSize(INT width, INT height) const
{
    if (!m_resource) return;
    Guarded(u"TMediaResource.SetThumbnailSize", [&] { return m_resource->SetThumbnailSize(width, height); });
}

// The caller's variables are handed straight to the platform, so they hold a usable pair only when
// this returns true. Without a resource they are left untouched.
bool TMediaResource::GetValuePair(INT& width, INT& height) const
{
    if (!m_resource) return false;
    return SUCCEEDED(
        Guarded(u"TMediaResource.GetValuePair", [&] { return m_resource->GetValuePair(&width, &height); }));
}

String TMediaResource::GetTextA() const
{
    return Text(&IMediaResource::GetTextA, u"TMediaResource.GetTextA");
}
String TMediaResource::GetName() const
{
    return Text(&IMediaResource::GetName, u"TMediaResource.GetName");
}
String TMediaResource::GetFilePath() const
{
    return Text(&IMediaResource::GetFilePath, u"TMediaResource.GetFilePath");
}
String TMediaResource::GetTextB() const
{
    return Text(&IMediaResource::GetTextB, u"TMediaResource.GetTextB");
}
String TMediaResource::GetTextC() const
{
    return Text(&IMediaResource::GetTextC, u"TMediaResource.GetTextC");
}
LONGLONG TMediaResource::GetLongA() const
{
    return Long(&IMediaResource::GetLongA, u"TMediaResource.GetLongA");
}
LONGLONG TMediaResource::GetLongB() const
{
    return Long(&IMediaResource::GetLongB, u"TMediaResource.GetLongB");
}

void TMediaResource::SetValue(INT value) const
{
    if (!m_resource) return;
    Guarded(u"TMediaResource.SetValue", [&] { return m_resource->SetValue(value); });
}

// The base class gets its own pointer to the same object through IMediaResource, while the
// parameter stays valid for the queries below. The video and audio descriptions are read once here
// and kept, so the getters make no platform call for them.
TAVResource::TAVResource(com::ComPtr<IAVResource> resource)
    : TMediaResource(com::ComPtr<IMediaResource>(resource.Get()))
{
    if (!resource) return;
    INT videoCount = 0;
    // A failed count is set back to zero, so the loop below runs no turns and the resource simply
    // has no video descriptions.
    if (FAILED(Guarded(u"TAVResource.GetVideoInfoCount", [&] { return resource->GetVideoInfoCount(&videoCount); })))
        videoCount = 0;
    // Descriptions that fail or come back null are left out, so an index into m_video counts the
    // kept ones: if platform index 0 fails and 1 succeeds, m_video[0] holds the platform's 1. The
    // audio loop works the same way.
    for (INT i = 0; i < videoCount; ++i) {
        com::ComPtr<IVideoInfo> info;
        if (SUCCEEDED(Guarded(u"TAVResource.GetVideoInfo", [&] { return resource->GetVideoInfo(i, info.Out()); })) &&
            info)
            m_video.push_back(std::make_unique<TVideoInfo>(std::move(info)));
    }
    INT audioCount = 0;
    if (FAILED(Guarded(u"TAVResource.GetAudioInfoCount", [&] { return resource->GetAudioInfoCount(&audioCount); })))
        audioCount = 0;
    for (INT i = 0; i < audioCount; ++i) {
        com::ComPtr<IAudioInfo> info;
        if (SUCCEEDED(Guarded(u"TAVResource.GetAudioInfo", [&] { return resource->GetAudioInfo(i, info.Out()); })) &&
            info)
            m_audio.push_back(std::make_unique<TAudioInfo>(std::move(info)));
    }
}

// The returned pointer stays owned by this resource and dies with it. An index out of range,
// negative ones included, gives null.
TVideoInfo* TAVResource::GetVideoInfo(int index) const
{
    return index >= 0 && index < GetVideoInfoCount() ? m_video[static_cast<size_t>(index)].get() : nullptr;
}

TAudioInfo* TAVResource::GetAudioInfo(int index) const
{
    return index >= 0 && index < GetAudioInfoCount() ? m_audio[static_cast<size_t>(index)].get() : nullptr;
}

// The base is built before the member, so transition.Get() is read while the parameter still holds
// the pointer; the move into m_transition comes after that.
TTransitionResource::TTransitionResource(com::ComPtr<ITransitionResource> transition)
    : TMediaResource(com::ComPtr<IMediaResource>(transition.Get())), m_transition(std::move(transition))
{
}

// Zero is returned for a missing transition and a failed call alike.
INT TTransitionResource::GetTransitionValue() const
{
    INT id = 0;
    if (!m_transition || FAILED(Guarded(u"TTransitionResource.GetTransitionValue",
                                        [&] { return m_transition->GetTransitionValue(&id); })))
        return 0;
    return id;
}

String TTransitionResource::GetTransitionText() const
{
    if (!m_transition) return {};
    base::Bstr text;
    if (FAILED(Guarded(u"TTransitionResource.GetTransitionText",
                       [&] { return m_transition->GetTransitionText(text.Out()); })))
        return {};
    return text.Str();
}

// Takes ownership and returns the new item's index. The handler runs before the item is in
// m_items, so it can use the pointer it is given but will not find that item in the list yet.
int TMediaResourceList::Add(std::unique_ptr<TMediaResource> item)
{
    if (OnNotify) OnNotify(item.get(), TListNotification::Added);
    m_items.push_back(std::move(item));
    return Count() - 1;
}

TMediaResource* TMediaResourceList::GetItem(int index) const
{
    return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

// Works from the last item to the first and notifies before each item is destroyed, so the handler
// still gets a live pointer. By the time the next call comes, the item before it is gone.
void TMediaResourceList::Clear()
{
    while (!m_items.empty()) {
        if (OnNotify) OnNotify(m_items.back().get(), TListNotification::Deleted);
        m_items.pop_back();
    }
}

// ---------------------------------------------------------------- factory

TSourceFactory::TSourceFactory()
{
    Init();
}

// The order matters: the stream factory and the transition manager are both obtained from
// ResourceFactory, so without it nothing else is tried. A missing stream factory does not stop the
// rest; opening files and listing transitions still work, and CreateStreams returns false.
void TSourceFactory::Init()
{
    if (FAILED(Guarded(u"TSourceFactory.CreateResourceInstance",
                       [&] { return CreateResourceInstance(ResourceFactory.Out()); })) ||
        !ResourceFactory) {
        // An out pointer that a failed call may have filled is dropped, so the null tests in the
        // other methods are enough to tell whether a part can be used.
        ResourceFactory.Reset();
        return;
    }
    if (FAILED(Guarded(u"TSourceFactory.GetStreamFactory",
                       [&] { return ResourceFactory->GetStreamFactory(StreamFactory.Out()); })))
        StreamFactory.Reset();
    if (FAILED(Guarded(u"TSourceFactory.GetTransitionManager",
                       [&] { return ResourceFactory->GetTransitionManager(TransitionManager.Out()); })) ||
        !TransitionManager) {
        TransitionManager.Reset();
        return;
    }
    // A transition manager that does not initialise is dropped as well. GetTransitionCount then
    // gives 0 and CreateTransitionResource gives null.
    if (FAILED(Guarded(u"TSourceFactory.IVideoTransMgr.Init", [&] { return TransitionManager->Init(); })))
        TransitionManager.Reset();
}

// Null means that there is no factory, that the open failed, or that it succeeded without giving
// an object. The thumbnail size is set before the caller gets the resource; should that fail, the
// resource is still returned.
std::unique_ptr<TAVResource> TSourceFactory::CreateAVResource(const String& path) const
{
    if (!ResourceFactory) return nullptr;
    base::Bstr file(path);
    com::ComPtr<IAVResource> resource;
    if (FAILED(Guarded(u"TSourceFactory.CreateAVResource",
                       [&] { return ResourceFactory->OpenAVResource(file.Get(), resource.Out()); })) ||
        !resource)
        return nullptr;
    auto wrapped = std::make_unique<TAVResource>(std::move(resource));
    wrapped->SetThumbnailSize(kThumbnailWidth, kThumbnailHeight);
    return wrapped;
}

// Follows the same steps as CreateAVResource, but the photo comes back as a plain IMediaResource
// without stream descriptions.
std::unique_ptr<TPhotoResource> TSourceFactory::CreatePhotoResource(const String& path) const
{
    if (!ResourceFactory) return nullptr;
    base::Bstr file(path);
    com::ComPtr<IMediaResource> resource;
    if (FAILED(Guarded(u"TSourceFactory.CreatePhotoResource",
                       [&] { return ResourceFactory->OpenPhotoResource(file.Get(), resource.Out()); })) ||
        !resource)
        return nullptr;
    auto wrapped = std::make_unique<TPhotoResource>(std::move(resource));
    wrapped->SetThumbnailSize(kThumbnailWidth, kThumbnailHeight);
    return wrapped;
}

int TSourceFactory::GetTransitionCount() const
{
    if (!TransitionManager) return 0;
    INT count = 0;
    if (FAILED(Guarded(u"TSourceFactory.GetTransitionCount", [&] { return TransitionManager->GetCount(&count); })))
        return 0;
    return count;
}

// The count is asked of the platform again on each call with a valid manager and a non-negative
// index. A failed count reads as 0, so every index is then refused.
std::unique_ptr<TTransitionResource> TSourceFactory::CreateTransitionResource(int index) const
{
    if (!TransitionManager || index < 0 || index >= GetTransitionCount()) return nullptr;
    com::ComPtr<ITransitionResource> transition;
    if (FAILED(Guarded(u"TSourceFactory.CreateTransitionResource",
                       [&] { return TransitionManager->GetTransition(index, transition.Out()); })) ||
        !transition)
        return nullptr;
    return std::make_unique<TTransitionResource>(std::move(transition));
}

// Both outputs are cleared first, so streams from an earlier call do not survive a failure. One
// stream is enough for success, as with a silent video or a sound file; the caller must therefore
// test audio and video separately even after true.
bool TSourceFactory::CreateStreams(const TMediaResource& resource, com::ComPtr<IMediaStream>& audio,
                                   com::ComPtr<IMediaStream>& video) const
{
    audio.Reset();
    video.Reset();
    // This local reference keeps the resource alive for the length of the platform call.
    com::ComPtr<IMediaResource> wrapped = resource.GetResource();
    if (!StreamFactory || !wrapped) return false;
    if (SUCCEEDED(Guarded(u"TSourceFactory.CreateStreams",
                          [&] { return StreamFactory->CreateStreams(wrapped.Get(), audio.Out(), video.Out()); })) &&
        (audio || video))
        return true;
    // A failed call may have filled one of the two, so both are cleared before false is returned.
    audio.Reset();
    video.Reset();
    return false;
}

// ---------------------------------------------------------------- timeline

TTimeLineService::TTimeLineService()
{
    // Program is made through Service, so a missing service ends the construction early with both
    // pointers empty. If only the program fails, Service is kept, and CreateClip still works
    // because it tests Service alone.
    if (FAILED(
            Guarded(u"TTimeLineService.CreateServiceInstance", [&] { return CreateServiceInstance(Service.Out()); })) ||
        !Service) {
        Service.Reset();
        return;
    }
    // The zeroed buffer lives only until the constructor returns.
    std::vector<BYTE> scratch(kProgramScratchSize, 0);
    if (FAILED(Guarded(u"TTimeLineService.CreateProgram",
                       [&] { return Service->CreateProgram(scratch.data(), Program.Out()); })))
        Program.Reset();
}

// The outputs are filled in only after every step has worked, so on false the clip is null and the
// length is 0. The caller may pass any COM object; one that does not offer IMediaResource is
// refused.
bool TTimeLineService::CreateClip(INT kind, IUnknown* resource, com::ComPtr<IClip>& clip, double& lengthSeconds) const
{
    clip.Reset();
    lengthSeconds = 0;
    if (!resource || !Service) return false;
    com::ComPtr<IMediaResource> media;
    if (FAILED(Guarded(u"TTimeLineService.CreateClip.QueryInterface",
                       [&] { return resource->QueryInterface(IID_IMediaResource, media.OutVoid()); })) ||
        !media)
        return false;
    // The record carries a plain pointer. The local media reference keeps the object alive until
    // CreateClip returns.
    const ClipCreatingArgs args{kind, media.Get()};
    com::ComPtr<IClip> made;
    if (FAILED(Guarded(u"TTimeLineService.CreateClip", [&] { return Service->CreateClip(&args, made.Out()); })) ||
        !made)
        return false;
    INT scale = 0;
    if (FAILED(Guarded(u"TTimeLineService.CreateClip.GetTimeScale", [&] { return made->GetTimeScale(&scale); })) ||
        scale <= 0)
        return false;
    // The value -1 cannot be a real length, so the test below catches a failed call and a negative
    // answer together. A length of 0 is accepted.
    const LONGLONG length = GuardedValue<LONGLONG>(u"TTimeLineService.CreateClip.GetLength", -1,
                                                   [&] { return made->GetLength(); });
    if (length < 0) return false;
    lengthSeconds = UnitsToSeconds(length, scale);
    clip = std::move(made);
    return true;
}

namespace {

// Succeeds only with a scale above zero, so that the conversions in InsertClip and MoveClip have a
// meaningful factor. The track pointer must not be null; both callers test it first.
bool TrackScale(ITrack* track, INT& scale, const char16_t* what)
{
    scale = 0;
    return SUCCEEDED(Guarded(what, [&] { return track->GetTimeScale(&scale); })) && scale > 0;
}

} // namespace

// The position is converted with the track's scale, not the clip's. The track reports where the
// clip really went, and that may be handed back in seconds; actualSeconds may be null, and it is
// written only on success.
bool TTimeLineService::InsertClip(IClip* clip, ITrack* track, double seconds, double* actualSeconds) const
{
    INT scale = 0;
    if (!Service || !clip || !track || !TrackScale(track, scale, u"TTimeLineService.InsertClip.GetTimeScale"))
        return false;
    LONGLONG actual = 0;
    if (FAILED(Guarded(u"TTimeLineService.InsertClip",
                       [&] { return track->InsertClip(clip, SecondsToUnits(seconds, scale), &actual); })))
        return false;
    if (actualSeconds) *actualSeconds = UnitsToSeconds(actual, scale);
    return true;
}

// Unlike InsertClip this reports the resulting position in whole seconds: an actual position of
// 2700 units at a scale of 1000 is given as 3. If the caller does not ask for it, the track gets a
// null pointer too.
bool TTimeLineService::MoveClip(IClip* clip, ITrack* track, double seconds, LONGLONG* actualWholeSeconds) const
{
    INT scale = 0;
    if (!Service || !clip || !track || !TrackScale(track, scale, u"TTimeLineService.MoveClip.GetTimeScale"))
        return false;
    LONGLONG actual = 0;
    if (FAILED(Guarded(u"TTimeLineService.MoveClip", [&] {
            return track->MoveClip(clip, SecondsToUnits(seconds, scale), actualWholeSeconds ? &actual : nullptr);
        })))
        return false;
    if (actualWholeSeconds) *actualWholeSeconds = UnitsToWholeSeconds(actual, scale);
    return true;
}

bool TTimeLineService::RemoveClip(IClip* clip, ITrack* track) const
{
    if (!Service || !clip || !track) return false;
    return SUCCEEDED(Guarded(u"TTimeLineService.RemoveClip", [&] { return track->RemoveClip(clip); }));
}

// Start and end are set in the clip's own scale, where InsertClip and MoveClip use the track's.
// The value the clip really applied is reported in whole seconds, and only on success.
bool TTimeLineService::SetClipTime(IClip* clip, bool isStart, double seconds, LONGLONG* appliedWholeSeconds) const
{
    if (!Service || !clip) return false;
    INT scale = 0;
    if (FAILED(Guarded(u"TTimeLineService.SetClipTime.GetTimeScale", [&] { return clip->GetTimeScale(&scale); })) ||
        scale <= 0)
        return false;
    const LONGLONG units = SecondsToUnits(seconds, scale);
    LONGLONG applied = 0;
    if (FAILED(Guarded(u"TTimeLineService.SetClipTime",
                       [&] { return isStart ? clip->SetStart(units, &applied) : clip->SetEnd(units, &applied); })))
        return false;
    if (appliedWholeSeconds) *appliedWholeSeconds = UnitsToWholeSeconds(applied, scale);
    return true;
}

// The size has to be set on the clip before its picture is asked for. Use the header and bits only
// when this returns true, which takes a successful call and two non-null pointers; arguments
// refused at the start leave the outputs untouched.
bool TTimeLineService::GetClipThumbnail(INT width, INT height, IClip* clip, const BitmapInfoHeader** header,
                                        const BYTE** bits) const
{
    if (width <= 0 || height <= 0 || !clip || !header || !bits) return false;
    *header = nullptr;
    *bits = nullptr;
    if (FAILED(Guarded(u"TTimeLineService.GetClipThumbnail.SetThumbnailSize",
                       [&] { return clip->SetThumbnailSize(width, height); })))
        return false;
    return SUCCEEDED(Guarded(u"TTimeLineService.GetClipThumbnail", [&] { return clip->GetThumbnail(header, bits); })) &&
           *header && *bits;
}

} // namespace project
