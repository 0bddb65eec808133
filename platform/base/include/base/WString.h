// UTF-16 text helpers. Text in the system is UTF-16 (WCHAR is char16_t);
// file names handed to the C library are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "base/Types.h"

namespace base {

size_t WStrLen(const WCHAR* s);               // null gives 0
int WStrCmp(const WCHAR* a, const WCHAR* b);  // null sorts as ""
int WStrICmp(const WCHAR* a, const WCHAR* b); // case-insensitive (see ToUpper)
int WStrNICmp(const WCHAR* a, const WCHAR* b, size_t n);
bool WEqualsNoCase(std::u16string_view a, std::u16string_view b);

// Copies at most capacity-1 units and always terminates; returns false when cut.
bool WStrCopy(WCHAR* dest, size_t capacity, std::u16string_view src);

// Simple case mapping for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
WCHAR ToUpper(WCHAR c);
WCHAR ToLower(WCHAR c);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);

// Lossless conversions; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// The ANSI code page of this platform is Windows-1252.
std::u16string AnsiToUtf16(std::string_view s);
std::string Utf16ToAnsi(std::u16string_view s, char replacement = '?');

inline std::u16string_view View(const WCHAR* s)
{
    return s ? std::u16string_view(s, WStrLen(s)) : std::u16string_view();
}

std::u16string Trim(std::u16string_view s);
std::u16string IntToWStr(long long v);

} // namespace base
