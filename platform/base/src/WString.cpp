/*
 * Handles UTF-16 strings without the C library's locale: comparing, copying, case mapping,
 * trimming and conversion to and from UTF-8 and Windows-1252. The case-blind comparisons and the
 * string versions of ToUpper and ToLower rest on the single-character mappings, which cover Latin,
 * Greek and Cyrillic ranges and leave other characters alone. Conversions don't fail; what can't
 * be decoded or represented is replaced by a substitute character.
 */
#include "base/WString.h"

#include <algorithm>

namespace base {

size_t WStrLen(const WCHAR* s)
{
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

int WStrCmp(const WCHAR* a, const WCHAR* b)
{
    return View(a).compare(View(b)) < 0 ? -1 : (View(a) == View(b) ? 0 : 1);
}

// Null counts as an empty string. The comparison ends at n units or at a shared terminator,
// whichever comes first.
int WStrNICmp(const WCHAR* a, const WCHAR* b, size_t n)
{
    static const WCHAR empty[1] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    for (size_t i = 0; i < n; ++i) {
        WCHAR ca = ToUpper(a[i]), cb = ToUpper(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
    return 0;
}

int WStrICmp(const WCHAR* a, const WCHAR* b)
{
    // The largest size_t serves as no limit, so the terminator ends the comparison.
    return WStrNICmp(a, b, static_cast<size_t>(-1));
}

bool WEqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToUpper(a[i]) != ToUpper(b[i])) return false;
    return true;
}

// Copies what fits and always terminates it; false means that text was cut or that there was no
// buffer. With capacity 6, "toolong" leaves "toolo" and returns false.
bool WStrCopy(WCHAR* dest, size_t capacity, std::u16string_view src)
{
    if (!dest || capacity == 0) return false;
    size_t n = std::min(src.size(), capacity - 1);
    std::copy_n(src.data(), n, dest);
    dest[n] = 0;
    return n == src.size();
}

WCHAR ToUpper(WCHAR c)
{
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c;
    // These two have their capitals outside Latin-1, so the fixed offset of 32 can't reach them.
    if (c == 0xB5) return 0x39C;
    if (c == 0xFF) return 0x178;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return WCHAR(c - 32);
    if (c >= 0x100 && c <= 0x17F) {
        // These have no partner that the even and odd pairing below would find.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // Capitals are mostly even here, with the small letter one above: 0x101 becomes 0x100. In
        // these two stretches capitals are odd, so 0x13A becomes 0x139.
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c & 1) ? c : WCHAR(c - 1);
        return (c & 1) ? WCHAR(c - 1) : c;
    }
    // 0x3C2, the final sigma, is left as it is, because 32 below it lies an unassigned code.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return WCHAR(c - 32);
    if (c >= 0x430 && c <= 0x44F) return WCHAR(c - 32);
    if (c >= 0x450 && c <= 0x45F) return WCHAR(c - 80);
    return c;
}

// Not an exact inverse of ToUpper: 0xB5 goes up to 0x39C, which comes down as 0x3BC.
WCHAR ToLower(WCHAR c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? WCHAR(c + 32) : c;
    if (c == 0x178) return 0xFF;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return WCHAR(c + 32);
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c & 1) ? WCHAR(c + 1) : c;
        return (c & 1) ? c : WCHAR(c + 1);
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return WCHAR(c + 32);
    if (c >= 0x410 && c <= 0x42F) return WCHAR(c + 32);
    if (c >= 0x400 && c <= 0x40F) return WCHAR(c + 80);
    return c;
}

std::u16string ToUpper(std::u16string_view s)
{
    std::u16string r(s);
    for (auto& c : r) c = ToUpper(c);
    return r;
}

std::u16string ToLower(std::u16string_view s)
{
    std::u16string r(s);
    for (auto& c : r) c = ToLower(c);
    return r;
}

// Each malformed sequence costs one 0xFFFD for its first byte, and decoding resumes at the very
// next byte. A cut-off E2 82 therefore yields two replacement characters, and valid text after a
// bad byte is not swallowed.
std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < n) {
        unsigned c = byte(i);
        unsigned cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (i + len > n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned b = byte(i + k);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // Smallest code point for each sequence length, which rejects overlong forms: C0 80
        // decodes to 0, below the 0x80 that two bytes require.
        static const unsigned minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            // Split into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower
            // ten bits 0x200 give D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned cp = s[i];
        // A high surrogate joins with the low one after it, and the extra ++i skips that second
        // unit. A surrogate without its partner becomes 0xFFFD in the next branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            // For example, 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace {
// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes, which map
// to the C1 control of the same value as Windows does.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

std::u16string AnsiToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (char ch : s) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80])
            out.push_back(kCp1252High[b - 0x80]);
        else
            out.push_back(b);
    }
    return out;
}

// One byte comes out for each UTF-16 unit, so a surrogate pair turns into two replacement
// characters.
std::string Utf16ToAnsi(std::u16string_view s, char replacement)
{
    std::string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char mapped = replacement;
        for (int k = 0; k < 32; ++k) {
            // The second test lets the unassigned bytes survive a round trip: 0x81 maps back to
            // byte 0x81. 0x80 itself gets the replacement, as that byte belongs to 0x20AC.
            if (kCp1252High[k] == c || (!kCp1252High[k] && c == 0x80 + k)) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

std::u16string Trim(std::u16string_view s)
{
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

std::u16string IntToWStr(long long v)
{
    // The digits and the minus sign are ASCII, so widening them one by one is exact.
    std::string t = std::to_string(v);
    return std::u16string(t.begin(), t.end());
}

} // namespace base
