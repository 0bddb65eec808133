// Layerloom: the composer. A composer job holds the elements of one menu page
// and a canvas; for a phase and frame it paints every element's picture of
// that moment onto the canvas, bottom layer first, and hands out the pixels.
#pragma once

#include "Vistaboard.h"

enum _tagDVDVideoAspectType { DVDVAT_4x3 = 0, DVDVAT_16x9 = 1 };
using DVDVideoAspectType = _tagDVDVideoAspectType;

inline constexpr CLSID CLSID_ComposerJobObj = MakeGuid("{F894984D-8EBF-44C6-9F54-C19BE4EFDDAB}");
inline constexpr IID IID_IComposerJob = MakeGuid("{CD5F9360-BB7E-414A-9DE5-6447CAA414C8}");

struct IComposerJob : IUnknown {
    // Kept; the composition does not use it.
    virtual HRESULT SetAspectType(DVDVideoAspectType type) = 0;
    // Composes the frame and hands out the canvas: width x height 32-bit ARGB
    // pixels (bytes blue, green, red, alpha), rows top-down, stride width x 4.
    // The pixels belong to the job; the next composition overwrites them and
    // they stay valid until SetRGBImageInfo or the job's end. The canvas is
    // not cleared between compositions.
    virtual HRESULT GetRGBImageData(MenuStateType state, INT frameIndex, BYTE** pixels) = 0;
    // Inserted before the first item of the same or a higher level.
    virtual HRESULT AddComposerItem(ILayerloomItem* item) = 0;
    virtual HRESULT SetRGBImageInfo(INT width, INT height) = 0;
    virtual HRESULT CleanAllComposerItem() = 0;
    // Told to the items now in the job only.
    virtual HRESULT SetFrameRate(DOUBLE framesPerSecond) = 0;

protected:
    ~IComposerJob() = default;
};
