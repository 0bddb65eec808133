// Window animations: fades through the window's opacity and slides as moves
// in steps, each driven by a timer of the GUI thread (never by a loop that
// pumps messages). The timer belongs to the window's widget and stops when
// the window loses its widget, so a window destroyed mid-way ends its
// animation without running what was to follow it. Where the window system
// ignores opacity (no compositor) or placement (native Wayland), the window
// still ends in the state asked for.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Host.h"
#include "Internal.h"

namespace win32 {
namespace {

constexpr int kStepMs = 15;
constexpr char kFade[] = "win32-fade";
constexpr char kSlide[] = "win32-slide";

QTimer* Running(HWND wnd, const char* kind)
{
    return wnd->widget ? wnd->widget->findChild<QTimer*>(QString::fromLatin1(kind), Qt::FindDirectChildrenOnly)
                       : nullptr;
}

// Stopped at once, deleted once its own step (which may be running) returns.
void Stop(QTimer* timer)
{
    timer->stop();
    timer->setObjectName(QString());
    timer->deleteLater();
}

// Runs step with the progress (0, 1] every few milliseconds for ms
// milliseconds; the last call gets 1. Replaces an animation of the same kind.
void Animate(HWND wnd, const char* kind, int ms, std::function<void(double)> step)
{
    if (QTimer* running = Running(wnd, kind)) Stop(running);
    auto* timer = new QTimer(wnd->widget.get());
    timer->setObjectName(QString::fromLatin1(kind));
    timer->setInterval(kStepMs);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, ms, step = std::move(step)] {
        const double progress = ms <= 0 ? 1.0 : std::min(1.0, static_cast<double>(clock->elapsed()) / ms);
        if (progress >= 1.0) Stop(timer);
        step(progress);
    });
    timer->start();
}

// The opacity the window shows when no fade runs: its layered alpha.
double RestingOpacity(HWND wnd)
{
    return wnd->alpha / 255.0;
}

void EndFade(HWND wnd)
{
    wnd->fadingOut = false;
    if (!(wnd->style & WS_VISIBLE)) wnd->widget->hide();
    wnd->widget->setWindowOpacity(RestingOpacity(wnd));
}

} // namespace

void StopAnimations(HWND wnd)
{
    for (const char* kind : {kFade, kSlide})
        if (QTimer* running = Running(wnd, kind)) Stop(running);
    wnd->fadingOut = false;
}

bool FadingOut(HWND wnd)
{
    return IsLive(wnd) && wnd->fadingOut;
}

void CancelFadeOut(HWND wnd)
{
    if (!FadingOut(wnd)) return;
    if (QTimer* running = Running(wnd, kFade)) Stop(running);
    EndFade(wnd);
}

void FadeWindow(HWND wnd, bool in, int ms)
{
    if (!IsLive(wnd) || !IsTopLevel(wnd) || !wnd->widget) return;
    wnd->fadingOut = !in;
    const double resting = RestingOpacity(wnd);
    wnd->widget->setWindowOpacity(in ? 0.0 : resting);
    Animate(wnd, kFade, ms, [wnd, in, resting](double progress) {
        wnd->widget->setWindowOpacity(resting * (in ? progress : 1.0 - progress));
        if (progress >= 1.0) EndFade(wnd);
    });
}

void SlideWindow(HWND wnd, POINT from, POINT to, int ms, std::function<void()> done)
{
    if (!IsLive(wnd) || !IsTopLevel(wnd) || !wnd->widget) return;
    constexpr UINT kMoveOnly = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(wnd, nullptr, from.x, from.y, 0, 0, kMoveOnly);
    if (!IsLive(wnd) || !wnd->widget) return;
    Animate(wnd, kSlide, ms, [wnd, from, to, done = std::move(done)](double progress) {
        const auto along = [progress](LONG a, LONG b) { return static_cast<int>(a + std::lround((b - a) * progress)); };
        SetWindowPos(wnd, nullptr, along(from.x, to.x), along(from.y, to.y), 0, 0, kMoveOnly);
        if (progress >= 1.0 && IsLive(wnd) && done) done();
    });
}

} // namespace win32
