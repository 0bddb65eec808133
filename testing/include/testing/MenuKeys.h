// Driving a popup menu from the keyboard while it runs its own loop.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace testsupport {

// Acts on the popup menu once it shows, as a person would with the keyboard.
inline void WhenMenuShows(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        act(popup);
    });
}

inline void Press(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

} // namespace testsupport
