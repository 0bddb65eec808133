// TTimer: WM_TIMER of a hidden window of its own, delivered by the message loop.
#include "vcl/ExtCtrls.h"

#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {

TClass& TTimer::Class()
{
    static TClass cls = [] {
        TClass c(u"TTimer", &TComponent::Class(), [](TComponent* owner) { return new TTimer(owner); });
        Publisher<TTimer>(c)
            .Boolean(u"Enabled", &TTimer::Enabled, &TTimer::SetEnabled)
            .Integer(u"Interval", &TTimer::Interval, &TTimer::SetInterval)
            .Method(u"OnTimer", &TTimer::OnTimer);
        return c;
    }();
    return cls;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    window_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TTimer::~TTimer()
{
    KillTimer(window_, 1);
    DeallocateHWnd(window_);
}

void TTimer::WndProc(TMessage& m)
{
    if (m.Msg == WM_TIMER) {
        try {
            if (OnTimer)
                OnTimer(this);
        } catch (const std::exception&) {
            Application()->HandleException(this);
        }
        return;
    }
    m.Result = DefWindowProcW(window_, m.Msg, m.WParam, m.LParam);
}

void TTimer::UpdateTimer()
{
    KillTimer(window_, 1);
    if (interval_ != 0 && enabled_ && OnTimer)
        SetTimer(window_, 1, interval_, nullptr);
}

void TTimer::SetEnabled(bool on)
{
    if (on != enabled_) {
        enabled_ = on;
        UpdateTimer();
    }
}

void TTimer::SetInterval(UINT ms)
{
    if (ms != interval_) {
        interval_ = ms;
        UpdateTimer();
    }
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    OnTimer = std::move(handler);
    UpdateTimer();
}

} // namespace vcl
