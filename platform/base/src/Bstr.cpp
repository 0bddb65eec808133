/*
 * Allocates, measures, compares and frees length-prefixed UTF-16 text. New strings come from
 * AllocBytes, which stores the length and hands out a pointer just past it. SysStringByteLen and
 * SysFreeString step back over those four bytes, so they must get null or a pointer made here, not
 * one into the middle of a text.
 */
#include "base/Bstr.h"

#include <cstdlib>
#include <cstring>

#include "base/WString.h"

namespace {

// Layout: [uint32 byte length][text][two zero bytes]; the BSTR points at the text.
BSTR AllocBytes(const void* data, UINT byteLength)
{
    auto* block = static_cast<std::uint8_t*>(std::malloc(sizeof(std::uint32_t) + byteLength + 2 * sizeof(WCHAR)));
    if (!block) return nullptr;
    std::uint32_t len = byteLength;
    std::memcpy(block, &len, sizeof len);
    std::uint8_t* text = block + sizeof len;
    if (data)
        std::memcpy(text, data, byteLength);
    else
        std::memset(text, 0, byteLength);
    // Four zero bytes, so that text with an odd byte length still ends in a whole zero unit: with
    // 3 bytes, the unit at bytes 4 and 5 is zero.
    std::memset(text + byteLength, 0, 2 * sizeof(WCHAR));
    return reinterpret_cast<BSTR>(text);
}

} // namespace

BSTR SysAllocString(const WCHAR* text)
{
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(base::WStrLen(text)));
}

BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    // Keeps the byte count within 32 bits; 0x80000000 characters would otherwise wrap to 0 bytes.
    if (length > 0x7FFFFFF0u / sizeof(WCHAR)) return nullptr;
    return AllocBytes(text, length * static_cast<UINT>(sizeof(WCHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength)
{
    if (byteLength > 0x7FFFFFF0u) return nullptr;
    return AllocBytes(bytes, byteLength);
}

void SysFreeString(BSTR s)
{
    if (s) std::free(reinterpret_cast<std::uint8_t*>(s) - sizeof(std::uint32_t));
}

UINT SysStringByteLen(BSTR s)
{
    if (!s) return 0;
    std::uint32_t len;
    std::memcpy(&len, reinterpret_cast<std::uint8_t*>(s) - sizeof len, sizeof len);
    return len;
}

UINT SysStringLen(BSTR s)
{
    return SysStringByteLen(s) / sizeof(WCHAR);
}

BOOL SysReAllocString(BSTR* s, const WCHAR* text)
{
    if (!s) return FALSE;
    // Copied before the old string is freed, so text may point into *s, and a failed allocation
    // leaves *s as it was.
    BSTR fresh = SysAllocString(text);
    if (text && !fresh) return FALSE;
    SysFreeString(*s);
    *s = fresh;
    return TRUE;
}

int BstrCompare(BSTR a, BSTR b, bool ignoreCase)
{
    UINT la = SysStringLen(a), lb = SysStringLen(b);
    UINT n = la < lb ? la : lb;
    for (UINT i = 0; i < n; ++i) {
        WCHAR ca = ignoreCase ? base::ToUpper(a[i]) : a[i];
        WCHAR cb = ignoreCase ? base::ToUpper(b[i]) : b[i];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

namespace base {

BSTR AllocBstr(std::u16string_view text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

} // namespace base
