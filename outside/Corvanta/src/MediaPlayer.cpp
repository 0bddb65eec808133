/*
 * Plays the views' video streams and one audio stream against a common clock, and lets the caller
 * pause, seek, step and take snapshots. The control methods hold m_control, end the current run,
 * change position or state and, where playback goes on, start a new run; a run is never
 * repositioned. Each run owns its threads, and ending it joins them, after which the control
 * thread can use the streams itself. The pacer thread reports progress back through
 * SetPlayedPosition, Notify and Finished without taking m_control. Position queries do not take
 * that lock either and read the clock through a shared pointer.
 */
#include "MediaPlayer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <QImage>
#include <QString>

#include "PlayerClock.h"
#include "PlayerSound.h"
#include "win32/Surface.h"

namespace corvanta {

namespace {

constexpr auto kPacerStep = std::chrono::milliseconds(20);
constexpr auto kTickInterval = std::chrono::milliseconds(250);
// A frame is never waited for in one sleep longer than this, so that a stop
// is seen at once.
constexpr double kLongestWait = 0.02;
// Absorbs rounding in comparisons of seconds: in a stream of 10 s, 9.9995 already counts as the
// end.
constexpr double kEndSlack = 1e-3;

// A negative timestamp means the sample has none. The fallback is the stream's current position,
// so this has to be called before MoveNext.
double SampleTime(const MediaSample& s, IMediaStream* stream)
{
    return s.timestamp >= 0 ? double(s.timestamp) / MEDIA_TIME_UNITS_PER_SECOND : stream->GetPosition();
}

// Zero stands for an unknown length, whether there is no stream, no description or a negative
// duration.
double StreamDuration(IMediaStream* stream)
{
    com::ComPtr<IStreamInfo> info;
    if (!stream || FAILED(stream->GetStreamInfo(info.Out())) || !info) return 0;
    return std::max(0.0, info->GetDuration());
}

} // namespace

// One stretch of playback from a position: a thread per view with a stream
// that shows each frame when the clock reaches it, the sound thread, and the
// pacer that reports the position and sees the end. Destroying it stops and
// joins them all.
class PlaybackRun {
public:
    // Streams are positioned and the clock started before any thread reads them. The lanes are
    // complete before the first thread starts, and the pacer comes last because Ended looks at
    // both the lanes and the sound.
    PlaybackRun(MediaPlayer& player, const std::vector<com::ComPtr<PlayerView>>& views, IMediaStream* audio,
                double from, double duration, const std::shared_ptr<PlayerClock>& clock)
        : m_player(player), m_duration(duration), m_clockOwner(clock), m_clock(*clock)
    {
        for (const auto& view : views) {
            if (!view->Stream()) continue;
            view->Stream()->Seek(from, 0);
            m_lanes.push_back(std::make_unique<Lane>(view));
        }
        if (audio) audio->Seek(from, 0);
        m_clock.Start(from, audio != nullptr);
        if (audio) m_sound = std::make_unique<PlayerSound>(audio, m_clock);
        for (auto& lane : m_lanes) lane->thread = std::thread([this, l = lane.get()] { ShowFrames(*l); });
        m_pacer = std::thread([this] { Pace(); });
    }

    ~PlaybackRun()
    {
        {
            // Setting the flag under the lock keeps a thread that has just tested it, but not yet
            // gone to sleep, from missing the wake-up.
            std::lock_guard<std::mutex> lock(m_waitLock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& lane : m_lanes) lane->thread.join();
        m_pacer.join();
        m_sound.reset();
    }

    double Now() { return m_clock.Now(); }

private:
    // Lanes are held by pointer because their threads keep the address. `done` and `end` are
    // atomic as the lane's thread writes them and the pacer reads them.
    struct Lane {
        explicit Lane(const com::ComPtr<PlayerView>& v) : view(v) {}
        com::ComPtr<PlayerView> view;
        std::thread thread;
        std::atomic<bool> done{false};
        std::atomic<double> end{0.0}; // end of the last frame read
    };

    // Sleeps until the clock reaches `at`; false when stopped meanwhile.
    bool WaitFor(double at)
    {
        std::unique_lock<std::mutex> lock(m_waitLock);
        // The clock is read again after every sleep, so the wait follows the clock and not a time
        // computed once. A frame 50 ms ahead takes sleeps of about 20, 20 and 10 ms.
        for (double now = m_clock.Now(); now < at; now = m_clock.Now()) {
            auto wait = std::chrono::duration<double>(std::min(at - now, kLongestWait));
            if (m_wake.wait_for(lock, wait, [this] { return m_stop; })) return false;
        }
        return !m_stop;
    }

    // Frames late by more than their own duration are skipped, except the
    // first, so that a slow machine keeps the pace.
    void ShowFrames(Lane& lane)
    {
        IMediaStream* stream = lane.view->Stream();
        bool first = true;
        while (!m_stop) {
            MediaSample* s = stream->ReadSample();
            if (!s || s->kind != MEDIA_SAMPLE_VIDEO) break;
            double at = SampleTime(*s, stream);
            // A sample without a duration counts as 40 ms long, the length of a frame at 25 per
            // second.
            double length = s->duration > 0 ? double(s->duration) / MEDIA_TIME_UNITS_PER_SECOND : 0.04;
            lane.end = at + length;
            // Leaving here means the run was stopped, so `done` stays false; it is set when the
            // stream itself has run out.
            if (!WaitFor(at)) return;
            // A frame at 2.00 s lasting 0.04 s is shown while the clock is below 2.04. Showing the
            // first one regardless gives the view a picture after a seek even if decoding was
            // slow.
            if (first || m_clock.Now() < at + length) lane.view->Show(YuvFrame::FromSample(*s), at);
            first = false;
            if (stream->MoveNext() != 1) break;
        }
        lane.done = true;
    }

    // The end needs the lanes to have run out and their last frames to have had their time, the
    // sound to be done, and the known duration to have passed. With an unknown duration of 0 the
    // last test holds from the start, so lanes and sound decide.
    bool Ended(double now) const
    {
        for (const auto& lane : m_lanes)
            if (!lane->done || now + kEndSlack < lane->end) return false;
        if (m_sound && !m_sound->Done()) return false;
        // Without a device the sound ends at once; the media still lasts its length.
        return now + kEndSlack >= m_duration;
    }

    void Pace()
    {
        // Starting one interval back makes the first tick go out on the first step instead of 250
        // ms later.
        auto lastTick = std::chrono::steady_clock::now() - kTickInterval;
        std::unique_lock<std::mutex> lock(m_waitLock);
        while (!m_wake.wait_for(lock, kPacerStep, [this] { return m_stop; })) {
            double now = m_clock.Now();
            double position = m_duration > 0 ? std::min(now, m_duration) : now;
            m_player.SetPlayedPosition(position);
            if (Ended(now)) {
                // The lanes need m_waitLock to wait for their frames, so it is not held while the
                // player's callback runs; the same goes for the tick below.
                lock.unlock();
                m_player.Finished(m_duration > 0 ? m_duration : now);
                return;
            }
            auto steady = std::chrono::steady_clock::now();
            if (steady - lastTick >= kTickInterval) {
                lastTick = steady;
                lock.unlock();
                m_player.Notify(PLAYER_POSITION_TICK, position);
                lock.lock();
            }
        }
    }

    MediaPlayer& m_player;
    double m_duration;
    // Shared with the player, as GetPosition may still hold the clock when this run is destroyed.
    std::shared_ptr<PlayerClock> m_clockOwner;
    PlayerClock& m_clock;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::unique_ptr<PlayerSound> m_sound;
    std::thread m_pacer;
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_stop = false; // under m_waitLock
};

HRESULT CreateMediaPlayer(IUnknown* outer, REFIID iid, void** ppv)
{
    return com::CreateInstanceOf<MediaPlayer>(outer, iid, ppv);
}

MediaPlayer::MediaPlayer()
{
    // Views and the sound device need the GUI application.
    win32::EnsureApplication();
}

MediaPlayer::~MediaPlayer()
{
    // The run goes first, since its threads use both the views and this player. Views can outlive
    // the player because CreateView hands out references, so they are told that it is gone.
    EndRun();
    for (auto& view : m_views) view->Orphan();
}

void* MediaPlayer::FindInterface(REFIID iid)
{
    if (iid == IID_IMediaPlayer) return static_cast<IMediaPlayer*>(this);
    if (iid == IID_IPlayerViewMgr) return static_cast<IPlayerViewMgr*>(this);
    if (iid == IID_IAudioInput) return static_cast<IAudioInput*>(this);
    return nullptr;
}

HRESULT MediaPlayer::SetNotifyCallback(PlayerNotifyCallback callback, void* user)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_callback = callback;
    m_user = user;
    return S_OK;
}

HRESULT MediaPlayer::GetViewManager(IPlayerViewMgr** manager)
{
    if (!manager) return E_POINTER;
    // The manager is this same object, so the caller receives a reference of its own to release.
    AddRef();
    *manager = this;
    return S_OK;
}

HRESULT MediaPlayer::GetDuration(DOUBLE* seconds)
{
    if (!seconds) return E_POINTER;
    *seconds = m_duration;
    return S_OK;
}

HRESULT MediaPlayer::GetPlayState(INT* state)
{
    if (!state) return E_POINTER;
    *state = m_state;
    return S_OK;
}

HRESULT MediaPlayer::GetPosition(DOUBLE* seconds)
{
    if (!seconds) return E_POINTER;
    // The local shared pointer keeps the clock alive if another thread ends the run meanwhile.
    // Without a running clock the stored position answers.
    std::shared_ptr<PlayerClock> clock = m_clock.load();
    *seconds = clock && m_state == PLAYER_PLAYING ? Clamped(clock->Now()) : m_position.load();
    return S_OK;
}

HRESULT MediaPlayer::Play()
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (!HasStreams()) return E_FAIL;
    EndRun();
    RefreshDuration();
    double from = m_position;
    // Playing again from the end starts over; from any earlier position it continues there.
    if (m_duration > 0 && from >= m_duration - kEndSlack) from = 0;
    StartRun(from);
    return S_OK;
}

HRESULT MediaPlayer::Pause()
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (m_state != PLAYER_PLAYING) return S_FALSE;
    // The position has to be taken before EndRun, which destroys the run it is read from.
    m_position = Clamped(m_run->Now());
    EndRun();
    m_state = PLAYER_PAUSED;
    // Each view's lane stopped on the frame it last showed, which can be a
    // frame apart from the others': all show the paused position.
    for (auto& view : m_views) view->ShowAt(m_position);
    return S_OK;
}

HRESULT MediaPlayer::Resume()
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    return m_state == PLAYER_PLAYING ? S_FALSE : Play();
}

HRESULT MediaPlayer::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    // Stopping keeps the position reached and does not rewind, so a later Play continues from it.
    if (m_state == PLAYER_PLAYING && m_run) m_position = Clamped(m_run->Now());
    EndRun();
    m_state = PLAYER_STOPPED;
    return S_OK;
}

HRESULT MediaPlayer::Seek(DOUBLE seconds, INT mode)
{
    if (mode != PLAYER_SEEK_EXACT && mode != PLAYER_SEEK_FAST) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> lock(m_control);
    bool playing = m_state == PLAYER_PLAYING;
    EndRun();
    // The duration is refreshed before clamping, which depends on it: in a stream of 10 s, 12
    // becomes 10 and -3 becomes 0.
    RefreshDuration();
    double at = Clamped(std::max(0.0, seconds));
    m_position = at;
    if (playing) {
        StartRun(at);
    } else {
        for (auto& view : m_views) view->ShowAt(at);
    }
    return S_OK;
}

HRESULT MediaPlayer::NextFrame()
{
    double at;
    {
        std::lock_guard<std::recursive_mutex> lock(m_control);
        Pause();
        // Pause does nothing unless playing, while a run that reached its end by itself stays in
        // m_run. It has to be gone before the stream is read here.
        EndRun();
        PlayerView* main = MainView();
        if (!main) return E_FAIL;
        IMediaStream* stream = main->Stream();
        double shown = main->ShownTime();
        // The stream may have been read past the picture on screen, so it goes back to the shown
        // frame before moving one on. S_FALSE means there is no next frame.
        stream->Seek(shown >= 0 ? shown : m_position.load(), 0);
        if (!stream->ReadSample() || stream->MoveNext() != 1) return S_FALSE;
        MediaSample* s = stream->ReadSample();
        if (!s) return S_FALSE;
        at = SampleTime(*s, stream);
        main->Show(YuvFrame::FromSample(*s), at);
        for (auto& view : m_views)
            if (view.Get() != main) view->ShowAt(at);
        m_position = at;
    }
    // Sent after m_control is released, so the callback does not run under that lock.
    Notify(PLAYER_POSITION_TICK, at);
    return S_OK;
}

HRESULT MediaPlayer::Redraw(INT view)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (view < -1 || view >= INT(m_views.size())) return E_INVALIDARG;
    // While playing, the next frames show what changed.
    if (m_state == PLAYER_PLAYING) return S_OK;
    EndRun();
    for (INT i = 0; i < INT(m_views.size()); ++i)
        if (view == -1 || view == i) m_views[i]->ShowAt(m_position);
    return S_OK;
}

HRESULT MediaPlayer::SaveSnapshot(const SnapshotSettings* settings, BSTR path)
{
    if (!settings || !path) return E_POINTER;
    // Width and height must be both zero, which takes the frame's own size, or both positive.
    if (settings->Format != 0 || settings->Width < 0 || settings->Height < 0 ||
        (settings->Width == 0) != (settings->Height == 0))
        return E_INVALIDARG;
    YuvFrame frame;
    {
        std::lock_guard<std::recursive_mutex> lock(m_control);
        for (auto& view : m_views)
            if (view->Stream() && view->IsMain() == (settings->Source != 0)) {
                frame = view->CurrentFrame();
                break;
            }
    }
    if (frame.Empty()) return E_FAIL;
    int width = settings->Width > 0 ? settings->Width : frame.width;
    int height = settings->Height > 0 ? settings->Height : frame.height;
    Converter converter;
    YuvFrame fitted;
    const YuvFrame* source = &frame;
    if (settings->KeepAspect) {
        if (!converter.Scale(frame, width, height, true, kFilterBicubic, fitted)) return E_FAIL;
        source = &fitted;
    }
    std::vector<uint8_t> bgra;
    if (!converter.ToBgraBottomUp(*source, width, height, bgra)) return E_FAIL;
    // This QImage only wraps the bgra buffer, which is bottom-up; mirrored() returns an upright
    // image with its own pixels.
    QImage image = QImage(bgra.data(), width, height, width * 4, QImage::Format_RGB32).mirrored();
    // Settings of 1 to 10 become a JPEG quality of 10 to 100: 7 gives 70, 0 gives 10 and 15 gives
    // 100.
    int quality = std::clamp(settings->Quality, 1, 10) * 10;
    QString file = QString::fromUtf16(path, SysStringLen(path));
    return image.save(file, "JPEG", quality) ? S_OK : E_FAIL;
}

HRESULT MediaPlayer::CreateView(HWND parent, const RECT* rect, IPlayerView** view)
{
    if (!view) return E_POINTER;
    *view = nullptr;
    if (!parent || !rect) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> lock(m_control);
    com::ComPtr<PlayerView> made = com::MakeObject<PlayerView>(this, parent, *rect);
    if (!made) return E_OUTOFMEMORY;
    HWND wnd = nullptr;
    if (FAILED(made->GetWindow(&wnd))) return E_FAIL;
    // The view joins the list once its window exists, so a failed one leaves no trace there. A
    // running PlaybackRun has its own view pointers in its lanes and is not affected by the longer
    // list.
    m_views.push_back(made);
    *view = made.CopyOut();
    return S_OK;
}

HRESULT MediaPlayer::GetViewCount(INT* count)
{
    if (!count) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_control);
    *count = INT(m_views.size());
    return S_OK;
}

HRESULT MediaPlayer::SetInput(IMediaStream* upstream)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    bool playing = m_state == PLAYER_PLAYING;
    // Saving the position before the run ends lets playback continue from the same place with the
    // new sound.
    if (playing) m_position = Clamped(m_run->Now());
    EndRun();
    m_audio = com::ComPtr<IMediaStream>(upstream);
    RefreshDuration();
    if (playing) StartRun(m_position);
    return S_OK;
}

HRESULT MediaPlayer::AttachStream(PlayerView* view, IMediaStream* stream, INT flag)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    // Lane threads hold the stream as a plain pointer, so they must be joined before the view's
    // stream is replaced.
    EndRun();
    m_state = PLAYER_STOPPED;
    // A new main stream starts at its beginning.
    if (flag == PLAYER_VIEW_MAIN) m_position = 0.0;
    view->Attach(stream, flag);
    RefreshDuration();
    view->ShowAt(m_position);
    return S_OK;
}

void MediaPlayer::Finished(double seconds)
{
    // Runs on the pacer thread. Position and state are stored before the callback, which thus sees
    // a stopped player at its end; m_run stays until the next EndRun.
    m_position = seconds;
    m_state = PLAYER_STOPPED;
    Notify(PLAYER_POSITION_END, seconds);
}

void MediaPlayer::Notify(WPARAM what, double seconds)
{
    PlayerNotifyCallback callback;
    void* user;
    {
        // Callback and user value are copied together so they always match, and the call is made
        // outside the lock so that the callback may replace itself. The pointer to `seconds` is
        // valid during the call alone.
        std::lock_guard<std::mutex> lock(m_callbackLock);
        callback = m_callback;
        user = m_user;
    }
    if (callback) callback(user, PLAYER_EVENT_POSITION, what, reinterpret_cast<LPARAM>(&seconds));
}

PlayerView* MediaPlayer::MainView() const
{
    for (const auto& view : m_views)
        if (view->IsMain()) return view.Get();
    return nullptr;
}

bool MediaPlayer::HasStreams() const
{
    if (m_audio) return true;
    return std::any_of(m_views.begin(), m_views.end(), [](const auto& v) { return v->Stream() != nullptr; });
}

void MediaPlayer::RefreshDuration()
{
    PlayerView* main = MainView();
    double d = main ? StreamDuration(main->Stream()) : 0.0;
    // The main view's length wins, and the audio's counts just when that is unknown: video of 8 s
    // with sound of 10 s gives 8.
    if (d <= 0) d = StreamDuration(m_audio.Get());
    m_duration = d;
}

double MediaPlayer::Clamped(double seconds) const
{
    double d = m_duration;
    // With an unknown duration there is no upper limit to apply.
    return d > 0 ? std::min(seconds, d) : seconds;
}

void MediaPlayer::EndRun()
{
    // Clearing the clock first sends position queries to m_position while the reset below waits
    // for the threads to finish.
    m_clock.store(nullptr);
    m_run.reset();
}

void MediaPlayer::StartRun(double from)
{
    m_position = from;
    // Must be set before the run is built: its pacer may finish a very short stream at once, and a
    // later assignment would overwrite the stopped state. The clock is published last, after the
    // run has started it.
    m_state = PLAYER_PLAYING;
    auto clock = std::make_shared<PlayerClock>();
    m_run = std::make_unique<PlaybackRun>(*this, m_views, m_audio.Get(), from, m_duration, clock);
    m_clock.store(clock);
}

} // namespace corvanta
