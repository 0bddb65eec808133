// The anchor of the transition benchmarks: copying three frames of the
// transition's size, the least any transition can cost (it reads two
// pictures and writes one). The floor is timed in the same loop as the
// transition, one copy beside each frame computed, so both figures see the
// same load on a shared machine and their ratio does not drift with it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace transitionbench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> samples)
{
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// The ratios of every transition timed, for the closing summary.
inline std::vector<std::pair<std::string, double>>& Ratios()
{
    static std::vector<std::pair<std::string, double>> ratios;
    return ratios;
}

class FloorCopy {
public:
    explicit FloorCopy(size_t frameBytes)
        : m_bytes(frameBytes), m_from(frameBytes, 1), m_to(frameBytes, 2), m_out(frameBytes), m_spare(frameBytes)
    {
    }

    double TimeNs()
    {
        const auto start = Clock::now();
        std::memcpy(m_out.data(), m_from.data(), m_bytes);
        std::memcpy(m_spare.data(), m_to.data(), m_bytes);
        std::memcpy(m_from.data(), m_out.data(), m_bytes);
        benchmark::DoNotOptimize(m_from.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }

private:
    size_t m_bytes;
    std::vector<std::uint8_t> m_from, m_to, m_out, m_spare;
};

// Times `frames()` (which computes `framesPerCall` frames) and the floor
// alternately; reports the medians per frame and their ratio as counters
// and keeps the ratio for PrintSummary.
template <typename Frames>
void TimeBesideFloor(benchmark::State& state, const std::string& name, size_t frameBytes, int framesPerCall,
                     Frames frames)
{
    FloorCopy floor(frameBytes);
    std::vector<double> floorNs, frameNs;
    for (auto _ : state) {
        floorNs.push_back(floor.TimeNs());
        const auto start = Clock::now();
        frames();
        benchmark::ClobberMemory();
        frameNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / framesPerCall);
    }
    const double floorMedian = Median(floorNs), frameMedian = Median(frameNs);
    state.counters["us_per_frame"] = frameMedian / 1000;
    state.counters["floor_us"] = floorMedian / 1000;
    state.counters["x_floor"] = floorMedian > 0 ? frameMedian / floorMedian : 0;
    state.SetItemsProcessed(state.iterations() * framesPerCall);
    // The framework runs a benchmark more than once to size it; its last run
    // is the one it reports.
    if (floorMedian <= 0) return;
    auto& ratios = Ratios();
    auto known = std::find_if(ratios.begin(), ratios.end(), [&](const auto& r) { return r.first == name; });
    if (known != ratios.end())
        known->second = frameMedian / floorMedian;
    else
        ratios.emplace_back(name, frameMedian / floorMedian);
}

// The median and the slowest ratio, and every transition above `limit`.
inline void PrintSummary(double limit)
{
    auto ratios = Ratios();
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::printf("median transition %.2fx the floor, slowest %.2fx (%s)\n", ratios[ratios.size() / 2].second,
                ratios.back().second, ratios.back().first.c_str());
    for (const auto& [name, ratio] : ratios)
        if (ratio > limit) std::printf("  above %.1fx: %s %.2fx\n", limit, name.c_str(), ratio);
}

} // namespace transitionbench
