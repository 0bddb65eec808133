// Codexa: the encoder manager. The MPEG encoders need one process-wide set-up
// before the first converter is made; callers pair every start with an end.
// Starts nest: the set-up is done by the first start and kept until the last
// end. Both calls are safe from any thread.
#pragma once

#include "base/Types.h"

extern "C" {

// Prepares the encoders; returns the number of starts now open.
DW_EXPORT LONG CxEncoderStartup();

// Ends one start; returns the number still open (never below 0).
DW_EXPORT LONG CxEncoderShutdown();

} // extern "C"
