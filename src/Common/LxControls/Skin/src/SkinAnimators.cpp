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
    if (slot.current) slot.ended.push_back(std::move(slot.current));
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
    if (it != slot.ended.end()) slot.ended.erase(it);
}

void RemoveFromThreads(TSkinAnimator* animator)
{
    ThreadSlot& slot = Slot();
    if (slot.current) slot.current->Remove(animator);
    for (const auto& t : slot.ended) t->Remove(animator);
}

} // namespace

TSkinAnimatorThread* SkinAnimatorThread()
{
    return Slot().current.get();
}

void FreeSkinAnimatorThread()
{
    Slot().Clear();
}

// ---------------------------------------------------------------- animators

TSkinAnimator::~TSkinAnimator()
{
    SetActive(false);
}

void TSkinAnimator::SetActive(bool value)
{
    if (value == m_active) return;
    m_active = value;
    if (value)
        Start();
    else
        Stop();
}

void TSkinAnimator::Start()
{
    if (!m_animating || m_registered) return;
    // Registered before a thread can tick it: a change on the thread only
    // marks the thread dirty, and is run on the GUI thread (running it on the
    // thread would send to windows while the GUI thread waits for its list).
    m_registered = true;
    TSkinAnimatorThread* thread = SkinAnimatorThread();
    // A thread that is ending idle takes nobody: this start needs a new one.
    if (!thread || !thread->Add(this)) {
        thread = FreshThread();
        thread->Add(this);
    }
    m_thread = thread;
    if (m_changed) thread->Dirty = true;
}

void TSkinAnimator::Stop()
{
    if (!m_registered) return;
    RemoveFromThreads(this);
    m_thread = nullptr;
    m_registered = false;
}

void TSkinAnimator::Changed()
{
    if (m_animating) MarkChanged();
}

void TSkinAnimator::MarkChanged()
{
    m_changed = true;
    if (m_registered) {
        if (TSkinAnimatorThread* thread = m_thread) thread->Dirty = true;
    } else {
        DoChange();
    }
}

void TSkinAnimator::DoChange()
{
    if (m_changed && OnChange) OnChange(this);
    m_changed = false;
}

void TSkinAnimator::Reset()
{
    m_animating = false;
}

void TSkinFrameAnimator::SetState(TSkinItemState* state)
{
    if (state) {
        m_frameCount = state->Animation.FrameCount;
        m_frameDelay = state->Animation.FrameDelay;
        m_animating = m_frameCount > 1;
        if (Active()) Start();
    } else {
        m_animating = false;
        m_frame = 0;
        m_frameCount = 1;
    }
}

void TSkinFrameAnimator::SetFrame(int frame)
{
    if (frame == m_frame || frame < 0 || frame >= m_frameCount) return;
    m_frame = frame;
    Changed();
}

void TSkinFrameAnimator::Tick(DWORD now)
{
    if (!m_animating || now - m_lastTick < static_cast<DWORD>(std::max(0, m_frameDelay.load()))) return;
    m_lastTick = now;
    const int next = m_frame + 1;
    SetFrame(next < m_frameCount ? next : 0);
}

void TSkinFrameAnimator::Reset()
{
    TSkinAnimator::Reset();
    m_changed = false;
    m_frame = 0;
}

TControlSkinFrameAnimator::TControlSkinFrameAnimator(TControl* control, bool active) : TSkinFrameAnimator(control)
{
    SetActive(active);
}

void TControlSkinFrameAnimator::DoChange()
{
    if (!Target || !m_changed) {
        TSkinFrameAnimator::DoChange();
        return;
    }
    Target->Invalidate();
}

// ---------------------------------------------------------------- fading

DWORD TSkinFadeAnimator::Now() const
{
    return Clock ? Clock() : GetTickCount();
}

BYTE TSkinFadeAnimator::Alpha() const
{
    const int steps = m_steps > 0 ? m_steps.load() : 1;
    return static_cast<BYTE>(std::clamp(MulDiv(m_step + 1, 255, steps), 0, 255));
}

bool TSkinFadeAnimator::IsFading() const
{
    return m_animating && m_hotBitmap && m_normalBitmap;
}

void TSkinFadeAnimator::UpdateStates(bool enabled, bool hot, bool down, bool focused)
{
    if (enabled != m_lastEnabled || down != m_lastDown || focused != m_lastFocused)
        StopFade();
    else if (hot)
        FadeIn();
    else
        FadeOut();
    m_lastEnabled = enabled;
    m_lastDown = down;
    m_lastFocused = focused;
}

void TSkinFadeAnimator::UpdateHotState(bool hot, bool down, bool focused)
{
    UpdateStates(m_lastEnabled, hot, down, focused);
}

void TSkinFadeAnimator::FadeIn()
{
    if (m_hotLook) return;
    m_animating = false;
    m_changed = false;
    m_steps = FadeInSteps;
    m_delay = FadeInDelay;
    m_hotLook = true;
    m_fadingOut = false;
    StartFade();
}

void TSkinFadeAnimator::FadeOut()
{
    if (!m_hotLook) return;
    m_animating = false;
    m_changed = false;
    m_steps = FadeOutSteps;
    m_delay = FadeOutDelay;
    m_hotLook = false;
    m_fadingOut = true;
    StartFade();
}

void TSkinFadeAnimator::StartFade()
{
    m_step = 0;
    m_needCapture = true;
    m_changed = false;
    m_lastTick = Now();
    m_animating = true;
    if (Active() && m_steps > 0) Start();
}

void TSkinFadeAnimator::StopFade()
{
    if (!m_animating) return;
    EndFade();
    m_changed = false;
}

void TSkinFadeAnimator::EndFade()
{
    m_animating = false;
    m_step = 0;
    m_steps = 0;
}

void TSkinFadeAnimator::Tick(DWORD now)
{
    if (!m_animating || now - m_lastTick < m_delay) return;
    m_lastTick = now;
    if (m_step < m_steps - 1) {
        ++m_step;
        Changed();
    } else {
        // The GUI thread may not have taken the last steps yet (their marks
        // merge): the end is a change of its own, so that the look the fade
        // ends at gets painted instead of a step short of it. Marked first,
        // so that no moment shows the fade over with nothing left to paint.
        MarkChanged();
        EndFade();
    }
}

void TSkinFadeAnimator::ReleaseCapture()
{
    if (!m_memory) return;
    SetWindowOrgEx(m_memory->Canvas()->Handle(), m_memoryOrigin.x, m_memoryOrigin.y, nullptr);
    if (m_canvas) m_canvas->SetHandle(m_target);
    m_memory = nullptr;
}

bool TSkinFadeAnimator::BeginPaint(TCanvas* canvas, const RECT& rect)
{
    m_canvas = canvas;
    m_target = canvas ? canvas->Handle() : nullptr;
    m_rect = rect;
    if (Disabled) return true;
    if (!m_target) return false;
    ReleaseCapture();
    if (m_hotLook != m_capturedLook || m_needCapture || !m_animating) {
        auto& look = m_hotLook ? m_hotBitmap : m_normalBitmap;
        if (!look) look = std::make_unique<TBitmap>();
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        look->PixelFormat = pf32bit;
        look->SetSize(w, h);
        HDC memory = look->Canvas()->Handle();
        // The background under the control, then the control paints over it.
        BitBlt(memory, 0, 0, w, h, m_target, rect.left, rect.top, SRCCOPY);
        SetWindowOrgEx(memory, rect.left, rect.top, &m_memoryOrigin);
        canvas->SetHandle(memory);
        m_memory = look.get();
        m_captured = true;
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
    const bool hadTarget = m_target != nullptr;
    ReleaseCapture();
    if (commit && m_captured) {
        if (m_hotLook == m_capturedLook) {
            TBitmap* look = m_hotLook ? m_hotBitmap.get() : m_normalBitmap.get();
            SetBitmapRectAlpha(look, RECT{0, 0, look->Width(), look->Height()}, 255);
            BitBlt(m_target, m_rect.left, m_rect.top, look->Width(), look->Height(), look->Canvas()->Handle(), 0, 0,
                   SRCCOPY);
        } else {
            DrawBlended();
        }
        m_needCapture = false;
        m_capturedLook = m_hotLook;
        m_captured = false;
    }
    m_target = nullptr;
    m_canvas = nullptr;
    return hadTarget;
}

void TSkinFadeAnimator::DrawBlended()
{
    TBitmap* leaving = m_fadingOut ? m_hotBitmap.get() : m_normalBitmap.get();
    TBitmap* entering = m_fadingOut ? m_normalBitmap.get() : m_hotBitmap.get();
    if (!leaving || !entering || !m_target) return;
    const int w = std::min(leaving->Width(), entering->Width());
    const int h = std::min(leaving->Height(), entering->Height());
    TBitmap frame;
    CopyBitmapRect(leaving, RECT{0, 0, w, h}, &frame);
    frame.PixelFormat = pf32bit;
    SetBitmapRectAlpha(entering, RECT{0, 0, w, h}, 255);
    BlendBitmapRect(&frame, entering, 0, 0, 0, 0, w, h, Alpha());
    BitBlt(m_target, m_rect.left, m_rect.top, w, h, frame.Canvas()->Handle(), 0, 0, SRCCOPY);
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
    if (Target && m_changed)
        Target->Invalidate();
    else
        TSkinFadeAnimator::DoChange();
}

// ---------------------------------------------------------------- the thread

TSkinAnimatorThread::TSkinAnimatorThread() : TLxThread(true)
{
    m_appWindow = Application()->Handle();
    m_hookId = Application()->HookMainWindow([this](TMessage& message) {
        if (message.Msg == WM_SKINANIMATE && !Terminated())
            DispatchChanges();
        else if (message.Msg == WM_SKINANIMATORCHANGE && !Terminated())
            if (auto* animator = reinterpret_cast<TSkinAnimator*>(message.WParam)) animator->DoChange();
        return false; // others may want the message too
    });
}

TSkinAnimatorThread::~TSkinAnimatorThread()
{
    Terminate();
    Wake();
    if (!Suspended()) WaitFor();
    Application()->UnhookMainWindow(m_hookId);
}

bool TSkinAnimatorThread::Add(TSkinAnimator* animator)
{
    {
        std::unique_lock lock(m_listLock);
        if (m_ending || Terminated()) return false;
        m_list.push_back(animator);
    }
    if (Suspended())
        Start();
    else
        Wake();
    return true;
}

void TSkinAnimatorThread::Remove(TSkinAnimator* animator)
{
    std::unique_lock lock(m_listLock);
    m_list.erase(std::remove(m_list.begin(), m_list.end(), animator), m_list.end());
}

int TSkinAnimatorThread::Count()
{
    std::shared_lock lock(m_listLock);
    return static_cast<int>(m_list.size());
}

void TSkinAnimatorThread::Wake()
{
    {
        std::lock_guard lock(m_waitLock);
        m_signalled = true;
    }
    m_wake.notify_all();
}

void TSkinAnimatorThread::TickPass(DWORD now)
{
    {
        std::shared_lock lock(m_listLock);
        for (TSkinAnimator* animator : m_list) {
            if (Terminated()) return;
            animator->Tick(now);
        }
    }
    if (Dirty) PostMessageW(m_appWindow, WM_SKINANIMATE, 0, 0);
}

void TSkinAnimatorThread::DispatchChanges()
{
    std::vector<TSkinAnimator*> snapshot;
    {
        std::shared_lock lock(m_listLock);
        snapshot = m_list;
    }
    // A change callback may stop or free animators: each is called only while it is still registered.
    for (TSkinAnimator* animator : snapshot) {
        bool registered;
        {
            std::shared_lock lock(m_listLock);
            registered = std::find(m_list.begin(), m_list.end(), animator) != m_list.end();
        }
        if (registered) animator->DoChange();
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
                std::unique_lock lock(m_waitLock);
                m_wake.wait_for(lock, milliseconds(kSkinAnimatorInterval), [this] { return Terminated(); });
                continue;
            }
            {
                std::unique_lock lock(m_waitLock);
                m_wake.wait_for(lock, milliseconds(IdleWait.load()), [this] { return m_signalled || Terminated(); });
                m_signalled = false;
            }
            std::unique_lock lock(m_listLock);
            if (m_list.empty()) {
                m_ending = true;
                break;
            }
        }
    } catch (...) {
        m_ending = true;
    }
    if (m_ending && !Terminated()) Queue([this] { RetireThread(this); });
}

} // namespace lx
