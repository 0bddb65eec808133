// Time to build the DVD of one 60-second 1280x720 H.264 title: the DVD output
// (the real frame engine and media source manager, the MPEG converter,
// dvdauthor) beside two anchors measured in the same run on the same file:
// the plain `ffmpeg -target ntsc-dvd` + dvdauthor, and the tuned recipe
// (ffmpeg decoding with 4 threads, encoding with 1) + dvdauthor. The rounds
// take the three in turn, so that all see the same load; the medians and
// their ratios come last, with the peak memory of each.
//
//   pressmark_bench [rounds]      (3 rounds when not given)
//   pressmark_bench --builds N    (our build only, N times in one process,
//                                  with the memory before and after each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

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
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30000/1001", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000", "-t", std::to_string(kSeconds), "-c:v", "libx264",
                             "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", file});
        return file;
    }();
    return path;
}

struct Figure {
    double seconds = 0;
    long peakKb = 0;  // peak resident memory of the work, 0 when unknown
    long beforeKb = 0; // resident memory as the work starts (ours only)
    long afterKb = 0;  // resident memory once the work is over (ours only)
    bool ok = false;
};

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A figure of /proc/self/status in kB ("VmHWM: %ld kB"); 0 when the system
// does not tell.
long StatusKb(const char* format)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, format, &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// The process's peak resident memory since the last ResetPeak.
long PeakKb()
{
    return StatusKb("VmHWM: %ld kB");
}

// The process's resident memory now.
long ResidentKb()
{
    return StatusKb("VmRSS: %ld kB");
}

// Brings the peak down to the present size.
void ResetPeak()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The DVD of the source through the server, in this process; the peak is the
// process's own during the build (the program's modules included).
Figure PressmarkDvd(testsupport::RealProgram& program)
{
    Figure figure;
    ResetPeak();
    testsupport::TempFolder temp, output;
    com::ComPtr<IWellspring> sources;
    com::CreateFromModule(program.Module("Wellspring.so"), CLSID_WellspringObj, nullptr, IID_IWellspring,
                          sources.OutVoid());
    if (!sources || !testsupport::AddFileSource(sources.Get(), Source())) return figure;
    auto menus = com::MakeObject<testsupport::MenuMgrDouble>();
    auto options = com::MakeObject<testsupport::OptionDouble>();
    com::ComPtr<IPressmark> pressmark;
    com::CreateFromModule(program.Module("Pressmark.so"), CLSID_PressmarkObj, nullptr, IID_IPressmark,
                          pressmark.OutVoid());
    pressmark->Initialize(sources.Get(), static_cast<IMenuMgr*>(menus.Get()),
                          static_cast<IProjectOption*>(options.Get()));
    figure.beforeKb = ResidentKb();
    const auto start = std::chrono::steady_clock::now();
    pressmark->Start(base::Bstr(base::Utf8ToUtf16(temp.Path() + "/")).Get(),
                     base::Bstr(base::Utf8ToUtf16(output.Path())).Get());
    PressmarkStep step = DVDOS_NONE;
    while (step != DVDOS_COMPLETE && step != DVDOS_ERROR) {
        INT a = 0, b = 0;
        base::Bstr name;
        pressmark->GetOutputProc(&step, &a, &b, name.Out());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    figure.seconds = Since(start);
    pressmark->Stop();
    figure.peakKb = PeakKb();
    figure.ok = step == DVDOS_COMPLETE;
    pressmark.Reset();
    sources.Reset();
    figure.afterKb = ResidentKb();
    return figure;
}

// ffmpeg with `decodeThreads` decoder threads (0: its own choice) and
// `encodeThreads` encoder threads (0: its own choice) under /usr/bin/time for
// its peak, then dvdauthor.
Figure FfmpegAndDvdauthor(int decodeThreads, int encodeThreads)
{
    Figure figure;
    testsupport::TempFolder temp;
    const std::string mpeg = temp.File("title.mpg");
    std::vector<std::string> command{"/usr/bin/time", "-f", "peak %M", "ffmpeg", "-v", "error", "-y"};
    if (decodeThreads > 0) command.insert(command.end(), {"-threads", std::to_string(decodeThreads)});
    command.insert(command.end(), {"-i", Source()});
    if (encodeThreads > 0) command.insert(command.end(), {"-threads", std::to_string(encodeThreads)});
    command.insert(command.end(), {"-target", "ntsc-dvd", "-aspect", "4:3", "-b:v", "4800k", "-b:a", "320k", mpeg});
    const auto start = std::chrono::steady_clock::now();
    const base::ProcessResult encoded = base::RunProcess(command);
    base::ProcessOptions options;
    options.environment = {"VIDEO_FORMAT=NTSC"};
    bool ok = encoded.exitCode == 0;
    ok = ok && base::RunProcess({"dvdauthor", "-o", temp.File("DVD"), "-t", mpeg}, options).exitCode == 0;
    ok = ok && base::RunProcess({"dvdauthor", "-o", temp.File("DVD"), "-T"}, options).exitCode == 0;
    figure.seconds = Since(start);
    const size_t at = encoded.output.rfind("peak ");
    if (at != std::string::npos) figure.peakKb = std::atol(encoded.output.c_str() + at + 5);
    figure.ok = ok;
    return figure;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Entry {
    const char* name;
    std::function<Figure()> run;
    std::vector<double> seconds;
    long peakKb = 0;
    long addedKb = 0; // most the build added to the resident memory it found (ours only)
};

// The process's own part of a figure: what it held as the build started and
// what the build added to that at its peak.
std::string OwnShare(const Figure& figure)
{
    if (figure.beforeKb == 0) return {};
    return "  (held before " + std::to_string(figure.beforeKb / 1024) + " MB, build adds " +
           std::to_string((figure.peakKb - figure.beforeKb) / 1024) + " MB)";
}

// Our build only, `builds` times in this process: the resident memory
// before and after each and the allocator's figures show whether memory
// stays behind from one build to the next.
int RepeatedBuilds(testsupport::RealProgram& program, int builds)
{
    for (int build = 1; build <= builds; ++build) {
        const Figure figure = PressmarkDvd(program);
        if (!figure.ok) {
            std::fprintf(stderr, "build %d failed\n", build);
            return 1;
        }
        const struct mallinfo2 heap = mallinfo2();
        std::printf("build %2d %6.2f s  resident before %4ld MB, peak %4ld MB, after %4ld MB;"
                    "  heap in use %6zu kB, held free %4zu MB\n",
                    build, figure.seconds, figure.beforeKb / 1024, figure.peakKb / 1024, figure.afterKb / 1024,
                    (heap.uordblks + heap.hblkhd) >> 10, heap.fordblks >> 20);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    base::SetProgramFolder(DW_PROGRAM_FOLDER);
    if (Source().empty()) return 1;
    testsupport::RealProgram program;
    if (argc > 2 && std::string(argv[1]) == "--builds") return RepeatedBuilds(program, std::max(1, std::atoi(argv[2])));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The floor: the program's modules loaded, the source added, no build yet.
    long floorKb = 0;
    std::vector<Entry> entries{
        {"pressmark", [&] { return PressmarkDvd(program); }, {}, 0},
        {"ffmpeg -target ntsc-dvd", [] { return FfmpegAndDvdauthor(0, 0); }, {}, 0},
        {"ffmpeg tuned (-threads 4 in, 1 out)", [] { return FfmpegAndDvdauthor(4, 1); }, {}, 0},
    };
    for (int round = 1; round <= rounds; ++round) {
        for (Entry& entry : entries) {
            const Figure figure = entry.run();
            if (floorKb == 0) floorKb = figure.beforeKb;
            if (!figure.ok) {
                std::fprintf(stderr, "%s failed\n", entry.name);
                return 1;
            }
            entry.seconds.push_back(figure.seconds);
            entry.peakKb = std::max(entry.peakKb, figure.peakKb);
            if (figure.beforeKb > 0) entry.addedKb = std::max(entry.addedKb, figure.peakKb - figure.beforeKb);
            std::printf("round %d  %-38s %7.2f s  peak %4ld MB%s\n", round, entry.name, figure.seconds,
                        figure.peakKb / 1024, OwnShare(figure).c_str());
            std::fflush(stdout);
        }
    }
    const double ours = Median(entries[0].seconds);
    std::printf("\nmedians of %d rounds (DVD of one %d s 1280x720 H.264 title):\n", rounds, kSeconds);
    for (const Entry& entry : entries)
        std::printf("  %-38s %7.2f s  peak %4ld MB (highest round)\n", entry.name, Median(entry.seconds),
                    entry.peakKb / 1024);
    std::printf("pressmark's process before its first build: %ld MB; a build added at most %ld MB\n",
                floorKb / 1024, entries[0].addedKb / 1024);
    std::printf("ratio to plain ffmpeg: %.2fx\n", ours / Median(entries[1].seconds));
    std::printf("ratio to tuned ffmpeg: %.2fx\n", ours / Median(entries[2].seconds));
    return 0;
}
