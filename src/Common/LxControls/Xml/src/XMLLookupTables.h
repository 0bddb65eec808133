// Character classes of the parser, one byte per UTF-16 code unit.
#pragma once

#include <string_view>

#include "base/Types.h"

namespace lx {

enum : BYTE {
    XC_BASECHAR = 0x01,
    XC_COMBINING = 0x02,
    XC_DIGIT = 0x04,
    XC_IDEOGRAPHIC = 0x08,
    XC_LETTER = 0x10,
    XC_EXTENDER = 0x20,
    XC_CHAR = 0x40,
    XC_NAMECHAR = 0x80,
};

const BYTE* XMLCharTable();
bool LookupNamedReference(std::u16string_view name, char16_t& value);

} // namespace lx
