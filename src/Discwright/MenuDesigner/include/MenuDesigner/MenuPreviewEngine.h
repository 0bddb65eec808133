// The menu preview's player and clock on the real servers: the frame engine
// of the program folder composes the menu pages and decodes the titles into
// its two streams, and the program's preview player shows them in a host
// panel; the clock runs on GUI timers.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "MenuDesigner/MenuPreview.h"
#include "shared/MediaStream.h"
#include "vcl/Controls.h"

struct IReelforge;
namespace project {
class TMediaPlayer;
}

namespace menudesign {

// The engine's menu frame at 15 frames per second, its sound at 44.1 kHz stereo.
inline constexpr double kPreviewFrameRate = 15.0;
inline constexpr int kPreviewSampleRate = 44100;

class TMenuPreviewEngine : public MenuPreviewPlayer {
public:
    // Loads the frame engine from the program folder and puts a player view
    // into `host`'s client area. Without the engine, its decoders or the
    // platform's player, Available() is false and nothing plays.
    TMenuPreviewEngine(vcl::TWinControl* host, int aspect);
    ~TMenuPreviewEngine() override;
    TMenuPreviewEngine(const TMenuPreviewEngine&) = delete;
    TMenuPreviewEngine& operator=(const TMenuPreviewEngine&) = delete;

    bool Available() const { return m_player != nullptr; }
    // The view that shows the streams, or null.
    project::TMediaPlayer* Player() const { return m_player.get(); }

    bool PlayMenuPage(IMenuPage* page, MenuStateType phase, IMenuPage* destinationPage, IMediaSrc* destinationSource,
                      LONGLONG startMs) override;
    bool PlayMediaSrc(IMediaSrc* source) override;
    State PlayState() const override;
    void Play() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    void Seek(double seconds, SeekMode mode) override;
    void Redraw() override;

private:
    void Release();

    com::ComPtr<IReelforge> m_engine;
    IMediaStream* m_video = nullptr; // the engine's; ended through it, never released
    IMediaStream* m_audio = nullptr;
    std::unique_ptr<project::TMediaPlayer> m_player;
};

// Whether a preview's frame engine is still alive: the main window opens
// the preview step only when none is.
bool MenuPreviewEngineAlive();

class TTimerPreviewClock : public MenuPreviewClock {
public:
    TTimerPreviewClock();
    ~TTimerPreviewClock() override;
    TTimerPreviewClock(const TTimerPreviewClock&) = delete;
    TTimerPreviewClock& operator=(const TTimerPreviewClock&) = delete;

    void StartWatchdog(std::function<void()> tick) override;
    void RunLater(int ms, std::function<void()> action) override;
    // Sleeps; the player's notices wait in the queue meanwhile.
    void Wait(int ms) override;

private:
    void OnTimer(vcl::TMessage& message);

    HWND m_window = nullptr;
    std::function<void()> m_watchdog;
    std::map<UINT_PTR, std::function<void()>> m_pending;
    UINT_PTR m_nextId = 2;
};

} // namespace menudesign
