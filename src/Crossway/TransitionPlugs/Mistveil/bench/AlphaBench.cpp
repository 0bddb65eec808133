// Every alpha transition at 720 x 576 over 25 positions, per frame, beside
// the memory-bandwidth floor: copying three such frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Mistveil.h"
#include "base/WString.h"

namespace {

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
        for (size_t i = 0; i < kBytes; ++i) {
            from[i] = static_cast<BYTE>(i * 7);
            to[i] = static_cast<BYTE>(i * 13 + 5);
        }
    }
    TransitionFrameSet Set()
    {
        TransitionFrameSet set{};
        set.from = {from.data(), kWidth, kHeight, kWidth * 4, 0, 0};
        set.to = {to.data(), kWidth, kHeight, kWidth * 4, 0, 0};
        set.out = {out.data(), kWidth, kHeight, kWidth * 4, 0, 0};
        return set;
    }
};

using Clock = std::chrono::steady_clock;

double g_floorNs = 0;
std::vector<double> g_ratios;

double CopyThreeFramesNs(Frames& frames, std::vector<BYTE>& spare)
{
    const auto start = Clock::now();
    std::memcpy(frames.out.data(), frames.from.data(), kBytes);
    std::memcpy(spare.data(), frames.to.data(), kBytes);
    std::memcpy(frames.from.data(), frames.out.data(), kBytes);
    benchmark::DoNotOptimize(frames.from.data());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void CopyThreeFrames(benchmark::State& state)
{
    Frames frames;
    std::vector<BYTE> spare(kBytes);
    for (auto _ : state)
        CopyThreeFramesNs(frames, spare);
    state.counters["ns_per_frame"] = g_floorNs;
}

void Transition(benchmark::State& state, int id)
{
    Frames frames;
    TransitionFrameSet set = frames.Set();
    const TransitionParam param{id, 1, 1};
    const TransitionFunc function = mistveil::TransitionTable()[id].function;
    double ns = 0;
    std::int64_t computed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (unsigned pos = 0; pos < kPositions; ++pos)
            function(&set, &param, pos, kPositions - 1);
        benchmark::ClobberMemory();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        computed += kPositions;
    }
    const double perFrame = ns / static_cast<double>(computed);
    state.counters["ns_per_frame"] = perFrame;
    state.counters["x_floor"] = perFrame / g_floorNs;
    g_ratios.push_back(perFrame / g_floorNs);
}

} // namespace

int main(int argc, char** argv)
{
    {
        Frames frames;
        std::vector<BYTE> spare(kBytes);
        std::vector<double> samples;
        for (int i = 0; i < 60; ++i)
            samples.push_back(CopyThreeFramesNs(frames, spare));
        std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
        g_floorNs = samples[samples.size() / 2];
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("CopyThreeFrames", CopyThreeFrames);
    for (const TransitionInfo& info : mistveil::TransitionTable()) {
        const std::string name = "Alpha/" + std::to_string(info.id) + " " + base::Utf16ToUtf8(base::View(info.name));
        benchmark::RegisterBenchmark(name.c_str(), Transition, info.id)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    if (!g_ratios.empty()) {
        std::sort(g_ratios.begin(), g_ratios.end());
        std::printf("floor %.0f ns per frame; median transition %.2fx the floor (slowest %.2fx)\n", g_floorNs,
                    g_ratios[g_ratios.size() / 2], g_ratios.back());
    }
    benchmark::Shutdown();
    return 0;
}
