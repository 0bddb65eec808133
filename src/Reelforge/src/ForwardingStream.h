// A stream that hands every pull to an inner stream under its own lock, so a
// switch of the inner stream (made under the same lock) never lands in the
// middle of a pull from another thread.
#pragma once

#include <mutex>

#include "EngineStream.h"

class CForwardingStream : public CEngineStream {
public:
    // Without an inner stream: E_FAIL, 0.0 or null, and MoveNext gives the
    // value the derived stream chose.
    HRESULT GetStreamInfo(IStreamInfo** info) override;
    HRESULT Request(LONG value) override;
    double Seek(double seconds, int flag) override;
    MediaSample* ReadSample() override;
    int MoveNext() override;
    double GetPosition() override;

protected:
    explicit CForwardingStream(int moveNextWithoutInner) : m_moveNextWithoutInner(moveNextWithoutInner) {}
    ~CForwardingStream() override = default;

    // The stream the pulls go to, or null; called with m_lock held.
    virtual IMediaStream* Inner() = 0;

    std::recursive_mutex m_lock;

private:
    // call(inner) under the lock, or fallback without an inner stream.
    template <typename R, typename Call>
    R Forward(R fallback, Call call);

    const int m_moveNextWithoutInner;
};
