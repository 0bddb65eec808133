// TTimer: WM_TIMER of a hidden window of its own, delivered by the message loop.
#include "vcl/ExtCtrls.h"

#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {

// Fires OnTimer from a window timer on a private message-only path. UpdateTimer decides whether
// that timer runs, and the setters call it after a change. A tick reaches WndProc, which calls the
// handler and turns standard exceptions over to the application.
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
    m_window = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TTimer::~TTimer()
{
    KillTimer(m_window, 1);
    DeallocateHWnd(m_window);
}

void TTimer::WndProc(TMessage& m)
{
    if (m.Msg == WM_TIMER) {
        try {
            if (OnTimer) OnTimer(this);
        } catch (const std::exception&) {
            Application()->HandleException(this);
        }
        return;
    }
    m.Result = DefWindowProcW(m_window, m.Msg, m.WParam, m.LParam);
}

void TTimer::UpdateTimer()
{
    // Dropping the running timer first covers both outcomes: it stays off when the interval is 0,
    // the component is disabled or no handler is set, and otherwise restarts with a full new
    // interval.
    KillTimer(m_window, 1);
    if (m_interval != 0 && m_enabled && OnTimer) SetTimer(m_window, 1, m_interval, nullptr);
}

void TTimer::SetEnabled(bool on)
{
    if (on != m_enabled) {
        m_enabled = on;
        UpdateTimer();
    }
}

void TTimer::SetInterval(UINT ms)
{
    if (ms != m_interval) {
        m_interval = ms;
        UpdateTimer();
    }
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    OnTimer = std::move(handler);
    // Having a handler is one of the conditions for running, so a change of handler must be
    // re-evaluated too.
    UpdateTimer();
}

} // namespace vcl
