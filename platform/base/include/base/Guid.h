// GUIDs: layout, comparison, registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <string>

#include "base/HResult.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

bool operator==(const GUID& a, const GUID& b);
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}
inline bool IsEqualIID(REFIID a, REFIID b)
{
    return a == b;
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b)
{
    return a == b;
}

namespace base {

// Registry form: 38 characters, upper-case hexadecimal digits in braces.
std::u16string GuidToString(const GUID& g);
std::string GuidToStringA(const GUID& g);

// Accepts the registry form in either letter case, with or without braces.
bool GuidFromString(std::u16string_view text, GUID* out);
bool GuidFromString(std::string_view text, GUID* out);

// A new random (version 4) GUID.
GUID NewGuid();

} // namespace base

HRESULT CoCreateGuid(GUID* out);

// Builds a constant GUID from its registry text at compile time.
consteval GUID MakeGuid(const char (&s)[39])
{
    auto hex = [](char c) -> unsigned {
        return c >= '0' && c <= '9'   ? unsigned(c - '0')
               : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
               : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                      : throw "bad hex digit";
    };
    auto num = [&](int from, int digits) {
        unsigned long long v = 0;
        for (int i = 0; i < digits; ++i) v = v * 16 + hex(s[from + i]);
        return v;
    };
    GUID g{};
    g.Data1 = static_cast<DWORD>(num(1, 8));
    g.Data2 = static_cast<WORD>(num(10, 4));
    g.Data3 = static_cast<WORD>(num(15, 4));
    g.Data4[0] = static_cast<BYTE>(num(20, 2));
    g.Data4[1] = static_cast<BYTE>(num(22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(num(25 + 2 * i, 2));
    return g;
}
