/*
 * Computes the contrast ratio of two colours from their relative luminance: each sRGB channel is
 * linearised and weighted 0.2126, 0.7152 and 0.0722. readable blends a colour toward white or
 * black in twentieths until that ratio reaches a minimum.
 */
#include "widgets/Contrast.h"

#include <cmath>

namespace orv::contrast {

namespace {

double channel(double c)
{
    // Undoes the sRGB curve on one channel in 0..1: small values scale linearly, the rest follow
    // the 2.4 power.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double t)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The +0.05 keeps the ratio finite at black: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable(const QColor& wanted, const QColor& background, double minimum)
{
    if (ratio(wanted, background) >= minimum)
        return wanted;
    // Toward the end that contrasts more with the background.
    const QColor end = ratio(Qt::white, background) >= ratio(Qt::black, background) ? QColor(Qt::white)
                                                                                     : QColor(Qt::black);
    // Steps of 5%; the first mix that meets minimum wins, else the plain end colour is returned.
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mixed(wanted, end, step / 20.0);
        if (ratio(c, background) >= minimum)
            return c;
    }
    return end;
}

}  // namespace orv::contrast
