// Debugger output. Lines go to a sink that a host may set; by default they are
// written to standard error when DISCWRIGHT_DEBUG_OUTPUT is set, else dropped.
#pragma once

#include <functional>
#include <string_view>

#include "base/Types.h"

void OutputDebugStringW(const WCHAR* text);
void OutputDebugStringA(const char* text);

namespace base {
using DebugSink = std::function<void(std::u16string_view)>;
DebugSink SetDebugSink(DebugSink sink); // returns the previous sink
} // namespace base
