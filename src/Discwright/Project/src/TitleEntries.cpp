/*
 * Ties the rows of a project's title lists to the COM media sources and title sets they show. A
 * media entry either creates a source, from a file or from a first picture, or binds to an
 * existing one. Both ways obtain the interfaces first, then the file or the tracks, then the
 * thumbnail, and derive the display texts last. A title entry is driven through lists of entry
 * pointers: an operation empties its list, turns the entries into source pointers and passes them
 * to the title set in one call. Failures come back as return values, and slideshow lengths are
 * kept in seconds next to the tracks they describe.
 */
#include "Project/TitleEntries.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Guarded.h"
#include "LxControls/LxLanguage.h"
#include "Project/LatchkitLib.h"
#include "Project/ProjectFeedback.h"
#include "Project/WellspringMgr.h"
#include "Scrivel.h"
#include "base/Bstr.h"
#include "base/Format.h"
#include "base/WString.h"

namespace project {

namespace {

constexpr char16_t kManagerModule[] = u"Wellspring.dll";
constexpr char16_t kFadeName[] = u"fade";
// A picture's fade begins this long before the picture ends.
constexpr double kFadeLead = 2.0;
// These names are the keys under which numbers are stored in the COM objects. Setter and getter
// share them, so a changed name no longer finds values stored under the old one.
constexpr char16_t kSlideShowIndex[] = u"SlideShowIndex";
constexpr char16_t kTitleSetIndex[] = u"TitleSetIndex";
constexpr char16_t kAutoRepeat[] = u"AutoRepeat";

// Folds only the letters A to Z; all other characters must match exactly, whatever the locale.
bool SameTextIgnoringCase(const String& a, const String& b)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Passing an error code keeps exists() from throwing on a failed lookup, which then counts as a
// missing file.
bool FileExists(const String& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(base::Utf16ToUtf8(path), error);
}

// Drops the folder and the last extension only: "trip.old.mp4" gives "trip.old".
String FileStem(const String& path)
{
    return base::Utf8ToUtf16(std::filesystem::path(base::Utf16ToUtf8(path)).stem().string());
}

// A clip that cannot be fetched is left out, so a position in the result need not be the clip's
// index on the track. A null track gives an empty list.
std::vector<com::ComPtr<IClip>> ClipsOf(ITrack* track)
{
    std::vector<com::ComPtr<IClip>> clips;
    INT count = 0;
    if (!track || FAILED(Guarded(u"ITrack.GetClipCount", [&] { return track->GetClipCount(&count); }))) return clips;
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IClip> clip;
        if (SUCCEEDED(Guarded(u"ITrack.GetClip", [&] { return track->GetClip(i, clip.Out()); })) && clip)
            clips.push_back(std::move(clip));
    }
    return clips;
}

// Zero stands for an unknown scale, so callers must rule out values of zero or less before they
// convert units.
INT ScaleOf(ITrack* track)
{
    INT scale = 0;
    if (!track || FAILED(Guarded(u"ITrack.GetTimeScale", [&] { return track->GetTimeScale(&scale); }))) return 0;
    return scale;
}

// The end of the last clip to end, in seconds.
double EndOf(ITrack* track)
{
    const INT scale = ScaleOf(track);
    if (scale <= 0) return 0;
    LONGLONG end = 0;
    // Every clip is asked for its end, because clips may overlap and the last in the list need not
    // be the last to finish.
    for (const auto& clip : ClipsOf(track)) {
        LONGLONG clipEnd = 0;
        if (SUCCEEDED(
                Guarded(u"ITrack.GetClipSpan", [&] { return track->GetClipSpan(clip.Get(), nullptr, &clipEnd); })))
            end = std::max(end, clipEnd);
    }
    return UnitsToSeconds(end, scale);
}

// Copies of a track's clips after `offset` seconds of another track, each at
// its own distance from the start; times go through seconds, as the tracks
// may count in different scales.
bool AppendClips(ITrack* from, ITrack* to, double offset)
{
    const INT fromScale = ScaleOf(from);
    const INT toScale = ScaleOf(to);
    if (fromScale <= 0 || toScale <= 0) return false;
    // A clip that fails is passed over and the rest are still copied, so false can mean a partly
    // filled target.
    bool ok = true;
    for (const auto& clip : ClipsOf(from)) {
        LONGLONG start = 0;
        // The clone is what goes into the target; the original clip stays on the track it came
        // from.
        com::ComPtr<IClip> copy;
        if (FAILED(Guarded(u"AppendSlideshow.GetClipSpan",
                           [&] { return from->GetClipSpan(clip.Get(), &start, nullptr); })) ||
            FAILED(Guarded(u"AppendSlideshow.Clone", [&] { return clip->Clone(copy.Out()); })) || !copy) {
            ok = false;
            continue;
        }
        // A clip starting 5 seconds into its own track, with an offset of 12, lands at 17 seconds,
        // counted in the target's scale.
        const LONGLONG at = SecondsToUnits(offset + UnitsToSeconds(start, fromScale), toScale);
        if (FAILED(Guarded(u"AppendSlideshow.InsertClip", [&] { return to->InsertClip(copy.Get(), at, nullptr); })))
            ok = false;
    }
    return ok;
}

// Keeps the order of the entries and borrows their pointers, so the entries must be non-null and
// keep their sources until the array has been used.
std::vector<IMediaSrc*> SourcesOf(const std::vector<TMediaSrcEntry*>& entries)
{
    std::vector<IMediaSrc*> array;
    for (const TMediaSrcEntry* entry : entries) array.push_back(entry->MediaSrc.Get());
    return array;
}

} // namespace

// Formats as hh:mm:ss, rounded to the nearest second. Hours have at least two digits and are not
// wrapped at 24.
String SecondsToClockText(double seconds)
{
    // Written as a negation so that NaN is caught along with negative values; converting either to
    // unsigned below would be undefined.
    if (!(seconds > 0)) seconds = 0;
    unsigned hours = static_cast<unsigned>(seconds / 3600);
    unsigned minutes = static_cast<unsigned>((seconds - hours * 3600.0) / 60);
    auto rest = static_cast<unsigned>(std::nearbyint(seconds - hours * 3600.0 - minutes * 60.0));
    // Rounding can lift the seconds to 60, which has to carry. 3599.7 splits into 0 hours, 59
    // minutes and 59.7 seconds; that rounds to 60, the minutes become 60 in turn, and the text is
    // 01:00:00.
    if (rest >= 60) {
        rest = 0;
        if (++minutes == 60) {
            minutes = 0;
            ++hours;
        }
    }
    return base::WFormat(u"%.2u:%.2u:%.2u", hours, minutes, rest);
}

// ---------------------------------------------------------------- media entries

TMediaSrcEntry::TMediaSrcEntry() = default;

// The body runs before any member is destroyed, so the pictures go while the source, tracks and
// clips are still held.
TMediaSrcEntry::~TMediaSrcEntry()
{
    PhotoResources.Clear();
}

// Creates the source object and collects its interfaces. A file source must offer ISlideShow too,
// since its tracks are reached through it; IFileSrc is asked for and required only for files.
bool TMediaSrcEntry::InitInterface(bool slideshow)
{
    const bool ok = [&] {
        if (FAILED(CreateProgramObject(kManagerModule, slideshow ? CLSID_SlideShowSrcObj : CLSID_FileSrcObj,
                                       IID_IMediaSrc, MediaSrc.OutVoid())) ||
            !MediaSrc)
            return false;
        // The results of these queries are not looked at here; the pointers are tested together in
        // the return below.
        MediaSrc.As(IID_ISlideShow, SlideShow);
        MediaSrc.As(IID_IThumbnail, Thumbnail);
        if (!slideshow) MediaSrc.As(IID_IFileSrc, FileSrc);
        return SlideShow && Thumbnail && (slideshow || FileSrc);
    }();
    KvLog(ok ? u"TInterfaceItem.InitInterface - > Suceessed  " : u"TInterfaceItem.InitInterface - > Failed  ");
    return ok;
}

// Both tracks are fetched even if the first fails, so one may be set although the result is false.
// Needs SlideShow from the interface setup.
bool TMediaSrcEntry::InitTracks()
{
    if (!SlideShow) return false;
    const bool audio = SUCCEEDED(Guarded(u"IntiTracks.GetAudioTrack",
                                         [&] { return SlideShow->GetAudioTrack(AudioTrack.Out()); })) &&
                       AudioTrack;
    const bool video = SUCCEEDED(Guarded(u"IntiTracks.GetVideoTrack",
                                         [&] { return SlideShow->GetVideoTrack(VideoTrack.Out()); })) &&
                       VideoTrack;
    return audio && video;
}

// Needs the FileSrc that InitInterface(false) provides. Loading counts as successful only if the
// file's stream information and both its video and audio formats can be read.
bool TMediaSrcEntry::LoadFile(const String& path)
{
    if (path.empty() || !FileSrc) return false;
    base::Bstr file(path);
    if (FAILED(Guarded(u"IIFileSrc.LoadFile", [&] { return FileSrc->LoadFile(file.Get()); }))) return false;
    // Set as soon as the source has taken the file, so the path is known even when one of the
    // queries below fails.
    FilePath = path;
    if (FAILED(Guarded(u"IIFileSrc.GetFileInfo", [&] { return FileSrc->GetFileInfo(FileInfo.Out()); })) || !FileInfo)
        return false;
    // Asked for only to make sure that there is a video format; the record itself is not kept.
    VideoFormat* video = nullptr;
    if (FAILED(Guarded(u"IIMediaSrc.GetVideoInfo", [&] { return MediaSrc->GetVideoInfo(&video); })) || !video)
        return false;
    AudioFormat* audio = nullptr;
    if (FAILED(Guarded(u"IIMediaSrc.GetAudioInfo", [&] { return MediaSrc->GetAudioInfo(&audio); })) || !audio)
        return false;
    // Copies the record instead of keeping the pointer, so the entry does not depend on how long
    // the source's own record lives.
    AudioInfoRecord = *audio;
    return true;
}

// ThumbnailPath changes only on success; after a failed refresh the entry still has its previous
// picture.
bool TMediaSrcEntry::FetchThumbnail()
{
    base::Bstr path;
    if (!Thumbnail || FAILED(Guarded(u"TGraphicItem.InitDrawInfo.GetThumbnail",
                                     [&] { return Thumbnail->GetThumbnail(path.Out()); }))) {
        KvLog(u"TGraphicItem.InitDrawInfo - > Failed  2");
        return false;
    }
    ThumbnailPath = path.Str();
    return true;
}

void TMediaSrcEntry::ReleaseMediaResource() const
{
    if (MediaSrc) Guarded(u"IIMediaSrc.ReleaseMediaResource", [&] { return MediaSrc->ReleaseMediaResource(); });
}

bool TMediaSrcEntry::InitFileDrawInfo()
{
    if (!FetchThumbnail()) return false;
    // The file source fills its format records when it first decodes, which
    // its thumbnail does.
    GetAudioInfoRecord(AudioInfoRecord);
    // The file's name without extension becomes the default alias, which is then written to the
    // source as well.
    Alias = FileStem(FilePath);
    const bool named = SetAlias(Alias);
    if (!named) KvLog(u"TGraphicItem.InitDrawInfo - > Failed  1");
    if (named && FileInfo)
        TimeText = SecondsToClockText(
            GuardedValue(u"IStreamInfo.GetDuration", 0.0, [&] { return FileInfo->GetDuration(); }));
    // Runs whether or not the alias was accepted, since the thumbnail and the duration have been
    // read by now.
    ReleaseMediaResource();
    return named;
}

// The number goes both into the alias, as in "Slideshow 3" with the default caption, and into the
// source's stored index. The first picture must already be added, because the time text comes from
// SlideshowLength.
bool TMediaSrcEntry::InitSlideshowDrawInfo(int number)
{
    if (!FetchThumbnail()) return false;
    Alias = lx::TranslateDef(u"SlideShowCaption", u"Slideshow ") + base::WFormat(u"%d", number);
    SetSlideShowIndex(number);
    const bool named = SetAlias(Alias);
    if (!named) KvLog(u"TGraphicItem.InitDrawInfo - > Failed  1");
    if (named) TimeText = SecondsToClockText(SlideshowLength);
    return named;
}

bool TMediaSrcEntry::CreateFileSource(const String& path, int titleNumber)
{
    MediaKind = TMediaKind::File;
    // Each step relies on the one before it: loading needs the file interface, and the draw info
    // needs the loaded file.
    if (!InitInterface(false) || !LoadFile(path) || !InitFileDrawInfo()) return false;
    // Comes last because a file's title number is stored on its first video clip, which has to be
    // reachable by then.
    SetTitleSetIndex(titleNumber);
    return true;
}

bool TMediaSrcEntry::CreateSlideshowSource(std::unique_ptr<TPhotoResource> firstPicture, int slideshowNumber,
                                           int titleNumber)
{
    // Set before anything else because SetTitleSetIndex chooses where to store the number by this
    // kind.
    MediaKind = TMediaKind::Slideshow;
    if (!firstPicture) return false;
    // Must be read before the picture is moved into AddPhoto below. A slideshow thus goes by the
    // path of its first picture.
    FilePath = firstPicture->GetFilePath();
    if (!InitInterface(true) || !InitTracks() || !AddPhoto(std::move(firstPicture))) return false;
    const bool ok = InitSlideshowDrawInfo(slideshowNumber);
    if (ok) SetTitleSetIndex(titleNumber);
    return ok;
}

// Returns 0 on success. Otherwise 1 means no source, or an interface or track not obtained; 2 the
// file path, 3 the file information, 6 the thumbnail and 7 the alias could not be read.
// PhotoResources is not filled from the source's clips.
int TMediaSrcEntry::LoadFromSource(IMediaSrc* source)
{
    if (!source) return 1;
    // The entry may have shown another source before.
    FileSrc.Reset();
    FileInfo.Reset();
    VideoTrack.Reset();
    AudioTrack.Reset();
    FilePath.clear();
    ThumbnailPath.clear();
    Alias.clear();
    SlideshowLength = 0;
    MediaSrc = com::ComPtr<IMediaSrc>(source);
    // If the type cannot be read it stays MST_NONE, and the source is then treated as a file.
    _tagMediaSrcType type = MST_NONE;
    Guarded(u"IIMediaSrc.GetMediaSrcType", [&] { return source->GetMediaSrcType(&type); });
    MediaKind = type == MST_SLIDESHOW ? TMediaKind::Slideshow : TMediaKind::File;
    MediaSrc.As(IID_ISlideShow, SlideShow);
    MediaSrc.As(IID_IThumbnail, Thumbnail);
    int error = 0;
    if (MediaKind == TMediaKind::Slideshow) {
        if (!SlideShow || !Thumbnail || !InitTracks()) {
            error = 1;
        } else {
            // The length is worked out from the clips on the video track, so that pictures added
            // later start after the existing ones.
            TimeText = SecondsToClockText(SlideshowLength = TrackEnd());
            if (!FetchThumbnail()) error = 6;
        }
    } else if (FAILED(MediaSrc.As(IID_IFileSrc, FileSrc)) || !SlideShow || !Thumbnail) {
        error = 1;
    } else {
        base::Bstr path;
        LONGLONG duration = 0;
        // Set beforehand so that a duration that cannot be read shows as 00:00:00. Such a failure
        // is not counted as an error.
        TimeText = SecondsToClockText(0);
        if (FAILED(Guarded(u"IIFileSrc.GetFilePath", [&] { return FileSrc->GetFilePath(path.Out()); }))) {
            error = 2;
        } else if (FilePath = path.Str();
                   FAILED(Guarded(u"IIFileSrc.GetFileInfo", [&] { return FileSrc->GetFileInfo(FileInfo.Out()); }))) {
            error = 3;
        } else {
            // The duration is in milliseconds: 90400 is 90.4 seconds, rounded to 90 and shown as
            // 00:01:30.
            if (SUCCEEDED(Guarded(u"IIMediaSrc.GetMediaDuration", [&] { return source->GetMediaDuration(&duration); })))
                TimeText = SecondsToClockText(std::nearbyint(duration / 1000.0));
            if (!FetchThumbnail()) error = 6;
        }
    }
    base::Bstr alias;
    if (!error && FAILED(Guarded(u"IIMediaSrc.GetAlias", [&] { return source->GetAlias(alias.Out()); }))) error = 7;
    if (!error) Alias = alias.Str();
    // Done for failed loads as well, as the calls above may already have made the source open its
    // media.
    ReleaseMediaResource();
    if (error) KvLogF(u"TWellspring.LoadVideoSrcToItem - > Failed %d", error);
    return error;
}

// Lays a fade over the end of the last picture. SlideshowLength must already include that picture:
// after a first picture of 5 seconds the fade starts at 3.
bool TMediaSrcEntry::InsertFade()
{
    const TSourceFactory* factory = WellspringMgr ? WellspringMgr->SourceFactory.get() : nullptr;
    if (!factory) return false;
    std::unique_ptr<TTransitionResource> fade;
    // Runs through all transitions without stopping at a match, so if several bear the name the
    // last one is used.
    for (int i = 0, count = factory->GetTransitionCount(); i < count; ++i) {
        auto transition = factory->CreateTransitionResource(i);
        if (transition && SameTextIgnoringCase(transition->GetName(), kFadeName)) fade = std::move(transition);
    }
    if (!fade) return false;
    com::ComPtr<IClip> clip;
    double length = 0;
    return TimeLine.CreateClip(CLIP_KIND_TRANSITION, fade->GetResource().Get(), clip, length) &&
           TimeLine.InsertClip(clip.Get(), VideoTrack.Get(), SlideshowLength - kFadeLead, nullptr);
}

// Appends the picture at the current end of the slideshow and takes ownership of it. If the clip
// cannot be created or inserted, the picture is destroyed on return and the length stays as it
// was.
bool TMediaSrcEntry::AddPhoto(std::unique_ptr<TPhotoResource> picture)
{
    if (!picture || !VideoTrack) return false;
    com::ComPtr<IClip> clip;
    double length = 0;
    if (!TimeLine.CreateClip(CLIP_KIND_PHOTO, picture->GetResource().Get(), clip, length)) return false;
    if (!TimeLine.InsertClip(clip.Get(), VideoTrack.Get(), SlideshowLength, nullptr)) return false;
    // Keeps the picture for as long as the entry lives, or until the list is cleared.
    PhotoResources.Add(std::move(picture));
    LastPhotoClip = clip;
    // Clip lengths are counted in whole seconds: one of 4.6 adds 5, and the next picture starts at
    // that rounded end.
    SlideshowLength += std::nearbyint(length);
    TimeText = SecondsToClockText(SlideshowLength);
    // The result is ignored on purpose of the return value: a picture without a fade still counts
    // as added.
    InsertFade();
    return true;
}

// A slideshow is usable while at least one picture file still exists: 2 missing out of 3 gives
// true, 3 out of 3 false, and a track without pictures false. An entry without a video track, such
// as a file, passes unchecked.
bool TMediaSrcEntry::IsSlideshowAvailable() const
{
    KvLog(u"CheckSlideShowIsAviad -> in");
    if (!VideoTrack) return true;
    int pictures = 0;
    int missing = 0;
    for (const auto& clip : ClipsOf(VideoTrack.Get())) {
        // Fades lie on the same track and have no part in the count.
        if (GuardedValue(u"IClip.GetClipType", 0, [&] { return clip->GetClipType(); }) != CLIP_KIND_PHOTO) continue;
        ++pictures;
        com::ComPtr<IMediaResource> resource;
        base::Bstr path;
        // A picture whose resource or path cannot be read counts as missing, just like one whose
        // file is gone.
        if (FAILED(Guarded(u"IClip.GetResource", [&] { return clip->GetResource(resource.Out()); })) || !resource ||
            FAILED(Guarded(u"IMediaResource.GetFilePath", [&] { return resource->GetFilePath(path.Out()); })) ||
            !FileExists(path.Str()))
            ++missing;
    }
    KvLogF(u"CheckSlideShowIsAviad -> N:%d", missing);
    KvLogF(u"CheckSlideShowIsAviad -> :AimgClipCount%d", pictures);
    return pictures > 0 && missing < pictures;
}

// Copies the other slideshow's clips behind this one's and leaves the other unchanged. False can
// mean that only some clips were copied.
bool TMediaSrcEntry::AppendSlideshow(const TMediaSrcEntry& other)
{
    if (!VideoTrack || !other.VideoTrack) return false;
    // Both ends are measured before copying, because the copies push this track's end back.
    const double targetEnd = TrackEnd();
    const double sourceEnd = other.TrackEnd();
    bool ok = AppendClips(other.VideoTrack.Get(), VideoTrack.Get(), targetEnd);
    // Sound is shifted by the end of the video, not of the audio, to stay in step with its
    // pictures. The call stands before "&& ok" so that it runs even when the video copy failed.
    if (AudioTrack && other.AudioTrack) ok = AppendClips(other.AudioTrack.Get(), AudioTrack.Get(), targetEnd) && ok;
    if (SlideShow && other.SlideShow) {
        base::Bstr name(kAutoRepeat);
        LONG mine = 0;
        LONG theirs = 0;
        // The other's repeat setting is taken over only if this slideshow has none; a value
        // already stored here is kept.
        if (FAILED(SlideShow->GetUserValue(name.Get(), &mine)) &&
            SUCCEEDED(other.SlideShow->GetUserValue(name.Get(), &theirs)))
            SlideShow->SetUserValue(name.Get(), theirs);
    }
    // With 12 seconds here and 8 in the other, the new length is 20.
    SlideshowLength = targetEnd + sourceEnd;
    TimeText = SecondsToClockText(SlideshowLength);
    return ok;
}

double TMediaSrcEntry::TrackEnd() const
{
    return EndOf(VideoTrack.Get());
}

// Alias follows only when the source has accepted the name, so a refusal leaves the field as it
// was.
bool TMediaSrcEntry::SetAlias(const String& alias)
{
    base::Bstr text(alias);
    const bool ok = MediaSrc &&
                    SUCCEEDED(Guarded(u"TMediaScrItem.SetAlias", [&] { return MediaSrc->SetAlias(text.Get()); }));
    if (ok) Alias = alias;
    return ok;
}

bool TMediaSrcEntry::RefreshThumbnail()
{
    return FetchThumbnail();
}

void TMediaSrcEntry::SetSlideShowIndex(int n) const
{
    base::Bstr name(kSlideShowIndex);
    if (SlideShow) Guarded(u"TMediaScrItem.SetSlideShowIndex", [&] { return SlideShow->SetUserValue(name.Get(), n); });
}

// Returns 0 when no index was stored, the same as for a stored 0.
int TMediaSrcEntry::GetSlideShowIndex() const
{
    base::Bstr name(kSlideShowIndex);
    LONG value = 0;
    if (!SlideShow || FAILED(SlideShow->GetUserValue(name.Get(), &value))) return 0;
    return value;
}

// A slideshow keeps the number on its own object, a file on its first video clip. GetTitleSetIndex
// makes the same choice, so the two must be changed together.
void TMediaSrcEntry::SetTitleSetIndex(int n) const
{
    base::Bstr name(kTitleSetIndex);
    if (MediaKind == TMediaKind::Slideshow) {
        if (SlideShow)
            Guarded(u"TMediaScrItem.SetTitleSetInex", [&] { return SlideShow->SetUserValue(name.Get(), n); });
    } else if (const auto clip = GetVideoClip()) {
        Guarded(u"VideoClip.SetUserValue", [&] { return clip->SetUserValue(name.Get(), n); });
    }
}

int TMediaSrcEntry::GetTitleSetIndex() const
{
    base::Bstr name(kTitleSetIndex);
    if (MediaKind == TMediaKind::Slideshow) {
        LONG value = 0;
        return SlideShow && SUCCEEDED(SlideShow->GetUserValue(name.Get(), &value)) ? value : 0;
    }
    // A clip's user value is an INT while a slideshow's is a LONG, hence a separate variable for
    // each branch.
    INT value = 0;
    const auto clip = GetVideoClip();
    return clip && SUCCEEDED(clip->GetUserValue(name.Get(), &value)) ? value : 0;
}

// Asks the source for the track instead of using VideoTrack, which is filled only for slideshows.
// The result is null when there is no track or first clip, so callers must test it.
com::ComPtr<IClip> TMediaSrcEntry::GetVideoClip() const
{
    com::ComPtr<ITrack> track;
    com::ComPtr<IClip> clip;
    if (SlideShow && SUCCEEDED(SlideShow->GetVideoTrack(track.Out())) && track) track->GetClip(0, clip.Out());
    return clip;
}

com::ComPtr<IClip> TMediaSrcEntry::GetAudioClip() const
{
    com::ComPtr<ITrack> track;
    com::ComPtr<IClip> clip;
    if (SlideShow && SUCCEEDED(SlideShow->GetAudioTrack(track.Out())) && track) track->GetClip(0, clip.Out());
    return clip;
}

// Reads the first audio clip only. Zero can mean silence as well as no clip or no volume to read.
int TMediaSrcEntry::GetAudioVolume() const
{
    com::ComPtr<IAudioClipProcessor> processor;
    INT volume = 0;
    const auto clip = GetAudioClip();
    if (!clip || FAILED(clip.As(IID_IAudioClipProcessor, processor)) || FAILED(processor->GetVolume(&volume))) return 0;
    return volume;
}

// The caller's record is left untouched on failure.
bool TMediaSrcEntry::GetAudioInfoRecord(AudioFormat& record) const
{
    AudioFormat* info = nullptr;
    if (!MediaSrc || FAILED(MediaSrc->GetAudioInfo(&info)) || !info) return false;
    record = *info;
    return true;
}

bool TMediaSrcEntry::GetVideoInfoRecord(VideoFormat& record) const
{
    VideoFormat* info = nullptr;
    if (!MediaSrc || FAILED(MediaSrc->GetVideoInfo(&info)) || !info) return false;
    record = *info;
    return true;
}

// ---------------------------------------------------------------- title entries

TTitleSetEntry::TTitleSetEntry(TWellspring* manager) : Manager(manager) {}

// TitleSet and MediaSrc are two interfaces of one object: the first handles the members, the
// second the alias and duration.
bool TTitleSetEntry::InitInterface()
{
    const bool ok = SUCCEEDED(CreateProgramObject(kManagerModule, CLSID_TitleSet, IID_ITitleSet, TitleSet.OutVoid())) &&
                    TitleSet && SUCCEEDED(TitleSet.As(IID_IMediaSrc, MediaSrc));
    KvLog(ok ? u"TTitleSetItem.InitInterface - > Suceessed  " : u"TTitleSetItem.InitInterface - > Failed  ");
    return ok;
}

bool TTitleSetEntry::LoadFromSource(IMediaSrc* title)
{
    MediaSrc = com::ComPtr<IMediaSrc>(title);
    if (!title || FAILED(MediaSrc.As(IID_ITitleSet, TitleSet))) {
        KvLog(u"TFrmMediaSrc.LoadTitleSetToItem ->  Failed");
        return false;
    }
    return true;
}

// A member that cannot be fetched is skipped, so the list may be shorter than the title set's own
// count.
std::vector<com::ComPtr<IMediaSrc>> TTitleSetEntry::Members() const
{
    std::vector<com::ComPtr<IMediaSrc>> members;
    INT count = 0;
    if (!TitleSet || FAILED(TitleSet->GetMediaSrcCount(&count))) return members;
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IMediaSrc> member;
        if (SUCCEEDED(TitleSet->GetMediaSrc(i, member.Out()))) members.push_back(std::move(member));
    }
    return members;
}

// Shared by all insertions. The result is S_FALSE when there is nothing to insert or no title set,
// which SUCCEEDED treats as success. The manager is told only of real failures.
HRESULT TTitleSetEntry::Insert(std::vector<TMediaSrcEntry*>& entries, IMediaSrc* where, INT beforeAfter,
                               const char16_t* what)
{
    std::vector<TMediaSrcEntry*> taken;
    // Emptied before any check or call, so the same entries cannot be inserted a second time,
    // whatever the outcome.
    taken.swap(entries);
    if (!TitleSet || taken.empty()) return S_FALSE;
    std::vector<IMediaSrc*> array = SourcesOf(taken);
    const HRESULT hr = Guarded(what, [&] {
        return TitleSet->InsertMediaSrc(where, array.data(), static_cast<INT>(array.size()), beforeAfter);
    });
    if (FAILED(hr) && Manager) Manager->CallFailed();
    return hr;
}

// Follows the same contract as Insert: the list is emptied in every case, and S_FALSE means there
// was nothing to do.
HRESULT TTitleSetEntry::Remove(std::vector<TMediaSrcEntry*>& entries, const char16_t* what)
{
    std::vector<TMediaSrcEntry*> taken;
    taken.swap(entries);
    if (!TitleSet || taken.empty()) return S_FALSE;
    std::vector<IMediaSrc*> array = SourcesOf(taken);
    const HRESULT hr = Guarded(what,
                               [&] { return TitleSet->RemoveMediaSrc(array.data(), static_cast<INT>(array.size())); });
    if (FAILED(hr) && Manager) Manager->CallFailed();
    return hr;
}

void TTitleSetEntry::ShowFailedFiles(const String& key, std::vector<String>& files)
{
    if (files.empty()) return;
    if (IProjectFeedback* feedback = ProjectFeedback()) feedback->ShowErrorList(key, files);
    // Cleared even when there is no feedback object to show the list, so old names do not turn up
    // in a later message.
    files.clear();
}

std::vector<TMediaSrcEntry*> TTitleSetEntry::AddInTitleSet()
{
    // A copy is needed because Insert empties PendingSources, and the entries are still to be
    // checked one by one afterwards.
    const std::vector<TMediaSrcEntry*> pending = PendingSources;
    std::vector<TMediaSrcEntry*> refused;
    if (!pending.empty()) {
        const HRESULT hr = Insert(PendingSources, nullptr, 0, u"TitleSetItem.AddInTitleSet");
        if (SUCCEEDED(hr)) {
            if (Manager) Manager->Changed();
            KvLog(u"TitleSetItem.AddInTitleSet - > OK  ");
        }
        // What the title set does not hold must not stay in the list.
        const auto members = Members();
        // Judged by the actual members, not by the result of the call, so a partly accepted batch
        // is sorted out entry by entry. The refused ones are returned for the caller to take off
        // its list.
        for (TMediaSrcEntry* entry : pending) {
            const bool held = entry->MediaSrc && std::any_of(members.begin(), members.end(), [&](const auto& member) {
                                  return member.Get() == entry->MediaSrc.Get();
                              });
            if (!held) {
                refused.push_back(entry);
                FailedFiles.push_back(entry->FilePath);
            }
        }
    }
    // Also reached with nothing pending, so that files noted before this call are still reported.
    ShowFailedFiles(u"INF_DecodeFailed", FailedFiles);
    ShowFailedFiles(u"INF_SoundOnlyFiles", SoundOnlyFiles);
    return refused;
}

// An empty selection also returns true, as Remove answers S_FALSE for it.
bool TTitleSetEntry::DeleteSelectItem()
{
    const HRESULT hr = Remove(ItemsToRemove, u"TTitleSetItem.DeleteSelectItem");
    if (SUCCEEDED(hr)) KvLog(u"TTitleSetItem.DeleteSelectItem - > succeeded  ");
    return SUCCEEDED(hr);
}

bool TTitleSetEntry::InsertMediasrcToTitle(const TMediaSrcEntry* target, bool targetDropMark)
{
    IMediaSrc* where = target ? target->MediaSrc.Get() : nullptr;
    // Without a target the mark makes no difference and 0 is passed. With one, a set mark gives 0
    // and a clear one 1; UpdateMediasrc pairs 0 with the row that the new ones should precede.
    const INT beforeAfter = !target || targetDropMark ? 0 : 1;
    const HRESULT hr = Insert(ItemsToInsert, where, beforeAfter, u"TTitleSetItem.InsertMediasrcToTitle");
    if (SUCCEEDED(hr)) KvLog(u"TTitleSetItem.InsertMediasrcToTitle - > succeeded ");
    return SUCCEEDED(hr);
}

void TTitleSetEntry::MergeInto(TMediaSrcEntry& target)
{
    std::vector<TMediaSrcEntry*> taken;
    taken.swap(ItemsToInsert);
    for (TMediaSrcEntry* entry : taken) {
        // The target is skipped, or it would be appended to itself. Files have no slides to add,
        // so they are dropped from the list without effect.
        if (entry != &target && entry->MediaKind == TMediaKind::Slideshow) target.AppendSlideshow(*entry);
    }
}

// Brings the title set in line with rows that have already been moved on screen: first arrivals,
// then departures, then moves within the title.
void TTitleSetEntry::UpdateMediasrc(const std::vector<TMediaSrcEntry*>& rows)
{
    if (!TitleSet) {
        // Without a title set the moves cannot be carried out; clearing them keeps them from being
        // applied later.
        ItemsToInsert.clear();
        ItemsToRemove.clear();
        ItemsToStep.clear();
        return;
    }
    if (StepDirection == -1) {
        // They came from the title below and are now its last rows.
        Insert(ItemsToInsert, nullptr, 1, u"TTitleSetItem.UpdateMediasrc.InsertMediaSrc");
    } else {
        // They came from the title above and are now its first rows.
        const TMediaSrcEntry* before = rows.size() >= 2 ? rows[1] : rows.empty() ? nullptr : rows[0];
        // With rows X, B, C, where X has just arrived, rows[1] is B, and X is inserted before it.
        Insert(ItemsToInsert, before ? before->MediaSrc.Get() : nullptr, 0,
               u"TTitleSetItem.UpdateMediasrc.InsertMediaSrc");
    }
    Remove(ItemsToRemove, u"TTitleSetItem.UpdateMediasrc.RemoveMediaSrc");

    std::vector<TMediaSrcEntry*> steps;
    steps.swap(ItemsToStep);
    if (steps.empty()) return;
    // For a downward step the list A, B is handed over as B, A. Moved one at a time, B has to make
    // room first; if A went first, the two would merely change places.
    if (StepDirection != -1) std::reverse(steps.begin(), steps.end());
    std::vector<IMediaSrc*> array = SourcesOf(steps);
    if (FAILED(Guarded(
            u"TTitleSetItem.UpdateMediasrc.StepMoveMediaSrc",
            [&] { return TitleSet->StepMoveMediaSrc(array.data(), static_cast<INT>(array.size()), StepDirection); })) &&
        Manager)
        Manager->CallFailed();
}

bool TTitleSetEntry::SetAlias(const String& alias)
{
    base::Bstr text(alias);
    return MediaSrc && SUCCEEDED(Guarded(u"TMediaScrItem.SetAlias", [&] { return MediaSrc->SetAlias(text.Get()); }));
}

// An empty text can mean an empty alias as well as one that could not be read.
String TTitleSetEntry::GetAlias() const
{
    base::Bstr alias;
    if (!MediaSrc || FAILED(Guarded(u"TFrmMediaSrc.LoadTitleSetToItem -> IIMediaSrc.GetAlias",
                                    [&] { return MediaSrc->GetAlias(alias.Out()); })))
        return {};
    return alias.Str();
}

// In milliseconds, and 0 when there is no source or the call fails.
LONGLONG TTitleSetEntry::GetDuration() const
{
    LONGLONG duration = 0;
    if (!MediaSrc ||
        FAILED(Guarded(u"TTitleSetItem.GetDuration", [&] { return MediaSrc->GetMediaDuration(&duration); })))
        return 0;
    return duration;
}

// Read from the source on each call, so it follows changes to the members. 125600 milliseconds
// round to 126 seconds and give 00:02:06.
String TTitleSetEntry::TimeText() const
{
    return SecondsToClockText(std::nearbyint(GetDuration() / 1000.0));
}

} // namespace project
