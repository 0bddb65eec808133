// The frame engine's interface as the DVD output calls it, in the engine's
// slot order. The engine module serves it; it is declared here until the
// engine's public header is part of the build.
#pragma once

#include "Vistaboard.h"
#include "shared/BitmapInfo.h"
#include "shared/MediaStream.h"

namespace pressmark {

enum FrameEngineStandard { ENGINE_STANDARD_NONE = 0, ENGINE_STANDARD_NTSC = 1, ENGINE_STANDARD_PAL = 2 };

inline constexpr CLSID CLSID_FrameEngine = MakeGuid("{DD1281BE-64BC-4827-A24D-47511DFB2A3D}");
inline constexpr IID IID_IFrameEngine = MakeGuid("{B8CE5114-FBD5-41DC-B4BE-19032F597DBE}");

struct IFrameEngine : IUnknown {
    virtual HRESULT CreateVideoDecoder(INT width, INT height, DOUBLE frameRate, IMediaStream** decoder) = 0;
    virtual HRESULT CreateVideoDecoderEx(INT width, INT height, DOUBLE frameRate, FrameEngineStandard standard,
                                         IMediaStream** decoder) = 0;
    virtual HRESULT DestroyVideoDecoder() = 0;
    virtual HRESULT CreateAudioDecoder(INT sampleRate, INT channels, IMediaStream** decoder) = 0;
    virtual HRESULT DestroyAudioDecoder() = 0;
    virtual HRESULT PlayMenuPage(IUnknown* page, MenuStateType state, IUnknown* destinationPage,
                                 IUnknown* destinationSource, LONGLONG startTime) = 0;
    virtual HRESULT PlayMediaSrc(IUnknown* source) = 0;
    virtual HRESULT PlayFileSrc(BSTR path) = 0;
    virtual HRESULT SetFadeInOut(LONGLONG fadeIn, LONGLONG fadeOut, LONGLONG fadeInStart, LONGLONG fadeOutEnd) = 0;
    virtual HRESULT SetVolumLevel(INT volume) = 0;
    virtual HRESULT GetMenuPageThumbnail(IUnknown* page, INT width, INT height, BitmapInfoHeader** header,
                                         BYTE** bits) = 0;
protected:
    ~IFrameEngine() = default;
};

} // namespace pressmark
