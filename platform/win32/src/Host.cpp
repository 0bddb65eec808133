// The border between Qt and the window layer: Qt's mouse, keyboard, wheel,
// activation, geometry and drop events become window messages here and
// nowhere else; painting copies the top-level window's surface to the screen.
#include <QCloseEvent>
#include <QMimeData>
#include <QPainter>
#include <QWheelEvent>

#include "Host.h"
#include "Internal.h"
#include "base/Time.h"

// Mouse and key events reach a HostWidget and go through DeliverMouse or DeliverKey, which pick
// the target window, build the message and hand it to PostInput together with the key changes it
// carries. When such an event ends without a message, its key changes may be applied directly with
// SetKeyDown. A file drop takes another path: dropEvent allocates this structure and posts it in
// WM_DROPFILES, the receiver reads it through DragQueryFileW and DragQueryPoint, and DragFinish
// frees it. Messages sent on the way can destroy windows, so liveness is tested again between
// steps.
struct HDROP__ {
    std::vector<std::u16string> files;
    POINT point{}; // client coordinates of the window the files were dropped on
    bool inClient = false;
};

namespace win32 {
namespace {

WPARAM KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

enum class Action { Move, Down, Up, DoubleClick };

// Down, up and double-click are consecutive numbers for each button: WM_LBUTTONDOWN is 0x0201, up
// 0x0202, double-click 0x0203. A button other than right or middle counts as left, and a move
// ignores the button.
UINT ButtonMessage(Qt::MouseButton button, Action action)
{
    UINT base = button == Qt::RightButton    ? WM_RBUTTONDOWN
                : button == Qt::MiddleButton ? WM_MBUTTONDOWN
                                             : WM_LBUTTONDOWN;
    switch (action) {
    case Action::Down: return base;
    case Action::Up: return base + 1;
    case Action::DoubleClick: return base + 2;
    default: return WM_MOUSEMOVE;
    }
}

int ButtonKey(Qt::MouseButton button)
{
    return button == Qt::RightButton ? VK_RBUTTON : button == Qt::MiddleButton ? VK_MBUTTON : VK_LBUTTON;
}

// The order is target, hit test, cursor, activation, then the posted message. A window holding the
// capture gets the event without a hit test and as client input, wherever the pointer is.
void DeliverMouse(HWND host, Action action, Qt::MouseButton button, QPointF global, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods)
{
    // Rounding down keeps positions left of or above the primary screen right: -0.5 becomes -1,
    // where a plain cast would give 0.
    POINT screen{static_cast<LONG>(std::floor(global.x())), static_cast<LONG>(std::floor(global.y()))};
    HWND top = TopLevelOf(host);
    HWND target = GetCapture();
    const bool underPointer = !target;
    LRESULT hit = HTCLIENT;
    if (!target) {
        target = MouseTarget(top, screen);
        hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        // HTTRANSPARENT passes the question on to the parent, until a window claims the point or
        // the top level is reached.
        while (IsLive(target) && hit == HTTRANSPARENT && target->parent) {
            target = target->parent;
            hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        }
    }
    if (!IsLive(target)) return;
    bool nonClient = hit != HTCLIENT;
    SetMessagePos(screen, GetTickCount());
    std::vector<KeyChange> keys;
    if (action == Action::Down || action == Action::Up)
        keys.push_back(KeyChange{ButtonKey(button), action == Action::Down});
    UINT msg = ButtonMessage(button, action);
    // A class without CS_DBLCLKS sees the second press as an ordinary button-down. Outside the
    // client area the double-click is kept whatever the class style.
    if (action == Action::DoubleClick && !nonClient && !(target->classStyle & CS_DBLCLKS))
        msg = ButtonMessage(button, Action::Down);
    if (action != Action::Up && IsLive(target))
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
    // The cursor handler may have destroyed the target. There is no window left to post to, but
    // the button state must still follow the mouse.
    if (!IsLive(target)) {
        for (const KeyChange& k : keys) SetKeyDown(k.vk, k.down);
        return;
    }
    NoteMouseOver(target, nonClient, screen);
    // Activation comes before the press is posted, so the window is already active when it handles
    // the click. The WM_MOUSEACTIVATE handler may destroy the target, hence the new liveness test.
    if ((action == Action::Down || action == Action::DoubleClick) && TopLevelOf(target) != GetActiveWindow()) {
        SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                     MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
        if (IsLive(target) && !(TopLevelOf(target)->exStyle & WS_EX_NOACTIVATE)) Activate(target, WA_CLICKACTIVE);
    }
    MSG m{target, msg, 0, 0, GetTickCount(), screen};
    if (nonClient) {
        // Non-client messages have the same order as client ones, so shifting the base is enough:
        // 0x0201 - 0x0200 + 0x00A0 = 0x00A1, WM_NCLBUTTONDOWN. They carry the hit code and screen
        // coordinates.
        m.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        m.wParam = static_cast<WPARAM>(hit);
        m.lParam = MAKELPARAM(screen.x, screen.y);
    } else {
        POINT c = screen;
        // Under capture the result can be negative or beyond the client area.
        ScreenToClient(target, &c);
        m.wParam = KeyFlags(buttons, mods);
        m.lParam = MAKELPARAM(c.x, c.y);
    }
    PostInput(m, std::move(keys), underPointer && !nonClient);
}

// Letters, digits and function keys are contiguous in both numberings, so an offset maps them. An
// unlisted key gives 0; DeliverKey goes on with it, so its text is still stashed.
WPARAM VirtualKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<WPARAM>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<WPARAM>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<WPARAM>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Shift itself is passed on through the event's
    // modifiers.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
    }
}

// Keys go to the focus window, then to the active window, then to the top-level window of the
// widget that got the event.
void DeliverKey(HWND host, QKeyEvent* e, bool down)
{
    WPARAM vk = VirtualKey(e->key());
    HWND target = GetFocus();
    if (!target) target = GetActiveWindow() ? GetActiveWindow() : TopLevelOf(host);
    if (!IsLive(target)) return;
    // Shared by all host widgets and wraps from 255 to 0. The same number goes to StashChar and
    // into bits 16 to 23 of lParam, which ties the typed text to its key message.
    static BYTE serial = 0;
    serial = static_cast<BYTE>(serial + 1);
    bool alt = (e->modifiers() & Qt::AltModifier) || vk == VK_MENU;
    if (down && !e->isAutoRepeat()) NoteKeyPressed(static_cast<int>(vk));
    // The modifiers as the event says, then the key itself (a modifier key's
    // own press or release is newer than the modifiers the event carries).
    std::vector<KeyChange> keys{{VK_SHIFT, (e->modifiers() & Qt::ShiftModifier) != 0},
                                {VK_CONTROL, (e->modifiers() & Qt::ControlModifier) != 0},
                                {VK_MENU, (e->modifiers() & Qt::AltModifier) != 0},
                                {static_cast<int>(vk), down}};
    // Repeat count 1 in the low word, then the serial. With serial 5 a first press is 0x00050001,
    // an auto-repeat 0x40050001 (was already down) and a release 0xC0050001; Alt adds bit 29.
    DWORD flags = 1u | (static_cast<DWORD>(serial) << 16);
    if (down && e->isAutoRepeat()) flags |= 1u << 30;
    if (!down) flags |= 3u << 30;
    if (alt) flags |= 1u << 29;
    if (down && !e->text().isEmpty()) StashChar(serial, e->text().toStdU16String());
    // A key the menu bar takes produces no message, so its state changes are applied here at once.
    if (MenuBarTakesKey(TopLevelOf(target), vk, down, e->text())) {
        for (const KeyChange& k : keys) SetKeyDown(k.vk, k.down);
        return;
    }
    // F10 is a system key, as Alt combinations are: it works the menu bar.
    bool sys = alt || vk == VK_F10;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    PostInput(MSG{target, msg, vk, static_cast<LPARAM>(static_cast<LONG>(flags)), GetTickCount(), LastCursorPos()},
              std::move(keys));
}

// Climbs from the window under the pointer to the nearest one that accepts files; null if none
// does.
HWND DropTarget(HWND top, POINT screen)
{
    for (HWND w = MouseTarget(top, screen); w; w = w->parent)
        if (w->acceptFiles) return w;
    return nullptr;
}

} // namespace

// Falls back to top when the point hits nothing or a window of another top-level tree, so the
// event stays in the tree that Qt delivered it to.
HWND MouseTarget(HWND top, POINT screen)
{
    HWND w = WindowFromPoint(screen);
    if (!w || TopLevelOf(w) != top) return top;
    return w;
}

HostWidget::HostWidget(HWND wnd, QWidget* parent) : QWidget(parent), m_wnd(wnd)
{
    setMouseTracking(true);
    // Only a top-level widget paints, filling the exposed area from the surface, so Qt need not
    // erase it first. Child widgets draw nothing and take no Qt focus; DeliverKey finds the
    // focused window instead.
    if (parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }
}

bool HostWidget::event(QEvent* e)
{
    // A window that never activates (drop-down lists) keeps the activation where it was.
    if (e->type() == QEvent::WindowActivate && IsLive(m_wnd) && !m_wnd->parent && GetActiveWindow() != m_wnd &&
        !(m_wnd->exStyle & WS_EX_NOACTIVATE))
        TakeSystemActivation(m_wnd);
    if (e->type() == QEvent::WindowStateChange && IsLive(m_wnd) && !m_wnd->parent) {
        // Minimized or restored by the window system (taskbar, window manager keys).
        bool minimized = windowState() & Qt::WindowMinimized;
        // The comparison keeps a state change that the window already knows about from calling
        // ShowWindow again.
        if (minimized != m_wnd->minimized) ShowWindow(m_wnd, minimized ? SW_SHOWMINNOACTIVE : SW_RESTORE);
    }
    // Accepting this makes Qt deliver the key as a normal key press instead of running a shortcut.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void HostWidget::paintEvent(QPaintEvent* e)
{
    if (!IsLive(m_wnd) || m_wnd->parent) return;
    QPainter p(this);
    // Source mode replaces the old pixels, alpha included; the default mode would blend the
    // surface over them.
    if (m_wnd->perPixelAlpha) p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(e->rect(), m_wnd->surface, e->rect());
}

void HostWidget::mousePressEvent(QMouseEvent* e)
{
    EndMenuBarKeys();
    if (IsLive(m_wnd))
        DeliverMouse(m_wnd, Action::Down, e->button(), e->globalPosition(), e->buttons(), e->modifiers());
}

void HostWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (IsLive(m_wnd)) DeliverMouse(m_wnd, Action::Up, e->button(), e->globalPosition(), e->buttons(), e->modifiers());
}

void HostWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (IsLive(m_wnd))
        DeliverMouse(m_wnd, Action::DoubleClick, e->button(), e->globalPosition(), e->buttons(), e->modifiers());
}

void HostWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (IsLive(m_wnd))
        DeliverMouse(m_wnd, Action::Move, Qt::NoButton, e->globalPosition(), e->buttons(), e->modifiers());
}

void HostWidget::wheelEvent(QWheelEvent* e)
{
    // The wheel follows the keyboard focus, not the pointer.
    HWND target = GetFocus() ? GetFocus() : m_wnd;
    if (!IsLive(target)) return;
    QPointF g = e->globalPosition();
    // Both sides count 120 for one notch of an ordinary wheel, so the value needs no scaling.
    // Scrolling towards the user is negative: -120 is 0xFF88 in the high word of wParam.
    int delta = e->angleDelta().y();
    PostInput(MSG{target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(KeyFlags(e->buttons(), e->modifiers())), delta),
                  MAKELPARAM(static_cast<int>(g.x()), static_cast<int>(g.y())), GetTickCount(),
                  POINT{static_cast<LONG>(g.x()), static_cast<LONG>(g.y())}});
}

void HostWidget::leaveEvent(QEvent*)
{
    // While a window holds the capture it goes on receiving the mouse outside the widget, so
    // leaving is not noted then.
    if (IsLive(m_wnd) && !m_wnd->parent && !GetCapture()) NoteMouseOver(nullptr, false, LastCursorPos());
}

void HostWidget::keyPressEvent(QKeyEvent* e)
{
    if (IsLive(m_wnd)) DeliverKey(m_wnd, e, true);
}

void HostWidget::keyReleaseEvent(QKeyEvent* e)
{
    if (IsLive(m_wnd)) DeliverKey(m_wnd, e, false);
}

void HostWidget::moveEvent(QMoveEvent*)
{
    // Geometry reported during minimizing is not taken over as the window's position.
    if (IsLive(m_wnd) && !m_wnd->parent && !m_wnd->minimized) TakeQtGeometry(m_wnd, geometry(), false);
}

void HostWidget::resizeEvent(QResizeEvent*)
{
    if (IsLive(m_wnd) && !m_wnd->parent && !m_wnd->minimized) TakeQtGeometry(m_wnd, geometry(), true);
}

void HostWidget::closeEvent(QCloseEvent* e)
{
    // Qt must not close the widget itself: the window gets SC_CLOSE as a posted message and
    // decides what happens.
    e->ignore();
    if (IsLive(m_wnd)) PostMessageW(m_wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void HostWidget::dragEnterEvent(QDragEnterEvent* e)
{
    QPointF g = mapToGlobal(e->position());
    if (e->mimeData()->hasUrls() &&
        DropTarget(TopLevelOf(m_wnd), POINT{static_cast<LONG>(g.x()), static_cast<LONG>(g.y())}))
        e->acceptProposedAction();
}

void HostWidget::dropEvent(QDropEvent* e)
{
    QPointF g = mapToGlobal(e->position());
    HWND target = DropTarget(TopLevelOf(m_wnd), POINT{static_cast<LONG>(g.x()), static_cast<LONG>(g.y())});
    if (!target) return;
    // Owned by the receiver once posted. A drop without any local file is deleted here and posts
    // nothing.
    auto* drop = new HDROP__;
    RECT client;
    GetClientRect(target, &client);
    drop->point = POINT{static_cast<LONG>(g.x()), static_cast<LONG>(g.y())};
    ScreenToClient(target, &drop->point);
    drop->inClient = PtInRect(&client, drop->point);
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) drop->files.push_back(url.toLocalFile().toStdU16String());
    if (drop->files.empty()) {
        delete drop;
        return;
    }
    e->acceptProposedAction();
    PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

} // namespace win32

// Index 0xFFFFFFFF asks for the number of files, and a null or zero-sized buffer for the length of
// one name. Lengths leave out the terminating zero.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT capacity)
{
    if (!drop) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const std::u16string& f = drop->files[index];
    if (!file || capacity == 0) return static_cast<UINT>(f.size());
    // One place is kept for the terminator: a six-character name in a buffer of 4 is cut to 3
    // characters and the result is 3.
    size_t n = std::min<size_t>(f.size(), capacity - 1);
    std::copy_n(f.data(), n, file);
    file[n] = 0;
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop)
{
    delete drop;
}

// The point is stored even when it lies outside the client area; the return value tells which case
// it is.
BOOL DragQueryPoint(HDROP drop, POINT* point)
{
    if (!drop || !point) return FALSE;
    *point = drop->point;
    return drop->inClient;
}

void DragAcceptFiles(HWND wnd, BOOL accept)
{
    if (!win32::IsLive(wnd)) return;
    // The flag is what DropTarget checks, the style bit is what callers can read back, and the
    // widget setting lets Qt send drag events. All three change together.
    wnd->acceptFiles = accept;
    if (accept)
        wnd->exStyle |= WS_EX_ACCEPTFILES;
    else
        wnd->exStyle &= ~WS_EX_ACCEPTFILES;
    if (wnd->widget) wnd->widget->setAcceptDrops(accept);
}
