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
    if (FAILED(LkLoadComObjByPath(kEngineModule, CLSID_ReelforgeObj, IID_IReelforge, engine_.OutVoid())) || !engine_) {
        lx::WriteLogLine(u"<TFrmMenuPreview> Intialize FIReelforge Failed");
        engine_.Reset();
        return;
    }
    ++liveEngines;
    if (FAILED(engine_->CreateVideoDecoder(1024, MenuFrameHeight(aspect), kPreviewFrameRate, &video_)) || !video_) {
        video_ = nullptr;
        return;
    }
    if (FAILED(engine_->CreateAudioDecoder(kPreviewSampleRate, 2, &audio_)) || !audio_) {
        audio_ = nullptr;
        return;
    }
    RECT view{};
    GetClientRect(host->Handle(), &view);
    auto player = std::make_unique<project::TMediaPlayer>(view, host);
    if (!player->Available()) return;
    player->AllowFullScreenToggle = false;
    player->SetStreams(video_, audio_);
    player_ = std::move(player);
}

TMenuPreviewEngine::~TMenuPreviewEngine()
{
    Release();
}

void TMenuPreviewEngine::Release()
{
    if (player_) {
        if (!player_->IsStopped()) player_->Stop();
        player_->SetStreams(nullptr, nullptr);
        player_.reset();
    }
    if (!engine_) return;
    if (video_) engine_->DestroyVideoDecoder();
    if (audio_) engine_->DestroyAudioDecoder();
    video_ = audio_ = nullptr;
    engine_.Reset();
    --liveEngines;
}

bool TMenuPreviewEngine::PlayMenuPage(IMenuPage* page, MenuStateType phase, IMenuPage* destinationPage,
                                      IMediaSrc* destinationSource, LONGLONG startMs)
{
    return player_ && SUCCEEDED(engine_->PlayMenuPage(page, phase, destinationPage, destinationSource, startMs));
}

bool TMenuPreviewEngine::PlayMediaSrc(IMediaSrc* source)
{
    return player_ && SUCCEEDED(engine_->PlayMediaSrc(source));
}

MenuPreviewPlayer::State TMenuPreviewEngine::PlayState() const
{
    if (!player_) return Stopped;
    switch (player_->GetState()) {
    case PLAYER_PLAYING: return Playing;
    case PLAYER_PAUSED: return Paused;
    default: return Stopped;
    }
}

void TMenuPreviewEngine::Play()
{
    if (player_) player_->Play();
}

void TMenuPreviewEngine::Pause()
{
    if (player_) player_->Pause();
}

void TMenuPreviewEngine::Resume()
{
    if (player_) player_->Resume();
}

void TMenuPreviewEngine::Stop()
{
    if (player_) player_->Stop();
}

void TMenuPreviewEngine::Seek(double seconds, SeekMode mode)
{
    if (player_) player_->Seek(seconds, mode);
}

void TMenuPreviewEngine::Redraw()
{
    if (player_) player_->Redraw(-1);
}

// ---------------------------------------------------------------- TTimerPreviewClock

namespace {
constexpr UINT_PTR kWatchdogId = 1;
constexpr UINT kWatchdogMs = 1000;
} // namespace

TTimerPreviewClock::TTimerPreviewClock()
{
    window_ = vcl::AllocateHWnd([this](vcl::TMessage& m) { OnTimer(m); });
}

TTimerPreviewClock::~TTimerPreviewClock()
{
    KillTimer(window_, kWatchdogId);
    for (const auto& [id, action] : pending_) KillTimer(window_, id);
    vcl::DeallocateHWnd(window_);
}

void TTimerPreviewClock::StartWatchdog(std::function<void()> tick)
{
    if (watchdog_) return;
    watchdog_ = std::move(tick);
    SetTimer(window_, kWatchdogId, kWatchdogMs, nullptr);
}

void TTimerPreviewClock::RunLater(int ms, std::function<void()> action)
{
    const UINT_PTR id = nextId_++;
    pending_[id] = std::move(action);
    SetTimer(window_, id, static_cast<UINT>(ms < 0 ? 0 : ms), nullptr);
}

void TTimerPreviewClock::Wait(int ms)
{
    Sleep(static_cast<DWORD>(ms));
}

void TTimerPreviewClock::OnTimer(vcl::TMessage& message)
{
    if (message.Msg != WM_TIMER) {
        message.Result = DefWindowProcW(window_, message.Msg, message.WParam, message.LParam);
        return;
    }
    const UINT_PTR id = message.WParam;
    if (id == kWatchdogId) {
        if (watchdog_) watchdog_();
        return;
    }
    KillTimer(window_, id);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // The action may queue the next one: it leaves the table first.
    std::function<void()> action = std::move(it->second);
    pending_.erase(it);
    action();
}

} // namespace menudesign
