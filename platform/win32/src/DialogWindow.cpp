// The window of the standard dialogs (message box, file, folder, colour and
// font dialogs): a top-level window of the system's dialog class "#32770",
// owned by the window the dialog was opened over, that frames the Qt dialog
// in its client area. Being a window of this layer, it takes part in its
// activation, so an owner learns which dialog box took the activation from
// it and can move it (a form centring the boxes it opens over itself).
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>

#include <algorithm>
#include <map>

#include "Host.h"
#include "Internal.h"

namespace win32 {
namespace {

constexpr char16_t kDialogClass[] = u"#32770";
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;

// The Qt dialog each dialog window frames.
std::map<HWND, QDialog*>& Framed()
{
    static auto& framed = *new std::map<HWND, QDialog*>{};
    return framed;
}

QDialog* FramedDialog(HWND wnd)
{
    auto it = Framed().find(wnd);
    return it == Framed().end() ? nullptr : it->second;
}

// The Qt dialog leaves the window's widget (which deletes its children when
// it goes) and its loop ends.
void Release(QDialog& dialog)
{
    if (dialog.isVisible()) dialog.reject();
    dialog.setParent(nullptr, Qt::Dialog);
}

LRESULT DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QDialog* dialog = FramedDialog(wnd);
    switch (msg) {
    case WM_CLOSE:
        if (dialog) dialog->reject();
        return 0;
    case WM_SIZE:
        if (dialog) dialog->setGeometry(ToQRect(wnd->client));
        return 0;
    case WM_DESTROY:
        // Destroyed with its owner while the dialog still runs.
        if (dialog) {
            Framed().erase(wnd);
            Release(*dialog);
        }
        return 0;
    default: return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

// The window's size for a dialog of this size in its client area.
SIZE WindowSizeFor(QSize client)
{
    RECT r{0, 0, client.width(), client.height()};
    AdjustWindowRectEx(&r, kDialogStyle, FALSE, kDialogExStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The keys go to the dialog, not to its window: its default button (Enter)
// or else its first tab stop has the focus once it shows.
void FocusDialog(QDialog& dialog)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && dialog.isAncestorOf(focus)) return;
    // A dialog that names where its keyboard starts (its focus proxy) has it there.
    if (QWidget* first = dialog.focusProxy(); first && first->isVisible() && first->isEnabled()) {
        first->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    for (QWidget* w = dialog.nextInFocusChain(); w && w != &dialog; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && dialog.isAncestorOf(w)) {
            w->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    dialog.setFocus(Qt::ActiveWindowFocusReason);
}

// Watches the dialog in its window. A dialog that settles its size only once
// it shows (a message box fits its text then) takes its window along, which
// grows or shrinks about its centre, so a box placed over its owner stays
// there; and the dialog takes the keyboard when it shows.
class DialogWatcher : public QObject {
public:
    explicit DialogWatcher(HWND wnd) : m_wnd(wnd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!IsLive(m_wnd)) return false;
        if (e->type() == QEvent::Resize)
            Follow(static_cast<QWidget*>(watched)->size());
        else if (e->type() == QEvent::Show)
            FocusDialog(*static_cast<QDialog*>(watched));
        return false;
    }

private:
    void Follow(QSize client)
    {
        const SIZE size = WindowSizeFor(client);
        const RECT r = m_wnd->rect;
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (size.cx == w && size.cy == h) return;
        SetWindowPos(m_wnd, nullptr, r.left + (w - size.cx) / 2, r.top + (h - size.cy) / 2, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    HWND m_wnd;
};

// Where a dialog window first shows: in the middle of its owner's monitor's
// work area (the primary one without an owner), as the system places a
// dialog box that asks to be centred.
POINT CentredOnMonitor(HWND owner, SIZE size)
{
    MONITORINFO info;
    if (!GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &info)) return POINT{0, 0};
    const RECT& work = info.rcWork;
    POINT at{work.left + (work.right - work.left - size.cx) / 2, work.top + (work.bottom - work.top - size.cy) / 2};
    at.x = std::max(at.x, work.left);
    at.y = std::max(at.y, work.top);
    return at;
}

// The dialog window, placed and sized for the dialog; none off the GUI thread.
HWND MakeDialogWindow(QDialog& dialog, HWND owner)
{
    dialog.ensurePolished();
    const SIZE size = WindowSizeFor(dialog.sizeHint().expandedTo(dialog.minimumSize()));
    const POINT at = CentredOnMonitor(owner, size);
    const std::u16string title = dialog.windowTitle().toStdU16String();
    return CreateWindowExW(kDialogExStyle, kDialogClass, title.c_str(), kDialogStyle, at.x, at.y, size.cx, size.cy,
                           owner, nullptr, nullptr, nullptr);
}

// The dialog window for one run of a dialog: made and shown framing the
// dialog, destroyed (the dialog taken out of it first) when the run ends.
class DialogWindow {
public:
    DialogWindow(QDialog& dialog, HWND owner)
        : m_dialog(dialog), m_wnd(MakeDialogWindow(dialog, owner)), m_watcher(m_wnd)
    {
        if (!m_wnd) return;
        Framed()[m_wnd] = &dialog;
        dialog.setParent(m_wnd->widget.get(), Qt::Widget);
        dialog.setAutoFillBackground(true);
        dialog.setGeometry(ToQRect(m_wnd->client));
        dialog.installEventFilter(&m_watcher);
        // Like the system's dialog boxes, nothing else of the program takes
        // input meanwhile.
        m_wnd->widget->setWindowModality(Qt::ApplicationModal);
        ShowWindow(m_wnd, SW_SHOW);
    }

    ~DialogWindow()
    {
        m_dialog.removeEventFilter(&m_watcher);
        if (!IsLive(m_wnd)) return;
        Framed().erase(m_wnd);
        Release(m_dialog);
        DestroyWindow(m_wnd);
    }

    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    bool Made() const { return m_wnd != nullptr; }

private:
    QDialog& m_dialog;
    HWND m_wnd;
    DialogWatcher m_watcher;
};

} // namespace

WindowClass DialogClass()
{
    WindowClass c;
    c.name = kDialogClass;
    c.style = CS_DBLCLKS;
    c.proc = DialogProc;
    c.cursor = SystemCursor(IDC_ARROW);
    return c;
}

int RunDialogOver(QDialog& dialog, HWND owner)
{
    DialogWindow window(dialog, owner);
    // A dialog that cannot show (asked for off the GUI thread) is cancelled.
    if (!window.Made()) return QDialog::Rejected;
    return dialog.exec();
}

} // namespace win32
