// One DVD title: member sources (files and slideshows) whose clips lie end to
// end on the tracks of the title's own program, with a chapter per member.
#pragma once

#include "MediaSrcBase.h"
#include "SourceList.h"

namespace wellspring {

class CTitleSetObj final : public CBaseMediaSrcObj, public ITitleSet {
public:
    CTitleSetObj();
    ~CTitleSetObj() override;

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return QueryInterfaceImpl(iid, ppv); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // IMediaSrc. The frame and format getters answer E_FAIL even when they
    // delivered: callers read the out values.
    HRESULT GetAudioFrame(LONGLONG nTime, MediaSample** ppMediaFrame) override;
    HRESULT GetVideoFrame(LONGLONG nTime, MediaSample** ppMediaFrame) override;
    HRESULT GetAudioInfo(AudioFormat** ppInfo) override;
    HRESULT GetVideoInfo(VideoFormat** ppInfo) override;
    HRESULT GetMediaDuration(LONGLONG* pnDuration) override;
    HRESULT GetADecoder(IMediaStream** ppADecoder) override;
    HRESULT GetVDecoder(IMediaStream** ppVDecoder) override;
    HRESULT ReleaseVADecoder() override;
    HRESULT ReCreateVADecoder() override;
    HRESULT AddChapter(LONGLONG nStartTime) override;
    HRESULT DeleteChapter(LONGLONG nStartTime) override;
    HRESULT Clone(IMediaSrc* pSrc) override;

    // IThumbnail
    HRESULT GetThumbnail(BSTR*) override { return E_NOTIMPL; }

    // ITitleSet
    HRESULT InsertMediaSrc(IMediaSrc* pWhere, IMediaSrc** ppMediaItem, INT nCount, INT nBeforeAfter) override;
    HRESULT MoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, IMediaSrc* pMediaDst, INT nBeforeAfter) override;
    HRESULT StepMoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount, INT nStep) override;
    HRESULT RemoveMediaSrc(IMediaSrc** ppMediaSrc, INT nCount) override;
    HRESULT GetMediaSrcCount(INT* pnCount) override;
    HRESULT GetMediaSrc(INT nIndex, IMediaSrc** ppMediaSrc) override;
    HRESULT GetChapterMediaSrc(LONG nChapterIndex, IMediaSrc** ppMediaSrc) override;
    HRESULT UpdateTitleSet(INT bUpdateChapter) override { return Rebuild(bUpdateChapter != 0); }

    HRESULT Read(XMLParse* parser, IXMLDOMNode* node) override;
    HRESULT Write(XMLMake* maker, IXMLDOMNode* node) override;
    bool MediaMissing() override;

    // Track 0 of the title's program.
    virtual HRESULT GetTitleAudioTrack(ITrack** track);
    virtual HRESULT GetTitleVideoTrack(ITrack** track);

protected:
    void* FindInterface(REFIID iid) override;

private:
    // Makes the program (and its decoders) when there is none.
    void EnsureProgram();
    // Lays the members' clips end to end again; with chapters, one per member
    // when there are several.
    HRESULT Rebuild(bool withChapters);
    HRESULT AppendToTracks(IMediaSrc* member);
    void LogMembers(const WCHAR* method);

    SourceList m_members;
    com::ComPtr<IProgram> m_program;
    com::ComPtr<IMediaStream> m_videoDecoder;
    com::ComPtr<IMediaStream> m_audioDecoder;
    // The records GetAudioInfo and GetVideoInfo hand out.
    AudioFormat m_audioFormat{};
    VideoFormat m_videoFormat{};
};

} // namespace wellspring
