/*
 * Watches the raw X events for the DestroyNotify of one window and queues the callback on the
 * event loop instead of running it inside the filter; every event passes on unfiltered.
 */
#include "ui/DestroyWatch.h"

#include <QMetaObject>
#include <QWidget>

#include <utility>

DestroyWatch::DestroyWatch(QWidget& window, std::function<void()> destroyed)
    : window_(window), destroyed_(std::move(destroyed))
{
}

bool DestroyWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    // The layout of the X protocol's DestroyNotify event.
    struct DestroyNotify {
        quint8 responseType, pad;
        quint16 sequence;
        quint32 event, window;
    };
    constexpr quint8 kDestroyNotify = 17;
    const auto* e = static_cast<const DestroyNotify*>(message);
    // Masking the top bit lets a DestroyNotify sent by another client count too; a window with no
    // native ID never matches.
    if ((e->responseType & 0x7f) == kDestroyNotify && window_.internalWinId()
        && e->window == quint32(window_.internalWinId()))
        QMetaObject::invokeMethod(&window_, destroyed_, Qt::QueuedConnection);
    return false;
}
