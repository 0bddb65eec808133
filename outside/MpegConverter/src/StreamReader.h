// Steps through one stream as the stream contract asks: the first sample is
// read where the stream stands, each later one after MoveNext.
#pragma once

#include "shared/MediaStream.h"

namespace mpegconv {

class StreamReader {
public:
    explicit StreamReader(IMediaStream* stream) : m_stream(stream) {}
    // Null at the end of the stream or when it fails; every call after that
    // answers null too.
    MediaSample* Next()
    {
        if (!m_stream || m_ended) return nullptr;
        MediaSample* sample = nullptr;
        if (m_first) {
            m_first = false;
            sample = m_stream->ReadSample();
        } else if (m_stream->MoveNext() == 1) {
            sample = m_stream->ReadSample();
        }
        if (!sample) m_ended = true;
        return sample;
    }
    bool Ended() const { return !m_stream || m_ended; }

private:
    IMediaStream* m_stream;
    bool m_first = true;
    bool m_ended = false;
};

} // namespace mpegconv
