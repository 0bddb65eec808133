// Time to build the DVD of one 60-second 720x480 file: the DVD output (the
// real frame engine and media source manager, the MPEG converter, dvdauthor)
// beside ffmpeg -target ntsc-dvd and dvdauthor on the same file. The goal is
// at most 1.25 times the command-line pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "testing/MenuModelDouble.h"
#include "ProjectDoubles.h"
#include "Pressmark.h"
#include "RealProgram.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/WString.h"
#include "com/Module.h"
#include "testing/TestSupport.h"

namespace {

constexpr int kSeconds = 60;

const std::string& Source()
{
    static testsupport::TempFolder folder;
    static const std::string path = [] {
        const std::string file = folder.File("source.mp4");
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000", "-t", std::to_string(kSeconds), "-c:v",
                             "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", file});
        return file;
    }();
    return path;
}

void BM_PressmarkDvd(benchmark::State& state)
{
    const std::string source = Source();
    testsupport::RealProgram program;
    for (auto _ : state) {
        testsupport::TempFolder temp, output;
        com::ComPtr<IWellspring> sources;
        com::CreateFromModule(program.Module("Wellspring.so"), CLSID_WellspringObj, nullptr, IID_IWellspring,
                              sources.OutVoid());
        if (!sources || !testsupport::AddFileSource(sources.Get(), source)) {
            state.SkipWithError("the source cannot be opened");
            return;
        }
        auto menus = com::MakeObject<testsupport::MenuMgrDouble>();
        auto options = com::MakeObject<testsupport::OptionDouble>();
        com::ComPtr<IPressmark> pressmark;
        com::CreateFromModule(program.Module("Pressmark.so"), CLSID_PressmarkObj, nullptr, IID_IPressmark,
                              pressmark.OutVoid());
        pressmark->Initialize(sources.Get(), static_cast<IMenuMgr*>(menus.Get()),
                              static_cast<IProjectOption*>(options.Get()));
        pressmark->Start(base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")).Get(),
                         base::Bstr(base::Utf8ToUtf16(output.Path())).Get());
        PressmarkStep step = DVDOS_NONE;
        while (step != DVDOS_COMPLETE && step != DVDOS_ERROR) {
            INT a = 0, b = 0;
            base::Bstr name;
            pressmark->GetOutputProc(&step, &a, &b, name.Out());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pressmark->Stop();
        if (step != DVDOS_COMPLETE) state.SkipWithError("the build failed");
    }
}

void BM_FfmpegAndDvdauthor(benchmark::State& state)
{
    const std::string source = Source();
    for (auto _ : state) {
        testsupport::TempFolder temp;
        const std::string mpeg = temp.File("title.mpg");
        bool ok = testsupport::Ffmpeg({"-i", source, "-target", "ntsc-dvd", "-aspect", "4:3", "-b:v", "4800k",
                                       "-b:a", "320k", mpeg});
        base::ProcessOptions options;
        options.environment = {"VIDEO_FORMAT=NTSC"};
        ok = ok && base::RunProcess({"dvdauthor", "-o", temp.File("DVD"), "-t", mpeg}, options).exitCode == 0;
        ok = ok && base::RunProcess({"dvdauthor", "-o", temp.File("DVD"), "-T"}, options).exitCode == 0;
        if (!ok) state.SkipWithError("ffmpeg or dvdauthor failed");
    }
}

BENCHMARK(BM_PressmarkDvd)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FfmpegAndDvdauthor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    base::SetProgramFolder(DW_PROGRAM_FOLDER);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
