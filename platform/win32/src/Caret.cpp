// The caret: one per GUI thread, owned by a window, drawn by inverting the
// pixels of the window's surface under it (exclusive-or with its shape) and
// blinking on a Qt timer. Painting takes it off the surface first, so that a
// repaint never leaves a half-inverted caret behind.
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

#include "GdiInternal.h"

namespace win32 {

void ToggleCaret();

namespace {

struct Caret {
    HWND wnd = nullptr;
    QImage shape;       // exclusive-or colours, 0xFFRRGGBB
    POINT pos;          // client coordinates
    int hidden = 1;     // a new caret is hidden until ShowCaret
    int suspended = 0;  // painting in progress: kept off the surface
    bool drawn = false; // the surface shows it now
    QRect drawnAt;      // where it was inverted, in top-level coordinates
};

Caret g_caret;
// The process's own blink time once SetCaretBlinkTime set one; the desktop's
// setting is only read.
std::optional<UINT> g_blinkTime;

QTimer& BlinkTimer()
{
    // Never destroyed: a static timer's destructor would run after Qt is gone.
    static QTimer* timer = [] {
        auto* t = new QTimer;
        QObject::connect(t, &QTimer::timeout, [] { ToggleCaret(); });
        return t;
    }();
    return *timer;
}

bool Exists()
{
    return g_caret.wnd && IsLive(g_caret.wnd);
}

// Inverts the caret's pixels where the window can be seen; twice restores them.
void Invert(const QRect& at)
{
    HWND top = TopLevelOf(g_caret.wnd);
    QImage& surface = top->surface;
    QRegion visible = VisibleRegion(g_caret.wnd, true) & QRegion(at) & QRegion(surface.rect());
    for (const QRect& r : visible) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(surface.scanLine(y));
            const auto* shape = reinterpret_cast<const QRgb*>(g_caret.shape.constScanLine(y - at.top()));
            for (int x = r.left(); x <= r.right(); ++x) line[x] ^= shape[x - at.left()] & 0x00FFFFFF;
        }
    }
    FlushToScreen(g_caret.wnd);
}

void DrawOn()
{
    if (g_caret.drawn || !Exists() || g_caret.hidden > 0 || g_caret.suspended > 0 || !IsWindowVisible(g_caret.wnd))
        return;
    g_caret.drawnAt = QRect(ClientRectInTop(g_caret.wnd).topLeft() + QPoint(g_caret.pos.x, g_caret.pos.y),
                            g_caret.shape.size());
    Invert(g_caret.drawnAt);
    g_caret.drawn = true;
}

void DrawOff()
{
    if (!g_caret.drawn) return;
    g_caret.drawn = false;
    if (Exists()) Invert(g_caret.drawnAt);
}

// Restarts the blink cycle with the caret showing, as after every move.
void Restart()
{
    BlinkTimer().stop();
    DrawOn();
    UINT period = GetCaretBlinkTime();
    if (g_caret.drawn && period != INFINITE && period > 0) BlinkTimer().start(static_cast<int>(period));
}

} // namespace

void ToggleCaret()
{
    if (g_caret.drawn)
        DrawOff();
    else
        DrawOn();
    if (!Exists() || g_caret.hidden > 0) BlinkTimer().stop();
}

void SuspendCaret(HWND wnd)
{
    if (!Exists() || g_caret.wnd != wnd) return;
    ++g_caret.suspended;
    DrawOff();
}

void ResumeCaret(HWND wnd)
{
    if (!Exists() || g_caret.wnd != wnd || g_caret.suspended == 0) return;
    if (--g_caret.suspended == 0) Restart();
}

void ForgetCaretOf(HWND wnd)
{
    if (g_caret.wnd == wnd) DestroyCaret();
}

} // namespace win32

using namespace win32;

BOOL CreateCaret(HWND wnd, HBITMAP bitmap, int width, int height)
{
    if (!IsLive(wnd)) return FALSE;
    DestroyCaret();
    QImage shape;
    const auto grey = reinterpret_cast<HBITMAP>(1);
    if (HBITMAP__* b = bitmap != grey ? BitmapOf(bitmap) : nullptr) {
        // A bitmap caret gives its own size and colours.
        shape = b->image.convertToFormat(QImage::Format_RGB32);
    } else {
        width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
        height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
        shape = QImage(width, height, QImage::Format_RGB32);
        // Solid inverts; "grey" (bitmap 1) half-inverts.
        shape.fill(bitmap == grey ? 0xFF808080 : 0xFFFFFFFF);
    }
    if (shape.isNull()) return FALSE;
    g_caret = Caret{};
    g_caret.wnd = wnd;
    g_caret.shape = shape;
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!g_caret.wnd) return FALSE;
    BlinkTimer().stop();
    DrawOff();
    g_caret = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND wnd)
{
    if (!Exists() || (wnd && wnd != g_caret.wnd) || g_caret.hidden == 0) return FALSE;
    if (--g_caret.hidden == 0) Restart();
    return TRUE;
}

BOOL HideCaret(HWND wnd)
{
    if (!Exists() || (wnd && wnd != g_caret.wnd)) return FALSE;
    ++g_caret.hidden;
    BlinkTimer().stop();
    DrawOff();
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!Exists()) return FALSE;
    DrawOff();
    g_caret.pos = POINT{x, y};
    if (g_caret.hidden == 0) Restart();
    return TRUE;
}

BOOL GetCaretPos(POINT* p)
{
    if (!Exists() || !p) return FALSE;
    *p = g_caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    if (g_blinkTime) return *g_blinkTime;
    EnsureApplication();
    // Qt's flash time is a whole on-off cycle; the caret's blink time is one phase.
    int cycle = QGuiApplication::styleHints()->cursorFlashTime();
    return cycle > 0 ? static_cast<UINT>(cycle / 2) : INFINITE;
}

BOOL SetCaretBlinkTime(UINT milliseconds)
{
    g_blinkTime = milliseconds;
    if (Exists() && g_caret.hidden == 0) Restart();
    return TRUE;
}
