#pragma once
// Colours that stay readable on any palette: a fixed red or grey chosen for a light window reads
// poorly on a dark one.
#include <QColor>

namespace orv::contrast {

// The contrast ratio of two colours as screen-reader guidelines measure it, 1 to 21.
double ratio(const QColor& a, const QColor& b);
// wanted where it reads on background at least at minimum, else wanted moved toward white on a
// dark background (toward black on a light one) just far enough.
QColor readable(const QColor& wanted, const QColor& background, double minimum = 4.5);

}  // namespace orv::contrast
