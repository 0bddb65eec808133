// The two streams the engine hands out. Each is a switch in front of its
// decoders: a switch makes one decoder current, and the consumer's pulls go
// to it. Each stream serialises its switches and pulls with its own lock, so
// a switch from the engine's thread waits for a pull on the encoder's thread.
#pragma once

#include "AudioDecoders.h"
#include "ForwardingStream.h"
#include "MediaSrcVDecoder.h"
#include "MenuSrcVDecoder.h"

class CAudioProcess final : public CForwardingStream {
public:
    CAudioProcess(int rate, int channels);

    int PlayMediaSrc(IMediaSrc* source);
    int PlayMenuPage(IMenuPage* page, IMenuPage* destination, MenuStateType state);
    int PlayFileSrc(const WCHAR* path);
    void SetFadeInOut(LONGLONG fadeIn, LONGLONG fadeOut, LONGLONG fadeInStart, LONGLONG fadeOutEnd);
    void SetVolumLevel(int volume);

protected:
    ~CAudioProcess() override;
    IMediaStream* Inner() override { return m_current; }

private:
    com::ComPtr<CMediaSrcADecoder> m_mediaDecoder;
    com::ComPtr<CMenuSrcADecoder> m_menuDecoder;
    com::ComPtr<CFileSrcADecoder> m_fileDecoder;
    IMediaStream* m_current = nullptr; // one of the decoders above, or none
};

class CVideoProcess final : public CForwardingStream {
public:
    CVideoProcess(int width, int height, double frameRate, DVDVideoStandardType standard);

    int PlayMediaSrc(IMediaSrc* source);
    // The phase starts at its first frame; startTime (ms) picks the
    // destination source's frame that ends an exit transition.
    int PlayMenuPage(IMenuPage* page, MenuStateType state, IMenuPage* destinationPage, IMediaSrc* destinationSource,
                     LONGLONG startTime);

protected:
    ~CVideoProcess() override;
    IMediaStream* Inner() override { return m_current; }

private:
    const int m_width;
    const int m_height;
    const double m_frameRate;
    const DVDVideoStandardType m_standard;
    com::ComPtr<CMediaSrcVDecoder> m_mediaDecoder;
    // Made by the first menu page: its pictures take several megabytes, which
    // a stream that only plays media sources never needs.
    com::ComPtr<CMenuSrcVDecoder> m_menuDecoder;
    IMediaStream* m_current = nullptr;
};
