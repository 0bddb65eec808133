// The base of the engine's streams and decoders: IMediaStream with a count
// that may change on several threads at once (the encoder pulls from its own
// threads while the engine's caller switches and destroys).
#pragma once

#include <atomic>

#include "shared/MediaStream.h"

class CEngineStream : public IMediaStream, public CBaseObject {
public:
    CEngineStream() = default;

    // E_FAIL for a null out-pointer; IUnknown and IMediaStream only.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_FAIL;
        if (riid == IID_IUnknown || riid == IID_IMediaStream) {
            *ppv = static_cast<IMediaStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override
    {
        const LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

protected:
    ~CEngineStream() override = default;

private:
    std::atomic<LONG> m_refs{0};
};
