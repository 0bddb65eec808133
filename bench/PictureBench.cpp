// The picture library's YUV 4:2:0 to 32-bit conversion and back, and its bilinear
// 720x576 to 160x120 scale, each beside libswscale doing the same work, with
// the time ratio of each pair printed at the end.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "shared/ColorConvert.h"
#include "shared/Resample.h"

namespace {

// Times three picture operations twice each, once through the library's own functions and once
// through libswscale, on pictures of the same size and content. Each benchmark builds its buffers
// before the timing loop, so the loop holds only the conversion or scale and a barrier. Results
// pass through RatioReporter, which stores them by benchmark name while they run, and main prints
// the ratios afterwards. The two halves of a pair find each other only by the suffixes _Ours and
// _Swscale, so a renamed function drops its pair from the summary.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;

// A frame with some texture so that no path can shortcut flat input.
struct Frame {
    std::vector<BYTE> y = std::vector<BYTE>(kWidth * kHeight);
    std::vector<BYTE> u = std::vector<BYTE>(kWidth / 2 * kHeight / 2);
    std::vector<BYTE> v = std::vector<BYTE>(kWidth / 2 * kHeight / 2);

    Frame()
    {
        // Stays in the studio range 16 to 235: sample 31 gives 16 + 217 = 233, and sample 32 wraps
        // to 16 + 224 % 220 = 20. The added row number shifts the pattern from row to row.
        for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<BYTE>(16 + (i * 7 + i / kWidth) % 220);
        for (size_t i = 0; i < u.size(); ++i) {
            // U climbs from 16 to at most 239 while V falls from 240 to at least 17, so both stay
            // within the chroma range 16 to 240.
            u[i] = static_cast<BYTE>(16 + (i * 3) % 224);
            v[i] = static_cast<BYTE>(240 - (i * 5) % 224);
        }
    }
};

// One swscale context, freed when the benchmark ends.
class Scaler {
public:
    Scaler(int sw, int sh, AVPixelFormat from, int dw, int dh, AVPixelFormat to, int flags)
        : m_context(sws_getContext(sw, sh, from, dw, dh, to, flags, nullptr, nullptr, nullptr))
    {
    }
    // A copy would hold the same context pointer and free it a second time.
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;
    ~Scaler() { sws_freeContext(m_context); }
    SwsContext* Get() const { return m_context; }

private:
    SwsContext* m_context;
};

std::vector<BYTE> TexturedRgb32()
{
    std::vector<BYTE> rgb(static_cast<size_t>(kWidth) * 4 * kHeight);
    // The row number keeps rows from following one plain ramp: row 1 starts at byte 2880, where
    // 37440 + 1 masked to 8 bits is 65.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<BYTE>((i * 13 + i / (kWidth * 4)) & 0xFF);
    return rgb;
}

void BM_ConvertRgb32ToYuv420_Ours(benchmark::State& state)
{
    const std::vector<BYTE> dib = TexturedRgb32();
    Frame frame;
    // The planes only point into the frame's vectors, so the frame must outlive them and its
    // vectors must not be resized.
    const Yuv420Planes planes{frame.y.data(), frame.u.data(), frame.v.data(), kWidth, kWidth / 2, kWidth / 2};
    for (auto _ : state) {
        // This reads the DIB bottom-up, whereas the libswscale twin takes row 0 as the top. The
        // pictures come out mirrored vertically, but the amount of work compared is the same.
        Rgb32ToYuv420(planes, kWidth, kHeight, dib.data());
        benchmark::DoNotOptimize(frame.y.data());
    }
}

void BM_ConvertRgb32ToYuv420_Swscale(benchmark::State& state)
{
    const std::vector<BYTE> rgb = TexturedRgb32();
    Frame frame;
    // BGRA matches the DIB's byte order of blue, green, red, alpha. Source and destination sizes
    // are equal, so luma needs no resizing.
    Scaler scaler(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_POINT);
    const uint8_t* const src[1] = {rgb.data()};
    const int srcStride[1] = {kWidth * 4};
    uint8_t* const dst[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
    const int dstStride[3] = {kWidth, kWidth / 2, kWidth / 2};
    for (auto _ : state) {
        sws_scale(scaler.Get(), src, srcStride, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(frame.y.data());
    }
}

void BM_ConvertYuv420ToRgb32_Ours(benchmark::State& state)
{
    Frame frame;
    std::vector<BYTE> dib(static_cast<size_t>(kWidth) * 4 * kHeight);
    const Yuv420Planes planes{frame.y.data(), frame.u.data(), frame.v.data(), kWidth, kWidth / 2, kWidth / 2};
    for (auto _ : state) {
        // The fourth byte of each pixel is not written, so it keeps the zero the vector was filled
        // with.
        Yuv420ToRgb32(dib.data(), kWidth, kHeight, planes);
        benchmark::DoNotOptimize(dib.data());
    }
}

void BM_ConvertYuv420ToRgb32_Swscale(benchmark::State& state)
{
    Frame frame;
    std::vector<BYTE> rgb(static_cast<size_t>(kWidth) * 4 * kHeight);
    Scaler scaler(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT);
    const uint8_t* const src[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
    const int srcStride[3] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t* const dst[1] = {rgb.data()};
    const int dstStride[1] = {kWidth * 4};
    for (auto _ : state) {
        sws_scale(scaler.Get(), src, srcStride, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(rgb.data());
    }
}

void BM_Scale720x576To160x120_Ours(benchmark::State& state)
{
    std::vector<BYTE> src = TexturedRgb32();
    std::vector<BYTE> dst(static_cast<size_t>(kThumbWidth) * 4 * kThumbHeight);
    // Both rectangles span whole pictures, so the reduction is 720 / 160 = 4.5 across and 576 /
    // 120 = 4.8 down.
    const ImageRect from{src.data(), kWidth, kHeight, kWidth * 4, 32, 0, 0, kWidth, kHeight};
    const ImageRect to{dst.data(), kThumbWidth, kThumbHeight, kThumbWidth * 4, 32, 0, 0, kThumbWidth, kThumbHeight};
    for (auto _ : state) {
        ScaleRgb32(from, to, SCALE_BILINEAR);
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_Scale720x576To160x120_Swscale(benchmark::State& state)
{
    std::vector<BYTE> src = TexturedRgb32();
    std::vector<BYTE> dst(static_cast<size_t>(kThumbWidth) * 4 * kThumbHeight);
    Scaler scaler(kWidth, kHeight, AV_PIX_FMT_BGRA, kThumbWidth, kThumbHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR);
    const uint8_t* const from[1] = {src.data()};
    const int fromStride[1] = {kWidth * 4};
    uint8_t* const to[1] = {dst.data()};
    const int toStride[1] = {kThumbWidth * 4};
    for (auto _ : state) {
        sws_scale(scaler.Get(), from, fromStride, 0, kHeight, to, toStride);
        benchmark::DoNotOptimize(dst.data());
    }
}

// The adjusted time that RatioReporter stores is expressed in this unit, so both halves of a pair
// need the same one for their ratio to hold.
BENCHMARK(BM_ConvertYuv420ToRgb32_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertYuv420ToRgb32_Swscale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertRgb32ToYuv420_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertRgb32ToYuv420_Swscale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale720x576To160x120_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale720x576To160x120_Swscale)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so that the pairs can be compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Without the base call the usual console table would not be printed.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as mean or deviation are left out. With repetitions, the last one's
            // time overwrites the earlier ones under the same name.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void PrintRatios() const
    {
        for (const char* pair : {"BM_ConvertYuv420ToRgb32", "BM_ConvertRgb32ToYuv420", "BM_Scale720x576To160x120"}) {
            const auto ours = m_times.find(std::string(pair) + "_Ours");
            const auto theirs = m_times.find(std::string(pair) + "_Swscale");
            // A filter on the command line may leave half a pair unrun; such a pair is skipped, as
            // is a zero divisor.
            if (ours == m_times.end() || theirs == m_times.end() || theirs->second <= 0) continue;
            // Below 1 the library is faster: 300 against 400 microseconds prints 0.75.
            std::printf("%s: ours / libswscale = %.2f\n", pair, ours->second / theirs->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, since the map is filled as the benchmarks report.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
