// Building blocks of an in-process server: reference-counted objects, a class
// table behind DllGetClassObject, and the module's lock count behind
// DllCanUnloadNow. Each module that includes this keeps its own counts.
#pragma once

#include <atomic>
#include <initializer_list>
#include <new>
#include <span>

#include "com/ComPtr.h"

namespace com {

// Live objects and LockServer calls of this module.
inline std::atomic<LONG>& ModuleLockCount()
{
    static std::atomic<LONG> count{0};
    return count;
}

// A COM object implementing `Interfaces`. The derived class answers its
// interfaces in FindInterface; the last Release deletes it.
template <typename... Interfaces>
class Object : public Interfaces... {
public:
    Object() { ++ModuleLockCount(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        void* p = iid == IID_IUnknown ? static_cast<void*>(Identity()) : FindInterface(iid);
        *ppv = p;
        if (!p) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override
    {
        LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

protected:
    virtual ~Object() { --ModuleLockCount(); }
    // Returns the interface pointer (already cast) for `iid`, or null.
    virtual void* FindInterface(REFIID iid) = 0;
    IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

private:
    template <typename T, typename...>
    struct Head {
        using type = T;
    };
    using First = typename Head<Interfaces...>::type;
    std::atomic<LONG> m_refs{0};
};

// Creates T (constructed with args), hands out `iid`; the object is deleted
// when the interface cannot be given.
template <typename T, typename... Args>
HRESULT CreateObject(REFIID iid, void** ppv, Args&&... args)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* obj = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!obj) return E_OUTOFMEMORY;
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(iid, ppv);
    obj->Release();
    return hr;
}

// Makes a new object and returns it owned.
template <typename T, typename... Args>
ComPtr<T> MakeObject(Args&&... args)
{
    T* obj = new (std::nothrow) T(std::forward<Args>(args)...);
    return ComPtr<T>(obj);
}

using CreateFunc = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

struct ClassEntry {
    CLSID clsid;
    CreateFunc create;
};

// Standard creator for a class without aggregation.
template <typename T>
HRESULT CreateInstanceOf(IUnknown* outer, REFIID iid, void** ppv)
{
    if (ppv) *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject<T>(iid, ppv);
}

// What a module's DllGetClassObject does with its class table.
HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID iid, void** ppv);

// What a module's DllCanUnloadNow answers: S_OK when nothing is alive.
inline HRESULT CanUnloadNow()
{
    return ModuleLockCount().load() == 0 ? S_OK : S_FALSE;
}

} // namespace com
