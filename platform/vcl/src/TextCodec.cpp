/*
 * Converts text files between bytes and UTF-16. DecodeText settles the encoding from the bytes and
 * reports it, and EncodeText takes such a value to write text back the same way. AnsiHolds lets a
 * caller check beforehand whether Windows-1252 would lose characters.
 */
#include "TextCodec.h"

#include "base/WString.h"

namespace vcl {

namespace {

bool StartsWith(std::string_view bytes, std::string_view mark)
{
    return bytes.substr(0, mark.size()) == mark;
}

bool ValidUtf8(std::string_view bytes)
{
    // Bytes pass if decoding and encoding them again changes nothing; plain ASCII and empty input
    // do.
    return base::Utf16ToUtf8(base::Utf8ToUtf16(bytes)) == bytes;
}

} // namespace

String DecodeText(std::string_view bytes, bool utf8WithoutMark, TTextEncoding& found)
{
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        found = TTextEncoding::Utf8Bom;
        return base::Utf8ToUtf16(bytes.substr(3));
    }
    if (StartsWith(bytes, "\xFF\xFE")) {
        found = TTextEncoding::Utf16;
        String out;
        // The low byte comes first: 41 00 becomes U+0041. An odd byte at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out += static_cast<WCHAR>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
        return out;
    }
    if (utf8WithoutMark && ValidUtf8(bytes)) {
        found = TTextEncoding::Utf8;
        return base::Utf8ToUtf16(bytes);
    }
    found = TTextEncoding::Ansi;
    return base::AnsiToUtf16(bytes);
}

std::string EncodeText(std::u16string_view text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Ansi: return base::Utf16ToAnsi(text);
    case TTextEncoding::Utf8: return base::Utf16ToUtf8(text);
    case TTextEncoding::Utf8Bom: return "\xEF\xBB\xBF" + base::Utf16ToUtf8(text);
    case TTextEncoding::Utf16: break;
    }
    std::string bytes = "\xFF\xFE";
    for (WCHAR c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

bool AnsiHolds(std::u16string_view text)
{
    return base::AnsiToUtf16(base::Utf16ToAnsi(text, '\x01')) == text;
}

} // namespace vcl
