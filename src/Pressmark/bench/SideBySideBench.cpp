// Time to build the DVD of three 20-second 720x480 titles with the titles
// encoded side by side, beside the same disc built one title after another
// in the same run (each iteration times both, in turn). Reported: both
// times and their ratio; the goal is a ratio of at most 0.5. The processor
// time each way took (all threads) tells, on a busy machine, whether the
// encoders running at once cost more work or only got fewer cores. The
// longest title's share of the one-at-a-time build is the least the ratio
// can be while each title is encoded on one thread: side by side the disc
// is done no sooner than its longest title.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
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

double ProcessorSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Took {
    double seconds = -1;     // wall clock; negative when the build failed
    double processor = 0;    // all threads of the process
    double longestTitle = 0; // the longest stretch one title's file was in work
};

// The longest time one title file stayed the file in work, from the polls of
// a build that encodes one title at a time (each poll's step and file name
// with its time since the start).
class TitleWatch {
public:
    void Poll(PressmarkStep step, const std::u16string& file, double seconds)
    {
        const bool title = step == DVDOS_CREATEVIDEOFILE;
        if (m_inTitle && (!title || file != m_file)) m_longest = std::max(m_longest, seconds - m_since);
        if (title && (!m_inTitle || file != m_file)) m_since = seconds;
        m_inTitle = title;
        m_file = file;
    }
    double Longest() const { return m_longest; }

private:
    bool m_inTitle = false;
    std::u16string m_file;
    double m_since = 0, m_longest = 0;
};

// The DVD output of the disc of every source with at most `encoders` titles
// at once (0: as many as the machine allows).
Took Build(const testsupport::RealProgram& program, int encoders)
{
    testsupport::TempFolder temp, output;
    com::ComPtr<IWellspring> sources;
    com::CreateFromModule(program.Module("Wellspring.so"), CLSID_WellspringObj, nullptr, IID_IWellspring,
                          sources.OutVoid());
    if (!sources) return {};
    for (const std::string& path : Sources())
        if (!testsupport::AddFileSource(sources.Get(), path)) return {};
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
        return {};
    const double processor = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    pressmark->Start(base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")).Get(),
                     base::Bstr(base::Utf8ToUtf16(output.Path())).Get());
    PressmarkStep step = DVDOS_NONE;
    TitleWatch titles;
    while (step != DVDOS_COMPLETE && step != DVDOS_ERROR) {
        INT stepProc = 0, totalProc = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &stepProc, &totalProc, name.Out());
        const std::chrono::duration<double> now = std::chrono::steady_clock::now() - start;
        titles.Poll(step, name.Get() ? std::u16string(name.Get()) : std::u16string(), now.count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    Took took;
    took.longestTitle = titles.Longest();
    took.processor = ProcessorSeconds() - processor;
    pressmark->Stop();
    if (step == DVDOS_COMPLETE) took.seconds = wall.count();
    return took;
}

void BM_ThreeTitlesSideBySide(benchmark::State& state)
{
    Sources();
    testsupport::RealProgram program;
    Took oneByOne{0, 0}, sideBySide{0, 0};
    for (auto _ : state) {
        const Took one = Build(program, 1);
        const Took side = Build(program, 0);
        if (one.seconds < 0 || side.seconds < 0) {
            state.SkipWithError("the build failed");
            return;
        }
        oneByOne.seconds += one.seconds;
        oneByOne.processor += one.processor;
        oneByOne.longestTitle += one.longestTitle;
        sideBySide.seconds += side.seconds;
        sideBySide.processor += side.processor;
        state.SetIterationTime(side.seconds);
    }
    const auto average = [](double sum) { return benchmark::Counter(sum, benchmark::Counter::kAvgIterations); };
    state.counters["one_at_a_time_s"] = average(oneByOne.seconds);
    state.counters["side_by_side_s"] = average(sideBySide.seconds);
    state.counters["one_at_a_time_cpu_s"] = average(oneByOne.processor);
    state.counters["side_by_side_cpu_s"] = average(sideBySide.processor);
    state.counters["ratio"] = sideBySide.seconds / oneByOne.seconds;
    state.counters["longest_title_share"] = oneByOne.longestTitle / oneByOne.seconds;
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
