/*
 * Passes debug text as UTF-16 to one shared sink. The sink runs with the mutex held, so calls from
 * several threads do not overlap, but a sink must not write debug output itself: the mutex is not
 * recursive.
 */
#include "base/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/WString.h"

namespace base {
namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

DebugSink& Sink()
{
    static DebugSink sink = [](std::u16string_view text) {
        if (std::getenv("DISCWRIGHT_DEBUG_OUTPUT")) std::fputs(Utf16ToUtf8(text).c_str(), stderr);
    };
    return sink;
}

} // namespace

DebugSink SetDebugSink(DebugSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    // After the swap the parameter holds the previous sink.
    std::swap(Sink(), sink);
    return sink;
}

} // namespace base

void OutputDebugStringW(const WCHAR* text)
{
    std::lock_guard<std::mutex> lock(base::SinkMutex());
    if (base::Sink()) base::Sink()(base::View(text));
}

void OutputDebugStringA(const char* text)
{
    std::u16string wide = base::Utf8ToUtf16(text ? text : "");
    OutputDebugStringW(wide.c_str());
}
