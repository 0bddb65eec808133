#include "LxControls/LxHintWindow.h"

#include "LxControls/FormBase.h"
#include "base/Time.h"
#include "win32/Surface.h"

using namespace vcl;

namespace lx {

TClass& TLxHintWindow::Class()
{
    static TClass cls(u"TLxHintWindow", &THintWindow::Class(),
                      [](TComponent* owner) { return new TLxHintWindow(owner); });
    return cls;
}

TLxHintWindow::TLxHintWindow(TComponent* owner) : THintWindow(owner) {}

namespace {

constexpr DWORD kQuietAfterHintMs = 250;
constexpr size_t kLongHint = 100;
constexpr int kAnimateMs = 100;
// How far a hint slides in from.
constexpr int kSlideDistance = 8;
// WM_NCXBUTTONUP, the last of the frame's mouse messages.
constexpr UINT kLastNCMouseMessage = 0xAC;

bool SystemSetting(UINT action)
{
    BOOL on = FALSE;
    return SystemParametersInfoW(action, 0, &on, 0) && on;
}

} // namespace

bool TLxHintWindow::Animates(const String& hint) const
{
    return (m_lastActivation == 0 || GetTickCount() - m_lastActivation > kQuietAfterHintMs) &&
           hint.size() < kLongHint && SystemSetting(SPI_GETTOOLTIPANIMATION);
}

void TLxHintWindow::AnimateIn(POINT at)
{
    if (SystemSetting(SPI_GETTOOLTIPFADE)) {
        win32::FadeWindow(Handle(), true, kAnimateMs);
        return;
    }
    // Downward when the hint hangs below the cursor, upward above it.
    POINT cursor;
    GetCursorPos(&cursor);
    const int from = at.y >= cursor.y ? at.y - kSlideDistance : at.y + kSlideDistance;
    win32::SlideWindow(Handle(), POINT{at.x, from}, at, kAnimateMs);
}

void TLxHintWindow::ActivateHint(RECT rect, const String& hint)
{
    // The caption changes while the window is placed: that change must not
    // size the window to one line of text.
    struct Activation {
        TLxHintWindow& hint;
        explicit Activation(TLxHintWindow& h) : hint(h) { hint.m_activating = true; }
        ~Activation()
        {
            hint.m_lastActivation = GetTickCount();
            hint.m_activating = false;
        }
    } activation(*this);
    SetCaption(hint);
    rect.bottom += 4;
    const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    POINT pos{rect.left, rect.top};
    MONITORINFO monitor;
    if (GetMonitorInfoW(MonitorFromPoint(pos, MONITOR_DEFAULTTONEAREST), &monitor))
        pos = KeepInWorkArea(pos, size, monitor.rcMonitor);
    const bool animate = Animates(hint);
    SetBounds(pos.x, pos.y, size.cx, size.cy);
    SetWindowPos(Handle(), HWND_TOPMOST, pos.x, pos.y, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Hints in quick succession, and long ones, show at once.
    if (animate) AnimateIn(pos);
    Invalidate();
}

bool TLxHintWindow::IsHintMsg(const MSG& msg)
{
    if (msg.message == WM_NCMOUSEMOVE) return false;
    return THintWindow::IsHintMsg(msg) || (msg.message >= WM_NCLBUTTONDOWN && msg.message <= kLastNCMouseMessage);
}

void TLxHintWindow::WndProc(TMessage& m)
{
    if (m.Msg == CM_TEXTCHANGED && m_activating) return;
    THintWindow::WndProc(m);
    if (m.Msg != CM_TEXTCHANGED) return;
    const RECT text = CalcHintRect(0x7FFF, Caption());
    SetBounds(Left(), Top(), text.right - text.left, text.bottom - text.top);
}

} // namespace lx
