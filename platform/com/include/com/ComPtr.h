// Owning interface pointer: one reference, released when it goes.
#pragma once

#include <utility>

#include "com/Unknwn.h"

namespace com {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adopts a pointer without adding a reference.
    static ComPtr Adopt(T* p)
    {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    // Takes its own reference.
    explicit ComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : m_p(o.m_p)
    {
        if (m_p) m_p->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For [out] parameters: drops the current reference first.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset()
    {
        if (m_p) std::exchange(m_p, nullptr)->Release();
    }

    // A new reference for an [out] parameter.
    T* CopyOut() const
    {
        if (m_p) m_p->AddRef();
        return m_p;
    }

    template <typename U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const
    {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, out.OutVoid());
    }

private:
    T* m_p = nullptr;
};

} // namespace com
