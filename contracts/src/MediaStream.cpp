/*
 * Interface lookup and reference counting for streams: each successful lookup adds a reference,
 * and the Release that reaches zero deletes the object.
 */
#include "shared/MediaStream.h"

HRESULT CMediaStreamBase::QueryInterface(REFIID riid, void** ppv)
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

ULONG CMediaStreamBase::AddRef()
{
    return static_cast<ULONG>(++m_refs);
}

ULONG CMediaStreamBase::Release()
{
    const LONG count = --m_refs;
    if (count == 0) {
        // Deletes through CBaseObject, whose virtual destructor reaches the derived class.
        delete static_cast<CBaseObject*>(this);
        return 0;
    }
    return static_cast<ULONG>(count);
}
