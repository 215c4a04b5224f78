/*
 * Pure geometry for where a window opens, with no widget or screen access.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>

namespace placement {

QRect openingGeometry(const QRect& area, const QMargins& frame, const QSize& wanted)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // Each side is capped by what the area leaves after the frame, and never goes below 1. For
    // example, an area 800 wide with a frame of 8+8 and a wanted width of 1000 gives 784, with the
    // outer left edge at area.left().
    const QSize size(std::clamp(wanted.width(), 1, std::max(1, area.width() - frameWidth)),
                     std::clamp(wanted.height(), 1, std::max(1, area.height() - frameHeight)));
    const QPoint outer(area.left() + (area.width() - size.width() - frameWidth) / 2,
                       area.top() + (area.height() - size.height() - frameHeight) / 2);
    return {outer + QPoint(frame.left(), frame.top()), size};
}

QMargins expectedFrame(const QMargins& known)
{
    return known.isNull() ? QMargins(8, 40, 8, 8) : known;
}

} // namespace placement
