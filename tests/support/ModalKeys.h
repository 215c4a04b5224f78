#pragma once
// A dialog the window opens modally, driven by keys as a person would: `keys` runs once the
// dialog is shown and active, with the dialog; then the events are pumped until the dialog has
// closed (or a bounded number of rounds), and a dialog the keys left open is closed, so a key
// that fails to close it fails the test instead of hanging it.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

struct ModalKeys {
    QString opened;         // objectName of the dialog the action opened
    bool leftOpen = false;  // the keys did not close it
    bool shown = false;     // a dialog opened at all

    ModalKeys(QAction* opener, const std::function<void(QWidget*)>& keys)
    {
        QTimer::singleShot(0, [&] { drive(keys); });
        opener->trigger();
    }

    // The same for a dialog opened by an event (a key or a click sent to the window): it may open
    // inside `open` or once the events `open` posted are handled.
    ModalKeys(const std::function<void()>& open, const std::function<void(QWidget*)>& keys)
    {
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!QApplication::activeModalWidget())
                return;
            watch.stop();
            drive(keys);
        });
        watch.start();
        open();
        for (int i = 0; i < 1000 && watch.isActive(); ++i)
            QCoreApplication::processEvents();
        watch.stop();
    }


    void drive(const std::function<void(QWidget*)>& keys)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        opened = modal->objectName();
        shown = true;
        modal->activateWindow();
        // The keys go where the focus is: wait until the dialog has it.
        const auto focused = [modal] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == modal;
        };
        if (QTest::qWaitForWindowActive(modal) && QTest::qWaitFor(focused))
            keys(modal);
        // What the keys started (a copy, say) ends by closing the dialog.
        for (int i = 0; i < 100000 && modal->isVisible(); ++i)
            QCoreApplication::processEvents();
        leftOpen = modal->isVisible();
        if (leftOpen)
            modal->close();
    }

    // A key pressed where the focus is, as the keyboard sends it.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : QApplication::activeWindow(), key, modifiers);
    }
};
