#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

namespace screenfit {

namespace {

// The frame moved as little as it takes to lie inside the area (its top left corner first).
QRect keptInside(QRect placed, const QRect& area)
{
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

// The frame a desktop draws around a window (a pixel more each side: a scaled frame is rounded),
// until the desktop has drawn it a generous guess of a title bar and borders.
QMargins frameOf(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins() + QMargins(1, 1, 1, 1);
    return {6, 32, 6, 6};
}

const char* const kFramePending = "screenfitFramePending";

// Room the scroll area leaves on the screen for the rest of its window (title, buttons).
constexpr int kReserve = 140;

class WindowKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The desktop frames the window some time after it shows: placed again once.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType()
            && watched->property(kFramePending).toBool()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->windowHandle() && !window->windowHandle()->frameMargins().isNull()) {
                window->setProperty(kFramePending, false);
                QPointer<QWidget> later(window);
                QTimer::singleShot(0, window, [later] {
                    if (later && later->isVisible())
                        fit(later, false);
                });
            }
            return false;
        }
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || window->windowType() == Qt::Popup
            || window->windowType() == Qt::ToolTip || window->windowType() == Qt::SplashScreen
            || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            || qobject_cast<QMainWindow*>(window))  // the catalogue window places itself
            return false;
        fit(window, true);
        window->setProperty(kFramePending, window->windowHandle() == nullptr
                                               || window->windowHandle()->frameMargins().isNull());
        // A dialog nobody placed goes over the middle of its parent's window once it has its
        // size: where the platform leaves the place to the desktop, or the desktop has not told it
        // yet, a box would otherwise stay where it was made, in the screen's top-left corner.
        if (qobject_cast<QDialog*>(window) && window->parentWidget() && !window->testAttribute(Qt::WA_Moved)) {
            QPointer<QWidget> later(window);
            QTimer::singleShot(0, window, [later] {
                if (later && later->isVisible() && !later->testAttribute(Qt::WA_Moved))
                    centreOnParent(later);
            });
        }
        // Once the desktop has framed it, the real frame is known: placed again if it sticks out.
        // The frame comes when the desktop sends it, not always with a move: looked for a while.
        auto* look = new QTimer(window);
        look->setInterval(50);
        QPointer<QWidget> later(window);
        connect(look, &QTimer::timeout, look, [later, look, tries = 0]() mutable {
            const bool framed = later && later->windowHandle() && !later->windowHandle()->frameMargins().isNull();
            if (later && later->isVisible() && (framed || tries == 0))
                fit(later, false);
            if (!later || !later->isVisible() || framed || ++tries > 40) {
                look->stop();
                look->deleteLater();
            }
        });
        look->start();
        return false;
    }

private:
    static void centreOnParent(QWidget* dialog)
    {
        const QWidget* parent = dialog->parentWidget()->window();
        const QRect area = availableArea(dialog);
        if (!parent->isVisible() || parent->isMinimized() || area.isEmpty())
            return;
        QRect placed = QRect(QPoint(0, 0), dialog->size()).marginsAdded(frameOf(dialog));
        placed.moveCenter(parent->frameGeometry().center());
        placed = keptInside(placed, area);
        if (placed.topLeft() != dialog->frameGeometry().topLeft()) {
            dialog->move(placed.topLeft());
            // As Qt's own centring: not a place the person chose, so a dialog shown again is
            // centred again.
            dialog->setAttribute(Qt::WA_Moved, false);
        }
    }

    static void fit(QWidget* window, bool showing)
    {
        const QRect area = availableArea(window);
        if (area.isEmpty())
            return;
        const QMargins frame = frameOf(window);
        const QSize room = area.marginsRemoved(frame).size();
        if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
            window->setMinimumSize(window->minimumSize().boundedTo(room));
        // A window nobody sized gets what it would like, where the screen has the room (Qt's own
        // first size stops at two thirds of the screen, and a long dialog would scroll for no
        // reason).
        if (!window->testAttribute(Qt::WA_Resized)) {
            const QSize wanted = window->sizeHint().expandedTo(window->minimumSize()).boundedTo(room);
            if (wanted.isValid() && wanted != window->size()) {
                window->resize(wanted);
                window->setAttribute(Qt::WA_Resized, false);
            }
        }
        const QSize size = window->size().boundedTo(room);
        if (size != window->size())
            window->resize(size);
        // pos() and move() are the frame's corner, geometry() the window's own area.
        QRect placed = QRect(window->geometry().topLeft(), size).marginsAdded(frame);
        // The frame inside the area, moving the window as little as possible.
        placed = keptInside(placed, area);
        // A dialog nobody placed is centred on its parent as it shows, inside the screen.
        const bool placedByQt = showing && qobject_cast<QDialog*>(window) && !window->testAttribute(Qt::WA_Moved);
        if (!placedByQt && placed.topLeft() != window->frameGeometry().topLeft())
            window->move(placed.topLeft());
    }
};

} // namespace

QRect availableArea(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

FittingScroll::FittingScroll(QWidget* body, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(body->objectName() + QStringLiteral("_scroll"));
    setFrameShape(QFrame::NoFrame);
    // Tab goes through the fields, not to the area; the area follows the field with the focus.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(body);
    setVisible(!body->isHidden());
    body->installEventFilter(this);
    // The area follows the focus, whether it comes by Tab, from the buttons outside or by a
    // field's shortcut. A click lands on what is on show already, and a jump then would move the
    // field under the mouse.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now) && QGuiApplication::mouseButtons() == Qt::NoButton)
            follow(now);
    });
}

bool FittingScroll::focusNextPrevChild(bool next)
{
    // Past QScrollArea's own following, which centres a field larger than the view.
    return QWidget::focusNextPrevChild(next);
}

void FittingScroll::follow(QWidget* field)
{
    const QRect at(field->mapTo(widget(), QPoint(0, 0)), field->size());
    if (QRect(-widget()->pos(), viewport()->size()).contains(at))
        return;
    // Its far corner as far as the view holds, then its start: a field larger than the view
    // shows its beginning (where a label or the cursor is), not its middle.
    const int margin = 4;
    ensureVisible(qMin(at.right(), at.left() + viewport()->width() - 2 * margin),
                  qMin(at.bottom(), at.top() + viewport()->height() - 2 * margin), margin, margin);
    ensureVisible(at.left(), at.top(), margin, margin);
}

QSize FittingScroll::sizeHint() const
{
    const int f = 2 * frameWidth();
    QSize wanted = widget() ? widget()->sizeHint() + QSize(f, f) : QScrollArea::sizeHint();
    const QRect area = availableArea(this);
    if (!area.isEmpty()) {
        const int height = qMax(120, area.height() - kReserve);
        // Scrolling down, the bar takes its width beside the contents.
        if (wanted.height() > height)
            wanted.rwidth() += verticalScrollBar()->sizeHint().width();
        wanted = wanted.boundedTo(QSize(area.width() - 60, height));
    }
    return wanted;
}

QSize FittingScroll::minimumSizeHint() const
{
    if (!widget())
        return QScrollArea::minimumSizeHint();
    const int bar = verticalScrollBar()->sizeHint().width();
    const QSize body = widget()->minimumSizeHint();
    const QRect area = availableArea(this);
    int width = body.width() + bar + 2 * frameWidth();
    if (!area.isEmpty())
        width = qMin(width, area.width() / 2);
    // Tall enough for a few rows of fields; the rest scrolls.
    return {width, qMin(body.height(), fontMetrics().height() * 6)};
}

bool FittingScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget()) {
        if (event->type() == QEvent::ShowToParent)
            setVisible(true);
        else if (event->type() == QEvent::HideToParent)
            setVisible(false);
    }
    return QScrollArea::eventFilter(watched, event);
}

FittingScroll* scrolling(QWidget* body, QWidget* parent)
{
    return new FittingScroll(body, parent);
}

void keepWindowsOnScreen(QApplication* app)
{
    static QPointer<WindowKeeper> keeper;
    if (keeper)
        return;
    keeper = new WindowKeeper(app);
    app->installEventFilter(keeper);
}

} // namespace screenfit
