// Veilmark: turns scrambled stored values (the agent settings file's values,
// the update address in the settings file) back into text.
//
// This is obfuscation, not protection: it keeps a value from being read or
// edited at a glance, nothing more. The key of the agent values is built into
// this library and into scripts/scramble-value, and anyone holding either can
// read every value. Never store a secret in this form.
//
// Stored form: hexadecimal digits, four per 16-bit unit, high byte first. The
// last unit is a check unit; the units before it are the text's UTF-16 units
// (followed by any padding), each XORed with the key's unit and the check unit,
// then reordered in segments whose lengths come from the key.
// scripts/scramble-value writes this form.
#pragma once

#include <string>
#include <string_view>

#include "base/Types.h"

namespace veilmark {

// The segment lengths of the reordering are key units modulo this number.
inline constexpr unsigned kSegmentModulus = 5;

// The key under which the agent settings file's values are stored.
inline constexpr std::u16string_view kAgentKey = u"Discwright agent settings";

// The plain text of `stored` scrambled with `key`. Anything that is not a
// well-formed value (an empty key, a digit count that is not a multiple of
// four, a character that is not a hexadecimal digit, a length outside the
// stored units, a key that gives no segment length) gives empty text.
DW_EXPORT std::u16string DescrambleText(std::u16string_view stored, std::u16string_view key);

} // namespace veilmark

extern "C" {

// Turns an agent settings value (ANSI text in stored form) into its plain
// text, written to `out` as ANSI (Windows-1252) and null-terminated. Returns
// the number of characters written, or -1 when the value is not well-formed
// or its text does not fit `outChars` with the terminator; `out` then holds
// empty text.
DW_EXPORT int DecryptString(const char* stored, char* out, int outChars);

} // extern "C"
