// The player's sound: a thread that pulls the end of the caller's chain of
// audio stages, converts it to the default sound device's rate and channels
// through an audio-process stage and feeds a QAudioSink. The clock follows
// what the device has played. Without a device the thread ends at once, the
// clock runs on its own and the player plays silently (logged once).
#pragma once

#include <atomic>
#include <memory>

#include "Corvanta.h"
#include "com/ComPtr.h"
#include "PlayerClock.h"

class QAudioSink;
class QIODevice;
class QThread;

namespace corvanta {

class PlayerSound {
public:
    // Starts playing `input` from where it stands.
    PlayerSound(IMediaStream* input, PlayerClock& clock);
    // Stops at once, dropping what the device has not played yet.
    ~PlayerSound();
    PlayerSound(const PlayerSound&) = delete;
    PlayerSound& operator=(const PlayerSound&) = delete;

    // Everything played to the end, or nothing to play on.
    bool Done() const { return m_done; }

private:
    void Run();
    void PlayOn(QAudioSink& sink, QIODevice& device, int bytesPerFrame, int rate);

    PlayerClock& m_clock;
    com::ComPtr<IMediaStream> m_stream; // the audio-process stage's output
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};

} // namespace corvanta
