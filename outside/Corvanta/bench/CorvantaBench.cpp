// Decoding a 60 s 1280x720 H.264 file and scaling it to 720x480 through the
// platform's stream and scaler stage, against the ffmpeg command line doing
// the same work in the same run. Prints the ratio of the two times.
#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "Bindery.h"
#include "Corvanta.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/WString.h"
#include "com/ComPtr.h"

namespace {

// Seconds taken by the latest run of each side. They stay 0 when a command-line filter leaves that
// benchmark out.
double g_platformSeconds = 0.0;
double g_cliSeconds = 0.0;

// The first call encodes the file and later calls return the same path. The folder is declared
// first because the lambda that builds the path reads it.
const std::string& Source()
{
    static const std::string folder = base::MakeTempFolder("corvanta-bench");
    static const std::string path = [] {
        std::string p = folder + "/hd.mp4";
        base::RunProcess({"ffmpeg", "-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                          "testsrc2=size=1280x720:rate=25:duration=60", "-c:v", "libx264", "-preset", "veryfast",
                          "-pix_fmt", "yuv420p", p});
        return p;
    }();
    return path;
}

void PlatformDecodeAndScale(benchmark::State& state)
{
    com::ComPtr<IStockwell> stockwell;
    CreateResourceInstance(stockwell.Out());
    com::ComPtr<IMediaStreamFactory> factory;
    stockwell->GetStreamFactory(factory.Out());
    base::Bstr path(base::Utf8ToUtf16(Source()));
    // Each pass times opening, building the chain and reading to the end; the stockwell and
    // factory objects above are left out. The source holds 60 x 25 = 1500 frames, which gives a
    // check on the frames counter.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        com::ComPtr<IAVResource> resource;
        stockwell->OpenAVResource(path.Get(), resource.Out());
        com::ComPtr<IMediaStream> video;
        factory->CreateStreams(resource.Get(), nullptr, video.Out());
        com::ComPtr<IVideoScaler> scaler;
        KvCreateInstance(CLSID_VideoScalerObj, nullptr, 0, IID_IVideoScaler, scaler.OutVoid());
        scaler->SetParameterB(4);
        scaler->SetOutputSize(720, 480);
        com::ComPtr<IVideoInput> input;
        scaler->QueryInterface(IID_IVideoInput, input.OutVoid());
        input->SetInput(video.Get());
        com::ComPtr<IVideoOutput> output;
        scaler->QueryInterface(IID_IVideoOutput, output.OutVoid());
        com::ComPtr<IMediaStream> out;
        output->GetOutputStream(out.Out());
        int64_t frames = 0;
        // The first sample is read without a MoveNext; after that, each MoveNext must return 1
        // before the next read. A null sample also ends the count.
        for (MediaSample* s = out->ReadSample(); s; s = out->MoveNext() == 1 ? out->ReadSample() : nullptr) ++frames;
        // The clock is read before the stream objects go out of scope, so their release is not
        // timed.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["frames"] = double(frames);
        g_platformSeconds = seconds;
    }
}
BENCHMARK(PlatformDecodeAndScale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void FfmpegCommandLine(benchmark::State& state)
{
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The null output discards the scaled frames, so no encoding or file writing is added to
        // the time.
        base::RunProcess(
            {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", Source(), "-s", "720x480", "-an", "-f", "null", "-"});
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_cliSeconds = seconds;
    }
}
BENCHMARK(FfmpegCommandLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Source is also called inside the timed part of the ffmpeg benchmark, so the file has to
    // exist before the benchmarks run.
    Source();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The check avoids a division by zero when the ffmpeg benchmark did not run. For example, 3.0
    // s against 2.5 s prints 1.20.
    if (g_cliSeconds > 0)
        std::printf("platform / ffmpeg time ratio: %.2f (goal: at most 1.2)\n", g_platformSeconds / g_cliSeconds);
    base::RemoveTree(base::FolderOf(Source()));
    return 0;
}
