// The Qt widget that stands for one window. Its event handlers are the only
// place where Qt input becomes window messages; its paint handler only copies
// the window's surface to the screen.
#pragma once

#include <QWidget>

#include "win32/WinDef.h"

namespace win32 {

class HostWidget : public QWidget {
public:
    HostWidget(HWND wnd, QWidget* parent);
    HWND Window() const { return m_wnd; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    HWND m_wnd;
};

} // namespace win32
