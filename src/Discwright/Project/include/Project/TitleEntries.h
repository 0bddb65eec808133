// The model side of the title list's rows: what a media row (a video file or
// a slideshow) and a title row own of the media source manager and the
// editing platform, and the changes they carry into them. The rows of the
// source page hold one entry each and show what it answers (caption,
// picture, time text); everything here works without a window.
//
// A slideshow entry builds its picture track itself: one photo clip per
// picture, each followed by a fade that starts two seconds before the
// picture ends. A title entry collects the entries that a user action
// inserts, removes, moves or merges and applies them to its title set in
// one call.
#pragma once

#include <memory>
#include <vector>

#include "LxControls/LxBase.h"
#include "Project/MediaResource.h"
#include "Wellspring.h"
#include "com/ComPtr.h"

namespace project {

class TWellspring;

// "hh:mm:ss": hours and minutes truncated, the seconds rounded (halves to
// even) with a rounded 60 carried into the minutes.
String SecondsToClockText(double seconds);

enum class TMediaKind { File = 1, Slideshow = 2 };

class TMediaSrcEntry {
public:
    TMediaSrcEntry();
    ~TMediaSrcEntry();
    TMediaSrcEntry(const TMediaSrcEntry&) = delete;
    TMediaSrcEntry& operator=(const TMediaSrcEntry&) = delete;

    // A file source (path) or a slideshow source whose first picture is the
    // resource; false at the first step that fails.
    bool CreateFileSource(const String& path, int titleNumber);
    bool CreateSlideshowSource(std::unique_ptr<TPhotoResource> firstPicture, int slideshowNumber, int titleNumber);
    // Fills the entry from a source the manager holds (after a load, an undo
    // or a redo); 0 on success, else the number of the step that failed.
    int LoadFromSource(IMediaSrc* source);

    // Places the picture after the last one, with its fade.
    bool AddPhoto(std::unique_ptr<TPhotoResource> picture);
    // False when no picture of the slideshow is left on the disk.
    bool IsSlideshowAvailable() const;
    // Appends the pictures of another slideshow (clones of its clips, at the
    // same places after this one's end), its music after this one's, and its
    // repeat value when this one has none.
    bool AppendSlideshow(const TMediaSrcEntry& other);

    bool SetAlias(const String& alias);
    bool RefreshThumbnail();
    void SetSlideShowIndex(int n) const;
    int GetSlideShowIndex() const;
    void SetTitleSetIndex(int n) const;
    int GetTitleSetIndex() const;
    com::ComPtr<IClip> GetVideoClip() const;
    com::ComPtr<IClip> GetAudioClip() const;
    int GetAudioVolume() const;
    bool GetAudioInfoRecord(AudioFormat& record) const;
    bool GetVideoInfoRecord(VideoFormat& record) const;
    // The end of the video track in seconds (0 without one).
    double TrackEnd() const;

    com::ComPtr<IMediaSrc> MediaSrc;
    com::ComPtr<IFileSrc> FileSrc;
    com::ComPtr<IThumbnail> Thumbnail;
    com::ComPtr<ISlideShow> SlideShow;
    com::ComPtr<IStreamInfo> FileInfo;
    AudioFormat AudioInfoRecord{};
    com::ComPtr<ITrack> VideoTrack;
    com::ComPtr<ITrack> AudioTrack;
    com::ComPtr<IClip> LastPhotoClip;

    TMediaKind MediaKind = TMediaKind::File;
    String FilePath;
    String ThumbnailPath;
    String Alias;
    String TimeText;
    double SlideshowLength = 0;
    TTimeLineService TimeLine;
    TMediaResourceList PhotoResources;

private:
    bool InitInterface(bool slideshow);
    bool InitTracks();
    bool LoadFile(const String& path);
    bool InitFileDrawInfo();
    bool InitSlideshowDrawInfo(int number);
    bool FetchThumbnail();
    void ReleaseMediaResource() const;
    bool InsertFade();
};

class TTitleSetEntry {
public:
    explicit TTitleSetEntry(TWellspring* manager);
    TTitleSetEntry(const TTitleSetEntry&) = delete;
    TTitleSetEntry& operator=(const TTitleSetEntry&) = delete;

    bool InitInterface();
    // Fills the entry from a title the manager holds.
    bool LoadFromSource(IMediaSrc* title);

    // Inserts the imported entries at the end. Answers the entries the title
    // set does not hold afterwards (all of them when it refused), whose rows
    // must go; then shows the files that an import could not open.
    std::vector<TMediaSrcEntry*> AddInTitleSet();
    bool DeleteSelectItem();
    // Before a target whose drop mark is set, else after it; at the end
    // without a target.
    bool InsertMediasrcToTitle(const TMediaSrcEntry* target, bool targetDropMark);
    // Appends the collected slideshows to the target slideshow.
    void MergeInto(TMediaSrcEntry& target);
    // After the tree moved rows one step; `rows` are the title's rows in
    // their new order.
    void UpdateMediasrc(const std::vector<TMediaSrcEntry*>& rows);

    bool SetAlias(const String& alias);
    String GetAlias() const;
    // Milliseconds.
    LONGLONG GetDuration() const;
    String TimeText() const;
    // The title's sources in order.
    std::vector<com::ComPtr<IMediaSrc>> Members() const;

    TWellspring* Manager;
    com::ComPtr<ITitleSet> TitleSet;
    com::ComPtr<IMediaSrc> MediaSrc;
    std::vector<TMediaSrcEntry*> PendingSources;
    std::vector<TMediaSrcEntry*> ItemsToInsert;
    std::vector<TMediaSrcEntry*> ItemsToRemove;
    std::vector<TMediaSrcEntry*> ItemsToStep;
    int StepDirection = 1;
    // Files an import could not add, listed once it is done: those that hold
    // only sound apart, since their list says where music goes instead.
    std::vector<String> FailedFiles;
    std::vector<String> SoundOnlyFiles;
    int TitleNumber = 0;

private:
    HRESULT Insert(std::vector<TMediaSrcEntry*>& entries, IMediaSrc* where, INT beforeAfter, const char16_t* what);
    HRESULT Remove(std::vector<TMediaSrcEntry*>& entries, const char16_t* what);
    static void ShowFailedFiles(const String& key, std::vector<String>& files);
};

} // namespace project
