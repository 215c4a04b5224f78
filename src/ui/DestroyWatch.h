#pragma once
// The X server tells of a window destroyed by another program (a window manager's or a script's
// "destroy"): no close event follows, and the program would go on with no window.
#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

class DestroyWatch : public QAbstractNativeEventFilter {
public:
    // `destroyed` runs from the event loop once `window` is destroyed from outside.
    DestroyWatch(QWidget& window, std::function<void()> destroyed);
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

private:
    QWidget& window_;
    std::function<void()> destroyed_;
};
