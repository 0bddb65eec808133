// HRESULT codes with their Windows values. Any non-negative result is success.
#pragma once

#include "base/Types.h"

using HRESULT = std::int32_t;

// Only the sign bit decides, so S_FALSE (1) is a success too; code that compares with S_OK would
// take it for a failure.
inline constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Takes the code unsigned because a value such as 0x80004005 does not fit a signed 32-bit integer.
// The cast keeps the bits, giving -2147467259, which FAILED recognises by its sign.
inline constexpr HRESULT MakeHResult(std::uint32_t v)
{
    return static_cast<HRESULT>(v);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
inline constexpr HRESULT HRESULT_FILE_NOT_FOUND = MakeHResult(0x80070002u);
inline constexpr HRESULT HRESULT_PATH_NOT_FOUND = MakeHResult(0x80070003u);

// Windows' HRESULT_FROM_WIN32 for a Win32 error code.
inline constexpr HRESULT HResultFromWin32(DWORD err)
{
    // Zero is split off first, since the formula would turn it into 0x80070000, a failure.
    // Otherwise the low 16 bits are kept under 0x8007: error 5 gives 0x80070005, which is
    // E_ACCESSDENIED.
    return err == 0 ? S_OK : MakeHResult((err & 0xFFFFu) | 0x80070000u);
}

// The constant's name ("E_FAIL") or its hexadecimal text for logs.
const char* HResultName(HRESULT hr);
