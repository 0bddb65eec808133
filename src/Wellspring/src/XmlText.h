// Numbers in the project XML, read as the C library's scanf reads them.
#pragma once

#include <string>

#include "base/Types.h"

namespace wellspring {

// "%I64d": leading blanks, a sign, digits. False when no digit stands there.
bool ParseInt64(std::u16string_view text, LONGLONG& value);
// "%ld"; the same with a 32-bit result (out-of-range values are cut).
bool ParseLong(std::u16string_view text, LONG& value);
// "%I64d,%I64d,%d": each value read in turn until one cannot be.
void ParsePreview(std::u16string_view text, LONGLONG& start, LONGLONG& end, LONG& repeat);

} // namespace wellspring
