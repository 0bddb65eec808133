// The items of the slideshow editor's slide list: one photo item per picture
// of a slideshow, each with the transition that follows it. The items keep
// the slide timing in seconds and write every change straight into the
// platform's clips and the slideshow's picture track, through the timeline
// service of the slideshow's entry.
//
// GUI thread only (the items are controls of their list).
#pragma once

#include <memory>
#include <vector>

#include "LxControls/MediaSrcList.h"
#include "Project/MediaResource.h"
#include "Project/SlideTiming.h"
#include "Project/TitleEntries.h"
#include "com/ComPtr.h"
#include "shared/BitmapInfo.h"
#include "vcl/Graphics.h"

namespace lx {
class TSkinItemPart;
}

namespace project {

class TClipItem;

// round(seconds x 1000) / 1000 in its shortest decimal form ("4", "1.5",
// "0.125").
String DurationText(double seconds);

// The transition clip that lies over the end of its photo.
class TTransClip : public vcl::TObject {
public:
    static constexpr INT Kind = CLIP_KIND_TRANSITION;

    TTransClip(TClipItem* photo, com::ComPtr<IMediaResource> resource, com::ComPtr<IClip> clip, double length,
               const String& name);

    // Kept inside 0 .. the photo's duration; the clip gets that length and
    // moves to end where the photo ends. The value is kept only when the
    // platform took both.
    bool SetDuration(double seconds);
    double GetDuration() const { return Duration; }
    double GetRoundedDuration() const;

    TClipItem* Photo;
    String Name;
    com::ComPtr<IClip> Clip;
    com::ComPtr<IMediaResource> Resource;
    double Duration = 0;
};

class TClipItem : public lx::TMediaSrc {
public:
    TClipItem(lx::TMediaSrcList* list, com::ComPtr<IMediaResource> resource, com::ComPtr<IClip> clip,
              double lengthSeconds, const String& name, const GUID& id);
    ~TClipItem() override;

    double GetDuration() const { return OutPoint - InPoint; }
    double GetPosition() const { return Position; }
    void SetPosition(double seconds) { Position = seconds; }
    void SetInPoint(double seconds) { InPoint = seconds; }
    void SetOutPoint(double seconds) { OutPoint = seconds; }

    // The used section to the clip (its own time scale) and the place to the
    // picture track (the track's time scale).
    bool WriteTimes();
    // Only when the slide has no transition: a transition of the resource,
    // at most as long as the slide, ending where the slide ends. False (and
    // no transition) when the platform refused it.
    bool AttachTransition(const String& name, IMediaResource* resource, double length);
    // Takes the transition's clip off the picture track.
    void DetachTransition();
    // A transition the loader found already on the track.
    void AdoptTransition(std::unique_ptr<TTransClip> transition) { m_transition = std::move(transition); }
    TTransClip* Transition() const { return m_transition.get(); }
    // The timeline service and picture track of the slideshow, or null.
    TTimeLineService* TimeLine() const;
    ITrack* VideoTrack() const;

    lx::TMediaSrcList* Owner;
    GUID Id;
    com::ComPtr<IClip> Clip;
    com::ComPtr<IMediaResource> Resource;
    String ResourceName;
    INT Kind = CLIP_KIND_PHOTO;
    double Position = 0;
    double InPoint = 0;
    double OutPoint = 0;
    // The slideshow the slide belongs to; set by the editor's loader.
    TMediaSrcEntry* Source = nullptr;

private:
    std::unique_ptr<TTransClip> m_transition;
};

// The rotation and caption of a photo as the platform keeps them.
struct TPhotoSettings {
    INT Rotation = 0;       // clockwise: 0, 90, 180, 270
    double CaptionX = 10.0; // fractions of the picture; 10 until placed
    double CaptionY = 10.0;
    String Text;
    String FontName;
    INT Color = 0x00FF00;
    INT Size = 12;
    INT Style = 0; // TEXT_STYLE_* bits
    bool operator==(const TPhotoSettings&) const = default;
};

class TPhotoClip : public TClipItem {
public:
    static constexpr int ThumbnailWidth = 160, ThumbnailHeight = 120;
    // Places inside the item.
    static constexpr RECT ThumbnailRect{10, 6, 90, 66};
    static constexpr RECT NameRect{105, 10, 220, 28};
    static constexpr RECT DurationRect{105, 30, 220, 45};
    static constexpr RECT TransitionRect{105, 50, 220, 65};
    static constexpr vcl::TColor SelectedFrameColor = 0x00FBFFE1;
    static constexpr vcl::TColor HotFrameColor = 0x00EFD5A7;

    TPhotoClip(lx::TMediaSrcList* list, com::ComPtr<IMediaResource> resource, com::ComPtr<IClip> clip,
               double lengthSeconds, const String& name, const GUID& id);
    ~TPhotoClip() override;

    // A failed query of the clip's settings leaves the item as it is.
    bool ReadSettings();
    bool WriteSettings();
    bool WriteRotation();
    // A 160 x 120 picture of the clip; a request that yields nothing keeps
    // the one shown so far.
    bool LoadThumbnail();
    bool HasThumbnail() const { return m_thumbnail != nullptr; }
    vcl::TBitmap* Thumbnail() const { return m_thumbnail.get(); }
    // The duration and transition lines the item shows beside its picture.
    String SlideLine() const;
    String TransitionLine() const;
    const String& SkinName() const { return m_skinName; }
    void SetSkinName(const String& name);

    TPhotoSettings Settings;

protected:
    void Paint() override;

private:
    com::ComPtr<IClipText> ClipText() const;
    void MakeThumbnailBitmap();
    void DrawLine(vcl::TCanvas* canvas, RECT rect, const String& text);

    BitmapInfoHeader m_header{};
    std::vector<BYTE> m_bits;
    std::unique_ptr<vcl::TBitmap> m_thumbnail;
    String m_skinName;
    lx::TSkinItemPart* m_skinPart = nullptr;
};

// What loading a slideshow into a slide list found.
struct TSlideLoad {
    int Slides = 0;
    int Transitions = 0;
    // Picture files that no longer exist; their slides and transitions were
    // taken off the picture track and the rest closed up.
    std::vector<String> MissingFiles;
};

// A picture or transition clip of a slideshow's picture track with its place
// (seconds) and resource, as read from the track.
struct TTrackClip {
    com::ComPtr<IClip> Clip;
    com::ComPtr<IMediaResource> Resource;
    String Path;
    String Name;
    TSlideSpan Span{};
    bool Exists = false;
    // The picture's item once it is in the list; none for a lost picture.
    TClipItem* Slide = nullptr;
};

// What a slideshow's picture track holds: its pictures in track order, then
// its transitions.
struct TSlideTrack {
    std::vector<TTrackClip> Photos;
    std::vector<TTrackClip> Transitions;
};

// Reads the picture track; touches no control, so the loader thread runs it.
TSlideTrack ReadSlideTrack(TMediaSrcEntry& source);
// The item of a picture whose file exists, added to the list; the thumbnails
// of every item not yet loaded are loaded. GUI thread.
TClipItem* AddSlide(lx::TMediaSrcList* list, TMediaSrcEntry& source, const TTrackClip& photo);
// Once every picture of `read` has its item (Slide), gives each the
// transition that belongs to it and takes lost pictures and their
// transitions off the track. GUI thread.
TSlideLoad FinishSlides(lx::TMediaSrcList* list, TMediaSrcEntry& source, const TSlideTrack& read);
// All three steps at once, on the GUI thread: one photo item per picture of
// the track, in track order, each with its transition.
TSlideLoad LoadSlides(lx::TMediaSrcList* list, TMediaSrcEntry& source);
// The list's slides in list order.
std::vector<TClipItem*> SlidesOf(lx::TMediaSrcList* list);

} // namespace project
