// Time to build the DVD of three 20-second 720x480 titles with the titles
// encoded side by side, beside the same disc built one title after another
// in the same run (each iteration times both, in turn). Reported: both
// times and their ratio; the goal is a ratio of at most 0.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "testing/MenuModelDouble.h"
#include "ProjectDoubles.h"
#include "Pressmark.h"
#include "RealProgram.h"
#include "base/Path.h"
#include "base/WString.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace {

constexpr int kTitles = 3;
constexpr int kSeconds = 20;

// Three different pictures, so that no title encodes like another.
const std::vector<std::string>& Sources()
{
    static testsupport::TempFolder folder;
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> files;
        const char* patterns[kTitles] = {"testsrc2", "mandelbrot", "smptehdbars"};
        for (int i = 0; i < kTitles; ++i) {
            files.push_back(folder.File("title" + std::to_string(i) + ".mp4"));
            testsupport::Ffmpeg({"-f", "lavfi", "-i", std::string(patterns[i]) + "=size=720x480:rate=30000/1001", "-f",
                                 "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", std::to_string(kSeconds),
                                 "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 files.back()});
        }
        return files;
    }();
    return paths;
}

// Seconds the DVD output takes for the disc of every source with at most
// `encoders` titles at once (0: as many as the machine allows); a negative
// figure when the build fails.
double BuildSeconds(const testsupport::RealProgram& program, int encoders)
{
    testsupport::TempFolder temp, output;
    com::ComPtr<IWellspring> sources;
    com::CreateFromModule(program.Module("Wellspring.so"), CLSID_WellspringObj, nullptr, IID_IWellspring,
                          sources.OutVoid());
    if (!sources) return -1;
    for (const std::string& path : Sources())
        if (!testsupport::AddFileSource(sources.Get(), path)) return -1;
    auto menus = com::MakeObject<testsupport::MenuMgrDouble>();
    auto options = com::MakeObject<testsupport::OptionDouble>();
    com::ComPtr<IPressmark> pressmark;
    com::ComPtr<IPressmarkTitleEncoders> limit;
    com::CreateFromModule(program.Module("Pressmark.so"), CLSID_PressmarkObj, nullptr, IID_IPressmark,
                          pressmark.OutVoid());
    if (!pressmark || FAILED(pressmark->QueryInterface(IID_IPressmarkTitleEncoders, limit.OutVoid())) ||
        FAILED(limit->SetTitleEncoderLimit(encoders)) ||
        FAILED(pressmark->Initialize(sources.Get(), static_cast<IMenuMgr*>(menus.Get()),
                                     static_cast<IProjectOption*>(options.Get()))))
        return -1;
    const auto start = std::chrono::steady_clock::now();
    pressmark->Start(base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")).Get(),
                     base::Bstr(base::Utf8ToUtf16(output.Path())).Get());
    PressmarkStep step = DVDOS_NONE;
    while (step != DVDOS_COMPLETE && step != DVDOS_ERROR) {
        INT stepProc = 0, totalProc = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    pressmark->Stop();
    return step == DVDOS_COMPLETE ? took.count() : -1;
}

void BM_ThreeTitlesSideBySide(benchmark::State& state)
{
    Sources();
    testsupport::RealProgram program;
    double oneByOne = 0, sideBySide = 0;
    for (auto _ : state) {
        const double one = BuildSeconds(program, 1);
        const double side = BuildSeconds(program, 0);
        if (one < 0 || side < 0) {
            state.SkipWithError("the build failed");
            return;
        }
        oneByOne += one;
        sideBySide += side;
        state.SetIterationTime(side);
    }
    state.counters["one_at_a_time_s"] = benchmark::Counter(oneByOne, benchmark::Counter::kAvgIterations);
    state.counters["side_by_side_s"] = benchmark::Counter(sideBySide, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = sideBySide / oneByOne;
}

BENCHMARK(BM_ThreeTitlesSideBySide)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    base::SetProgramFolder(DW_PROGRAM_FOLDER);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
