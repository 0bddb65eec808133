/*
 * Converts GUIDs to and from their text form, compares them and makes random ones. Both
 * GuidFromString overloads share one template parser, so narrow and UTF-16 text obey the same
 * rules, and the UTF-16 writer widens the narrow writer's output. CoCreateGuid puts a null check
 * and a status code around the generator.
 */
#include "base/Guid.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "base/WString.h"

bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

namespace base {

std::string GuidToStringA(const GUID& g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::u16string GuidToString(const GUID& g)
{
    std::string s = GuidToStringA(g);
    return std::u16string(s.begin(), s.end());
}

namespace {

// Takes 38 characters with braces or 36 without. On failure *out keeps its old value, since it is
// written only after the whole text has passed.
template <typename Char>
bool Parse(std::basic_string_view<Char> t, GUID* out)
{
    if (!out) return false;
    if (t.size() == 38) {
        if (t.front() != '{' || t.back() != '}') return false;
        t = t.substr(1, 36);
    }
    if (t.size() != 36) return false;
    auto hex = [](Char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    BYTE bytes[16];
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        // The digit runs between the dashes have even lengths, so a pair never straddles a dash
        // and t[i + 1] stays inside the 36 characters.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return false;
            ++i;
            continue;
        }
        int hi = hex(t[i]), lo = hex(t[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[k++] = static_cast<BYTE>(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // The text has the high byte first; shifting gives the right number whatever the host byte
    // order.
    g.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    *out = g;
    return true;
}

} // namespace

bool GuidFromString(std::u16string_view text, GUID* out)
{
    return Parse(text, out);
}
bool GuidFromString(std::string_view text, GUID* out)
{
    return Parse(text, out);
}

GUID NewGuid()
{
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    GUID g;
    std::uint64_t a = engine(), b = engine();
    std::memcpy(&g, &a, 8);
    std::memcpy(reinterpret_cast<BYTE*>(&g) + 8, &b, 8);
    // Version 4 goes into the top four bits of Data3, so 0xABCD becomes 0x4BCD. The next line sets
    // the variant, the top two bits of Data4[0], to binary 10.
    g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

} // namespace base

HRESULT CoCreateGuid(GUID* out)
{
    if (!out) return E_INVALIDARG;
    *out = base::NewGuid();
    return S_OK;
}
