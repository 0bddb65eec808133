// Time per 720 x 576 frame of each transition at half time, beside the
// memory-bandwidth floor timed in the same loop. Run: build/bench/prismfold_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TransitionFloor.h"
#include "TransitionPlugin.h"
#include "com/Module.h"

namespace {

// Loads the built plug-in the way a host would, looks up transitions by id and times them on
// synthetic frames. Plugin() loads the library on first use and afterwards returns the same
// descriptor; main prints the summary once the benchmarks have run.
constexpr int kWidth = 720;
constexpr int kHeight = 576;

const TransitionModule& Plugin()
{
    // Both are static because the function pointers in module lead into the loaded library and are
    // used again by later benchmarks.
    static com::Module library;
    static TransitionModule module{};
    if (!library.IsLoaded()) {
        auto reg = library.Load(PRISMFOLD_PLUGIN_PATH)
                       ? reinterpret_cast<RegisterTransitionFunc>(library.Symbol("RegisterTransition"))
                       : nullptr;
        if (!reg || !reg(&module, nullptr)) {
            std::fprintf(stderr, "cannot load %s\n", PRISMFOLD_PLUGIN_PATH);
            std::exit(1);
        }
    }
    return module;
}

void TransitionFrameTime(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0));
    TransitionFunc f = Plugin().findTransitionFunc(id);
    std::vector<std::uint32_t> from(kWidth * kHeight), to(kWidth * kHeight), out(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Alpha stays 0xFF: the product wraps as unsigned, and the shift by 8 leaves only the 24
        // colour bits.
        from[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        to[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 40503u);
    }
    auto frame = [](std::vector<std::uint32_t>& p) {
        return TransitionFrame{reinterpret_cast<BYTE*>(p.data()), kWidth, kHeight, kWidth * 4, 0, 0};
    };
    TransitionFrameSet set{frame(from), frame(to), frame(out)};
    TransitionParam param{id, 0, 1};
    // Gathered with |= so that one failed frame among many still marks the run.
    bool failed = false;
    transitionbench::TimeBesideFloor(state, std::to_string(id), from.size() * 4, 1,
                                     [&] { failed |= f(&set, &param, 25, 50) != 1; });
    if (failed) state.SkipWithError("transition failed");
}

} // namespace

// DenseRange includes both ends, so this gives the 23 ids of the plug-in's table. Keep it within
// the table: an unknown id yields a null function.
BENCHMARK(TransitionFrameTime)->DenseRange(600, 622)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    transitionbench::PrintSummary(4.0);
    benchmark::Shutdown();
    return 0;
}
