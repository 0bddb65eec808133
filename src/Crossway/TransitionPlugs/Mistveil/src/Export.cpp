// The plug-in's one export.
#include "Mistveil.h"

// The log function is not kept: nothing here logs.
extern "C" DW_EXPORT int RegisterTransition(TransitionModule* module, TransitionPrintfFunc)
{
    if (!module) return 0;
    *module = mistveil::Module();
    return 1;
}
