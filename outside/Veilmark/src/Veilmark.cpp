/*
 * Turns stored hexadecimal values back into text with a key. Both public functions go through
 * Descramble, which decodes the digits into 16-bit units, undoes the reordering in place, works
 * out the text length from the check unit and XORs the units back. A malformed value yields
 * nullopt, which DescrambleText flattens to empty text and DecryptString reports as -1.
 */
#include "Veilmark.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "base/WString.h"

namespace veilmark {
namespace {

constexpr size_t kDigitsPerUnit = 4;

std::optional<unsigned> HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return std::nullopt;
}

std::optional<std::vector<uint16_t>> DecodeUnits(std::u16string_view digits)
{
    // No digits at all pass this test and give an empty list, which Descramble refuses itself.
    if (digits.size() % kDigitsPerUnit != 0) return std::nullopt;
    std::vector<uint16_t> units;
    units.reserve(digits.size() / kDigitsPerUnit);
    for (size_t at = 0; at < digits.size(); at += kDigitsPerUnit) {
        unsigned unit = 0;
        for (size_t d = 0; d < kDigitsPerUnit; ++d) {
            auto value = HexDigit(digits[at + d]);
            if (!value) return std::nullopt;
            unit = unit << 4 | *value;
        }
        units.push_back(static_cast<uint16_t>(unit));
    }
    return units;
}

unsigned SegmentLength(char16_t keyUnit)
{
    return keyUnit % kSegmentModulus;
}

// A key whose every unit gives a zero segment length would never move on.
bool KeyMakesProgress(std::u16string_view key)
{
    return std::any_of(key.begin(), key.end(), [](char16_t c) { return SegmentLength(c) != 0; });
}

// Undoes the scrambler's reordering; the segments depend on the key only, and
// reversing a segment is its own inverse.
void ReverseSegments(std::vector<uint16_t>& units, size_t count, std::u16string_view key)
{
    size_t p = 0;
    for (size_t j = 0; p < count; ++j) {
        // Key units are reused in a cycle and the last segment is cut to what remains. With key
        // "Di" the lengths are 68 % 5 = 3 and 105 % 5 = 0, so five units are reversed as 0-2 and
        // then 3-4.
        size_t s = std::min<size_t>(SegmentLength(key[j % key.size()]), count - p);
        std::reverse(units.begin() + p, units.begin() + p + s);
        p += s;
    }
}

// Empty text is a valid value, so a value that is not well-formed gives nothing.
std::optional<std::u16string> Descramble(std::u16string_view stored, std::u16string_view key)
{
    // Has to precede ReverseSegments, where an empty key would divide by zero and all-zero segment
    // lengths would loop forever.
    if (key.empty() || !KeyMakesProgress(key)) return std::nullopt;
    auto units = DecodeUnits(stored);
    if (!units || units->empty()) return std::nullopt;
    const size_t textUnits = units->size() - 1;
    const uint16_t check = units->back();
    ReverseSegments(*units, textUnits, key);

    // The check unit's low byte, XORed with every key unit's low byte, is the text length as a
    // signed offset from the key length. With key "AB" and low byte 0x02: 0x02 ^ 0x41 ^ 0x42 =
    // 0x01, so the length is 1 + 2 = 3.
    uint8_t lengthByte = check & 0xFF;
    for (char16_t c : key) lengthByte ^= c & 0xFF;
    const long long length = static_cast<long long>(static_cast<int8_t>(lengthByte)) +
                             static_cast<long long>(key.size());
    // Units past the length are padding and are ignored.
    if (length < 0 || static_cast<size_t>(length) > textUnits) return std::nullopt;

    std::u16string text(static_cast<size_t>(length), u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(key[i % key.size()] ^ (*units)[i] ^ check);
    return text;
}

} // namespace

std::u16string DescrambleText(std::u16string_view stored, std::u16string_view key)
{
    // Callers can't tell a malformed value from stored empty text here.
    return Descramble(stored, key).value_or(std::u16string());
}

} // namespace veilmark

int DecryptString(const char* stored, char* out, int outChars)
{
    if (!out || outChars <= 0) return -1;
    // Done first, so every later failure leaves empty text.
    out[0] = '\0';
    if (!stored) return -1;
    // Descramble would refuse an empty value for lacking a check unit; here it counts as empty
    // text.
    if (!*stored) return 0;
    auto text = veilmark::Descramble(base::AnsiToUtf16(stored), veilmark::kAgentKey);
    if (!text) return -1;
    std::string ansi = base::Utf16ToAnsi(*text);
    // Equality fails too, since the terminator needs a place: 8 characters need outChars of at
    // least 9.
    if (ansi.size() >= static_cast<size_t>(outChars)) return -1;
    std::memcpy(out, ansi.c_str(), ansi.size() + 1);
    return static_cast<int>(ansi.size());
}
