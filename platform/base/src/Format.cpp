/*
 * Formats printf-style text by walking the format once and taking each argument from the va_list
 * as its conversion is met. FormatImpl does this for wide and narrow formats alike and builds
 * UTF-16; numbers go through FormatNumber to the C library, while characters and strings are
 * converted here and padded by Pad. The public functions wrap it, and the narrow ones convert the
 * finished text to UTF-8. Since arguments are read in order and by size, a conversion that takes
 * the wrong size spoils those after it.
 */
#include "base/Format.h"

#include <cstdio>
#include <cstring>

#include "base/WString.h"

namespace base {
namespace {

// For integers Default, Short and Long all fetch a 32-bit argument; Short then cuts it to 16 bits.
enum class Size { Default, Short, Long, LongLong, Pointer, Int64 };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // For width and precision -1 means not given, which must stay distinct from a precision of 0.
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    bool wideArg = false; // for s/c: the argument is wide
};

// Appends text, padded to the width with blanks (zeros are handled by the
// number formatting itself).
template <typename Out>
void Pad(Out& out, std::u16string_view text, const Spec& spec)
{
    // Width counts UTF-16 units and never cuts: "%5s" with "abc" puts two blanks in front, "%-5s"
    // puts them behind.
    size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    size_t fill = width > text.size() ? width - text.size() : 0;
    if (!spec.left) out.append(fill, u' ');
    out.append(text);
    if (spec.left) out.append(fill, u' ');
}

// Builds the narrow C format for one numeric conversion and runs snprintf:
// the C library's number formatting is exact, only argument sizes differ.
std::u16string FormatNumber(const Spec& spec, char conv, const char* lengthMod, ...)
{
    // Room for the longest case: the percent sign, five flags, ten width digits, a dot with ten
    // precision digits, "ll", the letter and the terminator make 31.
    char fmt[32];
    char* p = fmt;
    *p++ = '%';
    if (spec.left) *p++ = '-';
    if (spec.plus) *p++ = '+';
    if (spec.space) *p++ = ' ';
    if (spec.alt) *p++ = '#';
    if (spec.zero) *p++ = '0';
    if (spec.width >= 0) p += std::snprintf(p, 12, "%d", spec.width);
    if (spec.precision >= 0) p += std::snprintf(p, 12, ".%d", spec.precision);
    p += std::snprintf(p, 4, "%s", lengthMod);
    *p++ = conv;
    *p = 0;

    va_list args;
    va_start(args, lengthMod);
    va_list copy;
    // The first vsnprintf uses up args, so a second run needs a copy taken beforehand.
    va_copy(copy, args);
    char small[128];
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    std::string text;
    // n leaves out the terminator, so a text of exactly 128 characters no longer fits and is
    // formatted again in a larger buffer.
    if (n >= static_cast<int>(sizeof small)) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, copy);
        text.resize(static_cast<size_t>(n));
    } else if (n > 0) {
        text.assign(small, static_cast<size_t>(n));
    }
    va_end(copy);
    va_end(args);
    return std::u16string(text.begin(), text.end());
}

template <typename Char>
bool IsWideFormat()
{
    return sizeof(Char) == 2;
}

template <typename Char>
std::u16string FormatImpl(const Char* format, va_list args)
{
    std::u16string out;
    if (!format) return out;
    const Char* f = format;
    while (*f) {
        if (*f != '%') {
            if constexpr (sizeof(Char) == 1) {
                // A narrow run is converted as a whole, because one character may span several
                // UTF-8 bytes. Stopping at '%' cannot split one, as that byte never occurs inside
                // a longer sequence.
                const Char* start = f;
                while (*f && *f != '%') ++f;
                out += Utf8ToUtf16(std::string_view(start, static_cast<size_t>(f - start)));
            } else {
                out.push_back(static_cast<char16_t>(*f++));
            }
            continue;
        }
        ++f;
        if (*f == '%') {
            out.push_back(u'%');
            ++f;
            continue;
        }

        Spec spec;
        for (;; ++f) {
            if (*f == '-')
                spec.left = true;
            else if (*f == '+')
                spec.plus = true;
            else if (*f == ' ')
                spec.space = true;
            else if (*f == '#')
                spec.alt = true;
            else if (*f == '0')
                spec.zero = true;
            else
                break;
        }
        if (*f == '*') {
            // The star's argument comes before the value, so it must be taken here. A negative
            // width means left-aligned: -8 acts as '-' with width 8.
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            ++f;
            // A dot without digits means precision 0, so "%.f" prints no decimals.
            spec.precision = 0;
            if (*f == '*') {
                spec.precision = va_arg(args, int);
                if (spec.precision < 0) spec.precision = -1;
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') spec.precision = spec.precision * 10 + (*f++ - '0');
            }
        }
        // Size prefixes, Windows meaning: l is 32 bits for integers.
        bool sizeL = false, sizeH = false;
        // Prefixes are read until another character turns up; where several set a size, the last
        // one holds.
        for (bool more = true; more;) {
            switch (*f) {
            case 'h':
                sizeH = true;
                spec.size = Size::Short;
                ++f;
                break;
            case 'l':
                if (f[1] == 'l') {
                    spec.size = Size::LongLong;
                    f += 2;
                } else {
                    // Kept apart from the size because for %s and %c this prefix selects wide
                    // text, while for integers it changes nothing.
                    sizeL = true;
                    spec.size = Size::Long;
                    ++f;
                }
                break;
            case 'L':
                spec.size = Size::LongLong;
                ++f;
                break;
            case 'q':
                spec.size = Size::LongLong;
                ++f;
                break;
            case 'w':
                sizeL = true;
                ++f;
                break;
            case 'z':
            case 't':
                spec.size = Size::Pointer;
                ++f;
                break;
            case 'j':
                spec.size = Size::Int64;
                ++f;
                break;
            case 'I':
                // I64 and I32 must be tried before a bare I, which means pointer-sized.
                if (f[1] == '6' && f[2] == '4') {
                    spec.size = Size::Int64;
                    f += 3;
                } else if (f[1] == '3' && f[2] == '2') {
                    spec.size = Size::Default;
                    f += 3;
                } else {
                    spec.size = Size::Pointer;
                    ++f;
                }
                break;
            default: more = false;
            }
        }

        const Char conv = *f;
        // A format that ends inside a conversion stops here and prints nothing for it.
        if (!conv) break;
        ++f;
        switch (conv) {
        case 'd':
        case 'i': {
            long long v;
            if (spec.size == Size::LongLong || spec.size == Size::Int64)
                v = va_arg(args, long long);
            else if (spec.size == Size::Pointer)
                v = va_arg(args, intptr_t);
            else
                v = va_arg(args, int);
            // A short arrives widened to int, so it is cut back: 65535 with %hd prints -1.
            if (spec.size == Size::Short) v = static_cast<short>(v);
            // The value is already 64 bits wide here, so "ll" fits whatever size was asked for.
            out += FormatNumber(spec, 'd', "ll", v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            // Read as unsigned so that widening adds zeros: -1 with %x prints ffffffff, not
            // sixteen digits.
            unsigned long long v;
            if (spec.size == Size::LongLong || spec.size == Size::Int64)
                v = va_arg(args, unsigned long long);
            else if (spec.size == Size::Pointer)
                v = va_arg(args, uintptr_t);
            else
                v = va_arg(args, unsigned int);
            if (spec.size == Size::Short) v = static_cast<unsigned short>(v);
            out += FormatNumber(spec, static_cast<char>(conv), "ll", v);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double v = va_arg(args, double);
            out += FormatNumber(spec, static_cast<char>(conv), "", v);
            break;
        }
        case 'p': {
            void* v = va_arg(args, void*);
            Spec ps = spec;
            // Sixteen upper-case digits with leading zeros: 0x1234 prints as 0000000000001234.
            ps.precision = 16;
            out += FormatNumber(ps, 'X', "ll", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
            break;
        }
        case 'c':
        case 'C': {
            // In a wide format %c is wide and %C narrow; in a narrow format the reverse.
            bool wide = (conv == 'c') == IsWideFormat<Char>();
            if (sizeL) wide = true;
            if (sizeH) wide = false;
            int v = va_arg(args, int);
            // A single narrow character is read as Windows-1252, so 0x80 gives the euro sign;
            // narrow strings are read as UTF-8.
            char16_t ch = wide ? static_cast<char16_t>(v) : AnsiToUtf16(std::string(1, static_cast<char>(v)))[0];
            Pad(out, std::u16string_view(&ch, 1), spec);
            break;
        }
        case 's':
        case 'S':
        case 'Z': {
            // Z takes the same path as S: narrow in a wide format, wide in a narrow one. A prefix
            // overrides this, and h wins over l.
            bool wide = (conv == 's') == IsWideFormat<Char>();
            if (sizeL) wide = true;
            if (sizeH) wide = false;
            std::u16string text;
            if (wide) {
                const char16_t* s = va_arg(args, const char16_t*);
                if (!s)
                    text = u"(null)";
                else {
                    // The precision is tested before the unit is read, so "%.3s" reads at most
                    // three units and the text needs no terminator.
                    size_t n = 0;
                    while ((spec.precision < 0 || n < static_cast<size_t>(spec.precision)) && s[n]) ++n;
                    text.assign(s, n);
                }
            } else {
                const char* s = va_arg(args, const char*);
                if (!s)
                    text = u"(null)";
                else {
                    // Here the precision counts UTF-8 bytes, not characters.
                    size_t n = spec.precision < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(spec.precision));
                    text = Utf8ToUtf16(std::string_view(s, n));
                }
            }
            Pad(out, text, spec);
            break;
        }
        // The pointer is taken but not written through, so later conversions still find their own
        // arguments.
        case 'n': (void)va_arg(args, void*); break;
        default:
            // Unknown conversion: shown as written, no argument taken.
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(conv));
        }
    }
    return out;
}

} // namespace

std::u16string WFormatV(const WCHAR* format, va_list args)
{
    va_list copy;
    // Working on a copy leaves the caller's args where they were.
    va_copy(copy, args);
    std::u16string s = FormatImpl(format, copy);
    va_end(copy);
    return s;
}

std::u16string WFormat(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string s = FormatImpl(format, args);
    va_end(args);
    return s;
}

std::string AFormatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // Widths were applied in UTF-16, so a two-byte letter such as "é" counts as one unit in "%5s"
    // and gets four blanks.
    std::string s = Utf16ToUtf8(FormatImpl(format, copy));
    va_end(copy);
    return s;
}

std::string AFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = AFormatV(format, args);
    va_end(args);
    return s;
}

int WFormatBufV(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args)
{
    if (!buffer || capacity == 0) return -1;
    std::u16string s = WFormatV(format, args);
    // With capacity 4, "abc" returns 3, while "abcd" returns -1 and leaves "abc" in the buffer.
    bool cut = !WStrCopy(buffer, capacity, s);
    return cut ? -1 : static_cast<int>(s.size());
}

int WFormatBuf(WCHAR* buffer, size_t capacity, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = WFormatBufV(buffer, capacity, format, args);
    va_end(args);
    return n;
}

} // namespace base
