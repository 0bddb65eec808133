// The project parts the DVD output reads, as small stand-ins: media sources
// (file, slideshow, title set), the source manager and the disc options.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Ledgerly.h"
#include "Wellspring.h"
#include "com/Server.h"

namespace testsupport {

// One class plays a file, a slideshow or a title set, depending on the type given to the
// constructor, which stays fixed afterwards. The public members are the test's controls and have
// no lock, so fill them before a build starts reading them.
class SourceDouble final : public com::Object<IMediaSrc, ITitleSet> {
public:
    // For MST_TITLESET the duration passed here is not reported, because GetMediaDuration adds up
    // the children instead; the tests pass 0.
    SourceDouble(_tagMediaSrcType type, std::u16string id, LONGLONG durationMs);
    // Handed out by position exactly as stored, without sorting or a check against the duration.
    std::vector<LONGLONG> chapters;                  // start times, ms
    // Each child is kept alive by a counted reference, so a set must not be placed among its own
    // descendants: the cycle would never be freed.
    std::vector<com::ComPtr<SourceDouble>> children; // title sets
    // Counts the calls to ReleaseMediaResource. Nothing is really let go, so the source goes on
    // answering afterwards and the count can pass 1.
    int released = 0;

    // The methods that return E_NOTIMPL leave their out parameters untouched, so a caller must
    // look at the result before reading them.
    HRESULT GetAlias(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetAlias(BSTR) override { return E_NOTIMPL; }
    HRESULT GetAudioFrame(LONGLONG, MediaSample**) override { return E_NOTIMPL; }
    HRESULT GetVideoFrame(LONGLONG, MediaSample**) override { return E_NOTIMPL; }
    HRESULT GetMediaSrcType(_tagMediaSrcType* type) override;
    HRESULT AddChapter(LONGLONG) override { return E_NOTIMPL; }
    HRESULT DeleteChapter(LONGLONG) override { return E_NOTIMPL; }
    HRESULT DeleteAllChapter() override { return E_NOTIMPL; }
    HRESULT GetChapterCount(INT* count) override;
    HRESULT SetChapterLabel(INT, BSTR) override { return E_NOTIMPL; }
    HRESULT GetChapterInfo(INT, LONGLONG*, BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetChapterStartTime(INT index, LONGLONG* start) override;
    HRESULT GetChapterLabel(INT, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetMediaID(BSTR* id) override;
    HRESULT GetAudioInfo(AudioFormat**) override { return E_NOTIMPL; }
    HRESULT GetVideoInfo(VideoFormat**) override { return E_NOTIMPL; }
    HRESULT GetMediaDuration(LONGLONG* ms) override;
    HRESULT GetADecoder(IMediaStream**) override { return E_NOTIMPL; }
    HRESULT GetVDecoder(IMediaStream**) override { return E_NOTIMPL; }
    HRESULT SetPreviewDuration(LONGLONG, LONGLONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetPreviewDuration(LONGLONG*, LONGLONG*, LONG*) override { return E_NOTIMPL; }
    // Succeeds with nothing to do, as this source never hands out a decoder.
    HRESULT ReleaseVADecoder() override { return S_OK; }
    HRESULT ReCreateVADecoder() override { return S_OK; }
    HRESULT Clone(IMediaSrc*) override { return E_NOTIMPL; }
    HRESULT ReleaseMediaResource() override;

    HRESULT InsertMediaSrc(IMediaSrc*, IMediaSrc**, INT, INT) override { return E_NOTIMPL; }
    HRESULT MoveMediaSrc(IMediaSrc**, INT, IMediaSrc*, INT) override { return E_NOTIMPL; }
    HRESULT StepMoveMediaSrc(IMediaSrc**, INT, INT) override { return E_NOTIMPL; }
    HRESULT RemoveMediaSrc(IMediaSrc**, INT) override { return E_NOTIMPL; }
    HRESULT GetMediaSrcCount(INT* count) override;
    HRESULT GetMediaSrc(INT index, IMediaSrc** source) override;
    HRESULT GetChapterMediaSrc(LONG, IMediaSrc**) override { return E_NOTIMPL; }
    HRESULT UpdateTitleSet(INT) override { return E_NOTIMPL; }

private:
    // Returns a borrowed pointer to the matching base, or null for an interface this source does
    // not offer. The static_cast matters because the two bases lie at different addresses within
    // the object.
    void* FindInterface(REFIID iid) override;
    _tagMediaSrcType m_type;
    std::u16string m_id;
    LONGLONG m_duration;
};

// The source list: GetMediaSrcCount and GetMediaSrc leave out title sets
// without members, GetMediaSrcIndex counts in the full list.
class WellspringDouble final : public com::Object<IWellspring> {
public:
    // Entries must not be null, since Titles() calls into each one. The same source may stand here
    // twice and then counts as two titles.
    std::vector<com::ComPtr<SourceDouble>> all;
    // Kept apart from `all`, so it is in no count or index unless a test adds it there too. While
    // it is null, GetFPC fails and sets the out pointer to null.
    com::ComPtr<SourceDouble> fpc;

    HRESULT AddMediaSrc(IMediaSrc**, INT) override { return E_NOTIMPL; }
    HRESULT MoveMediaSrc(IMediaSrc**, INT, IMediaSrc*, INT) override { return E_NOTIMPL; }
    HRESULT StepMoveMediaSrc(IMediaSrc**, INT, INT) override { return E_NOTIMPL; }
    HRESULT RemoveMediaSrc(IMediaSrc**, INT) override { return E_NOTIMPL; }
    HRESULT GetMediaSrcCount(INT* count) override;
    HRESULT GetMediaSrc(INT index, IMediaSrc** source) override;
    // Accepts the path and drops it, because these sources write no files.
    HRESULT SetTempPath(BSTR) override { return S_OK; }
    HRESULT GetMediaSrcByID(BSTR, IMediaSrc**) override { return E_NOTIMPL; }
    HRESULT GetMediaSrcIndex(IMediaSrc* source, INT* index) override;
    HRESULT SetFPC(BSTR) override { return E_NOTIMPL; }
    HRESULT GetFPC(IMediaSrc** source) override;
    HRESULT CreateMediaSrcObj(_tagMediaSrcType, IMediaSrc**) override { return E_NOTIMPL; }
    HRESULT GetAllMediaSrcCount(INT* count) override;
    HRESULT GetAllMediaSrc(INT index, IMediaSrc** source) override;

private:
    void* FindInterface(REFIID iid) override;
    // Filters afresh on each call. A count and the indexes used with it agree only while `all` and
    // the sets' children stay unchanged. For {film, empty set, tail} it gives {film, tail}: tail
    // is 1 here but 2 for GetMediaSrcIndex.
    std::vector<SourceDouble*> Titles() const;
};

// Hands the public numbers to the output unchanged. The interface's setters are not implemented,
// so a test writes the fields directly, before the build reads them.
class OptionDouble final : public com::Object<IProjectOption> {
public:
    INT aspect = 0, quality = 1, standard = 1, playMode = 0, discType = 1;
    // The output reads the play mode as a build starts and again as the disc
    // structure begins; a delay there holds the build in those steps.
    int playModeDelayMs = 0;

    HRESULT ResetOptions() override { return E_NOTIMPL; }
    HRESULT GetAspect(INT* v) override
    {
        *v = aspect;
        return S_OK;
    }
    HRESULT GetQuality(INT* v) override
    {
        *v = quality;
        return S_OK;
    }
    HRESULT GetVideoStandard(INT* v) override
    {
        *v = standard;
        return S_OK;
    }
    HRESULT GetPlayMode(INT* v) override
    {
        // Sleeps on the calling thread at every read, before playMode is fetched. With 200, two
        // reads hold a build for at least 400 ms in all; 0 adds no wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(playModeDelayMs));
        *v = playMode;
        return S_OK;
    }
    HRESULT GetVolumeLabel(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDiscType(INT* v) override
    {
        *v = discType;
        return S_OK;
    }
    HRESULT CopyOptions(IProjectOption*) override { return E_NOTIMPL; }
    HRESULT SetAspect(INT) override { return E_NOTIMPL; }
    HRESULT SetQuality(INT) override { return E_NOTIMPL; }
    HRESULT SetVideoStandard(INT) override { return E_NOTIMPL; }
    HRESULT SetPlayMode(INT) override { return E_NOTIMPL; }
    HRESULT SetVolumeLabel(BSTR) override { return E_NOTIMPL; }
    HRESULT SetDiscType(INT) override { return E_NOTIMPL; }

private:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IProjectOption ? static_cast<IProjectOption*>(this) : nullptr;
    }
};

} // namespace testsupport
