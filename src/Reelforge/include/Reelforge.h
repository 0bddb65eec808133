// Reelforge: the frame engine. It hands out one video and one audio stream
// (shared/MediaStream.h) and switches what they carry: a media source of the
// project, one phase of a menu page, or a plain audio file. The engine owns
// the streams it hands out: the caller connects them to a consumer and ends
// them with DestroyVideoDecoder and DestroyAudioDecoder, never by Release.
#pragma once

#include "Vistaboard.h"
#include "Wellspring.h"
#include "shared/BitmapInfo.h"
#include "shared/MediaStream.h"

enum _tagDVDVideoStandardType { DVDVST_NONE = 0, DVDVST_NTSC = 1, DVDVST_PAL = 2 };
using DVDVideoStandardType = _tagDVDVideoStandardType;

enum _tagHighlightCmdID { HCID_SELECTION = 0, HCID_ACTION = 1 };
using HighlightCmdID = _tagHighlightCmdID;

inline constexpr CLSID CLSID_ReelforgeObj = MakeGuid("{DD1281BE-64BC-4827-A24D-47511DFB2A3D}");
inline constexpr IID IID_IReelforge = MakeGuid("{B8CE5114-FBD5-41DC-B4BE-19032F597DBE}");
inline constexpr IID IID_IDVDInteract = MakeGuid("{2689E276-039D-46AC-B0C1-C87B089CFF0C}");

// Menu page pictures are composed at width x height; the page stream's
// output size is that size for DVDVST_NONE, 720 x 480 for NTSC and 720 x 576
// for PAL, at most 1024 x 768 pixels in all.
inline constexpr int REELFORGE_MAX_OUTPUT_PIXELS = 1024 * 768;
// Largest side of a menu page thumbnail.
inline constexpr int REELFORGE_MAX_THUMBNAIL_SIDE = 4096;

struct IReelforge : IUnknown {
    virtual HRESULT CreateVideoDecoder(INT width, INT height, DOUBLE frameRate, IMediaStream** decoder) = 0;
    virtual HRESULT CreateVideoDecoderEx(INT width, INT height, DOUBLE frameRate, DVDVideoStandardType standard,
                                         IMediaStream** decoder) = 0;
    virtual HRESULT DestroyVideoDecoder() = 0;
    virtual HRESULT CreateAudioDecoder(INT sampleRate, INT channels, IMediaStream** decoder) = 0;
    virtual HRESULT DestroyAudioDecoder() = 0;
    // page answers IMenuPage, destinationPage IMenuPage, destinationSource
    // IMediaSrc (a destination that does not answer counts as none).
    // startTime: the instant of the destination source, in milliseconds,
    // whose frame ends an exit transition. The page's phase itself always
    // starts at its first frame.
    virtual HRESULT PlayMenuPage(IUnknown* page, MenuStateType state, IUnknown* destinationPage,
                                 IUnknown* destinationSource, LONGLONG startTime) = 0;
    virtual HRESULT PlayMediaSrc(IUnknown* source) = 0;
    virtual HRESULT PlayFileSrc(BSTR path) = 0;
    // Milliseconds, for the audio file decoder. Until this is called a file
    // plays without fades.
    virtual HRESULT SetFadeInOut(LONGLONG fadeIn, LONGLONG fadeOut, LONGLONG fadeInStart, LONGLONG fadeOutEnd) = 0;
    // Percent, clamped to 0-100.
    virtual HRESULT SetVolumLevel(INT volume) = 0;
    // Frame 1 of the page's play phase fitted into width x height (centred,
    // black bars) as a 32-bit picture. The header keeps a positive height,
    // but the rows run TOP-DOWN: row 0 of the bits is the top of the picture.
    // Both pointers belong to the engine until the next call or its end.
    virtual HRESULT GetMenuPageThumbnail(IUnknown* page, INT width, INT height, BitmapInfoHeader** header,
                                         BYTE** bits) = 0;

protected:
    ~IReelforge() = default;
};

struct IDVDInteract : IUnknown {
    virtual HRESULT OnHighlightCommand(INT highlightIndex, HighlightCmdID command) = 0;

protected:
    ~IDVDInteract() = default;
};
