// The image animator's shared worker and its list.
#include "LxControls/ImageAnimator.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/WString.h"
#include "vcl/Controls.h"
#include "vcl/Thread.h"
#include "win32/WinUser.h"

namespace lx {

// ---- Animators ----

TGPImageAnimator::TGPImageAnimator(TAnimatedImage* image, TGPImageList* list) : image_(image), list_(list)
{
    UINT frames = image ? image->TimeFrameCount() : 0;
    animated_ = frames > 1;
    if (!animated_) {
        delays_.assign(1, 0);
        return;
    }
    delays_.assign(frames, 0);
    std::optional<std::vector<DWORD>> property = image->FrameDelayProperty();
    if (property && property->size() >= frames)
        for (UINT i = 0; i < frames; ++i)
            delays_[i] = (*property)[i] == 0 ? 10 : static_cast<int>((*property)[i]);
}

void TGPImageAnimator::Tick()
{
    if (!image_ || !animated_)
        return;
    int elapsed = elapsed_ += kTickHundredths;
    if (elapsed < delays_[static_cast<size_t>(frame_.load())])
        return;
    elapsed_ = 0;
    int next = frame_ + 1;
    SetFrame(next >= FrameCount() ? 0 : next);
}

void TGPImageAnimator::SetFrame(int index)
{
    if (index < 0 || index > FrameCount() - 1)
        index = 0;
    if (index == frame_)
        return;
    frame_ = index;
    if (animated_) {
        changed_ = true;
        if (list_)
            list_->MarkChanged();
    }
}

void TGPImageAnimator::SelectFrame()
{
    if (changed_ && image_ && animated_)
        image_->SelectActiveFrame(static_cast<UINT>(frame_.load()));   // a failure keeps the frame shown
    changed_ = false;
}

// ---- The list ----

void TGPImageList::Add(std::unique_ptr<TGPImageAnimator> animator)
{
    std::unique_lock guard(lock_);
    std::erase_if(items_, [&](const auto& a) {
        return a->Image() == animator->Image() && a->Handler.Owner == animator->Handler.Owner;
    });
    items_.push_back(std::move(animator));
}

void TGPImageList::Remove(TAnimatedImage* image, const void* owner)
{
    std::unique_lock guard(lock_);
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Image() == image && (!owner || items_[i]->Handler.Owner == owner))
            items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
}

void TGPImageList::Clear()
{
    std::unique_lock guard(lock_);
    items_.clear();
}

int TGPImageList::Count() const
{
    std::shared_lock guard(lock_);
    return static_cast<int>(items_.size());
}

void TGPImageList::TickAll(const std::function<bool()>& stop)
{
    std::shared_lock guard(lock_);
    for (const auto& a : items_) {
        if (stop && stop())
            return;
        a->Tick();
    }
}

void TGPImageList::DispatchChanges()
{
    if (!changed_)
        return;
    {
        std::shared_lock guard(lock_);
        for (const auto& a : items_)
            if (a->Changed() && a->Handler.Method) {
                a->SelectFrame();
                a->Handler.Method(*a);
            }
    }
    changed_ = false;
}

// ---- The shared worker ----

namespace {

constexpr UINT kFramesChanged = 2025;
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr auto kIdle = std::chrono::milliseconds(8000);

class TGPAnimatorThread : public vcl::TThread {
public:
    TGPAnimatorThread() : TThread(true)
    {
        window_ = vcl::AllocateHWnd([this](vcl::TMessage& m) { WindowProc(m); });
    }
    ~TGPAnimatorThread() override
    {
        Terminate();
        list_.Clear();
        Wake();
        if (!Suspended())
            WaitFor();
        vcl::DeallocateHWnd(window_);
    }

    TGPImageList& List() { return list_; }

    void AddAnimator(std::unique_ptr<TGPImageAnimator> animator)
    {
        if (Terminated())
            return;
        list_.Add(std::move(animator));
        if (Suspended())
            Start();
        else
            Wake();
    }

protected:
    void Execute() override
    {
        while (!Terminated()) {
            if (list_.Count() > 0) {
                list_.TickAll([this] { return Terminated(); });
                if (Terminated())
                    break;
                if (list_.Changed())
                    PostMessageW(window_, kFramesChanged, 0, 0);
                WaitForWake(kTick);
                continue;
            }
            // Idle: wait for work; nothing for 8 s ends the worker.
            if (!WaitForWake(kIdle) && list_.Count() == 0)
                Terminate();
        }
    }

private:
    void Wake()
    {
        std::lock_guard guard(wakeLock_);
        woken_ = true;
        wake_.notify_all();
    }
    // True when woken (the wake is used up), false when the time ran out.
    bool WaitForWake(std::chrono::milliseconds time)
    {
        std::unique_lock guard(wakeLock_);
        bool woken = wake_.wait_for(guard, time, [this] { return woken_ || Terminated(); });
        woken_ = false;
        return woken;
    }
    void WindowProc(vcl::TMessage& m)
    {
        if (m.Msg == WM_NULL)
            vcl::TThread::CheckSynchronize();
        else if (m.Msg == kFramesChanged && !Terminated())
            list_.DispatchChanges();
        m.Result = DefWindowProcW(window_, m.Msg, m.WParam, m.LParam);
    }

    TGPImageList list_;
    HWND window_ = nullptr;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool woken_ = false;
};

// The shared worker; GUI thread only. A worker that ended by itself is
// replaced by the next Animate.
std::unique_ptr<TGPAnimatorThread>& SharedThread()
{
    static std::unique_ptr<TGPAnimatorThread> thread;
    return thread;
}

TGPAnimatorThread& EnsureAnimatorThread()
{
    auto& thread = SharedThread();
    if (thread && thread->Finished())
        thread.reset();
    if (!thread)
        thread = std::make_unique<TGPAnimatorThread>();
    return *thread;
}

} // namespace

TGPImageAnimator* TGPImageAnimator::Animate(TAnimatedImage* image, TFrameChangedHandler handler)
{
    StopAnimate(image, handler.Owner);
    if (!image || image->TimeFrameCount() <= 1)
        return nullptr;
    TGPAnimatorThread& thread = EnsureAnimatorThread();
    auto animator = std::make_unique<TGPImageAnimator>(image, &thread.List());
    animator->Handler = std::move(handler);
    TGPImageAnimator* result = animator.get();
    thread.AddAnimator(std::move(animator));
    return result;
}

void TGPImageAnimator::StopAnimate(TAnimatedImage* image, const void* owner)
{
    auto& thread = SharedThread();
    if (!thread || !image || thread->Terminated())
        return;
    thread->List().Remove(image, owner);
    if (thread->List().Count() == 0)
        thread.reset();
}

bool AnimatorThreadRunning()
{
    auto& thread = SharedThread();
    return thread && !thread->Finished();
}

void FreeAnimatorThread()
{
    try {
        SharedThread().reset();
    } catch (...) {
        // Shutdown goes on whatever the worker did.
    }
}

} // namespace lx
