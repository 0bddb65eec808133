// Calls across the outside libraries' interfaces (the editing platform, the
// media source manager, the project manager): a failed result is logged as
// "<what> - > Failed", and an exception thrown behind the interface is caught
// here, logged and answered as a failure, so that it never travels on into
// the program.
#pragma once

#include <exception>
#include <utility>

#include "Scrivel.h"
#include "base/HResult.h"

namespace project {

template <typename Call>
HRESULT Guarded(const char16_t* what, Call&& call)
{
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = std::forward<Call>(call)();
    } catch (const std::exception& e) {
        KvLogF(u"%s - > except: %S", what, e.what());
        return E_UNEXPECTED;
    } catch (...) {
        KvLogF(u"%s - > except", what);
        return E_UNEXPECTED;
    }
    if (FAILED(hr)) KvLogF(u"%s - > Failed", what);
    return hr;
}

// The same for a call whose result is a value: `fallback` when it throws.
template <typename T, typename Call>
T GuardedValue(const char16_t* what, T fallback, Call&& call)
{
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        KvLogF(u"%s - > except", what);
        return fallback;
    }
}

} // namespace project
