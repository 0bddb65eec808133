// Every slide transition at 720 x 576, over 25 positions, per frame,
// beside the memory-bandwidth floor timed in the same loop.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TransitionFloor.h"
#include "TransitionPlugin.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"
#include "gdiplus/GdiPlusFlat.h"

namespace {

// Times every transition that the loaded plug-in enumerates, with one benchmark for each id. main
// starts GDI+, loads the module and fetches its table, then registers a closure per entry; nothing
// is timed until RunSpecifiedBenchmarks. Each closure calls Transition, which builds its own
// frames and hands TimeBesideFloor a loop over all positions. The summary is printed after the
// runs, and GDI+ is shut down last because drawn transitions need it running.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr unsigned kPositions = 25;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

struct Frames {
    std::vector<BYTE> from = std::vector<BYTE>(kBytes), to = std::vector<BYTE>(kBytes), out = std::vector<BYTE>(kBytes);
    Frames()
    {
        for (size_t i = 0; i < kBytes; ++i) {
            // Every fourth byte is alpha and stays opaque; the colour bytes wrap modulo 256, so
            // byte 1 is 7 here and 18 in the other picture.
            from[i] = static_cast<BYTE>(i % 4 == 3 ? 255 : i * 7);
            to[i] = static_cast<BYTE>(i % 4 == 3 ? 255 : i * 13 + 5);
        }
    }
    TransitionFrameSet Set()
    {
        // The set only points into the vectors, so this object must outlive it.
        return {{from.data(), kWidth, kHeight, kWidth * 4, 0, 0},
                {to.data(), kWidth, kHeight, kWidth * 4, 0, 0},
                {out.data(), kWidth, kHeight, kWidth * 4, 0, 0}};
    }
};

void Transition(benchmark::State& state, TransitionFunc function, int id, const std::string& name)
{
    Frames f;
    TransitionFrameSet set = f.Set();
    const TransitionParam param{id, 1, 1};
    transitionbench::TimeBesideFloor(state, name, kBytes, kPositions, [&] {
        // The last position equals the total, 24 of 24, so both end frames are timed too.
        for (unsigned pos = 0; pos < kPositions; ++pos) function(&set, &param, pos, kPositions - 1);
    });
}

} // namespace

int main(int argc, char** argv)
{
    GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
    ULONG_PTR token = 0;
    GdiplusStartup(&token, &input, nullptr);
    com::Module module;
    const std::string path = base::JoinPath(base::ProgramFolder(), "TransitionPlugs/Glidepane.so");
    if (!module.Load(path)) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), com::Module::LastError().c_str());
        return 1;
    }
    auto reg = reinterpret_cast<RegisterTransitionFunc>(module.Symbol("RegisterTransition"));
    TransitionModule plugin{};
    if (!reg || !reg(&plugin, nullptr)) return 1;

    static std::vector<std::pair<int, std::string>> list;
    plugin.enumTransitions(
        [](const TransitionInfo* info, void* user) {
            static_cast<std::vector<std::pair<int, std::string>>*>(user)->push_back(
                {info->id, base::Utf16ToUtf8(base::View(info->name))});
            return 1;
        },
        &list);
    for (const auto& [id, name] : list) {
        TransitionFunc function = plugin.findTransitionFunc(id);
        const std::string label = std::to_string(id) + " " + name;
        // Captured by value, since the closure runs after this loop's variables are gone.
        benchmark::RegisterBenchmark(label.c_str(), [function, id = id, label](benchmark::State& s) {
            Transition(s, function, id, label);
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    transitionbench::PrintSummary(4.0);
    benchmark::Shutdown();
    GdiplusShutdown(token);
    return 0;
}
