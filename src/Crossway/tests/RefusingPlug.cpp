// A plug-in that scribbles over the descriptor it is given and then refuses
// to register.
#include <cstring>

#include "TransitionPlugin.h"

extern "C" DW_EXPORT int RegisterTransition(TransitionModule* module, TransitionPrintfFunc log)
{
    if (module) std::memset(module, 0x7B, sizeof *module);
    if (log) log(u"refusing plug-in asked to register");
    return 0;
}
