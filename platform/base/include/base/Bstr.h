// BSTR: length-prefixed UTF-16 text. The 32-bit byte length stands just
// before the first character and the text is followed by a terminator, so a
// BSTR can be read as a plain terminated string. A null BSTR is the empty text.
#pragma once

#include <string>
#include <string_view>

#include "base/HResult.h"

using BSTR = WCHAR*;

BSTR SysAllocString(const WCHAR* text);
BSTR SysAllocStringLen(const WCHAR* text, UINT length); // text may be null: zero-filled
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);
UINT SysStringByteLen(BSTR s);
BOOL SysReAllocString(BSTR* s, const WCHAR* text);

// Ordinal comparison as VarBstrCmp without locale: <0, 0, >0; null equals "".
int BstrCompare(BSTR a, BSTR b, bool ignoreCase = false);

namespace base {

BSTR AllocBstr(std::u16string_view text);

// Owns one BSTR and frees it.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text) : m_s(AllocBstr(text)) {}
    explicit Bstr(const WCHAR* text) : m_s(SysAllocString(text)) {}
    Bstr(const Bstr& other) : m_s(other.m_s ? SysAllocStringLen(other.m_s, SysStringLen(other.m_s)) : nullptr) {}
    Bstr(Bstr&& other) noexcept : m_s(other.Detach()) {}
    Bstr& operator=(Bstr other) noexcept
    {
        std::swap(m_s, other.m_s);
        return *this;
    }
    ~Bstr() { SysFreeString(m_s); }

    BSTR Get() const { return m_s; }
    BSTR* Out()
    {
        Reset();
        return &m_s;
    } // for [out] BSTR* parameters
    BSTR Detach()
    {
        BSTR s = m_s;
        m_s = nullptr;
        return s;
    }
    void Reset()
    {
        SysFreeString(m_s);
        m_s = nullptr;
    }
    UINT Length() const { return SysStringLen(m_s); }
    bool Empty() const { return Length() == 0; }
    std::u16string_view View() const { return m_s ? std::u16string_view(m_s, Length()) : std::u16string_view(); }
    std::u16string Str() const { return std::u16string(View()); }
    BSTR Copy() const { return AllocBstr(View()); }

private:
    BSTR m_s = nullptr;
};

} // namespace base
