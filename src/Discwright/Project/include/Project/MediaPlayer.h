// The program's preview player: puts the editing platform's player into a
// host control, plays a file or a pair of streams there, hands the player's
// notifications to the GUI thread as events, switches the view to full
// screen and back, and carries a crop overlay over each of its views.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "Corvanta.h"
#include "LxControls/GdiPlusObjects.h"
#include "LxControls/WideFileUtils.h"
#include "Project/CropOverlay.h"
#include "Project/MediaResource.h"
#include "com/ComPtr.h"
#include "vcl/Controls.h"

namespace project {

using lx::GetImageKindOfFile;

// A font of the family at `size` pixels (0 means 8) with the style's low four
// bits (bold 1, italic 2, underline 4, strikeout 8); a family that does not
// exist gives the same font in the generic sans-serif family.
std::unique_ptr<lx::TGPFont> MakeGPFont(const String& family, BYTE style, float size);

class TMediaPlayer : public vcl::TObject {
public:
    using TProgressEvent = std::function<void(vcl::TObject* sender, double position, double duration)>;
    using TViewMouseEvent = std::function<void(vcl::TObject* sender, const POINT* point)>;

    // The view fills `viewRect` of the host's window. Without the platform's
    // player the object is not Available(): it shows nothing and every
    // playback call answers false.
    TMediaPlayer(const RECT& viewRect, vcl::TWinControl* host);
    ~TMediaPlayer() override;
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    bool Available() const { return m_player && m_view; }
    // A second view, of processed pictures, in `panel` with its own overlay.
    bool CreateOutputView(const RECT& viewRect, vcl::TWinControl* panel);

    bool OpenFile(const String& path);
    void SetSourceStreams(IMediaStream* video, IMediaStream* audio);
    void SetStreams(IMediaStream* video, IMediaStream* audio);
    void SetOutputStream(IMediaStream* stream);
    void Close();

    bool Play();
    bool Pause();
    bool Resume();
    bool Stop();
    bool Seek(double seconds, INT mode);
    bool SeekForSnapshot(double seconds, INT mode);
    bool NextFrame();
    bool Redraw(INT view);
    bool SaveFrame(const SnapshotSettings& settings, const String& path);
    INT GetState();
    bool IsStopped() { return GetState() == PLAYER_STOPPED; }
    bool IsPlaying() { return GetState() == PLAYER_PLAYING; }
    bool IsPaused() { return GetState() == PLAYER_PAUSED; }
    double GetPosition();
    double GetDuration();
    void SetVolume(INT level);
    INT GetVolume();
    void SetAudioFade(double fadeInStart, double fadeInLength, double fadeOutStart, double fadeOutLength);
    void ResizeVideo(int width, int height);
    HWND GetViewHandle() const { return m_viewWnd; }
    HWND GetOutputViewHandle() const { return m_outputWnd; }
    bool FullScreen() const { return m_fullScreen; }
    void SetFullScreen(bool on);

    TMPVCroper* Croper() const { return m_croper.get(); }
    TMPVCroper* OutputCroper() const { return m_outputCroper.get(); }
    const String& FileName() const { return m_path; }
    const AudioFormat& FileAudioFormat() const { return m_audioFormat; }
    const VideoFormat& FileVideoFormat() const { return m_videoFormat; }
    bool HasVideo() const { return m_hasVideo; }
    bool HasAudio() const { return m_hasAudio; }

    // For the owner's own use; the player never reads it.
    INT Tag = 0;
    bool AllowFullScreenToggle = true;
    bool ShowOutputCropOnHover = false;
    TProgressEvent OnProgress;
    vcl::TNotifyEvent OnMediaEnd;
    vcl::TNotifyEvent OnPlayStopped;
    vcl::TNotifyEvent OnSpaceKey;
    vcl::TNotifyEvent OnFullScreenChanged;
    TViewMouseEvent OnViewMouseDown;
    TViewMouseEvent OnViewMouseMove;
    TViewMouseEvent OnViewMouseUp;

    // Fits an overlay to a video format: the display size the platform's
    // views show (the aspect applied to the frame size).
    static void FitCroper(TMPVCroper& croper, const VideoFormat* format);

private:
    struct TViewHook {
        HWND Wnd = nullptr;
        WNDPROC Thunk = nullptr;
        WNDPROC Original = nullptr;
        bool Moving = false;
        POINT Last{};
    };

    bool CreateOutsideObjects();
    bool CreateStage(REFCLSID clsid, REFIID iid, void** stage, com::ComPtr<IAudioInput>& input,
                     com::ComPtr<IAudioOutput>& output, const char16_t* what);
    void AttachAudio(IMediaStream* audio, bool withProcess);
    void DetachAudio();
    void Hook(TViewHook& hook, HWND wnd, bool main);
    void Unhook(TViewHook& hook);
    void ViewProc(TViewHook& hook, bool main, vcl::TMessage& message);
    void UtilityProc(vcl::TMessage& message);
    static void Notify(void* user, UINT code, WPARAM wParam, LPARAM lParam);
    double ReadPlayerDuration();
    // Playback calls do nothing until a stream with a picture or sound is attached.
    bool Attached() const { return m_player && (m_hasVideo || m_hasAudio); }
    bool Call(const char16_t* what, const std::function<HRESULT()>& call);
    bool SeekWith(const char16_t* what, HRESULT (IMediaPlayer::*seek)(DOUBLE, INT), double seconds, INT mode);

    vcl::TWinControl* m_host;
    vcl::TWinControl* m_outputPanel = nullptr;
    com::ComPtr<IMediaPlayer> m_player;
    com::ComPtr<IPlayerViewMgr> m_viewMgr;
    com::ComPtr<IPlayerView> m_view;
    com::ComPtr<IPlayerView> m_outputView;
    com::ComPtr<IAudioInput> m_playerInput;
    com::ComPtr<IVolumeSetting> m_volume;
    com::ComPtr<IAudioInput> m_volumeIn;
    com::ComPtr<IAudioOutput> m_volumeOut;
    com::ComPtr<IAudioProcess> m_process;
    com::ComPtr<IAudioInput> m_processIn;
    com::ComPtr<IAudioOutput> m_processOut;
    com::ComPtr<IAudioFade> m_fade;
    com::ComPtr<IAudioInput> m_fadeIn;
    com::ComPtr<IAudioOutput> m_fadeOut;
    HWND m_viewWnd = nullptr;
    HWND m_outputWnd = nullptr;
    HWND m_utility = nullptr;
    std::mutex m_lock;
    double m_position = 0;
    double m_duration = 0;
    bool m_fullScreen = false;
    HWND m_savedParent = nullptr;
    DWORD m_pressTick = 0;
    TViewHook m_mainHook;
    TViewHook m_outputHook;
    bool m_streamsSet = false;
    bool m_pausedByUser = false;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    std::unique_ptr<TMPVCroper> m_croper;
    std::unique_ptr<TMPVCroper> m_outputCroper;
    String m_path;
    AudioFormat m_audioFormat{};
    VideoFormat m_videoFormat{};
    TSourceFactory m_factory;
    double m_durationCache = 0;
    bool m_cacheDuration = false;
};

} // namespace project
