/*
 * Sends a line of text to two places: the optional trace library and the callback held in
 * g_logFunction. LogLine feeds both, LogError and a failed Check go through LogLine, while Trace
 * and TraceA reach the trace library alone. Without that library or a callback the text is dropped
 * and the caller goes on.
 */
#include "UploaderLog.h"

#include <atomic>
#include <mutex>

#include "base/Format.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"

namespace skyloft {
namespace {

std::atomic<UploaderLogFunction> g_logFunction{nullptr};

// Looked for once, beside this library, the first time anything is traced.
SkyloftTraceFunction TraceFunction()
{
    // Static, so the library stays loaded for as long as the symbol taken from it may be called.
    static com::Module module;
    static SkyloftTraceFunction function = nullptr;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // The address of this very function tells which loaded module the code sits in, and so
        // which folder to search.
        const std::string path = base::JoinPath(base::ModuleFolder(reinterpret_cast<const void*>(&TraceFunction)),
                                                "SkyloftTrace.so");
        if (module.Load(path)) function = reinterpret_cast<SkyloftTraceFunction>(module.Symbol("SkyloftTrace"));
    });
    return function;
}

void TraceAnsi(INT level, const std::string& text)
{
    if (SkyloftTraceFunction trace = TraceFunction()) trace(1, level, text.c_str(), 0, 0);
}

std::string UnitName(const std::source_location& where)
{
    return base::FileNameOf(where.file_name());
}

} // namespace

void SetLogFunction(UploaderLogFunction function)
{
    g_logFunction = function;
}

void LogLine(std::u16string_view text)
{
    // A view need not end in a zero, but the formatter and the callback take plain pointers, hence
    // the copy.
    const std::u16string line(text);
    TraceAnsi(255, base::Utf16ToAnsi(base::WFormat(u"LOG: %ls", line.c_str())));
    // Loaded once, so the pointer tested is the pointer called even if SetLogFunction changes it
    // meanwhile.
    if (UploaderLogFunction log = g_logFunction.load()) log(line.c_str());
}

void LogError(const char* function, std::u16string_view message, std::source_location where)
{
    const std::u16string text(message);
    LogLine(base::WFormat(u"%S(%u) : %S() - %s\r\n", UnitName(where).c_str(), where.line(), function, text.c_str()));
}

void Trace(const char* function, std::u16string_view text, std::source_location where)
{
    const std::u16string body(text);
    TraceAnsi(0, base::Utf16ToAnsi(base::WFormat(u"%S() (%u) - %s", function, where.line(), body.c_str())));
    TraceAnsi(0, "\n");
}

void TraceA(const char* function, std::string_view text, std::source_location where)
{
    const std::string line = base::AFormat("%s() (%u) - ", function, where.line()) + std::string(text);
    // A line of 1200 characters goes out as pieces of 511, 511 and 178; the line feed follows as
    // its own call.
    for (size_t at = 0; at < line.size(); at += 511) TraceAnsi(0, line.substr(at, 511));
    TraceAnsi(0, "\n");
}

bool Check(bool condition, const char* conditionText)
{
    if (!condition) LogLine(base::WFormat(u"Assert failure: %S", conditionText));
    return condition;
}

} // namespace skyloft
