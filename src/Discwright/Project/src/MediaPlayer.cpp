/*
 * Plays media through the platform's COM player inside hooked child windows. The constructor
 * creates the player, the sound stages if they are available, and the main view; CreateOutputView
 * can add a second one. Streams come from OpenFile or from the caller and are connected to a view
 * and, for sound, to a chain ending at the player. Notify may run on the player's own thread, so
 * it stores position and duration under m_lock and posts a message, from which UtilityProc raises
 * the events. Mouse and key input reaches ViewProc through the hooks and drives the crop overlays
 * and full screen.
 */
#include "Project/MediaPlayer.h"

#include <cmath>

#include "Bindery.h"
#include "Guarded.h"
#include "Project/ProjectFeedback.h"
#include "LxControls/WideFileUtils.h"
#include "Scrivel.h"
#include "base/Bstr.h"
#include "base/Time.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace project {

namespace {

// One number serves twice: as the code the player passes to Notify and as the message posted to
// the utility window.
constexpr UINT WM_PLAYEREVENT = PLAYER_EVENT_POSITION;

template <typename T>
bool Query(IUnknown* from, REFIID iid, com::ComPtr<T>& to, const char16_t* what)
{
    return from &&
           SUCCEEDED(Guarded(what, [&] { return from->QueryInterface(iid, reinterpret_cast<void**>(to.Out())); })) &&
           to;
}

} // namespace

// A size of 0 becomes 8 pixels, and only the low four style bits pass, which are GDI+'s bold,
// italic, underline and strikeout. A family that can't be created falls back to the generic sans
// serif face.
std::unique_ptr<lx::TGPFont> MakeGPFont(const String& family, BYTE style, float size)
{
    const float pixels = size == 0 ? 8 : size;
    const INT bits = style & 0x0F;
    try {
        return lx::TGPFont::CreateByName(family, nullptr, pixels, bits, UnitPixel);
    } catch (...) {
        return std::make_unique<lx::TGPFont>(*lx::TGPFontFamily::GenericSansSerif(), pixels, bits, UnitPixel);
    }
}

// A missing player or view leaves m_viewWnd null: the user gets one notice, and the object lives
// on with neither hook nor overlay. The utility window is made first because Notify can post to it
// as soon as SetNotifyCallback has run.
TMediaPlayer::TMediaPlayer(const RECT& viewRect, vcl::TWinControl* host) : m_host(host)
{
    m_utility = vcl::AllocateHWnd([this](vcl::TMessage& m) { UtilityProc(m); });
    if (!CreateOutsideObjects()) {
        KvLogF(u"TMediaPlayer: the platform's player is missing");
        m_player.Reset();
    } else {
        const RECT rect = viewRect;
        if (FAILED(Guarded(u"TMediaPlayer.CreateView",
                           [&] { return m_viewMgr->CreateView(host->Handle(), &rect, m_view.Out()); })) ||
            !m_view || FAILED(Guarded(u"TMediaPlayer.GetWindow", [&] { return m_view->GetWindow(&m_viewWnd); })) ||
            !m_viewWnd) {
            m_view.Reset();
            m_viewWnd = nullptr;
        }
    }
    if (!m_viewWnd) {
        // The views would otherwise stay blank without a word.
        if (IProjectFeedback* feedback = ProjectFeedback()) feedback->ShowNotice(u"INF_PlayerMissing", u"");
        return;
    }
    Hook(m_mainHook, m_viewWnd, true);
    m_croper = std::make_unique<TMPVCroper>(host, m_viewWnd, 0, 0);
}

bool TMediaPlayer::CreateOutsideObjects()
{
    if (FAILED(Guarded(u"TMediaPlayer.CreatePlayer",
                       [&] {
                           return KvCreateInstance(CLSID_MediaPlayerObj, nullptr, 0, IID_IMediaPlayer,
                                                   reinterpret_cast<void**>(m_player.Out()));
                       })) ||
        !m_player)
        return false;
    if (FAILED(Guarded(u"TMediaPlayer.GetViewManager", [&] { return m_player->GetViewManager(m_viewMgr.Out()); })) ||
        !m_viewMgr)
        return false;
    if (!Query(m_player.Get(), IID_IAudioInput, m_playerInput, u"TMediaPlayer.IAudioInput")) return false;
    if (FAILED(Guarded(u"TMediaPlayer.SetNotifyCallback", [&] { return m_player->SetNotifyCallback(&Notify, this); })))
        return false;
    // Without one of the sound stages the player still shows pictures: the
    // chain is only wired when all three exist.
    if (!CreateStage(CLSID_VolumeSettingObj, IID_IVolumeSetting, reinterpret_cast<void**>(m_volume.Out()), m_volumeIn,
                     m_volumeOut, u"TMediaPlayer.VolumeStage") ||
        !CreateStage(CLSID_AudioFadeObj, IID_IAudioFade, reinterpret_cast<void**>(m_fade.Out()), m_fadeIn, m_fadeOut,
                     u"TMediaPlayer.FadeStage") ||
        !CreateStage(CLSID_AudioProcessObj, IID_IAudioProcess, reinterpret_cast<void**>(m_process.Out()), m_processIn,
                     m_processOut, u"TMediaPlayer.ProcessStage")) {
        // The stages go as a set: AttachAudio tests these three pointers and, without them, feeds
        // the player directly.
        m_volume.Reset();
        m_fade.Reset();
        m_process.Reset();
    }
    return true;
}

bool TMediaPlayer::CreateStage(REFCLSID clsid, REFIID iid, void** stage, com::ComPtr<IAudioInput>& input,
                               com::ComPtr<IAudioOutput>& output, const char16_t* what)
{
    if (FAILED(Guarded(what, [&] { return KvCreateInstance(clsid, nullptr, 0, iid, stage); })) || !*stage) return false;
    auto* unknown = static_cast<IUnknown*>(*stage);
    return Query(unknown, IID_IAudioInput, input, what) && Query(unknown, IID_IAudioOutput, output, what);
}

TMediaPlayer::~TMediaPlayer()
{
    // Playback and the callback end first. The hooks then come off while the views still exist,
    // and streams are detached before the views and the player are released. The utility window
    // goes last, since Notify posts to it.
    Stop();
    if (m_player) m_player->SetNotifyCallback(nullptr, nullptr);
    Unhook(m_mainHook);
    Unhook(m_outputHook);
    // The overlays' controls live in the views' windows: they go first.
    m_croper.reset();
    m_outputCroper.reset();
    DetachAudio();
    if (m_view) m_view->SetStream(nullptr, PLAYER_VIEW_MAIN);
    if (m_outputView) m_outputView->SetStream(nullptr, PLAYER_VIEW_SECOND);
    m_outputView.Reset();
    m_view.Reset();
    m_viewMgr.Reset();
    m_playerInput.Reset();
    m_player.Reset();
    if (m_utility) vcl::DeallocateHWnd(m_utility);
}

// An existing output view makes this return false, so it is not replaced. A failure on the way
// clears both m_outputView and m_outputWnd, which lets a later call try again.
bool TMediaPlayer::CreateOutputView(const RECT& viewRect, vcl::TWinControl* panel)
{
    if (!Available() || m_outputView || !panel) return false;
    const RECT rect = viewRect;
    if (FAILED(Guarded(u"TMediaPlayer.CreateOutputView",
                       [&] { return m_viewMgr->CreateView(panel->Handle(), &rect, m_outputView.Out()); })) ||
        !m_outputView ||
        FAILED(Guarded(u"TMediaPlayer.GetWindow", [&] { return m_outputView->GetWindow(&m_outputWnd); })) ||
        !m_outputWnd) {
        m_outputView.Reset();
        m_outputWnd = nullptr;
        return false;
    }
    Hook(m_outputHook, m_outputWnd, false);
    m_outputCroper = std::make_unique<TMPVCroper>(panel, m_outputWnd, 0, 0);
    m_outputPanel = panel;
    return true;
}

bool TMediaPlayer::Call(const char16_t* what, const std::function<HRESULT()>& call)
{
    return Attached() && SUCCEEDED(Guarded(what, call));
}

// ---------------------------------------------------------------- sources

bool TMediaPlayer::OpenFile(const String& path)
{
    std::unique_ptr<TAVResource> resource;
    try {
        resource = m_factory.CreateAVResource(path);
    } catch (...) {
        KvLogF(u"TMediaPlayer.OpenFile - > except");
    }
    // Nothing has been touched so far, so a file that can't be opened leaves the current source in
    // place.
    if (!resource) return false;
    com::ComPtr<IMediaStream> audio, video;
    m_factory.CreateStreams(*resource, audio, video);
    // Cleared first, so a file without sound or picture doesn't keep the format of the one before.
    m_audioFormat = {};
    m_videoFormat = {};
    com::ComPtr<IStreamInfo> info;
    if (audio && SUCCEEDED(audio->GetStreamInfo(info.Out())) && info && info->GetAudioFormat())
        m_audioFormat = *info->GetAudioFormat();
    info.Reset();
    if (video && SUCCEEDED(video->GetStreamInfo(info.Out())) && info && info->GetVideoFormat())
        m_videoFormat = *info->GetVideoFormat();
    SetSourceStreams(video.Get(), audio.Get());
    // SetSourceStreams clears m_path, so the path can only be stored after it.
    m_path = path;
    return true;
}

// Gives the overlay the size at which the picture is displayed. reserved[0] and reserved[1] are
// used as an aspect ratio; a 0 in either leaves the size as it is. A wide ratio changes the width:
// 720x576 at 16:9 gives f = 16 * 576 / 9 = 1024, so 1024x576. Otherwise the height follows: a
// width of 720 at 9:16 gives 1280. Without a format the size becomes 0x0.
void TMediaPlayer::FitCroper(TMPVCroper& croper, const VideoFormat* format)
{
    if (!format) {
        croper.SetVideoSize(0, 0);
        return;
    }
    double w = format->width, h = format->height;
    const double ax = format->reserved[0], ay = format->reserved[1];
    if (ax != 0 && ay != 0) {
        if (ax > ay) {
            const double f = ax * h / ay;
            // A width less than about 1% short of f is kept. With f = 1024, 1020 stays because
            // 1020 * 101 = 103020 exceeds 102400, while 1000 gives 101000 and becomes 1024.
            if (!(w < f && w * 101 > f * 100)) w = f;
        } else {
            h = ay * w / ax;
        }
    }
    croper.SetVideoSize(static_cast<int>(std::nearbyint(w)), static_cast<int>(std::nearbyint(h)));
}

namespace {

// The stream's video format, or nothing when it has none.
bool ReadVideoFormat(IMediaStream* stream, VideoFormat& format)
{
    com::ComPtr<IStreamInfo> info;
    if (!stream || FAILED(Guarded(u"TMediaPlayer.GetStreamInfo", [&] { return stream->GetStreamInfo(info.Out()); })) ||
        !info || !info->GetVideoFormat())
        return false;
    format = *info->GetVideoFormat();
    return true;
}

} // namespace

// Puts the process stage into the sound chain, lets GetDuration cache its answer and makes
// m_videoFormat follow the stream; SetStreams does none of the three. m_hasVideo and m_hasAudio
// are set even when there is no view to connect.
void TMediaPlayer::SetSourceStreams(IMediaStream* video, IMediaStream* audio)
{
    m_path.clear();
    m_hasVideo = video != nullptr;
    m_hasAudio = audio != nullptr;
    if (!m_view) return;
    Guarded(u"TMediaPlayer.SetStream", [&] { return m_view->SetStream(video, PLAYER_VIEW_MAIN); });
    AttachAudio(audio, true);
    m_streamsSet = true;
    VideoFormat format{};
    const bool known = ReadVideoFormat(video, format);
    if (m_croper) FitCroper(*m_croper, known ? &format : nullptr);
    m_durationCache = 0;
    m_cacheDuration = true;
    if (known) m_videoFormat = format;
}

void TMediaPlayer::SetStreams(IMediaStream* video, IMediaStream* audio)
{
    m_path.clear();
    m_hasVideo = video != nullptr;
    m_hasAudio = audio != nullptr;
    if (!m_view) return;
    Guarded(u"TMediaPlayer.SetStream", [&] { return m_view->SetStream(video, PLAYER_VIEW_MAIN); });
    AttachAudio(audio, false);
    m_streamsSet = true;
    VideoFormat format{};
    const bool known = ReadVideoFormat(video, format);
    if (m_croper) FitCroper(*m_croper, known ? &format : nullptr);
    m_durationCache = 0;
    m_cacheDuration = false;
}

// Works from the player back to the first stage, so each input lets go before the stage that feeds
// it is emptied. Null inputs are skipped, which lets this run when stages are lacking.
void TMediaPlayer::DetachAudio()
{
    for (IAudioInput* input : {m_playerInput.Get(), m_fadeIn.Get(), m_volumeIn.Get(), m_processIn.Get()})
        if (input) Guarded(u"TMediaPlayer.SetInput", [&] { return input->SetInput(nullptr); });
}

void TMediaPlayer::AttachAudio(IMediaStream* audio, bool withProcess)
{
    DetachAudio();
    if (!audio || !m_playerInput) return;
    // Each stage takes the previous one's output; any step that fails
    // takes the whole chain down again, so the player never plays from a
    // half-built chain.
    bool ok = true;
    // upstream is the stream the next input reads: it begins as the source and moves on to each
    // stage's output. The full order is process, volume, fade, player; without the stages the
    // source goes straight to the player.
    com::ComPtr<IMediaStream> upstream(audio);
    auto link = [&](IAudioInput* input, IAudioOutput* output, const char16_t* what) {
        if (!ok) return;
        com::ComPtr<IMediaStream> next;
        ok = SUCCEEDED(Guarded(what, [&] { return input->SetInput(upstream.Get()); })) &&
             SUCCEEDED(Guarded(what, [&] { return output->GetOutputStream(next.Out()); })) && next;
        upstream = next;
    };
    if (m_volume && m_fade && m_process) {
        if (withProcess) link(m_processIn.Get(), m_processOut.Get(), u"TMediaPlayer.ProcessStage");
        link(m_volumeIn.Get(), m_volumeOut.Get(), u"TMediaPlayer.VolumeStage");
        link(m_fadeIn.Get(), m_fadeOut.Get(), u"TMediaPlayer.FadeStage");
    }
    ok = ok && SUCCEEDED(Guarded(u"TMediaPlayer.PlayerInput", [&] { return m_playerInput->SetInput(upstream.Get()); }));
    if (!ok) DetachAudio();
}

// Feeds only the second view; the main view's stream and the sound chain stay connected. Playback
// is stopped before the stream is swapped.
void TMediaPlayer::SetOutputStream(IMediaStream* stream)
{
    if (!stream || !m_outputView) return;
    Stop();
    Guarded(u"TMediaPlayer.SetOutputStream", [&] { return m_outputView->SetStream(stream, PLAYER_VIEW_SECOND); });
    VideoFormat format{};
    const bool known = ReadVideoFormat(stream, format);
    if (m_outputCroper) FitCroper(*m_outputCroper, known ? &format : nullptr);
    m_streamsSet = true;
}

void TMediaPlayer::Close()
{
    Stop();
    SetSourceStreams(nullptr, nullptr);
}

// ---------------------------------------------------------------- playback

bool TMediaPlayer::Play()
{
    if (!Attached()) return false;
    m_pausedByUser = false;
    return Call(u"TMediaPlayer.Play", [&] { return m_player->Play(); }) && m_streamsSet;
}

bool TMediaPlayer::Pause()
{
    if (!Attached()) return false;
    // Set before the player call, so a tick already waiting in the message queue is dropped by
    // UtilityProc instead of moving the display after the pause.
    m_pausedByUser = true;
    return Call(u"TMediaPlayer.Pause", [&] { return m_player->Pause(); });
}

bool TMediaPlayer::Resume()
{
    if (!Attached()) return false;
    m_pausedByUser = false;
    return Call(u"TMediaPlayer.Resume", [&] { return m_player->Resume(); });
}

bool TMediaPlayer::Stop()
{
    if (!Attached()) return false;
    const bool ok = Call(u"TMediaPlayer.Stop", [&] { return m_player->Stop(); });
    m_pausedByUser = false;
    return ok;
}

bool TMediaPlayer::Seek(double seconds, INT mode)
{
    return SeekWith(u"TMediaPlayer.Seek", &IMediaPlayer::Seek, seconds, mode);
}

bool TMediaPlayer::SeekForSnapshot(double seconds, INT mode)
{
    return SeekWith(u"TMediaPlayer.SeekFrame", &IMediaPlayer::SeekFrame, seconds, mode);
}

// seek chooses between the player's Seek and SeekFrame. The target is stored right away, so
// GetPosition gives the new place without waiting for a tick.
bool TMediaPlayer::SeekWith(const char16_t* what, HRESULT (IMediaPlayer::*seek)(DOUBLE, INT), double seconds, INT mode)
{
    if (!Attached()) return false;
    // The player is called without the lock: its notification may arrive on
    // its own thread meanwhile and takes the lock to store the position.
    const bool ok = Call(what, [&] { return (m_player.Get()->*seek)(seconds, mode); });
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_position = seconds;
    }
    // While playing, the next position tick reports the new place.
    if (OnProgress && (IsStopped() || m_pausedByUser)) OnProgress(this, seconds, GetDuration());
    return ok;
}

bool TMediaPlayer::NextFrame()
{
    return Call(u"TMediaPlayer.NextFrame", [&] { return m_player->NextFrame(); });
}

bool TMediaPlayer::Redraw(INT view)
{
    return m_player && SUCCEEDED(Guarded(u"TMediaPlayer.Redraw", [&] { return m_player->Redraw(view); }));
}

bool TMediaPlayer::SaveFrame(const SnapshotSettings& settings, const String& path)
{
    if (!m_player) return false;
    base::Bstr name(path);
    return SUCCEEDED(Guarded(u"TMediaPlayer.SaveFrame", [&] { return m_player->SaveSnapshot(&settings, name.Get()); }));
}

INT TMediaPlayer::GetState()
{
    INT state = PLAYER_STOPPED;
    if (m_player) Guarded(u"TMediaPlayer.GetPlayState", [&] { return m_player->GetPlayState(&state); });
    return state;
}

double TMediaPlayer::GetPosition()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_position;
}

double TMediaPlayer::ReadPlayerDuration()
{
    double seconds = 0;
    if (m_player) Guarded(u"TMediaPlayer.GetDuration", [&] { return m_player->GetDuration(&seconds); });
    return seconds;
}

double TMediaPlayer::GetDuration()
{
    // 0 marks the cache as not yet filled. A player that still answers 0 is therefore asked again
    // on the next call, while another value, say 12.5, is kept until new streams are set.
    if (m_cacheDuration) {
        if (m_durationCache == 0 && m_streamsSet) m_durationCache = ReadPlayerDuration();
        return m_durationCache;
    }
    m_durationCache = ReadPlayerDuration();
    return m_durationCache;
}

void TMediaPlayer::SetVolume(INT level)
{
    if (m_volume) Guarded(u"TMediaPlayer.SetVolume", [&] { return m_volume->SetVolume(level); });
}

INT TMediaPlayer::GetVolume()
{
    INT level = 0;
    if (m_volume) Guarded(u"TMediaPlayer.GetVolume", [&] { return m_volume->GetVolume(&level); });
    return level;
}

void TMediaPlayer::SetAudioFade(double fadeInStart, double fadeInLength, double fadeOutStart, double fadeOutLength)
{
    if (m_fade)
        Guarded(u"TMediaPlayer.SetFade",
                [&] { return m_fade->SetFade(fadeInStart, fadeInLength, fadeOutStart, fadeOutLength); });
}

void TMediaPlayer::ResizeVideo(int width, int height)
{
    if (m_viewWnd) SetWindowPos(m_viewWnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- notifications

void TMediaPlayer::Notify(void* user, UINT code, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<TMediaPlayer*>(user);
    if (!self || code != WM_PLAYEREVENT) return;
    if (self->OnProgress) {
        // The duration comes straight from the player (which allows that
        // here); the lock is held only to store, never around a player call.
        const double duration = self->ReadPlayerDuration();
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_duration = duration;
        // lParam is a pointer that need not outlive this call, so the value is copied here and the
        // posted message carries 0 in its place.
        if (wParam == PLAYER_POSITION_TICK && lParam) self->m_position = *reinterpret_cast<const double*>(lParam);
    } else if (!self->OnPlayStopped) {
        return;
    }
    PostMessageW(self->m_utility, WM_PLAYEREVENT, wParam, 0);
}

void TMediaPlayer::UtilityProc(vcl::TMessage& message)
{
    if (message.Msg != WM_PLAYEREVENT) {
        message.Result = DefWindowProcW(m_utility, message.Msg, message.WParam, message.LParam);
        return;
    }
    double position, duration;
    {
        // Copied under the lock, then used without it: a handler may call Seek or GetPosition,
        // which take m_lock again, and std::mutex isn't recursive.
        std::lock_guard<std::mutex> hold(m_lock);
        position = m_position;
        duration = m_duration;
    }
    if (OnProgress && !m_pausedByUser && !IsStopped()) OnProgress(this, position, duration);
    if (message.WParam == PLAYER_POSITION_END) {
        if (OnMediaEnd) OnMediaEnd(this);
        // The state is asked for after OnMediaEnd, whose handler may have started playback again;
        // then there is no stop to report.
        if (OnPlayStopped && !m_pausedByUser && IsStopped()) OnPlayStopped(this);
    }
}

// ---------------------------------------------------------------- views

void TMediaPlayer::Hook(TViewHook& hook, HWND wnd, bool main)
{
    hook.Wnd = wnd;
    // The closure keeps a reference to hook, so hook has to stay at its address until Unhook.
    hook.Thunk = vcl::MakeObjectInstance([this, &hook, main](vcl::TMessage& m) { ViewProc(hook, main, m); });
    hook.Original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook.Thunk)));
}

void TMediaPlayer::Unhook(TViewHook& hook)
{
    if (!hook.Thunk) return;
    // The old procedure goes back before the thunk is freed, or the next message would run freed
    // code. A window already destroyed is left alone.
    if (IsWindow(hook.Wnd)) SetWindowLongPtrW(hook.Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook.Original));
    vcl::FreeObjectInstance(hook.Thunk);
    hook = TViewHook{};
}

// Runs ahead of the view's own procedure, for both views. The first switch handles presses and
// double clicks, the second dragging, cursor and keys; afterwards the message goes on to
// hook.Original, except when the move cursor was set. The view's mouse events fire for the main
// view only.
void TMediaPlayer::ViewProc(TViewHook& hook, bool main, vcl::TMessage& message)
{
    TMPVCroper* croper = main ? m_croper.get() : m_outputCroper.get();
    const DWORD now = GetTickCount();
    const POINT point = MAKEPOINT(message.LParam);
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
        // Two presses within the system's double click time count as a double click: at 500 ms,
        // presses at 1000 and 1300 do. 0 means no press is pending, and clearing it after a hit
        // keeps a third press from pairing with the second. The unsigned difference stays right
        // when the tick count wraps.
        if (m_pressTick != 0 && now - m_pressTick <= GetDoubleClickTime()) {
            // With toggling forbidden a double click can still leave full screen, but not enter
            // it.
            if (AllowFullScreenToggle)
                SetFullScreen(!m_fullScreen);
            else if (m_fullScreen)
                SetFullScreen(false);
            m_pressTick = 0;
        } else {
            m_pressTick = now;
        }
        if (croper && croper->HitTest(point)) {
            hook.Moving = true;
            hook.Last = point;
            croper->BeginChange();
        }
        if (main && OnViewMouseDown) OnViewMouseDown(this, &point);
        break;
    default:
        if (m_pressTick != 0 && now - m_pressTick > GetDoubleClickTime()) m_pressTick = 0;
        break;
    }
    switch (message.Msg) {
    case WM_MOUSEMOVE:
        if (!main && croper && ShowOutputCropOnHover && !croper->Visible()) croper->SetVisible(true);
        if (hook.Moving && croper) {
            // Moves by the distance since the last message, not since the press: from 100, 80 to
            // 104, 77 is 4, -3. Last has to follow, or earlier steps would be added again.
            croper->MoveBy(point.x - hook.Last.x, point.y - hook.Last.y);
            hook.Last = point;
        }
        if (main && OnViewMouseMove) OnViewMouseMove(this, &point);
        break;
    case WM_LBUTTONUP:
        if (hook.Moving && croper) {
            hook.Moving = false;
            croper->EndChange();
        }
        if (main && OnViewMouseUp) OnViewMouseUp(this, &point);
        break;
    case WM_SETCURSOR:
        if (croper && croper->Visible() && reinterpret_cast<HWND>(message.WParam) == hook.Wnd &&
            LOWORD(message.LParam) == HTCLIENT) {
            // WM_SETCURSOR carries no coordinates: WParam is the window and the low word of LParam
            // the hit test code, so the position is fetched separately.
            POINT cursor{};
            GetCursorPos(&cursor);
            ScreenToClient(hook.Wnd, &cursor);
            if (croper->HitTest(cursor)) {
                ::SetCursor(vcl::Screen()->Cursors(vcl::crSizeAll));
                // A result of 1 ends cursor processing; passing the message on would let the view
                // set a cursor of its own.
                message.Result = 1;
                return;
            }
        }
        break;
    case WM_KEYDOWN:
        if (message.WParam == VK_ESCAPE && m_fullScreen)
            SetFullScreen(false);
        else if (message.WParam == VK_SPACE && OnSpaceKey)
            OnSpaceKey(this);
        break;
    default: break;
    }
    message.Result = CallWindowProcW(hook.Original, hook.Wnd, message.Msg, message.WParam, message.LParam);
}

// Enlarges the host window around the view, not the view alone: the host is detached from its
// parent, maximised and made topmost. Asking for the state already held does nothing and raises no
// event.
void TMediaPlayer::SetFullScreen(bool on)
{
    if (on == m_fullScreen || !m_viewWnd) return;
    const HWND hostWnd = GetParent(m_viewWnd);
    if (on && !IsZoomed(hostWnd)) {
        // Must be read before SetParent cuts the link; leaving full screen puts the host back
        // under this window.
        m_savedParent = GetParent(hostWnd);
        SetParent(hostWnd, nullptr);
        ShowWindow(hostWnd, SW_SHOWMAXIMIZED);
        SetWindowPos(hostWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(m_viewWnd, SW_SHOWMAXIMIZED);
        ::SetFocus(m_viewWnd);
        m_fullScreen = true;
    } else if (!on && IsZoomed(hostWnd)) {
        SetParent(hostWnd, m_savedParent);
        ShowWindow(hostWnd, SW_RESTORE);
        ShowWindow(m_viewWnd, SW_RESTORE);
        SetWindowPos(hostWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        RECT client{};
        GetClientRect(hostWnd, &client);
        // Sent by hand with the restored client size, width in the low word and height in the high
        // word, so the host can lay out its contents after the change of parent.
        SendMessageW(hostWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        ::SetFocus(m_viewWnd);
        m_fullScreen = false;
    }
    if (vcl::TCustomForm* form = vcl::Application()->MainForm()) ::SetFocus(form->Handle());
    if (OnFullScreenChanged) OnFullScreenChanged(this);
}

} // namespace project
