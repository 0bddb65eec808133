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

TWndLessTimer::~TWndLessTimer()
{
    enabled_ = false;
    UpdateTimer();
}

void TWndLessTimer::SetEnabled(bool value)
{
    if (value == enabled_) return;
    enabled_ = value;
    UpdateTimer();
}

void TWndLessTimer::SetInterval(UINT value)
{
    if (value == interval_) return;
    interval_ = value;
    UpdateTimer();
}

void TWndLessTimer::SetOnTimer(TNotifyEvent handler)
{
    onTimer_ = std::move(handler);
    UpdateTimer();
}

void TWndLessTimer::UpdateTimer()
{
    if (timerId_) {
        KillTimer(nullptr, timerId_);
        std::lock_guard<std::mutex> lock(timerMutex);
        timers.erase(timerId_);
        timerId_ = 0;
    }
    if (interval_ == 0 || !enabled_ || !onTimer_) return;
    timerId_ = SetTimer(nullptr, 0, interval_, &TimerCallback);
    if (!timerId_) throw EOutOfResources(u"Not enough timers available");
    std::lock_guard<std::mutex> lock(timerMutex);
    timers[timerId_] = this;
}

void TWndLessTimer::Fire(UINT_PTR id)
{
    TWndLessTimer* timer = nullptr;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        auto it = timers.find(id);
        if (it != timers.end()) timer = it->second;
    }
    if (timer && timer->onTimer_) timer->onTimer_(timer);
}

} // namespace lx
