#include "platform/vb/Vb.h"

#include <cmath>
#include <limits>

namespace orv::vb {

QString cstr(double v) { return QString::number(v, 'g', 15); }
QString cstr(float v) { return QString::number(double(v), 'g', 7); }

static QString noLeadingZero(QString s)
{
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    return s;
}

QString strNoBlank(double v) { return noLeadingZero(cstr(v)); }
QString strNoBlank(float v) { return noLeadingZero(cstr(v)); }
QString str(double v) { QString s = strNoBlank(v); return v < 0 ? s : QLatin1Char(' ') + s; }
QString str(float v) { QString s = strNoBlank(v); return v < 0 ? s : QLatin1Char(' ') + s; }
QString str(std::int64_t v) { return v < 0 ? QString::number(v) : QLatin1Char(' ') + QString::number(v); }
QString str(Currency v) { return str(v.toDouble()); }

QString format(double value, const QString& pattern) { return QString::number(value); }
QString format(Currency value, const QString& pattern) { return format(value.toDouble(), pattern); }
QString format(std::int64_t value, const QString& pattern) { return format(double(value), pattern); }

double val(const QString& text) { return text.trimmed().toDouble(); }
bool isNumeric(const QString& text) { bool ok = false; text.trimmed().toDouble(&ok); return ok; }

float toSingle(double v, bool* ok)
{
    float f = static_cast<float>(v);
    if (ok) *ok = !std::isinf(f) || std::isinf(v);
    return f;
}

double round(double value, int decimals)
{
    double p = std::pow(10.0, decimals);
    return std::nearbyint(value * p) / p;
}

std::int16_t cint(double v, bool* ok) { if (ok) *ok = true; return std::int16_t(std::nearbyint(v)); }
std::int32_t clng(double v, bool* ok) { if (ok) *ok = true; return std::int32_t(std::nearbyint(v)); }
double intPart(double v) { return std::floor(v); }
double fix(double v) { return std::trunc(v); }
QString hex(std::int64_t v) { return QString::number(quint32(v), 16).toUpper(); }

} // namespace orv::vb
