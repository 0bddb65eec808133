// Starting the program's log under a name no other running copy holds.
#pragma once

#include "LxControls/LxBase.h"

namespace lx {

// Picks "Log.txt" or the first free "Log(n).txt" in the program's "Log"
// folder and opens the log there. The chosen file stays locked (an advisory
// lock) for the rest of the run, which is how other copies see it in use.
// Answers the chosen bare name.
String StartLogFile(LONG option1, LONG option2, LONG option3);
void WriteLogLine(const String& text);

} // namespace lx
