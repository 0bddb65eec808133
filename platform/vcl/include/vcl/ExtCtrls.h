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
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    UINT Interval() const { return interval_; }
    void SetInterval(UINT ms);
    TNotifyEvent OnTimer;
    void SetOnTimer(TNotifyEvent handler);

private:
    void UpdateTimer();
    void WndProc(TMessage& m);
    bool enabled_ = true;
    UINT interval_ = 1000;
    HWND window_ = nullptr;
};

} // namespace vcl
