/*
 * Each public method wraps its call in a lambda and passes it to Forward, which locks, asks the
 * derived class for its inner stream, and runs the lambda or returns the fallback.
 */
#include "ForwardingStream.h"

template <typename R, typename Call>
R CForwardingStream::Forward(R fallback, Call call)
{
    // Held through the whole inner call, so a long pull delays a switch; being recursive, it lets
    // a holder of m_lock call back in.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    IMediaStream* inner = Inner();
    return inner ? call(inner) : fallback;
}

HRESULT CForwardingStream::GetStreamInfo(IStreamInfo** info)
{
    return Forward<HRESULT>(E_FAIL, [&](IMediaStream* inner) { return inner->GetStreamInfo(info); });
}

HRESULT CForwardingStream::Request(LONG value)
{
    return Forward<HRESULT>(E_FAIL, [&](IMediaStream* inner) { return inner->Request(value); });
}

double CForwardingStream::Seek(double seconds, int flag)
{
    return Forward(0.0, [&](IMediaStream* inner) { return inner->Seek(seconds, flag); });
}

MediaSample* CForwardingStream::ReadSample()
{
    return Forward<MediaSample*>(nullptr, [](IMediaStream* inner) { return inner->ReadSample(); });
}

int CForwardingStream::MoveNext()
{
    return Forward(m_moveNextWithoutInner, [](IMediaStream* inner) { return inner->MoveNext(); });
}

double CForwardingStream::GetPosition()
{
    return Forward(0.0, [](IMediaStream* inner) { return inner->GetPosition(); });
}
