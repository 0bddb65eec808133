#include "shared/ComBase.h"

#include <algorithm>

namespace scombase {

CUnknown::CUnknown(IUnknown* owner)
    // Without an outer object the object answers for itself: its
    // non-delegating interface has IUnknown's layout.
    : m_owner(owner ? owner : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)))
{
}

CUnknown::CUnknown(IUnknown* owner, HRESULT*) : CUnknown(owner) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown) {
        *ppv = static_cast<INonDelegatingUnknown*>(this);
        NonDelegatingAddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    LONG n = ++m_refs;
    return static_cast<ULONG>(std::max<LONG>(n, 1));
}

ULONG CUnknown::NonDelegatingRelease()
{
    LONG n = --m_refs;
    if (n > 0) return static_cast<ULONG>(std::max<LONG>(n, 1));
    // Calls made while the object is being destroyed must not destroy it again.
    m_refs = 1;
    delete this;
    return 0;
}

} // namespace scombase
