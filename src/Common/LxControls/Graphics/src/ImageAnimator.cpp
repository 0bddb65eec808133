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

TGPImageAnimator::TGPImageAnimator(TAnimatedImage* image, TGPImageList* list) : m_image(image), m_list(list)
{
    UINT frames = image ? image->TimeFrameCount() : 0;
    m_animated = frames > 1;
    if (!m_animated) {
        m_delays.assign(1, 0);
        return;
    }
    // Delays count hundredths of a second. They stay 0 when the delay property is absent or has
    // fewer entries than there are frames, and Tick then moves on at each call.
    m_delays.assign(frames, 0);
    std::optional<std::vector<DWORD>> property = image->FrameDelayProperty();
    if (property && property->size() >= frames)
        for (UINT i = 0; i < frames; ++i) m_delays[i] = (*property)[i] == 0 ? 10 : static_cast<int>((*property)[i]);
}

// Runs on the worker through TickAll and moves only the frame number. The image itself is switched
// later by SelectFrame, which DispatchChanges calls.
void TGPImageAnimator::Tick()
{
    if (!m_image || !m_animated) return;
    int elapsed = m_elapsed += kTickHundredths;
    if (elapsed < m_delays[static_cast<size_t>(m_frame.load())]) return;
    // Time beyond the delay is dropped, not carried over, so a frame is shown for a whole number
    // of ticks.
    m_elapsed = 0;
    int next = m_frame + 1;
    SetFrame(next >= FrameCount() ? 0 : next);
}

// An index out of range selects frame 0. Setting the current frame again marks nothing, so no
// handler runs for it.
void TGPImageAnimator::SetFrame(int index)
{
    if (index < 0 || index > FrameCount() - 1) index = 0;
    if (index == m_frame) return;
    m_frame = index;
    if (m_animated) {
        // The animator's own flag tells DispatchChanges which items to redraw; the list's flag
        // tells the worker that a message is worth posting.
        m_changed = true;
        if (m_list) m_list->MarkChanged();
    }
}

void TGPImageAnimator::SelectFrame()
{
    if (m_changed && m_image && m_animated)
        m_image->SelectActiveFrame(static_cast<UINT>(m_frame.load())); // a failure keeps the frame shown
    // Cleared even when the selection failed, so a bad frame is not retried until the frame number
    // changes again.
    m_changed = false;
}

// ---- The list ----

void TGPImageList::Add(std::unique_ptr<TGPImageAnimator> animator)
{
    // Changes to the list take the lock exclusively, while ticking, counting and dispatching share
    // it. An animator therefore cannot be freed in the middle of a pass.
    std::unique_lock guard(m_lock);
    // One image and owner pair has at most one animator: the new one replaces the old, while other
    // owners of the same image keep theirs.
    std::erase_if(m_items, [&](const auto& a) {
        return a->Image() == animator->Image() && a->Handler.Owner == animator->Handler.Owner;
    });
    m_items.push_back(std::move(animator));
}

// A null owner removes the animators of the image for all owners.
void TGPImageList::Remove(TAnimatedImage* image, const void* owner)
{
    std::unique_lock guard(m_lock);
    // Walks backwards so that an erase shifts only items already checked.
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i]->Image() == image && (!owner || m_items[i]->Handler.Owner == owner))
            m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(i));
}

void TGPImageList::Clear()
{
    std::unique_lock guard(m_lock);
    m_items.clear();
}

int TGPImageList::Count() const
{
    std::shared_lock guard(m_lock);
    return static_cast<int>(m_items.size());
}

void TGPImageList::TickAll(const std::function<bool()>& stop)
{
    std::shared_lock guard(m_lock);
    for (const auto& a : m_items) {
        // Asked before each item, so a terminating worker leaves a long list early and gives up
        // the lock that Clear waits for.
        if (stop && stop()) return;
        a->Tick();
    }
}

void TGPImageList::DispatchChanges()
{
    if (!m_changed) return;
    {
        std::shared_lock guard(m_lock);
        for (const auto& a : m_items)
            if (a->Changed() && a->Handler.Method) {
                // The frame is selected before the handler runs, so a handler that draws the image
                // gets the new frame.
                a->SelectFrame();
                a->Handler.Method(*a);
            }
    }
    m_changed = false;
}

// ---- The shared worker ----

namespace {

constexpr UINT kFramesChanged = 2025;
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr auto kIdle = std::chrono::milliseconds(8000);

class TGPAnimatorThread : public vcl::TThread {
public:
    // Created suspended; AddAnimator starts it with the first animator already in the list.
    TGPAnimatorThread() : TThread(true)
    {
        m_window = vcl::AllocateHWnd([this](vcl::TMessage& m) { WindowProc(m); });
    }
    ~TGPAnimatorThread() override
    {
        // The order matters: Terminate makes a running pass stop, Clear waits for that pass to
        // release the list, and Wake ends a wait of up to 8 s. Only then is the thread joined, and
        // the window goes last because the worker posts to it.
        Terminate();
        m_list.Clear();
        Wake();
        // A worker that was never started has nothing to wait for.
        if (!Suspended()) WaitFor();
        vcl::DeallocateHWnd(m_window);
    }

    TGPImageList& List() { return m_list; }

    void AddAnimator(std::unique_ptr<TGPImageAnimator> animator)
    {
        if (Terminated()) return;
        m_list.Add(std::move(animator));
        if (Suspended())
            Start();
        else
            Wake();
    }

protected:
    void Execute() override
    {
        while (!Terminated()) {
            if (m_list.Count() > 0) {
                m_list.TickAll([this] { return Terminated(); });
                if (Terminated()) break;
                // Posting hands the work to the thread that made the window, so handlers run there
                // and not on the worker.
                if (m_list.Changed()) PostMessageW(m_window, kFramesChanged, 0, 0);
                WaitForWake(kTick);
                continue;
            }
            // Idle: wait for work; nothing for 8 s ends the worker.
            if (!WaitForWake(kIdle) && m_list.Count() == 0) Terminate();
        }
    }

private:
    void Wake()
    {
        std::lock_guard guard(m_wakeLock);
        // The flag is set under the lock and stays set until a wait uses it up, so a wake sent
        // while the worker is ticking is not lost.
        m_woken = true;
        m_wake.notify_all();
    }
    // True when woken (the wake is used up), false when the time ran out.
    bool WaitForWake(std::chrono::milliseconds time)
    {
        std::unique_lock guard(m_wakeLock);
        // The condition is tested again after each wake-up, so a spurious one does not count as
        // work.
        bool woken = m_wake.wait_for(guard, time, [this] { return m_woken || Terminated(); });
        m_woken = false;
        return woken;
    }
    void WindowProc(vcl::TMessage& m)
    {
        if (m.Msg == WM_NULL)
            vcl::TThread::CheckSynchronize();
        else if (m.Msg == kFramesChanged && !Terminated())
            m_list.DispatchChanges();
        m.Result = DefWindowProcW(m_window, m.Msg, m.WParam, m.LParam);
    }

    TGPImageList m_list;
    HWND m_window = nullptr;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_woken = false;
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
    // A finished worker cannot be started again, so it is destroyed and a new one is made.
    if (thread && thread->Finished()) thread.reset();
    if (!thread) thread = std::make_unique<TGPAnimatorThread>();
    return *thread;
}

} // namespace

// Returns null for a missing image or one with a single frame, after any earlier animation of the
// pair was stopped. The list owns the returned animator, so the pointer is good only until the
// animator is removed.
TGPImageAnimator* TGPImageAnimator::Animate(TAnimatedImage* image, TFrameChangedHandler handler)
{
    StopAnimate(image, handler.Owner);
    if (!image || image->TimeFrameCount() <= 1) return nullptr;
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
    if (!thread || !image || thread->Terminated()) return;
    thread->List().Remove(image, owner);
    // Removing the last animator ends the worker at once instead of leaving it to the idle
    // timeout; the reset waits for the thread to finish.
    if (thread->List().Count() == 0) thread.reset();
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
