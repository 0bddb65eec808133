/*
 * Drives the player through its COM interfaces: it builds views and sound chains, runs the message
 * queue while a test waits, and logs what the player reports. It also starts and stops the
 * PulseAudio programs that stand behind the sound tests, and measures pictures against ffmpeg's
 * decode. The sound output is chosen through PULSE_SERVER in the process environment, so
 * UseNoSoundDevice or a NullSink has to come before the player is made. Most helpers report a
 * failed call as a non-fatal failure and return what they have.
 */
#include "PlayerFixtures.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Bindery.h"
#include "Fixtures.h"
#include "base/File.h"
#include "win32/Surface.h"

extern char** environ;

namespace playertest {

namespace {

using Clock = std::chrono::steady_clock;

// Registers the window class once, on the first call, after making sure the application object
// exists. The gray brush fills windows of this class with 128, 128, 128, which the tests can tell
// from a view's black borders.
LPCWSTR HostClass()
{
    static const bool registered = [] {
        win32::EnsureApplication();
        WNDCLASSW wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PlayerTestHost";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return u"PlayerTestHost";
}

// The interface is named twice, as T and as iid, and the two must agree because OutVoid drops the
// type.
template <typename T>
com::ComPtr<T> Create(REFCLSID clsid, REFIID iid)
{
    com::ComPtr<T> p;
    EXPECT_EQ(KvCreateInstance(clsid, nullptr, 0, iid, p.OutVoid()), S_OK);
    return p;
}

// Links `upstream` into the stage `stage` and returns the stage's output.
com::ComPtr<IMediaStream> Chain(IUnknown* stage, IMediaStream* upstream)
{
    com::ComPtr<IAudioInput> in;
    com::ComPtr<IAudioOutput> out;
    EXPECT_EQ(stage->QueryInterface(IID_IAudioInput, in.OutVoid()), S_OK);
    EXPECT_EQ(stage->QueryInterface(IID_IAudioOutput, out.OutVoid()), S_OK);
    EXPECT_EQ(in->SetInput(upstream), S_OK);
    com::ComPtr<IMediaStream> stream;
    EXPECT_EQ(out->GetOutputStream(stream.Out()), S_OK);
    return stream;
}

// Starts a program with its output in `output` and extra environment
// entries; the process id, or -1.
int Spawn(const std::vector<std::string>& argv, const std::string& output, const std::vector<std::string>& env = {})
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The caller's entries go in front of the inherited ones, so where a name such as HOME occurs
    // twice a search from the front finds the new value.
    std::vector<std::string> entries(env);
    for (char** e = environ; *e; ++e) entries.emplace_back(*e);
    // Pointers are taken only once the list has its final size; growing it later would move the
    // strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number instead of setting errno. Success means the process was
    // started, not that it keeps running, so a caller needs its own sign that the program is
    // ready.
    return rc == 0 ? pid : -1;
}

// Waits for the process to exit, so it leaves no zombie and has finished writing its output by the
// return. Setting pid to -1 makes a second call do nothing, which lets ~NullSink follow
// StopRecording.
void End(int& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, double limit)
{
    auto until = Clock::now() + std::chrono::duration<double>(limit);
    // The condition is tested before the time limit, so one that already holds gives true even
    // with a limit of 0. The queue is emptied between tests, and the thread sleeps only when no
    // message came.
    while (!done()) {
        if (Clock::now() > until) return false;
        MSG msg;
        bool any = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void PumpFor(double seconds)
{
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    // The limit lies a second past the end time, so the wait normally ends through the condition.
    PumpUntil([&] { return Clock::now() >= until; }, seconds + 1.0);
}

HostWindow::HostWindow(int width, int height)
{
    // A popup without a border has a client area of exactly width x height, so view rectangles can
    // be given in those coordinates. WS_CLIPCHILDREN keeps the gray background from being painted
    // over the views.
    m_wnd = CreateWindowExW(0, HostClass(), u"Player test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                            height, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(m_wnd, nullptr);
}

HostWindow::~HostWindow()
{
    if (m_wnd) DestroyWindow(m_wnd);
}

com::ComPtr<IMediaPlayer> NewPlayer()
{
    return Create<IMediaPlayer>(CLSID_MediaPlayerObj, IID_IMediaPlayer);
}

com::ComPtr<IPlayerView> NewView(IMediaPlayer* player, HWND host, RECT rect)
{
    com::ComPtr<IPlayerViewMgr> manager;
    EXPECT_EQ(player->GetViewManager(manager.Out()), S_OK);
    com::ComPtr<IPlayerView> view;
    EXPECT_EQ(manager->CreateView(host, &rect, view.Out()), S_OK);
    return view;
}

FileStreams OpenStreams(const std::string& path)
{
    com::ComPtr<IMediaStreamFactory> factory;
    EXPECT_EQ(fixtures::Stockwell()->GetStreamFactory(factory.Out()), S_OK);
    FileStreams s;
    // The factory takes audio before video, the reverse of the order in FileStreams.
    EXPECT_EQ(factory->CreateStreams(fixtures::OpenAV(path).Get(), s.audio.Out(), s.video.Out()), S_OK);
    return s;
}

// The stages are linked from the source towards the player, since a stage's output is needed as
// the next one's input. The streams between them are local; the caller gets the two control
// interfaces.
SoundChain AttachSound(IMediaPlayer* player, IMediaStream* audio)
{
    SoundChain chain;
    chain.volume = Create<IVolumeSetting>(CLSID_VolumeSettingObj, IID_IVolumeSetting);
    chain.fade = Create<IAudioFade>(CLSID_AudioFadeObj, IID_IAudioFade);
    com::ComPtr<IMediaStream> loud = Chain(chain.volume.Get(), audio);
    com::ComPtr<IMediaStream> faded = Chain(chain.fade.Get(), loud.Get());
    com::ComPtr<IAudioInput> input;
    EXPECT_EQ(player->QueryInterface(IID_IAudioInput, input.OutVoid()), S_OK);
    EXPECT_EQ(input->SetInput(faded.Get()), S_OK);
    return chain;
}

// Keeps a plain pointer to the player and gives it this object's address, so the player must
// outlive the log and the log cannot be moved while registered.
EventLog::EventLog(IMediaPlayer* player) : m_player(player)
{
    EXPECT_EQ(player->SetNotifyCallback(&EventLog::Callback, this), S_OK);
}

EventLog::~EventLog()
{
    m_player->SetNotifyCallback(nullptr, nullptr);
}

void EventLog::Callback(void* user, UINT code, WPARAM wParam, LPARAM lParam)
{
    auto* log = static_cast<EventLog*>(user);
    // A zero lParam is logged as position -1. State and duration start at -1 too, which stays in
    // the event if the player writes no answer.
    PlayerEvent e{code, wParam, lParam ? *reinterpret_cast<const double*>(lParam) : -1.0, -1, -1.0};
    log->m_player->GetPlayState(&e.state);
    log->m_player->GetDuration(&e.duration);
    // The lock is taken after the player was asked, so no call into the player is made while
    // holding it.
    std::lock_guard<std::mutex> lock(log->m_lock);
    log->m_events.push_back(e);
}

std::vector<PlayerEvent> EventLog::Events()
{
    // Returns a copy made under the lock, so a test can walk it while more events arrive.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
}

bool EventLog::Ended()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& e : m_events)
        if (e.what == PLAYER_POSITION_END) return true;
    return false;
}

std::vector<std::vector<uint8_t>> FfmpegFrames(const std::string& path, int width, int height)
{
    testsupport::TempFolder scratch;
    std::string out = scratch.File("frames.yuv");
    std::vector<uint8_t> bytes;
    bool ok = testsupport::Ffmpeg({"-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "yuv420p", out});
    if (!ok || !base::ReadFileBytes(out, bytes)) ADD_FAILURE() << "no reference frames of " << path;
    // Raw video has no frame marks, so the given size must be the file's own, even and above zero.
    // At 160x120 a frame is 28800 bytes; an incomplete one at the end is dropped.
    size_t size = size_t(width) * height * 3 / 2;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
    return frames;
}

double LumaPsnr(const QImage& picture, const std::vector<uint8_t>& yuv)
{
    int w = picture.width(), h = picture.height();
    // A reference that is too short, such as an empty one after a failed decode, scores 0 and so
    // misses a threshold. Just the first w * h bytes are read, so the chroma planes may be left
    // out.
    if (yuv.size() < size_t(w) * h) return 0;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            QRgb p = picture.pixel(x, y);
            // BT.601 studio-range luma, as FFmpeg's decode gives it.
            double luma = 16.0 + (65.481 * qRed(p) + 128.553 * qGreen(p) + 24.966 * qBlue(p)) / 255.0;
            double d = luma - yuv[size_t(y) * w + x];
            sum += d * d;
        }
    }
    double mse = sum / (double(w) * h);
    // A mean squared error of 65.025, about 8 levels per pixel, gives 30 dB. An error of 0 would
    // divide by zero, hence the fixed 99.
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void UseNoSoundDevice()
{
    static testsupport::TempFolder nowhere;
    setenv("PULSE_SERVER", ("unix:" + nowhere.File("no-server")).c_str(), 1);
}

NullSink::NullSink()
{
    const std::string& dir = m_folder.Path();
    std::string socket = m_folder.File("native");
    m_daemon = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                      "--load=module-null-sink sink_name=nulls rate=48000 channels=2",
                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
                     m_folder.File("daemon.log"), {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "XDG_CONFIG_HOME=" + dir});
    // The daemon counts as up once its socket file exists. If that takes over 10 seconds, End sets
    // m_daemon to -1, Running() becomes false and PULSE_SERVER is left as it was.
    bool up = m_daemon > 0 && PumpUntil([&] { return std::filesystem::exists(socket); }, 10.0);
    if (!up) {
        End(m_daemon);
        return;
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
}

NullSink::~NullSink()
{
    // The recorder is a client of the daemon, so it goes first.
    End(m_recorder);
    End(m_daemon);
}

void NullSink::StartRecording()
{
    m_recorder = Spawn({"parec", "-d", "nulls.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                        "--latency-msec=20"},
                       m_folder.File("recorded.pcm"));
    ASSERT_GT(m_recorder, 0);
    // The monitor hands out silence while nothing plays: once some has come,
    // the recorder hears everything that follows.
    std::string file = m_folder.File("recorded.pcm");
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::error_code error;
            // On an error file_size returns the largest value, which would pass the size test, so
            // the error is checked as well. 4096 bytes are 1024 stereo samples, about 21 ms.
            return std::filesystem::file_size(file, error) >= 4096 && !error;
        },
        10.0));
}

std::vector<int16_t> NullSink::StopRecording()
{
    // The recorder has to exit before the file is read, or its last samples could be missing. The
    // result starts with the silence recorded before playing began.
    End(m_recorder);
    std::vector<uint8_t> bytes;
    base::ReadFileBytes(m_folder.File("recorded.pcm"), bytes);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace playertest
