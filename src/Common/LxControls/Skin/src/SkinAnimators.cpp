#include "LxControls/SkinAnimators.h"

#include <algorithm>
#include <chrono>

#include "LxControls/AlphaBlend.h"
#include "LxControls/SkinObjects.h"
#include "LxControls/BitmapConvert.h"
#include "base/Time.h"
#include "vcl/Forms.h"

namespace lx {

using namespace vcl;

// ---------------------------------------------------------------- the thread slot

namespace {

// The running thread, and threads that ended idle or were replaced, kept
// until the GUI thread frees them. Touched on the GUI thread only.
struct ThreadSlot {
    std::unique_ptr<TSkinAnimatorThread> current;
    std::vector<std::unique_ptr<TSkinAnimatorThread>> ended;

    ~ThreadSlot() { Clear(); }
    // The threads leave the slot before they are freed: freeing one waits
    // for it, and that wait runs the GUI call of an idle end, which looks the
    // thread up here and would free it a second time.
    void Clear()
    {
        std::unique_ptr<TSkinAnimatorThread> leaving = std::move(current);
        std::vector<std::unique_ptr<TSkinAnimatorThread>> leavingEnded = std::move(ended);
        current.reset();
        ended.clear();
    }
};

ThreadSlot& Slot()
{
    static ThreadSlot slot;
    return slot;
}

// A thread that can still take an animator: a new one when there is none
// or the current one is ending.
TSkinAnimatorThread* FreshThread()
{
    ThreadSlot& slot = Slot();
    if (slot.current)
        slot.ended.push_back(std::move(slot.current));
    slot.current = std::make_unique<TSkinAnimatorThread>();
    return slot.current.get();
}

// GUI thread, after a thread's idle end: frees it unless it is already gone.
void RetireThread(const TSkinAnimatorThread* thread)
{
    ThreadSlot& slot = Slot();
    if (slot.current.get() == thread) {
        slot.current.reset();
        return;
    }
    auto it = std::find_if(slot.ended.begin(), slot.ended.end(), [thread](const auto& t) { return t.get() == thread; });
    if (it != slot.ended.end())
        slot.ended.erase(it);
}

void RemoveFromThreads(TSkinAnimator* animator)
{
    ThreadSlot& slot = Slot();
    if (slot.current)
        slot.current->Remove(animator);
    for (const auto& t : slot.ended)
        t->Remove(animator);
}

} // namespace

TSkinAnimatorThread* SkinAnimatorThread() { return Slot().current.get(); }

void FreeSkinAnimatorThread() { Slot().Clear(); }

// ---------------------------------------------------------------- animators

TSkinAnimator::~TSkinAnimator() { SetActive(false); }

void TSkinAnimator::SetActive(bool value)
{
    if (value == active_)
        return;
    active_ = value;
    if (value)
        Start();
    else
        Stop();
}

void TSkinAnimator::Start()
{
    if (!animating_ || registered_)
        return;
    // Registered before a thread can tick it: a change on the thread only
    // marks the thread dirty, and is run on the GUI thread (running it on the
    // thread would send to windows while the GUI thread waits for its list).
    registered_ = true;
    TSkinAnimatorThread* thread = SkinAnimatorThread();
    // A thread that is ending idle takes nobody: this start needs a new one.
    if (!thread || !thread->Add(this)) {
        thread = FreshThread();
        thread->Add(this);
    }
    thread_ = thread;
    if (changed_)
        thread->Dirty = true;
}

void TSkinAnimator::Stop()
{
    if (!registered_)
        return;
    RemoveFromThreads(this);
    thread_ = nullptr;
    registered_ = false;
}

void TSkinAnimator::Changed()
{
    if (!animating_)
        return;
    changed_ = true;
    if (registered_) {
        if (TSkinAnimatorThread* thread = thread_)
            thread->Dirty = true;
    } else {
        DoChange();
    }
}

void TSkinAnimator::DoChange()
{
    if (changed_ && OnChange)
        OnChange(this);
    changed_ = false;
}

void TSkinAnimator::Reset() { animating_ = false; }

void TSkinFrameAnimator::SetState(TSkinItemState* state)
{
    if (state) {
        frameCount_ = state->Animation.FrameCount;
        frameDelay_ = state->Animation.FrameDelay;
        animating_ = frameCount_ > 1;
        if (Active())
            Start();
    } else {
        animating_ = false;
        frame_ = 0;
        frameCount_ = 1;
    }
}

void TSkinFrameAnimator::SetFrame(int frame)
{
    if (frame == frame_ || frame < 0 || frame >= frameCount_)
        return;
    frame_ = frame;
    Changed();
}

void TSkinFrameAnimator::Tick(DWORD now)
{
    if (!animating_ || now - lastTick_ < static_cast<DWORD>(std::max(0, frameDelay_.load())))
        return;
    lastTick_ = now;
    const int next = frame_ + 1;
    SetFrame(next < frameCount_ ? next : 0);
}

void TSkinFrameAnimator::Reset()
{
    TSkinAnimator::Reset();
    changed_ = false;
    frame_ = 0;
}

TControlSkinFrameAnimator::TControlSkinFrameAnimator(TControl* control, bool active) : TSkinFrameAnimator(control)
{
    SetActive(active);
}

void TControlSkinFrameAnimator::DoChange()
{
    if (!Target || !changed_) {
        TSkinFrameAnimator::DoChange();
        return;
    }
    Target->Invalidate();
}

// ---------------------------------------------------------------- fading

DWORD TSkinFadeAnimator::Now() const { return Clock ? Clock() : GetTickCount(); }

BYTE TSkinFadeAnimator::Alpha() const
{
    const int steps = steps_ > 0 ? steps_.load() : 1;
    return static_cast<BYTE>(std::clamp(MulDiv(step_ + 1, 255, steps), 0, 255));
}

bool TSkinFadeAnimator::IsFading() const { return animating_ && hotBitmap_ && normalBitmap_; }

void TSkinFadeAnimator::UpdateStates(bool enabled, bool hot, bool down, bool focused)
{
    if (enabled != lastEnabled_ || down != lastDown_ || focused != lastFocused_)
        StopFade();
    else if (hot)
        FadeIn();
    else
        FadeOut();
    lastEnabled_ = enabled;
    lastDown_ = down;
    lastFocused_ = focused;
}

void TSkinFadeAnimator::UpdateHotState(bool hot, bool down, bool focused)
{
    UpdateStates(lastEnabled_, hot, down, focused);
}

void TSkinFadeAnimator::FadeIn()
{
    if (hotLook_)
        return;
    animating_ = false;
    changed_ = false;
    steps_ = FadeInSteps;
    delay_ = FadeInDelay;
    hotLook_ = true;
    fadingOut_ = false;
    StartFade();
}

void TSkinFadeAnimator::FadeOut()
{
    if (!hotLook_)
        return;
    animating_ = false;
    changed_ = false;
    steps_ = FadeOutSteps;
    delay_ = FadeOutDelay;
    hotLook_ = false;
    fadingOut_ = true;
    StartFade();
}

void TSkinFadeAnimator::StartFade()
{
    step_ = 0;
    needCapture_ = true;
    changed_ = false;
    lastTick_ = Now();
    animating_ = true;
    if (Active() && steps_ > 0)
        Start();
}

void TSkinFadeAnimator::StopFade()
{
    if (!animating_)
        return;
    animating_ = false;
    step_ = 0;
    steps_ = 0;
    changed_ = false;
}

void TSkinFadeAnimator::Tick(DWORD now)
{
    if (!animating_ || now - lastTick_ < delay_)
        return;
    lastTick_ = now;
    if (step_ < steps_ - 1) {
        ++step_;
        Changed();
    } else {
        StopFade();
    }
}

void TSkinFadeAnimator::ReleaseCapture()
{
    if (!memory_)
        return;
    SetWindowOrgEx(memory_->Canvas()->Handle(), memoryOrigin_.x, memoryOrigin_.y, nullptr);
    if (canvas_)
        canvas_->SetHandle(target_);
    memory_ = nullptr;
}

bool TSkinFadeAnimator::BeginPaint(TCanvas* canvas, const RECT& rect)
{
    canvas_ = canvas;
    target_ = canvas ? canvas->Handle() : nullptr;
    rect_ = rect;
    if (Disabled)
        return true;
    if (!target_)
        return false;
    ReleaseCapture();
    if (hotLook_ != capturedLook_ || needCapture_ || !animating_) {
        auto& look = hotLook_ ? hotBitmap_ : normalBitmap_;
        if (!look)
            look = std::make_unique<TBitmap>();
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        look->PixelFormat = pf32bit;
        look->SetSize(w, h);
        HDC memory = look->Canvas()->Handle();
        // The background under the control, then the control paints over it.
        BitBlt(memory, 0, 0, w, h, target_, rect.left, rect.top, SRCCOPY);
        SetWindowOrgEx(memory, rect.left, rect.top, &memoryOrigin_);
        canvas->SetHandle(memory);
        memory_ = look.get();
        captured_ = true;
        return true;
    }
    if (IsFading()) {
        DrawBlended();
        return false;
    }
    return true;
}

bool TSkinFadeAnimator::EndPaint(bool commit)
{
    const bool hadTarget = target_ != nullptr;
    ReleaseCapture();
    if (commit && captured_) {
        if (hotLook_ == capturedLook_) {
            TBitmap* look = hotLook_ ? hotBitmap_.get() : normalBitmap_.get();
            SetBitmapRectAlpha(look, RECT{0, 0, look->Width(), look->Height()}, 255);
            BitBlt(target_, rect_.left, rect_.top, look->Width(), look->Height(), look->Canvas()->Handle(), 0, 0,
                SRCCOPY);
        } else {
            DrawBlended();
        }
        needCapture_ = false;
        capturedLook_ = hotLook_;
        captured_ = false;
    }
    target_ = nullptr;
    canvas_ = nullptr;
    return hadTarget;
}

void TSkinFadeAnimator::DrawBlended()
{
    TBitmap* leaving = fadingOut_ ? hotBitmap_.get() : normalBitmap_.get();
    TBitmap* entering = fadingOut_ ? normalBitmap_.get() : hotBitmap_.get();
    if (!leaving || !entering || !target_)
        return;
    const int w = std::min(leaving->Width(), entering->Width());
    const int h = std::min(leaving->Height(), entering->Height());
    TBitmap frame;
    CopyBitmapRect(leaving, RECT{0, 0, w, h}, &frame);
    frame.PixelFormat = pf32bit;
    SetBitmapRectAlpha(entering, RECT{0, 0, w, h}, 255);
    BlendBitmapRect(&frame, entering, 0, 0, 0, 0, w, h, Alpha());
    BitBlt(target_, rect_.left, rect_.top, w, h, frame.Canvas()->Handle(), 0, 0, SRCCOPY);
}

TControlSkinFadeAnimator::TControlSkinFadeAnimator(TControl* control, bool active) : TSkinFadeAnimator(control)
{
    if (control && (control->ComponentState() & csDesigning)) {
        Disabled = true;
        return;
    }
    SetActive(active);
}

void TControlSkinFadeAnimator::DoChange()
{
    if (Target && changed_)
        Target->Invalidate();
    else
        TSkinFadeAnimator::DoChange();
}

// ---------------------------------------------------------------- the thread

TSkinAnimatorThread::TSkinAnimatorThread() : TLxThread(true)
{
    appWindow_ = Application()->Handle();
    hookId_ = Application()->HookMainWindow([this](TMessage& message) {
        if (message.Msg == WM_SKINANIMATE && !Terminated())
            DispatchChanges();
        else if (message.Msg == WM_SKINANIMATORCHANGE && !Terminated())
            if (auto* animator = reinterpret_cast<TSkinAnimator*>(message.WParam))
                animator->DoChange();
        return false;   // others may want the message too
    });
}

TSkinAnimatorThread::~TSkinAnimatorThread()
{
    Terminate();
    Wake();
    if (!Suspended())
        WaitFor();
    Application()->UnhookMainWindow(hookId_);
}

bool TSkinAnimatorThread::Add(TSkinAnimator* animator)
{
    {
        std::unique_lock lock(listLock_);
        if (ending_ || Terminated())
            return false;
        list_.push_back(animator);
    }
    if (Suspended())
        Start();
    else
        Wake();
    return true;
}

void TSkinAnimatorThread::Remove(TSkinAnimator* animator)
{
    std::unique_lock lock(listLock_);
    list_.erase(std::remove(list_.begin(), list_.end(), animator), list_.end());
}

int TSkinAnimatorThread::Count()
{
    std::shared_lock lock(listLock_);
    return static_cast<int>(list_.size());
}

void TSkinAnimatorThread::Wake()
{
    {
        std::lock_guard lock(waitLock_);
        signalled_ = true;
    }
    wake_.notify_all();
}

void TSkinAnimatorThread::TickPass(DWORD now)
{
    {
        std::shared_lock lock(listLock_);
        for (TSkinAnimator* animator : list_) {
            if (Terminated())
                return;
            animator->Tick(now);
        }
    }
    if (Dirty)
        PostMessageW(appWindow_, WM_SKINANIMATE, 0, 0);
}

void TSkinAnimatorThread::DispatchChanges()
{
    std::vector<TSkinAnimator*> snapshot;
    {
        std::shared_lock lock(listLock_);
        snapshot = list_;
    }
    // A change callback may stop or free animators: each is called only while it is still registered.
    for (TSkinAnimator* animator : snapshot) {
        bool registered;
        {
            std::shared_lock lock(listLock_);
            registered = std::find(list_.begin(), list_.end(), animator) != list_.end();
        }
        if (registered)
            animator->DoChange();
    }
    Dirty = false;
}

void TSkinAnimatorThread::Execute()
{
    using namespace std::chrono;
    try {
        while (!Terminated()) {
            if (Count() > 0) {
                TickPass(GetTickCount());
                std::unique_lock lock(waitLock_);
                wake_.wait_for(lock, milliseconds(kSkinAnimatorInterval), [this] { return Terminated(); });
                continue;
            }
            {
                std::unique_lock lock(waitLock_);
                wake_.wait_for(lock, milliseconds(IdleWait.load()),
                    [this] { return signalled_ || Terminated(); });
                signalled_ = false;
            }
            std::unique_lock lock(listLock_);
            if (list_.empty()) {
                ending_ = true;
                break;
            }
        }
    } catch (...) {
        ending_ = true;
    }
    if (ending_ && !Terminated())
        Queue([this] { RetireThread(this); });
}

} // namespace lx
