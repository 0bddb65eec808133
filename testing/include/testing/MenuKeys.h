// Driving a popup menu from the keyboard while it runs its own loop.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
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

// Acts on the next popup menu to show other than `shown`, looking for it
// while events run (the menu may open after some posted messages). A test
// fails when none shows within `tries` looks.
inline void WhenNextMenuShows(std::function<void(QWidget*)> act, QPointer<QWidget> shown = nullptr, int tries = 2000)
{
    QTimer::singleShot(1, [act, shown, tries] {
        QWidget* popup = QApplication::activePopupWidget();
        // A menu gone and a new one in its place may share an address.
        if (popup && popup != shown.data() && popup->isVisible()) {
            // A person acts on a menu drawn on the screen.
            popup->repaint();
            act(popup);
        }
        else if (tries > 0)
            WhenNextMenuShows(act, shown, tries - 1);
        else
            ADD_FAILURE() << "no menu showed";
    });
}

inline void Press(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

} // namespace testsupport
