/*
 * Mirrors the photo and transition clips of a slideshow's video track as items of a media list.
 * Reading the track gives separate lists of photos and transitions; AddSlide turns one photo into
 * a list item, and FinishSlides pairs transitions with slides and takes lost pictures off the
 * track. The items write times, transitions and caption settings back to their clips, reaching the
 * shared time line and track through their Source pointer. FinishSlides has to run last, because
 * it treats a photo without a Slide as missing.
 */
#include "Project/SlideClips.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Guarded.h"
#include "LxControls/LxLanguage.h"
#include "LxControls/SkinEngine.h"
#include "LxControls/SkinObjects.h"
#include "Project/SlideTiming.h"
#include "base/Bstr.h"
#include "base/Guid.h"
#include "base/WString.h"
#include "win32/WinGdi.h"

namespace project {

// Rounds to milliseconds, prints three decimals and strips the trailing zeros, then a bare point:
// 2.5 goes from "2.500" to "2.5", and 4 from "4.000" over "4." to "4". A tiny negative such as
// -0.0001 would end as "-0", so that is turned into "0".
String DurationText(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", std::round(seconds * 1000) / 1000);
    std::string narrow(text);
    narrow.erase(narrow.find_last_not_of('0') + 1);
    if (!narrow.empty() && narrow.back() == '.') narrow.pop_back();
    if (narrow == "-0") narrow = "0";
    return String(narrow.begin(), narrow.end());
}

// ---------------------------------------------------------------- TTransClip

TTransClip::TTransClip(TClipItem* photo, com::ComPtr<IMediaResource> resource, com::ComPtr<IClip> clip, double length,
                       const String& name)
    : Photo(photo), Name(name), Clip(std::move(clip)), Resource(std::move(resource)), Duration(length)
{
}

// Keeps the transition's end on the photo's end. For a photo at 10 s lasting 4 s, a duration of 2
// cuts the clip to 2 s and moves it to 12 s; a wish for 6 is clamped to 4. Duration takes the new
// value only after both time line calls succeed.
bool TTransClip::SetDuration(double seconds)
{
    const double value = std::clamp(seconds, 0.0, std::max(0.0, Photo->GetDuration()));
    TTimeLineService* timeLine = Photo->TimeLine();
    if (!timeLine || !Clip) return false;
    // Both start at 0 so that a call which fails to fill them leaves a scale the test below
    // rejects.
    INT scale = 0;
    LONGLONG start = 0;
    if (FAILED(Guarded(u"TTransClip.SetDuration.GetTimeScale", [&] { return Clip->GetTimeScale(&scale); })) ||
        scale <= 0 || FAILED(Guarded(u"TTransClip.SetDuration.GetStart", [&] { return Clip->GetStart(&start); })))
        return false;
    // The used section is [start, start + length): the duration is its end.
    if (!timeLine->SetClipTime(Clip.Get(), false, UnitsToSeconds(start, scale) + value, nullptr) ||
        !timeLine->MoveClip(Clip.Get(), Photo->VideoTrack(), Photo->GetPosition() + Photo->GetDuration() - value,
                            nullptr))
        return false;
    Duration = value;
    return true;
}

double TTransClip::GetRoundedDuration() const
{
    return std::round(Duration * 1000) / 1000;
}

// ---------------------------------------------------------------- TClipItem

TClipItem::TClipItem(lx::TMediaSrcList* list, com::ComPtr<IMediaResource> resource, com::ComPtr<IClip> clip,
                     double lengthSeconds, const String& name, const GUID& id)
    : lx::TMediaSrc(list), Owner(list), Id(id), Clip(std::move(clip)), Resource(std::move(resource)),
      ResourceName(name), OutPoint(lengthSeconds)
{
}

TClipItem::~TClipItem() = default;

// Null until Source is set, which AddSlide does after construction. The pointer leads into the
// Source entry, so that entry has to outlive the slide.
TTimeLineService* TClipItem::TimeLine() const
{
    return Source ? &Source->TimeLine : nullptr;
}

ITrack* TClipItem::VideoTrack() const
{
    return Source ? Source->VideoTrack.Get() : nullptr;
}

// Writes the in and out points to the clip and the position to the track, stopping at the first
// call that fails. Calls made before the failure stay in effect.
bool TClipItem::WriteTimes()
{
    ITrack* track = VideoTrack();
    if (!Clip || !track) return false;
    INT clipScale = 0;
    INT trackScale = 0;
    if (FAILED(Guarded(u"TClipItem.WriteTimes.GetTimeScale", [&] { return Clip->GetTimeScale(&clipScale); })) ||
        clipScale <= 0 ||
        FAILED(Guarded(u"TClipItem.WriteTimes.SetStart",
                       [&] { return Clip->SetStart(std::llround(InPoint * clipScale), nullptr); })) ||
        FAILED(Guarded(u"TClipItem.WriteTimes.SetEnd",
                       [&] { return Clip->SetEnd(std::llround(OutPoint * clipScale), nullptr); })))
        return false;
    // The clip and its track count time in units of their own. At a clip scale of 1000 an out
    // point of 2.5 s is written as 2500, while the position has to be multiplied by the track's
    // scale instead.
    if (FAILED(Guarded(u"TClipItem.WriteTimes.TrackScale", [&] { return track->GetTimeScale(&trackScale); })) ||
        trackScale <= 0)
        return false;
    return SUCCEEDED(Guarded(u"TClipItem.WriteTimes.MoveClip", [&] {
        return track->MoveClip(Clip.Get(), std::llround(Position * trackScale), nullptr);
    }));
}

// Refuses a slide that already has a transition, so callers detach the old one first. The new clip
// ends where the slide ends and is at most as long as the slide: for a slide at 8 s lasting 4 s, a
// length of 5 becomes 4 and the clip goes in at 8 s.
bool TClipItem::AttachTransition(const String& name, IMediaResource* resource, double length)
{
    TTimeLineService* timeLine = TimeLine();
    if (m_transition || !timeLine || !resource) return false;
    com::ComPtr<IClip> clip;
    double made = 0;
    if (!timeLine->CreateClip(CLIP_KIND_TRANSITION, resource, clip, made)) return false;
    const double wanted = std::min(length, GetDuration());
    double applied = 0;
    if (!timeLine->InsertClip(clip.Get(), VideoTrack(), Position + GetDuration() - wanted, &applied)) return false;
    // The length is taken from the place the time line reports back, not from the one asked for,
    // so that the transition still reaches the slide's end if the two differ.
    m_transition = std::make_unique<TTransClip>(this, com::ComPtr<IMediaResource>(resource), std::move(clip),
                                                Position + GetDuration() - applied, name);
    // The clip was created without being given a length; this call cuts it to the one just worked
    // out and puts it back against the slide's end.
    m_transition->SetDuration(m_transition->Duration);
    Invalidate();
    return true;
}

// The clip has to leave the track before the object that holds it is released, or it would stay on
// the track with no slide to reach it by. Without a transition nothing is done, not even a
// repaint.
void TClipItem::DetachTransition()
{
    if (!m_transition) return;
    if (m_transition->Clip && TimeLine()) TimeLine()->RemoveClip(m_transition->Clip.Get(), VideoTrack());
    m_transition.reset();
    Invalidate();
}

// ---------------------------------------------------------------- TPhotoClip

TPhotoClip::TPhotoClip(lx::TMediaSrcList* list, com::ComPtr<IMediaResource> resource, com::ComPtr<IClip> clip,
                       double lengthSeconds, const String& name, const GUID& id)
    : TClipItem(list, std::move(resource), std::move(clip), lengthSeconds, name, id)
{
    NormalColor = 0x00655A5A;
}

TPhotoClip::~TPhotoClip() = default;

// Gives an empty pointer when there is no clip or the clip does not offer IClipText; the callers
// test for that before they use it.
com::ComPtr<IClipText> TPhotoClip::ClipText() const
{
    com::ComPtr<IClipText> text;
    if (Clip) Clip.As(IID_IClipText, text);
    return text;
}

// Reads into a copy and replaces Settings only when all the calls succeed, so a failure halfway
// leaves the earlier settings whole. The copy starts from Settings.
bool TPhotoClip::ReadSettings()
{
    const auto text = ClipText();
    if (!text) return false;
    TPhotoSettings read = Settings;
    base::Bstr caption;
    base::Bstr font;
    const bool ok = SUCCEEDED(Guarded(u"IClipText.GetRotation", [&] { return text->GetRotation(&read.Rotation); })) &&
                    SUCCEEDED(Guarded(u"IClipText.GetCaptionPos",
                                      [&] { return text->GetCaptionPos(&read.CaptionX, &read.CaptionY); })) &&
                    SUCCEEDED(Guarded(u"IClipText.GetText", [&] { return text->GetText(caption.Out()); })) &&
                    SUCCEEDED(Guarded(u"IClipText.GetFontName", [&] { return text->GetFontName(font.Out()); })) &&
                    SUCCEEDED(Guarded(u"IClipText.GetColor", [&] { return text->GetColor(&read.Color); })) &&
                    SUCCEEDED(Guarded(u"IClipText.GetFontSize", [&] { return text->GetFontSize(&read.Size); })) &&
                    SUCCEEDED(Guarded(u"IClipText.GetFontStyle", [&] { return text->GetFontStyle(&read.Style); }));
    if (!ok) return false;
    read.Text = caption.Str();
    read.FontName = font.Str();
    Settings = std::move(read);
    return true;
}

// Sends all caption settings to the clip and stops at the first failure; the values sent before it
// stay written.
bool TPhotoClip::WriteSettings()
{
    const auto text = ClipText();
    if (!text) return false;
    // Both strings are held in locals so that their buffers live through the calls below.
    const base::Bstr caption(Settings.Text);
    const base::Bstr font(Settings.FontName);
    return SUCCEEDED(Guarded(u"IClipText.SetRotation", [&] { return text->SetRotation(Settings.Rotation); })) &&
           SUCCEEDED(Guarded(u"IClipText.SetCaptionPos",
                             [&] { return text->SetCaptionPos(Settings.CaptionX, Settings.CaptionY); })) &&
           SUCCEEDED(Guarded(u"IClipText.SetText", [&] { return text->SetText(caption.Get()); })) &&
           SUCCEEDED(Guarded(u"IClipText.SetFontName", [&] { return text->SetFontName(font.Get()); })) &&
           SUCCEEDED(Guarded(u"IClipText.SetColor", [&] { return text->SetColor(Settings.Color); })) &&
           SUCCEEDED(Guarded(u"IClipText.SetFontSize", [&] { return text->SetFontSize(Settings.Size); })) &&
           SUCCEEDED(Guarded(u"IClipText.SetFontStyle", [&] { return text->SetFontStyle(Settings.Style); }));
}

// Sends the rotation alone, leaving the clip's caption text and look as they are.
bool TPhotoClip::WriteRotation()
{
    const auto text = ClipText();
    return text && SUCCEEDED(Guarded(u"IClipText.SetRotation", [&] { return text->SetRotation(Settings.Rotation); }));
}

// Takes only 32-bit pictures with a positive width and a height other than 0. On failure the
// thumbnail shown so far is kept.
bool TPhotoClip::LoadThumbnail()
{
    TTimeLineService* timeLine = TimeLine();
    const BitmapInfoHeader* header = nullptr;
    const BYTE* bits = nullptr;
    if (!timeLine || !timeLine->GetClipThumbnail(ThumbnailWidth, ThumbnailHeight, Clip.Get(), &header, &bits) ||
        header->biWidth <= 0 || header->biHeight == 0 || header->biBitCount != 32)
        return false;
    // The header and pixels are copied, so drawing does not depend on how long the time line keeps
    // its buffer. The height may be negative, which marks rows stored from the top down, hence
    // std::abs for the size. Rows of four-byte pixels need no padding.
    m_header = *header;
    const size_t stride = static_cast<size_t>(m_header.biWidth) * 4;
    m_bits.assign(bits, bits + stride * static_cast<size_t>(std::abs(m_header.biHeight)));
    m_thumbnail.reset();
    if (Parent()) MakeThumbnailBitmap();
    Invalidate();
    return true;
}

// Builds the bitmap from the kept pixels. Rows stored from the bottom up are turned over: with a
// height of 3, row 0 is filled from source row 2 and row 2 from source row 0.
void TPhotoClip::MakeThumbnailBitmap()
{
    const int width = m_header.biWidth;
    const int height = std::abs(m_header.biHeight);
    const bool bottomUp = m_header.biHeight > 0;
    const size_t stride = static_cast<size_t>(width) * 4;
    auto bitmap = std::make_unique<vcl::TBitmap>();
    bitmap->SetSize(width, height);
    for (int row = 0; row < height; ++row) {
        const int source = bottomUp ? height - 1 - row : row;
        auto* line = static_cast<BYTE*>(bitmap->ScanLine(row));
        std::memcpy(line, m_bits.data() + stride * static_cast<size_t>(source), stride);
        // The platform leaves the fourth byte unused; the picture is opaque.
        for (int x = 0; x < width; ++x) line[x * 4 + 3] = 0xFF;
    }
    m_thumbnail = std::move(bitmap);
}

// The part is looked up once here and kept for Paint. Setting the same name again returns early
// and does not look it up anew; without a skin engine the part is null and Paint falls back to the
// base class.
void TPhotoClip::SetSkinName(const String& name)
{
    if (name == m_skinName) return;
    m_skinName = name;
    m_skinPart = lx::SkinEngine() ? lx::SkinEngine()->GetItemPart(name, 0) : nullptr;
    Invalidate();
}

String TPhotoClip::SlideLine() const
{
    return lx::Translate(u"PhotoClip_SlideTxt") + DurationText(GetDuration()) + lx::Translate(u"PhotoClip_Unit");
}

String TPhotoClip::TransitionLine() const
{
    if (!Transition()) return lx::Translate(u"PhotoClip_NoTransTxt");
    return lx::Translate(u"PhotoClip_TransTxt") + DurationText(Transition()->GetDuration()) +
           lx::Translate(u"PhotoClip_Unit");
}

// DT_NOPREFIX keeps an ampersand in a file name from being taken as an underline mark, and
// DT_END_ELLIPSIS shortens text that is too wide. The length is passed explicitly.
void TPhotoClip::DrawLine(vcl::TCanvas* canvas, RECT rect, const String& text)
{
    DrawTextW(canvas->Handle(), reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &rect,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Draws from back to front: background, thumbnail, text lines, frames. Being hot takes precedence
// over being selected, in the choice of skin state as in the frames. Until there is a thumbnail
// only the background appears, without the text lines.
void TPhotoClip::Paint()
{
    vcl::TCanvas* canvas = Canvas();
    const RECT whole = ClientRect();
    lx::TSkinItemState* state = nullptr;
    if (m_skinPart) {
        if (IsHot())
            state = m_skinPart->GetState(1);
        else if (Selected())
            state = m_skinPart->GetState(0);
        else
            state = m_skinPart->GetState(2);
    }
    if (state)
        state->Draw(canvas, whole);
    else
        lx::TMediaSrc::Paint();
    if (!m_thumbnail) return;

    canvas->StretchDraw(ThumbnailRect, m_thumbnail.get());
    // Without this the text would be drawn on filled boxes that cover the skin behind it.
    SetBkMode(canvas->Handle(), TRANSPARENT);
    DrawLine(canvas, NameRect, ResourceName);
    DrawLine(canvas, DurationRect, SlideLine());
    DrawLine(canvas, TransitionRect, TransitionLine());

    // A frame just outside the thumbnail; the hot one is drawn last and wins.
    const auto frame = [canvas](vcl::TColor colour) {
        // A RECT's right and bottom already lie one pixel past its area, so only left and top need
        // the -1. The fifth point repeats the first to close the outline.
        const RECT& r = ThumbnailRect;
        canvas->Pen()->SetColor(colour);
        canvas->Polyline({{r.left - 1, r.top - 1},
                          {r.right, r.top - 1},
                          {r.right, r.bottom},
                          {r.left - 1, r.bottom},
                          {r.left - 1, r.top - 1}});
    };
    if (Selected()) frame(SelectedFrameColor);
    if (IsHot()) frame(HotFrameColor);
}

} // namespace project

namespace project {

namespace {

// Collects references to the clips before anyone works on them. A clip that cannot be read is left
// out, and an unreadable count gives an empty list.
std::vector<com::ComPtr<IClip>> TrackClips(ITrack* track)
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

bool PictureExists(const String& path)
{
    // With an error code, exists reports a file-system error as false instead of throwing, so a
    // picture on an unreachable drive counts as missing.
    std::error_code error;
    return !path.empty() && std::filesystem::exists(base::Utf16ToUtf8(path), error);
}

INT ClipScale(IClip* clip)
{
    // Stays 0 when the call fails, which ClipTimes rejects.
    INT scale = 0;
    Guarded(u"IClip.GetTimeScale", [&] { return clip->GetTimeScale(&scale); });
    return scale;
}

// Seconds of a clip: its length and its start on the track, or false when
// either time scale cannot be read.
bool ClipTimes(IClip* clip, ITrack* track, INT trackScale, double& start, double& length)
{
    LONGLONG span = 0;
    const INT clipScale = ClipScale(clip);
    if (clipScale <= 0 ||
        FAILED(Guarded(u"ITrack.GetClipSpan", [&] { return track->GetClipSpan(clip, &span, nullptr); })))
        return false;
    // The start is in the track's units and the length in the clip's, so each needs its own scale.
    // An unreadable length counts as 0 and the clip is still accepted.
    start = UnitsToSeconds(span, trackScale);
    length = UnitsToSeconds(GuardedValue<LONGLONG>(u"IClip.GetLength", 0, [&] { return clip->GetLength(); }),
                            clipScale);
    return true;
}

INT KindOf(IClip* clip)
{
    return GuardedValue<INT>(u"IClip.GetClipType", 0, [&] { return clip->GetClipType(); });
}

struct TResourceInfo {
    com::ComPtr<IMediaResource> Resource;
    String Path;
    String Name;
};

// Gives back as much as can be read: without a resource all members stay empty, and an unreadable
// path or name leaves only that string empty.
TResourceInfo ResourceOf(IClip* clip)
{
    TResourceInfo info;
    base::Bstr path;
    base::Bstr name;
    if (FAILED(Guarded(u"IClip.GetResource", [&] { return clip->GetResource(info.Resource.Out()); })) || !info.Resource)
        return info;
    if (SUCCEEDED(Guarded(u"IMediaResource.GetFilePath", [&] { return info.Resource->GetFilePath(path.Out()); })))
        info.Path = path.Str();
    if (SUCCEEDED(Guarded(u"IMediaResource.GetName", [&] { return info.Resource->GetName(name.Out()); })))
        info.Name = name.Str();
    return info;
}

} // namespace

// Gives the slides in list order and skips items of other types; a null list gives none. The list
// keeps the items, so the pointers end with them.
std::vector<TClipItem*> SlidesOf(lx::TMediaSrcList* list)
{
    std::vector<TClipItem*> slides;
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (auto* slide = dynamic_cast<TClipItem*>(list->GetItem(i))) slides.push_back(slide);
    return slides;
}

// Only reads, and creates no list items, which lets the editor run it on a worker thread. Photos
// and transitions go to separate lists, each in the order of the track. A clip of another kind, or
// one whose times cannot be read, is left out.
TSlideTrack ReadSlideTrack(TMediaSrcEntry& source)
{
    TSlideTrack read;
    ITrack* track = source.VideoTrack.Get();
    INT trackScale = 0;
    if (!track || FAILED(Guarded(u"ITrack.GetTimeScale", [&] { return track->GetTimeScale(&trackScale); })) ||
        trackScale <= 0)
        return read;
    const auto clips = TrackClips(track);
    for (const auto& clip : clips) {
        TTrackClip item;
        if (KindOf(clip.Get()) != CLIP_KIND_PHOTO ||
            !ClipTimes(clip.Get(), track, trackScale, item.Span.Position, item.Span.Duration))
            continue;
        item.Clip = clip;
        TResourceInfo resource = ResourceOf(clip.Get());
        item.Resource = std::move(resource.Resource);
        item.Path = std::move(resource.Path);
        item.Name = std::move(resource.Name);
        item.Exists = PictureExists(item.Path);
        read.Photos.push_back(std::move(item));
    }
    for (const auto& clip : clips) {
        TTrackClip item;
        if (KindOf(clip.Get()) != CLIP_KIND_TRANSITION ||
            !ClipTimes(clip.Get(), track, trackScale, item.Span.Position, item.Span.Duration))
            continue;
        item.Clip = clip;
        TResourceInfo resource = ResourceOf(clip.Get());
        item.Resource = std::move(resource.Resource);
        item.Name = std::move(resource.Name);
        read.Transitions.push_back(std::move(item));
    }
    return read;
}

// Wraps a clip that is already on the track; nothing is inserted there. Source is set before the
// item joins the list, because the thumbnail is fetched through it.
TClipItem* AddSlide(lx::TMediaSrcList* list, TMediaSrcEntry& source, const TTrackClip& photo)
{
    auto* slide = new TPhotoClip(list, photo.Resource, photo.Clip, photo.Span.Duration, photo.Name, base::NewGuid());
    slide->Source = &source;
    slide->SetPosition(photo.Span.Position);
    slide->SetSkinName(u"MediaItem");
    list->AddItem(slide);
    // Goes over all slides, not just the new one, so a slide whose thumbnail could not be loaded
    // earlier gets another try.
    for (TClipItem* item : SlidesOf(list))
        if (auto* loaded = dynamic_cast<TPhotoClip*>(item); loaded && !loaded->HasThumbnail()) loaded->LoadThumbnail();
    list->Invalidate();
    return slide;
}

// Matches transitions while the lost pictures are still on the track and only then removes those
// pictures. In the other order, the spans would no longer describe what the transitions were
// placed against.
TSlideLoad FinishSlides(lx::TMediaSrcList* list, TMediaSrcEntry& source, const TSlideTrack& read)
{
    TSlideLoad load;
    ITrack* track = source.VideoTrack.Get();
    if (!list || !track) return load;
    // A lost picture's transition is matched to it by place and goes with it.
    std::vector<TSlideSpan> spans;
    // One span is added for each photo, lost ones included, so that the owner's index fits both
    // spans and read.Photos.
    for (const TTrackClip& photo : read.Photos) {
        spans.push_back(photo.Span);
        if (photo.Slide)
            ++load.Slides;
        else
            load.MissingFiles.push_back(photo.Path);
    }
    for (const TTrackClip& transition : read.Transitions) {
        const int owner = TransitionOwner(spans, transition.Span.Position, transition.Span.Duration);
        if (owner < 0) continue;
        TClipItem* slide = read.Photos[owner].Slide;
        if (!slide) {
            source.TimeLine.RemoveClip(transition.Clip.Get(), track);
            continue;
        }
        // The first transition matched to a slide stays; a further one is passed over and not
        // counted.
        if (slide->Transition()) continue;
        slide->AdoptTransition(std::make_unique<TTransClip>(slide, transition.Resource, transition.Clip,
                                                            transition.Span.Duration, transition.Name));
        ++load.Transitions;
    }
    for (const TTrackClip& photo : read.Photos)
        if (!photo.Slide) source.TimeLine.RemoveClip(photo.Clip.Get(), track);
    // Removed pictures leave gaps, so the remaining slides are laid out again. A complete
    // slideshow keeps the positions it was read with.
    if (!load.MissingFiles.empty()) LayOutSlides(SlidesOf(list));
    list->Invalidate();
    return load;
}

// Does on one thread what the editor's loader spreads over messages: read the track, add an item
// for each picture that exists, then finish.
TSlideLoad LoadSlides(lx::TMediaSrcList* list, TMediaSrcEntry& source)
{
    if (!list) return {};
    TSlideTrack read = ReadSlideTrack(source);
    for (TTrackClip& photo : read.Photos)
        if (photo.Exists) photo.Slide = AddSlide(list, source, photo);
    return FinishSlides(list, source, read);
}

} // namespace project
