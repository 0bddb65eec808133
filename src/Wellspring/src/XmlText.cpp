/*
 * Reads decimal numbers from UTF-16 text by converting it to UTF-8 and running strtoll over it.
 * ReadNumber advances a shared position, which lets ParsePreview walk through a comma-separated
 * list.
 */
#include "XmlText.h"

#include <cerrno>
#include <cstdlib>

#include "base/WString.h"

namespace wellspring {

namespace {

// Reads one number at `pos` and moves past it.
bool ReadNumber(const std::string& text, size_t& pos, LONGLONG& value)
{
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    // Without a digit, value and position stay untouched.
    if (end == begin) return false;
    value = v;
    pos += static_cast<size_t>(end - begin);
    return true;
}

} // namespace

bool ParseInt64(std::u16string_view text, LONGLONG& value)
{
    const std::string narrow = base::Utf16ToUtf8(text);
    size_t pos = 0;
    return ReadNumber(narrow, pos, value);
}

bool ParseLong(std::u16string_view text, LONG& value)
{
    LONGLONG v = 0;
    if (!ParseInt64(text, v)) return false;
    // Keeps the low 32 bits: "4294967297" gives 1.
    value = static_cast<LONG>(v);
    return true;
}

// "10,20" sets start and end and leaves repeat as the caller preset it.
void ParsePreview(std::u16string_view text, LONGLONG& start, LONGLONG& end, LONG& repeat)
{
    const std::string narrow = base::Utf16ToUtf8(text);
    size_t pos = 0;
    LONGLONG v = 0;
    if (!ReadNumber(narrow, pos, v)) return;
    start = v;
    if (pos >= narrow.size() || narrow[pos++] != ',' || !ReadNumber(narrow, pos, v)) return;
    end = v;
    if (pos >= narrow.size() || narrow[pos++] != ',' || !ReadNumber(narrow, pos, v)) return;
    repeat = static_cast<LONG>(v);
}

} // namespace wellspring
