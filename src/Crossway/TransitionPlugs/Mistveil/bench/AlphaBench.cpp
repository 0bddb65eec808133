// Every alpha transition at 720 x 576, over 25 positions, per frame,
// beside the memory-bandwidth floor timed in the same loop.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Mistveil.h"
#include "TransitionFloor.h"
#include "base/WString.h"

namespace {

// Times each transition in the table on synthetic pictures of one fixed size. One benchmark is
// registered per table entry, and each builds its own frames and hands the timing helper a full
// sweep of positions. The summary comes last, once the benchmarks have run.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr unsigned kPositions = 25;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

struct Frames {
    std::vector<BYTE> from = std::vector<BYTE>(kBytes);
    std::vector<BYTE> to = std::vector<BYTE>(kBytes);
    std::vector<BYTE> out = std::vector<BYTE>(kBytes);
    Frames()
    {
        // The cast keeps the low eight bits: byte 40 gets 280 - 256 = 24 in from and 525 - 512 =
        // 13 in to.
        for (size_t i = 0; i < kBytes; ++i) {
            from[i] = static_cast<BYTE>(i * 7);
            to[i] = static_cast<BYTE>(i * 13 + 5);
        }
    }
    // The set points into the vectors, so this object must outlive it.
    TransitionFrameSet Set()
    {
        TransitionFrameSet set{};
        set.from = {from.data(), kWidth, kHeight, kWidth * 4, 0, 0};
        set.to = {to.data(), kWidth, kHeight, kWidth * 4, 0, 0};
        set.out = {out.data(), kWidth, kHeight, kWidth * 4, 0, 0};
        return set;
    }
};

void Transition(benchmark::State& state, int id, const std::string& name)
{
    Frames frames;
    TransitionFrameSet set = frames.Set();
    const TransitionParam param{id, 1, 1};
    // The ID serves as table index, so each entry must sit at the position equal to its ID.
    const TransitionFunc function = mistveil::TransitionTable()[id].function;
    transitionbench::TimeBesideFloor(state, name, kBytes, kPositions, [&] {
        // The total is 24, so the last of the 25 positions is 24 of 24, the finished transition.
        for (unsigned pos = 0; pos < kPositions; ++pos) function(&set, &param, pos, kPositions - 1);
    });
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const TransitionInfo& info : mistveil::TransitionTable()) {
        const std::string name = "Alpha/" + std::to_string(info.id) + " " + base::Utf16ToUtf8(base::View(info.name));
        benchmark::RegisterBenchmark(name.c_str(), Transition, info.id, name)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    transitionbench::PrintSummary(4.0);
    benchmark::Shutdown();
    return 0;
}
