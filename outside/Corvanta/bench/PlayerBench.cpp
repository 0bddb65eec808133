// The media player playing 6 s of 1080p H.264 with sound, as the video edit
// dialog uses it: the main view shows the file, a second view the processed
// picture (a second decoder through the scaler stage at 720x480). The process
// is held to two cores. Reports the CPU share of those two cores and how many
// of the file's frames each view painted (1.0: every frame on time).
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>

#include "Bindery.h"
#include "Corvanta.h"
#include "base/File.h"
#include "base/Process.h"
#include "base/WString.h"
#include "com/ComPtr.h"
#include "win32/Surface.h"
#include "win32/Windows.h"

namespace {

// Must match the duration and rate given to ffmpeg in Source: 6 x 25 = 150 frames is what the
// painted shares are measured against.
constexpr double kSeconds = 6.0;
constexpr double kRate = 25.0;
constexpr int kCores = 2;

const std::string& Source()
{
    static const std::string folder = base::MakeTempFolder("corvanta-player-bench");
    static const std::string path = [] {
        std::string p = folder + "/full-hd.mp4";
        base::RunProcess({"ffmpeg",
                          "-y",
                          "-nostdin",
                          "-loglevel",
                          "error",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc2=size=1920x1080:rate=25:duration=6",
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=frequency=440:sample_rate=48000:duration=6",
                          "-c:v",
                          "libx264",
                          "-preset",
                          "veryfast",
                          "-pix_fmt",
                          "yuv420p",
                          "-c:a",
                          "aac",
                          "-ac",
                          "2",
                          p});
        return p;
    }();
    return path;
}

// User plus system time of the whole process, so the work of decoder threads counts too, but that
// of child processes does not. 2 s and 500000 microseconds become 2.5.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// OutVoid drops the type, so the caller must pass the interface id that belongs to T.
template <typename T>
com::ComPtr<T> Create(REFCLSID clsid, REFIID iid)
{
    com::ComPtr<T> p;
    KvCreateInstance(clsid, nullptr, 0, iid, p.OutVoid());
    return p;
}

// Counts the paints of each view window.
std::atomic<int> g_paints[2];
// The window procedures that the counting ones replace, by view index; View fills them in.
WNDPROC g_procs[2];
// The index is a template argument because a window procedure has no parameter for it: each N
// gives a separate function with its own counter. Every WM_PAINT counts, including one not caused
// by a new frame, so a share can exceed 1.0.
template <int N>
LRESULT Counting(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) ++g_paints[N];
    return CallWindowProcW(g_procs[N], wnd, message, wParam, lParam);
}

struct Streams {
    com::ComPtr<IMediaStream> audio, video;
};
// Each call opens the file anew, so two calls give streams that are read independently of each
// other.
Streams Open(IStockwell* stockwell)
{
    com::ComPtr<IMediaStreamFactory> factory;
    stockwell->GetStreamFactory(factory.Out());
    com::ComPtr<IAVResource> resource;
    stockwell->OpenAVResource(base::Bstr(base::Utf8ToUtf16(Source())).Get(), resource.Out());
    Streams s;
    factory->CreateStreams(resource.Get(), s.audio.Out(), s.video.Out());
    return s;
}

com::ComPtr<IMediaStream> Processed(IMediaStream* video)
{
    auto scaler = Create<IVideoScaler>(CLSID_VideoScalerObj, IID_IVideoScaler);
    scaler->SetParameterA(1);
    scaler->SetOutputSize(720, 480);
    com::ComPtr<IVideoInput> in;
    scaler->QueryInterface(IID_IVideoInput, in.OutVoid());
    in->SetInput(video);
    com::ComPtr<IMediaStream> out;
    // The stream is another interface of the scaler object itself, so by COM reference counting
    // the returned pointer keeps the scaler alive after the local one is released.
    scaler->QueryInterface(IID_IMediaStream, out.OutVoid());
    return out;
}

// Both views fit in the 1000 x 400 client area, since they reach at most x = 970 and y = 360.
// WS_CLIPCHILDREN keeps the host from painting over them.
HWND Host()
{
    WNDCLASSW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PlayerBenchHost";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"PlayerBenchHost", u"Player", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1000, 400,
                           nullptr, nullptr, nullptr, nullptr);
}

// Creates a view on the host, gives it its stream and puts the counting procedure in front of the
// view's own. The index n must equal the template argument of counting, or messages would be
// passed to the other view's procedure.
com::ComPtr<IPlayerView> View(IMediaPlayer* player, HWND host, RECT rect, IMediaStream* stream, INT flag, int n,
                              WNDPROC counting)
{
    com::ComPtr<IPlayerViewMgr> manager;
    player->GetViewManager(manager.Out());
    com::ComPtr<IPlayerView> view;
    manager->CreateView(host, &rect, view.Out());
    view->SetStream(stream, flag);
    HWND wnd = nullptr;
    view->GetWindow(&wnd);
    // The call returns the procedure it replaces, which Counting needs for passing messages on.
    g_procs[n] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting)));
    return view;
}

void PlayFullHdWithProcessedView(benchmark::State& state)
{
    win32::EnsureApplication();
    com::ComPtr<IStockwell> stockwell;
    CreateResourceInstance(stockwell.Out());
    for (auto _ : state) {
        HWND host = Host();
        auto player = Create<IMediaPlayer>(CLSID_MediaPlayerObj, IID_IMediaPlayer);
        Streams file = Open(stockwell.Get());
        // The processed view gets its own streams, so the two views do not take samples from each
        // other. Only the sound of the first set is played.
        Streams second = Open(stockwell.Get());
        com::ComPtr<IMediaStream> processed = Processed(second.video.Get());
        auto main = View(player.Get(), host, RECT{0, 0, 640, 360}, file.video.Get(), PLAYER_VIEW_MAIN, 0, &Counting<0>);
        auto output = View(player.Get(), host, RECT{650, 0, 970, 240}, processed.Get(), PLAYER_VIEW_SECOND, 1,
                           &Counting<1>);
        com::ComPtr<IAudioInput> input;
        player->QueryInterface(IID_IAudioInput, input.OutVoid());
        input->SetInput(file.audio.Get());
        // Static, because the callback is a lambda without captures and could not reach an
        // ordinary local. It is therefore reset on each pass, and it is atomic in case the notice
        // comes from another thread.
        static std::atomic<bool> ended;
        ended = false;
        player->SetNotifyCallback(
            [](void*, UINT, WPARAM what, LPARAM) {
                if (what == PLAYER_POSITION_END) ended = true;
            },
            nullptr);
        // Cleared just before the start, so paints during set-up are not counted.
        g_paints[0] = g_paints[1] = 0;

        double cpu = CpuSeconds();
        auto start = std::chrono::steady_clock::now();
        player->Play();
        MSG msg;
        // Paint messages reach the views only through this dispatching, so without it nothing
        // would be counted. The short sleep keeps the loop from spinning, which would add to the
        // measured CPU time. Only the end notice from the player leaves the loop.
        while (!ended) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = CpuSeconds() - cpu;
        state.SetIterationTime(wall);
        // 3 s of CPU time in 6 s of wall time on 2 cores gives 3 / 6 / 2 = 0.25.
        state.counters["cpu_share_of_2_cores"] = cpu / wall / kCores;
        // 150 paints give 150 / (6 x 25) = 1.0, and 120 give 0.8.
        state.counters["main_frames_painted"] = g_paints[0] / (kSeconds * kRate);
        state.counters["processed_frames_painted"] = g_paints[1] / (kSeconds * kRate);
        std::printf(
            "1080p with processed view: %.1f s wall, CPU share %.0f %% of %d cores, painted %.0f %% / %.0f %% of "
            "the frames\n",
            wall, 100.0 * cpu / wall / kCores, kCores, 100.0 * g_paints[0] / (kSeconds * kRate),
            100.0 * g_paints[1] / (kSeconds * kRate));
        // Playback stops while the view windows still exist; destroying the host also destroys its
        // child windows.
        player->Stop();
        DestroyWindow(host);
    }
}
BENCHMARK(PlayFullHdWithProcessedView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Lets the benchmark run without a screen. It must come before EnsureApplication, as Qt reads
    // the variable when its application object is made.
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (int c = 0; c < kCores; ++c) CPU_SET(c, &cores);
    // Process id 0 means the calling thread. Threads started later inherit the mask, so this has
    // to come before any player or decoder thread exists.
    sched_setaffinity(0, sizeof(cores), &cores);
    // Encodes the file up front, so that work stays out of the benchmark run.
    Source();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
