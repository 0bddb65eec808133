// The media source interfaces: what the media source manager (Wellspring)
// offers the servers, the stand-ins and the program. Times and durations are
// signed 64-bit milliseconds. Strings handed out are new BSTRs that the caller
// frees; records handed out by pointer (formats, samples) stay owned by the
// source or its decoder.
#pragma once

#include "com/Unknwn.h"
#include "shared/MediaStream.h"

struct ITrack;

enum _tagMediaSrcType {
    MST_NONE = 0,
    MST_FILE = 1,
    MST_SLIDESHOW = 2,
    MST_TITLESET = 3,
};

inline constexpr IID IID_IMediaSrc = MakeGuid("{FFA33F52-51F0-44AD-B6FC-2C2126831AA0}");
inline constexpr IID IID_IThumbnail = MakeGuid("{B9FAA165-F1EA-48F9-9816-4DB3A112041D}");
inline constexpr IID IID_IFileSrc = MakeGuid("{8169ACAB-C0F1-41FD-B40E-3DB9F2C88D5A}");
inline constexpr IID IID_ISlideShow = MakeGuid("{46BDA58F-61E7-4355-9256-977E2EC97D11}");
inline constexpr IID IID_ITitleSet = MakeGuid("{C6CD7E89-8499-4725-82CD-31909755B7DA}");
inline constexpr IID IID_IWellspring = MakeGuid("{B36D1100-905B-422B-B860-9E182F55BCB7}");

// One piece of material a DVD title plays.
struct IMediaSrc : IUnknown {
    virtual HRESULT GetAlias(BSTR* pbstrName) = 0;
    virtual HRESULT SetAlias(BSTR bstrName) = 0;
    // Seek to nTime and hand out the sample there (title sets answer E_FAIL
    // even when they delivered it: callers read the out value).
    virtual HRESULT GetAudioFrame(LONGLONG nTime, MediaSample** ppMediaFrame) = 0;
    virtual HRESULT GetVideoFrame(LONGLONG nTime, MediaSample** ppMediaFrame) = 0;
    virtual HRESULT GetMediaSrcType(_tagMediaSrcType* pType) = 0;
    virtual HRESULT AddChapter(LONGLONG nStartTime) = 0;
    virtual HRESULT DeleteChapter(LONGLONG nStartTime) = 0;
    virtual HRESULT DeleteAllChapter() = 0;
    virtual HRESULT GetChapterCount(INT* pnCount) = 0;
    virtual HRESULT SetChapterLabel(INT nIndex, BSTR bstrLabel) = 0;
    // Frees BSTRs already in the label and thumbnail out parameters first.
    virtual HRESULT GetChapterInfo(INT nIndex, LONGLONG* pnStartTime, BSTR* pbstrLabel, BSTR* pbstrThumbnailPath) = 0;
    virtual HRESULT GetChapterStartTime(INT nIndex, LONGLONG* pnStartTime) = 0;
    virtual HRESULT GetChapterLabel(INT nIndex, BSTR* pbstrLabel) = 0;
    virtual HRESULT GetMediaID(BSTR* pbstrID) = 0;
    virtual HRESULT GetAudioInfo(AudioFormat** ppInfo) = 0;
    virtual HRESULT GetVideoInfo(VideoFormat** ppInfo) = 0;
    virtual HRESULT GetMediaDuration(LONGLONG* pnDuration) = 0;
    // An added reference to a decoder stream of the source.
    virtual HRESULT GetADecoder(IMediaStream** ppADecoder) = 0;
    virtual HRESULT GetVDecoder(IMediaStream** ppVDecoder) = 0;
    virtual HRESULT SetPreviewDuration(LONGLONG nStart, LONGLONG nEnd, LONG bRepeat) = 0;
    virtual HRESULT GetPreviewDuration(LONGLONG* pStart, LONGLONG* pEnd, LONG* pRepeat) = 0;
    virtual HRESULT ReleaseVADecoder() = 0;
    virtual HRESULT ReCreateVADecoder() = 0;
    // Makes this object a copy of another source of the same class (the
    // media id included).
    virtual HRESULT Clone(IMediaSrc* pSrc) = 0;
    virtual HRESULT ReleaseMediaResource() = 0;

protected:
    ~IMediaSrc() = default;
};

struct IThumbnail : IUnknown {
    virtual HRESULT GetThumbnail(BSTR* pbstrFilePath) = 0;

protected:
    ~IThumbnail() = default;
};

struct IFileSrc : IUnknown {
    virtual HRESULT GetFileInfo(IStreamInfo** ppInfo) = 0;
    virtual HRESULT LoadFile(BSTR bstrFileName) = 0;
    virtual HRESULT GetFilePath(BSTR* pbstrFilePath) = 0;

protected:
    ~IFileSrc() = default;
};

// The editing-platform tracks of a source, and named values kept with it.
struct ISlideShow : IUnknown {
    virtual HRESULT SetUserValue(BSTR bstName, LONG lValue) = 0;
    virtual HRESULT GetUserValue(BSTR bstName, LONG* lValue) = 0;
    // Track 0 of the source's program, with a reference (Corvanta.h).
    virtual HRESULT GetAudioTrack(ITrack** ppAudioTrack) = 0;
    virtual HRESULT GetVideoTrack(ITrack** ppVideoTrack) = 0;

protected:
    ~ISlideShow() = default;
};

// One DVD title: member sources played one after the other.
struct ITitleSet : IUnknown {
    virtual HRESULT InsertMediaSrc(IMediaSrc* pWhere, IMediaSrc** ppMediaItem, INT nCount, INT nBeforeAfter) = 0;
    virtual HRESULT MoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, IMediaSrc* pMediaDst, INT nBeforeAfter) = 0;
    virtual HRESULT StepMoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, INT nStep) = 0;
    virtual HRESULT RemoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount) = 0;
    virtual HRESULT GetMediaSrcCount(INT* pnCount) = 0;
    virtual HRESULT GetMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc) = 0;
    // A new source that plays one chapter of the title.
    virtual HRESULT GetChapterMediaSrc(LONG nChapterIndex, IMediaSrc** ppMediaSrc) = 0;
    virtual HRESULT UpdateTitleSet(INT bUpdateChapter) = 0;

protected:
    ~ITitleSet() = default;
};

// The manager: the project's ordered list of top-level sources.
struct IWellspring : IUnknown {
    virtual HRESULT AddMediaSrc(IMediaSrc** ppMediaItem, INT nCount) = 0;
    virtual HRESULT MoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, IMediaSrc* pMediaDst, INT nBeforeAfter) = 0;
    virtual HRESULT StepMoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, INT nStep) = 0;
    virtual HRESULT RemoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount) = 0;
    // Count and index without the title sets that hold no source.
    virtual HRESULT GetMediaSrcCount(INT* pnCount) = 0;
    virtual HRESULT GetMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc) = 0;
    // The thumbnail folder; file names are appended to it as they stand, so
    // it ends with a separator.
    virtual HRESULT SetTempPath(BSTR bstrTempPath) = 0;
    virtual HRESULT GetMediaSrcByID(BSTR bstrID, IMediaSrc** ppMediaSrc) = 0;
    // Position in the full list.
    virtual HRESULT GetMediaSrcIndex(IMediaSrc* pMediaSrc, INT* pnIndex) = 0;
    // The first-play clip.
    virtual HRESULT SetFPC(BSTR bstrFile) = 0;
    virtual HRESULT GetFPC(IMediaSrc** ppMediaSrc) = 0;
    virtual HRESULT CreateMediaSrcObj(_tagMediaSrcType msType, IMediaSrc** ppMediaSrc) = 0;
    virtual HRESULT GetAllMediaSrcCount(INT* pnCount) = 0;
    virtual HRESULT GetAllMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc) = 0;

protected:
    ~IWellspring() = default;
};
