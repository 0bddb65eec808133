// Animations of skinned controls: frame animators play a state whose picture
// holds several frames, fade animators cross-fade a control between its
// normal and hot look. One worker thread ticks every running animator each
// 50 ms; it never paints: it posts WM_SKINANIMATE to the application window,
// where the change callbacks (normally a repaint) run on the GUI thread.
//
// Tick takes the tick count so that tests can drive animators without the
// thread. Fields the GUI thread reads while the worker writes them are atomic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "LxControls/LxClasses.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace lx {

class TSkinItemState;

inline constexpr UINT WM_SKINANIMATE = 2025;
// WParam: the animator whose change callback is to run.
inline constexpr UINT WM_SKINANIMATORCHANGE = 2024;
inline constexpr DWORD kSkinAnimatorInterval = 50;

class TSkinAnimator {
public:
    explicit TSkinAnimator(vcl::TControl* target = nullptr) : Target(target) {}
    // Stops first: a destroyed animator is never ticked.
    virtual ~TSkinAnimator();
    TSkinAnimator(const TSkinAnimator&) = delete;
    TSkinAnimator& operator=(const TSkinAnimator&) = delete;

    vcl::TControl* Target;
    std::function<void(TSkinAnimator*)> OnChange;

    bool Active() const { return m_active; }
    void SetActive(bool value);
    bool Registered() const { return m_registered; }
    bool Animating() const { return m_animating; }
    bool IsChanged() const { return m_changed; }
    void Start();
    void Stop();
    // Marks a change: at once when not registered, else on the GUI thread
    // after the thread's next pass.
    void Changed();

    virtual void DoChange();
    virtual void Tick(DWORD now) = 0;
    virtual void Reset();

protected:
    // Changed, also when no longer animating.
    void MarkChanged();
    std::atomic<bool> m_animating{false};
    std::atomic<bool> m_changed{false};

private:
    bool m_active = false;
    std::atomic<bool> m_registered{false};
    // The thread this animator is registered with; read by that thread's ticks.
    std::atomic<class TSkinAnimatorThread*> m_thread{nullptr};
};

class TSkinFrameAnimator : public TSkinAnimator {
public:
    using TSkinAnimator::TSkinAnimator;
    int Frame() const { return m_frame; }
    int FrameCount() const { return m_frameCount; }
    int FrameDelay() const { return m_frameDelay; }
    // Takes the state's animation; null stops animating (it stays registered).
    void SetState(TSkinItemState* state);
    void SetFrame(int frame);
    void Tick(DWORD now) override;
    void Reset() override;

private:
    std::atomic<int> m_frame{0};
    std::atomic<int> m_frameCount{1};
    std::atomic<int> m_frameDelay{10};
    std::atomic<DWORD> m_lastTick{0};
};

class TControlSkinFrameAnimator : public TSkinFrameAnimator {
public:
    TControlSkinFrameAnimator(vcl::TControl* control, bool active);
    // Repaints the control while a change is marked (the mark stays until a reset).
    void DoChange() override;
};

class TSkinFadeAnimator : public TSkinAnimator {
public:
    using TSkinAnimator::TSkinAnimator;
    int FadeInSteps = 4;
    DWORD FadeInDelay = 15;
    int FadeOutSteps = 10;
    DWORD FadeOutDelay = 15;
    // No fading at all (design time).
    bool Disabled = false;

    int Step() const { return m_step; }
    int Steps() const { return m_steps; }
    bool HotLook() const { return m_hotLook; }
    bool FadingOut() const { return m_fadingOut; }
    BYTE Alpha() const;
    bool IsFading() const;

    void UpdateStates(bool enabled, bool hot, bool down, bool focused);
    void UpdateHotState(bool hot, bool down, bool focused);
    void FadeIn();
    void FadeOut();
    void StartFade();
    void StopFade();
    void Tick(DWORD now) override;
    // Paint protocol: BeginPaint true = paint (perhaps into a captured
    // bitmap), false = skip painting (the blended frame was drawn); then
    // EndPaint(true) always.
    bool BeginPaint(vcl::TCanvas* canvas, const RECT& rect);
    bool EndPaint(bool commit);
    // Clock of StartFade; tests set it to drive fades by ticks.
    std::function<DWORD()> Clock;

private:
    void DrawBlended();
    void EndFade();
    void ReleaseCapture();
    DWORD Now() const;
    std::atomic<int> m_step{0};
    std::atomic<int> m_steps{0};
    std::atomic<DWORD> m_delay{0};
    std::atomic<DWORD> m_lastTick{0};
    std::atomic<bool> m_hotLook{false};
    std::atomic<bool> m_fadingOut{false};
    bool m_capturedLook = false;
    bool m_needCapture = true;
    bool m_lastEnabled = true, m_lastDown = false, m_lastFocused = false;
    bool m_captured = false;
    vcl::TCanvas* m_canvas = nullptr;
    HDC m_target = nullptr;
    RECT m_rect{};
    vcl::TBitmap* m_memory = nullptr; // the bitmap the canvas paints into while captured
    POINT m_memoryOrigin{};
    std::unique_ptr<vcl::TBitmap> m_hotBitmap;
    std::unique_ptr<vcl::TBitmap> m_normalBitmap;
};

class TControlSkinFadeAnimator : public TSkinFadeAnimator {
public:
    TControlSkinFadeAnimator(vcl::TControl* control, bool active);
    void DoChange() override;
};

// The worker that ticks the registered animators. One at a time; it ends
// after IdleWait ms without animators, and a later Start makes a new one.
class TSkinAnimatorThread : public TLxThread {
public:
    TSkinAnimatorThread();
    ~TSkinAnimatorThread() override;
    // False once the thread is ending: the caller needs a new thread.
    bool Add(TSkinAnimator* animator);
    void Remove(TSkinAnimator* animator);
    int Count();
    bool Ending() const { return m_ending; }
    // One pass: every animator's Tick, then WM_SKINANIMATE when a change waits.
    void TickPass(DWORD now);
    // GUI thread: every registered animator's DoChange; clears Dirty.
    void DispatchChanges();
    std::atomic<bool> Dirty{false};
    // How long a thread without animators waits before it ends (ms).
    static inline std::atomic<DWORD> IdleWait{8000};

protected:
    void Execute() override;

private:
    void Wake();
    std::shared_mutex m_listLock;
    std::vector<TSkinAnimator*> m_list;
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_signalled = false;
    std::atomic<bool> m_ending{false};
    HWND m_appWindow = nullptr;
    int m_hookId = 0;
};

// The running thread, made on demand (null when none).
TSkinAnimatorThread* SkinAnimatorThread();
// Program end (before the skin engine goes): stops and frees the thread.
void FreeSkinAnimatorThread();

} // namespace lx
