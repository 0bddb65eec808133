// The pictures of a media source: the source's own video decoder behind the
// editing platform's scaler (to the output size) and, for 720-wide DVD
// frames, its frame-rate converter. The decoder does no pixel work itself.
#pragma once

#include <mutex>

#include "EngineStream.h"
#include "Reelforge.h"
#include "com/ComPtr.h"

class CMediaSrcVDecoder final : public CEngineStream {
public:
    CMediaSrcVDecoder(int width, int height, double frameRate, DVDVideoStandardType standard);

    // 1 when the chain is built, else 0 (no output stream then).
    int PlayMediaSrc(IMediaSrc* source);

    HRESULT GetStreamInfo(IStreamInfo** info) override;
    HRESULT Request(LONG value) override;
    // 0.0 while no chain is built.
    double Seek(double seconds, int flag) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override;

protected:
    ~CMediaSrcVDecoder() override;

private:
    bool BuildChain(IMediaSrc* source);

    com::ComPtr<IMediaStream> m_output;
    std::recursive_mutex m_lock;
    int m_width = 0;
    int m_height = 0;
    double m_frameRate;
};
