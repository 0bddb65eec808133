// The timer without a window, over the window layer's thread timers.
#include <map>
#include <mutex>

#include "LxControls/LxClasses.h"
#include "win32/WinUser.h"

namespace lx {

namespace {
// The window layer's timer callback carries no object: timers find theirs here.
std::mutex timerMutex;
std::map<UINT_PTR, TWndLessTimer*> timers;

void TimerCallback(HWND, UINT, UINT_PTR id, DWORD)
{
    TWndLessTimer::Fire(id);
}
} // namespace

TWndLessTimer::TWndLessTimer() = default;

// Disabling first makes UpdateTimer kill any running timer and return before it arms a new one, so
// the map keeps no pointer to the destroyed object.
TWndLessTimer::~TWndLessTimer()
{
    m_enabled = false;
    UpdateTimer();
}

void TWndLessTimer::SetEnabled(bool value)
{
    if (value == m_enabled) return;
    m_enabled = value;
    UpdateTimer();
}

void TWndLessTimer::SetInterval(UINT value)
{
    if (value == m_interval) return;
    m_interval = value;
    UpdateTimer();
}

void TWndLessTimer::SetOnTimer(TNotifyEvent handler)
{
    m_onTimer = std::move(handler);
    UpdateTimer();
}

// Each setter that changes something ends here. The old timer goes first, then a new one is armed
// only with a non-zero interval, the enabled flag and a handler, so a new interval or handler
// restarts the countdown.
void TWndLessTimer::UpdateTimer()
{
    if (m_timerId) {
        KillTimer(nullptr, m_timerId);
        std::lock_guard<std::mutex> lock(timerMutex);
        timers.erase(m_timerId);
        m_timerId = 0;
    }
    if (m_interval == 0 || !m_enabled || !m_onTimer) return;
    m_timerId = SetTimer(nullptr, 0, m_interval, &TimerCallback);
    if (!m_timerId) throw EOutOfResources(u"Not enough timers available");
    std::lock_guard<std::mutex> lock(timerMutex);
    timers[m_timerId] = this;
}

void TWndLessTimer::Fire(UINT_PTR id)
{
    TWndLessTimer* timer = nullptr;
    {
        // The lock covers only the lookup. A handler may call SetEnabled or SetInterval, which
        // take this non-recursive mutex again through UpdateTimer.
        std::lock_guard<std::mutex> lock(timerMutex);
        auto it = timers.find(id);
        if (it != timers.end()) timer = it->second;
    }
    if (timer && timer->m_onTimer) timer->m_onTimer(timer);
}

} // namespace lx
