// Windows-shaped scalar types with their Windows widths on 64-bit Linux.
// LONG/ULONG/DWORD are 32-bit; values that carry a pointer are LONG_PTR/INT_PTR.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using FLOAT = float;
using DOUBLE = double;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;

// BOOL is a 32-bit integer, so a nonzero value other than 1 also counts as true. Test against
// zero, not for equality with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

// 0x12345678 gives 0x5678.
inline constexpr WORD LOWORD(DWORD v)
{
    return static_cast<WORD>(v & 0xFFFF);
}
// 0x12345678 gives 0x1234; DWORD is unsigned, so the shift brings in zeros.
inline constexpr WORD HIWORD(DWORD v)
{
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// The low word comes first: MAKELONG(0x5678, 0x1234) gives 0x12345678.
inline constexpr DWORD MAKELONG(WORD lo, WORD hi)
{
    // The high word is widened before the shift; a plain WORD would become a signed int, and
    // 0x8000 or more would run into its sign bit.
    return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
}

// Symbols a module offers to its loader (C exports, DllGetClassObject, ...).
#define DW_EXPORT __attribute__((visibility("default")))
