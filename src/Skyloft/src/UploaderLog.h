// The library's two outputs: log lines for the host's log callback and trace
// lines for the optional trace library beside the module. Neither ever
// carries a password, a token or the service's answer to a sign-in.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "Skyloft/Skyloft.h"

namespace skyloft {

void SetLogFunction(UploaderLogFunction function);

// Traced as "LOG: <text>" at level 255 and handed to the log callback.
void LogLine(std::u16string_view text);
// "unit(line) : function() - message\r\n"
void LogError(const char* function, std::u16string_view message,
              std::source_location where = std::source_location::current());
// "function() (line) - text" then "\n", traced at level 0.
void Trace(const char* function, std::u16string_view text,
           std::source_location where = std::source_location::current());
// The same with narrow text, traced in pieces of at most 511 characters.
void TraceA(const char* function, std::string_view text, std::source_location where = std::source_location::current());

// A broken assumption: logs "Assert failure: <condition>" and returns false,
// so that the caller fails its operation instead of going on.
bool Check(bool condition, const char* conditionText);

} // namespace skyloft
