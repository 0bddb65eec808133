#include "LxControls/LxHintWindow.h"

#include "LxControls/FormBase.h"
#include "base/Time.h"

using namespace vcl;

namespace lx {

TClass& TLxHintWindow::Class()
{
    static TClass cls(u"TLxHintWindow", &THintWindow::Class());
    return cls;
}

TLxHintWindow::TLxHintWindow(TComponent* owner) : THintWindow(owner) {}

void TLxHintWindow::ActivateHint(RECT rect, const String& hint)
{
    // The caption changes while the window is placed: that change must not
    // size the window to one line of text.
    struct Activation {
        TLxHintWindow& hint;
        explicit Activation(TLxHintWindow& h) : hint(h) { hint.activating_ = true; }
        ~Activation()
        {
            hint.lastActivation_ = GetTickCount();
            hint.activating_ = false;
        }
    } activation(*this);
    SetCaption(hint);
    rect.bottom += 4;
    const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    POINT pos{rect.left, rect.top};
    MONITORINFO monitor;
    if (GetMonitorInfoW(MonitorFromPoint(pos, MONITOR_DEFAULTTONEAREST), &monitor))
        pos = KeepInWorkArea(pos, size, monitor.rcMonitor);
    SetBounds(pos.x, pos.y, size.cx, size.cy);
    SetWindowPos(Handle(), HWND_TOPMOST, pos.x, pos.y, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate();
}

void TLxHintWindow::WndProc(TMessage& m)
{
    if (m.Msg == CM_TEXTCHANGED && activating_)
        return;
    THintWindow::WndProc(m);
    if (m.Msg != CM_TEXTCHANGED)
        return;
    const RECT text = CalcHintRect(0x7FFF, Caption());
    SetBounds(Left(), Top(), text.right - text.left, text.bottom - text.top);
}

} // namespace lx
