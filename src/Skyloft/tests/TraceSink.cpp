// A trace library for tests: appends every line it receives to "trace.log"
// beside itself.
#include <cstdio>
#include <mutex>
#include <string>

#include "base/Path.h"
#include "base/Types.h"

extern "C" DW_EXPORT void SkyloftTrace(INT category, INT level, const char* text, INT_PTR, INT_PTR)
{
    static std::mutex lock;
    static const std::string file = base::JoinPath(base::ModuleFolder(reinterpret_cast<const void*>(&SkyloftTrace)),
                                                   "trace.log");
    std::lock_guard guard(lock);
    if (std::FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%d %d %s", category, level, text ? text : "");
        std::fclose(f);
    }
}
