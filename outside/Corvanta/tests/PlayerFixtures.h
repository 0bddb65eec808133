// What the player's tests share: a host window and a message pump, players,
// views and sound chains made as the program makes them, a recorder of the
// player's notifications, a PulseAudio daemon with a null sink, and picture
// comparisons against FFmpeg's decode.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "Corvanta.h"
#include "com/ComPtr.h"
#include "testing/TestSupport.h"
#include "win32/Windows.h"

namespace playertest {

// Runs the message queue until `done` holds; false when it has not after
// `limit` seconds (a guard against hanging, not a measure).
bool PumpUntil(const std::function<bool()>& done, double limit = 30.0);
// Runs the message queue for a while.
void PumpFor(double seconds);

// A shown top-level window of width x height that hosts views.
class HostWindow {
public:
    HostWindow(int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND Handle() const { return m_wnd; }

private:
    HWND m_wnd = nullptr;
};

com::ComPtr<IMediaPlayer> NewPlayer();
com::ComPtr<IPlayerView> NewView(IMediaPlayer* player, HWND host, RECT rect);
// The decoder streams of a file, placed at its start (either may be null).
struct FileStreams {
    com::ComPtr<IMediaStream> video, audio;
};
FileStreams OpenStreams(const std::string& path);

// The sound chain the program builds in front of the player: audio stream ->
// volume stage -> fade stage -> the player's input.
struct SoundChain {
    com::ComPtr<IVolumeSetting> volume;
    com::ComPtr<IAudioFade> fade;
};
SoundChain AttachSound(IMediaPlayer* player, IMediaStream* audio);

// Every notification, with what the player answered inside the callback.
struct PlayerEvent {
    UINT code;
    WPARAM what;
    double position;
    INT state;
    double duration;
};
class EventLog {
public:
    explicit EventLog(IMediaPlayer* player);
    ~EventLog();
    std::vector<PlayerEvent> Events();
    bool Ended();

private:
    static void Callback(void* user, UINT code, WPARAM wParam, LPARAM lParam);
    IMediaPlayer* m_player;
    std::mutex m_lock;
    std::vector<PlayerEvent> m_events;
};

// Every frame of the file's video as FFmpeg decodes it, each packed YUV 4:2:0.
std::vector<std::vector<uint8_t>> FfmpegFrames(const std::string& path, int width, int height);

// The PSNR in dB of the luma of an RGB picture against the Y plane of a
// packed YUV 4:2:0 frame of the same size (99 for identical).
double LumaPsnr(const QImage& picture, const std::vector<uint8_t>& yuv);

// Sound tests: points the sound output at a server that does not exist, so
// that the machine counts as having no sound device. Call before any player
// is made.
void UseNoSoundDevice();

// A PulseAudio daemon of this test alone (its own folder and socket) with one
// null sink at 48000 Hz stereo, which the sound output uses, and a recorder of
// what the sink plays. Started by the constructor, stopped by the destructor.
class NullSink {
public:
    static constexpr int kRate = 48000;
    NullSink();
    ~NullSink();
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;
    // False when the daemon could not be started here.
    bool Running() const { return m_daemon > 0; }
    void StartRecording();
    // Interleaved stereo samples played since StartRecording.
    std::vector<int16_t> StopRecording();

private:
    testsupport::TempFolder m_folder;
    int m_daemon = -1;
    int m_recorder = -1;
};

} // namespace playertest
