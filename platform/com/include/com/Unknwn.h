// COM core: IUnknown, IClassFactory and the module entry points. Interfaces
// are abstract classes with the platform's C++ ABI; objects are created from a
// module path, a class id and an interface id (see com/Module.h).
#pragma once

#include "base/Guid.h"
#include "base/HResult.h"

inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;

// Every server module exports these two with C linkage.
using DllGetClassObjectFunc = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFunc = HRESULT (*)();

// Per-thread COM initialisation has nothing to set up here; the calls exist so
// that code written against them keeps its shape.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* p);

// Identity check: true when both pointers belong to the same COM object.
bool IsSameObject(IUnknown* a, IUnknown* b);

// Typed QueryInterface: writes the interface for the template argument's IID.
template <typename T>
HRESULT QueryInterfaceAs(IUnknown* from, REFIID iid, T** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!from) return E_POINTER;
    return from->QueryInterface(iid, reinterpret_cast<void**>(out));
}
