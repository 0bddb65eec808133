// Ten seconds of a 720x480 menu page entering with a fade, rendered by the
// engine, beside the decoding of a 720x480 MPEG-2 file of ten seconds by the
// editing platform (FFmpeg) in the same run. Frames per second in the
// counters.
#include <benchmark/benchmark.h>

#include "Corvanta.h"
#include "testing/MenuModelDouble.h"
#include "Reelforge.h"
#include "base/Bstr.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Process.h"
#include "base/WString.h"
#include "com/Module.h"

namespace {

using testsupport::MenuPageDouble;

// NTSC rate, about 29.97 frames per second. The FFmpeg test file uses the same 30000/1001, so ten
// seconds is about 300 frames on both sides.
constexpr double kRate = 30000.0 / 1001.0;

// Drains the stream from its current position and returns the number of samples. It reads before
// it steps, so the first sample counts. Any MoveNext answer but 1, a failure code included, ends
// the loop, as does a null sample.
int PullAll(IMediaStream* stream)
{
    int frames = 0;
    for (MediaSample* sample = stream->ReadSample(); sample;
         sample = stream->MoveNext() == 1 ? stream->ReadSample() : nullptr)
        ++frames;
    return frames;
}

// Engine, stream and page are set up once, outside the timed loop, so only starting the phase and
// rendering its frames is measured.
void MenuPageEnter(benchmark::State& state)
{
    com::ComPtr<IReelforge> engine;
    if (FAILED(com::CreateFromModule(base::ProgramFolder() + "/Reelforge.dll", CLSID_ReelforgeObj, nullptr,
                                     IID_IReelforge, engine.OutVoid()))) {
        state.SkipWithError("the engine did not load");
        return;
    }
    // A raw pointer because the engine owns the stream: DestroyVideoDecoder ends it, and a ComPtr
    // here would release it wrongly.
    IMediaStream* video = nullptr;
    engine->CreateVideoDecoderEx(720, 480, kRate, DVDVST_NTSC, &video);
    ARGB shade[3] = {0x00400000, 0x00004000, 0x00000040};
    auto page = MenuPageDouble::Standard(720, 480, shade);
    page->transition = u"0";
    // Milliseconds, so each iteration renders ten seconds.
    page->durations[MST_ENTER] = 10000;
    int frames = 0;
    for (auto _ : state) {
        // The previous iteration ran the stream to its end; this call starts the phase again at
        // its first frame.
        engine->PlayMenuPage(static_cast<IMenuPage*>(page.Get()), MST_ENTER, nullptr, nullptr, 0);
        frames += PullAll(video);
    }
    // The total over all iterations, which kIsRate divides by the elapsed time.
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    engine->DestroyVideoDecoder();
}
BENCHMARK(MenuPageEnter)->Unit(benchmark::kMillisecond)->UseRealTime();

void FfmpegDecode(benchmark::State& state)
{
    const std::string folder = base::MakeTempFolder("menubench");
    const std::string file = folder + "/ten.mpg";
    const auto made = base::RunProcess({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                        "testsrc=size=720x480:rate=30000/1001:duration=10", "-c:v", "mpeg2video",
                                        "-q:v", "4", file});
    com::ComPtr<IStockwell> factory;
    com::ComPtr<IMediaResource> resource;
    com::ComPtr<IMediaStreamFactory> streams;
    // The checks stop at the first failure, so no factory is created when ffmpeg made no file.
    if (made.exitCode != 0 || FAILED(CreateResourceInstance(factory.Out())) ||
        FAILED(factory->CreateMediaResource(base::Bstr(base::Utf8ToUtf16(file)).Get(), resource.Out())) ||
        FAILED(factory->GetMediaStreamFactory(streams.Out()))) {
        state.SkipWithError("no 720x480 file to decode");
        base::RemoveTree(folder);
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        // A new stream for each iteration starts at the first frame again, so opening the decoder
        // is part of the measured time.
        com::ComPtr<IMediaStream> video;
        streams->CreateStreams(resource.Get(), nullptr, video.Out());
        if (video) frames += PullAll(video.Get());
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    base::RemoveTree(folder);
}
BENCHMARK(FfmpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
