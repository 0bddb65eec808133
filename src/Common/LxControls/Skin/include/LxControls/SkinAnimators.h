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

    bool Active() const { return active_; }
    void SetActive(bool value);
    bool Registered() const { return registered_; }
    bool Animating() const { return animating_; }
    bool IsChanged() const { return changed_; }
    void Start();
    void Stop();
    // Marks a change: at once when not registered, else on the GUI thread
    // after the thread's next pass.
    void Changed();

    virtual void DoChange();
    virtual void Tick(DWORD now) = 0;
    virtual void Reset();

protected:
    std::atomic<bool> animating_{false};
    std::atomic<bool> changed_{false};

private:
    bool active_ = false;
    std::atomic<bool> registered_{false};
    // The thread this animator is registered with; read by that thread's ticks.
    std::atomic<class TSkinAnimatorThread*> thread_{nullptr};
};

class TSkinFrameAnimator : public TSkinAnimator {
public:
    using TSkinAnimator::TSkinAnimator;
    int Frame() const { return frame_; }
    int FrameCount() const { return frameCount_; }
    int FrameDelay() const { return frameDelay_; }
    // Takes the state's animation; null stops animating (it stays registered).
    void SetState(TSkinItemState* state);
    void SetFrame(int frame);
    void Tick(DWORD now) override;
    void Reset() override;

private:
    std::atomic<int> frame_{0};
    std::atomic<int> frameCount_{1};
    std::atomic<int> frameDelay_{10};
    std::atomic<DWORD> lastTick_{0};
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

    int Step() const { return step_; }
    int Steps() const { return steps_; }
    bool HotLook() const { return hotLook_; }
    bool FadingOut() const { return fadingOut_; }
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
    void ReleaseCapture();
    DWORD Now() const;
    std::atomic<int> step_{0};
    std::atomic<int> steps_{0};
    std::atomic<DWORD> delay_{0};
    std::atomic<DWORD> lastTick_{0};
    std::atomic<bool> hotLook_{false};
    std::atomic<bool> fadingOut_{false};
    bool capturedLook_ = false;
    bool needCapture_ = true;
    bool lastEnabled_ = true, lastDown_ = false, lastFocused_ = false;
    bool captured_ = false;
    vcl::TCanvas* canvas_ = nullptr;
    HDC target_ = nullptr;
    RECT rect_{};
    vcl::TBitmap* memory_ = nullptr;   // the bitmap the canvas paints into while captured
    POINT memoryOrigin_{};
    std::unique_ptr<vcl::TBitmap> hotBitmap_;
    std::unique_ptr<vcl::TBitmap> normalBitmap_;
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
    bool Ending() const { return ending_; }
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
    std::shared_mutex listLock_;
    std::vector<TSkinAnimator*> list_;
    std::mutex waitLock_;
    std::condition_variable wake_;
    bool signalled_ = false;
    std::atomic<bool> ending_{false};
    HWND appWindow_ = nullptr;
    int hookId_ = 0;
};

// The running thread, made on demand (null when none).
TSkinAnimatorThread* SkinAnimatorThread();
// Program end (before the skin engine goes): stops and frees the thread.
void FreeSkinAnimatorThread();

} // namespace lx
