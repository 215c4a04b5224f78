#pragma once
// Where a window opens: inside the free area of its screen (what panels and task bars leave),
// its frame included, however small the screen.
#include <QMargins>
#include <QRect>
#include <QSize>

namespace placement {

// The client geometry of a window that would like `wanted` and opens on a screen whose free area
// is `area`, with `frame` around it: no larger than the area leaves once the frame is counted,
// and centred there.
QRect openingGeometry(const QRect& area, const QMargins& frame, const QSize& wanted);

// The frame to count before the desktop has drawn one: the platform's own when it knows it,
// else one as thick as common desktops draw.
QMargins expectedFrame(const QMargins& known);

} // namespace placement
