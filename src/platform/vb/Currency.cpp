#include "platform/vb/Currency.h"

#include <cmath>

namespace orv::vb {

Currency Currency::fromDouble(double value, bool* ok)
{
    if (ok) *ok = std::isfinite(value);
    return fromRaw(std::llrint(value * Scale));
}

Currency Currency::fromString(const QString& text, bool* ok)
{
    return fromDouble(text.trimmed().toDouble(ok));
}

double Currency::toDouble() const { return double(raw_) / Scale; }
QString Currency::toString() const { return QString::number(toDouble(), 'g', 19); }
Currency Currency::rounded(int) const { return *this; }
Currency& Currency::operator+=(Currency o) { raw_ += o.raw_; return *this; }
Currency& Currency::operator-=(Currency o) { raw_ -= o.raw_; return *this; }
Currency& Currency::operator*=(Currency o) { *this = fromDouble(toDouble() * o.toDouble()); return *this; }
Currency& Currency::operator*=(double f) { *this = fromDouble(toDouble() * f); return *this; }
Currency& Currency::operator/=(double d) { *this = fromDouble(toDouble() / d); return *this; }

double roundCurrency(double value) { return Currency::fromDouble(value).toDouble(); }

} // namespace orv::vb
