// A media source of pictures with transitions between them (the video track
// of its program) over background music (the audio track), with named values
// that the front end keeps with it.
#pragma once

#include <map>

#include "MediaSrcBase.h"

namespace wellspring {

class CSlideShowSrcObj final : public CBaseMediaSrcObj, public ISlideShow {
public:
    CSlideShowSrcObj();
    ~CSlideShowSrcObj() override;

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return QueryInterfaceImpl(iid, ppv); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // IMediaSrc
    HRESULT GetAudioFrame(LONGLONG nTime, MediaSample** ppMediaFrame) override;
    HRESULT GetVideoFrame(LONGLONG nTime, MediaSample** ppMediaFrame) override;
    HRESULT GetAudioInfo(AudioFormat** ppInfo) override;
    HRESULT GetVideoInfo(VideoFormat** ppInfo) override;
    HRESULT GetMediaDuration(LONGLONG* pnDuration) override;
    HRESULT GetADecoder(IMediaStream** ppADecoder) override;
    HRESULT GetVDecoder(IMediaStream** ppVDecoder) override;
    HRESULT ReleaseVADecoder() override;
    HRESULT ReCreateVADecoder() override;
    HRESULT Clone(IMediaSrc* pSrc) override;

    // IThumbnail
    HRESULT GetThumbnail(BSTR* pbstrFilePath) override;

    // ISlideShow
    HRESULT SetUserValue(BSTR bstName, LONG lValue) override;
    HRESULT GetUserValue(BSTR bstName, LONG* lValue) override;
    HRESULT GetAudioTrack(ITrack** ppAudioTrack) override;
    HRESULT GetVideoTrack(ITrack** ppVideoTrack) override;

    HRESULT Read(XMLParse* parser, IXMLDOMNode* node) override;
    HRESULT Write(XMLMake* maker, IXMLDOMNode* node) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    HRESULT MakeAudioDecoder();
    HRESULT MakeVideoDecoder();
    // Repeats the background music over the pictures' length.
    void LayOutMusic(ITrack* audio);
    // Packs the pictures end to end, keeping transitions over picture ends.
    void CleanVideoTrack();
    // Frame at nTime of a decoder (the range checked against its length).
    static HRESULT FrameAt(IMediaStream* decoder, LONGLONG nTime, MediaSample** ppMediaFrame, bool seekAlways);

    std::map<std::u16string, LONG> m_userValues;
    com::ComPtr<IProgram> m_program;
    com::ComPtr<IMediaStream> m_videoDecoder;
    com::ComPtr<IMediaStream> m_audioDecoder;
    // The records GetAudioInfo and GetVideoInfo hand out.
    AudioFormat m_audioFormat{};
    VideoFormat m_videoFormat{};
};

} // namespace wellspring
