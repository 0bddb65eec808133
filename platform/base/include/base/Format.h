// printf-style formatting with the Windows meaning of the conversions:
// in a wide format %s/%ls is a wide string and %S/%hs a narrow (UTF-8) one,
// in a narrow format the other way round; %c/%C likewise for characters.
// %d %i %u %x %X %o take 32 bits, %ld/%lu/%lx too (a Windows long), %I64d,
// %lld, %I64u, %I64x take 64 bits, %Id/%Iu and %zd/%zu pointer-sized ones.
// Flags - + 0 space #, width and precision (also *), %e %f %g %E %G %a,
// %p and %% are understood. %n writes nothing. A null string prints "(null)".
// Never pass text from outside (a language string, a file) as the format.
#pragma once

#include <cstdarg>
#include <string>

#include "base/Types.h"

namespace base {

std::u16string WFormat(const WCHAR* format, ...);
std::u16string WFormatV(const WCHAR* format, va_list args);
std::string AFormat(const char* format, ...);
std::string AFormatV(const char* format, va_list args);

// Into a caller buffer of `capacity` units, always terminated. Returns the
// length written, or -1 when the text was cut to fit.
int WFormatBuf(WCHAR* buffer, size_t capacity, const WCHAR* format, ...);
int WFormatBufV(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args);

} // namespace base
