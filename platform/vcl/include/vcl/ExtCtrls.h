// Timers (and, in later work, the extended controls of the class library).
#pragma once

#include "vcl/Controls.h"

namespace vcl {

class TTimer : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    UINT Interval() const { return m_interval; }
    void SetInterval(UINT ms);
    TNotifyEvent OnTimer;
    void SetOnTimer(TNotifyEvent handler);

private:
    void UpdateTimer();
    void WndProc(TMessage& m);
    bool m_enabled = true;
    UINT m_interval = 1000;
    HWND m_window = nullptr;
};

} // namespace vcl
