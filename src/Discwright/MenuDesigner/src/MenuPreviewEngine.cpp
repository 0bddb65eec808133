/*
 * Drives the media engine that plays menu pages and clips on a preview panel, and supplies a
 * window timer as the preview's clock. The constructor builds a chain of engine object, video
 * decoder, audio decoder and player, and stops at the first link that fails; the player comes
 * last, so its presence means the whole chain stands. Playback and seek calls do nothing without
 * it. Release takes the chain down from the player backwards. The clock serves a repeating
 * watchdog and one-shot delayed actions through one window, told apart by timer id.
 */
#include "MenuDesigner/MenuPreviewEngine.h"

#include <atomic>

#include "Latchkit.h"
#include "LxControls/KvLogFile.h"
#include "LxControls/WideFileUtils.h"
#include "Project/MediaPlayer.h"
#include "Reelforge.h"
#include "base/Time.h"
#include "win32/Windows.h"

namespace menudesign {

namespace {

// Counts the objects that hold a loaded engine, even one whose decoders or player failed; Release
// takes back exactly what the constructor added.
std::atomic<int> liveEngines{0};

constexpr const char16_t* kEngineModule = u"Reelforge.dll";
// The module loader maps the name above to this file of the program folder.
constexpr const char16_t* kEngineFile = u"Reelforge.so";

} // namespace

bool MenuPreviewEngineAlive()
{
    return liveEngines.load() > 0;
}

// ---------------------------------------------------------------- TMenuPreviewEngine

TMenuPreviewEngine::TMenuPreviewEngine(vcl::TWinControl* host, int aspect)
{
    // Without the engine file the preview shows nothing, without a word.
    if (!lx::WideFileExists(lx::WideAppFilePath(kEngineFile))) return;
    if (FAILED(LkLoadComObjByPath(kEngineModule, CLSID_ReelforgeObj, IID_IReelforge, m_engine.OutVoid())) ||
        !m_engine) {
        lx::WriteLogLine(u"<TFrmMenuPreview> Intialize FIReelforge Failed");
        // An empty m_engine makes Release return early, so a failed load, which was never counted,
        // is not subtracted from liveEngines either.
        m_engine.Reset();
        return;
    }
    ++liveEngines;
    if (FAILED(m_engine->CreateVideoDecoder(1024, MenuFrameHeight(aspect), kPreviewFrameRate, &m_video)) || !m_video) {
        m_video = nullptr;
        return;
    }
    if (FAILED(m_engine->CreateAudioDecoder(kPreviewSampleRate, 2, &m_audio)) || !m_audio) {
        m_audio = nullptr;
        return;
    }
    RECT view{};
    GetClientRect(host->Handle(), &view);
    auto player = std::make_unique<project::TMediaPlayer>(view, host);
    if (!player->Available()) return;
    player->AllowFullScreenToggle = false;
    player->SetStreams(m_video, m_audio);
    m_player = std::move(player);
}

TMenuPreviewEngine::~TMenuPreviewEngine()
{
    Release();
}

void TMenuPreviewEngine::Release()
{
    // The player stops and lets go of both streams before the decoders behind them are destroyed.
    // A second call finds m_engine empty and changes nothing, so the destructor may follow an
    // explicit Release.
    if (m_player) {
        if (!m_player->IsStopped()) m_player->Stop();
        m_player->SetStreams(nullptr, nullptr);
        m_player.reset();
    }
    if (!m_engine) return;
    if (m_video) m_engine->DestroyVideoDecoder();
    if (m_audio) m_engine->DestroyAudioDecoder();
    m_video = m_audio = nullptr;
    m_engine.Reset();
    --liveEngines;
}

bool TMenuPreviewEngine::PlayMenuPage(IMenuPage* page, MenuStateType phase, IMenuPage* destinationPage,
                                      IMediaSrc* destinationSource, LONGLONG startMs)
{
    // m_engine needs no test of its own: the player is created after it and removed before it.
    return m_player && SUCCEEDED(m_engine->PlayMenuPage(page, phase, destinationPage, destinationSource, startMs));
}

bool TMenuPreviewEngine::PlayMediaSrc(IMediaSrc* source)
{
    return m_player && SUCCEEDED(m_engine->PlayMediaSrc(source));
}

MenuPreviewPlayer::State TMenuPreviewEngine::PlayState() const
{
    if (!m_player) return Stopped;
    switch (m_player->GetState()) {
    case PLAYER_PLAYING: return Playing;
    case PLAYER_PAUSED: return Paused;
    default: return Stopped;
    }
}

void TMenuPreviewEngine::Play()
{
    if (m_player) m_player->Play();
}

void TMenuPreviewEngine::Pause()
{
    if (m_player) m_player->Pause();
}

void TMenuPreviewEngine::Resume()
{
    if (m_player) m_player->Resume();
}

void TMenuPreviewEngine::Stop()
{
    if (m_player) m_player->Stop();
}

void TMenuPreviewEngine::Seek(double seconds, SeekMode mode)
{
    if (m_player) m_player->Seek(seconds, mode);
}

void TMenuPreviewEngine::Redraw()
{
    if (m_player) m_player->Redraw(-1);
}

// ---------------------------------------------------------------- TTimerPreviewClock

namespace {
constexpr UINT_PTR kWatchdogId = 1;
constexpr UINT kWatchdogMs = 1000;
} // namespace

TTimerPreviewClock::TTimerPreviewClock()
{
    m_window = vcl::AllocateHWnd([this](vcl::TMessage& m) { OnTimer(m); });
}

TTimerPreviewClock::~TTimerPreviewClock()
{
    KillTimer(m_window, kWatchdogId);
    // Actions still waiting are dropped without being run.
    for (const auto& [id, action] : m_pending) KillTimer(m_window, id);
    vcl::DeallocateHWnd(m_window);
}

void TTimerPreviewClock::StartWatchdog(std::function<void()> tick)
{
    // The first tick stays; later calls neither replace it nor restart the interval.
    if (m_watchdog) return;
    m_watchdog = std::move(tick);
    SetTimer(m_window, kWatchdogId, kWatchdogMs, nullptr);
}

void TTimerPreviewClock::RunLater(int ms, std::function<void()> action)
{
    // Ids share the window with the watchdog, so m_nextId must stay clear of kWatchdogId, or
    // OnTimer would take the action's timer for the watchdog's. A negative delay counts as 0.
    const UINT_PTR id = m_nextId++;
    m_pending[id] = std::move(action);
    SetTimer(m_window, id, static_cast<UINT>(ms < 0 ? 0 : ms), nullptr);
}

void TTimerPreviewClock::Wait(int ms)
{
    Sleep(static_cast<DWORD>(ms));
}

void TTimerPreviewClock::OnTimer(vcl::TMessage& message)
{
    if (message.Msg != WM_TIMER) {
        message.Result = DefWindowProcW(m_window, message.Msg, message.WParam, message.LParam);
        return;
    }
    const UINT_PTR id = message.WParam;
    if (id == kWatchdogId) {
        if (m_watchdog) m_watchdog();
        return;
    }
    // Windows timers repeat until killed, and this one must fire once.
    KillTimer(m_window, id);
    auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    // The action may queue the next one: it leaves the table first.
    std::function<void()> action = std::move(it->second);
    m_pending.erase(it);
    action();
}

} // namespace menudesign
