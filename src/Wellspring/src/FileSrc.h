// A media source of one media file: the platform's video and audio clip of
// the file at time 0 on the tracks of the source's own program.
#pragma once

#include "MediaSrcBase.h"

namespace wellspring {

class CFileSrcObj final : public CBaseMediaSrcObj, public IFileSrc, public ISlideShow {
public:
    CFileSrcObj();

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return QueryInterfaceImpl(iid, ppv); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // IMediaSrc
    HRESULT GetAudioFrame(LONGLONG nTime, MediaSample** ppMediaFrame) override { return S_OK; }
    HRESULT GetVideoFrame(LONGLONG nTime, MediaSample** ppMediaFrame) override { return S_OK; }
    HRESULT GetAudioInfo(AudioFormat** ppInfo) override;
    HRESULT GetVideoInfo(VideoFormat** ppInfo) override;
    HRESULT GetMediaDuration(LONGLONG* pnDuration) override;
    HRESULT GetADecoder(IMediaStream** ppADecoder) override;
    HRESULT GetVDecoder(IMediaStream** ppVDecoder) override;
    HRESULT ReleaseVADecoder() override { return S_OK; }
    HRESULT ReCreateVADecoder() override { return OpenResource(); }
    HRESULT Clone(IMediaSrc* pSrc) override;
    HRESULT ReleaseMediaResource() override;

    // IThumbnail
    HRESULT GetThumbnail(BSTR* pbstrFilePath) override;

    // IFileSrc
    HRESULT GetFileInfo(IStreamInfo** ppInfo) override;
    HRESULT LoadFile(BSTR bstrFileName) override;
    HRESULT GetFilePath(BSTR* pbstrFilePath) override;

    // ISlideShow: the tracks, for title sets
    HRESULT SetUserValue(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT GetUserValue(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetAudioTrack(ITrack** ppAudioTrack) override;
    HRESULT GetVideoTrack(ITrack** ppVideoTrack) override;

    HRESULT Read(XMLParse* parser, IXMLDOMNode* node) override;
    HRESULT Write(XMLMake* maker, IXMLDOMNode* node) override;

    bool MediaMissing() override { return m_missing; }

protected:
    void* FindInterface(REFIID iid) override;

private:
    // The resource and stream factory of the file path (kept when present).
    HRESULT OpenResource();
    // Puts the file's clips on the tracks in place of what they held.
    HRESULT PlaceClipsOf(IMediaResource* resource);

    std::u16string m_filePath;
    AudioFormat m_audioFormat{};
    VideoFormat m_videoFormat{};
    com::ComPtr<IMediaResource> m_resource;
    com::ComPtr<IMediaStreamFactory> m_streamFactory;
    com::ComPtr<IProgram> m_program;
    bool m_missing = false;
};

} // namespace wellspring
