/*
 * Implements the basic COM calls: initialisation that always succeeds, task memory on malloc and
 * free, and an identity test.
 */
#include <cstdlib>

#include "com/Unknwn.h"

HRESULT CoInitialize(void*)
{
    return S_OK;
}

HRESULT CoInitializeEx(void*, DWORD)
{
    return S_OK;
}

void CoUninitialize() {}

void* CoTaskMemAlloc(SIZE_T size)
{
    // Zero bytes become one, so null can only mean that memory ran out.
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* p)
{
    std::free(p);
}

bool IsSameObject(IUnknown* a, IUnknown* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    IUnknown* ia = nullptr;
    IUnknown* ib = nullptr;
    if (FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia))) || !ia) return false;
    // The pointer is only compared from here on, so its reference can go at once.
    ia->Release();
    if (FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib))) || !ib) return false;
    ib->Release();
    return ia == ib;
}
