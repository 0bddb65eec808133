// The pictures of a media source: the source's own video decoder behind the
// editing platform's scaler (to the output size, the picture's display aspect
// kept on a frame shown at the requested size's aspect) and, for 720-wide DVD
// frames, its frame-rate converter. The decoder does no pixel work itself:
// the pulls go to the chain's end (Seek gives 0.0 and MoveNext E_FAIL while
// no chain is built).
#pragma once

#include "ForwardingStream.h"
#include "Reelforge.h"
#include "com/ComPtr.h"

class CMediaSrcVDecoder final : public CForwardingStream {
public:
    CMediaSrcVDecoder(int width, int height, double frameRate, DVDVideoStandardType standard);

    // 1 when the chain is built, else 0 (no output stream then).
    int PlayMediaSrc(IMediaSrc* source);

protected:
    ~CMediaSrcVDecoder() override;
    IMediaStream* Inner() override { return m_output.Get(); }

private:
    bool BuildChain(IMediaSrc* source);

    com::ComPtr<IMediaStream> m_output;
    int m_width = 0;
    int m_height = 0;
    // The requested size: the display aspect of the output frames.
    int m_aspectX, m_aspectY;
    double m_frameRate;
};
