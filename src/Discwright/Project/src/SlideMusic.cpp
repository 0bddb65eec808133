/*
 * Keeps a slideshow's background music in step with the platform objects that play it: a clip on
 * an audio track, with its trim, fades, volume and repeat flag. Load fills the cached members from
 * those objects, and SetMusic swaps in another file and then runs the setters in turn. SetTrim,
 * SetFades and SetRepeat write to the platform and end in Relayout, which fetches the audio track
 * again, reads the trim back and puts the volume on the clips found there. Trim times are cached
 * in seconds and converted with the clip's own time scale.
 */
#include "Project/SlideMusic.h"

#include <algorithm>
#include <filesystem>

#include "Guarded.h"
#include "Project/WellspringMgr.h"
#include "base/Bstr.h"
#include "base/WString.h"

namespace project {

namespace {

constexpr char16_t kAutoRepeat[] = u"AutoRepeat";
// The shortest kept section, in seconds.
constexpr double kMinimumTrim = 0.1;

// A result of 0 stands for no clip or a failed call; callers test for a scale of 0 or less before
// converting times with it.
INT ScaleOf(IClip* clip)
{
    INT scale = 0;
    if (!clip || FAILED(Guarded(u"TSlideMusic.GetTimeScale", [&] { return clip->GetTimeScale(&scale); }))) return 0;
    return scale;
}

void RemoveAllClips(ITrack* track)
{
    if (!track) return;
    INT count = 0;
    track->GetClipCount(&count);
    // Counts down because removing a clip shifts the ones behind it; counting up would skip clips.
    for (INT i = count - 1; i >= 0; --i) {
        com::ComPtr<IClip> clip;
        if (SUCCEEDED(track->GetClip(i, clip.Out())) && clip)
            Guarded(u"TSlideMusic.RemoveClip", [&] { return track->RemoveClip(clip.Get()); });
    }
}

} // namespace

// The marker that was not moved gives way. With a slideshow of 30 units and a minimum of 5, moving
// the start to 10 while the end is at 100 pulls the end to 40; moving the end to 100 while the
// start is at 10 pulls the start to 70. Where the slideshow is shorter than the minimum, the
// minimum wins, as it is applied after the slideshow limit.
TTrimMarkers AdjustTrim(TTrimMarkers m, bool startMoved, int slideshowUnits, int minimumUnits)
{
    if (startMoved) {
        m.End = std::min(m.Start + slideshowUnits, m.End);
        m.End = std::max(m.End, m.Start + minimumUnits);
        m.Start = std::min(m.Start, m.End - minimumUnits);
    } else {
        m.Start = std::min(m.Start, m.End - minimumUnits);
        m.Start = std::max(m.Start, m.End - slideshowUnits);
        m.End = std::max(m.End, m.Start + minimumUnits);
    }
    // The bar ends at TrimBarUnits: a section pushed past it moves back whole.
    if (m.End > TrimBarUnits) {
        // The length survives the shift unless the start reaches 0: an end 4 units too far moves
        // both markers down by 4.
        m.Start = std::max(0, m.Start - (m.End - TrimBarUnits));
        m.End = TrimBarUnits;
    }
    m.Start = std::max(0, m.Start);
    return m;
}

// Defaults go in first, so an early return leaves no values of an earlier music behind. The repeat
// flag is read before the clip is looked up, so it is filled in even when the result is false for
// want of music. A missing path or processor does not fail the load.
bool TSlideMusic::Load()
{
    m_clip.Reset();
    m_path.clear();
    m_trimStart = m_trimEnd = m_fileLength = 0;
    m_fadeIn = m_fadeOut = m_repeat = false;
    m_volume = DefaultMusicVolume;
    if (!m_source.SlideShow) return false;
    base::Bstr name(kAutoRepeat);
    LONG repeat = 0;
    m_repeat = SUCCEEDED(m_source.SlideShow->GetUserValue(name.Get(), &repeat)) && repeat == 1;
    m_clip = m_source.GetAudioClip();
    if (!m_clip) return false;
    com::ComPtr<IMediaResource> resource;
    if (SUCCEEDED(Guarded(u"TSlideMusic.GetResource", [&] { return m_clip->GetResource(resource.Out()); })) &&
        resource) {
        base::Bstr path;
        if (SUCCEEDED(resource->GetFilePath(path.Out()))) m_path = String(base::View(path.Get()));
    }
    ReadTrim();
    if (const auto processor = Processor()) {
        // The volume starts at -1 so that a call which leaves it unset is told apart from a real
        // volume of 0.
        INT volume = -1, fadeIn = 0, fadeOut = 0;
        processor->GetVolume(&volume);
        m_volume = volume < 0 ? DefaultMusicVolume : volume;
        processor->GetFades(&fadeIn, &fadeOut);
        // Just the presence of a fade is kept, not its length; SetFades writes MusicFadeMs
        // whatever length was found here.
        m_fadeIn = fadeIn > 0;
        m_fadeOut = fadeOut > 0;
    }
    return true;
}

// Without a usable time scale the cached times stay as they were.
void TSlideMusic::ReadTrim()
{
    const INT scale = ScaleOf(m_clip.Get());
    if (scale <= 0) return;
    LONGLONG start = 0, end = 0;
    m_clip->GetStart(&start);
    m_clip->GetEnd(&end);
    m_trimStart = UnitsToSeconds(start, scale);
    m_trimEnd = UnitsToSeconds(end, scale);
    m_fileLength = UnitsToSeconds(m_clip->GetFullLength(), scale);
}

com::ComPtr<IAudioClipProcessor> TSlideMusic::Processor() const
{
    com::ComPtr<IAudioClipProcessor> processor;
    if (m_clip) m_clip.As(IID_IAudioClipProcessor, processor);
    return processor;
}

// The new clip is made before the old ones are removed, so a missing file or one that yields no
// length leaves the present music alone. m_volume is not reset, so the new music takes over the
// volume used before.
bool TSlideMusic::SetMusic(const String& path, double slideshowSeconds)
{
    if (!WellspringMgr || !WellspringMgr->SourceFactory || !m_source.AudioTrack ||
        !std::filesystem::exists(base::Utf16ToUtf8(path)))
        return false;
    const auto resource = WellspringMgr->SourceFactory->CreateAVResource(path);
    com::ComPtr<IClip> clip;
    double length = 0;
    if (!resource || !m_source.TimeLine.CreateClip(CLIP_KIND_MEDIA, resource->GetResource().Get(), clip, length) ||
        length <= 0)
        return false;
    RemoveAllClips(m_source.AudioTrack.Get());
    if (!m_source.TimeLine.InsertClip(clip.Get(), m_source.AudioTrack.Get(), 0, nullptr)) return false;
    m_clip = clip;
    m_path = path;
    m_fileLength = length;
    m_trimStart = 0;
    // SetTrim compares the new start with m_trimEnd, so the full length has to be stored before
    // that call.
    m_trimEnd = length;
    // A 200 second song under a 60 second slideshow is cut to 0 to 60; a slideshow length of 0 or
    // less keeps the whole song.
    SetTrim(0, slideshowSeconds > 0 ? std::min(slideshowSeconds, length) : length);
    SetFades(true, true);
    SetVolume(m_volume);
    return SetRepeat(true);
}

// The volume and the repeat flag survive the deletion.
void TSlideMusic::Delete()
{
    RemoveAllClips(m_source.AudioTrack.Get());
    m_clip.Reset();
    m_path.clear();
    m_trimStart = m_trimEnd = m_fileLength = 0;
    m_fadeIn = m_fadeOut = false;
}

// A negative start becomes 0 and the end is kept at least kMinimumTrim behind it, so 5 to 5 is
// sent as 5 to 5.1. The times cached afterwards are those read back from the clip.
bool TSlideMusic::SetTrim(double startSeconds, double endSeconds)
{
    const INT scale = ScaleOf(m_clip.Get());
    if (scale <= 0) return false;
    const double start = std::max(0.0, startSeconds);
    const double end = std::max(endSeconds, start + kMinimumTrim);
    // The platform keeps a section at least one unit long: setting the start
    // past the old end first would cut the section to nothing, so the side
    // that moves away from the other goes first.
    const LONGLONG startUnits = static_cast<LONGLONG>(start * scale);
    const LONGLONG endUnits = SecondsToUnits(end, scale);
    // Going from 0-10 to 20-30, the start 20 is past the old end 10, so the end is set first;
    // going back to 0-10, the start is.
    const bool endFirst = start >= m_trimEnd;
    bool ok = true;
    auto setStart = [&] {
        // The call stands to the left of ok so that it runs even after the other side has failed,
        // while that failure is still returned.
        ok = SUCCEEDED(Guarded(u"TSlideMusic.SetStart", [&] { return m_clip->SetStart(startUnits, nullptr); })) && ok;
    };
    auto setEnd = [&] {
        ok = SUCCEEDED(Guarded(u"TSlideMusic.SetEnd", [&] { return m_clip->SetEnd(endUnits, nullptr); })) && ok;
    };
    if (endFirst) {
        setEnd();
        setStart();
    } else {
        setStart();
        setEnd();
    }
    // Relayout returns early without a slideshow, so the trim is read back here as well.
    ReadTrim();
    Relayout();
    return ok;
}

bool TSlideMusic::SetFades(bool fadeIn, bool fadeOut)
{
    const auto processor = Processor();
    if (!processor) return false;
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    const bool ok = SUCCEEDED(Guarded(u"TSlideMusic.SetFades", [&] {
        return processor->SetFades(fadeIn ? MusicFadeMs : 0, fadeOut ? MusicFadeMs : 0);
    }));
    Relayout();
    return ok;
}

// The clamped value is cached even when there is no track or a clip refuses it, and Relayout
// applies it again later. One failing clip makes the result false but does not stop the loop.
bool TSlideMusic::SetVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    // Every copy of the music plays at the volume of its own clip.
    bool ok = static_cast<bool>(m_source.AudioTrack);
    INT count = 0;
    if (m_source.AudioTrack) m_source.AudioTrack->GetClipCount(&count);
    for (INT i = 0; i < count; ++i) {
        com::ComPtr<IClip> clip;
        com::ComPtr<IAudioClipProcessor> processor;
        if (FAILED(m_source.AudioTrack->GetClip(i, clip.Out())) || !clip ||
            FAILED(clip.As(IID_IAudioClipProcessor, processor)) ||
            FAILED(Guarded(u"TSlideMusic.SetVolume", [&] { return processor->SetVolume(m_volume); })))
            ok = false;
    }
    return ok;
}

// Stores 1 or 0 under the key that Load reads, before Relayout fetches the track anew.
bool TSlideMusic::SetRepeat(bool on)
{
    if (!m_source.SlideShow) return false;
    m_repeat = on;
    base::Bstr name(kAutoRepeat);
    const bool ok = SUCCEEDED(
        Guarded(u"ISlideShow.SetUserValue", [&] { return m_source.SlideShow->SetUserValue(name.Get(), on ? 1 : 0); }));
    Relayout();
    return ok;
}

// If the fetch fails, the track held so far stays in use.
void TSlideMusic::Relayout()
{
    if (!m_source.SlideShow) return;
    com::ComPtr<ITrack> track;
    if (SUCCEEDED(
            Guarded(u"ISlideShow.GetAudioTrack", [&] { return m_source.SlideShow->GetAudioTrack(track.Out()); })) &&
        track)
        m_source.AudioTrack = track;
    if (m_clip) {
        // Without repeat the layout cuts the kept section to the pictures.
        ReadTrim();
        // SetVolume must not call Relayout in its turn, or the two would recurse without end.
        SetVolume(m_volume);
    }
}

} // namespace project
