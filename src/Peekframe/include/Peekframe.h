// Peekframe: a link in a chain of video streams that passes every call
// through to its upstream stream unchanged and, on request, keeps a copy of
// the next frame that passes as a 32-bit bottom-up device-independent
// picture. A host previewing video takes pictures of the current frame so.
//
//   grabber: IPeekframe; IVideoInput::SetInput(upstream);
//   IVideoOutput::GetOutputStream(&stream) -> pull `stream` as the upstream.
#pragma once

#include "Corvanta.h"
#include "shared/BitmapInfo.h"

inline constexpr CLSID CLSID_PeekframeObj = MakeGuid("{F590E2B0-C009-4BAA-8293-6838D8A6B63E}");
inline constexpr IID IID_IPeekframe = MakeGuid("{A91C9247-7AEF-4774-A96E-BEA4F550C61E}");
inline constexpr IID IID_IDibImage = MakeGuid("{2E1ADF80-6F97-47F5-A3AA-9EB80EE12D3F}");

// A picture as a DIB header and its pixels. Each getter answers -1 (null for
// the two pointers) while no picture is held.
struct IDibImage : IUnknown {
    virtual LONG GetWidth() = 0;
    virtual LONG GetHeight() = 0; // positive: rows bottom-up
    virtual LONG GetBitCount() = 0;
    virtual LONG GetImageSize() = 0;
    virtual LONG GetStride() = 0; // bytes per row
    // Valid until the next snapshot fills the picture or its last release.
    virtual BitmapInfoHeader* GetHeader() = 0;
    virtual BYTE* GetBits() = 0;
    virtual LONG GetHeaderSize() = 0; // with the colour table
protected:
    ~IDibImage() = default;
};

struct IPeekframe : IUnknown {
    // Arms one copy: the next sample read through the grabber fills the
    // picture handed out here (always the same one). Pixels are blue, green,
    // red in the first three bytes; the fourth byte is not written.
    virtual HRESULT RequestSnapshot(IDibImage** image) = 0;

protected:
    ~IPeekframe() = default;
};
