// Text files in the encodings the class library reads and writes.
#pragma once

#include <string>
#include <string_view>

#include "vcl/Classes.h"

namespace vcl {

// A byte-order mark (UTF-8, UTF-16 little-endian) names the encoding; without
// one the text is UTF-8 when utf8WithoutMark and the bytes are valid UTF-8,
// else Windows-1252. `found` tells which.
String DecodeText(std::string_view bytes, bool utf8WithoutMark, TTextEncoding& found);
// The bytes of the text in the encoding, with its byte-order mark.
std::string EncodeText(std::u16string_view text, TTextEncoding encoding);
// True when Windows-1252 holds every character of the text.
bool AnsiHolds(std::u16string_view text);

} // namespace vcl
