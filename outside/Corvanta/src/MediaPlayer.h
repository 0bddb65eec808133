// The media player (MediaPlayerObj): views fed from the player's threads,
// sound through the sound device, position notifications.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Corvanta.h"
#include "PlayerView.h"
#include "com/Server.h"

namespace corvanta {

class PlaybackRun;
class PlayerClock;

// The class factory's creator of MediaPlayerObj.
HRESULT CreateMediaPlayer(IUnknown* outer, REFIID iid, void** ppv);

class MediaPlayer final : public com::Object<IMediaPlayer, IPlayerViewMgr, IAudioInput> {
public:
    MediaPlayer();
    ~MediaPlayer() override;

    HRESULT SetNotifyCallback(PlayerNotifyCallback callback, void* user) override;
    HRESULT GetViewManager(IPlayerViewMgr** manager) override;
    HRESULT GetDuration(DOUBLE* seconds) override;
    HRESULT GetPlayState(INT* state) override;
    HRESULT GetPosition(DOUBLE* seconds) override;
    HRESULT Play() override;
    HRESULT Pause() override;
    HRESULT Resume() override;
    HRESULT Stop() override;
    HRESULT Seek(DOUBLE seconds, INT mode) override;
    HRESULT NextFrame() override;
    HRESULT Redraw(INT view) override;
    HRESULT SaveSnapshot(const SnapshotSettings* settings, BSTR path) override;

    HRESULT CreateView(HWND parent, const RECT* rect, IPlayerView** view) override;
    HRESULT GetViewCount(INT* count) override;

    HRESULT SetInput(IMediaStream* upstream) override;

    // A view's SetStream.
    HRESULT AttachStream(PlayerView* view, IMediaStream* stream, INT flag);

    // Called by the playback threads --------------------------------------
    void SetPlayedPosition(double seconds) { m_position = seconds; }
    // The media has played to its end: stopped at `seconds`, then the end event.
    void Finished(double seconds);
    void Notify(WPARAM what, double seconds);

protected:
    void* FindInterface(REFIID iid) override;

private:
    PlayerView* MainView() const;
    bool HasStreams() const;
    void RefreshDuration();
    void EndRun();
    void StartRun(double from);
    double Clamped(double seconds) const;

    std::recursive_mutex m_control; // the operations, one at a time
    std::vector<com::ComPtr<PlayerView>> m_views;
    com::ComPtr<IMediaStream> m_audio;
    std::unique_ptr<PlaybackRun> m_run;

    std::mutex m_callbackLock;
    PlayerNotifyCallback m_callback = nullptr;
    void* m_user = nullptr;

    // Read without locks, also from inside the callback.
    std::atomic<INT> m_state{PLAYER_STOPPED};
    std::atomic<double> m_position{0.0};
    std::atomic<double> m_duration{0.0};
    // The clock of the playback under way (null when none), for the live position.
    std::atomic<std::shared_ptr<PlayerClock>> m_clock;
};

} // namespace corvanta
