#include "Codexa.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::mutex& StartMutex()
{
    static std::mutex m;
    return m;
}

LONG& StartCount()
{
    static LONG count = 0;
    return count;
}

} // namespace

LONG CxEncoderStartup()
{
    std::lock_guard<std::mutex> lock(StartMutex());
    // The codec library would otherwise write its warnings to the console of
    // a GUI program; the converters report their own errors.
    if (StartCount()++ == 0) av_log_set_level(AV_LOG_ERROR);
    return StartCount();
}

LONG CxEncoderShutdown()
{
    std::lock_guard<std::mutex> lock(StartMutex());
    if (StartCount() > 0) --StartCount();
    return StartCount();
}
