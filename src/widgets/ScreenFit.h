#pragma once
// Windows that keep to the screen they open on: a small screen, a large font or a high scaling
// must never put a window's frame, its fields or its buttons out of reach.
#include <QScrollArea>

class QApplication;

namespace screenfit {

// A scroll area for a long body of fields: as large as its contents would like while the
// screen has the room, scrolling where it has not. It shows and hides with its contents.
class FittingScroll : public QScrollArea {
public:
    explicit FittingScroll(QWidget* body, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Scrolls so that field, inside the body, is on show.
    void follow(QWidget* field);
};

// Puts body into a FittingScroll parented to parent; answers the scroll area.
FittingScroll* scrolling(QWidget* body, QWidget* parent);

// Every top-level window of the application, before it shows, is made no larger than the free
// area of its screen (once its frame is counted) and its frame is put inside that area.
void keepWindowsOnScreen(QApplication* app);

// The free area of the screen a widget is on (the primary screen when it is on none yet).
QRect availableArea(const QWidget* widget);

} // namespace screenfit
