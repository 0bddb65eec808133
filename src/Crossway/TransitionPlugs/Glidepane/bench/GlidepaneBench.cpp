// Every slide transition at 720 x 576 over 25 positions, per frame, beside
// the memory-bandwidth floor: copying three such frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "TransitionPlugin.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"
#include "gdiplus/GdiPlusFlat.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr unsigned kPositions = 25;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

struct Frames {
    std::vector<BYTE> from = std::vector<BYTE>(kBytes), to = std::vector<BYTE>(kBytes), out = std::vector<BYTE>(kBytes);
    Frames()
    {
        for (size_t i = 0; i < kBytes; ++i) {
            from[i] = static_cast<BYTE>(i % 4 == 3 ? 255 : i * 7);
            to[i] = static_cast<BYTE>(i % 4 == 3 ? 255 : i * 13 + 5);
        }
    }
    TransitionFrameSet Set()
    {
        return {{from.data(), kWidth, kHeight, kWidth * 4, 0, 0},
                {to.data(), kWidth, kHeight, kWidth * 4, 0, 0},
                {out.data(), kWidth, kHeight, kWidth * 4, 0, 0}};
    }
};

void CopyThreeFrames(benchmark::State& state)
{
    Frames f;
    std::vector<BYTE> spare(kBytes);
    for (auto _ : state) {
        std::memcpy(f.out.data(), f.from.data(), kBytes);
        std::memcpy(spare.data(), f.to.data(), kBytes);
        std::memcpy(f.from.data(), f.out.data(), kBytes);
        benchmark::ClobberMemory();
    }
}

void Transition(benchmark::State& state, TransitionFunc function, int id)
{
    Frames f;
    TransitionFrameSet set = f.Set();
    const TransitionParam param{id, 1, 1};
    for (auto _ : state) {
        for (unsigned pos = 0; pos < kPositions; ++pos) function(&set, &param, pos, kPositions - 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPositions);   // items per second = frames per second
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

    benchmark::RegisterBenchmark("copy three frames (floor)", CopyThreeFrames);
    static std::vector<std::pair<int, std::string>> list;
    plugin.enumTransitions([](const TransitionInfo* info, void* user) {
        static_cast<std::vector<std::pair<int, std::string>>*>(user)->push_back(
            {info->id, base::Utf16ToUtf8(base::View(info->name))});
        return 1;
    }, &list);
    for (const auto& [id, name] : list) {
        TransitionFunc function = plugin.findTransitionFunc(id);
        benchmark::RegisterBenchmark((std::to_string(id) + " " + name).c_str(),
                                     [function, id = id](benchmark::State& s) { Transition(s, function, id); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GdiplusShutdown(token);
    return 0;
}
