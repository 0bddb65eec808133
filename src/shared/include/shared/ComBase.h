// A minimal reference-counted base for COM objects that are not made through
// a module's class table. The count starts at 0: the creator counts the first
// reference, and the last release destroys the object.
#pragma once

#include <atomic>

#include "com/Unknwn.h"

namespace scombase {

struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

class CUnknown : public INonDelegatingUnknown {
public:
    // `owner` is the controlling unknown; null makes the object its own.
    explicit CUnknown(IUnknown* owner);
    CUnknown(IUnknown* owner, HRESULT* unused);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown() = default;

    // Answers IUnknown only; derived classes answer their interfaces first.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;
    // The count after the change, never below 1 while the object lives.
    ULONG NonDelegatingAddRef() override;
    // 0 when this release destroyed the object.
    ULONG NonDelegatingRelease() override;

    // The controlling unknown, for derived classes that forward IUnknown to it.
    IUnknown* GetOwner() const { return m_owner; }

protected:
    LONG RefCount() const { return m_refs.load(); }

private:
    IUnknown* m_owner;
    std::atomic<LONG> m_refs{0};
};

} // namespace scombase
