/*
 * Implements the editable timeline: clips select a range of a resource, tracks place clips at
 * start times, and a program holds one list of video tracks and one of audio tracks. Rendering
 * does not walk the live objects; Snapshot copies each placement together with its clip's state,
 * and the streams work from those copies. Locks nest in one direction, from a track's stream lock
 * to its entry lock to a clip's lock, and the clip code here never calls back into a track.
 * Reports to the session are made with the clip's lock released.
 */
#include "Timeline.h"

#include <algorithm>

#include "base/File.h"
#include "base/WString.h"
#include "Transitions.h"

namespace corvanta {

namespace {

// A photo or transition has no length of its own, so the two full lengths only limit how far
// SetEnd can stretch one; new clips start out much shorter.
constexpr double kPhotoFullSeconds = 3600.0;
constexpr double kTransitionSeconds = 1.0;
constexpr double kTransitionFullSeconds = 60.0;

// The latest start a clip may have on a track: a thousand hours. A start read
// from a file can be anything, and the ends, sample counts and gaps computed
// from starts must stay far inside 64 bits.
constexpr LONGLONG kLatestStart = 1000LL * 3600 * kTimeScale;

// Negative starts become 0, so no entry lies before the beginning of the track.
LONGLONG TrackPosition(LONGLONG start)
{
    return std::clamp<LONGLONG>(start, 0, kLatestStart);
}

LONGLONG FullLengthOf(const ResourceData& data, INT kind, bool audio)
{
    switch (kind) {
    case CLIP_KIND_PHOTO: return SecondsToUnits(kPhotoFullSeconds);
    case CLIP_KIND_TRANSITION: return SecondsToUnits(kTransitionFullSeconds);
    default: {
        double s = audio ? data.probe.audioDuration : data.probe.videoDuration;
        // A stream without a duration of its own falls back to that of the whole file.
        if (s <= 0) s = data.probe.Duration();
        // At least one unit, so that there is always room for an end greater than the start.
        return std::max<LONGLONG>(1, SecondsToUnits(s));
    }
    }
}

// A new media clip covers its whole source, while photos and transitions begin with a short
// default that can be extended later.
LONGLONG DefaultEnd(INT kind, LONGLONG full)
{
    switch (kind) {
    case CLIP_KIND_PHOTO: return SecondsToUnits(kPhotoSeconds);
    case CLIP_KIND_TRANSITION: return SecondsToUnits(kTransitionSeconds);
    default: return full;
    }
}

} // namespace

// ---------------------------------------------------------------- clip

Clip::Clip(SessionPtr session, com::ComPtr<IMediaResource> resource, ResourceDataPtr data, INT kind, bool audio)
    : m_session(std::move(session)), m_resource(std::move(resource)), m_data(std::move(data)), m_kind(kind),
      m_audio(audio), m_fullLength(FullLengthOf(*m_data, kind, audio))
{
    // The constructor reads the resource data unconditionally, so it must not be null;
    // CreateClipOf checks that beforehand.
    m_end = DefaultEnd(kind, m_fullLength);
}

// What a clip answers to depends on its kind: audio processing only for audio clips, video
// processing and streaming only for media clips with a picture, and text only for photos. Callers
// can therefore use a failed query to tell the kinds apart.
void* Clip::FindInterface(REFIID iid)
{
    if (iid == IID_IClip) return static_cast<IClip*>(this);
    if (iid == IID_IClipAccess) return static_cast<IClipAccess*>(this);
    if (iid == IID_IAudioClipProcessor && m_audio) return static_cast<IAudioClipProcessor*>(this);
    if (m_kind == CLIP_KIND_MEDIA && !m_audio) {
        if (iid == IID_IVideoClipProcessor || iid == IID_IClipProcessor) return static_cast<IVideoClipProcessor*>(this);
        if (iid == IID_IMediaStream) return static_cast<IMediaStream*>(this);
    }
    if (iid == IID_IClipText && m_kind == CLIP_KIND_PHOTO) return static_cast<IClipText*>(this);
    return nullptr;
}

HRESULT Clip::GetTimeScale(INT* unitsPerSecond)
{
    if (!unitsPerSecond) return E_POINTER;
    *unitsPerSecond = static_cast<INT>(kTimeScale);
    return S_OK;
}

LONGLONG Clip::GetLength()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_end - m_start;
}

// Start and end are positions within the source, not on the track. The start is held between 0 and
// one unit before the end: with the end at 100, a request for 250 is applied as 99. To shift a
// range later, set the end first.
HRESULT Clip::SetStart(LONGLONG start, LONGLONG* applied)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_start = std::clamp<LONGLONG>(start, 0, m_end - 1);
    if (applied) *applied = m_start;
    return S_OK;
}

// The mirror of SetStart: never less than one unit after the start and never beyond the full
// length. The value really used comes back in applied, and the call itself does not fail.
HRESULT Clip::SetEnd(LONGLONG end, LONGLONG* applied)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_end = std::clamp<LONGLONG>(end, m_start + 1, m_fullLength);
    if (applied) *applied = m_end;
    return S_OK;
}

HRESULT Clip::GetStart(LONGLONG* start)
{
    if (!start) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *start = m_start;
    return S_OK;
}

HRESULT Clip::GetEnd(LONGLONG* end)
{
    if (!end) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *end = m_end;
    return S_OK;
}

HRESULT Clip::Clone(IClip** copy)
{
    if (!copy) return E_POINTER;
    *copy = nullptr;
    // The copy opens a thumbnail reader of its own when it first needs one; the existing reader is
    // not carried over.
    com::ComPtr<Clip> c = com::MakeObject<Clip>(m_session, m_resource, m_data, m_kind, m_audio);
    if (!c) return E_OUTOFMEMORY;
    {
        // Locking this clip is enough, since nobody else can reach the new one until it is handed
        // out.
        std::lock_guard<std::mutex> lock(m_lock);
        c->m_start = m_start;
        c->m_end = m_end;
        c->m_fadeIn = m_fadeIn;
        c->m_fadeOut = m_fadeOut;
        c->m_volume = m_volume;
        c->m_userValues = m_userValues;
        c->m_video = m_video;
        c->m_caption = m_caption;
        c->m_thumbWidth = m_thumbWidth;
        c->m_thumbHeight = m_thumbHeight;
    }
    *copy = static_cast<IClip*>(c.Detach());
    return S_OK;
}

HRESULT Clip::GetResource(IMediaResource** resource)
{
    if (!resource) return E_POINTER;
    *resource = m_resource.CopyOut();
    return *resource ? S_OK : E_FAIL;
}

HRESULT Clip::SetThumbnailSize(INT width, INT height)
{
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_thumbWidth = width;
    m_thumbHeight = height;
    return S_OK;
}

// The header and pixels belong to the clip and are overwritten when the next thumbnail is made, so
// callers should copy what they want to keep.
HRESULT Clip::GetThumbnail(const BitmapInfoHeader** header, const BYTE** bits)
{
    if (!header || !bits) return E_POINTER;
    *header = nullptr;
    *bits = nullptr;
    bool missing = false;
    HRESULT hr = MakeThumbnail(missing);
    // Told outside the clip's lock: the listener may call back into the timeline.
    if (missing) m_session->ReportMissingFile(m_data->path);
    if (FAILED(hr)) return hr;
    *header = &m_thumbHeader;
    *bits = m_thumbBits.data();
    return S_OK;
}

// Builds the picture with the clip's lock held throughout. A missing file is only flagged through
// the parameter, leaving GetThumbnail to report it after the lock is gone.
HRESULT Clip::MakeThumbnail(bool& missing)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_audio) return E_FAIL;
    // A size set on the clip wins over the default kept with the resource.
    int w = m_thumbWidth > 0 ? m_thumbWidth : m_data->thumbWidth.load();
    int h = m_thumbHeight > 0 ? m_thumbHeight : m_data->thumbHeight.load();
    YuvFrame picture;
    const YuvFrame* source = nullptr;
    // Declared out here because source may point into this photo, which has to stay alive until
    // the conversion at the end.
    std::shared_ptr<const YuvFrame> photo;
    if (m_kind == CLIP_KIND_PHOTO) {
        photo = PictureOf(*m_data);
        source = photo.get();
        // A turned photo shows turned, fitted into the thumbnail with its aspect kept.
        if (source && m_caption->rotation != 0) {
            Converter fitter;
            if (!fitter.Scale(TurnClockwise(*source, m_caption->rotation), w, h, true, kFilterBicubic, picture))
                return E_FAIL;
            source = &picture;
        }
    } else if (m_kind == CLIP_KIND_TRANSITION) {
        // The transition half way from a dark picture to a light one.
        YuvFrame dark = YuvFrame::Black(std::max(2, w & ~1), std::max(2, h & ~1));
        // Only the brightness plane is raised, so the second picture is a plain light grey of the
        // same size, as mixing the two expects.
        YuvFrame light = dark;
        std::fill(light.y.begin(), light.y.end(), uint8_t(200));
        MixTransition(dark, light, m_data->transitionId, 0.5, picture);
        source = &picture;
    } else {
        // The reader is kept for later thumbnails and stays open until ReleaseResources drops it.
        if (!m_thumbReader) m_thumbReader = VideoReader::Open(m_data->pathUtf8);
        if (!m_thumbReader) {
            // Only an absent file counts as missing; one that exists but cannot be opened as video
            // just fails.
            missing = !base::FileExists(m_data->pathUtf8);
            return E_FAIL;
        }
        // Uses the trimmed start, so the thumbnail shows the first frame the clip will play.
        source = m_thumbReader->FrameAt(UnitsToSeconds(m_start));
    }
    if (!source) return E_FAIL;
    Converter converter;
    if (!converter.ToBgraBottomUp(*source, w, h, m_thumbBits)) return E_FAIL;
    // 40 is the size of this header. A positive height tells the reader that the rows run
    // bottom-up, matching the conversion above.
    m_thumbHeader = BitmapInfoHeader{40, w, h, 1, 32, 0, DWORD(m_thumbBits.size()), 0, 0, 0, 0};
    return S_OK;
}

HRESULT Clip::SetUserValue(BSTR name, INT value)
{
    if (!name) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_userValues[std::u16string(base::View(name))] = value;
    return S_OK;
}

// A name that was never set gives E_FAIL and leaves the caller's value untouched.
HRESULT Clip::GetUserValue(BSTR name, INT* value)
{
    if (!name || !value) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_userValues.find(std::u16string(base::View(name)));
    if (it == m_userValues.end()) return E_FAIL;
    *value = it->second;
    return S_OK;
}

HRESULT Clip::GetFade(INT* fadeIn, INT* fadeOut)
{
    if (!fadeIn || !fadeOut) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *fadeIn = m_fadeIn;
    *fadeOut = m_fadeOut;
    return S_OK;
}

// Negative values are refused, but nothing here compares the fades with the clip's length, so
// users of the state must expect them to be longer than the clip.
HRESULT Clip::SetFade(INT fadeIn, INT fadeOut)
{
    if (fadeIn < 0 || fadeOut < 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    return S_OK;
}

HRESULT Clip::GetVolume(INT* volume)
{
    if (!volume) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *volume = m_volume;
    return S_OK;
}

HRESULT Clip::SetVolume(INT volume)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Pulled into range where SetFade would refuse: 150 is stored as 100 and the call succeeds.
    m_volume = std::clamp(volume, 0, 100);
    return S_OK;
}

// Copies everything under one lock, so the trim, fades and settings in the result belong to the
// same moment.
ClipState Clip::State()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return ClipState{m_kind, m_audio, m_start, m_end, m_fadeIn, m_fadeOut, m_volume, m_video, m_caption};
}

void Clip::ReleaseResources()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_thumbReader.reset();
}

void Clip::Restore(const ClipState& state, std::map<std::u16string, INT> userValues)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The end comes first because the start is limited by it. With a full length of 1000, a saved
    // range of 2000 to 5000 becomes 999 to 1000, still a valid clip. Absent video or caption
    // settings leave the current ones in place.
    m_end = std::clamp<LONGLONG>(state.end, 1, m_fullLength);
    m_start = std::clamp<LONGLONG>(state.start, 0, m_end - 1);
    m_fadeIn = std::max(0, state.fadeIn);
    m_fadeOut = std::max(0, state.fadeOut);
    m_volume = std::clamp(state.volume, 0, 100);
    if (state.video) m_video = state.video;
    if (state.caption) m_caption = state.caption;
    m_userValues = std::move(userValues);
}

std::map<std::u16string, INT> Clip::UserValues()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_userValues;
}

// Finds the implementation behind an interface pointer, or null when the object does not answer
// the private access interface. The result carries no reference of its own and is good only while
// the caller holds the clip.
Clip* ClipOf(IUnknown* clip)
{
    if (!clip) return nullptr;
    IClipAccess* access = nullptr;
    if (FAILED(clip->QueryInterface(IID_IClipAccess, reinterpret_cast<void**>(&access))) || !access) return nullptr;
    Clip* self = access->Self();
    access->Release(); // the caller holds the clip it passed
    return self;
}

HRESULT CreateClipOf(const SessionPtr& session, INT kind, IMediaResource* resource, bool audio, IClip** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ResourceDataPtr data = DataOf(resource);
    if (!data) return E_INVALIDARG;
    com::ComPtr<IMediaResource> owned(resource);
    com::ComPtr<Clip> c = com::MakeObject<Clip>(session, owned, data, kind, audio);
    if (!c) return E_OUTOFMEMORY;
    *out = static_cast<IClip*>(c.Detach());
    return S_OK;
}

// ---------------------------------------------------------------- track

HRESULT Track::GetTimeScale(INT* unitsPerSecond)
{
    if (!unitsPerSecond) return E_POINTER;
    *unitsPerSecond = static_cast<INT>(kTimeScale);
    return S_OK;
}

HRESULT Track::GetClipCount(INT* count)
{
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *count = static_cast<INT>(m_entries.size());
    return S_OK;
}

HRESULT Track::GetClip(INT index, IClip** clip)
{
    if (!clip) return E_POINTER;
    *clip = nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    if (index < 0 || index >= static_cast<INT>(m_entries.size())) return E_INVALIDARG;
    *clip = static_cast<IClip*>(m_entries[index].clip.CopyOut());
    return S_OK;
}

// Stable, so clips with equal starts stay in their present order. Indexes used with GetClip may
// refer to other clips after an insertion or a move.
void Track::Sort()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.start < b.start; });
}

std::vector<Track::Entry>::iterator Track::Find(Clip* clip)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [clip](const Entry& e) { return e.clip.Get() == clip; });
}

// A clip can be on a given track only once. Overlaps with neighbours are not checked, and the
// start after limiting is reported in actual.
HRESULT Track::InsertClip(IClip* clip, LONGLONG start, LONGLONG* actual)
{
    Clip* c = ClipOf(clip);
    if (!c) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    if (Find(c) != m_entries.end()) return E_INVALIDARG;
    start = TrackPosition(start);
    m_entries.push_back(Entry{com::ComPtr<Clip>(c), start});
    Sort();
    if (actual) *actual = start;
    return S_OK;
}

HRESULT Track::RemoveClip(IClip* clip)
{
    Clip* c = ClipOf(clip);
    com::ComPtr<Clip> removed; // released after the lock
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = Find(c);
    if (!c || it == m_entries.end()) return E_INVALIDARG;
    removed = it->clip;
    m_entries.erase(it);
    return S_OK;
}

HRESULT Track::MoveClip(IClip* clip, LONGLONG start, LONGLONG* actual)
{
    Clip* c = ClipOf(clip);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = Find(c);
    if (!c || it == m_entries.end()) return E_INVALIDARG;
    it->start = TrackPosition(start);
    // Read before sorting, because the sort moves entries around and the iterator may then stand
    // at another clip.
    if (actual) *actual = it->start;
    Sort();
    return S_OK;
}

HRESULT Track::GetClipSpan(IClip* clip, LONGLONG* start, LONGLONG* end)
{
    if (!start && !end) return E_POINTER;
    Clip* c = ClipOf(clip);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = Find(c);
    if (!c || it == m_entries.end()) return E_INVALIDARG;
    if (start) *start = it->start;
    // Track position plus trimmed length: a clip placed at 500 and trimmed to 100..400 ends at
    // 800. The clip's lock is taken here inside the track's lock.
    if (end) *end = it->start + c->GetLength();
    return S_OK;
}

HRESULT Track::ReleaseTrackResources()
{
    // Works on a copy of the entries, so the track is not locked while the readers are being
    // closed.
    for (const Placement& p : Snapshot()) p.clip->ReleaseResources();
    return S_OK;
}

// The result holds references to the clips, so they stay alive even if they are removed from the
// track meanwhile. The clips come in order of their starts.
std::vector<Placement> Track::Snapshot()
{
    std::vector<Placement> out;
    std::lock_guard<std::mutex> lock(m_lock);
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries) out.push_back(Placement{e.clip, e.start, e.clip->State()});
    return out;
}

// Makes the stream on first use; the caller must hold m_streamLock. If creation fails the pointer
// stays null and the next call tries again.
IMediaStream* Track::Stream()
{
    // The stream lives inside the track and is never handed out, so it may
    // read the track without holding it.
    if (!m_stream) CreatePlacementStream([this] { return Snapshot(); }, m_video, m_stream.Out());
    return m_stream.Get();
}

HRESULT Track::GetStreamInfo(IStreamInfo** info)
{
    // A lock separate from m_lock, because the stream reads the track through Snapshot, which
    // takes m_lock itself; holding that one here would deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    IMediaStream* s = Stream();
    return s ? s->GetStreamInfo(info) : E_OUTOFMEMORY;
}

DOUBLE Track::Seek(DOUBLE seconds, INT flag)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    IMediaStream* s = Stream();
    return s ? s->Seek(seconds, flag) : 0.0;
}

MediaSample* Track::ReadSample()
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    IMediaStream* s = Stream();
    return s ? s->ReadSample() : nullptr;
}

INT Track::MoveNext()
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    IMediaStream* s = Stream();
    return s ? s->MoveNext() : 0;
}

DOUBLE Track::GetPosition()
{
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    IMediaStream* s = Stream();
    return s ? s->GetPosition() : 0.0;
}

// ---------------------------------------------------------------- program

TrackList::TrackList(const SessionPtr& session, bool video)
{
    // Each list gets its single track at construction, and nothing here adds or removes one.
    m_tracks.push_back(com::MakeObject<Track>(session, video));
}

HRESULT TrackList::GetTrackCount(INT* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<INT>(m_tracks.size());
    return S_OK;
}

HRESULT TrackList::GetTrack(INT index, ITrack** track)
{
    if (!track) return E_POINTER;
    *track = nullptr;
    if (index < 0 || index >= static_cast<INT>(m_tracks.size())) return E_INVALIDARG;
    *track = m_tracks[index].CopyOut();
    return S_OK;
}

Program::Program(SessionPtr session)
    : m_session(std::move(session)), m_video(com::MakeObject<TrackList>(m_session, true)),
      m_audio(com::MakeObject<TrackList>(m_session, false))
{
}

HRESULT Program::GetVideoTracks(ITrackList** tracks)
{
    if (!tracks) return E_POINTER;
    *tracks = m_video.CopyOut();
    return S_OK;
}

HRESULT Program::GetAudioTracks(ITrackList** tracks)
{
    if (!tracks) return E_POINTER;
    *tracks = m_audio.CopyOut();
    return S_OK;
}

// Goes track by track, each sorted by start, so the combined list is not in time order as soon as
// there are several tracks.
static std::vector<Placement> PlacementsOf(const TrackList& list)
{
    std::vector<Placement> all;
    for (const auto& track : list.Tracks()) {
        auto clips = track->Snapshot();
        all.insert(all.end(), clips.begin(), clips.end());
    }
    return all;
}

std::vector<Placement> Program::VideoPlacements()
{
    return PlacementsOf(*m_video.Get());
}
std::vector<Placement> Program::AudioPlacements()
{
    return PlacementsOf(*m_audio.Get());
}

HRESULT Program::CreateVideoStream(IMediaStream** stream)
{
    // The stream receives a counted pointer to the program, so it can outlive the caller's own
    // reference. This differs from a track's stream, which the track itself owns.
    return CreateProgramVideoStream(com::ComPtr<Program>(this), stream);
}

HRESULT Program::CreateAudioStream(IMediaStream** stream)
{
    return CreateProgramAudioStream(com::ComPtr<Program>(this), stream);
}

LONGLONG TimelineEnd(const std::vector<Placement>& placements)
{
    LONGLONG end = 0;
    for (const Placement& p : placements) end = std::max(end, p.End());
    return end;
}

} // namespace corvanta
