// Time to make the ISO image of a 1 GB DVD-Video folder: the server's
// IISOMaker beside genisoimage -dvd-video -udf on the same folder, same disk.
// The folder is made once (FFmpeg + dvdauthor) and kept in the build folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Emberdisc.h"
#include "base/File.h"
#include "base/Process.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "com/Module.h"

namespace {

const std::string kData = DW_BENCH_DATA;
// Fifty clips of 21 MB come to about 1050 MB, which sets the size of the folder and so of both
// images.
constexpr int kCopies = 50; // ten-second noise clips of about 21 MB each

// True only when the program started and exited with code 0. Its captured output is printed only
// on failure.
bool Run(const std::vector<std::string>& argv)
{
    base::ProcessResult r = base::RunProcess(argv);
    if (!r.started || r.exitCode != 0) std::fprintf(stderr, "%s failed:\n%s\n", argv[0].c_str(), r.output.c_str());
    return r.started && r.exitCode == 0;
}

// Reads the folder once so that both contenders start from the page cache.
std::string WarmedUp(const std::string& dvd)
{
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dvd)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The last read of a file usually falls short, which sets the fail bit and ends the loop
        // although its bytes did arrive. A file of 2.5 MiB takes two full reads and one of half a
        // buffer.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {}
    }
    return dvd;
}

const std::string& DvdFolder()
{
    // The static initialiser runs once per process, so both benchmarks share its result. An empty
    // string, meaning failure, is kept as well and later calls do not try again.
    static const std::string folder = [] {
        std::string dvd = kData + "/dvd";
        // VIDEO_TS.IFO comes from the second dvdauthor run (-T), so finding it means that the
        // titles were authored before it.
        if (base::FileExists(dvd + "/VIDEO_TS/VIDEO_TS.IFO")) return WarmedUp(dvd);
        base::CreateDirectories(kData);
        std::string clip = kData + "/noise.mpg";
        if (!Run({"ffmpeg",
                  "-y",
                  "-nostdin",
                  "-loglevel",
                  "error",
                  "-f",
                  "lavfi",
                  "-i",
                  "nullsrc=s=720x480:r=30000/1001,geq=random(1)*255:128:128",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=48000",
                  "-t",
                  "10",
                  "-target",
                  "ntsc-dvd",
                  "-b:v",
                  "8000k",
                  "-maxrate",
                  "9000k",
                  clip})) {
            return std::string();
        }
        // dvdauthor takes its default video format from this variable, so it must be set before
        // either run.
        setenv("VIDEO_FORMAT", "NTSC", 1);
        std::vector<std::string> author = {"dvdauthor", "-o", dvd, "-t"};
        // dvdauthor reads a file named twice only once: each copy gets its own name.
        for (int i = 0; i < kCopies; ++i) {
            std::string copy = kData + "/noise" + std::to_string(i) + ".mpg";
            // Hard links give the clip fifty names without storing its data fifty times.
            std::filesystem::create_hard_link(clip, copy);
            author.push_back(copy);
        }
        bool ok = Run(author) && Run({"dvdauthor", "-o", dvd, "-T"});
        // The links go whether or not authoring worked, while noise.mpg itself stays.
        for (int i = 0; i < kCopies; ++i) base::RemoveFile(kData + "/noise" + std::to_string(i) + ".mpg");
        if (!ok) return std::string();
        return WarmedUp(dvd);
    }();
    return folder;
}

void Emberdisc(benchmark::State& state)
{
    com::ComPtr<IISOMaker> maker;
    // The server is created first, so a missing module skips the benchmark without building the
    // folder. Calling DvdFolder here also keeps its slow first run out of the timed loop.
    if (FAILED(com::CreateFromModule(std::string(DW_BIN_FOLDER) + "/Emberdisc.so", CLSID_KvBurn, nullptr, IID_IISOMaker,
                                     maker.OutVoid())) ||
        DvdFolder().empty()) {
        state.SkipWithError("no server or no folder");
        return;
    }
    std::string iso = kData + "/emberdisc.iso";
    base::Bstr folder(base::Utf8ToUtf16(DvdFolder())), file(base::Utf8ToUtf16(iso)), label(u"BENCH");
    for (auto _ : state) {
        if (FAILED(maker->MakeIso(folder.Get(), file.Get(), label.Get(), nullptr)))
            state.SkipWithError("MakeIso failed");
    }
    // Throughput counts image bytes written: three iterations of a 1 GB image count as 3 GB. The
    // size has to be read before the file is removed.
    state.SetBytesProcessed(state.iterations() * base::FileSize(iso));
    base::RemoveFile(iso);
}

void Genisoimage(benchmark::State& state)
{
    if (DvdFolder().empty()) {
        state.SkipWithError("no folder");
        return;
    }
    std::string iso = kData + "/genisoimage.iso";
    for (auto _ : state) {
        if (!Run({"genisoimage", "-quiet", "-dvd-video", "-udf", "-V", "BENCH", "-o", iso, DvdFolder()})) {
            state.SkipWithError("genisoimage failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * base::FileSize(iso));
    base::RemoveFile(iso);
}

} // namespace

// Wall-clock time makes the two comparable, since genisoimage works in a child process whose CPU
// time is not this thread's.
BENCHMARK(Emberdisc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Genisoimage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
